// Exports of the JSON records and their arrays. Mechanical by design: each
// accessor converts one field; the macros below keep the hundreds of them
// uniform. Setters ignore a null object; getters of a null object give 0,
// "" or null.
#include <type_traits>

#include "core/export_util.h"
#include "core/json_model.h"
#include "core/streams.h"

using namespace cloud;

namespace {

// Records cross as the address of their CNRef part, counted objects as that
// of their CNBase part, the metadata classes as themselves.
template <class T>
T* Obj(HostObj handle) noexcept {
  if constexpr (std::is_base_of_v<CNRef, T>) {
    return static_cast<T*>(static_cast<CNRef*>(handle));
  } else if constexpr (std::is_base_of_v<CNBase, T>) {
    return static_cast<T*>(static_cast<CNBase*>(handle));
  } else {
    return static_cast<T*>(handle);
  }
}

HostObj RecordHandle(CNRef* record) noexcept { return static_cast<HostObj>(record); }

char* GetText(const CString* member) noexcept { return OutText(member ? *member : CString()); }

void SetText(CString& member, const char* text) noexcept {
  Shielded([&] { member = InText(text); });
}

template <class T>
HostObj NewRecord() noexcept {
  return Shielded<HostObj>(nullptr, [] { return RecordHandle(new T()); });
}

template <class T>
HostObj NewObject() noexcept {
  return Shielded<HostObj>(nullptr, [] { return ToHandle(new T()); });
}

void ReleaseRecord(HostObj record) noexcept {
  if (record) Obj<CNRef>(record)->Release();
}

void ReleaseObject(HostObj object) noexcept {
  if (object) Obj<CNBase>(object)->Release();
}

// The typed getters of CJsonArray: the element as it is, with a reference.
HostObj ArrayElement(HostObj array, int32_t index) noexcept {
  return array ? RecordHandle(Obj<CJsonArray>(array)->GetAddRef(index)) : nullptr;
}

}  // namespace

#define JSON_TEXT_GET(Class, Name, Member) \
  HOST_EXPORT char* Host_##Class##_##Name##_get(HostObj o) { return GetText(o ? &Obj<Class>(o)->Member : nullptr); }
#define JSON_TEXT(Class, Name, Member)                                         \
  JSON_TEXT_GET(Class, Name, Member)                                           \
  HOST_EXPORT void Host_##Class##_##Name##_set(HostObj o, const char* value) { \
    if (o) SetText(Obj<Class>(o)->Member, value);                              \
  }
#define JSON_VALUE_GET(Class, Name, Member, Type) \
  HOST_EXPORT Type Host_##Class##_##Name##_get(HostObj o) { return o ? Obj<Class>(o)->Member : Type{}; }
#define JSON_VALUE(Class, Name, Member, Type)                           \
  JSON_VALUE_GET(Class, Name, Member, Type)                             \
  HOST_EXPORT void Host_##Class##_##Name##_set(HostObj o, Type value) { \
    if (o) Obj<Class>(o)->Member = value;                               \
  }
#define JSON_BOOL(Class, Name, Member)                                                                       \
  HOST_EXPORT HostBool Host_##Class##_##Name##_get(HostObj o) { return o && Obj<Class>(o)->Member ? 1 : 0; } \
  HOST_EXPORT void Host_##Class##_##Name##_set(HostObj o, HostBool value) {                                  \
    if (o) Obj<Class>(o)->Member = value ? 1 : 0;                                                            \
  }
// Points and rectangles: get borrows the member, set copies the given value.
#define JSON_PLAIN(Class, Name, Member, Type)                                                                 \
  HOST_EXPORT HostObj Host_##Class##_##Name##_get(HostObj o) { return o ? &Obj<Class>(o)->Member : nullptr; } \
  HOST_EXPORT void Host_##Class##_##Name##_set(HostObj o, HostObj value) {                                    \
    if (o && value) Obj<Class>(o)->Member = *static_cast<const Type*>(value);                                 \
  }
