// Stand-ins of the weather manager's outside: a scripted weather container
// (statuses per cell, recorded calls), an extractor that returns the archive
// as its one product, and a cloud account that verifies after a number of polls.
#pragma once

#include <QFile>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <tuple>
#include <utility>
#include <vector>

#include "binding/host_progress.h"
#include "services/top_meteo.h"

// A scripted weather container: statuses per cell, recorded calls.
class TFakeBackend final : public IWxBackend {
 public:
  // The overrides that record calls or change statuses do so under M, and so does the clock.
  // Generated, Regions and Archives are read without it, so a test sets them before the manager
  // runs.
  mutable std::mutex M;
  // Keyed by (provider, area, day). A cell with no entry reads as status 9.
  std::map<std::tuple<int, int, int>, int> Statuses;
  // Keyed by (product kind as int, provider, area, day, s). As with Statuses, a missing cell reads
  // as 9.
  std::map<std::tuple<int, int, int, int, int>, int> ProductStatuses;
  // Each list is filled in call order by Error, DownloadArea, SaveArea and ComputeDailyArea.
  std::vector<std::tuple<int, int, int>> Errors, AreaDownloads, Saves, Computes;
  std::vector<std::tuple<int, int, int, int, int>> ProductErrors;
  double UtcClock = 0, LocalClock = 0, Generated = 0;
  double ServerTime = 0;
  int ServerTimeCalls = 0;
  bool RegionsOk = true, DownloadOk = true, ProductOk = true;
  QString Regions;
  TWxBlobs Archives = {{QStringLiteral("a.7z"), QByteArray("7z-bytes")}};
  // GetMinMaxDate reports the range from ArchiveFirst to ArchiveFirst + 3. For example, 46000
  // gives 46000 to 46003.
  double ArchiveFirst = kWxNone;
  std::function<void()> OnProductDownload;
  std::map<int, TTopMeteoQuery> Applied;

  // Creates the file, or empties it if it exists. This fails only if the path can't be opened for
  // writing.
  bool CreateBlankDatabase(QString& file) override {
    QFile f(file);
    return f.open(QIODevice::WriteOnly);
  }
  bool LoadFromFile(QString&) override { return true; }
  bool GetMinMaxDate(QString&, double& first, double& last) override {
    first = ArchiveFirst;
    last = ArchiveFirst + 3;
    return true;
  }
  void DisableUpdate() override {}
  bool RefreshStatus() override { return true; }
  void SetNow(double utc, double local) override {
    std::lock_guard<std::mutex> l(M);
    UtcClock = utc;
    LocalClock = local;
  }
  double Now() const override {
    std::lock_guard<std::mutex> l(M);
    return UtcClock;
  }
  double LocalNow() const override {
    std::lock_guard<std::mutex> l(M);
    return LocalClock;
  }
  double LastGenerated() const override { return Generated; }
  int Status(int p, int a, int d) const override {
    std::lock_guard<std::mutex> l(M);
    auto it = Statuses.find({p, a, d});
    return it == Statuses.end() ? 9 : it->second;
  }
  int ProductStatus(TWxProduct k, int p, int a, int d, int s) const override {
    std::lock_guard<std::mutex> l(M);
    auto it = ProductStatuses.find({int(k), p, a, d, s});
    return it == ProductStatuses.end() ? 9 : it->second;
  }
  // Besides recording the call, this marks the cell 8, so a later Status for the same cell returns
  // 8 rather than the default 9.
  void Error(int p, int a, int d) override {
    std::lock_guard<std::mutex> l(M);
    Errors.emplace_back(p, a, d);
    Statuses[{p, a, d}] = 8;
  }
  void ProductError(TWxProduct k, int p, int a, int d, int s) override {
    std::lock_guard<std::mutex> l(M);
    ProductErrors.emplace_back(int(k), p, a, d, s);
    ProductStatuses[{int(k), p, a, d, s}] = 8;
  }
  // Marks the product cell 7 without recording the call.
  void LockProduct(TWxProduct k, int p, int a, int d, int s) override {
    std::lock_guard<std::mutex> l(M);
    ProductStatuses[{int(k), p, a, d, s}] = 7;
  }
  void SetProxyData(const QString&, int, const QString&, const QString&) override {}
  void SetItemsPerTile(int, int, int) override {}
  std::vector<std::vector<int>> MinimumSets;
  void SetMinimumProductSet(const std::vector<int>& fields) override {
    std::lock_guard<std::mutex> l(M);
    MinimumSets.push_back(fields);
  }
  void SetQuery(int provider, const TTopMeteoQuery& q) override {
    std::lock_guard<std::mutex> l(M);
    Applied[provider] = q;
  }
  bool SingleHourPfdField(int, int&) const override { return false; }
  void ClearRegions() override {}
  void AddRegion(int, int, double, double, double, double) override {}
  QString RegionsText() const override { return Regions; }
  bool GetClosestArea(int&) const override { return false; }
  // Every call is counted and succeeds, handing back whatever ServerTime the test set.
  bool DownloadServerUTCTime(double& utc, TWxCallError&) override {
    std::lock_guard<std::mutex> l(M);
    ++ServerTimeCalls;
    utc = ServerTime;
    return true;
  }
  // The error code is set to 404 even when RegionsOk makes the call succeed, so callers are
  // expected to look at the code only on failure.
  bool DownloadRegions(int, TWxCallError& e) override {
    e.Code = 404;
    return RegionsOk;
  }
  // Runs at the start of a load's update step (a test may hold the load there).
  std::function<void()> OnDownloadUpdates;
  bool DownloadUpdates(int, TWxCallError&) override {
    if (OnDownloadUpdates) OnDownloadUpdates();
    return true;
  }
  // The call is recorded before any progress is reported. Progress is reported as 30 of 60, and
  // the test's Archives are handed out with the password "text". Error code 500 is set whether
  // DownloadOk lets the call succeed or not.
  bool DownloadArea(int p, int a, int d, TWxBlobs& archives, QString& password, TWxCallError& e,
                    THostProgress* progress) override {
    {
      std::lock_guard<std::mutex> l(M);
      AreaDownloads.emplace_back(p, a, d);
    }
    if (progress) progress->Progress(30, 60);
    archives = Archives;
    password = QStringLiteral("text");
    e.Code = 500;
    return DownloadOk;
  }
  // OnProductDownload runs before anything else and without M, so a hook can block the download or
  // change fields.
  bool DownloadProduct(TWxProduct, int, int, int, int, TWxBlobs& archives, QString& password, TWxCallError&,
                       THostProgress*) override {
    if (OnProductDownload) OnProductDownload();
    archives = Archives;
    password = QStringLiteral("text");
    return ProductOk;
  }
  bool SaveArea(const TWxBlobs&, int p, int a, int d, QString&, THostProgress*) override {
    std::lock_guard<std::mutex> l(M);
    Saves.emplace_back(p, a, d);
    return true;
  }
  bool SaveProduct(TWxProduct, const TWxBlobs&, int, int, int, int, QString&, THostProgress*) override { return true; }
  // Sets the cell to 0, so after a compute Status returns 0 instead of 9 or 8.
  bool ComputeDailyArea(int p, int a, int d, QString&, THostProgress*) override {
    std::lock_guard<std::mutex> l(M);
    Computes.emplace_back(p, a, d);
    Statuses[{p, a, d}] = 0;
    return true;
  }
  bool ComputeProduct(TWxProduct, int, int, int, int, QString&, THostProgress*) override { return true; }
};

