// After a download: entry names, hours and valid times of a day, archives
// extracted in memory, entries stored into the cache, and whole download
// cycles against an https server on loopback that serves 7z archives made
// by the 7z tool (TopMeteo XML entries written here, SkySight netCDF entries
// from the committed fixture).
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "../services/service_test_util.h"
#include "core/progress_bridge.h"
#include "core/streams.h"
#include "log_folder.h"
#include "weather/thrd_itf_array.h"
#include "weather/wx_container.h"
#include "weather/wx_grid.h"
#include "weather/wx_product_set.h"
#include "wx_test_util.h"

using namespace cloud;
using namespace wx_test;
using service_test::HttpRequest;
using service_test::HttpResponse;

namespace {

constexpr const char* kPassword = "20240501Pw-7q!Zx";  // date folder 20240501

std::string S(const CString& s) { return std::string(s.view()); }

struct ListOwner {
  CStringList* list = new CStringList();
  ~ListOwner() {
    CWxContainer::ReleaseStreams(list);
    list->Release();
  }
  CStringList& operator*() const { return *list; }
};

// Rows of a grid table for one field, valid time and area.
int Rows(const std::string& db, int32_t provider, int32_t field, double valid, int32_t area = 0) {
  const std::string table = provider == 0 ? "Grid" : "SkySightGrid";
  return std::stoi(SqlText(db, "SELECT COUNT(*) FROM " + table + " WHERE product_field=" + std::to_string(field) +
                                   " AND area=" + std::to_string(area) +
                                   " AND valid=" + std::to_string(CWxContainer::HourKey(valid))));
}

// A 3 x 2 document whose cell k holds base + k.
std::string Hourly(double base) { return TopMeteoDocument(3, 2, {base, base + 1, base + 2, base + 3, base + 4, base + 5}); }

// The decoded cell k (document order) of a stored grid.
double Cell(CWxContainer& wx, int32_t provider, int32_t field, int32_t area, int32_t hourOffset, int k) {
  std::unique_ptr<CWxGRID> g = wx.LoadGrid(provider, field, area, hourOffset);
  if (!g || k >= static_cast<int>(g->values.size())) return -1e9;
  return g->DecodeValue(g->values[static_cast<size_t>(k)]);
}

}  // namespace

TEST(WxEntries, NamesTimesAndRangesAsOneTable) {
  CWxContainer wx;
  struct Name {
    int32_t provider, area, field, utcHour;
    const char* expected;
  };
  const Name names[] = {
      {0, 2, 12, 15, "9007_09.xml"}, {0, 2, 12, 3, "9007_21.xml"}, {0, 0, 12, 7, "9007_07.xml"},
      {0, 3, 12, 7, "9007_16.xml"},  // a parent-3 area
      {1, 3, 12, 20, "hwcrit_30.nc"},  // offset 10, not wrapped
      {1, 0, 13, 23, "potfd_25.nc"},   {0, 1, 2, 0, "9647_00.xml"},
  };
  wx.SetNow(At(2024, 5, 1, 10, 30), At(2024, 5, 1, 12, 30));
  for (const Name& n : names)
    EXPECT_EQ(S(wx.GetEntryName(n.provider, n.area, n.field, Day(2024, 5, 1) + n.utcHour / 24.0)), n.expected)
        << n.expected;
  EXPECT_EQ(S(CWxContainer::GetNthEntryName(1, 12, 5)), "hwcrit_05.nc");
  EXPECT_EQ(S(CWxContainer::GetNthEntryName(0, 16, 23)), "9043_23.xml");

  const double today = Day(2024, 5, 1);
  EXPECT_DOUBLE_EQ(wx.GetNthValidTime(0, 2, 1, 12), today + 0.75);
  EXPECT_DOUBLE_EQ(wx.GetNthValidTime(0, 0, 2, 3), today + 1 + 3 / 24.0);
  EXPECT_DOUBLE_EQ(wx.GetNthValidTime(1, 3, 1, 10), today);  // local 10:00 at UTC+10
  EXPECT_EQ(wx.GetNthValidTime(2, 0, 1, 0), -16384.0);

  struct Range {
    int hour, area, day, from, to;
  };
  const Range ranges[] = {
      {10, 0, 1, 0, 13},  {10, 0, 2, 14, 37}, {10, 0, 0, -34, -11}, {10, 0, 3, 38, 61},
      {3, 4, 0, 0, 20},   {3, 4, 1, 21, 44},  // the American morning: yesterday offered
      {10, 4, 1, 0, 13},
  };
  for (const Range& r : ranges) {
    wx.SetNow(At(2024, 5, 1, r.hour, 40), At(2024, 5, 1, r.hour, 40));
    int32_t from = 99, to = 99;
    wx.GetHourRange(0, r.day, r.area, from, to);
    EXPECT_EQ(from, r.from) << r.hour << " area " << r.area << " day " << r.day;
    EXPECT_EQ(to, r.to) << r.hour << " area " << r.area << " day " << r.day;
  }
}

