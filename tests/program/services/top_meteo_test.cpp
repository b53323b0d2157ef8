/*
 * Tests the weather manager TTopMeteo against fakes. Each test builds it through Make, which
 * injects a fake backend, a fake extractor, fake cloud accounts, atomic clocks, a counting sleep
 * and an internet-status hook. The tests then drive clock handling, hour changes, loads, on-demand
 * product jobs, account linking, texts and shutdown. Records collects log lines and posted
 * messages, and the tests read them back, mostly under its mutex after Stop. Settings live in an
 * INI file in a per-test temporary folder, next to the database path, and TearDown stops the
 * manager before destroying it.
 */
#include "services/top_meteo.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>
#include <atomic>
#include <map>
#include <mutex>
#include <thread>
#include <tuple>

#include "binding/host_progress.h"
#include "core/cthread.h"
#include "core/main_messages.h"
#include "core/setting.h"
#include "fake_wx_backend.h"
#include "pump_until.h"
#include "wait_until.h"

namespace {

// Turns UTC calendar fields into the serial day number the manager uses; one hour is 1/24, so
// Serial(2024,6,1,20) - 1 is the same hour a day earlier.
double Serial(int y, int mo, int d, int h, int mi = 0, int s = 0) {
  return DateTimeToSerial(QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC));
}

// Each test gets a fresh temporary folder and INI store, so settings, stored queries and regions
// never carry over between tests.
class TopMeteoTest : public ::testing::Test {
 protected:
  QTemporaryDir Dir;
  std::unique_ptr<QSettings> Store;
  std::unique_ptr<TSetting> Settings;
  // Non-owning views of the fakes; Make moves their owners into the environment handed to Wx, and
  // tests keep poking them afterwards to set statuses or read downloads.
  TFakeBackend* Backend = nullptr;
  TFakeExtractor* Extractor = nullptr;
  std::unique_ptr<TTopMeteo> Wx;
  TWxRecords Records;
  // These references bind to Records' members, so they must stay declared after Records, because
  // members are initialised in declaration order.
  std::mutex& M = Records.M;
  QStringList& Lines = Records.Lines;
  std::vector<std::tuple<int, intptr_t, intptr_t>>& Posts = Records.Posts;
  // Atomic because the injected clock and sleep lambdas may be called from the manager's worker
  // threads while the test thread changes them.
  std::atomic<double> Utc{0}, Local{0};
  std::atomic<int> Sleeps{0}, SleptMs{0};
  std::atomic<int> Continued{0};
  TWxSignIn SignIn;
  std::atomic<int> CloudSessions{0}, Polls{0};
  // Copied into each fake cloud when NewCloudAccount runs, so a change made after Make still
  // reaches the next sign-in, as in the link tests.
  bool LoginOk = true;
  int PollsUntilVerified = 100;
  // The default returns 2; the lambda in Make calls through this member, so a test can replace it
  // before or after Make.
  std::function<int()> Internet = [] { return 2; };

  void SetUp() override {
    // Clears the process-wide closing flag so that a test which ran Stop does not leave later
    // tests in the closing state.
    SetApplicationClosing(false);
    Store = std::make_unique<QSettings>(Dir.filePath(QStringLiteral("s.ini")), QSettings::IniFormat);
    Settings = std::make_unique<TSetting>(*Store);
    Settings->WxConfig.SetProvider(0);
  }
  void TearDown() override {
    // Stop first so worker threads end while the fakes, settings and folder still exist; the pump
    // then waits for detached threads to finish.
    if (Wx) Wx->Stop();
    Wx.reset();
    PumpUntil([] { return TCThread::LiveAnonymousThreads() == 0; });
  }

