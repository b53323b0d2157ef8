// The weather manager's loads over the library's weather container, against
// a loopback weather server whose product archives are made as the services
// make them: SkySight's netCDF entries written by ncgen, TopMeteo's grid
// documents, packed by the 7z tool with the password "access record text +
// archive name".
#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "binding/weather.h"
#include "binding/web_state.h"
#include "core/cthread.h"
#include "core/main_messages.h"
#include "core/setting.h"
#include "fake_wx_backend.h"
#include "host_log_folder.h"
#include "loopback_tls_server.h"
#include "pump_until.h"
#include "services/top_meteo.h"
#include "wait_until.h"
#include "weather_archives.h"

namespace {

using loopback::HttpRequest;
using loopback::HttpResponse;

// The archive password of every day: the date folder 20240501 comes first.
constexpr const char* kPassword = "20240501Pw-7q!Zx";
// The archive folders of Europe: SkySight's and TopMeteo's.
constexpr const char* kSkyFolder = "/sky/v1/EUROPE/20240501/";
constexpr const char* kTopFolder = "/tm/v2/eu/20240501/";

double Serial(int y, int mo, int d, int h, int mi = 0) {
  return DateTimeToSerial(QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::UTC));
}

// Both services' Europe on the server: the runs of days 1..3, TopMeteo's
// regions and one archive per product, each holding the entry of every hour,
// made when first asked. The user has Europe at both.
class TopMeteoLoads : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const std::string& missing : {weather_archives::SevenZipMissing(), weather_archives::NcgenMissing()})
      if (!missing.empty()) GTEST_SKIP() << missing;
    TCWebState::CheckSSL(false);  // the server's certificate comes from the tests' own CA
    SetApplicationClosing(false);
    Store = std::make_unique<QSettings>(Dir.filePath(QStringLiteral("s.ini")), QSettings::IniFormat);
    Settings = std::make_unique<TSetting>(*Store);
    Settings->WxConfig.SetProvider(1);
    Settings->WxEurope = true;
    Settings->WxAfrica = Settings->WxAmerica = Settings->WxAustralia = false;
    Runs("2024050106", "2024050206", "2024050306");
    Server.Serve("/tm/v2/regions.json", R"([{"region":"eu_all","name":"Europe","bounding_box":[-10.5,35,30,60.25]}])");
    Server.SetFallback([this](const HttpRequest& r) { return Archive(r.path); });
  }
  void TearDown() override {
    if (Wx) Wx->Stop();
    Wx.reset();
    PumpUntil([] { return TCThread::LiveAnonymousThreads() == 0; });
    TCWebState::CheckSSL(true);
  }

  // The runs (ten-digit texts) of days 1..3 at both services.
  void Runs(const char* today, const char* tomorrow, const char* dayAfter) {
    Server.Serve("/sky/v1/updates.json", std::string(R"({"EUROPE":{"a":")") + today + R"(","b":")" + tomorrow +
                                             R"(","c":")" + dayAfter + R"("}})");
    Server.Serve("/tm/v2/updates.json",
                 std::string(R"({"eu":")") + today + R"(","na":")" + today + R"(","usa":")" + today + R"("})");
  }
  HttpResponse Archive(const std::string& path) {
    const bool sky = path.rfind(kSkyFolder, 0) == 0, top = path.rfind(kTopFolder, 0) == 0;
    if (!(sky || top) || path.size() < 4 || path.substr(path.size() - 3) != ".7z") return HttpResponse::Status(404, "no");
    const size_t folder = std::strlen(sky ? kSkyFolder : kTopFolder);
    const std::string product = path.substr(folder, path.size() - folder - 3);
    std::lock_guard<std::mutex> lock(ArchivesMutex);
    std::string& bytes = Archives[path];
    if (bytes.empty()) {
      const std::string entry = sky ? weather_archives::NetCdfFromCdl(Work.path().toStdString(), EntryCdl(product))
                                    : weather_archives::TopMeteoDocument(3, 2, {1, 2, 3, 4, 5, 6});
      weather_archives::ArchiveFiles files;
      for (int hour = 0; hour <= (sky ? 26 : 23) && !entry.empty(); ++hour)
        files[product + QStringLiteral("_%1").arg(hour, 2, 10, QLatin1Char('0')).toStdString() + (sky ? ".nc" : ".xml")] =
            entry;
      if (!files.empty()) bytes = weather_archives::MakeArchive(Work.path().toStdString(), kPassword + product, files);
    }
    return bytes.empty() ? HttpResponse::Status(500, "ncgen or 7z failed") : HttpResponse::Status(200, bytes);
  }
  // One hour of a product over 10..12 degrees east, 45..46 north: its
  // variable is named as the product ("U_4000" and the like: "U").
  static std::string EntryCdl(const std::string& product) {
    std::string variable = product;
    for (const char* level : {"U_", "V_", "W_"})
      if (product.rfind(level, 0) == 0) variable = product.substr(0, 1);
    return "netcdf entry {\ndimensions:\n lon = 3 ;\n lat = 2 ;\nvariables:\n double lon(lon) ;\n double lat(lat) ;\n"
           " float " + variable + "(lat, lon) ;\ndata:\n lon = 10, 11, 12 ;\n lat = 45, 46 ;\n " + variable +
           " = 1, 2, 3, 4, 5, 6 ;\n}\n";
  }
  size_t ArchiveRequests() const {
    const std::vector<std::string> paths = Server.Paths();
    return static_cast<size_t>(std::count_if(paths.begin(), paths.end(), [](const std::string& p) {
      return p.size() > 3 && p.substr(p.size() - 3) == ".7z";
    }));
  }

  TTopMeteo& Make() {
    TTopMeteoEnv env;
    env.Backend = MakeWxContainerBackend(std::make_unique<TCWxContainer>());
    env.Extractor = MakeLibraryExtractor();
    env.UtcNow = [] { return Serial(2024, 5, 1, 10, 30); };
    env.LocalNow = [] { return Serial(2024, 5, 1, 12, 30); };
    env.Sleep = [](int) { std::this_thread::yield(); };
    env.InternetStatus = [] { return 2; };
    Records.Wire(env);
    env.Settings = Settings.get();
    env.Store = Store.get();
    env.DbPath = DbPath();
    env.StartThreads = false;
    Wx = std::make_unique<TTopMeteo>(std::move(env));
    Wx->Create();
    for (int provider : {0, 1}) {
      TTopMeteoQuery q;
      q.Status = 0;
      q.UserRegions = provider == 0 ? QStringLiteral("eu_all") : QStringLiteral("EUROPE");
      q.RootUri = QString::fromStdString(Server.Url(provider == 0 ? "/tm/" : "/sky/"));
      q.Passwords = JoinPasswords({{QStringLiteral("eurp-tod"), QLatin1String(kPassword)},
                                   {QStringLiteral("eurp-tom"), QLatin1String(kPassword)},
                                   {QStringLiteral("eurp-dat"), QLatin1String(kPassword)}});
      Wx->StoreQuery(provider, q);
    }
    return *Wx;
  }
  QString DbPath() const { return Dir.filePath(QStringLiteral("WX.db")); }

  // One load of the provider in the download mode given; false when it never ended.
  bool Load(int mode, int provider = 1) {
    Settings->WxAutoDownload = mode;
    Settings->WxConfig.SetProvider(provider);
    const int before = Continued.load();
    Wx->DoLoad(provider, [this] { ++Continued; });
    return WaitUntil([&] { return Continued.load() > before; });
  }
  // Europe's days 1..3.
  std::vector<int> Days(int provider = 1) const {
    const IWxBackend& c = *Wx->Backend();
    return {c.Status(provider, 0, 1), c.Status(provider, 0, 2), c.Status(provider, 0, 3)};
  }
  // The statuses of Europe's days in a second container over the same file:
  // what the file holds (1 = stored, no server run known; 9 = nothing).
  std::vector<int> StoredDays() const {
    TCWxContainer reopened;
    reopened.SetNow(Serial(2024, 5, 1, 10, 30), Serial(2024, 5, 1, 12, 30));
    QString file = DbPath();
    EXPECT_TRUE(reopened.LoadFromFile(file));
    return {reopened.Status(1, 0, 1), reopened.Status(1, 0, 2), reopened.Status(1, 0, 3)};
  }
  int CountPosts(int message) { return Records.CountPosts(message); }
  bool HasLine(const QString& start) { return Records.HasLine(start); }

  QTemporaryDir Dir, Work;
  THostLogFolder Logs;
  std::mutex ArchivesMutex;
  std::map<std::string, std::string> Archives;
  loopback::RoutedTlsServer Server;  // goes first: its answers read the archives
  std::unique_ptr<QSettings> Store;
  std::unique_ptr<TSetting> Settings;
  std::unique_ptr<TTopMeteo> Wx;
  TWxRecords Records;
  std::atomic<int> Continued{0};
};

