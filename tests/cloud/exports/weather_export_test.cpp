// The weather exports as the program sees them, through the C header only:
// status cells, the guarded clock, area boxes and groups, product sets, the
// cache file, the download forms that need no server, and the storing and
// computing forms over entry lists the program fills itself.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cloud/cloud.h"

namespace {

// Points the application log at a fresh temporary folder at level 2 for one test, and keeps the
// previous level. The destructor unsets the folder and restores the level before it deletes the
// directory.
class LogDir {
 public:
  LogDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "volantis-wxexp-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) std::abort();
    // A trailing slash is kept because Read and File join names to it directly.
    FPath = tmpl + "/";
    FLevel = Host_CAppLog_GetLevel();
    Host_CAppLog_SetLevel(2);
    Host_CAppLog_SetLogFolder(FPath.c_str());
  }
  ~LogDir() {
    Host_CAppLog_SetLogFolder("");
    Host_CAppLog_SetLevel(FLevel);
    std::filesystem::remove_all(FPath);
  }
  // If the file does not exist, Read returns an empty string.
  std::string Read(const char* name) const {
    std::ifstream in(FPath + name);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  std::string File(const char* name) const { return FPath + name; }

 private:
  std::string FPath;
  int32_t FLevel;
};

}  // namespace

TEST(WeatherExports, StatusCells) {
  HostObj wx = Host_new_CWxContainer();
  // An untouched status cell reads 9.
  EXPECT_EQ(Host_CWxContainer_Status(wx, 0, 3, 0), 9);
  // Error on a cell that was never locked changes nothing; it is still 9.
  Host_CWxContainer_Error(wx, 0, 3, 0);
  EXPECT_EQ(Host_CWxContainer_Status(wx, 0, 3, 0), 9);
  // Locking a wind cell for download sets it to 7; ErrorWind on the locked cell then sets it to 8.
  Host_CWxContainer_LockDownloadWind(wx, 1, 10, 3, 6);
  EXPECT_EQ(Host_CWxContainer_StatusWind(wx, 1, 10, 3, 6), 7);
  Host_CWxContainer_ErrorWind(wx, 1, 10, 3, 6);
  EXPECT_EQ(Host_CWxContainer_StatusWind(wx, 1, 10, 3, 6), 8);
  Host_CWxContainer_LockDownloadPfd(wx, 0, 2, 1, 3);
  EXPECT_EQ(Host_CWxContainer_StatusPfd(wx, 0, 2, 1, 3), 7);
  // Plan-data cells follow the same lock-then-error path, from 7 to 8.
  Host_CWxContainer_LockDownloadPlanData(wx, 1, 0, 0);
  Host_CWxContainer_ErrorPlanData(wx, 1, 0, 0);
  EXPECT_EQ(Host_CWxContainer_StatusPlanData(wx, 1, 0, 0), 8);
  Host_CWxContainer_ErrorPfd(wx, 1, 0, 0, 4);  // outside: nothing
  EXPECT_EQ(Host_CWxContainer_StatusPfd(wx, 1, 0, 0, 4), 9);
  // Reads outside the stored cells, with a first index of 2, or on a null container all give 9
  // instead of failing.
  EXPECT_EQ(Host_CWxContainer_Status(wx, 1, 0, 4), 9);
  EXPECT_EQ(Host_CWxContainer_StatusWind(wx, 1, 0, 1, 7), 9);
  EXPECT_EQ(Host_CWxContainer_Status(wx, 2, 0, 1), 9);
  EXPECT_EQ(Host_CWxContainer_Status(nullptr, 0, 0, 1), 9);
  // After DisableUpdate, cells that still read 9 read 0 instead.
  Host_CWxContainer_DisableUpdate(wx);
  EXPECT_EQ(Host_CWxContainer_Status(wx, 0, 2, 3), 0);
  EXPECT_EQ(Host_CWxContainer_StatusWind(wx, 0, 2, 3, 1), 0);
  Host_delete_CWxContainer(wx);
}

