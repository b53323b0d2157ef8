// Exports of the SQLite wrappers. Databases, statements, items and lists are
// plain owned objects; statements from Query belong to the caller.
#include "core/export_util.h"
#include "core/sqlite_db.h"
#include "core/streams.h"

using namespace cloud;

namespace {

// This cast and the St and Kv casts below treat the handle as the object's own address, not
// through FromHandle, and pass null straight on, so each export using them needs a live object.
CSQLiteDatabase* Db(HostObj h) noexcept { return static_cast<CSQLiteDatabase*>(h); }
CSQLiteStatement* St(HostObj h) noexcept { return static_cast<CSQLiteStatement*>(h); }
CSQLiteKeyValuePairList* Kv(HostObj h) noexcept { return static_cast<CSQLiteKeyValuePairList*>(h); }
// Streams are counted objects that cross as their CNBase address, so they go through FromHandle; a
// null handle becomes null so callers can refuse a missing stream.
CStreamBase* Strm(HostObj h) noexcept { return h ? FromHandle<CStreamBase>(h) : nullptr; }
// Folds a C++ bool to the host's 1/0 value, so the host never sees any other nonzero truth value.
HostBool B(bool value) noexcept { return value ? 1 : 0; }

}  // namespace

// ---------------- CSQLiteDatabase ----------------

HOST_EXPORT HostObj Host_new_CSQLiteDatabase(int32_t eErrors) {
  // An exception during construction, such as a failed allocation, yields a null handle instead of
  // escaping to the host; eErrors is forwarded unchanged.
  return Shielded<HostObj>(nullptr, [&] { return static_cast<HostObj>(new CSQLiteDatabase(eErrors)); });
}

HOST_EXPORT void Host_delete_CSQLiteDatabase(HostObj database) { delete Db(database); }

// An exception in opening and an ordinary failed load both come back as 0, so the host cannot tell
// them apart from the result alone.
HOST_EXPORT HostBool Host_CSQLiteDatabase_LoadFromFile(HostObj database, const char* csFile) {
  return Shielded<HostBool>(0, [&] { return B(Db(database)->LoadFromFile(InText(csFile))); });
}

HOST_EXPORT HostBool Host_CSQLiteDatabase_LoadToMemoryFromFile(HostObj database, const char* csFile) {
  return Shielded<HostBool>(0, [&] { return B(Db(database)->LoadToMemoryFromFile(InText(csFile))); });
}

HOST_EXPORT HostBool Host_CSQLiteDatabase_CopyToFile(HostObj database, const char* csFile) {
  return Shielded<HostBool>(0, [&] { return B(Db(database)->CopyToFile(InText(csFile))); });
}

// The csErrors slot is rewritten on success too, because InOutText's destructor runs both when the
// lambda returns and when it unwinds from an exception.
HOST_EXPORT HostBool Host_CSQLiteDatabase_Execute(HostObj database, const char* csStatement, char** csErrors) {
  return Shielded<HostBool>(0, [&] {
    InOutText errors(csErrors);
    return B(Db(database)->Execute(InText(csStatement), errors.value()));
  });
}

// release() moves ownership out of the returned owner, so the statement is freed with
// Host_delete_CSQLiteStatement; an exception gives a null handle.
HOST_EXPORT HostObj Host_CSQLiteDatabase_Query(HostObj database, const char* csStatement, char** csErrors) {
  return Shielded<HostObj>(nullptr, [&] {
    InOutText errors(csErrors);
    return static_cast<HostObj>(Db(database)->Query(InText(csStatement), errors.value()).release());
  });
}

// The id field is not needed: the new row's id is the connection's last one.
HOST_EXPORT HostBool Host_CSQLiteDatabase_Insert(HostObj database, const char* csTable, HostObj kvList,
                                                 const char* /*csIdField*/, int64_t* iId, char** csErrors) {
  return Shielded<HostBool>(0, [&] {
    InOutText errors(csErrors);
    // This local empty list lets Insert always receive a valid list, so a null kvList means an
    // insert with no listed columns.
    const CSQLiteKeyValuePairList empty;
    const bool ok = Db(database)->Insert(InText(csTable), kvList ? *Kv(kvList) : empty, errors.value());
    // The id is read right after the insert on the same connection; a failed insert reports
    // kSqlNoValue, so an earlier row's id is never taken for this one.
    if (iId) *iId = ok ? Db(database)->LastRowID() : kSqlNoValue;
    return B(ok);
  });
}

HOST_EXPORT HostBool Host_CSQLiteDatabase_ReadUntrusted(HostObj database, int64_t iMaxSteps) {
  return Shielded<HostBool>(0, [&] { return B(Db(database)->ReadUntrusted(iMaxSteps)); });
}

