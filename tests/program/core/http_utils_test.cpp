/*
 * Exercises the HTTP helpers against loopback servers: synchronous downloads to a stream or file,
 * the failure text kept by LastHttpFailure, progress callbacks, asynchronous requests that
 * complete on the main thread, proxy lists and proxy settings, certificate checking, and the cloud
 * probe. Several tests change process-wide state: the proxy settings source, TCWebState::CheckSSL,
 * the application-closing flag and the http_proxy variable. Each test restores that state before
 * it ends, so that later tests start from the defaults.
 */
#include "core/http_utils.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <atomic>
#include <thread>

#include "binding/web_request.h"
#include "binding/web_state.h"
#include "core/call_queue.h"
#include "loopback_http_server.h"
#include "loopback_proxies.h"
#include "test_pki.h"
#include "pump_until.h"

namespace {

// Builds the absolute URL of a path on the given loopback server as a QString.
QString Url(const loopback::LoopbackHttpServer& server, const char* path) {
  return QString::fromStdString(server.Url(path));
}

// Serves /<status> with the body "answer <status>", / with "body",
// /empty with an empty 200 and /big with 1 MiB.
void ServeStatuses(loopback::LoopbackHttpServer& server) {
  // "/big" is checked first and "/" before the number parse, because atoi on an empty rest would
  // give status 0.
  server.SetHandler([](const loopback::HttpRequest& r) {
    if (r.path == "/big") {
      loopback::HttpResponse big;
      // 1 << 20 is 1048576 bytes, which is large enough to produce several progress reports.
      big.generatedBytes = 1 << 20;
      return big;
    }
    if (r.path == "/empty") return loopback::HttpResponse::Status(200);
    if (r.path == "/") return loopback::HttpResponse::Status(200, "body");
    // The status is read from the path after its slash, so "/404" answers 404 with the body
    // "answer 404".
    const int status = std::atoi(r.path.c_str() + 1);
    // A 204 gets no body, so that success still needs both a 2xx status and some bytes.
    return loopback::HttpResponse::Status(status, status == 204 ? std::string() : "answer " + r.path.substr(1));
  });
}

// Installs a proxy settings source that reports fixed values for the scope's lifetime. The
// destructor installs an empty source, so later code again finds no settings.
class ProxySourceScope {
 public:
  explicit ProxySourceScope(TProxySettingValues values) {
    SetProxySettingsSource([values](TProxySettingValues& out) {
      out = values;
      return true;
    });
  }
  ~ProxySourceScope() { SetProxySettingsSource({}); }
};

TEST(HttpGet, OnlyA2xxWithABodyReachesTheTarget) {
  loopback::LoopbackHttpServer server;
  ServeStatuses(server);
  // Each failure says why (the text the user and the logs get).
  const struct {
    const char* path;
    bool ok;
    const char* why;
  } cases[] = {{"/", true, ""},
               {"/201", true, ""},
               {"/204", false, "the server sent nothing"},
               {"/empty", false, "the server sent nothing"},
               {"/404", false, "the server answered HTTP 404"},
               {"/500", false, "the server answered HTTP 500"}};
  for (const auto& c : cases) {
    // The target already holds "HEAD" and is positioned at its end. A success must append after
    // it, while a failure must leave both the bytes and the position as they were, which shows
    // that nothing is written before the status is known.
    QByteArray bytes("HEAD");
    QBuffer target(&bytes);
    ASSERT_TRUE(target.open(QIODevice::ReadWrite));
    target.seek(4);
    EXPECT_EQ(HttpGetToStream(Url(server, c.path), target), c.ok) << c.path;
    EXPECT_EQ(LastHttpFailure(), c.why) << c.path;
    if (c.ok) {
      EXPECT_TRUE(bytes.startsWith("HEAD") && bytes.size() > 4) << c.path;
      EXPECT_EQ(target.pos(), bytes.size());
    } else {
      EXPECT_EQ(bytes, QByteArray("HEAD")) << c.path;
      EXPECT_EQ(target.pos(), 4);
    }
  }
  QByteArray bytes;
  QBuffer target(&bytes);
  target.open(QIODevice::WriteOnly);
  EXPECT_TRUE(HttpGetToStream(Url(server, "/"), target));
  EXPECT_EQ(bytes, QByteArray("body"));
  // Port 1 on the loopback address has no listener, which gives the "no answer" text rather than
  // an HTTP status.
  EXPECT_FALSE(HttpGetToStream(QStringLiteral("http://127.0.0.1:1/"), target)) << "nothing listens";
  EXPECT_EQ(LastHttpFailure(), "no answer from 127.0.0.1:1");
}

TEST(HttpGet, ProgressReachesTheProcedureOnTheCallingThread) {
  loopback::LoopbackHttpServer server;
  ServeStatuses(server);
  QByteArray bytes;
  QBuffer target(&bytes);
  target.open(QIODevice::WriteOnly);
  int64_t lastDone = 0, lastTotal = 0;
  bool elsewhere = false;
  TCWebRequest request;
  // A limit of 10 is set so that a stalled transfer fails the test instead of hanging it.
  request.SetTimeout(10);
  EXPECT_TRUE(HttpGetToStream(Url(server, "/big"), target, &request, false, [&](int64_t done, int64_t total) {
    // The flag only ever turns true, so a single call from another thread is remembered across all
    // later calls.
    elsewhere = elsewhere || QThread::currentThread() != qApp->thread();
    EXPECT_GE(done, lastDone);
    lastDone = done;
    lastTotal = total;
  }));
  EXPECT_EQ(bytes.size(), 1 << 20);
  EXPECT_EQ(lastDone, 1 << 20);
  EXPECT_EQ(lastTotal, 1 << 20);
  EXPECT_FALSE(elsewhere);
  // The callback throws on its first report; the helper must turn that into a false result.
  const bool failed = HttpGetToStream(Url(server, "/"), target, nullptr, false,
                                      [](int64_t, int64_t) { throw std::runtime_error("progress failed"); });
  EXPECT_FALSE(failed) << "an exception of the procedure is a failure, not an escape";
}

TEST(HttpGet, FailedDownloadLeavesTheOldFile) {
  loopback::LoopbackHttpServer server;
  ServeStatuses(server);
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("get.bin"));
  {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("old content");
  }
  auto content = [&] {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
  };
  // A failed download writes nothing, and leaves an earlier file untouched.
  EXPECT_FALSE(HttpGetToFile(Url(server, "/404"), file));
  EXPECT_EQ(content(), QByteArray("old content"));
  EXPECT_FALSE(HttpGetToFile(Url(server, "/404"), dir.filePath(QStringLiteral("new.bin"))));
  EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("new.bin"))));
  EXPECT_TRUE(HttpGetToFile(Url(server, "/"), file));
  EXPECT_EQ(content(), QByteArray("body"));
  EXPECT_FALSE(HttpGetToFile(Url(server, "/404"), file));
  EXPECT_EQ(content(), QByteArray("body"));
  // Hidden files are listed too, so any leftover partial or temporary download would show up
  // beside get.bin.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(file).fileName()});
  // A target inside folders that do not exist makes the download fail instead of creating them.
  EXPECT_FALSE(HttpGetToFile(Url(server, "/"), dir.filePath(QStringLiteral("no/such/folder/x"))));
}