// Both services on one https server: TopMeteo under /tm/, SkySight under
// /sky/, each archive from the server's table.
class WxCycle : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string missing = weather_archives::SevenZipMissing(); !missing.empty()) GTEST_SKIP() << missing;
    wx.SetNow(At(2024, 5, 1, 10, 30), At(2024, 5, 1, 12, 30));
    ASSERT_TRUE(wx.LoadFromFile(CString(db.c_str()), false));
    topMeteo = CHeldRef<CJTopMeteoQuery>(NewQuery(tls.Url("/tm/")));
    skySight = CHeldRef<CJTopMeteoQuery>(NewQuery(tls.Url("/sky/")));
    topMeteo->Passwords.Add("eurp-tod", kPassword);
    skySight->Passwords.Add("eurp-tod", kPassword);
    wx.SetTopMeteoQuery(topMeteo.Get());
    wx.SetSkySightQuery(skySight.Get());
    wx.SetServerUpdateTime(0, 0, 1, At(2024, 5, 1, 6));
    wx.SetServerUpdateTime(1, 0, 1, At(2024, 5, 1, 6));
  }
  void SetMinimumSet(std::initializer_list<int32_t> fields) {
    CWxProductSet set;
    for (int32_t f : fields) set.Add(f);
    wx.SetMinimumProductSet(set);
  }
  // The archive of a product, protected with the password and its name.
  void Serve(const std::string& path, const std::string& product, const ArchiveFiles& files,
             const std::string& password = kPassword) {
    const std::string bytes = MakeArchive(dir.Path(), password + product, files);
    ASSERT_FALSE(bytes.empty());
    tls.Serve(path, bytes);
  }

  TempFolder dir;
  const std::string db = dir.File("WX.db");
  service_test::RoutedTlsServer tls;
  CWxContainer wx;
  CHeldRef<CJTopMeteoQuery> topMeteo, skySight;
  ListOwner products, streams;
  CString password, errors;
  int32_t code = 0;
};

