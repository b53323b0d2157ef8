// An HTTP reply as the library's client parses it: status line, header
// lines into the response-header list (continuations, odd separators),
// chunked and compressed bodies, redirects (bounded), bodies cut short. The
// input is sent as is to every request; the client reaches the server as its
// proxy, so a redirect to any other host comes back here too and nothing
// leaves the machine.
#include <cstring>
#include <mutex>
#include <string>

#include "core/containers.h"
#include "core/streams.h"
#include "core/web_request.h"
#include "reply_server.h"

using namespace cloud;

namespace {

std::mutex GLock;
std::string GReply;

fuzz::TReplyServer& Server() {
  static fuzz::TReplyServer server([](int fd) {
    std::string line;
    while (fuzz::TReplyServer::ReadLine(fd, line) && !line.empty()) {
    }
    std::string reply;
    {
      std::lock_guard<std::mutex> lock(GLock);
      reply = GReply;
    }
    fuzz::TReplyServer::Send(fd, reply);
  });
  return server;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return -1;
  {
    std::lock_guard<std::mutex> lock(GLock);
    GReply.assign(reinterpret_cast<const char*>(data), size);
  }
  static CWebRequest* web = [] {
    auto* w = new CWebRequest();
    w->SetProxyData(CString("HTTP"), CString("127.0.0.1"), Server().Port(), CString(), CString());
    w->SetTimeout(5);
    w->SetConTimeout(5);
    w->SetMaxBodySize(1 << 20);
    return w;
  }();
  auto* out = new CStreamMemory();
  auto* headers = new CHashList();
  int32_t status = 0;
  CString contentType;
  web->Get(CString("http://reply.invalid/data/file.bin"), CString("Accept: */*"), out, headers, status, contentType,
           nullptr, 1);
  for (int32_t i = 0; i < headers->GetSize(); ++i) (void)(headers->GetKey(i) + headers->GetValueAt(i));
  (void)web->LastTransferError();
  headers->Release();
  out->Release();
  return 0;
}
