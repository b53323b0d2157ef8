// The container itself: construction, settings, the clock and the grid cache.
#include "weather/wx_container.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <thread>

#include "core/conversions.h"
#include "core/json_model.h"
#include "weather/wx_grid.h"
#include "weather/wx_log.h"
#include "weather/wx_product_set.h"
#include "weather/wx_tables.h"

namespace cloud {

namespace {

// Date serials the calendar functions accept (years 1 to 9999).
bool PlausibleTime(double t) noexcept { return std::isfinite(t) && t > -693594.0 && t < 2958466.0; }

// A number of hours as the cache's integer: inside the 64-bit range.
int64_t HoursAsInteger(double hours) noexcept {
  // NaN gives 0, and anything at or below -9e18 or at or above 9e18 is pinned to an end before the
  // cast, because converting a double outside the int64 range is undefined; for example -1e19
  // hours gives INT64_MIN.
  if (!(hours > -9.0e18)) return std::isnan(hours) ? 0 : INT64_MIN;
  if (hours >= 9.0e18) return INT64_MAX;
  return static_cast<int64_t>(hours);
}

// The folder of a path: up to its last "/" (or "\" of a Windows-made
// name), without that separator.
CString FolderOf(const CString& file) {
  // last keeps the index of the final separator, -1 when there is none, which yields an empty
  // folder; for "cache/wx/WX.db" last is 8, giving "cache/wx".
  int32_t last = -1;
  for (int32_t i = 0; i < file.Size(); ++i)
    if (file[i] == '/' || file[i] == '\\') last = i;
  return last < 0 ? CString() : file.Left(last);
}

}  // namespace

// FPool receives m_csec, which is declared and so built before it, so the pool's slot scan shares
// the cache lock.
CWxContainer::CWxContainer()
    : FTables(std::make_unique<Tables>()),
      FStatus(std::make_unique<StatusCells>()),
      FPool(m_csec, "wx.log", CPoolTrace::kWeather) {
  // ResetStatuses writes into FStatus, so it must run after the initializer list has allocated the
  // cells.
  ResetStatuses();
  WxLog(2, CString("CWxContainer::ctor"));
}

CWxContainer::~CWxContainer() {
  // ClearGrid takes m_csec on its own; the connection is then closed under that lock so no
  // statement of another thread is mid-flight. Each query pointer then gives up the single
  // reference the setters took.
  ClearGrid();
  {
    CCSLock lock(&m_csec);
    FDb.Close();
  }
  if (FTopMeteoQuery) FTopMeteoQuery->Release();
  if (FSkySightQuery) FSkySightQuery->Release();
}

// ---- settings ----

void CWxContainer::SetItemsPerTile(int32_t iptWind, int32_t iptHgt, int32_t ppt) noexcept {
  // Three separate atomic stores: a tile worker reading between them can see a mix of old and new
  // counts.
  FIptWind.store(iptWind);
  FIptHgt.store(iptHgt);
  FPpt.store(ppt);
}

void CWxContainer::SetProxyData(const CString& type, const CString& proxy, int32_t port, const CString& user,
                                const CString& password) {
  FPool.SetProxyData(type, proxy, port, user, password);
}

void CWxContainer::SetMinimumProductSet(const CWxProductSet& minSet) {
  // Duplicates are dropped keeping first occurrences, so {12, 0, 12, 1} becomes {12, 0, 1}; the
  // list is built before locking so the lock only covers the move.
  std::vector<int32_t> fields;
  for (int32_t field : minSet.Fields())
    if (std::find(fields.begin(), fields.end(), field) == fields.end()) fields.push_back(field);
  std::lock_guard<std::mutex> lock(FStateMutex);
  FMinimumSet = std::move(fields);
}

std::vector<int32_t> CWxContainer::MinimumProductSet() const {
  std::lock_guard<std::mutex> lock(FStateMutex);
  // A copy is returned so the caller iterates without holding FStateMutex.
  return FMinimumSet;
}

namespace {

void Replace(CJTopMeteoQuery*& slot, CJTopMeteoQuery* query) {
  // AddRef comes before Release so that passing the record already in the slot never drops its
  // count to zero in between.
  if (query) query->AddRef();
  if (slot) slot->Release();
  slot = query;
}

}  // namespace

void CWxContainer::SetTopMeteoQuery(CJTopMeteoQuery* query) {
  std::lock_guard<std::mutex> lock(FStateMutex);
  Replace(FTopMeteoQuery, query);
}

void CWxContainer::SetSkySightQuery(CJTopMeteoQuery* query) {
  std::lock_guard<std::mutex> lock(FStateMutex);
  Replace(FSkySightQuery, query);
}

CJTopMeteoQuery* CWxContainer::GetQuery(int32_t provider) const {
  std::lock_guard<std::mutex> lock(FStateMutex);
  // Any provider other than 0 and 1 yields null. The reference is added while the lock is held, so
  // a concurrent setter cannot release the record first; the caller must Release it.
  CJTopMeteoQuery* query = provider == kWxTopMeteo ? FTopMeteoQuery : provider == kWxSkySight ? FSkySightQuery : nullptr;
  if (query) query->AddRef();
  return query;
}

// ---- clock ----

void CWxContainer::SetNow(double utcNow, double localNow) {
  try {
    if (!PlausibleTime(utcNow) || !PlausibleTime(localNow)) {
      WxLogf(2, "SetNow: rejected utc=%.6f local=%.6f", utcNow, localNow);
      return;
    }
    // Both times are truncated to the start of their hour: 45000.53 × 24 = 1080012.72, truncated
    // to 1080012, divided by 24 gives 45000.5.
    const double now = std::trunc(utcNow * 24.0) / 24.0;
    const double local = std::trunc(localNow * 24.0) / 24.0;
    int32_t hour = 0, minute = 0, second = 0, ms = 0;
    DecodeTimeToSecond(local, hour, minute, second, ms);
    FNow.store(now);
    // Rounding rather than truncating keeps a floating difference such as 1.9999999 hours at 2. A
    // local hour of 14 gives a span of 57.
    FUtcOffset.store(static_cast<int32_t>(RoundHalfAway((local - now) * 24.0)));
    FHourSpan.store(71 - hour);
    ClearGrid();
  } catch (...) {
    // What used to be a processor exception is a C++ one here; it has no code.
    WxLogf(2, "SetNow SEH exception code=0x%08lX", 0UL);
  }
}

// ---- grid cache ----

int64_t CWxContainer::HourKey(double dateTime) noexcept { return HoursAsInteger(RoundHalfAway(dateTime * 24.0)); }

bool CWxContainer::CreateBlankDatabase(const CString& file) {
  WxLogf(2, "CreateBlankDatabase: %s", file.c_str());
  // The lock covers the whole build so no other statement runs on the half-made in-memory
  // database. The loop stops at the first failed CREATE, and CopyToFile is then skipped.
  CCSLock lock(&m_csec);
  CString errors;
  // Opening ":memory:" closes whatever connection was open before.
  bool ok = FDb.LoadFromFile(CString(":memory:"));
  for (int32_t provider = 0; ok && provider < kWxProviderCount; ++provider)
    ok = FDb.Execute(CString::Formatted(kWxCreateGridTable, GetGridTableName(provider).c_str()), errors);
  ok = ok && FDb.CopyToFile(file);
  WxLogf(2, "CreateBlankDatabase done: ok=%d sqlErr=%s", ok ? 1 : 0, FDb.GetLastError().c_str());
  return ok;
}

bool CWxContainer::LoadFromFile(const CString& file, bool deleteExpired) {
  WxLogf(2, "LoadFromFile: %s delete=%d", file.c_str(), deleteExpired ? 1 : 0);
  // Statuses are atomics, so they are reset before the lock.
  ResetStatuses();
  CCSLock lock(&m_csec);
  // A failed open leaves no connection: grids are then neither stored nor found.
  const bool open = FDb.LoadFromFile(file);
  WxLogf(2, "LoadFromFile: db open=%d sqlErr=%s", open ? 1 : 0, FDb.GetLastError().c_str());
  if (!open) return false;
  LoadDownloadTimes();
  // Download times are read again after expiry so that they reflect the deleted rows. A cut-off
  // expiry returns false with the connection still open and the cache folder and statuses not
  // refreshed.
  if (deleteExpired && !RunExpiry()) return false;
  {
    std::lock_guard<std::mutex> state(FStateMutex);
    FCacheFolder = FolderOf(file);
  }
  LoadDownloadTimes();
  RefreshStatus();
  return true;
}

bool CWxContainer::RunExpiry() {
  struct Shared {
    std::mutex mutex;
    std::condition_variable wake;
    bool done = false;
    std::atomic<bool> timedOut{false};
  } shared;
  sqlite3* handle = FDb.Handle();
  const ExpiryWait wait = FExpiryWait;
  auto watchdog = [&shared, handle, &wait] {
    for (int32_t step = 0; step < 10; ++step) {
      std::unique_lock<std::mutex> lock(shared.mutex);
      // The test wait runs with the mutex released so the loading thread can set done meanwhile;
      // done is checked after every step.
      if (wait) {
        lock.unlock();
        wait(step);
        lock.lock();
      } else {
        // The predicate makes the one-second wait end early once done is set, and it also covers
        // spurious wakeups.
        shared.wake.wait_for(lock, std::chrono::seconds(1), [&] { return shared.done; });
      }
      if (shared.done) return;
    }
    // The connection outlives the watchdog (joined below); interrupting is
    // safe from any thread.
    sqlite3_interrupt(handle);
    shared.timedOut.store(true);
    if (wait) wait(10);
  };
  std::thread thread;
  try {
    thread = std::thread(watchdog);
  } catch (const std::exception& e) {
    // Without a watchdog the expiry runs with no time limit.
    WxLogf(2, "LoadFromFile: no expiry watchdog (%s)", e.what());
  }
  if (wait) wait(-1);
  const double now = Now();
  const int64_t hour = HourKey(now);
  // With now 45000.5, hour is 1080012 and yesterday is 44999, so status rows of yesterday survive
  // while grids of earlier hours go.
  const int64_t yesterday = HoursAsInteger(std::trunc(now)) - 1;
  CString errors;
  for (int32_t provider = 0; provider < kWxProviderCount; ++provider) {
    // A failed delete leaves old rows for the next load; nothing else depends on it.
    FDb.Execute(CString::Formatted("DELETE FROM %s WHERE valid<%lld;", GetGridTableName(provider).c_str(),
                                   static_cast<long long>(hour)),
                errors);
    FDb.Execute(CString::Formatted("DELETE FROM %s WHERE valid_day<%lld;", GetStatusTableName(provider).c_str(),
                                   static_cast<long long>(yesterday)),
                errors);
  }
  {
    // done is written under the mutex so the watchdog cannot test the predicate, miss the change,
    // and sleep a full second.
    std::lock_guard<std::mutex> lock(shared.mutex);
    shared.done = true;
  }
  shared.wake.notify_all();
  if (thread.joinable()) thread.join();
  if (shared.timedOut.load()) {
    WxLog(2, CString("LoadFromFile: expiry cut off by the watchdog"));
    return false;
  }
  return true;
}

void CWxContainer::EnsureTable(const CString& name, const char* createFormat) {
  CString errors;
  std::unique_ptr<CSQLiteStatement> look = FDb.Query(
      CString::Formatted("SELECT name FROM sqlite_master WHERE type='table' AND name='%s'", name.c_str()), errors);
  // Table absent, or the lookup failed to prepare: a CREATE is attempted either way, and its
  // failure is only logged.
  if (look && look->Execute() && look->HasData()) return;
  if (!FDb.Execute(CString::Formatted(createFormat, name.c_str()), errors))
    WxLogf(2, "LoadFromFile: cannot create %s", name.c_str());
}

bool CWxContainer::GetMinMaxDate(const CString& file, double& dtMin, double& dtMax, int32_t& needSync) {
  // A temporary connection leaves the container's cache untouched; only the TopMeteo table Grid is
  // read.
  CSQLiteDatabase db;
  if (!db.LoadFromFile(file)) return false;
  CString errors;
  bool ok = false;
  {
    std::unique_ptr<CSQLiteStatement> query = db.Query(CString("SELECT MIN(valid),MAX(valid) FROM Grid;"), errors);
    if (query && query->Execute() && query->HasData()) {
      needSync = 0;
      // Hour keys divided by 24 give day serials; needSync is written only on success.
      dtMin = query->ColumnAsInt64(0) / 24.0;
      dtMax = query->ColumnAsInt64(1) / 24.0;
      ok = true;
    }
  }
  db.Close();
  return ok;
}

bool CWxContainer::SaveGrid(CWxGRID* grid, int32_t day) {
  WxLog(4, CString("SaveGrid: acquiring m_csec"));
  CCSLock lock(&m_csec);
  WxLog(4, CString("SaveGrid: m_csec acquired"));
  if (!FDb.IsOpen() || !grid) return false;
  const CString table = GetGridTableName(grid->provider);
  const CWxGridGeometry& g = grid->geometry;
  // Width × height must match the value count exactly, because LoadGridRow rejects any blob of
  // another size.
  if (table.IsEmpty() || !CWxGRID::SizeAcceptable(g.width, g.height) ||
      grid->values.size() != static_cast<size_t>(g.width) * static_cast<size_t>(g.height))
    return false;
  const double server = GetServerUpdateTime(grid->provider, grid->area, day);
  // init is raised to the server's run of that day before storing; valid is rounded into its key,
  // but init is truncated to its hour.
  if (server > grid->init) grid->init = server;
  CString errors;
  std::unique_ptr<CSQLiteStatement> insert =
      FDb.Query(CString::Formatted("INSERT OR REPLACE INTO %s VALUES(?1, ?2, ?3, ?4, ?5, ?6);", table.c_str()), errors);
  if (!insert || !insert->IsPrepared()) return false;
  insert->SetParamInt(1, grid->field);
  insert->SetParamInt(2, grid->area);
  insert->SetParamInt64(3, HourKey(grid->valid));
  insert->SetParamInt64(4, HoursAsInteger(std::trunc(grid->init * 24.0)));
  // The geometry is stored as the raw bytes of the struct, which LoadGridRow copies back byte for
  // byte.
  insert->SetParamBlob(5, &grid->geometry, static_cast<int32_t>(sizeof(CWxGridGeometry)));
  insert->SetParamBlob(6, grid->values.data(), static_cast<int32_t>(grid->values.size() * sizeof(int16_t)));
  return insert->Execute();
}

std::unique_ptr<CWxGRID> CWxContainer::LoadGridRow(int32_t provider, int32_t field, int32_t area, int64_t key,
                                                   double valid, const char* traceName) {
  WxLogf(4, "%s: acquiring m_csec", traceName);
  CCSLock lock(&m_csec);
  WxLogf(4, "%s: m_csec acquired", traceName);
  const CString table = GetGridTableName(provider);
  if (table.IsEmpty() || !FDb.IsOpen()) return nullptr;
  CString errors;
  std::unique_ptr<CSQLiteStatement> select = FDb.Query(
      CString::Formatted("SELECT init,data,arrdata FROM %s WHERE product_field=?1 AND area=?2 AND valid=?3;",
                         table.c_str()),
      errors);
  if (!select || !select->IsPrepared()) return nullptr;
  select->SetParamInt(1, field);
  select->SetParamInt(2, area);
  select->SetParamInt64(3, key);
  if (!select->Execute() || !select->HasData()) return nullptr;
  // Only a row of the cache's own shape is a grid: a 72-byte geometry
  // block and exactly its width x height values.
  int32_t dataSize = 0, arrSize = 0;
  const void* data = select->ColumnAsBlob(1, &dataSize);
  if (!data || dataSize != static_cast<int32_t>(sizeof(CWxGridGeometry))) return nullptr;
  CWxGridGeometry geometry;
  std::memcpy(&geometry, data, sizeof geometry);
  if (!CWxGRID::SizeAcceptable(geometry.width, geometry.height)) return nullptr;
  const size_t cells = static_cast<size_t>(geometry.width) * static_cast<size_t>(geometry.height);
  const void* arr = select->ColumnAsBlob(2, &arrSize);
  if (!arr || static_cast<size_t>(arrSize) != cells * sizeof(int16_t)) return nullptr;
  auto grid = std::make_unique<CWxGRID>();
  grid->provider = provider;
  grid->field = field;
  grid->area = area;
  // valid is the caller's time, not the key divided back, so grid->valid may lie inside the hour.
  grid->valid = valid;
  grid->init = select->ColumnAsInt64(0) / 24.0;
  grid->geometry = geometry;
  grid->values.resize(cells);
  std::memcpy(grid->values.data(), arr, cells * sizeof(int16_t));
  return grid;
}

std::unique_ptr<CWxGRID> CWxContainer::LoadGrid(int32_t provider, int32_t field, int32_t area, int32_t hourOffset) {
  // With Now 45000.5 and an offset of 3, valid is 45000.625 and the key is 1080015.
  const double valid = Now() + hourOffset / 24.0;
  return LoadGridRow(provider, field, area, HourKey(valid), valid, "LoadGrid");
}

std::unique_ptr<CWxGRID> CWxContainer::LoadGridForDt(int32_t provider, int32_t field, int32_t area, double dateTime) {
  return LoadGridRow(provider, field, area, HourKey(dateTime), dateTime, "LoadGridForDt");
}

bool CWxContainer::LoadAreaRect(int32_t area, CWxRect& rect) {
  WxLog(4, CString("LoadAreaRect: acquiring m_csec"));
  CCSLock lock(&m_csec);
  WxLog(4, CString("LoadAreaRect: m_csec acquired"));
  CString errors;
  std::unique_ptr<CSQLiteStatement> select =
      FDb.Query(CString("SELECT init,data,arrdata FROM SkySightGrid WHERE area=?1;"), errors);
  if (!select || !select->IsPrepared()) return false;
  select->SetParamInt(1, area);
  if (!select->Execute() || !select->HasData()) return false;
  int32_t size = 0;
  const void* data = select->ColumnAsBlob(1, &size);
  if (!data || size != static_cast<int32_t>(sizeof(CWxGridGeometry))) return false;
  CWxGridGeometry g;
  std::memcpy(&g, data, sizeof g);
  rect = CWxRect{g.west, g.north, g.east, g.south};
  return true;
}

CString CWxContainer::GetCacheFolder() const {
  std::lock_guard<std::mutex> lock(FStateMutex);
  return FCacheFolder;
}

void CWxContainer::ClearGrid() {
  {
    CCSLock lock(&m_csec);
    // The scope releases m_csec before logging.
    FGrids.clear();
  }
  WxLog(4, CString("ClearGrid: done"));
}

// ---- area rectangles and regions ----

void CWxContainer::AddRegion(int32_t provider, int32_t area, double latTop, double lonLeft, double latBottom,
                             double lonRight) {
  // AreaCount is a pure table, so the check needs no lock. From an Empty rectangle the first
  // region sets each edge exactly, since every min or max then takes the new value.
  if (area < 0 || area >= AreaCount(provider)) return;
  std::lock_guard<std::mutex> lock(FStateMutex);
  CWxRect& r = FTables->rects[provider][area];
  r.west = std::min(r.west, lonLeft * kWxDegToRad);
  r.east = std::max(r.east, lonRight * kWxDegToRad);
  r.north = std::max(r.north, latTop * kWxDegToRad);
  r.south = std::min(r.south, latBottom * kWxDegToRad);
}

void CWxContainer::ClearRegions() {
  std::lock_guard<std::mutex> lock(FStateMutex);
  // Only TopMeteo's three rectangles are emptied; SkySight's stay.
  for (int32_t area = 0; area < kWxTopMeteoAreaCount; ++area) FTables->rects[kWxTopMeteo][area] = CWxRect::Empty();
}

bool CWxContainer::IsOnArea(int32_t provider, int32_t area, double minLon, double minLat, double maxLon,
                            double maxLat) const {
  if (area < 0 || area >= AreaCount(provider)) return false;
  const CWxRect r = GetAreaRect(provider, area);
  // Touching edges count as overlap. An Empty rectangle has east -2π, so any box in -π..π fails
  // minLon <= east and gives false.
  return minLon <= r.east && maxLon >= r.west && maxLat >= r.south && minLat <= r.north;
}

CWxRect CWxContainer::GetAreaRect(int32_t provider, int32_t area) const {
  if (area < 0 || area >= AreaCount(provider)) return CWxRect::Empty();
  std::lock_guard<std::mutex> lock(FStateMutex);
  // A copy is taken under the lock, so callers never read a rectangle while AddRegion is writing
  // it.
  return FTables->rects[provider][area];
}

void CWxContainer::SetAreaRect(int32_t provider, int32_t area, const CWxRect& rect) {
  if (area < 0 || area >= AreaCount(provider)) return;
  std::lock_guard<std::mutex> lock(FStateMutex);
  FTables->rects[provider][area] = rect;
}

}  // namespace cloud
