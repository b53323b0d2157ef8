#include <gtest/gtest.h>

#include <atomic>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include "core/containers.h"
#include "core/library.h"
#include "core/streams.h"
#include "core/threads.h"
#include "core/web_request.h"
#include "core/web_state.h"
#include "loopback_http_server.h"
#include "loopback_proxies.h"
#include "loopback_smtp_sink.h"
#include "test_pki.h"
#include "wait_until.h"

using namespace cloud;
using loopback::HttpRequest;
using loopback::HttpResponse;
using loopback::LoopbackHttpServer;

namespace {

std::string Text(CStreamBase* s) {
  void* p = nullptr;
  int32_t n = 0;
  CStreamBase* holder = GetStreamBuffer(s, &p, &n);
  std::string out(static_cast<const char*>(p), static_cast<size_t>(n));
  if (holder) holder->Release();
  return out;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A traffic log in a temporary file for the test's life.
class TrafficLog {
 public:
  TrafficLog() {
    FPath = (std::filesystem::temp_directory_path() / ("volantis_traffic_" + std::to_string(::getpid()) + ".log")).string();
    CWebState::SetLogFile(CString(FPath));
  }
  ~TrafficLog() {
    CWebState::SetLogFile(CString());
    std::filesystem::remove(FPath);
  }
  std::string Content() const {
    CWebState::FlushLog();
    return ReadFile(FPath);
  }
  const std::string& Path() const { return FPath; }

 private:
  std::string FPath;
};

class HttpTest : public ::testing::Test {
 protected:
  void SetUp() override { out = new CStreamMemory(); }
  void TearDown() override { out->Release(); }

  int32_t Get(const std::string& url, int32_t attempts = 3, const char* headers = "", CHashList* list = nullptr) {
    return request.Get(CString(url), CString(headers), out, list, status, contentType, nullptr, attempts);
  }

  LoopbackHttpServer server;
  CWebRequest request;
  CStreamMemory* out = nullptr;
  int32_t status = 0;
  CString contentType;
};

}  // namespace

TEST_F(HttpTest, RetryAndStatusTable) {
  struct Case {
    const char* name;
    bool isDelete;
    std::vector<int> answers;
    int32_t attempts;
    int32_t result;
    int32_t status;
    size_t requests;
  } cases[] = {
      {"503 503 200 in 3", false, {503, 503, 200}, 3, kWebOk, 200, 3},
      {"503 503 200 in 2", false, {503, 503, 200}, 2, kWebFailed, 503, 2},
      {"404 ends at once", false, {404, 200}, 3, kWebFailed, 404, 1},
      {"0 attempts send one", false, {200}, 0, kWebOk, 200, 1},
      {"-5 attempts send one", false, {503, 200}, -5, kWebFailed, 503, 1},
      {"500 502 504 all retried", false, {500, 502, 504}, 3, kWebFailed, 504, 3},
      {"501 not retried", false, {501, 200}, 3, kWebFailed, 501, 1},
      {"505 not retried", false, {505, 200}, 3, kWebFailed, 505, 1},
      {"511 not retried", false, {511, 200}, 3, kWebFailed, 511, 1},
      {"510 and 512 retried", false, {510, 512, 201}, 3, kWebOk, 201, 3},
      {"delete 500 then 404 succeeds", true, {500, 404}, 3, kWebOk, 404, 2},
      {"delete first 404 fails", true, {404, 200}, 3, kWebFailed, 404, 1},
      {"delete 503 x3 fails", true, {503, 503, 503, 200}, 3, kWebFailed, 503, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackHttpServer s;
    s.Script(c.answers);
    CWebRequest r;
    int32_t result = 0;
    if (c.isDelete) {
      result = r.Delete(CString(s.Url("/item/7")), CString(), out, status, contentType);
    } else {
      result = r.Get(CString(s.Url("/data")), CString(), out, nullptr, status, contentType, nullptr, c.attempts);
    }
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(status, c.status);
    ASSERT_EQ(s.RequestCount(), c.requests);
    for (const HttpRequest& req : s.Requests()) EXPECT_EQ(req.method, c.isDelete ? "DELETE" : "GET");
    EXPECT_EQ(s.Connections(), 1);  // retries reuse the connection
    // The body of the last answer, rewound to its start.
    EXPECT_EQ(out->Position(), 0);
    EXPECT_EQ(Text(out), "status " + std::to_string(c.status));
  }
}

TEST_F(HttpTest, TransferErrorIsRetriedOnAFreshConnection) {
  std::atomic<int> calls = 0;  // each connection is served on its own thread
  server.SetHandler([&calls](const HttpRequest&) {
    HttpResponse r = HttpResponse::Status(200, "second");
    r.noAnswer = ++calls == 1;
    return r;
  });
  EXPECT_EQ(Get(server.Url("/x")), kWebOk);
  EXPECT_EQ(Text(out), "second");
  EXPECT_EQ(server.RequestCount(), 2u);
  EXPECT_EQ(server.Connections(), 2);
}

TEST_F(HttpTest, MissingOutputMethodOrUrlGiveTheirCodes) {
  CStringList one, two;
  one.Add(CString("a"));
  auto* delegate = new CDelegate(static_cast<CDelegate::PlainFn>(nullptr));
  delegate->AddRef();  // one for us; the request takes over the other
  EXPECT_EQ(request.Get(CString(server.Url()), CString(), nullptr, nullptr, status, contentType, delegate), kWebNoOutput);
  EXPECT_EQ(delegate->RefCount(), 1);
  delegate->Release();
  EXPECT_EQ(status, -1);
  EXPECT_EQ(request.Delete(CString(server.Url()), CString(), nullptr, status, contentType), kWebNoOutput);
  EXPECT_EQ(request.PostJson(CString(server.Url()), 7, CString(), nullptr, out, status, contentType, nullptr, false),
            kWebNoMethod);
  EXPECT_EQ(request.PostJson(CString(server.Url()), 1, CString(), nullptr, nullptr, status, contentType, nullptr, false),
            kWebNoOutput);
  EXPECT_EQ(request.PostJson(CString(), 1, CString(), nullptr, out, status, contentType, nullptr, false), kWebNoMethod);
  EXPECT_EQ(request.PostForm(CString(server.Url()), CString(), one, two, out, status, contentType, nullptr, false, false,
                             false),
            kWebNoOutput);
  EXPECT_EQ(request.PostForm(CString(), CString(), one, one, out, status, contentType, nullptr, false, false, false),
            kWebNoMethod);
  EXPECT_EQ(server.RequestCount(), 0u);
}

TEST_F(HttpTest, ServerSeesTheExactUserAgent) {
  const std::string stamp = CWebRequest::BuildUserAgent(CString()).c_str();
  ASSERT_TRUE(std::regex_match(stamp, std::regex(R"(Volantis/\d{8} \(Linux\))"))) << stamp;
  const std::string prefix = stamp.substr(0, stamp.find(' '));
  const struct {
    const char* text;
    std::string expected;
  } cases[] = {
      {"", prefix + " (Linux)"},
      {"(X11; Linux x86_64) extra", prefix + " (X11; Linux x86_64) extra"},
      {"Planner 10.76", prefix + " (Planner 10.76)"},
  };
  for (const auto& c : cases) {
    request.SetUserAgent(CString(c.text));
    ASSERT_EQ(Get(server.Url("/ua")), kWebOk);
    EXPECT_EQ(server.Requests().back().Header("User-Agent"), c.expected);
  }
}

TEST_F(HttpTest, HeaderTextBecomesRequestLines) {
  ASSERT_EQ(Get(server.Url("/h"), 3, "Accept: a;b,X-Y: z,\"X-Q: 1,2\",,X-Last: 9"), kWebOk);
  const HttpRequest req = server.Requests().back();
  EXPECT_EQ(req.Header("Accept"), "a,b");
  EXPECT_EQ(req.Header("X-Y"), "z");
  EXPECT_EQ(req.Header("X-Q"), "1,2");
  EXPECT_EQ(req.Header("X-Last"), "9");  // the empty item did not end the header block
}

TEST_F(HttpTest, ResponseHeadersContinuationAndContentType) {
  server.SetHandler([](const HttpRequest&) {
    HttpResponse r;
    r.raw =
        "HTTP/1.1 200 OK\r\nContent-Type: Text/HTML; Charset=UTF-8\r\nX-A: 1\r\n 2\r\nX-B:\tspaced \r\n"
        "Content-Length: 2\r\n\r\nok";
    return r;
  });
  auto* list = new CHashList();
  ASSERT_EQ(Get(server.Url("/r"), 3, "", list), kWebOk);
  EXPECT_EQ(contentType, "text/html; charset=utf-8");
  EXPECT_EQ(list->GetKey(0), "");
  EXPECT_EQ(list->GetValueAt(0), "HTTP/1.1 200 OK");
  EXPECT_EQ(list->GetValue(CString("X-A")), "12");
  EXPECT_EQ(list->GetValue(CString("x-b")), "spaced");
  EXPECT_EQ(list->GetValue(CString("Content-Length")), "2");
  list->Release();
}

TEST_F(HttpTest, RetriedRequestKeepsOnlyTheFinalHeaders) {
  int calls = 0;
  server.SetHandler([&calls](const HttpRequest&) {
    HttpResponse r = HttpResponse::Status(++calls == 1 ? 503 : 200, "x");
    r.headers.emplace_back("X-Attempt", std::to_string(calls));
    return r;
  });
  auto* list = new CHashList();
  list->Add(CString("kept"), CString("by caller"));
  ASSERT_EQ(Get(server.Url("/r"), 3, "", list), kWebOk);
  EXPECT_EQ(list->GetValue(CString("X-Attempt")), "2");
  EXPECT_EQ(list->GetValue(CString("kept")), "by caller");
  int statusLines = 0;
  for (int32_t i = 0; i < list->GetSize(); ++i) statusLines += list->GetKey(i).IsEmpty();
  EXPECT_EQ(statusLines, 1);
  list->Release();
}

TEST_F(HttpTest, FollowsRedirectsOnGet) {
  server.SetHandler([this](const HttpRequest& req) {
    if (req.path == "/old") {
      HttpResponse r = HttpResponse::Status(302);
      r.headers.emplace_back("Location", server.Url("/new"));
      return r;
    }
    return HttpResponse::Status(200, "moved here");
  });
  ASSERT_EQ(Get(server.Url("/old")), kWebOk);
  EXPECT_EQ(Text(out), "moved here");
}

TEST_F(HttpTest, RedirectsStopAtTheLimitWithTheirOwnErrorAndNoRetry) {
  TrafficLog traffic;
  // "/loop" sends the client back to itself; past 100 requests it gives in,
  // so that a client without a limit ends too (and the test fails).
  std::atomic<int> loops{0};
  server.SetHandler([&](const HttpRequest& req) {
    if (req.path == "/loop" && ++loops <= 100) {
      HttpResponse r = HttpResponse::Status(302);
      r.headers.emplace_back("Location", server.Url("/loop"));
      return r;
    }
    // "/chain/<n>" redirects n more times.
    if (req.path.rfind("/chain/", 0) == 0) {
      const int n = std::stoi(req.path.substr(7));
      if (n > 0) {
        HttpResponse r = HttpResponse::Status(302);
        r.headers.emplace_back("Location", server.Url("/chain/" + std::to_string(n - 1)));
        return r;
      }
    }
    return HttpResponse::Status(200, "arrived");
  });
  EXPECT_EQ(Get(server.Url("/loop"), 3), kWebFailed);
  EXPECT_EQ(loops.load(), CWebRequest::kMaxRedirects + 1);  // one attempt: the first request and ten redirects
  EXPECT_STREQ(request.LastTransferError().c_str(), "too many redirects");
  EXPECT_NE(traffic.Content().find("* too many redirects"), std::string::npos);

  ASSERT_EQ(Get(server.Url("/chain/" + std::to_string(CWebRequest::kMaxRedirects))), kWebOk);
  EXPECT_EQ(Text(out), "arrived");
  EXPECT_TRUE(request.LastTransferError().IsEmpty());
}

TEST_F(HttpTest, AFoldedFirstHeaderLineAfterAnEarlierReplyReadsNoFreedHeader) {
  // One request object: the first reply leaves stored headers behind; the
  // second begins its headers with a folded line, which has nothing to
  // continue (under ASan, reusing the handle read the freed earlier header).
  int served = 0;
  server.SetHandler([&served](const HttpRequest&) {
    HttpResponse r = HttpResponse::Status(200, "plain");
    if (++served == 2) r.raw = "HTTP/1.1 200 OK\r\n Folded: onto nothing\r\nContent-Length: 4\r\n\r\nbody";
    else r.headers.emplace_back("X-Earlier-Header", "a value long enough to be its own block");
    return r;
  });
  ASSERT_EQ(Get(server.Url("/a"), 1), kWebOk);
  EXPECT_EQ(Get(server.Url("/b"), 1), kWebFailed);
  EXPECT_FALSE(request.LastTransferError().IsEmpty());
  ASSERT_EQ(Get(server.Url("/c"), 1), kWebOk);
  EXPECT_EQ(Text(out), "plain");
}

TEST_F(HttpTest, RequestsOfOneObjectShareTheirConnection) {
  for (const char* path : {"/a", "/b", "/c"}) ASSERT_EQ(Get(server.Url(path)), kWebOk);
  EXPECT_EQ(server.Connections(), 1);
}

TEST_F(HttpTest, FormsCarryTextAndFileParts) {
  auto* file = new CStreamMemory();
  const std::string csv = "a;b\n1;2\n";
  file->Write(csv.data(), static_cast<int32_t>(csv.size()), nullptr);  // position at the end: rewound for sending
  CWebUpload upload{CString("text/csv"), file};
  CStringList names, values;
  names.Add(CString("note"));
  values.Add(CString("hello"));
  names.Add(CString("data"));
  values.Add(CString("f.csv"), &upload);
  ASSERT_EQ(request.PostForm(CString(server.Url("/form")), CString("X-T: 1"), names, values, out, status, contentType,
                             nullptr, false, false, false),
            kWebOk);
  HttpRequest req = server.Requests().back();
  EXPECT_EQ(req.method, "POST");
  EXPECT_EQ(req.Header("X-T"), "1");
  EXPECT_NE(req.Header("Content-Type").find("multipart/form-data"), std::string::npos);
  EXPECT_NE(req.body.find("name=\"note\"\r\n\r\nhello\r\n"), std::string::npos);
  EXPECT_NE(req.body.find("name=\"data\"; filename=\"f.csv\"\r\nContent-Type: text/csv\r\n\r\n" + csv),
            std::string::npos);

  // Post: one part "file" with an empty file name and the whole stream.
  ASSERT_EQ(request.Post(CString(server.Url("/post")), CString(), file, out, status, contentType), kWebOk);
  req = server.Requests().back();
  EXPECT_NE(req.body.find("name=\"file\"; filename=\"\"\r\n\r\n" + csv), std::string::npos) << req.body;
  file->Release();
}

TEST_F(HttpTest, JsonBodyWithMethod) {
  auto* body = new CStreamMemory();
  const std::string json = R"({"a":1})";
  body->Write(json.data(), static_cast<int32_t>(json.size()), nullptr);
  server.SetHandler([](const HttpRequest& req) {
    HttpResponse r = HttpResponse::Status(201, "{}");
    r.headers.emplace_back("Content-Type", "Application/JSON");
    return r;
  });
  ASSERT_EQ(request.PostJson(CString(server.Url("/j")), kMethodPut, CString("X-K: v"), body, out, status, contentType,
                             nullptr, false),
            kWebOk);
  EXPECT_EQ(status, 201);
  EXPECT_EQ(contentType, "application/json");
  HttpRequest req = server.Requests().back();
  EXPECT_EQ(req.method, "PUT");
  EXPECT_EQ(req.body, json);
  EXPECT_EQ(req.Header("Content-type"), "application/json");
  EXPECT_EQ(req.Header("X-K"), "v");
  // An earlier body never leaks into a later request on the same handle.
  ASSERT_EQ(request.Delete(CString(server.Url("/j")), CString(), out, status, contentType), kWebOk);
  req = server.Requests().back();
  EXPECT_EQ(req.method, "DELETE");
  EXPECT_TRUE(req.body.empty());
  EXPECT_FALSE(req.HasHeader("Content-Length") && req.Header("Content-Length") != "0");
  body->Release();
}

TEST_F(HttpTest, EmptyExpectHeaderTable) {
  // Bodies above 1 MB make libcurl ask "Expect: 100-continue" unless told not to.
  loopback::LoopbackHttpProxy proxy;
  auto* big = new CStreamMemory();
  big->SetSize(2 << 20);
  CWebUpload upload{CString("application/octet-stream"), big};
  CStringList names, values;
  names.Add(CString("blob"));
  values.Add(CString("b.bin"), &upload);
  const struct {
    const char* name;
    bool viaProxy;
    bool suppress;
    bool expectSent;
  } cases[] = {
      {"direct", false, false, true},
      {"direct, suppressed", false, true, false},
      {"plain HTTP through a proxy", true, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CWebRequest r;
    if (c.viaProxy) r.SetProxyData(CString("HTTP"), CString("127.0.0.1"), proxy.Port(), CString(), CString());
    ASSERT_EQ(r.PostForm(CString(server.Url("/up")), CString(), names, values, out, status, contentType, nullptr,
                         c.suppress, false, false),
              kWebOk);
    const HttpRequest req = server.Requests().back();
    EXPECT_EQ(req.HasHeader("Expect"), c.expectSent);
    EXPECT_GE(req.body.size(), size_t{2} << 20);
  }
  big->Release();
}

TEST_F(HttpTest, HttpAndSocks5ProxiesCarryAGet) {
  loopback::LoopbackHttpProxy http;
  loopback::LoopbackSocks5Proxy socks;
  server.SetHandler([](const HttpRequest&) { return HttpResponse::Status(200, "via proxy"); });
  {
    CWebRequest r;
    r.SetProxyData(CString(""), CString("127.0.0.1"), http.Port(), CString(), CString());
    ASSERT_EQ(r.Get(CString(server.Url("/p1")), CString(), out, nullptr, status, contentType), kWebOk);
    EXPECT_EQ(Text(out), "via proxy");
    ASSERT_EQ(http.RequestLines().size(), 1u);
    EXPECT_EQ(http.RequestLines()[0], "GET " + server.Url("/p1") + " HTTP/1.1");
  }
  {
    CWebRequest r;
    r.SetProxyData(CString("socks5"), CString("127.0.0.1"), socks.Port(), CString(), CString());
    ASSERT_EQ(r.Get(CString(server.Url("/p2")), CString(), out, nullptr, status, contentType), kWebOk);
    EXPECT_EQ(Text(out), "via proxy");
    ASSERT_EQ(socks.Targets().size(), 1u);
    EXPECT_EQ(socks.Targets()[0], "127.0.0.1:" + std::to_string(server.Port()));
  }
  EXPECT_EQ(server.Requests().back().path, "/p2");
}

namespace {

class ProgressProbe : public CNBase {
 public:
  void OnProgress(intptr_t sender, intptr_t argsPtr) {
    auto* args = reinterpret_cast<CProgressEventArgs*>(argsPtr);
    ++calls;
    lastSender = sender;
    maxDone = std::max(maxDone, args->FDone);
    maxTotal = std::max(maxTotal, args->FTotal);
    if (cancelAfter > 0 && args->FDone >= cancelAfter) args->FCancel = 1;
  }
  int calls = 0;
  intptr_t lastSender = 0;
  int64_t maxDone = 0, maxTotal = 0, cancelAfter = 0;
};

}  // namespace

TEST_F(HttpTest, ProgressReportsAndCancelStopsWithoutRetry) {
  server.SetHandler([](const HttpRequest&) {
    HttpResponse r;
    r.generatedBytes = 4 << 20;
    return r;
  });
  auto* probe = new ProgressProbe();
  ASSERT_EQ(request.Get(CString(server.Url("/big")), CString(), out, nullptr, status, contentType,
                        CDelegate::Bind<ProgressProbe, &ProgressProbe::OnProgress>(probe)),
            kWebOk);
  EXPECT_GT(probe->calls, 0);
  EXPECT_EQ(probe->lastSender, reinterpret_cast<intptr_t>(&request));
  EXPECT_EQ(probe->maxDone, 4 << 20);
  EXPECT_EQ(probe->maxTotal, 4 << 20);
  EXPECT_EQ(probe->RefCount(), 1);  // the delegate was released

  probe->cancelAfter = 1;
  const size_t before = server.RequestCount();
  EXPECT_EQ(request.Get(CString(server.Url("/big")), CString(), out, nullptr, status, contentType,
                        CDelegate::Bind<ProgressProbe, &ProgressProbe::OnProgress>(probe), 3),
            kWebFailed);
  EXPECT_EQ(server.RequestCount(), before + 1);
  probe->Release();
}

TEST_F(HttpTest, EscapeEncodesReservedCharacters) {
  EXPECT_EQ(request.Escape(CString("a b&c/ä")), "a%20b%26c%2F%C3%A4");
  EXPECT_EQ(request.Escape(CString()), "");
}

TEST(WebState, SettingsAndUrlTable) {
  CWebState::ClearURLs();
  CWebState::AddURL(CString("RIDGEPOST_API"), CString("http://127.0.0.1:1/a"));
  CWebState::AddURL(CString("ridgepost_api"), CString("http://127.0.0.1:1/b"));  // same key, any case
  CWebState::AddURL(CString("ANON"), CString("http://127.0.0.1:1/c"));
  EXPECT_EQ(CWebState::GetURL(CString("RIDGEPOST_API")), "http://127.0.0.1:1/b");
  EXPECT_EQ(CWebState::GetURL(CString("Anon")), "http://127.0.0.1:1/c");
  EXPECT_EQ(CWebState::GetURL(CString("missing")), "");
  CWebState::ClearURLs();
  EXPECT_EQ(CWebState::GetURL(CString("ANON")), "");

  EXPECT_EQ(CWebState::GetTimeout(), 60);
  EXPECT_EQ(CWebState::GetConnectionTimeout(), 5);
  const struct {
    int32_t current, mask;
    bool can;
  } cases[] = {{3, 0, false}, {0, 0, false}, {1, 2, false}, {3, 2, true}, {-1, 1, true}};
  for (const auto& c : cases) {
    CWebState::SetCurrentConnection(c.current);
    EXPECT_EQ(CWebState::CanDownload(c.mask), c.can) << c.current << " " << c.mask;
  }
  CWebState::SetCurrentConnection(0);
}

TEST(WebState, TimeoutOfTheRequestEndsAStalledTransfer) {
  LoopbackHttpServer server;
  server.SetHandler([](const HttpRequest&) {
    HttpResponse r = HttpResponse::Status(200, "late");
    r.delayMs = 3000;
    return r;
  });
  CWebRequest r;
  r.SetTimeout(1);
  auto* out = new CStreamMemory();
  int32_t status = 0;
  CString type;
  // Without the limit the late answer would arrive and succeed.
  EXPECT_EQ(r.Get(CString(server.Url()), CString(), out, nullptr, status, type, nullptr, 1), kWebFailed);
  EXPECT_EQ(status, -1);
  out->Release();
}

TEST(TrafficLog, RedactionTable) {
  const struct {
    const char* line;
    const char* expected;
  } cases[] = {
      {"Authorization: Bearer abc.def", "Authorization: ***"},
      {"proxy-authorization: Basic Zm9vOmJhcg==", "proxy-authorization: ***"},
      {"Cookie: sid=1; theme=dark", "Cookie: ***"},
      {"Set-Cookie: sid=1; HttpOnly", "Set-Cookie: ***"},
      {"X-Signature: 0a1b2c", "X-Signature: ***"},
      {"X-Auth-Token: t", "X-Auth-Token: ***"},
      {"Accept: */*", "Accept: */*"},
      {"GET /api?user=bob&access_token=xyz&n=1 HTTP/1.1", "GET /api?user=bob&access_token=***&n=1 HTTP/1.1"},
      {"GET /s?sig=abc HTTP/1.1", "GET /s?sig=*** HTTP/1.1"},
      {"Connected to http://bob:hunter2@127.0.0.1/x", "Connected to http://bob:***@127.0.0.1/x"},
      {"Host: 127.0.0.1:8080", "Host: 127.0.0.1:8080"},
  };
  for (const auto& c : cases) EXPECT_EQ(CWebRequest::RedactLogLine(CString(c.line)), c.expected) << c.line;
}

TEST(TrafficLog, CarriesTrafficButNoCredentials) {
  TrafficLog log;
  LoopbackHttpServer server;
  server.SetHandler([](const HttpRequest&) {
    HttpResponse r = HttpResponse::Status(200, "ok");
    r.headers.emplace_back("Set-Cookie", "sess=SETC789; Path=/");
    return r;
  });
  CWebRequest r;
  auto* out = new CStreamMemory();
  int32_t status = 0;
  CString type;
  ASSERT_EQ(r.Get(CString(server.Url("/private?access_token=TOK456&page=2")),
                  CString("Authorization: Bearer SECRET123,Cookie: sid=COOKIE9,X-Plain: visible"), out, nullptr,
                  status, type),
            kWebOk);
  EXPECT_EQ(server.Requests().back().Header("Authorization"), "Bearer SECRET123");  // sent, just not logged
  const std::string text = log.Content();
  EXPECT_NE(text.find("> GET /private?access_token=***&page=2 HTTP/1.1"), std::string::npos) << text;
  EXPECT_NE(text.find("> Authorization: ***"), std::string::npos);
  EXPECT_NE(text.find("> X-Plain: visible"), std::string::npos);
  EXPECT_NE(text.find("< Set-Cookie: ***"), std::string::npos);
  for (const char* secret : {"SECRET123", "COOKIE9", "TOK456", "SETC789"}) EXPECT_EQ(text.find(secret), std::string::npos) << secret;
  out->Release();
}

TEST(TrafficLog, ReopeningAfterAMoveStartsANewFileAndNeverSwitchesTheLogOn) {
  LoopbackHttpServer server;
  CWebRequest r;
  auto* out = new CStreamMemory();
  int32_t status = 0;
  CString type;
  const auto get = [&](const char* path) {
    ASSERT_EQ(r.Get(CString(server.Url(path)), CString(), out, nullptr, status, type), kWebOk);
  };
  {
    TrafficLog log;
    get("/before");
    const std::string moved = log.Path() + ".1";
    CWebState::FlushLog();
    std::filesystem::rename(log.Path(), moved);
    CWebState::ReopenLog();
    EXPECT_TRUE(CWebState::IsLogging());
    get("/after");
    const std::string fresh = log.Content();
    const std::string old = ReadFile(moved);
    EXPECT_NE(old.find("> GET /before "), std::string::npos) << old;
    EXPECT_EQ(old.find("/after"), std::string::npos);
    EXPECT_NE(fresh.find("> GET /after "), std::string::npos) << fresh;
    EXPECT_EQ(fresh.find("/before"), std::string::npos);
    std::filesystem::remove(moved);
  }
  // Off stays off.
  ASSERT_FALSE(CWebState::IsLogging());
  CWebState::ReopenLog();
  CWebState::FlushLog();
  EXPECT_FALSE(CWebState::IsLogging());
  out->Release();
}

// ---- TLS ----

class TlsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ca = new loopback::Identity(loopback::MakeIdentity("Volantis Test CA", nullptr, nullptr, true));
  }
  static void TearDownTestSuite() {
    delete ca;
    ca = nullptr;
  }
  void SetUp() override { out = new CStreamMemory(); }
  void TearDown() override {
    out->Release();
    CWebState::ClearTrustedCertificates();
    CWebState::CheckSSL(true);
  }
  int32_t Get(CWebRequest& r, const std::string& url) {
    return r.Get(CString(url), CString(), out, nullptr, status, contentType, nullptr, 1);
  }

  static loopback::Identity* ca;
  CStreamMemory* out = nullptr;
  int32_t status = 0;
  CString contentType;
};

loopback::Identity* TlsTest::ca = nullptr;

TEST_F(TlsTest, BuiltInStoreInflatesAndTakesAddedCertificates) {
  const int32_t builtIn = CWebRequest::CountTrustedCertificates();
  EXPECT_GT(builtIn, 100);  // the public root bundle
  CWebState::AddTrustedCertificates(CString(ca->CertPem()));
  EXPECT_EQ(CWebRequest::CountTrustedCertificates(), builtIn + 1);
}

TEST_F(TlsTest, SelfSignedServerPassesOnlyWithCheckingOff) {
  const loopback::Identity self = loopback::MakeIdentity("127.0.0.1", "IP:127.0.0.1", nullptr, false);
  auto tls = self.Acceptor();
  LoopbackHttpServer server(tls.get());
  {
    CWebRequest r;
    EXPECT_EQ(Get(r, server.Url("/s")), kWebFailed);
    EXPECT_EQ(status, -1);
  }
  {
    CWebRequest r;
    r.SetCheckSSL(false);
    EXPECT_EQ(Get(r, server.Url("/s")), kWebOk);
  }
  {
    CWebRequest r;  // request's switch on, global switch off
    CWebState::CheckSSL(false);
    EXPECT_EQ(Get(r, server.Url("/s")), kWebOk);
    CWebState::CheckSSL(true);
    CWebRequest again;
    EXPECT_EQ(Get(again, server.Url("/s")), kWebFailed);
  }
  EXPECT_EQ(server.RequestCount(), 2u);
}

TEST_F(TlsTest, ServerOfTheTestCaPassesOnceTheCaIsAdded) {
  const loopback::Identity leaf = loopback::MakeIdentity("127.0.0.1", "IP:127.0.0.1,DNS:localhost", ca, false);
  auto tls = leaf.Acceptor();
  LoopbackHttpServer server(tls.get());
  {
    CWebRequest r;
    EXPECT_EQ(Get(r, server.Url("/c")), kWebFailed);
  }
  CWebState::AddTrustedCertificates(CString(ca->CertPem()));
  {
    CWebRequest r;
    EXPECT_EQ(Get(r, server.Url("/c")), kWebOk);
    EXPECT_EQ(Text(out), "ok");
  }
}

TEST_F(TlsTest, PeerThatDropsAnUploadFailsTheRequestNotTheProcess) {
  // Writing into a reset TLS connection raises SIGPIPE unless the library
  // keeps it off its thread.
  const loopback::Identity self = loopback::MakeIdentity("127.0.0.1", "IP:127.0.0.1", nullptr, false);
  auto tls = self.Acceptor();
  LoopbackHttpServer server(tls.get());
  server.SetDropBeforeBody(true);
  auto* big = new CStreamMemory();
  big->SetSize(8 << 20);
  CWebUpload upload{CString("application/octet-stream"), big};
  CStringList names, values;
  names.Add(CString("blob"));
  values.Add(CString("b.bin"), &upload);
  CWebRequest r;
  r.SetCheckSSL(false);
  EXPECT_EQ(r.PostForm(CString(server.Url("/up")), CString(), names, values, out, status, contentType, nullptr, true,
                       false, false),
            kWebFailed);
  sigset_t pending;
  sigemptyset(&pending);
  sigpending(&pending);
  EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);  // none left behind either
  big->Release();
}

