// Real waypoint files of flight computers (the shared data folder, skipped
// when it is absent), and what an independent reader makes of ours.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cmath>

#include "core/file_types.h"
#include "planning/gpx_stream.h"
#include "planning/qzp_json.h"
#include "wp_fixtures.h"

using namespace wp_test;

namespace {

QString WaypointData(const char* name) {
  return qEnvironmentVariable("VOLANTIS_SHARED_DATA", QStringLiteral(VOLANTIS_SHARED_DATA)) +
         QStringLiteral("/waypoints/") + QLatin1String(name);
}

#define REQUIRE_DATA(name)                                                             \
  if (!QFile::exists(WaypointData(name))) GTEST_SKIP() << "no shared data: " << name

int Airfields(const TWpContainer& c) {
  int n = 0;
  for (int i = 0; i < c.Count(); ++i) n += c.GetWp(i)->Style == wsAirportGrass;
  return n;
}

TEST(WpSharedData, OneRegionInThreeFormatsGivesTheSamePoints) {
  REQUIRE_DATA("euregio9.dat");
  TWpFile dat, wpz, da4;
  ASSERT_EQ(GetWpFileType(WaypointData("euregio9.dat")), wfkDat);
  ASSERT_TRUE(dat.wps.LoadFromFile(WaypointData("euregio9.dat"), dmYesToAll));
  ASSERT_TRUE(wpz.wps.LoadFromFile(WaypointData("euregio9.wpz"), dmYesToAll));
  ASSERT_TRUE(da4.wps.LoadFromFile(WaypointData("euregio9.da4"), dmYesToAll));
  ASSERT_EQ(dat.wps.Count(), 99);
  ASSERT_EQ(wpz.wps.Count(), 99);
  ASSERT_EQ(da4.wps.Count(), 99);
  EXPECT_EQ(Airfields(dat.wps), 48);
  EXPECT_EQ(Airfields(wpz.wps), 48);
  const double tenthSecond = 0.1 / 3600 * Deg;
  for (int i = 0; i < 99; ++i) {
    const TWp& d = *dat.wps.GetWp(i);
    const TWp& w = *wpz.wps.GetWp(i);
    const TWp& x = *da4.wps.GetWp(i);
    SCOPED_TRACE(S(d.Name));
    EXPECT_EQ(d.Name.compare(w.Name, Qt::CaseInsensitive), 0) << S(w.Name);
    EXPECT_NEAR(d.Lat, w.Lat, 1e-9);
    EXPECT_NEAR(d.Lon, w.Lon, 1e-9);
    EXPECT_FALSE(x.Name.isEmpty());
    EXPECT_LE(x.Name.size(), 9);
    EXPECT_NEAR(d.Lat, x.Lat, tenthSecond);
    EXPECT_NEAR(d.Lon, x.Lon, tenthSecond);
    EXPECT_NEAR(d.Elev, x.Elev, 0.5);
  }
}

TEST(WpSharedData, DeviceFilesOfOneListAgree) {
  REQUIRE_DATA("test.da4");
  TWpFile da4, wpz;
  ASSERT_TRUE(da4.wps.LoadFromFile(WaypointData("test.da4"), dmYesToAll));
  ASSERT_TRUE(wpz.wps.LoadFromFile(WaypointData("test.wpz"), dmYesToAll));
  ASSERT_EQ(da4.wps.Count(), 90);
  ASSERT_EQ(wpz.wps.Count(), 90);
  for (int i = 0; i < 90; ++i) {
    const TWp& a = *da4.wps.GetWp(i);
    const TWp& b = *wpz.wps.GetWp(i);
    EXPECT_EQ(a.Name.left(8), b.Name.left(8)) << i;
    if (b.Style == wsAirportGrass && !b.Freq.isEmpty()) {
      EXPECT_EQ(a.Freq, b.Freq) << S(b.Name);
    }
  }
  TWp* alteh = wpz.wps.FindByName(QStringLiteral("ALTEH"));
  ASSERT_NE(alteh, nullptr);
  EXPECT_EQ(alteh->Freq, "122.200");
  EXPECT_EQ(da4.wps.FindByName(QStringLiteral("ALTEH"))->Freq, "122.200");
}

TEST(WpSharedData, WinPilotTaskFileBesideMakesWinPilot) {
  REQUIRE_DATA("euregio9.dat");
  QTemporaryDir dir;
  const QString copy = dir.filePath(QStringLiteral("euregio9.dat"));
  ASSERT_TRUE(QFile::copy(WaypointData("euregio9.dat"), copy));
  QFile tsk(dir.filePath(QStringLiteral("WINPILOT.TSK")));
  ASSERT_TRUE(tsk.open(QIODevice::WriteOnly));
  tsk.write("HOME=UNKNOWN\r\nA,1,2,3\r\n");
  tsk.close();
  EXPECT_EQ(GetWpFileType(copy), wfkDatTsk);
  TWpFile f;
  ASSERT_TRUE(f.wps.LoadFromFile(copy, dmYesToAll));
  EXPECT_EQ(f.wps.Count(), 99);
  ASSERT_EQ(f.rtes.Count(), 1);
  EXPECT_EQ(f.rtes.GetRte(0)->GetTurnpointNames(), "Aachen, Aachenrppltz, Ailertchen");
}

TEST(WpSharedData, SmallListBetweenCambridgeAndZander) {
  REQUIRE_DATA("small.dat");
  QTemporaryDir dir;
  TWpFile dat;
  ASSERT_TRUE(dat.wps.LoadFromFile(WaypointData("small.dat"), dmYesToAll));
  dat.wps.SaveToFile(dir.filePath(QStringLiteral("out.dat")), wfkDat, true, false);
  QFile out(dir.filePath(QStringLiteral("out.dat")));
  ASSERT_TRUE(out.open(QIODevice::ReadOnly));
  const QStringList lines = SplitTextLines(QString::fromLatin1(out.readAll()));
  ASSERT_FALSE(lines.isEmpty());
  EXPECT_EQ(lines[0], "1,32:39.200S,070:00.700W,6962M,T,Aconcagua,Highest mountain in south-america");
  EXPECT_TRUE(lines.contains("2,51:03.117N,007:42.367E,488M,TAL,Bergneustadt,123.650 MHz 0422")) << S(lines);

  TWpFile wpz;
  ASSERT_TRUE(wpz.wps.LoadFromFile(WaypointData("small.wpz"), dmYesToAll));
  const TWp* b = wpz.wps.FindByName(QStringLiteral("Bergneustadt"));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->Style, wsAirportGrass);
  EXPECT_EQ(b->Freq, "123.650");
  EXPECT_TRUE(b->Description.isEmpty());
  wpz.wps.SaveToFile(dir.filePath(QStringLiteral("back.wpz")), wfkWpz, false, false);
  QFile back(dir.filePath(QStringLiteral("back.wpz")));
  ASSERT_TRUE(back.open(QIODevice::ReadOnly));
  EXPECT_EQ(SplitTextLines(QString::fromLatin1(back.readAll())).value(0),
            "Aconcagua    323912S 0700042W 6962 Highest m");
}

