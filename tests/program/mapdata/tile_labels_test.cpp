/*
 * Tests the label layer of the tile container. A bench wires a fill callback and an info callback
 * into a TTileContainer, paints one tile through GetPaintList, and records the table shape each
 * fill is offered. The first test checks which zooms get labels, the table shape per zoom, and
 * that a labelled tile is never filled twice. Other tests check how DeclutterParams maps a tile
 * onto its table, that LabeliseTile keeps labels when the provider gives no list, the size and
 * margins of CreateTileLabelBitmap images, and where TLabelTile::Paint draws a label around its
 * point.
 */
#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

#include "core/projection.h"
#include "mapdata/tile_container.h"

namespace {

// A transform that shows exactly the tile (x, y, z) in a 256-pixel square.
TMercTransform TileView(int64_t x, int64_t y, int64_t z) {
  // Child (2x+1, 2y+1) at zoom z+1 has its left and top edges on the middle of tile (x, y, z), so
  // centre.l and centre.t are that tile's centre. For (5, 6, 8) this is child (11, 13, 9). The
  // scale 256·2^z counts 2^z tiles of 256 pixels each, for example 2048 at zoom 3.
  const TLoLaRect centre = TileBounds(2 * x + 1, 2 * y + 1, z + 1);
  return TMercTransform(std::ldexp(256.0, static_cast<int>(z)), centre.l, centre.t, 256, 256, 96);
}

// Keeps the middle half of each axis, so the request lies strictly inside one tile and Paint can
// expect exactly one paint item; t is the larger latitude, so dy is subtracted from it.
TLoLaRect Inside(const TLoLaRect& b) {
  const float dx = (b.r - b.l) / 4, dy = (b.t - b.b) / 4;
  return LoLaRect(b.l + dx, b.t - dy, b.r - dx, b.b + dy);
}

// Turns i into a distinct pointer value 16·i past a fixed base, so tables and lists can hold
// waypoint identities without real waypoints.
const TWp* FakeWp(int i) { return reinterpret_cast<const TWp*>(static_cast<uintptr_t>(0x1000 + 16 * i)); }

// The labels' tiles of one view: a provider that offers one waypoint in the tile's middle.
struct TLabelBench {
  TTileContainer tiles{0};
  std::vector<std::pair<int, int>> tables;  // columns, rows offered per fill
  // When false, the fill callback still records the table shape but returns false without touching
  // the table or list.
  bool giveList = true;

  TLabelBench() {
    // The shape is recorded before giveList is checked, so tests see every fill that is asked for.
    // The tile's centre is then mapped through DeclutterParams onto its cell.
    tiles.OnTileLabelFillRequested = [this](TLabelTile& tile, TLabelTable& table, std::vector<TLabelObject>& list,
                                            const TTileContainer::TTileLabelCompRequested&) {
      // table[0] is read only when the table has columns; an empty table is recorded as 0 rows.
      tables.emplace_back(static_cast<int>(table.size()), table.empty() ? 0 : static_cast<int>(table[0].size()));
      if (!giveList) return false;
      double kx, ky, nx, ny;
      int columns, rows;
      tile.DeclutterParams(table, kx, ky, nx, ny, columns, rows);
      const double lon = (tile.lolaBounds.l + tile.lolaBounds.r) / 2, lat = (tile.lolaBounds.t + tile.lolaBounds.b) / 2;
      // With one column and three rows, the centre maps to about (0.5, 1.5), so the floors give
      // cell [0][1]; with two rows it is [0][1] as well.
      table[static_cast<size_t>(std::floor(nx + kx * lon))][static_cast<size_t>(std::floor(ny + ky * lat))] = FakeWp(1);
      list.emplace_back(FakeWp(1));
      return true;
    };
    // Gives the same answer for every object, so every label comes out named "Alpha" with outline
    // colour black.
    tiles.OnTileLabelInfoRequested = [](const TLabelObject&, const ITransform&, QString& name, double& lon,
                                        double& lat, int& size, QColor& in, QColor& out, TLabelType& type) {
      name = QStringLiteral("Alpha");
      lon = lat = 0;
      size = 8;
      in = Qt::white;
      out = Qt::black;
      type = ltWp;
    };
  }

  // dynamic_cast yields nullptr if the single item is not a TLabelTile, and any other list size
  // also gives nullptr.
  TLabelTile* Paint(int64_t x, int64_t y, int64_t z) {
    int count = 0;
    const auto list = tiles.GetPaintList(Inside(TileBounds(x, y, z)), TileView(x, y, z), tsLabels, false, false,
                                         false, false, false, count);
    return list.size() == 1 ? dynamic_cast<TLabelTile*>(list[0]) : nullptr;
  }
};

}  // namespace

