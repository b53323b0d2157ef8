// Daily grids derived from the stored hourly ones: the window to the end of
// the zone group's local day, the template and the packing, the PFD sums
// from a start time, and the computations that close a download cycle.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/progress_bridge.h"
#include "weather/thrd_itf_array.h"
#include "weather/wx_container.h"
#include "weather/wx_grid.h"
#include "weather/wx_product_set.h"
#include "wx_test_util.h"

using namespace cloud;
using namespace wx_test;

namespace {

// Every cell holds value, stored as tenths (no scale).
CWxGRID Flat(int32_t provider, int32_t field, int32_t area, double valid, double value, int32_t width = 3,
             int32_t height = 2) {
  CWxGRID g = MakeGrid(provider, field, area, valid, width, height);
  g.geometry.scale = g.geometry.offset = kWxNoValue;
  for (int16_t& v : g.values) v = g.EncodeValue(value);
  return g;
}

std::vector<double> Decoded(const CWxGRID& g) {
  std::vector<double> out;
  for (int16_t v : g.values) out.push_back(g.DecodeValue(v));
  return out;
}

class WxDaily : public ::testing::Test {
 protected:
  void SetUp() override {
    wx.SetNow(At(2024, 5, 1, 10, 30), At(2024, 5, 1, 12, 30));
    ASSERT_TRUE(wx.LoadFromFile(CString(dir.File("WX.db").c_str()), false));
  }
  void Store(const CWxGRID& grid) {
    CWxGRID copy = grid;
    ASSERT_TRUE(wx.SaveGrid(&copy, 1));
  }
  // Hourly grids at offsets first..last, each cell the hour's index from first plus one.
  void Hours(int32_t provider, int32_t field, int32_t area, int32_t first, int32_t last) {
    for (int32_t t = first; t <= last; ++t) Store(Flat(provider, field, area, wx.Now() + t / 24.0, t - first + 1));
  }
  static double First(const std::unique_ptr<CWxGRID>& g) { return g ? g->DecodeValue(g->values[0]) : -1e9; }

  TempFolder dir;
  CWxContainer wx;
};

}  // namespace

TEST_F(WxDaily, TheWindowEndsWithTheLocalDayOfTheZoneGroup) {
  for (int32_t area : {0, 2, 3}) Hours(1, 13, area, 0, 23);
  Store(Flat(1, 13, 0, wx.Now() + 110 / 24.0, 7.0));
  struct Case {
    int32_t area, first;
    WxDailyMode mode;
    double expected;
  };
  const Case cases[] = {
      {3, 0, WxDailyMode::Sum, 15.0},      // parent 3 at 10:xx: hours 0..4
      {3, 0, WxDailyMode::Maximum, 5.0},
      {0, 0, WxDailyMode::Sum, 105.0},     // hours 0..13 (to 23:00 UTC)
      {2, 0, WxDailyMode::Sum, 210.0},     // parent 2: hours 0..19 (to 05:00 UTC)
      {0, 13, WxDailyMode::Sum, 14.0},     // the last hour of the day alone
      {0, 110, WxDailyMode::Sum, 0.0},     // beyond the local day: nothing combined
  };
  for (const Case& c : cases) {
    std::unique_ptr<CWxGRID> g = wx.BuildDailyGrid(1, 13, 18, c.area, c.first, c.mode);
    ASSERT_TRUE(g) << c.area << " " << c.first;
    EXPECT_EQ(Decoded(*g), std::vector<double>(6, c.expected)) << c.area << " " << c.first;
    EXPECT_EQ(g->field, 18);
    EXPECT_EQ(g->area, c.area);
    EXPECT_DOUBLE_EQ(g->valid, wx.Now() + c.first / 24.0);
  }
  EXPECT_FALSE(wx.BuildDailyGrid(1, 14, 19, 0, 0, WxDailyMode::Sum));  // no hourly grid at all
}

TEST_F(WxDaily, TheFirstGridFoundIsTheTemplate) {
  Store(MakeGrid(0, 12, 0, wx.Now() + 5 / 24.0));  // cells 1.0, 1.5, ... 3.5
  const std::unique_ptr<CWxGRID> five = wx.LoadGrid(0, 12, 0, 5);
  ASSERT_TRUE(five);
  std::unique_ptr<CWxGRID> g = wx.BuildDailyGrid(0, 12, 17, 0, 0, WxDailyMode::Sum);
  ASSERT_TRUE(g);
  const double step = 2.5 / 65536;
  const std::vector<double> cells = Decoded(*g);
  for (size_t k = 0; k < cells.size(); ++k) EXPECT_NEAR(cells[k], 1.0 + 0.5 * k, 1.01 * step) << k;
  EXPECT_EQ(g->values.front(), -32768);
  EXPECT_EQ(g->values.back(), 32767);  // the maximum, one below what the scale gives
  EXPECT_DOUBLE_EQ(g->geometry.scale, step);
  EXPECT_DOUBLE_EQ(g->geometry.offset, 1.0 + 32768 * step);
  EXPECT_DOUBLE_EQ(g->valid, wx.Now());
  EXPECT_DOUBLE_EQ(g->init, five->init);
  EXPECT_EQ(g->geometry.width, 3);
  EXPECT_EQ(g->geometry.height, 2);
  EXPECT_DOUBLE_EQ(g->geometry.west, five->geometry.west);
  EXPECT_DOUBLE_EQ(g->geometry.latStep, five->geometry.latStep);
  EXPECT_TRUE(g->unit.IsEmpty());
}