// This export and the error getters below run without Shielded, so a null database handle reaches
// the accessor directly.
HOST_EXPORT int64_t Host_CSQLiteDatabase_LastRowID(HostObj database) { return Db(database)->LastRowID(); }

// Each call returns a fresh heap copy, so two calls give two buffers to free.
HOST_EXPORT char* Host_CSQLiteDatabase_GetLastError(HostObj database) {
  return OutText(Db(database)->GetLastError());
}

HOST_EXPORT int32_t Host_CSQLiteDatabase_GetLastErrorCode(HostObj database) {
  return Db(database)->GetLastErrorCode();
}

HOST_EXPORT int32_t Host_CSQLiteDatabase_GetLastExtErrorCode(HostObj database) {
  return Db(database)->GetLastExtErrorCode();
}

// ---------------- CSQLiteStatement ----------------

HOST_EXPORT HostObj Host_new_CSQLiteStatement(void) {
  return Shielded<HostObj>(nullptr, [] { return static_cast<HostObj>(new CSQLiteStatement()); });
}

// Deletes statements made here and those returned by Host_CSQLiteDatabase_Query alike, since both
// are plain owned CSQLiteStatement objects.
HOST_EXPORT void Host_delete_CSQLiteStatement(HostObj statement) { delete St(statement); }

HOST_EXPORT HostBool Host_CSQLiteStatement_Execute(HostObj statement) {
  return Shielded<HostBool>(0, [&] { return B(St(statement)->Execute()); });
}

// A false from Next and an exception both give 0, so a host loop that steps until 0 also stops
// when stepping throws.
HOST_EXPORT HostBool Host_CSQLiteStatement_Next(HostObj statement) {
  return Shielded<HostBool>(0, [&] { return B(St(statement)->Next()); });
}

HOST_EXPORT HostBool Host_CSQLiteStatement_HasData(HostObj statement) { return B(St(statement)->HasData()); }

// As in Execute, the csErrors slot is replaced on every exit, including an exception after
// InOutText was built.
HOST_EXPORT HostBool Host_CSQLiteStatement_EndReadingRow(HostObj statement, char** csErrors) {
  return Shielded<HostBool>(0, [&] {
    InOutText errors(csErrors);
    return B(St(statement)->EndReadingRow(errors.value()));
  });
}

// The numeric binders below call the statement directly without Shielded; only the binders that
// convert text or read streams are guarded.
HOST_EXPORT HostBool Host_CSQLiteStatement_SetParamNull(HostObj statement, int32_t iIdx) {
  return B(St(statement)->SetParamNull(iIdx));
}

// Any nonzero host bool binds as 1, e.g. 255 binds as 1 and 0 binds as 0.
HOST_EXPORT HostBool Host_CSQLiteStatement_SetParamBool(HostObj statement, int32_t iIdx, HostBool bValue) {
  return B(St(statement)->SetParamBool(iIdx, bValue ? 1 : 0));
}

HOST_EXPORT HostBool Host_CSQLiteStatement_SetParamInt(HostObj statement, int32_t iIdx, int32_t iValue) {
  return B(St(statement)->SetParamInt(iIdx, iValue));
}

HOST_EXPORT HostBool Host_CSQLiteStatement_SetParamInt64(HostObj statement, int32_t iIdx, int64_t iValue) {
  return B(St(statement)->SetParamInt64(iIdx, iValue));
}

HOST_EXPORT HostBool Host_CSQLiteStatement_SetParamReal(HostObj statement, int32_t iIdx, double dValue) {
  return B(St(statement)->SetParamReal(iIdx, dValue));
}

HOST_EXPORT HostBool Host_CSQLiteStatement_SetParamString(HostObj statement, int32_t iIdx, const char* csValue) {
  return Shielded<HostBool>(0, [&] { return B(St(statement)->SetParamString(iIdx, InText(csValue))); });
}

// The stream's whole content is bound as a copy, so it may change or go
// away before the statement runs.
HOST_EXPORT HostBool Host_CSQLiteStatement_SetParamBlob(HostObj statement, int32_t iIdx, HostObj strm) {
  return Shielded<HostBool>(0, [&] {
    CStreamBase* stream = Strm(strm);
    // The stream is checked before the statement's IsPrepared, and both are checked before any
    // buffer is taken, so a refused bind leaves the stream untouched.
    if (!stream || !St(statement)->IsPrepared()) return HostBool{0};
    void* bytes = nullptr;
    int32_t length = 0;
    // GetStreamBuffer fills bytes and length and returns a counted block that keeps them valid; a
    // null return refuses the bind with 0.
    CStreamBase* block = GetStreamBuffer(stream, &bytes, &length);
    if (!block) return HostBool{0};
    const bool ok = St(statement)->SetParamBlob(iIdx, bytes, length);
    // The block is released only after SetParamBlob has copied the bytes, because bytes points
    // into it until then.
    block->Release();
    return B(ok);
  });
}

