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
#include <QDir>
#include <QFileInfo>
#include <QListWidget>
#include <QMenu>
#include <QTemporaryDir>

#include "../core/data_root.h"
#include "core/app_paths.h"
#include "core/prompt.h"
#include "core/setting.h"
#include "flightviews/flight_win.h"
#include "mapviews/list_frames.h"
#include "mapviews/wp_small_dialogs.h"
#include "mapviews/wp_task_win.h"
#include "planning/route.h"
#include "planning/waypoint.h"
#include "planning/wp_container.h"
#include "shell/command_modules.h"
#include "shell/main_form.h"
#include "find_child.h"

namespace {

void AddWp(TWpContainer& wps, const char* name, double latDeg, const char* country = "",
           uint8_t style = wsUnknown) {
  auto wp = std::make_unique<TWp>();
  wp->Name = QString::fromLatin1(name);
  wp->Country = QString::fromLatin1(country);
  wp->Style = style;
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
  // Without a competition its item stays hidden and Ctrl+T belongs to My Waypoints & Tasks.
  auto* com = form.findChild<QAction*>(QStringLiteral("ActionEditComWpRte"));
  auto* ctrlT = form.findChild<QAction*>(QStringLiteral("ActionEditWpRte"));
  ASSERT_NE(com, nullptr);
  ASSERT_NE(ctrlT, nullptr);
  EXPECT_FALSE(com->isVisible());
  EXPECT_TRUE(com->shortcut().isEmpty());
  EXPECT_EQ(ctrlT->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_T));
  ctrlT->trigger();
  TWpTaskWin* w = form.Commands().WpTask->ActiveWpTaskWindow();
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->IsMainFile());
  EXPECT_EQ(w->windowTitle(), "My Waypoints & Tasks");
  form.mdiArea()->activeSubWindow()->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(form.Commands().WpTask->ActiveWpTaskWindow(), nullptr);

  form.findChild<QAction*>(QStringLiteral("ActionTbTask"))->trigger();
  w = form.Commands().WpTask->ActiveWpTaskWindow();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->PageKind(), 2);
  EXPECT_EQ(w->View(), kMapView);
  EXPECT_EQ(form.mdiArea()->subWindowList().size(), 1);
}

// With a competition open, "Competition Waypoints & Tasks" shows and takes
// Ctrl+T, and the window over the competition's file is named after it.
TEST(MainFormWpTask, CompetitionWaypointsAndTasksIsNamedAfterTheCompetition) {
  TSettingValues settings;
  TScriptedPrompt prompt;
  TPromptScope scope{&prompt};
  TMainForm form(settings);
  QCoreApplication::sendPostedEvents();
  form.show();
  TWpContainer wps;
  TRteContainer rtes(&wps);
  WpTaskContainers().ContestWps = &wps;
  WpTaskContainers().ContestRtes = &rtes;
  form.Commands().Contest->Hooks.IsOpen = [] { return true; };
  form.Commands().Contest->Hooks.OpenWpTaskWindow = [&](int, int) {
    auto* window = new TWpTaskWin(settings, QString(), &rtes, &wps);
    window->setAttribute(Qt::WA_DeleteOnClose);
    form.mdiArea()->addSubWindow(window)->show();
  };
  // The menu brings its items up to date as it opens.
  QMetaObject::invokeMethod(form.findChild<QMenu*>(QStringLiteral("WaypointsMenu")), "aboutToShow");
  auto* com = form.findChild<QAction*>(QStringLiteral("ActionEditComWpRte"));
  auto* mine = form.findChild<QAction*>(QStringLiteral("ActionEditWpRte"));
  EXPECT_TRUE(com->isVisible());
  EXPECT_FALSE(mine->isVisible());
  EXPECT_EQ(com->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_T));
  EXPECT_TRUE(mine->shortcut().isEmpty());
  com->trigger();
  TWpTaskWin* w = form.Commands().WpTask->ActiveWpTaskWindow();
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->IsCompetitionFile());
  EXPECT_EQ(w->windowTitle(), "Competition Waypoints & Tasks");
  form.Commands().File->CloseAllCommand();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  form.Commands().Contest->Hooks.IsOpen = nullptr;
  WpTaskContainers().ContestWps = nullptr;
  WpTaskContainers().ContestRtes = nullptr;
}

