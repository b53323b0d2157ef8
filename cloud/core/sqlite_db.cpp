/*
 * Wraps the SQLite C library for the program. CSQLiteDatabase owns one connection, opened on a
 * file directly or copied into an in-memory database, and can write itself back to a file through
 * a temporary copy that is then renamed. Query prepares a CSQLiteStatement that the caller binds,
 * executes and steps, reading columns by name through FieldAs readers; depending on the database's
 * flags, these record missing names and mismatched declared types, and EndReadingRow reports
 * unread columns. Insert builds a parameterised INSERT from a CSQLiteKeyValuePairList, can check
 * the list against the table's columns first, and turns each item's no-value marker into NULL.
 * Callers get error text built from SQLite's standard wording of the result code, while the
 * connection's detailed message goes to the log when the log level is above 1.
 */
#include "core/sqlite_db.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/applog.h"

namespace cloud {

namespace {

// Read-write, create, serialised, shared cache.
constexpr int kOpenFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX |
                           SQLITE_OPEN_SHAREDCACHE;

// Uses SQLite's ASCII case folding. A null on either side counts as unequal, so a column without a
// name never matches.
bool EqualNoCase(const char* a, const char* b) noexcept {
  if (!a || !b) return false;
  return sqlite3_stricmp(a, b) == 0;
}

// "Error: <message> (code N, statement: <sql>)"
CString ErrorText(const char* message, int rc, const CString& sql) {
  return CString::Formatted("Error: %s (code %d, statement: %s)", message ? message : "?", rc, sql.c_str());
}

// The connection's own message when it has one for this failure, else
// SQLite's standard text of the code.
const char* MessageFor(sqlite3* conn, int rc) noexcept {
  // The connection's error code reflects its latest failed call. When that code is OK, or there is
  // no connection, the generic text for rc is used instead.
  if (conn && sqlite3_errcode(conn) != SQLITE_OK) return sqlite3_errmsg(conn);
  return sqlite3_errstr(rc);
}

// SQLite's standard text of a result code: what callers see, so the text
// depends on the code only, not on the SQLite version's wording of details.
const char* StandardMessage(int rc) noexcept {
  // This extended code gets fixed wording. Every other code takes sqlite3_errstr's text, or
  // "unknown error" when that is null.
  if (rc == SQLITE_ABORT_ROLLBACK) return "abort due to ROLLBACK";
  const char* text = sqlite3_errstr(rc);
  return text ? text : "unknown error";
}

// The caller gets the standard text; the connection's detailed message
// (which names tables, columns and constraints) goes to the log.
CString FailureText(const char* detail, int rc, const CString& sql) {
  // The detail is logged only when it is non-empty and the log level exceeds 1. The returned text
  // never contains it.
  if (detail && *detail && CAppLog::GetLevel() > 1)
    CAppLog::Write("sqlite.log", ErrorText(detail, rc, sql));
  return ErrorText(StandardMessage(rc), rc, sql);
}

// Closes whatever handle it still holds when it goes out of scope; sqlite3_close_v2 accepts null.
// release hands the handle over, so only a fully set-up connection escapes this closing.
struct Connection {
  sqlite3* db = nullptr;
  ~Connection() { sqlite3_close_v2(db); }
  sqlite3* release() noexcept {
    sqlite3* d = db;
    db = nullptr;
    return d;
  }
};

}  // namespace

// Maps the kSqlType constants to the declared type names that CheckColumnType compares against. A
// negative type, or one above kSqlTypeDateTime, gives the empty string, as does the first entry.
const char* SqlTypeName(int32_t type) noexcept {
  static const char* const kNames[] = {"",       "BOOLEAN", "SMALLINT", "INTEGER", "BIGINT",
                                       "DOUBLE PRECISION", "VARCHAR", "DATE", "DATETIME"};
  return type >= 0 && type <= kSqlTypeDateTime ? kNames[type] : "";
}

// Insert and CheckInsert pass every table and column name they put into SQL text through here.
CString QuoteSqlIdentifier(const CString& name) { return QuoteString(name, "\"", "\"\""); }

// ---- key/value list ---------------------------------------------------------

CSQLiteKeyValuePairItem& CSQLiteKeyValuePairList::Append(const CString& key, int32_t type) {
  // Items are held by unique_ptr, so the returned reference stays valid while later appends grow
  // the vector.
  FItems.push_back(std::make_unique<CSQLiteKeyValuePairItem>(key, type));
  return *FItems.back();
}

// The item carries only a key and a type. Insert binds it as NULL, and CheckInsert skips its type
// check.
void CSQLiteKeyValuePairList::AddNull(const CString& key) { Append(key, kSqlTypeNull); }
// Bool and Int16 values are stored widened in FInt. Insert casts them back to int16 to compare
// against kSqlNoValue.
void CSQLiteKeyValuePairList::AddBool(const CString& key, int16_t value) { Append(key, kSqlTypeBool).FInt = value; }
void CSQLiteKeyValuePairList::AddInt16(const CString& key, int16_t value) { Append(key, kSqlTypeInt16).FInt = value; }
void CSQLiteKeyValuePairList::AddInt32(const CString& key, int32_t value) { Append(key, kSqlTypeInt32).FInt = value; }
void CSQLiteKeyValuePairList::AddInt64(const CString& key, int64_t value) { Append(key, kSqlTypeInt64).FInt = value; }
void CSQLiteKeyValuePairList::AddDouble(const CString& key, double value) {
  Append(key, kSqlTypeDouble).FDouble = value;
}
void CSQLiteKeyValuePairList::AddString(const CString& key, const CString& value) {
  Append(key, kSqlTypeString).FText = value;
}
void CSQLiteKeyValuePairList::AddDate(const CString& key, const CString& value) {
  Append(key, kSqlTypeDate).FText = value;
}
void CSQLiteKeyValuePairList::AddDateTime(const CString& key, const CString& value) {
  Append(key, kSqlTypeDateTime).FText = value;
}

// An out-of-range index gives null instead of throwing.
CSQLiteKeyValuePairItem* CSQLiteKeyValuePairList::GetAt(int32_t index) const noexcept {
  return index >= 0 && index < GetSize() ? FItems[static_cast<size_t>(index)].get() : nullptr;
}

// ---- statement --------------------------------------------------------------

CSQLiteStatement::CSQLiteStatement(sqlite3_stmt* statement, const CString& sql, int32_t flags) noexcept
    : FStatement(statement), FSql(sql), FFlags(flags) {}

// The statement owns the prepared handle. Finalizing null is a no-op, so Query's handle-less
// fallback object destructs without trouble.
CSQLiteStatement::~CSQLiteStatement() { sqlite3_finalize(FStatement); }

void CSQLiteStatement::AddError(const CString& text) { FErrors.push_back(text); }

// FHasData is cleared first, so column reads after a failed or finished step see no row. Both a
// row and completion return true; only a row sets FHasData. Failures are recorded only with
// kSqlRecordErrors, in the standard-text form.
bool CSQLiteStatement::Step() {
  FHasData = false;
  if (!FStatement) return false;
  const int rc = sqlite3_step(FStatement);
  FHasData = rc == SQLITE_ROW;
  if (rc == SQLITE_ROW || rc == SQLITE_DONE) return true;
  if (FFlags & kSqlRecordErrors) {
    sqlite3* db = sqlite3_db_handle(FStatement);
    AddError(FailureText(MessageFor(db, rc), rc, FSql));
  }
  return false;
}

bool CSQLiteStatement::Execute() {
  // The reset lets a statement that has already been stepped run again from the start. SQLite
  // keeps bound values across a reset.
  if (FStatement) sqlite3_reset(FStatement);
  return Step();
}

bool CSQLiteStatement::Next() {
  // Clears per-row errors and tracked fields before stepping, so EndReadingRow reports only this
  // row's reads. Execute does not clear them.
  FErrors.clear();
  FFieldsRead.clear();
  return Step();
}

// Each recorded error is quoted and joined to the next with a semicolon, and the statement text is
// appended after them.
CString CSQLiteStatement::GetErrors() const {
  if (FErrors.empty()) return CString();
  CString text;
  for (size_t i = 0; i < FErrors.size(); ++i) {
    if (i) text += ";";
    text += QuoteString(FErrors[i], "\"", "\"\"");
  }
  text += CString::Formatted(" (original statement: %s)", FSql.c_str());
  return text;
}

bool CSQLiteStatement::SetParamNull(int32_t index) {
  if (!FStatement) return false;
  // Every binder resets first because SQLite refuses to bind on a statement that has been stepped
  // and not reset. The reset also drops any current row.
  sqlite3_reset(FStatement);
  return sqlite3_bind_null(FStatement, index) == SQLITE_OK;
}

// Any nonzero value binds as 1.
bool CSQLiteStatement::SetParamBool(int32_t index, int16_t value) { return SetParamInt(index, value ? 1 : 0); }

bool CSQLiteStatement::SetParamInt(int32_t index, int32_t value) {
  if (!FStatement) return false;
  sqlite3_reset(FStatement);
  return sqlite3_bind_int(FStatement, index, value) == SQLITE_OK;
}

bool CSQLiteStatement::SetParamInt64(int32_t index, int64_t value) {
  if (!FStatement) return false;
  sqlite3_reset(FStatement);
  return sqlite3_bind_int64(FStatement, index, value) == SQLITE_OK;
}

bool CSQLiteStatement::SetParamReal(int32_t index, double value) {
  if (!FStatement) return false;
  sqlite3_reset(FStatement);
  return sqlite3_bind_double(FStatement, index, value) == SQLITE_OK;
}

bool CSQLiteStatement::SetParamString(int32_t index, const CString& value) {
  if (!FStatement) return false;
  sqlite3_reset(FStatement);
  // SQLITE_TRANSIENT makes SQLite copy the text, so the CString may go away before the statement
  // runs. The explicit byte count keeps embedded zero bytes.
  return sqlite3_bind_text(FStatement, index, value.c_str(), value.Size(), SQLITE_TRANSIENT) == SQLITE_OK;
}

bool CSQLiteStatement::SetParamBlob(int32_t index, const void* bytes, int32_t length) {
  // A negative length fails, as does a null pointer with bytes to read. A null pointer with zero
  // length is allowed and becomes an empty blob.
  if (!FStatement || length < 0 || (!bytes && length > 0)) return false;
  sqlite3_reset(FStatement);
  // A null pointer would bind NULL: an empty blob is still a blob.
  static const char kEmpty = 0;
  return sqlite3_bind_blob(FStatement, index, length ? bytes : &kEmpty, length, SQLITE_TRANSIENT) == SQLITE_OK;
}

int32_t CSQLiteStatement::ColumnCount() const noexcept {
  return FStatement ? sqlite3_column_count(FStatement) : 0;
}

bool CSQLiteStatement::ColumnIsNull(int32_t index) const noexcept {
  // With no statement or no current row every column reads as NULL, so accessors answer "no value"
  // before the first row and after the last.
  return !FStatement || !FHasData || sqlite3_column_type(FStatement, index) == SQLITE_NULL;
}

int64_t CSQLiteStatement::ColumnAsInt64(int32_t index) const noexcept {
  // Both the integer and the real reader return kSqlNoValue for NULL; callers compare against it.
  if (ColumnIsNull(index)) return kSqlNoValue;
  return sqlite3_column_int64(FStatement, index);
}

double CSQLiteStatement::ColumnAsReal(int32_t index) const noexcept {
  if (ColumnIsNull(index)) return kSqlNoValue;
  return sqlite3_column_double(FStatement, index);
}

const void* CSQLiteStatement::ColumnAsBlob(int32_t index, int32_t* size) const noexcept {
  if (ColumnIsNull(index)) return nullptr;
  const void* blob = sqlite3_column_blob(FStatement, index);
  const int n = sqlite3_column_bytes(FStatement, index);
  // A zero-length blob comes back as null, just like NULL. size is written only when a pointer is
  // returned, so callers must not read it on null.
  if (!blob || n <= 0) return nullptr;
  if (size) *size = n;
  return blob;
}

// Scans the columns in order, ignoring case, and the first match wins when names repeat. A missing
// name is recorded only with kSqlReportNames; -1 is returned either way.
int32_t CSQLiteStatement::GetColumnIndex(const CString& name) {
  const int32_t n = ColumnCount();
  for (int32_t i = 0; i < n; ++i)
    if (EqualNoCase(sqlite3_column_name(FStatement, i), name.c_str())) return i;
  if (FFlags & kSqlReportNames) AddError(CString::Formatted("Missing field name \"%s\"", name.c_str()));
  return -1;
}

CString CSQLiteStatement::GetFieldName(int32_t index) const {
  if (index < 0 || index >= ColumnCount()) return CString();
  return CString(sqlite3_column_name(FStatement, index));
}

// With kSqlCheckTypes off every type passes. Otherwise the declared type must equal the expected
// name, ignoring case. For VARCHAR, CLOB or any declared type starting with VARCHAR, such as
// VARCHAR(40), also passes. Expression columns have no declared type and fail.
bool CSQLiteStatement::CheckColumnType(int32_t index, const CString& typeName) {
  if (!(FFlags & kSqlCheckTypes)) return true;
  const char* declared = (FStatement && index >= 0 && index < ColumnCount())
                             ? sqlite3_column_decltype(FStatement, index) : nullptr;
  if (declared) {
    if (EqualNoCase(declared, typeName.c_str())) return true;
    if (EqualNoCase(typeName.c_str(), "VARCHAR") &&
        (sqlite3_strnicmp(declared, "VARCHAR", 7) == 0 || EqualNoCase(declared, "CLOB")))
      return true;
  }
  AddError(CString::Formatted("Wrong field type on \"%s\": is \"%s\", should be \"%s\"",
                              GetFieldName(index).c_str(), typeName.c_str(), declared ? declared : ""));
  return false;
}

// Every FieldAs reader passes through here. With kSqlTrackFields the field is recorded for
// EndReadingRow's count even when its column turns out to be missing.
int32_t CSQLiteStatement::BeginField(const CString& name, int32_t type) {
  if (FFlags & kSqlTrackFields) FFieldsRead.push_back({name, type});
  const int32_t index = GetColumnIndex(name);
  // A missing column is already reported by name; its type is not checked.
  if (index >= 0) CheckColumnType(index, CString(SqlTypeName(type)));
  return index;
}

int32_t CSQLiteStatement::FieldAsInt32(const CString& name) {
  const int32_t i = BeginField(name, kSqlTypeInt32);
  // A missing column returns -1, and a NULL returns kSqlNoValue.
  if (i < 0) return -1;
  if (ColumnIsNull(i)) return kSqlNoValue;
  return sqlite3_column_int(FStatement, i);
}

int64_t CSQLiteStatement::FieldAsInt64(const CString& name) {
  const int32_t i = BeginField(name, kSqlTypeInt64);
  if (i < 0) return -1;
  if (ColumnIsNull(i)) return kSqlNoValue;
  return sqlite3_column_int64(FStatement, i);
}

double CSQLiteStatement::FieldAsDouble(const CString& name) {
  const int32_t i = BeginField(name, kSqlTypeDouble);
  if (i < 0) return -1.0;
  if (ColumnIsNull(i)) return kSqlNoValue;
  return sqlite3_column_double(FStatement, i);
}

int16_t CSQLiteStatement::FieldAsInt16(const CString& name) {
  const int32_t i = BeginField(name, kSqlTypeInt16);
  // Unlike the wider readers, a missing column gives 0 here. The value is truncated to 16 bits.
  if (i < 0) return 0;
  if (ColumnIsNull(i)) return kSqlNoValue;
  return static_cast<int16_t>(sqlite3_column_int(FStatement, i));
}

bool CSQLiteStatement::FieldAsBool(const CString& name) {
  const int32_t i = BeginField(name, kSqlTypeBool);
  // Only a stored 1 is true. Values such as 2 or -1 read false, as do NULL and a missing column.
  if (i < 0 || ColumnIsNull(i)) return false;
  return sqlite3_column_int64(FStatement, i) == 1;
}

CString CSQLiteStatement::FieldAsString(const CString& name) {
  const int32_t i = BeginField(name, kSqlTypeString);
  if (i < 0 || ColumnIsNull(i)) return CString();
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(FStatement, i));
  // The byte count is taken after sqlite3_column_text, so it measures the UTF-8 text just
  // produced.
  return CString(text, sqlite3_column_bytes(FStatement, i));
}