class TFakeExtractor final : public IWxExtractor {
 public:
  std::mutex M;
  QStringList Passwords;
  bool Loaded() const override { return true; }
  // Appends the archive bytes unchanged as one item named product.nc, and records each password it
  // is given.
  bool Extract(const QByteArray& archive, const QString& password, TWxBlobs& items, QString&) override {
    std::lock_guard<std::mutex> l(M);
    Passwords << password;
    items.emplace_back(QStringLiteral("product.nc"), archive);
    return true;
  }
};

class TFakeCloud final : public IWxCloudAccount {
 public:
  bool LoginOk = true;
  int PollsUntilVerified = 100;  // never within the budget
  std::atomic<int>* Polls = nullptr;
  bool Login(const QString&, const QString&) override { return LoginOk; }
  bool GetMe(QString& first, QString& last, QString& id) override {
    first = QStringLiteral("Ann");
    last = QStringLiteral("Glider");
    id = QStringLiteral("42");
    return true;
  }
  bool LinkIntegrations(const QString&, const QString&) override { return true; }
  // Polls must point at a counter before the first call, because it is incremented without a
  // check. The status turns 0 once the count reaches PollsUntilVerified. For example, with 3,
  // polls 1 and 2 give -100 and poll 3 gives 0.
  bool GetAccessRecord(int, TTopMeteoQuery& record) override {
    const int n = ++*Polls;
    record.Status = n >= PollsUntilVerified ? 0 : -100;
    record.UserRegions = QStringLiteral("eu_all");
    return true;
  }
};

// The main window's side of the manager: posted messages and log lines,
// recorded from any thread; synchronised calls run on the caller's thread.
struct TWxRecords {
  std::mutex M;
  QStringList Lines;
  std::vector<std::tuple<int, intptr_t, intptr_t>> Posts;

  // Replaces the env's Post, Log and Sync. The lambdas capture this, so the records must outlive
  // every use of env. Sync calls straight through on the calling thread.
  void Wire(TTopMeteoEnv& env) {
    env.Post = [this](int m, intptr_t w, intptr_t l) {
      std::lock_guard<std::mutex> lock(M);
      Posts.emplace_back(m, w, l);
    };
    env.Log = [this](const QString& line) {
      std::lock_guard<std::mutex> lock(M);
      Lines << line;
    };
    env.Sync = [](const std::function<void()>& call) { call(); };
  }
  // Counts the recorded log lines that begin with start; HasLine is true when that count is above
  // zero.
  int CountLines(const QString& start) {
    std::lock_guard<std::mutex> lock(M);
    return static_cast<int>(std::count_if(Lines.begin(), Lines.end(), [&](const QString& l) { return l.startsWith(start); }));
  }
  bool HasLine(const QString& start) { return CountLines(start) > 0; }
  int CountPosts(int message) {
    std::lock_guard<std::mutex> lock(M);
    return static_cast<int>(
        std::count_if(Posts.begin(), Posts.end(), [&](const auto& p) { return std::get<0>(p) == message; }));
  }
  // Empties both posts and lines under the lock, so a test can count only what follows.
  void Clear() {
    std::lock_guard<std::mutex> lock(M);
    Posts.clear();
    Lines.clear();
  }
};
