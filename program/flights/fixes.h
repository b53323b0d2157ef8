// The fix storage of a flight: the track, the values of extension codes that
// TFix has no field for, the markers and the start times of the evaluated route.
#pragma once

#include <QString>
#include <cstdint>
#include <span>
#include <vector>

#include "core/ext_container.h"
#include "core/fix.h"

// A pilot event or other mark of a flight.
struct TMarker {
  int32_t time = 0;  // s of the day, time zone applied; past 86400 after midnight
  QString text;      // event text of the IGC E record
};

// One IGC fix extension definition (I or J record).
struct TExtend {
  uint8_t kind = 0;    // TFixData ordinal; unknown codes 29, 30 ... numbered per record
  uint8_t start = 0;   // first column, 1-based
  uint8_t length = 0;  // characters
  float factor = 1;    // integer text to the stored unit
  double value = 0;    // value read from the last record
  QString code;        // the three-letter code: keeps unknown codes of I and J records apart
};
using TExtensions = std::vector<TExtend>;

class TFixes {
 public:
  TFixes() = default;
  TFixes(const TFixes&) = delete;
  TFixes& operator=(const TFixes&) = delete;

  // Count and capacity 0; fixes, extension values, markers and start times emptied.
  void Clear();
  // Clears, then reserves n fix slots; raises "Computer is running out of
  // memory." (and clears again) when they cannot be had.
  void SetCapacity(int n);
  // Appends the fix unless |la| > pi/2, |lo| > pi, tsec < 0, or it is marked
  // bad while bad fixes are not shown (-1). Raises "Rellocating is not
  // working." when the reserved slots are used up.
  int AddFix(const TFix& fix);
  // Removes a fix and its extension values; later fixes move down one index.
  void DeleteFix(int index);

  int Count() const noexcept { return static_cast<int>(FFixes.size()); }
  int Capacity() const noexcept { return FCapacity; }
  const TFix& Fix(int index) const noexcept { return FFixes[static_cast<size_t>(index)]; }
  // A fix to change in place; times are changed through MutableFixes only.
  TFix& Fix(int index) noexcept { return FFixes[static_cast<size_t>(index)]; }
  std::span<const TFix> Fixes() const noexcept { return FFixes; }
  // The first fix from the second on whose time is after tsec (s); Count()
  // when there is none. Fixes need not be in time order. A search goes on
  // from where the last one stopped when no fix before that point is later
  // than tsec, so a replay moving forward costs little per call.
  int FirstFixAfter(double tsec) noexcept;

  const TExtContainer& ExtValues() const noexcept { return FExtValues; }
  TExtContainer& ExtValues() noexcept { return FExtValues; }
  const std::vector<TMarker>& Markers() const noexcept { return FMarkers; }
  std::vector<TMarker>& Markers() noexcept { return FMarkers; }
  // Possible start times of the evaluated route (s of the day).
  std::vector<int32_t>& StartTimes() noexcept { return FStartTimes; }
  const std::vector<int32_t>& StartTimes() const noexcept { return FStartTimes; }

  bool ShowBadFixes() const noexcept { return FShowBadFixes; }
  void SetShowBadFixes(bool show) noexcept { FShowBadFixes = show; }

 protected:
  // Keeps the fixes whose flag is set, in order, renumbering them and their
  // extension values in one pass (many deletions stay linear).
  void KeepFixes(const std::vector<char>& keep);
  // Changes with every edit that may move fix times or flags other than
  // appending (in place through MutableFixes, removals, clearing).
  uint32_t Revision() const noexcept { return FRevision; }
  std::vector<TFix>& MutableFixes() noexcept {
    ++FRevision;
    return FFixes;
  }

 private:
  std::vector<TFix> FFixes;
  uint32_t FRevision = 0;
  // Where FirstFixAfter stopped, the latest time among the fixes it passed
  // (from the second fix up to there) and the revision it saw.
  int FAfterIndex = 1;
  int32_t FAfterLatest = INT32_MIN;
  uint32_t FAfterRevision = UINT32_MAX;
  int FCapacity = 0;
  TExtContainer FExtValues;
  std::vector<TMarker> FMarkers;
  std::vector<int32_t> FStartTimes;
  bool FShowBadFixes = true;
};
