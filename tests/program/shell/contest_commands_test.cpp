// The rules of the competition commands: what shows and is enabled, the day
// box's items and the export file name.
#include <gtest/gtest.h>

#include <QIODevice>

#include "shell/contest_commands.h"
#include "fake_contest_window.h"

namespace {

TEST(ContestCommandState, AutoEvaluateFollowsTheCurrentDaysStatus) {
  TFakeContest w;
  w.DayList = {{QStringLiteral("1.5.2018"), QStringLiteral("Day 1"), 1}, {QStringLiteral("2.5.2018"), QStringLiteral("Day 2"), 2},
               {QStringLiteral("3.5.2018"), QStringLiteral("Day 3"), 3}, {QStringLiteral("4.5.2018"), QStringLiteral("Day 4"), 4}};
  const std::pair<int, bool> cases[] = {{-1, false}, {0, true}, {1, false}, {2, false}, {3, true}};
  for (const auto& [day, enabled] : cases) {
    w.Day = day;
    EXPECT_EQ(ContestCommandState(&w).AutoEvalEnabled, enabled) << day;
  }
  EXPECT_TRUE(ContestCommandState(&w).AutoEvalChecked);
  EXPECT_FALSE(ContestCommandState(nullptr).Visible);
  EXPECT_FALSE(ContestCommandState(nullptr).EditVisible);
}

TEST(ContestCommandState, ReadOnlyWithoutOfflineModeMayOnlyPublish) {
  TFakeContest w;
  w.RO = true;
  TContestCommandState s = ContestCommandState(&w);
  EXPECT_FALSE(s.EditEnabled);
  EXPECT_TRUE(s.PublishEnabled);
  w.Offline = true;
  EXPECT_TRUE(ContestCommandState(&w).EditEnabled);
  // Without credentials and online nothing may change, nor be published.
  w = TFakeContest{};
  w.Credentials = false;
  s = ContestCommandState(&w);
  EXPECT_FALSE(s.EditEnabled);
  EXPECT_FALSE(s.PublishEnabled);
}

TEST(ContestDayItems, PilotListFirstThenTheDays) {
  TFakeContest w;
  int selected = -1;
  EXPECT_EQ(ContestDayItems(&w, selected), QStringList{QStringLiteral("Pilot list")});
  EXPECT_EQ(selected, 0);
  w.DayList = {{QStringLiteral("30.5.2018"), QStringLiteral("Open"), 1}};
  w.Day = 0;
  EXPECT_EQ(ContestDayItems(&w, selected), (QStringList{QStringLiteral("Pilot list"), QStringLiteral("30.5.2018 - Open")}));
  EXPECT_EQ(selected, 1);
}

TEST(ContestExportName, ExtensionByFilterAndFormatByExtension) {
  struct TCase {
    const char* Chosen;
    int Filter;
    const char* Name;
    bool FsXml;
  };
  const TCase cases[] = {{"/t/pilots", 2, "/t/pilots.fsdb", true},
                         {"/t/pilots", 1, "/t/pilots.csv", false},
                         {"/t/X.FSDB", 1, "/t/X.FSDB", true},
                         {"/t/list.txt", 2, "/t/list.txt", false}};
  for (const TCase& c : cases) {
    bool fsXml = !c.FsXml;
    EXPECT_EQ(ContestExportName(QString::fromLatin1(c.Chosen), c.Filter, fsXml), QString::fromLatin1(c.Name));
    EXPECT_EQ(fsXml, c.FsXml) << c.Chosen;
  }
}

}  // namespace
