// Pictures of synthetic vector maps: every layer's two feature classes at
// three scales on the screen (plain and anti-aliased) and in tiles, the iso
// layers merged by level, low-zoom tiles, and the slope shading by zoom.
#include <QImage>
#include <QPainter>
#include <cmath>
#include <functional>
#include <set>
#include <numbers>

#include "../core/golden_image.h"
#include "core/projection.h"
#include "mapdata/tile_container.h"
#include "mapdata/tile_types.h"
#include "mapdata/vm2_render.h"
#include "mapdata/vm2_world.h"
#include "mapdata_fixture.h"

using citwriter::Rad;

namespace {

constexpr double kR = 6370775.0198391363;
constexpr uint16_t kCellW = 65535, kCellH = 32767;  // point units of a cell
constexpr uint8_t kPoint = 0x1F;                    // a point every detail level uses

QColor Win(int c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// A map window's transform: 1:scale at 96 pixels per inch with (lon, lat) (rad) in the middle of w x h.
struct TScreen {
  double kx, ky, nx, ny;
  int w, h;
  TScreen(int scale, double lon, double lat, int width, int height) : w(width), h(height) {
    ky = -kR / scale * 96 / 0.0254;
    kx = -ky * std::cos(lat);
    nx = w / 2.0 - kx * lon;
    ny = h / 2.0 - ky * lat;
  }
  double Lon(double x) const { return (x - nx) / kx; }
  double Lat(double y) const { return (y - ny) / ky; }
};

TMercTransform TileView(int64_t x, int64_t y, int64_t z) {
  const TLoLaRect centre = TileBounds(2 * x + 1, 2 * y + 1, z + 1);
  return TMercTransform(std::ldexp(256.0, static_cast<int>(z)), centre.l, centre.t, 256, 256, 96);
}
TMercTransform TileAt(double lon, double lat, int z) { return TileView(TileXAt(lon, z), TileYAt(lat, z), z); }

// Point units of a position (rad) in a cell, clamped into the cell.
TIsoData At(const citwriter::Cell& c, double lon, double lat, uint8_t flags) {
  const double step = Rad(1.0) / 65536;
  const auto unit = [](double v, int top) { return static_cast<uint16_t>(std::clamp(std::lround(v), 0L, static_cast<long>(top))); };
  return {flags, unit((lon - c.OriginLon) / step, kCellW), unit((lat - c.OriginLat) / step, kCellH)};
}

// Land at sea level over the whole cell (the level record fills the cell's
// rectangle) and an altitude grid of one height.
void FlatLand(citwriter::Cell& c, int16_t heightM) {
  c.Layers[0] = {{0x85, 1, 0}};
  c.Alt.assign(9, heightM);
}

// One slot per layer and class; each feature is the same square, so a
// filled square, an outline, a town dot or nothing tells how the class drew.
// Rows: the first six layers' class A, their class B, the other layers' A, their B.
constexpr int kSheetLayers[2][6] = {{14, 9, 10, 6, 3, 11}, {4, 12, 15, 5, 13, 15}};

// Fills the cell's layers with the sheet laid over the picture rectangle
// `box` (pixels), whose pixels map to positions by `toLonLat`.
void AddSheet(citwriter::Cell& c, const QRectF& box, const std::function<QPointF(double, double)>& toLonLat) {
  const double sw = box.width() / 6, sh = box.height() / 4;
  const double side = 0.6 * std::min(sw, sh);
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 6; ++col) {
      const int group = row / 2;
      const bool classA = row % 2 == 0;
      const int layer = kSheetLayers[group][col];
      uint8_t end = classA ? 0xA0 : 0xC0;
      if (group == 1 && col == 5) {
        if (!classA) continue;
        end = 0xE0;  // the airfield layer's wide lines
      }
      const double cx = box.left() + (col + 0.5) * sw, cy = box.top() + (row + 0.5) * sh;
      const QPointF corners[4] = {toLonLat(cx - side / 2, cy + side / 2), toLonLat(cx + side / 2, cy + side / 2),
                                  toLonLat(cx + side / 2, cy - side / 2), toLonLat(cx - side / 2, cy - side / 2)};
      auto& records = c.Layers[static_cast<size_t>(layer)];
      for (const QPointF& p : corners) records.push_back(At(c, p.x(), p.y(), kPoint));
      records.push_back(At(c, corners[0].x(), corners[0].y(), end));
    }
}

// The picture rectangle of a cell (pixels), from a position-to-pixel mapping.
QRectF CellBox(const citwriter::Cell& c, const std::function<QPointF(double, double)>& toPixel) {
  const double step = Rad(1.0) / 65536;
  return QRectF(toPixel(c.OriginLon, c.OriginLat + kCellH * step),
                toPixel(c.OriginLon + kCellW * step, c.OriginLat)).normalized();
}

class Vm2Golden : public MapDataFolder {
 protected:
  void SetUp() override {
    MapDataFolder::SetUp();
    TTileContainer::SetShadeOnTheFly(false);
  }
  std::unique_ptr<TVM2Container> Open(const citwriter::File& f, const TVecMapSettings& s) {
    EXPECT_TRUE(f.Write(Maps() + QStringLiteral("/a.cit")));
    auto c = NewContainer();
    c->SetSettings(s);
    c->Load(true);
    return c;
  }
  static QImage Screen(TVM2Container& c, const TScreen& v, int scale) {
    QImage image(v.w, v.h, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    c.Paint(p, image.rect(), false, scale, v.nx, v.kx, v.ny, v.ky);
    return image;
  }
  static QImage Tile(TVM2Container& c, const TMercTransform& view, TVM2PaintFrame** keep = nullptr) {
    QImage tile;
    TVM2PaintFrame* frame = nullptr;
    c.PaintVectorTile(tile, view, frame, false);
    if (keep)
      *keep = frame;
    else
      TVM2Container::FreeFrame(frame);
    return tile;
  }
};

// The default scheme with zoom limits that let every layer show at some of the three scales.
TVecMapSettings SheetScheme() {
  TVecMapSettings s;
  s.ScaleForest = 800000;
  s.ScaleGrass = 1000000;
  s.ScaleFarm = 600000;
  s.ScalePower = 1000000;
  s.ScaleGlacier = 3000000;
  s.ScaleMinorRoad = 300000;
  s.ScaleStreet = 250000;
  s.ScaleMinorWater = 250000;
  return s;
}

}  // namespace

// Per scale one contact sheet: the screen without and with anti-aliasing
// (and terrain shading) and a tile of about that scale.
TEST_F(Vm2Golden, LayerClassesAtThreeScales) {
  struct TScale {
    int scale, zoom;
    const char* golden;
  } scales[] = {
      {200000, 11, "vm2_classes_200k.png"},
      {700000, 9, "vm2_classes_700k.png"},
      {2000000, 8, "vm2_classes_2m.png"},
  };
  // Each picture gets a cell of its own, six degrees apart, at 45.375 .. 45.875 N.
  citwriter::File f;
  std::vector<TScreen> screens;
  std::vector<TMercTransform> tiles;
  for (size_t i = 0; i < std::size(scales); ++i) {
    for (int kind = 0; kind < 2; ++kind) {
      citwriter::Cell& c = f.AddCell(static_cast<int>(12 * i + 6 * kind), 91);
      FlatLand(c, 240);
      const double lon = c.OriginLon + Rad(0.5), lat = c.OriginLat + Rad(0.25);
      std::function<QPointF(double, double)> toLonLat, toPixel;
      QRectF picture;
      if (kind == 0) {
        screens.emplace_back(scales[i].scale, lon, lat, 200, 150);
        const TScreen v = screens.back();
        toLonLat = [v](double x, double y) { return QPointF(v.Lon(x), v.Lat(y)); };
        toPixel = [v](double lo, double la) { return QPointF(v.nx + v.kx * lo, v.ny + v.ky * la); };
        picture = QRectF(0, 0, v.w, v.h);
      } else {
        tiles.push_back(TileAt(lon, lat, scales[i].zoom));
        const TMercTransform t = tiles.back();
        toLonLat = [t](double x, double y) {
          return QPointF(t.ScreenToLo(static_cast<int>(x)), t.ScreenToLa(static_cast<int>(y)));
        };
        toPixel = [t](double lo, double la) { return QPointF(t.LoToScreen(lo), t.LaToScreen(la)); };
        picture = QRectF(0, 0, 256, 256);
      }
      AddSheet(c, picture.adjusted(8, 8, -8, -8).intersected(CellBox(c, toPixel).adjusted(4, 4, -4, -4)), toLonLat);
    }
  }
  TVecMapSettings plain = SheetScheme();
  plain.UseAA = false;
  plain.TerrainShadows = false;
  TVecMapSettings smooth = SheetScheme();
  auto c = Open(f, plain);
  for (size_t i = 0; i < std::size(scales); ++i) {
    SCOPED_TRACE(scales[i].scale);
    c->SetSettings(plain);
    const QImage gdi = Screen(*c, screens[i], scales[i].scale);
    c->SetSettings(smooth);
    const QImage aa = Screen(*c, screens[i], scales[i].scale);
    const QImage tile = Tile(*c, tiles[i]);
    QImage sheet(200 + 200 + 256, 256, QImage::Format_RGB32);
    sheet.fill(Qt::black);
    {
      QPainter p(&sheet);
      p.drawImage(0, 0, gdi);
      p.drawImage(200, 0, aa);
      p.drawImage(400, 0, tile);
    }
    EXPECT_TRUE(MatchesGolden(sheet, QStringLiteral("../../mapdata/data/") + QLatin1String(scales[i].golden), 0));
  }
}

namespace {

// Squares around the cell's middle, smaller the higher their level; the
// finer layers hold the levels between the base layer's.
citwriter::File NestedLevels() {
  citwriter::File f;
  citwriter::Cell& c = f.AddCell(14, 91);
  c.Alt.assign(9, 0);
  const auto square = [](std::vector<TIsoData>& layer, int level) {
    const int hx = (450 - level) * 60, hy = (450 - level) * 30;
    layer.push_back({0x81, 5, static_cast<uint16_t>(level)});
    layer.push_back({0x7F, static_cast<uint16_t>(32768 - hx), static_cast<uint16_t>(16384 - hy)});
    layer.push_back({kPoint, static_cast<uint16_t>(32768 + hx), static_cast<uint16_t>(16384 - hy)});
    layer.push_back({kPoint, static_cast<uint16_t>(32768 + hx), static_cast<uint16_t>(16384 + hy)});
    layer.push_back({kPoint, static_cast<uint16_t>(32768 - hx), static_cast<uint16_t>(16384 + hy)});
  };
  c.Layers[0] = {{0x85, 1, 0}};
  for (int level : {200, 400}) square(c.Layers[0], level);
  for (int level : {100, 300}) square(c.Layers[1], level);
  for (int level : {50, 150, 250, 350}) square(c.Layers[2], level);
  return f;
}

}  // namespace

// Each ring shows its own level's colour only when the finer layers are
// drawn in between the base layer's levels, not after them.
TEST_F(Vm2Golden, IsoLayersMergeByLevel) {
  TVecMapSettings s;
  s.IsoStyle = 2;
  const citwriter::File f = NestedLevels();
  auto c = Open(f, s);
  const std::shared_ptr<TVM2Item> cell = c->Cell(14, 91);
  ASSERT_TRUE(cell);
  // The whole cell on 520 x 260 pixels: 126 point units per pixel.
  const double kx = 520 / Rad(1.0), ky = -kx, nx = -kx * cell->OriginLon, ny = 260 - ky * cell->OriginLat;
  struct TCase {
    const char* what;
    uint32_t mask;
    std::vector<int> drawn;  // levels whose rings keep their colour
  } cases[] = {
      {"base only", 0x1, {0, 200, 400}},
      {"base and 100 m", 0x3, {0, 100, 200, 300, 400}},
      {"base, 100 m and 50 m", 0x7, {0, 50, 100, 150, 200, 250, 300, 350, 400}},
  };
  const TVM2RenderState state = ComputeRenderState(ky, 1000000, s);
  for (const TCase& t : cases) {
    SCOPED_TRACE(t.what);
    QImage image(520, 260, QImage::Format_RGB32);
    image.fill(Qt::black);
    {
      QPainter p(&image);
      c->PaintItem(*cell, p, t.mask, false, true, 1000000, nx, kx, ny, ky, state, s);
    }
    // Along the middle row, east of the centre: the ring of level L lies
    // between the squares of L and L + 50 (half widths (450 - L) * 60 units).
    for (int level = 0; level <= 400; level += 50) {
      int shown = 0;
      for (int l : t.drawn)
        if (l <= level) shown = l;
      const double units = 32768 + (450 - level - 25) * 60.0;
      const int x = static_cast<int>(std::lround(nx + kx * (cell->OriginLon + units * cell->Step)));
      EXPECT_EQ(image.pixelColor(x, 130), Win(static_cast<int>(c->GetAltitudeColor(shown)))) << "ring of " << level;
    }
  }
}

namespace {

void WriteWorld(const QString& dataDir) {
  struct TSegment {
    const char* name;
    int w, h;
  } segments[] = {{"EuroAfrica.cim", 1739, 2375}, {"SouthAmerica.cim", 1194, 1527}, {"NorthAmerica.cim", 3586, 1313},
                  {"Asia.cim", 2672, 1461}, {"Oceania.cim", 1914, 1186}};
  for (const TSegment& s : segments) {
    // Europe in stripes of 40 grid cells (1.8 degrees): land of 100 (2549 m) and sea.
    const bool europe = s.name[0] == 'E';
    QFile file(dataDir + QLatin1String(s.name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(citwriter::Bmp8(s.w, s.h, [europe](int x, int) { return europe && (x / 40) % 2 ? 100 : 0; }));
  }
}

// The longitude (rad) of the middle of Europe's stripe k; odd stripes are land.
double StripeLon(int k) { return Rad((3589 + 40 * k + 20) * 360.0 / 8000 - 180); }

}  // namespace

// Below zoom 6 a tile holds the water, the northern polygons and the world
// overview's colours only; north of 59 degrees the overview colours only
// what the northern polygons made land.
TEST_F(Vm2Golden, LowZoomTileShowsWaterNorthAndWorld) {
  WriteWorld(Data());
  citwriter::File f;
  FlatLand(f.AddCell(6, 118), 900);  // a cell at 59 N under the tile: not drawn at this zoom
  ASSERT_TRUE(f.Write(Maps() + QStringLiteral("/a.cit")));
  auto c = NewContainer();
  c->Load(true);
  ASSERT_GT(c->World().SegmentCount(), 0);
  c->LoadNorthPolygons(ZipListToStream({{QStringLiteral("n.txt"), QByteArray(">\n2\t60\n8\t60\n8\t70\n2\t70\n")}}));
  const int z = 5;
  const TMercTransform view = TileAt(Rad(5), Rad(59), z);
  const QImage tile = Tile(*c, view);
  const QRgb water = 0xFF3783B5u, north = c->GetAltitudeColor32(25), land = c->GetAltitudeColor32(100 * 6500 / 255);
  std::set<QRgb> allowed = {water, north};
  for (int v = 1; v < 256; ++v) allowed.insert(c->GetAltitudeColor32(v * 6500 / 255));
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) ASSERT_TRUE(allowed.count(tile.pixel(x, y))) << x << "," << y;
  const auto at = [&](double lon, double latDeg) {
    return tile.pixel(view.LoToScreen(lon), view.LaToScreen(Rad(latDeg)));
  };
  ASSERT_LT(view.LoToScreen(StripeLon(15)), 256);
  ASSERT_GT(view.LaToScreen(Rad(60.5)), 0);
  ASSERT_LT(view.LaToScreen(Rad(58)), 256);
  struct TCase {
    const char* what;
    double lon, latDeg;
    QRgb expected;
  } cases[] = {
      {"land south of 59", StripeLon(13), 58, land},
      {"sea south of 59", StripeLon(12), 58, water},
      {"land under a northern polygon", StripeLon(13), 60.5, land},
      {"sea under a northern polygon", StripeLon(12), 60.5, north},
      {"land north of 59 outside the polygons", StripeLon(15), 60.5, water},
  };
  for (const TCase& t : cases) EXPECT_EQ(at(t.lon, t.latDeg), t.expected) << t.what;
  EXPECT_TRUE(MatchesGolden(tile, QStringLiteral("../../mapdata/data/vm2_tile_zoom5.png"), 0));
}

namespace {

// A cell whose ground rises 9000 m per half degree eastwards: the slope
// shade of its middle is far above the cap of 10, its colour the top one.
void SteepLand(citwriter::Cell& c) {
  c.Layers[0] = {{0x85, 1, 0}};
  c.Alt.clear();
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) c.Alt.push_back(static_cast<int16_t>(5000 + 9000 * i));
}

QRgb Brighter(QRgb c, int d) {
  return qRgb(std::clamp(qRed(c) + d, 0, 255), std::clamp(qGreen(c) + d, 0, 255), std::clamp(qBlue(c) + d, 0, 255));
}

}  // namespace

// Tiles lighten the slopes facing the light by the slope shade, at most 10,
// less the closer they zoom in; west of 15 W between 15 and 60 N two zoom
// levels later. The screen shades fine scales by the same capped value.
TEST_F(Vm2Golden, SlopeShadeByZoomAndRegion) {
  citwriter::File f;
  SteepLand(f.AddCell(14, 91));    // 14.25 .. 15.25 E, 45.375 .. 45.875 N
  SteepLand(f.AddCell(-100, 81));  // 99.75 .. 98.75 W, 40.375 .. 40.875 N
  auto c = Open(f, TVecMapSettings());
  const QRgb top = c->GetAltitudeColor32(14000);
  struct TCase {
    int row, col, zoom, shade;
  } cases[] = {
      {14, 91, 6, 10},   {14, 91, 7, 9},    {14, 91, 8, 8},    {14, 91, 9, 6},    {14, 91, 10, 3},
      {14, 91, 11, 0},   {-100, 81, 7, 10}, {-100, 81, 8, 10}, {-100, 81, 9, 9},  {-100, 81, 10, 8},
      {-100, 81, 11, 6}, {-100, 81, 12, 3}, {-100, 81, 13, 0},
  };
  for (const TCase& t : cases) {
    const std::shared_ptr<TVM2Item> cell = c->Cell(t.row, t.col);
    ASSERT_TRUE(cell);
    const double lon = cell->OriginLon + Rad(0.5), lat = cell->OriginLat + Rad(0.25);
    const TMercTransform view = TileAt(lon, lat, t.zoom);
    const QImage tile = Tile(*c, view);
    EXPECT_EQ(tile.pixel(view.LoToScreen(lon), view.LaToScreen(lat)), Brighter(top, t.shade))
        << t.row << " zoom " << t.zoom;
  }
  // The screen at 1:200,000 (53 m per pixel): the altitude colour and the capped shade.
  const std::shared_ptr<TVM2Item> cell = c->Cell(14, 91);
  const TScreen v(200000, cell->OriginLon + Rad(0.5), cell->OriginLat + Rad(0.25), 40, 30);
  const QImage screen = Screen(*c, v, 200000);
  EXPECT_EQ(screen.pixel(20, 15), Brighter(top, 10));
}

// A tile keeps its heights for the hill shading in steps that grow with
// the zoom level's detail: 80 m to zoom 9, 40 m at 10, and from zoom 11
// 10 m (zoom 11) or 1 m above 800 m.
TEST_F(Vm2Golden, TileHeightStepsByZoom) {
  citwriter::File f;
  FlatLand(f.AddCell(14, 91), 640);
  FlatLand(f.AddCell(20, 91), 1200);
  auto c = Open(f, TVecMapSettings());
  struct TCase {
    int row, zoom;
    uint16_t height;
  } cases[] = {
      {14, 9, 8},   {14, 10, 16},  {14, 11, 16},  {14, 12, 16},
      {20, 9, 15},  {20, 10, 30},  {20, 11, 120}, {20, 12, 1200},
  };
  for (const TCase& t : cases) {
    const std::shared_ptr<TVM2Item> cell = c->Cell(t.row, 91);
    ASSERT_TRUE(cell);
    const double lon = cell->OriginLon + Rad(0.5), lat = cell->OriginLat + Rad(0.25);
    const TMercTransform view = TileAt(lon, lat, t.zoom);
    TVM2PaintFrame* frame = nullptr;
    Tile(*c, view, &frame);
    ASSERT_TRUE(frame);
    const int x = view.LoToScreen(lon), y = view.LaToScreen(lat);
    EXPECT_EQ(frame->Heights[static_cast<size_t>(y * 256 + x)], t.height) << t.row << " zoom " << t.zoom;
    TVM2Container::FreeFrame(frame);
  }
}

namespace {

// A synthetic region of 6 x 6 cells (8 .. 14 E, 44 .. 47 N): hills over a
// plain of 150 m, a sea in the south-west, lakes, rivers, forests, fields,
// towns with names, roads, a motorway, a railway, a power line and airfields.
class TRegion {
 public:
  static constexpr double kLon0 = 8, kLat0 = 44;  // degrees
  static constexpr int kCols = 6, kRows = 6;      // cells: one degree by half a degree
  static constexpr double kAltStep = 1.0 / 32;    // degrees between altitude samples

