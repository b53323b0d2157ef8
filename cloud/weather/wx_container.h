// The weather engine: one object the program creates at start and uses for
// its whole run. It holds the weather clock, the tables of areas, days and
// products, the download and status bookkeeping of both providers, the pool
// of the weather requests and the SQLite cache of forecast grids (WX.db).
//
// Threads: download and refresh jobs, eight tile workers and the main
// thread use one container at once.
// - m_csec (re-entrant) guards the cache connection (every statement), the
//   in-memory grid list and the pool's slot scan; netCDF reads run under it.
//   HTTP exchanges run without it.
// - a second lock (never held while m_csec is taken) guards the server
//   update times, the download times, the area rectangles, the region list,
//   the minimum product set, the account records and the cache folder.
// - status codes and the clock are atomics: a reader sees a value from
//   before or after a concurrent write.
// - the expiry watchdog of LoadFromFile is the only thread the container
//   starts; it is joined before LoadFromFile returns.
//
// Failures are results (false, null, a status code); no exception leaves a
// member. Logs go to "wx.log": failures and requests at level 2 or more,
// BEGIN/END and lock traces at level 4 or more. Archive passwords and their
// date folders never reach a log.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "core/containers.h"
#include "core/cstring.h"
#include "core/nbase.h"
#include "core/progress_bridge.h"
#include "core/sevenzip_mem.h"
#include "core/sqlite_db.h"
#include "services/request_pool.h"
#include "weather/wx_areas.h"
#include "weather/wx_config.h"

namespace cloud {

class CDelegate;
class CJTopMeteoQuery;
class CServiceEnv;
class CWxGRID;
class CWxProductSet;
class CWxTaskProcessor;
class CVirtualCanvas;
struct WxTileData;

// Grids are immutable once loaded and handed out as shared references: the
// in-memory list drops only its own reference, so a tile or planner still
// sampling a grid keeps it alive.
using CWxGridRef = std::shared_ptr<const CWxGRID>;
using CWxGridList = std::vector<CWxGridRef>;
using CWxAreaList = std::vector<int32_t>;

// How BuildDailyGrid combines the hours of a cell.
enum class WxDailyMode : int32_t { Sum = 0, Maximum = 1 };

// The weather pool's requests are the service clients' pooled requests.
using CWxRequest = CRPostRequest;
using CWxRequests = CRPostRequests;

// An area rectangle in radians. Empty: west 2 pi, north -2 pi, east -2 pi,
// south 2 pi (the next AddRegion sets it).
struct CWxRect {
  double west, north, east, south;
  static CWxRect Empty() noexcept;
};

// Status codes of a product set.
enum : int32_t {
  kWxStatusCurrent = 0,     // stored, not older than the server's run
  kWxStatusNoServer = 1,    // stored, the server reports no run
  kWxStatusOutdated = 2,    // stored, the server reports a newer run
  kWxStatusAvailable = 4,   // not stored, the server reports a run
  kWxStatusNotOffered = 6,  // yesterday outside the American morning
  kWxStatusLoading = 7,     // a download runs
  kWxStatusFailed = 8,      // a download failed (set by the host)
  kWxStatusUnknown = 9,     // nothing known; also outside the tables
};

// The four kinds of status cell.
enum class WxStatusKind { Area, Wind, Pfd, PlanData };

class CWxContainer {
 public:
  CWxContainer();
  ~CWxContainer();
  CWxContainer(const CWxContainer&) = delete;
  CWxContainer& operator=(const CWxContainer&) = delete;

