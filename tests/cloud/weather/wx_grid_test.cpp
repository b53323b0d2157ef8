// Weather grids: the value encoding, the TopMeteo XML reader, the SkySight
// netCDF reader over classic and netCDF-4 files, and sampling.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "core/streams.h"
#include "weather/wx_areas.h"
#include "weather/wx_grid.h"

using namespace cloud;

namespace {

constexpr double kDeg = kWxDegToRad;

CStreamMemory* MemoryWith(const std::string& bytes) {
  auto* s = new CStreamMemory();
  if (!bytes.empty()) s->Write(bytes.data(), static_cast<int32_t>(bytes.size()), nullptr);
  s->Seek(0, 0, nullptr);
  return s;
}

bool ReadXml(CWxGRID& grid, const std::string& text) {
  CStreamMemory* s = MemoryWith(text);
  const bool ok = grid.LoadFromXml(s);
  s->Release();
  return ok;
}

std::string Document(const std::string& width, const std::string& height, const std::string& unit,
                     const std::string& values, const std::string& root = "WxGRID") {
  return "<?xml version=\"1.0\"?><" + root + "><source>TM</source><product_description>wind</product_description>" +
         "<BottomLeftLatitude>45</BottomLeftLatitude><BottomLeftLongitude>10</BottomLeftLongitude>" +
         "<TopRightLatitude>46</TopRightLatitude><TopRightLongitude>12</TopRightLongitude>" +
         "<DeltaLat>0.5</DeltaLat><DeltaLong>1</DeltaLong><FieldWidth>" + width + "</FieldWidth><FieldHeight>" +
         height + "</FieldHeight><DateTimeModelInit>2024050100</DateTimeModelInit>" +
         "<DateTimeValid>2024050112</DateTimeValid><data><product>9647</product><unit>" + unit + "</unit>" + values +
         "</data><source>after</source></" + root + ">";
}

std::string Fixture(const char* name) {
  std::ifstream in(std::string(VOLANTIS_SOURCE_DIR "/tests/cloud/weather/data/") + name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool ReadNetCdf(CWxGRID& grid, const std::string& bytes) {
  CStreamMemory* s = MemoryWith(bytes);
  const bool ok = grid.LoadFromNetCdf(s);
  s->Release();
  return ok;
}

// The decoded value of column c (0 west), row r (0 north).
double At(const CWxGRID& g, int c, int r) { return g.DecodeValue(g.values[static_cast<size_t>(c * g.geometry.height + r)]); }

}  // namespace

TEST(WxGridValues, EncodingKeepsTheRangeAndRounds) {
  CWxGRID scaled;
  scaled.geometry.scale = 100.0 / 65536.0;
  scaled.geometry.offset = 50.0;
  EXPECT_EQ(scaled.EncodeValue(0.0), -32768);
  EXPECT_EQ(scaled.EncodeValue(100.0), 32767);  // 32768 is limited
  EXPECT_NEAR(scaled.DecodeValue(32767), 99.9985, 1e-4);
  EXPECT_EQ(scaled.EncodeValue(1e9), 32767);
  EXPECT_EQ(scaled.EncodeValue(NAN), 0);

  CWxGRID plain;  // no scale: tenths
  EXPECT_EQ(plain.EncodeValue(2.37), 24);
  EXPECT_DOUBLE_EQ(plain.DecodeValue(24), 2.4);
  EXPECT_EQ(plain.EncodeValue(-2.35), -24);
  EXPECT_EQ(plain.EncodeValue(1e6), 32767);

  CWxGRID flat;  // all values equal: scale 0 stores tenths, decodes the offset
  ASSERT_TRUE(ReadXml(flat, Document("2", "2", "m", "7 7 7 7")));
  EXPECT_EQ(flat.geometry.scale, 0.0);
  EXPECT_EQ(flat.values[0], 70);
  EXPECT_EQ(flat.DecodeValue(flat.values[3]), 7.0);
}

TEST(WxGridXml, ReadsTheDocument) {
  CWxGRID grid(kWxTopMeteo, 2, 0);
  ASSERT_TRUE(ReadXml(grid, Document("2", "3", "m/s", "0 20 40 60 80 100")));
  EXPECT_EQ(grid.geometry.width, 2);
  EXPECT_EQ(grid.geometry.height, 3);
  EXPECT_DOUBLE_EQ(grid.geometry.south, 45 * kDeg);
  EXPECT_DOUBLE_EQ(grid.geometry.east, 12 * kDeg);
  EXPECT_DOUBLE_EQ(grid.geometry.latStep, 0.5 * kDeg);
  EXPECT_DOUBLE_EQ(grid.geometry.scale, 100.0 / 65536.0);
  EXPECT_DOUBLE_EQ(grid.geometry.offset, 50.0);
  EXPECT_EQ(grid.values[0], -32768);
  EXPECT_EQ(grid.values[5], 32767);
  EXPECT_NEAR(At(grid, 0, 2), 40.0, 100.0 / 65536.0);  // text order: column after column, north first
  EXPECT_DOUBLE_EQ(grid.valid - grid.init, 0.5);
  EXPECT_EQ(std::string(grid.source.view()), "TM");  // "source" after "data" is never read
  EXPECT_EQ(std::string(grid.product.view()), "9647");
  EXPECT_EQ(std::string(grid.unit.view()), "m/s");
}

TEST(WxGridXml, UnitsBlanksAndFailures) {
  struct Case {
    const char* name;
    std::string doc;
    bool ok;
    double first;  // decoded first value when ok
  };
  const Case cases[] = {
      {"knots", Document("1", "2", "kt", "10 0"), true, 18.53181},
      {"knots any case", Document("1", "2", "KT", "10 0"), true, 18.53181},
      {"hecto", Document("1", "2", "hektopascal", "10.5 0"), true, 1050.0},
      {"lower-case root", Document("1", "2", "m", "3 4", "wxgrid"), true, 3.0},
      {"two blanks make four numbers", Document("2", "2", "m", "1 2  3"), true, 1.0},
      {"line breaks around the values", Document("2", "1", "m", "\n1 2\n"), true, 1.0},
      {"leading blank is a number", Document("2", "1", "m", " 1 2"), false, 0},
      {"more numbers than cells", Document("2", "1", "m", "1 2 3"), false, 0},
      {"fewer numbers", Document("2", "2", "m", "1 2 3"), false, 0},
      {"no values", Document("2", "1", "m", ""), false, 0},
      {"zero width", Document("0", "1", "m", "1"), false, 0},
      {"negative height", Document("1", "-2", "m", "1 2"), false, 0},
      {"beyond ten million cells", Document("100000", "101", "m", "1"), false, 0},
      {"huge side", Document("1e9", "1e9", "m", "1"), false, 0},
      {"other root", Document("1", "1", "m", "1", "grid"), false, 0},
      {"data before the size",
       "<WxGRID><data><unit>m</unit>1</data><FieldWidth>1</FieldWidth><FieldHeight>1</FieldHeight></WxGRID>", false,
       0},
      {"data without children", "<WxGRID><FieldWidth>1</FieldWidth><FieldHeight>1</FieldHeight><data>1</data></WxGRID>",
       false, 0},
      {"no data", "<WxGRID><FieldWidth>1</FieldWidth></WxGRID>", false, 0},
      {"not XML", "not xml", false, 0},
  };
  for (const Case& c : cases) {
    CWxGRID grid(kWxTopMeteo, 2, 0);
    EXPECT_EQ(ReadXml(grid, c.doc), c.ok) << c.name;
    if (c.ok && grid.HasValues()) {
      // The top of the range is one step short (32768 is limited to 32767).
      EXPECT_NEAR(grid.DecodeValue(grid.values[0]), c.first, std::max(1e-9, 1.0001 * grid.geometry.scale)) << c.name;
    }
  }
  CWxGRID knots(kWxTopMeteo, 2, 0);
  ASSERT_TRUE(ReadXml(knots, Document("1", "2", "kt", "10 0")));
  EXPECT_DOUBLE_EQ(knots.maximum, 18.53181);
  CWxGRID hecto(kWxTopMeteo, 2, 0);
  ASSERT_TRUE(ReadXml(hecto, Document("1", "2", "Hektopascal", "10.5 2")));
  EXPECT_DOUBLE_EQ(hecto.maximum, 1050.0);
  EXPECT_DOUBLE_EQ(hecto.minimum, 200.0);
  // "1 2  3": the empty number between the blanks reads as 0.
  CWxGRID four(kWxTopMeteo, 2, 0);
  ASSERT_TRUE(ReadXml(four, Document("2", "2", "m", "1 2  3")));
  EXPECT_NEAR(four.DecodeValue(four.values[2]), 0.0, 3.0 / 65536.0);
  EXPECT_NEAR(four.DecodeValue(four.values[3]), 3.0, 3.0 / 65536.0);
  // Junk reads as 0.
  CWxGRID junk(kWxTopMeteo, 2, 0);
  ASSERT_TRUE(ReadXml(junk, Document("2", "1", "m", "abc 4")));
  EXPECT_NEAR(junk.DecodeValue(junk.values[0]), 0.0, 4.0 / 65536.0);
}

class WxGridNetCdf : public ::testing::TestWithParam<const char*> {
 protected:
  std::string bytes = Fixture(GetParam());
};

TEST_P(WxGridNetCdf, ReadsEveryKindOfVariable) {
  ASSERT_FALSE(bytes.empty());
  CWxGRID u(kWxSkySight, 4, 0);  // "U_4000" is read as "U"
  ASSERT_TRUE(ReadNetCdf(u, bytes));
  EXPECT_EQ(u.geometry.width, 3);
  EXPECT_EQ(u.geometry.height, 2);
  EXPECT_DOUBLE_EQ(u.geometry.north, 46 * kDeg);
  EXPECT_DOUBLE_EQ(u.geometry.south, 45 * kDeg);
  EXPECT_DOUBLE_EQ(u.geometry.west, 10 * kDeg);
  EXPECT_DOUBLE_EQ(u.geometry.lonStep, 2.0 / 3.0 * kDeg);  // divided by the count
  const double step = u.geometry.scale;
  EXPECT_DOUBLE_EQ(step, 40.0 / 65536.0);
  EXPECT_NEAR(At(u, 0, 0), 40.0, step);  // the north-west cell in place
  EXPECT_NEAR(At(u, 0, 1), 1.0, step);   // south-west
  EXPECT_NEAR(At(u, 2, 0), 6.0, step);   // north-east
  EXPECT_NEAR(At(u, 2, 1), 0.0, step);   // the fill value reads as 0

  CWxGRID h(kWxSkySight, 12, 0);  // short: scale and offset of the file, kept exactly
  ASSERT_TRUE(ReadNetCdf(h, bytes));
  EXPECT_EQ(h.geometry.scale, 0.01);
  EXPECT_EQ(h.geometry.offset, 0.5);
  EXPECT_EQ(h.values[1], 29);  // south-west raw value, not 28 through rounding
  EXPECT_DOUBLE_EQ(At(h, 0, 1), 29 * 0.01 + 0.5);
  EXPECT_DOUBLE_EQ(At(h, 2, 1), 0.0);  // fill

  CWxGRID w(kWxSkySight, 23, 0);  // "W_4000" as "W", byte data
  ASSERT_TRUE(ReadNetCdf(w, bytes));
  EXPECT_NEAR(At(w, 0, 1), -2.0, w.geometry.scale);
  EXPECT_NEAR(At(w, 2, 0), 5.0, w.geometry.scale);

  CWxGRID potfd(kWxSkySight, 14, 0);  // field 14 is scaled by 0.925
  ASSERT_TRUE(ReadNetCdf(potfd, bytes));
  EXPECT_NEAR(At(potfd, 0, 0), 9.25, potfd.geometry.scale);
  CWxGRID potfd0(kWxSkySight, 13, 0);
  ASSERT_TRUE(ReadNetCdf(potfd0, bytes));
  EXPECT_NEAR(At(potfd0, 0, 0), 10.0, potfd0.geometry.scale);
}

TEST_P(WxGridNetCdf, RefusesWhatItCannotPlace) {
  CWxGRID noName(kWxSkySight, 15, 0);  // no SkySight name
  EXPECT_FALSE(ReadNetCdf(noName, bytes));
  CWxGRID absent(kWxSkySight, 3, 0);  // "wind500mV" is not in the file
  EXPECT_FALSE(ReadNetCdf(absent, bytes));
  CWxGRID wrongShape(kWxSkySight, 0, 0);  // "blwindU" has three values for six cells
  EXPECT_FALSE(ReadNetCdf(wrongShape, bytes));
  CWxGRID cut(kWxSkySight, 4, 0);
  EXPECT_FALSE(ReadNetCdf(cut, bytes.substr(0, bytes.size() / 2)));
  CWxGRID empty(kWxSkySight, 4, 0);
  EXPECT_FALSE(ReadNetCdf(empty, ""));
  EXPECT_FALSE(empty.LoadFromNetCdf(nullptr));
}

TEST(WxGridNetCdfHeader, CountsBeyondTheFileAreRefusedBeforeTheLibraryReadsThem) {
  // "CDF" 1, no records, a dimension list claiming 2^31 - 1 entries (the
  // library would size a table of gigabytes for it).
  const std::string huge("CDF\x01\0\0\0\0\0\0\0\x0a\x7f\xff\xff\xff", 16);
  CWxGRID grid(kWxSkySight, 4, 0);
  EXPECT_FALSE(ReadNetCdf(grid, huge));
  std::string classic = Fixture("skysight_grid_classic.nc");
  classic[12] = '\x7f';  // the real file's dimension count, made huge
  EXPECT_FALSE(ReadNetCdf(grid, classic));
}

INSTANTIATE_TEST_SUITE_P(ClassicAndNetCdf4, WxGridNetCdf,
                         ::testing::Values("skysight_grid_classic.nc", "skysight_grid_nc4.nc"));

TEST(WxGridSampling, CornersInterpolationAndNearest) {
  // 2 x 2 cells over 0..2 degrees east, 0..2 north; no scale (tenths).
  CWxGRID g;
  g.geometry.west = 0;
  g.geometry.east = 2 * kDeg;
  g.geometry.north = 2 * kDeg;
  g.geometry.south = 0;
  g.geometry.width = 2;
  g.geometry.height = 2;
  g.values = {3500, 3500, 100, 100};  // NW 350, SW 350, NE 10, SE 10

  bool found = false;
  EXPECT_DOUBLE_EQ(g.Interpolate(true, found, 0.5 * kDeg, 2 * kDeg, 1000.0), 360.0);  // NE becomes 370
  EXPECT_TRUE(found);
  EXPECT_DOUBLE_EQ(g.Interpolate(false, found, 0.5 * kDeg, 2 * kDeg, 1000.0), 180.0);
  EXPECT_EQ(g.Interpolate(false, found, 0.5 * kDeg, 2 * kDeg, 100.0), -16384.0);  // too far from NW
  EXPECT_FALSE(found);

  double nw, ne, sw, se, fx, fy;
  EXPECT_FALSE(g.GetCorners(nw, ne, sw, se, fx, fy, 1.0 * kDeg, 2 * kDeg));  // on the last column
  EXPECT_DOUBLE_EQ(g.GetNearest(1.0 * kDeg, 2 * kDeg), 10.0);               // still answers
  EXPECT_EQ(g.GetNearest(5 * kDeg, 1 * kDeg), 0.0);
  EXPECT_EQ(g.Interpolate(false, found, NAN, 1 * kDeg, 10.0), 0.0);
  EXPECT_FALSE(found);

  CWxGRID degenerate = g;  // east equals west: nowhere inside
  degenerate.geometry.east = degenerate.geometry.west;
  EXPECT_FALSE(degenerate.GetCorners(nw, ne, sw, se, fx, fy, 0, 1 * kDeg));
  EXPECT_EQ(degenerate.GetNearest(0, 1 * kDeg), 0.0);
  EXPECT_EQ(CWxGRID().GetNearest(0, 0), 0.0);
}
