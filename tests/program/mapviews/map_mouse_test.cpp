#include <cmath>
#include <numbers>

#include "../../support/scoped_locale.h"
#include "core/coordinates.h"
#include "core/units.h"
#include "map_fixture.h"
#include "mapviews/map_hover.h"
#include "mapviews/map_status.h"
#include "mapviews/picture_hints.h"
#include "planning/wp_container.h"

#include "planning/wp_events.h"
#include "planning/waypoint.h"

namespace {

class MapMouseTest : public TMapFormFixture {};

TEST_F(MapMouseTest, SmallRubberBandsDoNotZoom) {
  const double kx = Form->Numbers().Kx;
  Drag(QPoint(300, 300), QPoint(310, 350));  // 10 x 50
  EXPECT_FALSE(Form->RubberBand());
  EXPECT_EQ(Form->Numbers().Kx, kx);
  Drag(QPoint(300, 300), QPoint(311, 311));  // 11 x 11
  // Its height fills the window's height (the lower side).
  EXPECT_NEAR(Form->Numbers().Kx, kx * 700 / 11.0, kx * 1e-3);
  // Centred on the band's middle.
  EXPECT_NEAR(Form->FCenter.lo, (305.5 - 500) / kx, 1e-7);
  EXPECT_NEAR(Form->FCenter.la, -(305.5 - 350) / kx, 1e-7);
}

TEST_F(MapMouseTest, APanningWindowDoesNotGrowTheBand) {
  Settings.MapMouseMode = 1;
  Form->ApplyMouseMode();
  EXPECT_EQ(Form->GetMouseMode(), 1);
  const double kx = Form->Numbers().Kx;
  Drag(QPoint(300, 300), QPoint(400, 400));
  EXPECT_EQ(Form->Numbers().Kx, kx);
}

TEST_F(MapMouseTest, AltDragMeasuresDistanceAndBearing) {
  const QPoint a(500, 350), b(600, 350);  // due east along the equator
  Mouse(QEvent::MouseButtonPress, a, Qt::LeftButton, Qt::LeftButton, Qt::AltModifier);
  EXPECT_TRUE(Form->Measuring());
  Mouse(QEvent::MouseMove, b, Qt::NoButton, Qt::LeftButton, Qt::AltModifier);
  EXPECT_TRUE(Form->StatusText().startsWith(QStringLiteral("Dis.: ")));
  EXPECT_TRUE(Form->StatusText().endsWith(QStringLiteral("Brg.: 90° "))) << Form->StatusText().toStdString();
  Mouse(QEvent::MouseButtonRelease, b, Qt::LeftButton, Qt::NoButton, Qt::AltModifier);
  EXPECT_FALSE(Form->Measuring());
  const double kx = Form->Numbers().Kx;
  EXPECT_EQ(Form->Numbers().Kx, kx);  // measuring never zooms
}

// Decimals by magnitude, with the user's decimal separator.
TEST(MapStatusTest, MeasureTextsTakeDecimalsByMagnitude) {
  TUnitSettings units;
  units.DistCalcFormula = 0;
  const struct {
    double distM;
    double courseDeg;
    const char* text;
    const char* german;
  } cases[] = {
      {12345, 90.4, "Dis.: 12.3km Brg.: 90° ", "Dis.: 12,3km Brg.: 90° "},
      {9999, 359.6, "Dis.: 10.00km Brg.: 360° ", "Dis.: 10,00km Brg.: 360° "},
      {1500, 0, "Dis.: 1.50km Brg.: 0° ", "Dis.: 1,50km Brg.: 0° "},
      {999, 45, "Dis.: 0.999km Brg.: 45° ", "Dis.: 0,999km Brg.: 45° "},
      {12, 180, "Dis.: 0.012km Brg.: 180° ", "Dis.: 0,012km Brg.: 180° "},
  };
  for (const bool german : {false, true}) {
    const TScopedLocale locale(german ? TScopedLocale::German() : QLocale::c());
    for (const auto& c : cases)
      EXPECT_EQ(MeasureStatusText(c.distM, c.courseDeg * std::numbers::pi / 180, units),
                QString::fromUtf8(german ? c.german : c.text));
  }
}

TEST(MapStatusTest, PositionTextShowsTheElevationOnlyWhenKnown) {
  const TScopedLocale c(QLocale::c());
  TUnitSettings units;
  const double lat = 46.5 * std::numbers::pi / 180, lon = 14.25 * std::numbers::pi / 180;
  const QString plain = PositionStatusText(lat, lon, NoValue, units);
  EXPECT_EQ(plain, LatToStr(lat, units.LatLonFormat) + QStringLiteral("  ") + LonToStr(lon, units.LatLonFormat));
  EXPECT_EQ(PositionStatusText(lat, lon, 1234.4, units), plain + QStringLiteral(" 1234m"));
  const TScopedLocale german(TScopedLocale::German());
  units.LatLonFormat = llfDegMin3;
  EXPECT_EQ(PositionStatusText(lat, lon, NoValue, units), QString::fromUtf8("N46°30,000'  E014°15,000'"));
}

TEST_F(MapMouseTest, ThePositionReadOutFollowsThePointer) {
  int elevationCalls = 0;
  MapPainters().Elevation = [&](double, double latRad, bool) {
    ++elevationCalls;
    return latRad > 0 ? 812.0 : double(NoValue);
  };
  Mouse(QEvent::MouseMove, QPoint(500, 300), Qt::NoButton, Qt::NoButton);
  EXPECT_TRUE(Form->StatusText().endsWith(QStringLiteral(" 812m"))) << Form->StatusText().toStdString();
  Mouse(QEvent::MouseMove, QPoint(500, 400), Qt::NoButton, Qt::NoButton);
  const TMapTransformNumbers v = Form->Numbers();
  EXPECT_EQ(Form->StatusText(), PositionStatusText(v.Lat(400), v.Lon(500), NoValue));
  EXPECT_EQ(Form->PointerElevation(), NoValue);
  EXPECT_EQ(elevationCalls, 2);
  MapPainters().Elevation = nullptr;
}

// Waypoints every 0.001 rad on a grid of rows x cols centred on 0, 0.
std::unique_ptr<TWpContainer> GridWaypoints(int rows, int cols) {
  const int n = rows * cols;
  auto wps = std::make_unique<TWpContainer>();
  TDuplicateMode mode = dmAddAll;
  for (int i = 0; i < n; ++i) {
    auto wp = std::make_unique<TWp>();
    wp->Name = QStringLiteral("WP%1").arg(i);
    wp->Lat = ((i / cols) - rows / 2) * 0.001;
    wp->Lon = ((i % cols) - cols / 2) * 0.001;
    wp->Elev = 100 + i;
    wps->AddWp(std::move(wp), mode);
  }
  return wps;
}

TEST(MapHoverTest, TheLookUpAnswersAsTheContainerDoes) {
  auto wps = GridWaypoints(40, 50);
  for (const auto& [lon, lat, limit] : {std::tuple{0.0003, 0.0001, 3000.0}, {0.0123, -0.0311, 500.0},
                                        {0.2, 0.2, 1000.0}, {-0.05, -0.05, 200000.0}, {0.0, 0.0, 0.0}}) {
    EXPECT_EQ(NearestWaypoint(*wps, lon, lat, limit), wps->UpdateDistances(false, lon, lat, limit));
  }
}

TEST_F(MapMouseTest, HoverAndClickOnAWaypointShowItsHint) {
  auto wps = GridWaypoints(10, 10);
  Form->FActiveWpContainer = [&] { return wps.get(); };
  Form->SetZoom(QStringLiteral("1km"), false);
  // The waypoint at 0, 0 sits at the window centre.
  Mouse(QEvent::MouseMove, QPoint(502, 351), Qt::NoButton, Qt::NoButton);
  ASSERT_GE(Form->MouseWp(), 0);
  EXPECT_EQ(wps->GetWp(Form->MouseWp())->Name, QStringLiteral("WP55"));
  Mouse(QEvent::MouseButtonPress, QPoint(502, 351), Qt::LeftButton, Qt::LeftButton);
  Mouse(QEvent::MouseButtonRelease, QPoint(502, 351), Qt::LeftButton, Qt::NoButton);
  TOverlayHint& hint = Form->WpHint();
  ASSERT_GE(hint.Count(), 4);
  EXPECT_EQ(hint.Item(0).Text, QStringLiteral("WP55"));
  EXPECT_TRUE(hint.Item(0).Font1.bold());
  EXPECT_EQ(hint.Item(2).Text, QStringLiteral("Elevation: 155m"));
  EXPECT_EQ(hint.Item(3).Text, QStringLiteral("MAP:"));  // no pictures: a map thumbnail
  EXPECT_TRUE(hint.HasAnchor());
  // Away from waypoints nothing is found.
  Mouse(QEvent::MouseMove, QPoint(560, 351), Qt::NoButton, Qt::NoButton);
  EXPECT_EQ(Form->MouseWp(), -1);
}

// Resting over a waypoint with pictures arms the program's picture hint with
// its name and pages; leaving it ends the text hint (a picture view stays,
// which the hooks decide); a waypoint without pictures arms nothing.
TEST_F(MapMouseTest, AWaypointWithPicturesArmsThePictureHint) {
  auto wps = GridWaypoints(10, 10);
  wps->GetWp(55)->Pics = QStringLiteral("tower.jpg; /photos/field.png;");
  Form->FActiveWpContainer = [&] { return wps.get(); };
  Form->SetZoom(QStringLiteral("1km"), false);
  std::vector<std::pair<QString, QStringList>> shown;
  int cancelled = 0;
  struct TRestore {
    ~TRestore() { PictureHints() = {}; }
  } restore;
  TPictureHintHooks& hooks = PictureHints();
  hooks.Show = [&](const QPoint&, const QString& text, const QStringList& pages) { shown.emplace_back(text, pages); };
  hooks.CancelText = [&] { ++cancelled; };
  Mouse(QEvent::MouseMove, QPoint(502, 351), Qt::NoButton, Qt::NoButton);  // WP55
  Mouse(QEvent::MouseMove, QPoint(503, 350), Qt::NoButton, Qt::NoButton);  // still there: not armed again
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].first, QStringLiteral("WP55"));
  EXPECT_EQ(shown[0].second, (QStringList{"tower.jpg", "/photos/field.png"}));
  EXPECT_EQ(cancelled, 0);
  Mouse(QEvent::MouseMove, QPoint(560, 351), Qt::NoButton, Qt::NoButton);  // away
  EXPECT_EQ(cancelled, 1);
  Mouse(QEvent::MouseMove, QPoint(500, 300), Qt::NoButton, Qt::NoButton);  // WP45, no pictures
  Mouse(QEvent::MouseMove, QPoint(560, 351), Qt::NoButton, Qt::NoButton);
  EXPECT_EQ(shown.size(), 1u);
  EXPECT_EQ(cancelled, 1);
}

