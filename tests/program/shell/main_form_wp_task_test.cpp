// The waypoint and task commands of the main window: opening My Waypoints &
// Tasks, the home box and Assign Task.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTemporaryDir>

#include "core/prompt.h"
#include "core/setting.h"
#include "flightviews/flight_win.h"
#include "mapviews/wp_task_win.h"
#include "planning/route.h"
#include "planning/waypoint.h"
#include "planning/wp_container.h"
#include "shell/main_form.h"

namespace {

void AddWp(TWpContainer& wps, const char* name, double latDeg) {
  auto wp = std::make_unique<TWp>();
  wp->Name = QString::fromLatin1(name);
  wp->Lat = latDeg * 3.14159265358979 / 180;
  wp->Lon = 0.2;
  TDuplicateMode mode = dmAddAll;
  wps.AddWp(std::move(wp), mode);
}

TEST(MainFormWpTask, CtrlTWithoutCompetitionOpensMyWaypointsAndTasksOnTheTaskPage) {
  TSettingValues settings;
  TScriptedPrompt prompt;
  TPromptScope scope{&prompt};
  TMainForm form(settings);
  QCoreApplication::sendPostedEvents();
  form.show();
  auto* ctrlT = form.findChild<QAction*>(QStringLiteral("ActionEditComWpRte"));
  ASSERT_NE(ctrlT, nullptr);
  EXPECT_EQ(ctrlT->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_T));
  ctrlT->trigger();
  TWpTaskWin* w = form.ActiveWpTaskWindow();
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->IsMainFile());
  form.mdiArea()->activeSubWindow()->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(form.ActiveWpTaskWindow(), nullptr);

  form.findChild<QAction*>(QStringLiteral("ActionTbTask"))->trigger();
  w = form.ActiveWpTaskWindow();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->PageKind(), 2);
  EXPECT_EQ(w->View(), kMapView);
  EXPECT_EQ(form.mdiArea()->subWindowList().size(), 1);
}

TEST(MainFormWpTask, HomeBoxRefusesUnknownNames) {
  TSettingValues settings;
  TScriptedPrompt prompt;
  TPromptScope scope{&prompt};
  TMainForm form(settings);
  QCoreApplication::sendPostedEvents();
  form.OpenMyWpTaskWindow(1, 3);
  TWpContainer* wps = form.CommandWps();
  ASSERT_NE(wps, nullptr);
  AddWp(*wps, "Zell", 47.3);
  AddWp(*wps, "Alpha", 47.1);
  form.FillWpOriginBox();
  ASSERT_EQ(form.WpOriginBox()->count(), 2);
  EXPECT_EQ(form.WpOriginBox()->itemText(0), QStringLiteral("Alpha"));
  const TWp* before = wps->Home();
  EXPECT_FALSE(form.AcceptWpOrigin(QStringLiteral("Nowhere")));
  EXPECT_EQ(wps->Home(), before);
  EXPECT_TRUE(form.AcceptWpOrigin(QStringLiteral("Zell")));
  ASSERT_NE(wps->Home(), nullptr);
  EXPECT_EQ(wps->Home()->Name, QStringLiteral("Zell"));
}

}  // namespace