TEST(WeatherExports, GuardedClock) {
  LogDir logs;
  HostObj wx = Host_new_CWxContainer();
  // A null container and the small address 0x1234 are both rejected before use, and each rejection
  // is logged.
  Host_CWxContainer_SetNow(nullptr, 45000.5, 45000.5);
  Host_CWxContainer_SetNow(reinterpret_cast<HostObj>(0x1234), 45000.5, 45000.5);
  // With no container to log through, the rejections go to orphan.log in the test's log folder.
  const std::string orphan = logs.Read("orphan.log");
  size_t lines = 0;
  // The first search uses the full message, later ones the shorter prefix from one past the last
  // hit, so each logged line counts once; two calls give 2.
  for (size_t at = orphan.find("Host_CWxContainer_SetNow: arg1 rejected (NULL or low addr)"); at != std::string::npos;
       at = orphan.find("Host_CWxContainer_SetNow: arg1 rejected", at + 1))
    ++lines;
  EXPECT_EQ(lines, 2u);

  // The time given is 12:30 and local time is 15:30. Now is cut down to the whole hour, 45000.5 or
  // 12:00, and the offset is 15.5 - 12.5 = 3 hours.
  Host_CWxContainer_SetNow(wx, 45000.0 + 12.5 / 24, 45000.0 + 15.5 / 24);
  EXPECT_NEAR(Host_CWxContainer_Now(wx), 45000.5, 1e-9);
  EXPECT_EQ(Host_CWxContainer_GetUtcOffset(wx), 3);
  EXPECT_EQ(Host_CWxContainer_GetHourSpan(wx), 56);
  EXPECT_DOUBLE_EQ(Host_CWxContainer_LocalNow(wx), Host_CWxContainer_Now(wx) + 3 / 24.0);
  // With nothing generated yet, LastGenerated reads -16384.0.
  EXPECT_EQ(Host_CWxContainer_LastGenerated(wx), -16384.0);
  Host_delete_CWxContainer(wx);
}