// At zoom 3 the tile is still painted, but its Labels stay unset and no fill is ever asked for.
TEST(TileLabels, TablesByZoomAndNoLabelsBelowZoom4) {
  TLabelBench bench;
  TLabelTile* low = bench.Paint(2, 3, 3);
  ASSERT_NE(low, nullptr);
  EXPECT_FALSE(low->Labels.has_value());
  EXPECT_TRUE(bench.tables.empty());

  struct TCase {
    int64_t z;
    int rows;
  } cases[] = {{4, 2}, {9, 2}, {10, 3}, {15, 3}};
  for (const TCase& c : cases) {
    bench.tables.clear();
    TLabelTile* tile = bench.Paint(5, 6, c.z);
    ASSERT_NE(tile, nullptr);
    ASSERT_EQ(bench.tables.size(), 1u) << c.z;
    EXPECT_EQ(bench.tables[0], std::make_pair(1, c.rows)) << c.z;
    ASSERT_TRUE(tile->Labels.has_value());
    ASSERT_EQ(tile->Labels->size(), 1u);
    EXPECT_EQ((*tile->Labels)[0].Name, QStringLiteral("Alpha"));
    // Clr holds the outline colour from the info callback, not the inner white.
    EXPECT_EQ((*tile->Labels)[0].Clr, QColor(Qt::black));
    // Labelled once: a second paint asks nobody.
    bench.Paint(5, 6, c.z);
    // The container keeps the tile between paints, and its Labels are already set, so the fill
    // count stays at one.
    EXPECT_EQ(bench.tables.size(), 1u);
  }
}

TEST(TileLabels, DeclutterParamsMapTheTileOntoTheTable) {
  // InitTableAndList empties the list and builds 1 column of 3 empty (monostate) cells.
  TLabelTile tile(tsLabels, 537, 358, 10);
  std::vector<TLabelObject> list{FakeWp(3)};
  TLabelTable table;
  TLabelTile::InitTableAndList(1, 3, list, table);
  EXPECT_TRUE(list.empty());
  ASSERT_EQ(table.size(), 1u);
  ASSERT_EQ(table[0].size(), 3u);
  for (const TLabelObject& cell : table[0]) EXPECT_TRUE(std::holds_alternative<std::monostate>(cell));
  double kx, ky, nx, ny;
  int columns = 0, rows = 0;
  tile.DeclutterParams(table, kx, ky, nx, ny, columns, rows);
  EXPECT_EQ(columns, 1);
  EXPECT_EQ(rows, 3);
  const TLoLaRect b = tile.lolaBounds;
  // The map is linear: l→0, r→columns, b→0, t→rows, so latitude grows with the row index.
  EXPECT_NEAR(nx + kx * b.l, 0, 1e-9);
  EXPECT_NEAR(nx + kx * b.r, 1, 1e-9);
  EXPECT_NEAR(ny + ky * b.b, 0, 1e-9);
  EXPECT_NEAR(ny + ky * b.t, 3, 1e-9);
  // The upper third of the tile is row 2.
  EXPECT_EQ(static_cast<int>(std::floor(ny + ky * (b.t - (b.t - b.b) / 6))), 2);
}

TEST(TileLabels, AProviderWithoutListKeepsTheLabels) {
  TLabelBench bench;
  TLabelTile* tile = bench.Paint(5, 6, 8);
  ASSERT_TRUE(tile && tile->Labels && tile->Labels->size() == 1);
  // Unlabelled again, and this time the provider gives no list.
  TLabelTile::TTileLabel kept;
  kept.Name = QStringLiteral("Kept");
  tile->Labels.reset();
  bench.giveList = false;
  // The same cached tile is repainted; a fill that returns false leaves Labels unset rather than
  // empty.
  bench.Paint(5, 6, 8);
  EXPECT_FALSE(tile->Labels.has_value());
  tile->Labels = std::vector<TLabelTile::TTileLabel>{kept};
  // Labels are set by hand first, and the provider still returns false, so LabeliseTile must leave
  // them as they are.
  bench.tiles.LabeliseTile(*tile, TileView(5, 6, 8));
  ASSERT_TRUE(tile->Labels.has_value());
  ASSERT_EQ(tile->Labels->size(), 1u);
  EXPECT_EQ((*tile->Labels)[0].Name, QStringLiteral("Kept"));
}

