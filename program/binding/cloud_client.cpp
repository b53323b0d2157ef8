/*
 * Wraps a host-side cloud object behind TCCloud, turning each method into one call of the
 * Host_CCloud_ C interface. QString arguments go in as TUtf8Arg values, wrapped objects as raw
 * handles from CObjPtrOf, and text the host writes back arrives through char** slots that
 * WithInOutText or TInOutText tie to the caller's QString. The first constructor creates and owns
 * a host object, the second wraps a given one, and the destructor disposes of FCCloudPtr with
 * Host_delete_CCloud.
 */
#include "binding/cloud_client.h"

#include "binding/cloud_secrets.h"
#include "binding/host_progress.h"
#include "binding/host_text.h"
#include "binding/json_arrays.h"
#include "binding/json_records.h"
#include "binding/streams.h"

using binding::TInOutText;
using binding::TUtf8Arg;
using binding::WithInOutText;

// Delegates to the handle constructor with ownership set, turning the flag into the 1 or 0 the
// host call takes.
TCCloud::TCCloud(bool bProduction, const QString& csUserAgent, const TICloudSecrets* secrets)
    : TCCloud(NewCObj(Host_new_CCloud(bProduction ? 1 : 0, TUtf8Arg(csUserAgent), CObjPtrOf(secrets))), true) {}

// The base gets the handle upcast by Host_CCloud_Upcast, while FCCloudPtr keeps the original for
// the Host_CCloud_ calls.
TCCloud::TCCloud(HostObj cObj, bool ownObj) noexcept
    : TCNBase(Host_CCloud_Upcast(cObj), ownObj, TLevel{}), FCCloudPtr(cObj) {}

TCCloud::~TCCloud() { DisposeLevel(FCCloudPtr, Host_delete_CCloud); }

void TCCloud::SetProxyData(const QString& csProxyType, const QString& csProxy, int32_t iProxyPort,
                           const QString& csProxyUser, const QString& csProxyPwd) {
  Host_CCloud_SetProxyData(FCCloudPtr, TUtf8Arg(csProxyType), TUtf8Arg(csProxy), iProxyPort, TUtf8Arg(csProxyUser),
                           TUtf8Arg(csProxyPwd));
}

bool TCCloud::Login(const QString& csUser, const QString& csPassword, int64_t& iIGCSerial, int32_t& code,
                    QString& csErrors) {
  // Named locals keep the UTF-8 arguments alive until the host call inside the lambda has
  // returned.
  const TUtf8Arg user(csUser), password(csPassword);
  // The lambda's result becomes the return value; iIGCSerial and code are written through their
  // addresses.
  return WithInOutText(csErrors, [&](char** errors) {
    return Host_CCloud_Login(FCCloudPtr, user, password, &iIGCSerial, &code, errors);
  });
}

bool TCCloud::GetMe(const TCJAccount* account, int32_t& code, QString& csErrors) {
  return WithInOutText(csErrors,
                       [&](char** errors) { return Host_CCloud_GetMe(FCCloudPtr, CObjPtrOf(account), &code, errors); });
}

bool TCCloud::GetIntegration(const QString& csProvider, const TCJTopMeteoQuery* query, int32_t& code,
                             QString& csErrors) {
  return WithInOutText(csErrors, [&](char** errors) {
    return Host_CCloud_GetIntegration(FCCloudPtr, binding::TUtf8Arg(csProvider), CObjPtrOf(query), &code, errors);
  });
}

bool TCCloud::GetSport(const TCJAccount* account, QString& csSport, int32_t& code, QString& csErrors) {
  // Two output slots, one for the sport text and one for the errors, are handed to the host in the
  // same call.
  return binding::WithInOutTexts(csSport, csErrors, [&](char** sport, char** errors) {
    return Host_CCloud_GetSport(FCCloudPtr, CObjPtrOf(account), sport, &code, errors);
  });
}

bool TCCloud::LinkIntegrations(const TCJAccount* account, const TCJIntegrationQuery* iq, int32_t& code,
                               QString& csErrors) {
  return WithInOutText(csErrors, [&](char** errors) {
    return Host_CCloud_LinkIntegrations(FCCloudPtr, CObjPtrOf(account), CObjPtrOf(iq), &code, errors);
  });
}

