// Synthetic flights for the task evaluation tests: straight legs at a
// constant ground speed with one fix per step, written as IGC B records and
// read back as a flight, and tasks built from zones given explicitly.
#pragma once

#include <QString>
#include <QStringList>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "flights/flight.h"
#include "planning/task.h"
#include "planning/task_eval.h"
#include "planning_fixtures.h"

namespace eval_test {

using planning_test::Deg;
using planning_test::Dist;
using planning_test::Offset;
using planning_test::Pi;
using planning_test::TPos;

// Somewhere in Franconia.
inline const TPos Base{50 * Deg, 10 * Deg};

inline QString BRecord(int tsec, const TPos& p, int altM) {
  const int s = ((tsec % 86400) + 86400) % 86400;
  const double la = std::fabs(p.lat / Deg), lo = std::fabs(p.lon / Deg);
  const long laMilli = std::lround(la * 60000), loMilli = std::lround(lo * 60000);
  char buf[64];
  std::snprintf(buf, sizeof buf, "B%02d%02d%02d%02ld%05ld%c%03ld%05ld%cA%05d%05d", s / 3600, s / 60 % 60, s % 60,
                laMilli / 60000, laMilli % 60000, p.lat < 0 ? 'S' : 'N', loMilli / 60000, loMilli % 60000,
                p.lon < 0 ? 'W' : 'E', altM, altM);
  return QString::fromLatin1(buf);
}

// The fixes of a flight as written: time, position, altitude.
struct TSample {
  int tsec = 0;
  TPos pos;
  double altM = 0;
};

// A flight built leg by leg, one fix per `step` seconds.
class TSynth {
 public:
  TSynth(const TPos& start, int startSec, double altM = 300, int step = 1)
      : FPos(start), FTime(startSec), FAlt(altM), FStep(step) {
    Add();
  }

  // Standing still.
  TSynth& Ground(int seconds) {
    for (int t = FStep; t <= seconds; t += FStep) {
      FTime += FStep;
      Add();
    }
    return *this;
  }
  // Straight to a position at a ground speed (m/s), the altitude changing
  // evenly to endAlt; the last fix lies on the target.
  TSynth& To(const TPos& target, double speedMps, double endAlt = NAN) {
    const double d = Dist(FPos, target);
    const int steps = std::max(1, static_cast<int>(std::lround(d / (speedMps * FStep))));
    const TPos from = FPos;
    const double a0 = FAlt, a1 = std::isnan(endAlt) ? FAlt : endAlt;
    double crs = planning_test::Course(from, target);
    for (int k = 1; k <= steps; ++k) {
      FPos = k == steps ? target : Offset(from, d * k / steps, crs / Deg);
      FAlt = a0 + (a1 - a0) * k / steps;
      FTime += FStep;
      Add();
    }
    return *this;
  }
  // Straight along a course for a distance.
  TSynth& Leg(double distM, double courseDeg, double speedMps, double endAlt = NAN) {
    return To(Offset(FPos, distM, courseDeg), speedMps, endAlt);
  }
  // Circles of a radius (m), one turn per secPerTurn, climbing; left turns
  // when left, drifting with a wind (where it blows to, m/s east and north).
  TSynth& Circle(int turns, double radiusM, int secPerTurn, double climbMps, bool left = true, double driftE = 0,
                 double driftN = 0) {
    const TPos centre0 = Offset(FPos, radiusM, left ? 270 : 90);
    const int n = turns * secPerTurn / FStep;
    for (int k = 1; k <= n; ++k) {
      const double elapsed = k * FStep;
      const double ang = 2 * Pi * elapsed / secPerTurn * (left ? -1 : 1);
      const TPos c = Offset(Offset(centre0, driftE * elapsed, 90), driftN * elapsed, 0);
      FPos = Offset(c, radiusM, (left ? 90 : 270) + ang / Deg);
      FAlt += climbMps * FStep;
      FTime += FStep;
      Add();
    }
    return *this;
  }