TEST_F(TopMeteoLoads, DownloadModeFetchesExtractsSavesAndComputesEveryDay) {
  Make();
  EXPECT_EQ(StoredDays(), (std::vector<int>{9, 9, 9}));
  ASSERT_TRUE(Load(0));
  EXPECT_EQ(Days(), (std::vector<int>{0, 0, 0}));
  EXPECT_TRUE(HasLine(QStringLiteral("Load completed")));
  for (const char* failure : {"Download (", "Extract (", "Save (", "Compute ("})
    EXPECT_FALSE(HasLine(QLatin1String(failure))) << failure;
  // Every archive of the area set, for each day; each opened with the
  // record's text and its name.
  const std::vector<std::string> paths = Server.Paths();
  for (const char* product : {"hwcrit", "blwindU", "wind500mU", "W_4000"})
    EXPECT_EQ(std::count(paths.begin(), paths.end(), kSkyFolder + std::string(product) + ".7z"), 3) << product;
  EXPECT_TRUE(HasLine(QStringLiteral("ExtractProducts done:")));
  // The file keeps the grids of the three days.
  EXPECT_EQ(StoredDays(), (std::vector<int>{1, 1, 1}));
  EXPECT_GE(CountPosts(UM_WEATHERREFRESH), 1);
  EXPECT_GE(CountPosts(UM_WEATHERPROGRESS), 1);
}

