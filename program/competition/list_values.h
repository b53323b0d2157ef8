// What the lists of contestants and entries share: the order of names
// (case-insensitive, in the user's locale; sorting makes one key per name,
// not one collation per comparison), rounded numeric keys and the points
// text.
#pragma once

#include <QCollator>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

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
// Sorts owned items by keys made once per item (makeKeys(item)), stable;
// less(keysA, itemA, keysB, itemB) orders two of them.
template <class T, class MakeKeys, class Less>
void SortByKeys(std::vector<std::unique_ptr<T>>& items, const MakeKeys& makeKeys, const Less& less) {
  using TKeys = std::invoke_result_t<MakeKeys, const T&>;
  struct TKeyed {
    TKeys keys;
    std::unique_ptr<T> item;
  };
  std::vector<TKeyed> keyed;
  keyed.reserve(items.size());
  for (auto& item : items) {
    TKeys keys = makeKeys(std::as_const(*item));
    keyed.push_back({std::move(keys), std::move(item)});
  }
  std::stable_sort(keyed.begin(), keyed.end(),
                   [&](const TKeyed& a, const TKeyed& b) { return less(a.keys, *a.item, b.keys, *b.item); });
  for (size_t i = 0; i < keyed.size(); ++i) items[i] = std::move(keyed[i].item);
}

// Points with at most two decimals ("0.##") in the user's locale.
QString PointsText(double points);
// The shortest decimal form that reads back to the same value, with ".";
// plain digits from 0.0001 to below 10^15, else with an exponent.
QString ShortestDecimal(double value);
// The text in double quotes, its own double quotes doubled.
QString QuotedText(const QString& text);
