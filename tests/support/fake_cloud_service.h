// A loopback https stand-in of the cloud account and flight library for the
// program's tests: the library's service settings point at it while it
// lives. It signs in "pilot@example.org", serves a result page of flights
// with facets, flight files, uploads and deletions, each answer replaceable
// per test; uploads can be held at a gate until the test opens it.
#pragma once

#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include <gtest/gtest.h>

#include "binding/web_state.h"
#include "loopback_http_server.h"
#include "test_pki.h"

class TFakeCloudService {
 public:
  using Response = loopback::HttpResponse;
  using Handler = std::function<Response(const loopback::HttpRequest&)>;

  TFakeCloudService()
      : FSelf(loopback::MakeIdentity("127.0.0.1", "IP:127.0.0.1", nullptr, false)),
        FAcceptor(FSelf.Acceptor()),
        FServer(FAcceptor.get()) {
    const std::string base = FServer.Url("");
    FPath = FDir.filePath(QStringLiteral("services.xml"));
    QFile file(FPath);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(("<?xml version=\"1.0\"?><cloud><services><account>" + base + "/acct</account><flights>" + base +
                "/fl</flights></services></cloud>")
                   .c_str());
    file.close();
    ::setenv("VOLANTIS_CLOUD_CONFIG", FPath.toUtf8().constData(), 1);
    TCWebState::CheckSSL(false);  // a self-signed test certificate
    Token = [](const loopback::HttpRequest&) {
      return Typed(200, R"({"access_token":"tok","expires_in":3600})", "application/json");
    };
    Me = [](const loopback::HttpRequest&) {
      return Typed(200, R"({"id":"a1","email":"pilot@example.org","first_name":"Ada","last_name":"Glide"})",
                   "application/hal+json");
    };
    Search = [this](const loopback::HttpRequest&) { return Typed(200, Page(3, 3, ""), "application/hal+json"); };
    Upload = [](const loopback::HttpRequest&) {
      return Typed(200, R"({"id":"u1","created_at":"2026-12-12T06:00:00Z","status":"done","flight_id":"f9"})",
                   "application/hal+json");
    };
    FServer.SetHandler([this](const loopback::HttpRequest& r) { return Route(r); });
  }
  ~TFakeCloudService() {
    OpenGate();
    TCWebState::CheckSSL(true);
    ::unsetenv("VOLANTIS_CLOUD_CONFIG");
  }

  static Response Typed(int status, const std::string& body, const char* type) {
    Response r = Response::Status(status, body);
    r.headers.push_back({"Content-Type", type});
    return r;
  }
  // One flight record whose file this server serves.
  std::string Flight(const std::string& id, const std::string& name, const std::string& location = "EU/DE/BY/wasserkuppe",
                     int durationS = 5400) const {
    return R"({"id":")" + id + R"(","created_at":"2026-07-12T06:00:00Z","flight_date":"2026-07-11",)"
           R"("pilot":"Ada Glide","glider":"LS8","competition_number":"AG","takeoff_location":")" + location +
           R"(","duration":)" + std::to_string(durationS) + R"(,"_embedded":{"rel:upload":{"filename":")" + name +
           R"("}},"_links":{"curies":[{"name":"flight","href":")" + FServer.Url("/files/" + id + "/{type}") + R"("}]}})";
  }
  // A result page of n flights f1..fn (named f<i>.igc), the facets given as
  // the members of "rel:facets".
  std::string Page(int n, int64_t pages, const std::string& facets, int64_t total = -1) const {
    std::string items;
    for (int i = 1; i <= n; ++i) items += (i > 1 ? "," : "") + Flight("f" + std::to_string(i), "f" + std::to_string(i) + ".igc");
    return R"({"total":)" + std::to_string(total < 0 ? n : total) + R"(,"pages":)" + std::to_string(pages) +
           R"(,"_embedded":{"rel:flights":[)" + items + R"(],"rel:facets":{)" + facets + "}}}";
  }

  // Holds every upload until OpenGate.
  void CloseGate() {
    std::lock_guard<std::mutex> lock(FGateMutex);
    FGateOpen = false;
  }
  void OpenGate() {
    {
      std::lock_guard<std::mutex> lock(FGateMutex);
      FGateOpen = true;
    }
    FGate.notify_all();
  }
  // Requests so far whose "METHOD path" starts with the text.
  size_t Count(const std::string& prefix) {
    size_t n = 0;
    for (const auto& r : FServer.Requests()) n += (r.method + " " + r.path).rfind(prefix, 0) == 0;
    return n;
  }
  std::string Url(const std::string& path) const { return FServer.Url(path); }

  Handler Token, Me, Search, Upload;
  // The content of a flight file by id (default: a line naming it).
  std::function<std::string(const std::string& id)> FileOf = [](const std::string& id) { return "AXXX " + id + "\r\n"; };

 private:
  Response Route(const loopback::HttpRequest& r) {
    const auto starts = [&](const std::string& prefix) { return (r.method + " " + r.path).rfind(prefix, 0) == 0; };
    if (starts("POST /acct/oauth2/token")) return Token(r);
    if (starts("GET /acct/v1/accounts/me")) return Me(r);
    if (starts("GET /fl/v1/flights")) return Search(r);
    if (starts("POST /fl/v1/flights/upload")) {
      std::unique_lock<std::mutex> lock(FGateMutex);
      FGate.wait(lock, [this] { return FGateOpen; });
      lock.unlock();
      return Upload(r);
    }
    if (starts("DELETE /fl/v1/flights/")) return Response::Status(204, "");
    if (starts("GET /files/")) {
      const std::string id = r.path.substr(7, r.path.find('/', 7) - 7);
      return Typed(200, FileOf(id), "application/octet-stream");
    }
    return Response::Status(404, "none");
  }

  // Before the server: its threads may still wait at the gate while it stops.
  std::mutex FGateMutex;
  std::condition_variable FGate;
  bool FGateOpen = true;
  QTemporaryDir FDir;
  QString FPath;
  loopback::Identity FSelf;
  std::unique_ptr<loopback::OpenSslAcceptor> FAcceptor;
  loopback::LoopbackHttpServer FServer;
};