TEST(WpSharedData, RegionThroughTheJsonFileKeepsEveryWaypoint) {
  REQUIRE_DATA("euregio9.dat");
  QTemporaryDir dir;
  TWpFile dat;
  ASSERT_TRUE(dat.wps.LoadFromFile(WaypointData("euregio9.dat"), dmYesToAll));
  dat.wps.SaveToFile(dir.filePath(QStringLiteral("euregio9.json")), wfkJson, true, false);
  TWpFile json;
  ASSERT_TRUE(json.wps.LoadFromFile(dir.filePath(QStringLiteral("euregio9.json")), dmYesToAll));
  ASSERT_EQ(json.wps.Count(), 99);
  for (int i = 0; i < 99; ++i) {
    const TWp& a = *dat.wps.GetWp(i);
    const TWp& b = *json.wps.GetWp(i);
    EXPECT_EQ(a.Name, b.Name);
    EXPECT_EQ(a.Style, b.Style);
    EXPECT_EQ(a.Description, b.Description);
    EXPECT_EQ(a.Freq, b.Freq);
    EXPECT_NEAR(a.Lat, b.Lat, 1e-10);
    EXPECT_NEAR(a.Lon, b.Lon, 1e-10);
    EXPECT_NEAR(a.Elev, b.Elev, 1e-6);
  }
}

// Every field of every waypoint and the routes' points, as one digest.
QString Digest(const TWpFile& f) {
  QString text;
  for (int i = 0; i < f.wps.Count(); ++i) {
    const TWp& w = *f.wps.GetWp(i);
    text += QStringList{w.Name, w.Code, w.Country, QString::number(std::llround(w.Lat * 1e9)),
                        QString::number(std::llround(w.Lon * 1e9)), QString::number(std::llround(w.Elev * 1000)),
                        QString::number(w.Style), QString::number(std::llround(w.RwDir * 1e6)),
                        QString::number(std::llround(w.RwLen)), w.Freq, w.Description}
                .join(u'|') +
            u'\n';
  }
  for (int i = 0; i < f.rtes.Count(); ++i) text += f.rtes.GetRte(i)->GetTurnpointNames() + u'\n';
  return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex().left(12));
}