TEST_F(WxCycle, TopMeteoAreaFromDownloadToRelease) {
  SetMinimumSet({12, 13, 14, 15, 16});
  // Every product holds 24 hours; cell k of hour h is 10 h + k (+ 1000 per field above 12).
  for (int32_t field = 12; field <= 16; ++field) {
    const std::string product = S(CWxContainer::GetProductName(0, field));
    ArchiveFiles files;
    for (int h = 0; h < 24; ++h) files[S(CWxContainer::GetNthEntryName(0, field, h))] = Hourly(10.0 * h + 1000.0 * (field - 12));
    Serve("/tm/v2/eu/20240501/" + product + ".7z", product, files);
  }
  ASSERT_TRUE(wx.DownloadArea(0, products.list, 0, 1, password, code, errors, nullptr)) << S(errors);
  EXPECT_EQ(wx.GetStatus(WxStatusKind::Area, 0, 0, 1), kWxStatusLoading);

  RecordingProgress progress;
  ASSERT_TRUE(CallWithProgress(&progress.base, [&](CDelegate* d) {
    CHeldRef<CDelegate> held(d);
    return CWxContainer::ExtractProducts(products.list, password, streams.list, errors, d);
  })) << S(errors);
  EXPECT_EQ((*streams).GetSize(), 5 * 24);
  EXPECT_EQ(progress.Percents(HOST_STEP_EXTRACT), (std::vector<int64_t>{0, 20, 40, 60, 80}));

  ASSERT_TRUE(wx.SaveStreams(streams.list, 0, 0, 1, errors, nullptr)) << S(errors);
  ASSERT_TRUE(wx.ComputeDailyArea(0, 0, 1, errors, nullptr));
  EXPECT_TRUE(errors.IsEmpty());

  // Hours 0..13 (10:00 to 23:00 UTC): the five hourly and five derived fields.
  for (int32_t t = 0; t <= 13; ++t) {
    const double valid = wx.Now() + t / 24.0;
    for (int32_t field = 12; field <= 21; ++field) EXPECT_EQ(Rows(db, 0, field, valid), 1) << field << " at " << t;
  }
  EXPECT_EQ(Rows(db, 0, 12, wx.Now() + 14 / 24.0), 0);
  // 17: the maximum to the end of the UTC day; 18: the sum of PFD type 0.
  EXPECT_NEAR(Cell(wx, 0, 17, 0, 0, 3), 233.0, 0.01);
  EXPECT_NEAR(Cell(wx, 0, 18, 0, 0, 3), 1000.0 * 14 + 10.0 * (10 + 23) * 7 + 3 * 14, 0.5);
  EXPECT_NEAR(Cell(wx, 0, 18, 0, 13, 0), 1230.0, 0.01);  // the last hour alone
  EXPECT_EQ(wx.GetStatus(WxStatusKind::Area, 0, 0, 1), kWxStatusCurrent);
  EXPECT_DOUBLE_EQ(wx.GetDownloadTime(0, 0, 1, kWxGroupAreaLarge), At(2024, 5, 1, 6));
  EXPECT_EQ(SqlText(db, "SELECT download_datetime FROM Status WHERE product_fields=0 AND area=0"),
            std::to_string(CWxContainer::HourKey(At(2024, 5, 1, 6))));

  for (ListOwner* list : {&products, &streams}) {
    const int32_t lines = (**list).GetSize();
    EXPECT_TRUE(CWxContainer::ReleaseStreams(list->list));
    EXPECT_TRUE(CWxContainer::ReleaseStreams(list->list));  // nothing left: still true
    EXPECT_EQ((**list).GetSize(), lines);
    for (int32_t i = 0; i < lines; ++i) EXPECT_EQ((**list).GetObjAt(i), nullptr);
  }
  EXPECT_FALSE(CWxContainer::ReleaseStreams(nullptr));
}