TEST(TileLabels, BitmapsAreTheExtentPlusMarginsAndTheDotIsFilled) {
  for (const QString name : {QStringLiteral("PELMORA_LABEL_DOT"), QStringLiteral("pelmora_label_dot")}) {
    // The dot name is matched in either case. Size 5 gives a 17×17 image: the fill colour at the
    // centre (8, 8) and a transparent corner.
    const QImage dot = TTileContainer::CreateTileLabelBitmap(name, 5, QColor(32, 34, 34), Qt::white);
    ASSERT_EQ(dot.size(), QSize(17, 17)) << name.toStdString();
    EXPECT_EQ(dot.pixelColor(8, 8), QColor(32, 34, 34));
    EXPECT_EQ(dot.pixelColor(0, 0).alpha(), 0);
    // The halo: the outline colour, faint, just outside the dot.
    const QColor rim = dot.pixelColor(8, 4);
    EXPECT_GT(rim.alpha(), 0);
    EXPECT_LT(rim.alpha(), 255);
  }
  QFont font(QStringLiteral("Tahoma"));
  font.setPixelSize(15);  // 11 points at 96 pixels per inch
  const QFontMetricsF fm(font);
  const QImage text = TTileContainer::CreateTileLabelBitmap(QStringLiteral("Gap"), 11, Qt::white, Qt::black);
  // Width and height are the text extent plus 12, that is, 6 pixels of margin on each side,
  // rounded to the nearest pixel.
  EXPECT_EQ(text.width(), std::lround(fm.horizontalAdvance(QStringLiteral("Gap")) + 12));
  EXPECT_EQ(text.height(), std::lround(fm.height() + 12));
  // Nothing is drawn in the margins' outer half.
  for (int y = 0; y < text.height(); ++y)
    for (int x : {0, 1, text.width() - 1}) EXPECT_EQ(text.pixelColor(x, y).alpha(), 0) << x << "," << y;
}

TEST(TileLabels, PaintCentresPlacesOverTheirDotOnPicturesElsePlainText) {
  TTileContainer tiles(0);
  const TMercTransform view = TileView(5, 6, 8);
  TLabelTile tile(tsLabels, 5, 6, 8);
  TLabelTile::TTileLabel place;
  place.Name = QStringLiteral("Town");
  // An ltVm2 label with a 40×16 blue bitmap, placed at screen point (100, 120) through the inverse
  // transform.
  place.LabelType = ltVm2;
  place.Clr = QColor(200, 0, 0);
  place.Bitmap = QImage(40, 16, QImage::Format_ARGB32_Premultiplied);
  place.Bitmap.fill(QColor(0, 0, 255));
  place.Longitude = view.ScreenToLo(100);
  place.Latitude = view.ScreenToLa(120);
  tile.Labels = std::vector<TLabelTile::TTileLabel>{place};
  const QImage dot = TTileContainer::CreateTileLabelBitmap(QStringLiteral("PELMORA_LABEL_DOT"), 5, QColor(32, 34, 34),
                                                           Qt::white);
  // The point is converted back to the screen, so any rounding in the round trip cannot shift the
  // expected pixels.
  const int x = view.LoToScreen(place.Longitude), y = view.LaToScreen(place.Latitude);

  QImage canvas(256, 256, QImage::Format_RGB32);
  canvas.fill(Qt::white);
  {
    QPainter p(&canvas);
    tile.Paint(p, view, true, dot);
  }
  // Centred horizontally, its top 15/16 of its height above the point, the dot over its middle.
  EXPECT_EQ(canvas.pixelColor(x - 20, y - 15), QColor(0, 0, 255));
  EXPECT_EQ(canvas.pixelColor(x + 19, y - 15), QColor(0, 0, 255));
  EXPECT_EQ(canvas.pixelColor(x - 21, y - 15), QColor(Qt::white));
  EXPECT_EQ(canvas.pixelColor(x + 20, y - 15), QColor(Qt::white));
  EXPECT_EQ(canvas.pixelColor(x - 20, y), QColor(0, 0, 255));
  EXPECT_EQ(canvas.pixelColor(x - 20, y + 1), QColor(Qt::white));
  EXPECT_EQ(canvas.pixelColor(x, y), QColor(32, 34, 34));

  canvas.fill(Qt::white);
  {
    QPainter p(&canvas);
    // Without pictures, no blue bitmap pixel may appear, and the red text must lie in rows y−14 to
    // y.
    tile.Paint(p, view, false, dot);
  }
  int red = 0, blue = 0;
  for (int py = 0; py < 256; ++py)
    for (int px = 0; px < 256; ++px) {
      const QColor c = canvas.pixelColor(px, py);
      if (c == QColor(0, 0, 255)) ++blue;
      if (c.red() > 150 && c.green() < 80 && c.blue() < 80) {
        ++red;
        EXPECT_LE(py, y) << "the text stands above its point";
        EXPECT_GE(py, y - 14);
      }
    }
  EXPECT_EQ(blue, 0);
  EXPECT_GT(red, 5);
}
