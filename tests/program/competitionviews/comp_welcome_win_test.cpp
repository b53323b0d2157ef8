// The welcome window against the loopback scoring service: automatic
// sign-in by mode, a one-class competition fetched, locked once and handed
// on, the service's minimum versions, the competitions call's failures, the
// migration candidates, a very long competition name, and closing the
// window while a job runs.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QSettings>
#include <QTemporaryDir>
#include <condition_variable>
#include <mutex>

#include "../competition/competition_fixture.h"
#include "competition/data_utils.h"
#include "competition/rp_db.h"
#include "competitionviews/comp_welcome_win.h"
#include "core/app_paths.h"
#include "core/cthread.h"
#include "core/rp_login.h"
#include "fake_scoring_service.h"
#include "pump_until.h"
#include "small_competition.h"
#include "widgets/main_window.h"

namespace {

// Runs the welcome window against a loopback fake scoring service, with a temporary data root and
// settings file so stored logins and saved competitions stay inside the test. The fixture saves a
// small one-class competition with id 77 and class 9 as the service's first competition, and hooks
// OpenFetched so fetched competitions are recorded in Opened. Each test builds a TCompWelcomeWin
// in one mode, shows it and pumps events until its job count is zero before reading its page,
// error text and the service's call counts. TStoreMain stands in for the main window and only
// supplies the settings store.
struct TStoreMain final : IMainWindow {
  QSettings* Store = nullptr;
  QSettings* SettingsStore() override { return Store; }
};

struct Welcome : ::testing::Test {
  TModelScope Model;
  QTemporaryDir Root;
  // The settings file lies inside Root, so stored logins disappear with the temporary directory.
  QSettings Store{Root.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat};
  TStoreMain Main;
  IMainWindow* PreviousMain = nullptr;
  TFakeScoringService Service;
  std::vector<TFetchedCompetition> Opened;
  // The QPointer turns null when the window is deleted, so TearDown's delete does nothing after a
  // test has already deleted it.
  QPointer<TCompWelcomeWin> Win;