  // Every environment field is set before tweak runs, so a test can override any of them, for
  // example to seed the fake backend or start threads.
  TTopMeteo& Make(const std::function<void(TTopMeteoEnv&)>& tweak = {}) {
    TTopMeteoEnv env;
    auto backend = std::make_unique<TFakeBackend>();
    Backend = backend.get();
    env.Backend = std::move(backend);
    auto extractor = std::make_unique<TFakeExtractor>();
    Extractor = extractor.get();
    env.Extractor = std::move(extractor);
    env.UtcNow = [this] { return Utc.load(); };
    env.LocalNow = [this] { return Local.load(); };
    // Counts calls and the requested milliseconds, which lets tests check waits such as 4 * 3000
    // ms without the test taking that long.
    env.Sleep = [this](int ms) {
      ++Sleeps;
      SleptMs += ms;
      std::this_thread::yield();  // the stand-in clock sleeps no real time
    };
    env.InternetStatus = [this] { return Internet(); };
    // Hooks the environment's outputs into Records, which Lines, Posts and the Count helpers read.
    Records.Wire(env);
    env.Settings = Settings.get();
    env.Store = Store.get();
    env.DbPath = Dir.filePath(QStringLiteral("WX.db"));
    // No background threads by default; only StopEndsTheHourlyThreadInItsSleep turns them on.
    env.StartThreads = false;
    env.RememberedSignIn = [this] { return SignIn; };
    // CloudSessions lets tests prove that no account session was opened, as the unforced refresh
    // test does.
    env.NewCloudAccount = [this]() -> std::unique_ptr<IWxCloudAccount> {
      ++CloudSessions;
      auto cloud = std::make_unique<TFakeCloud>();
      cloud->LoginOk = LoginOk;
      cloud->PollsUntilVerified = PollsUntilVerified;
      cloud->Polls = &Polls;
      return cloud;
    };
    if (tweak) tweak(env);
    Wx = std::make_unique<TTopMeteo>(std::move(env));
    return *Wx;
  }

  int CountLines(const QString& text) { return Records.CountLines(text); }
  bool HasLine(const QString& text) { return Records.HasLine(text); }
  int CountPosts(int message) { return Records.CountPosts(message); }
  // A linked TopMeteo user with the European region only.
  void EuropeanUser() {
    // eu_all and usa_all become areas 0 and 2, but the stored query names only eu_all, so area 0
    // is the sole user area and area 2 is known yet not the user's.
    Backend->Regions = JoinList({QStringLiteral("eu_all,Europe,60,-10,35,30"), QStringLiteral("usa_all,USA,50,-120,25,-70")});
    TTopMeteoQuery q;
    q.Status = 0;
    q.UserRegions = QStringLiteral("eu_all");
    q.Passwords = JoinPasswords({{QStringLiteral("eu_all-tod"), QStringLiteral("abc")}});
    Wx->StoreQuery(0, q);
    Wx->SaveRegions(Backend->Regions);
  }
  // Sets the statuses keyed 1, 2 and 3 in the last position for one provider and area.
  void AreaStatus(int provider, int area, int s1, int s2, int s3) {
    Backend->Statuses[{provider, area, 1}] = s1;
    Backend->Statuses[{provider, area, 2}] = s2;
    Backend->Statuses[{provider, area, 3}] = s3;
  }
  // An ASSERT failing in this helper only returns from the helper, so callers continue; the
  // continuation bumping Continued is the only completion signal.
  void LoadAndWait(int provider) {
    Wx->StartLoad(provider, Wx->GetQuery(provider), [this] { ++Continued; });
    ASSERT_TRUE(WaitUntil([this] { return Continued.load() > 0; }));
  }
};

// --- Clock

TEST_F(TopMeteoTest, FreshFolderGetsBlankDatabase) {
  Utc = Serial(2024, 6, 1, 10);
  Local = Serial(2024, 6, 1, 12);
  // An empty folder holds no archived database, so Create makes a blank one and stays in live mode
  // with the backend clock taken from the injected UTC.
  Make().Create();
  EXPECT_TRUE(HasLine(QStringLiteral("Blank database created")));
  EXPECT_FALSE(Wx->IsArchiveMode());
  EXPECT_DOUBLE_EQ(Backend->Now(), Utc.load());
}

