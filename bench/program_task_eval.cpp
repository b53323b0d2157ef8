// Evaluating a long flight against a task: a 40,000-fix flight (one fix per
// second, glides and thermals) on a 5-point racing task and on an
// assigned-area task with three areas.
#include <benchmark/benchmark.h>

#include <QString>
#include <QStringList>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <vector>

#include "flights/flight.h"
#include "planning/task.h"
#include "planning/task_eval.h"

namespace {

constexpr double Deg = std::numbers::pi / 180;
constexpr int FixCount = 40000;

struct TPos {
  double lat, lon;
};

// Positions are in radians, and the bearing is converted from degrees before DestinationPoint on
// WGS84.
TPos Offset(const TPos& p, double distM, double bearingDeg) {
  TPos r = p;
  DestinationPoint(p.lat, p.lon, distM, bearingDeg * Deg, r.lat, r.lon, dfWgs84);
  return r;
}

// The course is written only when a pointer is given.
double Distance(const TPos& a, const TPos& b, double* course = nullptr) {
  double d = 0, c = 0;
  GetDistanceBearingEx(a.lat, a.lon, b.lat, b.lon, d, c, dfWgs84);
  if (course) *course = c;
  return d;
}

const TPos Base{50 * Deg, 10 * Deg};

// Radians are converted to thousandths of a minute; for example, 50° gives 3,000,000, written as
// "5000000N".
QString BRecord(int tsec, const TPos& p, int alt) {
  const long la = std::lround(p.lat / Deg * 60000), lo = std::lround(p.lon / Deg * 60000);
  char buf[64];
  std::snprintf(buf, sizeof buf, "B%02d%02d%02d%02ld%05ldN%03ld%05ldEA%05d%05d", tsec / 3600, tsec / 60 % 60,
                tsec % 60, la / 60000, la % 60000, lo / 60000, lo % 60000, alt, alt);
  return QString::fromLatin1(buf);
}

// Glides of 200 s at 35 m/s and thermals of eight 30-second circles, from
// target to target (the first one is reached before the launch phase ends);
// then a glide on and the ground until FixCount fixes.
std::unique_ptr<TFlight> LongFlight(const std::vector<TPos>& targets) {
  QStringList lines{QStringLiteral("AXXXBEN"), QStringLiteral("HFDTE300518")};
  // The flight starts 5 km west of the first target and spends 60 fixes at 300 m before moving.
  TPos pos = Offset(targets.front(), 5000, 270);
  int t = 8 * 3600;
  double alt = 300;
  const auto add = [&] { lines.append(BRecord(t++, pos, static_cast<int>(alt))); };
  for (int i = 0; i < 60; ++i) add();
  for (const TPos& target : targets) {
    for (;;) {
      double crs = 0;
      const double left = Distance(pos, target, &crs);
      // A glide is up to 200 steps of at most 35 m, losing 1.5 m each down to a floor of 600 m. It
      // stops as soon as it is within 40 m of the target.
      if (left < 40) break;
      for (int i = 0; i < 200 && Distance(pos, target) > 40; ++i) {
        // The course is refreshed before each step, so the glide keeps heading straight at the
        // target.
        Distance(pos, target, &crs);
        pos = Offset(pos, std::min(35.0, Distance(pos, target)), crs / Deg);
        alt = std::max(600.0, alt - 1.5);
        add();
      }
      if (Distance(pos, target) < 40) break;
      // The thermal centre lies 95 m to the right of the course. Its 240 fixes at 12° each make
      // eight circles of 30 s, climbing 2 m per fix up to a cap of 2500 m.
      const TPos centre = Offset(pos, 95, crs / Deg + 90);
      for (int i = 0; i < 240; ++i) {
        pos = Offset(centre, 95, crs / Deg - 90 + 12.0 * (i + 1));
        alt = std::min(2500.0, alt + 2);
        add();
      }
    }
  }
  // After the last target, the glider flies north at 30 m per fix, sinking 1 m per fix to 300 m.
  // Then the position stays fixed while only the time advances.
  while (lines.size() < FixCount - 120) {
    pos = Offset(pos, 30, 0);
    alt = std::max(300.0, alt - 1);
    add();
  }
  while (lines.size() < FixCount + 2) add();
  auto flight = std::make_unique<TFlight>(TFlightSettings{}, TFlightServices::None());
  flight->SetFilePath(QStringLiteral("bench.igc"));
  for (const QString& l : lines) flight->Lines().append(l);
  flight->ParseIgc({});
  return flight;
}

void SetZone(TObsZone& z, int r1, double a1, bool line = false) {
  z.Reset();
  z.Style = ozSymmetric;
  z.r1 = r1;
  z.a1 = a1;
  z.LineOnly = line;
}

// One context is reused across all evaluations, and the counters read the result of the last one.
void Evaluate(benchmark::State& state, TTask& task, TFlight& flight) {
  TTaskEvalContext ctx;
  for (auto _ : state) {
    task.EvaluateFlight(&flight, true, ctx);
    benchmark::DoNotOptimize(task.Result->Score);
  }
  state.counters["fixes"] = flight.Count();
  state.counters["km"] = task.Result->Score / 1000;
  state.counters["finished"] = task.IsFinished();
  state.counters["rows"] = task.Result->Count();
}

void RacingTask5Points(benchmark::State& state) {
  // The course runs 150 km east, then north, then west, and finishes 20 km north of Base. The
  // start is a 5 km line with the ozNext style.
  const TPos tp1 = Offset(Base, 150000, 90), tp2 = Offset(tp1, 150000, 0), tp3 = Offset(tp2, 150000, 270);
  const TPos fin = Offset(Base, 20000, 0);
  // The static flight is built only on the first run. Its first target, 20 km west of Base, puts
  // the flight outside the start before it reaches Base.
  static std::unique_ptr<TFlight> flight = LongFlight({Offset(Base, 20000, 270), Base, tp1, tp2, tp3, fin});
  TTask task;
  for (const TPos& p : {Base, tp1, tp2, tp3, fin}) task.AddNewPoint(QStringLiteral("P"), p.lat, p.lon);
  SetZone(task.Point(0)->Zone, 5000, std::numbers::pi / 2, true);
  task.Point(0)->Zone.Style = ozNext;
  for (int i = 1; i <= 3; ++i) SetZone(task.Point(i)->Zone, 500, std::numbers::pi);
  SetZone(task.Point(4)->Zone, 3000, std::numbers::pi);
  task.Recalc(TTaskContext{});
  Evaluate(state, task, *flight);
}

void AssignedAreas3(benchmark::State& state) {
  const TPos a1 = Offset(Base, 100000, 90), a2 = Offset(a1, 100000, 0), a3 = Offset(a2, 100000, 270);
  // Each flight target lies 10 km beyond its area centre, inside the area's 20 km radius, so the
  // scored route differs from the centre-to-centre distance.
  static std::unique_ptr<TFlight> flight =
      LongFlight({Offset(Base, 20000, 270), Base, Offset(a1, 10000, 90), Offset(a2, 10000, 0), Offset(a3, 10000, 270), Base});
  TTask task;
  for (const TPos& p : {Base, a1, a2, a3, Base}) task.AddNewPoint(QStringLiteral("P"), p.lat, p.lon);
  // WpDis is switched off, and the three areas get a 20 km radius around their centres.
  task.Setting.WpDis = false;
  SetZone(task.Point(0)->Zone, 3000, std::numbers::pi);
  for (int i = 1; i <= 3; ++i) SetZone(task.Point(i)->Zone, 20000, std::numbers::pi);
  SetZone(task.Point(4)->Zone, 3000, std::numbers::pi);
  task.Recalc(TTaskContext{});
  Evaluate(state, task, *flight);
}

}  // namespace

BENCHMARK(RacingTask5Points)->Unit(benchmark::kMillisecond);
BENCHMARK(AssignedAreas3)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
