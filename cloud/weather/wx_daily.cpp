// Products derived after a download: the daily sums of the hourly PFD per
// glider class and the daily maximum of the convection height, built cell
// by cell from the stored hourly grids and stored beside them; the last
// step of a download cycle, which then records its time and status.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>
#include <vector>

#include "core/conversions.h"
#include "weather/wx_container.h"
#include "weather/wx_grid.h"
#include "weather/wx_log.h"

namespace cloud {

namespace {

constexpr int32_t kDayHours = 24;

// The hourly grids a builder reads: one slot per hour, empty where none is
// stored, and the first one found (in hour order) as the template. Grids of
// another size than the template stay out: they would be read past their end.
struct HourlyGrids {
  std::unique_ptr<CWxGRID> hours[kDayHours];
  const CWxGRID* first = nullptr;

  void Keep(int32_t i, std::unique_ptr<CWxGRID> grid) {
    if (!grid) return;
    if (first && (grid->geometry.width != first->geometry.width || grid->geometry.height != first->geometry.height)) {
      WxLogf(2, "Daily grid: hour %d of field %d is %dx%d, not %dx%d; left out", i, grid->field, grid->geometry.width,
             grid->geometry.height, first->geometry.width, first->geometry.height);
      return;
    }
    hours[i] = std::move(grid);
    if (!first) first = hours[i].get();
  }
};

// A new grid of the target field with the template's geometry and texts,
// its values packed from the doubles with a fresh scale and offset.
std::unique_ptr<CWxGRID> PackDaily(const CWxGRID& model, int32_t provider, int32_t targetField, int32_t area,
                                   double valid, const std::vector<double>& cells) {
  auto out = std::make_unique<CWxGRID>(provider, targetField, area);
  out->init = model.init;
  out->valid = valid;
  out->geometry = model.geometry;
  out->source = model.source;
  out->order = model.order;
  out->height = model.height;
  out->productDescription = model.productDescription;
  out->product = model.product;
  double low = DBL_MAX, high = -DBL_MAX;
  for (double v : cells) {
    low = std::min(low, v);
    high = std::max(high, v);
  }
  out->minimum = low;
  out->maximum = high;
  out->geometry.scale = (high - low) / 65536.0;
  out->geometry.offset = low + 32768.0 * out->geometry.scale;
  out->values.resize(cells.size());
  for (size_t k = 0; k < cells.size(); ++k) out->values[k] = out->EncodeValue(cells[k]);
  return out;
}

size_t CellCount(const CWxGRID& grid) noexcept {
  return static_cast<size_t>(grid.geometry.width) * static_cast<size_t>(grid.geometry.height);
}

// The cells of every kept hour in [0, last] added into (or maximised with) the running values.
void Combine(const HourlyGrids& grids, int32_t last, WxDailyMode mode, std::vector<double>& cells) {
  for (int32_t i = 0; i <= last && i < kDayHours; ++i) {
    const CWxGRID* g = grids.hours[i].get();
    if (!g) continue;
    const int16_t* codes = g->values.data();
    for (size_t k = 0; k < cells.size(); ++k) {
      const double v = g->DecodeValue(codes[k]);
      cells[k] = mode == WxDailyMode::Sum ? cells[k] + v : std::max(cells[k], v);
    }
  }
}

// Runs build(t) for every hour offset t of a day, reporting the share of
// hours done before each and 100 at the end.
template <class Build>
void EachHourOfDay(const CWxContainer& wx, int32_t provider, int32_t area, int32_t day, CDelegate* progress,
                   Build&& build) {
  int32_t from = 0, to = 0;
  wx.GetHourRange(provider, day, area, from, to);
  const int64_t count = std::max(to - from + 1, 1);
  int64_t done = 0;
  for (int32_t t = from; t <= to; ++t, ++done) {
    ReportWeatherStep(progress, 100 * done / count, HOST_STEP_COMPUTE);
    build(t);
  }
  ReportWeatherStep(progress, 100, HOST_STEP_COMPUTE);
}

}  // namespace

std::unique_ptr<CWxGRID> CWxContainer::BuildDailyGrid(int32_t provider, int32_t sourceField, int32_t targetField,
                                                      int32_t area, int32_t firstHourOffset, WxDailyMode mode) {
  HourlyGrids grids;
  for (int32_t i = 0; i < kDayHours; ++i) grids.Keep(i, LoadGrid(provider, sourceField, area, firstHourOffset + i));
  if (!grids.first) return nullptr;
  int32_t h = 0, minute = 0, second = 0, ms = 0;
  DecodeTimeToSecond(Now(), h, minute, second, ms);
  const int32_t shift = GetZoneShift(area);
  // To the end of the local day of the zone group; the remainder keeps the
  // dividend's sign, so an hour past that day combines nothing.
  const int64_t last = (119LL + shift - h - firstHourOffset) % 24;
  std::vector<double> cells(CellCount(*grids.first), 0.0);
  if (last >= 0) Combine(grids, static_cast<int32_t>(last), mode, cells);
  return PackDaily(*grids.first, provider, targetField, area, Now() + firstHourOffset / 24.0, cells);
}

std::unique_ptr<CWxGRID> CWxContainer::BuildPfdSumGrid(int32_t provider, int32_t sourceField, int32_t targetField,
                                                       int32_t area, int32_t day, double start) {
  HourlyGrids grids;
  for (int32_t i = 0; i < kDayHours; ++i) grids.Keep(i, LoadGridForDt(provider, sourceField, area, start + i / 24.0));
  if (!grids.first) return nullptr;
  std::vector<double> cells(CellCount(*grids.first), 0.0);
  Combine(grids, kDayHours - 1, WxDailyMode::Sum, cells);
  return PackDaily(*grids.first, provider, targetField, area, start, cells);
}

void CWxContainer::StoreDerived(std::unique_ptr<CWxGRID> grid, int32_t day) {
  // A grid that cannot be stored is missing later like any other.
  if (grid) SaveGrid(grid.get(), day);
}

bool CWxContainer::ComputeDailyArea(int32_t provider, int32_t area, int32_t day, CString& errors,
                                    CDelegate* progress) {
  WxLogf(4, "ComputeDailyArea BEGIN provider=%d area=%d day=%d", provider, area, day);
  struct Derived {
    int32_t source, target;
    WxDailyMode mode;
  };
  static constexpr Derived kDerived[] = {
      {kWxFieldPfdFirst, kWxFieldPfdDailyFirst, WxDailyMode::Sum},
      {kWxFieldPfdFirst + 1, kWxFieldPfdDailyFirst + 1, WxDailyMode::Sum},
      {kWxFieldPfdFirst + 2, kWxFieldPfdDailyFirst + 2, WxDailyMode::Sum},
      {kWxFieldPfdFirst + 3, kWxFieldPfdDailyFirst + 3, WxDailyMode::Sum},
      {kWxFieldConvection, kWxFieldConvectionMax, WxDailyMode::Maximum},
  };
  EachHourOfDay(*this, provider, area, day, progress, [&](int32_t t) {
    for (const Derived& d : kDerived) StoreDerived(BuildDailyGrid(provider, d.source, d.target, area, t, d.mode), day);
  });

  // A zone group's area sets count as stored once its last area is computed.
  std::vector<int32_t> children;
  GetChildAreas(provider, GetParentArea(area), children);
  if (!children.empty() && children.back() == area) {
    const int32_t group = MinimumProductSet().size() <= 4 ? kWxGroupAreaSmall : kWxGroupAreaLarge;
    for (int32_t child : children) {
      SetDownloadTime(provider, child, day, group, GetServerUpdateTime(provider, child, day));
      SetStatus(WxStatusKind::Area, provider, child, day, 0, kWxStatusCurrent);
    }
  }
  return true;
}

bool CWxContainer::ComputePfd(int32_t provider, int32_t area, int32_t day, int32_t pfd, CString& errors,
                              CDelegate* progress) {
  WxLogf(4, "ComputePfd BEGIN provider=%d area=%d day=%d pfd=%d", provider, area, day, pfd);
  int32_t hourly = 0, daily = 0;
  const bool known = GetProductFieldsForPfd(pfd, hourly, daily);
  for (int32_t n = 0; n < kDayHours; ++n) {
    ReportWeatherStep(progress, 100 * n / kDayHours, HOST_STEP_COMPUTE);
    if (known)
      StoreDerived(BuildPfdSumGrid(provider, hourly, daily, area, day, GetNthValidTime(provider, area, day, n)), day);
  }
  ReportWeatherStep(progress, 100, HOST_STEP_COMPUTE);
  if (!known) return true;
  SetDownloadTime(provider, area, day, kWxGroupPfdFirst + pfd, GetServerUpdateTime(provider, area, day));
  SetStatus(WxStatusKind::Pfd, provider, area, day, pfd, kWxStatusCurrent);
  return true;
}

bool CWxContainer::ComputePlanData(int32_t provider, int32_t area, int32_t day, CString& errors,
                                   CDelegate* progress) {
  WxLogf(4, "ComputePlanData BEGIN provider=%d area=%d day=%d", provider, area, day);
  EachHourOfDay(*this, provider, area, day, progress, [&](int32_t t) {
    StoreDerived(BuildDailyGrid(provider, kWxFieldConvection, kWxFieldConvectionMax, area, t, WxDailyMode::Maximum),
                 day);
  });
  SetDownloadTime(provider, area, day, kWxGroupPlanData, GetServerUpdateTime(provider, area, day));
  SetStatus(WxStatusKind::PlanData, provider, area, day, 0, kWxStatusCurrent);
  return true;
}

}  // namespace cloud