TEST_F(WxCycle, SkySightAreaWithOneHourMissing) {
  SetMinimumSet({12, 13, 15});  // 15 has no SkySight product
  const std::string entry = Fixture("skysight_entry.nc");
  ASSERT_FALSE(entry.empty());
  // Local hours of area 0 (UTC+2): today's 10:00..23:00 UTC are 12..25; 15 is missing.
  for (const char* product : {"hwcrit", "potfd"}) {
    ArchiveFiles files;
    for (int h = 0; h <= 25; ++h)
      if (!(h == 15 && std::string(product) == "hwcrit")) files[S(CWxContainer::GetNthEntryName(1, product[0] == 'h' ? 12 : 13, h))] = entry;
    Serve(std::string("/sky/v1/EUROPE/20240501/") + product + ".7z", product, files);
  }
  ASSERT_TRUE(wx.DownloadArea(1, products.list, 0, 1, password, code, errors, nullptr)) << S(errors);
  EXPECT_EQ((*products).GetSize(), 2);
  ASSERT_TRUE(CWxContainer::ExtractProducts(products.list, password, streams.list, errors, nullptr)) << S(errors);

  RecordingProgress progress;
  ASSERT_TRUE(CallWithProgress(&progress.base, [&](CDelegate* d) {
    CHeldRef<CDelegate> held(d);
    return wx.SaveStreams(streams.list, 1, 0, 1, errors, d);
  })) << S(errors);
  EXPECT_TRUE(errors.IsEmpty());
  // 14 hours x 3 fields: field 15's step counts, so the report reaches 100.
  const std::vector<int64_t> saved = progress.Percents(HOST_STEP_SAVE);
  ASSERT_EQ(saved.size(), 42u);
  EXPECT_EQ(saved.front(), 2);
  EXPECT_EQ(saved.back(), 100);

  for (int32_t t = 0; t <= 13; ++t) {
    const double valid = wx.Now() + t / 24.0;
    EXPECT_EQ(Rows(db, 1, 12, valid), t == 3 ? 0 : 1) << t;
    EXPECT_EQ(Rows(db, 1, 13, valid), 1) << t;
    EXPECT_EQ(Rows(db, 1, 15, valid), 0) << t;
  }
  // The read grids set the area's rectangle.
  const CWxRect rect = wx.GetAreaRect(1, 0);
  EXPECT_DOUBLE_EQ(rect.west, 10 * kWxDegToRad);
  EXPECT_DOUBLE_EQ(rect.north, 46 * kWxDegToRad);

  ASSERT_TRUE(wx.ComputeDailyArea(1, 0, 1, errors, nullptr));
  for (int32_t t = 0; t <= 13; ++t) {
    const double valid = wx.Now() + t / 24.0;
    EXPECT_EQ(Rows(db, 1, 17, valid), 1) << t;
    EXPECT_EQ(Rows(db, 1, 18, valid), 1) << t;
    EXPECT_EQ(Rows(db, 1, 20, valid), 0) << t;  // never delivered, not an error
  }
  EXPECT_EQ(wx.GetStatus(WxStatusKind::Area, 1, 0, 1), kWxStatusCurrent);
  EXPECT_DOUBLE_EQ(wx.GetDownloadTime(1, 0, 1, kWxGroupAreaSmall), At(2024, 5, 1, 6));  // a set of 3 fields
}

TEST_F(WxCycle, AWrongPasswordStopsAtTheFirstArchive) {
  SetMinimumSet({12, 13});
  for (const char* product : {"9007", "9040"})
    Serve(std::string("/tm/v2/eu/20240501/") + product + ".7z", product, {{std::string(product) + "_10.xml", Hourly(1)}},
          "another password");
  ASSERT_TRUE(wx.DownloadArea(0, products.list, 0, 1, password, code, errors, nullptr)) << S(errors);
  TestLogFolder logs;
  CAppLog::SetLevel(4);
  EXPECT_FALSE(CWxContainer::ExtractProducts(products.list, password, streams.list, errors, nullptr));
  EXPECT_EQ(S(errors), "Extract failed for 9007");
  EXPECT_EQ((*streams).GetSize(), 0);
  const std::string log = logs.Read("wx.log");
  EXPECT_NE(log.find("ExtractProducts BEGIN: 2 products passLen=16"), std::string::npos) << log;
  EXPECT_NE(log.find("ExtractProducts[0]: Extract7Zip FAILED product=9007"), std::string::npos) << log;
  EXPECT_EQ(log.find("ExtractProducts[1]"), std::string::npos) << "the second archive is not tried";
  EXPECT_EQ(log.find("Pw-7q"), std::string::npos) << "the password never reaches the log";
}

