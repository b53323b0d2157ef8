#include "services/rpost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "core/conversions.h"
#include "core/crypto.h"
#include "core/streams.h"
#include "core/web_state.h"
#include "service_test_util.h"
#include "services/cloud_records.h"
#include "services/service_config.h"

using namespace cloud;
using service_test::HttpRequest;
using service_test::HttpResponse;

namespace {

// Made by data/make_signature_vectors.sh with openssl: nonce, signature.
std::vector<std::pair<std::string, std::string>> SignatureVectors() {
  std::vector<std::pair<std::string, std::string>> out;
  std::ifstream in(VOLANTIS_SOURCE_DIR "/tests/cloud/services/data/signature_vectors.txt");
  std::string nonce, signature;
  while (in >> nonce >> signature) out.emplace_back(nonce, signature);
  return out;
}

// A scoring-service client on the https loopback server, whose time
// endpoint answers the fake clock plus skewSeconds.
struct SignFixture : ::testing::Test {
  service_test::TlsServer tls;
  service_test::ServiceConfigFile config{tls.Url()};
  service_test::FakeEnv env;
  service_test::FakeSecrets* secrets = new service_test::FakeSecrets();
  CRPost* client = nullptr;
  std::atomic<int> timeRequests{0};
  std::atomic<int> skewSeconds{0};
  std::string timeHeader;  // when set, sent as it is

  void SetUp() override {
    CRPost::ResetServiceClock();
    client = new CRPost(secrets);
    client->SetEnv(&env);
    tls.Server().SetHandler([this](const HttpRequest& r) {
      if (r.path == "/rp/v1/time") {
        timeRequests.fetch_add(1);
        HttpResponse resp = HttpResponse::Status(200, "{}");
        resp.headers.push_back(
            {"X-Server-Time", timeHeader.empty() ? service_test::HeaderTime(env.now.load() + skewSeconds.load() / 86400.0) : timeHeader});
        return resp;
      }
      return HttpResponse::Status(200, "ok");
    });
  }
  void TearDown() override {
    client->Release();
    secrets->Release();
    CWebState::ClearURLs();
    CRPost::ResetServiceClock();
  }
  std::string Created() {
    CString created;
    EXPECT_TRUE(client->GetCreated(created));
    return created.c_str();
  }
};

}  // namespace

TEST_F(SignFixture, TheSignedHeaderReachesTheServerExactlyAsOpensslSignsIt) {
  const auto vectors = SignatureVectors();
  ASSERT_EQ(vectors.size(), 8u);
  CWebState::AddURL(CString("RIDGEPOST_API"), CString(" https://h "));
  for (int32_t r = 0; r < 8; ++r) {
    env.randomInt = r + 8 * 1000;  // only the remainder of 8 counts
    CString header, errors("kept");
    int32_t code = 5;
    ASSERT_TRUE(client->GetCompAuthHdr(CString("acct42"), header, code, errors));
    EXPECT_EQ(code, 5);
    EXPECT_EQ(errors, "kept");
    CWebRequest web;
    auto* out = new CStreamMemory();
    int32_t status = 0;
    CString type;
    ASSERT_EQ(web.Get(CString(tls.Url("/rp/v1/contests")), header, out, nullptr, status, type, nullptr, 1), kWebOk);
    out->Release();
    const std::string& nonce = vectors[r].first;
    EXPECT_EQ(nonce.size(), r == 0 ? 20u : r <= 3 ? 24u : r <= 6 ? 28u : 32u);
    EXPECT_EQ(tls.Server().Requests().back().Header("Authorization"),
              "http://h/v1/hmac/v1 ClientID=\"score-client\", Signature=\"" + vectors[r].second + "\", Nonce=\"" +
                  nonce + "\", Created=\"2026-12-12T06:00:00Z\", AccountID=\"acct42\"");
  }
  EXPECT_EQ(timeRequests.load(), 1);  // one synchronisation for eight signatures within the hour
}

