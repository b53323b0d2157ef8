// After a download: the product archives extracted in memory into named
// entries (one per product and hour), the entries of a day's hours read as
// grids into the cache, and the names, hours and valid times that tie
// entries to days.
#include <cmath>
#include <memory>

#include "core/conversions.h"
#include "core/sevenzip_mem.h"
#include "core/streams.h"
#include "weather/thrd_itf_array.h"
#include "weather/wx_container.h"
#include "weather/wx_grid.h"
#include "weather/wx_log.h"

namespace cloud {

namespace {

int32_t UtcHourOf(double serial) noexcept {
  int32_t hour = 0, minute = 0, second = 0, ms = 0;
  DecodeTime(serial, hour, minute, second, ms);
  return hour;
}

// The line of an entry name (case ignored): the first that holds a stream,
// else the first at all (a list used before keeps its released lines);
// -1 when none.
int32_t FindEntry(const CStringList& list, const CString& entry) {
  // Example: with lines A, a (holding a stream) and A again, a search for A answers 1; with no
  // streams on any of them it answers 0.
  int32_t first = -1;
  for (int32_t i = 0; i < list.GetSize(); ++i) {
    if (CStringList::CompareNoCase(list.GetAt(i).view(), entry.view()) != 0) continue;
    if (list.GetObjAt(i)) return i;
    if (first < 0) first = i;
  }
  return first;
}

// A total of 0 counts as complete; 3 of 12 steps gives 25.
int64_t Percent(int64_t done, int64_t total) noexcept { return total > 0 ? done * 100 / total : 100; }

}  // namespace

// ---- extraction ----

bool CWxContainer::ExtractProducts(CStringList* products, const CString& password, CStringList* areaStreams,
                                   CString& errors, CDelegate* progress, const CSevenZipMem::Limits& limits) {
  // A null product list counts as empty, so the call succeeds without needing areaStreams.
  const int32_t count = products ? products->GetSize() : 0;
  WxLogf(4, "ExtractProducts BEGIN: %d products passLen=%d", count, password.Size());
  // errors is cleared so a message left from an earlier call cannot make this one fail at the end.
  errors = CString();
  if (count > 0 && !areaStreams) {
    errors = "No stream list";
    return false;
  }
  bool ok = true;
  for (int32_t i = 0; i < count; ++i) {
    const CString product = products->GetAt(i);
    auto* archive = static_cast<CStreamBase*>(products->GetObjAt(i));
    WxLogf(2, "ExtractProducts[%d]: product=%s archiveSize=%ld", i, product.c_str(),
           static_cast<long>(archive ? archive->GetSize() : -1));
    // Each product gets its own extractor under the shared limits, released when the iteration
    // ends; each stream added below takes a reference of its own.
    CHeldRef<CSevenZipMem> extractor(new CSevenZipMem(limits));
    // The archive password is the given password followed by the product name.
    if (!extractor->Extract(archive, password + product, nullptr)) {
      errors = CString::Formatted("Extract failed for %s", product.c_str());
      WxLogf(2, "ExtractProducts[%d]: Extract7Zip FAILED product=%s (%s)", i, product.c_str(),
             extractor->GetLastError().c_str());
      ok = false;
      break;
    }
    for (int32_t k = 0; k < extractor->GetCount(); ++k) {
      CStreamMemory* stream = extractor->GetStream(k);
      // A missing stream records an error and stops this product's entries. Later products are
      // still extracted, and the error makes the call return false at the end.
      if (!stream) {
        errors = CString::Formatted("No stream for %s", extractor->GetPath(k).c_str());
        break;
      }
      areaStreams->Add(extractor->GetPath(k), static_cast<CStreamBase*>(stream));
      stream->AddRef();  // the line's own, once the line exists
    }
    WxLogf(2, "ExtractProducts[%d]: extracted %d streams", i, extractor->GetCount());
    // The step is reported after product i as 100 * i / count, so four products report 0, 25, 50
    // and 75.
    ReportWeatherStep(progress, 100LL * i / count, HOST_STEP_EXTRACT);
  }
  ok = ok && errors.IsEmpty();
  WxLogf(2, "ExtractProducts END: ok=%d streams=%d err=%s", ok ? 1 : 0, areaStreams ? areaStreams->GetSize() : 0,
         errors.c_str());
  return ok;
}

// ---- names, hours and valid times ----

void CWxContainer::GetHourRange(int32_t provider, int32_t day, int32_t area, int32_t& from, int32_t& to) const {
  int32_t h = 0, minute = 0, second = 0, ms = 0;
  // These are offsets in whole hours from now, at hour h of Now(). Without yesterday offered and
  // with h = 10, day 1 covers 0..13 and day 2 covers 14..37, a full 24 hours.
  DecodeTimeToSecond(Now(), h, minute, second, ms);
  if (IsYesterdayOffered(area)) {
    from = day == 0 ? 0 : 24 * day - h;
    to = day == 0 ? 23 - h : 24 * day - h + 23;
  } else {
    from = day == 1 ? 0 : 24 * day - h - 24;
    to = day == 1 ? 23 - h : 24 * day - h - 1;
  }
}

CString CWxContainer::GetEntryName(int32_t provider, int32_t area, int32_t field, double valid) const {
  // TopMeteo names the hour shifted back by the area's zone shift and wrapped with + 24 and % 24,
  // e.g. hour 1 with shift 2 gives 23. SkySight adds the area's UTC offset without wrapping.
  const int32_t h = UtcHourOf(valid);
  int32_t hour = h;
  if (provider == kWxTopMeteo)
    hour = (h - GetZoneShift(area) + 24) % 24;
  else if (provider == kWxSkySight)
    hour = h + GetAreaUtcOffset(area, valid);
  // The hour is printed with at least two digits between the product name and the provider's
  // extension.
  return CString::Formatted("%s_%02d%s", GetProductName(provider, field).c_str(), hour,
                            GetEntryExtension(provider).c_str());
}

CString CWxContainer::GetNthEntryName(int32_t provider, int32_t field, int32_t n) {
  // Unlike GetEntryName, n goes into the name unchanged, so positional entries depend on neither
  // area nor time.
  return CString::Formatted("%s_%02d%s", GetProductName(provider, field).c_str(), n,
                            GetEntryExtension(provider).c_str());
}

double CWxContainer::GetNthValidTime(int32_t provider, int32_t area, int32_t day, int32_t n) const {
  const double base = std::trunc(Now()) + day - 1;
  // Day 1 starts at today's truncated serial. TopMeteo's entry n is n hours later, plus six more
  // hours (0.25 day) for area 2; SkySight's is shifted back by the area's UTC offset in hours.
  if (provider == kWxTopMeteo) return base + n / 24.0 + (area == 2 ? 0.25 : 0.0);
  if (provider == kWxSkySight) return base + (n - GetAreaUtcOffset(area, Now())) / 24.0;
  return kWxNoValue;
}

// ---- entries into the cache ----

bool CWxContainer::SaveEntry(CStringList* streams, const CString& entry, int32_t provider, int32_t area, int32_t day,
                             int32_t field, CString& errors, double valid, bool alwaysSetValid,
                             const char* traceName) {
  // A missing entry is an error except for SkySight; a line found without a stream is an error for
  // every provider.
  const int32_t line = FindEntry(*streams, entry);
  if (line < 0) {
    // SkySight archives leave out hours past the local day: not a failure.
    if (provider == kWxSkySight) return true;
    errors = CString::Formatted("No entry found for %s", entry.c_str());
    return false;
  }
  auto* stream = static_cast<CStreamBase*>(streams->GetObjAt(line));
  if (!stream) {
    errors = CString::Formatted("No stream for entry %s", entry.c_str());
    return false;
  }
  // The grid is keyed before loading; on any failure below, the unique_ptr discards it.
  auto grid = std::make_unique<CWxGRID>(provider, field, area);
  bool read = false;
  if (provider == kWxSkySight) {
    WxLogf(4, "%s: acquiring m_csec (HDF5)", traceName);
    // The netCDF read and the area rectangle update hold m_csec; the lock ends with this block,
    // before SaveGrid runs.
    CCSLock lock(&m_csec);
    WxLogf(4, "%s: m_csec acquired", traceName);
    read = grid->LoadFromNetCdf(stream);
    if (read) {
      const CWxGridGeometry& g = grid->geometry;
      // The SkySight area's rectangle is taken from the file just read, so later overlap tests use
      // its current extent.
      SetAreaRect(kWxSkySight, area, CWxRect{g.west, g.north, g.east, g.south});
    }
  } else if (provider == kWxTopMeteo) {
    read = grid->LoadFromXml(stream);
  }
  if (!read) {
    errors = CString::Formatted("Load failed for %s", entry.c_str());
    return false;
  }
  // The caller's valid time wins when forced or when it differs from the file's by more than 1e-8
  // day, under a millisecond. Either way the grid ends with that time to within the tolerance.
  if (alwaysSetValid || std::fabs(grid->valid - valid) > 1e-8) grid->valid = valid;
  if (!SaveGrid(grid.get(), day)) {
    errors = CString::Formatted("Save failed for %s", entry.c_str());
    return false;
  }
  return true;
}

bool CWxContainer::SaveGridFromStreams(CStringList* streams, int32_t provider, int32_t area, int32_t day,
                                       int32_t field, CString& errors, double forecast) {
  // A null list fails at once and leaves errors untouched.
  if (!streams) return false;
  errors = CString();
  return SaveEntry(streams, GetEntryName(provider, area, field, forecast), provider, area, day, field, errors, forecast,
                   false, "SaveGridFromStreams");
}

bool CWxContainer::SaveNthGridFromStreams(CStringList* streams, int32_t provider, int32_t area, int32_t day,
                                          int32_t field, int32_t n, CString& errors) {
  if (!streams) return false;
  errors = CString();
  // Positional entries always take GetNthValidTime as their valid time.
  return SaveEntry(streams, GetNthEntryName(provider, field, n), provider, area, day, field, errors,
                   GetNthValidTime(provider, area, day, n), true, "SaveNthGridFromStreams");
}

bool CWxContainer::SaveStreams(CStringList* streams, int32_t provider, int32_t area, int32_t day, CString& errors,
                               CDelegate* progress) {
  WxLogf(4, "SaveStreams BEGIN provider=%d area=%d day=%d streams=%d", provider, area, day,
         streams ? streams->GetSize() : 0);
  int32_t from = 0, to = 0;
  GetHourRange(provider, day, area, from, to);
  errors = CString();
  const std::vector<int32_t> fields = MinimumProductSet();
  // Every field of the set is a step, also one the provider does not
  // deliver, so the report reaches 100.
  const int64_t total = static_cast<int64_t>(to - from + 1) * static_cast<int64_t>(fields.size());
  int64_t steps = 0;
  for (int32_t t = from; t <= to; ++t) {
    // The valid time keeps now's minutes; GetEntryName uses only its hour to pick the entry.
    const double valid = Now() + t / 24.0;
    for (int32_t field : fields) {
      // An empty product name skips the read; the first failing field ends the whole save with its
      // error.
      if (!GetProductName(provider, field).IsEmpty() &&
          !SaveGridFromStreams(streams, provider, area, day, field, errors, valid))
        return false;
      ReportWeatherStep(progress, Percent(++steps, total), HOST_STEP_SAVE);
    }
  }
  return true;
}

bool CWxContainer::SaveWindStreams(CStringList* streams, int32_t provider, int32_t area, int32_t day, int32_t level,
                                   CString& errors, CDelegate* progress) {
  WxLogf(4, "SaveWindStreams BEGIN provider=%d area=%d day=%d wind=%d", provider, area, day, level);
  int32_t from = 0, to = 0;
  GetHourRange(provider, day, area, from, to);
  errors = CString();
  // U and V are two steps per hour; a SkySight W read is not counted, so the last report is still
  // 100.
  const int64_t total = 2LL * (to - from + 1);
  int64_t steps = 0;
  int32_t u = 0, v = 0, w = 0;
  const bool hasFields = GetProductFieldsForWind(level, u, v, w);
  // Without wind fields for the level no entry is read, but the download time and status below are
  // still written.
  for (int32_t t = from; t <= to && hasFields; ++t) {
    const double valid = Now() + t / 24.0;
    if (!SaveGridFromStreams(streams, provider, area, day, u, errors, valid)) return false;
    ReportWeatherStep(progress, Percent(++steps, total), HOST_STEP_SAVE);
    if (!SaveGridFromStreams(streams, provider, area, day, v, errors, valid)) return false;
    ReportWeatherStep(progress, Percent(++steps, total), HOST_STEP_SAVE);
    if (provider == kWxSkySight && w > 0 && !SaveGridFromStreams(streams, provider, area, day, w, errors, valid))
      return false;
  }
  int32_t group = 0;
  // The level's group records the server's latest run time as its download time, which Compare
  // then rates Current; a failing SetDownloadTime does not fail this call.
  if (GetStatusGroupForWind(level, group))
    SetDownloadTime(provider, area, day, group, GetServerUpdateTime(provider, area, day));
  SetStatus(WxStatusKind::Wind, provider, area, day, level, kWxStatusCurrent);
  return true;
}

bool CWxContainer::SavePfdStreams(CStringList* streams, int32_t provider, int32_t area, int32_t day, int32_t pfd,
                                  CString& errors, CDelegate* progress) {
  WxLogf(4, "SavePfdStreams BEGIN provider=%d area=%d day=%d pfd=%d", provider, area, day, pfd);
  errors = CString();
  int32_t hourly = 0, daily = 0;
  if (!GetProductFieldsForPfd(pfd, hourly, daily)) {
    errors = CString::Formatted("No PFD type %d", pfd);
    return false;
  }
  // Reads positional entries 0 through 23 of the hourly field, reporting (n + 1) * 100 / 24
  // percent, so entry 11 reports 50.
  for (int32_t n = 0; n < 24; ++n) {
    if (!SaveNthGridFromStreams(streams, provider, area, day, hourly, n, errors)) return false;
    ReportWeatherStep(progress, (n + 1) * 100LL / 24, HOST_STEP_SAVE);
  }
  return true;
}

bool CWxContainer::SavePlanDataStreams(CStringList* streams, int32_t provider, int32_t area, int32_t day,
                                       CString& errors, CDelegate* progress) {
  WxLogf(4, "SavePlanDataStreams BEGIN provider=%d area=%d day=%d streams=%d", provider, area, day,
         streams ? streams->GetSize() : 0);
  int32_t from = 0, to = 0;
  GetHourRange(provider, day, area, from, to);
  errors = CString();
  // Three steps per hour: convection and the plan wind u and v fields.
  const int64_t total = 3LL * (to - from + 1);
  int64_t steps = 0;
  for (int32_t t = from; t <= to; ++t) {
    const double valid = Now() + t / 24.0;
    for (int32_t field : {kWxFieldConvection, kWxFieldPlanWindU, kWxFieldPlanWindV}) {
      if (!SaveGridFromStreams(streams, provider, area, day, field, errors, valid)) return false;
      ReportWeatherStep(progress, Percent(++steps, total), HOST_STEP_SAVE);
    }
  }
  return true;
}

}  // namespace cloud