  // ---- areas, providers and products (pure tables) ----
  static int32_t AreaCount(int32_t provider) noexcept;  // 3, 11, else 0
  // 0, 1 to themselves; 3, 5, 9, 10 to 3; 2, 4, 6, 7, 8 to 2; others unchanged.
  static int32_t GetParentArea(int32_t child) noexcept;
  // Every area of the provider's range whose parent is parent, ascending.
  static void GetChildAreas(int32_t provider, int32_t parent, std::vector<int32_t>& areas);
  // Whole hours from UTC of an area at a date-time: the program's time-zone
  // callback truncated, or the table's offset without one; 0 above area 10.
  int32_t GetAreaUtcOffset(int32_t area, double dateTime) const;
  // Hours from UTC to the day the area's zone group counts in: 6 for the
  // Americas (parent 2), -9 for Australasia (parent 3), else 0.
  static int32_t GetZoneShift(int32_t area) noexcept;
  // Hours from a UTC hour to the end of the local day of the area's zone
  // group, that hour included: ((z - utcHour + 119) mod 24) + 1.
  static int32_t GetMidnightOffset(int32_t utcHour, int32_t area) noexcept;
  static CString GetProductName(int32_t provider, int32_t field);
  static CString GetRegionCode(int32_t provider, int32_t area);
  static bool GetProductFieldsForPfd(int32_t pfd, int32_t& single, int32_t& daily) noexcept;
  static bool GetPfdFromProductField(int32_t field, int32_t& pfd) noexcept;
  static bool GetProductFieldsForWind(int32_t level, int32_t& u, int32_t& v, int32_t& w) noexcept;
  static bool GetStatusGroupForWind(int32_t level, int32_t& group) noexcept;
  static CString GetGridTableName(int32_t provider);    // "Grid", "SkySightGrid"
  static CString GetStatusTableName(int32_t provider);  // "Status", "SkySightStatus"
  static CString GetApiVersion(int32_t provider);       // "v2", "v1"
  static CString GetEntryExtension(int32_t provider);   // ".xml", ".nc"
  // The default SkySight rectangle of an area 0..10, radians.
  static CWxRect SkySightDefaultRect(int32_t area) noexcept;

  // ---- settings ----
  CWxCallbacks& Callbacks() noexcept { return FCallbacks; }
  const CWxCallbacks& Callbacks() const noexcept { return FCallbacks; }
  void SetItemsPerTile(int32_t iptWind, int32_t iptHgt, int32_t ppt) noexcept;
  int32_t ItemsPerTileWind() const noexcept { return FIptWind.load(); }
  int32_t ItemsPerTileHeight() const noexcept { return FIptHgt.load(); }
  int32_t PixelsPerTile() const noexcept { return FPpt.load(); }
  void SetProxyData(const CString& type, const CString& proxy, int32_t port, const CString& user,
                    const CString& password);
  // Empties the minimum product set, then adds minSet's fields in order.
  void SetMinimumProductSet(const CWxProductSet& minSet);
  std::vector<int32_t> MinimumProductSet() const;
  // The account records of the two services; a reference is held (null allowed).
  void SetTopMeteoQuery(CJTopMeteoQuery* query);
  void SetSkySightQuery(CJTopMeteoQuery* query);
  // The provider's record with a reference added for the caller; null when none.
  CJTopMeteoQuery* GetQuery(int32_t provider) const;

  // ---- clock ----
  // Now becomes the start of the UTC hour, the offset the whole hours from
  // it to local time, the hour span 71 - the local hour; the in-memory grids
  // of the old hour go. Non-finite or impossible times change nothing.
  void SetNow(double utcNow, double localNow);
  double Now() const noexcept { return FNow.load(); }
  double LastGenerated() const noexcept { return FLastGenerated.load(); }
  void SetLastGenerated(double value) noexcept { FLastGenerated.store(value); }
  int32_t GetUtcOffset() const noexcept { return FUtcOffset.load(); }
  int32_t GetHourSpan() const noexcept { return FHourSpan.load(); }
  double LocalNow() const noexcept { return Now() + GetUtcOffset() / 24.0; }

