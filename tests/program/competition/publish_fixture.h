// A class ready to publish to the loopback fake of the scoring service:
// competition 77 with class 9 "Open" (upload version 3), saved in a folder
// of its own; a competition window double that records what publishing
// tells it; scripted answers; the reports and rp2.log of the publish.
#pragma once

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <future>
#include <map>
#include <utility>
#include <vector>

#include "competition/contest.h"
#include "competition/contest_thread.h"
#include "competition/contest_win.h"
#include "competition/rp_db.h"
#include "competition_fixture.h"
#include "core/app_paths.h"
#include "core/prompt.h"
#include "fake_scoring_service.h"
#include "pump_until.h"

class TPublishWindow final : public IContestWin {
 public:
  TContest* Class = nullptr;
  QString User, Password, Token;
  bool Test = true, OfflineFlag = false;
  int OnlineCalls = 0, AccessCalls = 0, RefreshCalls = 0, VersionCalls = 0;
  std::map<int64_t, QString> StoredTokens;

  TContest* Contest() override { return Class; }
  QString GetUsername() const override { return User; }
  QString GetPassword() const override { return Password; }
  QString GetToken() const override { return Token; }
  bool TestMode() const override { return Test; }
  bool Offline() const override { return OfflineFlag; }
  void GoOnline() override {
    OfflineFlag = false;
    ++OnlineCalls;
  }
  void ApplyUploadVersions(const TClassInfoList&) override { ++VersionCalls; }
  void ApplyAccessMode() override { ++AccessCalls; }
  void RefreshEntries() override { ++RefreshCalls; }
  void SetCredentials(const QString&, const QString&, bool, const QString&, const QString&, const QString& token,
                      int64_t classId) override {
    StoredTokens[classId] = token;
  }
};

// Takes UM_PUBLISHSTEP 1 of a publishing thread.
class TResultCatcher final : public QObject, public IPublishDialog {
 public:
  void UMPublishStep(int wParam, intptr_t lParam) override {
    if (wParam != 1) return;
    Ended = true;
    Result = lParam > 0;
  }
  bool Ended = false, Result = false;
};

struct TPublishFixture {
  TPublishFixture() : Scope(&Prompt) {
    SetDataRootOverride(Root.path());
    QDir().mkpath(GetLogsDir());
    Db.FHeader.Id = 77;
    Db.FName = QStringLiteral("Open");
    Db.FStartDate = 45474;
    Db.FEndDate = 45483;
    Db.FTimeZone = QStringLiteral("Europe/Berlin");
    Class = new TContest(&Db);
    Class->Header.Id = 9;
    Class->ClassName = QStringLiteral("Open");
    Class->UploadVersion = 3;
    QDir(Root.path()).mkpath(QStringLiteral("comp"));
    Db.FFileName = Root.filePath(QStringLiteral("comp/open.qzcx"));
    Window.Class = Class;
    Window.Token = QStringLiteral("42");
    Class->OnProgress = [this](TContest*, uint8_t percent, const QString& text) {
      Reports.emplace_back(percent, text);
    };
    PublishHooks().Random = [](int below) { return below - 1; };  // 50 + 10
  }
  ~TPublishFixture() {
    PublishHooks() = TPublishHooks();
    SetDataRootOverride(QString());
  }

  // The competition as the service hands it back.
  QByteArray Container() {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QString errors;
    EXPECT_TRUE(Db.SaveToStream(buffer, errors, false, nullptr, -16384, true)) << errors.toStdString();
    return bytes;
  }
  // A Hello whose minimum version this program meets.
  static TFakeScoringService::THello Hello() {
    TFakeScoringService::THello hello;
    hello.MinimumVersion = "10.0";
    return hello;
  }
  // Hello, the class lock, the upload answering `upload`, the download.
  void ServeAll(const loopback::HttpResponse& upload = TFakeScoringService::UploadAnswer(),
                TFakeScoringService::THello hello = Hello()) {
    Service.Serve({{"PUT /rpt/v1/contests/77/classes/9/lock", loopback::HttpResponse::Status(200, "{}")},
                   {"PUT /rpt/v1/contests/77/lock", loopback::HttpResponse::Status(200, "{}")},
                   {"POST /rpt/v1/contests/77/upload", upload},
                   {"GET /rpt/v1/contests/77/download", loopback::HttpResponse::Status(200, Container().toStdString())}},
                  hello);
  }
  // Runs the publish on its own thread as the dialog does; the result.
  bool PublishOnThread() {
    TResultCatcher catcher;
    StartPublishThread(*Class, &catcher, &catcher, &Window, Class->OnProgress);
    EXPECT_TRUE(PumpUntil([&] { return catcher.Ended && TContestThread::Running() == 0; }));
    return catcher.Result;
  }
  QString LogText() const {
    QFile file(GetLogsDir() + QStringLiteral("/rp2.log"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
  }
  QStringList ReportTexts() const {
    QStringList texts;
    for (const auto& r : Reports) texts << r.second;
    return texts;
  }
  int Uploads() const { return Service.Count("POST", "/rpt/v1/contests/77/upload"); }
  int ClassLocks() const { return Service.Count("PUT", "/rpt/v1/contests/77/classes/9/lock"); }

  TModelScope Model;
  TScriptedPrompt Prompt;
  TPromptScope Scope;
  QTemporaryDir Root;
  TRPDB Db;
  TContest* Class = nullptr;
  TPublishWindow Window;
  TFakeScoringService Service;
  // Hello only: the class lock is refused.
  void ServeHelloOnly() { Service.Serve({}, Hello()); }
  std::vector<std::pair<int, QString>> Reports;
};
