// Exports of the cloud account client.
#include "core/cloud_secrets.h"
#include "core/export_util.h"
#include "core/json_model.h"
#include "core/progress_bridge.h"
#include "core/streams.h"
#include "services/cloud_client.h"

using namespace cloud;

namespace {

CCloud* Client(HostObj cloud) noexcept { return cloud ? FromHandle<CCloud>(cloud) : nullptr; }
CStreamBase* Stream(HostObj stream) noexcept { return stream ? FromHandle<CStreamBase>(stream) : nullptr; }
// Records cross as the address of their CNRef part.
template <class T>
T* Record(HostObj record) noexcept {
  return record ? static_cast<T*>(static_cast<CNRef*>(record)) : nullptr;
}

// One operation with its out code and in/out error text; a null client
// answers false and leaves both as they came.
template <class F>
HostBool Operation(HostObj cloud, int32_t* code, char** csErrors, F&& body) noexcept {
  CCloud* client = Client(cloud);
  if (!client) return 0;
  int32_t status = 0;
  const bool ok = Shielded<bool>(false, [&] {
    InOutText errors(csErrors);
    return body(*client, status, errors.value());
  });
  if (code) *code = status;
  return ok ? 1 : 0;
}

}  // namespace

HOST_EXPORT HostObj Host_new_CCloud(HostBool bProduction, const char* csUserAgent, HostObj secrets) {
  return Shielded<HostObj>(nullptr, [&] {
    return ToHandle(new CCloud(bProduction != 0, InText(csUserAgent), secrets ? SecretsFromHandle(secrets) : nullptr));
  });
}

HOST_EXPORT void Host_delete_CCloud(HostObj cloud) {
  if (CCloud* client = Client(cloud)) client->Release();
}

HOST_EXPORT HostObj Host_CCloud_Upcast(HostObj cloud) { return cloud; }

HOST_EXPORT void Host_CCloud_SetEnvironment(HostObj cloud, HostBool bProduction, const char* csUserAgent) {
  if (CCloud* client = Client(cloud)) Shielded([&] { client->SetEnvironment(bProduction != 0, InText(csUserAgent)); });
}

HOST_EXPORT void Host_CCloud_SetProxyData(HostObj cloud, const char* csProxyType, const char* csProxy,
                                          int32_t iProxyPort, const char* csProxyUser, const char* csProxyPwd) {
  if (CCloud* client = Client(cloud))
    Shielded([&] {
      client->SetProxyData(InText(csProxyType), InText(csProxy), iProxyPort, InText(csProxyUser), InText(csProxyPwd));
    });
}

HOST_EXPORT HostBool Host_CCloud_Login(HostObj cloud, const char* csUser, const char* csPassword, int64_t* iIGCSerial,
                                       int32_t* code, char** csErrors) {
  if (!GuardObjectArg("Host_CCloud_Login", cloud)) {
    Shielded([&] { InOutText errors(csErrors); });  // the caller's text comes back as a new copy
    return 0;
  }
  int64_t serial = -1;
  int32_t status = 0;
  const bool ok = GuardedCall("Host_CCloud_Login", false, [&] {
    InOutText errors(csErrors);  // replaced on every way out, an exception's too
    return Client(cloud)->Login(InText(csUser), InText(csPassword), serial, status, errors.value());
  });
  if (code) *code = status;
  if (iIGCSerial) *iIGCSerial = serial;
  return ok ? 1 : 0;
}

HOST_EXPORT void Host_CCloud_Logout(HostObj cloud) {
  if (CCloud* client = Client(cloud)) Shielded([&] { client->Logout(); });
}

HOST_EXPORT HostBool Host_CCloud_GetMe(HostObj cloud, HostObj account, int32_t* code, char** csErrors) {
  return Operation(cloud, code, csErrors, [&](CCloud& c, int32_t& status, CString& errors) {
    return c.GetMe(Record<CJAccount>(account), status, errors);
  });
}

HOST_EXPORT HostBool Host_CCloud_GetSport(HostObj cloud, HostObj account, char** csSport, int32_t* code,
                                          char** csErrors) {
  return Operation(cloud, code, csErrors, [&](CCloud& c, int32_t& status, CString& errors) {
    InOutText sport(csSport);
    return c.GetSport(Record<CJAccount>(account), sport.value(), status, errors);
  });
}

