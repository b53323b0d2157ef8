#include <QFile>
#include <QFileInfo>
#include <cmath>

#include "core/geo_rect.h"
#include "mapdata/vm2_labels.h"
#include "mapdata_fixture.h"

using citwriter::Rad;

namespace {

const std::vector<int16_t> kGrid = {100, 200, 300, 400, 500, 600, 700, 800, 900};

std::vector<TIsoData> Points(int n, uint8_t flags = 0x01) {
  std::vector<TIsoData> p;
  for (int i = 0; i < n; ++i) p.push_back({flags, static_cast<uint16_t>(100 * i), static_cast<uint16_t>(50 * i)});
  return p;
}

// A position in the cell of slot (row, col) at grid fractions (fx, fy) of its 3 x 3 altitude grid.
struct TPos {
  double lon, lat;
};
TPos At(const citwriter::File& f, int row, int col, double fx, double fy) {
  return {Rad(row) + f.AltDx / 2 + fx * f.AltDx, Rad(col / 2.0) - f.AltDy / 2 + fy * f.AltDy};
}

}  // namespace

class Vm2Container : public MapDataFolder {};

TEST_F(Vm2Container, WrittenFilesLoadIntoTheGridAndMergeByTheirRules) {
  citwriter::File a;
  citwriter::Cell& a1 = a.AddCell(14, 92);
  a1.Alt = kGrid;
  a1.Layers[0] = Points(3);
  a1.Layers[1] = Points(1);
  a1.Layers[2] = Points(2);
  a1.Layers[3] = Points(4);
  a1.Layers[4] = Points(5);
  a.AddCell(15, 92).Alt = kGrid;
  ASSERT_TRUE(a.Write(Maps() + QStringLiteral("/a.cit")));

  // A later container file replaces the cell of slot (15, 92).
  citwriter::File b;
  b.Magic = "NCIT";
  b.AddCell(15, 92).Alt = std::vector<int16_t>(9, 1234);
  ASSERT_TRUE(b.Write(Maps() + QStringLiteral("/b.cit")));

  // Another magic: logged, no cell.
  citwriter::File bad;
  bad.Magic = "XCIT";
  bad.AddCell(20, 92).Alt = kGrid;
  ASSERT_TRUE(bad.Write(Maps() + QStringLiteral("/c.cit")));

  // The cache overlays layer 3 (positive version) and keeps the container's layer 4 (version 0).
  citwriter::File cache;
  cache.Cache = true;
  cache.CacheLayers = 5;
  citwriter::Cell& cc = cache.AddCell(14, 92);
  cc.Layers[3] = Points(7);
  cc.Versions[3] = 2;
  cc.Layers[4] = Points(9);
  cc.Versions[4] = 0;
  ASSERT_TRUE(cache.Write(Cache() + QStringLiteral("/x.ccc")));

  auto c = NewContainer();
  c->Load(true);

  const QString log = CitLog();
  const QStringList steps = {QStringLiteral("Loading basic vector data"), QStringLiteral("Initializing"),
                             QStringLiteral("Loading paths"), QStringLiteral("Containers not valid yet"),
                             QStringLiteral("Loading files (3)"), QStringLiteral("Header missmatch, exiting"),
                             QStringLiteral("Initializing cache (1)"), QStringLiteral("Finished loading")};
  qsizetype at = 0;
  for (const QString& step : steps) {
    const qsizetype found = log.indexOf(step, at);
    EXPECT_GE(found, at) << step.toStdString();
    at = std::max(at, found);
  }

  EXPECT_EQ(c->CellCount(), 2);
  EXPECT_EQ(c->Cell(20, 92), nullptr);
  const TPos p15 = At(a, 15, 92, 0.5, 0.5);
  EXPECT_DOUBLE_EQ(c->GetElevation(false, false, p15.lon, p15.lat), 1234);

  const std::shared_ptr<TVM2Item> cell = c->Cell(14, 92);
  ASSERT_NE(cell, nullptr);
  cell->EnsureLayer(3);
  cell->EnsureLayer(4);
  ASSERT_NE(cell->Layer(3), nullptr);
  ASSERT_NE(cell->Layer(4), nullptr);
  EXPECT_EQ(cell->Layer(3)->size(), 7u);
  EXPECT_EQ(cell->Layer(4)->size(), 5u);
  EXPECT_EQ(cell->CacheIndex, 0);
  EXPECT_EQ(cell->ContainerIndex, 0);

  // Layer 2 brings 0 and 1 with it; the others stay unloaded.
  EXPECT_EQ(cell->LayerState[0].load(), kLayerNotLoaded);
  cell->EnsureLayer(2);
  EXPECT_EQ(cell->LayerState[0].load(), kLayerLoaded);
  EXPECT_EQ(cell->LayerState[1].load(), kLayerLoaded);
  EXPECT_EQ(cell->LayerState[2].load(), kLayerLoaded);
  EXPECT_EQ(cell->LayerState[5].load(), kLayerNotLoaded);
  EXPECT_EQ(cell->Layer(0)->size(), 3u);
  EXPECT_EQ((*cell->Layer(2))[1].X, 100);
}