TEST_F(WxDaily, PackingAndHoursThatDoNotFit) {
  struct Case {
    const char* name;
    std::vector<CWxGRID> hours;
    WxDailyMode mode;
    double expected;
    int16_t code;  // of the first cell
  };
  const double now = wx.Now();
  CWxGRID tenths = Flat(0, 12, 0, now, 0.0);
  for (int16_t& v : tenths.values) v = 125;  // an unscaled code: 12.5
  const Case cases[] = {
      {"all cells equal: no scale, tenths", {Flat(0, 12, 0, now, 7.3)}, WxDailyMode::Sum, 7.3, 73},
      {"maximum of negatives starts at 0", {Flat(0, 12, 0, now, -3.0), Flat(0, 12, 0, now + 1 / 24.0, -1.0)},
       WxDailyMode::Maximum, 0.0, 0},
      {"an unscaled code adds its tenths", {tenths, Flat(0, 12, 0, now + 1 / 24.0, 1.0)}, WxDailyMode::Sum, 13.5, 135},
      {"another size is left out", {Flat(0, 12, 0, now, 1.0), Flat(0, 12, 0, now + 1 / 24.0, 100.0, 4, 2)},
       WxDailyMode::Sum, 1.0, 10},
      {"another size first is the template",
       {Flat(0, 12, 0, now, 100.0, 4, 2), Flat(0, 12, 0, now + 1 / 24.0, 1.0)}, WxDailyMode::Sum, 100.0, 1000},
  };
  int file = 0;
  for (const Case& c : cases) {
    // A fresh cache for each case.
    ASSERT_TRUE(wx.LoadFromFile(CString(dir.File("case" + std::to_string(++file) + ".db").c_str()), false));
    for (const CWxGRID& h : c.hours) Store(h);
    std::unique_ptr<CWxGRID> g = wx.BuildDailyGrid(0, 12, 17, 0, 0, c.mode);
    ASSERT_TRUE(g) << c.name;
    EXPECT_EQ(g->geometry.scale, 0.0) << c.name;
    EXPECT_EQ(g->values.size(), c.hours.front().values.size()) << c.name;
    EXPECT_EQ(g->values[0], c.code) << c.name;
    EXPECT_DOUBLE_EQ(First(g), c.expected) << c.name;
  }
}

TEST_F(WxDaily, PfdSumsTwentyFourHoursFromTheStart) {
  const double start = At(2024, 5, 2, 3);
  for (int i = -2; i < 30; ++i) Store(Flat(1, 13, 0, start + i / 24.0, 1.0));
  std::unique_ptr<CWxGRID> g = wx.BuildPfdSumGrid(1, 13, 18, 0, 2, start);
  ASSERT_TRUE(g);
  EXPECT_EQ(Decoded(*g), std::vector<double>(6, 24.0));
  EXPECT_DOUBLE_EQ(g->valid, start);
  EXPECT_EQ(g->field, 18);
  EXPECT_FALSE(wx.BuildPfdSumGrid(1, 13, 18, 0, 2, start + 40));
}

TEST_F(WxDaily, ProgressOfTheComputations) {
  CString errors("kept");
  RecordingProgress area, pfd, plan;
  EXPECT_TRUE(CallWithProgress(&area.base, [&](CDelegate* d) {
    CHeldRef<CDelegate> held(d);
    return wx.ComputeDailyArea(0, 0, 1, errors, d);
  }));
  EXPECT_EQ(area.Percents(HOST_STEP_COMPUTE),
            (std::vector<int64_t>{0, 7, 14, 21, 28, 35, 42, 50, 57, 64, 71, 78, 85, 92, 100}));
  EXPECT_TRUE(CallWithProgress(&pfd.base, [&](CDelegate* d) {
    CHeldRef<CDelegate> held(d);
    return wx.ComputePfd(0, 0, 1, 0, errors, d);
  }));
  EXPECT_EQ(pfd.Percents(HOST_STEP_COMPUTE), (std::vector<int64_t>{0, 4, 8, 12, 16, 20, 25, 29, 33, 37, 41, 45, 50, 54,
                                                                   58, 62, 66, 70, 75, 79, 83, 87, 91, 95, 100}));
  EXPECT_TRUE(CallWithProgress(&plan.base, [&](CDelegate* d) {
    CHeldRef<CDelegate> held(d);
    return wx.ComputePlanData(0, 0, 2, errors, d);
  }));
  EXPECT_EQ(plan.Percents(HOST_STEP_COMPUTE).size(), 25u);  // 24 hours of tomorrow, then 100
  EXPECT_EQ(std::string(errors.view()), "kept");
}

