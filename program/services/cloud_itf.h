// The program's single client of the cloud account and flight library.
// Every operation returns at once and runs as a background job (a TCThread
// registered with the library) that hands its results to the main thread by
// blocking queued calls: the procedures given to an operation always run on
// the main thread, and the job waits until they return. Nothing here touches
// a widget; the cloud panel is the only user apart from the main window,
// which re-applies the proxy.
#pragma once

#include <QByteArray>
#include <QSemaphore>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QSettings;
class TCCloud;
class TCJAccount;
class TCJFlight;
class TCJsonConfigArray;
struct TSettingValues;

// A failed sign-in or upload. Kind: 0 server error, 1 no connection,
// 2 wrong credentials; Code the HTTP status (0 none); Message the reason.
struct TErrorItf {
  uint8_t Kind = 0;
  int32_t Code = 0;
  QString Message;
};

// Paging of one query: the page asked for (1-based), the pages and the
// matching flights the service counts.
struct TFlightCountItf {
  int Page = 1;
  int64_t Pages = 0;
  int64_t Total = 0;
};

// The signed-in account. Jobs share it, so a sign-out while one runs frees
// nothing in use.
class TAccountItf {
 public:
  explicit TAccountItf(std::unique_ptr<TCJAccount> record);
  ~TAccountItf();
  QString GetEmail() const { return FEmail; }
  const TCJAccount* Record() const noexcept { return FRecord.get(); }

 private:
  std::unique_ptr<TCJAccount> FRecord;
  QString FEmail;
};
using TAccountRef = std::shared_ptr<const TAccountItf>;

// What a flight row shows, read once from the library's records.
struct TFlightData {
  QString Name;                 // file name as the service gives it
  QString Pilot, Glider, CompetitionNumber;
  QString TakeoffLocationName;  // location key, parts separated by "/"
  double FlightDate = 0;        // days since 1899-12-30
  int32_t Duration = 0;         // seconds
};

// One cloud flight: its shown values and (when it came from the service)
// the library's record the downloads and deletions need.
class TFlightItf {
 public:
  explicit TFlightItf(TFlightData data, std::shared_ptr<TCJFlight> record = nullptr);
  const TFlightData& Data() const noexcept { return FData; }
  QString GetName() const { return FData.Name; }
  QString GetPilot() const { return FData.Pilot; }
  double GetFlightDate() const noexcept { return FData.FlightDate; }
  int32_t GetDuration() const noexcept { return FData.Duration; }
  QString GetGlider() const { return FData.Glider; }
  QString GetCompetitionNumber() const { return FData.CompetitionNumber; }
  QString GetTakeoffLocationName() const { return FData.TakeoffLocationName; }
  const TCJFlight* Record() const noexcept { return FRecord.get(); }

 private:
  TFlightData FData;
  std::shared_ptr<TCJFlight> FRecord;
};
using TFlightRef = std::shared_ptr<const TFlightItf>;

// One value of a search facet: group name ("country", "year", ...), From
// and To texts, the library's facet type and the number of matching flights.
class TFacetItf {
 public:
  TFacetItf() = default;
  TFacetItf(QString name, QString from, QString to, int32_t type, int64_t count);
  // A free-text facet: Name and From the text, count 0.
  explicit TFacetItf(const QString& text);
  QString GetName() const { return FName; }
  QString GetCaption() const;
  QString GetFrom() const { return FFrom; }
  QString GetTo() const { return FTo; }
  int32_t GetType() const noexcept { return FType; }
  int64_t GetCount() const noexcept { return FCount; }
  void SetCount(int64_t count) noexcept { FCount = count; }
  // The text of the facet in the bar: "Last 12 months", "50 - 100 km (12)", ...
  QString GetDisplayText() const;
  TFacetItf Clone() const { return *this; }

 private:
  QString FName, FFrom, FTo;
  int32_t FType = 2;  // terms
  int64_t FCount = 0;
};

// The values of one facet group and the selected one, if any.
struct TFacetGroupItf {
  TFacetGroupItf() = default;
  TFacetGroupItf(QString name, QString caption) : Name(std::move(name)), Caption(std::move(caption)) {}
  // A group holding only its selection, shown without a count.
  TFacetGroupItf(const QString& name, const TFacetItf& selected);
  QString Name, Caption;
  std::vector<TFacetItf> Facets;
  std::shared_ptr<TFacetItf> Selected;  // none when nothing is selected
};

using TFacetMap = std::map<QString, TFacetItf>;           // group name → selected value
using TFacetGroupMap = std::map<QString, TFacetGroupItf>;  // group name → group

// One downloaded flight file.
struct TFlightStreamItf {
  QString Name;
  QByteArray Bytes;
};

// One stored credential set of an online-contest service.
struct TShareConfigItf {
  QString Plugin;
  int64_t Version = 0, VersionApi = 0;
  QString Config, Username, Password, Name;
};

