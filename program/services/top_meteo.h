// The weather manager: keeps the weather database current for both
// providers, follows the clock hour by hour, links the weather accounts
// through the cloud account, fetches single products on demand and answers
// the map's night-layer and forecast-text questions.
//
// Everything outside the manager comes in through TTopMeteoEnv: the weather
// container, the clock and sleep, the cloud account, the main window's
// messages and synchronised calls, the settings. Tests give stand-ins.
//
// Threads: the hourly refresh, loads, their download jobs, account
// refreshes and on-demand jobs run on their own threads (at most one
// on-demand job per kind runs at a time). Stop() sets the closing flag and
// waits until every one of them has ended (their sleeps wake every 2 s);
// only then may the manager be freed. NightCoordAlpha and NightTileNeeded
// run on tile workers and only read the clock and the configuration's hour.
#pragma once

#include <QSettings>
#include <QString>
#include <QStringList>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <random>

#include "mapviews/wx_services.h"
#include "planning/wx_forecast.h"
#include "services/wx_backend.h"
#include "services/wx_codes.h"

class TSettingValues;

// The remembered cloud sign-in; an empty e-mail means none.
struct TWxSignIn {
  QString Email;
  QString Password;
};

// One session with the cloud account (one per link attempt, one thread).
class IWxCloudAccount {
 public:
  virtual ~IWxCloudAccount() = default;
  virtual bool Login(const QString& email, const QString& password) = 0;
  // The signed-in account: holder's first and last name and its id.
  virtual bool GetMe(QString& firstName, QString& lastName, QString& accountId) = 0;
  // Links the provider's ("topmeteo", "skysight") user name with the account.
  virtual bool LinkIntegrations(const QString& providerKey, const QString& userName) = 0;
  // The account's current access record of the provider (0, 1).
  virtual bool GetAccessRecord(int provider, TTopMeteoQuery& record) = 0;
};

// A session over the library's cloud client (production service, the user's proxy).
std::unique_ptr<IWxCloudAccount> NewLibraryCloudAccount();

// UM_WEATHERPROGRESS parameters of a library progress report (done, total).
struct TWxProgressParams {
  intptr_t WParam = 0;
  intptr_t LParam = 0;
};
TWxProgressParams WeatherProgressParams(int64_t done, int64_t total, int area, int day, int stepIndex, int stepCount,
                                        bool showStatus) noexcept;
// UM_WINDPROGRESS/UM_PFDPROGRESS/UM_PLANDATAPROGRESS parameters while running.
TWxProgressParams ProductProgressParams(int64_t done, int64_t total, int area, int selector) noexcept;

struct TTopMeteoEnv {
  std::unique_ptr<IWxBackend> Backend;
  std::unique_ptr<IWxExtractor> Extractor;
  // The system clock (day serials) and a sleep of the calling thread.
  std::function<double()> UtcNow, LocalNow;
  std::function<void(int ms)> Sleep;
  // 0 not yet known, 1 no connection, 2 connected.
  std::function<int()> InternetStatus;
  // Posts a message to the main window (any thread).
  std::function<void(int message, intptr_t wParam, intptr_t lParam)> Post;
  // Runs the call on the main thread and waits for it.
  std::function<void(const std::function<void()>&)> Sync;
  // One line of wx.log.
  std::function<void(const QString&)> Log;
  // The settings (weather configuration, download mode, continent flags, proxy).
  TSettingValues* Settings = nullptr;
  // Where regions, the closest area and the access records are kept.
  QSettings* Store = nullptr;
  // The weather database and the choice among archived copies (empty: none).
  QString DbPath;
  std::function<QString(const QStringList& names)> ChooseArchive;
  // The home screen's forecast tiles of days 1..3 (main thread).
  std::function<void(const QList<int>& days, bool removeFirst)> RefreshHomeForecast;
  // The weather manager window's account view, if open.
  std::function<void()> RefreshUserData;
  // The cloud account: a new session, the remembered sign-in and its update
  // after a successful refresh (main thread).
  std::function<std::unique_ptr<IWxCloudAccount>()> NewCloudAccount;
  std::function<TWxSignIn()> RememberedSignIn;
  std::function<void(const TWxSignIn&, const QString& holder, const QString& accountId)> RememberSignIn;
  // Start the hourly refresh and the closest-area job at Create.
  bool StartThreads = true;
};

class TTopMeteo final : public IWxManager, public IWxForecaster {
 public:
  using TContinuation = std::function<void()>;

  explicit TTopMeteo(TTopMeteoEnv env);
  ~TTopMeteo() override;

  // Opens (or makes) the database, sets the clock and starts the threads.
  void Create();
  // Sets the closing flag and waits for every thread of the manager.
  void Stop();

  // --- Clock and areas
  double UtcNow() const;
  double LocalNow() const;
  bool IsArchiveMode() const noexcept;
  double ArchiveUtc() const noexcept { return FArchiveUtc; }
  double ArchiveLocal() const noexcept { return FArchiveLocal; }
  bool IsAreaEnabled(int area) const override;
  bool Closing() const noexcept;