  TRegion() {
    F.AltDx = Rad(kAltStep);
    F.AltDy = Rad(kAltStep / 2);
    F.AltWidth = 33;
    F.AltSize = 33 * 33;
    for (int i = 0; i < kCols; ++i)
      for (int j = 0; j < kRows; ++j) F.AddCell(static_cast<int>(kLon0) + i, static_cast<int>(2 * kLat0) + j);
    for (citwriter::Cell& c : F.Cells) Terrain(c);
    Lakes();
    Lines();
    Areas();
    Towns();
  }

  // Height (m) at a position (degrees); at or below 0 the sea.
  static double Height(double lon, double lat) {
    struct THill {
      double lon, lat, radius, top;  // degrees, m
    } const hills[] = {{10.2, 46.2, 0.9, 2900}, {11.6, 46.5, 0.6, 2200}, {12.9, 45.6, 0.7, 1600},
                       {9.3, 45.3, 0.4, 900},   {11.0, 44.9, 0.5, 1200}};
    double h = 150;
    for (const THill& t : hills) {
      const double dx = (lon - t.lon) * 0.7, dy = lat - t.lat, r2 = (dx * dx + dy * dy) / (t.radius * t.radius);
      h += t.top * std::exp(-2.5 * r2);
    }
    // The sea: south-west of a coast from (8, 45.2) to (10, 44).
    const double coast = (lon - 8) * 0.6 + (lat - 44) - 1.2;
    if (coast < 0) h = std::min(h, -1.0);
    return h;
  }

