// The bridge between the library's progress events (CDelegate with
// CProgressEventArgs) and the program's progress objects (HostProgress,
// cloud/progress.h), and the plain callbacks the program installs on a
// weather container.
#pragma once

#include <cstdint>

#include "cloud/progress.h"
#include "core/nbase.h"

namespace cloud {

// Wraps one program progress object for the length of one export call.
class CCallbackProgress : public CNBase {
 public:
  explicit CCallbackProgress(HostProgress* progress) noexcept : FProgress(progress) {}

  // Delegate target: (sender, CProgressEventArgs*). Passes done and total to
  // the program's Progress; an answer whose low 16 bits are 0 sets the
  // cancel flag, any other answer leaves it (an earlier cancel stays). With
  // no progress object nothing happens.
  void OnProgress(intptr_t sender, intptr_t args);

 private:
  HostProgress* FProgress;
};

// Runs operation(CDelegate*) with a new delegate (one reference, which the
// operation takes over and releases) whose calls reach the program's object
// on the calling thread. The caller has refused a null object already.
template <class Operation>
auto CallWithProgress(HostProgress* progress, Operation&& operation) {
  struct Owner {
    CCallbackProgress* bridge;
    ~Owner() { bridge->Release(); }
  } owner{new CCallbackProgress(progress)};
  CDelegate* delegate = CDelegate::Bind<CCallbackProgress, &CCallbackProgress::OnProgress>(owner.bridge);
  return operation(delegate);
}

// One report of a weather operation between its steps: done in per cent,
// total one of the HOST_STEP_* markers. The answer is not consulted, so
// these operations cannot be cancelled. No delegate: no report.
void ReportWeatherStep(CDelegate* progress, int64_t donePercent, int64_t stepMarker);

// The program's terrain and time-zone callbacks of one weather container.
class CWxCallbacks {
 public:
  static constexpr int32_t kAreaCount = 11;

  // A null function keeps the one installed before.
  void SetGetAltAt(HostGetAltAtCallback fn) noexcept {
    if (fn) FGetAltAt = fn;
  }
  void SetGetUTCOffset(HostGetUTCOffsetCallback fn) noexcept {
    if (fn) FGetUtcOffset = fn;
  }
  HostGetAltAtCallback GetAltAt() const noexcept { return FGetAltAt; }
  HostGetUTCOffsetCallback GetUTCOffset() const noexcept { return FGetUtcOffset; }

  // Terrain elevation in metres; -16384 without a callback.
  double AltitudeM(double lonRad, double latRad) const;
  // Whole hours from UTC of weather area 0..10 at a date-time: the
  // callback's answer for the area's zone truncated toward zero or, without
  // a callback (or for an answer that is no offset), the weather tables'
  // fixed offset of the area. 0 for any other area.
  int32_t UtcOffsetHours(int32_t area, double dateTime) const;

  // The zone of a weather area ("Europe/Warsaw" for area 0); null outside 0..10.
  static const char* AreaZoneName(int32_t area) noexcept;

 private:
  HostGetAltAtCallback FGetAltAt = nullptr;
  HostGetUTCOffsetCallback FGetUtcOffset = nullptr;
};

}  // namespace cloud
