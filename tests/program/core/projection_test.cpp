/*
 * Checks two screen transforms between angles in radians and integer screen pixels. TMercTransform
 * is built from a world width in pixels, a reference longitude and latitude, the screen size and
 * pixels per inch; TQZTransform is linear, built from x and y factors and pixel offsets, and also
 * maps unsigned 16-bit normalised coordinates through a scale and origin. Both report a map scale
 * and zoom level and can be moved, offset and zoomed.
 */
#include "core/projection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>

namespace {

constexpr double Pi = std::numbers::pi;
constexpr double Deg = Pi / 180;

}  // namespace

TEST(ProjectionMercator, TileZeroPositions) {
  const struct {
    double lo, x;
  } lons[] = {{-Pi, 0}, {0, 0.5}, {Pi, 1}, {Pi / 2, 0.75}};
  // The tile-zero x is lo / 2π + 0.5: -π gives 0, π gives 1, and π / 2 gives 0.75.
  for (const auto& c : lons) EXPECT_DOUBLE_EQ(TMercTransform::LoToTileZero(c.lo), c.x) << c.lo;
  EXPECT_DOUBLE_EQ(TMercTransform::LaToTileZero(0), 0.5);
  // The square's edges are at the Web Mercator latitude limit.
  const double limit = std::atan(std::sinh(Pi));
  EXPECT_NEAR(TMercTransform::LaToTileZero(limit), 0, 1e-12);
  EXPECT_NEAR(TMercTransform::LaToTileZero(-limit), 1, 1e-12);
  EXPECT_LT(TMercTransform::LaToTileZero(0.1), 0.5);  // north is up
}

TEST(ProjectionMercator, ReferencePointInTheMiddleAndZoomLevels) {
  for (int z : {0, 5, 12, 18}) {
    // World width doubles per zoom level: z = 5 gives 256 × 32 = 8192 pixels.
    const double world = 256 * std::ldexp(1.0, z);
    // An odd width of 801 puts the reference point at x = 400.5, between two pixels, which is why
    // the x check allows half a pixel.
    TMercTransform t(world, 15.25 * Deg, 46.25 * Deg, 801, 600, 96);
    const QPoint p = t.LoLaToPoint(15.25 * Deg, 46.25 * Deg);
    EXPECT_LE(std::fabs(p.x() - 400.5), 0.5) << z;
    EXPECT_EQ(p.y(), 300) << z;
    // The zoom level is log2 of world width over tile size, so 512-pixel tiles give one level
    // less.
    EXPECT_DOUBLE_EQ(t.GetZoomLevel(256), z);
    EXPECT_DOUBLE_EQ(t.GetZoomLevel(512), z - 1);
  }
}

TEST(ProjectionMercator, ScreenRoundTripScaleZoomAndMove) {
  TMercTransform t(256 * 1024, 15 * Deg, 46 * Deg, 800, 600, 96);
  // The angle of one pixel at this world width, about 2.4e-5 rad, as tolerance for integer screen
  // coordinates.
  const double pixelRad = 2 * Pi / (256 * 1024);
  for (double lo : {14.0, 15.0, 16.3})
    for (double la : {45.5, 46.0, 46.7}) {
      const TLoLaPoint back = t.ScreenToLoLa(t.LoToScreen(lo * Deg), t.LaToScreen(la * Deg));
      EXPECT_NEAR(back.lo, lo * Deg, pixelRad);
      EXPECT_NEAR(back.la, la * Deg, pixelRad);
    }
  // Scale 1:N from one radian of latitude at 96 ppi.
  const double pxPerRad = std::fabs(static_cast<double>(t.LaToScreen(1.0)) - t.LaToScreen(0));
  // Expected value: the constant times 96 pixels per inch, divided by 0.0254 metres per inch and
  // by the pixel length of one radian, rounded by llround.
  EXPECT_EQ(t.GetScale(), std::llround(96 * 6370775.0198391363 / 0.0254 / pxPerRad));

  const QPoint before = t.LoLaToPoint(15 * Deg, 46 * Deg);
  t.Move(10, -5);
  EXPECT_EQ(t.LoLaToPoint(15 * Deg, 46 * Deg), before + QPoint(10, -5));
  t.SetPixelOffset(3, 4);
  // The pixel offset adds to the earlier move: (10, -5) plus (3, 4) is (13, -1).
  EXPECT_EQ(t.LoLaToPoint(15 * Deg, 46 * Deg), before + QPoint(13, -1));
  // A factor of 2 doubles the world width, from 2^18 to 2^19 pixels, so the level at 256-pixel
  // tiles goes from 10 to 11.
  t.ModifyZoom(2);
  EXPECT_EQ(t.WorldWidth(), 2 * 256 * 1024);
  EXPECT_DOUBLE_EQ(t.GetZoomLevel(256), 11);
  // Far outside any screen: clamped, not wrapped.
  EXPECT_EQ(t.LoToScreen(1e12), std::numeric_limits<int>::max());
  EXPECT_EQ(t.LoToScreen(std::nan("")), std::numeric_limits<int>::min());
}