// Embedded lists: get borrows the list, set copies the given list's entries.
#define JSON_LIST(Class, Name, Member, Type, Copy)                                     \
  HOST_EXPORT HostObj Host_##Class##_##Name##_get(HostObj o) {                         \
    return o ? ToHandle(&Obj<Class>(o)->Member) : nullptr;                             \
  }                                                                                    \
  HOST_EXPORT void Host_##Class##_##Name##_set(HostObj o, HostObj value) {             \
    if (o && value) Shielded([&] { Copy(Obj<Class>(o)->Member, *Obj<Type>(value)); }); \
  }
#define JSON_RECORD_CLASS(Class)                                            \
  HOST_EXPORT HostObj Host_new_##Class(void) { return NewRecord<Class>(); } \
  HOST_EXPORT void Host_delete_##Class(HostObj o) { ReleaseRecord(o); }     \
  HOST_EXPORT HostObj Host_##Class##_Upcast(HostObj o) { return o; }
#define JSON_OBJECT_CLASS(Class)                                            \
  HOST_EXPORT HostObj Host_new_##Class(void) { return NewObject<Class>(); } \
  HOST_EXPORT void Host_delete_##Class(HostObj o) { ReleaseObject(o); }     \
  HOST_EXPORT HostObj Host_##Class##_Upcast(HostObj o) { return o; }

// ---------------- CJsonBase, CJLink, CJLinks ----------------

JSON_RECORD_CLASS(CJsonBase)
JSON_TEXT(CJsonBase, Id, Id)
JSON_VALUE_GET(CJsonBase, Updated, Updated, double)
JSON_VALUE_GET(CJsonBase, Created, Created, double)
HOST_EXPORT HostObj Host_CJsonBase_Links_get(HostObj o) { return o ? ToHandle(&Obj<CJsonBase>(o)->Links) : nullptr; }

JSON_RECORD_CLASS(CJLink)
JSON_TEXT_GET(CJLink, Rel, Rel)
JSON_TEXT_GET(CJLink, Link, Link)

JSON_OBJECT_CLASS(CJLinks)
HOST_EXPORT HostObj Host_CJLinks_GetRel(HostObj links, const char* name) {
  if (!links) return nullptr;
  return Shielded<HostObj>(nullptr, [&] { return RecordHandle(Obj<CJLinks>(links)->GetRel(InText(name))); });
}

// ---------------- CJsonArray, CJsonConfigArray ----------------

JSON_OBJECT_CLASS(CJsonArray)
HOST_EXPORT int32_t Host_CJsonArray_GetSize(HostObj array) { return array ? Obj<CJsonArray>(array)->GetSize() : 0; }
HOST_EXPORT HostObj Host_CJsonArray_GetAccount(HostObj array, int32_t index) { return ArrayElement(array, index); }
HOST_EXPORT HostObj Host_CJsonArray_GetAsset(HostObj array, int32_t index) { return ArrayElement(array, index); }
HOST_EXPORT HostObj Host_CJsonArray_GetBase(HostObj array, int32_t index) { return ArrayElement(array, index); }
HOST_EXPORT HostObj Host_CJsonArray_GetCompClassInfo(HostObj array, int32_t index) {
  return ArrayElement(array, index);
}
HOST_EXPORT HostObj Host_CJsonArray_GetCompFileDiff(HostObj array, int32_t index) { return ArrayElement(array, index); }
HOST_EXPORT HostObj Host_CJsonArray_GetCompInfo(HostObj array, int32_t index) { return ArrayElement(array, index); }
HOST_EXPORT HostObj Host_CJsonArray_GetFlightInfo(HostObj array, int32_t index) { return ArrayElement(array, index); }
HOST_EXPORT HostObj Host_CJsonArray_GetShareConfig(HostObj array, int32_t index) { return ArrayElement(array, index); }

// The array takes over the caller's reference.
HOST_EXPORT void Host_CJsonArray_AddCompFileDiff(HostObj array, HostObj record) {
  if (!array) {
    ReleaseRecord(record);
    return;
  }
  Shielded([&] { Obj<CJsonArray>(array)->Add(record ? Obj<CJsonHal>(record) : nullptr); });
}

JSON_VALUE_GET(CJsonArray, TotalCount, TotalCount, int64_t)
JSON_VALUE_GET(CJsonArray, Pages, Pages, int64_t)

JSON_OBJECT_CLASS(CJsonConfigArray)
HOST_EXPORT void Host_CJsonConfigArray_DoSortByName(HostObj array) {
  if (array) Shielded([&] { Obj<CJsonConfigArray>(array)->DoSortByName(); });
}