TEST(MainFormWpTask, HomeBoxRefusesUnknownNames) {
  TSettingValues settings;
  TScriptedPrompt prompt;
  TPromptScope scope{&prompt};
  TMainForm form(settings);
  QCoreApplication::sendPostedEvents();
  form.Commands().WpTask->OpenMyWpTaskWindow(1, 3);
  TWpContainer* wps = form.Commands().WpTask->CommandWps();
  ASSERT_NE(wps, nullptr);
  AddWp(*wps, "Zell", 47.3);
  AddWp(*wps, "Alpha", 47.1);
  form.Commands().WpTask->FillWpOriginBox();
  ASSERT_EQ(form.Commands().WpTask->WpOriginBox()->count(), 2);
  EXPECT_EQ(form.Commands().WpTask->WpOriginBox()->itemText(0), QStringLiteral("Alpha"));
  const TWp* before = wps->Home();
  EXPECT_FALSE(form.Commands().WpTask->AcceptWpOrigin(QStringLiteral("Nowhere")));
  EXPECT_EQ(wps->Home(), before);
  EXPECT_TRUE(form.Commands().WpTask->AcceptWpOrigin(QStringLiteral("Zell")));
  ASSERT_NE(wps->Home(), nullptr);
  EXPECT_EQ(wps->Home()->Name, QStringLiteral("Zell"));
}

// The wizard reads the airports file in add mode, keeping only what its
// choices let through, and reports the count even when nothing came; the
// active waypoints window then lists what was added.
TEST(MainFormWpTask, WaypointWizardReportsTheImportedCountAndListsThePoints) {
  TTestDataRoot root;
  const auto writeAirports = [] {
    TWpContainer airports;
    AddWp(airports, "Alpha", 47.1, "DE", wsAirportGrass);
    AddWp(airports, "Bravo", 47.2, "DE", wsGliderSite);
    AddWp(airports, "Mast", 47.3, "DE", wsSender);  // a style the wizard leaves out
    AddWp(airports, "Zulu", 47.4, "FR", wsAirportSolid);
    QDir().mkpath(QFileInfo(GetAirportsFilePath()).absolutePath());
    airports.SaveToFile(GetAirportsFilePath(), wfkQzp, false, false);
  };
  TSettingValues settings;
  TScriptedPrompt prompt;
  TPromptScope scope{&prompt};
  TMainForm form(settings);
  QCoreApplication::sendPostedEvents();
  form.show();
  form.Commands().WpTask->OpenMyWpTaskWindow(0, 0);
  TWpTaskWin* w = form.Commands().WpTask->ActiveWpTaskWindow();
  ASSERT_NE(w, nullptr);
  QString country;
  int shown = -1;
  form.Commands().WpTask->ExecWpWizard = [&](TWpWizard& wizard) {
    shown = wizard.isVisible() ? 1 : 0;
    wizard.SelectCountries(false);
    for (int i = 0; i < Child<QListWidget>(wizard, "CheckCountry")->count(); ++i)
      if (Child<QListWidget>(wizard, "CheckCountry")->item(i)->text().startsWith(country + u' '))
        Child<QListWidget>(wizard, "CheckCountry")->item(i)->setCheckState(Qt::Checked);
    return int(QDialog::Accepted);
  };

  // No airports file yet: said so, and the container takes no filter along.
  country = QStringLiteral("DE");
  EXPECT_EQ(form.Commands().WpTask->RunWaypointWizard(), -1);
  EXPECT_EQ(shown, 0);
  ASSERT_EQ(prompt.Messages.size(), 1u);
  EXPECT_TRUE(prompt.Messages.back().endsWith(QStringLiteral("airports.qzp not found!")));
  EXPECT_FALSE(form.Commands().WpTask->CommandWps()->FilterOnAdd);

  writeAirports();
  country = QStringLiteral("AT");
  EXPECT_EQ(form.Commands().WpTask->RunWaypointWizard(), 0);
  ASSERT_EQ(prompt.Messages.size(), 2u);
  EXPECT_EQ(prompt.Messages.back(), QStringLiteral("Waypoint import completed.\r0 points imported."));
  EXPECT_EQ(form.Commands().WpTask->CommandWps()->Count(), 0);

  country = QStringLiteral("DE");
  EXPECT_EQ(form.Commands().WpTask->RunWaypointWizard(), 2);
  EXPECT_EQ(prompt.Messages.back(), QStringLiteral("Waypoint import completed.\r2 points imported."));
  EXPECT_EQ(Child<TFrameWpList>(*w, "FrmWpList")->lv->ItemCount(), 2);
  EXPECT_EQ(form.Commands().WpTask->ActiveWpTaskWindow(), w);
  // The container leaves import mode: a point of another country now comes in.
  AddWp(*form.Commands().WpTask->CommandWps(), "Yankee", 46.0, "FR", wsAirportSolid);
  EXPECT_EQ(form.Commands().WpTask->CommandWps()->Count(), 3);

  // Cancelled: nothing read, nothing told.
  form.Commands().WpTask->ExecWpWizard = [](TWpWizard&) { return int(QDialog::Rejected); };
  EXPECT_EQ(form.Commands().WpTask->RunWaypointWizard(), -1);
  EXPECT_EQ(prompt.Messages.size(), 3u);
}

}  // namespace
