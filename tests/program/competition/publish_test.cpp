// Publishing a class to the loopback fake of the scoring service: the
// version checks, the newer-version question, the lock, the files the
// service asks for, the reload and the container kept on disk; what the
// user is told and what rp2.log keeps (never a password).
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QRegularExpression>
#include <atomic>
#include <chrono>
#include <memory>

#include "competition/cd_entry.h"
#include "competition/contest_day.h"
#include "core/call_queue.h"

#include "core/image_utils.h"
#include "core/main_messages.h"
#include "igc_text.h"
#include "publish_fixture.h"

namespace {

// The fixture's class is at upload version 3, so any higher version online leads to this question
// and report.
const QString NewerText = QStringLiteral("Someone published a newer version already.\r\nReload competition?");

// Records the main-window messages it receives.
class TMessageSink final : public QObject {
 public:
  // MainMessageOf is negative for ordinary event types, which go to QObject. Main-window messages
  // are recorded and accepted.
  bool event(QEvent* e) override {
    if (MainMessageOf(e->type()) < 0) return QObject::event(e);
    Messages.push_back(MainMessageOf(e->type()));
    return true;
  }
  std::vector<int> Messages;
};

// The program's own version appears in the log as 10.76. A minimum at or below it lets the publish
// go on to the lock, one above it ends with the update request, and one that is not a number ends
// with the connection error.
TEST(PublishChecks, TheServiceMinimumVersionIsReadAsADecimalNumber) {
  struct TCase {
    const char* minimum;
    const char* stop;  // the last report, nullptr when the publish goes on to the lock
  };
  const TCase cases[] = {
      {"10.80", "You are using an outdated Volantis version. Please update."},
      {"10.76", nullptr},
      {"10.5", nullptr},
      {"ten", "Error while connecting to Ridgepost. Please contact Pelmora for support."},
  };
  for (const auto& c : cases) {
    TPublishFixture f;
    TFakeScoringService::THello hello = TPublishFixture::Hello();
    hello.MinimumVersion = c.minimum;
    f.ServeAll(TFakeScoringService::UploadAnswer(), hello);
    f.Class->Publish20(&f.Window, nullptr);
    // A stop before the lock means the class lock is never requested.
    EXPECT_EQ(f.ClassLocks(), c.stop ? 0 : 1) << c.minimum;
    if (c.stop) {
      EXPECT_EQ(f.Reports.back().second, QString::fromUtf8(c.stop)) << c.minimum;
    }
  }
  // A fresh fixture checks that the log names both the program's version and the required one.
  TPublishFixture f;
  TFakeScoringService::THello hello = TPublishFixture::Hello();
  hello.MinimumVersion = "10.80";
  f.ServeAll(TFakeScoringService::UploadAnswer(), hello);
  f.Class->Publish20(&f.Window, nullptr);
  EXPECT_TRUE(f.LogText().contains(QStringLiteral("Outdated Volantis version (10.76), minimum required version is 10.80")))
      << f.LogText().toStdString();
}

// With version 4 online: Yes reloads. No then Yes asks for a sum, and only the right answer
// (spaces trimmed) uploads anyway. A second No or a Cancel stops. The fixture's Random hook fixes
// the sum, so 60 is right and 59 is wrong.
TEST(PublishChecks, ANewerVersionOnlineIsOnlyUploadedAfterTheUserProvesIt) {
  struct TCase {
    const char* name;
    long long online;
    std::vector<int> answers;
    QStringList typed;
    bool goesOn;
    bool reloadPosted;
  };
  const TCase cases[] = {
      {"equal", 3, {}, {}, true, false},
      {"reload", 4, {mrYes}, {}, false, true},
      {"forced", 4, {mrNo, mrYes}, {QStringLiteral(" 60 ")}, true, false},
      {"wrong sum", 4, {mrNo, mrYes}, {QStringLiteral("59")}, false, false},
      {"not sure", 4, {mrNo, mrNo}, {}, false, false},
      {"cancel", 4, {mrCancel}, {}, false, false},
  };
  for (const auto& c : cases) {
    TPublishFixture f;
    TMessageSink main;
    // Messages posted to the main window arrive at the sink.
    PublishHooks().MainWindow = &main;
    for (int a : c.answers) f.Prompt.Push(a);
    for (const auto& t : c.typed) f.Prompt.PushText(t);
    TFakeScoringService::THello hello = TPublishFixture::Hello();
    hello.UploadVersion = c.online;
    f.ServeAll(TFakeScoringService::UploadAnswer(), hello);
    f.Class->Publish20(&f.Window, nullptr);
    // No event loop runs, so the posted reload message is delivered here before it is checked.
    QCoreApplication::sendPostedEvents(&main);
    EXPECT_EQ(f.ClassLocks(), c.goesOn ? 1 : 0) << c.name;
    EXPECT_EQ(!main.Messages.empty(), c.reloadPosted) << c.name;
    if (c.reloadPosted) {
      EXPECT_EQ(main.Messages, std::vector<int>{UM_RELOADCONTEST});
    }
    if (!c.goesOn) {
      EXPECT_TRUE(f.ReportTexts().contains(NewerText)) << c.name;
    }
    // "Force upload" is logged only on the path where two answers let the publish go on.
    EXPECT_EQ(f.LogText().contains(QStringLiteral("Force upload")), c.answers.size() == 2 && c.goesOn) << c.name;
    if (c.online == 3) {
      EXPECT_TRUE(f.Prompt.Questions.empty()) << "an equal version asks nothing";
      continue;
    }
    ASSERT_FALSE(f.Prompt.Questions.empty());
    EXPECT_EQ(f.Prompt.Questions[0], NewerText);
    EXPECT_EQ(f.Prompt.ButtonCaptions[0], (QStringList{"Yes, reload", "Upload anyway"}));
    if (!c.typed.isEmpty()) {
      EXPECT_EQ(f.Prompt.Captions, std::vector<QString>{QStringLiteral("Please answer")});
      EXPECT_EQ(f.Prompt.Prompts, std::vector<QString>{QStringLiteral("What equals 50 + 10?")});
    }
  }
}

// A server that answers only Hello refuses the lock. A positive automatic interval is negated to
// switch it off, while a negative one stays as it was, and nothing is uploaded.
TEST(PublishChecks, ARefusedLockStopsAndSwitchesAutomaticPublishingOff) {
  for (const int interval : {600, -300}) {
    TPublishFixture f;
    f.Class->AvtoPublishTime = interval;
    f.ServeHelloOnly();
    EXPECT_FALSE(f.Class->Publish20(&f.Window, nullptr));
    EXPECT_EQ(f.Reports.back().second, QStringLiteral("Permision denied"));
    EXPECT_EQ(f.Class->AvtoPublishTime, interval > 0 ? -interval : interval);
    EXPECT_TRUE(f.LogText().contains(QStringLiteral("Permision denied: ")));
    EXPECT_EQ(f.Uploads(), 0);
  }
}

// This test follows the threaded publish to its end: one upload and one download, reports at 75
// and 90, then success at 100. It also checks that the token is stored for class 9 and that
// GoOnline and ApplyUploadVersions are each called once.
TEST(PublishFlow, AnEmptyDifferenceListReloadsAndKeepsTheContainerOnDisk) {
  TPublishFixture f;
  f.ServeAll();
  EXPECT_TRUE(f.PublishOnThread());
  EXPECT_EQ(f.Uploads(), 1);
  EXPECT_EQ(f.Service.Count("GET", "/rpt/v1/contests/77/download"), 1);
  // Returns the percent of the first report with the text, or -1 when there is none.
  const auto at = [&](const QString& text) {
    for (const auto& r : f.Reports)
      if (r.second == text) return r.first;
    return -1;
  };
  EXPECT_EQ(at(QStringLiteral("Downloading data")), 75);
  EXPECT_EQ(at(QStringLiteral("Updating data")), 90);
  EXPECT_EQ(f.Reports.back(), std::make_pair(100, QStringLiteral("Finished successfully")));
  EXPECT_EQ(f.Window.StoredTokens[9], QStringLiteral("42"));
  EXPECT_EQ(f.Window.OnlineCalls, 1);
  EXPECT_EQ(f.Window.VersionCalls, 1);
  const QString log = f.LogText();
  // The container is saved to disk only after the success report.
  EXPECT_LT(log.lastIndexOf(QStringLiteral("Finished successfully")),
            log.indexOf(QStringLiteral("Saving updated qzcx to disk with all containers")));
  EXPECT_FALSE(log.contains(QStringLiteral("Saving updated qzcx failed"))) << log.toStdString();
  QFile saved(f.Db.FFileName);
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly)) << "the container is kept on disk";
  bool found = false;
  for (const auto& e : UnzipStreamToList(saved.readAll()))
    if (e.Name == QStringLiteral("uv.meta")) {
      found = true;
      // 9, 3 and Open are the fixture's class id, upload version and class name.
      EXPECT_TRUE(e.Data.startsWith("#TESTRP9\t3\tOpen\r\n")) << e.Data.toStdString();
    }
  EXPECT_TRUE(found);
  // The stored token "42" is enough, so no request goes to the account paths.
  for (const auto& r : f.Service.Server().Requests())
    EXPECT_NE(r.path.rfind("/acct", 0), 0u) << "a stored token needs no sign-in: " << r.path;
}