HOST_EXPORT HostBool Host_CCloud_SetLocale(HostObj cloud, HostObj account, const char* csLocale, int32_t* code,
                                           char** csErrors) {
  return Operation(cloud, code, csErrors, [&](CCloud& c, int32_t& status, CString& errors) {
    return c.SetLocale(Record<CJAccount>(account), InText(csLocale), status, errors);
  });
}

HOST_EXPORT HostBool Host_CCloud_LinkIntegrations(HostObj cloud, HostObj account, HostObj iq, int32_t* code,
                                                  char** csErrors) {
  return Operation(cloud, code, csErrors, [&](CCloud& c, int32_t& status, CString& errors) {
    return c.LinkIntegrations(Record<CJAccount>(account), Record<CJIntegrationQuery>(iq), status, errors);
  });
}

HOST_EXPORT HostBool Host_CCloud_GetIntegration(HostObj cloud, const char* csProvider, HostObj query, int32_t* code,
                                                char** csErrors) {
  return Operation(cloud, code, csErrors, [&](CCloud& c, int32_t& status, CString& errors) {
    return c.GetIntegration(InText(csProvider), Record<CJTopMeteoQuery>(query), status, errors);
  });
}

HOST_EXPORT HostBool Host_CCloud_GetFlight(HostObj cloud, HostObj flight, int32_t* code, char** csErrors) {
  return Operation(cloud, code, csErrors, [&](CCloud& c, int32_t& status, CString& errors) {
    return c.GetFlight(Record<CJFlight>(flight), status, errors);
  });
}

HOST_EXPORT HostBool Host_CCloud_DeleteFlight(HostObj cloud, HostObj flight, int32_t* code, char** csErrors) {
  return Operation(cloud, code, csErrors, [&](CCloud& c, int32_t& status, CString& errors) {
    return c.DeleteFlight(Record<CJFlight>(flight), status, errors);
  });
}

HOST_EXPORT HostBool Host_CCloud_DownloadFlight(HostObj cloud, HostObj flight, HostObj strm, int32_t* code,
                                                char** csErrors) {
  return Operation(cloud, code, csErrors, [&](CCloud& c, int32_t& status, CString& errors) {
    return c.DownloadFlight(Record<CJFlight>(flight), Stream(strm), status, errors);
  });
}

HOST_EXPORT HostBool Host_CCloud_DownloadFlightProgress(HostObj cloud, HostObj flight, HostObj strm, int32_t* code,
                                                        char** csErrors, HostProgress* callback) {
  if (!callback) return 0;
  return Operation(cloud, code, csErrors, [&](CCloud& c, int32_t& status, CString& errors) {
    return CallWithProgress(callback, [&](CDelegate* progress) {
      return c.DownloadFlight(Record<CJFlight>(flight), Stream(strm), status, errors, progress);
    });
  });
}

HOST_EXPORT HostBool Host_CCloud_UploadFlight(HostObj cloud, HostObj flight, const char* csFileName, HostObj strm,
                                              HostObj strmCloud, int32_t* code, char** csErrors) {
  return Operation(cloud, code, csErrors, [&](CCloud& c, int32_t& status, CString& errors) {
    return c.UploadFlight(Record<CJFlight>(flight), InText(csFileName), Stream(strm), Stream(strmCloud), status,
                          errors);
  });
}

HOST_EXPORT HostBool Host_CCloud_UploadFlightProgress(HostObj cloud, HostObj flight, const char* csFileName,
                                                      HostObj strm, HostObj strmCloud, int32_t* code, char** csErrors,
                                                      HostProgress* callback) {
  if (!callback) return 0;
  return Operation(cloud, code, csErrors, [&](CCloud& c, int32_t& status, CString& errors) {
    return CallWithProgress(callback, [&](CDelegate* progress) {
      return c.UploadFlight(Record<CJFlight>(flight), InText(csFileName), Stream(strm), Stream(strmCloud), status,
                            errors, progress);
    });
  });
}

HOST_EXPORT HostBool Host_CCloud_GetStreamHash(HostObj strm, char** csHash) {
  return Shielded<HostBool>(0, [&] {
    InOutText hash(csHash);
    return CCloud::GetStreamHash(Stream(strm), hash.value()) ? HostBool{1} : HostBool{0};
  });
}

HOST_EXPORT char* Host_CCloud_GetVersionInfo(void) {
  return Shielded<char*>(nullptr, [] { return OutText(CCloud::GetVersionInfo()); });
}