  citwriter::File F;

 private:
  citwriter::Cell* CellAt(double lon, double lat) {
    for (citwriter::Cell& c : F.Cells) {
      const double l = lon * std::numbers::pi / 180 - c.OriginLon, b = lat * std::numbers::pi / 180 - c.OriginLat;
      if (l >= 0 && l < Rad(65535.0 / 65536) && b >= 0 && b < Rad(32767.0 / 65536)) return &c;
    }
    return nullptr;
  }

  void Terrain(citwriter::Cell& c) {
    const double lon0 = c.OriginLon * 180 / std::numbers::pi, lat0 = c.OriginLat * 180 / std::numbers::pi;
    c.Alt.resize(33 * 33);
    for (int j = 0; j < 33; ++j)
      for (int i = 0; i < 33; ++i)
        c.Alt[static_cast<size_t>(j * 33 + i)] =
            static_cast<int16_t>(std::lround(std::max(0.0, Height(lon0 + i * kAltStep, lat0 + j * kAltStep / 2))));
    // Iso areas: per level the cells of a 128 x 64 raster at or above it,
    // one rectangle per run of a raster row (levels 0 .. 2800; the finer
    // layers hold the levels between the base layer's 200 m steps).
    for (int level = 0; level <= 2800; level += 50) {
      auto& layer = c.Layers[static_cast<size_t>(level % 200 == 0 ? 0 : level % 100 == 0 ? 1 : 2)];
      const size_t head = layer.size();
      layer.push_back({0x81, 1, static_cast<uint16_t>(level)});
      for (int r = 0; r < 64; ++r) {
        const double lat = lat0 + (r + 0.5) / 128;
        int start = -1;
        for (int k = 0; k <= 128; ++k) {
          const double h = k < 128 ? Height(lon0 + (k + 0.5) / 128, lat) : -1;
          const bool in = level == 0 ? h > 0 : h >= level;
          if (in && start < 0) start = k;
          if (in || start < 0) continue;
          const auto x0 = static_cast<uint16_t>(start * 512), x1 = static_cast<uint16_t>(std::min(k * 512, 65535));
          const auto y0 = static_cast<uint16_t>(r * 512), y1 = static_cast<uint16_t>(std::min((r + 1) * 512, 32767));
          layer.push_back({0x80, 0, 0});
          layer.push_back({0x7F, x0, y0});
          layer.push_back({kPoint, x1, y0});
          layer.push_back({kPoint, x1, y1});
          layer.push_back({kPoint, x0, y1});
          start = -1;
        }
      }
      // A level without area is left out; sea level stays, so every cell has a base layer.
      if (layer.size() == head + 1 && level > 0)
        layer.resize(head);
      else
        layer[head].X = static_cast<uint16_t>(layer.size() - head);
    }
  }