TEST_F(TopMeteoLoads, OnDemandModeWithOutdatedDataOnlyContinues) {
  Make();
  ASSERT_TRUE(Load(1));  // the on-demand set, nothing stored yet: nothing fetched
  EXPECT_EQ(Days(), (std::vector<int>{4, 4, 4}));
  EXPECT_EQ(ArchiveRequests(), 0u);
  ASSERT_TRUE(Wx->RunAreaDownloads(1, 0));  // the user fetches the area set
  EXPECT_EQ(Days(), (std::vector<int>{0, 0, 0}));
  const size_t fetched = ArchiveRequests();
  Runs("2024050112", "2024050212", "2024050312");  // then the service has a newer run
  Records.Clear();
  ASSERT_TRUE(Load(1));
  EXPECT_EQ(Days(), (std::vector<int>{2, 2, 2}));
  EXPECT_EQ(ArchiveRequests(), fetched);
  EXPECT_EQ(CountPosts(UM_WEATHERAVAILABLE), 0);
  EXPECT_EQ(CountPosts(UM_WEATHERREFRESH), 0);
}

TEST_F(TopMeteoLoads, NotifyModePostsAvailableOnce) {
  Make();
  ASSERT_TRUE(Load(2));
  EXPECT_EQ(Days(), (std::vector<int>{4, 4, 4}));
  EXPECT_EQ(CountPosts(UM_WEATHERAVAILABLE), 1);
  EXPECT_EQ(ArchiveRequests(), 0u);
  EXPECT_EQ(StoredDays(), (std::vector<int>{9, 9, 9}));
}

// TopMeteo: the user's regions name the areas a load looks at (SkySight
// looks at every area, stored or not).
TEST_F(TopMeteoLoads, CurrentDataPostsRefreshAndMapsOnly) {
  Make();
  ASSERT_TRUE(Load(0, 0));
  ASSERT_EQ(Days(0), (std::vector<int>{0, 0, 0}));
  const size_t fetched = ArchiveRequests();
  Records.Clear();
  ASSERT_TRUE(Load(0, 0));
  EXPECT_EQ(ArchiveRequests(), fetched);
  std::lock_guard<std::mutex> lock(Records.M);
  ASSERT_EQ(Records.Posts.size(), 2u);
  EXPECT_EQ(std::get<0>(Records.Posts[0]), UM_WEATHERREFRESH);
  EXPECT_EQ(std::get<0>(Records.Posts[1]), UM_REFRESHMAPS);
}

TEST_F(TopMeteoLoads, EmptyArchiveListFailsWithoutSaving) {
  Make();
  ASSERT_TRUE(Load(2));  // the server's runs are known: day 1 is available
  IWxBackend& c = *Wx->Backend();
  c.SetMinimumProductSet({15, 16});  // fields without a SkySight product
  EXPECT_FALSE(Wx->RunDownload(1, 0, 1, false, false));
  EXPECT_EQ(c.Status(1, 0, 1), 8);
  EXPECT_EQ(ArchiveRequests(), 0u);
  EXPECT_FALSE(HasLine(QStringLiteral("Saving (")));
  EXPECT_EQ(StoredDays(), (std::vector<int>{9, 9, 9}));
}

}  // namespace
