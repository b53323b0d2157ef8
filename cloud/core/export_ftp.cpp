// Exports of the FTP client (plain owned).
#include "core/export_util.h"
#include "core/ftp_client.h"
#include "core/streams.h"

using namespace cloud;

namespace {

CFtpClient* Client(HostObj client) noexcept { return static_cast<CFtpClient*>(client); }

}  // namespace

HOST_EXPORT HostObj Host_new_CFtpClient(void) {
  return Shielded<HostObj>(nullptr, [] { return static_cast<HostObj>(new CFtpClient()); });
}

HOST_EXPORT void Host_delete_CFtpClient(HostObj client) { delete Client(client); }

HOST_EXPORT void Host_CFtpClient_SetServer(HostObj client, const char* csHost, const char* csUser,
                                           const char* csPwd) {
  if (!GuardObjectArg("Host_CFtpClient_SetServer", client)) return;
  Shielded([&] { Client(client)->SetServer(InText(csHost), InText(csUser), InText(csPwd)); });
}

HOST_EXPORT void Host_CFtpClient_SetProxy(HostObj client, const char* csProxy, int32_t iProxyPort) {
  if (!GuardObjectArg("Host_CFtpClient_SetProxy", client)) return;
  Shielded([&] { Client(client)->SetProxy(InText(csProxy), iProxyPort); });
}

HOST_EXPORT void Host_CFtpClient_SetTimeout(HostObj client, int32_t seconds) {
  if (!GuardObjectArg("Host_CFtpClient_SetTimeout", client)) return;
  Client(client)->SetTimeout(seconds);
}

HOST_EXPORT int32_t Host_CFtpClient_Connect(HostObj client, HostProgress* callback) {
  if (!GuardObjectArg("Host_CFtpClient_Connect", client)) return CFtpClient::kFailed;
  return Shielded<int32_t>(CFtpClient::kFailed, [&] { return Client(client)->Connect(callback); });
}

HOST_EXPORT HostBool Host_CFtpClient_Connected(HostObj client) {
  if (!GuardObjectArg("Host_CFtpClient_Connected", client)) return 0;
  return Client(client)->Connected() ? 1 : 0;
}

HOST_EXPORT int32_t Host_CFtpClient_ChangeDir(HostObj client, const char* csFolder, HostProgress* callback) {
  if (!GuardObjectArg("Host_CFtpClient_ChangeDir", client)) return CFtpClient::kFailed;
  return Shielded<int32_t>(CFtpClient::kFailed, [&] { return Client(client)->ChangeDir(InText(csFolder), callback); });
}

HOST_EXPORT int32_t Host_CFtpClient_Retrieve(HostObj client, const char* csName, HostObj strm,
                                             HostProgress* callback) {
  if (!GuardObjectArg("Host_CFtpClient_Retrieve", client)) return CFtpClient::kFailed;
  return Shielded<int32_t>(CFtpClient::kFailed, [&] {
    return Client(client)->Retrieve(InText(csName), strm ? FromHandle<CStreamBase>(strm) : nullptr, callback);
  });
}

HOST_EXPORT void Host_CFtpClient_Quit(HostObj client) {
  if (!GuardObjectArg("Host_CFtpClient_Quit", client)) return;
  Client(client)->Quit();
}
