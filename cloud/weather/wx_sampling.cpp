// Grid lookup by key and sampling over the grids of several areas.
#include "weather/wx_sampling.h"

#include <algorithm>
#include <cmath>

#include "core/conversions.h"
#include "weather/wx_grid.h"
#include "weather/wx_log.h"

namespace cloud {

namespace {

constexpr double kPi = 3.14159265358979323846;
// These are the largest differences from the north-west corner that an interpolated wind speed
// (300) or direction (90) may show. The wind functions pass them as maxDeviation, and a larger
// difference makes the sample not found.
constexpr double kSpeedDeviation = 300.0;
constexpr double kDirectionDeviation = 90.0;

// One grid's interpolated value; a failed deviation test is "not found".
double Sample(const CWxGRID& grid, bool angle, bool& found, double lonRad, double latRad,
              double maxDeviation) noexcept {
  const double v = grid.Interpolate(angle, found, lonRad, latRad, maxDeviation);
  // Interpolate returns -16384 with found false when the deviation test fails; answering 0.0
  // instead keeps that mark out of every caller's result.
  return found ? v : 0.0;
}

bool InList(const CWxGridList& grids, int32_t index) noexcept {
  // A negative index, one at or past the end, or a null entry sends the caller to the search over
  // all grids.
  return index >= 0 && static_cast<size_t>(index) < grids.size() && grids[static_cast<size_t>(index)];
}

// The pair a provider's two fields give: SkySight's are components, the
// others' speed and direction already.
void ProviderPair(int32_t provider, double first, double second, double& speedKmh, double& dir) noexcept {
  if (provider == kWxSkySight) {
    // SkySight's first and second values are the u and v components in m/s; any other provider's
    // are passed through as speed and direction.
    WindFromComponents(first, second, speedKmh, dir);
  } else {
    speedKmh = first;
    dir = second;
  }
}

struct CalendarHour {
  int32_t year = 0, month = 0, day = 0, hour = 0;
  bool operator==(const CalendarHour&) const = default;
};

CalendarHour HourOf(double serial) noexcept {
  // Only the date and hour are kept, so a grid matches any time within the same calendar hour;
  // minute, second and milliseconds are decoded and dropped.
  CalendarHour h;
  int32_t minute = 0, second = 0, ms = 0;
  DecodeDate(serial, h.year, h.month, h.day);
  DecodeTime(serial, h.hour, minute, second, ms);
  return h;
}

}  // namespace

// ---- sampling ----

double ValueFromGrids(const CWxGridList& grids, bool angle, int32_t& index, bool& found, double lonRad, double latRad,
                      double maxDeviation) noexcept {
  if (InList(grids, index))
    return Sample(*grids[static_cast<size_t>(index)], angle, found, lonRad, latRad, maxDeviation);
  double best = 0.0;
  // best starts at 0.0 and a grid replaces it only with a strictly larger magnitude, so a found
  // value of exactly 0.0 sets found but leaves index where it was.
  found = false;
  for (size_t i = 0; i < grids.size(); ++i) {
    if (!grids[i]) continue;
    bool here = false;
    const double v = Sample(*grids[i], angle, here, lonRad, latRad, maxDeviation);
    if (!here) continue;
    found = true;
    if (std::fabs(v) > std::fabs(best)) {
      best = v;
      index = static_cast<int32_t>(i);
    }
  }
  return best;
}

double NearestFromGrids(double lonRad, double latRad, const CWxGridList& grids, int32_t index) noexcept {
  if (InList(grids, index)) return grids[static_cast<size_t>(index)]->GetNearest(lonRad, latRad);
  // Starting from -16384 makes an empty list, or one holding only null entries, answer the
  // no-value mark. Otherwise fmax keeps the largest nearest value, including the 0.0 a grid gives
  // outside its raster.
  double best = kWxNoValue;
  for (const CWxGridRef& g : grids)
    if (g) best = std::fmax(best, g->GetNearest(lonRad, latRad));
  return best;
}

void WindFromComponents(double u, double v, double& speedKmh, double& dir) noexcept {
  // Example: u = 3 and v = 4 m/s give 5 m/s, 18 km/h; u = 0 and v = -1 give atan2(0, 1) = 0 and
  // dir 270.
  speedKmh = 3.6 * std::sqrt(u * u + v * v);
  dir = 270.0 - std::atan2(-u, -v) * 180.0 / kPi;
}

bool WindFromGrids(int32_t provider, const CWxGridList& u, const CWxGridList& v, float& speedKmh, float& dir,
                   double lonRad, double latRad) noexcept {
  // index starts at -1 so the U sample searches every grid and sets index to the one it used; the
  // V sample then reads that grid alone. Afterwards found holds the V sample's flag.
  int32_t index = -1;
  bool found = false;
  // The tile layer keeps 32-bit values: the pair is computed from them.
  const float first = static_cast<float>(ValueFromGrids(u, false, index, found, lonRad, latRad, kSpeedDeviation));
  float second = static_cast<float>(ValueFromGrids(v, true, index, found, lonRad, latRad, kDirectionDeviation));
  // Only TopMeteo falls back to the nearest cell's direction, and it reads the same grid when
  // index was set.
  if (provider == kWxTopMeteo && !found) second = static_cast<float>(NearestFromGrids(lonRad, latRad, v, index));
  double speed = 0.0, angle = 0.0;
  ProviderPair(provider, first, second, speed, angle);
  speedKmh = static_cast<float>(speed);
  dir = static_cast<float>(angle);
  return true;
}

bool WindAtPoint(int32_t provider, const CWxGRID* u, const CWxGRID* v, double& speedKmh, double& dir, double lonRad,
                 double latRad) noexcept {
  if (!u || !v) return false;
  bool speedFound = false, dirFound = false;  // the direction's flag is not consulted
  const double speed = Sample(*u, false, speedFound, lonRad, latRad, kSpeedDeviation);
  double angle = Sample(*v, true, dirFound, lonRad, latRad, kDirectionDeviation);
  // The planner reads the speed's flag here, unlike the tile cells.
  if (provider == kWxTopMeteo && !speedFound) angle = v->GetNearest(lonRad, latRad);
  ProviderPair(provider, speed, angle, speedKmh, dir);
  return true;
}

int32_t CellsPerTile(int32_t items, int32_t tileX, int32_t tileY, int32_t zoom, bool& visible) noexcept {
  visible = true;
  if (zoom <= 11) return items;
  // zoom is at least 12 here, so the divisor 2 * zoom - 22 is positive: zoom 13 with 8 items gives
  // 8 / 4 = 2 cells per side.
  const int32_t n = items / (2 * zoom - 22);
  if (n != 0) return std::max(1, n);
  // Fewer than one cell per tile is due here. For example, zoom 14 with 1 item gives k = 0, e = 3
  // and m = 8, so only tiles whose x and y are both multiples of 8 show the cell.
  const int32_t k = items > 0 ? static_cast<int32_t>(RoundHalfAway(std::log2(static_cast<double>(items)))) : 0;
  // Past 2^30 no tile number is a multiple any more but 0.
  const int32_t e = std::min(zoom - k - 11, 30);
  const int32_t m = e > 0 ? (int32_t{1} << e) : 1;
  visible = tileX % m == 0 && tileY % m == 0;
  return 1;
}

// ---- lookup through the container ----

CWxGridRef CWxContainer::GetGrid(int32_t provider, int32_t field, int32_t area, int32_t hourOffset) {
  WxLog(4, CString("GetGrid: acquiring m_csec"));
  // The lock spans both the search of FGrids and the load and append, so two callers cannot both
  // miss and add the same grid.
  CCSLock lock(&m_csec);
  WxLog(4, CString("GetGrid: m_csec acquired"));
  const CalendarHour wanted = HourOf(Now() + hourOffset / 24.0);
  for (const CWxGridRef& g : FGrids) {
    if (g->provider != provider || g->field != field || g->area != area) continue;
    if (!(HourOf(g->valid) == wanted)) continue;
    // FLastGenerated records the initialisation time of the grid last handed out, whether cached
    // or freshly loaded.
    FLastGenerated.store(g->init);
    return g;
  }
  std::unique_ptr<CWxGRID> loaded = LoadGrid(provider, field, area, hourOffset);
  if (!loaded) return nullptr;
  CWxGridRef grid(std::move(loaded));
  FGrids.push_back(grid);
  FLastGenerated.store(grid->init);
  return grid;
}

bool CWxContainer::AreasOverlapping(double west, double north, double east, double south, int32_t provider,
                                    CWxAreaList& areas) const {
  areas.clear();
  for (int32_t area = 0; area < AreaCount(provider); ++area) {
    const CWxRect r = GetAreaRect(provider, area);
    // Rectangles that only touch along an edge still count as overlapping; an area is skipped only
    // when a strict gap separates it on one side.
    if (r.west > east || west > r.east || south > r.north || r.south > north) continue;
    areas.push_back(area);
  }
  return !areas.empty();
}

void CWxContainer::GridsForAreas(int32_t provider, int32_t field, const CWxAreaList& areas, int32_t hourOffset,
                                 CWxGridList& grids) {
  grids.clear();
  for (int32_t area : areas)
    if (CWxGridRef g = GetGrid(provider, field, area, hourOffset)) grids.push_back(std::move(g));
}

double CWxContainer::ValueForAreas(int32_t provider, int32_t field, const CWxAreaList& areas, int32_t hourOffset,
                                   bool angle, int32_t& index, bool& found, double lonRad, double latRad,
                                   double maxDeviation) {
  CWxGridList grids;
  GridsForAreas(provider, field, areas, hourOffset, grids);
  return ValueFromGrids(grids, angle, index, found, lonRad, latRad, maxDeviation);
}

double CWxContainer::NearestForAreas(int32_t provider, int32_t field, const CWxAreaList& areas, int32_t hourOffset,
                                     int32_t index, double lonRad, double latRad) {
  CWxGridList grids;
  GridsForAreas(provider, field, areas, hourOffset, grids);
  return NearestFromGrids(lonRad, latRad, grids, index);
}

bool CWxContainer::WindForAreas(int32_t provider, int32_t uField, int32_t vField, const CWxAreaList& areas,
                                int32_t hourOffset, double& speedKmh, double& dir, double lonRad, double latRad) {
  int32_t index = -1;
  bool found = false;
  const double speed =
      ValueForAreas(provider, uField, areas, hourOffset, false, index, found, lonRad, latRad, kSpeedDeviation);
  double angle =
      ValueForAreas(provider, vField, areas, hourOffset, true, index, found, lonRad, latRad, kDirectionDeviation);
  // The fallback builds the V list again through NearestForAreas, passing the index the two
  // samples settled on.
  if (provider == kWxTopMeteo && !found) angle = NearestForAreas(provider, vField, areas, hourOffset, index, lonRad, latRad);
  ProviderPair(provider, speed, angle, speedKmh, dir);
  return true;
}

}  // namespace cloud