  void SetUp() override {
    // The data root is overridden before the logs folder is made, so GetLogsDir resolves under
    // Root.
    SetDataRootOverride(Root.path());
    QDir().mkpath(GetLogsDir());
    Main.Store = &Store;
    // SetMainWindow returns the window it replaces, which TearDown puts back.
    PreviousMain = SetMainWindow(&Main);
    std::unique_ptr<TRPDB> db = MakeSmallCompetition(false, 9);
    db->FHeader.Id = 77;
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QString errors;
    ASSERT_TRUE(db->SaveToStream(buffer, errors, false, nullptr, -16384, true)) << errors.toStdString();
    const std::string container = buffer.data().toStdString();
    // Change edits the served state through a callback; here the saved bytes become the container
    // served for the first competition.
    Service.Change([&](TFakeScoringService::TState& s) { s.Competitions[0].Container = container; });
    // The hook records a copy of each fetched competition instead of opening it, so tests can
    // check its path, lock, class and account.
    WelcomeHooks().OpenFetched = [this](const TFetchedCompetition& f) {
      Opened.push_back(f);
      Opened.back().Classes = nullptr;
      return true;
    };
  }
  void TearDown() override {
    delete Win.data();
    // Clearing the hooks keeps the captured this from reaching later tests.
    WelcomeHooks() = {};
    SetMainWindow(PreviousMain);
    SetDataRootOverride(QString());
  }
  void StoreLogin(bool test) {
    SaveRPLogin(Store, QStringLiteral("org@example.org"), QStringLiteral("Pw-1"), QString(), test, QString(), QString());
  }
  // Idle is false once Win has been deleted, since the QPointer is then null.
  bool Idle() { return PumpUntil([&] { return Win && Win->Jobs() == 0; }); }
  // Sign-ins are counted as POST requests to the token path on the fake service.
  int SignIns() const { return Service.Count("POST", "/acct/oauth2/token"); }
};

TEST_F(Welcome, AStoredProductionLoginSignsInWithoutAClickExceptInSignInMode) {
  Service.ServeState(false);
  StoreLogin(false);
  // Reload and migrate have their own constructors; every mode fills the stored login into the
  // fields, and only sign-in mode waits for a click.
  for (const uint8_t mode : {TCompWelcomeWin::kModeOpen, TCompWelcomeWin::kModeSignIn, TCompWelcomeWin::kModeReload,
                             TCompWelcomeWin::kModeMigrate}) {
    const int before = SignIns();
    if (mode == TCompWelcomeWin::kModeReload)
      Win = new TCompWelcomeWin(nullptr, int64_t{77}, int64_t{9});
    else if (mode == TCompWelcomeWin::kModeMigrate)
      Win = new TCompWelcomeWin(nullptr, QStringLiteral("Open"), QStringLiteral("Open"), 45474, 45483, false);
    else
      Win = new TCompWelcomeWin(nullptr, mode);
    EXPECT_EQ(Win->Email()->text(), QStringLiteral("org@example.org"));
    EXPECT_EQ(Win->PasswordEdit()->text(), QStringLiteral("Pw-1"));
    Win->show();
    ASSERT_TRUE(Idle());
    // A sign-in must have happened exactly when the mode is not sign-in mode.
    EXPECT_EQ(SignIns() > before, mode != TCompWelcomeWin::kModeSignIn) << int(mode);
    delete Win.data();
  }
  EXPECT_EQ(Opened.size(), 1u) << "mode 2 went on to open the competition";
}

TEST_F(Welcome, AStoredTestLoginAloneIsNotUsedForOpening) {
  Service.ServeState(false);
  // Only a test-service login is stored, and open mode neither signs in with it nor leaves the
  // first page.
  StoreLogin(true);
  Win = new TCompWelcomeWin(nullptr, TCompWelcomeWin::kModeOpen);
  Win->show();
  ASSERT_TRUE(Idle());
  EXPECT_EQ(SignIns(), 0);
  EXPECT_EQ(Win->PageIndex(), 0);
}

TEST_F(Welcome, AOneClassCompetitionOpensWithoutTheClassPageAndLocksOnce) {
  // Each round runs once for production and once for the test service; the lock paths differ only
  // by the /rp or /rpt prefix, and the cleared locks leave class 9 free.
  for (const bool test : {false, true}) {
    Opened.clear();
    Service.Change([](TFakeScoringService::TState& s) { s.Locks.clear(); });
    Service.ServeState(test);
    const int locks = Service.Count("PUT", std::string(test ? "/rpt" : "/rp") + "/v1/contests/77/classes/9/lock");
    Win = new TCompWelcomeWin(nullptr, TCompWelcomeWin::kModeOpen);
    Win->SetTestMode(test);
    Win->Email()->setText(QStringLiteral("org@example.org"));
    Win->PasswordEdit()->setText(QStringLiteral("Pw-1"));
    Win->show();  // a login stored by the first round signs in by itself
    // In the second round the login stored by the first may already have started a sign-in on
    // show, so the click is made only when no job runs.
    if (Win->Jobs() == 0) Win->ButtonLoginClick();
    ASSERT_TRUE(Idle());
    ASSERT_EQ(Win->PageIndex(), 1) << Win->ErrorText().toStdString();
    EXPECT_EQ(Win->Competitions()->currentText(), QStringLiteral("Open"));
    Win->ButtonLoginClick();  // "Download"
    // The wait ends either on an open or on a finished job with an error, so a failure stops the
    // wait early and is reported below.
    ASSERT_TRUE(PumpUntil([&] { return !Opened.empty() || (Win->Jobs() == 0 && !Win->ErrorText().isEmpty()); }));
    ASSERT_EQ(Opened.size(), 1u) << Win->ErrorText().toStdString();
    EXPECT_NE(Win->PageIndex(), 2) << "the class page is skipped";
    // Exactly one lock request is made per round.
    EXPECT_EQ(Service.Count("PUT", std::string(test ? "/rpt" : "/rp") + "/v1/contests/77/classes/9/lock"), locks + 1);
    const QString name = test ? QStringLiteral("Test - Open") : QStringLiteral("Open");
    // In test mode the local folder and file name start with "Test - "; the file is saved as
    // folder/name/name.qzcx under the competitions folder.
    EXPECT_EQ(Opened[0].Path, GetMyCompetitionsDir() + u'/' + name + u'/' + name + QStringLiteral(".qzcx"));
    EXPECT_TRUE(QFile::exists(Opened[0].Path));
    EXPECT_TRUE(Opened[0].Locked);
    EXPECT_EQ(Opened[0].ClassId, 9);
    EXPECT_EQ(Opened[0].AccountId, QStringLiteral("4242"));
    EXPECT_EQ(Win->result(), QDialog::Accepted);
    TRPLogin stored;
    // After opening, the competition and class ids are stored as the last ones used for that
    // mode's login.
    EXPECT_TRUE(LoadRPLogin(Store, test, stored));
    EXPECT_EQ(stored.LastComp, QStringLiteral("77"));
    EXPECT_EQ(stored.LastClass, QStringLiteral("9"));
    delete Win.data();
  }
}

TEST_F(Welcome, TheServiceMinimumVersionDecides) {
  const struct {
    const char* Minimum;
    bool Opens;
  } cases[] = {{"10.76", true}, {"10.8", false}, {"abc", false}};
  Service.ServeState(false);
  StoreLogin(false);
  for (const auto& c : cases) {
    Opened.clear();
    Service.Change([&](TFakeScoringService::TState& s) {
      s.Locks.clear();
      s.Competitions[0].MinimumVersion = c.Minimum;
    });
    Win = new TCompWelcomeWin(nullptr, TCompWelcomeWin::kModeOpen);
    Win->show();
    ASSERT_TRUE(Idle());
    Win->ButtonLoginClick();
    ASSERT_TRUE(Idle());
    EXPECT_EQ(Opened.size(), c.Opens ? 1u : 0u) << c.Minimum;
    if (!c.Opens) {
      EXPECT_EQ(Win->ErrorText(), QStringLiteral("You are using an outdated Volantis version. Please update."));
      EXPECT_TRUE(Win->ErrorIsLink());
      QString url;
      // OpenUrl is replaced so clicking the error label records the link instead of opening it.
      Win->OpenUrl = [&](const QString& u) { url = u; };
      Win->LabelErrorsClick();
      EXPECT_FALSE(url.isEmpty()) << "the outdated page";
    }
    delete Win.data();
  }
}

TEST_F(Welcome, TheCompetitionsCallsFailuresSayWhatToDo) {
  const struct {
    int Status;
    bool SignInFails;
    bool NoCompetitions;
    const char* Text;
    bool Link;
  } cases[] = {
      {403, false, false, "Please login to Ridgepost (click here)", true},
      {400, false, false, "Please login to Ridgepost (click here)", true},
      {500, false, false, "Could not get contests (500)", false},
      {200, false, true, "Please create a competition first (click here)", true},
      {200, true, false, "Wrong username or password", false},
  };
  Service.ServeState(false);
  StoreLogin(false);
  // A 403 or 400 from the competitions call asks for a sign-in, a 500 quotes the status, an empty
  // list asks to create a competition, and a failed sign-in shows its own message; every case
  // stays on page 0.
  for (const auto& c : cases) {
    Service.Change([&](TFakeScoringService::TState& s) {
      s.ContestsStatus = c.Status;
      s.Account.SignInFails = c.SignInFails;
      s.Competitions.resize(c.NoCompetitions ? 0 : 1);
    });
    Win = new TCompWelcomeWin(nullptr, TCompWelcomeWin::kModeOpen);
    Win->show();
    ASSERT_TRUE(Idle());
    EXPECT_EQ(Win->ErrorText(), QString::fromLatin1(c.Text)) << c.Status;
    EXPECT_EQ(Win->ErrorIsLink(), c.Link) << c.Status;
    EXPECT_EQ(Win->PageIndex(), 0);
    delete Win.data();
  }
}

TEST_F(Welcome, MigrationFindsItsTargetByDatesAndName) {
  const struct {
    const char* Name;
    double Start;
    bool Found;
  } cases[] = {{"OPEN", 45474, true}, {"Open", 45474 + 1e-10, false}, {"Other", 45474, false}};
  Service.ServeState(false);
  StoreLogin(false);
  for (const auto& c : cases) {
    Win = new TCompWelcomeWin(nullptr, QString::fromLatin1(c.Name), QStringLiteral("open"), c.Start, 45483, false);
    Win->show();
    ASSERT_TRUE(Idle());
    ASSERT_EQ(Win->PageIndex(), 1);
    EXPECT_EQ(Win->Competitions()->currentIndex(), c.Found ? 0 : -1) << c.Name;
    // Without a match the list has no selection and the error explains why.
    EXPECT_EQ(Win->ErrorText(), c.Found ? QString() : QStringLiteral("No suitable competition for migration found."));
    delete Win.data();
  }
}

TEST_F(Welcome, AVeryLongCompetitionNameStillSavesAndOpens) {
  // A 300-character name must still give a saved file whose name is under 260 characters, inside
  // the competitions folder.
  const std::string name(300, 'x');
  Service.Change([&](TFakeScoringService::TState& s) { s.Competitions[0].Name = name; });
  Service.ServeState(false);
  StoreLogin(false);
  Win = new TCompWelcomeWin(nullptr, TCompWelcomeWin::kModeOpen);
  Win->show();
  ASSERT_TRUE(Idle());
  Win->ButtonLoginClick();
  ASSERT_TRUE(Idle());
  ASSERT_EQ(Opened.size(), 1u) << Win->ErrorText().toStdString();
  EXPECT_TRUE(QFile::exists(Opened[0].Path));
  EXPECT_TRUE(Opened[0].Path.startsWith(GetMyCompetitionsDir()));
  EXPECT_LT(QFileInfo(Opened[0].Path).fileName().size(), 260);
}

TEST_F(Welcome, ClosingTheWindowWhileAJobRunsLeavesNoTrace) {
  std::mutex gate;
  std::condition_variable opened;
  bool open = false, waiting = false;
  // BeforeReply runs before the service answers; for the token request it announces it is waiting
  // and blocks until open, holding the sign-in in flight. rfind at 0 is a prefix test.
  Service.BeforeReply = [&](const loopback::HttpRequest& r) {
    if (r.path.rfind("/acct/oauth2/token", 0) != 0) return;
    std::unique_lock<std::mutex> lock(gate);
    waiting = true;
    opened.notify_all();
    opened.wait(lock, [&] { return open; });
  };
  Service.ServeState(false);
  StoreLogin(false);
  Win = new TCompWelcomeWin(nullptr, TCompWelcomeWin::kModeOpen);
  Win->show();
  {
    std::unique_lock<std::mutex> lock(gate);
    // The test thread waits until the sign-in is held, so the window is surely deleted while its
    // job runs.
    opened.wait(lock, [&] { return waiting; });
  }
  delete Win.data();  // the user closes it while the sign-in waits
  {
    std::lock_guard<std::mutex> lock(gate);
    // The reply is released only after the window is gone, so the job finishes against a deleted
    // window.
    open = true;
  }
  opened.notify_all();
  // No live anonymous threads shows the job's thread ended, and an empty Opened shows nothing was
  // opened after the close.
  EXPECT_TRUE(PumpUntil([] { return TCThread::LiveAnonymousThreads() == 0; }));
  EXPECT_TRUE(Opened.empty());
}

}  // namespace