TEST_F(TlsTest, CertificateDumpReachesTheTrafficLog) {
  // Signed by the trusted CA but for another host name: the handshake gives
  // the chain, then the name check fails the transfer.
  const loopback::Identity leaf = loopback::MakeIdentity("wrong.invalid", "DNS:wrong.invalid", ca, false);
  auto tls = leaf.Acceptor();
  LoopbackHttpServer server(tls.get());
  CWebState::AddTrustedCertificates(CString(ca->CertPem()));
  TrafficLog log;
  CStringList names, values;
  names.Add(CString("grant_type"));
  values.Add(CString("password"));
  CWebRequest r;
  EXPECT_EQ(r.PostForm(CString(server.Url("/token")), CString("Authorization: Basic dXNlcjpwYXNz"), names, values,
                       out, status, contentType, nullptr, true, true, false),
            kWebFailed);
  const std::string text = log.Content();
  EXPECT_NE(text.find("--------------------- CERTDUMP ---------------------\nRequest failed for " +
                      server.Url("/token") + "\nDumping 2 certs:"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("wrong.invalid"), std::string::npos);
  EXPECT_NE(text.find("------------------ END OF CERTDUMP -----------------\n\n\n"), std::string::npos);
  EXPECT_EQ(text.find("dXNlcjpwYXNz"), std::string::npos);
}

TEST_F(TlsTest, NoAuthorizationValueInTheLogOverTls) {
  const loopback::Identity leaf = loopback::MakeIdentity("127.0.0.1", "IP:127.0.0.1", ca, false);
  auto tls = leaf.Acceptor();
  LoopbackHttpServer server(tls.get());
  CWebState::AddTrustedCertificates(CString(ca->CertPem()));
  TrafficLog log;
  CWebRequest r;
  ASSERT_EQ(r.Get(CString(server.Url("/me")), CString("Authorization: Bearer TLSSECRET42"), out, nullptr, status,
                  contentType),
            kWebOk);
  const std::string text = log.Content();
  EXPECT_NE(text.find("> Authorization: ***"), std::string::npos) << text;
  EXPECT_EQ(text.find("TLSSECRET42"), std::string::npos);
}

// ---- mail ----

TEST(Mail, ReachesEveryRecipient) {
  loopback::LoopbackSmtpSink sink;
  const std::string message = "Subject: Report\r\n\r\nline one\r\nline two\r\n";
  ASSERT_EQ(CWebRequest::SendMail(CString(sink.Url()), false, CString(), CString(), CString("pilot@club.test"),
                                  CString("ops@club.test; board@club.test;crew@club.test"), CString(message)),
            kWebOk);
  const auto messages = sink.Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].from, "<pilot@club.test>");
  EXPECT_EQ(messages[0].recipients,
            (std::vector<std::string>{"<ops@club.test>", "<board@club.test>", "<crew@club.test>"}));
  EXPECT_NE(messages[0].data.find("line one\r\nline two"), std::string::npos);
  EXPECT_TRUE(messages[0].authMechanism.empty());
}