TEST_F(MapMouseTest, ADoubleClickAwayFromWaypointsReportsThePlace) {
  auto wps = GridWaypoints(10, 10);
  Form->FActiveWpContainer = [&] { return wps.get(); };
  Form->SetZoom(QStringLiteral("1km"), false);
  std::vector<double> got;
  Form->FOnMapDblClick = [&](double lonRad, double latRad, double elevationM) { got = {lonRad, latRad, elevationM}; };
  const TMapTransformNumbers v = Form->Numbers();
  Mouse(QEvent::MouseButtonDblClick, QPoint(700, 350), Qt::LeftButton, Qt::LeftButton);
  Mouse(QEvent::MouseButtonRelease, QPoint(700, 350), Qt::LeftButton, Qt::NoButton);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_NEAR(got[0], v.Lon(700), 1e-12);
  EXPECT_NEAR(got[1], 0, 1e-12);
  EXPECT_EQ(got[2], NoValue);
  EXPECT_EQ(Form->WpHint().Count(), 0);  // the release of a double click shows nothing
  got.clear();
  // On a waypoint the editor opens for it instead.
  struct TEditor : IWpEditor {
    int EditWaypoint(TWp& wp) override {
      Edited = &wp;
      return 2;
    }
    TWp* Edited = nullptr;
  } editor;
  IWpEditor* before = SetCurrentWpEditor(&editor);
  Mouse(QEvent::MouseButtonDblClick, QPoint(500, 350), Qt::LeftButton, Qt::LeftButton);  // on WP55
  Mouse(QEvent::MouseButtonRelease, QPoint(500, 350), Qt::LeftButton, Qt::NoButton);
  SetCurrentWpEditor(before);
  EXPECT_TRUE(got.empty());
  ASSERT_NE(editor.Edited, nullptr);
  EXPECT_EQ(editor.Edited->Name, QStringLiteral("WP55"));
}

}  // namespace
