// Exports of the HTTP settings, single requests and host-thread registration.
#include "core/containers.h"
#include "core/export_util.h"
#include "core/streams.h"
#include "core/threads.h"
#include "core/web_request.h"
#include "core/web_state.h"

using namespace cloud;

// ---- CWebState (facade: the object is never read) ----

HOST_EXPORT HostObj Host_new_CWebState(void) { return std::malloc(1); }
// The state object is one malloc'd byte; the settings exports take no object and call CWebState's
// static functions, so freeing it affects no setting.
HOST_EXPORT void Host_delete_CWebState(HostObj state) { std::free(state); }

// Any nonzero host value turns checking on, e.g. 2 counts as true.
HOST_EXPORT void Host_CWebState_CheckSSL(HostBool bCheckSSL) { CWebState::CheckSSL(bCheckSSL != 0); }
HOST_EXPORT int32_t Host_CWebState_GetTimeout(void) { return CWebState::GetTimeout(); }
HOST_EXPORT void Host_CWebState_SetTimeout(int32_t iTimeout) { CWebState::SetTimeout(iTimeout); }
HOST_EXPORT int32_t Host_CWebState_GetConnectionTimeout(void) { return CWebState::GetConnectionTimeout(); }
HOST_EXPORT void Host_CWebState_SetConnectionTimeout(int32_t iTimeout) { CWebState::SetConnectionTimeout(iTimeout); }
HOST_EXPORT void Host_CWebState_SetCurrentConnection(int32_t iConnectionType) {
  CWebState::SetCurrentConnection(iConnectionType);
}
HOST_EXPORT int32_t Host_CWebState_GetCurrentConnection(void) { return CWebState::GetCurrentConnection(); }
// mask is forwarded unchanged and the C++ answer is folded to 1/0.
HOST_EXPORT HostBool Host_CWebState_CanDownload(int32_t mask) { return CWebState::CanDownload(mask) ? 1 : 0; }

// Guarded because the path is converted through InText before CWebState sees it.
HOST_EXPORT void Host_CWebState_SetLogFile(const char* csLog) {
  Shielded([&] { CWebState::SetLogFile(InText(csLog)); });
}

HOST_EXPORT void Host_CWebState_FlushLog(void) { CWebState::FlushLog(); }
HOST_EXPORT void Host_CWebState_ReopenLog(void) { CWebState::ReopenLog(); }

// Both arguments are in/out: whatever AddURL leaves in key and value is copied back, and both
// slots are freed and reallocated on exit even when nothing changed.
HOST_EXPORT void Host_CWebState_AddURL(char** csKey, char** csValue) {
  Shielded([&] {
    InOutText key(csKey), value(csValue);
    CWebState::AddURL(key.value(), value.value());
  });
}

HOST_EXPORT void Host_CWebState_ClearURLs(void) {
  Shielded([] { CWebState::ClearURLs(); });
}

// ---- CWebRequest (plain owned) ----

namespace {

// Requests cross as their own address, while streams and header tables are counted objects
// converted from their CNBase address.
CWebRequest* Request(HostObj request) noexcept { return static_cast<CWebRequest*>(request); }
CStreamBase* Stream(HostObj stream) noexcept { return stream ? FromHandle<CStreamBase>(stream) : nullptr; }
CHashList* List(HostObj list) noexcept { return list ? FromHandle<CHashList>(list) : nullptr; }

int32_t GetWithAttempts(HostObj request, const char* csUrl, const char* csHdr, HostObj strm, HostObj hlHeader,
                        int32_t* code, char** csContentType, int32_t attempts) noexcept {
  // status starts at -1 and is copied out even when Get throws, so the host then sees code -1 with
  // the result kWebFailed.
  int32_t status = -1;
  const int32_t result = Shielded<int32_t>(kWebFailed, [&] {
    InOutText type(csContentType);
    // No progress delegate is given here; attempts is forwarded unchanged.
    return Request(request)->Get(InText(csUrl), InText(csHdr), Stream(strm), List(hlHeader), status, type.value(),
                                 nullptr, attempts);
  });
  if (code) *code = status;
  return result;
}

}  // namespace

