// HTTP, process-wide and thread wrappers against servers on 127.0.0.1.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <string>
#include <thread>

#include "binding/app_log.h"
#include "binding/cloud_secrets.h"
#include "binding/hash_list.h"
#include "binding/host_progress.h"
#include "binding/host_thrd.h"
#include "binding/streams.h"
#include "binding/string_list.h"
#include "binding/web_request.h"
#include "binding/web_state.h"
#include "core/app_error.h"
#include "loopback_http_server.h"
#include "loopback_smtp_sink.h"

namespace {

// Builds the QString URL that the request wrappers take from the loopback server's std::string URL
// for the given path.
QString Url(const loopback::LoopbackHttpServer& server, const char* path) {
  return QString::fromStdString(server.Url(path));
}

// GetContentPtr fills size and returns the buffer. A null buffer gives an empty string, so a
// stream with nothing attached compares equal to "".
std::string Content(const TCStreamBase& stream) {
  int32_t size = 0;
  const void* p = stream.GetContentPtr(size);
  return p ? std::string(static_cast<const char*>(p), static_cast<size_t>(size)) : std::string();
}

}  // namespace

// The handler echoes the method, the body and the X-A header, each separated by a space, so the
// answer shows exactly what reached the server.
TEST(WebBinding, GetAndPostThroughStreams) {
  loopback::LoopbackHttpServer server;
  server.SetHandler([](const loopback::HttpRequest& r) {
    // For a GET with no body, "GET" + " " + "" + " " + "ä" gives "GET  ä" with two spaces. That is
    // the text checked a few lines below.
    loopback::HttpResponse response = loopback::HttpResponse::Status(200, r.method + " " + r.body + " " + r.Header("X-A"));
    response.headers.emplace_back("Content-Type", "application/json; charset=utf-8");
    return response;
  });
  TCWebRequest request;
  TCStreamMemory body;
  TCHashList headers;
  int32_t code = 0;
  // The type is preset to a marker so that the check below proves Get overwrote it with the
  // response's Content-Type.
  QString type = QStringLiteral("stale");
  // Extra headers go in as one "Name: value" text. The non-ASCII value coming back in the echo
  // shows it crossed the binding unchanged.
  EXPECT_EQ(request.Get(Url(server, "/get"), QStringLiteral("X-A: ä"), &body, &headers, code, type), TCWebRequest::kOk);
  EXPECT_EQ(code, 200);
  EXPECT_EQ(type, QStringLiteral("application/json; charset=utf-8"));
  EXPECT_EQ(Content(body), "GET  ä");
  // The response headers land in the hash list. Only the presence of Content-Length is checked,
  // not its value.
  EXPECT_FALSE(headers.GetValue(QStringLiteral("Content-Length")).isEmpty());

  TCStreamMemory upload, answer;
  // 7 is the byte length of "payload", with no terminator.
  upload.SetContentPtr("payload", 7);
  type.clear();
  // A null response-header list is accepted by Post.
  EXPECT_EQ(request.Post(Url(server, "/post"), QString(), &upload, &answer, nullptr, code, type), TCWebRequest::kOk);
  EXPECT_EQ(code, 200);
  // rfind with position 0 matches only at the start, so this is a starts-with check.
  EXPECT_EQ(Content(answer).rfind("POST ", 0), 0u);
  EXPECT_NE(Content(answer).find("payload"), std::string::npos);

  // A nil output stream arrives as NULL: the library refuses the request.
  EXPECT_EQ(request.Get(Url(server, "/get"), QString(), nullptr, nullptr, code, type), TCWebRequest::kNoOutput);
}

