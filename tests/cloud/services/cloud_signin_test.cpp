#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <thread>

#include "cloud_test_util.h"
#include "core/conversions.h"
#include "core/export_util.h"
#include "core/streams.h"
#include "log_folder.h"
#include "services/cloud_records.h"

using namespace cloud;
using namespace service_test;

namespace {

struct SignInFixture : CloudFixture {
  int32_t code = -7;
  CString errors;
  CJAccount* account = new CJAccount();
  void TearDown() override {
    account->Release();
    CloudFixture::TearDown();
  }
  void ServeAccount(const std::string& id, const std::string& token) {
    Route("GET /acct/v1/accounts/me", [this, id, token](const HttpRequest& r) {
      if (r.Header("Authorization") != "Bearer " + token) return Json(401, R"({"errors":["expired"]})");
      return Hal(200, Linked(AccountJson(id)));
    });
  }
};

// The parts of a multipart body in order: name and content.
std::vector<std::pair<std::string, std::string>> Parts(const HttpRequest& r) {
  std::vector<std::pair<std::string, std::string>> parts;
  const std::string type = r.Header("Content-Type");
  const std::string boundary = "--" + type.substr(type.find("boundary=") + 9);
  size_t at = r.body.find(boundary);
  while (at != std::string::npos) {
    const size_t head = at + boundary.size() + 2;
    const size_t next = r.body.find(boundary, head);
    if (next == std::string::npos) break;
    const std::string part = r.body.substr(head, next - head - 2);
    const size_t name = part.find("name=\"") + 6;
    const size_t blank = part.find("\r\n\r\n");
    parts.emplace_back(part.substr(name, part.find('"', name) - name), part.substr(blank + 4));
    at = next;
  }
  return parts;
}

}  // namespace

TEST_F(SignInFixture, SignInSendsThePasswordGrantUnderBasicAuthorisation) {
  ASSERT_TRUE(SignIn());
  ASSERT_EQ(Count("POST /acct/oauth2/token"), 1u);
  const HttpRequest token = tls.Server().Requests().front();
  CString basic;
  Base64Encode("test-client-id:Client-Secret-7Qw2", 33, basic);
  EXPECT_EQ(token.Header("Authorization"), std::string("Basic ") + basic.c_str());
  const std::vector<std::pair<std::string, std::string>> expected = {{"grant_type", "password"},
                                                                     {"username", "pilot@example.org"},
                                                                     {"password", "Pass-word-4Kx!"},
                                                                     {"redirect_uri", "qzcloud://volantis"}};
  EXPECT_EQ(Parts(token), expected);
  EXPECT_FALSE(token.HasHeader("Expect"));
  ServeAccount("4GO7", "tok-1");
  EXPECT_TRUE(cloud->GetMe(account, code, errors));
  EXPECT_EQ(code, 200);
  EXPECT_EQ(errors, "");
  EXPECT_EQ(account->Id, "12345");  // the Hashids id of the reference library's vectors
  EXPECT_EQ(account->AccountId, "4GO7");
  EXPECT_EQ(account->Email, "pilot@example.org");
  EXPECT_EQ(account->FirstName, "Ada");
  EXPECT_EQ(account->Links.GetSize(), 2);
}

TEST_F(SignInFixture, TwoThreadsRefusedTogetherSignInOnce) {
  ASSERT_TRUE(SignIn());  // tok-1
  // Both requests with the old token are refused only once both arrived.
  Gate bothRefused(2);
  Route("GET /acct/v1/accounts/me", [&](const HttpRequest& r) {
    if (r.Header("Authorization") == "Bearer tok-2") return Hal(200, AccountJson("4GO7"));
    bothRefused.Arrive();
    return Json(401, R"({"errors":["expired"]})");
  });
  Gate bothRead(2);
  cloud->SetSignInHook([&] { bothRead.Arrive(); });
  bool ok[2] = {false, false};
  std::thread threads[2];
  for (int i = 0; i < 2; ++i)
    threads[i] = std::thread([&, i] {
      auto* mine = new CJAccount();
      int32_t c = 0;
      CString e;
      ok[i] = cloud->GetMe(mine, c, e);
      mine->Release();
    });
  for (auto& t : threads) t.join();
  EXPECT_TRUE(ok[0]);
  EXPECT_TRUE(ok[1]);
  EXPECT_EQ(Count("POST /acct/oauth2/token"), 2u);  // the first sign-in and one after the refusals
  EXPECT_EQ(Count("GET /acct/v1/accounts/me"), 4u);
}