  // ---- grid cache ----
  // A new cache file holding the two grid tables (the connection stays on
  // an in-memory database until LoadFromFile).
  bool CreateBlankDatabase(const CString& file);
  // Opens the cache (created when missing) and its tables, expires rows
  // before the current hour when deleteExpired is set (a watchdog cuts the
  // expiry off after ten seconds) and recomputes every status. False when the
  // file cannot be opened or the expiry was cut off.
  bool LoadFromFile(const CString& file, bool deleteExpired = true);
  // Earliest and latest valid time of the TopMeteo grids in a cache file
  // (days; -16384 / 24 for an empty table), on a temporary connection; a
  // missing file is created. False when the query finds no table.
  static bool GetMinMaxDate(const CString& file, double& dtMin, double& dtMax, int32_t& needSync);
  // Stores one grid (its init raised to the server's run of that day);
  // replaces the grid of the same field, area and valid hour.
  bool SaveGrid(CWxGRID* grid, int32_t day);
  // The stored grid valid hourOffset hours from Now, or null; the caller owns it.
  std::unique_ptr<CWxGRID> LoadGrid(int32_t provider, int32_t field, int32_t area, int32_t hourOffset);
  std::unique_ptr<CWxGRID> LoadGridForDt(int32_t provider, int32_t field, int32_t area, double dateTime);
  // The SkySight rectangle of an area as its first stored grid has it.
  bool LoadAreaRect(int32_t area, CWxRect& rect);
  // The folder of the last cache file opened, without a trailing separator.
  CString GetCacheFolder() const;
  // Drops the in-memory list's references; grids still held elsewhere live on.
  void ClearGrid();
  CCS& Lock() noexcept { return m_csec; }
  CWxGridList& MemoryGrids() noexcept { return FGrids; }  // under m_csec

  // The cache's hour key of a date-time: date-time x 24 rounded half away
  // from zero (stored and looked up alike).
  static int64_t HourKey(double dateTime) noexcept;

  // ---- status ----
  bool RefreshStatus();
  int32_t GetGroupStatus(int32_t provider, int32_t area, int32_t day, int32_t group) const;
  bool IsYesterdayOffered(int32_t area) const noexcept;
  bool SetDownloadTime(int32_t provider, int32_t area, int32_t day, int32_t group, double time);
  void LoadDownloadTimes();
  void DisableUpdate() noexcept;
  // A status cell: index is the wind level (0..6) or PFD type (0..3), else
  // unused. 9 outside the tables.
  int32_t GetStatus(WxStatusKind kind, int32_t provider, int32_t area, int32_t day, int32_t index = 0) const noexcept;
  // Writes a cell; false (nothing written) outside the tables.
  bool SetStatus(WxStatusKind kind, int32_t provider, int32_t area, int32_t day, int32_t index, int32_t code) noexcept;
  double GetDownloadTime(int32_t provider, int32_t area, int32_t day, int32_t group) const;
  double GetServerUpdateTime(int32_t provider, int32_t area, int32_t day) const;
  void SetServerUpdateTime(int32_t provider, int32_t area, int32_t day, double time);

  // ---- area rectangles and regions ----
  // Widens the rectangle by one given in degrees.
  void AddRegion(int32_t provider, int32_t area, double latTop, double lonLeft, double latBottom, double lonRight);
  // Empties the three TopMeteo rectangles.
  void ClearRegions();
  // Whether a box (radians) overlaps the area's rectangle; false for
  // TopMeteo above area 2 and outside the tables.
  bool IsOnArea(int32_t provider, int32_t area, double minLon, double minLat, double maxLon, double maxLat) const;
  CWxRect GetAreaRect(int32_t provider, int32_t area) const;
  void SetAreaRect(int32_t provider, int32_t area, const CWxRect& rect);
  // The lines of the last regions.json, borrowed; read it only while no
  // DownloadRegions runs.
  CStringList* GetRegions() noexcept { return &FRegions; }

  // ---- downloads ----
  bool GetReq(CWxRequest*& holder) { return FPool.GetReq(holder); }
  static void ReleaseReq(CWxRequest*& holder) noexcept { CRequestPool::ReleaseReq(holder); }
  // The service's UTC time through a temporary scoring-service client.
  static bool DownloadServerUTCTime(double& dtUtcNow, int32_t& code, CString& errors);
  bool DownloadUpdates(int32_t provider, int32_t& code, CString& errors);
  bool DownloadRegions(int32_t provider, int32_t& code, CString& errors);
  // Fetches one archive per line of products into a memory stream attached
  // to the line (owned by the list), stopping at the first failure.
  bool DownloadProducts(int32_t provider, CStringList* products, int32_t area, int32_t day, CString& password,
                        int32_t& code, CString& errors, CDelegate* progress);
  bool DownloadArea(int32_t provider, CStringList* products, int32_t area, int32_t day, CString& password,
                    int32_t& code, CString& errors, CDelegate* progress);
  bool DownloadWind(int32_t provider, CStringList* products, int32_t area, int32_t day, int32_t level,
                    CString& password, int32_t& code, CString& errors, CDelegate* progress);
  bool DownloadPfd(int32_t provider, CStringList* products, int32_t area, int32_t day, int32_t pfd,
                   CString& password, int32_t& code, CString& errors, CDelegate* progress);
  bool DownloadPlanData(int32_t provider, CStringList* products, int32_t area, int32_t day, CString& password,
                        int32_t& code, CString& errors, CDelegate* progress);
  // Closes and releases every stream attached to the list's lines and
  // clears their objects; the lines stay. False only without a list.
  static bool ReleaseStreams(CStringList* list) noexcept;

