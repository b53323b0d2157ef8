// Product status: recorded download times against the servers' runs, the
// American morning for yesterday, the area set standing in for the others,
// and download times that survive a restart.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "weather/wx_container.h"
#include "weather/wx_product_set.h"
#include "wx_test_util.h"

using namespace cloud;
using namespace wx_test;

namespace {

void SetMinimumSet(CWxContainer& wx, std::initializer_list<int32_t> fields) {
  CWxProductSet set;
  for (int32_t f : fields) set.Add(f);
  wx.SetMinimumProductSet(set);
}

class WxStatus : public ::testing::Test {
 protected:
  void SetUp() override {
    wx.SetNow(At(2024, 5, 1, 12), At(2024, 5, 1, 14));
    ASSERT_TRUE(wx.LoadFromFile(CString(dir.File("WX.db").c_str())));
    // The fixture runs at 12:00 UTC, 14:00 local, on the same day as ten and nine.
    SetMinimumSet(wx, {12, 0, 1, 13, 14});  // five fields: group 0 is the area set
  }
  TempFolder dir;
  CWxContainer wx;
  const double ten = At(2024, 5, 1, 10);
  const double nine = At(2024, 5, 1, 9);
};

}  // namespace

TEST_F(WxStatus, RecordedAgainstServerTime) {
  struct Case {
    double recorded, server;
    int32_t code;
  };
  // recorded equal to server gives 0, older gives 2, none recorded but offered gives 4, recorded
  // but nothing offered gives 1, and neither gives 9. -16384 marks "no time".
  const Case cases[] = {{ten, ten, 0}, {nine, ten, 2}, {-16384, ten, 4}, {ten, -16384, 1}, {-16384, -16384, 9}};
  int32_t area = 0;
  // Each case uses its own SkySight area, 0 to 4, so the cases do not affect one another.
  for (const Case& c : cases) {
    // One SkySight area per case, day 1 (today).
    if (c.recorded != -16384) {
      ASSERT_TRUE(wx.SetDownloadTime(1, area, 1, 0, c.recorded));
    }
    wx.SetServerUpdateTime(1, area, 1, c.server);
    ++area;
  }
  EXPECT_TRUE(wx.RefreshStatus());
  for (int32_t i = 0; i < 5; ++i) {
    EXPECT_EQ(wx.GetStatus(WxStatusKind::Area, 1, i, 1), cases[i].code) << i;
    EXPECT_EQ(wx.GetStatus(WxStatusKind::PlanData, 1, i, 1), cases[i].code) << i;
    EXPECT_EQ(wx.GetGroupStatus(1, i, 1, 0), cases[i].code) << i;
  }
}

TEST_F(WxStatus, YesterdayOnlyInTheAmericanMorning) {
  wx.SetNow(At(2024, 5, 1, 7), At(2024, 5, 1, 7));
  wx.RefreshStatus();
  // At 07:00 UTC yesterday (day 0) shows 6 for both providers and for wind.
  EXPECT_EQ(wx.GetStatus(WxStatusKind::Area, 0, 0, 0), 6);
  EXPECT_EQ(wx.GetStatus(WxStatusKind::Area, 1, 4, 0), 6);
  EXPECT_EQ(wx.GetStatus(WxStatusKind::Wind, 1, 4, 0, 3), 6);
  // At 05:00 with a SkySight server time for area 4 on day 0, that area moves to 4 while TopMeteo
  // stays at 6.
  wx.SetNow(At(2024, 5, 1, 5), At(2024, 5, 1, 5));
  wx.SetServerUpdateTime(1, 4, 0, nine);
  wx.RefreshStatus();
  EXPECT_EQ(wx.GetStatus(WxStatusKind::Area, 0, 0, 0), 6);  // Europe: never
  EXPECT_EQ(wx.GetStatus(WxStatusKind::Area, 1, 4, 0), 4);  // computed
  EXPECT_TRUE(wx.IsYesterdayOffered(8));
  EXPECT_FALSE(wx.IsYesterdayOffered(9));
}

TEST_F(WxStatus, TheAreaSetStandsInForTheOthers) {
  // PFD type 2 never stored, the area set current: 0.
  ASSERT_TRUE(wx.SetDownloadTime(0, 1, 2, 0, ten));
  wx.SetServerUpdateTime(0, 1, 2, ten);
  wx.RefreshStatus();
  // Area 1's area set was downloaded at ten and is current, so PFD type 2 and wind slot 6 report 0
  // without ever being stored.
  EXPECT_EQ(wx.GetStatus(WxStatusKind::Pfd, 0, 1, 2, 2), 0);
  EXPECT_EQ(wx.GetStatus(WxStatusKind::Wind, 0, 1, 2, 6), 0);
  wx.SetServerUpdateTime(0, 2, 2, ten);
  wx.RefreshStatus();
  EXPECT_EQ(wx.GetStatus(WxStatusKind::Pfd, 0, 2, 2, 2), 4);  // an area not stored shows what is offered

  // A set of three fields: group 1, replaced by a current group 0.
  SetMinimumSet(wx, {12, 0, 1});
  wx.SetServerUpdateTime(1, 6, 3, ten);
  ASSERT_TRUE(wx.SetDownloadTime(1, 6, 3, 0, ten));
  wx.RefreshStatus();
  EXPECT_EQ(wx.GetStatus(WxStatusKind::Area, 1, 6, 3), 0);
  EXPECT_EQ(wx.GetStatus(WxStatusKind::PlanData, 1, 6, 3), 0);
}