TEST(WeatherExports, AreasBoxesAndProductSets) {
  HostObj wx = Host_new_CWxContainer();
  // These lookups need no container, so a null handle is passed.
  EXPECT_EQ(Host_CWxContainer_GetMidnightOffset(nullptr, 0, 2), 6);
  EXPECT_EQ(Host_CWxContainer_GetMidnightOffset(nullptr, 0, 3), 15);
  EXPECT_EQ(Host_CWxContainer_GetMidnightOffset(nullptr, 0, 0), 24);
  // Each pair is {area, parent}. Areas that map to themselves have no parent; 5, 9 and 10 sit
  // under 3, and 4, 6, 7 and 8 sit under 2.
  const int32_t parents[][2] = {{0, 0}, {1, 1}, {3, 3}, {5, 3}, {9, 3}, {10, 3}, {2, 2}, {4, 2}, {6, 2}, {7, 2}, {8, 2}, {11, 11}};
  for (const auto& p : parents) EXPECT_EQ(Host_CWxContainer_GetParentArea(nullptr, p[0]), p[1]);

  Host_CWxContainer_ClearRegions(wx);
  // With every region cleared, no box lies on any area.
  EXPECT_EQ(Host_CWxContainer_IsOnArea(wx, 0, 0, -3.0, -1.5, 3.0, 1.5), 0);
  // The region is given in degrees as 60, -10, 40, 20, while IsOnArea takes radians. The checks
  // show it spans longitudes -10° to 20° and latitudes 40° to 60°.
  Host_CWxContainer_AddRegion(wx, 0, 0, 60.0, -10.0, 40.0, 20.0);
  const double deg = 3.14159265358979323846 / 180.0;
  EXPECT_EQ(Host_CWxContainer_IsOnArea(wx, 0, 0, 0.0, 50 * deg, 1 * deg, 51 * deg), 1);
  // The box from 21° to 22° longitude lies east of the 20° edge, so it is off the area.
  EXPECT_EQ(Host_CWxContainer_IsOnArea(wx, 0, 0, 21 * deg, 50 * deg, 22 * deg, 51 * deg), 0);
  // The same inside box tested with second index 3 fails, because the region was added only under
  // index 0.
  EXPECT_EQ(Host_CWxContainer_IsOnArea(wx, 0, 3, 0.0, 50 * deg, 1 * deg, 51 * deg), 0);

  int32_t area = 77;
  // When no closest area is found, the call returns 0 and leaves the out value at its earlier 77.
  EXPECT_EQ(Host_CWxContainer_GetClosestArea(wx, &area), 0);
  EXPECT_EQ(area, 77);
  int32_t single = 0, daily = 0, pfd = 0;
  // PFD 2 maps to the single field 15 and the daily field 20; field 19 maps back to PFD 1.
  EXPECT_EQ(Host_CWxContainer_GetProductFieldsForPfd(nullptr, 2, &single, &daily), 1);
  EXPECT_EQ(single, 15);
  EXPECT_EQ(daily, 20);
  EXPECT_EQ(Host_CWxContainer_GetPfdFromProductField(nullptr, 19, &pfd), 1);
  EXPECT_EQ(pfd, 1);

  HostObj set = Host_new_CWxProductSet();
  Host_CWxProductSet_Add(set, 12);
  Host_CWxProductSet_Add(set, 12);
  Host_CWxProductSet_Add(set, 0);
  EXPECT_EQ(Host_CWxProductSet_Contains(set, 12), 1);
  Host_CWxProductSet_Remove(set, 12);
  // Adding 12 twice still stores it once, so a single Remove takes it out.
  EXPECT_EQ(Host_CWxProductSet_Contains(set, 12), 0);  // it was there once
  Host_CWxContainer_SetMinimumProductSet(wx, set);
  Host_CWxProductSet_Clear(set);
  EXPECT_EQ(Host_CWxProductSet_Contains(set, 0), 0);
  Host_delete_CWxProductSet(set);

  HostObj query = Host_new_CJTopMeteoQuery();
  // The container takes its own reference to the query.
  Host_CWxContainer_SetTopMeteoQuery(wx, query);
  EXPECT_EQ(Host_CNRef_AddRef(query), 3);  // the program's, the container's and this one
  Host_CNRef_Release(query);
  // Setting null drops the container's reference, so the count falls back by one.
  Host_CWxContainer_SetTopMeteoQuery(wx, nullptr);
  EXPECT_EQ(Host_CNRef_AddRef(query), 2);
  Host_CNRef_Release(query);
  Host_delete_CJTopMeteoQuery(query);
  // GetRegions still gives a non-null object after ClearRegions emptied it.
  EXPECT_NE(Host_CWxContainer_GetRegions(wx), nullptr);
  Host_delete_CWxContainer(wx);

  HostObj grid = Host_new_CWxGRID();
  Host_delete_CWxGRID(grid);
  Host_delete_CWxGRID(nullptr);
  Host_delete_CWxContainer(nullptr);
}

