// The competition window's lock check against the loopback scoring service:
// the claim of a free class, a class held by another, a lock taken away, the
// no-connection question on a virtual clock, the first-check questions, the
// fetched flights, and closing the window while a question waits. Also the
// competition lock's wait box and the caption notes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTimer>
#include <condition_variable>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

#include "../competition/competition_fixture.h"
#include "competition/contest.h"
#include "competitionviews/contest_lock_check.h"
#include "competitionviews/contest_win.h"
#include "core/app_paths.h"
#include "core/http_utils.h"
#include "core/image_utils.h"
#include "core/main_messages.h"
#include "core/prompt.h"
#include "core/setting.h"
#include "fake_scoring_service.h"
#include "pump_until.h"
#include "small_competition.h"
#include "widgets/main_window.h"

namespace {

// Tests the contest window's lock check against the loopback service in test mode, plus caption
// notes and the contest lock's wait box. The LockCheck fixture saves the small competition as 77
// with class 9, opens it in a TContestWin and replaces the check's hooks: connection probe,
// virtual clock, fixed login, and questions and alerts recorded with answers from Answer.
// OnChecked counts finished checks, which tests await before changing the served state and calling
// CheckNow or Wake. ContestLockWait adds a thread holding the contest's lock. ReadAll gives an
// empty string for a file that cannot be opened.
QString ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Posted messages are kept so tests can count reload requests.
struct TPostingMain final : IMainWindow {
  std::vector<TMainMessage> Posted;
  void Post(TMainMessage message, intptr_t, intptr_t) override { Posted.push_back(message); }
};

struct TQuestion {
  TLockQuestion Kind;
  QString Text;
};

struct LockCheck : ::testing::Test {
  TModelScope Model;
  TScriptedPrompt Prompt{{}, mrOk};
  // The scope sends program prompts to Prompt; declaring it after Prompt builds it later and
  // destroys it first.
  TPromptScope PromptScope{&Prompt};
  TSettingValues Settings;
  QTemporaryDir Root;
  QString Path;
  TFakeScoringService Service;
  TPostingMain Main;
  IMainWindow* PreviousMain = nullptr;
  QPointer<TContestWin> Win;
  // The clock is atomic because the check reads it while the test advances it.
  std::atomic<int64_t> Clock{0};
  bool Connected = true;
  std::vector<TQuestion> Questions;
  std::vector<QString> Alerts;
  // Every question is answered with 0 unless a test replaces Answer.
  std::function<int(TLockQuestion)> Answer = [](TLockQuestion) { return 0; };
  int Checks = 0;

