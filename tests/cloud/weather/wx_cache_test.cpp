// The weather container's clock and grid cache: the file's schema, the
// clock, expiry with its watchdog, storing and loading grids, hour keys,
// the cache's date range and the SkySight rectangles.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "log_folder.h"
#include "weather/wx_container.h"
#include "weather/wx_grid.h"
#include "weather/wx_product_set.h"
#include "wx_test_util.h"

using namespace cloud;
using namespace wx_test;

namespace {

// The exact statements sqlite_master must hold. They are compared as text, so any change of
// spacing or column order in the container's CREATE statements fails the tests.
const char* const kSchema[] = {
    "CREATE TABLE Grid (product_field INTEGER, area INTEGER, valid INTEGER, init INTEGER, data BLOB, arrdata BLOB, "
    "PRIMARY KEY(product_field, area, valid))",
    "CREATE TABLE SkySightGrid (product_field INTEGER, area INTEGER, valid INTEGER, init INTEGER, data BLOB, arrdata "
    "BLOB, PRIMARY KEY(product_field, area, valid))",
    "CREATE TABLE Status (product_fields INTEGER, area INTEGER, valid_day INTEGER, download_datetime INTEGER, "
    "PRIMARY KEY(product_fields, area, valid_day))",
    "CREATE TABLE SkySightStatus (product_fields INTEGER, area INTEGER, valid_day INTEGER, download_datetime INTEGER, "
    "PRIMARY KEY(product_fields, area, valid_day))",
};

// Counts the rows of the given table and condition and returns the number as text.
std::string Count(const std::string& file, const std::string& where) { return SqlText(file, "SELECT COUNT(*) FROM " + where); }

// Every status cell of both providers.
bool AllStatuses(const CWxContainer& wx, int32_t code) {
  // Checks days 0 to 3, wind levels 1 to 6 and PFD types 0 to 3 for every area of providers 0 and
  // 1. The tests pass 9, the code every status holds after a failed load.
  for (int32_t p = 0; p < 2; ++p)
    for (int32_t a = 0; a < CWxContainer::AreaCount(p); ++a)
      for (int32_t d = 0; d < 4; ++d) {
        if (wx.GetStatus(WxStatusKind::Area, p, a, d) != code || wx.GetStatus(WxStatusKind::PlanData, p, a, d) != code)
          return false;
        for (int32_t l = 1; l < 7; ++l)
          if (wx.GetStatus(WxStatusKind::Wind, p, a, d, l) != code) return false;
        for (int32_t t = 0; t < 4; ++t)
          if (wx.GetStatus(WxStatusKind::Pfd, p, a, d, t) != code) return false;
      }
  return true;
}

}  // namespace

TEST(WxCache, ANewFileHoldsExactlyTheFourTables) {
  TempFolder dir;
  const std::string file = dir.File("WX.db");
  CWxContainer wx;
  // The clock is set before loading because the load expires rows against it.
  wx.SetNow(At(2024, 5, 1, 10), At(2024, 5, 1, 12));
  ASSERT_TRUE(wx.CreateBlankDatabase(CString(file.c_str())));
  EXPECT_EQ(Count(file, "sqlite_master WHERE type='table'"), "2");  // download-time tables come with the load
  ASSERT_TRUE(wx.LoadFromFile(CString(file.c_str())));
  std::set<std::string> expected(std::begin(kSchema), std::end(kSchema));
  std::set<std::string> stored;
  for (const char* table : {"Grid", "SkySightGrid", "Status", "SkySightStatus"})
    stored.insert(SqlText(file, std::string("SELECT sql FROM sqlite_master WHERE name='") + table + "'"));
  EXPECT_EQ(stored, expected);
  EXPECT_EQ(Count(file, "sqlite_master WHERE type='table'"), "4");

  // The same through the sqlite3 tool, as a user would look.
  if (FILE* pipe = ::popen(("sqlite3 '" + file + "' .schema 2>/dev/null").c_str(), "r")) {
    std::string out;
    char buffer[512];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    // A failed start or a non-zero exit, as when the tool is missing, skips the comparison without
    // failing.
    if (::pclose(pipe) == 0) {
      std::set<std::string> lines;
      std::istringstream in(out);
      for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.insert(line);
      std::set<std::string> withSemicolons;
      // The .schema command prints each statement followed by a semicolon.
      for (const std::string& s : expected) withSemicolons.insert(s + ";");
      EXPECT_EQ(lines, withSemicolons);
    }
  }
  // The cache folder is the folder of the loaded file.
  EXPECT_EQ(std::string(wx.GetCacheFolder().view()), dir.Path());
  // With no status rows, every download time reads as -16384.0.
  for (int32_t d = 0; d < 4; ++d) EXPECT_EQ(wx.GetDownloadTime(1, 10, d, 12), -16384.0);
}

