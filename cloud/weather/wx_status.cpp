// Product status: per provider, area and day, whether a product set is
// stored and current, from the time the server reports for its latest run
// and the time recorded when the set was last stored.
#include <cmath>

#include "core/conversions.h"
#include "weather/wx_container.h"
#include "weather/wx_log.h"
#include "weather/wx_tables.h"

namespace cloud {

namespace {

bool InTables(int32_t provider, int32_t area, int32_t day) noexcept {
  // Day 0 is yesterday and day 1 today (see SetDownloadTime). The area must exist for the
  // provider, whose area count may be below kWxAreaCount.
  return area >= 0 && area < CWxContainer::AreaCount(provider) && day >= 0 && day < kWxDayCount;
}

bool ValidGroup(int32_t group) noexcept { return group >= 0 && group < kWxStatusGroupCount; }

// A recorded time against the server's time (either may be -16384).
int32_t Compare(double recorded, double server) noexcept {
  // No recorded time gives Available when the server reported a run and Unknown when neither did.
  // With both present, a record at or after the run is Current, e.g. 2.5 against 2.25.
  if (recorded == kWxNoValue) return server == kWxNoValue ? kWxStatusUnknown : kWxStatusAvailable;
  if (server == kWxNoValue) return kWxStatusNoServer;
  return recorded >= server ? kWxStatusCurrent : kWxStatusOutdated;
}

// Whether yesterday's data are offered for an area at a clock: in the
// Americas until 06:00 UTC.
bool YesterdayOffered(int32_t area, double now) noexcept {
  // The fraction of the serial is the clock time, shifted into 0..1 for a negative serial.
  // Example: 0.2 is 17280000 ms, hour 4, so an area whose parent is 2 still offers yesterday.
  double fraction = now - std::trunc(now);
  if (fraction < 0) fraction += 1.0;
  const int64_t ms = static_cast<int64_t>(std::llround(fraction * 86400000.0));
  const int64_t hours = ms / 60000 / 60;
  return CWxContainer::GetParentArea(area) == 2 && hours < 6;
}

// GetGroupStatus over tables the caller has locked.
int32_t GroupCode(const double (&times)[kWxProviderCount][kWxAreaCount][kWxDayCount][kWxStatusGroupCount],
                  const double (&server)[kWxProviderCount][kWxAreaCount][kWxDayCount], double now, int32_t provider,
                  int32_t area, int32_t day, int32_t group) {
  if (!InTables(provider, area, day) || !ValidGroup(group)) return kWxStatusUnknown;
  // Day 0 outside the yesterday window answers NotOffered before any time is compared.
  if (day == 0 && !YesterdayOffered(area, now)) return kWxStatusNotOffered;
  int32_t code = Compare(times[provider][area][day][group], server[provider][area][day]);
  // A NoServer area result also replaces the group's code. The recursive call is for group 0,
  // which never recurses again.
  if (code != kWxStatusCurrent && group != 0) {
    // A product set counts as current whenever the full area set is.
    const int32_t areaCode = GroupCode(times, server, now, provider, area, day, 0);
    if (areaCode == kWxStatusCurrent || areaCode == kWxStatusNoServer) code = areaCode;
  }
  return code;
}

}  // namespace

// Every table cell goes back to Unknown except wind level 0, which no loop here writes.
void CWxContainer::ResetStatuses() noexcept {
  StatusCells& s = *FStatus;
  for (int32_t p = 0; p < kWxProviderCount; ++p)
    for (int32_t a = 0; a < kWxAreaCount; ++a)
      for (int32_t d = 0; d < kWxDayCount; ++d) {
        s.area[p][a][d].store(kWxStatusUnknown);
        s.plan[p][a][d].store(kWxStatusUnknown);
        for (int32_t level = 1; level < kWxWindLevelCount; ++level) s.wind[p][a][d][level].store(kWxStatusUnknown);
        for (int32_t t = 0; t < kWxPfdTypeCount; ++t) s.pfd[p][a][d][t].store(kWxStatusUnknown);
      }
}

int32_t CWxContainer::GetStatus(WxStatusKind kind, int32_t provider, int32_t area, int32_t day,
                                int32_t index) const noexcept {
  if (!InTables(provider, area, day)) return kWxStatusUnknown;
  const StatusCells& s = *FStatus;
  switch (kind) {
    case WxStatusKind::Area: return s.area[provider][area][day].load();
    case WxStatusKind::PlanData: return s.plan[provider][area][day].load();
    case WxStatusKind::Wind:
      return index >= 0 && index < kWxWindLevelCount ? s.wind[provider][area][day][index].load() : kWxStatusUnknown;
    case WxStatusKind::Pfd:
      return index >= 0 && index < kWxPfdTypeCount ? s.pfd[provider][area][day][index].load() : kWxStatusUnknown;
  }
  return kWxStatusUnknown;
}

bool CWxContainer::SetStatus(WxStatusKind kind, int32_t provider, int32_t area, int32_t day, int32_t index,
                             int32_t code) noexcept {
  if (!InTables(provider, area, day)) return false;
  // Writes a single cell and does not touch the time tables; false means the key or index was out
  // of range.
  StatusCells& s = *FStatus;
  switch (kind) {
    case WxStatusKind::Area: s.area[provider][area][day].store(code); return true;
    case WxStatusKind::PlanData: s.plan[provider][area][day].store(code); return true;
    case WxStatusKind::Wind:
      if (index < 0 || index >= kWxWindLevelCount) return false;
      s.wind[provider][area][day][index].store(code);
      return true;
    case WxStatusKind::Pfd:
      if (index < 0 || index >= kWxPfdTypeCount) return false;
      s.pfd[provider][area][day][index].store(code);
      return true;
  }
  return false;
}

bool CWxContainer::IsYesterdayOffered(int32_t area) const noexcept { return YesterdayOffered(area, Now()); }

int32_t CWxContainer::GetGroupStatus(int32_t provider, int32_t area, int32_t day, int32_t group) const {
  // The mutex holds the time tables still while the code, and any group 0 code it borrows, is
  // derived from them.
  std::lock_guard<std::mutex> lock(FStateMutex);
  return GroupCode(FTables->downloadTimes, FTables->serverTimes, Now(), provider, area, day, group);
}

bool CWxContainer::RefreshStatus() {
  // Minimum product sets of four fields or fewer are judged by the small area group, which may
  // take the large group's Current or NoServer result; larger sets use the large group alone.
  const int32_t g = MinimumProductSet().size() <= 4 ? kWxGroupAreaSmall : kWxGroupAreaLarge;
  const double now = Now();
  // Now and the product set are read before the mutex is taken, so the lock covers only the tables
  // and cells.
  std::lock_guard<std::mutex> lock(FStateMutex);
  const Tables& t = *FTables;
  StatusCells& s = *FStatus;
  for (int32_t p = 0; p < kWxProviderCount; ++p)
    for (int32_t a = 0; a < AreaCount(p); ++a)
      for (int32_t d = 0; d < kWxDayCount; ++d) {
        int32_t areaCode = kWxStatusNotOffered;
        if (d != 0 || YesterdayOffered(a, now)) {
          areaCode = Compare(t.downloadTimes[p][a][d][g], t.serverTimes[p][a][d]);
          if (areaCode != kWxStatusCurrent && g == kWxGroupAreaSmall) {
            const int32_t large = GroupCode(t.downloadTimes, t.serverTimes, now, p, a, d, kWxGroupAreaLarge);
            if (large == kWxStatusCurrent || large == kWxStatusNoServer) areaCode = large;
          }
        }
        s.area[p][a][d].store(areaCode);
        // Plan data takes the area's code unchanged.
        s.plan[p][a][d].store(areaCode);
        for (int32_t level = 2; level < kWxWindLevelCount; ++level)
          s.wind[p][a][d][level].store(GroupCode(t.downloadTimes, t.serverTimes, now, p, a, d, level + 5));
        for (int32_t type = 0; type < kWxPfdTypeCount; ++type)
          s.pfd[p][a][d][type].store(GroupCode(t.downloadTimes, t.serverTimes, now, p, a, d, kWxGroupPfdFirst + type));
      }
  return true;
}

void CWxContainer::DisableUpdate() noexcept {
  StatusCells& s = *FStatus;
  // Area, plan, PFD and wind cells from level 1 up are set Current for every TopMeteo area and
  // day. SkySight cells and the time tables stay as they were, and the next RefreshStatus
  // recomputes the cells it covers.
  for (int32_t a = 0; a < kWxTopMeteoAreaCount; ++a)
    for (int32_t d = 0; d < kWxDayCount; ++d) {
      s.area[kWxTopMeteo][a][d].store(kWxStatusCurrent);
      s.plan[kWxTopMeteo][a][d].store(kWxStatusCurrent);
      for (int32_t level = 1; level < kWxWindLevelCount; ++level) s.wind[kWxTopMeteo][a][d][level].store(kWxStatusCurrent);
      for (int32_t type = 0; type < kWxPfdTypeCount; ++type) s.pfd[kWxTopMeteo][a][d][type].store(kWxStatusCurrent);
    }
}

double CWxContainer::GetDownloadTime(int32_t provider, int32_t area, int32_t day, int32_t group) const {
  if (!InTables(provider, area, day) || !ValidGroup(group)) return kWxNoValue;
  std::lock_guard<std::mutex> lock(FStateMutex);
  return FTables->downloadTimes[provider][area][day][group];
}

double CWxContainer::GetServerUpdateTime(int32_t provider, int32_t area, int32_t day) const {
  if (!InTables(provider, area, day)) return kWxNoValue;
  std::lock_guard<std::mutex> lock(FStateMutex);
  return FTables->serverTimes[provider][area][day];
}

void CWxContainer::SetServerUpdateTime(int32_t provider, int32_t area, int32_t day, double time) {
  if (!InTables(provider, area, day)) return;
  std::lock_guard<std::mutex> lock(FStateMutex);
  FTables->serverTimes[provider][area][day] = time;
}

bool CWxContainer::SetDownloadTime(int32_t provider, int32_t area, int32_t day, int32_t group, double time) {
  if (!InTables(provider, area, day) || !ValidGroup(group)) return false;
  // Database access runs under m_csec. The in-memory time changes only after the row was written,
  // so a failed query or insert leaves it as before.
  CCSLock lock(&m_csec);
  CString errors;
  std::unique_ptr<CSQLiteStatement> insert = FDb.Query(
      CString::Formatted("INSERT OR REPLACE INTO %s VALUES(?1, ?2, ?3, ?4);", GetStatusTableName(provider).c_str()),
      errors);
  if (!insert || !insert->IsPrepared()) return false;
  insert->SetParamInt(1, group);
  insert->SetParamInt(2, area);
  // The row keys on a calendar day: today's truncated serial plus day - 1, so day 0 stores
  // yesterday. ReadDownloadTimes turns the stored value back into a time by dividing it by 24.
  insert->SetParamInt64(3, static_cast<int64_t>(std::trunc(Now())) + day - 1);
  insert->SetParamInt64(4, HourKey(time));
  if (!insert->Execute()) return false;
  std::lock_guard<std::mutex> state(FStateMutex);
  FTables->downloadTimes[provider][area][day][group] = time;
  return true;
}

bool CWxContainer::ReadDownloadTimes(int32_t provider) {
  CString errors;
  std::unique_ptr<CSQLiteStatement> select =
      FDb.Query(CString::Formatted("SELECT * FROM %s;", GetStatusTableName(provider).c_str()), errors);
  if (!select || !select->IsPrepared() || !select->Execute()) return false;
  const int64_t today = static_cast<int64_t>(std::trunc(Now()));
  std::lock_guard<std::mutex> lock(FStateMutex);
  // All of the provider's times drop to -16384 first, so a group and day without a row reads as
  // never stored.
  auto& times = FTables->downloadTimes[provider];
  for (auto& area : times)
    for (auto& day : area)
      for (double& t : day) t = kWxNoValue;
  // Next advances to the following row; the loop ends when it fails or the row holds no data.
  for (bool row = select->HasData(); row; row = select->Next() && select->HasData()) {
    const int64_t group = select->ColumnAsInt64(0);
    const int64_t area = select->ColumnAsInt64(1);
    const int64_t validDay = select->ColumnAsInt64(2);
    // Rows outside the tables (a day before yesterday when no expiry ran,
    // a later day after the clock went back) are not ours to keep. The day
    // is compared before it is offset: a damaged row may hold any integer.
    if (group < 0 || group >= kWxStatusGroupCount || area < 0 || area >= AreaCount(provider) ||
        validDay < today - 1 || validDay > today - 2 + kWxDayCount)
      continue;
    // The bounds above leave day in 0..kWxDayCount-1: with today 100, a row for day 99 lands at
    // index 0 and one for day 100 at index 1.
    const int64_t day = validDay + 1 - today;
    times[area][day][group] = select->ColumnAsInt64(3) / 24.0;
  }
  return true;
}

void CWxContainer::LoadDownloadTimes() {
  CCSLock lock(&m_csec);
  // A provider whose SELECT fails keeps the times it held; the tables are ensured only afterwards.
  for (int32_t provider = 0; provider < kWxProviderCount; ++provider) ReadDownloadTimes(provider);
  for (int32_t provider = 0; provider < kWxProviderCount; ++provider)
    EnsureTable(GetGridTableName(provider), kWxCreateGridTable);
  // Each missing download-time table on its own, so one surviving table
  // does not keep the other from being made.
  for (int32_t provider = 0; provider < kWxProviderCount; ++provider)
    EnsureTable(GetStatusTableName(provider), kWxCreateStatusTable);
}

}  // namespace cloud