// The column readers by index run unguarded and return whatever the statement gives for the index.
HOST_EXPORT int64_t Host_CSQLiteStatement_ColumnAsInt64(HostObj statement, int32_t iIdx) {
  return St(statement)->ColumnAsInt64(iIdx);
}

HOST_EXPORT double Host_CSQLiteStatement_ColumnAsReal(HostObj statement, int32_t iIdx) {
  return St(statement)->ColumnAsReal(iIdx);
}

// The blob replaces the stream's content; the stream ends rewound.
HOST_EXPORT int32_t Host_CSQLiteStatement_ColumnAsBlob(HostObj statement, int32_t iIdx, HostObj strm) {
  // Returns the blob's byte count, or -1 when the stream is null, no blob pointer comes back, or
  // the write falls short; e.g. a 10-byte blob written in full returns 10, while 7 of 10 returns
  // -1 and still leaves those 7 bytes in the stream.
  return Shielded<int32_t>(-1, [&] {
    CStreamBase* stream = Strm(strm);
    if (!stream) return -1;
    // The stream is emptied before reading, so a failed read leaves no old content behind, and the
    // rewind below runs on failure too.
    stream->SetSize(0);
    int32_t size = 0;
    const void* blob = St(statement)->ColumnAsBlob(iIdx, &size);
    int32_t result = -1;
    if (blob) {
      int32_t written = 0;
      if (stream->Write(blob, size, &written) == kStreamOk && written == size) result = size;
    }
    stream->Seek(0, 0, nullptr);
    return result;
  });
}

// On an exception this gives 0, while the Int32, Int64 and Double getters below give -1, so the
// failure value differs by type.
HOST_EXPORT int16_t Host_CSQLiteStatement_FieldAsInt16(HostObj statement, const char* csColumnName) {
  return Shielded<int16_t>(0, [&] { return St(statement)->FieldAsInt16(InText(csColumnName)); });
}

HOST_EXPORT int32_t Host_CSQLiteStatement_FieldAsInt32(HostObj statement, const char* csColumnName) {
  return Shielded<int32_t>(-1, [&] { return St(statement)->FieldAsInt32(InText(csColumnName)); });
}

HOST_EXPORT int64_t Host_CSQLiteStatement_FieldAsInt64(HostObj statement, const char* csColumnName) {
  return Shielded<int64_t>(-1, [&] { return St(statement)->FieldAsInt64(InText(csColumnName)); });
}

HOST_EXPORT double Host_CSQLiteStatement_FieldAsDouble(HostObj statement, const char* csColumnName) {
  return Shielded<double>(-1.0, [&] { return St(statement)->FieldAsDouble(InText(csColumnName)); });
}

HOST_EXPORT HostBool Host_CSQLiteStatement_FieldAsBool(HostObj statement, const char* csColumnName) {
  return Shielded<HostBool>(0, [&] { return B(St(statement)->FieldAsBool(InText(csColumnName))); });
}

// An exception gives null, while an empty field gives a non-null empty heap string, so the host
// can tell them apart.
HOST_EXPORT char* Host_CSQLiteStatement_FieldAsString(HostObj statement, const char* csColumnName) {
  return Shielded<char*>(nullptr, [&] { return OutText(St(statement)->FieldAsString(InText(csColumnName))); });
}

HOST_EXPORT char* Host_CSQLiteStatement_FieldAsDate(HostObj statement, const char* csColumnName) {
  return Shielded<char*>(nullptr, [&] { return OutText(St(statement)->FieldAsDate(InText(csColumnName))); });
}

HOST_EXPORT char* Host_CSQLiteStatement_FieldAsDateTime(HostObj statement, const char* csColumnName) {
  return Shielded<char*>(nullptr, [&] { return OutText(St(statement)->FieldAsDateTime(InText(csColumnName))); });
}

HOST_EXPORT int32_t Host_CSQLiteStatement_GetColumnIndex(HostObj statement, const char* csName) {
  return Shielded<int32_t>(-1, [&] { return St(statement)->GetColumnIndex(InText(csName)); });
}

// index is passed unchanged; an exception gives null rather than an empty string.
HOST_EXPORT char* Host_CSQLiteStatement_GetFieldName(HostObj statement, int32_t index) {
  return Shielded<char*>(nullptr, [&] { return OutText(St(statement)->GetFieldName(index)); });
}

