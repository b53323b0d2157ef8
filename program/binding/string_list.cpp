/*
 * Binds the text list to the library. Items go in as UTF-8 arguments through TUtf8Arg, texts
 * coming back are taken into QStrings by TakeHostText, and the pointer stored with an item is
 * passed through untouched.
 */
#include "binding/string_list.h"

#include "binding/host_text.h"

using binding::TakeHostText;
using binding::TUtf8Arg;

// Owned list: the library object is made first, then adopted with ownObj true.
TCStringList::TCStringList() : TCStringList(NewCObj(Host_new_CStringList()), true) {}

TCStringList::TCStringList(HostObj cObj, bool ownObj) noexcept
    : TCNBase(Host_CStringList_Upcast(cObj), ownObj, TLevel{}), FCStringListPtr(cObj) {}

TCStringList::~TCStringList() { DisposeLevel(FCStringListPtr, Host_delete_CStringList); }

int32_t TCStringList::GetSize() const noexcept { return Host_CStringList_GetSize(FCStringListPtr); }

int32_t TCStringList::Split(const QString& csText) {
  return Host_CStringList_Split(FCStringListPtr, TUtf8Arg(csText));
}

QString TCStringList::Combine() const { return TakeHostText(Host_CStringList_Combine(FCStringListPtr)); }

int32_t TCStringList::Add(const QString& str) { return Host_CStringList_Add(FCStringListPtr, TUtf8Arg(str)); }

// The wrapper does no range check; i must lie within 0 to GetSize() - 1.
QString TCStringList::GetAt(int32_t i) const { return TakeHostText(Host_CStringList_GetAt(FCStringListPtr, i)); }

int32_t TCStringList::AddWithObj(const QString& str, void* pCObj) {
  return Host_CStringList_AddWithObj(FCStringListPtr, TUtf8Arg(str), pCObj);
}

void* TCStringList::GetObjAt(int32_t i) const noexcept { return Host_CStringList_GetObjAt(FCStringListPtr, i); }
