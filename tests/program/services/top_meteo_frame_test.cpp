// The weather manager window and its account frame over a scripted weather
// container and cloud account: the status bars and buttons per continent
// and day, the link and its texts, the options, the two providers and the
// reload.
#include "services/top_meteo_frame.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <condition_variable>

#include "core/cthread.h"
#include "core/setting.h"
#include "fake_wx_backend.h"
#include "pump_until.h"
#include "services/top_meteo_form.h"

namespace {

// Fixture that builds a TTopMeteo over a fake backend and a fake cloud-account factory. The clock,
// sleep and internet status are pinned and no threads are started. The frame callbacks from Env()
// write what the frame asks for into the fields below, so tests can check sign-in windows, tile
// removals and replans.
class TopMeteoFrame : public ::testing::Test {
 protected:
  // Holds the settings file and the database path, so each test starts from an empty folder.
  QTemporaryDir Dir;
  std::unique_ptr<QSettings> Store;
  std::unique_ptr<TSetting> Settings;
  // Raw pointer into the backend that SetUp moves into Wx. It stays valid only while Wx lives, and
  // tests lock its mutex M before touching its maps.
  TFakeBackend* Backend = nullptr;
  std::unique_ptr<TTopMeteo> Wx;
  // Handed by pointer to every fake cloud that NewCloudAccount makes, so the count runs on across
  // clouds until a test sets it back to 0.
  std::atomic<int> Polls{0};
  // Read only when a cloud is made, so a change takes effect on the next cloud, not on one already
  // in use.
  int PollsUntilVerified = 1;
  // Returned by both RememberedSignIn callbacks and overwritten by RememberSignIn, so a successful
  // link is seen by later calls.
  TWxSignIn Remembered;
  QString Holder;
  // Every caption the frame asked the sign-in window to show. That window always answers false, as
  // if the user cancelled.
  QStringList SignInCaptions;
  // Counts of RecalculateWeatherPlans and RemoveForecastTiles calls; tests reset Recalcs before
  // each step they measure.
  int Recalcs = 0, TileRemovals = 0;

  void SetUp() override {
    // Clears any closing flag an earlier test left set, so loads and threads are allowed to run.
    SetApplicationClosing(false);
    Store = std::make_unique<QSettings>(Dir.filePath(QStringLiteral("s.ini")), QSettings::IniFormat);
    Settings = std::make_unique<TSetting>(*Store);
    TTopMeteoEnv env;
    auto backend = std::make_unique<TFakeBackend>();
    // The pointer is taken before the move into env, because after the move the unique_ptr is
    // empty.
    Backend = backend.get();
    env.Backend = std::move(backend);
    env.Extractor = std::make_unique<TFakeExtractor>();
    // UTC and local time return the same fixed serial, so status and age checks do not depend on
    // the real clock.
    env.UtcNow = [] { return 45000.5; };
    env.LocalNow = [] { return 45000.5; };
    // Sleep does nothing, so retry and poll loops in the code under test run without waiting.
    env.Sleep = [](int) {};
    env.InternetStatus = [] { return 2; };
    env.Settings = Settings.get();
    env.Store = Store.get();
    env.DbPath = Dir.filePath(QStringLiteral("WX.db"));
    // No background threads at construction; tests trigger loads and links themselves.
    env.StartThreads = false;
    env.RememberedSignIn = [this] { return Remembered; };
    // A new fake cloud per call, taking the current PollsUntilVerified and the shared poll
    // counter.
    env.NewCloudAccount = [this]() -> std::unique_ptr<IWxCloudAccount> {
      auto cloud = std::make_unique<TFakeCloud>();
      cloud->PollsUntilVerified = PollsUntilVerified;
      cloud->Polls = &Polls;
      return cloud;
    };
    Wx = std::make_unique<TTopMeteo>(std::move(env));
  }
  void TearDown() override {
    // Stops the loads first, then waits for every anonymous thread to end, so none outlives the
    // fixture fields its callbacks reach through this.
    Wx->Stop();
    PumpUntil([] { return TCThread::LiveAnonymousThreads() == 0; });
  }

