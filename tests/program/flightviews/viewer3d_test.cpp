// The 3D page as a user meets it. The drawn frames need OpenGL (Mesa's
// software renderer under a virtual display in the "gl" test run); without
// it those tests skip, the rest run everywhere.
#include "flightviews/viewer3d.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QSet>
#include <QWindow>
#include <cmath>

#include "core/color_symbols.h"
#include "core/coordinates.h"
#include "core/units.h"
#include "core/prompt.h"
#include "core/setting.h"
#include "flights/flight.h"
#include "flights/flight_ui.h"
#include "flightviews/color_scale.h"
#include "flightviews/flight_win.h"
#include "flightviews/tile_wait_dlg.h"
#include "flightviews_fixtures.h"
#include "pump_until.h"

using namespace flightviews_test;

namespace {

// Two flights side by side, one going north, one north-east.
std::unique_ptr<TFlight> Track(double lonDeg, double eastPerFix, int alt) {
  QStringList lines;
  for (int i = 0; i < 120; ++i)
    lines << flight_test::BRecord(36000 + i * 2, 46.5 + i * 2e-4, lonDeg + i * eastPerFix, alt + i, alt + i);
  auto f = flight_test::MakeFlight(lines);
  f->ParseIgc(flight_test::AllSteps);
  return f;
}


int CountNear(const QImage& image, uint32_t bgr, int tolerance) {
  const QColor want = ToQColor(bgr);
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (std::abs(c.red() - want.red()) <= tolerance && std::abs(c.green() - want.green()) <= tolerance &&
          std::abs(c.blue() - want.blue()) <= tolerance)
        ++n;
    }
  return n;
}

class Viewer3dTest : public ::testing::Test {
 protected:
  void SetUp() override {
    T3dGlWidget::ForceFailure() = false;
    flights.push_back(Track(15.0, 0, 900));
    flights.push_back(Track(15.02, 1e-4, 1000));
    for (auto& f : flights) raw.push_back(f.get());
    state = StateOf(raw);
    scale.Mode = cmMultiple;
    scale.Factor = 0.5;
    scale.Offset = 0.1;
    settings.V3D_SkyEnable = false;
    settings.V3D_TextureEnable = false;
    settings.View3dShowShadow = false;
    settings.V3D_RouteWidth = 4;
    viewer = std::make_unique<TViewer3d>();
    TScene3D& scene = viewer->Scene();
    scene.Context.Settings = &settings;
    scene.Context.Scale = &scale;
    scene.Context.State = &state;
    for (TFlight* f : raw) scene.AddFlight(f);
    scene.Select(0);
    viewer->resize(480, 360);
  }
  void TearDown() override { T3dGlWidget::ForceFailure() = false; }

  // Shows the page; false when this platform has no OpenGL.
  bool ShowWithGraphics() {
    viewer->show();
    if (!PumpUntil([this] { return viewer->windowHandle() && viewer->windowHandle()->isExposed(); }, 3000))
      return false;
    // The context is made on the first paint, or the failure is shown.
    PumpUntil([this] { return viewer->ShowsFailure() || (viewer->GlWidget() && viewer->GlWidget()->isValid()); });
    return !viewer->ShowsFailure();
  }
  // Looks down on the whole square from high above its south side.
  QImage Frame() {
    TScene3D& scene = viewer->Scene();
    scene.Follow = false;
    scene.Target = {512, 512, 0};
    scene.Camera = {0, -300, 700};
    return viewer->GlWidget()->grabFramebuffer();
  }

  std::vector<std::unique_ptr<TFlight>> flights;
  std::vector<TFlight*> raw;
  TFlightViewState state;
  TColorScale scale;
  TSettingValues settings;
  std::unique_ptr<TViewer3d> viewer;
};

TEST_F(Viewer3dTest, TwoFlightsShowTheirHues) {
  ASSERT_TRUE(viewer->Refresh(state.Bounds.Low, state.Bounds.High, rf3dAll));
  if (!ShowWithGraphics()) GTEST_SKIP() << "no OpenGL on this platform";
  const QImage frame = Frame();
  ASSERT_FALSE(frame.isNull());
  // Not blank: the ground, the background and the tracks differ.
  QSet<QRgb> colours;
  for (int y = 0; y < frame.height(); y += 4)
    for (int x = 0; x < frame.width(); x += 4) colours.insert(frame.pixel(x, y));
  EXPECT_GT(colours.size(), 3);
  const uint32_t hue0 = HueToColor(0.1), hue1 = HueToColor(0.6);
  const int first = CountNear(frame, hue0, 10), second = CountNear(frame, hue1, 10);
  EXPECT_GT(first, 20);
  EXPECT_GT(second, 20);

  // Replay with AniSel: only the part around the cursor stays opaque.
  settings.AniBefore = 20;
  settings.AniAfter = 20;
  settings.V3D_BlendUnSel = 0;
  raw[0]->SetCurrentFix(60);
  viewer->UpdatePose(0, true);
  const QImage blended = Frame();
  const int faded = CountNear(blended, hue0, 10);
  EXPECT_GT(faded, 0);
  EXPECT_LT(faded, first / 2);
}