  // A polyline (degrees) into the cells it crosses, one feature per piece;
  // pieces meet where the line crosses a cell's border.
  void Line(int layer, const std::vector<QPointF>& pts, uint8_t end) {
    std::vector<QPointF> dense;
    for (size_t i = 0; i + 1 < pts.size(); ++i)
      for (int k = 0; k < 40; ++k) dense.push_back(pts[i] + (pts[i + 1] - pts[i]) * (k / 40.0));
    dense.push_back(pts.back());
    citwriter::Cell* current = nullptr;
    QPointF previous;
    for (const QPointF& p : dense) {
      citwriter::Cell* c = CellAt(p.x(), p.y());
      if (c != current && current && c) {
        QPointF a = previous, b = p;
        for (int k = 0; k < 30; ++k) {
          const QPointF m = (a + b) / 2;
          (CellAt(m.x(), m.y()) == current ? a : b) = m;
        }
        current->Layers[static_cast<size_t>(layer)].push_back(At(*current, Rad(b.x()), Rad(b.y()), end));
        c->Layers[static_cast<size_t>(layer)].push_back(At(*c, Rad(b.x()), Rad(b.y()), kPoint));
      } else if (c != current && current) {
        current->Layers[static_cast<size_t>(layer)].back().Flags = end;
      }
      current = c;
      previous = p;
      if (c) c->Layers[static_cast<size_t>(layer)].push_back(At(*c, Rad(p.x()), Rad(p.y()), kPoint));
    }
    if (current) current->Layers[static_cast<size_t>(layer)].back().Flags = end;
  }
  // A closed polygon around a centre (degrees), radius in degrees of latitude.
  void Blob(int layer, double lon, double lat, double radius, uint8_t end, int seed) {
    citwriter::Cell* c = CellAt(lon, lat);
    if (!c) return;
    auto& out = c->Layers[static_cast<size_t>(layer)];
    for (int k = 0; k <= 24; ++k) {
      const double a = 2 * std::numbers::pi * k / 24;
      const double r = radius * (1 + 0.25 * std::sin(3 * a + seed) + 0.1 * std::cos(5 * a + 2 * seed));
      out.push_back(At(*c, Rad(lon + r * std::cos(a) / 0.7), Rad(lat + r * std::sin(a)), k == 24 ? end : kPoint));
    }
  }

