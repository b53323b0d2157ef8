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
#include <vector>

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
    file.write(ServicesXml(base).c_str());
    file.close();
    ::setenv("VOLANTIS_CLOUD_CONFIG", FPath.toUtf8().constData(), 1);
    TCWebState::CheckSSL(false);  // a self-signed test certificate
    FServer.SetHandler([](const loopback::HttpRequest&) { return loopback::HttpResponse::Status(503, "down"); });
  }
  ~TFakeScoringService() {
    TCWebState::CheckSSL(true);
    ::unsetenv("VOLANTIS_CLOUD_CONFIG");
  }
  // The library's configuration pointing every service at base ("https://127.0.0.1:port").
  static std::string ServicesXml(const std::string& base) {
    return "<?xml version=\"1.0\"?><cloud><services><api>" + base + "/rp</api><api_test>" + base +
           "/rpt</api_test><account>" + base + "/acct</account></services></cloud>";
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
  // One class of a competition the service lists in its Hello.
  struct TFakeClass {
    int64_t id = 0;
    std::string name;
    int64_t uploadVersion = 1;
  };
  // The Hello of competition contestId under apiPath ("/rpt" for the test
  // service) with its classes, each with its lock link, as the service
  // answers it; taskTemplates is raw JSON string content (empty: none).
  static std::string HelloJson(const std::string& base, const std::string& apiPath, int64_t contestId,
                               const std::vector<TFakeClass>& classes, bool archived,
                               const std::string& minimumVersion = "8.1.4", const std::string& taskTemplates = {}) {
    const std::string contest = apiPath + "/v1/contests/" + std::to_string(contestId);
    const auto link = [&](const std::string& rel, const std::string& path) {
      return "\"http://" + base.substr(8) + "/rel/" + rel + "\":{\"href\":\"" + base + path + "\"}";
    };
    std::string list;
    for (const TFakeClass& c : classes) {
      if (!list.empty()) list += ",";
      list += "{\"id\":" + std::to_string(c.id) + ",\"name\":\"" + c.name +
              "\",\"upload_version\":" + std::to_string(c.uploadVersion) + ",\"_links\":{" +
              link("lock", contest + "/classes/" + std::to_string(c.id) + "/lock") + "}}";
    }
    std::string text = R"({"volantis_version":")" + minimumVersion + R"(","archived":)" + (archived ? "true" : "false");
    if (!taskTemplates.empty()) text += R"(,"task_templates":")" + taskTemplates + "\"";
    return text + ",\"_links\":{" +
           link("lock", contest + "/lock") + "," + link("download", contest + "/download") + "," +
           link("upload", contest + "/upload") + "," + link("uploaded_flights", contest + "/flights") + "}," +
           "\"_embedded\":{\"http://" + base.substr(8) + "/rel/classes\":[" + list + "]}}";
  }
  // Answers the test service's time, its Hello of competition 77 (class 9
  // with its lock link) and the given extra routes ("METHOD path").
  void Serve(std::map<std::string, loopback::HttpResponse> routes, bool archived = false) {
    THello hello;
    hello.Archived = archived;
    Serve(std::move(routes), hello);
  }
  void Serve(std::map<std::string, loopback::HttpResponse> routes, const THello& hello) {
    const std::string base = FServer.Url("");
    const std::string greetingText = HelloJson(base, "/rpt", 77, {{9, "Open", hello.UploadVersion}}, hello.Archived,
                                               hello.MinimumVersion, hello.TaskTemplates);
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
