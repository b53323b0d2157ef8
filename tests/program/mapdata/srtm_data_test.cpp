#include <QFileInfo>

#include "mapdata_fixture.h"

using citwriter::Rad;

namespace {

// The position of sample (row, col) of the 3" cell with south-west corner
// (lonDeg, latDeg), moved by (dx, dy) sample steps east and south.
struct TPos {
  double lon, lat;
};
TPos Sample(int lonDeg, int latDeg, double row, double col) {
  return {Rad(lonDeg + col / 1200.0), Rad(latDeg + 1 - row / 1200.0)};
}

}  // namespace

class SrtmData : public MapDataFolder {};

TEST_F(SrtmData, LookUpsFollowTheSquareRules) {
  // North of row 600 sea level; south of it 900 and 950 in alternate
  // columns, with one void and one low square beside a cliff.
  ASSERT_TRUE(WriteSrtm(14, 46, [](int r, int c) -> int16_t {
    if (r == 700 && c == 101) return TSRTMData::kVoid;
    if (r == 800) return c == 400 ? 100 : c == 401 ? 1200 : 1000;
    if (r == 799) return 0;
    if (r < 100) return static_cast<int16_t>(r + c);
    return r <= 600 ? 0 : (c % 2 == 0 ? 900 : 950);
  }));
  TSRTMData srtm(Hgt());
  struct TCase {
    const char* what;
    double row, col, expected;
  } cases[] = {
      {"on a sample", 50, 30, 80},
      {"between samples", 50.5, 30.5, 81},
      {"coast beside a cliff", 600.5, 300.5, 925},
      {"beside a void", 700.5, 100.5, -16384},
      {"a jump without sea level", 800.5, 399.5, -16384},
      {"filled but too far from the corner", 799.5, 400.9, -16384},
  };
  for (const TCase& t : cases) {
    const TPos p = Sample(14, 46, t.row, t.col);
    EXPECT_NEAR(srtm.GetAltAt(p.lon, p.lat), t.expected, 1e-6) << t.what;
  }
  EXPECT_EQ(srtm.Status(14, 46, false), TSRTMData::kRead);
  // No file: unknown, and the cell is not tried again.
  EXPECT_EQ(srtm.GetAltAt(Rad(15.5), Rad(46.5)), -16384);
  EXPECT_EQ(srtm.Status(15, 46, false), TSRTMData::kFailed);
}

TEST_F(SrtmData, OneArcSecondCellsReachBeyondSixtyDegrees) {
  ASSERT_TRUE(WriteBytes(Hgt() + QStringLiteral("/N61E014.zip"),
                         ZipListToStream({{QStringLiteral("N61E014.hgt"),
                                           citwriter::HgtSamples(3601, [](int, int) { return int16_t{420}; })}})));
  ASSERT_TRUE(WriteSrtm(14, 61, [](int, int) { return int16_t{999}; }));
  TSRTMData srtm(Hgt());
  EXPECT_EQ(srtm.GetAltAt(Rad(14.5), Rad(61.5)), -16384);
  EXPECT_DOUBLE_EQ(srtm.GetAltAt1Arc(Rad(14.5), Rad(61.5)), 420);
  EXPECT_EQ(srtm.GetAltAt1Arc(Rad(14.5), Rad(62.5)), -16384);
}

TEST_F(SrtmData, AWrongArchiveFailsUntilItsCellIsRefreshed) {
  const QString path = Hgt() + QStringLiteral("/N46E014.hgt.zip");
  const QByteArray good = citwriter::HgtSamples(1201, [](int, int) { return int16_t{640}; });
  ASSERT_TRUE(WriteBytes(path, ZipListToStream({{QStringLiteral("a.hgt"), good}, {QStringLiteral("b.hgt"), good}})));
  TSRTMData srtm(Hgt());
  const TPos p = Sample(14, 46, 10, 10);
  EXPECT_EQ(srtm.GetAltAt(p.lon, p.lat), -16384);
  EXPECT_EQ(srtm.LastError(), QStringLiteral("Wrong SRTM data"));
  EXPECT_TRUE(QFileInfo::exists(path));  // an archive that opens is kept

  ASSERT_TRUE(WriteBytes(path, ZipListToStream({{QStringLiteral("a.hgt"), good}})));
  EXPECT_EQ(srtm.GetAltAt(p.lon, p.lat), -16384);  // not reopened
  srtm.RefreshTile(QStringLiteral("N46E014.hgt.zip"));
  EXPECT_DOUBLE_EQ(srtm.GetAltAt(p.lon, p.lat), 640);
}

TEST_F(SrtmData, OnlyADamagedDownloadIsDeleted) {
  const QString three = Hgt() + QStringLiteral("/N46E014.hgt.zip"), one = Hgt() + QStringLiteral("/N46E014.zip");
  ASSERT_TRUE(WriteBytes(three, "not a zip archive"));
  ASSERT_TRUE(WriteBytes(one, "not a zip archive"));
  TSRTMData srtm(Hgt());
  const TPos p = Sample(14, 46, 10, 10);
  EXPECT_EQ(srtm.GetAltAt(p.lon, p.lat), -16384);
  EXPECT_EQ(srtm.GetAltAt1Arc(p.lon, p.lat), -16384);
  EXPECT_FALSE(QFileInfo::exists(three));
  EXPECT_TRUE(QFileInfo::exists(one));
  // A short entry fails as well.
  ASSERT_TRUE(WriteBytes(three, ZipListToStream({{QStringLiteral("a.hgt"), QByteArray(1000, '\0')}})));
  srtm.RefreshTile(QStringLiteral("n46e014.hgt.zip"));
  EXPECT_EQ(srtm.GetAltAt(p.lon, p.lat), -16384);
}

TEST_F(SrtmData, NamesAndRefreshAgree) {
  struct TCase {
    int lon, lat;
    const char* name;
  } cases[] = {{14, 46, "N46E014.hgt.zip"}, {-10, -5, "S05W010.hgt.zip"}, {-180, 0, "N00W000.hgt.zip"},
               {179, -60, "S60E179.hgt.zip"}};
  for (const TCase& t : cases) EXPECT_EQ(TSRTMData::CellFileName(t.lon, t.lat, false), QLatin1String(t.name));
  EXPECT_EQ(TSRTMData::CellFileName(7, 61, true), QStringLiteral("N61E007.zip"));

  TSRTMData srtm(Hgt());
  EXPECT_EQ(srtm.GetAltAt(Rad(-9.5), Rad(-4.5)), -16384);
  EXPECT_EQ(srtm.Status(-10, -5, false), TSRTMData::kFailed);
  srtm.RefreshTile(QStringLiteral("S05W010.hgt.zip"));
  EXPECT_EQ(srtm.Status(-10, -5, false), TSRTMData::kNotRead);
  for (const char* ignored : {"N61E010.hgt.zip", "NxxE010.hgt.zip", "N05E999.hgt.zip", "N5"}) {
    srtm.RefreshTile(QLatin1String(ignored));
  }
  EXPECT_EQ(srtm.Status(10, 61, false), TSRTMData::kNotRead);  // untouched, never looked up
}