HOST_EXPORT HostObj Host_new_CWebRequest(void) {
  return Shielded<HostObj>(nullptr, [] { return static_cast<HostObj>(new CWebRequest()); });
}

HOST_EXPORT void Host_delete_CWebRequest(HostObj request) { delete Request(request); }

HOST_EXPORT void Host_CWebRequest_SetUserAgent(HostObj request, const char* text) {
  Shielded([&] { Request(request)->SetUserAgent(InText(text)); });
}

HOST_EXPORT void Host_CWebRequest_SetProxyData(HostObj request, const char* csProxyType, const char* csProxy,
                                               int32_t iProxyPort, const char* csProxyUser, const char* csProxyPwd) {
  Shielded([&] {
    Request(request)->SetProxyData(InText(csProxyType), InText(csProxy), iProxyPort, InText(csProxyUser),
                                   InText(csProxyPwd));
  });
}

HOST_EXPORT void Host_CWebRequest_SetCheckSSL(HostObj request, HostBool bCheckSSL) {
  // The setters below run without Shielded and pass their values straight through.
  Request(request)->SetCheckSSL(bCheckSSL != 0);
}

HOST_EXPORT void Host_CWebRequest_SetTimeout(HostObj request, int32_t seconds) { Request(request)->SetTimeout(seconds); }

HOST_EXPORT void Host_CWebRequest_SetConTimeout(HostObj request, int32_t seconds) {
  Request(request)->SetConTimeout(seconds);
}

HOST_EXPORT int32_t Host_CWebRequest_Get(HostObj request, const char* csUrl, const char* csHdr, HostObj strm,
                                         HostObj hlHeader, int32_t* code, char** csContentType) {
  // The plain Get always uses 3 attempts, the same count as the progress-aware Get.
  return GetWithAttempts(request, csUrl, csHdr, strm, hlHeader, code, csContentType, 3);
}

// The result crosses as a 16-bit value, sign-extended.
HOST_EXPORT int32_t Host_CWebRequest_GetRetry(HostObj request, const char* csUrl, const char* csHdr, HostObj strm,
                                              HostObj hlHeader, int32_t* code, char** csContentType, int32_t attempts) {
  // The cast keeps the low 16 bits and sign-extends them, e.g. 0x1FFFF becomes -1 and 40000
  // becomes -25536.
  return static_cast<int16_t>(GetWithAttempts(request, csUrl, csHdr, strm, hlHeader, code, csContentType, attempts));
}

// The header table is accepted and not used.
HOST_EXPORT int32_t Host_CWebRequest_Post(HostObj request, const char* csUrl, const char* csHdr, HostObj strmRequest,
                                          HostObj strmResponse, HostObj, int32_t* code, char** csContentType) {
  // Like Get, status starts at -1 and reaches *code even if Post throws.
  int32_t status = -1;
  const int32_t result = Shielded<int32_t>(kWebFailed, [&] {
    InOutText type(csContentType);
    return Request(request)->Post(InText(csUrl), InText(csHdr), Stream(strmRequest), Stream(strmResponse), status,
                                  type.value());
  });
  if (code) *code = status;
  return result;
}

// The request object is not used.
HOST_EXPORT int32_t Host_CWebRequest_SendMail(HostObj, const char* csUrl, HostBool ssl, const char* csUser,
                                              const char* csPwd, const char* csFrom, const char* csTo,
                                              const char* csContent) {
  return Shielded<int32_t>(kWebFailed, [&] {
    // SendMail is a static member, so no request object is needed; any nonzero ssl value counts as
    // true.
    return CWebRequest::SendMail(InText(csUrl), ssl != 0, InText(csUser), InText(csPwd), InText(csFrom), InText(csTo),
                                 InText(csContent));
  });
}

// ---- CHostThrd (virtually deleted) ----

HOST_EXPORT HostObj Host_new_CHostThrd(void) {
  // The thread object crosses as its CNBase address, unlike CWebRequest.
  return Shielded<HostObj>(nullptr, [] { return ToHandle(new CHostThrd()); });
}

HOST_EXPORT void Host_delete_CHostThrd(HostObj thread) {
  // The handle is converted back from its CNBase address before delete, so delete gets the pointer
  // new returned; a null handle is skipped.
  if (thread) delete FromHandle<CHostThrd>(thread);
}