TEST(WebBinding, ProgressAnswersSteerTheTransfer) {
  // 4u << 20 is 4,194,304 bytes, the size the fake server generates for each request.
  constexpr size_t kBodyBytes = 4u << 20;
  loopback::LoopbackHttpServer server;
  server.SetHandler([](const loopback::HttpRequest&) {
    loopback::HttpResponse big;
    big.generatedBytes = kBodyBytes;
    return big;
  });
  TCWebRequest request;
  int32_t code = 0;
  QString type;

  int64_t lastDone = 0, lastTotal = 0;
  // Returning true lets the transfer go on. The last call's values remain after the call returns.
  THostProgressFn follow([&](int64_t done, int64_t total) {
    lastDone = done;
    lastTotal = total;
    return true;
  });
  TCStreamMemory body;
  EXPECT_EQ(request.GetProgress(Url(server, "/big"), QString(), &body, nullptr, code, type, &follow),
            TCWebRequest::kOk);
  EXPECT_EQ(code, 200);
  // The final report carries the full size as both done and total.
  EXPECT_EQ(lastDone, static_cast<int64_t>(kBodyBytes));
  EXPECT_EQ(lastTotal, static_cast<int64_t>(kBodyBytes));

  int reports = 0;
  // Returning false asks the library to stop. The call then returns kFailed instead of kOk.
  THostProgressFn cancel([&](int64_t, int64_t) {
    ++reports;
    return false;
  });
  TCStreamMemory cut;
  EXPECT_EQ(request.GetProgress(Url(server, "/big"), QString(), &cut, nullptr, code, type, &cancel),
            TCWebRequest::kFailed);
  EXPECT_GE(reports, 1);
  int32_t size = 0;
  cut.GetContentPtr(size);
  // The stopped transfer left less than the full body in the stream.
  EXPECT_LT(size, static_cast<int32_t>(kBodyBytes));

  // A nil progress object: nothing is sent, the in/out text stays as it was.
  const size_t sent = server.RequestCount();
  // A marker in the in/out text, so the check below shows the call never wrote to it.
  type = QStringLiteral("untouched");
  EXPECT_EQ(request.GetProgress(Url(server, "/big"), QString(), &cut, nullptr, code, type, nullptr),
            TCWebRequest::kFailed);
  // An unchanged request count shows the server was never contacted.
  EXPECT_EQ(server.RequestCount(), sent);
  EXPECT_EQ(type, QStringLiteral("untouched"));
}

// An EAppError thrown inside the progress callback must leave PostProgress as the same exception
// and message.
TEST(WebBinding, AnErrorRaisedByTheProgressObjectStopsTheTransferAndComesBack) {
  loopback::LoopbackHttpServer server;
  server.SetHandler([](const loopback::HttpRequest&) {
    loopback::HttpResponse big;
    big.generatedBytes = 4u << 20;
    return big;
  });
  int reports = 0;
  THostProgressFn throwing([&](int64_t, int64_t) -> bool {
    ++reports;
    throw EAppError(QStringLiteral("Cancelled by the user"));
  });
  TCWebRequest request;
  TCStreamMemory upload, answer;
  upload.SetContentPtr("x", 1);
  int32_t code = 0;
  QString type;
  try {
    request.PostProgress(Url(server, "/p"), QString(), &upload, &answer, nullptr, code, type, &throwing);
    // Reached only when PostProgress returns normally, which would mean the thrown error was
    // swallowed.
    ADD_FAILURE() << "the progress object's error was lost";
  } catch (const EAppError& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Cancelled by the user"));
  }
  // Exactly one report shows the transfer issued no further callbacks after the throw.
  EXPECT_EQ(reports, 1) << "no report after the error";
}

TEST(WebBinding, ALongJobTimesOutOnItsOwnRequestOnly) {
  loopback::LoopbackHttpServer server;
  server.SetHandler([](const loopback::HttpRequest&) {
    loopback::HttpResponse slow = loopback::HttpResponse::Status(200, "late");
    // The server answers only after 4000 ms, far beyond the per-request limits set below.
    slow.delayMs = 4000;
    return slow;
  });
  // The process-wide values are taken first so the test can prove that per-request settings do not
  // leak into them.
  const int32_t processTimeout = TCWebState::GetTimeout();
  const int32_t processConnect = TCWebState::GetConnectionTimeout();
  TCWebRequest request;
  // Both limits are set on this request object only.
  request.SetTimeout(1);
  request.SetConTimeout(1);
  TCStreamMemory body;
  int32_t code = 0;
  QString type;
  EXPECT_EQ(request.Get(Url(server, "/slow"), QString(), &body, nullptr, code, type), TCWebRequest::kFailed);
  // The process-wide timeouts read the same as before the slow request.
  EXPECT_EQ(TCWebState::GetTimeout(), processTimeout);
  EXPECT_EQ(TCWebState::GetConnectionTimeout(), processConnect);
}

