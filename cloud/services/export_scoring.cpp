// Exports of the scoring-service clients: the base client, the competition
// client and the anonymous statistics upload.
#include "core/cloud_secrets.h"
#include "core/containers.h"
#include "core/export_util.h"
#include "core/json_model.h"
#include "core/streams.h"
#include "core/web_request.h"
#include "services/anon_handler.h"
#include "services/comp_client.h"

using namespace cloud;

namespace {

CCompRPost* Client(HostObj client) noexcept { return client ? FromHandle<CCompRPost>(client) : nullptr; }
CAnonHandler* Handler(HostObj handler) noexcept { return handler ? FromHandle<CAnonHandler>(handler) : nullptr; }
CStreamBase* Stream(HostObj stream) noexcept { return stream ? FromHandle<CStreamBase>(stream) : nullptr; }
CJsonArray* Array(HostObj array) noexcept { return array ? FromHandle<CJsonArray>(array) : nullptr; }
CStringList* List(HostObj list) noexcept { return list ? FromHandle<CStringList>(list) : nullptr; }
ICloudSecrets* Secrets(HostObj secrets) noexcept { return secrets ? SecretsFromHandle(secrets) : nullptr; }

// One operation with its out code and in/out error text; a null client
// answers false and leaves both as they came.
template <class F>
HostBool Operation(HostObj client, int32_t* code, char** csErrors, F&& body) noexcept {
  CCompRPost* c = Client(client);
  if (!c) return 0;
  int32_t status = code ? *code : 0;
  const bool ok = Shielded<bool>(false, [&] {
    InOutText errors(csErrors);
    return body(*c, status, errors.value());
  });
  if (code) *code = status;
  return ok ? 1 : 0;
}

// The proxy of a client's requests (both kinds keep it with their pool).
void SetProxy(CRPost* client, const char* type, const char* host, int32_t port, const char* user,
              const char* password) noexcept {
  if (client)
    Shielded([&] { client->SetProxyData(InText(type), InText(host), port, InText(user), InText(password)); });
}

// A table look-up: the text comes back only when the kind is known.
template <class F>
HostBool TableText(int32_t type, char** text, F&& compose) noexcept {
  return Shielded<HostBool>(0, [&]() -> HostBool {
    CString value;
    if (!compose(type, value)) return 0;
    InOutText out(text);
    out.value() = value;
    return 1;
  });
}

template <class F>
char* ClientText(HostObj client, F&& read) noexcept {
  CCompRPost* c = Client(client);
  return Shielded<char*>(nullptr, [&] { return OutText(c ? read(*c) : CString()); });
}

}  // namespace

// ---- CRPost ----

HOST_EXPORT HostObj Host_new_CRPost(HostObj secrets) {
  return Shielded<HostObj>(nullptr, [&] { return ToHandle(new CRPost(Secrets(secrets))); });
}

HOST_EXPORT void Host_delete_CRPost(HostObj client) {
  if (client) FromHandle<CRPost>(client)->Release();
}

HOST_EXPORT HostObj Host_CRPost_Upcast(HostObj client) { return client; }

// ---- CCompRPost ----

HOST_EXPORT HostObj Host_new_CCompRPost(HostBool bTest, HostObj secrets) {
  return Shielded<HostObj>(nullptr, [&] { return ToHandle(new CCompRPost(bTest != 0, Secrets(secrets))); });
}

HOST_EXPORT void Host_delete_CCompRPost(HostObj client) {
  if (CCompRPost* c = Client(client)) c->Release();
}

HOST_EXPORT HostObj Host_CCompRPost_Upcast(HostObj client) { return client; }

HOST_EXPORT void Host_CCompRPost_SetProxyData(HostObj client, const char* csProxyType, const char* csProxy,
                                              int32_t iProxyPort, const char* csProxyUser, const char* csProxyPwd) {
  SetProxy(Client(client), csProxyType, csProxy, iProxyPort, csProxyUser, csProxyPwd);
}

HOST_EXPORT void Host_CCompRPost_SetTest(HostObj client, HostBool bTest) {
  if (CCompRPost* c = Client(client)) Shielded([&] { c->SetTest(bTest != 0); });
}