  void Lakes() {
    Blob(3, 11.3, 45.7, 0.08, 0xC0, 1);
    Blob(3, 12.2, 46.1, 0.05, 0xC0, 2);
    Blob(11, 9.8, 45.9, 0.02, 0xC0, 3);
  }
  void Lines() {
    Line(3, {{10.3, 46.9}, {10.8, 46.3}, {11.3, 45.76}, {11.0, 45.2}, {10.2, 44.7}, {9.4, 44.8}}, 0xA0);
    Line(11, {{12.6, 46.4}, {12.3, 46.15}}, 0xA0);
    Line(11, {{11.9, 45.3}, {11.5, 45.6}, {11.36, 45.68}}, 0xA0);
    Line(4, {{8.6, 46.9}, {10.0, 45.6}, {11.5, 45.45}, {13.9, 45.3}}, 0xC0);  // the motorway
    Line(4, {{10.0, 45.6}, {10.9, 45.05}, {11.8, 44.3}}, 0xA0);
    Line(4, {{11.5, 45.45}, {11.7, 46.0}, {12.9, 46.6}}, 0xA0);
    Line(12, {{10.95, 45.35}, {11.2, 45.5}, {11.5, 45.45}}, 0xC0);
    Line(12, {{11.48, 45.43}, {11.52, 45.49}, {11.56, 45.44}}, 0xA0);
    Line(5, {{8.5, 45.9}, {10.0, 45.65}, {11.5, 45.5}, {12.4, 44.2}}, 0xA0);
    Line(13, {{9.0, 46.8}, {10.6, 45.4}, {13.5, 44.5}}, 0xA0);
    Line(15, {{11.40, 45.30}, {11.43, 45.32}}, 0xE0);  // runways
    Line(15, {{10.05, 45.75}, {10.09, 45.76}}, 0xE0);
    Line(15, {{11.1, 45.2}, {11.6, 45.4}, {11.3, 45.6}}, 0xA0);  // a race course
    Line(15, {{10.4, 45.2}, {10.8, 45.25}}, 0xC0);
  }
  void Areas() {
    for (int k = 0; k < 14; ++k) Blob(9, 9.2 + 0.35 * k, 46.6 - 0.17 * (k % 5), 0.05, 0xC0, k);
    for (int k = 0; k < 10; ++k) Blob(10, 10.6 + 0.27 * k, 45.1 + 0.08 * (k % 3), 0.03, k % 2 ? 0xA0 : 0xC0, k);
    Blob(14, 10.2, 46.2, 0.06, 0xC0, 4);
  }
  void Towns() {
    struct TTown {
      const char* name;
      double lon, lat;
      uint8_t flags;  // 16 cities, 4 towns, 1 villages
    } const towns[] = {{"Varenna Alta", 11.5, 45.45, 16}, {"Corvasco", 10.0, 45.6, 16}, {"Pieve Lunga", 10.9, 45.05, 4},
                       {"Monte Riso", 11.7, 46.0, 4},     {"Sassolo", 12.9, 46.6, 4},     {"Tregnago", 10.95, 45.35, 1},
                       {"Borgo Fiume", 11.3, 45.2, 1},    {"Casale", 8.7, 46.7, 4},       {"Lido Vecchio", 9.9, 44.9, 4}};
    for (const TTown& t : towns) {
      citwriter::Cell* c = CellAt(t.lon, t.lat);
      if (!c) continue;
      if (t.flags == 16) Blob(6, t.lon, t.lat, 0.03, 0xC0, 7);
      c->Layers[6].push_back(At(*c, Rad(t.lon), Rad(t.lat), kPoint));
      c->Layers[6].push_back(At(*c, Rad(t.lon), Rad(t.lat), 0xA0));
      const TIsoData p = At(*c, Rad(t.lon), Rad(t.lat), t.flags);
      const QByteArray name(t.name);
      c->Names.append(static_cast<char>(p.Flags));
      c->Names.append(reinterpret_cast<const char*>(&p.X), 2);
      c->Names.append(reinterpret_cast<const char*>(&p.Y), 2);
      c->Names.append(static_cast<char>(name.size()));
      c->Names.append(name);
    }
  }
};

}  // namespace

// The region on a map window at 1:200,000 and 1:2,000,000 with the default
// scheme. With VOLANTIS_SCREENSHOTS=<folder> the pictures are written there.
TEST_F(Vm2Golden, RegionAtTwoScales) {
  const TRegion region;
  auto c = Open(region.F, TVecMapSettings());
  const QString folder = qEnvironmentVariable("VOLANTIS_SCREENSHOTS");
  // Around the city at 11.5 E 45.45 N: roads, the railway and the town's name.
  const TScreen near(200000, Rad(11.45), Rad(45.45), 800, 600);
  const QImage a = Screen(*c, near, 200000);
  // The whole region: terrain and shading, the motorway, no minor roads.
  const TScreen far(2000000, Rad(11), Rad(45.5), 800, 600);
  const QImage b = Screen(*c, far, 2000000);
  if (!folder.isEmpty()) {
    a.save(folder + QStringLiteral("/region_200k.png"));
    b.save(folder + QStringLiteral("/region_2m.png"));
  }
  // Land on both sides of the border between two cells' rows (45.49 N), no seam of background.
  const std::shared_ptr<TVM2Item> upper = c->Cell(11, 91);
  ASSERT_TRUE(upper);
  const int seam = static_cast<int>(std::lround(near.ny + near.ky * upper->OriginLat));
  ASSERT_GT(seam, 0);
  for (int y : {seam - 1, seam}) {
    int water = 0;
    for (int x = 0; x < near.w; ++x) water += a.pixel(x, y) == 0xFF3783B5u;
    EXPECT_LT(water, 20) << "row " << y;
  }
  EXPECT_EQ(b.pixel(20, 580), 0xFF3783B5u);  // the sea in the south-west
}
