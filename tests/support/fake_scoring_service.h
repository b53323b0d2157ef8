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
#include <mutex>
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
  // --- A service that keeps state: the account, its competitions with
  // their classes, class locks, upload versions, archived flags and
  // minimum versions, the competitions call's status and the uploaded
  // flights. ServeState answers from it until the next Serve.
  struct TFakeAccount {
    std::string Id = "4242";
    std::string First = "Ada", Last = "Glide";
    bool SignInFails = false;
  };
  struct TLockHolder {
    long long Id = 0;
    std::string First, Last;
  };
  struct TFakeCompetition {
    int64_t Id = 77;
    std::string Name = "Open";
    std::string StartDate = "2024-07-01T00:00:00Z", EndDate = "2024-07-10T00:00:00Z";
    bool Archived = false;
    std::string MinimumVersion = "10.5";
    std::vector<TFakeClass> Classes{{9, "Open", 1}};
    std::string Container;  // what the download answers
    std::string TaskTemplates;
  };
  struct TFakeFlight {
    std::string Name;       // as the service lists it
    std::string UpdatedAt;  // ISO date-time
    std::string Content;
  };
  struct TState {
    TFakeAccount Account;
    std::vector<TFakeCompetition> Competitions{TFakeCompetition{}};
    std::map<int64_t, TLockHolder> Locks;  // class id → holder; none: free
    // A lock request of a class another holds fails with this status.
    int LockRefusedStatus = 423;
    int ContestsStatus = 200;  // the competitions call: 200 lists them
    std::vector<TFakeFlight> Flights;
  };
  // Changes the state under its lock (any thread).
  void Change(const std::function<void(TState&)>& change) {
    std::lock_guard<std::mutex> lock(FStateLock);
    change(FState);
  }
  TState State() {
    std::lock_guard<std::mutex> lock(FStateLock);
    return FState;
  }
  // Answers every call from the state, on the test service (test) or the
  // production service.
  void ServeState(bool test = true) {
    const std::string api = test ? "/rpt" : "/rp";
    FServer.SetHandler([this, api](const loopback::HttpRequest& r) {
      if (BeforeReply) BeforeReply(r);
      std::lock_guard<std::mutex> lock(FStateLock);
      return StateAnswer(r, api);
    });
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
  static loopback::HttpResponse Typed(int status, const std::string& body, const char* type) {
    loopback::HttpResponse r = loopback::HttpResponse::Status(status, body);
    r.headers.push_back({"Content-Type", type});
    return r;
  }
  static loopback::HttpResponse Hal(int status, const std::string& body) {
    return Typed(status, body, "application/hal+json");
  }
  loopback::HttpResponse StateAnswer(const loopback::HttpRequest& r, const std::string& api) {
    const std::string base = FServer.Url("");
    const std::string rel = "http://" + base.substr(8) + "/rel/";
    const std::string path = r.path.substr(0, r.path.find('?'));
    const auto is = [&](const std::string& method, const std::string& p) { return r.method == method && path == p; };
    if (r.method == "POST" && path.rfind("/acct/oauth2/token", 0) == 0)
      return FState.Account.SignInFails ? loopback::HttpResponse::Status(401, R"({"error":"invalid_grant"})")
                                        : Typed(200, R"({"access_token":"tok","expires_in":3600})", "application/json");
    if (r.method == "GET" && path.rfind("/acct/v1/accounts/me", 0) == 0)
      return Hal(200, R"({"id":")" + FState.Account.Id + R"(","email":"org@example.org","first_name":")" +
                          FState.Account.First + R"(","last_name":")" + FState.Account.Last + "\"}");
    if (is("GET", api + "/v1/time")) {
      loopback::HttpResponse time = loopback::HttpResponse::Status(200, "{}");
      time.headers.push_back({"X-Server-Time", "Mon, 01-Jul-2024 12:00:00 GMT"});
      return time;
    }
    if (is("GET", api + "/v1/contests")) {
      if (FState.ContestsStatus != 200) return Hal(FState.ContestsStatus, R"({"message":"refused"})");
      std::string list;
      for (const TFakeCompetition& c : FState.Competitions) {
        if (!list.empty()) list += ",";
        list += R"({"id":)" + std::to_string(c.Id) + R"(,"name":")" + c.Name + R"(","start_date":")" + c.StartDate +
                R"(","end_date":")" + c.EndDate + R"(","featured":false,"archived":)" +
                (c.Archived ? "true" : "false") +
                R"(,"time_zone":"Europe/Berlin","country":"DE","category":"glider"})";
      }
      return Hal(200, "{\"_embedded\":{\"" + rel + "contests\":[" + list + "]}}");
    }
    for (TFakeCompetition& c : FState.Competitions) {
      const std::string contest = api + "/v1/contests/" + std::to_string(c.Id);
      if (is("GET", contest)) return Hal(200, StateHello(c, base, api, rel));
      if (is("GET", contest + "/download"))
        return loopback::HttpResponse::Status(c.Container.empty() ? 404 : 200, c.Container);
      if (is("GET", contest + "/flights")) {
        std::string list;
        for (const TFakeFlight& f : FState.Flights) {
          if (!list.empty()) list += ",";
          list += R"({"name":")" + f.Name + R"(","size":)" + std::to_string(f.Content.size()) +
                  R"(,"updated_at":")" + f.UpdatedAt + R"(","_links":{"self":{"href":")" + base + contest +
                  "/files/" + std::to_string(&f - FState.Flights.data()) + "\"}}}";
        }
        return Hal(200, "{\"_embedded\":{\"" + rel + "uploaded_flights\":[" + list + "]}}");
      }
      if (r.method == "GET" && path.rfind(contest + "/files/", 0) == 0) {
        const size_t k = std::strtoul(path.substr(contest.size() + 7).c_str(), nullptr, 10);
        if (k < FState.Flights.size()) return loopback::HttpResponse::Status(200, FState.Flights[k].Content);
      }
      // The competition-level lock of the task templates is always granted.
      if (path == contest + "/lock") return Hal(200, "{}");
      for (const TFakeClass& k : c.Classes)
        if (path == contest + "/classes/" + std::to_string(k.id) + "/lock") {
          const long long me = std::atoll(FState.Account.Id.c_str());
          const auto held = FState.Locks.find(k.id);
          if (held != FState.Locks.end() && held->second.Id != me)
            return Hal(FState.LockRefusedStatus, R"({"message":"locked by another user"})");
          if (r.method == "PUT") FState.Locks[k.id] = {me, FState.Account.First, FState.Account.Last};
          if (r.method == "DELETE") FState.Locks.erase(k.id);
          return Hal(200, "{}");
        }
    }
    return loopback::HttpResponse::Status(404, "none");
  }
  std::string StateHello(const TFakeCompetition& c, const std::string& base, const std::string& api,
                         const std::string& rel) const {
    std::string text = HelloJson(base, api, c.Id, c.Classes, c.Archived, c.MinimumVersion, c.TaskTemplates);
    // Each held class names its holder.
    for (const TFakeClass& k : c.Classes) {
      const auto held = FState.Locks.find(k.id);
      if (held == FState.Locks.end()) continue;
      const std::string anchor = "{\"id\":" + std::to_string(k.id) + ",";
      const size_t at = text.find(anchor);
      if (at == std::string::npos) continue;
      text.insert(at + 1, "\"_embedded\":{\"" + rel + "lock\":{\"id\":" + std::to_string(held->second.Id) +
                              ",\"first_name\":\"" + held->second.First + "\",\"last_name\":\"" +
                              held->second.Last + "\"}},");
    }
    return text;
  }

  std::mutex FStateLock;
  TState FState;
  QTemporaryDir FDir;
  QString FPath;
  loopback::Identity FSelf;
  std::unique_ptr<loopback::OpenSslAcceptor> FAcceptor;
  loopback::LoopbackHttpServer FServer;
};
