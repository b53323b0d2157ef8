// A loopback https fake of the scoring service for the program's tests: the
// library's service settings point at it while it lives (the scoring
// service, its test system and the cloud account all on this server), and
// it fails every request until it is told a competition's routes.
#pragma once

#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "binding/web_state.h"
#include "loopback_http_server.h"
#include "test_pki.h"

class TFakeScoringService {
 public:
  TFakeScoringService()
      : FSelf(loopback::MakeIdentity("127.0.0.1", "IP:127.0.0.1", nullptr, false)),
        FAcceptor(FSelf.Acceptor()),
        FServer(FAcceptor.get()) {
    const std::string base = FServer.Url("");
    FPath = FDir.filePath(QStringLiteral("services.xml"));
    QFile file(FPath);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(("<?xml version=\"1.0\"?><cloud><services><api>" + base + "/rp</api><api_test>" + base +
                "/rpt</api_test><account>" + base + "/acct</account></services></cloud>")
                   .c_str());
    file.close();
    ::setenv("VOLANTIS_CLOUD_CONFIG", FPath.toUtf8().constData(), 1);
    TCWebState::CheckSSL(false);  // a self-signed test certificate
    FServer.SetHandler([](const loopback::HttpRequest&) { return loopback::HttpResponse::Status(503, "down"); });
  }
  ~TFakeScoringService() {
    TCWebState::CheckSSL(true);
    ::unsetenv("VOLANTIS_CLOUD_CONFIG");
  }
  loopback::LoopbackHttpServer& Server() { return FServer; }
  std::string Url(const std::string& path) const { return FServer.Url(path); }
  // What the Hello of competition 77 tells.
  struct THello {
    std::string MinimumVersion = "8.1.4";  // "volantis_version"
    long long UploadVersion = 3;           // of class 9
    bool Archived = false;
    std::string TaskTemplates;             // the "task_templates" text (raw JSON string content); empty: none
  };
  // Answers the test service's time, its Hello of competition 77 (class 9
  // with its lock link) and the given extra routes ("METHOD path").
  void Serve(std::map<std::string, loopback::HttpResponse> routes, bool archived = false) {
    THello hello;
    hello.Archived = archived;
    Serve(std::move(routes), hello);
  }
  void Serve(std::map<std::string, loopback::HttpResponse> routes, const THello& hello) {
    const std::string base = FServer.Url("");
    const auto link = [&](const std::string& rel, const std::string& path) {
      return "\"http://" + base.substr(8) + "/rel/" + rel + "\":{\"href\":\"" + base + path + "\"}";
    };
    std::string greetingText = R"({"volantis_version":")" + hello.MinimumVersion + R"(","archived":)" +
                               std::string(hello.Archived ? "true" : "false");
    if (!hello.TaskTemplates.empty()) greetingText += R"(,"task_templates":")" + hello.TaskTemplates + "\"";
    greetingText += ",\"_links\":{" + link("lock", "/rpt/v1/contests/77/lock") + "," +
                    link("download", "/rpt/v1/contests/77/download") + "," +
                    link("upload", "/rpt/v1/contests/77/upload") + "," +
                    link("uploaded_flights", "/rpt/v1/contests/77/flights") + "}," + "\"_embedded\":{\"http://" +
                    base.substr(8) + "/rel/classes\":[{\"id\":9,\"name\":\"Open\",\"upload_version\":" +
                    std::to_string(hello.UploadVersion) + "," + "\"_links\":{" +
                    link("lock", "/rpt/v1/contests/77/classes/9/lock") + "}}]}}";
    loopback::HttpResponse greeting = loopback::HttpResponse::Status(200, greetingText);
    greeting.headers.push_back({"Content-Type", "application/hal+json"});
    routes.emplace("GET /rpt/v1/contests/77", greeting);
    loopback::HttpResponse time = loopback::HttpResponse::Status(200, "{}");
    time.headers.push_back({"X-Server-Time", "Mon, 01-Jul-2024 12:00:00 GMT"});
    routes.emplace("GET /rpt/v1/time", time);
    FServer.SetHandler([routes, before = BeforeReply](const loopback::HttpRequest& r) {
      if (before) before(r);
      const auto it = routes.find(r.method + " " + r.path);
      if (it != routes.end()) return it->second;
      return loopback::HttpResponse::Status(404, "none");
    });
  }
  // The service's answer to an upload of competition 77 that still lacks
  // the given task pictures and flights (JSON arrays of ids).
  static loopback::HttpResponse UploadAnswer(const std::string& images = "[]", const std::string& flights = "[]") {
    loopback::HttpResponse r = loopback::HttpResponse::Status(
        200, R"({"id":"77","diff":{"images":)" + images + R"(,"flights":)" + flights + "}}");
    r.headers.push_back({"Content-Type", "application/hal+json"});
    return r;
  }
  // Called on the server's thread before each answer of a later Serve
  // (e.g. to hold a reply until the test allows it).
  std::function<void(const loopback::HttpRequest&)> BeforeReply;
  // Requests so far with that method and path (query included).
  int Count(const std::string& method, const std::string& path) const {
    int n = 0;
    for (const auto& r : FServer.Requests()) n += r.method == method && r.path == path;
    return n;
  }

 private:
  QTemporaryDir FDir;
  QString FPath;
  loopback::Identity FSelf;
  std::unique_ptr<loopback::OpenSslAcceptor> FAcceptor;
  loopback::LoopbackHttpServer FServer;
};
