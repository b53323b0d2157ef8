// Requests to the flight integrity service as another system sends them:
// the request line and header lines (the server's HTTP parser), then the
// JSON body with the address of the flight and the recorder code, the
// download of that flight and the file name it is stored under. The input
// is the head up to the first empty line, then the body.
//
// Framing and destination stay ours: the body goes with its own length
// (length and coding headers of the input are dropped), and an address in
// the body is pointed at our own server on 127.0.0.1, keeping only its
// last path segment (the file name the service derives), so nothing leaves
// the machine.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDir>
#include <QTemporaryDir>
#include <QUrl>
#include <string>

#include "core/json_utils.h"
#include "flights/flight_integrity_server.h"
#include "fuzz_support.h"
#include "reply_server.h"

namespace {

const std::string kFlight =
    "AXXXABC Test\r\nHFDTE010120\r\nB1200004700000N00800000EA0100001000\r\nB1200104700100N00800100EA0100001000\r\n";

fuzz::TReplyServer& FlightServer() {
  static fuzz::TReplyServer server([](int fd) {
    std::string line;
    while (fuzz::TReplyServer::ReadLine(fd, line) && !line.empty()) {
    }
    fuzz::TReplyServer::Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kFlight.size()) +
                                     "\r\nConnection: close\r\n\r\n" + kFlight);
  });
  return server;
}

TFlightIntegrityServer& Service() {
  static QTemporaryDir work;
  static TFlightIntegrityServer* service = [] {
    auto* s = new TFlightIntegrityServer();
    s->Start(0, 1, work.path(), 2);
    return s;
  }();
  return *service;
}

// The head's lines without the empty ones, folded ones and those that would
// frame the body on their own.
std::string Head(const std::string& raw) {
  std::string head;
  size_t at = 0;
  while (at < raw.size()) {
    size_t end = raw.find('\n', at);
    if (end == std::string::npos) end = raw.size();
    std::string line = raw.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == ' ' || line[0] == '\t' || line.find('\r') != std::string::npos) continue;
    std::string lower = line;
    for (char& c : lower) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    if (lower.find("length") != std::string::npos || lower.find("encoding") != std::string::npos ||
        lower.find("expect") != std::string::npos || lower.find("connection") != std::string::npos)
      continue;
    head += line + "\r\n";
  }
  return head.empty() ? std::string("POST / HTTP/1.1\r\n") : head;
}

// The body as the service will read it, with an address pointed at us.
QByteArray Body(const QByteArray& raw) {
  const std::unique_ptr<TJSONObject> in = JsonParseObject(raw);
  QString uri;
  if (!in || !JsonGetString(in.get(), QStringLiteral("uri"), uri)) return raw;
  TJSONObject out;
  const QString name = QUrl(uri).fileName();
  JsonAddString(out, QStringLiteral("uri"),
                QStringLiteral("http://127.0.0.1:%1/flights/").arg(FlightServer().Port()) +
                    QString::fromLatin1(QUrl::toPercentEncoding(name)));
  QString tlc;
  if (JsonGetString(in.get(), QStringLiteral("tlc"), tlc)) JsonAddString(out, QStringLiteral("tlc"), tlc);
  return out.ToJSON();
}

void Exchange(const std::string& request) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(Service().Port()));
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    fuzz::TReplyServer::Send(fd, request);
    char buffer[4096];
    for (;;) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 5000) <= 0 || ::recv(fd, buffer, sizeof buffer, 0) <= 0) break;
    }
  }
  ::close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::StartQt();
  (void)FlightServer();
  (void)Service();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > TFlightIntegrityServer::MaxBodyBytes) return -1;
  const std::string input(reinterpret_cast<const char*>(data), size);
  size_t split = input.find("\r\n\r\n");
  size_t skip = 4;
  if (split == std::string::npos) split = input.find("\n\n"), skip = 2;
  const std::string rawHead = split == std::string::npos ? input : input.substr(0, split);
  const QByteArray body = Body(split == std::string::npos ? QByteArray()
                                                          : QByteArray::fromStdString(input.substr(split + skip)));
  Exchange(Head(rawHead) + "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
           body.toStdString());
  return 0;
}