  // ---- archives and entries (wx_streams.cpp) ----
  // The bounds of one product archive: 512 MiB of entries, 10,000 entries.
  static CSevenZipMem::Limits ProductArchiveLimits() noexcept { return CSevenZipMem::Limits{}; }
  // Extracts every line's archive (password = password + the line's text)
  // in memory and appends its entries to areaStreams, each line holding one
  // reference to its stream. Stops with "Extract failed for %s" at an archive
  // that cannot be opened or is beyond the limits; an empty entry records
  // "No stream for %s" and skips the rest of its archive. Only the
  // password's length is logged.
  static bool ExtractProducts(CStringList* products, const CString& password, CStringList* areaStreams,
                              CString& errors, CDelegate* progress,
                              const CSevenZipMem::Limits& limits = ProductArchiveLimits());
  // Hour offsets from Now of the first and last hour of a day: today from
  // the current hour to the end of the UTC day, later days whole UTC days;
  // in the American morning (yesterday offered) the days move by one.
  void GetHourRange(int32_t provider, int32_t day, int32_t area, int32_t& from, int32_t& to) const;
  // "%s_%02d%s" of the product name, the entry hour of a valid time
  // (TopMeteo: the UTC hour shifted by the area's zone group and wrapped;
  // SkySight: the local hour of the area, not wrapped) and the extension.
  CString GetEntryName(int32_t provider, int32_t area, int32_t field, double valid) const;
  static CString GetNthEntryName(int32_t provider, int32_t field, int32_t n);
  // The valid time (day serial) of entry n of a day; -16384 for another provider.
  double GetNthValidTime(int32_t provider, int32_t area, int32_t day, int32_t n) const;
  // Reads the entry of one field and valid time into the cache. A missing
  // SkySight entry is no failure (nothing stored).
  bool SaveGridFromStreams(CStringList* streams, int32_t provider, int32_t area, int32_t day, int32_t field,
                           CString& errors, double forecast);
  // As SaveGridFromStreams with entry n (0..23) of the day.
  bool SaveNthGridFromStreams(CStringList* streams, int32_t provider, int32_t area, int32_t day, int32_t field,
                              int32_t n, CString& errors);
  // Every field of the minimum product set for every hour of the day.
  bool SaveStreams(CStringList* streams, int32_t provider, int32_t area, int32_t day, CString& errors,
                   CDelegate* progress);
  // U, V (and SkySight's W) of a wind level; records the level's download
  // time and sets its status to current.
  bool SaveWindStreams(CStringList* streams, int32_t provider, int32_t area, int32_t day, int32_t level,
                       CString& errors, CDelegate* progress);
  // The 24 hourly entries of a PFD type (statuses are ComputePfd's).
  bool SavePfdStreams(CStringList* streams, int32_t provider, int32_t area, int32_t day, int32_t pfd,
                      CString& errors, CDelegate* progress);
  // Fields 12, 0 and 1 for every hour of the day.
  bool SavePlanDataStreams(CStringList* streams, int32_t provider, int32_t area, int32_t day, CString& errors,
                           CDelegate* progress);