TEST(Mail, EmptyRecipientsGiveMinusThree) {
  for (const char* to : {"", ";", " ; ;"})
    EXPECT_EQ(CWebRequest::SendMail(CString("smtp://127.0.0.1:1"), false, CString(), CString(), CString("a@b.test"),
                                    CString(to), CString("x")),
              kWebNoMethod)
        << to;
}

TEST(Mail, AuthExchangeIsMaskedInTheLog) {
  loopback::LoopbackSmtpSink sink;
  TrafficLog log;
  ASSERT_EQ(CWebRequest::SendMail(CString(sink.Url()), false, CString("pilot"), CString("Hunter2Secret"),
                                  CString("pilot@club.test"), CString("ops@club.test"), CString("Subject: x\r\n\r\nhi\r\n")),
            kWebOk);
  const auto messages = sink.Messages();
  ASSERT_EQ(messages.size(), 1u);
  ASSERT_FALSE(messages[0].authMechanism.empty());  // the sink offers no TLS: plain AUTH is allowed
  const std::string text = log.Content();
  EXPECT_NE(text.find("> AUTH " + messages[0].authMechanism), std::string::npos) << text;
  EXPECT_NE(text.find("***"), std::string::npos);
  EXPECT_EQ(text.find("Hunter2Secret"), std::string::npos);
  for (const std::string& line : messages[0].authLines) EXPECT_EQ(text.find(line), std::string::npos) << line;
}