TEST(WeatherExports, CacheFileAndDownloadsWithoutAServer) {
  LogDir dir;
  HostObj wx = Host_new_CWxContainer();
  Host_CWxContainer_SetNow(wx, 45000.5, 45000.5);
  char* file = Host_NStr_Dup(dir.File("WX.db").c_str());
  // The file name is passed by address in every call, so each call may replace it with its own
  // copy.
  EXPECT_EQ(Host_CWxContainer_CreateBlankDatabase(wx, &file), 1);
  EXPECT_EQ(Host_CWxContainer_LoadFromFile__SWIG_1(wx, &file), 1);
  EXPECT_EQ(Host_CWxContainer_LoadFromFile__SWIG_0(wx, &file, 0), 1);
  EXPECT_EQ(Host_CWxContainer_RefreshStatus(wx), 1);
  double low = 0, high = 0;
  int32_t sync = 3;
  // This needs no container. On a blank database, sync becomes 0 and the low date is -16384 hours
  // written as days, -16384 / 24.
  EXPECT_EQ(Host_CWxContainer_GetMinMaxDate(nullptr, &file, &low, &high, &sync), 1);
  EXPECT_EQ(sync, 0);
  EXPECT_DOUBLE_EQ(low, -16384 / 24.0);
  Host_NStr_Free(file);

  // The progress forms do nothing without a progress object.
  char* password = Host_NStr_Dup("kept");
  char* errors = Host_NStr_Dup("also kept");
  char* const passwordBefore = password;
  char* const errorsBefore = errors;
  int32_t code = 55;
  HostObj list = Host_new_CStringList();
  // With a null progress object, both calls return 0 and leave every in/out value alone: the same
  // pointers, the same texts, code still 55.
  EXPECT_EQ(Host_CWxContainer_DownloadAreaProgress(wx, 0, list, 0, 1, &password, &code, &errors, nullptr), 0);
  EXPECT_EQ(Host_CWxContainer_DownloadWindProgress(wx, 0, list, 0, 1, 2, &password, &code, &errors, nullptr), 0);
  EXPECT_EQ(password, passwordBefore);
  EXPECT_EQ(errors, errorsBefore);
  EXPECT_STREQ(password, "kept");
  EXPECT_STREQ(errors, "also kept");
  EXPECT_EQ(code, 55);

  // Without an account record: the product texts, then SkySight's regions.
  EXPECT_EQ(Host_CWxContainer_DownloadPfd(wx, 1, list, 0, 1, 1, &password, &code, &errors), 0);
  // No links were found, so code is set to -1 and the reason replaces "also kept" in errors.
  EXPECT_EQ(code, -1);
  EXPECT_STREQ(errors, "No download links");
  // After the failed download, the PFD cell still reads 7, locked.
  EXPECT_EQ(Host_CWxContainer_StatusPfd(wx, 1, 0, 1, 1), 7);
  EXPECT_EQ(Host_CWxContainer_DownloadUpdates(wx, 0, &code, &errors), 0);
  EXPECT_STREQ(errors, "No query");
  // DownloadRegions returns 1 here, even though no server is reached.
  EXPECT_EQ(Host_CWxContainer_DownloadRegions(wx, 1, &code, &errors), 1);
  Host_delete_CStringList(list);
  Host_NStr_Free(password);
  Host_NStr_Free(errors);
  Host_delete_CWxContainer(wx);
}

namespace {

// Holds every (done, total) pair that Record receives, in the order they arrive.
std::vector<std::pair<int64_t, int64_t>> g_reports;
// Returning 1 lets the work go on; CancelAtOnce in the web tests returns 0 to stop it.
int32_t Record(HostProgress*, int64_t done, int64_t total) {
  g_reports.emplace_back(done, total);
  return 1;
}
const HostProgressFns kRecordFns = {&Record};

// A line of an entry list holding a new memory stream of the text; the
// list takes over the stream's reference.
void AddEntry(HostObj list, const char* name, const std::string& text) {
  HostObj stream = Host_new_CStreamMemory();
  // The memory stream keeps its own copy of the bytes, so text need not outlive the entry.
  Host_CStreamBase_SetContentPtr(stream, text.data(), static_cast<int32_t>(text.size()));
  Host_CStringList_AddWithObj(list, name, stream);
}

}  // namespace

