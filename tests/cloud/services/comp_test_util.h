// A scoring service on the https loopback server for the competition client
// tests: its time endpoint follows the fake clock, every other request to
// the service's own host must carry a valid signed Authorization line (the
// HMAC is checked here with OpenSSL, independently of the library) or is
// answered 401, and the tests script the answers per method and path.
#pragma once

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include "core/conversions.h"
#include "core/json_model.h"
#include "cloud_test_util.h"
#include "service_test_util.h"
#include "services/comp_client.h"
#include "services/rpost.h"

namespace comp_test {

using service_test::HttpRequest;
using service_test::HttpResponse;

using service_test::Json;
inline HttpResponse Hal(const std::string& body) { return service_test::Hal(200, body); }

inline std::string Base64(const unsigned char* bytes, size_t n) {
  std::string out(4 * ((n + 2) / 3) + 1, '\0');
  const int len = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes, static_cast<int>(n));
  out.resize(static_cast<size_t>(len));
  return out;
}

// The fields of a signed Authorization line; empty when it has not the form.
struct Signed {
  std::string scheme, clientId, signature, nonce, created, accountId;
  bool hasAccount = false;
};
inline bool ParseSigned(const std::string& header, Signed& out) {
  static const std::regex kForm(
      R"re(^(\S+) ClientID="([^"]*)", Signature="([^"]*)", Nonce="([^"]*)", Created="([^"]*)"(, AccountID="([^"]*)")?$)re");
  std::smatch m;
  if (!std::regex_match(header, m, kForm)) return false;
  out = {m[1].str(), m[2].str(), m[3].str(), m[4].str(), m[5].str(), m[7].str(), m[6].matched};
  return true;
}
// True when the line is signed by identity and key as the service expects.
inline bool SignatureHolds(const Signed& s, const std::string& identity, const std::string& key) {
  const std::string text = s.nonce + s.created + identity;
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(text.data()),
       text.size(), digest, &n);
  return Base64(digest, n) == s.signature;
}

struct ScoringFixture : ::testing::Test {
  service_test::TlsServer tls;
  service_test::ServiceConfigFile config{tls.Url()};
  service_test::FakeEnv env;
  service_test::FakeSecrets* secrets = new service_test::FakeSecrets();
  cloud::CCompRPost* client = nullptr;
  std::mutex routesMutex;
  std::map<std::string, std::function<HttpResponse(const HttpRequest&)>> routes;  // "METHOD target"
  std::atomic<int> refused{0};  // requests to the service without a valid signature

  void SetUp() override {
    cloud::CRPost::ResetServiceClock();
    // The client takes over a reference of its own, as the program hands it.
    secrets->AddRef();
    client = new cloud::CCompRPost(false, secrets);
    client->SetEnv(&env);
    tls.Server().SetHandler([this](const HttpRequest& r) { return Serve(r); });
  }
  void TearDown() override {
    client->Release();
    secrets->Release();
    cloud::CRPost::ResetServiceClock();
  }