  // --- Regions and records
  bool SaveRegions(const QString& text);
  bool LoadRegions(QString& text) const;
  void DefineRegions(const TTopMeteoQuery& query, std::vector<bool>& flags, const QString& regionsText);
  bool ReadClosestArea(double now, int& area) const;
  void WriteClosestArea(int area, double time);
  TTopMeteoQuery GetQuery(int provider) const;
  void StoreQuery(int provider, const TTopMeteoQuery& query);
  void ApplyQuery(const TTopMeteoQuery& query, int provider);

  // --- Hourly refresh
  // One pass of the hour check; true when an hour was accepted.
  bool HourAdvanced();
  // The refresh thread's body (blocks until closing, or returns after the
  // one offline load).
  void HourlyRefresh();

  // --- Loads
  void DoLoad(int provider, TContinuation next);
  void StartLoad(int provider, const TTopMeteoQuery& query, TContinuation next);
  std::vector<int> BuildMinimumProductSet(int provider, int mode) const;
  // The download job of one day of the continent of area; false when a sub-area failed.
  bool RunDownload(int provider, int area, int day, bool showStatus, bool notify);
  bool ExtractProducts(const TWxBlobs& archives, const QString& password, TWxBlobs& extracted);

  // --- Account
  int LinkAccount(int provider, const QString& email, bool skipLink, const QString& userName,
                  const QString& password, QString& holder, QString& accountId);
  void DoRefresh(int provider, TContinuation next, bool forced);
  void DoIntegrationsRefresh(int provider, TContinuation next, bool forced);

  // --- On demand (IWxManager)
  bool NeedsWindDownload(int provider, int area, int windType, int day) override;
  void StartDownloadWind(int provider, int area, int windType, int day) override;
  bool NeedsPfdDownload(int provider, int area, int pfdClass, int day) override;
  void StartDownloadPfd(int provider, int area, int pfdClass, int day) override;
  bool NeedsPlanDataDownload(int provider, int area, int day) override;
  void StartDownloadPlanData(int provider, int area, int day) override;
  bool NeedsDownload(TWxProduct kind, int provider, int area, int day, int selector);
  void StartProductDownload(TWxProduct kind, int provider, int area, int day, int selector);

  // --- Map and texts
  int NightCoordAlpha(double lonRad, double latRad) const;
  bool NightTileNeeded(double west, double north, double east, double south) const;
  QString ForecastOverlayText() const override;
  QString FormatForecastTime(int hours, bool withDay) const override;
  QStringList GetNoFlyingSuggestions(int n);

  // --- Task forecasts (IWxForecaster)
  std::unique_ptr<IWxTaskProcessor> ProcessTasks(const QByteArray& fileText, int provider) override;
  int PlanHour() const override;
  int Provider() const override;
  void WriteLog(const QString& line) override { Log(line); }

  IWxBackend* Backend() const noexcept { return FEnv.Backend.get(); }

  // --- For the manager's windows
  // Runs job on a thread of the manager's (Stop waits for it); false when closing.
  bool StartJob(std::function<void()> job) { return Spawn(std::move(job)); }
  // Runs the call on the main thread and waits (given up once closing starts).
  void RunOnMain(const std::function<void()>& call) const { Sync(call); }
  // The user's areas (kWxAreaSlots flags) of the provider's record and the stored regions.
  std::vector<bool> GetUserAreas(int provider) const;
  // Days 1..3 of the user's area side by side, waiting for all of them;
  // false when one failed or the area is not the user's.
  bool RunAreaDownloads(int provider, int area);
  // The weather server's plans of a plans reply with the weather configuration; none when unreadable.
  std::unique_ptr<IWxServerPlans> ProcessServerPlans(const QByteArray& reply) const;
  // The home screen's forecast tiles of the days, on the main thread.
  void RefreshHomeForecast(const QList<int>& days, bool removeFirst) const;

 private:
  void Log(const QString& line) const;
  void Post(int message, intptr_t w = 0, intptr_t l = 0) const;
  void Sync(const std::function<void()>& call) const;
  void Sleep(int ms) const;
  // Runs job on a thread of the manager's; false when closing.
  bool Spawn(std::function<void()> job);
  void RefreshJob(int provider, TContinuation next, bool forced, bool skipLink);
  void LoadThread(std::shared_ptr<struct TWxLoad> load);
  bool DownloadSubArea(int provider, int area, int day, THostProgress* progress);
  void ProductJob(TWxProduct kind, int provider, int area, int day, int selector);
  int WxConfigHour() const;

  TTopMeteoEnv FEnv;
  double FArchiveUtc = kWxNone;
  double FArchiveLocal = kWxNone;
  std::atomic<bool> FClosing{false};
  std::atomic<int> FLastHourIndex{kWxNone};
  bool FFirstPass = true;
  // The on-demand slots: one running job per kind.
  std::atomic<bool> FSlots[3] = {false, false, false};
  mutable std::mutex FMutex;  // threads count, access records
  std::condition_variable FThreadsDone;
  int FThreads = 0;
  std::mt19937 FRandom{std::random_device{}()};
};