TEST(HttpAsync, CompletionRunsOnTheMainThreadWithTheBytes) {
  loopback::LoopbackHttpServer server;
  ServeStatuses(server);
  int calls = 0;
  bool onMain = false, success = false;
  QByteArray received;
  ExecuteAsyncHttpRequest(Url(server, "/"), [&](bool ok, QBuffer& stream) {
    ++calls;
    onMain = QThread::currentThread() == qApp->thread();
    success = ok;
    received = stream.readAll();
  });
  // The wait also requires the worker thread's registration to be gone, so the job has fully ended
  // before the checks run.
  ASSERT_TRUE(PumpUntil([&] { return calls > 0 && TCThread::LiveRegistrations() == 0; }));
  // Events keep being processed for 50 more milliseconds, so a second completion would have time
  // to arrive and raise the count above 1.
  RunEventsFor(50);
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(onMain);
  EXPECT_TRUE(success);
  EXPECT_EQ(received, QByteArray("body"));

  bool failedOk = true;
  QString why;
  calls = 0;
  ExecuteAsyncHttpRequest(Url(server, "/404"), [&](bool ok, QBuffer& stream) {
    ++calls;
    failedOk = ok;
    // The failure text is read inside the completion, where it must describe this request's 404.
    why = LastHttpFailure();
  });
  ASSERT_TRUE(PumpUntil([&] { return calls > 0; }));
  EXPECT_FALSE(failedOk);
  EXPECT_EQ(why, "the server answered HTTP 404") << "the completion reads its own request's failure";
}

