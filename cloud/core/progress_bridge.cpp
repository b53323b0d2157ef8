#include "core/progress_bridge.h"

#include <cmath>

namespace cloud {

void CCallbackProgress::OnProgress(intptr_t, intptr_t args) {
  auto* event = reinterpret_cast<CProgressEventArgs*>(args);
  if (!FProgress || !FProgress->fns || !FProgress->fns->Progress || !event) return;
  const int32_t answer = FProgress->fns->Progress(FProgress, event->FDone, event->FTotal);
  if (static_cast<uint16_t>(answer) == 0) event->FCancel = 1;
}

void ReportWeatherStep(CDelegate* progress, int64_t donePercent, int64_t stepMarker) {
  if (!progress) return;
  CProgressEventArgs args(donePercent, stepMarker);
  progress->Invoke(0, reinterpret_cast<intptr_t>(&args));
}

namespace {

struct WeatherArea {
  const char* zone;
  int32_t fallbackOffsetH;  // used when the program installed no callback
};

// In area order. The fallback offsets are the weather tables' fixed whole
// hours (the forecast season's, not standard time; area 7 has -1).
constexpr WeatherArea kAreas[CWxCallbacks::kAreaCount] = {
    {"Europe/Warsaw", 2},         {"Africa/Johannesburg", 2},  {"America/New_York", -4},
    {"Australia/Sydney", 10},     {"America/Los_Angeles", -7}, {"Australia/Perth", 8},
    {"America/Buenos_Aires", -3}, {"America/Sao_Paulo", -1},   {"America/Edmonton", -6},
    {"Pacific/Auckland", 13},     {"Asia/Tokyo", 9},
};

}  // namespace

const char* CWxCallbacks::AreaZoneName(int32_t area) noexcept {
  return area >= 0 && area < kAreaCount ? kAreas[area].zone : nullptr;
}

double CWxCallbacks::AltitudeM(double lonRad, double latRad) const {
  return FGetAltAt ? FGetAltAt(lonRad, latRad) : -16384.0;
}

int32_t CWxCallbacks::UtcOffsetHours(int32_t area, double dateTime) const {
  if (area < 0 || area >= kAreaCount) return 0;
  if (FGetUtcOffset) {
    const double hours = FGetUtcOffset(kAreas[area].zone, dateTime);
    // Only a real offset is truncated; anything else would not convert.
    if (std::isfinite(hours) && std::fabs(hours) <= 24.0) return static_cast<int32_t>(hours);
  }
  return kAreas[area].fallbackOffsetH;
}

}  // namespace cloud
