// The main window's services as windows see them: without a main window
// every service answers "nothing"; an installed one is reached until it is
// taken out again.
#include "widgets/main_window.h"

#include <gtest/gtest.h>

namespace {

class TRecordingMainWindow final : public IMainWindow {
 public:
  std::vector<int> Posted;
  QString Status;
  void Post(TMainMessage message, intptr_t, intptr_t) override { Posted.push_back(message); }
  void ShowStatus(const QString& text) override { Status = text; }
};

TEST(MainWindow, WithoutOneEveryServiceAnswersNothing) {
  IMainWindow& none = MainWindow();
  EXPECT_EQ(none.Window(), nullptr);
  EXPECT_EQ(none.mdiArea(), nullptr);
  EXPECT_EQ(none.ActiveChild(), nullptr);
  EXPECT_EQ(none.StatusBar(), nullptr);
  EXPECT_EQ(none.Prompt(), nullptr);
  EXPECT_EQ(none.Settings(), nullptr);
  EXPECT_EQ(none.SettingsStore(), nullptr);
  EXPECT_EQ(none.Waypoints(), nullptr);
  EXPECT_EQ(none.Routes(), nullptr);
  EXPECT_EQ(none.AirspaceContainer(), nullptr);
  EXPECT_EQ(none.Flights(), nullptr);
  EXPECT_EQ(none.PolarList(), nullptr);
  EXPECT_EQ(none.Winds(), nullptr);
  EXPECT_FALSE(none.OpenFileList({QStringLiteral("/nowhere/x.igc")}, true));
  // Posting, status texts and notices go nowhere, and nothing breaks.
  none.Post(UM_REFRESHMAPS);
  none.ShowStatus(QStringLiteral("text"));
  bool clicked = false;
  none.Notify(QStringLiteral("header"), QStringLiteral("text"), 0, [&clicked] { clicked = true; });
  EXPECT_FALSE(clicked);
}

TEST(MainWindow, TheInstalledWindowIsReachedUntilItIsTakenOut) {
  TRecordingMainWindow main;
  IMainWindow* before = SetMainWindow(&main);
  EXPECT_EQ(before, nullptr);
  MainWindow().Post(UM_REFRESHGRAPHS);
  MainWindow().ShowStatus(QStringLiteral("Ready"));
  EXPECT_EQ(main.Posted, std::vector<int>{UM_REFRESHGRAPHS});
  EXPECT_EQ(main.Status, QStringLiteral("Ready"));
  EXPECT_EQ(SetMainWindow(nullptr), &main);
  MainWindow().Post(UM_REFRESHMAPS);
  EXPECT_EQ(main.Posted.size(), 1u);
}

}  // namespace