TEST(HttpAsync, NoCompletionOnceTheProgramIsClosing) {
  loopback::LoopbackHttpServer server;
  ServeStatuses(server);
  std::atomic<int> calls{0};
  // The job has ended and queued its completion before the flag is set.
  ASSERT_TRUE(PumpUntil([] { return MainThreadCalls()->Pending() == 0; }));
  ExecuteAsyncHttpRequest(Url(server, "/"), [&](bool, QBuffer&) { ++calls; });
  // WaitUntil does not process events, so the completion stays queued on the main thread until the
  // closing flag is set.
  ASSERT_TRUE(WaitUntil([&] { return server.RequestCount() > 0 && MainThreadCalls()->Pending() > 0; }));
  SetApplicationClosing(true);
  // Draining the queue while the program is closing must discard the completion rather than call
  // it.
  ASSERT_TRUE(PumpUntil([] { return MainThreadCalls()->Pending() == 0; }));
  EXPECT_EQ(calls.load(), 0);
  SetApplicationClosing(false);
  // With the flag cleared again, one more event pass shows the discarded call does not come back.
  QCoreApplication::processEvents();
  EXPECT_EQ(calls.load(), 0) << "the queued call is gone, not postponed";
}

TEST(HttpProxy, ProxyListsAndSettings) {
  const struct {
    const char* list;
    bool ok;
    const char* address;
    const char* port;
  } lists[] = {{"http=alpha:8080;https=beta:443", true, "alpha", "8080"},
               {"https=beta:443;http=alpha:8080", true, "alpha", "8080"},
               {"gamma:3128", true, "gamma", "3128"},
               {"nohost", false, "keep", "keep"}};
  for (const auto& l : lists) {
    QString address = QStringLiteral("keep"), port = QStringLiteral("keep");
    EXPECT_EQ(ParseProxyList(QString::fromLatin1(l.list), address, port), l.ok) << l.list;
    EXPECT_EQ(address, QLatin1String(l.address)) << l.list;
    EXPECT_EQ(port, QLatin1String(l.port)) << l.list;
  }

  QString a = QStringLiteral("a"), p = QStringLiteral("p"), u = QStringLiteral("u"), w = QStringLiteral("w");
  // With no source installed the call fails and the four outputs keep their old values.
  EXPECT_FALSE(GetProxySettings(a, p, u, w)) << "no settings object yet";
  EXPECT_EQ(a + p + u + w, QStringLiteral("apuw"));
  {
    ProxySourceScope scope({2, QStringLiteral("proxy.lan"), QStringLiteral("3128"), QStringLiteral("me"),
                            QStringLiteral("secret")});
    EXPECT_TRUE(GetProxySettings(a, p, u, w));
    EXPECT_EQ(QStringList({a, p, u, w}), QStringList({"proxy.lan", "3128", "me", "secret"}));
  }
  {
    // Option 2 passes the stored values through. Any other option except 1, here 7, clears all
    // four outputs and still succeeds.
    ProxySourceScope scope({7, QStringLiteral("proxy.lan"), QStringLiteral("3128"), {}, {}});
    EXPECT_TRUE(GetProxySettings(a, p, u, w));
    EXPECT_TRUE(a.isEmpty() && p.isEmpty() && u.isEmpty() && w.isEmpty()) << "other options mean none";
  }
  {
    // The variable is saved so that it can be put back, or removed if it was unset, once the check
    // is done.
    const QByteArray saved = qgetenv("http_proxy");
    qputenv("http_proxy", "http://user:pw@sys.proxy:8081/");
    // With option 1 the host and port come from http_proxy, and the user name and password come
    // back empty whatever the URL or the source hold.
    ProxySourceScope scope({1, {}, {}, QStringLiteral("ignored"), {}});
    EXPECT_TRUE(GetProxySettings(a, p, u, w));
    EXPECT_EQ(QStringList({a, p, u, w}), QStringList({"sys.proxy", "8081", "", ""}));
    if (saved.isNull()) qunsetenv("http_proxy");
    else qputenv("http_proxy", saved);
  }
}

