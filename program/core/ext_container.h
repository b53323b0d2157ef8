// Per-fix values of a flight's extension codes that TFix has no field for
// (engine temperatures, RPM, ...), one list per three-letter code.
#pragma once

#include <QString>
#include <utility>
#include <vector>

#include "core/fix.h"

// The kind of fix data of an extension code (case-insensitive); fdUnknown for
// codes that TFix does not hold.
TFixData FixDataFromCode(const QString& code) noexcept;

// The values of one extension code.
struct TExtValues {
  std::vector<float> Values;  // index = fix index; -16384 = no value
  TFixData FixData = fdUnknown;
  float MinVal = 0;          // display range
  float MaxVal = 1;
  float MaxDif = 1;          // largest step between consecutive valid values
  bool HasMinMax = false;    // the three values above are current
};

class TExtContainer {
 public:
  // The long, translated name of an engine extension ("rpm" ...); empty for others.
  static QString Name(const QString& code);

  // Adds an empty list for a code that TFix does not hold and that is not yet
  // present; false otherwise (ENL, VAR ... stay with the flight model).
  bool Add(const QString& code, TFixData data);
  // Stores a value at a fix, padding the list with "no value"; false for an
  // empty or absent code or a negative index.
  bool AddVal(const QString& code, float value, int fixIndex);
  // Removes the value at a fix from every list long enough to hold it.
  void Delete(int fixIndex);
  void Clear() noexcept { FItems.clear(); }

  int Count() const noexcept { return static_cast<int>(FItems.size()); }
  // Codes in the order they were added; empty when out of range.
  QString GetCode(int index) const;
  // The first code whose list holds that kind; empty when none.
  QString GetCode(TFixData data) const;
  const TExtValues* Find(const QString& code) const noexcept;

  // Recomputes every list's range. Sets idxMin -1, idxMax and idxDif -2: the
  // fix indexes with which Val returns a list's minimum or maximum.
  void CalcMinMax(int& idxMin, int& idxMax, int& idxDif);
  // The value at fix.index, or the range bound for the pseudo-fixes -1 (min)
  // and -2 (max); false for an absent code, an index out of range or "no value".
  bool Val(const QString& code, const TFix& fix, float& value) const;
  bool Val(int index, const TFix& fix, float& value) const;
  // MaxVal or MinVal of the list at a position when its range is current,
  // else 1 or 0.
  float ExtBound(int index, bool max) const noexcept;

 private:
  TExtValues* FindMutable(const QString& code) noexcept;
  static bool ValueAt(const TExtValues& ext, const TFix& fix, float& value) noexcept;

  std::vector<std::pair<QString, TExtValues>> FItems;
};
