#include <QImage>
#include <QPainter>
#include <cmath>
#include <numbers>
#include <thread>

#include "core/projection.h"
#include "mapdata/tile_types.h"
#include "mapdata/vm2_render.h"
#include "mapdata_fixture.h"

namespace {

constexpr double kDeg = std::numbers::pi / 180;

class Vm2Paint : public MapDataFolder {};

QColor Win(uint32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// 10 pixels per degree both ways; (lonDeg0, latDeg0) at the top left corner.
QImage Background(const TVM2Container& c, double lonDeg0, double latDeg0) {
  QImage image(400, 250, QImage::Format_RGB32);
  image.fill(Qt::black);
  const double kx = 10 / kDeg, ky = -10 / kDeg;
  QPainter p(&image);
  c.PaintBackground(p, image.rect(), -lonDeg0 * 10, kx, latDeg0 * 10, ky);
  return image;
}

}  // namespace

TEST_F(Vm2Paint, BackgroundAndTheNorthernPolygonsWhenTheNorthIsInView) {
  TVM2Container c(Places());
  c.LoadNorthPolygons(ZipListToStream({{QStringLiteral("n.txt"),
                                         QByteArray(">\n0\t70\n20\t70\n20\t80\n0\t80\n>\n0\t40\n20\t40\n20\t45\n0\t45\n")}}));
  const QColor bg = Win(static_cast<uint32_t>(c.Settings().BgColor)), land = Win(c.GetAltitudeColor(25));
  ASSERT_NE(bg, land);
  const QImage north = Background(c, -10, 85);  // 85 .. 60 N
  EXPECT_EQ(north.pixelColor(200, 100), land);  // 10 E 75 N
  EXPECT_EQ(north.pixelColor(50, 100), bg);     // 5 W
  EXPECT_EQ(north.pixelColor(200, 20), bg);     // 83 N
  // With 60 N above the view nothing but the background is drawn, not even polygons inside it.
  const QImage south = Background(c, -10, 50);  // 50 .. 25 N
  for (int y = 0; y < south.height(); y += 5)
    for (int x = 0; x < south.width(); x += 5) ASSERT_EQ(south.pixelColor(x, y), bg) << x << "," << y;
}

namespace {

using citwriter::Rad;

std::vector<TIsoData> Square(uint16_t x0, uint16_t y0, uint16_t x1, uint16_t y1, uint8_t lastFlags) {
  return {{0x61, x0, y0}, {0x61, x1, y0}, {0x61, x1, y1}, {lastFlags, x0, y1}};
}

// One cell at 14.25..15.25 E, 45.875..46.375 N: land with heights 100..900 m,
// a small lake, a road passing south of it.
citwriter::File SyntheticMap() {
  citwriter::File f;
  citwriter::Cell& c = f.AddCell(14, 92);
  c.Alt = {100, 200, 300, 400, 500, 600, 700, 800, 900};
  // A sea-level level of all records, then the land polygon, closed by the next level.
  std::vector<TIsoData> base = {{0x81, 6, 0}};
  for (const TIsoData& p : Square(1000, 1000, 64000, 31000, 0x61)) base.push_back(p);
  base.push_back({0x81, 1, 100});
  c.Layers[0] = base;
  c.Layers[3] = Square(24000, 14000, 26000, 16000, 0xC0);
  c.Layers[4] = {{0x61, 5000, 5000}, {0xA0, 60000, 28000}};
  return f;
}

TMercTransform TileView(int64_t x, int64_t y, int64_t z) {
  const TLoLaRect centre = TileBounds(2 * x + 1, 2 * y + 1, z + 1);
  return TMercTransform(std::ldexp(256.0, static_cast<int>(z)), centre.l, centre.t, 256, 256, 96);
}

double CellLon(double x) { return Rad(14.25) + x * Rad(1.0) / 65536; }
double CellLat(double y) { return Rad(45.875) + y * Rad(1.0) / 65536; }

}  // namespace

TEST_F(Vm2Paint, TileOfTerrainLakeAndRoad) {
  ASSERT_TRUE(SyntheticMap().Write(Maps() + QStringLiteral("/a.cit")));
  auto c = NewContainer();
  c->Load(true);
  const double lakeLon = CellLon(25000), lakeLat = CellLat(15000);
  const int z = 11;
  const TMercTransform view = TileView(TileXAt(lakeLon, z), TileYAt(lakeLat, z), z);
  QImage tile;
  TVM2PaintFrame* frame = nullptr;
  c->PaintVectorTile(tile, view, frame, false);
  ASSERT_NE(frame, nullptr);
  ASSERT_EQ(tile.size(), QSize(256, 256));
  ASSERT_EQ(tile.format(), QImage::Format_RGB32);
  const auto pixel = [&](double lon, double lat) { return tile.pixel(view.LoToScreen(lon), view.LaToScreen(lat)) & 0xFFFFFFu; };
  EXPECT_EQ(pixel(lakeLon, lakeLat), 0x3783B5u);  // the lake, filled in the water colour
  // Land north of the lake: the colour of its height.
  const int lx = view.LoToScreen(lakeLon), ly = view.LaToScreen(lakeLat) - 40;
  const double e = c->GetElevation(true, false, view.ScreenToLo(lx), view.ScreenToLa(ly));
  ASSERT_GT(e, 100);
  EXPECT_EQ(tile.pixel(lx, ly), c->GetAltitudeColor32(e));
  // The road: red at half strength over the land somewhere across its line.
  const double roadLon = CellLon(25000), roadLat = CellLat(5000 + 20000.0 / 55000 * 23000);
  const int rx = view.LoToScreen(roadLon), ry = view.LaToScreen(roadLat);
  bool road = false;
  for (int dy = -1; dy <= 1; ++dy) {
    const QRgb p = tile.pixel(rx, ry + dy);
    road = road || (qRed(p) > qGreen(p) + 60 && qRed(p) > qBlue(p) + 60);
  }
  EXPECT_TRUE(road);
  c->FreeFrame(frame);
}

TEST_F(Vm2Paint, LowZoomTilesShowNoCells) {
  ASSERT_TRUE(SyntheticMap().Write(Maps() + QStringLiteral("/a.cit")));
  auto c = NewContainer();
  c->Load(true);
  const int z = 5;
  const TMercTransform view = TileView(TileXAt(CellLon(30000), z), TileYAt(CellLat(15000), z), z);
  QImage tile;
  TVM2PaintFrame* frame = nullptr;
  c->PaintVectorTile(tile, view, frame, false);
  const QRgb north = c->GetAltitudeColor32(25);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) {
      const QRgb p = tile.pixel(x, y);
      ASSERT_TRUE(p == 0xFF3783B5u || p == north) << x << "," << y;
    }
  c->FreeFrame(frame);
}

