// What the logs keep of a sign-in, an upload and a signed request: never a
// password, client secret, signing key, token or signature.
#include <gtest/gtest.h>

#include "cloud_test_util.h"
#include "core/applog.h"
#include "core/web_request.h"
#include "log_folder.h"
#include "services/rpost.h"

using namespace cloud;
using namespace service_test;

TEST_F(CloudFixture, NoCredentialReachesAnyLog) {
  TestLogFolder log;
  CAppLog::SetLevel(4);
  TrafficLogFile traffic;
  Route("POST /acct/oauth2/token", [](const HttpRequest&) {
    return Json(200, R"({"access_token":"Tok-Secret-8Zy1","expires_in":3600})");
  });
  Route("POST /fl/v1/flights/upload", [](const HttpRequest&) {
    return Hal(201, R"({"id":"u","created_at":"2026-12-12T06:00:00Z","status":"done","flight_id":"F"})");
  });
  ASSERT_TRUE(SignIn());
  auto* flight = new CJFlight();
  CStreamMemory* file = MemoryWith("HPLTPILOT:A\r\n");
  int32_t code = 0;
  CString errors;
  EXPECT_TRUE(cloud->UploadFlight(flight, CString("a.igc"), file, nullptr, code, errors));
  file->Release();
  flight->Release();

  // A signed request of the scoring service on the same log.
  CRPost::ResetServiceClock();
  Route("GET /rp/v1/time", [](const HttpRequest&) {
    HttpResponse r = HttpResponse::Status(200, "{}");
    r.headers.push_back({"x-server-time", "Sat, 12-Dec-2026 06:00:00 GMT"});
    return r;
  });
  auto* client = new CRPost(secrets);
  client->SetEnv(&env);
  CString header;
  ASSERT_TRUE(client->GetCompAuthHdr(CString("acct"), header, code, errors));
  CStringList lines;
  lines.Split(header.c_str());
  const std::string line = lines.GetAt(0).c_str();
  const size_t sig = line.find("Signature=\"") + 11;
  const std::string signature = line.substr(sig, line.find('"', sig) - sig);
  {
    CRPostRequest* req = nullptr;
    ASSERT_TRUE(client->GetReq(req));
    auto* out = new CStreamMemory();
    CString type;
    req->Request.Get(CString(tls.Url("/rp/v1/contests")), header, out, nullptr, code, type, nullptr, 1);
    out->Release();
    CRPost::ReleaseReq(req);
  }
  client->Release();
  CRPost::ResetServiceClock();

  const std::string all = log.Read("rp2.log") + log.Read("clouddll.log") + traffic.Content();
  EXPECT_NE(all.find("CCloud::Login END user=pilot@example.org ret=1"), std::string::npos);
  EXPECT_NE(all.find("> POST /fl/v1/flights/upload"), std::string::npos);
  EXPECT_NE(all.find("> Authorization: ***"), std::string::npos);
  ASSERT_GT(signature.size(), 20u);
  for (const std::string& secret : {std::string("Pass-word-4Kx!"), std::string("Client-Secret-7Qw2"),
                                    std::string("Signing-Key-5Rt9"), std::string("Tok-Secret-8Zy1"), signature})
    EXPECT_EQ(all.find(secret), std::string::npos) << secret;
}

TEST(RequestLimits, MaskedTextsAndTheBodyLimit) {
  loopback::LoopbackHttpServer server;
  server.SetHandler([](const HttpRequest& r) {
    if (r.path == "/stream") {
      HttpResponse resp;
      resp.raw = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + std::string(5000, 'x');
      resp.closeAfter = true;
      return resp;
    }
    return HttpResponse::Status(200, "fine");
  });
  TestLogFolder log;
  TrafficLogFile traffic;
  CWebRequest web;
  web.AddLogMask(CString("k3y-in-path"));
  web.AddLogMask(CString(""));  // an empty text masks nothing
  auto* out = new CStreamMemory();
  int32_t status = 0;
  CString type;
  EXPECT_EQ(web.Get(CString(server.Url("/files/k3y-in-path/x?code=k3y-in-path")), CString("X-Id: k3y-in-path"), out,
                    nullptr, status, type, nullptr, 1),
            kWebOk);
  std::string text = traffic.Content();
  EXPECT_EQ(text.find("k3y-in-path"), std::string::npos);
  EXPECT_NE(text.find("GET /files/***/x?code=***"), std::string::npos);
  EXPECT_NE(text.find("> X-Id: ***"), std::string::npos);

  // A body without a length stops at the limit; the stream keeps no more.
  web.SetMaxBodySize(1000);
  EXPECT_EQ(web.Get(CString(server.Url("/stream")), CString(), out, nullptr, status, type, nullptr, 3), kWebFailed);
  EXPECT_TRUE(web.BodyOverLimit());
  EXPECT_LE(out->Size(), 1000);
  EXPECT_EQ(server.RequestCount(), 2u);  // not tried again
  EXPECT_NE(traffic.Content().find("* body over 1000 bytes"), std::string::npos);
  EXPECT_NE(log.Read("clouddll.log").find("body over 1000 bytes"), std::string::npos);
  web.SetMaxBodySize(0);
  EXPECT_EQ(web.GetMaxBodySize(), CWebRequest::kDefaultMaxBody);
  EXPECT_EQ(web.Get(CString(server.Url("/stream")), CString(), out, nullptr, status, type, nullptr, 1), kWebOk);
  EXPECT_FALSE(web.BodyOverLimit());
  EXPECT_EQ(out->Size(), 5000);
  out->Release();
}