TEST(WxExtract, EmptyEntriesAndArchivesBeyondTheBounds) {
  if (const std::string missing = weather_archives::SevenZipMissing(); !missing.empty()) GTEST_SKIP() << missing;
  TempFolder dir;
  ListOwner products, streams;
  auto add = [&](const std::string& product, const ArchiveFiles& files) {
    AddEntry(*products, product, MakeArchive(dir.Path(), std::string("pw") + product, files));
  };
  add("a", {{"a_00.xml", ""}, {"a_01.xml", "one"}});  // the empty entry is the archive's first
  add("b", {{"b_01.xml", "bee"}});
  CString errors;
  // An empty entry: its archive's later entries are left, the next archive is extracted.
  EXPECT_FALSE(CWxContainer::ExtractProducts(products.list, CString("pw"), streams.list, errors, nullptr));
  EXPECT_EQ(S(errors), "No stream for a_00.xml");
  ASSERT_EQ((*streams).GetSize(), 1);
  EXPECT_EQ(S((*streams).GetAt(0)), "b_01.xml");
  EXPECT_EQ(service_test::StreamText(static_cast<CStreamBase*>((*streams).GetObjAt(0))), "bee");

  // 8 MiB of zeros packs into a few kilobytes (with a dictionary within the
  // bound): past a 1 MiB bound it fails, having taken in no more than the bound.
  ListOwner big, out;
  AddEntry(*big, "z", MakeArchive(dir.Path(), "pwz", {{"z_00.xml", std::string(8 << 20, '\0')}}, "-mhe=on -md=1m"));
  ASSERT_LT(static_cast<CStreamBase*>((*big).GetObjAt(0))->GetSize(), 1 << 20);
  CSevenZipMem::Limits limits;
  limits.maxBytes = 1 << 20;
  EXPECT_FALSE(CWxContainer::ExtractProducts(big.list, CString("pw"), out.list, errors, nullptr, limits));
  EXPECT_EQ(S(errors), "Extract failed for z");
  EXPECT_EQ((*out).GetSize(), 0);
  // More entries than the bound.
  limits = CSevenZipMem::Limits{};
  limits.maxEntries = 1;
  EXPECT_FALSE(CWxContainer::ExtractProducts(products.list, CString("pw"), out.list, errors, nullptr, limits));
  EXPECT_EQ(S(errors), "Extract failed for a");
  // Within the bounds all is well; an empty product list too.
  EXPECT_TRUE(CWxContainer::ExtractProducts(big.list, CString("pw"), out.list, errors, nullptr));
  EXPECT_EQ(static_cast<CStreamBase*>((*out).GetObjAt(0))->GetSize(), 8 << 20);
  ListOwner none;
  EXPECT_TRUE(CWxContainer::ExtractProducts(none.list, CString("pw"), out.list, errors, nullptr));
  // A line without an archive.
  AddEntry(*none, "x", "");
  CWxContainer::ReleaseStreams(none.list);
  EXPECT_FALSE(CWxContainer::ExtractProducts(none.list, CString("pw"), out.list, errors, nullptr));
  EXPECT_EQ(S(errors), "Extract failed for x");
}

// The storing operations over entry lists made in memory.
class WxSave : public ::testing::Test {
 protected:
  void SetUp() override {
    wx.SetNow(At(2024, 5, 1, 10, 30), At(2024, 5, 1, 12, 30));
    ASSERT_TRUE(wx.LoadFromFile(CString(db.c_str()), false));
    for (int32_t p = 0; p < 2; ++p) wx.SetServerUpdateTime(p, 0, 1, At(2024, 5, 1, 6));
  }
  // TopMeteo entries of a field for today's hours 10..23 UTC (area 0).
  void TopMeteoHours(int32_t field, double base = 1.0) {
    for (int h = 10; h < 24; ++h) AddEntry(*streams, S(CWxContainer::GetNthEntryName(0, field, h)), Hourly(base + h));
  }
  // SkySight entries of a field for local hours 0..25 of area 0.
  void SkySightHours(int32_t field) {
    for (int h = 0; h <= 25; ++h) AddEntry(*streams, S(CWxContainer::GetNthEntryName(1, field, h)), entry);
  }