TEST_F(SignFixture, TheSchemeFollowsTheUrlTable) {
  const struct {
    const char* api;  // null: no entry
    const char* scheme;
  } cases[] = {{"https://h", "http://h/v1/hmac/v1"},
               {"http://plain.example", "http://plain.example/v1/hmac/v1"},
               {"https://https.example/https", "http://http.example/http/v1/hmac/v1"},
               {nullptr, "/v1/hmac/v1"}};
  for (const auto& c : cases) {
    CWebState::ClearURLs();
    if (c.api) CWebState::AddURL(CString("RIDGEPOST_API"), CString(c.api));
    CString header, errors;
    int32_t code = 0;
    ASSERT_TRUE(client->GetCompAuthHdr(CString("a"), header, code, errors));
    CStringList lines;
    lines.Split(header.c_str());
    ASSERT_EQ(lines.GetSize(), 1);
    EXPECT_EQ(std::string(lines.GetAt(0).c_str()).rfind(std::string("Authorization: ") + c.scheme + " ClientID=", 0), 0u)
        << lines.GetAt(0).c_str();
  }
}

// The statistics upload's client signs with its own identity and key, under
// the statistics address, without an account.
struct StatisticsClient : CRPost {
  using CRPost::CRPost;
  using CRPost::GetAnonAuthHdr;
};

TEST_F(SignFixture, TheStatisticsHeaderNamesNoAccount) {
  StatisticsClient stats(secrets);
  stats.SetEnv(&env);
  CString header, errors;
  int32_t code = 0;
  ASSERT_TRUE(stats.GetAnonAuthHdr(header, code, errors));
  CStringList lines;
  lines.Split(header.c_str());
  const std::string line = lines.GetAt(0).c_str();
  const std::string scheme = "Authorization: http://127.0.0.1:" + std::to_string(tls.Server().Port()) + "/stats/v1/hmac/v1";
  EXPECT_EQ(line.rfind(scheme + " ClientID=\"stats-client\", Signature=\"", 0), 0u) << line;
  EXPECT_NE(line.find("\", Created=\"2026-12-12T06:00:00Z\""), std::string::npos);
  EXPECT_EQ(line.find("AccountID"), std::string::npos);
  CHmac hmac;
  const size_t nonce = line.find("Nonce=\"") + 7;
  ASSERT_TRUE(hmac.Compute(CString("Stats-Key-3Lp8"),
                           CString(line.substr(nonce, line.find('"', nonce) - nonce) + "2026-12-12T06:00:00Z" + "stats-client"),
                           EVP_sha256()));
  EXPECT_NE(line.find(std::string("Signature=\"") + hmac.GetBase64().c_str() + "\""), std::string::npos);
}