// Eight tile workers and a screen paint on this thread at once: each
// picture comes out as it does alone (the ThreadSanitizer job runs this).
TEST_F(Vm2Paint, WorkersPaintTilesAtOnceAlike) {
  ASSERT_TRUE(SyntheticMap().Write(Maps() + QStringLiteral("/a.cit")));
  auto c = NewContainer();
  c->Load(true);
  const int z = 10;
  const int64_t x0 = TileXAt(CellLon(20000), z), y0 = TileYAt(CellLat(15000), z);
  // The cell at 1:300,000 on a 300 x 200 canvas, terrain shaded.
  const auto screen = [&] {
    QImage image(300, 200, QImage::Format_RGB32);
    const double ky = -6370775.0198391363 / 300000 * 96 / 0.0254, kx = -ky * std::cos(CellLat(15000));
    QPainter p(&image);
    c->Paint(p, image.rect(), false, 300000, 150 - kx * CellLon(30000), kx, 100 - ky * CellLat(15000), ky);
    return image;
  };
  const QImage screenAlone = screen();
  std::vector<QImage> alone(8), together(8);
  for (int i = 0; i < 8; ++i) {
    TVM2PaintFrame* frame = nullptr;
    c->PaintVectorTile(alone[static_cast<size_t>(i)], TileView(x0 + i % 4, y0 + i / 4, z), frame, false);
    TVM2Container::FreeFrame(frame);
  }
  std::vector<std::thread> workers;
  for (int i = 0; i < 8; ++i)
    workers.emplace_back([&, i] {
      TVM2PaintFrame* frame = nullptr;
      c->PaintVectorTile(together[static_cast<size_t>(i)], TileView(x0 + i % 4, y0 + i / 4, z), frame, false);
      TVM2Container::FreeFrame(frame);
    });
  const QImage screenTogether = screen();
  for (auto& w : workers) w.join();
  for (int i = 0; i < 8; ++i) EXPECT_EQ(together[static_cast<size_t>(i)], alone[static_cast<size_t>(i)]) << i;
  EXPECT_EQ(screenTogether, screenAlone);
}