  HttpResponse Serve(const HttpRequest& r) {
    if (r.path == "/rp/v1/time" || r.path == "/rpt/v1/time") {
      HttpResponse resp = HttpResponse::Status(200, "{}");
      resp.headers.push_back({"X-Server-Time", service_test::HeaderTime(env.now.load())});
      return resp;
    }
    std::function<HttpResponse(const HttpRequest&)> route;
    {
      std::lock_guard<std::mutex> lock(routesMutex);
      const auto it = routes.find(r.method + " " + r.path);
      if (it != routes.end()) route = it->second;
    }
    // The service's own host wants a signature, except for its public files;
    // other hosts answer what they are told.
    const bool own = r.Header("Host").rfind("127.0.0.1", 0) == 0 && r.path.rfind("/files/", 0) != 0;
    if (own && !ValidSignature(r.Header("Authorization"))) {
      refused.fetch_add(1);
      return Json(401, R"({"error":"not signed"})", "application/json");
    }
    return route ? route(r) : HttpResponse::Status(404, "<html>none</html>");
  }
  static bool ValidSignature(const std::string& header) {
    Signed s;
    return ParseSigned(header, s) && s.hasAccount && s.clientId == "score-client" &&
           SignatureHolds(s, "score-client" + s.accountId, "Signing-Key-5Rt9");
  }
  void Route(const std::string& key, std::function<HttpResponse(const HttpRequest&)> handler) {
    std::lock_guard<std::mutex> lock(routesMutex);
    routes[key] = std::move(handler);
  }
  void Answer(const std::string& key, const HttpResponse& response) {
    Route(key, [response](const HttpRequest&) { return response; });
  }
  // The content of the form part named name of a multipart body.
  static std::string FormPart(const std::string& body, const std::string& name) {
    const size_t at = body.find("name=\"" + name + "\"");
    if (at == std::string::npos) return "<no part>";
    const size_t start = body.find("\r\n\r\n", at);
    const size_t end = body.find("\r\n--", start);
    return body.substr(start + 4, end - start - 4);
  }
  std::vector<HttpRequest> Requests(const std::string& method, const std::string& pathPrefix) {
    std::vector<HttpRequest> out;
    for (const auto& r : tls.Server().Requests())
      if (r.method == method && r.path.rfind(pathPrefix, 0) == 0) out.push_back(r);
    return out;
  }

  // The relation name of word in this service's replies.
  std::string Rel(const std::string& word) const {
    return "http://" + tls.Url().substr(8) + "/rel/" + word;
  }
  std::string Link(const std::string& rel, const std::string& path) const {
    return "\"" + Rel(rel) + "\":{\"href\":\"" + tls.Url(path) + "\"}";
  }
  // A class of a Hello reply; lockHolder: the "_embedded" lock object or "".
  std::string ClassJson(const std::string& idAndName, const std::string& version, const std::string& lockPath,
                        const std::string& lockHolder = "") const {
    std::string c = "{" + idAndName + ",\"upload_version\":" + version + ",\"_links\":{" + Link("lock", lockPath) + "}";
    if (!lockHolder.empty()) c += ",\"_embedded\":{\"" + Rel("lock") + "\":" + lockHolder + "}";
    return c + "}";
  }
  // A complete Hello reply of competition 77 with two classes: 12 "Club"
  // held by Ada Glide (501), 13 of type "Standard" free.
  std::string HelloJson(const std::string& linksPath = "/rp/v1/contests/77", bool withLinks = true,
                        const std::string& templates = "") const {
    std::string j = R"({"volantis_version":"8.1.4","archived":true,)";
    if (withLinks)
      j += "\"_links\":{" + Link("lock", linksPath + "/lock") + "," + Link("download", linksPath + "/download?fmt=qzcx") +
           "," + Link("upload", linksPath + "/upload") + "," + Link("uploaded_flights", linksPath + "/flights") + "},";
    j += "\"_embedded\":{\"" + Rel("classes") + "\":[" +
         ClassJson(R"("id":12,"name":"Club")", "3", linksPath + "/classes/12/lock", R"({"id":501,"first_name":"Ada","last_name":"Glide"})") + "," +
         ClassJson(R"("id":"13","type":"Standard")", "\"0\"", linksPath + "/classes/13/lock") + "]}";
    if (!templates.empty()) j += ",\"task_templates\":\"" + templates + "\"";
    return j + "}";
  }
  // Hello against a scripted reply; true on success.
  bool Greet(const std::string& reply = "") {
    Answer("GET /rp/v1/contests/77", Hal(reply.empty() ? HelloJson() : reply));
    int32_t code = 0;
    cloud::CString errors;
    return client->Hello(cloud::CString("77"), cloud::CString("acct42"), code, errors);
  }
};

}  // namespace comp_test
