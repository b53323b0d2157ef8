#include "mapviews/map_grid.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <numbers>

#include "core/fix.h"
#include "core/setting_defaults.h"
#include "core/unit_settings.h"
#include "mapviews/map_layers.h"

TEST(MapGridTest, StepsByKind) {
  constexpr double R = 6370775.0198391363;
  const double quarterDeg = 0.004363323129985824;
  // 1 pixel per 100 m at the equator; lines at least 80 pixels apart.
  const double ky = -R / 100, kx = R / 100;
  EXPECT_DOUBLE_EQ(GridStepRad(0, false, kx, ky, 80, 0.001), 0);
  // 0.25 degrees are 278 pixels here: no doubling.
  EXPECT_DOUBLE_EQ(GridStepRad(11, false, kx, ky, 80, 0.001), quarterDeg);
  EXPECT_DOUBLE_EQ(GridStepRad(11, false, kx, ky, 600, 0.001), 4 * quarterDeg);
  // 0.1 km, 0.2, 0.5, 1, 2, 5, 10: 10 km is the first step of 80 pixels.
  EXPECT_NEAR(GridStepRad(10, false, kx, ky, 80, 0.001) * R, 10000, 1e-6);
  EXPECT_NEAR(AutoDistanceStepM(0.01, 80, 0.001), 10000, 1e-6);
  EXPECT_NEAR(AutoDistanceStepM(0.01, 40, 0.001), 5000, 1e-6);
  // Fixed distances; longitude lines are wider apart by 1 / cos(latitude).
  EXPECT_NEAR(GridStepRad(-5000, false, kx, ky, 80, 0.001) * R, 5000, 1e-6);
  EXPECT_NEAR(GridStepRad(-5000, true, kx / 2, ky, 80, 0.001) * R / 2, 5000, 1e-6);
  EXPECT_DOUBLE_EQ(GridStepRad(0.01, true, kx, ky, 80, 0.001), 0.01);
}

// No grid label goes where the window draws over the grid (the flight map's
// wind arrow in the lower left corner); the lines stay and so do the labels
// elsewhere.
TEST(MapGridTest, LabelsKeepOutOfTheCornerTheWindowDrawsOver) {
  TMapTransformNumbers view;
  view.Kx = 20000;
  view.Ky = -20000;
  view.Nx = 200;
  view.Ny = 150;  // latitude lines every 0.005 rad at y 50, 150 and 250
  TFix inc = DefaultGridInc();
  inc.la = inc.lo = 0.005;
  const TRouteDrawRecord layers = DefaultDrawRoute();
  const QRect rect(0, 0, 400, 300);
  const QRect corner(0, 200, 130, 100);
  const auto draw = [&](bool labels, const QRect& keepClear) {
    QImage image(rect.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    TFix flags = inc;
    flags.index = labels ? 1 : 0;
    DrawMapGrid(p, rect, layers, view, flags, UnitSettings(), keepClear);
    return image;
  };
  const QImage kept = draw(true, corner), bare = draw(false, QRect()), full = draw(true, QRect());
  EXPECT_EQ(kept.copy(corner), bare.copy(corner)) << "only the lines in the corner";
  EXPECT_NE(full.copy(corner), bare.copy(corner)) << "the corner holds a label without the keep-out";
  const QRect upper(0, 0, 130, 150);
  EXPECT_EQ(kept.copy(upper), full.copy(upper)) << "the other labels stay";
}