TEST(WeatherExports, StoringAndComputingOverEntryLists) {
  LogDir dir;
  HostObj wx = Host_new_CWxContainer();
  const double now = 45413.0 + 10.0 / 24;  // 2024-05-01 10:00 UTC
  Host_CWxContainer_SetNow(wx, now, now);
  char* file = Host_NStr_Dup(dir.File("WX.db").c_str());
  // Opening with 0 creates the cache file at this path when it does not exist.
  ASSERT_EQ(Host_CWxContainer_LoadFromFile__SWIG_0(wx, &file, 0), 1);
  Host_NStr_Free(file);

  HostObj streams = Host_new_CStringList();
  // The entry name ends in _10, the hour of now; the save looks up its entry by that hour.
  AddEntry(streams, "9007_10.xml",
           "<WxGRID><BottomLeftLatitude>45</BottomLeftLatitude><BottomLeftLongitude>10</BottomLeftLongitude>"
           "<TopRightLatitude>46</TopRightLatitude><TopRightLongitude>12</TopRightLongitude>"
           "<FieldWidth>2</FieldWidth><FieldHeight>1</FieldHeight><data><unit>m</unit>1 2</data></WxGRID>");
  char* errors = Host_NStr_Dup("old");
  // On success, errors is replaced with an empty string, so "old" is gone.
  EXPECT_EQ(Host_CWxContainer_SaveGridFromStreams(wx, streams, 0, 0, 1, 12, now, &errors), 1);
  EXPECT_STREQ(errors, "");
  // One hour later the save looks for 9007_11.xml. It is not in the list, so the save fails and
  // names the missing entry.
  EXPECT_EQ(Host_CWxContainer_SaveGridFromStreams(wx, streams, 0, 0, 1, 12, now + 1 / 24.0, &errors), 0);
  EXPECT_STREQ(errors, "No entry found for 9007_11.xml");
  // With a null container, SaveStreams fails and returns 0.
  EXPECT_EQ(Host_CWxContainer_SaveStreams(nullptr, streams, 0, 0, 1, &errors), 0);

  // A derived grid from the stored hour, with its progress (per cent, -3).
  HostProgress progress{&kRecordFns};
  g_reports.clear();
  // The compute reports 15 times; its last report is 100 with HOST_STEP_COMPUTE as the total.
  EXPECT_EQ(Host_CWxContainer_ComputePlanDataProgress(wx, 0, 0, 1, &errors, &progress), 1);
  ASSERT_EQ(g_reports.size(), 15u);
  EXPECT_EQ(g_reports.back(), (std::pair<int64_t, int64_t>{100, HOST_STEP_COMPUTE}));
  EXPECT_STREQ(errors, "No entry found for 9007_11.xml");  // left as it came
  // Once the plan data is computed, its cell reads 0.
  EXPECT_EQ(Host_CWxContainer_StatusPlanData(wx, 0, 0, 1), 0);
  EXPECT_EQ(Host_CWxContainer_ComputeDailyAreaProgress(wx, 0, 0, 1, &errors, nullptr), 0);
  EXPECT_EQ(Host_CWxContainer_ComputePfd(wx, 0, 0, 1, 0, &errors), 1);

  // An archive that is none; no container needed.
  HostObj products = Host_new_CStringList();
  AddEntry(products, "9040", "not an archive");
  char* password = Host_NStr_Dup("20240501pw");
  // Extract fails without a container, names the bad entry and leaves the password text as it was.
  EXPECT_EQ(Host_CWxContainer_ExtractProducts(nullptr, products, &password, streams, &errors), 0);
  EXPECT_STREQ(errors, "Extract failed for 9040");
  EXPECT_STREQ(password, "20240501pw");
  EXPECT_EQ(Host_CWxContainer_ExtractProductsProgress(nullptr, products, &password, streams, &errors, nullptr), 0);
  // The failed extracts add nothing to streams; it still has its one line.
  EXPECT_EQ(Host_CStringList_GetSize(streams), 1);

  // Release: the streams go, the lines stay; twice is fine; no list is false.
  EXPECT_EQ(Host_CWxContainer_ReleaseStreams(nullptr, streams), 1);
  EXPECT_EQ(Host_CStringList_GetObjAt(streams, 0), nullptr);
  EXPECT_EQ(Host_CWxContainer_ReleaseStreams(wx, streams), 1);
  EXPECT_EQ(Host_CStringList_GetSize(streams), 1);
  EXPECT_EQ(Host_CWxContainer_ReleaseStreams(wx, nullptr), 0);
  EXPECT_EQ(Host_CWxContainer_ReleaseStreams(nullptr, products), 1);
  // Once the stream is released, the save fails with a different message from the missing-entry
  // case, since the line is still there.
  EXPECT_EQ(Host_CWxContainer_SaveGridFromStreams(wx, streams, 0, 0, 1, 12, now, &errors), 0);
  EXPECT_STREQ(errors, "No stream for entry 9007_10.xml");

  Host_delete_CStringList(products);
  Host_delete_CStringList(streams);
  Host_NStr_Free(password);
  Host_NStr_Free(errors);
  Host_delete_CWxContainer(wx);
}