TEST_F(WxDaily, AZoneGroupClosesWithItsLastArea) {
  CString errors;
  CWxProductSet five;
  for (int32_t f : {12, 13, 14, 15, 16}) five.Add(f);
  wx.SetMinimumProductSet(five);
  const std::vector<int32_t> group = {2, 4, 6, 7, 8};
  for (int32_t area : group) {
    wx.SetServerUpdateTime(1, area, 1, At(2024, 5, 1, area));
    wx.SetStatus(WxStatusKind::Area, 1, area, 1, 0, kWxStatusLoading);
  }
  Hours(1, 12, 4, 0, 23);
  ASSERT_TRUE(wx.ComputeDailyArea(1, 4, 1, errors, nullptr));
  EXPECT_TRUE(wx.LoadGrid(1, 17, 4, 0)) << "area 4's grids are stored";
  for (int32_t area : group) {
    EXPECT_EQ(wx.GetStatus(WxStatusKind::Area, 1, area, 1), kWxStatusLoading) << area;
    EXPECT_EQ(wx.GetDownloadTime(1, area, 1, kWxGroupAreaLarge), kWxNoValue) << area;
  }
  ASSERT_TRUE(wx.ComputeDailyArea(1, 8, 1, errors, nullptr));
  for (int32_t area : group) {
    EXPECT_EQ(wx.GetStatus(WxStatusKind::Area, 1, area, 1), kWxStatusCurrent) << area;
    EXPECT_DOUBLE_EQ(wx.GetDownloadTime(1, area, 1, kWxGroupAreaLarge), At(2024, 5, 1, area)) << area;
  }
  EXPECT_EQ(wx.GetStatus(WxStatusKind::Area, 1, 3, 1), kWxStatusUnknown);  // another group

  // TopMeteo's area 2 is a group of its own; a set of 4 fields records group 1.
  CWxProductSet four;
  for (int32_t f : {12, 13, 0, 1}) four.Add(f);
  wx.SetMinimumProductSet(four);
  wx.SetServerUpdateTime(0, 2, 1, At(2024, 5, 1, 12));
  ASSERT_TRUE(wx.ComputeDailyArea(0, 2, 1, errors, nullptr));
  EXPECT_EQ(wx.GetStatus(WxStatusKind::Area, 0, 2, 1), kWxStatusCurrent);
  EXPECT_DOUBLE_EQ(wx.GetDownloadTime(0, 2, 1, kWxGroupAreaSmall), At(2024, 5, 1, 12));
  EXPECT_EQ(wx.GetDownloadTime(0, 2, 1, kWxGroupAreaLarge), kWxNoValue);
}

TEST_F(WxDaily, PfdComputationStoresADayOfSums) {
  CString errors;
  wx.SetServerUpdateTime(1, 0, 1, At(2024, 5, 1, 6));
  const double first = wx.GetNthValidTime(1, 0, 1, 0);  // local midnight of area 0
  for (int i = 0; i < 48; ++i) Store(Flat(1, 13, 0, first + i / 24.0, 2.0));
  ASSERT_TRUE(wx.ComputePfd(1, 0, 1, 0, errors, nullptr));
  for (int n = 0; n < 24; ++n) {
    std::unique_ptr<CWxGRID> g = wx.LoadGridForDt(1, 18, 0, wx.GetNthValidTime(1, 0, 1, n));
    ASSERT_TRUE(g) << n;
    EXPECT_DOUBLE_EQ(First(g), 48.0) << n;
  }
  EXPECT_EQ(wx.GetStatus(WxStatusKind::Pfd, 1, 0, 1, 0), kWxStatusCurrent);
  EXPECT_DOUBLE_EQ(wx.GetDownloadTime(1, 0, 1, kWxGroupPfdFirst), At(2024, 5, 1, 6));

  // A class SkySight does not deliver: nothing stored, the set still closes.
  ASSERT_TRUE(wx.ComputePfd(1, 0, 1, 2, errors, nullptr));
  EXPECT_FALSE(wx.LoadGridForDt(1, 20, 0, first));
  EXPECT_EQ(wx.GetStatus(WxStatusKind::Pfd, 1, 0, 1, 2), kWxStatusCurrent);
  // TopMeteo above area 2: grids may be stored, no status changes.
  ASSERT_TRUE(wx.ComputePfd(0, 3, 1, 1, errors, nullptr));
  ASSERT_TRUE(wx.ComputePlanData(0, 3, 1, errors, nullptr));
  EXPECT_EQ(wx.GetStatus(WxStatusKind::Pfd, 0, 3, 1, 1), kWxStatusUnknown);
}
