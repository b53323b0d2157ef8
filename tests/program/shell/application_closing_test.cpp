// The main window's end reaches the background workers of the engine: what
// they receive after it is gone is handed to nobody.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QThread>
#include <atomic>

#include "../core/data_root.h"
#include "pump_until.h"
#include "binding/web_state.h"
#include "core/cthread.h"
#include "core/data_package_worker.h"
#include "core/http_utils.h"
#include "core/prompt.h"
#include "core/url_container.h"
#include "loopback_http_server.h"
#include "core/setting.h"
#include "shell/main_form.h"
#include "test_pki.h"

namespace {

// Every answer comes late: the window is gone before any worker has its bytes.
constexpr int kLateMs = 400;

loopback::HttpResponse Late(loopback::HttpResponse answer) {
  answer.delayMs = kLateMs;
  return answer;
}

TEST(ApplicationClosing, WorkersHandNothingOnOnceTheMainWindowIsGone) {
  TTestDataRoot root;
  SetProgramDirOverride(root.Sibling("program"));
  TScriptedPrompt prompt;
  TPromptScope scope(&prompt);

  // The URL table is only fetched over https; the test certificate is
  // self-signed, so the user's own opt-out stands in.
  loopback::Identity identity = loopback::MakeIdentity("127.0.0.1", "IP:127.0.0.1", nullptr, false);
  std::unique_ptr<loopback::OpenSslAcceptor> acceptor = identity.Acceptor();
  loopback::LoopbackHttpServer tlsServer(acceptor.get());
  const QByteArray table = TUrlContainer().SaveToBytes();
  tlsServer.SetHandler([&](const loopback::HttpRequest&) {
    loopback::HttpResponse answer = loopback::HttpResponse::Status(200);
    answer.body = table.toStdString();
    return Late(answer);
  });
  TCWebState::CheckSSL(false);

  const std::string polars = "/polars/" + QFileInfo(GetPolarFilePath()).fileName().toStdString();
  loopback::LoopbackHttpServer server;
  server.SetHandler([&](const loopback::HttpRequest& r) {
    if (r.path == "/data" || r.path == polars) return Late(loopback::HttpResponse::Status(200, "new"));
    return Late(loopback::HttpResponse::Status(404));
  });

  std::atomic<int> handed{0};
  TUrlContainer urls;
  QPointer<TAutomaticDownloader> downloader;
  {
    TSettingValues settings;
    TMainForm form(settings);
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(ApplicationClosing());
    ExecuteAsyncHttpRequest(QString::fromStdString(server.Url("/data")), [&](bool, QBuffer&) { ++handed; });
    urls.Fetch(QString::fromStdString(tlsServer.Url("/volantis.url.container")), [&] { ++handed; });
    downloader = new TAutomaticDownloader({adPlr}, QString::fromStdString(server.Url("")),
                                          [&](const QString&, const QString&, int) { ++handed; });
    downloader->Start();
  }
  EXPECT_TRUE(ApplicationClosing());

  // Every worker has its answer and has ended.
  EXPECT_TRUE(PumpUntil(
      [&] {
        return server.RequestCount() >= 2 && tlsServer.RequestCount() == 1 && downloader.isNull() &&
               TCThread::LiveRegistrations() == 0;
      },
      20000));
  RunEventsFor(100);
  // The update itself went through; only its notice was held back.
  QFile polarFile(GetPolarFilePath());
  ASSERT_TRUE(polarFile.open(QIODevice::ReadOnly));
  EXPECT_EQ(polarFile.readAll(), QByteArray("new"));
  EXPECT_EQ(handed.load(), 0);

  SetApplicationClosing(false);
  TCWebState::CheckSSL(true);
  ResetAutomaticDownloadState();
}

}  // namespace
