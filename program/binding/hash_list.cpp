/*
 * Binds the key/value list to the library: keys and values go in as temporary UTF-8 arguments, and
 * results come back as library copies that TakeHostText converts and frees.
 */
#include "binding/hash_list.h"

#include "binding/host_text.h"

using binding::TakeHostText;
using binding::TUtf8Arg;

TCHashList::TCHashList() : TCHashList(NewCObj(Host_new_CHashList()), true) {}

TCHashList::TCHashList(HostObj cObj, bool ownObj) noexcept
    : TCNBase(Host_CHashList_Upcast(cObj), ownObj, TLevel{}), FCHashListPtr(cObj) {}

TCHashList::~TCHashList() { DisposeLevel(FCHashListPtr, Host_delete_CHashList); }

int32_t TCHashList::GetSize() const noexcept { return Host_CHashList_GetSize(FCHashListPtr); }

int32_t TCHashList::Add(const QString& newKey, const QString& newValue) {
  return Host_CHashList_Add(FCHashListPtr, TUtf8Arg(newKey), TUtf8Arg(newValue));
}

QString TCHashList::GetValue(const QString& key) const {
  // A NULL answer becomes an empty QString.
  return TakeHostText(Host_CHashList_GetValue__SWIG_0(FCHashListPtr, TUtf8Arg(key)));
}

QString TCHashList::GetValue(int32_t i) const {
  return TakeHostText(Host_CHashList_GetValue__SWIG_1(FCHashListPtr, i));
}

QString TCHashList::GetKey(int32_t i) const { return TakeHostText(Host_CHashList_GetKey(FCHashListPtr, i)); }