CString CSQLiteStatement::FieldAsDate(const CString& name) {
  const int32_t i = BeginField(name, kSqlTypeDate);
  if (i < 0) return CString();
  // A NULL date reads as the kSqlNoDate marker, while a missing column gives the empty string.
  // Insert turns the marker back into NULL.
  if (ColumnIsNull(i)) return CString(kSqlNoDate);
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(FStatement, i));
  return CString(text, sqlite3_column_bytes(FStatement, i));
}

CString CSQLiteStatement::FieldAsDateTime(const CString& name) {
  const int32_t i = BeginField(name, kSqlTypeDateTime);
  if (i < 0) return CString();
  if (ColumnIsNull(i)) return CString(kSqlNoDateTime);
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(FStatement, i));
  return CString(text, sqlite3_column_bytes(FStatement, i));
}

// Flag sets numerically below kSqlReportNames skip every check and report success without touching
// errors. This is the same threshold Insert uses for CheckInsert.
bool CSQLiteStatement::EndReadingRow(CString& errors) {
  if (FFlags < kSqlReportNames) return true;
  // Only tracked fields can be counted; without flag 8 nothing was tracked.
  const int32_t columns = ColumnCount();
  if ((FFlags & kSqlTrackFields) && static_cast<int32_t>(FFieldsRead.size()) != columns) {
    CString missing;
    // Names the first result column that no tracked read matches. Example: columns id, name and
    // size, with reads of id and size, give "is 2, should be 3, missing at least name".
    for (int32_t c = 0; c < columns && missing.IsEmpty(); ++c) {
      const char* col = sqlite3_column_name(FStatement, c);
      bool read = false;
      for (const FieldRead& f : FFieldsRead) read = read || EqualNoCase(col, f.name.c_str());
      if (!read) missing = CString(col);
    }
    AddError(CString::Formatted("Number of columns mismatch: is %d, should be %d, missing at least %s",
                                static_cast<int>(FFieldsRead.size()), columns, missing.c_str()));
  }
  // errors is overwritten on each call and is empty when nothing was recorded. The tracked fields
  // are cleared, but FErrors stays until Next.
  errors = GetErrors();
  FFieldsRead.clear();
  return FErrors.empty();
}

