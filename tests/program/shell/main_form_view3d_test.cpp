// The main window's side of the flight windows' 3D pages: the replay state
// that fades the tracks, the pause of a both-buttons press, the clock that
// follows a drag replay and the satellite tiles the ground waits for.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTemporaryDir>

#include "core/geo_rect.h"
#include "core/prompt.h"
#include "core/setting.h"
#include "flights/flight.h"
#include "flightviews/flight_win.h"
#include "shell/ani_clock.h"
#include "shell/command_modules.h"
#include "shell/main_form.h"
#include "igc_text.h"

namespace {

struct MainFormView3d : ::testing::Test {
  QTemporaryDir Dir;
  TSettingValues Settings;
  TScriptedPrompt Prompt;
  std::unique_ptr<TPromptScope> Scope;
  std::unique_ptr<TMainForm> Form;
  TFlightWin* Window = nullptr;

  void SetUp() override {
    Scope = std::make_unique<TPromptScope>(&Prompt);
    const QString igc = WriteIgcFile(Dir.filePath("a.igc"), {.Fixes = 120, .ClimbM = 3});
    ASSERT_FALSE(igc.isEmpty());
    Settings.SatelliteTileHost.clear();  // nothing is fetched
    Form = std::make_unique<TMainForm>(Settings, QStringList{igc});
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(Form->mdiArea()->subWindowList().size(), 1);
    Window = qobject_cast<TFlightWin*>(Form->mdiArea()->subWindowList().first()->widget());
    ASSERT_NE(Window, nullptr);
  }
  void TearDown() override {
    Form.reset();
    Scope.reset();
  }
};

TEST_F(MainFormView3d, ReplayStatePauseAndClockReachTheThreeDPage) {
  ASSERT_TRUE(TFlightWin::Replay3dHook());
  ASSERT_TRUE(TFlightWin::PauseReplayHook());
  ASSERT_TRUE(TFlightWin::ReplayClockHook());
  EXPECT_FALSE(TFlightWin::Replay3dHook()());
  Form->Commands().Replay->SetAniMode(kAniPlay);
  ASSERT_EQ(Form->Commands().Replay->AniClock().Mode(), kAniPlay);
  EXPECT_TRUE(TFlightWin::Replay3dHook()());
  // Both buttons on the 3D page pause the replay.
  TFlightWin::PauseReplayHook()();
  EXPECT_EQ(Form->Commands().Replay->AniClock().Mode(), kAniPause);
  EXPECT_TRUE(TFlightWin::Replay3dHook()());
  // A drag replay of the animated window moves the clock to its flight's time.
  TFlight& flight = *Window->State().Flights.at(0);
  flight.SetCurrentFix(50);
  TFlightWin::ReplayClockHook()(*Window, flight);
  EXPECT_DOUBLE_EQ(Form->Commands().Replay->AniClock().Clock(), flight.Fix(50).tsec - Window->State().ShiftOf(&flight));
  Form->Commands().Replay->SetAniMode(kAniStop);
  EXPECT_FALSE(TFlightWin::Replay3dHook()());
  // Stopped, a drag leaves the clock alone.
  const double clock = Form->Commands().Replay->AniClock().Clock();
  flight.SetCurrentFix(80);
  TFlightWin::ReplayClockHook()(*Window, flight);
  EXPECT_EQ(Form->Commands().Replay->AniClock().Clock(), clock);
}

TEST_F(MainFormView3d, GroundTilesAreCountedOverTheTileContainer) {
  ASSERT_TRUE(TFlightWin::TileCountHook());
  constexpr double kDeg = 3.14159265358979323846 / 180;
  // About 0.1° at 2 m a pixel: many tiles are needed, none is there yet.
  const TLoLaRect box = LoLaRect(float(11.0 * kDeg), float(47.1 * kDeg), float(11.1 * kDeg), float(47.0 * kDeg));
  const double radPerPixel = 2.0 / 6370775.0;
  const auto [there, needed] = TFlightWin::TileCountHook()(box, radPerPixel);
  EXPECT_GT(needed, 4);
  EXPECT_LT(needed, 10000);
  EXPECT_EQ(there, 0);
  // A coarser ground needs fewer tiles.
  EXPECT_LT(Form->Commands().Maps->Count3dTiles(box, radPerPixel * 8).second, needed);
  EXPECT_EQ(Form->Commands().Maps->Count3dTiles(box, 0), (std::pair<int, int>{0, 0}));
  // A closed main window counts nothing.
  Form.reset();
  EXPECT_EQ(TFlightWin::TileCountHook()(box, radPerPixel), (std::pair<int, int>{0, 0}));
  EXPECT_FALSE(TFlightWin::Replay3dHook()());
}

}  // namespace