  const TPos& Pos() const noexcept { return FPos; }
  int Time() const noexcept { return FTime; }
  double Alt() const noexcept { return FAlt; }
  const std::vector<TSample>& Samples() const noexcept { return FSamples; }

  QStringList Lines() const {
    QStringList lines{QStringLiteral("AXXXSYN"), QStringLiteral("HFDTE300518")};
    for (const TSample& s : FSamples) lines.append(BRecord(s.tsec, s.pos, static_cast<int>(std::lround(s.altM))));
    return lines;
  }

  // Read and recalculated; the soaring window is take-off to landing.
  std::unique_ptr<TFlight> Build() const {
    auto flight = std::make_unique<TFlight>(TFlightSettings{}, TFlightServices::None());
    flight->SetFilePath(QStringLiteral("synthetic.igc"));
    for (const QString& l : Lines()) flight->Lines().append(l);
    flight->ParseIgc({});
    flight->SetSoaringWindow(flight->TakeOffIndex(), flight->LandingIndex());
    return flight;
  }

 private:
  void Add() { FSamples.push_back({FTime, FPos, FAlt}); }

  TPos FPos;
  int FTime;
  double FAlt;
  int FStep;
  std::vector<TSample> FSamples;
};

// Zones.
inline void Cylinder(TObsZone& z, int radiusM) {
  const TObsZoneSpeedStyle speed = z.SpeedStyle;
  z.Reset();
  z.SpeedStyle = speed;
  z.Style = ozSymmetric;
  z.r1 = radiusM;
  z.a1 = Pi;
}

inline void Line(TObsZone& z, int halfLengthM) {
  const TObsZoneSpeedStyle speed = z.SpeedStyle;
  z.Reset();
  z.SpeedStyle = speed;
  z.Style = ozNext;
  z.LineOnly = true;
  z.r1 = halfLengthM;
  z.a1 = Pi / 2;
}

// 90° sector of sectorM with a cylinder of cylinderM around the point.
inline void Keyhole(TObsZone& z, int cylinderM, int sectorM) {
  const TObsZoneSpeedStyle speed = z.SpeedStyle;
  z.Reset();
  z.SpeedStyle = speed;
  z.Style = ozSymmetric;
  z.r1 = sectorM;
  z.a1 = Pi / 4;
  z.r2 = cylinderM;
  z.a2 = Pi;
}

// A task through the positions with cylinders of the given radii (metres).
inline std::unique_ptr<TTask> CylinderTask(std::initializer_list<std::pair<TPos, int>> points) {
  auto task = std::make_unique<TTask>();
  int i = 0;
  // Adding hands zones on to the next point: the zones are set afterwards.
  for (const auto& pr : points) task->AddNewPoint(QStringLiteral("P%1").arg(i++), pr.first.lat, pr.first.lon);
  i = 0;
  for (const auto& pr : points) Cylinder(task->Point(i++)->Zone, pr.second);
  task->Recalc(planning_test::Ctx());
  return task;
}

inline TTaskEvalContext EvalCtx() {
  TTaskEvalContext c;
  c.Task = planning_test::Ctx();
  return c;
}

// The index of the first fix whose time is at least tsec.
inline int IndexAt(const TFlight& flight, int tsec) {
  for (int i = 0; i < flight.Count(); ++i)
    if (flight.Fix(i).tsec >= tsec) return i;
  return flight.Count();
}

inline double DistM(const TFix& f, const TPos& p) { return Dist(TPos{f.la, f.lo}, p); }

// First and last fix within radiusM of a position, searched from `from`.
inline int FirstWithin(const TFlight& flight, const TPos& p, double radiusM, int from = 0) {
  for (int i = from; i < flight.Count(); ++i)
    if (DistM(flight.Fix(i), p) < radiusM) return i;
  return -1;
}
inline int LastWithin(const TFlight& flight, const TPos& p, double radiusM, int from = 0) {
  int last = -1;
  for (int i = from; i < flight.Count(); ++i) {
    const bool in = DistM(flight.Fix(i), p) < radiusM;
    if (in) last = i;
    if (!in && last >= 0) break;
  }
  return last;
}

}  // namespace eval_test