// What the readers make of the real files, held: counts and the digest of
// every field (the Cambridge airfields whose description is no frequency
// have no frequency since the description stopped being copied into it).
TEST(WpSharedData, ReadersKeepTheirResults) {
  REQUIRE_DATA("euregio9.dat");
  const struct {
    const char* file;
    int count, routes, skipped, comments;
    const char* digest;
  } cases[] = {
      // Every field as before but the frequencies, which were copies of "FLP Gafor=39" and the like.
      {"euregio9.dat", 99, 0, 0, 28, "fd84e7acfe36"},
      {"euregio9.wpz", 99, 0, 0, 0, "032328602d62"},
      {"euregio9.da4", 99, 0, 0, 0, "07f550a75254"},
      {"small.dat", 5, 0, 0, 1, "c5dda437f44c"},
      {"small.wpz", 5, 0, 0, 0, "cef3ed65e798"},
      {"test.dat", 90, 0, 0, 0, "0b353321eb98"},
      {"test.wpz", 90, 0, 0, 0, "ac8a4f2c4d2d"},
      {"test.da4", 90, 0, 0, 0, "f3e7ee52e6df"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    TWpFile f;
    ASSERT_TRUE(f.wps.LoadFromFile(WaypointData(c.file), dmAddAll));
    EXPECT_EQ(f.wps.Count(), c.count);
    EXPECT_EQ(f.rtes.Count(), c.routes);
    EXPECT_EQ(f.wps.SkippedLines(), c.skipped);
    EXPECT_EQ(f.wps.CommentLines().size(), c.comments);
    EXPECT_EQ(S(Digest(f)), c.digest);
  }
}

// gpsbabel's reading of a file as "name,lat,lon" rows.
QStringList Babel(const QString& format, const QString& path) {
  QProcess p;
  p.start(QStringLiteral("gpsbabel"), {"-i", format, "-f", path, "-o", "unicsv", "-F", "-"});
  if (!p.waitForFinished(30000)) return {};
  return SplitTextLines(QString::fromUtf8(p.readAllStandardOutput()));
}

TEST(WpSharedData, AnIndependentReaderSeesOurCambridgeAndGpxFiles) {
  if (QStandardPaths::findExecutable(QStringLiteral("gpsbabel")).isEmpty()) GTEST_SKIP() << "gpsbabel is not installed";
  QTemporaryDir dir;
  TWpFile f;
  Add(f.wps, QStringLiteral("North East"), 51.051944, 7.706111, wsAirportGrass)->Elev = 488;
  Add(f.wps, QStringLiteral("South West"), -32.653889, -70.011667)->Elev = 6962;
  Add(f.wps, QStringLiteral("Equator"), 0.000004, -0.5);
  f.wps.SaveToFile(dir.filePath(QStringLiteral("w.dat")), wfkDat, true, false);
  f.wps.SelectAll();
  f.wps.SaveToFile(dir.filePath(QStringLiteral("w.gpx")), wfkGpx, true, false);
  for (const auto& [format, file] : {std::pair{"cambridge", "w.dat"}, {"gpx", "w.gpx"}}) {
    SCOPED_TRACE(format);
    const QStringList rows = Babel(QLatin1String(format), dir.filePath(QLatin1String(file)));
    ASSERT_EQ(rows.size(), 4) << S(rows);
    const QStringList header = rows[0].split(u',');
    const int lat = header.indexOf(QStringLiteral("Latitude"));
    const int lon = header.indexOf(QStringLiteral("Longitude"));
    const int name = header.indexOf(QStringLiteral("Name"));
    ASSERT_GE(std::min({lat, lon, name}), 0);
    for (int i = 0; i < 3; ++i) {
      const QStringList items = SplitDelimited(rows[i + 1], u',', true);
      const TWp& w = *f.wps.GetWp(i);
      EXPECT_EQ(items.value(name), w.Name);
      EXPECT_NEAR(items.value(lat).toDouble(), w.Lat / Deg, 1e-5) << S(w.Name);
      EXPECT_NEAR(items.value(lon).toDouble(), w.Lon / Deg, 1e-5) << S(w.Name);
    }
  }
}

}  // namespace
