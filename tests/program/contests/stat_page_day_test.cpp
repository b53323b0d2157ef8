// The statistics page of a real competition flight against the day's task,
// drawn into a picture (written where VOLANTIS_STAT_PAGE_PNG says, to look
// at). Skipped without the shared data folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPainter>

#include "contests/flight_stat_page.h"
#include "flights/flight_stats.h"
#include "planning/declared_task.h"
#include "../planning/task_eval_fixtures.h"

using namespace eval_test;

namespace {

TPos Rad(double latDeg, double lonDeg) { return {latDeg * Deg, lonDeg * Deg}; }

TEST(StatPageDay, CompetitionFlightAgainstTheDayTask) {
  const QString folder = qEnvironmentVariable("VOLANTIS_SHARED_DATA", QStringLiteral(VOLANTIS_SHARED_DATA)) +
                         QStringLiteral("/competition/2018-05-30-open");
  const QString file = folder + QStringLiteral("/AM_85uc4ll1.igc");
  if (!QFileInfo::exists(file)) GTEST_SKIP() << "no shared competition data";
  TFlight flight(TFlightSettings{}, TFlightServices::None());
  flight.SetFilePath(file);
  flight.Lines().LoadIgcFile(file);
  auto declared = std::make_unique<TDeclaredTask>(EvalCtx());
  TDeclaredTask& d = *declared;
  flight.SetDeclaredTask(std::move(declared));
  flight.ParseIgc({ffBoundsWind, ffSun, ffMaxGain});
  d.Context().Task = planning_test::Ctx(dfSphere);
  // The day's racing task: start line, two keyholes, finish cylinder from its edge.
  TTask& task = d.Task();
  task.Clear();
  const struct {
    const char* name;
    TPos pos;
  } points[] = {{"061ECK", Rad(49.9358333, 11.5061167)},
                {"039BME", Rad(49.5075, 9.7852833)},
                {"145SAU", Rad(49.9708333, 9.7897167)},
                {"001BTH", Rad(49.98445, 11.6386167)}};
  for (const auto& p : points) task.AddNewPoint(QString::fromLatin1(p.name), p.pos.lat, p.pos.lon);
  Line(task.Point(0)->Zone, 10000);
  Keyhole(task.Point(1)->Zone, 500, 10000);
  Keyhole(task.Point(2)->Zone, 500, 10000);
  Cylinder(task.Point(3)->Zone, 4000);
  task.Point(3)->Zone.Style = ozPrev;
  task.Point(3)->Zone.ReduceDist = true;
  task.DeclDate = std::floor(flight.Header().FlightDate) + 6 / 24.0;
  task.Recalc(d.Context().Task);
  task.EvaluateFlight(&flight, true, d.Context());
  ASSERT_GT(task.Result->Count(), 1);

  QImage image(1400, 1900, QImage::Format_RGB32);
  image.fill(Qt::white);
  int y = 10, width = 1380;
  QRect taskRect;
  TStatistics stats;
  {
    QPainter p(&image);
    p.setPen(Qt::black);
    DrawStatistics(flight, stats, p, 10, width, y, TStatPageOptions{}, &taskRect);
  }
  EXPECT_GT(y, taskRect.bottom());
  EXPECT_GT(taskRect.height(), 100);
  const QString out = qEnvironmentVariable("VOLANTIS_STAT_PAGE_PNG");
  if (!out.isEmpty()) image.copy(0, 0, image.width(), std::min(y + 10, image.height())).save(out);
}

}  // namespace
