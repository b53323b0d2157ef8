/*
 * Keeps the entries in a vector, oldest first. Lookups and deletes ignore indexes outside it, and
 * an entry whose text repeats the last entry's text is refused with -1.
 */
#include "mapviews/zoom_history.h"

const TZHLItem* TZoomHistoryList::GetItem(int index) const noexcept {
  if (index < 0 || index >= Count()) return nullptr;
  return &FItems[static_cast<size_t>(index)];
}

int TZoomHistoryList::AddEntry(const QString& text, double latRad, double lonRad) {
  if (!FItems.empty() && FItems.back().ZoomText == text) return -1;
  FItems.push_back({text, latRad, lonRad});
  return Count() - 1;
}

void TZoomHistoryList::Delete(int index) noexcept {
  if (index >= 0 && index < Count()) FItems.erase(FItems.begin() + index);
}