  TempFolder dir;
  const std::string db = dir.File("WX.db");
  const std::string entry = Fixture("skysight_entry.nc");
  CWxContainer wx;
  ListOwner streams;
  CString errors;
};

TEST_F(WxSave, WindLevels) {
  TopMeteoHours(2);
  TopMeteoHours(3);
  RecordingProgress progress;
  ASSERT_TRUE(CallWithProgress(&progress.base, [&](CDelegate* d) {
    CHeldRef<CDelegate> held(d);
    return wx.SaveWindStreams(streams.list, 0, 0, 1, 2, errors, d);
  })) << S(errors);
  EXPECT_EQ(progress.Percents(HOST_STEP_SAVE).size(), 28u);
  EXPECT_EQ(progress.Percents(HOST_STEP_SAVE).back(), 100);
  for (int32_t t = 0; t <= 13; ++t)
    for (int32_t field : {2, 3}) EXPECT_EQ(Rows(db, 0, field, wx.Now() + t / 24.0), 1) << field << " " << t;
  EXPECT_DOUBLE_EQ(wx.GetDownloadTime(0, 0, 1, 7), At(2024, 5, 1, 6));
  EXPECT_EQ(wx.GetStatus(WxStatusKind::Wind, 0, 0, 1, 2), kWxStatusCurrent);

  // SkySight level 3 stores U, V and W.
  for (int32_t field : {4, 5, 23}) SkySightHours(field);
  ASSERT_TRUE(wx.SaveWindStreams(streams.list, 1, 0, 1, 3, errors, nullptr)) << S(errors);
  for (int32_t field : {4, 5, 23}) EXPECT_EQ(Rows(db, 1, field, wx.Now() + 5 / 24.0), 1) << field;
  EXPECT_DOUBLE_EQ(wx.GetDownloadTime(1, 0, 1, 8), At(2024, 5, 1, 6));
  EXPECT_EQ(wx.GetStatus(WxStatusKind::Wind, 1, 0, 1, 3), kWxStatusCurrent);
}

TEST_F(WxSave, PfdTypesTakeTheNthEntriesAndTimes) {
  for (int n = 0; n < 24; ++n)  // the documents claim another time: the nth time holds
    AddEntry(*streams, S(CWxContainer::GetNthEntryName(0, 14, n)), TopMeteoDocument(1, 2, {1.0 * n, 2.0}, "2020010100"));
  RecordingProgress progress;
  ASSERT_TRUE(CallWithProgress(&progress.base, [&](CDelegate* d) {
    CHeldRef<CDelegate> held(d);
    return wx.SavePfdStreams(streams.list, 0, 2, 1, 1, errors, d);
  })) << S(errors);
  EXPECT_EQ(progress.Percents(HOST_STEP_SAVE), (std::vector<int64_t>{4, 8, 12, 16, 20, 25, 29, 33, 37, 41, 45, 50, 54,
                                                                     58, 62, 66, 70, 75, 79, 83, 87, 91, 95, 100}));
  for (int n = 0; n < 24; ++n) {
    std::unique_ptr<CWxGRID> g = wx.LoadGridForDt(0, 14, 2, wx.GetNthValidTime(0, 2, 1, n));
    ASSERT_TRUE(g) << n;
    EXPECT_NEAR(g->DecodeValue(g->values[0]), n, 0.01) << n;
  }
  EXPECT_EQ(wx.GetStatus(WxStatusKind::Pfd, 0, 2, 1, 1), kWxStatusUnknown);  // ComputePfd's to set

  // One entry by its index, also its valid time.
  ASSERT_TRUE(wx.SaveNthGridFromStreams(streams.list, 0, 0, 1, 14, 7, errors));
  EXPECT_EQ(Rows(db, 0, 14, wx.GetNthValidTime(0, 0, 1, 7)), 1);
  EXPECT_FALSE(wx.SaveNthGridFromStreams(streams.list, 0, 0, 1, 14, 24, errors));
  EXPECT_EQ(S(errors), "No entry found for 9041_24.xml");
}

