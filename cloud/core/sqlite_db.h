// SQLite wrappers: a connection with its last error, a prepared statement
// with typed binding and typed, optionally checked reading, and the
// column/value list from which an INSERT is built.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/cstring.h"

struct sqlite3;
struct sqlite3_stmt;

namespace cloud {

// Checking flags of a database, handed on to every statement it prepares.
enum : int32_t {
  kSqlRecordErrors = 1,  // failures write their texts
  kSqlReportNames = 2,   // unknown column names are reported; rows are checked at their end
  kSqlCheckTypes = 4,    // typed reads compare the declared column type
  kSqlTrackFields = 8,   // fields read are remembered; Insert compares the column count
};

// SQL NULL reads as this mark (integers and doubles) and is written for it.
constexpr int32_t kSqlNoValue = -16384;
// The day of date serial -16384: NULL dates read as it and are written as NULL.
inline constexpr const char* kSqlNoDate = "1855-02-20";
inline constexpr const char* kSqlNoDateTime = "1855-02-20 00:00:00";

// Value types of key/value items and of typed reads.
enum : int32_t {
  kSqlTypeNull = 0,
  kSqlTypeBool = 1,      // 16-bit
  kSqlTypeInt16 = 2,
  kSqlTypeInt32 = 3,
  kSqlTypeInt64 = 4,
  kSqlTypeDouble = 5,
  kSqlTypeString = 6,
  kSqlTypeDate = 7,      // "YYYY-MM-DD"
  kSqlTypeDateTime = 8,  // "YYYY-MM-DD hh:mm:ss"
};

// The SQL type name of a value type ("INTEGER", "VARCHAR", ...); "" for NULL.
const char* SqlTypeName(int32_t type) noexcept;

// Quotes a name as an SQL identifier: "name" with inner quotes doubled.
CString QuoteSqlIdentifier(const CString& name);

// One column name with a typed value.
class CSQLiteKeyValuePairItem {
 public:
  CSQLiteKeyValuePairItem() noexcept = default;
  CSQLiteKeyValuePairItem(const CString& key, int32_t type) : FKey(key), FType(type) {}

  CString FKey;
  int32_t FType = kSqlTypeNull;
  int64_t FInt = 0;     // types 1 to 4
  double FDouble = 0;   // type 5
  CString FText;        // types 6 to 8
};

// Column/value list of an insert, in insertion order; a key added twice
// gives two items.
class CSQLiteKeyValuePairList {
 public:
  CSQLiteKeyValuePairList() noexcept = default;

  void AddNull(const CString& key);
  void AddBool(const CString& key, int16_t value);
  void AddInt16(const CString& key, int16_t value);
  void AddInt32(const CString& key, int32_t value);
  void AddInt64(const CString& key, int64_t value);
  void AddDouble(const CString& key, double value);
  void AddString(const CString& key, const CString& value);
  void AddDate(const CString& key, const CString& value);      // "YYYY-MM-DD"
  void AddDateTime(const CString& key, const CString& value);  // "YYYY-MM-DD hh:mm:ss"

  int32_t GetSize() const noexcept { return static_cast<int32_t>(FItems.size()); }
  // Borrowed; null outside 0..size-1.
  CSQLiteKeyValuePairItem* GetAt(int32_t index) const noexcept;
  void Clear() noexcept { FItems.clear(); }

 private:
  CSQLiteKeyValuePairItem& Append(const CString& key, int32_t type);

  std::vector<std::unique_ptr<CSQLiteKeyValuePairItem>> FItems;
};

// A prepared statement. It belongs to whoever received it and is deleted
// before its database. Without a handle every operation fails.
class CSQLiteStatement {
 public:
  CSQLiteStatement() noexcept = default;
  CSQLiteStatement(sqlite3_stmt* statement, const CString& sql, int32_t flags) noexcept;
  ~CSQLiteStatement();
  CSQLiteStatement(const CSQLiteStatement&) = delete;
  CSQLiteStatement& operator=(const CSQLiteStatement&) = delete;

  bool IsPrepared() const noexcept { return FStatement != nullptr; }
  sqlite3_stmt* Handle() const noexcept { return FStatement; }

  // Resets and steps: true when a row or the end came.
  bool Execute();
  // Steps once more (errors and fields read of the last row are cleared):
  // true when a row or the end came.
  bool Next();
  bool HasData() const noexcept { return FHasData; }
  bool HasErrors() const noexcept { return !FErrors.empty(); }
  // "" without errors; else every error quoted, joined by ";", followed by
  // " (original statement: <sql>)".
  CString GetErrors() const;
  const CString& GetStatement() const noexcept { return FSql; }
  int32_t GetFlags() const noexcept { return FFlags; }
  void AddError(const CString& text);