HOST_EXPORT HostBool Host_CCompRPost_GetTest(HostObj client) {
  CCompRPost* c = Client(client);
  return c && c->GetTest() ? 1 : 0;
}

HOST_EXPORT HostBool Host_CCompRPost_IsArchived(HostObj client) {
  CCompRPost* c = Client(client);
  return c && c->IsArchived() ? 1 : 0;
}

HOST_EXPORT HostBool Host_CCompRPost_Hello(HostObj client, const char* csCompId, const char* csAccountId,
                                           int32_t* code, char** csErrors) {
  return Operation(client, code, csErrors, [&](CCompRPost& c, int32_t& status, CString& errors) {
    return c.Hello(InText(csCompId), InText(csAccountId), status, errors);
  });
}

HOST_EXPORT HostBool Host_CCompRPost_GetContests(HostObj client, const char* csAccountId, HostObj jaContests,
                                                 int32_t* code, char** csErrors) {
  return Operation(client, code, csErrors, [&](CCompRPost& c, int32_t& status, CString& errors) {
    return c.GetContests(InText(csAccountId), Array(jaContests), status, errors);
  });
}

HOST_EXPORT HostBool Host_CCompRPost_GetContest(HostObj client, HostObj strm, HostBool bWaypoints,
                                                HostBool bAirspace, int32_t* code, char** csErrors) {
  return Operation(client, code, csErrors, [&](CCompRPost& c, int32_t& status, CString& errors) {
    return c.GetContest(Stream(strm), bWaypoints != 0, bAirspace != 0, status, errors);
  });
}

HOST_EXPORT HostBool Host_CCompRPost_GetArchivedContest(HostObj client, HostObj strm, HostObj slWps, HostObj slAs,
                                                        HostBool bWaypoints, HostBool bAirspace, int32_t* code,
                                                        char** csErrors) {
  return Operation(client, code, csErrors, [&](CCompRPost& c, int32_t& status, CString& errors) {
    return c.GetArchivedContest(Stream(strm), List(slWps), List(slAs), bWaypoints != 0, bAirspace != 0, status,
                                errors);
  });
}

HOST_EXPORT HostBool Host_CCompRPost_GetUrl(HostObj client, const char* csUrl, HostObj strm, int32_t* code,
                                            char** csErrors) {
  return Operation(client, code, csErrors, [&](CCompRPost& c, int32_t& status, CString& errors) {
    return c.GetUrl(InText(csUrl), Stream(strm), status, errors);
  });
}

HOST_EXPORT HostBool Host_CCompRPost_PutContest(HostObj client, HostObj strm, int64_t iClassId, HostObj jaFileDiffs,
                                                int32_t* code, char** csErrors) {
  return Operation(client, code, csErrors, [&](CCompRPost& c, int32_t& status, CString& errors) {
    return c.PutContest(Stream(strm), iClassId, Array(jaFileDiffs), status, errors);
  });
}

HOST_EXPORT HostBool Host_CCompRPost_GetFlightList(HostObj client, HostObj jaFlights, HostBool bDownload,
                                                   int32_t* code, char** csErrors) {
  return Operation(client, code, csErrors, [&](CCompRPost& c, int32_t& status, CString& errors) {
    return c.GetFlightList(Array(jaFlights), bDownload != 0, status, errors);
  });
}

HOST_EXPORT HostBool Host_CCompRPost_ParseFlightList(HostObj client, HostObj strm, HostObj jaFlights,
                                                     char** csErrors) {
  return Operation(client, nullptr, csErrors, [&](CCompRPost& c, int32_t&, CString& errors) {
    return c.ParseFlightList(Stream(strm), Array(jaFlights), errors);
  });
}

HOST_EXPORT HostBool Host_CCompRPost_GetFlights(HostObj client, HostObj jaFlights, int32_t* code, char** csErrors) {
  return Operation(client, code, csErrors, [&](CCompRPost& c, int32_t& status, CString& errors) {
    return c.GetFlights(Array(jaFlights), status, errors);
  });
}

HOST_EXPORT HostBool Host_CCompRPost_GetScoredFlights(HostObj client, HostObj strm, HostObj jaFlights, int32_t* code,
                                                      char** csErrors) {
  return Operation(client, code, csErrors, [&](CCompRPost& c, int32_t& status, CString& errors) {
    return c.GetScoredFlights(Stream(strm), Array(jaFlights), status, errors);
  });
}