TEST_F(Vm2Container, ShortIndexRecordsCarryLayersUpToTheAltitudeGrid) {
  citwriter::File f;
  f.IndexSize = 88;
  citwriter::Cell& cell = f.AddCell(14, 92);
  cell.Alt = kGrid;
  cell.Layers[3] = Points(2);
  cell.Layers[9] = Points(3);  // not reachable through an 88-byte record
  ASSERT_TRUE(f.Write(Maps() + QStringLiteral("/cut.cit")));
  auto c = NewContainer();
  c->Load(true);
  const auto item = c->Cell(14, 92);
  ASSERT_NE(item, nullptr);
  for (int layer = 9; layer < 16; ++layer) {
    item->EnsureLayer(layer);
    EXPECT_EQ(item->LayerState[static_cast<size_t>(layer)].load(), kLayerEmpty) << layer;
    EXPECT_EQ(item->Layer(layer), nullptr);
  }
  item->EnsureLayer(3);
  ASSERT_NE(item->Layer(3), nullptr);
  EXPECT_EQ(item->Layer(3)->size(), 2u);
  const TPos p = At(f, 14, 92, 0.5, 0.5);
  EXPECT_NEAR(c->GetElevation(false, false, p.lon, p.lat), 300, 1e-9);
}

TEST_F(Vm2Container, CellIndicesFollowTheFloorWithTheHalfSpacingShift) {
  auto c = NewContainer();  // no header read: no shift
  struct TCase {
    double lonDeg, latDeg;
    int row, col;
  } cases[] = {
      {14.0, 46.25, 14, 92}, {14.999, 46.499, 14, 92},    {15.5, 46.75, 15, 93}, {0.0, 0.0, 0, 0},
      {-0.25, -0.1, -1, -1}, {-1.0, -0.5, -2, -2},        // exact negative borders go one lower
      {-179.5, -89.9, -180, -180}, {179.9, 89.9, 179, 179},
  };
  for (const TCase& t : cases) {
    int row = 0, col = 0;
    c->GetCellIndexFloor(Rad(t.lonDeg), Rad(t.latDeg), row, col);
    EXPECT_EQ(row, t.row) << t.lonDeg;
    EXPECT_EQ(col, t.col) << t.latDeg;
  }
  // +180 degrees has no row: nothing answers there.
  int row = 0, col = 0;
  c->GetCellIndexFloor(Rad(180.0), Rad(10.0), row, col);
  EXPECT_EQ(row, 180);
  EXPECT_EQ(c->Cell(row, col), nullptr);
  EXPECT_EQ(c->GetElevation(false, false, Rad(180.0), Rad(10.0)), -16384);

  // A range is clamped into the grid.
  int r1, c1, r2, c2;
  c->GetCellRange(LoLaRect(static_cast<float>(Rad(-200)), static_cast<float>(Rad(95)), static_cast<float>(Rad(200)),
                           static_cast<float>(Rad(-95))),
                  r1, c1, r2, c2);
  EXPECT_EQ(r1, -180);
  EXPECT_EQ(c1, -180);
  EXPECT_EQ(r2, 179);
  EXPECT_EQ(c2, 180);
  c->GetCellRange(LoLaRect(static_cast<float>(Rad(14.2)), static_cast<float>(Rad(46.7)), static_cast<float>(Rad(15.5)),
                           static_cast<float>(Rad(46.2))),
                  r1, c1, r2, c2);
  EXPECT_EQ(r1, 14);
  EXPECT_EQ(c1, 92);
  EXPECT_EQ(r2, 15);
  EXPECT_EQ(c2, 93);

  // After a header is read, the half spacing of its grid shifts the slots.
  citwriter::File f;
  f.AddCell(14, 92).Alt = kGrid;
  ASSERT_TRUE(f.Write(Maps() + QStringLiteral("/a.cit")));
  c->Load(true);
  c->GetCellIndexFloor(Rad(14.0) + f.AltDx / 2 + 1e-9, Rad(46.0) - f.AltDy / 2 + 1e-9, row, col);
  EXPECT_EQ(row, 14);
  EXPECT_EQ(col, 92);
  c->GetCellIndexFloor(Rad(14.0) + f.AltDx / 2 - 1e-9, Rad(46.0) - f.AltDy / 2 - 1e-9, row, col);
  EXPECT_EQ(row, 13);
  EXPECT_EQ(col, 91);
}

