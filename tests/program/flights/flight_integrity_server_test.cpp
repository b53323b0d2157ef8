/*
 * These tests run the flight container's integrity HTTP server and query it over loopback. A
 * second loopback server hands out an IGC log for paths ending in .igc. Each test posts a JSON
 * body with "uri" and "tlc" through a raw socket and reads the JSON verdict or error from the
 * reply. The container's server starts in SetUp on port 0, and its real port is read back before
 * any request. A test that wants a verdict first installs a fake validation module named after the
 * tlc and registers the module's hash as known.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <future>

#include "../../support/loopback_http_server.h"
#include "../../support/shared_flights.h"
#include "../../support/test_pki.h"
#include "../core/data_root.h"
#include "flights/flight_container.h"
#include "flights/igc_validation.h"

namespace {

// status stays 0 when no connection is made or the reply is too short to carry a status line.
struct TReply {
  int status = 0;
  std::string body;
  QJsonObject Json() const { return QJsonDocument::fromJson(QByteArray::fromStdString(body)).object(); }
};

// One POST to the server on loopback, read to the end.
TReply Post(int port, const std::string& body) {
  TReply reply;
  const int fd = loopback::DialIPv4(0x7F000001, port);
  if (fd < 0) return reply;
  // "Connection: close" makes the server close after its reply, so the receive loop below ends at
  // end of stream.
  const std::string request = "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nContent-Type: "
                              "application/json\r\nContent-Length: " +
                              std::to_string(body.size()) + "\r\n\r\n" + body;
  // The send loop handles partial writes. MSG_NOSIGNAL turns a closed peer into an error return
  // instead of SIGPIPE.
  for (size_t sent = 0; sent < request.size();) {
    const ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
  // A 30 s receive timeout keeps a silent server from blocking the test forever.
  timeval tv{30, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  std::string all;
  char buf[4096];
  for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) all.append(buf, static_cast<size_t>(n));
  ::close(fd);
  // In "HTTP/1.1 200 ..." the code starts at offset 9, so atoi reads 200.
  if (all.size() > 12) reply.status = std::atoi(all.c_str() + 9);
  // The body is whatever follows the first blank line, with the headers dropped.
  if (const size_t head = all.find("\r\n\r\n"); head != std::string::npos) reply.body = all.substr(head + 4);
  return reply;
}

// A null QString leaves its key out entirely, unlike an empty string, so the cases can test
// missing fields.
std::string Body(const QString& uri, const QString& tlc) {
  QJsonObject o;
  if (!uri.isNull()) o.insert("uri", uri);
  if (!tlc.isNull()) o.insert("tlc", tlc);
  return QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString();
}

class IntegrityServer : public testing::Test {
 protected:
  void SetUp() override {
    // The flight the file server hands out: a shared glider log when there is one.
    const QStringList shared = SharedGliderFlights();
    // When no shared log exists, the empty path fails to open and a two-line log is served
    // instead.
    QFile f(shared.isEmpty() ? QString() : shared.first());
    Igc = f.open(QIODevice::ReadOnly) ? f.readAll().toStdString()
                                      : std::string("AXXX001\r\nB1000004630000N01500000EA0050000500\r\n");
    Files.SetHandler([this](const loopback::HttpRequest& r) {
      // Every .igc path is served except /x.igc, which gives the 404 case a real HTTP failure.
      if (r.path.size() > 4 && r.path.compare(r.path.size() - 4, 4, ".igc") == 0 && r.path != "/x.igc")
        return loopback::HttpResponse::Status(200, Igc);
      return loopback::HttpResponse::Status(404, "missing");
    });
    QDir().mkpath(GetValiDir());
    // Port 0 lets the system pick a free port, which IntegrityServerPort then reports.
    ASSERT_TRUE(Container.StartIntegrityServer(0, 4, Root.Sibling("fltint"), 10));
    Port = Container.IntegrityServerPort();
  }
  void Install(const char* kind, const QString& name) {
    const QString target = GetValiDir() + u'/' + name;
    QFile::remove(target);
    // The fake module is built once per kind. Copied in as IGC-<tlc>.so, it is the module a
    // request with that tlc uses.
    ASSERT_TRUE(QFile::copy(QStringLiteral(FAKE_VALI_DIR "/fake_vali_%1.so").arg(kind), target));
    // Adding the copy's SHA-256 to the program's known hashes lets the server accept the module.
    TValidationTrust::Program().AddKnownHash(TValidationTrust::FileSha256Hex(target));
  }
  QString FileUrl(const std::string& path) const { return QString::fromStdString(Files.Url(path)); }

  TTestDataRoot Root;
  loopback::LoopbackHttpServer Files;
  std::string Igc;
  TFlightContainer Container;
  int Port = 0;
};

}  // namespace

TEST_F(IntegrityServer, AnswersEachRequestWithAVerdictOrAnError) {
  EXPECT_TRUE(Container.IsIntegrityServerActive());
  struct TCase {
    const char* name;
    std::string body;
    const char* key;
    QString value;
  } cases[] = {
      {"no uri", Body(QString(), "LXN"), "error_msg", "missing uri"},
      {"no tlc", Body(FileUrl("/a.igc"), QString()), "error_msg", "missing tlc"},
      {"404", Body(FileUrl("/x.igc"), "LXN"), "error_msg",
       QStringLiteral("request failed (404) for http://127.0.0.1:%1/x.igc").arg(Files.Port())},
      {"no module", Body(FileUrl("/a.igc"), "ABC"), "integrity", "not_approved"},
      {"ftp is not fetched", Body("ftp://127.0.0.1/a.igc", "LXN"), "error_msg",
       "request failed (-1) for ftp://127.0.0.1/a.igc"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TReply r = Post(Port, c.body);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.Json().value(c.key).toString(), c.value) << r.body;
  }
  Install("ok", "IGC-GOD.so");
  Install("bad", "IGC-BAD.so");
  // The "ok" fake returns 1 from ValidateLog and the "bad" one returns 0, giving the verdicts "ok"
  // and "bad".
  EXPECT_EQ(Post(Port, Body(FileUrl("/b.igc"), "GOD")).Json().value("integrity").toString(), "ok");
  EXPECT_EQ(Post(Port, Body(FileUrl("/b.igc"), "BAD")).Json().value("integrity").toString(), "bad");
  EXPECT_TRUE(TTestDataRoot::ReadLog("integrity.log").contains(QByteArray(": URI: ").append(FileUrl("/b.igc").toUtf8())));

  // Not a JSON object: 400 and no body; too large: refused.
  TReply r = Post(Port, "[1,2]");
  EXPECT_EQ(r.status, 400);
  EXPECT_TRUE(r.body.empty());
  // The 70 KiB body is refused with 413.
  r = Post(Port, std::string(70 * 1024, ' '));
  EXPECT_EQ(r.status, 413);
}

TEST_F(IntegrityServer, TwoRequestsForOneFileNameAreBothAnswered) {
  Install("ok", "IGC-TWO.so");
  // The two requests run at the same time for the same file name. Both must be answered, and
  // neither may lose the other's download.
  auto first = std::async(std::launch::async, [this] { return Post(Port, Body(FileUrl("/same.igc"), "TWO")); });
  auto second = std::async(std::launch::async, [this] { return Post(Port, Body(FileUrl("/same.igc"), "TWO")); });
  EXPECT_EQ(first.get().Json().value("integrity").toString(), "ok");
  EXPECT_EQ(second.get().Json().value("integrity").toString(), "ok");
  // Every download folder is gone afterwards.
  EXPECT_TRUE(QDir(Root.Sibling("fltint")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

TEST_F(IntegrityServer, HttpsIsFetchedOverHttpsWithCertificatesChecked) {
  const loopback::Identity self = loopback::MakeIdentity("127.0.0.1", "IP:127.0.0.1", nullptr, false);
  auto acceptor = self.Acceptor();
  loopback::LoopbackHttpServer secure(acceptor.get());
  secure.SetHandler([this](const loopback::HttpRequest&) { return loopback::HttpResponse::Status(200, Igc); });
  const QString url = QString::fromStdString(secure.Url("/a.igc"));
  const QJsonObject reply = Post(Port, Body(url, "LXN")).Json();
  // A self-signed certificate fails the check, so the fetch fails with -1. The secure server never
  // counts a request.
  EXPECT_EQ(reply.value("error_msg").toString(), "request failed (-1) for " + url) << "a self-signed server";
  EXPECT_EQ(secure.RequestCount(), 0u);
}

TEST_F(IntegrityServer, ABusyPortIsReported) {
  TFlightContainer other;
  QString error;
  // The port is already held by the first container, so the second fails, stays inactive, and
  // fills error with the host and port.
  EXPECT_FALSE(other.StartIntegrityServer(Port, 2, Root.Sibling("other"), 10, "127.0.0.1", &error));
  EXPECT_FALSE(other.IsIntegrityServerActive());
  EXPECT_EQ(error, QStringLiteral("Cannot listen on 127.0.0.1:%1.").arg(Port));
  Container.StopIntegrityServer();
  EXPECT_FALSE(Container.IsIntegrityServerActive());
}