TEST_F(Viewer3dTest, BrokenGraphicsShowTheMessage) {
  T3dGlWidget::ForceFailure() = true;
  viewer->Refresh(state.Bounds.Low, state.Bounds.High, rf3dAll);
  viewer->show();
  EXPECT_TRUE(PumpUntil([&] { return viewer->ShowsFailure(); }));
  EXPECT_EQ(viewer->FailureLabel()->text(), QStringLiteral("No 3D graphics available"));
}

TEST_F(Viewer3dTest, MouseRules) {
  ASSERT_TRUE(viewer->Refresh(state.Bounds.Low, state.Bounds.High, rf3dAll));
  int paused = 0;
  viewer->OnPauseAnimation = [&] { ++paused; };
  const Qt::MouseButtons both = Qt::LeftButton | Qt::RightButton;
  viewer->MouseDown({100, 100}, both);
  EXPECT_EQ(paused, 1);
  viewer->MouseMove({100, 120}, both);
  EXPECT_EQ(viewer->MoveSpeed, 16);
  viewer->MouseMove({100, 80}, both);
  EXPECT_EQ(viewer->MoveSpeed, -16);
  viewer->MouseUp();
  EXPECT_EQ(viewer->MoveSpeed, 0);
  // A right drag to the right moves the camera away and writes the settings.
  const double before = settings.View3dDis;
  viewer->MouseDown({100, 100}, Qt::RightButton);
  viewer->MouseMove({110, 100}, Qt::RightButton);
  EXPECT_NEAR(settings.View3dDis, before * 1.1, 1e-6);
  // The move timer replays the selected flight at the drag's speed.
  raw[0]->SetCurrentFix(10);
  const int t0 = raw[0]->CurrentFix().tsec;
  int changed = 0;
  viewer->OnTimeChanged = [&] { ++changed; };
  viewer->MoveSpeed = 16;
  EXPECT_TRUE(PumpUntil([&] { return changed >= 1 && raw[0]->CurrentFix().tsec >= t0 + 16; }));
}

TEST_F(Viewer3dTest, MissingWindSockIsHidden) {
  TScene3D& scene = viewer->Scene();
  scene.Context.LoadWindSock = [] { return std::shared_ptr<const T3dModel>(); };
  ASSERT_TRUE(viewer->Refresh(state.Bounds.Low, state.Bounds.High, rf3dAll));
  EXPECT_FALSE(scene.WindSockShown());
  scene.Context.LoadWindSock = [] { return LoadModelFile(ModelPath(QString(), QStringLiteral("windsock.3DS"))); };
  ASSERT_TRUE(viewer->Refresh(state.Bounds.Low, state.Bounds.High, rf3dWindSock));
  ASSERT_NE(scene.WindSock(), nullptr);
  // The fixes carry no wind: the windsock stays hidden until one does.
  EXPECT_FALSE(scene.WindSockShown());
}

TEST(FlightWin3dTest, ViewMenuShowsTheSceneInPlaceOfThePlaceholder) {
  TSettingValues settings;
  settings.OpenPage = 0;
  settings.V3D_TextureEnable = false;
  TScriptedPrompt prompt;
  TPromptScope scope{&prompt};
  auto a = Track(15.0, 0, 900), b = Track(15.02, 1e-4, 1000);
  TFlightWin w(nullptr, settings);
  w.resize(640, 480);
  w.AddFlight(a.get());
  w.AddFlight(b.get());
  w.UpdateFlights();
  EXPECT_EQ(w.Viewer3D(), nullptr);
  w.SetView(kView3D);
  ASSERT_NE(w.Viewer3D(), nullptr);
  EXPECT_EQ(w.Viewer3D()->Scene().Count(), 2);
  EXPECT_EQ(w.Viewer3D()->Scene().Item(1).Track.size(), 120u);
  const int tracks = w.Viewer3D()->Scene().Steps.Tracks;
  w.Refresh3D(rf3dAirspace);
  EXPECT_EQ(w.Viewer3D()->Scene().Steps.Tracks, tracks + 1);
  EXPECT_EQ(w.Viewer3D()->Scene().Steps.Airspace, 2);
  // The cursor moves the glider.
  a->SetCurrentFix(50);
  QCoreApplication::postEvent(&w, new TFlightChangeEvent(UM_FIXCHANGED, a.get()));
  QCoreApplication::processEvents();
  const T3dItem& item = w.Viewer3D()->Scene().Item(0);
  EXPECT_NEAR(item.Position.y, w.Viewer3D()->Scene().Mapping().Y(a->Fix(50).la), 1e-3);
  w.SetView(kMapView);
  EXPECT_EQ(w.Viewer3D(), nullptr);
}