TEST(Mail, RequiredTlsFailsWhenTheServerHasNone) {
  loopback::LoopbackSmtpSink sink;
  EXPECT_EQ(CWebRequest::SendMail(CString(sink.Url()), true, CString("u"), CString("p"), CString("a@b.test"),
                                  CString("c@d.test"), CString("x\r\n")),
            kWebFailed);
  EXPECT_TRUE(sink.Messages().empty());
}

// ---- library load and unload ----

TEST(LibraryLife, UnloadClosesTheTrafficLog) {
  const std::string path =
      (std::filesystem::temp_directory_path() / ("volantis_unload_" + std::to_string(::getpid()) + ".log")).string();
  CWebState::SetLogFile(CString(path));
  ASSERT_TRUE(CWebState::IsLogging());
  LoopbackHttpServer server;
  auto* out = new CStreamMemory();
  int32_t status = 0;
  CString type;
  {
    CWebRequest r;  // gone before the unload, as at process end
    ASSERT_EQ(r.Get(CString(server.Url("/u")), CString(), out, nullptr, status, type), kWebOk);
  }
  EXPECT_TRUE(LibraryUnload());
  EXPECT_FALSE(CWebState::IsLogging());
  EXPECT_NE(ReadFile(path).find("> GET /u HTTP/1.1"), std::string::npos);  // flushed by closing
  EXPECT_FALSE(LibraryUnload());  // nothing left to tear down
  LibraryLoad();
  CWebRequest again;
  EXPECT_EQ(again.Get(CString(server.Url("/again")), CString(), out, nullptr, status, type), kWebOk);
  std::filesystem::remove(path);
  out->Release();
}

TEST(LibraryLife, UnloadJoinsWorkerThreadsAndSparesRunningTransfers) {
  auto* worker = new CThrd("unload-worker");
  worker->Start();
  LoopbackHttpServer server;
  server.SetHandler([](const HttpRequest&) {
    HttpResponse r = HttpResponse::Status(200, "slow");
    r.delayMs = 700;
    return r;
  });
  auto transfer = std::async(std::launch::async, [&server] {
    CWebRequest r;
    auto* out = new CStreamMemory();
    int32_t status = 0;
    CString type;
    const int32_t result = r.Get(CString(server.Url("/slow")), CString(), out, nullptr, status, type);
    out->Release();
    return result;
  });
  ASSERT_TRUE(WaitUntil([&] { return server.RequestCount() > 0; }));
  ASSERT_EQ(server.RequestCount(), 1u);
  EXPECT_FALSE(LibraryUnload());  // a transfer is running: libcurl stays
  EXPECT_TRUE(worker->IsStopped());
  EXPECT_EQ(RunningThreadCount(), 0);
  EXPECT_EQ(transfer.get(), kWebOk);
  LibraryLoad();
  worker->Release();
}