TEST_F(TopMeteoTest, ArchivedDatabaseFixesBothClocks) {
  Utc = Serial(2026, 1, 10, 9, 10);
  Local = Serial(2026, 1, 10, 11, 10);  // UTC+2
  // An empty file whose name marks an archived database; its presence alone triggers the archive
  // choice.
  QFile(Dir.filePath(QStringLiteral("WX.archived.2023.db"))).open(QIODevice::WriteOnly);
  Make([](TTopMeteoEnv& env) {
    static_cast<TFakeBackend&>(*env.Backend).ArchiveFirst = Serial(2023, 6, 1, 12);
    // The user's choice: the first listed name.
    env.ChooseArchive = [](const QStringList& names) { return names.value(0); };
  });
  Wx->Create();
  ASSERT_TRUE(Wx->IsArchiveMode());
  EXPECT_DOUBLE_EQ(Wx->UtcNow(), Serial(2023, 6, 1, 12));
  // Local time keeps the live clocks' two-hour offset: the archive start 12:00 UTC becomes 14:00
  // local.
  EXPECT_NEAR(Wx->LocalNow(), Serial(2023, 6, 1, 14), 1e-9);
  EXPECT_TRUE(HasLine(QStringLiteral("Debug mode: UTC=2023-06-01 12:00:00")));
  // Archive mode: nothing to fetch on demand.
  EuropeanUser();
  // Statuses that would otherwise ask for a download (2 and 4, see NeedsOnlyTheUsersAreas) still
  // yield no need while in archive mode.
  Backend->ProductStatuses[{int(TWxProduct::Wind), 0, 0, 1, 1}] = 4;
  Backend->ProductStatuses[{int(TWxProduct::Pfd), 0, 0, 1, 1}] = 4;
  Backend->ProductStatuses[{int(TWxProduct::PlanData), 0, 0, 1, 0}] = 2;
  EXPECT_FALSE(Wx->NeedsWindDownload(0, 0, 1, 1));
  EXPECT_FALSE(Wx->NeedsPfdDownload(0, 0, 1, 1));
  EXPECT_FALSE(Wx->NeedsPlanDataDownload(0, 0, 1));
}

TEST_F(TopMeteoTest, HourChangeWaitsUntilServerAndPcAgree) {
  Make();
  Settings->WxConfig.SetPlanHour(0);
  Settings->WxConfig.SetHour(5);
  Settings->WxAutoDownload = 3;
  // Region fetching fails here, so only the hour logic decides the results.
  Backend->RegionsOk = false;
  Local = Serial(2024, 6, 1, 10, 30);
  Backend->ServerTime = Serial(2024, 6, 1, 8, 31);
  ASSERT_TRUE(Wx->HourAdvanced());  // the first pass takes any minute
  EXPECT_EQ(Settings->WxConfig.GetPlanHour(), 0);
  // Each accepted hour change moves the forecast hour back by one, 5 to 4 here and 4 to 3 later,
  // while the plan hour stays 0.
  EXPECT_EQ(Settings->WxConfig.GetHour(), 4);
  EXPECT_FALSE(Wx->HourAdvanced());  // same hour: no request
  Local = Serial(2024, 6, 1, 11, 0);
  Backend->ServerTime = Serial(2024, 6, 1, 8, 59, 58);
  // Server 08:59:58 against pc 11:00 is refused, while 09:04:58 against 11:05 is accepted, so the
  // check waits until the server has also entered the new hour.
  EXPECT_FALSE(Wx->HourAdvanced());
  EXPECT_TRUE(HasLine(QStringLiteral(
      "Server and pc time not in same hour yet (server: 2024-06-01 08:59:58, pc: 2024-06-01 11:00:00)")));
  Local = Serial(2024, 6, 1, 11, 5);
  Backend->ServerTime = Serial(2024, 6, 1, 9, 4, 58);
  EXPECT_TRUE(Wx->HourAdvanced());
  EXPECT_EQ(Settings->WxConfig.GetHour(), 3);
  EXPECT_EQ(Settings->WxConfig.GetPlanHour(), 0);
  EXPECT_EQ(CountLines(QStringLiteral("Hour changed, refreshing weather")), 2);
  // The accepted server time becomes the backend's clock.
  EXPECT_DOUBLE_EQ(Backend->Now(), Serial(2024, 6, 1, 9, 4, 58));
}

TEST_F(TopMeteoTest, OfflineStartLoadsEachProviderOnceAndNoHourly) {
  std::atomic<int> asks{0};
  // The first two status questions answer 0 and later ones 1; the expected logs show a one-second
  // wait followed by the offline path.
  Internet = [&asks] { return ++asks < 3 ? 0 : 1; };
  Make();
  Settings->WxAutoDownload = 3;
  Wx->HourlyRefresh();
  EXPECT_TRUE(HasLine(QStringLiteral("Waited 1000ms for internet connection status")));
  EXPECT_TRUE(HasLine(QStringLiteral("No internet connection available")));
  ASSERT_TRUE(WaitUntil([this] { return HasLine(QStringLiteral("Starting load for SkySight")); }));
  Wx->Stop();
  EXPECT_EQ(CountLines(QStringLiteral("Starting load for Top Meteo")), 1);
  EXPECT_EQ(CountLines(QStringLiteral("Starting load for SkySight")), 1);
  // Offline, each provider is loaded once and the server time is never asked for, so no hourly
  // check runs.
  EXPECT_EQ(Backend->ServerTimeCalls, 0);
}

