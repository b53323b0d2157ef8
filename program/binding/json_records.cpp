#include "binding/json_records.h"

#include "binding/hash_list.h"
#include "binding/member_macros.h"
#include "binding/streams.h"
#include "binding/string_list.h"

// ---- metadata ----

TCJMetadata::~TCJMetadata() { DisposeLevel(FCJMetadataPtr, Host_delete_CJMetadata); }
BINDING_VALUE(TCJMetadata, CJMetadata, UpdatedAt, double)

TCJMetaFlight::TCJMetaFlight(HostObj cObj, bool ownObj) noexcept
    : TCJMetadata(Host_CJMetaFlight_Upcast(cObj), ownObj), FCJMetaFlightPtr(cObj) {}
TCJMetaFlight::~TCJMetaFlight() { DisposeLevel(FCJMetaFlightPtr, Host_delete_CJMetaFlight); }
BINDING_VALUE(TCJMetaFlight, CJMetaFlight, FlightDate, double)
BINDING_TEXT(TCJMetaFlight, CJMetaFlight, Pilot)
BINDING_TEXT(TCJMetaFlight, CJMetaFlight, Copilot)
BINDING_TEXT(TCJMetaFlight, CJMetaFlight, Glider)
BINDING_TEXT(TCJMetaFlight, CJMetaFlight, Registration)
BINDING_TEXT(TCJMetaFlight, CJMetaFlight, CompetitionNumber)
BINDING_VALUE(TCJMetaFlight, CJMetaFlight, TakeoffTime, double)
BINDING_TEXT(TCJMetaFlight, CJMetaFlight, TakeoffLocationName)
BINDING_VALUE(TCJMetaFlight, CJMetaFlight, LandingTime, double)
BINDING_TEXT(TCJMetaFlight, CJMetaFlight, LandingLocationName)
BINDING_VALUE(TCJMetaFlight, CJMetaFlight, TimeZone, int32_t)
BINDING_VALUE(TCJMetaFlight, CJMetaFlight, Duration, int32_t)
BINDING_VALUE(TCJMetaFlight, CJMetaFlight, FileSize, int32_t)
BINDING_TEXT(TCJMetaFlight, CJMetaFlight, AutoComment)
BINDING_VALUE(TCJMetaFlight, CJMetaFlight, Distance, int32_t)

// ---- flight and account ----

TCJFlight::TCJFlight() : TCJFlight(NewCObj(Host_new_CJFlight()), true) {}
TCJFlight::TCJFlight(HostObj cObj, bool ownObj) noexcept
    : TCJsonBase(Host_CJFlight_Upcast(cObj), ownObj), FCJFlightPtr(cObj) {}
TCJFlight::~TCJFlight() { DisposeLevel(FCJFlightPtr, Host_delete_CJFlight); }
BINDING_TEXT(TCJFlight, CJFlight, Name)
std::unique_ptr<TCJMetaFlight> TCJFlight::GetMetaFlight() const {
  return WrapCObj<TCJMetaFlight>(Host_CJFlight_GetMetaFlight(FCJFlightPtr), false);
}

TCJAccount::TCJAccount() : TCJAccount(NewCObj(Host_new_CJAccount()), true) {}
TCJAccount::TCJAccount(HostObj cObj, bool ownObj) noexcept
    : TCJsonBase(Host_CJAccount_Upcast(cObj), ownObj), FCJAccountPtr(cObj) {}
TCJAccount::~TCJAccount() { DisposeLevel(FCJAccountPtr, Host_delete_CJAccount); }
BINDING_TEXT(TCJAccount, CJAccount, AccountId)
BINDING_TEXT(TCJAccount, CJAccount, FirstName)
BINDING_TEXT(TCJAccount, CJAccount, LastName)
BINDING_TEXT(TCJAccount, CJAccount, Email)
BINDING_TEXT(TCJAccount, CJAccount, Password)

// ---- share configuration and queries ----

