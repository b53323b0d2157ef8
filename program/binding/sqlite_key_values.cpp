/*
 * Builds the library's column/value list one Add call at a time, and each call converts its key
 * and value texts to UTF-8. TCSQLiteDatabase::Insert takes the finished list through its host
 * object.
 */
#include "binding/sqlite_key_values.h"

#include "binding/host_text.h"

using binding::TUtf8Arg;

TCSQLiteKeyValuePairList::TCSQLiteKeyValuePairList()
    : TCSQLiteKeyValuePairList(NewCObj(Host_new_CSQLiteKeyValuePairList()), true) {}

TCSQLiteKeyValuePairList::~TCSQLiteKeyValuePairList() { DisposeLevel(FCObjPtr, Host_delete_CSQLiteKeyValuePairList); }

void TCSQLiteKeyValuePairList::AddBool(const QString& csKey, bool bValue) {
  // The library takes the flag as an integer, 1 or 0.
  Host_CSQLiteKeyValuePairList_AddBool(FCObjPtr, TUtf8Arg(csKey), bValue ? 1 : 0);
}
void TCSQLiteKeyValuePairList::AddInt16(const QString& csKey, int16_t iValue) {
  Host_CSQLiteKeyValuePairList_AddInt16(FCObjPtr, TUtf8Arg(csKey), iValue);
}
void TCSQLiteKeyValuePairList::AddInt32(const QString& csKey, int32_t iValue) {
  Host_CSQLiteKeyValuePairList_AddInt32(FCObjPtr, TUtf8Arg(csKey), iValue);
}
void TCSQLiteKeyValuePairList::AddInt64(const QString& csKey, int64_t iValue) {
  Host_CSQLiteKeyValuePairList_AddInt64(FCObjPtr, TUtf8Arg(csKey), iValue);
}
void TCSQLiteKeyValuePairList::AddDouble(const QString& csKey, double dValue) {
  Host_CSQLiteKeyValuePairList_AddDouble(FCObjPtr, TUtf8Arg(csKey), dValue);
}
void TCSQLiteKeyValuePairList::AddString(const QString& csKey, const QString& csVal) {
  Host_CSQLiteKeyValuePairList_AddString(FCObjPtr, TUtf8Arg(csKey), TUtf8Arg(csVal));
}
void TCSQLiteKeyValuePairList::AddDate(const QString& csKey, const QString& csVal) {
  // Date texts pass through unchanged; their form is not checked here.
  Host_CSQLiteKeyValuePairList_AddDate(FCObjPtr, TUtf8Arg(csKey), TUtf8Arg(csVal));
}
void TCSQLiteKeyValuePairList::AddDateTime(const QString& csKey, const QString& csVal) {
  Host_CSQLiteKeyValuePairList_AddDateTime(FCObjPtr, TUtf8Arg(csKey), TUtf8Arg(csVal));
}
void TCSQLiteKeyValuePairList::AddNull(const QString& csKey) {
  Host_CSQLiteKeyValuePairList_AddNull(FCObjPtr, TUtf8Arg(csKey));
}
// This empties the library list, so one wrapper can build the next row.
void TCSQLiteKeyValuePairList::Clear() noexcept { Host_CSQLiteKeyValuePairList_Clear(FCObjPtr); }

// Items have only this destructor; nothing here creates or reads them.
TCSQLiteKeyValuePairItem::~TCSQLiteKeyValuePairItem() { DisposeLevel(FCObjPtr, Host_delete_CSQLiteKeyValuePairItem); }