namespace {

// The synthetic cell's lake centre in the middle of a 400 x 300 canvas at 1:scale, 96 pixels per inch.
struct TScreen {
  double kx, ky, nx, ny;
  explicit TScreen(int scale) {
    ky = -6370775.0198391363 / scale * 96 / 0.0254;
    kx = -ky * std::cos(CellLat(15000));
    nx = 200 - kx * CellLon(25000);
    ny = 150 - ky * CellLat(15000);
  }
  QPoint At(double lon, double lat) const {
    return QPoint(static_cast<int>(std::lround(nx + kx * lon)), static_cast<int>(std::lround(ny + ky * lat)));
  }
};

bool RoadRed(QRgb p) { return qRed(p) > qGreen(p) + 60 && qRed(p) > qBlue(p) + 60; }

}  // namespace

TEST_F(Vm2Paint, ScreenShowsTerrainWaterAndRoadsByScale) {
  ASSERT_TRUE(SyntheticMap().Write(Maps() + QStringLiteral("/a.cit")));
  auto c = NewContainer();
  TVecMapSettings s = c->Settings();
  s.TerrainShadows = false;
  c->SetSettings(s);
  c->Load(true);
  const double roadLon = CellLon(25000), roadLat = CellLat(5000 + 20000.0 / 55000 * 23000);
  const auto paint = [&](int scale, const TScreen& v) {
    QImage image(400, 300, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    c->Paint(p, image.rect(), false, scale, v.nx, v.kx, v.ny, v.ky);
    return image;
  };
  const auto roadNear = [&](const QImage& image, const TScreen& v) {
    const QPoint r = v.At(roadLon, roadLat);
    bool red = false;
    for (int dy = -2; dy <= 2; ++dy) red = red || RoadRed(image.pixel(r.x(), r.y() + dy));
    return red;
  };

  // 1:200,000: terrain coloured from the heights in steps of 20 m, the lake and the road.
  const TScreen near(200000);
  const QImage a = paint(200000, near);
  EXPECT_EQ(a.pixel(200, 150) & 0xFFFFFFu, 0x3783B5u);
  const QPoint land = near.At(CellLon(28000), CellLat(17000));
  const double e = c->GetElevation(true, false, (land.x() - near.nx) / near.kx, (land.y() - near.ny) / near.ky);
  EXPECT_EQ(a.pixel(land), c->GetAltitudeColor32(static_cast<double>(std::llround(e) / 20 * 20)));
  EXPECT_TRUE(roadNear(a, near));

  // 1:2,000,000: land in the colour of sea level, the lake still, no road.
  const TScreen far(2000000);
  const QImage b = paint(2000000, far);
  EXPECT_EQ(b.pixel(200, 150) & 0xFFFFFFu, 0x3783B5u);
  EXPECT_EQ(b.pixel(far.At(CellLon(28000), CellLat(17000))) | 0xFF000000u, c->GetAltitudeColor32(0));
  EXPECT_FALSE(roadNear(b, far));
}
