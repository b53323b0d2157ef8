/*
 * Creates, inserts and removes the rows of a scored route and derives speeds from them. Each row
 * builds its own statistics object from a copy of the program's statistics settings. CalcSpeeds
 * sums the leg distances into row 0 and Score and divides them by the times. CalcCorrectedSpeeds
 * also removes from each time the part spent regaining lost height at the leg's mean climb.
 */
#include "planning/stat_list.h"

#include <algorithm>

#include "flights/flight_stats.h"

namespace {

// A copy: a row may be made on an evaluating thread, which must not restore
// the program's statistics settings.
std::unique_ptr<TStatistics> NewStatistics() {
  TStatisticsSettings settings = StatisticsSettings();
  return std::make_unique<TStatistics>(settings);
}

}  // namespace

TStatPoint::TStatPoint() : Stat(NewStatistics()) {}

TStatPoint::~TStatPoint() = default;

TStatPoint* TStatList::Add() {
  Rows.push_back(std::make_unique<TStatPoint>());
  return Rows.back().get();
}

TStatPoint* TStatList::Insert(int index) {
  // An index below 0 inserts at the front; one beyond Count() appends.
  index = std::clamp(index, 0, Count());
  auto it = Rows.insert(Rows.begin() + index, std::make_unique<TStatPoint>());
  return it->get();
}

void TStatList::Delete(int index) {
  if (index >= 0 && index < Count()) Rows.erase(Rows.begin() + index);
}

void TStatList::CalcSpeeds(int minTaskTimeSec) {
  if (Rows.empty()) return;
  TStatPoint& first = *Rows.front();
  float total = 0;
  for (int k = 1; k < Count(); ++k) total += Rows[static_cast<size_t>(k)]->Dis;
  first.Dis = total;
  Score = total;
  for (int k = 1; k < Count(); ++k) {
    TStatPoint& p = *Rows[static_cast<size_t>(k)];
    const TStatPoint& q = *Rows[static_cast<size_t>(k - 1)];
    // A leg whose time did not increase keeps its Speed of -1.
    if (p.Time > q.Time) p.Speed = p.Dis / static_cast<float>(p.Time - q.Time);
  }
  int time = Rows.back()->Time - first.Time;
  // A route flown in 3000 s with a minimum task time of 3600 s is divided by 3600, so finishing
  // early brings no gain.
  if (minTaskTimeSec >= time) time = minTaskTimeSec;
  if (time > 0) first.Speed = total / static_cast<float>(time);
}

namespace {

// Mean climb of a leg's statistics (m/s), never below 1e-5.
double ClimbRate(const TStatPoint& p) {
  const double r = p.Stat ? p.Stat->Circling[TStatistics::csTotal].AClimb : 0.0;
  return std::max(r, 1e-5);
}

}  // namespace

void TStatList::CalcCorrectedSpeeds() {
  if (Rows.empty()) return;
  for (int k = 1; k < Count(); ++k) {
    TStatPoint& p = *Rows[static_cast<size_t>(k)];
    const TStatPoint& q = *Rows[static_cast<size_t>(k - 1)];
    // Lost height counts as time needed to climb it back: 1000 s with 200 m lost at 2 m/s gives e
    // = 1000 + 100 = 1100 s.
    const float e = static_cast<float>((p.Time - q.Time) - (p.Alt - q.Alt) / ClimbRate(p));
    if (e > 0) p.XCSpeed = p.Dis / e;
  }
  float total = 0;
  for (int k = 1; k < Count(); ++k) total += Rows[static_cast<size_t>(k)]->Dis;
  TStatPoint& first = *Rows.front();
  const TStatPoint& last = *Rows.back();
  // The whole route is corrected with row 0's climb rate.
  const float e = static_cast<float>((last.Time - first.Time) - (last.Alt - first.Alt) / ClimbRate(first));
  if (e > 0) first.XCSpeed = total / e;
}