TEST_F(SignInFixture, TokenRepliesDecideTheSignIn) {
  const struct {
    HttpResponse reply;
    bool ok;
    int32_t code;
    const char* errors;
  } cases[] = {
      {Json(200, R"({"access_token":"t","expires_in":60})"), true, 200, ""},
      {Json(200, R"({"access_token":"t"})"), false, 200, "Login failed"},  // no expiry: refused
      {Json(200, R"({"expires_in":60})"), false, 200, "Login failed"},
      {HttpResponse::Status(200, "<html>login page</html>"), false, 406, "Login failed"},
      {Json(400, R"({"error":"invalid_grant","error_description":"x"})"), false, 400, "invalid_grant"},
      {Json(401, R"({"message":"no"})"), false, 401, "Login failed"},
      {HttpResponse::Status(503, "down"), false, 406, "Login failed"},
  };
  for (const auto& c : cases) {
    Route("POST /acct/oauth2/token", [&](const HttpRequest&) { return c.reply; });
    int64_t serial = 99;
    code = -7;
    errors = "old";
    EXPECT_EQ(cloud->Login(CString("pilot@example.org"), CString("pw"), serial, code, errors), c.ok);
    EXPECT_EQ(serial, -1);
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(errors, c.errors);
  }
}

TEST_F(SignInFixture, NothingIsSentWithoutCredentialsAndSignOutEndsTheSession) {
  EXPECT_FALSE(cloud->GetMe(account, code, errors));
  EXPECT_EQ(errors, "Login failed");
  EXPECT_EQ(code, 0);
  EXPECT_EQ(tls.Server().RequestCount(), 0u);
  ASSERT_TRUE(SignIn());
  ServeAccount("4GO7", "tok-1");
  ASSERT_TRUE(cloud->GetMe(account, code, errors));
  cloud->Logout();
  const size_t before = tls.Server().RequestCount();
  EXPECT_FALSE(cloud->GetMe(account, code, errors));
  EXPECT_EQ(tls.Server().RequestCount(), before);  // no token, no credentials: nothing sent
  // A rejected sign-in is not tried again until the next Login.
  Route("POST /acct/oauth2/token", [](const HttpRequest&) { return Json(400, R"({"error":"invalid_grant"})"); });
  int64_t serial = 0;
  EXPECT_FALSE(cloud->Login(CString("pilot@example.org"), CString("bad"), serial, code, errors));
  EXPECT_FALSE(cloud->GetMe(account, code, errors));
  EXPECT_EQ(Count("POST /acct/oauth2/token"), 2u);
}

TEST_F(SignInFixture, AnIdThatIsNoHashidLeavesTheNumericIdAlone) {
  ASSERT_TRUE(SignIn());
  ServeAccount("not-a-hashid", "tok-1");
  account->Id = "77";
  EXPECT_TRUE(cloud->GetMe(account, code, errors));
  EXPECT_EQ(account->Id, "77");
  EXPECT_EQ(account->AccountId, "not-a-hashid");
  // 404 with JSON takes the service's texts, with HTML a fixed one.
  Route("GET /acct/v1/accounts/me", [](const HttpRequest&) { return Json(404, R"({"errors":["No such account"]})"); });
  EXPECT_FALSE(cloud->GetMe(account, code, errors));
  EXPECT_EQ(errors, "No such account");
  Route("GET /acct/v1/accounts/me", [](const HttpRequest&) { return HttpResponse::Status(404, "<html/>"); });
  EXPECT_FALSE(cloud->GetMe(account, code, errors));
  EXPECT_EQ(errors, "Requested item does not exist");
  // Another content type than HAL: asked twice, then refused.
  const size_t before = Count("GET /acct/v1/accounts/me");
  Route("GET /acct/v1/accounts/me", [](const HttpRequest&) { return Json(200, AccountJson("4GO7")); });
  EXPECT_FALSE(cloud->GetMe(account, code, errors));
  EXPECT_EQ(Count("GET /acct/v1/accounts/me") - before, 2u);
}