TEST_F(Vm2Container, ElevationIsBilinearAndPrefersSrtmAboveFifteenMetres) {
  citwriter::File f;
  f.AddCell(14, 92).Alt = kGrid;
  f.AddCell(15, 92).Alt = kGrid;
  ASSERT_TRUE(f.Write(Maps() + QStringLiteral("/a.cit")));
  // A grid of two rows in a cell twice as high: the upper half takes the edge row.
  citwriter::File low = f;
  low.Cells.clear();
  low.AltSize = 6;
  low.AddCell(16, 92).Alt = {100, 200, 300, 400, 500, 600};
  ASSERT_TRUE(low.Write(Maps() + QStringLiteral("/b.cit")));
  // SRTM cells of 12 m (sea-level readings fall back) and 16 m.
  ASSERT_TRUE(WriteSrtm(14, 46, [](int, int) { return int16_t{12}; }));
  ASSERT_TRUE(WriteSrtm(15, 46, [](int, int) { return int16_t{16}; }));
  auto c = NewContainer();
  c->Load(true);

  struct TCase {
    double fx, fy, expected;
  } cases[] = {
      {0.01, 0.01, 104}, {1, 1, 500}, {0.5, 0.5, 300}, {1.5, 1, 550}, {0.25, 1.5, 575}, {1.99, 1.99, 896},
  };
  for (const TCase& t : cases) {
    const TPos p = At(f, 14, 92, t.fx, t.fy);
    EXPECT_NEAR(c->GetElevation(false, false, p.lon, p.lat), t.expected, 1e-6) << t.fx << " " << t.fy;
  }
  for (double fy : {1.0, 1.5, 1.99}) {
    const TPos p = At(f, 16, 92, 0.5, fy);
    EXPECT_NEAR(c->GetElevation(false, false, p.lon, p.lat), 450, 1e-6) << fy;
  }
  const TPos p14 = At(f, 14, 92, 0.5, 0.5), p15 = At(f, 15, 92, 0.5, 0.5);
  EXPECT_NEAR(c->GetElevation(true, false, p14.lon, p14.lat), 300, 1e-9);
  EXPECT_DOUBLE_EQ(c->GetElevation(true, false, p15.lon, p15.lat), 16);
  EXPECT_DOUBLE_EQ(c->GetElevation(true, true, p15.lon, p15.lat), 16);  // no 1" cell: the 3" one
  EXPECT_EQ(c->GetElevation(false, false, Rad(30.5), Rad(46.2)), -16384);
}