TEST_F(TopMeteoTest, RegionsAndClosestAreaAreKeptInTheStore) {
  Make();
  QString text;
  // Nothing has been saved yet, so loading regions fails.
  EXPECT_FALSE(Wx->LoadRegions(text));
  ASSERT_TRUE(Wx->SaveRegions(QStringLiteral("eu_all,Europe,1,2,3,4")));
  ASSERT_TRUE(Wx->LoadRegions(text));
  EXPECT_EQ(text, QStringLiteral("eu_all,Europe,1,2,3,4"));
  int area = -1;
  // Time 100.0 is a serial day number; reading half a day after writing still gives the area.
  EXPECT_FALSE(Wx->ReadClosestArea(100.0, area));
  Wx->WriteClosestArea(3, 100.0);
  EXPECT_TRUE(Wx->ReadClosestArea(100.5, area));
  EXPECT_EQ(area, 3);
  EXPECT_FALSE(Wx->ReadClosestArea(101.0, area));  // a day old
  // Never linked: not linked; archive passwords are not kept in the clear.
  EXPECT_EQ(LinkStatus(Wx->GetQuery(1)), -101);
  TTopMeteoQuery q;
  q.Status = 0;
  q.UserRegions = QStringLiteral("eu_all");
  q.Passwords = JoinPasswords({{QStringLiteral("eu_all-tod"), QStringLiteral("s3cret")}});
  Wx->StoreQuery(0, q);
  Store->sync();
  QFile ini(Dir.filePath(QStringLiteral("s.ini")));
  ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
  // The stored query keeps the password out of the INI file as plain text, yet GetQuery returns
  // the same joined pairs.
  EXPECT_FALSE(ini.readAll().contains("s3cret"));
  EXPECT_EQ(Wx->GetQuery(0).Passwords, q.Passwords);
  EXPECT_TRUE(IsLinked(Wx->GetQuery(0)));
}

// --- Loads

TEST_F(TopMeteoTest, OnDemandModeWithOutdatedDataOnlyContinues) {
  Make();
  EuropeanUser();
  // Mode 1 with status 2 on every day: the load neither downloads nor posts, and only calls the
  // continuation.
  Settings->WxAutoDownload = 1;
  AreaStatus(0, 0, 2, 2, 2);
  LoadAndWait(0);
  Wx->Stop();
  EXPECT_TRUE(Backend->AreaDownloads.empty());
  EXPECT_EQ(CountPosts(UM_WEATHERAVAILABLE), 0);
  EXPECT_EQ(CountPosts(UM_WEATHERREFRESH), 0);
}

TEST_F(TopMeteoTest, NotifyModePostsAvailableOnce) {
  Make();
  EuropeanUser();
  // Mode 2 with current status 4 posts a single availability message instead of downloading.
  Settings->WxAutoDownload = 2;
  AreaStatus(0, 0, 4, 4, 4);
  LoadAndWait(0);
  Wx->Stop();
  EXPECT_EQ(CountPosts(UM_WEATHERAVAILABLE), 1);
  EXPECT_TRUE(Backend->AreaDownloads.empty());
}

TEST_F(TopMeteoTest, CurrentDataPostsRefreshAndMapsOnly) {
  Make();
  EuropeanUser();
  Settings->WxAutoDownload = 0;
  // Status 0 on every day means nothing to fetch; the load posts a weather refresh and then a map
  // refresh, in that order.
  AreaStatus(0, 0, 0, 0, 0);
  LoadAndWait(0);
  Wx->Stop();
  std::lock_guard<std::mutex> lock(M);
  ASSERT_EQ(Posts.size(), 2u);
  EXPECT_EQ(std::get<0>(Posts[0]), UM_WEATHERREFRESH);
  EXPECT_EQ(std::get<0>(Posts[1]), UM_REFRESHMAPS);
  EXPECT_TRUE(Backend->AreaDownloads.empty());
}

