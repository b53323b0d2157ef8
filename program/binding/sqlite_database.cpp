/*
 * Forwards each call to one library SQLite connection. Texts go in as UTF-8 through TUtf8Arg, and
 * error texts pass through TInOutText, whose CopyBack after the call writes the library's text
 * into the caller's QString.
 */
#include "binding/sqlite_database.h"

#include "binding/host_text.h"
#include "binding/sqlite_key_values.h"

using binding::TakeHostText;
using binding::TInOutText;
using binding::TUtf8Arg;

TCSQLiteDatabase::TCSQLiteDatabase(int32_t eErrors)
    : TCSQLiteDatabase(NewCObj(Host_new_CSQLiteDatabase(eErrors)), true) {}

TCSQLiteDatabase::~TCSQLiteDatabase() { DisposeLevel(FCObjPtr, Host_delete_CSQLiteDatabase); }

bool TCSQLiteDatabase::LoadFromFile(const QString& csFile) {
  return Host_CSQLiteDatabase_LoadFromFile(FCObjPtr, TUtf8Arg(csFile)) != 0;
}

bool TCSQLiteDatabase::LoadToMemoryFromFile(const QString& csFile) {
  return Host_CSQLiteDatabase_LoadToMemoryFromFile(FCObjPtr, TUtf8Arg(csFile)) != 0;
}

bool TCSQLiteDatabase::CopyToFile(const QString& csFile) {
  return Host_CSQLiteDatabase_CopyToFile(FCObjPtr, TUtf8Arg(csFile)) != 0;
}

bool TCSQLiteDatabase::Execute(const QString& csStatement, QString& csErrors) {
  const TUtf8Arg statement(csStatement);
  // Errors are copied back only after the call, so csErrors keeps its old text until the library
  // has run.
  TInOutText errors(csErrors);
  const bool ok = Host_CSQLiteDatabase_Execute(FCObjPtr, statement, errors.Slot()) != 0;
  errors.CopyBack();
  return ok;
}

std::unique_ptr<TCSQLiteStatement> TCSQLiteDatabase::Query(const QString& csStatement, QString& csErrors) {
  const TUtf8Arg statement(csStatement);
  TInOutText errors(csErrors);
  HostObj result = Host_CSQLiteDatabase_Query(FCObjPtr, statement, errors.Slot());
  // Owned until nothing can throw any more, so a failure cannot leak it.
  std::unique_ptr<TCSQLiteStatement> wrapped;
  try {
    // The statement is taken with ownership first, so if CopyBack below throws, the wrapper's
    // destructor frees it.
    wrapped = WrapCObj<TCSQLiteStatement>(result, true);
  } catch (...) {
    // WrapCObj threw before any wrapper owned result, so result is freed here and the exception is
    // passed on.
    Host_delete_CSQLiteStatement(result);
    throw;
  }
  errors.CopyBack();
  // The wrapper is switched to borrowing only now, after CopyBack, which is the last step that can
  // throw.
  if (wrapped) wrapped->SetOwnCObjPtr(false);
  return wrapped;
}

bool TCSQLiteDatabase::Insert(const QString& csTable, const TCSQLiteKeyValuePairList* kvList,
                              const QString& csIdField, int64_t& iId, QString& csErrors) {
  const TUtf8Arg table(csTable), idField(csIdField);
  TInOutText errors(csErrors);
  // iId is handed over by address and written by the library; kvList goes as its host object.
  const bool ok = Host_CSQLiteDatabase_Insert(FCObjPtr, table, CObjPtrOf(kvList), idField, &iId, errors.Slot()) != 0;
  errors.CopyBack();
  return ok;
}

bool TCSQLiteDatabase::ReadUntrusted(int64_t maxSteps) noexcept {
  return Host_CSQLiteDatabase_ReadUntrusted(FCObjPtr, maxSteps) != 0;
}

QString TCSQLiteDatabase::GetLastError() const { return TakeHostText(Host_CSQLiteDatabase_GetLastError(FCObjPtr)); }

int32_t TCSQLiteDatabase::GetLastErrorCode() const noexcept { return Host_CSQLiteDatabase_GetLastErrorCode(FCObjPtr); }

int32_t TCSQLiteDatabase::GetLastExtErrorCode() const noexcept {
  return Host_CSQLiteDatabase_GetLastExtErrorCode(FCObjPtr);
}