TEST_F(WxSave, PlanningDataAndItsComputation) {
  for (int32_t field : {12, 0, 1}) TopMeteoHours(field);
  RecordingProgress progress;
  ASSERT_TRUE(CallWithProgress(&progress.base, [&](CDelegate* d) {
    CHeldRef<CDelegate> held(d);
    return wx.SavePlanDataStreams(streams.list, 0, 0, 1, errors, d);
  })) << S(errors);
  EXPECT_EQ(progress.Percents(HOST_STEP_SAVE).size(), 42u);
  for (int32_t t = 0; t <= 13; ++t)
    for (int32_t field : {12, 0, 1}) EXPECT_EQ(Rows(db, 0, field, wx.Now() + t / 24.0), 1) << field << " " << t;

  wx.SetStatus(WxStatusKind::PlanData, 0, 0, 1, 0, kWxStatusLoading);
  ASSERT_TRUE(wx.ComputePlanData(0, 0, 1, errors, nullptr));
  for (int32_t t = 0; t <= 13; ++t) EXPECT_EQ(Rows(db, 0, 17, wx.Now() + t / 24.0), 1) << t;
  EXPECT_NEAR(Cell(wx, 0, 17, 0, 0, 5), 1.0 + 23 + 5, 0.01);
  EXPECT_DOUBLE_EQ(wx.GetDownloadTime(0, 0, 1, kWxGroupPlanData), At(2024, 5, 1, 6));
  EXPECT_EQ(wx.GetStatus(WxStatusKind::PlanData, 0, 0, 1), kWxStatusCurrent);
}

TEST_F(WxSave, EveryFailureHasItsText) {
  const double at = wx.Now();
  AddEntry(*streams, "9007_10.xml", "not a grid");
  AddEntry(*streams, "hwcrit_12.nc", entry);
  (*streams).Add(CString("9647_10.xml"));  // a line without stream
  struct Case {
    int32_t provider, field;
    bool ok;
    const char* errors;
  };
  const Case cases[] = {
      {0, 12, false, "Load failed for 9007_10.xml"},
      {0, 2, false, "No stream for entry 9647_10.xml"},
      {0, 13, false, "No entry found for 9040_10.xml"},
      {1, 13, true, ""},  // SkySight: a missing hour is skipped
      {1, 12, true, ""},
  };
  for (const Case& c : cases) {
    errors = "before";
    EXPECT_EQ(wx.SaveGridFromStreams(streams.list, c.provider, 0, 1, c.field, errors, at), c.ok) << c.errors;
    EXPECT_EQ(S(errors), c.errors);
  }
  EXPECT_FALSE(wx.SaveGridFromStreams(nullptr, 0, 0, 1, 12, errors, at));
  // The first failing hour ends a whole day's storing.
  CWxProductSet set;
  set.Add(12);
  wx.SetMinimumProductSet(set);
  EXPECT_FALSE(wx.SaveStreams(streams.list, 0, 0, 1, errors, nullptr));
  EXPECT_EQ(S(errors), "Load failed for 9007_10.xml");

  // A line released before, then the same entry again: the new line counts.
  CWxContainer::ReleaseStreams(streams.list);
  AddEntry(*streams, "hwcrit_12.nc", entry);
  EXPECT_TRUE(wx.SaveGridFromStreams(streams.list, 1, 0, 1, 12, errors, at)) << S(errors);

  // Without a cache nothing can be stored.
  CWxContainer closed;
  closed.SetNow(At(2024, 5, 1, 10, 30), At(2024, 5, 1, 12, 30));
  EXPECT_FALSE(closed.SaveGridFromStreams(streams.list, 1, 0, 1, 12, errors, at));
  EXPECT_EQ(S(errors), "Save failed for hwcrit_12.nc");
}
