// Wrapper of a SQLite connection of the library (CSQLiteDatabase).
#pragma once

#include <QString>
#include <cstdint>
#include <memory>

#include "binding/sqlite_statement.h"
#include "binding/wrapper.h"

class TCSQLiteKeyValuePairList;

class TCSQLiteDatabase : public TCWrapper {
 public:
  // A new, closed connection with the library's checking flags (1 record
  // errors, 2 report names, 4 check types, 8 track fields read), passed on
  // to every statement it prepares; this wrapper owns it.
  explicit TCSQLiteDatabase(int32_t eErrors);
  TCSQLiteDatabase(HostObj cObj, bool ownObj) noexcept : TCWrapper(ownObj), FCObjPtr(cObj) {}
  ~TCSQLiteDatabase() override;

  HostObj GetCObjPtr() const noexcept { return FCObjPtr; }

  bool LoadFromFile(const QString& csFile);
  bool LoadToMemoryFromFile(const QString& csFile);
  // Writes an in-memory database back to a file.
  bool CopyToFile(const QString& csFile);
  // Runs one SQL text; with flag 1 a failure replaces csErrors by
  // "Error: <message> (code N, statement: <sql>)".
  bool Execute(const QString& csStatement, QString& csErrors);
  // Prepares a statement: nil on failure (the reason in csErrors). The
  // wrapper borrows the new statement; set its OwnCObjPtr to have it
  // finalised with the wrapper.
  std::unique_ptr<TCSQLiteStatement> Query(const QString& csStatement, QString& csErrors);
  // Inserts one row built from kvList; iId receives the new row's id.
  bool Insert(const QString& csTable, const TCSQLiteKeyValuePairList* kvList, const QString& csIdField,
              int64_t& iId, QString& csErrors);

  // For a database from outside: defensive mode, untrusted schema, and
  // statements interrupted after maxSteps thousand steps in all (0: none).
  bool ReadUntrusted(int64_t maxSteps) noexcept;

  QString GetLastError() const;
  int32_t GetLastErrorCode() const noexcept;
  int32_t GetLastExtErrorCode() const noexcept;

 private:
  HostObj FCObjPtr;
};