TEST(ServerTime, ParsesTheServiceForm) {
  double dec12 = 0;
  ASSERT_TRUE(EncodeDate(2026, 12, 12, dec12));
  const struct {
    const char* text;
    double expected;
  } cases[] = {
      {"Sat, 12-Dec-2026 06:02:43 GMT", dec12 + EncodeTime(6, 2, 43, 0)},
      {"Sat, 12/Dec/2026 06.02.43 GMT", dec12 + EncodeTime(6, 2, 43, 0)},  // any separator but a blank
      {"Sat, 12-Dec-2026 00:00:00 GMT", dec12},                            // midnight is a time
      {"Sat, 12 Dec 2026 06:02:43 GMT", 0},                                // blanks in the date
      {"Sat, 12-Dek-2026 06:02:43 GMT", 0},
      {"Sat, 12-ecJ-2026 06:02:43 GMT", 0},
      {"Sat, 31-Feb-2026 06:02:43 GMT", 0},
      {"Sat, 12-Dec-2026 24:00:00 GMT", 0},
      {"Sat, 12-Dec-2026 06:60:00 GMT", 0},
      {"Sat, 12-Dec-2026 6:02:43 GMT", 0},
      {"Sat, 1x-Dec-2026 06:02:43 GMT", 0},
      {"12-Dec-2026 06:02:43 GMT", 0},
      {"Sat, 12-Dec-2026 06:02:43", 0},
      {"Sat,  GMT", 0},
      {"", 0},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(ParseServerTime(CString(c.text)), c.expected) << c.text;
}

TEST_F(SignFixture, BlanksInTheServerDateFailTheSignatureWith407) {
  timeHeader = "Sat, 12 Dec 2026 06:02:43 GMT";
  CString header, errors;
  int32_t code = 0;
  EXPECT_FALSE(client->GetCompAuthHdr(CString("a"), header, code, errors));
  EXPECT_EQ(code, 407);
  EXPECT_EQ(errors, "Cant get server time");
  EXPECT_FALSE(client->GetCompAuthHdr(CString("a"), header, code, errors));
  EXPECT_EQ(timeRequests.load(), 2);  // a failed synchronisation is tried again
  double t = 0;
  EXPECT_FALSE(client->GetServerTime(t, code));
  EXPECT_EQ(code, 200);
  EXPECT_EQ(t, 0.0);
}

TEST_F(SignFixture, OnlyAClockMoreThanFourMinutesOffIsCorrected) {
  skewSeconds = 200;
  EXPECT_EQ(Created(), "2026-12-12T06:00:00Z");
  EXPECT_EQ(CRPost::ServiceClockOffset(), 0.0);
  CRPost::ResetServiceClock();
  skewSeconds = 300;
  EXPECT_EQ(Created(), "2026-12-12T06:05:00Z");
  EXPECT_NEAR(CRPost::ServiceClockOffset() * 86400.0, 300.0, 1.0);
  CRPost::ResetServiceClock();
  skewSeconds = -300;
  EXPECT_EQ(Created(), "2026-12-12T05:55:00Z");
  // Within the hour the offset holds without asking; after it the clock is read again.
  skewSeconds = 0;
  env.now = env.now.load() + 3600 / 86400.0;
  EXPECT_EQ(Created(), "2026-12-12T06:55:00Z");
  EXPECT_EQ(timeRequests.load(), 3);
  env.now = env.now.load() + 2 / 86400.0;
  EXPECT_EQ(Created(), "2026-12-12T07:00:02Z");
  EXPECT_EQ(timeRequests.load(), 4);
}

TEST_F(SignFixture, AHundredThreadsSigningWithinAnHourCauseOneTimeRequest) {
  service_test::Gate start(100);
  std::atomic<int> signedOk{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 100; ++i)
    threads.emplace_back([&, i] {
      start.Arrive();
      CString header, errors;
      int32_t code = 0;
      if (client->GetCompAuthHdr(CString::Formatted("acct%d", i), header, code, errors)) signedOk.fetch_add(1);
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(signedOk.load(), 100);
  EXPECT_EQ(timeRequests.load(), 1);
}

TEST_F(SignFixture, WithoutSecretsOrRandomBytesNothingIsSigned) {
  CString header, errors;
  int32_t code = 0;
  env.randomOk = false;
  EXPECT_FALSE(client->GetCompAuthHdr(CString("a"), header, code, errors));
  EXPECT_EQ(code, -1);
  EXPECT_EQ(errors, "Error encoding signature RPost");
  env.randomOk = true;
  CRPost bare(nullptr);  // as the weather container makes it, for the time alone
  bare.SetEnv(&env);
  EXPECT_FALSE(bare.GetCompAuthHdr(CString("a"), header, code, errors));
  EXPECT_EQ(code, -2);
  EXPECT_EQ(errors, "Error generating authentication header RPost");
  double t = 0;
  EXPECT_TRUE(bare.GetServerTime(t, code));
  EXPECT_EQ(code, 200);
  EXPECT_EQ(bare.RefCount(), 1);
}

TEST(ServiceAddresses, HttpIsUsedWithHttpsAndCredentialsStayWithTheirOrigin) {
  EXPECT_EQ(ForceHttps(CString("http://stats.example/x")), "https://stats.example/x");
  EXPECT_EQ(ForceHttps(CString("HTTP://stats.example")), "https://stats.example");
  EXPECT_EQ(ForceHttps(CString("https://a")), "https://a");
  EXPECT_TRUE(SameOrigin(CString("https://A.example/v1/x?y"), CString("https://a.example:443/fl")));
  EXPECT_FALSE(SameOrigin(CString("https://a.example.evil/v1"), CString("https://a.example")));
  EXPECT_FALSE(SameOrigin(CString("https://a.example@evil.example/"), CString("https://a.example")));
  EXPECT_FALSE(SameOrigin(CString("http://a.example/"), CString("https://a.example")));
  EXPECT_FALSE(SameOrigin(CString("https://a.example:8443/"), CString("https://a.example")));
  EXPECT_FALSE(SameOrigin(CString("/relative"), CString("https://a.example")));
  service_test::ServiceConfigFile config("http://plain.example");
  const CServiceConfig c = CServiceConfig::Load();
  EXPECT_EQ(c.statistics, "https://plain.example/stats");
  EXPECT_EQ(c.account, "https://plain.example/acct");
  EXPECT_EQ(c.hashidsSalt, "Volantis-cloud-salt!");
  CRPost client(nullptr);
  EXPECT_EQ(client.GetBaseUrl(), "https://plain.example/rp");
  client.SetBaseUrl(CString("http://test.example"));
  EXPECT_EQ(client.GetBaseUrl(), "https://test.example");
}

// One table for both reply rules: codes x {no stream, JSON, HAL, HTML}.
TEST(ReplyErrors, ScoringAndCloudRules) {
  const std::string body =
      R"({"errors":["First problem","",7],"children":{"name":{"errors":["Name missing"]},"n":5,"x":{"errors":"no"}}})";
  const std::string joined = "First problem\r\nName missing";
  enum Kind { kNone, kJson, kHal, kHtml };
  const struct {
    int32_t code;
    Kind kind;
    std::string http, cloud;
  } cases[] = {
      {0, kNone, "General error", "General error"},
      {0, kJson, "Communication error", "Communication error"},
      {0, kHal, "Communication error", "Communication error"},
      {0, kHtml, "Communication error", "Communication error"},
      {204, kNone, "General error", "General error"},
      {204, kJson, "", ""},
      {204, kHal, "", ""},
      {204, kHtml, "", "Invalid server response, code = 204"},
      {401, kNone, "General error", "General error"},
      {401, kJson, "Authorization failed", joined},
      {401, kHal, "Authorization failed", joined},
      {401, kHtml, "Authorization failed", "Invalid server response, code = 401"},
      {403, kNone, "General error", "General error"},
      {403, kJson, "Unknown error", joined},
      {403, kHal, "Unknown error", joined},
      {403, kHtml, "Permission denied", "Permission denied"},
      {404, kNone, "General error", "General error"},
      {404, kJson, "Unknown error", joined},
      {404, kHal, "Unknown error", joined},
      {404, kHtml, "Requested item does not exist", "Requested item does not exist"},
      {500, kNone, "General error", "General error"},
      {500, kJson, "Unknown error", joined},
      {500, kHal, "Unknown error", joined},
      {500, kHtml, "Invalid server response, code = 500", "Invalid server response, code = 500"},
  };
  for (const auto& c : cases) {
    const char* type = c.kind == kJson ? "application/json; charset=utf-8"
                       : c.kind == kHal ? "application/hal+json"
                                        : "text/html";
    CStreamMemory* reply = c.kind == kNone ? nullptr : service_test::MemoryWith(c.kind == kHtml ? "<html/>" : body);
    CString http("old"), cloudText = CString::Null();
    ComposeHttpError(http, reply, c.code, CString(type));
    ComposeCloudError(cloudText, reply, c.code, CString(type));
    EXPECT_EQ(std::string(http.c_str()), c.http) << c.code << " kind " << c.kind;
    EXPECT_EQ(std::string(cloudText.c_str()), c.cloud) << c.code << " kind " << c.kind;
    EXPECT_FALSE(cloudText.IsNull());
    if (reply) reply->Release();
  }
}