TEST(FlightWin3dTest, KeysOfTheThreeDPage) {
  TSettingValues settings;
  settings.OpenPage = 0;
  settings.V3D_TextureEnable = false;
  TScriptedPrompt prompt;
  TPromptScope scope{&prompt};
  auto a = Track(15.0, 0, 900);
  TFlightWin w(nullptr, settings);
  w.resize(640, 480);
  w.AddFlight(a.get());
  w.UpdateFlights();
  // Not on the 3D page: Ctrl+F2 is no key of the window.
  EXPECT_FALSE(w.FormKeyDown(Qt::Key_F2, Qt::ControlModifier));
  w.SetView(kView3D);
  ASSERT_NE(w.Viewer3D(), nullptr);
  TScene3D& scene = w.Viewer3D()->Scene();
  const T3dMapping& map = scene.Mapping();

  // Ctrl+F2: the camera stops and starts following the cursor.
  ASSERT_TRUE(scene.Follow);
  const T3dPoint target = scene.Target;
  EXPECT_TRUE(w.FormKeyDown(Qt::Key_F2, Qt::ControlModifier));
  EXPECT_FALSE(scene.Follow);
  a->SetCurrentFix(100);
  QCoreApplication::postEvent(&w, new TFlightChangeEvent(UM_FIXCHANGED, a.get()));
  QCoreApplication::processEvents();
  EXPECT_EQ(scene.Target.y, target.y);
  EXPECT_TRUE(w.FormKeyDown(Qt::Key_F2, Qt::ControlModifier));
  EXPECT_TRUE(scene.Follow);
  EXPECT_NE(scene.Target.y, target.y);

  // Ctrl+F7: the camera sits on the glider and turns with it.
  ASSERT_FALSE(settings.View3dGliderDir);
  EXPECT_TRUE(w.FormKeyDown(Qt::Key_F7, Qt::ControlModifier));
  EXPECT_TRUE(settings.View3dGliderDir);
  EXPECT_EQ(scene.Target.x, scene.Item(0).Position.x);
  EXPECT_EQ(scene.Target.z, scene.Item(0).Position.z);
  EXPECT_TRUE(w.FormKeyDown(Qt::Key_F7, Qt::ControlModifier));
  EXPECT_FALSE(settings.View3dGliderDir);

  // Ctrl+F8: the focus and the camera in geographic terms.
  scene.Follow = false;
  scene.Target = {float(map.X(a->Fix(10).lo)), float(map.Y(a->Fix(10).la)), float(map.Z(1234))};
  scene.Camera = {0, -500 / map.MetresPerUnit, map.Z(300)};
  EXPECT_TRUE(w.FormKeyDown(Qt::Key_F8, Qt::ControlModifier));
  ASSERT_EQ(prompt.Messages.size(), 1u);
  const QStringList lines = prompt.Messages[0].split(QLatin1Char('\r'));
  ASSERT_EQ(lines.size(), 2);
  EXPECT_EQ(lines[0], QStringLiteral("Focus position at lon: ") + LonToStr(map.Lon(scene.Target.x)) +
                          QStringLiteral(", lat: ") + LatToStr(map.Lat(scene.Target.y)) + QStringLiteral(", alt: ") +
                          FormatAltitude(QStringLiteral("%.0f"), true, false, 1234));
  EXPECT_TRUE(lines[0].contains(LonToStr(a->Fix(10).lo))) << lines[0].toStdString();
  EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Camera position at lon: ") + LonToStr(a->Fix(10).lo)))
      << lines[1].toStdString();
  EXPECT_TRUE(lines[1].endsWith(QStringLiteral(", alt: ") + FormatAltitude(QStringLiteral("%.0f"), true, false, 1534)))
      << lines[1].toStdString();

  // Focal length (Ctrl+F11, Ctrl+F12), distance (Up, Down) and turns
  // (Shift+arrows) reach the settings.
  const double focal = settings.View3dFocal;
  EXPECT_TRUE(w.FormKeyDown(Qt::Key_F11, Qt::ControlModifier));
  EXPECT_NEAR(settings.View3dFocal, focal * 0.9, 1e-9);
  EXPECT_TRUE(w.FormKeyDown(Qt::Key_F12, Qt::ControlModifier));
  EXPECT_NEAR(settings.View3dFocal, focal * 0.9 * 1.1, 1e-9);
  EXPECT_NEAR(scene.FocalLength, settings.View3dFocal, 1e-9);
  EXPECT_TRUE(w.FormKeyDown(Qt::Key_Up, Qt::NoModifier));
  EXPECT_NEAR(settings.View3dDis, 500 * 0.9, 1e-6);
  EXPECT_TRUE(w.FormKeyDown(Qt::Key_Down, Qt::NoModifier));
  EXPECT_NEAR(settings.View3dDis, 500 * 0.9 * 1.1, 1e-6);
  const double dir = settings.View3dDir;
  EXPECT_TRUE(w.FormKeyDown(Qt::Key_Left, Qt::ShiftModifier));
  EXPECT_NEAR(std::abs(std::remainder(settings.View3dDir - dir, 2 * M_PI)), 3 * M_PI / 180, 1e-6);
  EXPECT_TRUE(w.FormKeyDown(Qt::Key_Right, Qt::ShiftModifier));
  EXPECT_NEAR(std::remainder(settings.View3dDir - dir, 2 * M_PI), 0, 1e-6);
  const double alt = settings.View3dAlt;
  EXPECT_TRUE(w.FormKeyDown(Qt::Key_Up, Qt::ShiftModifier));
  EXPECT_NE(settings.View3dAlt, alt);
  // The cursor keys still move the cursor on the 3D page.
  a->SetCurrentFix(10);
  EXPECT_TRUE(w.FormKeyDown(Qt::Key_Home, Qt::NoModifier));
  EXPECT_EQ(a->CurrentFix().index, 0);
}