TEST(WxCache, LoadingCreatesAMissingFileAndRefusesOneItCannotOpen) {
  TempFolder dir;
  CWxContainer wx;
  const std::string file = dir.File("new.db");
  // A missing file is created and given all four tables.
  EXPECT_TRUE(wx.LoadFromFile(CString(file.c_str())));
  EXPECT_EQ(Count(file, "sqlite_master WHERE type='table'"), "4");

  CWxContainer other;
  other.SetNow(At(2024, 5, 1, 10), At(2024, 5, 1, 10));
  // A path under folders that do not exist cannot be opened, so the load fails and every status
  // stays at 9.
  EXPECT_FALSE(other.LoadFromFile(CString((dir.File("no/such/folder/WX.db")).c_str())));
  EXPECT_TRUE(AllStatuses(other, 9));
  CWxGRID g = MakeGrid(0, 2, 0, other.Now());
  EXPECT_FALSE(other.SaveGrid(&g, 1));  // no connection: nothing is stored
  EXPECT_EQ(other.LoadGrid(0, 2, 0, 0), nullptr);
}

TEST(WxCache, TheClockStartsAtTheUtcHour) {
  CWxContainer wx;
  // Before SetNow the clock holds -16384.0 and the span is 84 hours.
  EXPECT_EQ(wx.Now(), -16384.0);
  EXPECT_EQ(wx.GetHourSpan(), 84);
  // Both times are cut to the hour, so 12:34 becomes 12:00. The offset is the local hour minus the
  // UTC hour: 14 - 12 = 2.
  wx.SetNow(At(2024, 5, 1, 12, 34), At(2024, 5, 1, 14, 34));
  EXPECT_NEAR(wx.Now(), At(2024, 5, 1, 12), 1e-9);
  EXPECT_EQ(wx.GetUtcOffset(), 2);
  EXPECT_EQ(wx.GetHourSpan(), 57);
  EXPECT_NEAR(wx.LocalNow(), At(2024, 5, 1, 14), 1e-9);
  // Across midnight the offset still comes out right: 22:59 the day before against 03:59 gives -5.
  wx.SetNow(At(2024, 5, 1, 3, 59), At(2024, 4, 30, 22, 59));  // west of Greenwich
  EXPECT_EQ(wx.GetUtcOffset(), -5);
  EXPECT_EQ(wx.GetHourSpan(), 49);

  // The rejection is checked by reading the log back through TestLogFolder.
  TestLogFolder logs;
  const double before = wx.Now();
  // A NaN UTC time and a local time of 1e300 are each rejected.
  wx.SetNow(NAN, At(2024, 5, 1, 1));
  wx.SetNow(At(2024, 5, 1, 1), 1e300);
  EXPECT_EQ(wx.Now(), before);  // impossible times change nothing
  EXPECT_NE(logs.Read("wx.log").find("SetNow: rejected"), std::string::npos);
}

