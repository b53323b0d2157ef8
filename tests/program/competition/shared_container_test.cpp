// The real competition day of the shared data in a container: built as the
// seeded competition is (every flight evaluated and scored), saved to a
// .qzcx, read back whole, and its database readable by the sqlite3 tool
// with one result per flight file. Skipped without the shared data.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <map>
#include <utility>

#include "competition/change_text.h"
#include "core/image_utils.h"
#include "seeded_competition.h"
#include "shared_flights.h"

namespace {

// The first line where the two texts differ, with its number; empty when equal.
std::string FirstDifference(const QString& a, const QString& b) {
  const QStringList la = a.split(QStringLiteral("\r\n")), lb = b.split(QStringLiteral("\r\n"));
  for (qsizetype i = 0; i < std::max(la.size(), lb.size()); ++i)
    if (la.value(i) != lb.value(i))
      return QStringLiteral("line %1: \"%2\" / \"%3\"").arg(i + 1).arg(la.value(i), lb.value(i)).toStdString();
  return {};
}

}  // namespace

TEST(SharedCompetitionContainer, TheScoredDaySavesAndReopensWhole) {
  const QDir data(SharedDataRoot() + QStringLiteral("/competition/2018-05-30-open"));
  if (!data.exists()) GTEST_SKIP() << "no shared competition data";
  const int flights = seeded::DayFlightFiles(data).size();
  ASSERT_EQ(flights, 26);

  QTemporaryDir folder;
  TRPDB db;
  db.FFileName = folder.filePath(QStringLiteral("open.qzcx"));
  ASSERT_EQ(seeded::BuildDay(db, data), flights);
  ASSERT_TRUE(db.SaveToFile(db.FFileName));
  // The flights were kept in the competition folder, as the program keeps them.
  const TContestDay& day = *db.GetClass(0)->GetDay(0);
  for (int i = 0; i < day.Count(); ++i)
    EXPECT_FALSE(QDir::isAbsolutePath(day.GetEntry(i)->GetFlightFile()) || day.GetEntry(i)->GetFlightFile().isEmpty())
        << day.GetEntry(i)->contestant->Glider->CompId.toStdString() << " " << day.GetEntry(i)->GetFlightFile().toStdString() << " st " << int(day.GetEntry(i)->status);

  QFile file(db.FFileName);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  TRPDB back;
  back.FFileName = db.FFileName;
  QBuffer in;
  in.setData(bytes);
  in.open(QIODevice::ReadOnly);
  QString errors;
  ASSERT_TRUE(back.LoadFromQZCX(in, errors, false)) << errors.toStdString();
  EXPECT_EQ(FirstDifference(DumpObjectText(QStringLiteral("competition"), back, 0),
                            DumpObjectText(QStringLiteral("competition"), db, 0)),
            "");
  ASSERT_EQ(back.ClassCount(), 1);
  TContest& saved = *db.GetClass(0);
  TContest& read = *back.GetClass(0);
  EXPECT_EQ(FirstDifference(DumpObjectText(ClassChangeKey(read), read, 2), DumpObjectText(ClassChangeKey(saved), saved, 2)),
            "");
  ASSERT_EQ(read.Count(), 1);
  double best = 0;
  for (int i = 0; i < read.GetDay(0)->Count(); ++i) best = std::max(best, read.GetDay(0)->GetEntry(i)->points);
  EXPECT_EQ(best, 1000) << "the day was scored";

  // Scored again from the flights the competition folder keeps: the same results.
  const auto results = [](const TContestDay& d) {
    std::map<QString, QString> byId;
    for (int i = 0; i < d.Count(); ++i) {
      const TcdEntry& e = *d.GetEntry(i);
      byId[e.contestant->Glider->CompId] = QStringLiteral("%1 %2 %3 %4 %5").arg(e.points).arg(e.rank).arg(e.scored_start).arg(e.scored_finish).arg(e.scored_distance, 0, 'f', 1);
    }
    QString text;
    for (const auto& [id, row] : byId) text += id + QLatin1Char(' ') + row + QLatin1Char('\n');
    return text.toStdString();
  };
  const auto before = results(*read.GetDay(0));
  EXPECT_EQ(read.GetDay(0)->GetScriptIndex(), saved.GetDay(0)->GetScriptIndex());
  EXPECT_EQ(read.Scripts.Count(), saved.Scripts.Count());
  EXPECT_EQ(read.GetDay(0)->GetScriptName().toStdString(), saved.GetDay(0)->GetScriptName().toStdString());
  EXPECT_NEAR(read.GetDay(0)->GetTask().TotDis, saved.GetDay(0)->GetTask().TotDis, 1);
  EXPECT_EQ(read.GetDay(0)->GetTask().Count(), saved.GetDay(0)->GetTask().Count());
  EXPECT_EQ(read.GetDay(0)->GetStatus(), saved.GetDay(0)->GetStatus());
  seeded::ReevaluateDay(*read.GetDay(0));
  EXPECT_EQ(results(*read.GetDay(0)), before);
  for (int i = 0; i < read.GetDay(0)->Count(); ++i)
    EXPECT_TRUE(read.GetDay(0)->GetEntry(i)->status & TcdEntry::stEvaluated);

  // The database as the sqlite3 tool reads it: a result row per flight.
  const QString tool = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
  if (tool.isEmpty()) GTEST_SKIP() << "no sqlite3 tool";
  QByteArray database;
  for (const TZipEntry& e : UnzipStreamToList(bytes))
    if (e.Name == QStringLiteral("contest.db")) database = e.Data;
  QFile dbFile(folder.filePath(QStringLiteral("contest.db")));
  ASSERT_TRUE(dbFile.open(QIODevice::WriteOnly));
  dbFile.write(database);
  dbFile.close();
  QProcess sqlite;
  sqlite.start(tool, {dbFile.fileName(), QStringLiteral("SELECT count(*), count(DISTINCT igc_file) FROM result;")});
  ASSERT_TRUE(sqlite.waitForFinished(-1));
  EXPECT_EQ(QString::fromUtf8(sqlite.readAllStandardOutput()).trimmed(), QStringLiteral("%1|%1").arg(flights))
      << sqlite.readAllStandardError().toStdString();
}