TCJShareConfig::TCJShareConfig(HostObj cObj, bool ownObj) noexcept
    : TCJsonBase(Host_CJShareConfig_Upcast(cObj), ownObj), FCJShareConfigPtr(cObj) {}
TCJShareConfig::~TCJShareConfig() { DisposeLevel(FCJShareConfigPtr, Host_delete_CJShareConfig); }
BINDING_TEXT(TCJShareConfig, CJShareConfig, Plugin)
BINDING_VALUE(TCJShareConfig, CJShareConfig, Version, int64_t)
BINDING_VALUE(TCJShareConfig, CJShareConfig, VersionApi, int64_t)
BINDING_TEXT(TCJShareConfig, CJShareConfig, Config)
BINDING_TEXT(TCJShareConfig, CJShareConfig, Username)
BINDING_TEXT(TCJShareConfig, CJShareConfig, Password)
BINDING_TEXT(TCJShareConfig, CJShareConfig, Name)

TCJIntegrationQuery::TCJIntegrationQuery() : TCJIntegrationQuery(NewCObj(Host_new_CJIntegrationQuery()), true) {}
TCJIntegrationQuery::TCJIntegrationQuery(HostObj cObj, bool ownObj) noexcept
    : TCJsonBase(Host_CJIntegrationQuery_Upcast(cObj), ownObj), FCJIntegrationQueryPtr(cObj) {}
TCJIntegrationQuery::~TCJIntegrationQuery() { DisposeLevel(FCJIntegrationQueryPtr, Host_delete_CJIntegrationQuery); }
BINDING_TEXT(TCJIntegrationQuery, CJIntegrationQuery, IntType)
BINDING_TEXT(TCJIntegrationQuery, CJIntegrationQuery, Provider)
BINDING_TEXT(TCJIntegrationQuery, CJIntegrationQuery, Username)
BINDING_TEXT(TCJIntegrationQuery, CJIntegrationQuery, Data)

TCJTopMeteoQuery::TCJTopMeteoQuery() : TCJTopMeteoQuery(NewCObj(Host_new_CJTopMeteoQuery()), true) {}
TCJTopMeteoQuery::TCJTopMeteoQuery(HostObj cObj, bool ownObj) noexcept
    : TCJsonBase(Host_CJTopMeteoQuery_Upcast(cObj), ownObj), FCJTopMeteoQueryPtr(cObj) {}
TCJTopMeteoQuery::~TCJTopMeteoQuery() { DisposeLevel(FCJTopMeteoQueryPtr, Host_delete_CJTopMeteoQuery); }
BINDING_TEXT(TCJTopMeteoQuery, CJTopMeteoQuery, Username)
BINDING_VALUE(TCJTopMeteoQuery, CJTopMeteoQuery, Status, int32_t)
BINDING_VALUE(TCJTopMeteoQuery, CJTopMeteoQuery, LastUpdated, double)
BINDING_TEXT(TCJTopMeteoQuery, CJTopMeteoQuery, RootUri)
BINDING_TEXT(TCJTopMeteoQuery, CJTopMeteoQuery, LastError)
std::unique_ptr<TCStringList> TCJTopMeteoQuery::GetUserRegions() const {
  return WrapCObj<TCStringList>(Host_CJTopMeteoQuery_UserRegions_get(FCJTopMeteoQueryPtr), false);
}
void TCJTopMeteoQuery::SetUserRegions(const TCStringList* value) noexcept {
  Host_CJTopMeteoQuery_UserRegions_set(FCJTopMeteoQueryPtr, CObjPtrOf(value));
}
std::unique_ptr<TCHashList> TCJTopMeteoQuery::GetPasswords() const {
  return WrapCObj<TCHashList>(Host_CJTopMeteoQuery_Passwords_get(FCJTopMeteoQueryPtr), false);
}
void TCJTopMeteoQuery::SetPasswords(const TCHashList* value) noexcept {
  Host_CJTopMeteoQuery_Passwords_set(FCJTopMeteoQueryPtr, CObjPtrOf(value));
}