TEST(WxCache, ExpiryKeepsTheCurrentHourAndYesterday) {
  TempFolder dir;
  const std::string file = dir.File("WX.db");
  const double now = At(2024, 5, 1, 10);
  {
    CWxContainer writer;
    writer.SetNow(now, now);
    ASSERT_TRUE(writer.LoadFromFile(CString(file.c_str()), false));
    for (int p = 0; p < 2; ++p) {
      CWxGRID early = MakeGrid(p, 12, 0, At(2024, 5, 1, 9));
      CWxGRID current = MakeGrid(p, 12, 0, now);
      ASSERT_TRUE(writer.SaveGrid(&early, 1));
      ASSERT_TRUE(writer.SaveGrid(&current, 1));
    }
  }
  // Status rows are keyed by this whole day number.
  const long long today = static_cast<long long>(std::trunc(now));
  // Each status table gets two rows: the day before yesterday with time 1 and yesterday with time
  // 2.
  for (const char* table : {"Status", "SkySightStatus"})
    ASSERT_TRUE(Sql(file, std::string("INSERT INTO ") + table + " VALUES(0, 0, " + std::to_string(today - 2) +
                              ", 1), (0, 0, " + std::to_string(today - 1) + ", 2);"));
  CWxContainer wx;
  // 0.01 day is about 14 minutes past 10:00, still within the same hour.
  wx.SetNow(now + 0.01, now + 0.01);
  // This load expires rows: the 9:00 grids and the rows from the day before yesterday go.
  ASSERT_TRUE(wx.LoadFromFile(CString(file.c_str())));
  for (const char* table : {"Grid", "SkySightGrid"}) {
    EXPECT_EQ(Count(file, std::string(table)), "1");
    EXPECT_EQ(Count(file, std::string(table) + " WHERE valid=" + std::to_string(CWxContainer::HourKey(now))), "1");
  }
  for (const char* table : {"Status", "SkySightStatus"}) {
    EXPECT_EQ(Count(file, std::string(table)), "1");
    EXPECT_EQ(Count(file, std::string(table) + " WHERE valid_day=" + std::to_string(today - 1)), "1");
  }
  // A download_datetime of 2 reads back as 2/24 of a day, so the column holds hours.
  EXPECT_DOUBLE_EQ(wx.GetDownloadTime(0, 0, 0, 0), 2 / 24.0);  // yesterday's row is day 0
}

TEST(WxCache, DownloadRowsOfAnyDayAreReadWithoutOverflow) {
  // A damaged cache: valid days at both ends of the integer range beside
  // today's row (offsetting them by today overflowed).
  TempFolder dir;
  const std::string file = dir.File("WX.db");
  const double now = At(2024, 5, 1, 10);
  const long long today = static_cast<long long>(std::trunc(now));
  {
    CWxContainer writer;
    writer.SetNow(now, now);
    ASSERT_TRUE(writer.LoadFromFile(CString(file.c_str()), false));
  }
  // 9223372036854775807 is the largest 64-bit integer, and its negation is one above the smallest.
  ASSERT_TRUE(Sql(file, "INSERT INTO Status VALUES(0, 0, -9223372036854775807, 5), (0, 0, 9223372036854775807, 6), "
                        "(0, 0, " + std::to_string(today) + ", 3);"));
  CWxContainer wx;
  wx.SetNow(now, now);
  // Loading with false, as the writer did, keeps the extreme rows in place, so they must be read
  // beside today's without error.
  ASSERT_TRUE(wx.LoadFromFile(CString(file.c_str()), false));
  EXPECT_DOUBLE_EQ(wx.GetDownloadTime(0, 0, 1, 0), 3 / 24.0);  // today's row is day 1
  // Day 0 is yesterday, which has no row here.
  EXPECT_EQ(wx.GetDownloadTime(0, 0, 0, 0), -16384.0);
}

TEST(WxCache, AWatchdogCutsAnExpiryOff) {
  TempFolder dir;
  const std::string file = dir.File("WX.db");
  CWxContainer wx;
  wx.SetNow(At(2024, 5, 1, 10), At(2024, 5, 1, 10));
  std::atomic<int> steps{0};
  std::atomic<bool> cutOff{false};
  // The watchdog's ten seconds pass at once; the statements start only
  // after it has cut the expiry off.
  wx.SetExpiryWait([&](int32_t step) {
    // Steps 0 to 10 are counted and return at once, and step 10 sets the cut-off. A negative step
    // spins until the cut-off is set.
    if (step == 10) cutOff.store(true);
    if (step >= 0) {
      steps.fetch_add(1);
      return;
    }
    while (!cutOff.load()) std::this_thread::yield();
  });
  EXPECT_FALSE(wx.LoadFromFile(CString(file.c_str())));
  // Steps 0 through 10 make 11 calls.
  EXPECT_EQ(steps.load(), 11);
  EXPECT_TRUE(AllStatuses(wx, 9));

  // Without the cut-off the same load succeeds; the real wait ends with the expiry.
  wx.SetExpiryWait(nullptr);
  EXPECT_TRUE(wx.LoadFromFile(CString(file.c_str())));
}