bool TCCloud::DownloadFlight(const TCJFlight* flight, const TCStreamBase* strm, int32_t& code, QString& csErrors) {
  return WithInOutText(csErrors, [&](char** errors) {
    return Host_CCloud_DownloadFlight(FCCloudPtr, CObjPtrOf(flight), CObjPtrOf(strm), &code, errors);
  });
}

bool TCCloud::DeleteFlight(const TCJFlight* flight, int32_t& code, QString& csErrors) {
  return WithInOutText(csErrors, [&](char** errors) {
    return Host_CCloud_DeleteFlight(FCCloudPtr, CObjPtrOf(flight), &code, errors);
  });
}

bool TCCloud::UploadFlightProgress(const TCJFlight* flight, const QString& csFileName, const TCStreamBase* strm,
                                   const TCStreamBase* strmCloud, int32_t& code, QString& csErrors,
                                   THostProgress* callback) {
  const TUtf8Arg fileName(csFileName);
  TInOutText errors(csErrors);
  const bool ok = Host_CCloud_UploadFlightProgress(FCCloudPtr, CObjPtrOf(flight), fileName, CObjPtrOf(strm),
                                                   CObjPtrOf(strmCloud), &code, errors.Slot(),
                                                   CObjPtrOf(callback)) != 0;
  // CopyBack runs before RethrowPending, so csErrors is already updated if a callback exception is
  // thrown from there.
  errors.CopyBack();
  if (callback) callback->RethrowPending();
  return ok;
}

std::unique_ptr<TCJsonSearchResult> TCCloud::GetFlights(const TCJAccount* account, uint32_t page,
                                                        const QString& csFilter, const TCJsonFacetArray* facets,
                                                        int32_t& code, QString& csErrors) {
  const TUtf8Arg filter(csFilter);
  HostObj result = nullptr;
  // The lambda reports success as a non-null result; the return value of WithInOutText is not used
  // here, only result.
  WithInOutText(csErrors, [&](char** errors) {
    result = Host_CCloud_GetFlights(FCCloudPtr, CObjPtrOf(account), static_cast<int32_t>(page), filter,
                                    CObjPtrOf(facets), &code, errors);
    return result != nullptr;
  });
  // Search results are released with Host_CNRef_Release, while GetShareConfigs passes
  // Host_CNBase_Release for its array.
  return OwnedCObj<TCJsonSearchResult>(result, Host_CNRef_Release);
}

std::unique_ptr<TCJsonConfigArray> TCCloud::GetShareConfigs(const TCJAccount* account, int32_t& code,
                                                            QString& csErrors) {
  HostObj result = nullptr;
  WithInOutText(csErrors, [&](char** errors) {
    result = Host_CCloud_GetShareConfigs(FCCloudPtr, CObjPtrOf(account), &code, errors);
    return result != nullptr;
  });
  return OwnedCObj<TCJsonConfigArray>(result, Host_CNBase_Release);
}

std::unique_ptr<TCJsonConfigArray> TCCloud::LoadShareConfigs(const TCStreamBase* strm) {
  // Wraps the handle with the flag false rather than through OwnedCObj with a release function.
  return WrapCObj<TCJsonConfigArray>(Host_CCloud_LoadShareConfigs(FCCloudPtr, CObjPtrOf(strm)), false);
}

bool TCCloud::SaveShareConfig(const TCJsonConfigArray* configs, const TCStreamBase* strm) {
  return Host_CCloud_SaveShareConfig(FCCloudPtr, CObjPtrOf(configs), CObjPtrOf(strm)) != 0;
}

bool TCCloud::GetStreamHash(const TCStreamBase* strm, QString& csHash) {
  // Passes only the stream, not FCCloudPtr, to the host.
  return WithInOutText(csHash, [&](char** hash) { return Host_CCloud_GetStreamHash(CObjPtrOf(strm), hash); });
}

// Needs no object state; the version text comes straight from the host.
QString TCCloud::GetVersionInfo() { return binding::TakeHostText(Host_CCloud_GetVersionInfo()); }
