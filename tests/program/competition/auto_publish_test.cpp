// When an automatic publish is due (on an injected clock), that a held
// class skips it, that a failed attempt still waits a full interval, and
// the task-template synchronisation and the class migration against the
// loopback fake of the scoring service.
#include <gtest/gtest.h>

#include <thread>

#include "binding/rpost.h"
#include "competition/class_migration.h"
#include "competition/rp_service.h"
#include "publish_fixture.h"

namespace {

const double Now = 45474.5;  // 2024-07-01 12:00

TEST(AutoPublish, OnlyAPositiveIntervalThatHasPassedStartsAJob) {
  struct TCase {
    int interval;    // s
    int sinceLast;   // s
    bool due;
  };
  // Zero and negative intervals are never due, whatever the elapsed time. With 600 s, 599 s
  // elapsed is not due and 601 s is.
  const TCase cases[] = {{-300, 100000, false}, {0, 100000, false}, {600, 599, false}, {600, 601, true}};
  for (const auto& c : cases) {
    TPublishFixture f;
    // A fixed clock makes "now" the same in the window and in the job.
    SetContestClock([] { return Now; });
    f.Window.Token.clear();  // the job stops at once: no credentials
    f.Class->AvtoPublishTime = c.interval;
    // Seconds become day fractions: 601 s is 601/86400, about 0.00696 of a day before Now.
    f.Class->LastPublishTime = Now - c.sinceLast / 86400.0;
    std::vector<bool> selector;
    // Records each enable or disable of the class selector in order.
    PublishHooks().EnableClassSelector = [&](bool on) { selector.push_back(on); };
    const int before = TCThread::LiveAnonymousThreads();
    EXPECT_EQ(AutoPublishWindow(f.Window, f.Class->OnProgress), c.due) << c.interval << " " << c.sinceLast;
    // Waits for the background job's thread to end, so that Reports is complete before it is
    // checked.
    ASSERT_TRUE(PumpUntil([&] { return TCThread::LiveAnonymousThreads() == before; }));
    if (!c.due) {
      EXPECT_TRUE(f.Reports.empty());
      continue;
    }
    // The last report is the missing-credentials text, produced because the token was cleared.
    EXPECT_EQ(f.Reports.back().second, QStringLiteral("No Ridgepost credentials found"));
    // LastPublishTime moves to Now even though the job failed, so the next attempt waits a whole
    // interval.
    EXPECT_EQ(f.Class->LastPublishTime, Now) << "a failed attempt waits a full interval too";
    // The selector is turned off for the job and back on after it.
    EXPECT_EQ(selector, (std::vector<bool>{false, true}));
    // Zero seconds have passed since the attempt just made, so the class is not due.
    EXPECT_FALSE(f.Class->AutoPublish(&f.Window, f.Class->OnProgress)) << "not due again at once";
  }
}

TEST(AutoPublish, AnOfflineWindowOrAHeldClassStartsNothing) {
  TPublishFixture f;
  SetContestClock([] { return Now; });
  f.Class->AvtoPublishTime = 600;
  f.Window.OfflineFlag = true;
  // An offline window returns false even though the 600 s interval is set.
  EXPECT_FALSE(AutoPublishWindow(f.Window, {}));
  f.Window.OfflineFlag = false;
  // "locked" tells the main thread that the holder owns the class lock; "release" lets the holder
  // finish.
  std::promise<void> locked, release;
  std::thread publisher([&] {
    QMutexLocker hold(&f.Class->Lock);
    locked.set_value();
    release.get_future().wait();
  });
  locked.get_future().wait();
  const int before = TCThread::LiveAnonymousThreads();
  // Still reported as due, but no job thread starts while another thread holds the class lock.
  EXPECT_TRUE(AutoPublishWindow(f.Window, {})) << "due, but skipped";
  EXPECT_EQ(TCThread::LiveAnonymousThreads(), before);
  release.set_value();
  publisher.join();
  // The skipped publish produced no reports.
  EXPECT_TRUE(f.Reports.empty());
}

// A client greeted by the fake, whose Hello carries the given templates.
struct TTasksFixture : TPublishFixture {
  // The upload route is always answered. The lock request gets a 200 only when lockGranted is set,
  // so a refused lock can be tried.
  explicit TTasksFixture(const std::string& templates, bool lockGranted) {
    TFakeScoringService::THello hello;
    hello.TaskTemplates = templates;
    std::map<std::string, loopback::HttpResponse> routes{
        {"POST /rpt/v1/contests/77/upload", TFakeScoringService::UploadAnswer()}};
    if (lockGranted) routes.emplace("PUT /rpt/v1/contests/77/lock", loopback::HttpResponse::Status(200, "{}"));
    Service.Serve(routes, hello);
    Client = TRPService::MakeClient(true);
    QString errors;
    int32_t code = 0;
    // The Hello exchange hands the client the templates set above. A failure prints the error
    // text.
    EXPECT_TRUE(Client->Hello(QStringLiteral("77"), QStringLiteral("42"), code, errors)) << errors.toStdString();
    // Registered here and cleared again in the destructor below.
    SetCurrentContestWin(&Window);
  }
  ~TTasksFixture() { SetCurrentContestWin(nullptr); }
  std::unique_ptr<TCCompRPost> Client;
};

std::string Templates(int version, const std::string& tasks) {
  // The line breaks are the two-character escapes backslash-r and backslash-n, not real CR and LF.
  // For example, version 4 gives the text "version=4" followed by those escapes.
  return "version=" + std::to_string(version) + "\\r\\nuser=5\\r\\nmodified=2024-07-01 10:00:00\\r\\nqzp\\r\\n" + tasks;
}

TEST(TaskTemplates, TextsThatDifferInCaseOnlyStayButTheLockIsAsked) {
  TTasksFixture f(Templates(4, "TASK A"), true);
  f.Db.FMasterTasksText = QStringLiteral("Task a");
  f.Db.FTempTasksVersion = 2;
  bool changed = true;
  // Case-only differences count as equal: nothing is uploaded and changed is cleared, yet the lock
  // is still requested once.
  EXPECT_TRUE(f.Class->PublishTasks(*f.Client, changed, true));
  EXPECT_FALSE(changed);
  EXPECT_EQ(f.Uploads(), 0);
  EXPECT_EQ(f.Service.Count("PUT", "/rpt/v1/contests/77/lock"), 1);
  EXPECT_TRUE(f.Class->ServiceLocked);
  EXPECT_EQ(f.Window.AccessCalls, 1);
  // The local text keeps its own casing.
  EXPECT_EQ(f.Db.FMasterTasksText, QStringLiteral("Task a"));
}

TEST(TaskTemplates, TheNewerOrTheLockedSideWins) {
  struct TCase {
    const char* name;
    std::string service;  // templates of the Hello; empty: none
    bool versionCheck, lockGranted;
    bool uploaded;
    int64_t version;  // the local version afterwards
  };
  // Local version is 2. With no templates online, it uploads and ends at 1. "Local wins" uploads
  // as version 5, one above the online 4. A refused lock takes the online text and keeps 2. With
  // the version check on, the newer online 4 is taken and the local version stays 2.
  const TCase cases[] = {
      {"no templates online", "", true, true, true, 1},
      {"local wins", Templates(4, "Task B"), false, true, true, 5},
      {"refused lock", Templates(4, "Task B"), false, false, false, 2},
      {"newer online", Templates(4, "Task B"), true, true, false, 2},
  };
  for (const auto& c : cases) {
    TTasksFixture f(c.service, c.lockGranted);
    f.Db.FMasterTasksText = QStringLiteral("Task A");
    f.Db.FTempTasksVersion = 2;
    bool changed = false;
    EXPECT_TRUE(f.Class->PublishTasks(*f.Client, changed, c.versionCheck)) << c.name;
    EXPECT_EQ(f.Uploads(), c.uploaded ? 1 : 0) << c.name;
    // changed is true exactly when the online text replaced the local one.
    EXPECT_EQ(changed, !c.uploaded) << c.name;
    EXPECT_EQ(f.Db.FMasterTasksText, c.uploaded ? QStringLiteral("Task A") : QStringLiteral("Task B")) << c.name;
    EXPECT_EQ(f.Db.FTempTasksVersion, c.version) << c.name;
    if (c.uploaded) {
      const auto requests = f.Service.Server().Requests();
      const auto upload = std::find_if(requests.begin(), requests.end(), [](const auto& r) { return r.method == "POST"; });
      ASSERT_NE(upload, requests.end());
      // The uploaded body carries the same version number the database ends with.
      EXPECT_NE(upload->body.find("version=" + std::to_string(c.version)), std::string::npos) << upload->body;
    }
  }
}

TEST(ClassMigration, MissingCredentialsSendNothing) {
  TPublishFixture f;
  f.Service.Serve({});
  ASSERT_TRUE(f.Db.SaveToFile(f.Db.FFileName));
  const QString target = f.Root.filePath(QStringLiteral("comp/new.qzcx"));
  ASSERT_TRUE(f.Db.SaveToFile(target));
  const QFileInfo before(target);
  // One credential is empty, so MigrateClass returns false before contacting anything.
  EXPECT_FALSE(MigrateClass(*f.Class, target, true, QStringLiteral("pilot"), QString(), QStringLiteral("42"), 9, 78));
  EXPECT_TRUE(f.LogText().contains(QStringLiteral("[MIGRATION] No DestAccountId / DestUser / DestPass.")));
  EXPECT_TRUE(f.Service.Server().Requests().empty());
  // An unchanged modification time shows the target file was not rewritten.
  EXPECT_EQ(QFileInfo(target).lastModified(), before.lastModified());
}

TEST(ClassMigration, TheClassBecomesNewRecordsOfTheNewCompetition) {
  TPublishFixture f;
  f.Class->Contestants().Add(MakeContestant(QStringLiteral("Ada"), QStringLiteral("Glide")));
  f.Class->Contestants().GetContestant(0)->Header.Id = 31;
  ASSERT_TRUE(f.Db.SaveToFile(f.Db.FFileName));
  const QString target = f.Root.filePath(QStringLiteral("comp/new.qzcx"));
  ASSERT_TRUE(f.Db.SaveToFile(target));
  // The target competition has no class 10, so no contest is prepared.
  EXPECT_EQ(PrepareMigratedClass(*f.Class, f.Db.FFileName, target, 10, 78).Contest, nullptr)
      << "the new competition has no class 10";
  TMigratedClass migrated = PrepareMigratedClass(*f.Class, f.Db.FFileName, target, 9, 78);
  ASSERT_NE(migrated.Contest, nullptr);
  // The database header takes the id given as the last argument.
  EXPECT_EQ(migrated.Database->FHeader.Id, 78);
  EXPECT_EQ(migrated.Contest->GetFileName(), target);
  ASSERT_EQ(migrated.Contest->Contestants().Count(), 1);
  // The contestant's id of 31 is reset to 0, so the new competition gives it a new record.
  EXPECT_EQ(migrated.Contest->Contestants().GetContestant(0)->Header.Id, 0);
  // A source file that does not exist also yields no contest.
  EXPECT_EQ(PrepareMigratedClass(*f.Class, f.Root.filePath(QStringLiteral("none.qzcx")), target, 9, 78).Contest,
            nullptr);
}

}  // namespace
