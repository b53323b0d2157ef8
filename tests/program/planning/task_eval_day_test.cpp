// A real competition day: every flight of the day evaluated against the
// day's racing task. Skipped without the shared data folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <cstdio>

#include "core/units.h"
#include "task_eval_fixtures.h"

using namespace eval_test;

namespace {

const QString DayFolder = QStringLiteral(VOLANTIS_SHARED_DATA "/competition/2018-05-30-open");

TPos DegPos(double latDeg, double lonDeg) { return {latDeg * Deg, lonDeg * Deg}; }

// Start line of 20 km, two turnpoints with a keyhole of 500 m and a 90°
// sector of 10 km, finish cylinder of 4 km.
std::unique_ptr<TTask> DayTask() {
  auto task = std::make_unique<TTask>();
  const struct {
    const char* name;
    TPos pos;
  } points[] = {{"061ECK", DegPos(49.9358333, 11.5061167)},
                {"039BME", DegPos(49.5075, 9.7852833)},
                {"145SAU", DegPos(49.9708333, 9.7897167)},
                {"001BTH", DegPos(49.98445, 11.6386167)}};
  for (const auto& p : points) task->AddNewPoint(QString::fromLatin1(p.name), p.pos.lat, p.pos.lon);
  Line(task->Point(0)->Zone, 10000);
  Keyhole(task->Point(1)->Zone, 500, 10000);
  Keyhole(task->Point(2)->Zone, 500, 10000);
  Cylinder(task->Point(3)->Zone, 4000);
  task->Point(3)->Zone.Style = ozPrev;
  task->Recalc(planning_test::Ctx());
  return task;
}

QString Hms(int tsec) { return SecToTimeStr(tsec, QStringLiteral("hh:nn:ss")); }

}  // namespace

TEST(CompetitionDay, EveryFinisherHasStartTaskTimeAndSpeed) {
  QDir dir(DayFolder);
  if (!dir.exists()) GTEST_SKIP() << "no shared competition data";
  const QStringList files =
      dir.entryList({QStringLiteral("*.igc"), QStringLiteral("*.IGC")}, QDir::Files, QDir::Name);
  ASSERT_FALSE(files.isEmpty());
  auto task = DayTask();
  std::printf("task %.1f km\n", task->TotDis / 1000.0);
  std::printf("%-34s %-9s %-9s %-9s %8s\n", "pilot", "start UTC", "finish", "task", "km/h");
  int finishers = 0;
  for (const QString& name : files) {
    TFlight flight(TFlightSettings{}, TFlightServices::None());
    flight.SetFilePath(dir.filePath(name));
    flight.Lines().LoadIgcFile(dir.filePath(name));
    flight.ParseIgc({});
    TTaskEvalContext ctx = EvalCtx();
    task->EvaluateFlight(&flight, true, ctx);
    const TStatList& r = *task->Result;
    const QString pilot = QFileInfo(name).completeBaseName().section(QLatin1Char('_'), 0, 0) + QStringLiteral(" ") +
                          flight.Header().Pilot.trimmed();
    if (!task->IsFinished()) {
      std::printf("%-34s %s\n", qPrintable(pilot.left(34)),
                  r.Count() == 0 ? "no start" : qPrintable(QStringLiteral("outlanding %1 km").arg(r.Score / 1000, 0, 'f', 1)));
      continue;
    }
    ++finishers;
    const int start = r.Row(0)->Time, finish = r.Rows.back()->Time;
    const int taskTime = finish - start;
    // Fix times carry the log's time zone; the table shows UTC.
    const int zone = flight.AppliedTimeZone();
    std::printf("%-34s %-9s %-9s %-9s %8.2f\n", qPrintable(pilot.left(34)), qPrintable(Hms(start - zone)),
                qPrintable(Hms(finish - zone)), qPrintable(Hms(taskTime)), r.Row(0)->Speed * 3.6);
    EXPECT_EQ(r.Count(), 4) << qPrintable(name);
    EXPECT_GT(taskTime, 0) << qPrintable(name);
    EXPECT_GE(start, flight.Fix(flight.GetSoaringBegin()).tsec) << qPrintable(name);
    EXPECT_LE(finish, flight.Fix(flight.GetSoaringEnd()).tsec + 1) << qPrintable(name);
    EXPECT_NEAR(r.Score, task->TotDis, 1) << qPrintable(name);
    EXPECT_NEAR(r.Row(0)->Speed, r.Score / taskTime, 1e-3) << qPrintable(name);
    EXPECT_GT(r.Row(0)->Speed * 3.6, 50) << qPrintable(name);
    EXPECT_LT(r.Row(0)->Speed * 3.6, 200) << qPrintable(name);
    // The speed on task is written up to the finish.
    EXPECT_GT(flight.MaxFix().sot, 0) << qPrintable(name);
  }
  std::printf("%d finishers of %d flights\n", finishers, static_cast<int>(files.size()));
  EXPECT_GT(finishers, static_cast<int>(files.size()) / 2);
}