TEST_F(TopMeteoTest, DownloadModeFetchesExtractsSavesAndComputesEveryDay) {
  Make();
  EuropeanUser();
  Settings->WxAutoDownload = 0;
  // Days 1 and 3 carry status 4 and day 2 status 2, and all three are fetched; area 2 is skipped
  // because EuropeanUser links only area 0.
  AreaStatus(0, 0, 4, 2, 4);
  AreaStatus(0, 2, 4, 4, 4);  // not the user's area
  LoadAndWait(0);
  Wx->Stop();
  EXPECT_EQ(Backend->AreaDownloads.size(), 3u);
  EXPECT_EQ(Backend->Saves.size(), 3u);
  EXPECT_EQ(Backend->Computes.size(), 3u);
  for (const auto& d : Backend->AreaDownloads) EXPECT_EQ(std::get<1>(d), 0);
  // Each of the three extractions received the same password string.
  EXPECT_EQ(Extractor->Passwords, QStringList(3, QStringLiteral("texta.7z")));
  EXPECT_TRUE(HasLine(QStringLiteral("Load completed")));
  EXPECT_TRUE(Backend->Errors.empty());
  // The user's archive passwords reached the container with the record.
  EXPECT_EQ(PasswordsFromText(Backend->Applied[0].Passwords).value(0).second, QStringLiteral("abc"));
}

TEST(WxProgress, StepPercentAndCodes) {
  const struct {
    int64_t Done, Total;
    bool Show;
    int Percent;
    intptr_t LParam;
  } cases[] = {{30, 60, true, 50, 4}, {40, -2, true, 40, 2}, {30, 60, false, 50, -4}, {40, -2, false, 40, -2}};
  for (const auto& c : cases) {
    const TWxProgressParams p = WeatherProgressParams(c.Done, c.Total, 6, 1, 2, 5, c.Show);
    // WParam packs percent in bits 0-7, then 6 in bits 8-15, 1 in bits 16-23, 2 in bits 24-27 and
    // 5 in bits 28-31.
    EXPECT_EQ(p.WParam & 0xFF, c.Percent);
    EXPECT_EQ((p.WParam >> 8) & 0xFF, 6);
    EXPECT_EQ((p.WParam >> 16) & 0xFF, 1);
    EXPECT_EQ((p.WParam >> 24) & 0xF, 2);
    EXPECT_EQ((p.WParam >> 28) & 0xF, 5);
    EXPECT_EQ(p.LParam, c.LParam);
  }
  const TWxProgressParams w = ProductProgressParams(1, 4, 3, 2);
  // 1 of 4 gives 25 percent in the low byte, with 3 and 2 in the next two bytes; LParam is -4.
  EXPECT_EQ(w.WParam, 25 + 3 * 256 + 2 * 65536);
  EXPECT_EQ(w.LParam, -4);
  EXPECT_EQ(ProductProgressParams(300, -2, 3, 2).LParam, -2);
  // With Total -2 the done count is taken as the percent and only its low byte survives, so 300
  // keeps 300 & 0xFF.
  EXPECT_EQ(ProductProgressParams(300, -2, 3, 2).WParam & 0xFF, 300 & 0xFF);
}

TEST_F(TopMeteoTest, ContinentJobWalksSubAreasWithStepIndex) {
  Make();
  for (int area : {2, 4, 6, 7, 8}) Backend->Statuses[{1, area, 1}] = 4;
  // Provider 1, continent area 2, day 1: the job runs once per child area, 2, 4, 6, 7 and 8, in
  // that order.
  ASSERT_TRUE(Wx->RunDownload(1, 2, 1, true, false));
  std::vector<int> areas;
  std::lock_guard<std::mutex> lock(M);
  for (const auto& [m, w, l] : Posts) {
    if (m != UM_WEATHERPROGRESS) continue;
    areas.push_back(int((w >> 8) & 0xFF));
    EXPECT_EQ((w >> 28) & 0xF, 5);
    if (((w >> 8) & 0xFF) == 6) {
      // Area 6 is the third child, and its step field is 2, a zero-based index; the other areas'
      // step fields are not checked.
      EXPECT_EQ((w >> 24) & 0xF, 2);
    }
    EXPECT_EQ(l, 4);
  }
  EXPECT_EQ(areas, (std::vector<int>{2, 4, 6, 7, 8}));
}

TEST_F(TopMeteoTest, EmptyArchiveListFailsWithoutSaving) {
  Make();
  Backend->Archives.clear();
  Backend->Statuses[{0, 0, 1}] = 4;
  TWxBlobs none;
  EXPECT_FALSE(Wx->ExtractProducts({}, QStringLiteral("x"), none));
  // With no archives to unpack, the download fails before saving anything and marks the day with
  // status 8.
  EXPECT_FALSE(Wx->RunDownload(0, 0, 1, false, false));
  EXPECT_TRUE(Backend->Saves.empty());
  EXPECT_EQ(Backend->Status(0, 0, 1), 8);
}