// ---- database ---------------------------------------------------------------

CSQLiteDatabase::~CSQLiteDatabase() { Close(); }

void CSQLiteDatabase::ClearError() noexcept {
  FLastError.Empty();
  FLastErrorCode = 0;
  FLastExtErrorCode = 0;
}

// Uses the same fallback as MessageFor. When the connection has its own error, its extended code
// is stored; otherwise rc fills both codes. The result reads "context: message (code=N ext=M)".
void CSQLiteDatabase::SetError(const char* context, sqlite3* conn, int rc) {
  const bool own = conn && sqlite3_errcode(conn) != SQLITE_OK;
  const char* message = own ? sqlite3_errmsg(conn) : sqlite3_errstr(rc);
  FLastErrorCode = rc;
  FLastExtErrorCode = own ? sqlite3_extended_errcode(conn) : rc;
  FLastError = CString::Formatted("%s: %s (code=%d ext=%d)", context, message ? message : "?", FLastErrorCode,
                                  FLastExtErrorCode);
}

// Hardens the connection for a database file of unknown origin. It turns defensive mode on and,
// where the headers define the option, marks the schema untrusted. It returns true only when each
// setting reads back as requested.
bool CSQLiteDatabase::ReadUntrusted(int64_t maxSteps) {
  if (!FDb) return false;
  int defensive = 0;
  bool ok = sqlite3_db_config(FDb, SQLITE_DBCONFIG_DEFENSIVE, 1, &defensive) == SQLITE_OK && defensive == 1;
#ifdef SQLITE_DBCONFIG_TRUSTED_SCHEMA
  int trusted = 1;
  ok = sqlite3_db_config(FDb, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, &trusted) == SQLITE_OK && trusted == 0 && ok;
#endif
  // A zero or negative maxSteps removes the handler. Otherwise the handler runs every 1000
  // virtual-machine instructions and decrements FStepsLeft. Example: with 5, five calls pass
  // (about 5000 instructions) and the sixth interrupts. The budget is shared by all later
  // statements and is only refilled by calling this again.
  FStepsLeft = maxSteps;
  if (maxSteps <= 0) {
    sqlite3_progress_handler(FDb, 0, nullptr, nullptr);
    return ok;
  }
  sqlite3_progress_handler(
      FDb, 1000,
      [](void* self) -> int {
        // Non-zero interrupts the running statement.
        return --static_cast<CSQLiteDatabase*>(self)->FStepsLeft < 0 ? 1 : 0;
      },
      this);
  return ok;
}