TEST(FlightWin3dTest, MouseReplayReachesTheMainWindowsHooks) {
  TSettingValues settings;
  settings.OpenPage = 0;
  settings.V3D_TextureEnable = false;
  TScriptedPrompt prompt;
  TPromptScope scope{&prompt};
  auto a = Track(15.0, 0, 900);
  TFlightWin w(nullptr, settings);
  w.AddFlight(a.get());
  w.UpdateFlights();
  w.SetView(kView3D);
  ASSERT_NE(w.Viewer3D(), nullptr);
  int paused = 0;
  std::vector<int> clock;
  TFlightWin::PauseReplayHook() = [&] { ++paused; };
  TFlightWin::ReplayClockHook() = [&](TFlightWin& window, TFlight& flight) {
    EXPECT_EQ(&window, &w);
    clock.push_back(flight.CurrentFix().tsec);
  };
  TViewer3d& viewer = *w.Viewer3D();
  viewer.MouseDown({50, 50}, Qt::LeftButton | Qt::RightButton);
  EXPECT_EQ(paused, 1);
  viewer.MouseMove({50, 70}, Qt::LeftButton | Qt::RightButton);
  ASSERT_EQ(viewer.MoveSpeed, 16);
  a->SetCurrentFix(0);
  PumpUntil([&] { return !clock.empty(); });
  viewer.MouseUp();
  TFlightWin::PauseReplayHook() = nullptr;
  TFlightWin::ReplayClockHook() = nullptr;
  ASSERT_FALSE(clock.empty());
  EXPECT_GE(clock.front(), a->Fix(0).tsec + 16);
}

}  // namespace

namespace {

TEST(TileWaitDlgTest, CompletesWhenTilesArriveAndCancelStops) {
  int available = 3;
  TTileWaitDlg complete([&] { return std::pair<int, int>{available, 5}; });
  complete.PollTimer().setInterval(20);
  QTimer::singleShot(60, [&] { available = 5; });
  EXPECT_EQ(complete.Wait(), TTileWaitDlg::trComplete);
  EXPECT_EQ(complete.Progress()->value(), 5);

  TTileWaitDlg cancel([] { return std::pair<int, int>{1, 5}; });
  QTimer::singleShot(50, [&] { cancel.findChild<QPushButton*>(QStringLiteral("Cancel"))->click(); });
  EXPECT_EQ(cancel.Wait(), TTileWaitDlg::trCancel);
  EXPECT_EQ(cancel.Progress()->maximum(), 5);
  EXPECT_EQ(cancel.Progress()->value(), 1);

  TTileWaitDlg skip([] { return std::pair<int, int>{1, 5}; });
  QTimer::singleShot(50, [&] { skip.findChild<QPushButton*>(QStringLiteral("Skip"))->click(); });
  EXPECT_EQ(skip.Wait(), TTileWaitDlg::trSkip);

  TTileWaitDlg none([] { return std::pair<int, int>{0, 0}; });
  EXPECT_EQ(none.Wait(), TTileWaitDlg::trComplete);
}

}  // namespace
