// The competition commands of the main window over a fake competition
// window: the class and day boxes, automatic evaluation and the pilot export.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QIODevice>
#include <QTemporaryDir>
#include <QToolBar>

#include "competition/contest_win.h"
#include "core/main_messages.h"
#include "core/prompt.h"
#include "core/setting.h"
#include "shell/contest_commands.h"
#include "fake_contest_window.h"
#include "shell/command_modules.h"
#include "shell/main_form.h"
#define WRITE_FAULTS_SCOPE_ONLY
#include "write_faults.h"

namespace {

// The fake competition window stands in for the real one: SetUp points both the active-window and
// open-window hooks at it and reports a window as always open. The commands therefore read and
// write its fields (Auto, Day, ViewCode, Reloads) directly.
struct MainFormContest : ::testing::Test {
  TSettingValues Settings;
  TScriptedPrompt Prompt;
  std::unique_ptr<TPromptScope> Scope;
  std::unique_ptr<TMainForm> Form;
  TFakeContest Contest;

  void SetUp() override {
    // Scope is declared before Form, so the form is destroyed first and the scripted prompt stays
    // installed for the form's whole life.
    Scope = std::make_unique<TPromptScope>(&Prompt);
    Form = std::make_unique<TMainForm>(Settings);
    Form->Commands().Contest->Hooks.Active = [this] { return &Contest; };
    Form->Commands().Contest->Hooks.OpenWindow = [this] { return &Contest; };
    Form->Commands().Contest->Hooks.IsOpen = [] { return true; };
    // Posted events are delivered here so that work the form queued while being built has run
    // before any test body starts.
    QCoreApplication::sendPostedEvents();
  }
  // This sets the box's index and then calls the change handler itself, so each call runs the
  // handler exactly once for the given item.
  void ChooseDay(int item) {
    Form->Commands().Contest->DaysBox()->setCurrentIndex(item);
    Form->Commands().Contest->DaysBoxChange();
  }
};

// With the fake's ClassList empty and no days, the days box holds only the pilot-list entry.
// Choosing it turns automatic evaluation off and switches to the pilot view.
TEST_F(MainFormContest, OneClassHidesTheClassBoxAndNoDaysOfferOnlyThePilotList) {
  Form->Commands().Contest->FillClasses();
  EXPECT_FALSE(Form->Commands().Contest->ClassBoxShown());
  ASSERT_EQ(Form->Commands().Contest->DaysBox()->count(), 1);
  EXPECT_EQ(Form->Commands().Contest->DaysBox()->itemText(0), QStringLiteral("Pilot list"));
  ChooseDay(0);
  EXPECT_FALSE(Contest.Auto);
  EXPECT_EQ(Contest.ViewCode, kContestPilotView);

  // With one name in ClassList, FillClasses shows the class box and it holds two entries.
  Contest.ClassList << QStringLiteral("Club");
  Form->Commands().Contest->FillClasses();
  EXPECT_TRUE(Form->Commands().Contest->ClassBoxShown());
  EXPECT_EQ(Form->Commands().Contest->ClassesBox()->count(), 2);
}

// Item 0 of the days box is the pilot list, so day N sits at item N+1. Contest.Day 0 selects item
// 1, and choosing item 2 sets Contest.Day to 1.
TEST_F(MainFormContest, ChoosingTheCurrentDayKeepsAutoEvaluation) {
  Contest.DayList = {{QStringLiteral("30.5.2018"), QStringLiteral("Open"), 1},
                     {QStringLiteral("31.5.2018"), QStringLiteral("Open"), 3}};
  Contest.Day = 0;
  Form->Commands().Contest->FillDays();
  EXPECT_EQ(Form->Commands().Contest->DaysBox()->currentIndex(), 1);
  // Re-choosing the day that is already current leaves automatic evaluation on and shows the map
  // view.
  ChooseDay(1);
  EXPECT_TRUE(Contest.Auto);
  EXPECT_EQ(Contest.ViewCode, kContestMapView);
  // Moving to another day turns automatic evaluation off.
  ChooseDay(2);
  EXPECT_FALSE(Contest.Auto);
  EXPECT_EQ(Contest.Day, 1);
  // A final day cannot be evaluated automatically.
  Form->Commands().Contest->UpdateContestActions();
  EXPECT_FALSE(Form->findChild<QAction*>(QStringLiteral("ActionCnAutoEval"))->isEnabled());
  // A widget for the publish action on the competition toolbar means the action was placed there.
  EXPECT_NE(Form->Toolbar(tbContest)->widgetForAction(Form->findChild<QAction*>(QStringLiteral("ActionCnPublish"))),
            nullptr);
}

TEST_F(MainFormContest, APublishReachesTheMainWindowThroughItsHooks) {
  // A newer version online: "Yes, reload" asks the main window, twice in a
  // row makes one reload.
  PostMainMessage(Form.get(), UM_RELOADCONTEST);
  PostMainMessage(Form.get(), UM_RELOADCONTEST);
  // Both posted messages are delivered in one pass, and the fake counts a single reload.
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(Contest.Reloads, 1);
  // The global publish hooks point at this form while it lives.
  EXPECT_EQ(PublishHooks().MainWindow, Form.get());
  // An automatic publish holds the class selector while it runs.
  ASSERT_TRUE(PublishHooks().EnableClassSelector);
  PublishHooks().EnableClassSelector(false);
  EXPECT_FALSE(Form->Commands().Contest->ClassesBox()->isEnabled());
  PublishHooks().EnableClassSelector(true);
  EXPECT_TRUE(Form->Commands().Contest->ClassesBox()->isEnabled());
  // Destroying the form clears the main-window pointer and the class-selector callback in the
  // global hooks.
  Form.reset();
  EXPECT_EQ(PublishHooks().MainWindow, nullptr);
  EXPECT_FALSE(PublishHooks().EnableClassSelector);
}

TEST_F(MainFormContest, ExportAddsTheExtensionAndAFailedExportKeepsTheOldFile) {
  QTemporaryDir dir;
  const QString base = dir.filePath(QStringLiteral("pilots"));
  // The file dialog is replaced: it returns a name without an extension and sets filter 2. With
  // that filter "pilots" becomes "pilots.fsdb".
  Form->Commands().Contest->AskPilotFile = [&](bool, int& filter) {
    filter = 2;
    return base;
  };
  ASSERT_TRUE(Form->Commands().Contest->ExportPilots());
  QFile fsdb(base + QStringLiteral(".fsdb"));
  ASSERT_TRUE(fsdb.open(QIODevice::ReadOnly));
  EXPECT_EQ(fsdb.readAll(), QByteArray("<FsCompetition/>"));
  fsdb.close();

  // A failing export returns false and leaves the file from the first export as it was.
  Contest.ExportFails = true;
  EXPECT_FALSE(Form->Commands().Contest->ExportPilots());
  ASSERT_TRUE(fsdb.open(QIODevice::ReadOnly));
  EXPECT_EQ(fsdb.readAll(), QByteArray("<FsCompetition/>"));
  fsdb.close();

  // A full disk while the file is finished: the old file stays whole.
  Contest.ExportFails = false;
  {
    // The fault scope reports a full disk for writes under the temporary directory until the block
    // ends. The file is only read back after the scope has closed.
    write_faults::TScope full(write_faults::TFault::DiskFull, dir.path().toStdString());
    EXPECT_FALSE(Form->Commands().Contest->ExportPilots());
  }
  ASSERT_TRUE(fsdb.open(QIODevice::ReadOnly));
  EXPECT_EQ(fsdb.readAll(), QByteArray("<FsCompetition/>"));
}

}  // namespace