// The service asks for flights 101 and 102 on every answer. The publish makes one class upload
// plus one upload per asked file, then stops instead of following the repeated request.
TEST(PublishFlow, OneByOneStopsAfterAsManyUploadsAsFilesWereAsked) {
  TPublishFixture f;
  f.Class->PublishFilesOneByOne = true;
  // Two entries with their flights in the competition folder.
  for (const char* name : {"Ann", "Ben"})
    f.Class->Contestants().Append(MakeContestant(QString::fromLatin1(name), QStringLiteral("X")));
  TContestDay* day = AddTaskDay(*f.Class, 45475);
  ASSERT_EQ(day->Count(), 2);
  const QDir folder = QFileInfo(f.Db.FFileName).dir();
  folder.mkpath(QStringLiteral("igc"));
  for (int i = 0; i < 2; ++i) {
    const QString file = QStringLiteral("igc/%1.igc").arg(i);
    WriteIgcFile(folder.filePath(file));
    day->GetEntry(i)->Header.Id = 101 + i;
    day->GetEntry(i)->SetFlightFile(file);
  }
  f.ServeAll(TFakeScoringService::UploadAnswer("[]", "[101,102]"));  // asks for the same two flights every time
  EXPECT_TRUE(f.PublishOnThread()) << "the class itself was uploaded";
  EXPECT_EQ(f.Uploads(), 1 + 2);
  EXPECT_TRUE(f.ReportTexts().contains(QStringLiteral("Uploading file 2/2")));
  EXPECT_TRUE(f.ReportTexts().contains(QStringLiteral("Upload succeeded, some files will be uploaded later")));
  EXPECT_EQ(f.Reports.back().second,
            QStringLiteral("Finished upload. Warning: some flights were manipulated and had to be reevaluated."));
}