TEST(WxCache, GridsRoundTripByteExact) {
  TempFolder dir;
  const std::string file = dir.File("WX.db");
  CWxContainer wx;
  wx.SetNow(At(2024, 5, 1, 10, 20), At(2024, 5, 1, 12, 20));
  ASSERT_TRUE(wx.CreateBlankDatabase(CString(file.c_str())));
  ASSERT_TRUE(wx.LoadFromFile(CString(file.c_str())));  // replaces the in-memory connection

  // A 600 by 400 SkySight grid of field 4, area 3, at the current hour.
  CWxGRID saved = MakeGrid(1, 4, 3, wx.Now(), 600, 400);
  // -32768, the lowest 16-bit value, must survive storage unchanged.
  saved.values[12345] = -32768;
  ASSERT_TRUE(wx.SaveGrid(&saved, 1));
  EXPECT_EQ(Count(file, "SkySightGrid"), "1");  // in the file, not in the old memory database
  std::unique_ptr<CWxGRID> loaded = wx.LoadGrid(1, 4, 3, 0);
  ASSERT_NE(loaded, nullptr);
  // Geometry is compared byte for byte and values element by element.
  EXPECT_EQ(std::memcmp(&loaded->geometry, &saved.geometry, sizeof(CWxGridGeometry)), 0);
  EXPECT_EQ(loaded->values, saved.values);
  // The stored init is cut to a whole hour.
  EXPECT_DOUBLE_EQ(loaded->init * 24, std::trunc(saved.init * 24));
  EXPECT_EQ(loaded->valid, wx.Now());

  // Twice the same key: one row, the second grid.
  CWxGRID second = MakeGrid(1, 4, 3, wx.Now(), 2, 2);
  ASSERT_TRUE(wx.SaveGrid(&second, 1));
  EXPECT_EQ(Count(file, "SkySightGrid"), "1");
  EXPECT_EQ(wx.LoadGrid(1, 4, 3, 0)->geometry.width, 2);

  CWxGRID yesterday = MakeGrid(0, 12, 1, wx.Now() - 1.0);
  ASSERT_TRUE(wx.SaveGrid(&yesterday, 0));
  // The last argument is an hour offset from now, so the grid a day back is found at -24 and not
  // at -23.
  EXPECT_NE(wx.LoadGrid(0, 12, 1, -24), nullptr);
  EXPECT_EQ(wx.LoadGrid(0, 12, 1, -23), nullptr);
  // LoadGridForDt takes a date-time, and 1e-9 of a day past the hour still finds that hour's grid.
  EXPECT_NE(wx.LoadGridForDt(0, 12, 1, wx.Now() - 1.0 + 1e-9), nullptr);
  EXPECT_EQ(wx.LoadGrid(2, 12, 1, -24), nullptr);  // no such provider

  // The server's run raises the stored init.
  wx.SetServerUpdateTime(0, 2, 1, wx.Now());
  CWxGRID early = MakeGrid(0, 12, 2, wx.Now());
  ASSERT_TRUE(wx.SaveGrid(&early, 1));
  EXPECT_GT(wx.LoadGrid(0, 12, 2, 0)->init, wx.Now() - 1.5 / 24);  // not the grid's own (12 hours before)
}