TEST_F(Vm2Container, DamagedGridsAnswerNoValue) {
  struct TCase {
    const char* name;
    std::function<void(citwriter::File&)> damage;
  } cases[] = {
      // Inflates to 8 samples where the header asks for 9.
      {"short inflate", [](citwriter::File& f) { f.Compressed = true; f.Cells[0].Alt.resize(8); }},
      {"long inflate", [](citwriter::File& f) { f.Compressed = true; f.Cells[0].Alt.resize(10); }},
      {"block longer than the grid", [](citwriter::File& f) { f.AltSize = 4; }},
      {"no width", [](citwriter::File& f) { f.AltWidth = 0; }},
      {"huge grid", [](citwriter::File& f) { f.AltSize = 1 << 30; f.Compressed = true; }},
  };
  for (const TCase& t : cases) {
    citwriter::File f;
    f.AddCell(14, 92).Alt = kGrid;
    t.damage(f);
    ASSERT_TRUE(f.Write(Maps() + QStringLiteral("/a.cit")));
    auto c = NewContainer();
    c->Load(true);
    const TPos p = At(f, 14, 92, 0.5, 0.5);
    EXPECT_EQ(c->GetElevation(false, false, p.lon, p.lat), -16384) << t.name;
    EXPECT_EQ(c->GetSlopeShade(1, 0, p.lon, p.lat), 0) << t.name;
  }
  // The intact compressed grid loads.
  citwriter::File f;
  f.Compressed = true;
  f.AddCell(14, 92).Alt = kGrid;
  ASSERT_TRUE(f.Write(Maps() + QStringLiteral("/a.cit")));
  auto c = NewContainer();
  c->Load(true);
  const TPos p = At(f, 14, 92, 0.5, 0.5);
  EXPECT_NEAR(c->GetElevation(false, false, p.lon, p.lat), 300, 1e-9);
}

TEST_F(Vm2Container, SlopeShadeFollowsTheLight) {
  citwriter::File f;
  // Rising 3000 m a column to the east, flat north to south.
  f.AddCell(14, 92).Alt = {0, 3000, 6000, 0, 3000, 6000, 0, 3000, 6000};
  f.AddCell(15, 92).Alt = std::vector<int16_t>(9, 500);
  ASSERT_TRUE(f.Write(Maps() + QStringLiteral("/a.cit")));
  auto c = NewContainer();
  c->Load(true);
  const TPos ramp = At(f, 14, 92, 1, 1), flat = At(f, 15, 92, 1, 1);
  const int8_t fromEast = c->GetSlopeShade(1, 0, ramp.lon, ramp.lat);
  const int8_t fromWest = c->GetSlopeShade(-1, 0, ramp.lon, ramp.lat);
  EXPECT_LT(fromEast, 0);
  EXPECT_EQ(fromWest, -fromEast);
  EXPECT_EQ(c->GetSlopeShade(0, 1, ramp.lon, ramp.lat), 0);
  EXPECT_EQ(c->GetSlopeShade(1, 0, flat.lon, flat.lat), 0);
  EXPECT_EQ(c->GetSlopeShade(1, 0, Rad(40.5), Rad(10.1)), 0);
}

TEST_F(Vm2Container, UnloadDeletesExactlyTheListedCacheFiles) {
  citwriter::File cache;
  cache.Cache = true;
  cache.AddCell(14, 92).Alt = kGrid;
  ASSERT_TRUE(cache.Write(Cache() + QStringLiteral("/x.ccc")));
  ASSERT_TRUE(WriteBytes(Cache() + QStringLiteral("/keep.txt"), "other"));
  auto c = NewContainer();
  c->Load(true);
  EXPECT_EQ(c->CacheFiles().size(), 1);
  c->Unload(true);
  EXPECT_FALSE(QFileInfo::exists(Cache() + QStringLiteral("/x.ccc")));
  EXPECT_TRUE(QFileInfo::exists(Cache() + QStringLiteral("/keep.txt")));
  EXPECT_EQ(c->CellCount(), 0);
  EXPECT_TRUE(c->CacheFiles().isEmpty());
}

TEST_F(Vm2Container, AnOpenedFileJoinsTheListAndLoadsWithoutReset) {
  citwriter::File f;
  f.AddCell(3, 10).Alt = kGrid;
  const QString elsewhere = FTemp.filePath(QStringLiteral("opened.cit"));
  ASSERT_TRUE(f.Write(elsewhere));
  auto c = NewContainer();
  c->Load(true);
  EXPECT_EQ(c->CellCount(), 0);
  EXPECT_TRUE(c->AddContainerFile(elsewhere));
  EXPECT_FALSE(c->AddContainerFile(elsewhere));
  c->Load(false);
  EXPECT_EQ(c->CellCount(), 1);
  EXPECT_TRUE(c->TakeDataLoadedFlag());
  EXPECT_FALSE(c->TakeDataLoadedFlag());
  c->Load(true);  // a reset forgets files outside the folders
  EXPECT_EQ(c->CellCount(), 0);
}

