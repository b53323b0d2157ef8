/*
 * Stores a flight's fixes in a vector whose reserved size caps appends. FRevision counts every
 * edit except an append, and FirstFixAfter resumes its forward scan only while that count is
 * unchanged. Deletions renumber each later fix's index field and move the extension values along
 * with their fixes.
 */
#include "flights/fixes.h"

#include <QCoreApplication>
#include <algorithm>
#include <climits>
#include <cmath>
#include <new>
#include <numbers>

#include "core/app_error.h"

// Swapping with an empty vector frees the storage, which clear() would keep. Bumping the revision
// drops the cached search position.
void TFixes::Clear() {
  ++FRevision;
  std::vector<TFix>().swap(FFixes);
  FCapacity = 0;
  FExtValues.Clear();
  FMarkers.clear();
  FStartTimes.clear();
}

void TFixes::SetCapacity(int n) {
  Clear();
  try {
    // A negative count is raised as bad_alloc, so it is reported like a failed allocation.
    if (n < 0) throw std::bad_alloc();
    FFixes.reserve(static_cast<size_t>(n));
    FCapacity = n;
  } catch (const std::exception&) {
    Clear();
    throw EAppError(QCoreApplication::translate("TFixes", "Computer is running out of memory."));
  }
}

int TFixes::AddFix(const TFix& fix) {
  // The checks are written as !(x <= limit) so that NaN coordinates are rejected as well.
  if (!(std::fabs(fix.la) <= std::numbers::pi / 2) || !(std::fabs(fix.lo) <= std::numbers::pi) || fix.tsec < 0 ||
      (fix.status.Contains(fsBad) && !FShowBadFixes))
    return -1;
  // Once the slots reserved by SetCapacity are used up, an append raises instead of letting the
  // vector grow.
  if (Count() >= FCapacity) throw EAppError(QCoreApplication::translate("TFixes", "Rellocating is not working."));
  FFixes.push_back(fix);
  FFixes.back().index = Count() - 1;
  return FFixes.back().index;
}

int TFixes::FirstFixAfter(double tsec) noexcept {
  const int n = Count();
  int i = 1;
  int32_t latest = INT32_MIN;
  // Appending leaves the passed fixes as they were; every other edit starts over.
  if (FAfterRevision == FRevision && FAfterIndex <= n && tsec >= FAfterLatest) {
    i = FAfterIndex;
    latest = FAfterLatest;
  }
  const TFix* fixes = FFixes.data();
  // Starting at 1 keeps result − 1 a valid fix for callers that interpolate between i − 1 and i.
  while (i < n && !(fixes[i].tsec > tsec)) {
    latest = std::max(latest, fixes[i].tsec);
    ++i;
  }
  FAfterIndex = i;
  FAfterLatest = latest;
  FAfterRevision = FRevision;
  return i;
}

void TFixes::DeleteFix(int index) {
  if (index < 0 || index >= Count()) return;
  ++FRevision;
  FFixes.erase(FFixes.begin() + index);
  for (int i = index; i < Count(); ++i) FFixes[static_cast<size_t>(i)].index = i;
  FExtValues.Delete(index);
}

void TFixes::KeepFixes(const std::vector<char>& keep) {
  ++FRevision;
  const size_t n = FFixes.size();
  size_t out = 0;
  bool any = false;
  for (size_t i = 0; i < n; ++i) {
    // Fixes beyond the end of keep are kept.
    if (i < keep.size() && !keep[i]) {
      any = true;
      continue;
    }
    FFixes[out] = FFixes[i];
    FFixes[out].index = static_cast<int32_t>(out);
    ++out;
  }
  // When nothing was dropped, each fix was copied onto itself, so the extension values can stay;
  // the revision has already moved on.
  if (!any) return;
  FFixes.resize(out);
  if (FExtValues.Count() == 0) return;
  // Rebuild the extension lists without the dropped fixes.
  TExtContainer rebuilt;
  for (int c = 0; c < FExtValues.Count(); ++c) {
    const QString code = FExtValues.GetCode(c);
    const TExtValues* ext = FExtValues.Find(code);
    rebuilt.Add(code, ext->FixData);
    int newIndex = 0;
    for (size_t i = 0; i < n; ++i) {
      if (i < keep.size() && !keep[i]) continue;
      // -16384 marks a missing value and is not copied. newIndex counts only kept fixes, so each
      // value lands at its fix's new index.
      if (i < ext->Values.size() && ext->Values[i] != -16384.0f) rebuilt.AddVal(code, ext->Values[i], newIndex);
      ++newIndex;
    }
  }
  FExtValues = std::move(rebuilt);
}