TEST(WxCache, RowsOfAnotherShapeAreMissingGrids) {
  CWxContainer wx;
  wx.SetNow(At(2024, 5, 1, 10), At(2024, 5, 1, 10));
  TempFolder dir;
  const std::string file = dir.File("WX.db");
  ASSERT_TRUE(wx.LoadFromFile(CString(file.c_str()), false));
  // The rows go in under the current hour's key so that LoadGrid with offset 0 looks them up.
  const std::string key = std::to_string(CWxContainer::HourKey(wx.Now()));
  // A 71-byte block, a 73-byte block, values short of 3 x 2, values beyond
  // them, a block claiming a huge width, and NULL blobs.
  const std::string block = "X'" + std::string(48 * 2, '0') + "03000000" + "02000000" + std::string(16 * 2, '0') + "'";
  struct Row {
    int field;
    std::string data, arr;
  };
  // The good block is 48 + 4 + 4 + 16 = 72 bytes, so 71 and 73 are one short and one over. Values
  // take 2 bytes each: 12 bytes hold 3 × 2 = 6, while 10 and 14 bytes hold 5 and 7.
  const Row rows[] = {
      {1, "X'" + std::string(71 * 2, '0') + "'", "X'" + std::string(12 * 2, '0') + "'"},
      {2, "X'" + std::string(73 * 2, '0') + "'", "X'" + std::string(12 * 2, '0') + "'"},
      {3, block, "X'" + std::string(10 * 2, '0') + "'"},
      {4, block, "X'" + std::string(14 * 2, '0') + "'"},
      {5, "X'" + std::string(48 * 2, '0') + "FFFFFF7F" + "FFFFFF7F" + std::string(16 * 2, '0') + "'",
       "X'" + std::string(12 * 2, '0') + "'"},
      {6, "NULL", "NULL"},
      {7, block, "X'" + std::string(12 * 2, '0') + "'"},
  };
  for (const Row& r : rows)
    ASSERT_TRUE(Sql(file, "INSERT INTO Grid VALUES(" + std::to_string(r.field) + ", 0, " + key + ", 0, " + r.data +
                              ", " + r.arr + ");"));
  // Each malformed row reads as a missing grid.
  for (int field = 1; field <= 6; ++field) EXPECT_EQ(wx.LoadGrid(0, field, 0, 0), nullptr) << field;
  std::unique_ptr<CWxGRID> fine = wx.LoadGrid(0, 7, 0, 0);
  ASSERT_NE(fine, nullptr);
  // Twelve bytes make six values.
  EXPECT_EQ(fine->values.size(), 6u);
}

TEST(WxCache, StoredAndLookedUpHourKeysAgreeAllYear) {
  CWxContainer wx;
  // :memory: is SQLite's name for a database with no file.
  ASSERT_TRUE(wx.LoadFromFile(CString(":memory:"), false));
  const double start = Day(2024, 1, 1);
  // All 366 days of 2024 make 8784 hours. h % 30000 gives each hour its own value, since 8784 is
  // below 30000 and fits an int16.
  for (int h = 0; h < 366 * 24; ++h) {
    const double valid = start + h / 24.0;
    CWxGRID g = MakeGrid(0, 12, 0, valid, 1, 1);
    g.values[0] = static_cast<int16_t>(h % 30000);
    ASSERT_TRUE(wx.SaveGrid(&g, 1));
    // The clock moves 17 minutes past each stored hour, so the lookup must reach the same hour key
    // the save used.
    wx.SetNow(valid + 17.0 / 1440.0, valid + 17.0 / 1440.0);
    std::unique_ptr<CWxGRID> loaded = wx.LoadGrid(0, 12, 0, 0);
    ASSERT_NE(loaded, nullptr) << h;
    EXPECT_EQ(loaded->values[0], g.values[0]) << h;
    EXPECT_EQ(CWxContainer::HourKey(loaded->valid), CWxContainer::HourKey(valid)) << h;
  }
}

TEST(WxCache, DateRangeOfACacheFile) {
  TempFolder dir;
  double low = 1, high = 2;
  int32_t sync = 5;
  const std::string missing = dir.File("missing.db");
  EXPECT_FALSE(CWxContainer::GetMinMaxDate(CString(missing.c_str()), low, high, sync));  // no Grid table yet
  EXPECT_TRUE(std::filesystem::exists(missing));                                        // but the file is made
  // A false answer leaves low and sync unchanged.
  EXPECT_EQ(low, 1.0);
  EXPECT_EQ(sync, 5);

  const std::string file = dir.File("WX.db");
  CWxContainer wx;
  ASSERT_TRUE(wx.CreateBlankDatabase(CString(file.c_str())));
  EXPECT_TRUE(CWxContainer::GetMinMaxDate(CString(file.c_str()), low, high, sync));
  // A blank file has the Grid table but no rows, so sync is 0 and both dates are -16384 hours
  // expressed in days.
  EXPECT_EQ(sync, 0);
  EXPECT_DOUBLE_EQ(low, -16384 / 24.0);
  EXPECT_DOUBLE_EQ(high, -16384 / 24.0);

  ASSERT_TRUE(wx.LoadFromFile(CString(file.c_str()), false));
  // Hours 5, 30 and 12 after midnight of 1 May are saved out of order. Hour 30 is 06:00 on 2 May.
  for (int h : {5, 30, 12}) {
    CWxGRID g = MakeGrid(0, 12, 0, Day(2024, 5, 1) + h / 24.0);
    ASSERT_TRUE(wx.SaveGrid(&g, 1));
  }
  CWxGRID sky = MakeGrid(1, 12, 0, Day(2024, 6, 1));  // SkySight grids do not count
  ASSERT_TRUE(wx.SaveGrid(&sky, 1));
  EXPECT_TRUE(CWxContainer::GetMinMaxDate(CString(file.c_str()), low, high, sync));
  EXPECT_NEAR(low, Day(2024, 5, 1) + 5 / 24.0, 1e-9);
  EXPECT_NEAR(high, Day(2024, 5, 1) + 30 / 24.0, 1e-9);
}