  // ---- daily grids (wx_daily.cpp) ----
  // The sum or maximum, cell by cell, of the hourly grids from the first
  // hour offset to the end of the local day of the area's zone group, with
  // the geometry of the first of the 24 hours found; null when none is.
  // Grids of another size than that first one are left out.
  std::unique_ptr<CWxGRID> BuildDailyGrid(int32_t provider, int32_t sourceField, int32_t targetField, int32_t area,
                                          int32_t firstHourOffset, WxDailyMode mode);
  // The sum of the hourly grids valid at start and the 23 hours after it,
  // valid at start; null when none is stored.
  std::unique_ptr<CWxGRID> BuildPfdSumGrid(int32_t provider, int32_t sourceField, int32_t targetField, int32_t area,
                                           int32_t day, double start);
  // The derived grids of a day's hours (PFD sums 18..21, convection maximum
  // 17); the last area of a zone group then closes the group's area sets.
  // Always true; errors is left as it came.
  bool ComputeDailyArea(int32_t provider, int32_t area, int32_t day, CString& errors, CDelegate* progress);
  bool ComputePfd(int32_t provider, int32_t area, int32_t day, int32_t pfd, CString& errors, CDelegate* progress);
  bool ComputePlanData(int32_t provider, int32_t area, int32_t day, CString& errors, CDelegate* progress);

  // ---- grid lookup (wx_sampling.cpp; sampling itself in wx_sampling.h) ----
  // The grid of a key (its valid time in the calendar hour of Now + hour
  // offset / 24): from memory, else loaded from the cache and kept. Sets
  // LastGenerated to the grid's initialisation. Null when none is stored.
  CWxGridRef GetGrid(int32_t provider, int32_t field, int32_t area, int32_t hourOffset);
  // Every area of the provider whose rectangle overlaps or touches the box
  // (radians), in area order; true when any.
  bool AreasOverlapping(double west, double north, double east, double south, int32_t provider,
                        CWxAreaList& areas) const;
  // The grids of the areas (those that have one), in area order.
  void GridsForAreas(int32_t provider, int32_t field, const CWxAreaList& areas, int32_t hourOffset,
                     CWxGridList& grids);
  double ValueForAreas(int32_t provider, int32_t field, const CWxAreaList& areas, int32_t hourOffset, bool angle,
                       int32_t& index, bool& found, double lonRad, double latRad, double maxDeviation);
  double NearestForAreas(int32_t provider, int32_t field, const CWxAreaList& areas, int32_t hourOffset,
                         int32_t index, double lonRad, double latRad);
  // Speed (km/h) and dir (degrees, 270 - dir the direction the wind comes
  // from) of the two wind fields at a point. Always true.
  bool WindForAreas(int32_t provider, int32_t uField, int32_t vField, const CWxAreaList& areas, int32_t hourOffset,
                    double& speedKmh, double& dir, double lonRad, double latRad);

  // ---- display settings and colour scales (wx_config.cpp) ----
  // The day the shown hour falls on, 1 = today.
  int32_t GetDay(const CWxConfig& config) const noexcept;
  // The active scale's range: the PFD type's when DrawPfd (false for 17 and
  // unknown types), else the waves' of the wind level when DrawWaves, else
  // false (outputs unchanged).
  static bool GetSchemeDetails(const CWxConfig* config, double& minVal, double& maxVal) noexcept;
  // ARGB colours (alpha on top, blue low) of a value on the PFD and wave
  // scales; a value below the scale (the no-value mark too) gives the
  // table's first entry with alpha 0.
  static uint32_t GetPfdColor(double value, const CWxConfig& config) noexcept;
  static uint32_t GetWaveColor(double value, const CWxConfig& config) noexcept;