TEST_F(TopMeteoTest, FailedSubAreaStaysFailedAfterLaterSuccess) {
  Make();
  Backend->Statuses[{1, 2, 1}] = 4;
  // Area 2 needs a download, which the fake then refuses; area 4 needs only a compute and
  // succeeds.
  Backend->Statuses[{1, 4, 1}] = 5;  // compute only, succeeds
  Backend->DownloadOk = false;
  EXPECT_FALSE(Wx->RunDownload(1, 2, 1, false, false));
  // The later success at area 4 neither resets area 2's failure mark 8 nor makes the whole job
  // succeed.
  EXPECT_EQ(Backend->Status(1, 2, 1), 8);
  EXPECT_EQ(Backend->Status(1, 4, 1), 0);
}

// --- On demand

TEST_F(TopMeteoTest, NeedsOnlyTheUsersAreas) {
  Make();
  EuropeanUser();
  for (int s = 0; s <= 9; ++s) {
    Backend->ProductStatuses[{int(TWxProduct::Wind), 0, 2, 1, 1}] = s;
    EXPECT_FALSE(Wx->NeedsWindDownload(0, 2, 1, 1)) << s;
    Backend->ProductStatuses[{int(TWxProduct::Wind), 0, 0, 1, 1}] = s;
    // Across statuses 0 to 9 only 2 and 4 need a wind download, and only in the user's area 0;
    // area 2 never does.
    EXPECT_EQ(Wx->NeedsWindDownload(0, 0, 1, 1), s == 2 || s == 4) << s;
  }
}

TEST_F(TopMeteoTest, SecondPfdRequestWaitsForTheFirst) {
  Make();
  std::atomic<bool> release{false};
  std::atomic<int> entered{0};
  Backend->OnProductDownload = [&] {
    // The first download blocks here until release is set, holding the first pfd job open while
    // the second is started.
    if (++entered == 1) WaitUntil([&] { return release.load(); });
  };
  Wx->StartDownloadPfd(0, 0, 3, 1);
  ASSERT_TRUE(WaitUntil([&] { return entered.load() == 1; }));
  Wx->StartDownloadPfd(0, 0, 3, 1);
  // A sleep call shows the second job is waiting on the first instead of running beside it.
  ASSERT_TRUE(WaitUntil([&] { return Sleeps.load() > 0; }));
  release = true;
  ASSERT_TRUE(WaitUntil([&] { return CountLines(QStringLiteral("StartDownloadPfd EXIT")) == 2; }));
  Wx->Stop();
  std::lock_guard<std::mutex> lock(M);
  const auto waited = std::find_if(Lines.begin(), Lines.end(), [](const QString& l) {
    return l.startsWith(QStringLiteral("StartDownloadPfd waited "));
  });
  ASSERT_NE(waited, Lines.end());
  // The third space-separated word is like "3000ms"; chopped(2) drops "ms", and the number must be
  // a positive multiple of 1000, so the wait goes in one-second steps.
  const int ms = waited->section(QLatin1Char(' '), 2, 2).chopped(2).toInt();
  EXPECT_GT(ms, 0);
  EXPECT_EQ(ms % 1000, 0);
  EXPECT_TRUE(waited->endsWith(QStringLiteral("ms for previous pfd thread")));
}

TEST_F(TopMeteoTest, ProductJobEndsWithSuccessOrFailureMark) {
  Make();
  Wx->StartDownloadPlanData(0, 0, 1);
  ASSERT_TRUE(WaitUntil([&] { return CountPosts(UM_PLANDATAPROGRESS) > 0; }));
  Backend->ProductOk = false;
  Wx->StartDownloadPfd(0, 0, 3, 2);
  ASSERT_TRUE(WaitUntil([&] { return CountPosts(UM_PFDPROGRESS) > 0; }));
  Wx->Stop();
  std::lock_guard<std::mutex> lock(M);
  for (const auto& [m, w, l] : Posts) {
    if (m == UM_PLANDATAPROGRESS) {
      // Every post of each progress kind must carry the end mark: 100 with -5 for the plan data
      // success, 100 with -6 for the failed pfd job.
      EXPECT_EQ(std::make_pair(w, l), std::make_pair(intptr_t(100), intptr_t(-5)));
    }
    if (m == UM_PFDPROGRESS) {
      EXPECT_EQ(std::make_pair(w, l), std::make_pair(intptr_t(100), intptr_t(-6)));
    }
  }
  // The failed pfd job leaves status 8 on its product entry.
  EXPECT_EQ(Backend->ProductStatus(TWxProduct::Pfd, 0, 0, 2, 3), 8);
  EXPECT_TRUE(Lines.contains(QStringLiteral("Complete plan data demand (0, 1)")));
}