// ---------------- CJsonFacet, CJsonFacetArray ----------------

HOST_EXPORT HostObj Host_new_CJsonFacet(const char* name, int32_t type) {
  return Shielded<HostObj>(nullptr, [&] { return RecordHandle(new CJsonFacet(InText(name), type)); });
}
HOST_EXPORT void Host_delete_CJsonFacet(HostObj o) { ReleaseRecord(o); }
HOST_EXPORT HostObj Host_CJsonFacet_Upcast(HostObj o) { return o; }
JSON_TEXT(CJsonFacet, Name, Name)
JSON_VALUE(CJsonFacet, _Type, Type, int32_t)
JSON_TEXT(CJsonFacet, From, From)
JSON_TEXT(CJsonFacet, _To, To)
JSON_TEXT(CJsonFacet, FriendlyName, FriendlyName)
JSON_VALUE(CJsonFacet, Count, Count, int64_t)
HOST_EXPORT void Host_CJsonFacet_CopyFrom(HostObj facet, HostObj source) {
  if (facet && source) Obj<CJsonFacet>(facet)->CopyFrom(*Obj<CJsonFacet>(source));
}

JSON_OBJECT_CLASS(CJsonFacetArray)
HOST_EXPORT int32_t Host_CJsonFacetArray_GetSize(HostObj array) {
  return array ? Obj<CJsonFacetArray>(array)->GetSize() : 0;
}
HOST_EXPORT HostObj Host_CJsonFacetArray_GetFacet(HostObj array, int32_t index) {
  return array ? RecordHandle(Obj<CJsonFacetArray>(array)->GetAddRef(index)) : nullptr;
}

// The array adds its own reference to the facet.
HOST_EXPORT int32_t Host_CJsonFacetArray_AddFacet(HostObj array, HostObj facet) {
  if (!array) return -1;
  return Shielded<int32_t>(-1, [&] {
    CJsonFacet* item = facet ? Obj<CJsonFacet>(facet) : nullptr;
    if (item) item->AddRef();
    return Obj<CJsonFacetArray>(array)->Add(item);
  });
}

// At or beyond the end the array grows to index + 1, the gap null.
HOST_EXPORT void Host_CJsonFacetArray_InsertFacet(HostObj array, int32_t index, HostObj facet) {
  if (!array) return;
  Shielded([&] {
    CJsonFacet* item = facet ? Obj<CJsonFacet>(facet) : nullptr;
    if (item) item->AddRef();
    Obj<CJsonFacetArray>(array)->InsertAt(index, item);
  });
}

// The new facet is counted before the old one is released, so putting a
// facet over itself keeps it alive.
HOST_EXPORT void Host_CJsonFacetArray_SetFacet(HostObj array, int32_t index, HostObj facet) {
  if (!array) return;
  Shielded([&] {
    auto* facets = Obj<CJsonFacetArray>(array);
    CJsonFacet* item = facet ? Obj<CJsonFacet>(facet) : nullptr;
    if (item) item->AddRef();
    const bool same = index >= 0 && index < facets->GetSize() && facets->GetAt(index) == item;
    facets->SetAt(index, item);
    if (same && item) item->Release();  // the array already held it there
  });
}

HOST_EXPORT void Host_CJsonFacetArray_RemoveAt(HostObj array, int32_t index) {
  if (array) Obj<CJsonFacetArray>(array)->RemoveAt(index);
}
HOST_EXPORT void Host_CJsonFacetArray_RemoveAll(HostObj array) {
  if (array) Obj<CJsonFacetArray>(array)->RemoveAll();
}

// ---------------- CJsonSearchResult ----------------