  void SetUp() override {
    SetDataRootOverride(Root.path());
    QDir().mkpath(GetLogsDir());
    QDir(Root.path()).mkpath(QStringLiteral("comp"));
    Path = Root.filePath(QStringLiteral("comp/open.qzcx"));
    PreviousMain = SetMainWindow(&Main);
    // ServeState(true) serves the test-service paths, hence the /rpt prefix in the counted
    // requests.
    Service.ServeState(true);
  }
  void TearDown() override {
    delete Win.data();
    SetMainWindow(PreviousMain);
    SetDataRootOverride(QString());
  }
  // The small competition as competition 77 with class 9, opened and checked.
  TContestWin& Open(bool checkConnection = false, int64_t uploadVersion = 1,
                   const std::function<void(TContestWin&)>& prepare = {}) {
    // The database is saved first and loaded through LoadFromFile, so the window reads the file as
    // a user would open it.
    std::unique_ptr<TRPDB> db = MakeSmallCompetition(false, 9);
    db->FHeader.Id = 77;
    db->FFileName = Path;
    EXPECT_TRUE(db->SaveToFile(Path));
    Win = new TContestWin(Settings);
    Win->LoadFromFile(Path, 9);
    // uploadVersion stands for the local version compared with the served one by the first check.
    Win->Contest()->UploadVersion = uploadVersion;  // as the class list ("uv.meta") gives it
    Win->SetTestMode(true);
    TContestLockCheck& check = Win->LockCheck();
    check.Probe = [this] { return Connected ? kLatestVersionReached : kLatestVersionFailed; };
    check.ClockMs = [this] { return Clock.load(); };
    // A login is supplied only for test-mode requests, since the hook returns the test flag.
    check.LoginSource = [](bool test, TRPLogin& login) {
      login.User = QStringLiteral("org@example.org");
      login.Password = QStringLiteral("Pw-1");
      return test;
    };
    check.Ask = [this](TLockQuestion kind, const QString& text) {
      Questions.push_back({kind, text});
      return Answer(kind);
    };
    check.Alert = [this](const QString&, const QString& text, int) { Alerts.push_back(text); };
    check.OnChecked = [this](const TLockCheckResult&) { ++Checks; };
    // prepare runs after the hooks are set and before the worker starts, so the first check sees
    // its changes.
    if (prepare) prepare(*Win);
    // The hooks must be in place before StartWorker, since the first check can run at once.
    Win->StartWorker(checkConnection);
    return *Win;
  }
  // Returns once at least n checks have finished.
  bool WaitChecks(int n) { return PumpUntil([&] { return Checks >= n; }); }
  int Asked(TLockQuestion kind) const {
    int n = 0;
    for (const TQuestion& q : Questions) n += q.Kind == kind;
    return n;
  }
  QString Log() const { return ReadAll(GetLogsDir() + QStringLiteral("/rp2.log")); }
};

TEST_F(LockCheck, TheFirstCheckClaimsAFreeClass) {
  TContestWin& w = Open();
  // Until the first check succeeds the window is read-only; claiming the class removes the note.
  EXPECT_TRUE(w.windowTitle().endsWith(QLatin1String("(read-only)")));
  ASSERT_TRUE(WaitChecks(1));
  EXPECT_TRUE(Log().contains(QStringLiteral("No credentials | Owner"))) << Log().toStdString();
  EXPECT_TRUE(Log().contains(QStringLiteral("Lock succeeded | 200"))) << Log().toStdString();
  EXPECT_FALSE(w.windowTitle().contains(QLatin1String("(read-only)"))) << w.windowTitle().toStdString();
  EXPECT_TRUE(w.HasCredentials());
  // The served lock for class 9 now carries the fake account's id.
  EXPECT_EQ(Service.State().Locks.at(9).Id, 4242);
  // A plain claim must neither ask nor alert.
  for (const TQuestion& q : Questions) ADD_FAILURE() << "asked: " << q.Text.toStdString();
  for (const QString& a : Alerts) ADD_FAILURE() << "told: " << a.toStdString();
}

TEST_F(LockCheck, NewerTaskTemplatesOnlineReplaceTheLocalOnesAndRefreshTheTaskWindow) {
  Service.Change([](TFakeScoringService::TState& s) {
    // The served templates carry version 4, above the local version 2 set in prepare, so the
    // online text replaces the local one and the task window is refreshed once.
    s.Competitions[0].TaskTemplates = "version=4\\r\\nuser=5\\r\\nmodified=2024-07-01 10:00:00\\r\\nqzp\\r\\nTask B";
  });
  int refreshed = 0;
  TContestWin& w = Open(false, 1, [&](TContestWin& win) {
    win.Database()->FMasterTasksText = QStringLiteral("Task A");
    win.Database()->FTempTasksVersion = 2;
    win.OnTasksChanged = [&](TContestWin&) { ++refreshed; };
  });
  ASSERT_TRUE(WaitChecks(1));
  EXPECT_EQ(refreshed, 1);
  EXPECT_EQ(w.Database()->FMasterTasksText, QStringLiteral("Task B"));
  EXPECT_EQ(Service.Count("PUT", "/rpt/v1/contests/77/lock"), 1);
}

TEST_F(LockCheck, AClassHeldByAnotherOpensReadOnlyWithOneAlert) {
  // Class 9 is already locked by account 17, so the claim is refused.
  Service.Change([](TFakeScoringService::TState& s) { s.Locks[9] = {17, "Bea", "Held"}; });
  TContestWin& w = Open();
  ASSERT_TRUE(WaitChecks(1));
  EXPECT_TRUE(Log().contains(QStringLiteral("Lock failed | 423")));
  EXPECT_TRUE(w.windowTitle().endsWith(QLatin1String("(read-only)")));
  ASSERT_EQ(Alerts.size(), 1u);
  EXPECT_EQ(Alerts[0], QStringLiteral("Bea Held is editing this competition. It will open in read-only mode. You will "
                                      "not be able to save the changes."));
  // A second check with the same holder adds no alert.
  w.LockCheck().CheckNow();
  ASSERT_TRUE(WaitChecks(2));
  EXPECT_EQ(Alerts.size(), 1u) << "told once per loaded class";
}

TEST_F(LockCheck, AnArchivedCompetitionOpensReadOnlyEvenWithTheLock) {
  // The competition is archived, so the window stays read-only although it holds the lock.
  Service.Change([](TFakeScoringService::TState& s) { s.Competitions[0].Archived = true; });
  TContestWin& w = Open();
  ASSERT_TRUE(WaitChecks(1));
  EXPECT_TRUE(w.HasCredentials());
  EXPECT_TRUE(w.Archived());
  EXPECT_TRUE(w.ReadOnly());
  EXPECT_TRUE(w.windowTitle().endsWith(QLatin1String("(read-only)"))) << w.windowTitle().toStdString();
  ASSERT_EQ(Alerts.size(), 1u);
  EXPECT_EQ(Alerts[0], QStringLiteral("This competition is archived. It will open in read-only mode. You will not be able "
                                      "to save the changes."));
  QDialog dialog;
  // ApplyAccessMode finds the button by its object name, so the name must match.
  auto* ok = new QPushButton(&dialog);
  ok->setObjectName(QStringLiteral("OkBtn"));
  w.ApplyAccessMode(&dialog);
  EXPECT_FALSE(ok->isEnabled());
  EXPECT_TRUE(dialog.windowTitle().endsWith(QLatin1String("(read-only)")));
}

TEST_F(LockCheck, ALockTakenAwayStopsAutomaticWorkAndNamesTheEditor) {
  const struct {
    std::string First, Last;
    const char* Expected;
  } cases[] = {
      {"Bea", "Held", "Bea Held is editing this competition now.\r\nYou can resume editing Club when the editor is finished."},
      {"", "", "Someone else is editing this competition now.\r\nYou can resume editing Club when the editor is finished."},
  };
  for (const auto& c : cases) {
    Checks = 0;
    // The counters, questions and locks are reset so each round starts with a free class and a new
    // window.
    Questions.clear();
    Service.Change([](TFakeScoringService::TState& s) { s.Locks.clear(); });
    TContestWin& w = Open();
    // After the loss the publish time is expected to be -300: negated, not cleared.
    w.Contest()->AvtoPublishTime = 300;
    ASSERT_TRUE(WaitChecks(1));
    ASSERT_TRUE(w.HasCredentials());
    w.SetAutoEvaluate(true);
    // Account 17 takes the lock between two checks; with empty names the question says "Someone
    // else".
    Service.Change([&](TFakeScoringService::TState& s) { s.Locks[9] = {17, c.First, c.Last}; });
    w.LockCheck().CheckNow();
    ASSERT_TRUE(WaitChecks(2));
    ASSERT_EQ(Asked(TLockQuestion::LockLost), 1);
    EXPECT_EQ(Questions.back().Text, QString::fromLatin1(c.Expected));
    EXPECT_FALSE(w.AutoEvaluate());
    EXPECT_EQ(w.Contest()->AvtoPublishTime, -300);
    EXPECT_TRUE(w.windowTitle().endsWith(QLatin1String("(read-only)")));
    delete Win.data();
  }
}

TEST_F(LockCheck, WithoutAConnectionTheQuestionComesEverySixtySeconds) {
  Connected = false;
  // Nothing gets through: the account cannot be reached either.
  Service.Change([](TFakeScoringService::TState& s) { s.Account.SignInFails = true; });
  Answer = [](TLockQuestion) { return 2; };  // "Read only"
  TContestWin& w = Open(true);
  ASSERT_TRUE(WaitChecks(1));
  ASSERT_EQ(Asked(TLockQuestion::NoConnection), 1);
  EXPECT_TRUE(Questions[0].Text.startsWith(QStringLiteral("No connection to the Internet is currently available.\r\n")));
  EXPECT_TRUE(w.windowTitle().endsWith(QLatin1String("(read-only)")));
  Answer = [](TLockQuestion) { return 1; };  // "Work offline"
  // Advancing the virtual clock by 60000 ms and waking the check runs the next check at once, with
  // no real wait.
  Clock += 60000;
  w.LockCheck().Wake();
  ASSERT_TRUE(WaitChecks(2));
  EXPECT_EQ(Asked(TLockQuestion::NoConnection), 2);
  // Choosing offline on the second question replaces the read-only note with the offline note.
  EXPECT_TRUE(w.windowTitle().endsWith(QLatin1String("(Offline mode)"))) << w.windowTitle().toStdString();
  // A competition dialog is editable offline.
  QDialog dialog;
  dialog.setWindowTitle(QStringLiteral("Day properties (read-only)"));
  auto* ok = new QPushButton(&dialog);
  ok->setObjectName(QStringLiteral("OkBtn"));
  ok->setEnabled(false);
  // In offline mode ApplyAccessMode enables the button and swaps the read-only note for the
  // offline one.
  w.ApplyAccessMode(&dialog);
  EXPECT_TRUE(ok->isEnabled());
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Day properties (Offline mode)"));
  EXPECT_TRUE(Alerts.empty()) << "offline: no first-check notices";
}

TEST_F(LockCheck, WithoutAHookTheQuestionsGoThroughTheProgramsPrompt) {
  Connected = false;
  Prompt.Push(mrYes);  // "Work offline"
  // Clearing Ask in prepare sends the question through the program's prompt, where mrYes picks the
  // first caption.
  TContestWin& w = Open(true, 1, [](TContestWin& win) { win.LockCheck().Ask = nullptr; });
  ASSERT_TRUE(WaitChecks(1));
  ASSERT_FALSE(Prompt.Questions.empty());
  EXPECT_TRUE(Prompt.Questions[0].startsWith(QStringLiteral("No connection to the Internet")));
  EXPECT_EQ(Prompt.ButtonCaptions[0], (QStringList{QStringLiteral("Work offline"), QStringLiteral("Read only")}));
  EXPECT_TRUE(w.OfflineMode());
}

TEST_F(LockCheck, FirstCheckQuestionsComeOnce) {
  const struct {
    const char* Minimum;
    int64_t LocalVersion;
    TLockQuestion Expected;
    int Count;
  } cases[] = {
      {"10.77", 1, TLockQuestion::Outdated, 1},
      {"10.76", 1, TLockQuestion::Outdated, 0},
      {"8.1.4", 1, TLockQuestion::Outdated, 0},  // not a number: not outdated
      {"10.76", 2, TLockQuestion::NewerVersion, 1},
  };
  // Minimum 10.77 asks Outdated once, 10.76 and "8.1.4" do not; a local upload version 2 against
  // the served 5 asks NewerVersion once. Two checks run per round, so each count also shows the
  // question is not repeated.
  for (const auto& c : cases) {
    Checks = 0;
    Questions.clear();
    Main.Posted.clear();
    Answer = [](TLockQuestion) { return 1; };  // "Reload now"
    Service.Change([&](TFakeScoringService::TState& s) {
      s.Locks.clear();
      s.Competitions[0].MinimumVersion = c.Minimum;
      s.Competitions[0].Classes[0].uploadVersion = 5;
    });
    TContestWin& w = Open(false, c.Expected == TLockQuestion::NewerVersion ? 2 : 5);
    ASSERT_TRUE(WaitChecks(1));
    w.LockCheck().CheckNow();
    ASSERT_TRUE(WaitChecks(2));
    EXPECT_EQ(Asked(c.Expected), c.Count) << c.Minimum;
    // The total equals the expected count, so no other question was asked.
    EXPECT_EQ(static_cast<int>(Questions.size()), c.Count) << c.Minimum;
    if (c.Expected == TLockQuestion::Outdated && c.Count) {
      EXPECT_EQ(Questions[0].Text, QStringLiteral("You are using an outdated Volantis version. Please update."));
    }
    if (c.Expected == TLockQuestion::NewerVersion) {
      EXPECT_EQ(Questions[0].Text, QStringLiteral("Someone published a newer version already.\r\nReload competition?"));
      // Answering "Reload now" posts one reload request to the main window.
      EXPECT_EQ(std::count(Main.Posted.begin(), Main.Posted.end(), UM_RELOADCONTEST), 1);
    }
    delete Win.data();
  }
}

TEST_F(LockCheck, FlightsAreFetchedOnceAndStayInTheirFolder) {
  // Zip entries and flight names with parent or absolute paths must all land flat in the flight
  // folder beside the competition file.
  const QByteArray zip = ZipListToStream({{QStringLiteral("../evil.igc"), "E1"},
                                          {QStringLiteral("/abs/c.igc"), "C1"},
                                          {QStringLiteral("d.igc"), "D1"}});
  Service.Change([&](TFakeScoringService::TState& s) {
    s.Flights = {{"a.igc", "2024-07-02T10:00:00Z", "A1"},
                 {"b.zip", "2024-07-02T10:00:00Z", zip.toStdString()},
                 {"../x.igc", "2024-07-02T10:00:00Z", "X1"}};
  });
  TContestWin& w = Open();
  ASSERT_TRUE(WaitChecks(1));
  const QString folder = Root.filePath(QStringLiteral("comp/Ridgepost Files"));
  EXPECT_EQ(ReadAll(folder + QStringLiteral("/a.igc")), QStringLiteral("A1"));
  EXPECT_EQ(ReadAll(folder + QStringLiteral("/d.igc")), QStringLiteral("D1"));
  EXPECT_EQ(ReadAll(folder + QStringLiteral("/evil.igc")), QStringLiteral("E1"));
  EXPECT_EQ(ReadAll(folder + QStringLiteral("/c.igc")), QStringLiteral("C1"));
  EXPECT_EQ(ReadAll(folder + QStringLiteral("/x.igc")), QStringLiteral("X1"));
  // The zip is unpacked into its entries and is not kept itself.
  EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/b.zip"))) << "a zip is unpacked, not kept";
  EXPECT_FALSE(QFile::exists(Root.filePath(QStringLiteral("comp/x.igc"))));
  EXPECT_FALSE(QFile::exists(Root.filePath(QStringLiteral("comp/evil.igc"))));
  EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/lastresp.meta")));
  // The last-listing file exists but does not hold the flight names in plain text.
  EXPECT_FALSE(ReadAll(folder + QStringLiteral("/lastresp.meta")).contains(QStringLiteral("a.igc"))) << "scrambled";
  // The same name and time: not fetched again, even when the content changed.
  Service.Change([](TFakeScoringService::TState& s) { s.Flights[0].Content = "A2"; });
  w.LockCheck().CheckNow();
  ASSERT_TRUE(WaitChecks(2));
  EXPECT_EQ(ReadAll(folder + QStringLiteral("/a.igc")), QStringLiteral("A1"));
  EXPECT_EQ(Service.Count("GET", "/rpt/v1/contests/77/files/0"), 1);
  // A newer upload is fetched.
  Service.Change([](TFakeScoringService::TState& s) { s.Flights[0].UpdatedAt = "2024-07-03T10:00:00Z"; });
  w.LockCheck().CheckNow();
  ASSERT_TRUE(WaitChecks(3));
  EXPECT_EQ(ReadAll(folder + QStringLiteral("/a.igc")), QStringLiteral("A2"));
}

TEST_F(LockCheck, ClosingTheWindowWhileAQuestionWaitsNeitherHangsNorCrashes) {
  Connected = false;
  // Answer deletes the window while the question is open, so the check must end without crashing.
  Answer = [this](TLockQuestion) {
    delete Win.data();  // the user closes the window while the question is open
    return 1;
  };
  Open(true);
  ASSERT_TRUE(PumpUntil([&] { return Win.isNull(); }));
  EXPECT_EQ(Asked(TLockQuestion::NoConnection), 1);
  // No finished check is counted, since the check ended with its window.
  EXPECT_EQ(Checks, 0) << "the check ended with its window";
}

TEST_F(LockCheck, ClosingTheWindowBetweenChecksEndsTheWait) {
  TContestWin& w = Open();
  ASSERT_TRUE(WaitChecks(1));
  (void)w;
  delete Win.data();  // the worker waits out its 60 s: it must end at once
  // Reaching this assertion shows the delete returned without sitting out the worker's wait.
  EXPECT_TRUE(Win.isNull());
}

TEST(CaptionNote, ReplacesOrAppendsTheNote) {
  const struct {
    const char* Caption;
    const char* Note;
    const char* Expected;
  } cases[] = {
      {"open - Club (read-only)", "", "open - Club"},
      {"open - Club (read-only)", "(Offline mode)", "open - Club (Offline mode)"},
      {"Day properties", "(read-only)", "Day properties (read-only)"},
      {"(read-only)", "", ""},
  };
  // A trailing note is removed and the new one appended after a space when not empty; a caption
  // that is only a note becomes empty.
  for (const auto& c : cases)
    EXPECT_EQ(CaptionWithNote(QString::fromLatin1(c.Caption), QString::fromLatin1(c.Note)), QString::fromLatin1(c.Expected))
        << c.Caption << " + " << c.Note;
}

// The competition lock while a publisher holds the class.
struct ContestLockWait : LockCheck {
  std::mutex Gate;
  std::condition_variable Opened;
  bool Release = false;
  bool Held = false;
  std::thread Holder;
  // Hold starts a thread that takes the contest's lock, signals Held and keeps the lock until
  // Release; Hold returns only once the lock is held.
  void Hold(TContest& contest) {
    Holder = std::thread([this, &contest] {
      contest.Lock.lock();
      std::unique_lock<std::mutex> lock(Gate);
      Held = true;
      Opened.notify_all();
      Opened.wait(lock, [this] { return Release; });
      contest.Lock.unlock();
    });
    std::unique_lock<std::mutex> lock(Gate);
    Opened.wait(lock, [this] { return Held; });
  }
  // Release is set under Gate so the holder cannot miss the wake-up between testing it and
  // waiting.
  void Let() {
    {
      std::lock_guard<std::mutex> lock(Gate);
      Release = true;
    }
    Opened.notify_all();
  }
  // TearDown releases and joins the holder even when an assertion ended the test early, so the
  // thread never outlives the fixture.
  void TearDown() override {
    Let();
    if (Holder.joinable()) Holder.join();
    LockCheck::TearDown();
  }
  // Null when the window is gone or no wait box is shown.
  QMessageBox* WaitBox() const { return Win ? Win->findChild<QMessageBox*>(QStringLiteral("LockWaitBox")) : nullptr; }
};

TEST_F(ContestLockWait, TheWaitEndsWhenTheLockIsFreeCancelledOrTheWindowCloses) {
  std::unique_ptr<TRPDB> db = MakeSmallCompetition(false, 9);
  db->FFileName = Path;
  ASSERT_TRUE(db->SaveToFile(Path));
  Win = new TContestWin(Settings);
  Win->LoadFromFile(Path, 9);
  TContest& contest = *Win->Contest();
  // A free lock is taken at once and released again before the holder starts.
  EXPECT_TRUE(Win->LockContest()) << "a free class is entered at once";
  Win->UnlockContest();
  Hold(contest);
  // Cancel.
  QTimer::singleShot(0, [this] {
    PumpUntil([&] { return WaitBox() && WaitBox()->isVisible(); });
    ASSERT_NE(WaitBox(), nullptr);
    EXPECT_EQ(WaitBox()->text(), QStringLiteral("Uploading data, please wait."));
    WaitBox()->button(QMessageBox::Cancel)->click();
  });
  EXPECT_FALSE(Win->LockContest());
  // The publisher finishes.
  QTimer::singleShot(0, [this] { Let(); });
  EXPECT_TRUE(Win->LockContest());
  Win->UnlockContest();
  // The holder is joined before Hold starts a new thread in the same member.
  Holder.join();
  // The window closes while waiting.
  Release = Held = false;
  Hold(contest);
  // Closing the window during the wait makes LockContest return false and removes the wait box.
  QTimer::singleShot(0, [this] { Win->close(); });
  EXPECT_FALSE(Win->LockContest());
  EXPECT_EQ(WaitBox(), nullptr);
}

}  // namespace
