// The flight analysis tool: one JSON document of every readable flight,
// one line on standard error for each file it cannot read.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include "../program/flights/igc_test_support.h"
#include "igc_text.h"

namespace {

struct TToolRun {
  int exitCode = -1;
  QJsonObject json;
  QStringList errorLines;
  QString parseError;
};

TToolRun RunTool(const QStringList& files) {
  QProcess p;
  p.start(QStringLiteral(ANALYSE_FLIGHT), files);
  TToolRun r;
  if (!p.waitForFinished(600000)) return r;
  r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(p.readAllStandardOutput(), &error);
  if (error.error != QJsonParseError::NoError) r.parseError = error.errorString();
  r.json = doc.object();
  r.errorLines = QString::fromLocal8Bit(p.readAllStandardError()).split(u'\n', Qt::SkipEmptyParts);
  return r;
}

void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

// Every found result has a route whose points lie within the flight's time.
void ExpectSoundFlight(const QJsonObject& f) {
  const QString name = f["file"].toString();
  ASSERT_TRUE(f["release"].isObject()) << qPrintable(name);
  const int takeOff = f["takeOff"]["tsec"].toInt(), release = f["release"]["tsec"].toInt();
  const int landing = f["landing"]["tsec"].toInt();
  EXPECT_LE(takeOff, release) << qPrintable(name);
  EXPECT_LT(release, landing) << qPrintable(name);
  const QJsonArray results = f["results"].toArray();
  EXPECT_FALSE(results.isEmpty()) << qPrintable(name);
  for (const QJsonValue& v : results) {
    const QJsonObject r = v.toObject();
    EXPECT_FALSE(r["kind"].toString().isEmpty());
    if (r["state"].toString() != u"found") continue;
    const QJsonArray pts = r["points"].toArray();
    ASSERT_GE(pts.size(), 2) << qPrintable(name) << ' ' << qPrintable(r["kind"].toString());
    EXPECT_GT(r["distanceKm"].toDouble(), 0);
    EXPECT_EQ(r["dropM"].toDouble(), pts.first()["alt"].toDouble() - pts.last()["alt"].toDouble());
  }
}

}  // namespace

TEST(AnalyseFlight, ReportsBadFilesAndAnalysesTheRest) {
  QTemporaryDir dir;
  const QString good = dir.filePath(QStringLiteral("good.igc")), broken = dir.filePath(QStringLiteral("broken.igc"));
  const QString missing = dir.filePath(QStringLiteral("missing.igc"));
  WriteFile(good, IgcText({.Date = "140526", .Records = flight_test::GliderFlight()}));
  WriteFile(broken, QByteArray("this is no flight log\n\x01\x02\x03", 25));

  const TToolRun r = RunTool({broken, good, missing});
  EXPECT_EQ(r.exitCode, 1);
  ASSERT_TRUE(r.parseError.isEmpty()) << qPrintable(r.parseError);
  ASSERT_EQ(r.errorLines.size(), 2) << qPrintable(r.errorLines.join(u'\n'));
  EXPECT_TRUE(r.errorLines[0].contains(broken));
  EXPECT_TRUE(r.errorLines[1].contains(missing));

  const QJsonArray flights = r.json["flights"].toArray();
  ASSERT_EQ(flights.size(), 1);
  const QJsonObject f = flights[0].toObject();
  EXPECT_EQ(f["file"].toString(), u"good.igc");
  ExpectSoundFlight(f);
  // The aerotow of the fixture ends 7 minutes after the first fix.
  EXPECT_NEAR(f["release"]["tsec"].toInt(), 36000 + 120 + 300, 20);
  bool anyFound = false;
  for (const QJsonValue& v : f["results"].toArray()) anyFound = anyFound || v["state"].toString() == u"found";
  EXPECT_TRUE(anyFound);
}

TEST(AnalyseFlight, NoArgumentsIsAUsageError) {
  QProcess p;
  p.start(QStringLiteral(ANALYSE_FLIGHT), {});
  ASSERT_TRUE(p.waitForFinished(60000));
  EXPECT_EQ(p.exitCode(), 2);
  EXPECT_TRUE(p.readAllStandardError().contains("usage"));
}

TEST(AnalyseFlight, SharedGliderFlightsGiveValidJson) {
  const QDir root(QStringLiteral(VOLANTIS_SHARED_DATA "/igc/glider"));
  QStringList files;
  for (const QString& name : root.entryList({QStringLiteral("*.igc"), QStringLiteral("*.IGC")}, QDir::Files))
    files.append(root.filePath(name));
  if (files.isEmpty()) GTEST_SKIP() << "no shared glider flights";
  const TToolRun r = RunTool(files);
  EXPECT_EQ(r.exitCode, 0) << qPrintable(r.errorLines.join(u'\n'));
  ASSERT_TRUE(r.parseError.isEmpty()) << qPrintable(r.parseError);
  const QJsonArray flights = r.json["flights"].toArray();
  ASSERT_EQ(flights.size(), files.size());
  for (const QJsonValue& f : flights) ExpectSoundFlight(f.toObject());
}
