// Wrappers of the library's column/value list for SQLite inserts and of its
// items (which the program only ever meets, never reads).
#pragma once

#include <QString>
#include <cstdint>

#include "binding/wrapper.h"

class TCSQLiteKeyValuePairList : public TCWrapper {
 public:
  // A new, empty list that this wrapper owns.
  TCSQLiteKeyValuePairList();
  TCSQLiteKeyValuePairList(HostObj cObj, bool ownObj) noexcept : TCWrapper(ownObj), FCObjPtr(cObj) {}
  ~TCSQLiteKeyValuePairList() override;

  HostObj GetCObjPtr() const noexcept { return FCObjPtr; }

  // Each appends one column value; -16384 numbers and the no-value date
  // texts are written as NULL by the insert.
  void AddBool(const QString& csKey, bool bValue);
  void AddInt16(const QString& csKey, int16_t iValue);
  void AddInt32(const QString& csKey, int32_t iValue);
  void AddInt64(const QString& csKey, int64_t iValue);
  void AddDouble(const QString& csKey, double dValue);
  void AddString(const QString& csKey, const QString& csVal);
  // Dates as "yyyy-mm-dd", date-times as "yyyy-mm-dd hh:mm:ss".
  void AddDate(const QString& csKey, const QString& csVal);
  void AddDateTime(const QString& csKey, const QString& csVal);
  void AddNull(const QString& csKey);
  void Clear() noexcept;

 private:
  HostObj FCObjPtr;
};

class TCSQLiteKeyValuePairItem : public TCWrapper {
 public:
  TCSQLiteKeyValuePairItem(HostObj cObj, bool ownObj) noexcept : TCWrapper(ownObj), FCObjPtr(cObj) {}
  ~TCSQLiteKeyValuePairItem() override;

  HostObj GetCObjPtr() const noexcept { return FCObjPtr; }

 private:
  HostObj FCObjPtr;
};
