// The flight commands of the main window reach the flight window's pages,
// the parameter list and the cockpit dials.
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QDockWidget>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSplitter>
#include <QTemporaryDir>

#include "core/prompt.h"
#include "core/setting.h"
#include "flights/flight.h"
#include "flightviews/flight_win.h"
#include "flightviews/instruments.h"
#include "flightviews/param_list.h"
#include "shell/main_form.h"
#include "igc_text.h"

namespace {

}  // namespace

// The form is built with one IGC file of 120 records, which it opens in one flight window. The
// parameter list starts out visible.
TEST(MainFormFlightPages, CommandsAndCockpitAreReachable) {
  QTemporaryDir dir;
  TSettingValues settings;
  settings.FltParamVisible = true;
  TScriptedPrompt prompt;
  TPromptScope scope{&prompt};
  const QString igc = WriteIgcFile(dir.filePath("a.igc"), {.Fixes = 120, .ClimbM = 3});
  ASSERT_FALSE(igc.isEmpty());
  TMainForm form(settings, {igc});
  QCoreApplication::sendPostedEvents();
  form.show();
  ASSERT_EQ(form.mdiArea()->subWindowList().size(), 1);
  form.mdiArea()->setActiveSubWindow(form.mdiArea()->subWindowList().first());
  auto* menu = form.findChild<QMenu*>(QStringLiteral("FlightMenu"));
  ASSERT_NE(menu, nullptr);
  // Emitting aboutToShow runs the menu's update, and after it each listed flight action must be
  // enabled.
  Q_EMIT menu->aboutToShow();
  for (const char* name : {"RemoveFlight", "Synchronization", "TrackColor", "AnimationRate", "SelectActiveFlight",
                           "Selection", "ActionViewParam", "ActionViewInstruments"}) {
    auto* action = form.findChild<QAction*>(QString::fromLatin1(name));
    ASSERT_NE(action, nullptr) << name;
    EXPECT_TRUE(action->isEnabled()) << name;
  }
  auto* window = qobject_cast<TFlightWin*>(form.mdiArea()->subWindowList().first()->widget());
  ASSERT_NE(window, nullptr);

  // Flight Parameters hides and shows the list of every flight window.
  form.findChild<QAction*>(QStringLiteral("ActionViewParam"))->trigger();
  // Triggering the action turns the setting off and collapses the window's parameter pane to a
  // size of 1.
  EXPECT_FALSE(settings.FltParamVisible);
  EXPECT_EQ(window->ParamSplitter()->sizes()[1], 1);

  // A cursor move reaches the dials of the shown cockpit.
  QDockWidget* dock = form.Panel(QStringLiteral("TwCockpitPanel"));
  ASSERT_NE(dock, nullptr);
  dock->show();
  auto* panel = dock->findChild<TCockpitPanel*>();
  ASSERT_NE(panel, nullptr);
  // The altimeter image is captured before the cursor moves to record 60 and the posted events are
  // delivered. A changed image shows the shown cockpit followed the move.
  const QImage before = panel->Altimeter()->pixmap().toImage();
  window->ActiveFlight()->SetCurrentFix(60);
  QCoreApplication::sendPostedEvents();
  EXPECT_NE(panel->Altimeter()->pixmap().toImage(), before);
}

// Three files of 60, 70 and 80 records open into one window. Selected parameter rows then open a
// second window sharing the same flight objects, and the source keeps all three.
TEST(MainFormFlightPages, RowsDroppedOnTheClientAreaOpenANewWindowWithTheSelectedFlights) {
  QTemporaryDir dir;
  TSettingValues settings;
  TScriptedPrompt prompt;
  TPromptScope scope{&prompt};
  QStringList files;
  for (const char* name : {"a.igc", "b.igc", "c.igc"}) {
    QFile file(dir.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The record count grows with files.size(), giving 60, 70 and 80 for the three files.
    file.write(IgcText({.Fixes = 60 + 10 * static_cast<int>(files.size()), .ClimbM = 3}));
    files << file.fileName();
  }
  TMainForm form(settings);
  QCoreApplication::sendPostedEvents();
  form.show();
  for (const QString& path : files) ASSERT_EQ(form.OpenFlight(path), TOpenResult::Opened) << path.toStdString();
  ASSERT_EQ(form.mdiArea()->subWindowList().size(), 1);
  auto* source = qobject_cast<TFlightWin*>(form.mdiArea()->subWindowList().first()->widget());
  ASSERT_NE(source, nullptr);
  source->UpdateFlights();
  ASSERT_EQ(source->FlightCount(), 3);
  TParamListView& rows = *source->ParamList();

  // Nothing selected: no window.
  rows.clearSelection();
  // With no row selected, no window is opened and the count stays at one.
  EXPECT_EQ(form.OpenDroppedFlightRows(rows), nullptr);
  EXPECT_EQ(form.mdiArea()->subWindowList().size(), 1);

  rows.selectionModel()->select(rows.Model().index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  rows.selectionModel()->select(rows.Model().index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  // Rows 0 and 2 give a new window holding the source's first and third flights in that order.
  TFlightWin* opened = form.OpenDroppedFlightRows(rows);
  ASSERT_NE(opened, nullptr);
  ASSERT_NE(opened, source);
  EXPECT_EQ(form.mdiArea()->subWindowList().size(), 2);
  ASSERT_EQ(opened->FlightCount(), 2);
  EXPECT_EQ(opened->GetFlight(0), source->GetFlight(0));
  EXPECT_EQ(opened->GetFlight(1), source->GetFlight(2));
  EXPECT_EQ(source->FlightCount(), 3);
}