TEST(PublishFlow, MissingFilesEndWithTheWarningNotWithSuccess) {
  TPublishFixture f;
  f.Class->PublishFilesOneByOne = false;
  // The upload answer names a missing file, which leads to a second upload and ends with the
  // missing-files warning at 100.
  f.ServeAll(TFakeScoringService::UploadAnswer("[5]"));
  EXPECT_TRUE(f.PublishOnThread());
  EXPECT_EQ(f.Uploads(), 2);
  const QString warning =
      QStringLiteral("Finished upload. Warning: some files were missing. Please contact Pelmora for support.");
  EXPECT_EQ(f.Reports.back(), std::make_pair(100, warning));
  EXPECT_FALSE(f.ReportTexts().contains(QStringLiteral("Finished successfully")));
  EXPECT_TRUE(f.LogText().contains(QStringLiteral("Missing files")));
}

// Called directly, without a thread, the publish ends with a report at 0 percent that gives the
// time of the upload as hh:mm:ss.
TEST(PublishFlow, WithoutAThreadTheLastReportIsTheTimeOfTheUpload) {
  TPublishFixture f;
  f.ServeAll();
  EXPECT_TRUE(f.Class->Publish20(&f.Window, nullptr));
  ASSERT_FALSE(f.Reports.empty());
  EXPECT_EQ(f.Reports.back().first, 0);
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^Last upload: \\d\\d:\\d\\d:\\d\\d$"))
                  .match(f.Reports.back().second)
                  .hasMatch())
      << f.Reports.back().second.toStdString();
}

