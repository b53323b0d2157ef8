// The container's own tables (status cells, times, rectangles) and the
// cache's statements. Internal to the weather folder.
#pragma once

#include <atomic>
#include <cstdint>

#include "weather/wx_areas.h"
#include "weather/wx_container.h"

namespace cloud {

// The cache's tables, created with exactly these statements.
inline constexpr const char* kWxCreateGridTable =
    "CREATE TABLE %s (product_field INTEGER, area INTEGER, valid INTEGER, init INTEGER, data BLOB, arrdata BLOB, "
    "PRIMARY KEY(product_field, area, valid));";
inline constexpr const char* kWxCreateStatusTable =
    "CREATE TABLE %s (product_fields INTEGER, area INTEGER, valid_day INTEGER, download_datetime INTEGER, "
    "PRIMARY KEY(product_fields, area, valid_day));";

// Guarded by the container's state lock.
struct CWxContainer::Tables {
  double serverTimes[kWxProviderCount][kWxAreaCount][kWxDayCount];
  double downloadTimes[kWxProviderCount][kWxAreaCount][kWxDayCount][kWxStatusGroupCount];
  CWxRect rects[kWxProviderCount][kWxAreaCount];

  Tables() noexcept {
    for (auto& provider : serverTimes)
      for (auto& area : provider)
        for (double& t : area) t = kWxNoValue;
    for (auto& provider : downloadTimes)
      for (auto& area : provider)
        for (auto& day : area)
          for (double& t : day) t = kWxNoValue;
    for (auto& provider : rects)
      for (CWxRect& r : provider) r = CWxRect::Empty();
  }
};

// Written by any thread; each cell is read and written whole.
struct CWxContainer::StatusCells {
  std::atomic<int32_t> area[kWxProviderCount][kWxAreaCount][kWxDayCount];
  std::atomic<int32_t> wind[kWxProviderCount][kWxAreaCount][kWxDayCount][kWxWindLevelCount];
  std::atomic<int32_t> pfd[kWxProviderCount][kWxAreaCount][kWxDayCount][kWxPfdTypeCount];
  std::atomic<int32_t> plan[kWxProviderCount][kWxAreaCount][kWxDayCount];
};

}  // namespace cloud
