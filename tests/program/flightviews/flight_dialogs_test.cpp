/*
 * Tests dialogs of the flight window: removing flights, synchronizing, the track colour, marker
 * selection by time, animation rate and the active flight. Each test builds a parentless
 * TFlightWin with Window and opens a dialog on it. The fixture routes prompts to a scripted prompt
 * for the test's lifetime. Checks read the window state or the settings after dialog calls such as
 * accept and reject.
 */
#include "flightviews/flight_dialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTreeWidget>
#include <cstring>

#include "core/prompt.h"
#include "core/setting.h"
#include "core/units.h"
#include "flights/flight.h"
#include "flightviews/color_scale.h"
#include "flightviews/flight_win.h"
#include "flightviews_fixtures.h"

using namespace flightviews_test;

namespace {

class FlightDialogsTest : public ::testing::Test {
 protected:
  // Adds the flights, then calls UpdateFlights once so the window state covers them before a
  // dialog opens.
  std::unique_ptr<TFlightWin> Window(const std::vector<TFlight*>& flights) {
    auto w = std::make_unique<TFlightWin>(nullptr, settings);
    w->resize(640, 480);
    for (TFlight* f : flights) w->AddFlight(f);
    w->UpdateFlights();
    return w;
  }
  TSettingValues settings;
  TScriptedPrompt prompt;
  TPromptScope scope{&prompt};
};

}  // namespace

TEST_F(FlightDialogsTest, RemoveFlightNeverRemovesTheLastOne) {
  auto a = LineFlight(10), b = LineFlight(10, 36100), c = LineFlight(10, 36200);
  auto w = Window({a.get(), b.get(), c.get()});
  TDeleteFlightDlg dialog(*w);
  EXPECT_TRUE(dialog.List()->topLevelItem(0)->isSelected());  // the first row to begin with
  // After every row is selected, removal keeps the first flight, so the window never ends with no
  // flights.
  dialog.List()->selectAll();
  dialog.RemoveSelected();
  ASSERT_EQ(w->FlightCount(), 1);
  EXPECT_EQ(w->GetFlight(0), a.get());
  EXPECT_EQ(dialog.List()->topLevelItemCount(), 1);
  dialog.List()->selectAll();
  dialog.RemoveSelected();
  EXPECT_EQ(w->FlightCount(), 1);
}

// ApplyMode updates the window at once, without accept; each mode shifts the flight by the time of
// the event it names.
TEST_F(FlightDialogsTest, SynchronizeAppliesEachModeAtOnceAlsoWithOneFlight) {
  auto f = GliderFlight();
  auto w = Window({f.get()});
  TSynhroDlg dialog(*w);
  dialog.ApplyMode(1);  // take-off
  EXPECT_EQ(w->State().SyncMode, 1);
  EXPECT_EQ(w->State().ShiftOf(f.get()), f->TakeOff().tsec);
  // Column 2 lists the shift as hh:nn:ss.
  EXPECT_EQ(dialog.List()->topLevelItem(0)->text(2), SecToTimeStr(f->TakeOff().tsec, QStringLiteral("hh:nn:ss")));
  dialog.ApplyMode(4);  // landing
  EXPECT_EQ(w->State().ShiftOf(f.get()), f->Landing().tsec);
  dialog.ApplyMode(0);
  EXPECT_EQ(w->State().ShiftOf(f.get()), 0);
  dialog.ApplyMode(2);  // no task: take-off
  EXPECT_EQ(w->State().ShiftOf(f.get()), f->TakeOff().tsec);
}