  // TopMeteo linked with Europe (area 0) as the user's only region.
  void LinkEurope() {
    // Registers the region eu_all under the name Europe; the numbers are passed through as they
    // stand.
    Wx->SaveRegions(JoinList({QStringLiteral("eu_all,Europe,60,-10,35,30")}));
    TTopMeteoQuery q;
    q.Username = QStringLiteral("ann");
    q.Status = 0;
    q.UserRegions = JoinList({QStringLiteral("eu_all")});
    // Stores the query for provider 0 with status 0. Its UserRegions makes Europe, area 0, the
    // user's area.
    Wx->StoreQuery(0, q);
  }
  void SetStatuses(int area, std::array<int, 3> days) {
    // Locked because loader threads may read the same status map.
    std::lock_guard<std::mutex> l(Backend->M);
    // Keys are {provider 0, area, day}, with day d taken from Days[d - 1].
    for (int d = 1; d <= 3; ++d) Backend->Statuses[{0, area, d}] = days[d - 1];
  }
  TWxFrameEnv Env() {
    TWxFrameEnv env;
    env.Wx = Wx.get();
    env.Settings = Settings.get();
    env.RememberedSignIn = [this] { return Remembered; };
    env.HolderName = [this] { return Holder; };
    // Keeps the sign-in and holder name the frame passes back; the third argument is ignored.
    env.RememberSignIn = [this](const TWxSignIn& s, const QString& holder, const QString&) {
      Remembered = s;
      Holder = holder;
    };
    env.SignInWindow = [this](const QString& caption, QString&, QString&) {
      SignInCaptions << caption;
      return false;
    };
    env.RemoveForecastTiles = [this] { ++TileRemovals; };
    env.RecalculateWeatherPlans = [this] { ++Recalcs; };
    return env;
  }
};

// Uses isHidden rather than isVisible, because these widgets never get a shown top-level window,
// and isVisible would then be false for all of them.
bool Shown(const QWidget* w) { return !w->isHidden(); }

TEST_F(TopMeteoFrame, StatusBarsAndButtonsFollowTheDaysOfEachRow) {
  LinkEurope();
  // A default QColor is invalid; it is the expected colour when the frame leaves the bar's colour
  // untouched.
  const QColor none;
  // Row 0 (Europe) is the user's, row 1 (Africa) is not.
  const struct {
    int Mode, Row;
    std::array<int, 3> Days;
    // A value of 0 or more is passed to SetAreaProgress for day 1; -1 calls ShowAreaStatus
    // instead.
    int Progress;  // of day 1 before the status is shown; -1: none
    QColor Colour;
    // The expected values fit an average over the three days. Days {7,0,0} with day 1 at 40 give
    // (40+100+100)/3 = 80. Days {7,8,0} give (40+0+100)/3 = 46 after truncation.
    int Value;
    const char* Text;
    bool TotalButton;
    std::array<bool, 3> DayButtons;
    bool Reload;
  } cases[] = {
      {2, 0, {0, 0, 0}, -1, kWxBarGreen, 100, "Loaded", false, {false, false, false}, true},
      {2, 0, {1, 2, 3}, -1, kWxBarAmber, 100, "Cache loaded", true, {false, true, true}, true},
      {2, 1, {1, 2, 3}, -1, kWxBarAmber, 100, "Cache loaded", false, {false, false, false}, true},
      {2, 0, {8, 0, 0}, -1, kWxBarRed, 66, "Error while loading", false, {false, false, false}, true},
      {2, 0, {7, 8, 0}, 40, kWxBarRed, 46, "Error while loading", false, {false, false, false}, false},
      {2, 0, {7, 0, 0}, 40, kWxBarGreen, 80, "Loading", false, {false, false, false}, false},
      {2, 0, {2, 5, 0}, -1, kWxBarGreen, 66, "", true, {true, true, false}, true},
      {3, 0, {4, 4, 4}, -1, kWxBarGreen, 0, "", true, {true, true, true}, true},
      {0, 0, {2, 4, 5}, -1, kWxBarGreen, 33, "", false, {false, false, false}, true},
      {1, 0, {1, 2, 3}, -1, kWxBarAmber, 100, "Cache loaded", false, {false, false, false}, true},
      // Neither loaded nor cached: the total bar stays as it was.
      {2, 0, {0, 0, 1}, -1, none, 42, "", false, {false, false, false}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.Mode << " row " << c.Row << " days " << c.Days[0] << c.Days[1]
                                    << c.Days[2]);
    // The download mode is set before the frame is made, since the expectations differ per mode.
    Settings->WxAutoDownload = c.Mode;
    // Every area starts at status 9 so the frame is built with no data; the case's days are set
    // only afterwards.
    for (int a = 0; a < 3; ++a) SetStatuses(a, {9, 9, 9});
    QPushButton reload;
    TFrameTopMeteo frame(Env());
    // The second argument is the provider index used in the backend's status keys: 0 here, 1 in
    // the next test.
    frame.FrameCreate(nullptr, 0, &reload);
    // Bar preset to 42, so the last case can show that a row neither loaded nor cached leaves the
    // value as it was.
    frame.GetTotalBar(c.Row)->setValue(42);
    SetStatuses(c.Row, c.Days);
    if (c.Progress >= 0)
      frame.SetAreaProgress(c.Progress, c.Row, 1);
    else
      frame.ShowAreaStatus();
    const QProgressBar* total = frame.GetTotalBar(c.Row);
    EXPECT_EQ(WxBarColour(*total), c.Colour);
    EXPECT_EQ(total->value(), c.Value);
    // The format is compared only when the bar shows text; hidden text counts as empty.
    EXPECT_EQ(total->isTextVisible() ? total->format() : QString(), QString::fromUtf8(c.Text));
    EXPECT_EQ(Shown(frame.GetTotalButton(c.Row)), c.TotalButton);
    for (int d = 1; d <= 3; ++d) EXPECT_EQ(Shown(frame.GetDayButton(c.Row, d)), c.DayButtons[d - 1]) << "day " << d;
    // The reload button is expected disabled only in the two cases that report progress for day 1.
    EXPECT_EQ(reload.isEnabled(), c.Reload);
  }
}

TEST_F(TopMeteoFrame, DownloadContinentNeverOffersAButton) {
  LinkEurope();
  // Download mode (0) with provider 1's four rows.
  Settings->WxAutoDownload = 0;
  TFrameTopMeteo frame(Env());
  frame.FrameCreate(nullptr, 1, nullptr);
  for (int a = 0; a < 4; ++a) {
    std::lock_guard<std::mutex> l(Backend->M);
    // Statuses cycle through 1..5 over areas and days. For example, area 0 day 1 gives 1 + 1 % 5 =
    // 2, and area 3 day 3 gives 1 + 6 % 5 = 2.
    for (int d = 1; d <= 3; ++d) Backend->Statuses[{1, a, d}] = 1 + (a + d) % 5;
  }
  frame.ShowAreaStatus();
  for (int row = 0; row < 4; ++row) {
    EXPECT_FALSE(Shown(frame.GetTotalButton(row)));
    for (int d = 1; d <= 3; ++d) EXPECT_FALSE(Shown(frame.GetDayButton(row, d)));
  }
}

TEST_F(TopMeteoFrame, DayBarsOfTheAreas) {
  TFrameTopMeteo frame(Env());
  // Areas 4 and 5 share their day bars with areas 2 and 3. Area 6 and days 0 and 4 are outside the
  // range and give nullptr.
  EXPECT_EQ(frame.GetDayBar(4, 1), frame.GetDayBar(2, 1));
  EXPECT_EQ(frame.GetDayBar(5, 3), frame.GetDayBar(3, 3));
  EXPECT_EQ(frame.GetDayBar(6, 1), nullptr);
  EXPECT_EQ(frame.GetDayBar(0, 0), nullptr);
  EXPECT_EQ(frame.GetDayBar(0, 4), nullptr);
  EXPECT_EQ(frame.GetDayBar(1, 2)->objectName(), QStringLiteral("ProgressBarAfTomorrow"));
}

// The third argument picks the short text. Statuses without a text of their own fall back to the
// generic "Unknown error (n)" form.
TEST(WeatherLinkTexts, LongAndShortByStatus) {
  const struct {
    int Status;
    const char* Long;
    const char* Short;
  } cases[] = {
      {3, "This Top Meteo username was not found.", "Username not found."},
      {1, "Error (1): invalid URL. Please contact Top Meteo for support.", "Invalid url (1)."},
      {6, "Error (6): internal error. Please contact Top Meteo for support.", "Internal error (6)."},
      {-1, "No subscription is active for this account. Click here for more info.",
       "No subscription for this account."},
      {-100, "Your account is still being verified. Please try again later.", "Verifying. Please try later."},
      {-102, "Please sign in again to Volantis Cloud before linking your account.",
       "Please sign in again to Volantis Cloud."},
      {0, "Unknown error (0). Please contact Pelmora for support.", "Error (0)."},
      {42, "Unknown error (42). Please contact Pelmora for support.", "Error (42)."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LinkStatusText(c.Status, QString(), false), QString::fromUtf8(c.Long));
    EXPECT_EQ(LinkStatusText(c.Status, QString(), true), QString::fromUtf8(c.Short));
    // The service's own reason replaces only the long text.
    EXPECT_EQ(LinkStatusText(c.Status, QStringLiteral("Blocked"), false), QStringLiteral("Blocked"));
    EXPECT_EQ(LinkStatusText(c.Status, QStringLiteral("Blocked"), true), QString::fromUtf8(c.Short));
  }
}

TEST_F(TopMeteoFrame, LinkAsksForWhatIsMissingAndShowsTheOutcome) {
  TFrameTopMeteo frame(Env());
  frame.FrameCreate(nullptr, 0, nullptr);
  // FrameCreate starts anonymous threads; waiting for them to end makes the greeting settled
  // before it is read.
  PumpUntil([] { return TCThread::LiveAnonymousThreads() == 0; });
  // Nobody signed in yet: the greeting goes without a name.
  EXPECT_EQ(frame.findChild<QLabel*>(QStringLiteral("LabelCloudName"))->text(),
            QStringLiteral("Hi, please link to Top Meteo before using weather services."));

  // Without a remembered sign-in the sign-in window comes; cancelled, nothing is shown.
  frame.LinkEdit()->setText(QStringLiteral("ann"));
  // With nothing remembered, the click asks for a sign-in first. The window answers false, so the
  // link stops without an error and stays idle.
  frame.ButtonLinkClick();
  EXPECT_EQ(SignInCaptions, QStringList{QStringLiteral("Please sign in again with Volantis Cloud")});
  EXPECT_TRUE(frame.ErrorLabel()->isHidden());
  EXPECT_TRUE(frame.LinkIdle());

  // Signed in, but no user name.
  Remembered = {QStringLiteral("ann@example.org"), QStringLiteral("pw")};
  // A name of only spaces is refused before any cloud is made.
  frame.LinkEdit()->setText(QStringLiteral("   "));
  frame.ButtonLinkClick();
  EXPECT_FALSE(frame.ErrorLabel()->isHidden());
  EXPECT_EQ(frame.ErrorLabel()->text(), QStringLiteral("Please enter a valid Top Meteo username. Click here for more info"));

  // Never verified within the budget.
  PollsUntilVerified = 1000;
  frame.LinkEdit()->setText(QStringLiteral("ann"));
  frame.ButtonLinkClick();
  ASSERT_TRUE(PumpUntil([&] { return frame.LinkIdle(); }));
  EXPECT_EQ(frame.ErrorLabel()->text(), QStringLiteral("Your account is still being verified. Please try again later."));
  EXPECT_FALSE(frame.ErrorLabel()->isHidden());

  // Verified: remembered with the holder's name, the account shows.
  Polls = 0;
  PollsUntilVerified = 1;
  frame.ButtonLinkClick();
  // The error from the previous attempt is hidden as soon as the click starts a new link, before
  // the link ends.
  EXPECT_TRUE(frame.ErrorLabel()->isHidden());
  ASSERT_TRUE(PumpUntil([&] { return frame.LinkIdle(); }));
  EXPECT_TRUE(frame.ErrorLabel()->isHidden());
  EXPECT_EQ(Holder, QStringLiteral("Ann Glider"));
  EXPECT_EQ(Remembered.Email, QStringLiteral("ann@example.org"));
  // Once the account is linked, the top panel is hidden.
  EXPECT_TRUE(frame.findChild<QWidget*>(QStringLiteral("PanelTop"))->isHidden());
  EXPECT_TRUE(frame.findChild<QLabel*>(QStringLiteral("LabelTMName"))
                  ->text()
                  .startsWith(QStringLiteral("Hi Ann, your linked Top Meteo account")));
}

TEST_F(TopMeteoFrame, ProvidersNameThemselvesAndShowTheirRows) {
  const struct {
    int Provider;
    const char* Caption;
    const char* Button;
    const char* Prompt;
    bool Australia;
  } cases[] = {
      {0, "Top Meteo", "Link with Top Meteo", "Please enter your Top Meteo user name:", false},
      {1, "SkySight", "Link with SkySight", "Please enter your SkySight e-mail:", true},
  };
  for (const auto& c : cases) {
    // The second argument picks the provider: 0 and 1 differ in captions, prompts and the
    // Australia row.
    TTopMeteoForm form(Env(), c.Provider);
    EXPECT_EQ(form.windowTitle(), QString::fromUtf8(c.Caption));
    EXPECT_EQ(form.GetProvider(), c.Provider);
    EXPECT_EQ(form.findChild<QPushButton*>(QStringLiteral("ButtonLink"))->text(), QString::fromUtf8(c.Button));
    EXPECT_EQ(form.findChild<QLabel*>(QStringLiteral("LabelLink"))->text(), QString::fromUtf8(c.Prompt));
    for (const char* row : {"PanelEu", "PanelAf", "PanelUsa"})
      EXPECT_FALSE(form.findChild<QWidget*>(QString::fromLatin1(row))->isHidden());
    EXPECT_EQ(!form.findChild<QWidget*>(QStringLiteral("PanelAus"))->isHidden(), c.Australia);
  }
}

TEST_F(TopMeteoFrame, ReloadDuringALoadStartsASecondOne) {
  LinkEurope();
  std::mutex m;
  std::condition_variable cv;
  int inUpdates = 0;
  bool release = false;
  // Each load blocks inside its update step until release is set. inUpdates shows how many loads
  // reached that step.
  Backend->OnDownloadUpdates = [&] {
    std::unique_lock<std::mutex> lock(m);
    ++inUpdates;
    cv.notify_all();
    cv.wait(lock, [&] { return release; });
  };
  {
    TTopMeteoForm form(Env(), 0);
    // The second click comes while the first load is still running, so both must be in flight
    // together.
    form.ButtonRecalcClick();
    form.ButtonRecalcClick();
    // Both loads stand in their update step at once.
    std::unique_lock<std::mutex> lock(m);
    EXPECT_TRUE(cv.wait_for(lock, std::chrono::seconds(20), [&] { return inUpdates >= 2; }));
    // Set under the lock before notifying, so a load that checks the predicate afterwards does not
    // wait again.
    release = true;
    cv.notify_all();
  }
  // The loads use this test's gate until they end.
  Wx->Stop();
  // The tile-removal callback counts once per load, so 2 shows that both loads ran to their end.
  EXPECT_EQ(TileRemovals, 2);
}

TEST_F(TopMeteoFrame, OptionsAreClampedStoredAndReplanOnce) {
  Settings->WxConfig.SetPilotFactor(0.8);
  Settings->WxConfig.SetMinConvHgt(1000);
  TFrameTopMeteo frame(Env());
  frame.FrameCreate(nullptr, 0, nullptr);
  EXPECT_EQ(frame.PilotFactorEdit()->text(), QStringLiteral("0.8"));
  EXPECT_EQ(frame.HeightCombo()->currentText(), QStringLiteral("1000 m"));
  // Index 2 holds 1000 m. Together with 1500 m at index 3 and 4500 m at index 9, the items fit 500
  // m steps from 0 m.
  EXPECT_EQ(frame.HeightCombo()->currentIndex(), 2);
  EXPECT_EQ(Recalcs, 0);

  const struct {
    const char* Typed;
    const char* Shown;
    double Factor;
    int Recalcs;
  } factors[] = {{"2", "1.5", 1.5, 1}, {"1.7", "1.5", 1.5, 0}, {"0.1", "0.3", 0.3, 1}, {"fast", "fast", 0.3, 0}};
  for (const auto& c : factors) {
    SCOPED_TRACE(c.Typed);
    Recalcs = 0;
    frame.PilotFactorEdit()->setText(QString::fromUtf8(c.Typed));
    frame.EditPilotFactorExit();
    EXPECT_EQ(frame.PilotFactorEdit()->text(), QString::fromUtf8(c.Shown));
    EXPECT_DOUBLE_EQ(Settings->WxConfig.GetPilotFactor(), c.Factor);
    EXPECT_EQ(Recalcs, c.Recalcs);
  }

  const struct {
    const char* Typed;
    const char* Shown;
    int Index;
    double HeightM;
    int Recalcs;
  } heights[] = {{"5000", "4500 m", 9, 4500, 1}, {"-5", "0 m", 0, 0, 1},   {"1250 m", "1250 m", -1, 1250, 1},
                 {"1250", "1250 m", -1, 1250, 0}, {"high", "high", -1, 1250, 0}};
  for (const auto& c : heights) {
    SCOPED_TRACE(c.Typed);
    Recalcs = 0;
    // Clears the selection so the typed text is not tied to the previous item.
    frame.HeightCombo()->setCurrentIndex(-1);
    frame.HeightCombo()->setEditText(QString::fromUtf8(c.Typed));
    frame.ComboHgtExit();
    EXPECT_EQ(frame.HeightCombo()->currentText(), QString::fromUtf8(c.Shown));
    EXPECT_EQ(frame.HeightCombo()->currentIndex(), c.Index);
    EXPECT_DOUBLE_EQ(Settings->WxConfig.GetMinConvHgt(), c.HeightM);
    EXPECT_EQ(Recalcs, c.Recalcs);
  }
  Recalcs = 0;
  // Choosing the same item twice stores 1500 m once and replans once.
  frame.ComboHgtChange(3);
  frame.ComboHgtChange(3);
  EXPECT_DOUBLE_EQ(Settings->WxConfig.GetMinConvHgt(), 1500);
  EXPECT_EQ(Recalcs, 1);
}

TEST_F(TopMeteoFrame, ModeAndContinentsGoToTheSettings) {
  Settings->WxAutoDownload = 1;
  TFrameTopMeteo frame(Env());
  frame.FrameCreate(nullptr, 1, nullptr);
  // Counted after FrameCreate, which may already have sent a set.
  const size_t sets = Backend->MinimumSets.size();
  // A new mode is stored and one minimum product set is sent, built from provider 1 and mode 2.
  frame.ComboDownloadChange(2);
  EXPECT_EQ(Settings->WxAutoDownload, 2);
  ASSERT_EQ(Backend->MinimumSets.size(), sets + 1);
  EXPECT_EQ(Backend->MinimumSets.back(), Wx->BuildMinimumProductSet(1, 2));
  // Repeating the current mode sends nothing.
  frame.ComboDownloadChange(2);
  EXPECT_EQ(Backend->MinimumSets.size(), sets + 1);
  // Mode 3 disables all four continent checks; going back to mode 1 enables them again.
  frame.ComboDownloadChange(3);
  for (int c = 0; c < 4; ++c) EXPECT_FALSE(frame.ContinentCheck(c)->isEnabled());
  frame.ComboDownloadChange(1);

  // Ordered as the checks are indexed: Europe, Africa, America, Australia.
  bool* flags[4] = {&Settings->WxEurope, &Settings->WxAfrica, &Settings->WxAmerica, &Settings->WxAustralia};
  for (int c = 0; c < 4; ++c) {
    ASSERT_TRUE(frame.ContinentCheck(c)->isEnabled());
    const bool before = *flags[c];
    // Each click flips the matching setting.
    frame.ContinentCheck(c)->click();
    EXPECT_EQ(*flags[c], !before) << c;
  }
}

TEST_F(TopMeteoFrame, ContinentButtonDownloadsTheThreeDaysOfTheUsersArea) {
  LinkEurope();
  Remembered = {QStringLiteral("ann@example.org"), QStringLiteral("pw")};
  Settings->WxAutoDownload = 2;
  SetStatuses(0, {2, 2, 2});
  TFrameTopMeteo frame(Env());
  frame.FrameCreate(nullptr, 0, nullptr);
  frame.ButtonTotalClick(1);  // not the user's: refreshes, downloads nothing
  // The user's row starts one download per day. The test waits for three computes, then for the
  // threads to end, before reading the backend under its lock.
  frame.ButtonTotalClick(0);
  ASSERT_TRUE(PumpUntil([&] {
    std::lock_guard<std::mutex> l(Backend->M);
    return Backend->Computes.size() >= 3;
  }));
  PumpUntil([] { return TCThread::LiveAnonymousThreads() == 0; });
  std::lock_guard<std::mutex> l(Backend->M);
  // Every area download belongs to area 0, so the click on row 1 added none.
  for (const auto& [p, a, d] : Backend->AreaDownloads) EXPECT_EQ(a, 0);
}

}  // namespace