// --- Link

TEST_F(TopMeteoTest, SkippedLinkPollsTenTimesWithoutPause) {
  Make();
  QString holder, id;
  // With skip set, verification is polled ten times with no pause and then gives up with -100,
  // while holder and id are still filled from the account.
  EXPECT_EQ(Wx->LinkAccount(0, QStringLiteral("a@b.c"), true, QString(), QStringLiteral("pw"), holder, id), -100);
  EXPECT_EQ(Polls.load(), 10);
  EXPECT_EQ(Sleeps.load(), 0);
  EXPECT_EQ(CountLines(QStringLiteral("Waiting for verify")), 10);
  EXPECT_EQ(holder, QStringLiteral("Ann Glider"));
  EXPECT_EQ(id, QStringLiteral("42"));
}

TEST_F(TopMeteoTest, LinkPausesThreeSecondsBetweenPollsUntilVerified) {
  Make();
  PollsUntilVerified = 4;
  QString holder, id;
  // Without skip, every poll is paired with a 3000 ms sleep, so verification on the fourth poll
  // costs 4 * 3000 ms and returns 0.
  EXPECT_EQ(Wx->LinkAccount(1, QStringLiteral("a@b.c"), false, QStringLiteral("ann"), QStringLiteral("pw"), holder, id), 0);
  EXPECT_EQ(Polls.load(), 4);
  EXPECT_EQ(SleptMs.load(), 4 * 3000);
  EXPECT_TRUE(IsLinked(Wx->GetQuery(1)));
  Polls = 0;
  SleptMs = 0;
  PollsUntilVerified = 100;
  // A new session picks up PollsUntilVerified 100, so all ten polls fail and the call returns -100
  // after 10 * 3000 ms.
  EXPECT_EQ(Wx->LinkAccount(1, QStringLiteral("a@b.c"), false, QStringLiteral("ann"), QStringLiteral("pw"), holder, id), -100);
  EXPECT_EQ(Polls.load(), 10);
  EXPECT_EQ(SleptMs.load(), 10 * 3000);
}

TEST_F(TopMeteoTest, FailedSignInGivesMinus101) {
  Make();
  LoginOk = false;
  QString holder, id;
  // A failed sign-in returns -101 before any verification poll.
  EXPECT_EQ(Wx->LinkAccount(0, QStringLiteral("a@b.c"), false, QString(), QStringLiteral("bad"), holder, id), -101);
  EXPECT_TRUE(HasLine(QStringLiteral("Login failed")));
  EXPECT_EQ(Polls.load(), 0);
}

TEST_F(TopMeteoTest, UnforcedRefreshOfUnlinkedProviderDoesNothing) {
  Make();
  SignIn = {QStringLiteral("a@b.c"), QStringLiteral("pw")};
  std::atomic<bool> called{false};
  // Provider 0 was never linked and the refresh is not forced, so neither the continuation nor a
  // cloud session happens, even with a remembered sign-in.
  Wx->DoRefresh(0, [&] { called = true; }, false);
  Wx->Stop();
  EXPECT_FALSE(called.load());
  EXPECT_EQ(CloudSessions.load(), 0);
}

TEST_F(TopMeteoTest, ForcedRefreshLinksAndContinues) {
  Make();
  SignIn = {QStringLiteral("a@b.c"), QStringLiteral("pw")};
  PollsUntilVerified = 1;
  std::atomic<bool> called{false};
  // Forced, the remembered sign-in is used to link the provider; status 0 on the applied record
  // shows the link took.
  Wx->DoIntegrationsRefresh(0, [&] { called = true; }, true);
  ASSERT_TRUE(WaitUntil([&] { return called.load(); }));
  EXPECT_EQ(Backend->Applied[0].Status, 0);
}

// --- Map and texts