// OpenPage 1 makes the dialog take its fixed colour from DrawGraph[2], read with red in the low
// byte: 0x112233 becomes red 0x33, green 0x22, blue 0x11. A TimeInc of 1800 s shows as "30min".
TEST_F(FlightDialogsTest, TrackColorChangesNothingBeforeOk) {
  auto f = LineFlight(10);
  settings.TimeInc = 1800;
  settings.OpenPage = 1;
  settings.DrawGraph[2] = 0x112233;
  auto w = Window({f.get()});
  const int mode = w->ColorMode();
  {
    TColorDialog dialog(*w, settings);
    EXPECT_EQ(dialog.FixedColor(), QColor(0x33, 0x22, 0x11));  // the graph's curve colour
    EXPECT_EQ(dialog.TimeBox()->text(), QStringLiteral("30min"));
    dialog.SetMode(cmTime);
    dialog.TimeBox()->setText(QStringLiteral("10min"));
    dialog.SetFixedColor(Qt::green);
    dialog.reject();
  }
  EXPECT_EQ(w->ColorMode(), mode);
  EXPECT_EQ(settings.TimeInc, 1800);
  EXPECT_EQ(settings.DrawGraph[2], 0x112233);
  {
    TColorDialog dialog(*w, settings);
    dialog.SetMode(cmTime);
    dialog.TimeBox()->setText(QStringLiteral("10min"));
    dialog.SetFixedColor(QColor(0x44, 0x55, 0x66));
    dialog.accept();
  }
  EXPECT_EQ(w->ColorMode(), cmTime);
  // Accept writes the mode into the window and into StartupFltColor, stores "10min" as 600 s, and
  // packs the colour back with red in the low byte.
  EXPECT_EQ(settings.TimeInc, 600);
  EXPECT_EQ(settings.DrawGraph[2], 0x665544);
  EXPECT_EQ(settings.StartupFltColor, cmTime);
  {
    TColorDialog dialog(*w, settings);
    dialog.TimeBox()->setText(QStringLiteral("abc"));
    dialog.accept();
  }
  // Text that is not a time leaves TimeInc as it was.
  EXPECT_EQ(settings.TimeInc, 600);
  // Map first: the map's track colour.
  settings.OpenPage = 0;
  const uint32_t track = 0x0A0B0C;
  // With the map page opened first, the colour comes from the four bytes at offset 8 of
  // DrawRouteV3.
  std::memcpy(&settings.DrawRouteV3[8], &track, 4);
  TColorDialog dialog(*w, settings);
  EXPECT_EQ(dialog.FixedColor(), QColor(0x0C, 0x0B, 0x0A));
}

TEST_F(FlightDialogsTest, SelectionByTimePicksTheNearerFixAndCancelRestores) {
  // Fixes from 10:00:00 every 10 s, so fix n lies at 10:00:00 + 10n s.
  auto f = LineFlight(30, 36000, 10);  // a fix every 10 s
  f->SetMarker1(2);
  f->SetMarker2(20);
  auto w = Window({f.get()});
  TSelectionDlg dialog(*w);
  EXPECT_EQ(dialog.Marker1()->text(), SecToTimeStr(f->Fix(2).tsec, QStringLiteral("hh:nn:ss")));
  // 10:00:43 lies between fixes 4 (10:00:40) and 5: the nearer is 4.
  dialog.Marker1()->setText(QStringLiteral("10:00:43"));
  dialog.ReadBox(1);
  EXPECT_EQ(f->GetMarker1(), 4);
  EXPECT_EQ(dialog.Marker1()->text(), QStringLiteral("10:00:40"));
  // The marker's own time changes nothing.
  int changes = 0;
  // Counts only marker-change notifications.
  f->SetOnChange([&](TFlight&, int code) { changes += code == UM_MARKERSCHANGED; });
  dialog.Marker2()->setText(SecToTimeStr(f->Fix(20).tsec, QStringLiteral("hh:nn:ss")));
  dialog.ReadBox(2);
  EXPECT_EQ(changes, 0);
  dialog.Reset();
  EXPECT_EQ(f->GetMarker1(), -1);
  // Rejecting the dialog restores the markers it started with, 2 and 20, undoing both ReadBox and
  // Reset.
  dialog.reject();
  EXPECT_EQ(f->GetMarker1(), 2);
  EXPECT_EQ(f->GetMarker2(), 20);
  // Clears the callback, which captures the local counter.
  f->SetOnChange({});
}

TEST_F(FlightDialogsTest, AnimationRateAndActiveFlight) {
  TAniSpeedDialog ani(10);
  for (int v : {1, 250, 500}) {
    ani.SetSpeed(v);
    EXPECT_EQ(ani.GroupCaption(), QStringLiteral("Animation rate (%1x)").arg(v));
  }
  // Speeds above 500 are clamped to 500.
  ani.SetSpeed(900);
  EXPECT_EQ(ani.Speed(), 500);

  auto a = LineFlight(10), b = LineFlight(10, 36100);
  auto w = Window({a.get(), b.get()});
  TActiveFlightDlg dialog(*w);
  // The first flight is selected when the dialog opens; accepting with row 1 current makes it the
  // active flight.
  EXPECT_TRUE(dialog.List()->topLevelItem(0)->isSelected());
  dialog.List()->setCurrentItem(dialog.List()->topLevelItem(1));
  dialog.accept();
  EXPECT_EQ(w->ActiveIndex(), 1);
}
