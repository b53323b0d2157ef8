// The zoom history of a map window: one entry per view the user zoomed to,
// oldest first; the last entry is the current view.
#pragma once

#include <QString>
#include <memory>
#include <vector>

struct TZHLItem {
  QString ZoomText;
  double CenterLat = 0;  // rad
  double CenterLon = 0;  // rad
};

class TZoomHistoryList {
 public:
  int Count() const noexcept { return static_cast<int>(FItems.size()); }
  // nullptr outside the list.
  const TZHLItem* GetItem(int index) const noexcept;
  // The new entry's index; -1 (nothing added) when the last entry has exactly this text.
  int AddEntry(const QString& text, double latRad, double lonRad);
  void Delete(int index) noexcept;
  void Clear() noexcept { FItems.clear(); }

 private:
  std::vector<TZHLItem> FItems;
};