void CSQLiteDatabase::Close() noexcept {
  // sqlite3_close_v2 accepts null and defers the real close while statements remain unfinalized.
  // Close also clears the stored error.
  sqlite3_close_v2(FDb);
  FDb = nullptr;
  ClearError();
}

bool CSQLiteDatabase::LoadFromFile(const CString& path) {
  Close();
  // A failed open usually still yields a handle. SetError reads its message before the handle is
  // closed.
  const int rc = sqlite3_open_v2(path.c_str(), &FDb, kOpenFlags, nullptr);
  if (rc == SQLITE_OK) return true;
  SetError("LoadFromFile:open", FDb, rc);
  // A handle that failed to open is no connection: nothing may run on it.
  sqlite3_close_v2(FDb);
  FDb = nullptr;
  return false;
}

bool CSQLiteDatabase::LoadToMemoryFromFile(const CString& path) {
  Close();
  // Both connections close on every early return. On success only the in-memory one moves into
  // FDb, and the file connection closes at scope end. The create flag means a missing path gives
  // an empty database, not a failure.
  Connection file, memory;
  int rc = sqlite3_open_v2(path.c_str(), &file.db, kOpenFlags, nullptr);
  if (rc != SQLITE_OK) {
    SetError("LoadToMemory:open_file", file.db, rc);
    return false;
  }
  rc = sqlite3_open_v2(":memory:", &memory.db, kOpenFlags, nullptr);
  if (rc != SQLITE_OK) {
    SetError("LoadToMemory:open_memory", memory.db, rc);
    return false;
  }
  sqlite3_backup* backup = sqlite3_backup_init(memory.db, "main", file.db, "main");
  if (!backup) {
    // A failed backup_init leaves its error on the destination connection, which is why that
    // connection is passed.
    SetError("LoadToMemory:backup_init", memory.db, sqlite3_errcode(memory.db));
    return false;
  }
  // -1 copies every page in one step. finish must run whatever the step returned, to free the
  // backup object; the step's result is checked first.
  rc = sqlite3_backup_step(backup, -1);
  const int finish = sqlite3_backup_finish(backup);
  if (rc != SQLITE_DONE) {
    // No connection is passed here, so the message is the generic text for the step's code.
    SetError("LoadToMemory:backup_step", nullptr, rc);
    return false;
  }
  if (finish != SQLITE_OK) {
    SetError("LoadToMemory:backup_finish", memory.db, finish);
    return false;
  }
  FDb = memory.release();
  return true;
}