TEST(ProjectionLinear, ScalingOffsetsAndScale) {
  // Used through ITransform so the virtual calls are what is tested.
  std::unique_ptr<ITransform> t = std::make_unique<TQZTransform>(1000, -1000, 50, 400, 96);
  // x = 0.1 × 1000 + 50 = 150 and y = 0.1 × -1000 + 400 = 300; the negative y factor puts larger
  // latitudes higher on screen.
  EXPECT_EQ(t->LoToScreen(0.1), 150);
  EXPECT_EQ(t->LaToScreen(0.1), 300);
  EXPECT_DOUBLE_EQ(t->ScreenToLo(150), 0.1);
  EXPECT_DOUBLE_EQ(t->ScreenToLa(300), 0.1);
  EXPECT_EQ(t->GetScale(), std::llround(96 * 250817914.16689513152 / 1000));
  // Doubles both factors: 0.1 × 2000 + 50 = 250 and 0.1 × -2000 + 400 = 200.
  t->ModifyZoom(2);
  EXPECT_EQ(t->LoToScreen(0.1), 250);
  EXPECT_EQ(t->LaToScreen(0.1), 200);
  EXPECT_EQ(t->GetScale(), std::llround(96 * 250817914.16689513152 / 1000));  // fixed at creation
  t->Move(5, 6);
  t->SetPixelOffset(1, 2);
  // The move and offset add (5 + 1, 6 + 2) to (250, 200).
  EXPECT_EQ(t->LoLaToPoint(0.1, 0.1), QPoint(256, 208));
  EXPECT_NEAR(t->GetZoomLevel(256), std::log2(2000 * 2 * Pi / 256), 1e-3);  // whole pixels
  // Ties in pixel rounding go to the even neighbour.
  TQZTransform tie(1, 1, 0, 0, 96);
  EXPECT_EQ(tie.LoToScreen(2.5), 2);
  EXPECT_EQ(tie.LoToScreen(3.5), 4);
}

TEST(ProjectionLinear, ZeroScaleDoesNotFail) {
  // Zero factors would divide by zero in the inverse; the transform gives 0 instead.
  TQZTransform t(0, 0, 10, 10, 96);
  EXPECT_EQ(t.ScreenToLo(100), 0);
  EXPECT_EQ(t.ScreenToLa(100), 0);
  EXPECT_EQ(t.GetScale(), 0);
}

TEST(ProjectionNormalised, UnsignedSixteenBitCoordinates) {
  TQZTransform t(1000, -1000, 0, 0, 96);
  t.SetNormScale(1e-5);
  // The first argument is the latitude origin and the second the longitude origin, as the checks
  // below use 0.8 for latitude and 0.2 for longitude.
  t.SetNormOrigin(0.8, 0.2);
  // -1 is read as the unsigned 16-bit value 65535.
  EXPECT_DOUBLE_EQ(t.NormToLo(-1), t.NormToLo(65535));
  EXPECT_DOUBLE_EQ(t.NormToLo(65535), 65535 * 1e-5 + 0.2);
  EXPECT_DOUBLE_EQ(t.NormToLa(10), 10 * 1e-5 + 0.8);
  EXPECT_EQ(t.LoToNorm(0.2 + 123 * 1e-5), 123);
  EXPECT_EQ(t.LaToNorm(0.8 + 40000 * 1e-5), 40000);
  // Going through normalised values gives the same pixel as converting to angles first.
  EXPECT_EQ(t.NormToPoint(100, 200), t.LoLaToPoint(t.NormToLo(100), t.NormToLa(200)));
}
