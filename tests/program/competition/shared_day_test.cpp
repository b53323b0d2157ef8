// A real competition day scored end to end: one class (Europe/Berlin), one
// contestant per flight file of the shared data's 2018-05-30 day, that day's
// racing task on the sphere, every flight evaluated and the day scored by a
// racing-task script; the ranked table is printed. Skipped without the
// shared data (VOLANTIS_SHARED_DATA points to it, as for the other tests of
// real flights).
#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

#include "core/unit_settings.h"
#include "scoring_fixture.h"
#include "seeded_competition.h"
#include "shared_flights.h"

namespace {

struct TRow {
  QString id;
  double start, finish, speed, distance, points;
  int rank;
  uint8_t status;
  QString file;
};

std::vector<TRow> Rows(const TContestDay& day) {
  std::vector<TRow> rows;
  for (int i = 0; i < day.Count(); ++i) {
    const TcdEntry& e = *day.GetEntry(i);
    rows.push_back({e.contestant->Glider->CompId, e.scored_start, e.scored_finish, e.scored_speed, e.scored_distance,
                    e.points, e.rank, e.status, e.GetFlightFile()});
  }
  std::sort(rows.begin(), rows.end(), [](const TRow& a, const TRow& b) { return a.id < b.id; });
  return rows;
}

QString Hms(double tsec) {
  if (tsec < 0) return QStringLiteral("--:--:--");
  const int t = static_cast<int>(tsec);
  return QString::asprintf("%02d:%02d:%02d", t / 3600, t / 60 % 60, t % 60);
}

TEST(SharedCompetitionDay, EveryFlightOfTheDayScored) {
  const QDir data(SharedDataRoot() + QStringLiteral("/competition/2018-05-30-open"));
  if (!data.exists()) GTEST_SKIP() << "no shared competition data";
  const QStringList files =
      data.entryList({QStringLiteral("*.igc"), QStringLiteral("*.IGC")}, QDir::Files, QDir::Name);
  ASSERT_EQ(files.size(), 26);

  const int formula = UnitSettings().DistCalcFormula;
  UnitSettings().DistCalcFormula = dfSphere;
  TScoringScope scope;
  TScoredCompetition c;
  c.contest->AvtoSaveFlight = false;
  const double date = static_cast<double>(QDate(1899, 12, 30).daysTo(QDate(2018, 5, 30)));
  c.contest->SetUtcOffsetFromZone(QStringLiteral("Europe/Berlin"), date + 0.5);
  EXPECT_EQ(c.contest->UtcOffsetSec, 7200);
  // Which gliders have an engine is not known: the engine detection runs for all.
  for (const QString& name : files)
    c.AddContestant(name.section(QLatin1Char('_'), 0, 0), name.section(QLatin1Char('_'), 0, 0))->Glider->PureGlider =
        false;
  TContestDay* day = c.contest->NewDay();
  day->AssignStored(TContestDay::dsPreliminary, date, -16384, -16384, c.AddScript(seeded::RacingScript()));
  TTask task;
  seeded::DayTask(task);
  day->SetTask(task, true);
  EXPECT_NEAR(day->GetTask().TotDis / 1000.0, 312.28, 0.01);

  const auto evaluateAll = [&] {
    for (int i = 0; i < c.contest->Contestants().Count(); ++i) {
      TContestant* contestant = c.contest->Contestants().GetContestant(i);
      day->EvaluateEntry(*day->FindEntry(contestant), data.filePath(files[i]));
    }
  };
  evaluateAll();
  const std::vector<TRow> first = Rows(*day);
  ASSERT_TRUE(scope.Errors.Shown.empty()) << scope.Errors.Shown[0].Message.toStdString();

  int finishers = 0;
  for (const TRow& r : first) {
    SCOPED_TRACE(qPrintable(r.id));
    EXPECT_TRUE(r.status & TcdEntry::stEvaluated) << "every file evaluates";
    if (r.finish > 0) {
      ++finishers;
      EXPECT_LT(r.start, r.finish);
      EXPECT_GT(r.speed, 0);
      EXPECT_NEAR(r.distance, day->GetTask().TotDis, 1);
    }
  }
  EXPECT_EQ(finishers, 25);
  // Ranks follow points: equal points share a rank, the next skips.
  std::vector<TRow> ranked = first;
  std::sort(ranked.begin(), ranked.end(), [](const TRow& a, const TRow& b) { return a.points > b.points; });
  for (size_t k = 0; k < ranked.size(); ++k) {
    const int expected = k > 0 && ranked[k].points == ranked[k - 1].points ? ranked[k - 1].rank : static_cast<int>(k) + 1;
    EXPECT_EQ(ranked[k].rank, expected) << ranked[k].id.toStdString();
  }
  EXPECT_EQ(ranked.front().points, 1000);

  // A second run gives identical entries.
  evaluateAll();
  const std::vector<TRow> second = Rows(*day);
  ASSERT_EQ(second.size(), first.size());
  for (size_t k = 0; k < first.size(); ++k) {
    EXPECT_EQ(second[k].start, first[k].start) << first[k].id.toStdString();
    EXPECT_EQ(second[k].finish, first[k].finish);
    EXPECT_EQ(second[k].speed, first[k].speed);
    EXPECT_EQ(second[k].distance, first[k].distance);
    EXPECT_EQ(second[k].points, first[k].points);
    EXPECT_EQ(second[k].rank, first[k].rank);
  }

  std::printf("%s, task %.2f km, times CEST\n", qPrintable(day->info[0]), day->GetTask().TotDis / 1000.0);
  std::printf("%4s  %-4s %-9s %-9s %8s %8s %6s\n", "rank", "id", "start", "task", "km/h", "km", "points");
  for (const TRow& r : ranked)
    std::printf("%4d  %-4s %-9s %-9s %8.2f %8.1f %6.0f\n", r.rank, qPrintable(r.id), qPrintable(Hms(r.start)),
                qPrintable(r.finish > 0 ? Hms(r.finish - r.start) : QStringLiteral("outland")), r.speed * 3.6,
                r.distance / 1000, r.points);

  // The day's result pages through the shipped sheets; VOLANTIS_RESULT_PAGES
  // names a folder to keep them in for a look in a browser.
  QTemporaryDir pagesDir;
  const QString pages = qEnvironmentVariableIsSet("VOLANTIS_RESULT_PAGES")
                            ? qEnvironmentVariable("VOLANTIS_RESULT_PAGES")
                            : pagesDir.path();
  ASSERT_TRUE(day->SaveToHtml(pages + QStringLiteral("/day.htm")));
  ASSERT_TRUE(c.contest->SaveToHtml(pages + QStringLiteral("/total.htm")));
  QFile page(pages + QStringLiteral("/day.htm"));
  ASSERT_TRUE(page.open(QIODevice::ReadOnly));
  const QByteArray html = page.readAll();
  for (const TRow& r : first) EXPECT_TRUE(html.contains(QByteArray(">" + r.id.toUtf8() + "<"))) << r.id.toStdString();
  UnitSettings().DistCalcFormula = formula;
}

}  // namespace