bool CSQLiteDatabase::CopyToFile(const CString& path) {
  if (!FDb) return false;
  ClearError();
  // Written beside the target and renamed over it when complete.
  CString temp = path + ".XXXXXX";
  const int fd = ::mkstemp(temp.GetBuffer(0));
  temp.ReleaseBuffer(-1);
  if (fd < 0) {
    SetError("CopyToFile:open", nullptr, SQLITE_CANTOPEN);
    return false;
  }
  struct stat old {};
  // Gives the temporary file the target's permission bits, so the rename keeps them. For a new
  // target it uses 0666 less the umask, as a normal creation would. The umask can only be read by
  // setting it, so it is set and then restored.
  if (::stat(path.c_str(), &old) == 0) {
    ::fchmod(fd, old.st_mode & 07777);
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
  }
  ::close(fd);

  bool ok = false;
  {
    Connection target;
    int rc = sqlite3_open_v2(temp.c_str(), &target.db, kOpenFlags, nullptr);
    if (rc != SQLITE_OK) {
      SetError("CopyToFile:open", target.db, rc);
    } else if (sqlite3_backup* backup = sqlite3_backup_init(target.db, "main", FDb, "main"); !backup) {
      SetError("CopyToFile:backup_init", target.db, sqlite3_errcode(target.db));
    } else {
      rc = sqlite3_backup_step(backup, -1);
      const int finish = sqlite3_backup_finish(backup);
      if (rc != SQLITE_DONE)
        SetError("CopyToFile:backup_step", nullptr, rc);
      else if (finish != SQLITE_OK)
        SetError("CopyToFile:backup_finish", target.db, finish);
      else
        ok = true;
    }
    // The target is closed before the rename so the copy is finished under the temporary name; a
    // failing close fails the copy. On failure the Connection destructor closes the handle
    // instead.
    if (ok && sqlite3_close(target.release()) != SQLITE_OK) ok = false;
  }
  // The file sits beside the target, so the rename replaces the target in one step.
  if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
    SetError("CopyToFile:open", nullptr, SQLITE_CANTOPEN);
    ok = false;
  }
  // Any failure after mkstemp removes the temporary file and leaves the target as it was.
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