TEST_F(SignInFixture, SportLocaleAndIntegrations) {
  ASSERT_TRUE(SignIn());
  ServeAccount("4GO7", "tok-1");
  ASSERT_TRUE(cloud->GetMe(account, code, errors));

  // Sport: "data" is a JSON text of its own.
  Route("GET /acct/v1/settings/me", [](const HttpRequest&) {
    return Hal(200, R"({"data":"{\"confValues\":{\"pilot.mostlyFlying\":\"paraglider\"}}"})");
  });
  CString sport;
  EXPECT_TRUE(cloud->GetSport(account, sport, code, errors));
  EXPECT_EQ(sport, "paraglider");
  Route("GET /acct/v1/settings/me", [](const HttpRequest&) { return Hal(200, R"({"data":"{\"confValues\":{}}"})"); });
  EXPECT_FALSE(cloud->GetSport(account, sport, code, errors));
  auto* bare = new CJAccount();
  const size_t asked = tls.Server().RequestCount();
  EXPECT_FALSE(cloud->GetSport(bare, sport, code, errors));  // no settings link: nothing sent
  EXPECT_EQ(tls.Server().RequestCount(), asked);

  // Locale: PUT to "self"; an empty locale or no link sends nothing; one repeat.
  int puts = 0;
  std::string body;
  Route("PUT /acct/v1/accounts/me", [&](const HttpRequest& r) {
    body = r.body;
    return ++puts == 1 ? HttpResponse::Status(500, "busy") : Hal(200, "{}");
  });
  EXPECT_TRUE(cloud->SetLocale(account, CString("de-DE"), code, errors));
  EXPECT_EQ(puts, 2);
  EXPECT_EQ(body, R"({"locale":"de-DE"})");
  EXPECT_FALSE(cloud->SetLocale(account, CString(""), code, errors));
  EXPECT_EQ(errors, "Unable to set locale");
  EXPECT_FALSE(cloud->SetLocale(bare, CString("fr"), code, errors));
  EXPECT_EQ(puts, 2);
  code = 3;
  errors = "untouched";
  EXPECT_FALSE(cloud->SetLocale(nullptr, CString("fr"), code, errors));
  EXPECT_EQ(code, 3);
  EXPECT_EQ(errors, "untouched");
  bare->Release();

  // Integrations: POST with "?v=1", unset members left out, one repeat.
  int posts = 0;
  std::string target;
  Route("POST /acct/v1/accounts/me/integrations?v=1", [&](const HttpRequest& r) {
    body = r.body;
    target = r.target;
    return ++posts == 1 ? Json(400, R"({"errors":["bad provider"]})") : Hal(201, "{}");
  });
  auto* query = new CJIntegrationQuery();
  query->IntType = "weather";
  query->Provider = "topmeteo";
  query->Username = CString::Null();
  query->Data = "x\"y";
  EXPECT_TRUE(cloud->LinkIntegrations(account, query, code, errors));
  EXPECT_EQ(posts, 2);
  EXPECT_EQ(body, R"({"type":"weather","provider":"topmeteo","data":"x\"y"})");
  // A failed sign-in on the repeat is reported with its status.
  Route("POST /acct/v1/accounts/me/integrations?v=1", [](const HttpRequest&) { return Json(401, "{}"); });
  Route("POST /acct/oauth2/token", [](const HttpRequest&) { return Json(403, R"({"error":"locked"})"); });
  EXPECT_FALSE(cloud->LinkIntegrations(account, query, code, errors));
  EXPECT_EQ(errors, "Failed to login (403)");
  // Every request in use for the whole wait.
  CRPostRequest* held[16] = {};
  for (auto& h : held) ASSERT_TRUE(cloud->GetReq(h));
  const size_t sent = tls.Server().RequestCount();
  EXPECT_FALSE(cloud->LinkIntegrations(account, query, code, errors));
  EXPECT_EQ(errors, "Unable to get a request");
  EXPECT_EQ(tls.Server().RequestCount(), sent);
  for (auto& h : held) CRequestPool::ReleaseReq(h);
  query->Release();
}

TEST_F(SignInFixture, CredentialsGoOnlyToTheServiceAndTheEnvironmentPicksTheAddresses) {
  ASSERT_TRUE(SignIn());
  Route("GET /acct/v1/accounts/me", [this](const HttpRequest&) {
    std::string json = AccountJson("4GO7");
    json.replace(json.find("SETTINGS"), 8, tls.OtherHostUrl("/acct/v1/settings/me"));
    return Hal(200, json);
  });
  ASSERT_TRUE(cloud->GetMe(account, code, errors));
  Route("GET /acct/v1/settings/me", [](const HttpRequest&) { return Hal(200, R"({"data":"{}"})"); });
  CString sport;
  cloud->GetSport(account, sport, code, errors);
  const auto requests = tls.Server().Requests();
  EXPECT_EQ(requests[1].Header("Authorization"), "Bearer tok-1");
  EXPECT_FALSE(requests.back().HasHeader("Authorization"));  // another host gets no token
  EXPECT_EQ(requests.back().path, "/acct/v1/settings/me");

  cloud->SetEnvironment(false, CString("dev agent"));
  EXPECT_EQ(std::string(cloud->AccountAddress().c_str()), tls.Url("/acctdev"));
  EXPECT_EQ(std::string(cloud->FlightsAddress().c_str()), tls.Url("/fldev"));
  Route("GET /acctdev/v1/accounts/me", [](const HttpRequest& r) {
    return Hal(200, R"({"id":"x","email":")" + r.Header("User-Agent") + R"("})");
  });
  EXPECT_TRUE(cloud->GetMe(account, code, errors));
  EXPECT_NE(std::string(account->Email.c_str()).find("(dev agent)"), std::string::npos);
  EXPECT_EQ(CCloud::GetVersionInfo(), "10.76");
}

// The guarded export of the sign-in: an exception inside the client (forced
// by the test hook) is one orphan.log line and a failure result, the error
// text still replaced; the client's lock is given back on the way out.
TEST_F(SignInFixture, AnExceptionInsideTheSignInComesBackThroughTheExportAsAFailure) {
  TestLogFolder log;
  cloud->SetSignInHook([] { throw std::runtime_error("forced"); });
  char* text = Host_NStr_Dup("before");
  int32_t status = 77;
  int64_t serial = 5;
  EXPECT_EQ(Host_CCloud_Login(ToHandle(cloud), "pilot@example.org", "Pass-word-4Kx!", &serial, &status, &text), 0);
  EXPECT_STREQ(text, "Login failed") << "what the sign-in had said before the exception";
  EXPECT_EQ(status, 0);
  EXPECT_EQ(serial, -1);
  EXPECT_EQ(Count("POST /acct/oauth2/token"), 0u);
  const std::string orphan = log.Read("orphan.log");
  EXPECT_NE(orphan.find("] Host_CCloud_Login: C++ exception caught (forced)\r\n"), std::string::npos) << orphan;
  EXPECT_EQ(std::count(orphan.begin(), orphan.end(), '\n'), 1);

  cloud->SetSignInHook({});
  EXPECT_EQ(Host_CCloud_Login(ToHandle(cloud), "pilot@example.org", "Pass-word-4Kx!", &serial, &status, &text), 1);
  EXPECT_STREQ(text, "");
  EXPECT_EQ(status, 200);
  EXPECT_EQ(log.Read("orphan.log"), orphan) << "a sign-in that worked logs nothing there";
  Host_NStr_Free(text);
}
