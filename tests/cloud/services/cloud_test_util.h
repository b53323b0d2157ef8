// A cloud client on the https loopback server with a scripted service: the
// token endpoint, the account and the flights, each answered by a handler
// the test sets per path.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "core/json_model.h"
#include "service_test_util.h"
#include "services/cloud_client.h"

namespace service_test {

inline HttpResponse Json(int status, const std::string& body, const char* type = "application/json") {
  HttpResponse r = HttpResponse::Status(status, body);
  r.headers.push_back({"Content-Type", type});
  return r;
}
inline HttpResponse Hal(int status, const std::string& body) { return Json(status, body, "application/hal+json"); }

inline std::string AccountJson(const std::string& id) {
  return R"({"id":")" + id + R"(","email":"pilot@example.org","first_name":"Ada","last_name":"Glide",)"
         R"("_links":{"self":{"href":"SELF"},"rel:settings":{"href":"SETTINGS"}}})";
}

struct CloudFixture : ::testing::Test {
  TlsServer tls;
  ServiceConfigFile config{tls.Url()};
  FakeEnv env;
  FakeSecrets* secrets = new FakeSecrets();
  cloud::CCloud* cloud = nullptr;
  std::mutex routesMutex;
  std::map<std::string, std::function<HttpResponse(const HttpRequest&)>> routes;  // "METHOD path"
  int tokenCount = 0;

  void SetUp() override {
    cloud = new cloud::CCloud(true, cloud::CString("tests"), secrets);
    cloud->SetEnv(&env);
    Route("POST /acct/oauth2/token", [this](const HttpRequest&) {
      ++tokenCount;
      return Json(200, R"({"access_token":"tok-)" + std::to_string(tokenCount) + R"(","expires_in":3600})");
    });
    tls.Server().SetHandler([this](const HttpRequest& r) {
      std::function<HttpResponse(const HttpRequest&)> route;
      {
        std::lock_guard<std::mutex> lock(routesMutex);
        const auto it = routes.find(r.method + " " + r.path);
        if (it != routes.end()) route = it->second;
      }
      return route ? route(r) : HttpResponse::Status(404, "<html>none</html>");
    });
  }
  void TearDown() override {
    cloud->Release();
    secrets->Release();
  }
  void Route(const std::string& key, std::function<HttpResponse(const HttpRequest&)> handler) {
    std::lock_guard<std::mutex> lock(routesMutex);
    routes[key] = std::move(handler);
  }
  // Links of a record pointing at this server.
  std::string Linked(std::string json) const {
    for (const char* name : {"SELF", "SETTINGS"}) {
      const size_t at = json.find(name);
      if (at != std::string::npos) json.replace(at, std::strlen(name), tls.Url(std::string("/acct/v1/") + (name[1] == 'E' && name[2] == 'L' ? "accounts/me" : "settings/me")));
    }
    return json;
  }
  bool SignIn() {
    int64_t serial = 0;
    int32_t code = 0;
    cloud::CString errors;
    return cloud->Login(cloud::CString("pilot@example.org"), cloud::CString("Pass-word-4Kx!"), serial, code, errors);
  }
  size_t Count(const std::string& methodPath) {
    size_t n = 0;
    for (const auto& r : tls.Server().Requests()) n += (r.method + " " + r.path) == methodPath;
    return n;
  }
};

}  // namespace service_test