TEST_F(WxStatus, DisableUpdateLastsUntilTheNextRefresh) {
  wx.SetServerUpdateTime(0, 0, 1, ten);
  wx.RefreshStatus();
  EXPECT_EQ(wx.GetStatus(WxStatusKind::Area, 0, 0, 1), 4);
  wx.DisableUpdate();
  // DisableUpdate turns TopMeteo statuses to 0 until the next RefreshStatus recomputes them as 4;
  // SkySight keeps its 9.
  EXPECT_EQ(wx.GetStatus(WxStatusKind::Area, 0, 0, 1), 0);
  EXPECT_EQ(wx.GetStatus(WxStatusKind::Wind, 0, 2, 3, 1), 0);
  EXPECT_EQ(wx.GetStatus(WxStatusKind::Area, 1, 0, 1), 9);  // SkySight untouched
  wx.RefreshStatus();
  EXPECT_EQ(wx.GetStatus(WxStatusKind::Area, 0, 0, 1), 4);
}

TEST_F(WxStatus, CellsOutsideTheTables) {
  // TopMeteo area 3 is outside the tables, so it reads 9 and cannot be set. The other rejects are
  // SkySight wind slot 7, day 4 and provider 2.
  EXPECT_EQ(wx.GetStatus(WxStatusKind::Area, 0, 3, 0), 9);
  EXPECT_FALSE(wx.SetStatus(WxStatusKind::Area, 0, 3, 0, 0, 8));
  EXPECT_FALSE(wx.SetStatus(WxStatusKind::Wind, 1, 0, 0, 7, 8));
  EXPECT_FALSE(wx.SetStatus(WxStatusKind::Pfd, 1, 0, 4, 0, 8));
  EXPECT_EQ(wx.GetStatus(WxStatusKind::Wind, 1, 0, 0, 7), 9);
  EXPECT_EQ(wx.GetStatus(WxStatusKind::Pfd, 2, 0, 0, 0), 9);
  // The far corner that is accepted: SkySight area 10, day 3, wind slot 6.
  EXPECT_TRUE(wx.SetStatus(WxStatusKind::Wind, 1, 10, 3, 6, 8));
  EXPECT_EQ(wx.GetStatus(WxStatusKind::Wind, 1, 10, 3, 6), 8);
  EXPECT_EQ(wx.GetGroupStatus(0, 0, 1, 13), 9);
  EXPECT_FALSE(wx.SetDownloadTime(0, 3, 1, 0, ten));
  EXPECT_FALSE(wx.SetDownloadTime(1, 0, 1, 13, ten));
}

TEST_F(WxStatus, DownloadTimesSurviveARestart) {
  const std::string file = dir.File("WX.db");
  ASSERT_TRUE(wx.SetDownloadTime(1, 3, 2, 12, ten));
  EXPECT_EQ(wx.GetDownloadTime(1, 3, 2, 12), ten);
  // Rows the tables cannot hold are skipped, not stored out of bounds.
  const long long today = static_cast<long long>(std::trunc(wx.Now()));
  // Going by the Status table's columns, the rows are field 13, area 11, area -1 and a day five
  // days ahead; none of them fits the tables.
  ASSERT_TRUE(Sql(file, "INSERT INTO SkySightStatus VALUES(13, 3, " + std::to_string(today) + ", 1), (2, 11, " +
                            std::to_string(today) + ", 1), (2, -1, " + std::to_string(today) + ", 1), (2, 3, " +
                            std::to_string(today + 5) + ", 1);"));
  CWxContainer again;
  // A clock later on the same day, so day 2 still maps to the same stored row.
  again.SetNow(At(2024, 5, 1, 12, 30), At(2024, 5, 1, 14, 30));
  ASSERT_TRUE(again.LoadFromFile(CString(file.c_str())));
  EXPECT_NEAR(again.GetDownloadTime(1, 3, 2, 12), ten, 1e-9);
  // None of the inserted rows was loaded, so field 2 of area 3 is still unset.
  EXPECT_EQ(again.GetDownloadTime(1, 3, 2, 2), -16384.0);
}

TEST(WxStatusTables, FailedRecordsLeaveMemoryAlone) {
  CWxContainer wx;
  wx.SetNow(At(2024, 5, 1, 12), At(2024, 5, 1, 12));
  // Before LoadFromFile there is no database, so the record fails and memory keeps -16384.
  EXPECT_FALSE(wx.SetDownloadTime(0, 0, 1, 0, At(2024, 5, 1, 10)));  // no cache
  EXPECT_EQ(wx.GetDownloadTime(0, 0, 1, 0), -16384.0);

  // A file that has only the TopMeteo download-time table gets the other too.
  TempFolder dir;
  const std::string file = dir.File("WX.db");
  ASSERT_TRUE(Sql(file, "CREATE TABLE Status (product_fields INTEGER, area INTEGER, valid_day INTEGER, "
                        "download_datetime INTEGER, PRIMARY KEY(product_fields, area, valid_day));"));
  ASSERT_TRUE(wx.LoadFromFile(CString(file.c_str())));
  // Loading creates the SkySightStatus table beside the existing Status table, after which
  // SkySight records succeed.
  EXPECT_EQ(SqlText(file, "SELECT COUNT(*) FROM sqlite_master WHERE name='SkySightStatus'"), "1");
  EXPECT_TRUE(wx.SetDownloadTime(1, 0, 1, 0, At(2024, 5, 1, 10)));
}
