// A real competition day, scored as the organisers scored it: every flight
// of the day against the day's racing task on the sphere, the finish leg
// reduced by the finish radius. Each finisher's start is checked against a
// crossing of the start line computed here from the fixes alone, and the
// day comes out the same through a copy of the task. Skipped without the
// shared data folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <cmath>
#include <cstdio>
#include <optional>

#include "core/units.h"
#include "task_eval_fixtures.h"

using namespace eval_test;

namespace {

// The shared data folder beside the source tree, or where the environment
// says (a worktree of its own has none beside it).
QString DayFolder() {
  return qEnvironmentVariable("VOLANTIS_SHARED_DATA", QStringLiteral(VOLANTIS_SHARED_DATA)) +
         QStringLiteral("/competition/2018-05-30-open");
}

struct TDeg {
  double lat, lon;  // degrees
};
const TDeg Eck{49.9358333, 11.5061167};  // start line
const TDeg Bme{49.5075, 9.7852833};      // first turnpoint
const TDeg Sau{49.9708333, 9.7897167};
const TDeg Bth{49.98445, 11.6386167};    // finish
constexpr double LineHalfM = 10000;

TPos Rad(const TDeg& p) { return {p.lat * Deg, p.lon * Deg}; }

// Start line of 20 km, keyholes (500 m cylinder and a 90° sector of 10 km
// on the bisector) at both turnpoints, finish cylinder of 4 km measured from
// its edge.
std::unique_ptr<TTask> DayTask(const TTaskContext& ctx) {
  auto task = std::make_unique<TTask>();
  const struct {
    const char* name;
    TDeg pos;
  } points[] = {{"061ECK", Eck}, {"039BME", Bme}, {"145SAU", Sau}, {"001BTH", Bth}};
  for (const auto& p : points) task->AddNewPoint(QString::fromLatin1(p.name), Rad(p.pos).lat, Rad(p.pos).lon);
  Line(task->Point(0)->Zone, static_cast<int>(LineHalfM));
  Keyhole(task->Point(1)->Zone, 500, 10000);
  Keyhole(task->Point(2)->Zone, 500, 10000);
  Cylinder(task->Point(3)->Zone, 4000);
  task->Point(3)->Zone.Style = ozPrev;
  task->Point(3)->Zone.ReduceDist = true;
  task->Recalc(ctx);
  return task;
}

// --- The start line crossed, from the fixes alone (no evaluator code) ---------

constexpr double SphereM = 6370775.0198391363;

double Haversine(double la1, double lo1, double la2, double lo2) {
  const double h = std::pow(std::sin((la2 - la1) / 2), 2) +
                   std::cos(la1) * std::cos(la2) * std::pow(std::sin((lo2 - lo1) / 2), 2);
  return 2 * std::asin(std::min(1.0, std::sqrt(h))) * SphereM;
}

double Bearing(double la1, double lo1, double la2, double lo2) {
  return std::atan2(std::sin(lo2 - lo1) * std::cos(la2),
                    std::cos(la1) * std::sin(la2) - std::sin(la1) * std::cos(la2) * std::cos(lo2 - lo1));
}

// The last crossing of the start line in the direction of the first leg
// before the flight first comes within 10 km of the first turnpoint: time
// interpolated between the two fixes, truncated to the second.
std::optional<int> LastCrossingBeforeFirstTurnpoint(const TFlight& fl) {
  const TPos eck = Rad(Eck), bme = Rad(Bme);
  const double course = Bearing(eck.lat, eck.lon, bme.lat, bme.lon);
  // Position relative to the line: along the course (m, positive past the
  // line) and across it.
  const auto place = [&](const TFix& f, double& along, double& across) {
    const double d = Haversine(eck.lat, eck.lon, f.la, f.lo);
    const double b = Bearing(eck.lat, eck.lon, f.la, f.lo);
    along = d * std::cos(b - course);
    across = d * std::sin(b - course);
  };
  int reach = fl.Count();
  for (int i = 0; i < fl.Count(); ++i)
    if (Haversine(fl.Fix(i).la, fl.Fix(i).lo, bme.lat, bme.lon) < 10000) {
      reach = i;
      break;
    }
  std::optional<int> found;
  for (int i = 1; i < reach; ++i) {
    double a0 = 0, c0 = 0, a1 = 0, c1 = 0;
    place(fl.Fix(i - 1), a0, c0);
    place(fl.Fix(i), a1, c1);
    if (!(a0 < 0 && a1 >= 0)) continue;
    const double f = -a0 / (a1 - a0);
    if (std::fabs(c0 + f * (c1 - c0)) > LineHalfM) continue;
    const double t = fl.Fix(i - 1).tsec + f * (fl.Fix(i).tsec - fl.Fix(i - 1).tsec);
    found = static_cast<int>(std::trunc(t));
  }
  return found;
}

QString Hms(int tsec) { return SecToTimeStr(tsec, QStringLiteral("hh:nn:ss")); }

struct TScored {
  int rows = 0;
  bool finished = false;
  int start = 0, finish = 0;
  double score = 0, speed = 0;
};

TScored Score(TTask& task, TFlight& flight) {
  TTaskEvalContext ctx = EvalCtx();
  ctx.Task = planning_test::Ctx(dfSphere);
  task.EvaluateFlight(&flight, true, ctx);
  const TStatList& r = *task.Result;
  TScored s;
  s.rows = r.Count();
  s.finished = task.IsFinished();
  if (s.rows > 0) {
    s.start = r.Row(0)->Time;
    s.finish = r.Rows.back()->Time;
    s.speed = r.Row(0)->Speed;
  }
  s.score = r.Score;
  return s;
}

}  // namespace