TEST_F(Vm2Container, NorthernPolygonsComeFromTheirArchive) {
  auto c = NewContainer();
  c->Load(true);
  ASSERT_FALSE(c->NorthPolygons().empty());  // the built-in polygons
  double north = -90;
  for (const auto& polygon : c->NorthPolygons())
    for (const TLoLaPoint& p : polygon) north = std::max<double>(north, p.la);
  EXPECT_GT(north, 70);  // degrees
  EXPECT_LE(north, 90);

  c->LoadNorthPolygons(ZipListToStream({{QStringLiteral("n.txt"),
                                         QByteArray(">\n10.5\t60.25\n11\t61\n>\n>\n-20\t70\r\nbad line\n")}}));
  ASSERT_EQ(c->NorthPolygons().size(), 2u);
  ASSERT_EQ(c->NorthPolygons()[0].size(), 2u);
  EXPECT_FLOAT_EQ(c->NorthPolygons()[0][0].lo, 10.5f);
  EXPECT_FLOAT_EQ(c->NorthPolygons()[0][0].la, 60.25f);
  EXPECT_FLOAT_EQ(c->NorthPolygons()[1][0].lo, -20.0f);
}

// The town layer's loader brings the cell's names into the labels: position
// from the cell's origin and step, the record's flags, the version's low
// byte; a record cut short by the block's end is dropped, rejected names too.
TEST_F(Vm2Container, TownLayerAddsTheNamesOfItsBlock) {
  citwriter::File f;
  f.AddCell(14, 92).Alt = kGrid;
  ASSERT_TRUE(f.Write(Maps() + QStringLiteral("/towns.cit")));
  // The updated town layer lies in the cache file.
  citwriter::File cache;
  cache.Cache = true;
  cache.CacheLayers = 8;
  citwriter::Cell& cell = cache.AddCell(14, 92);
  cell.Layers[6] = Points(2, 0x10);
  cell.Versions[6] = cell.Versions[7] = 0x0103;
  auto record = [](uint8_t flags, uint16_t x, uint16_t y, const QByteArray& name) -> QByteArray {
    QByteArray r;
    r.append(static_cast<char>(flags));
    r.append(reinterpret_cast<const char*>(&x), 2);
    r.append(reinterpret_cast<const char*>(&y), 2);
    r.append(static_cast<char>(name.size()));
    return r + name;
  };
  cell.Names = record(0x10, 1000, 2000, "Št. Ožbolt") + record(0x04, 3000, 500, "FIXME") +
               record(0x01, 3000, 600, "Vas") + record(0x10, 7, 7, "Cut").left(8);
  ASSERT_TRUE(cache.Write(Cache() + QStringLiteral("/towns.ccc")));
  auto c = NewContainer();
  c->Load(true);
  const auto item = c->Cell(14, 92);
  ASSERT_NE(item, nullptr);
  const int before = c->Labels().Count();
  EXPECT_FALSE(c->Labels().HasCellLabels());
  item->EnsureLayer(6);
  ASSERT_NE(item->Layer(6), nullptr);
  ASSERT_EQ(c->Labels().Count(), before + 2);
  EXPECT_TRUE(c->Labels().HasCellLabels());
  bool town = false, village = false;
  for (int i = 0; i < c->Labels().Count(); ++i) {
    const TVM2Label l = c->Labels().At(i);
    if (l.Name == QStringLiteral("Št. Ožbolt")) {
      town = true;
      EXPECT_EQ(l.Flags, 0x10);
      EXPECT_EQ(l.CellVersion, 3);
      EXPECT_EQ(l.Importance, -1);
      EXPECT_EQ(l.SizeClass, 0);
      EXPECT_FLOAT_EQ(l.Lon, static_cast<float>(item->OriginLon + item->Step * 1000));
      EXPECT_FLOAT_EQ(l.Lat, static_cast<float>(item->OriginLat + item->Step * 2000));
    }
    village |= l.Name == QStringLiteral("Vas") && l.Flags == 0x01;
  }
  EXPECT_TRUE(town);
  EXPECT_TRUE(village);
  // Read again, as after an update of the layer: the names are not doubled.
  item->LayerState[6].store(kLayerNotLoaded);
  item->EnsureLayer(6);
  EXPECT_EQ(c->Labels().Count(), before + 2);
}