HOST_EXPORT HostBool Host_CCompRPost_GetArchivedFlights(HostObj client, HostObj slFlts, HostObj jaFlights,
                                                        int32_t* code, char** csErrors) {
  return Operation(client, code, csErrors, [&](CCompRPost& c, int32_t& status, CString& errors) {
    return c.GetArchivedFlights(List(slFlts), Array(jaFlights), status, errors);
  });
}

HOST_EXPORT HostBool Host_CCompRPost_ComposeMimeType(HostObj, int32_t iType, char** csType) {
  return TableText(iType, csType, &CCompRPost::ComposeMimeType);
}

HOST_EXPORT HostBool Host_CCompRPost_ComposeExtension(HostObj, int32_t iType, char** csExt) {
  return TableText(iType, csExt, &CCompRPost::ComposeExtension);
}

HOST_EXPORT HostBool Host_CCompRPost_ComposeSubfolder(HostObj, int32_t iType, char** csSub) {
  return TableText(iType, csSub, &CCompRPost::ComposeSubfolder);
}

HOST_EXPORT HostBool Host_CCompRPost_ComposeProvider(HostObj, int32_t iType, char** csProv) {
  return TableText(iType, csProv, &CCompRPost::ComposeProvider);
}

HOST_EXPORT HostBool Host_CCompRPost_ParseMimeType(HostObj, const char* csType, int32_t* iType) {
  return Shielded<HostBool>(0, [&]() -> HostBool {
    int32_t type = 0;
    if (!CCompRPost::ParseMimeType(InText(csType), type)) return 0;
    if (iType) *iType = type;
    return 1;
  });
}

HOST_EXPORT HostBool Host_CCompRPost_GetClasses(HostObj client, HostObj jaClasses) {
  CCompRPost* c = Client(client);
  return c && Shielded<bool>(false, [&] { return c->GetClasses(Array(jaClasses)); }) ? 1 : 0;
}

HOST_EXPORT int64_t Host_CCompRPost_GetUploadVersion(HostObj client, int64_t iClassId) {
  CCompRPost* c = Client(client);
  return c ? c->GetUploadVersion(iClassId) : -1;
}

HOST_EXPORT HostBool Host_CCompRPost_LockContest(HostObj client, int32_t* code, char** csErrors) {
  return Operation(client, code, csErrors,
                   [&](CCompRPost& c, int32_t& status, CString& errors) { return c.LockContest(status, errors); });
}

HOST_EXPORT HostBool Host_CCompRPost_UnlockContest(HostObj client, int32_t* code, char** csErrors) {
  return Operation(client, code, csErrors,
                   [&](CCompRPost& c, int32_t& status, CString& errors) { return c.UnlockContest(status, errors); });
}

HOST_EXPORT HostBool Host_CCompRPost_LockClass(HostObj client, int64_t iClassId, int32_t* code, char** csErrors) {
  return Operation(client, code, csErrors, [&](CCompRPost& c, int32_t& status, CString& errors) {
    return c.LockClass(iClassId, status, errors);
  });
}

HOST_EXPORT HostBool Host_CCompRPost_UnlockClass(HostObj client, int64_t iClassId, int32_t* code, char** csErrors) {
  return Operation(client, code, csErrors, [&](CCompRPost& c, int32_t& status, CString& errors) {
    return c.UnlockClass(iClassId, status, errors);
  });
}

HOST_EXPORT char* Host_CCompRPost_GetLastRequest(HostObj client) {
  return ClientText(client, [](CCompRPost& c) { return c.GetLastRequest(); });
}

HOST_EXPORT char* Host_CCompRPost_GetLastResponse(HostObj client) {
  return ClientText(client, [](CCompRPost& c) { return c.GetLastResponse(); });
}

HOST_EXPORT char* Host_CCompRPost_GetVolantisVersion(HostObj client) {
  return ClientText(client, [](CCompRPost& c) { return c.GetVolantisVersion(); });
}