// sqlite3_exec runs each statement of the text in turn and stops at the first failure; earlier
// statements stay applied. errors is set only on failure with kSqlRecordErrors.
bool CSQLiteDatabase::Execute(const CString& sql, CString& errors) {
  if (!FDb) {
    if (FFlags & kSqlRecordErrors) errors = ErrorText("no database connection", SQLITE_MISUSE, sql);
    return false;
  }
  char* message = nullptr;
  const int rc = sqlite3_exec(FDb, sql.c_str(), nullptr, nullptr, &message);
  // The one-shot execution hands back SQLite's own message (it names the
  // column, constraint or token); prepared statements give the code's text.
  if (rc != SQLITE_OK && (FFlags & kSqlRecordErrors))
    errors = ErrorText(message && *message ? message : MessageFor(FDb, rc), rc, sql);
  sqlite3_free(message);
  return rc == SQLITE_OK;
}

std::unique_ptr<CSQLiteStatement> CSQLiteDatabase::Query(const CString& sql, CString& errors) {
  sqlite3_stmt* statement = nullptr;
  // The length includes the terminating zero, which lets SQLite skip copying the text. Without a
  // connection, SQLITE_MISUSE stands in as the failure code.
  const int rc = FDb ? sqlite3_prepare_v2(FDb, sql.c_str(), sql.Size() + 1, &statement, nullptr) : SQLITE_MISUSE;
  // Without kSqlRecordErrors a failed prepare still returns a statement object with no handle,
  // whose calls fail quietly. With it, the caller gets null plus the error text.
  if (rc == SQLITE_OK && statement) return std::make_unique<CSQLiteStatement>(statement, sql, FFlags);
  sqlite3_finalize(statement);
  if (FFlags & kSqlRecordErrors) {
    // An empty text prepares to no statement at all.
    errors = rc == SQLITE_OK ? ErrorText("empty statement", rc, sql) : FailureText(MessageFor(FDb, rc), rc, sql);
    return nullptr;
  }
  return std::make_unique<CSQLiteStatement>(nullptr, sql, FFlags);
}