  // Binding; index counted from 1. Each resets the statement first; bound
  // values stay. Texts and blobs are copied by SQLite.
  bool SetParamNull(int32_t index);
  bool SetParamBool(int32_t index, int16_t value);
  bool SetParamInt(int32_t index, int32_t value);
  bool SetParamInt64(int32_t index, int64_t value);
  bool SetParamReal(int32_t index, double value);
  bool SetParamString(int32_t index, const CString& value);
  bool SetParamBlob(int32_t index, const void* bytes, int32_t length);

  // Reading by position (from 0): NULL gives kSqlNoValue.
  int64_t ColumnAsInt64(int32_t index) const noexcept;
  double ColumnAsReal(int32_t index) const noexcept;
  // The blob (valid until the next step) and its size; null for NULL or an
  // empty blob, size then untouched.
  const void* ColumnAsBlob(int32_t index, int32_t* size) const noexcept;
  bool ColumnIsNull(int32_t index) const noexcept;
  int32_t ColumnCount() const noexcept;

  // Case-insensitive; -1 when absent (flag 2 records "Missing field name").
  int32_t GetColumnIndex(const CString& name);
  CString GetFieldName(int32_t index) const;
  // With flag 4: the declared type of the column against typeName.
  bool CheckColumnType(int32_t index, const CString& typeName);

  // Reading by name; missing and NULL columns give the values of each form.
  int32_t FieldAsInt32(const CString& name);
  int64_t FieldAsInt64(const CString& name);
  double FieldAsDouble(const CString& name);
  int16_t FieldAsInt16(const CString& name);
  bool FieldAsBool(const CString& name);
  CString FieldAsString(const CString& name);
  CString FieldAsDate(const CString& name);
  CString FieldAsDateTime(const CString& name);

  // With flags 2 and above: checks the fields read against the columns and
  // hands out the errors; true when there are none.
  bool EndReadingRow(CString& errors);

 private:
  bool Step();
  // Common start of the FieldAs* forms: the column index, or -1.
  int32_t BeginField(const CString& name, int32_t type);

  struct FieldRead {
    CString name;
    int32_t type;
  };

  sqlite3_stmt* FStatement = nullptr;
  CString FSql;
  bool FHasData = false;
  std::vector<CString> FErrors;
  int32_t FFlags = 0;
  std::vector<FieldRead> FFieldsRead;  // only with flag 8
};

// One connection with its last error. Files open read-write, created when
// missing, serialised, shared cache.
class CSQLiteDatabase {
 public:
  explicit CSQLiteDatabase(int32_t flags = 0) noexcept : FFlags(flags) {}
  ~CSQLiteDatabase();
  CSQLiteDatabase(const CSQLiteDatabase&) = delete;
  CSQLiteDatabase& operator=(const CSQLiteDatabase&) = delete;

  // Each load closes the old connection first.
  bool LoadFromFile(const CString& path);
  // Copies a database file into a new in-memory connection.
  bool LoadToMemoryFromFile(const CString& path);
  // Copies this connection into a file (through a temporary file and a
  // rename, so a failed copy leaves the old file).
  bool CopyToFile(const CString& path);
  // Closes; last error empty, codes 0.
  void Close() noexcept;
  bool IsOpen() const noexcept { return FDb != nullptr; }
  sqlite3* Handle() const noexcept { return FDb; }
  int32_t GetFlags() const noexcept { return FFlags; }

  // One-shot execution; with flag 1 a failure replaces errors with a text
  // that carries SQLite's own message ("near \"X\": syntax error").
  bool Execute(const CString& sql, CString& errors);
  // A new statement the caller deletes; on failure null with flag 1 (and
  // errors replaced by the standard text of the code), else a statement
  // without handle.
  std::unique_ptr<CSQLiteStatement> Query(const CString& sql, CString& errors);
  // Builds and runs one INSERT from the list; false whenever the row was not
  // stored. Names are quoted identifiers, values are bound.
  bool Insert(const CString& table, const CSQLiteKeyValuePairList& list, CString& errors);

  // For a database that came from outside: SQLite's defensive mode on,
  // schema functions untrusted, and every statement interrupted once the
  // connection has run maxSteps thousand virtual-machine steps in all from
  // now (0 or less: no bound). False when closed.
  bool ReadUntrusted(int64_t maxSteps);

  // Row id of the last insert; 0 when closed.
  int64_t LastRowID() const noexcept;
  const CString& GetLastError() const noexcept { return FLastError; }
  int32_t GetLastErrorCode() const noexcept { return FLastErrorCode; }
  int32_t GetLastExtErrorCode() const noexcept { return FLastExtErrorCode; }

 private:
  void ClearError() noexcept;
  // Records "<context>: <message> (code=N ext=M)"; conn may be null.
  void SetError(const char* context, sqlite3* conn, int rc);
  bool CheckInsert(const CString& table, const CSQLiteKeyValuePairList& list, CString& errors);

  sqlite3* FDb = nullptr;
  int32_t FFlags;
  int64_t FStepsLeft = 0;  // thousands, for ReadUntrusted
  CString FLastError;
  int32_t FLastErrorCode = 0;
  int32_t FLastExtErrorCode = 0;
};

}  // namespace cloud
