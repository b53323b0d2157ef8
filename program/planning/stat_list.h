// One row of a flight's scored route over a task, and the list of rows a
// task keeps as the result of its last evaluation. The flight evaluation
// fills them; the per-leg statistics object joins with the flight statistics.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class TTaskPoint;
class TStatistics;

class TStatPoint {
 public:
  const TTaskPoint* TaskPoint = nullptr;  // the point reached (not owned)
  int32_t FixIndex = 0;                   // fix that reached it
  double LegLat = 1000;                   // rad, end of the leg distance; 1000 unset
  double LegLon = 1000;
  int32_t Time = -1;        // s of day when reached, -1 none
  float Alt = 0;            // m when reached
  float Dis = 0;            // m, leg distance
  float Speed = -1;         // m/s, leg speed
  float XCSpeed = -1;       // m/s, height-corrected speed
  double WindSpeed = -16384;  // m/s, mean wind of the leg
  double WindDir = -16384;    // rad
  std::unique_ptr<TStatistics> Stat;  // statistics of the leg (owned)

  TStatPoint();
  ~TStatPoint();
  TStatPoint(const TStatPoint&) = delete;
  TStatPoint& operator=(const TStatPoint&) = delete;

  // Every field but the wind and the statistics; nothing for nullptr.
  void Assign(const TStatPoint* src) noexcept {
    if (!src) return;
    TaskPoint = src->TaskPoint;
    FixIndex = src->FixIndex;
    LegLat = src->LegLat;
    LegLon = src->LegLon;
    Time = src->Time;
    Alt = src->Alt;
    Dis = src->Dis;
    Speed = src->Speed;
    XCSpeed = src->XCSpeed;
  }
};

class TStatList {
 public:
  std::vector<std::unique_ptr<TStatPoint>> Rows;
  // m: during the route search the score of the route held (0 when a better
  // finisher must replace it); after CalcSpeeds the route's total distance.
  float Score = 0;

  int Count() const noexcept { return static_cast<int>(Rows.size()); }
  // nullptr outside the list.
  TStatPoint* Row(int index) const noexcept {
    return index >= 0 && index < Count() ? Rows[static_cast<size_t>(index)].get() : nullptr;
  }
  TStatPoint* GetStatPoint(int index) const noexcept { return Row(index); }
  // Appends a new row and returns it.
  TStatPoint* Add();
  // Inserts a new row at index (brought into 0..Count()) and returns it.
  TStatPoint* Insert(int index);
  void Delete(int index);
  // Frees every row; Score 0.
  void Clear() noexcept {
    Rows.clear();
    Score = 0;
  }

  // Row 0's Dis and Score become the total distance; the leg speeds, and
  // row 0's speed over the whole route with the time raised to at least
  // minTaskTimeSec.
  void CalcSpeeds(int minTaskTimeSec);
  // Height-corrected speeds: each leg's time less its height change divided
  // by the mean climb of its statistics.
  void CalcCorrectedSpeeds();
};