TEST(WxCache, SkySightRectanglesFromTheCache) {
  TempFolder dir;
  CWxContainer wx;
  wx.SetNow(At(2024, 5, 1, 10), At(2024, 5, 1, 10));
  ASSERT_TRUE(wx.LoadFromFile(CString(dir.File("WX.db").c_str()), false));
  // The first member is west, as the check after the failed lookup shows.
  CWxRect rect{1, 2, 3, 4};
  // No SkySight grid of area 5 is stored yet.
  EXPECT_FALSE(wx.LoadAreaRect(5, rect));
  EXPECT_EQ(rect.west, 1.0);  // unchanged
  CWxGRID g = MakeGrid(1, 12, 5, wx.Now());
  ASSERT_TRUE(wx.SaveGrid(&g, 1));
  // Once a SkySight grid of area 5 is stored, its rectangle is read from that row.
  EXPECT_TRUE(wx.LoadAreaRect(5, rect));
  EXPECT_EQ(rect.west, 0.1);
  EXPECT_EQ(rect.north, 0.9);
  EXPECT_EQ(rect.east, 0.3);
  EXPECT_EQ(rect.south, 0.8);
}

TEST(WxCache, AreaBoxesAndProductSets) {
  CWxContainer wx;
  wx.ClearRegions();
  EXPECT_FALSE(wx.IsOnArea(0, 1, -3.1, -1.5, 3.1, 1.5));  // the whole globe: an empty box lies nowhere
  wx.AddRegion(0, 1, 50, 10, 40, 20);  // degrees: top, left, bottom, right
  const CWxRect r = wx.GetAreaRect(0, 1);
  // Degrees given to AddRegion are stored in radians.
  EXPECT_DOUBLE_EQ(r.west, 10 * kWxDegToRad);
  EXPECT_DOUBLE_EQ(r.north, 50 * kWxDegToRad);
  // A box of 15 to 16 by 45 to 46 degrees lies inside 10 to 20 by 40 to 50. The next box, at 25 to
  // 26, lies outside.
  EXPECT_TRUE(wx.IsOnArea(0, 1, 15 * kWxDegToRad, 45 * kWxDegToRad, 16 * kWxDegToRad, 46 * kWxDegToRad));
  EXPECT_FALSE(wx.IsOnArea(0, 1, 25 * kWxDegToRad, 45 * kWxDegToRad, 26 * kWxDegToRad, 46 * kWxDegToRad));
  EXPECT_FALSE(wx.IsOnArea(0, 3, -10, -10, 10, 10));  // TopMeteo has no area 3
  wx.AddRegion(0, 7, 50, 10, 40, 20);                 // ignored

  CWxProductSet set;
  // Add reports false for a field already present.
  EXPECT_TRUE(set.Add(12));
  EXPECT_FALSE(set.Add(12));
  set.Add(0);
  set.Add(1);
  set.Remove(0);
  // Remove keeps the remaining fields in the order they were added.
  EXPECT_EQ(set.Fields(), std::vector<int32_t>({12, 1}));
  wx.SetMinimumProductSet(set);
  EXPECT_EQ(wx.MinimumProductSet(), std::vector<int32_t>({12, 1}));
}
