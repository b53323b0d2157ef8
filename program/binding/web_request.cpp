/*
 * Forwards each TCWebRequest member to one library export on this request's own pointer, passing
 * QString arguments as UTF-8 argument objects. Members that report a content type pass it through
 * an in/out text slot and copy the library's text back once the export returns. The progress
 * variants then let the callback raise any exception it held back during the transfer. Every
 * result is the export's code unchanged, so callers compare it with kOk, kFailed, kNoOutput and
 * kNoMethod.
 */
#include "binding/web_request.h"

#include "binding/hash_list.h"
#include "binding/host_progress.h"
#include "binding/host_text.h"
#include "binding/streams.h"

using binding::TInOutText;
using binding::TUtf8Arg;

// Delegates to the owning constructor. NewCObj throws std::bad_alloc when the library hands back
// NULL, so no wrapper is ever built over a null request.
TCWebRequest::TCWebRequest() : TCWebRequest(NewCObj(Host_new_CWebRequest()), true) {}

// Disposes of the request only while this wrapper owns it, then clears the pointer.
TCWebRequest::~TCWebRequest() { DisposeLevel(FCObjPtr, Host_delete_CWebRequest); }

void TCWebRequest::SetProxyData(const QString& csProxyType, const QString& csProxy, int32_t iProxyPort,
                                const QString& csProxyUser, const QString& csProxyPwd) {
  Host_CWebRequest_SetProxyData(FCObjPtr, TUtf8Arg(csProxyType), TUtf8Arg(csProxy), iProxyPort,
                                TUtf8Arg(csProxyUser), TUtf8Arg(csProxyPwd));
}

// The export takes an integer flag, so the bool crosses as 1 or 0.
void TCWebRequest::SetCheckSSL(bool bCheckSSL) noexcept { Host_CWebRequest_SetCheckSSL(FCObjPtr, bCheckSSL ? 1 : 0); }

void TCWebRequest::SetTimeout(int32_t iTimeoutSec) noexcept { Host_CWebRequest_SetTimeout(FCObjPtr, iTimeoutSec); }

void TCWebRequest::SetConTimeout(int32_t iConTimeoutSec) noexcept {
  Host_CWebRequest_SetConTimeout(FCObjPtr, iConTimeoutSec);
}

int32_t TCWebRequest::Get(const QString& csUrl, const QString& csHdr, const TCStreamBase* strm,
                          const TCHashList* hlHeader, int32_t& code, QString& csContentType) {
  const TUtf8Arg url(csUrl), hdr(csHdr);
  // type starts from the caller's csContentType and serves as the slot the library writes the
  // content type into.
  TInOutText type(csContentType);
  const int32_t result =
      Host_CWebRequest_Get(FCObjPtr, url, hdr, CObjPtrOf(strm), CObjPtrOf(hlHeader), &code, type.Slot());
  // CopyBack runs whatever the result, so csContentType holds what the library left in the slot
  // even when the call failed.
  type.CopyBack();
  return result;
}

int32_t TCWebRequest::Post(const QString& csUrl, const QString& csHdr, const TCStreamBase* strmRequest,
                           const TCStreamBase* strmResponse, const TCHashList* hlHeader, int32_t& code,
                           QString& csContentType) {
  const TUtf8Arg url(csUrl), hdr(csHdr);
  TInOutText type(csContentType);
  const int32_t result = Host_CWebRequest_Post(FCObjPtr, url, hdr, CObjPtrOf(strmRequest), CObjPtrOf(strmResponse),
                                               CObjPtrOf(hlHeader), &code, type.Slot());
  type.CopyBack();
  return result;
}

int32_t TCWebRequest::GetProgress(const QString& csUrl, const QString& csHdr, const TCStreamBase* strm,
                                  const TCHashList* hlHeader, int32_t& code, QString& csContentType,
                                  THostProgress* callback) {
  const TUtf8Arg url(csUrl), hdr(csHdr);
  // Besides the text slot, the progress object crosses as its library pointer; a nil callback
  // becomes NULL.
  TInOutText type(csContentType);
  const int32_t result = Host_CWebRequest_GetProgress(FCObjPtr, url, hdr, CObjPtrOf(strm), CObjPtrOf(hlHeader), &code,
                                                      type.Slot(), CObjPtrOf(callback));
  type.CopyBack();
  // RethrowPending comes after CopyBack, so an exception the callback raised during the transfer
  // reaches the caller only after the content type is copied out. With no callback there is
  // nothing to rethrow.
  if (callback) callback->RethrowPending();
  return result;
}

int32_t TCWebRequest::PostProgress(const QString& csUrl, const QString& csHdr, const TCStreamBase* strmRequest,
                                   const TCStreamBase* strmResponse, const TCHashList* hlHeader, int32_t& code,
                                   QString& csContentType, THostProgress* callback) {
  const TUtf8Arg url(csUrl), hdr(csHdr);
  TInOutText type(csContentType);
  const int32_t result =
      Host_CWebRequest_PostProgress(FCObjPtr, url, hdr, CObjPtrOf(strmRequest), CObjPtrOf(strmResponse),
                                    CObjPtrOf(hlHeader), &code, type.Slot(), CObjPtrOf(callback));
  type.CopyBack();
  // The same order as in GetProgress: copy back first, then rethrow.
  if (callback) callback->RethrowPending();
  return result;
}

int32_t TCWebRequest::SendMail(const QString& csUrl, int32_t ssl, const QString& csUser, const QString& csPwd,
                               const QString& csFrom, const QString& csTo, const QString& csContent) {
  // ssl is normalised, so any non-zero value, for example 2, crosses as 1 and asks for TLS.
  return Host_CWebRequest_SendMail(FCObjPtr, TUtf8Arg(csUrl), ssl != 0 ? 1 : 0, TUtf8Arg(csUser), TUtf8Arg(csPwd),
                                   TUtf8Arg(csFrom), TUtf8Arg(csTo), TUtf8Arg(csContent));
}
