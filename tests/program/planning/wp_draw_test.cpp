// Waypoints drawn on a map and offered to label tiles.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <cmath>

#include "../flights/paint_recorder.h"
#include "core/geo_rect.h"
#include "planning/wp_container.h"
#include "wp_fixtures.h"

using namespace wp_test;

namespace {

constexpr double Deg = 3.14159265358979323846 / 180;

// A 1000 x 700 view of 1° x 0.7° north-east of 46°N 14°E.
struct TView {
  double kx = 1000 / Deg, ky = -1000 / Deg;
  double nx = -14 * Deg * kx, ny = 700 - 46 * Deg * ky;
  TLoLaRect box{static_cast<float>(14 * Deg), static_cast<float>(46.7 * Deg), static_cast<float>(15 * Deg),
                static_cast<float>(46 * Deg)};
};

std::vector<paint_test::TDrawnText> Drawn(const TWpContainer& wps, int mapScale, const TWpDrawSettings& s = {}) {
  paint_test::TRecordingDevice device;
  {
    QPainter p(&device);
    const TView v;
    wps.Paint(p, v.box, true, mapScale, v.ny, v.ky, v.nx, v.kx, s);
  }
  return device.Engine.Texts;
}

TEST(WpDraw, SymbolSizeClampsByTheFactor) {
  const struct {
    double factor, yScale, dpi;
    int size;
  } cases[] = {
      {0, 0, 96, 2},         // 2.5 rounds to 2 (ties to even)
      {0, 1e9, 96, 8},       // at most 8
      {0, 20000, 96, 5},     // 20000 / 4000
      {0, 0, 192, 5},        // factor 2 from 192 dpi: at least 5
      {0, 1e9, 192, 16},
      {1.5, 0, 96, 4},       // 3.75
  };
  for (const auto& c : cases)
    EXPECT_EQ(TWpContainer::GetSymbolSize(c.factor, c.yScale, c.dpi), c.size) << c.factor << " " << c.yScale;
}

TEST(WpDraw, StylesLabelsAndThresholds) {
  TWpContainer wps;
  Add(wps, QStringLiteral("Inside"), 46.3, 14.5, wsWaypoint);
  Add(wps, QStringLiteral("HighStyle"), 46.3, 14.6, wsWaypoint)->Style = 18;
  Add(wps, QStringLiteral("JustWest"), 46.3, 13.99, wsWaypoint);  // its label reaches into the view
  Add(wps, QStringLiteral("FarWest"), 46.3, 12.0, wsWaypoint);
  const auto texts = Drawn(wps, 100000);
  QStringList names;
  for (const auto& t : texts) names << t.text;
  EXPECT_TRUE(names.contains(QStringLiteral("Inside")));
  EXPECT_TRUE(names.contains(QStringLiteral("JustWest")));
  EXPECT_FALSE(names.contains(QStringLiteral("HighStyle")));
  EXPECT_FALSE(names.contains(QStringLiteral("FarWest")));
  // Codes instead of names when asked.
  TWpDrawSettings codes;
  codes.WpShowName = false;
  wps.GetWp(0)->Code = QStringLiteral("INS");
  bool code = false;
  for (const auto& t : Drawn(wps, 100000, codes)) code |= t.text == QLatin1String("INS");
  EXPECT_TRUE(code);
  // A scale value at or above both thresholds: no labels.
  EXPECT_TRUE(Drawn(wps, 1100000).empty());
}

TEST(WpDraw, CirclesOnlyBeyondBothThresholds) {
  TWpContainer wps;
  Add(wps, QStringLiteral("Field"), 46.35, 14.5, wsAirportSolid);
  auto render = [&](int mapScale) {
    QImage image(1000, 700, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    const TView v;
    wps.Paint(p, v.box, true, mapScale, v.ny, v.ky, v.nx, v.kx, TWpDrawSettings{});
    p.end();
    return image;
  };
  const QImage symbols = render(400000), circles = render(2000000);
  const int x = 500, y = 350;
  // The filled runway covers the centre only while symbols are drawn.
  EXPECT_EQ(symbols.pixelColor(x, y), QColor(0, 0, 255));
  EXPECT_EQ(circles.pixelColor(x, y), QColor(Qt::white));
  int blue = 0;
  for (int dx = -20; dx <= 20; ++dx)
    for (int dy = -20; dy <= 20; ++dy) blue += circles.pixelColor(x + dx, y + dy).blue() > 200 &&
                                               circles.pixelColor(x + dx, y + dy).red() < 100;
  EXPECT_GT(blue, 4);  // the circle is there
}

TEST(WpDraw, TileLabelsThroughTheDecision) {
  TWpContainer wps;
  Add(wps, QStringLiteral("A"), 46.35, 14.55);
  Add(wps, QStringLiteral("B"), 46.3501, 14.5501);  // the same cell
  Add(wps, QStringLiteral("Out"), 40, 14.5);
  TLabelGrid grid;
  grid.Width = grid.Height = 10;
  grid.Kx = 10 / Deg;
  grid.Nx = -14 * Deg * grid.Kx;
  grid.Ky = -10 / Deg;
  grid.Ny = 47 * Deg * -grid.Ky;
  grid.Bounds = {static_cast<float>(14 * Deg), static_cast<float>(47 * Deg), static_cast<float>(15 * Deg),
                 static_cast<float>(46 * Deg)};
  std::vector<TTileLabel> placed;
  // The later label replaces the one in its cell.
  auto decide = [](void*, const TTileLabel&, const TTileLabel& present, int, int, bool& remove, bool& place) {
    remove = !present.Empty();
    place = true;
  };
  wps.AddTileLabels(grid, decide, nullptr, placed, TWpDrawSettings{});
  ASSERT_EQ(placed.size(), 1u);
  EXPECT_EQ(placed[0].Wp->Name, QStringLiteral("B"));
  // Without decluttering every label is placed.
  TWpDrawSettings all;
  all.WpDeclutter = false;
  placed.clear();
  TLabelGrid fresh = grid;
  fresh.Cells.clear();
  wps.AddTileLabels(fresh, [](void*, const TTileLabel&, const TTileLabel&, int, int, bool&, bool&) {}, nullptr, placed,
                    all);
  EXPECT_EQ(placed.size(), 2u);
}

// On pixel pictures labels are drawn from glyphs shaped once and kept: the
// very pixels the painter's own text drawing gives, on the first paint and
// on the next, whatever the text (kerning pairs, accents, right-to-left
// script, a line break, an empty name).
TEST(WpDraw, LabelsOnPixelPicturesAreTheirText) {
  const QStringList names = {QStringLiteral("AVAVA Wafflé To"), QString::fromUtf8("Zürich–Łódź Ω"),
                             QString::fromUtf8("\u05D0\u05D1\u05D2 12"), QStringLiteral("two\nlines"), QString(),
                             QStringLiteral("Waypoint 17")};
  TWpContainer wps;
  for (int i = 0; i < names.size(); ++i)
    Add(wps, names[i], 46.05 + 0.1 * i, 14.1 + 0.13 * i, wsMountainPass);  // no circle
  TWpDrawSettings labelsOnly;
  labelsOnly.WpSymbolScale = 0;
  labelsOnly.WpFontSize = 9;
  const TView v;
  const auto paint = [&](bool viaContainer) {
    QImage image(1000, 700, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    if (viaContainer) {
      wps.Paint(p, v.box, true, 100000, v.ny, v.ky, v.nx, v.kx, labelsOnly);
      return image;
    }
    // The labels as text, where the painter puts them.
    QFont font = p.font();
    font.setPointSize(9);
    p.setFont(font);
    const QFontMetrics fm(font);
    const double f = std::fabs(v.ky) * 100000 * 4.15307921735422e-11;
    const int s = TWpContainer::GetSymbolSize(f, v.ky, image.logicalDpiY());
    p.setPen(Qt::black);
    for (int i = 0; i < wps.Count(); ++i) {
      const TWp& wp = *wps.GetWp(i);
      const int x = static_cast<int>(std::lround(v.nx + v.kx * wp.Lon));
      const int y = static_cast<int>(std::lround(v.ny + v.ky * wp.Lat));
      p.drawText(x + s, y + fm.ascent(), wp.Name);
    }
    return image;
  };
  const QImage text = paint(false);
  const QImage first = paint(true), again = paint(true);
  int inked = 0;
  for (int y = 0; y < text.height(); ++y)
    for (int x = 0; x < text.width(); ++x) inked += text.pixel(x, y) != qRgb(255, 255, 255);
  EXPECT_GT(inked, 100);
  EXPECT_EQ(first, text);
  EXPECT_EQ(again, text);
}

// The question mark of an unknown point is drawn on pixel pictures too.
TEST(WpDraw, QuestionMarkOnPixelPictures) {
  TWpContainer wps;
  Add(wps, QString(), 46.35, 14.5, wsUnknown);
  QImage image(1000, 700, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    QPainter p(&image);
    const TView v;
    wps.Paint(p, v.box, true, 400000, v.ny, v.ky, v.nx, v.kx, TWpDrawSettings{});
  }
  int dark = 0;
  for (int dy = -8; dy <= 8; ++dy)
    for (int dx = -8; dx <= 8; ++dx) dark += qGray(image.pixel(500 + dx, 350 + dy)) < 80;
  EXPECT_GT(dark, 3);
  // A recording device still receives it as text.
  bool question = false;
  for (const auto& t : Drawn(wps, 400000)) question |= t.text == QLatin1String("?");
  EXPECT_TRUE(question);
}

}  // namespace

namespace {

// A real waypoint file on a 1000 x 700 map around its points (written where
// VOLANTIS_WP_MAP_PNG says, to look at). Skipped without the shared data.
TEST(WpDraw, SharedWaypointFileOnAMap) {
  const QString file = qEnvironmentVariable("VOLANTIS_SHARED_DATA", QStringLiteral(VOLANTIS_SHARED_DATA)) +
                       QStringLiteral("/waypoints/euregio9.dat");
  if (!QFileInfo::exists(file)) GTEST_SKIP() << "no shared waypoint data";
  TWpContainer wps;
  ASSERT_TRUE(wps.LoadFromFile(file, dmAddAll));
  ASSERT_GT(wps.Count(), 10);
  double w = 10, e = -10, s = 10, n = -10;
  for (int i = 0; i < wps.Count(); ++i) {
    w = std::min(w, wps.GetWp(i)->Lon);
    e = std::max(e, wps.GetWp(i)->Lon);
    s = std::min(s, wps.GetWp(i)->Lat);
    n = std::max(n, wps.GetWp(i)->Lat);
  }
  // The middle of the file at about 1:500,000.
  const double ky = -6370775.0 * 3779.5 / 500000, kx = -ky * std::cos((s + n) / 2);
  const double nx = 500 - kx * (w + e) / 2, ny = 350 - ky * (s + n) / 2;
  // West, north, east, south of the picture.
  const TLoLaRect box{static_cast<float>(-nx / kx), static_cast<float>(-ny / ky), static_cast<float>((1000 - nx) / kx),
                      static_cast<float>((700 - ny) / ky)};
  QImage image(1000, 700, QImage::Format_RGB32);
  image.fill(QColor(250, 250, 240));
  {
    QPainter p(&image);
    wps.Paint(p, box, true, 500000, ny, ky, nx, kx, TWpDrawSettings{});
  }
  int inked = 0;
  for (int y = 0; y < 700; y += 2)
    for (int x = 0; x < 1000; x += 2) inked += image.pixelColor(x, y) != QColor(250, 250, 240);
  EXPECT_GT(inked, 500);
  const QString out = qEnvironmentVariable("VOLANTIS_WP_MAP_PNG");
  if (!out.isEmpty()) image.save(out);
}

}  // namespace
