/*
 * Binds the library's JSON arrays, facets and search results. Items taken from an array come with
 * a reference added for the caller, so they are wrapped as owners released through
 * Host_CNRef_Release. The facets and items of a search result are only borrowed. Each wrapper
 * passes the upcast pointer to its base with TLevel and keeps its own pointer for its level's
 * exports.
 */
#include "binding/json_arrays.h"

#include "binding/json_records.h"
#include "binding/member_macros.h"

namespace {

// An array item: the library added a reference for the caller.
template <class W>
std::unique_ptr<W> OwnedItem(HostObj item) {
  // The owning wrapper stands for the one reference added for the caller; destroying it drops that
  // count and leaves the array's own reference alone.
  return OwnedCObj<W>(item, Host_CNRef_Release);
}

}  // namespace

TCJsonArray::TCJsonArray() : TCJsonArray(NewCObj(Host_new_CJsonArray()), true) {}
TCJsonArray::TCJsonArray(HostObj cObj, bool ownObj) noexcept
    : TCNBase(Host_CJsonArray_Upcast(cObj), ownObj, TLevel{}), FCJsonArrayPtr(cObj) {}
TCJsonArray::~TCJsonArray() { DisposeLevel(FCJsonArrayPtr, Host_delete_CJsonArray); }
BINDING_VALUE_GET(TCJsonArray, CJsonArray, TotalCount, int64_t)
BINDING_VALUE_GET(TCJsonArray, CJsonArray, Pages, int64_t)

int32_t TCJsonArray::GetSize() const noexcept { return Host_CJsonArray_GetSize(FCJsonArrayPtr); }

// Each getter below follows the same pattern: the item comes with a reference of its own, released
// when its wrapper is destroyed.
std::unique_ptr<TCJFlight> TCJsonArray::GetAsset(int32_t i) const {
  return OwnedItem<TCJFlight>(Host_CJsonArray_GetAsset(FCJsonArrayPtr, i));
}
std::unique_ptr<TCJShareConfig> TCJsonArray::GetShareConfig(int32_t i) const {
  return OwnedItem<TCJShareConfig>(Host_CJsonArray_GetShareConfig(FCJsonArrayPtr, i));
}
std::unique_ptr<TCJCompClassInfo> TCJsonArray::GetCompClassInfo(int32_t i) const {
  return OwnedItem<TCJCompClassInfo>(Host_CJsonArray_GetCompClassInfo(FCJsonArrayPtr, i));
}
std::unique_ptr<TCJCompInfo> TCJsonArray::GetCompInfo(int32_t i) const {
  return OwnedItem<TCJCompInfo>(Host_CJsonArray_GetCompInfo(FCJsonArrayPtr, i));
}
std::unique_ptr<TCJCompFileDiff> TCJsonArray::GetCompFileDiff(int32_t i) const {
  return OwnedItem<TCJCompFileDiff>(Host_CJsonArray_GetCompFileDiff(FCJsonArrayPtr, i));
}
std::unique_ptr<TCJFlightInfo> TCJsonArray::GetFlightInfo(int32_t i) const {
  return OwnedItem<TCJFlightInfo>(Host_CJsonArray_GetFlightInfo(FCJsonArrayPtr, i));
}

void TCJsonArray::AddCompFileDiff(TCJCompFileDiff& record) noexcept {
  HostObj item = record.GetCObjPtr();
  // A record without an object adds nothing to the array.
  if (!item) return;
  // The array must end up with one reference of its own. An owning record hands its reference over
  // and stops owning; a borrowing record adds a new one. For example, an owned record at count 1
  // stays at 1, now held by the array, while a borrowed one goes from 1 to 2.
  if (record.OwnCObjPtr())
    record.SetOwnCObjPtr(false);  // our reference goes to the array
  else
    Host_CNRef_AddRef(item);
  // The record wrapper stays usable afterwards, but if it owned the object it no longer frees it.
  Host_CJsonArray_AddCompFileDiff(FCJsonArrayPtr, item);
}

