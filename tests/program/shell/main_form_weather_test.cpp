// The main window's side of the planning map's weather and sharing: the
// download progress of the weather products reaches every waypoints-and-tasks
// window, and the Tasks menu's "Task to SD card" follows the active one.
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTemporaryDir>

#include "core/main_messages.h"
#include "core/prompt.h"
#include "core/setting.h"
#include "mapviews/drive_transfer.h"
#include "mapviews/wp_task_win.h"
#include "mapviews/wx_panel.h"
#include "planning/route.h"
#include "planning/wp_container.h"
#include "shell/command_modules.h"
#include "shell/main_form.h"
#include "find_child.h"

namespace {

// Reports exactly the drives the test puts into Drives.
class FakeDrives final : public IDriveProvider {
 public:
  std::vector<TDrive> RemovableDrives() const override { return Drives; }
  std::vector<TDrive> Drives;
};

class MainFormWeather : public ::testing::Test {
 protected:
  // Installs the fake drive provider; TearDown restores the previous one and empties the global
  // list of planning containers.
  void SetUp() override { FPrevious = SetDriveProvider(&drives); }
  void TearDown() override {
    SetDriveProvider(FPrevious);
    WpTaskContainers() = {};
  }
  static QList<TWpTaskWin*> Windows(TMainForm& form) {
    QList<TWpTaskWin*> out;
    for (QMdiSubWindow* s : form.mdiArea()->subWindowList())
      if (auto* w = qobject_cast<TWpTaskWin*>(s->widget())) out << w;
    return out;
  }
  // Packs percent, area and level into one value, percent + area·256 + level·65536. For example,
  // 40, 3, 2 gives 131880. Only the form's own posted events are delivered.
  static void Post(TMainForm& form, TMainMessage message, int percent, int area, int level, intptr_t phase) {
    QCoreApplication::postEvent(&form, new TMainEvent(message, percent + area * 256 + level * 65536, phase));
    QCoreApplication::sendPostedEvents(&form);
  }

  TSettingValues settings;
  TScriptedPrompt prompt;
  TPromptScope scope{&prompt};
  FakeDrives drives;