  // ---- weather map tiles (wx_tile.cpp, wx_tile_paint.cpp) ----
  // Fills a new record (tile null) or refreshes the caller's, recomputing
  // only what changed settings need; the record is the caller's until
  // FreeVectorTile. Several workers fill different records at once.
  void FillVectorTile(int32_t x, int32_t y, int32_t zoom, const CWxConfig& config, WxTileData*& tile);
  // Frees the record and its grid references and clears the handle; a
  // cleared handle is ignored.
  static void FreeVectorTile(WxTileData*& tile) noexcept;
  // Records the tile's raster, wind barbs and height labels into a canvas
  // with 32-bit points (a 16-bit canvas records nothing), refilling the
  // record first when the settings changed. clr is a platform colour with a
  // zero alpha byte.
  void PaintVectorTile(CVirtualCanvas& canvas, WxTileData& tile, const CWxConfig& config, uint32_t clr,
                       int32_t left, int32_t top, int32_t right, int32_t bottom);
  // One frame (0..39) of the wind animation: a position is drawn at
  // lon x kx + nx, lat x ky + ny.
  void PaintVectorTileFrame(CVirtualCanvas& canvas, WxTileData& tile, const CWxConfig& config, int32_t frame,
                            uint32_t clr, double kx, double nx, double ky, double ny);
  static constexpr int32_t GetFrameCount() noexcept { return 40; }

  // ---- task planning (wx_task_processor.cpp) ----
  // A processor over the tasks of a .qzp text, or one holding the server
  // plans of a JSON document; the caller owns it. Null when the document
  // does not read.
  CWxTaskProcessor* ProcessTasks(CStreamBase* stream, const CWxConfig& settings);
  CWxTaskProcessor* ProcessServerPlans(CStreamBase* stream, const CWxConfig& settings);

  // ---- test seams ----
  // Clock and sleep of the pool's wait (null: the system's); kept, not owned.
  void SetServiceEnv(CServiceEnv* env) noexcept { FPool.SetEnv(env); }
  // The expiry watchdog's wait: called with step -1 on the loading thread
  // just before the expiry statements, with steps 0..9 on the watchdog, each
  // standing for one second, and with 10 once the watchdog has cut the
  // expiry off. Empty: the real wait.
  using ExpiryWait = std::function<void(int32_t step)>;
  void SetExpiryWait(ExpiryWait wait) { FExpiryWait = std::move(wait); }

 private:
  struct StatusCells;
  struct Tables;

  void ResetStatuses() noexcept;
  bool RunExpiry();
  void EnsureTable(const CString& name, const char* createFormat);
  bool ReadDownloadTimes(int32_t provider);
  std::unique_ptr<CWxGRID> LoadGridRow(int32_t provider, int32_t field, int32_t area, int64_t key, double valid,
                                       const char* traceName);
  int32_t AreaCode(int32_t provider, int32_t area, int32_t day, int32_t group) const;
  // Marks the cell loading, replaces the list's lines by the fields'
  // product names and fetches them.
  bool DownloadFields(WxStatusKind kind, int32_t index, const std::vector<int32_t>& fields, int32_t provider,
                      CStringList* products, int32_t area, int32_t day, CString& password, int32_t& code,
                      CString& errors, CDelegate* progress);
  // Reads one entry (found by name) into the cache with the given valid time.
  bool SaveEntry(CStringList* streams, const CString& entry, int32_t provider, int32_t area, int32_t day,
                 int32_t field, CString& errors, double valid, bool alwaysSetValid, const char* traceName);
  // Builds, stores (result not looked at) and frees one derived grid.
  void StoreDerived(std::unique_ptr<CWxGRID> grid, int32_t day);

  CSQLiteDatabase FDb;
  CCS m_csec;
  mutable std::mutex FStateMutex;
  std::unique_ptr<Tables> FTables;        // under FStateMutex
  std::unique_ptr<StatusCells> FStatus;   // atomics
  std::vector<int32_t> FMinimumSet;       // under FStateMutex
  CString FCacheFolder;                   // under FStateMutex
  CJTopMeteoQuery* FTopMeteoQuery = nullptr;  // under FStateMutex, one reference
  CJTopMeteoQuery* FSkySightQuery = nullptr;
  CStringList FRegions;
  CRequestPool FPool;
  CWxCallbacks FCallbacks;
  std::atomic<double> FNow{-16384.0};
  std::atomic<double> FLastGenerated{-16384.0};
  std::atomic<int32_t> FUtcOffset{0};
  std::atomic<int32_t> FHourSpan{84};
  std::atomic<int32_t> FIptWind{3}, FIptHgt{3}, FPpt{5};
  CWxGridList FGrids;  // under m_csec
  ExpiryWait FExpiryWait;
};

}  // namespace cloud
