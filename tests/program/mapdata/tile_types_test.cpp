/*
 * Tests tile addressing and tile source helpers. TileBounds is checked against the closed Mercator
 * formulas, TileXAt and TileYAt must land in a tile containing the position, and TTile::Compare
 * must order by source, zoom, row and column. Further tests cover source names and loadability,
 * FormatTileUrl's limit of exactly three integer conversions, and reading and writing TTileRange
 * text. PNG sniffing by IsPngData and picture decoding by DecodeTileGraphic close the file.
 */
#include "mapdata/tile_types.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <cmath>
#include <numbers>

#include "core/projection.h"

namespace {

constexpr double kPi = std::numbers::pi;

// Encodes into an in-memory byte array through QBuffer; the result of save is not checked, so a
// failed encode gives empty bytes.
QByteArray Encoded(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return bytes;
}

TEST(TileAddress, BoundsFollowTheClosedForm) {
  // Bounds are in radians: zoom 0 spans ±π in longitude and ±atan(sinh π), about ±1.4844 (85.05°),
  // in latitude.
  const TLoLaRect world = TileBounds(0, 0, 0);
  EXPECT_FLOAT_EQ(world.l, static_cast<float>(-kPi));
  EXPECT_FLOAT_EQ(world.r, static_cast<float>(kPi));
  EXPECT_FLOAT_EQ(world.t, static_cast<float>(std::atan(std::sinh(kPi))));
  EXPECT_FLOAT_EQ(world.b, static_cast<float>(-std::atan(std::sinh(kPi))));

  // At zoom 10 there are n = 1024 tiles per axis. y counts southward, so the top edge uses y and
  // the bottom edge uses y + 1.
  const int64_t x = 536, y = 358, z = 10;
  const double n = 1024;
  const TLoLaRect b = TileBounds(x, y, z);
  EXPECT_FLOAT_EQ(b.l, static_cast<float>(x / n * 2 * kPi - kPi));
  EXPECT_FLOAT_EQ(b.r, static_cast<float>((x + 1) / n * 2 * kPi - kPi));
  EXPECT_FLOAT_EQ(b.t, static_cast<float>(std::atan(std::sinh((1 - 2 * y / n) * kPi))));
  EXPECT_FLOAT_EQ(b.b, static_cast<float>(std::atan(std::sinh((1 - 2 * (y + 1) / n) * kPi))));
}

TEST(TileAddress, PositionToTileToBoundsContainsThePosition) {
  const struct {
    double lonDeg, latDeg;
    int64_t z;
  } cases[] = {{11.5, 47.2, 10}, {-122.3, 37.8, 14}, {151.2, -33.9, 7}, {0.01, 0.01, 19}, {-179.9, 84.9, 3}};
  for (const auto& c : cases) {
    const double lon = c.lonDeg * kPi / 180, lat = c.latDeg * kPi / 180;
    const int64_t x = TileXAt(lon, c.z), y = TileYAt(lat, c.z);
    const TLoLaRect b = TileBounds(x, y, c.z);
    EXPECT_LE(b.l, lon + 1e-6) << c.lonDeg;
    EXPECT_GE(b.r, lon - 1e-6) << c.lonDeg;
    EXPECT_GE(b.t, lat - 1e-6) << c.latDeg;
    EXPECT_LE(b.b, lat + 1e-6) << c.latDeg;
  }
}

TEST(TileAddress, CompareOrdersSourceZoomRowColumn) {
  const TTile base(tsVectorMap, 5, 5, 5);
  const struct {
    TTile other;
    int sign;  // of base.Compare(other)
  } cases[] = {
      {TTile(tsShades, 0, 0, 0), 1},      // -2 before 0, whatever the rest
      {TTile(tsSatellite, 0, 0, 0), -1},  // 0 before 4
      {TTile(tsVectorMap, 9, 9, 4), 1},   // zoom before row and column
      {TTile(tsVectorMap, 0, 6, 5), -1},  // row before column
      {TTile(tsVectorMap, 4, 5, 5), 1},
      {TTile(tsVectorMap, 5, 5, 5), 0},
  };
  for (const auto& c : cases) {
    const int64_t d = base.Compare(c.other);
    // Compare returns a 64-bit difference, so only its sign is compared.
    EXPECT_EQ((d > 0) - (d < 0), c.sign) << c.other.Src << " " << c.other.X << " " << c.other.Y << " " << c.other.Z;
  }
  // Each axis is valid from 0 to 2^Z − 1; zoom 25 is rejected whatever X and Y are.
  EXPECT_TRUE(IsValidTileAddress(15, 15, 4));
  EXPECT_FALSE(IsValidTileAddress(16, 0, 4));  // X = 2^Z
  EXPECT_FALSE(IsValidTileAddress(0, -1, 4));
  EXPECT_FALSE(IsValidTileAddress(0, 0, 25));
}

TEST(TileSources, TablesAndNames) {
  EXPECT_EQ(GetTableName(tsSatellite), QStringLiteral("digitalglobevivid"));
  EXPECT_EQ(GetTableName(tsShades), QStringLiteral("shades"));
  EXPECT_EQ(GetTableName(tsCustom), QStringLiteral("custom"));
  EXPECT_TRUE(GetTableName(tsWeather).isEmpty());
  for (TTileSource src : {tsShades, tsSatellite, tsNight, tsCustom}) EXPECT_TRUE(IsLoadable(src)) << src;
  for (TTileSource src : {tsWeather, tsVectorMap, tsMapbox, tsElevation, tsLabels}) EXPECT_FALSE(IsLoadable(src)) << src;
  EXPECT_EQ(GetNiceName(tsSatellite), QStringLiteral("Digital Globe Vivid"));
  EXPECT_TRUE(IsVectorian(tsWeather));
  EXPECT_FALSE(IsVectorian(tsVectorMap));
}

// The arguments are substituted in the template's order (4, 5, 7). Flags, widths, length modifiers
// and %% are allowed; any other conversion, count or form gives an empty string.
TEST(TileUrl, OnlyThreeIntegerConversionsAreFormatted) {
  const struct {
    const char* templ;
    const char* url;
  } cases[] = {
      {"http://h/%d/%d/%d.png", "http://h/4/5/7.png"},
      {"http://h/%ld/%lld/%I64d", "http://h/4/5/7"},
      {"http://h/%03d/%-3d|/%+d", "http://h/004/5  |/+7"},
      {"http://h/%d/%d/%d?a=100%%", "http://h/4/5/7?a=100%"},
      {"http://h/%s/%d/%d", ""},         // a text conversion
      {"http://h/%d/%d/%d/%d", ""},      // a fourth conversion
      {"http://h/%d/%d", ""},            // too few
      {"http://h/%x/%d/%d", ""},
      {"http://h/%n%d%d%d", ""},
      {"http://h/%999999999d/%d/%d", ""},
      {"http://h/%d/%d/%d%", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FormatTileUrl(QString::fromLatin1(c.templ), 4, 5, 7), QString::fromLatin1(c.url)) << c.templ;
  // 64-bit and negative arguments are written in full, without truncation.
  EXPECT_EQ(FormatTileUrl(QStringLiteral("%d/%d/%d"), 3, int64_t{1} << 40, -2), QStringLiteral("3/1099511627776/-2"));
}

// A line is X,Y,Z, each a value or a low-high range. A trailing + gives trsTakeChildren for 8-9,
// but for 8-10 it is dropped and the status stays trsTakeParent. *30 gives trsRefresh with 30
// valid days.
TEST(TileRange, TextForms) {
  const struct {
    const char* line;
    int64_t sx, ex, sy, ey;
    int sz, ez;
    TTileRangeStatus status;
    int days;
    const char* written;
  } cases[] = {
      {"10-12,20-21,8", 10, 12, 20, 21, 8, 8, trsTakeParent, 0, "10-12,20-21,8"},
      {"10,20,8-9+", 10, 10, 20, 20, 8, 9, trsTakeChildren, 0, "10,20,8-9+"},
      {"10,20,8-10+", 10, 10, 20, 20, 8, 10, trsTakeParent, 0, "10,20,8-10"},
      {"10,20,8*30", 10, 10, 20, 20, 8, 8, trsRefresh, 30, "10,20,8*30"},
      {"12-10,5,3", 12, 10, 5, 5, 3, 3, trsTakeParent, 0, "10-12,5,3"},
      {"a,b,c", 0, 0, 0, 0, 0, 0, trsTakeParent, 0, "0,0,0"},
  };
  for (const auto& c : cases) {
    TTileRange r;
    ASSERT_TRUE(r.LoadFromString(QString::fromLatin1(c.line), tsSatellite)) << c.line;
    EXPECT_EQ(r.SX, c.sx) << c.line;
    EXPECT_EQ(r.EX, c.ex) << c.line;
    EXPECT_EQ(r.SY, c.sy) << c.line;
    EXPECT_EQ(r.EY, c.ey) << c.line;
    EXPECT_EQ(r.SZ, c.sz) << c.line;
    EXPECT_EQ(r.EZ, c.ez) << c.line;
    EXPECT_EQ(r.Status, c.status) << c.line;
    EXPECT_EQ(r.ValidDays, c.days) << c.line;
    EXPECT_EQ(r.Src, tsSatellite);
    EXPECT_EQ(r.SaveToString(), QString::fromLatin1(c.written)) << c.line;
  }
  TTileRange r;
  // Two parts are too few for a range line, so the load fails.
  EXPECT_FALSE(r.LoadFromString(QStringLiteral("10,20"), tsVectorMap));
  EXPECT_EQ(r.SaveHeaderToString(), QStringLiteral("ts=Volantis Cloud"));
}

TEST(TileGraphic, SniffsPngAnyCaseWithinElevenBytes) {
  // A match is the PNG signature, or "png" in any case starting at an offset no greater than 10;
  // offset 11 fails, and so does input too short to reach offset 8.
  EXPECT_TRUE(IsPngData(QByteArray("\x89PNG\r\n\x1a\n", 8)));
  EXPECT_TRUE(IsPngData(QByteArray("abcdefgHpng.....")));  // lower case at position 8
  EXPECT_TRUE(IsPngData(QByteArray("0123456789pNg....")));  // position 10
  EXPECT_FALSE(IsPngData(QByteArray("01234567890png....")));  // position 11
  EXPECT_FALSE(IsPngData(QByteArray("png")));  // too short to try
  EXPECT_FALSE(IsPngData(QByteArray()));

  QImage picture(256, 256, QImage::Format_RGB32);
  picture.fill(qRgb(10, 200, 30));
  const QImage png = DecodeTileGraphic(Encoded(picture, "PNG"));
  ASSERT_FALSE(png.isNull());
  EXPECT_EQ(png.pixel(100, 100), qRgb(10, 200, 30));
  EXPECT_FALSE(DecodeTileGraphic(Encoded(picture, "JPEG")).isNull());
  // A JPEG whose first bytes spell "png" is read as PNG, so it fails.
  QByteArray jpeg = Encoded(picture, "JPEG");
  // Putting "png" at offset 6 makes the sniffer pick the PNG decoder for JPEG data, so decoding
  // fails.
  jpeg.replace(6, 3, "png");
  EXPECT_TRUE(DecodeTileGraphic(jpeg).isNull());
  EXPECT_TRUE(DecodeTileGraphic(QByteArray()).isNull());
  EXPECT_TRUE(DecodeTileGraphic(QByteArray("garbage that is no picture at all")).isNull());
}

}  // namespace