 private:
  IDriveProvider* FPrevious = nullptr;
};

TEST_F(MainFormWeather, ProductProgressReachesEveryPlanningWindow) {
  TMainForm form(settings);
  QCoreApplication::sendPostedEvents();
  // Opens the form's own waypoints-and-tasks window; the second window is added by hand below.
  form.Commands().WpTask->OpenMyWpTaskWindow(2, kMapView);
  // A second window of its own: the report goes to both.
  auto* wps = new TWpContainer;
  // The path does not need to exist: the window is built on an empty container and its route
  // container.
  auto* second = new TWpTaskWin(settings, QStringLiteral("/nonexistent/second.qzp"), new TRteContainer(wps), wps);
  second->setAttribute(Qt::WA_DeleteOnClose);
  form.mdiArea()->addSubWindow(second)->show();
  const QList<TWpTaskWin*> windows = Windows(form);
  ASSERT_EQ(windows.size(), 2);

  struct Case {
    TMainMessage message;
    int percent;
    intptr_t phase;
    const char* wind;      // the wind label afterwards
    const char* distance;  // the flight-distance label afterwards
  };
  // The cases run in order, and a label keeps its text until a message of its own kind changes it.
  // That is why the wind label stays at 60% through the distance messages.
  const Case cases[] = {
      {UM_WINDPROGRESS, 40, 0, "Wind [kts] (40%)", "Pot. flight distance for"},  // the percent as it stands
      {UM_WINDPROGRESS, 40, -2, "Wind [kts] (60%)", "Pot. flight distance for"},  // third quarter
      {UM_PFDPROGRESS, 80, -4, "Wind [kts] (60%)", "Pot. flight distance for (20%)"},
      {UM_PFDPROGRESS, 80, -3, "Wind [kts] (60%)", "Pot. flight distance for (95%)"},
      {UM_PLANDATAPROGRESS, 50, -1, "Wind [kts] (60%)", "Pot. flight distance for (95%)"},  // shows nothing
      {UM_WINDPROGRESS, 100, -5, "Wind [kts]", "Pot. flight distance for (95%)"},            // done
      {UM_PFDPROGRESS, 100, -6, "Wind [kts]", "Pot. flight distance for"},                    // failed
  };
  for (const Case& c : cases) {
    // Area 3 and level 2 are the same for every case; only the message, percent and phase vary.
    Post(form, c.message, c.percent, 3, 2, c.phase);
    for (TWpTaskWin* w : windows) {
      EXPECT_EQ(Child<QLabel>(*Child<TWxPanel>(*w, "WxPanel"), "Label5")->text(), QLatin1String(c.wind)) << c.message << " " << c.phase;
      EXPECT_EQ(Child<QLabel>(*Child<TWxPanel>(*w, "WxPanel"), "Label2")->text(), QLatin1String(c.distance)) << c.message << " " << c.phase;
    }
  }
}

TEST_F(MainFormWeather, ShareTaskMenuFollowsTheActiveWindowAndItsDrives) {
  TMainForm form(settings);
  QCoreApplication::sendPostedEvents();
  form.show();  // an MDI child is active only in a shown frame
  auto* tasks = form.findChild<QMenu*>(QStringLiteral("TasksMenu"));
  auto* share = form.findChild<QMenu*>(QStringLiteral("EditShareTask"));
  ASSERT_NE(tasks, nullptr);
  ASSERT_NE(share, nullptr);
  EXPECT_EQ(share->title(), QStringLiteral("Task to SD card"));
  EXPECT_TRUE(tasks->actions().contains(share->menuAction()));

  // No planning window: empty and disabled, drives or not.
  QTemporaryDir card;
  drives.Drives = {{card.path(), QStringLiteral("CARD")}};
  // Emitting aboutToShow makes the form rebuild the share submenu, just as opening the Tasks menu
  // would.
  Q_EMIT tasks->aboutToShow();
  EXPECT_TRUE(share->actions().isEmpty());
  EXPECT_FALSE(share->menuAction()->isEnabled());

  TWpTaskWin* w = form.Commands().WpTask->OpenMyWpTaskWindow(2, kMapView);
  ASSERT_NE(w, nullptr);
  // With a planning window but no removable drive, the submenu stays empty and disabled.
  drives.Drives.clear();
  Q_EMIT tasks->aboutToShow();
  EXPECT_TRUE(share->actions().isEmpty());
  EXPECT_FALSE(share->menuAction()->isEnabled());

  drives.Drives = {{card.path(), QStringLiteral("CARD")}};
  Q_EMIT tasks->aboutToShow();
  ASSERT_EQ(share->actions().size(), 1);
  EXPECT_EQ(share->actions()[0]->text(), card.path() + QStringLiteral(" (CARD)"));
  EXPECT_TRUE(share->menuAction()->isEnabled());
  // Triggering the drive's entry writes one file into the card's Transfer folder and reports
  // success through the prompt.
  share->actions()[0]->trigger();
  EXPECT_EQ(QDir(card.filePath(QStringLiteral("Transfer"))).entryList(QDir::Files).size(), 1);
  ASSERT_FALSE(prompt.Messages.empty());
  EXPECT_EQ(prompt.Messages.back(), QStringLiteral("Task copied successfully."));

  // Closing the window disables the menu; the next opening empties it.
  form.mdiArea()->activeSubWindow()->close();
  // close() only schedules the deletion; delivering the deferred deletes destroys the window
  // before the menu is checked.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(share->menuAction()->isEnabled());
  Q_EMIT tasks->aboutToShow();
  EXPECT_TRUE(share->actions().isEmpty());
  EXPECT_FALSE(share->menuAction()->isEnabled());
}

}  // namespace