JSON_RECORD_CLASS(CJsonSearchResult)
HOST_EXPORT HostObj Host_CJsonSearchResult_Facets_get(HostObj o) {
  return o ? ToHandle(Obj<CJsonSearchResult>(o)->Facets()) : nullptr;
}
HOST_EXPORT HostObj Host_CJsonSearchResult_GroupedFacets_get(HostObj o) {
  return o ? ToHandle(Obj<CJsonSearchResult>(o)->GroupedFacets()) : nullptr;
}
HOST_EXPORT HostObj Host_CJsonSearchResult_Items_get(HostObj o) {
  return o ? ToHandle(Obj<CJsonSearchResult>(o)->Items()) : nullptr;
}
HOST_EXPORT void Host_CJsonSearchResult_Facets_set(HostObj o, HostObj value) {
  if (o) Obj<CJsonSearchResult>(o)->SetFacets(value ? Obj<CJsonFacetArray>(value) : nullptr);
}
HOST_EXPORT void Host_CJsonSearchResult_GroupedFacets_set(HostObj o, HostObj value) {
  if (o) Obj<CJsonSearchResult>(o)->SetGroupedFacets(value ? Obj<CJsonFacetArray>(value) : nullptr);
}
HOST_EXPORT void Host_CJsonSearchResult_Items_set(HostObj o, HostObj value) {
  if (o) Obj<CJsonSearchResult>(o)->SetItems(value ? Obj<CJsonArray>(value) : nullptr);
}

// ---------------- CJMetadata, CJMetaFlight (deleted, not counted) ----------------

HOST_EXPORT HostObj Host_new_CJMetadata(void) {
  return Shielded<HostObj>(nullptr, [] { return static_cast<HostObj>(new CJMetadata()); });
}
HOST_EXPORT void Host_delete_CJMetadata(HostObj o) { delete Obj<CJMetadata>(o); }
JSON_VALUE(CJMetadata, UpdatedAt, UpdatedAt, double)

HOST_EXPORT HostObj Host_new_CJMetaFlight(void) {
  return Shielded<HostObj>(nullptr, [] { return static_cast<HostObj>(static_cast<CJMetadata*>(new CJMetaFlight())); });
}
HOST_EXPORT void Host_delete_CJMetaFlight(HostObj o) { delete Obj<CJMetadata>(o); }
HOST_EXPORT HostObj Host_CJMetaFlight_Upcast(HostObj o) { return o; }
JSON_VALUE(CJMetaFlight, UpdatedAt, UpdatedAt, double)  // the inherited member, as for every other field
JSON_VALUE(CJMetaFlight, FlightDate, FlightDate, double)
JSON_TEXT(CJMetaFlight, Pilot, Pilot)
JSON_TEXT(CJMetaFlight, Copilot, Copilot)
JSON_TEXT(CJMetaFlight, Glider, Glider)
JSON_TEXT(CJMetaFlight, Registration, Registration)
JSON_TEXT(CJMetaFlight, CompetitionNumber, CompetitionNumber)
JSON_VALUE(CJMetaFlight, TakeoffTime, TakeoffTime, double)
JSON_PLAIN(CJMetaFlight, TakeoffLocation, TakeoffLocation, CLoLaPoint)
JSON_TEXT(CJMetaFlight, TakeoffLocationName, TakeoffLocationName)
JSON_VALUE(CJMetaFlight, LandingTime, LandingTime, double)
JSON_PLAIN(CJMetaFlight, LandingLocation, LandingLocation, CLoLaPoint)
JSON_TEXT(CJMetaFlight, LandingLocationName, LandingLocationName)
JSON_VALUE(CJMetaFlight, TimeZone, TimeZone, int32_t)
JSON_PLAIN(CJMetaFlight, BoundingBox, BoundingBox, CLoLaRect)
JSON_VALUE(CJMetaFlight, Duration, Duration, int32_t)
JSON_VALUE(CJMetaFlight, FileSize, FileSize, int32_t)
JSON_TEXT(CJMetaFlight, AutoComment, AutoComment)
JSON_VALUE(CJMetaFlight, Distance, Distance, int32_t)

// ---------------- service records ----------------

JSON_RECORD_CLASS(CJFlight)
JSON_TEXT(CJFlight, Name, Name)
// The embedded metadata, borrowed: the same pointer for both wrappers.
HOST_EXPORT HostObj Host_CJFlight_GetMetaFlight(HostObj o) {
  return o ? static_cast<HostObj>(static_cast<CJMetadata*>(&Obj<CJFlight>(o)->MetaFlight)) : nullptr;
}
HOST_EXPORT HostObj Host_CJFlight_GetMetadata(HostObj o) { return Host_CJFlight_GetMetaFlight(o); }

