// What the lists of contestants and entries share: the order of names
// (case-insensitive, in the user's locale; sorting makes one key per name,
// not one collation per comparison), rounded numeric keys and the points
// text.
#pragma once

#include <QCollator>
#include <QString>
#include <cstdint>

// Main thread only (one collator per object).
class TNameOrder {
 public:
  TNameOrder();
  QCollatorSortKey Key(const QString& name) const { return FCollator.sortKey(name); }
  int Compare(const QString& a, const QString& b) const { return FCollator.compare(a, b); }

 private:
  QCollator FCollator;
};

// -1, 0 or 1.
template <class T>
int CompareValues(const T& a, const T& b) noexcept {
  return a < b ? -1 : (b < a ? 1 : 0);
}
inline int SignOf(int value) noexcept { return value > 0 ? 1 : (value < 0 ? -1 : 0); }
// The value in thousandths, rounded to nearest (ties to even).
int64_t Thousandths(double value) noexcept;
// Points with at most two decimals ("0.##") in the user's locale.
QString PointsText(double points);
