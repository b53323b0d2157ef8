// Wrapper of a prepared SQLite statement of the library. Statements come
// from TCSQLiteDatabase::Query as borrowing wrappers; the caller takes them
// over with SetOwnCObjPtr(true) so that the wrapper finalises them. A
// statement wrapper goes before its database's.
#pragma once

#include <QString>
#include <cstdint>

#include "binding/wrapper.h"

class TCStreamBase;

class TCSQLiteStatement : public TCWrapper {
 public:
  TCSQLiteStatement(HostObj cObj, bool ownObj) noexcept : TCWrapper(ownObj), FCObjPtr(cObj) {}
  ~TCSQLiteStatement() override;

  HostObj GetCObjPtr() const noexcept { return FCObjPtr; }

  // Resets and steps; true when a row came or the statement completed.
  bool Execute() noexcept;
  // Steps once more; clears the error list.
  bool Next() noexcept;
  // The last step produced a row.
  bool HasData() const noexcept;

  // Parameters by SQLite's 1-based index.
  // NULL goes through SetParamNull: a bound text is never NULL, not even
  // an empty one.
  bool SetParamNull(int32_t iIdx) noexcept;
  bool SetParamInt(int32_t iIdx, int32_t iValue) noexcept;
  bool SetParamInt64(int32_t iIdx, int64_t iValue) noexcept;
  bool SetParamString(int32_t iIdx, const QString& csValue);
  bool SetParamReal(int32_t iIdx, double dValue) noexcept;
  bool SetParamBlob(int32_t iIdx, const TCStreamBase* strm) noexcept;

  // Columns by 0-based position; NULL reads as -16384.
  int64_t ColumnAsInt64(int32_t iIdx) const noexcept;
  double ColumnAsReal(int32_t iIdx) const noexcept;
  // Writes the column's bytes into strm; their count, or -1 when there are
  // none or they cannot be written.
  int32_t ColumnAsBlob(int32_t iIdx, const TCStreamBase* strm) const noexcept;

  bool HasErrors() const noexcept;
  // The collected errors, quoted and joined, with the statement; "" without.
  QString GetErrors() const;

  // Columns by name (checked as the database's flags say): -1 for a missing
  // column, -16384 for NULL.
  int16_t FieldAsInt16(const QString& csColumnName);
  int32_t FieldAsInt32(const QString& csColumnName);
  int64_t FieldAsInt64(const QString& csColumnName);
  double FieldAsDouble(const QString& csColumnName);
  bool FieldAsBool(const QString& csColumnName);
  QString FieldAsString(const QString& csColumnName);
  // "yyyy-mm-dd" and "yyyy-mm-dd hh:mm:ss"; NULL gives the no-value day.
  QString FieldAsDate(const QString& csColumnName);
  QString FieldAsDateTime(const QString& csColumnName);
  // Ends reading a row by name; the check of the fields read against the
  // row's columns reports into csErrors.
  bool EndReadingRow(QString& csErrors);

 private:
  HostObj FCObjPtr;
};