// The rowid of the latest successful INSERT on this connection, from any statement; 0 without a
// connection.
int64_t CSQLiteDatabase::LastRowID() const noexcept { return FDb ? sqlite3_last_insert_rowid(FDb) : 0; }

// SELECT * is prepared only to read the table's column names and declared types. It is never
// stepped.
bool CSQLiteDatabase::CheckInsert(const CString& table, const CSQLiteKeyValuePairList& list, CString& errors) {
  CString checkErrors;
  const CString sql = "SELECT * FROM " + QuoteSqlIdentifier(table);
  // Prepared with every checking flag so a missing table is always named.
  sqlite3_stmt* raw = nullptr;
  const int rc = sqlite3_prepare_v2(FDb, sql.c_str(), sql.Size() + 1, &raw, nullptr);
  if (rc != SQLITE_OK || !raw) {
    sqlite3_finalize(raw);
    errors = ErrorText(MessageFor(FDb, rc), rc, sql);
    return false;
  }
  CSQLiteStatement check(raw, sql, FFlags);
  const int32_t columns = check.ColumnCount();
  // Example: table t with columns a, b and c and list keys a and c gives "Number of columns
  // mismatch: is 2, should be 3, missing at least b (t)".
  if ((FFlags & kSqlTrackFields) && list.GetSize() != columns) {
    CString missing;
    for (int32_t c = 0; c < columns && missing.IsEmpty(); ++c) {
      const CString name = check.GetFieldName(c);
      bool listed = false;
      for (int32_t j = 0; j < list.GetSize(); ++j)
        listed = listed || EqualNoCase(list.GetAt(j)->FKey.c_str(), name.c_str());
      if (!listed) missing = name;
    }
    const CString message = CString::Formatted("Number of columns mismatch: is %d, should be %d, missing at least %s",
                                               list.GetSize(), columns, missing.c_str());
    errors = CString::Formatted("%s (%s)", message.c_str(), table.c_str());
    return false;
  }
  if (FFlags & (kSqlReportNames | kSqlCheckTypes)) {
    for (int32_t j = 0; j < list.GetSize(); ++j) {
      const CSQLiteKeyValuePairItem* item = list.GetAt(j);
      // GetColumnIndex records unknown keys under kSqlReportNames. NULL items skip the type check.
      const int32_t index = check.GetColumnIndex(item->FKey);
      if (index >= 0 && item->FType != kSqlTypeNull && (FFlags & kSqlCheckTypes))
        check.CheckColumnType(index, CString(SqlTypeName(item->FType)));
    }
  }
  if (check.HasErrors()) {
    errors = CString::Formatted("%s (%s)", check.GetErrors().c_str(), table.c_str());
    return false;
  }
  return true;
}