TCJsonConfigArray::TCJsonConfigArray(HostObj cObj, bool ownObj) noexcept
    : TCJsonArray(Host_CJsonConfigArray_Upcast(cObj), ownObj), FCJsonConfigArrayPtr(cObj) {}
TCJsonConfigArray::~TCJsonConfigArray() { DisposeLevel(FCJsonConfigArrayPtr, Host_delete_CJsonConfigArray); }

TCJsonFacet::TCJsonFacet(const QString& name, int32_t ty)
    : TCJsonFacet(NewCObj(Host_new_CJsonFacet(binding::TUtf8Arg(name), ty)), true) {}
TCJsonFacet::TCJsonFacet(HostObj cObj, bool ownObj) noexcept
    : TCNRef(Host_CJsonFacet_Upcast(cObj), ownObj, TLevel{}), FCJsonFacetPtr(cObj) {}
TCJsonFacet::~TCJsonFacet() { DisposeLevel(FCJsonFacetPtr, Host_delete_CJsonFacet); }
BINDING_TEXT(TCJsonFacet, CJsonFacet, Name)
BINDING_VALUE(TCJsonFacet, CJsonFacet, _Type, int32_t)
BINDING_TEXT(TCJsonFacet, CJsonFacet, From)
BINDING_TEXT(TCJsonFacet, CJsonFacet, _To)
BINDING_TEXT(TCJsonFacet, CJsonFacet, FriendlyName)
BINDING_VALUE(TCJsonFacet, CJsonFacet, Count, int64_t)
void TCJsonFacet::CopyFrom(const TCJsonFacet* src) noexcept { Host_CJsonFacet_CopyFrom(FCJsonFacetPtr, CObjPtrOf(src)); }

TCJsonFacetArray::TCJsonFacetArray() : TCJsonFacetArray(NewCObj(Host_new_CJsonFacetArray()), true) {}
TCJsonFacetArray::TCJsonFacetArray(HostObj cObj, bool ownObj) noexcept
    : TCNBase(Host_CJsonFacetArray_Upcast(cObj), ownObj, TLevel{}), FCJsonFacetArrayPtr(cObj) {}
TCJsonFacetArray::~TCJsonFacetArray() { DisposeLevel(FCJsonFacetArrayPtr, Host_delete_CJsonFacetArray); }
int32_t TCJsonFacetArray::GetSize() const noexcept { return Host_CJsonFacetArray_GetSize(FCJsonFacetArrayPtr); }
std::unique_ptr<TCJsonFacet> TCJsonFacetArray::GetFacet(int32_t i) const {
  // Each facet comes with a reference added for the caller, released with its wrapper.
  return OwnedItem<TCJsonFacet>(Host_CJsonFacetArray_GetFacet(FCJsonFacetArrayPtr, i));
}
int32_t TCJsonFacetArray::AddFacet(const TCJsonFacet* facet) noexcept {
  // Unlike AddCompFileDiff, no reference is added or handed over here; the returned number is the
  // library's answer.
  return Host_CJsonFacetArray_AddFacet(FCJsonFacetArrayPtr, CObjPtrOf(facet));
}

TCJsonSearchResult::TCJsonSearchResult(HostObj cObj, bool ownObj) noexcept
    : TCNRef(Host_CJsonSearchResult_Upcast(cObj), ownObj, TLevel{}), FCJsonSearchResultPtr(cObj) {}
TCJsonSearchResult::~TCJsonSearchResult() { DisposeLevel(FCJsonSearchResultPtr, Host_delete_CJsonSearchResult); }
std::unique_ptr<TCJsonFacetArray> TCJsonSearchResult::GetFacets() const {
  // Facets and Items are borrowed from the result: their wrappers do not own them, and they stay
  // valid only while the result lives.
  return WrapCObj<TCJsonFacetArray>(Host_CJsonSearchResult_Facets_get(FCJsonSearchResultPtr), false);
}
std::unique_ptr<TCJsonArray> TCJsonSearchResult::GetItems() const {
  return WrapCObj<TCJsonArray>(Host_CJsonSearchResult_Items_get(FCJsonSearchResultPtr), false);
}