TEST_F(TopMeteoTest, OverlayAndForecastTimeFollowTheContainerClock) {
  Make();
  const double saturday = Serial(2024, 6, 1, 20);
  // The container's UTC is two hours behind local, so 18 UTC is 20 local on the Saturday.
  Backend->SetNow(saturday - 2.0 / 24, saturday);
  Local = saturday;
  Settings->WxConfig.SetHour(3);
  Backend->Generated = saturday - 1;
  // 18 UTC plus forecast hour 3 gives 21 UTC; the generation time a day earlier is recent enough
  // to show.
  EXPECT_EQ(Wx->ForecastOverlayText(), QStringLiteral("Forecast valid for 2024-06-01 21 UTC, generated at 2024-05-31 20 UTC"));
  // 18 + 5 gives 23 UTC, which is 01:00 local on Sunday, hence the Tomorrow prefix; the false flag
  // below leaves the day word out.
  EXPECT_EQ(Wx->FormatForecastTime(5, true), QStringLiteral("Tomorrow 01:00 (23 UTC Sat)"));
  EXPECT_EQ(Wx->FormatForecastTime(1, false), QStringLiteral("21:00 (19 UTC Sat)"));
  Backend->Generated = saturday - 6;
  // Six days old is too old, so the overlay text is empty.
  EXPECT_TRUE(Wx->ForecastOverlayText().isEmpty());
  EXPECT_EQ(Wx->GetNoFlyingSuggestions(3).size(), 3);
  // Nine is more suggestions than the list holds, so the result is empty.
  EXPECT_TRUE(Wx->GetNoFlyingSuggestions(9).isEmpty());
}

TEST_F(TopMeteoTest, AreasFollowContinentFlagsAndClosing) {
  Make();
  Settings->WxAmerica = false;
  EXPECT_TRUE(Wx->IsAreaEnabled(0));
  // With the America flag off, area 4 and area 12 report disabled while area 0 stays enabled.
  EXPECT_FALSE(Wx->IsAreaEnabled(4));
  EXPECT_FALSE(Wx->IsAreaEnabled(12));
  Wx->Stop();
  // After Stop even area 0 reports disabled.
  EXPECT_FALSE(Wx->IsAreaEnabled(0));
}

}  // namespace

namespace {

// Loads, on-demand jobs and tile workers' night questions at once; Stop()
// ends them all before the manager goes.
TEST_F(TopMeteoTest, ThreadsOfEveryKindStopTogether) {
  Make();
  EuropeanUser();
  Settings->WxAutoDownload = 0;
  AreaStatus(0, 0, 4, 4, 4);
  Backend->SetNow(Serial(2024, 6, 1, 10), Serial(2024, 6, 1, 12));
  Wx->StartLoad(0, Wx->GetQuery(0), [this] { ++Continued; });
  // One wind job per level 1 to 4, all started while the load is running.
  for (int level = 1; level <= 4; ++level) Wx->StartDownloadWind(0, 0, level, 1);
  std::atomic<bool> stop{false};
  std::vector<std::thread> tiles;
  // Each tile thread captures k by value and asks for its own box; all of them are joined before
  // Stop, since they call into Wx.
  for (int k = 0; k < 4; ++k)
    tiles.emplace_back([&, k] {
      while (!stop.load()) (void)Wx->NightTileNeeded(0.1 * k, 0.9, 0.1 * k + 0.05, 0.85);
    });
  ASSERT_TRUE(WaitUntil([this] { return Continued.load() > 0; }));
  ASSERT_TRUE(WaitUntil([this] { return CountLines(QStringLiteral("StartDownloadWind EXIT")) == 4; }));
  stop = true;
  for (std::thread& t : tiles) t.join();
  Wx->Stop();
  // The three saves come from the load's three days with status 4 in area 0.
  EXPECT_EQ(Backend->Saves.size(), 3u);
}

TEST_F(TopMeteoTest, StopEndsTheHourlyThreadInItsSleep) {
  // Only this test starts the background threads, so the hourly loop really runs.
  Make([](TTopMeteoEnv& env) { env.StartThreads = true; });
  Backend->ServerTime = Serial(2024, 6, 1, 10);
  Local = Serial(2024, 6, 1, 12);
  Settings->WxAutoDownload = 3;
  Wx->Create();
  ASSERT_TRUE(WaitUntil([this] { return HasLine(QStringLiteral("Hour changed, refreshing weather")); }));
  // More than two sleeps show the hourly thread is back in its sleep loop after the first refresh.
  ASSERT_TRUE(WaitUntil([this] { return Sleeps.load() > 2; }));
  Wx->Stop();
  // The clocks never move, so exactly one hour change is logged before Stop ends the thread.
  EXPECT_EQ(CountLines(QStringLiteral("Hour changed, refreshing weather")), 1);
}

}  // namespace
