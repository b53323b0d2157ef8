// One row of a flight's scored route over a task, and the list of rows a
// task keeps as the result of its last evaluation. The flight evaluation
// fills them; the per-leg statistics object joins with the flight statistics.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class TTaskPoint;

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

  // Every field but the wind; nothing for nullptr.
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

  int Count() const noexcept { return static_cast<int>(Rows.size()); }
  // nullptr outside the list.
  TStatPoint* Row(int index) const noexcept {
    return index >= 0 && index < Count() ? Rows[static_cast<size_t>(index)].get() : nullptr;
  }
};
