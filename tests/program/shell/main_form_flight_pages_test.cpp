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
#include "shell/main_form.h"

namespace {

QByteArray IgcText(int fixes) {
  QByteArray text = "AXXX001\r\nHFDTE150623\r\n";
  for (int i = 0; i < fixes; ++i)
    text += QString::asprintf("B12%02d%02d47%05dN011%05dEA%05d%05d\r\n", i / 60, i % 60, i * 10, i * 10, 1000 + i * 3,
                              1000 + i * 3)
                .toLatin1();
  return text;
}

}  // namespace

TEST(MainFormFlightPages, CommandsAndCockpitAreReachable) {
  QTemporaryDir dir;
  TSettingValues settings;
  settings.FltParamVisible = true;
  TScriptedPrompt prompt;
  TPromptScope scope{&prompt};
  QFile file(dir.filePath("a.igc"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(IgcText(120));
  file.close();
  TMainForm form(settings, {file.fileName()});
  QCoreApplication::sendPostedEvents();
  form.show();
  ASSERT_EQ(form.mdiArea()->subWindowList().size(), 1);
  form.mdiArea()->setActiveSubWindow(form.mdiArea()->subWindowList().first());
  auto* menu = form.findChild<QMenu*>(QStringLiteral("FlightMenu"));
  ASSERT_NE(menu, nullptr);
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
  EXPECT_FALSE(settings.FltParamVisible);
  EXPECT_EQ(window->ParamSplitter()->sizes()[1], 1);

  // A cursor move reaches the dials of the shown cockpit.
  QDockWidget* dock = form.Panel(QStringLiteral("Cockpit"));
  ASSERT_NE(dock, nullptr);
  dock->show();
  auto* panel = dock->findChild<TCockpitPanel*>();
  ASSERT_NE(panel, nullptr);
  const QImage before = panel->Altimeter()->pixmap().toImage();
  window->ActiveFlight()->SetCurrentFix(60);
  QCoreApplication::sendPostedEvents();
  EXPECT_NE(panel->Altimeter()->pixmap().toImage(), before);
}