TEST(CompetitionDay, StartsAreTheLastLineCrossingsAndACopyScoresAlike) {
  QDir dir(DayFolder());
  if (!dir.exists()) GTEST_SKIP() << "no shared competition data";
  const QStringList files =
      dir.entryList({QStringLiteral("*.igc"), QStringLiteral("*.IGC")}, QDir::Files, QDir::Name);
  ASSERT_FALSE(files.isEmpty());
  const TTaskContext sphere = planning_test::Ctx(dfSphere);
  auto task = DayTask(sphere);
  EXPECT_NEAR(task->TotDis / 1000.0, 312.28, 0.01);
  // The competition scores each flight on its own copy of the day's task.
  TTask copy;
  copy.Assign(task.get(), sphere);
  EXPECT_TRUE(copy.IsEqual(task.get(), true, true));
  EXPECT_EQ(copy.TotDis, task->TotDis);

  std::printf("task %.2f km\n", task->TotDis / 1000.0);
  std::printf("%-34s %-9s %-9s %-9s %8s %6s\n", "pilot", "start UTC", "finish", "task", "km/h", "line");
  int finishers = 0, largestDiff = 0;
  for (const QString& name : files) {
    SCOPED_TRACE(qPrintable(name));
    TFlight flight(TFlightSettings{}, TFlightServices::None());
    flight.SetFilePath(dir.filePath(name));
    flight.Lines().LoadIgcFile(dir.filePath(name));
    flight.ParseIgc({});
    const TScored own = Score(*task, flight);
    const TScored copied = Score(copy, flight);
    EXPECT_EQ(copied.rows, own.rows);
    EXPECT_EQ(copied.finished, own.finished);
    EXPECT_EQ(copied.start, own.start);
    EXPECT_EQ(copied.finish, own.finish);
    EXPECT_EQ(copied.score, own.score);

    const QString pilot = QFileInfo(name).completeBaseName().section(QLatin1Char('_'), 0, 0) + QStringLiteral(" ") +
                          flight.Header().Pilot.trimmed();
    if (!own.finished) {
      std::printf("%-34s %s\n", qPrintable(pilot.left(34)),
                  own.rows == 0 ? "no start" : qPrintable(QStringLiteral("outlanding %1 km").arg(own.score / 1000, 0, 'f', 1)));
      continue;
    }
    ++finishers;
    const std::optional<int> line = LastCrossingBeforeFirstTurnpoint(flight);
    ASSERT_TRUE(line.has_value());
    const int diff = std::abs(own.start - *line);
    largestDiff = std::max(largestDiff, diff);
    const int taskTime = own.finish - own.start;
    // Fix times carry the log's time zone; the table shows UTC.
    const int zone = flight.AppliedTimeZone();
    std::printf("%-34s %-9s %-9s %-9s %8.2f %+5d\n", qPrintable(pilot.left(34)), qPrintable(Hms(own.start - zone)),
                qPrintable(Hms(own.finish - zone)), qPrintable(Hms(taskTime)), own.speed * 3.6, own.start - *line);
    EXPECT_LE(diff, 1);
    EXPECT_GT(taskTime, 0);
    EXPECT_NEAR(own.score, task->TotDis, 1);
    EXPECT_NEAR(own.speed, own.score / taskTime, 1e-3);
  }
  std::printf("%d finishers of %d flights, starts within %d s of the line crossings\n", finishers,
              static_cast<int>(files.size()), largestDiff);
  EXPECT_GT(finishers, static_cast<int>(files.size()) / 2);
}