HOST_EXPORT HostBool Host_CSQLiteStatement_CheckColumnType(HostObj statement, int32_t index, const char* csType) {
  return Shielded<HostBool>(0, [&] { return B(St(statement)->CheckColumnType(index, InText(csType))); });
}

// HasErrors and GetStatement run unguarded, unlike GetErrors, so they rely on the statement
// accessor itself.
HOST_EXPORT HostBool Host_CSQLiteStatement_HasErrors(HostObj statement) { return B(St(statement)->HasErrors()); }

HOST_EXPORT char* Host_CSQLiteStatement_GetErrors(HostObj statement) {
  return Shielded<char*>(nullptr, [&] { return OutText(St(statement)->GetErrors()); });
}

HOST_EXPORT char* Host_CSQLiteStatement_GetStatement(HostObj statement) {
  return OutText(St(statement)->GetStatement());
}

// ---------------- key/value items and lists ----------------

HOST_EXPORT HostObj Host_new_CSQLiteKeyValuePairItem(void) {
  return Shielded<HostObj>(nullptr, [] { return static_cast<HostObj>(new CSQLiteKeyValuePairItem()); });
}

// Frees an item the host created; items obtained through Host_CSQLiteKeyValuePairList_GetAt are
// borrowed from their list.
HOST_EXPORT void Host_delete_CSQLiteKeyValuePairItem(HostObj item) {
  delete static_cast<CSQLiteKeyValuePairItem*>(item);
}

HOST_EXPORT HostObj Host_new_CSQLiteKeyValuePairList(void) {
  return Shielded<HostObj>(nullptr, [] { return static_cast<HostObj>(new CSQLiteKeyValuePairList()); });
}

HOST_EXPORT void Host_delete_CSQLiteKeyValuePairList(HostObj list) { delete Kv(list); }

// Every add export returns nothing, so an add that throws is dropped silently and the list keeps
// its earlier items.
HOST_EXPORT void Host_CSQLiteKeyValuePairList_AddNull(HostObj list, const char* csKey) {
  Shielded([&] { Kv(list)->AddNull(InText(csKey)); });
}

HOST_EXPORT void Host_CSQLiteKeyValuePairList_AddBool(HostObj list, const char* csKey, HostBool bValue) {
  // bValue reaches AddBool as given, without the 1/0 folding that SetParamBool applies.
  Shielded([&] { Kv(list)->AddBool(InText(csKey), bValue); });
}

HOST_EXPORT void Host_CSQLiteKeyValuePairList_AddInt16(HostObj list, const char* csKey, int16_t iValue) {
  Shielded([&] { Kv(list)->AddInt16(InText(csKey), iValue); });
}

HOST_EXPORT void Host_CSQLiteKeyValuePairList_AddInt32(HostObj list, const char* csKey, int32_t iValue) {
  Shielded([&] { Kv(list)->AddInt32(InText(csKey), iValue); });
}

HOST_EXPORT void Host_CSQLiteKeyValuePairList_AddInt64(HostObj list, const char* csKey, int64_t iValue) {
  Shielded([&] { Kv(list)->AddInt64(InText(csKey), iValue); });
}

HOST_EXPORT void Host_CSQLiteKeyValuePairList_AddDouble(HostObj list, const char* csKey, double dValue) {
  Shielded([&] { Kv(list)->AddDouble(InText(csKey), dValue); });
}

HOST_EXPORT void Host_CSQLiteKeyValuePairList_AddString(HostObj list, const char* csKey, const char* csVal) {
  Shielded([&] { Kv(list)->AddString(InText(csKey), InText(csVal)); });
}

HOST_EXPORT void Host_CSQLiteKeyValuePairList_AddDate(HostObj list, const char* csKey, const char* csVal) {
  Shielded([&] { Kv(list)->AddDate(InText(csKey), InText(csVal)); });
}

HOST_EXPORT void Host_CSQLiteKeyValuePairList_AddDateTime(HostObj list, const char* csKey, const char* csVal) {
  Shielded([&] { Kv(list)->AddDateTime(InText(csKey), InText(csVal)); });
}

// The size, Host_CSQLiteKeyValuePairList_GetAt and Clear run unguarded and act on the list
// directly.
HOST_EXPORT int32_t Host_CSQLiteKeyValuePairList_GetSize(HostObj list) { return Kv(list)->GetSize(); }

// Borrowed: the item lives as long as the list holds it.
HOST_EXPORT HostObj Host_CSQLiteKeyValuePairList_GetAt(HostObj list, int32_t index) {
  return static_cast<HostObj>(Kv(list)->GetAt(index));
}

HOST_EXPORT void Host_CSQLiteKeyValuePairList_Clear(HostObj list) { Kv(list)->Clear(); }
