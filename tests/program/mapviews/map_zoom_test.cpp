#include <cmath>
#include <numbers>
#include <random>

#include "map_fixture.h"
#include "mapviews/zoom_history.h"

namespace {

constexpr double kPi = std::numbers::pi;

struct TZoomCase {
  const char* text;
  double kx;  // expected FKx (0: not checked)
  double ky;  // expected FKy (0: not checked)
  const char* shown;  // the zoom text afterwards
};

class MapZoomTest : public TMapFormFixture {};

TEST_F(MapZoomTest, ZoomTextsSetTheTransformAndEndAsDistances) {
  const TZoomCase cases[] = {
      {"1:500000", 48157.0395, -48157.0395, "132km"},
      {"1:250000", 96314.0791, -96314.0791, "66km"},
      {"100km", 63707.7502, -63707.7502, "100km"},
      {"", 48157.0395, -48157.0395, "132km"},  // empty is 1:500000
      {"50", 127415.506, -127415.506, "50km"},  // a bare number is in the user's unit (factor 0.001f)
  };
  for (const TZoomCase& c : cases) {
    SCOPED_TRACE(c.text);
    Form->SetZoom(QString::fromUtf8(c.text), false);
    EXPECT_NEAR(Form->Numbers().Kx, c.kx, 2e-3);
    EXPECT_NEAR(Form->Numbers().Ky, c.ky, 2e-3);
    EXPECT_EQ(Form->GetZoomText(), QString::fromUtf8(c.shown));
    // The view stays centred on 0, 0.
    EXPECT_NEAR(Form->Numbers().Nx, 500, 1e-9);
    EXPECT_NEAR(Form->Numbers().Ny, 350, 1e-9);
  }
  Form->SetZoom(QStringLiteral("1:250000"), false);
  EXPECT_EQ(Form->ScaleDenominator(), 250000);
  EXPECT_NEAR(Form->MetersPerPixel(), 6370775.0198391363 / 96314.0791, 1e-6);
  EXPECT_NEAR(Form->PickTolerance(), 6 * Form->MetersPerPixel(), 1e-9);
}

TEST_F(MapZoomTest, NoDistanceChangesNothingNotEvenTheHistory) {
  Form->SetZoom(QStringLiteral("1:500000"), false);
  const TMapTransformNumbers before = Form->Numbers();
  const int entries = Form->ZoomHistory().Count();
  for (const char* text : {"0km", "-5km", "0"}) {
    Form->SetZoom(QString::fromUtf8(text), false);
    EXPECT_EQ(Form->Numbers(), before) << text;
    EXPECT_EQ(Form->ZoomHistory().Count(), entries) << text;
    EXPECT_EQ(Form->GetZoomText(), QStringLiteral("132km"));
  }
}

TEST_F(MapZoomTest, ZoomsEndingInTheSameTextAddOneHistoryEntry) {
  Form->SetZoom(QStringLiteral("1:500000"), false);
  Form->SetZoom(QStringLiteral("132km"), false);
  EXPECT_EQ(Form->ZoomHistory().Count(), 1);
  Form->SetZoom(QStringLiteral("2x"), false);
  ASSERT_EQ(Form->ZoomHistory().Count(), 2);
  EXPECT_EQ(Form->ZoomHistory().GetItem(1)->ZoomText, QStringLiteral("66km"));
  // Back: the entry before the last becomes the view again.
  EXPECT_TRUE(Form->ZoomBack());
  EXPECT_EQ(Form->GetZoomText(), QStringLiteral("132km"));
  EXPECT_EQ(Form->ZoomHistory().Count(), 1);
}

TEST_F(MapZoomTest, FactorsScaleAndTheWorldClampHolds) {
  Form->SetZoom(QStringLiteral("100km"), false);
  Form->SetZoom(QStringLiteral("2x"), false);
  EXPECT_NEAR(Form->Numbers().Kx, 2 * 63707.7502, 1e-3);
  Form->SetZoom(QStringLiteral("0.5x"), false);
  EXPECT_NEAR(Form->Numbers().Kx, 63707.7502, 1e-3);
  // Zoomed far out: the world is never smaller than the window.
  Form->SetZoom(QStringLiteral("1:1000000000"), false);
  EXPECT_NEAR(Form->Numbers().Ky, -700 / kPi, 1e-9);
  EXPECT_GE(2 * kPi * Form->Numbers().Kx, 1000 - 1e-9);
  Form->SetZoom(QStringLiteral("0.5x"), false);
  EXPECT_NEAR(Form->Numbers().Ky, -700 / kPi, 1e-9);
}

TEST_F(MapZoomTest, UnreadableTextsGoToTheNamedZoom) {
  QStringList asked;
  Form->FOnNamedZoom = [&](const QString& text, bool& asDistance) {
    asked.append(text);
    if (text == QLatin1String("fit task")) asDistance = false;
  };
  Form->SetZoom(QStringLiteral("1:500000"), false);
  const double kx = Form->Numbers().Kx;
  // A scale that is no number and a zero factor keep the scale, re-expressed as a distance.
  Form->SetZoom(QStringLiteral("1:abc"), false);
  Form->SetZoom(QStringLiteral("0x"), false);
  EXPECT_NEAR(Form->Numbers().Kx, kx, 1e-9);
  EXPECT_EQ(Form->GetZoomText(), QStringLiteral("132km"));
  Form->SetZoom(QStringLiteral("Fit Task"), false);
  EXPECT_EQ(Form->GetZoomText(), QStringLiteral("Fit Task"));
  EXPECT_EQ(asked, (QStringList{QStringLiteral("1:abc"), QStringLiteral("0x"), QStringLiteral("fit task")}));
}

TEST_F(MapZoomTest, ANewWindowShows100KmAroundTheStoredCentreAndKeepsItOnResize) {
  Settings.ZoomFixLat = 0.8;
  Settings.ZoomFixLon = 0.2;
  TMapForm form(Settings);
  form.resize(400, 300);
  form.show();
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  EXPECT_EQ(form.ClientSize(), QSize(400, 300));
  EXPECT_NEAR(form.Numbers().Kx, 400 * 6370775.0198391363 * std::cos(0.8) / 100000, 1e-6);
  EXPECT_NEAR(form.Numbers().X(0.2), 200, 1e-9);
  form.SetView(kMapView);
  EXPECT_EQ(form.GetZoomText(), QStringLiteral("100km"));
  form.resize(640, 300);
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  EXPECT_EQ(form.GetZoomText(), QStringLiteral("100km"));
  EXPECT_NEAR(form.Numbers().Kx, 640 * 6370775.0198391363 * std::cos(0.8) / 100000, 1e-6);
}

// Scrolling: neither the antimeridian nor a pole ever enters the window, and
// a re-projection keeps the centre meridian on its column.
TEST_F(MapZoomTest, RandomScrollsKeepTheWorldEdgesOutside) {
  std::mt19937 random(7);
  for (const char* zoom : {"1:500000", "1:50000000", "1:150000000"}) {
    Form->FCenter.la = Form->FCenter.lo = 0;
    Form->SetZoom(QString::fromUtf8(zoom), false);
    std::uniform_int_distribution<int> step(-3000, 3000);
    for (int i = 0; i < 400; ++i) {
      int dx = step(random), dy = step(random);
      const double centreLon = Form->FCenter.lo;
      const double columnBefore = Form->Numbers().X(centreLon);
      const double kxBefore = Form->Numbers().Kx;
      const int dxAsked = dx;
      Form->RtePBScroll(dx, dy);
      const TMapTransformNumbers v = Form->Numbers();
      if (v.Kx != kxBefore) {
        // The shift comes on top of an unchanged centre column.
        // (a clamp moves the picture by whole pixels: within half a pixel)
        EXPECT_NEAR(v.X(centreLon) - dx, columnBefore, 0.5);
      }
      // Without a re-projection the picture moves at most as far as asked.
      if (v.Kx == kxBefore) EXPECT_LE(std::abs(dx), std::abs(dxAsked));
      ASSERT_LE(v.X(-kPi), 0.5) << zoom << " step " << i;
      ASSERT_GE(v.X(kPi), 1000 - 0.5) << zoom << " step " << i;
      ASSERT_LE(v.Y(kPi / 2), 0.5) << zoom << " step " << i;
      ASSERT_GE(v.Y(-kPi / 2), 700 - 0.5) << zoom << " step " << i;
      Form->UpdateCenter();  // what the paint after the scroll does
    }
  }
}

TEST(ZoomHistoryTest, AddsDeletesAndRefusesARepeatedLastText) {
  TZoomHistoryList list;
  EXPECT_EQ(list.AddEntry(QStringLiteral("10km"), 0.1, 0.2), 0);
  EXPECT_EQ(list.AddEntry(QStringLiteral("10km"), 0.3, 0.4), -1);
  EXPECT_EQ(list.AddEntry(QStringLiteral("5km"), 0.3, 0.4), 1);
  EXPECT_EQ(list.AddEntry(QStringLiteral("10km"), 0.3, 0.4), 2);
  list.Delete(1);
  list.Delete(7);
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.GetItem(1)->ZoomText, QStringLiteral("10km"));
  EXPECT_EQ(list.GetItem(2), nullptr);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
}

}  // namespace
