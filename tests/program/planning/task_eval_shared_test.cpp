// The task declared in each real flight log of the shared data folder,
// evaluated as a flight window evaluates it after loading (default zones,
// default settings): a table of what was reached, printed to look at, each
// route checked for its order and its distance, and 01lz1hq1 checked row by
// row. Skipped without the shared data folder.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <cstdio>

#include "../../support/shared_flights.h"
#include "core/units.h"
#include "planning/declared_task.h"
#include "task_eval_fixtures.h"

using namespace eval_test;

namespace {

QString Hms(int tsec) { return SecToTimeStr(tsec, QStringLiteral("hh:nn:ss")); }

// One evaluated flight: the flight keeps its declared task.
struct TLoaded {
  std::unique_ptr<TFlight> flight;
  TDeclaredTask* declared = nullptr;
};

TLoaded Load(const QString& path) {
  TLoaded l;
  l.flight = std::make_unique<TFlight>(TFlightSettings{}, TFlightServices::None());
  l.flight->SetFilePath(path);
  l.flight->Lines().LoadIgcFile(path);
  auto declared = std::make_unique<TDeclaredTask>(EvalCtx());
  l.declared = declared.get();
  l.flight->SetDeclaredTask(std::move(declared));
  l.flight->ParseIgc({ffTask});
  return l;
}

}  // namespace

TEST(DeclaredTaskShared, TableOfTheSharedFlights) {
  const QStringList files = SharedGliderFlights();
  if (files.isEmpty()) GTEST_SKIP() << "no shared flight logs";
  std::printf("%-28s %-6s %-10s %-9s %-44s %9s %s\n", "flight", "points", "start UTC", "last", "reached", "km",
              "finished");
  int evaluated = 0;
  for (const QString& path : files) {
    SCOPED_TRACE(qPrintable(path));
    TLoaded l = Load(path);
    const TTask& task = l.declared->Task();
    const int zone = l.flight->AppliedTimeZone();
    QStringList reached;
    QString start = QStringLiteral("-"), last = QStringLiteral("-");
    const TStatList* r = task.Result.get();
    if (r && r->Count() > 0) {
      ++evaluated;
      for (const auto& row : r->Rows) reached << (row->TaskPoint ? row->TaskPoint->Name.trimmed() : QString());
      start = Hms(r->Row(0)->Time - zone);
      last = Hms(r->Rows.back()->Time - zone);
      // A route: the start first, the points in task order and in time
      // order, the distance the sum of its legs.
      EXPECT_EQ(r->Row(0)->TaskPoint, task.Point(0));
      double legs = 0;
      for (int k = 1; k < r->Count(); ++k) {
        const TStatPoint& p = *r->Row(k);
        EXPECT_GE(p.Time, r->Row(k - 1)->Time);
        if (k < r->Count() - 1 || p.TaskPoint != &task.EndPoint) EXPECT_EQ(p.TaskPoint, task.Point(k));
        legs += p.Dis;
      }
      EXPECT_NEAR(r->Score, legs, 1);
    }
    std::printf("%-28s %-6d %-10s %-9s %-44s %9.1f %s\n", qPrintable(QFileInfo(path).fileName().left(28)),
                task.Count(), qPrintable(start), qPrintable(last), qPrintable(reached.join(u',').left(44)),
                r ? r->Score / 1000 : 0.0, task.IsFinished() ? "yes" : "no");
  }
  // Many logs carry a declaration of another day or place.
  EXPECT_GT(evaluated, 0);
}

// 01lz1hq1: a self-launcher's task declared from Corowa; the flight turns
// back 0.56 km short of the first turnpoint, Lockhart, on the inside of the
// turn. Under the default zones the start is the FAI
// sector behind Corowa, which the flight enters only under engine (before
// its soaring begins at 00:47:05) and on the way home: every route is
// start-only, and the departures on the way home score the same 1.5 km.
// Under a start cylinder of 3 km the departure at 00:50:13 counts, and the
// outlanding distance is measured from it.
struct TCorowaCase {
  const char* zones;
  bool startCylinder;
  const char* start;  // UTC, the crossing interpolated between two fixes
  double km;
  const char* end;    // the end of the scored distance
};

const TCorowaCase CorowaCases[] = {
    {"default zones", false, "05:52:25", 1.5, "05:53:33"},
    {"3 km start cylinder", true, "00:50:10", 90.7, "04:51:05"},
};

TEST(DeclaredTaskShared, CorowaStartsWhereTheLongestDistanceBegins) {
  const QString path = SharedDataRoot() + QStringLiteral("/igc/glider/01lz1hq1.igc");
  if (!QFileInfo::exists(path)) GTEST_SKIP() << "no shared flight logs";
  for (const TCorowaCase& c : CorowaCases) {
    SCOPED_TRACE(c.zones);
    TLoaded l = Load(path);
    TTask& task = l.declared->Task();
    ASSERT_EQ(task.Count(), 7);
    EXPECT_EQ(Hms(l.flight->Fix(l.flight->GetSoaringBegin()).tsec), QStringLiteral("00:47:05"));
    if (c.startCylinder) {
      Cylinder(task.Point(0)->Zone, 3000);
      task.Recalc(l.declared->Context().Task);
      task.EvaluateFlight(l.flight.get(), true, l.declared->Context());
    }
    const TStatList& r = *task.Result;
    // Start and the end of the scored distance: Lockhart is not reached.
    ASSERT_EQ(r.Count(), 2);
    EXPECT_EQ(r.Row(0)->TaskPoint, task.Point(0));
    EXPECT_EQ(r.Row(1)->TaskPoint, &task.EndPoint);
    EXPECT_FALSE(task.IsFinished());
    EXPECT_EQ(Hms(r.Row(0)->Time), QLatin1String(c.start));
    EXPECT_EQ(Hms(r.Row(1)->Time), QLatin1String(c.end));
    EXPECT_NEAR(r.Score / 1000, c.km, 0.05);
    EXPECT_NEAR(r.Row(1)->Dis, r.Score, 1);
  }
}