TEST(WebBinding, ProcessWideSettingsRoundTrip) {
  // Each process-wide setting is restored to its saved value, so later tests still see the
  // defaults.
  const int32_t timeout = TCWebState::GetTimeout();
  TCWebState::SetTimeout(timeout + 5);
  EXPECT_EQ(TCWebState::GetTimeout(), timeout + 5);
  TCWebState::SetTimeout(timeout);
  const int32_t connect = TCWebState::GetConnectionTimeout();
  TCWebState::SetConnectionTimeout(30);
  EXPECT_EQ(TCWebState::GetConnectionTimeout(), 30);
  TCWebState::SetConnectionTimeout(connect);

  const int32_t connection = TCWebState::GetCurrentConnection();
  TCWebState::SetCurrentConnection(2);
  // With the current connection set to 2, CanDownload answers true for 2 and false for 1.
  EXPECT_TRUE(TCWebState::CanDownload(2));
  EXPECT_FALSE(TCWebState::CanDownload(1));
  TCWebState::SetCurrentConnection(connection);

  const int32_t level = TCAppLog::GetLevel();
  TCAppLog::SetLevel(2);
  EXPECT_EQ(TCAppLog::GetLevel(), 2);
  TCAppLog::SetLevel(level);
}

TEST(WebBinding, SendMailHandsTheWholeMessageOver) {
  loopback::LoopbackSmtpSink sink;
  TCWebRequest request;
  // The message text carries its own Subject header and a blank line before the body. The umlauts
  // are checked for in what the sink received.
  EXPECT_EQ(request.SendMail(QString::fromStdString(sink.Url()), 0, QString(), QString(),
                             QStringLiteral("pilot@club.test"), QStringLiteral("ops@club.test"),
                             QStringLiteral("Subject: Bericht\r\n\r\nGrüße\r\n")),
            TCWebRequest::kOk);
  const auto messages = sink.Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].data.find("Grüße"), std::string::npos);
  // With the second address empty, SendMail answers kNoMethod instead of kOk.
  EXPECT_EQ(request.SendMail(QString::fromStdString(sink.Url()), 0, QString(), QString(), QStringLiteral("a@b.test"),
                             QString(), QStringLiteral("x")),
            TCWebRequest::kNoMethod);
}

TEST(ThreadBinding, RegistrationsNestOnOneThreadAndEndInEitherOrder) {
  // The second registration on a thread must not take a table entry of its
  // own: after either is gone, a stale entry would be read by the next
  // registration (ASan watches), and calls still work whatever the order.
  auto job = [](bool firstGoesFirst) {
    // Two registrations on the same thread still get distinct library objects, as checked next.
    auto first = std::make_unique<TCHostThrd>();
    auto second = std::make_unique<TCHostThrd>();
    EXPECT_NE(first->GetCObjPtr(), second->GetCObjPtr());
    TCStringList list;
    list.Add(QStringLiteral("x"));
    // The flag picks the release order. True ends first and then second; false ends second first,
    // and the later first.reset() does the rest.
    if (firstGoesFirst) first.reset();
    second.reset();
    first.reset();
    // A fresh registration after both ended would read any stale table entry left behind.
    TCHostThrd again;
    // The list was built while both registrations lived, and its size is still readable
    // afterwards.
    return list.GetSize();
  };
  EXPECT_EQ(job(true), 1);
  // The other order runs on a new thread, one with no earlier registration.
  std::thread other([&] { EXPECT_EQ(job(false), 1); });
  other.join();
}

TEST(SecretsBinding, TheCreatorsReferenceIsReleasedWithItsWrapper) {
  // CreateNew returns an owning wrapper holding the creator's single reference.
  auto secrets = TICloudSecrets::CreateNew();
  ASSERT_NE(secrets, nullptr);
  EXPECT_TRUE(secrets->OwnCObjPtr());
  HostObj object = secrets->GetCObjPtr();
  // AddRef returns the new count: the creator's reference plus this one gives 2.
  EXPECT_EQ(Host_ICloudSecrets_AddRef(object), 2);  // as a client would
  secrets.reset();
  // After the wrapper drops the creator's reference, the count is 1, so this AddRef again returns
  // 2.
  EXPECT_EQ(Host_ICloudSecrets_AddRef(object), 2) << "one reference left: the client's";
  { TICloudSecrets borrowed(object, false); }
  // The two releases take the count from 2 to 1 and then to 0.
  EXPECT_EQ(Host_ICloudSecrets_Release(object), 1);
  EXPECT_EQ(Host_ICloudSecrets_Release(object), 0);
}
