/*
 * Forwards each call to one library SQLite statement that TCSQLiteDatabase::Query prepares.
 * SetParam calls bind values by parameter index, and Execute and Next drive the statement. Column
 * readers take a column index and Field readers take a column name. Integer results from the
 * library become bool as nonzero true, and texts come back through TakeHostText.
 */
#include "binding/sqlite_statement.h"

#include "binding/host_text.h"
#include "binding/streams.h"

using binding::TakeHostText;
using binding::TInOutText;
using binding::TUtf8Arg;

// The statement is finalised here only when its OwnCObjPtr was set, since Query hands it over
// borrowed.
TCSQLiteStatement::~TCSQLiteStatement() { DisposeLevel(FCObjPtr, Host_delete_CSQLiteStatement); }

bool TCSQLiteStatement::Execute() noexcept { return Host_CSQLiteStatement_Execute(FCObjPtr) != 0; }
bool TCSQLiteStatement::Next() noexcept { return Host_CSQLiteStatement_Next(FCObjPtr) != 0; }
bool TCSQLiteStatement::HasData() const noexcept { return Host_CSQLiteStatement_HasData(FCObjPtr) != 0; }

bool TCSQLiteStatement::SetParamNull(int32_t iIdx) noexcept {
  return Host_CSQLiteStatement_SetParamNull(FCObjPtr, iIdx) != 0;
}
bool TCSQLiteStatement::SetParamInt64(int32_t iIdx, int64_t iValue) noexcept {
  return Host_CSQLiteStatement_SetParamInt64(FCObjPtr, iIdx, iValue) != 0;
}
bool TCSQLiteStatement::SetParamString(int32_t iIdx, const QString& csValue) {
  return Host_CSQLiteStatement_SetParamString(FCObjPtr, iIdx, TUtf8Arg(csValue)) != 0;
}
bool TCSQLiteStatement::SetParamInt(int32_t iIdx, int32_t iValue) noexcept {
  return Host_CSQLiteStatement_SetParamInt(FCObjPtr, iIdx, iValue) != 0;
}
bool TCSQLiteStatement::SetParamReal(int32_t iIdx, double dValue) noexcept {
  return Host_CSQLiteStatement_SetParamReal(FCObjPtr, iIdx, dValue) != 0;
}
bool TCSQLiteStatement::SetParamBlob(int32_t iIdx, const TCStreamBase* strm) noexcept {
  // The blob's bytes are read from the stream's host object.
  return Host_CSQLiteStatement_SetParamBlob(FCObjPtr, iIdx, CObjPtrOf(strm)) != 0;
}

int64_t TCSQLiteStatement::ColumnAsInt64(int32_t iIdx) const noexcept {
  return Host_CSQLiteStatement_ColumnAsInt64(FCObjPtr, iIdx);
}
double TCSQLiteStatement::ColumnAsReal(int32_t iIdx) const noexcept {
  return Host_CSQLiteStatement_ColumnAsReal(FCObjPtr, iIdx);
}
int32_t TCSQLiteStatement::ColumnAsBlob(int32_t iIdx, const TCStreamBase* strm) const noexcept {
  // The column is written into strm's host object, and the library's integer result is passed
  // through unchanged.
  return Host_CSQLiteStatement_ColumnAsBlob(FCObjPtr, iIdx, CObjPtrOf(strm));
}

// HasErrors and GetErrors report what the library recorded for this statement, which depends on
// the checking flags its database was created with.
bool TCSQLiteStatement::HasErrors() const noexcept { return Host_CSQLiteStatement_HasErrors(FCObjPtr) != 0; }
QString TCSQLiteStatement::GetErrors() const { return TakeHostText(Host_CSQLiteStatement_GetErrors(FCObjPtr)); }

int16_t TCSQLiteStatement::FieldAsInt16(const QString& csColumnName) {
  // Each Field reader converts the column name to UTF-8 anew, so a loop over rows converts it once
  // per row and per call.
  return Host_CSQLiteStatement_FieldAsInt16(FCObjPtr, TUtf8Arg(csColumnName));
}
int32_t TCSQLiteStatement::FieldAsInt32(const QString& csColumnName) {
  return Host_CSQLiteStatement_FieldAsInt32(FCObjPtr, TUtf8Arg(csColumnName));
}
int64_t TCSQLiteStatement::FieldAsInt64(const QString& csColumnName) {
  return Host_CSQLiteStatement_FieldAsInt64(FCObjPtr, TUtf8Arg(csColumnName));
}
double TCSQLiteStatement::FieldAsDouble(const QString& csColumnName) {
  return Host_CSQLiteStatement_FieldAsDouble(FCObjPtr, TUtf8Arg(csColumnName));
}
bool TCSQLiteStatement::FieldAsBool(const QString& csColumnName) {
  return Host_CSQLiteStatement_FieldAsBool(FCObjPtr, TUtf8Arg(csColumnName)) != 0;
}
QString TCSQLiteStatement::FieldAsString(const QString& csColumnName) {
  return TakeHostText(Host_CSQLiteStatement_FieldAsString(FCObjPtr, TUtf8Arg(csColumnName)));
}
QString TCSQLiteStatement::FieldAsDate(const QString& csColumnName) {
  // Dates and date-times come back as the library's text, not as a parsed value.
  return TakeHostText(Host_CSQLiteStatement_FieldAsDate(FCObjPtr, TUtf8Arg(csColumnName)));
}
QString TCSQLiteStatement::FieldAsDateTime(const QString& csColumnName) {
  return TakeHostText(Host_CSQLiteStatement_FieldAsDateTime(FCObjPtr, TUtf8Arg(csColumnName)));
}

bool TCSQLiteStatement::EndReadingRow(QString& csErrors) {
  // csErrors goes to the library through the slot and is overwritten only by CopyBack after the
  // call.
  TInOutText errors(csErrors);
  const bool ok = Host_CSQLiteStatement_EndReadingRow(FCObjPtr, errors.Slot()) != 0;
  errors.CopyBack();
  return ok;
}