// The account's share configurations (credentials of online contests).
class TShareConfigsItf {
 public:
  explicit TShareConfigsItf(std::vector<TShareConfigItf> configs) : FConfigs(std::move(configs)) {}
  int GetCount() const noexcept { return static_cast<int>(FConfigs.size()); }
  const TShareConfigItf& GetConfig(int i) const { return FConfigs.at(static_cast<size_t>(i)); }
  // Target 1 XContest, 2 XCGlobe, 3 OLC, 4 DHV-XC: the first configuration
  // of that service's user and password; false when there is none.
  bool GetCredentials(int target, QString& user, QString& password) const;

 private:
  std::vector<TShareConfigItf> FConfigs;
};

class TCloudItf {
 public:
  using TAccountProc = std::function<void(TAccountRef)>;
  using TErrorProc = std::function<void(const TErrorItf&)>;
  using TFlightsProc =
      std::function<void(std::vector<TFlightRef>& flights, TFacetGroupMap& groups, const TFlightCountItf& count)>;
  using TStreamsProc = std::function<void(std::vector<TFlightStreamItf>& streams)>;
  using TProgressProc = std::function<void(const QString& path, int32_t done, int32_t total)>;
  using TPathErrorProc = std::function<void(const QString& path, const TErrorItf& error)>;
  using TPathProc = std::function<void(const QString& path)>;
  using TDoneProc = std::function<void()>;
  using TConfigsProc = std::function<void(std::unique_ptr<TShareConfigsItf>)>;
  // Where the share configurations of an account come from (the library by
  // default); nil when there are none.
  using TConfigSource = std::function<std::unique_ptr<TCJsonConfigArray>(TCCloud& client, const TAccountItf&)>;

  // A client of the production service, with the user's proxy when the
  // settings exist already.
  TCloudItf();
  ~TCloudItf();
  TCloudItf(const TCloudItf&) = delete;
  TCloudItf& operator=(const TCloudItf&) = delete;

  void Login(const QString& email, const QString& password, TAccountProc onSuccess, TErrorProc onError);
  // Page (1-based) of the account's flights matching the text and the
  // selected facets; nothing is called when the query fails.
  void GetFlights(TAccountRef account, const QString& searchText, const TFacetMap& selected, int page,
                  TFlightsProc onResult);
  // The flights that could be downloaded, in order.
  void DownloadFlights(std::vector<TFlightRef> flights, TStreamsProc onDone);
  // One job per file on a small pool. A failed upload (also an unreadable
  // file) calls onError before onDone; onDone runs once per path, always.
  void UploadFlights(const QStringList& paths, TProgressProc onProgress, TPathErrorProc onError, TPathProc onDone);
  void DeleteFlights(std::vector<TFlightRef> flights, TDoneProc onDone);
  void GetShareConfigs(TAccountRef account, TConfigsProc onResult);
  // On the main thread. The first sign-in of an account fills the empty
  // online-contest user names (with their passwords) of settings from the
  // account's share configurations and writes the account's local file
  // (without passwords); a later one finds the file and changes nothing.
  // done (may be null) runs when the migration has ended either way.
  void MigrateShareConfigs(TAccountRef account, TSettingValues& settings, TDoneProc done = {});
  // Port "" or not a number counts as 0.
  void SetProxy(const QString& host, const QString& port, const QString& user, const QString& password);
  void SetConfigSource(TConfigSource source) { FState->ConfigSource = std::move(source); }

  // Jobs started and not yet ended (their last call to the main thread returned).
  int RunningJobs() const noexcept { return FState->Running.load(); }

  // The fourth part of a location key capitalised, with ", " and the
  // country's name when asked and the second part is a known code; empty
  // for a key of fewer than four parts.
  static QString LocationText(const QString& key, bool withCountry);
  // Logical text order (digits compared as numbers): <0, 0, >0.
  static int CompareLogical(const QString& a, const QString& b);

 private:
  // What the jobs share; each job holds it until it ends.
  struct TJobState {
    std::unique_ptr<TCCloud> Cloud;
    std::atomic<int> Running{0};
    QSemaphore UploadSlots{3};  // a few files at a time: each is held in memory whole
    TConfigSource ConfigSource;
  };
  void Run(std::function<void(TJobState&)> job);

  std::shared_ptr<TJobState> FState;
};

// The global client, created by program entry; null before and after.
TCloudItf* CloudItf() noexcept;
void SetCloudItf(TCloudItf* cloud) noexcept;
// Sorts a group's values for the facet bar by the group's own order.
void FriendlySort(const QString& group, std::vector<TFacetItf>& facets);
// Runs fn on the main thread and waits for it (at once on the main thread).
void SyncToMain(const std::function<void()>& fn);