// With no token, the automatic publish neither calls the SignIn hook nor sends any request. Only
// the threaded path calls SignIn, and because the hook returns false, that publish fails too.
TEST(PublishFlow, WithoutCredentialsNothingIsAskedAndNothingSent) {
  TPublishFixture f;
  f.ServeAll();
  f.Window.Token.clear();
  int signIns = 0;
  PublishHooks().SignIn = [&](QString&, QString&) {
    ++signIns;
    return false;
  };
  EXPECT_FALSE(f.Class->Publish20(&f.Window, nullptr));  // the automatic publish: no thread
  EXPECT_EQ(signIns, 0) << "no window opens";
  EXPECT_EQ(f.Reports.back().second, QStringLiteral("No Ridgepost credentials found"));
  EXPECT_TRUE(f.Service.Server().Requests().empty());
  EXPECT_TRUE(f.LogText().contains(QStringLiteral("No RP credentials found")));
  // The dialog's thread offers the sign-in first.
  EXPECT_FALSE(f.PublishOnThread());
  EXPECT_EQ(signIns, 1);
}

// The log shows the user name with "(set)" in place of the password, and no encoded form of the
// password either.
TEST(PublishFlow, NoLogLineHoldsThePassword) {
  TPublishFixture f;
  f.ServeHelloOnly();  // the account service fails the sign-in
  f.Window.Token.clear();
  f.Window.User = QStringLiteral("pilot@example.org");
  f.Window.Password = QStringLiteral("Hidden-Pw-31");
  EXPECT_FALSE(f.PublishOnThread());
  EXPECT_EQ(f.Reports.back().second, QStringLiteral("Could not login"));
  const QString log = f.LogText();
  EXPECT_TRUE(log.contains(QStringLiteral("Cloud login | pilot@example.org | (set)"))) << log.toStdString();
  EXPECT_FALSE(log.contains(QStringLiteral("Hidden-Pw-31")));
  EXPECT_FALSE(log.contains(QStringLiteral("[Enc:"))) << "not even scrambled";
}

TEST(PublishThread, TheMainThreadKeepsHandlingEventsWhileTheServiceIsSlow) {
  TPublishFixture f;
  // The upload's answer waits until the main thread has run a call posted
  // to it meanwhile: a main thread blocked by the publish never runs it.
  auto handled = std::make_shared<std::promise<void>>();
  std::shared_future<void> done = handled->get_future().share();
  auto posted = std::make_shared<std::atomic<bool>>(false);
  auto answeredInTime = std::make_shared<std::atomic<bool>>(true);
  // On the first POST only (exchange makes later ones pass), the reply waits for a call posted to
  // the main thread. If the main thread is blocked, the promise stays unset until kWaitLimitMs
  // runs out and answeredInTime turns false. The shared pointers keep this state alive for as long
  // as the service holds the lambda.
  f.Service.BeforeReply = [handled, done, posted, answeredInTime](const loopback::HttpRequest& r) {
    if (r.method != "POST" || posted->exchange(true)) return;
    MainThreadCalls()->Post([handled] { handled->set_value(); });
    if (done.wait_for(std::chrono::milliseconds(kWaitLimitMs)) != std::future_status::ready) *answeredInTime = false;
  };
  f.ServeAll();
  // PumpUntil runs main-thread events while the publish waits, so the posted call can set the
  // promise.
  EXPECT_TRUE(f.PublishOnThread());
  EXPECT_TRUE(posted->load());
  EXPECT_TRUE(answeredInTime->load()) << "the main thread stalled while the publish waited for the service";
}

}  // namespace