TEST(HttpProxy, RequestsTravelThroughTheConfiguredProxy) {
  loopback::LoopbackHttpServer server;
  ServeStatuses(server);
  loopback::LoopbackHttpProxy proxy;
  // The source points at the loopback proxy, so the request has to go through it to reach the
  // server.
  ProxySourceScope scope({2, QStringLiteral("127.0.0.1"), QString::number(proxy.Port()), {}, {}});
  QByteArray bytes;
  QBuffer target(&bytes);
  target.open(QIODevice::WriteOnly);
  ASSERT_TRUE(HttpGetToStream(Url(server, "/"), target));
  const auto lines = proxy.RequestLines();
  ASSERT_EQ(lines.size(), 1u);
  // The proxy sees the server's full URL in its request line, not just the path.
  EXPECT_NE(lines[0].find(server.Url("/")), std::string::npos) << lines[0];
}

TEST(HttpCertificates, OnlyTheUsersOwnSettingSkipsTheCheck) {
  // The server gets a certificate signed only by itself.
  const loopback::Identity self = loopback::MakeIdentity("127.0.0.1", "IP:127.0.0.1", nullptr, false);
  const auto acceptor = self.Acceptor();
  loopback::LoopbackHttpServer server(acceptor.get());
  ServeStatuses(server);
  QByteArray bytes;
  QBuffer target(&bytes);
  target.open(QIODevice::WriteOnly);
  EXPECT_FALSE(HttpGetToStream(Url(server, "/"), target)) << "a self-signed certificate is refused";
  // The check is switched off only for the one download that follows and is switched back on, so
  // later tests verify certificates again.
  TCWebState::CheckSSL(false);  // the user's explicit choice
  EXPECT_TRUE(HttpGetToStream(Url(server, "/"), target));
  TCWebState::CheckSSL(true);
  // The refused download wrote nothing, so the buffer holds exactly one body.
  EXPECT_EQ(bytes, QByteArray("body"));
}

TEST(HttpProbe, CloudReachableWhenTheUpdateListAnswers) {
  loopback::LoopbackHttpServer server;
  // Only the update list answers; every other path gets a 404.
  server.SetHandler([](const loopback::HttpRequest& r) {
    return r.path == "/static/updates/list.json" ? loopback::HttpResponse::Status(200, "[]")
                                                 : loopback::HttpResponse::Status(404, "no");
  });
  EXPECT_TRUE(IsCloudReachable(Url(server, "/")));
  // The base URL is accepted both with and without a trailing slash.
  EXPECT_TRUE(IsCloudReachable(QString::fromStdString(server.Url(""))));
  // Under "/other" the list is not found, so the cloud counts as unreachable.
  EXPECT_FALSE(IsCloudReachable(Url(server, "/other")));
  EXPECT_FALSE(IsCloudReachable(QString()));
  // The result is tested against a bit mask: some of those bits are set when the list answers, and
  // none are set when it does not.
  EXPECT_NE(GetLatestVersion(Url(server, "/")) & 0xBB, 0);
  EXPECT_EQ(GetLatestVersion(Url(server, "/other")) & 0xBB, 0) << "0xAA00 shares no bit with 0xBB";
}

}  // namespace