bool CSQLiteDatabase::Insert(const CString& table, const CSQLiteKeyValuePairList& list, CString& errors) {
  if (!FDb) {
    if (FFlags & kSqlRecordErrors) errors = ErrorText("no database connection", SQLITE_MISUSE, CString());
    return false;
  }
  // The check runs only for flag sets not below kSqlReportNames.
  if (FFlags >= kSqlReportNames && !CheckInsert(table, list, errors)) return false;

  CString columns("("), values("(");
  for (int32_t j = 0; j < list.GetSize(); ++j) {
    if (j) {
      columns += ",";
      values += ",";
    }
    columns += QuoteSqlIdentifier(list.GetAt(j)->FKey);
    // The numbered parameters ?1 to ?n follow the list order, and each name goes through
    // QuoteSqlIdentifier.
    values += CString::Formatted("?%d", j + 1);
  }
  columns += ")";
  values += ")";
  const CString sql = CString::Formatted("INSERT INTO %s %s VALUES %s;", QuoteSqlIdentifier(table).c_str(),
                                         columns.c_str(), values.c_str());
  std::unique_ptr<CSQLiteStatement> insert = Query(sql, errors);
  // Depending on kSqlRecordErrors, a failed prepare comes back as null (with errors already set)
  // or as an unprepared statement; both end here.
  if (!insert || !insert->IsPrepared()) return false;

  bool bound = true;
  for (int32_t j = 0; j < list.GetSize(); ++j) {
    const CSQLiteKeyValuePairItem& item = *list.GetAt(j);
    const int32_t index = j + 1;
    int32_t type = item.FType;
    // The first pass decides which values are NULL: each type's no-value marker, an empty string,
    // an empty or marker date, and any unknown type. So an empty string is never stored as text.
    switch (type) {
      case kSqlTypeBool:
      case kSqlTypeInt16:
        if (static_cast<int16_t>(item.FInt) == kSqlNoValue) type = kSqlTypeNull;
        break;
      case kSqlTypeInt32:
      case kSqlTypeInt64:
        if (item.FInt == kSqlNoValue) type = kSqlTypeNull;
        break;
      case kSqlTypeDouble:
        if (item.FDouble == kSqlNoValue) type = kSqlTypeNull;
        break;
      case kSqlTypeString:
        if (item.FText.IsEmpty()) type = kSqlTypeNull;
        break;
      case kSqlTypeDate:
        if (item.FText.IsEmpty() || EqualNoCase(item.FText.c_str(), kSqlNoDate)) type = kSqlTypeNull;
        break;
      case kSqlTypeDateTime:
        if (item.FText.IsEmpty() || EqualNoCase(item.FText.c_str(), kSqlNoDateTime)) type = kSqlTypeNull;
        break;
      default:
        type = kSqlTypeNull;
        break;
    }
    // The second pass binds the values. All integer widths use the 64-bit binder, Bool binds 0 or
    // 1, and strings and dates bind as text. bound stays false once any bind fails, but every
    // parameter is still tried.
    switch (type) {
      case kSqlTypeNull: bound = insert->SetParamNull(index) && bound; break;
      case kSqlTypeBool: bound = insert->SetParamInt(index, item.FInt ? 1 : 0) && bound; break;
      case kSqlTypeInt16:
      case kSqlTypeInt32:
      case kSqlTypeInt64: bound = insert->SetParamInt64(index, item.FInt) && bound; break;
      case kSqlTypeDouble: bound = insert->SetParamReal(index, item.FDouble) && bound; break;
      default: bound = insert->SetParamString(index, item.FText) && bound; break;
    }
  }
  // Execute resets and steps once. An INSERT produces no row, so success means SQLITE_DONE.
  if (bound && insert->Execute()) return true;
  if (FFlags & kSqlRecordErrors) {
    // A failed bind records nothing on the statement, so the connection's current message is added
    // to give the caller some text.
    if (!insert->HasErrors()) insert->AddError(CString(MessageFor(FDb, sqlite3_errcode(FDb))));
    errors = CString::Formatted("%s (%s)", insert->GetErrors().c_str(), sql.c_str());
  }
  return false;
}

}  // namespace cloud