JSON_RECORD_CLASS(CJAccount)
JSON_TEXT(CJAccount, AccountId, AccountId)
JSON_TEXT(CJAccount, FirstName, FirstName)
JSON_TEXT(CJAccount, LastName, LastName)
JSON_TEXT(CJAccount, Email, Email)
JSON_TEXT(CJAccount, Password, Password)

JSON_RECORD_CLASS(CJShareConfig)
JSON_TEXT(CJShareConfig, Plugin, Plugin)
JSON_VALUE(CJShareConfig, Version, Version, int64_t)
JSON_VALUE(CJShareConfig, VersionApi, VersionApi, int64_t)
JSON_TEXT(CJShareConfig, Config, Config)
JSON_TEXT(CJShareConfig, Username, Username)
JSON_TEXT(CJShareConfig, Password, Password)
JSON_TEXT(CJShareConfig, Name, Name)
JSON_LIST(CJShareConfig, hlData, hlData, CHashList, CopyHashListEntries)

JSON_RECORD_CLASS(CJIntegrationQuery)
JSON_TEXT(CJIntegrationQuery, IntType, IntType)
JSON_TEXT(CJIntegrationQuery, Provider, Provider)
JSON_TEXT(CJIntegrationQuery, Username, Username)
JSON_TEXT(CJIntegrationQuery, Data, Data)

JSON_RECORD_CLASS(CJTopMeteoQuery)
JSON_TEXT(CJTopMeteoQuery, Username, Username)
JSON_VALUE(CJTopMeteoQuery, Status, Status, int32_t)
JSON_LIST(CJTopMeteoQuery, UserRegions, UserRegions, CStringList, CopyStringListEntries)
JSON_VALUE(CJTopMeteoQuery, LastUpdated, LastUpdated, double)
JSON_LIST(CJTopMeteoQuery, Passwords, Passwords, CHashList, CopyHashListEntries)
JSON_TEXT(CJTopMeteoQuery, RootUri, RootUri)
JSON_TEXT(CJTopMeteoQuery, LastError, LastError)

JSON_RECORD_CLASS(CJCompInfo)
JSON_TEXT(CJCompInfo, Name, Name)
JSON_VALUE(CJCompInfo, StartDate, StartDate, double)
JSON_VALUE(CJCompInfo, EndDate, EndDate, double)
JSON_BOOL(CJCompInfo, Featured, Featured)
JSON_BOOL(CJCompInfo, Archived, Archived)
JSON_TEXT(CJCompInfo, TimeZone, TimeZone)
JSON_TEXT(CJCompInfo, Country, Country)
JSON_TEXT(CJCompInfo, Category, Category)
JSON_VALUE(CJCompInfo, Id, Id, int64_t)

JSON_RECORD_CLASS(CJCompClassInfo)
JSON_VALUE(CJCompClassInfo, ID, ID, int64_t)
JSON_TEXT(CJCompClassInfo, Name, Name)
JSON_VALUE(CJCompClassInfo, UploadVersion, UploadVersion, int64_t)
JSON_TEXT(CJCompClassInfo, Lock, Lock)
JSON_VALUE(CJCompClassInfo, LockId, LockId, int64_t)
JSON_TEXT(CJCompClassInfo, LockFirstName, LockFirstName)
JSON_TEXT(CJCompClassInfo, LockLastName, LockLastName)

JSON_RECORD_CLASS(CJCompFileDiff)
JSON_VALUE(CJCompFileDiff, ID, ID, int64_t)
JSON_VALUE(CJCompFileDiff, _Type, Type, int32_t)

JSON_RECORD_CLASS(CJFlightInfo)
JSON_TEXT(CJFlightInfo, Name, Name)
HOST_EXPORT HostObj Host_CJFlightInfo_Stream_get(HostObj o) {
  CStreamBase* stream = o ? Obj<CJFlightInfo>(o)->Stream() : nullptr;
  return stream ? ToHandle(stream) : nullptr;
}
// The record adds its own reference to the new stream and releases the old.
HOST_EXPORT void Host_CJFlightInfo_Stream_set(HostObj o, HostObj value) {
  if (o) Obj<CJFlightInfo>(o)->SetStream(value ? Obj<CStreamBase>(value) : nullptr);
}