// ---- competitions ----

TCJCompClassInfo::TCJCompClassInfo() : TCJCompClassInfo(NewCObj(Host_new_CJCompClassInfo()), true) {}
TCJCompClassInfo::TCJCompClassInfo(HostObj cObj, bool ownObj) noexcept
    : TCJsonBase(Host_CJCompClassInfo_Upcast(cObj), ownObj), FCJCompClassInfoPtr(cObj) {}
TCJCompClassInfo::~TCJCompClassInfo() { DisposeLevel(FCJCompClassInfoPtr, Host_delete_CJCompClassInfo); }
BINDING_VALUE(TCJCompClassInfo, CJCompClassInfo, ID, int64_t)
BINDING_TEXT(TCJCompClassInfo, CJCompClassInfo, Name)
BINDING_VALUE(TCJCompClassInfo, CJCompClassInfo, UploadVersion, int64_t)
BINDING_TEXT(TCJCompClassInfo, CJCompClassInfo, Lock)
BINDING_VALUE(TCJCompClassInfo, CJCompClassInfo, LockId, int64_t)
BINDING_TEXT(TCJCompClassInfo, CJCompClassInfo, LockFirstName)
BINDING_TEXT(TCJCompClassInfo, CJCompClassInfo, LockLastName)

TCJCompInfo::TCJCompInfo(HostObj cObj, bool ownObj) noexcept
    : TCJsonBase(Host_CJCompInfo_Upcast(cObj), ownObj), FCJCompInfoPtr(cObj) {}
TCJCompInfo::~TCJCompInfo() { DisposeLevel(FCJCompInfoPtr, Host_delete_CJCompInfo); }
BINDING_TEXT(TCJCompInfo, CJCompInfo, Name)
BINDING_VALUE(TCJCompInfo, CJCompInfo, StartDate, double)
BINDING_VALUE(TCJCompInfo, CJCompInfo, EndDate, double)
BINDING_BOOL(TCJCompInfo, CJCompInfo, Featured)
BINDING_BOOL(TCJCompInfo, CJCompInfo, Archived)
BINDING_TEXT(TCJCompInfo, CJCompInfo, TimeZone)
BINDING_TEXT(TCJCompInfo, CJCompInfo, Country)
BINDING_TEXT(TCJCompInfo, CJCompInfo, Category)
BINDING_VALUE(TCJCompInfo, CJCompInfo, Id, int64_t)

TCJCompFileDiff::TCJCompFileDiff() : TCJCompFileDiff(NewCObj(Host_new_CJCompFileDiff()), true) {}
TCJCompFileDiff::TCJCompFileDiff(HostObj cObj, bool ownObj) noexcept
    : TCJsonBase(Host_CJCompFileDiff_Upcast(cObj), ownObj), FCJCompFileDiffPtr(cObj) {}
TCJCompFileDiff::~TCJCompFileDiff() { DisposeLevel(FCJCompFileDiffPtr, Host_delete_CJCompFileDiff); }
BINDING_VALUE(TCJCompFileDiff, CJCompFileDiff, ID, int64_t)
BINDING_VALUE(TCJCompFileDiff, CJCompFileDiff, _Type, int32_t)

// ---- flight info ----

TCJFlightInfo::TCJFlightInfo(HostObj cObj, bool ownObj) noexcept
    : TCJsonBase(Host_CJFlightInfo_Upcast(cObj), ownObj), FCJFlightInfoPtr(cObj) {}
TCJFlightInfo::~TCJFlightInfo() { DisposeLevel(FCJFlightInfoPtr, Host_delete_CJFlightInfo); }
BINDING_TEXT(TCJFlightInfo, CJFlightInfo, Name)
std::unique_ptr<TCStreamBase> TCJFlightInfo::GetStream() const {
  return WrapCObj<TCStreamBase>(Host_CJFlightInfo_Stream_get(FCJFlightInfoPtr), false);
}