HOST_EXPORT HostBool Host_CCompRPost_GetTasks(HostObj client, char** csTasksQzp, int64_t* iVersion, char** csUserId,
                                              char** csDateModified) {
  CCompRPost* c = Client(client);
  if (!c) return 0;
  return Shielded<HostBool>(0, [&]() -> HostBool {
    InOutText tasks(csTasksQzp), user(csUserId), date(csDateModified);
    int64_t version = iVersion ? *iVersion : -1;
    const bool ok = c->GetTasks(tasks.value(), version, user.value(), date.value());
    if (iVersion) *iVersion = version;
    return ok ? 1 : 0;
  });
}

HOST_EXPORT HostBool Host_CCompRPost_ParseTempTasksMeta(HostObj client, const char* csText, int64_t* iVersion,
                                                        char** csUserId, char** csDateModified) {
  CCompRPost* c = Client(client);
  if (!c) return 0;
  return Shielded<HostBool>(0, [&]() -> HostBool {
    InOutText user(csUserId), date(csDateModified);
    int64_t version = iVersion ? *iVersion : -1;
    const bool ok = c->ParseTempTasksMeta(InText(csText), version, user.value(), date.value());
    if (iVersion) *iVersion = version;
    return ok ? 1 : 0;
  });
}

HOST_EXPORT HostBool Host_CCompRPost_PutTasks(HostObj client, const char* csTasksQzpEscaped, int64_t iVersion,
                                              const char* csDateModified, int32_t* code, char** csErrors) {
  return Operation(client, code, csErrors, [&](CCompRPost& c, int32_t& status, CString& errors) {
    return c.PutTasks(InText(csTasksQzpEscaped), iVersion, InText(csDateModified), status, errors);
  });
}

HOST_EXPORT char* Host_CCompRPost_ComposeTempTasksMeta(HostObj client, const char* csTasksQzp, int64_t iVersion,
                                                       const char* csUserId, const char* csDateModified,
                                                       HostBool bEscaped) {
  return ClientText(client, [&](CCompRPost& c) {
    return c.ComposeTempTasksMeta(InText(csTasksQzp), iVersion, InText(csUserId), InText(csDateModified),
                                  bEscaped != 0);
  });
}

// ---- CAnonHandler ----

HOST_EXPORT HostObj Host_new_CAnonHandler(HostObj secrets) {
  return Shielded<HostObj>(nullptr, [&] { return ToHandle(new CAnonHandler(Secrets(secrets))); });
}

HOST_EXPORT void Host_delete_CAnonHandler(HostObj handler) {
  if (CAnonHandler* h = Handler(handler)) h->Release();
}

HOST_EXPORT HostObj Host_CAnonHandler_Upcast(HostObj handler) { return handler; }

HOST_EXPORT void Host_CAnonHandler_SetProxyData(HostObj handler, const char* csProxyType, const char* csProxy,
                                                int32_t iProxyPort, const char* csProxyUser, const char* csProxyPwd) {
  SetProxy(Handler(handler), csProxyType, csProxy, iProxyPort, csProxyUser, csProxyPwd);
}

HOST_EXPORT HostBool Host_CAnonHandler_CheckFlightFile(HostObj, const char* csFileIn, const char* csFileOut,
                                                       char** csHash) {
  return Shielded<HostBool>(0, [&]() -> HostBool {
    InOutText hash(csHash);
    return CAnonHandler::CheckFlightFile(InText(csFileIn), InText(csFileOut), hash.value()) ? 1 : 0;
  });
}

HOST_EXPORT HostBool Host_CAnonHandler_CheckFlightStream(HostObj, HostObj strmIn, HostObj strmOut, char** csHash) {
  return Shielded<HostBool>(0, [&]() -> HostBool {
    InOutText hash(csHash);
    return CAnonHandler::CheckFlightStream(Stream(strmIn), Stream(strmOut), hash.value()) ? 1 : 0;
  });
}

HOST_EXPORT HostBool Host_CAnonHandler_UploadAnonFlightFile(HostObj, const char*, const char*) { return 0; }

HOST_EXPORT HostBool Host_CAnonHandler_UploadAnonFlightStream(HostObj handler, HostObj strm, const char* csHash) {
  CAnonHandler* h = Handler(handler);
  if (!h) return 0;
  return Shielded<HostBool>(0, [&]() -> HostBool { return h->UploadAnonFlightStream(Stream(strm), InText(csHash)) ? 1 : 0; });
}
