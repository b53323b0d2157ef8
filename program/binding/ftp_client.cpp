/*
 * Forwards the FTP client's calls to the library, turning each text into UTF-8 for the duration of
 * the call. Connect, ChangeDir and Retrieve pass the progress object's C side and, once the
 * library has returned, rethrow any exception Progress raised, so a throwing callback reaches the
 * caller only after the operation has stopped. The results are the kOk, kFailed, kNoServer and
 * kNoOutput codes, passed on unchanged.
 */
#include "binding/ftp_client.h"

#include "binding/host_progress.h"
#include "binding/host_text.h"
#include "binding/streams.h"

using binding::TUtf8Arg;

TCFtpClient::TCFtpClient() : TCFtpClient(NewCObj(Host_new_CFtpClient()), true) {}

TCFtpClient::~TCFtpClient() { DisposeLevel(FCObjPtr, Host_delete_CFtpClient); }

void TCFtpClient::SetServer(const QString& host, const QString& user, const QString& password) {
  Host_CFtpClient_SetServer(FCObjPtr, TUtf8Arg(host), TUtf8Arg(user), TUtf8Arg(password));
}

void TCFtpClient::SetProxy(const QString& host, int32_t port) {
  Host_CFtpClient_SetProxy(FCObjPtr, TUtf8Arg(host), port);
}

void TCFtpClient::SetTimeout(int32_t seconds) noexcept { Host_CFtpClient_SetTimeout(FCObjPtr, seconds); }

int32_t TCFtpClient::Connect(THostProgress* progress) {
  // The result is stored first because RethrowPending may throw, and that exception then takes the
  // place of the return code.
  const int32_t result = Host_CFtpClient_Connect(FCObjPtr, CObjPtrOf(progress));
  if (progress) progress->RethrowPending();
  return result;
}

bool TCFtpClient::Connected() const noexcept { return Host_CFtpClient_Connected(FCObjPtr) != 0; }

int32_t TCFtpClient::ChangeDir(const QString& folder, THostProgress* progress) {
  const int32_t result = Host_CFtpClient_ChangeDir(FCObjPtr, TUtf8Arg(folder), CObjPtrOf(progress));
  if (progress) progress->RethrowPending();
  return result;
}

int32_t TCFtpClient::Retrieve(const QString& name, const TCStreamBase* strm, THostProgress* progress) {
  const int32_t result = Host_CFtpClient_Retrieve(FCObjPtr, TUtf8Arg(name), CObjPtrOf(strm), CObjPtrOf(progress));
  if (progress) progress->RethrowPending();
  return result;
}

void TCFtpClient::Quit() noexcept { Host_CFtpClient_Quit(FCObjPtr); }
