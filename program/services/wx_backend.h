// What the weather manager uses of the cloud library's weather container,
// in the program's own types: product archives and extracted products cross
// as named byte blocks. TWxContainerBackend is the library's container;
// tests put a scripted one in its place.
//
// Threads: every member may be called from any thread; the library's
// container locks itself.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "services/wx_codes.h"

class IWxTaskPlan;
class IWxTaskProcessor;
class TCWxConfig;
class TCWxContainer;
class THostProgress;

// The weather server's plans of the user's tasks (one plans reply).
class IWxServerPlans {
 public:
  virtual ~IWxServerPlans() = default;
  // Matches the plans to the tasks of a waypoint-and-task text (UTF-8)
  // within toleranceRad; false when it cannot.
  virtual bool MatchServerPlans(const QByteArray& tasksText, double toleranceRad) = 0;
  virtual int GetServerProviderCount() const = 0;
  virtual int GetServerPlanCount() const = 0;
  // The plan of day (0 today .. 2), provider index and plan index, and its
  // task's index in the matched text's task list (-1: none); null: no plan.
  virtual std::unique_ptr<IWxTaskPlan> GetServerPlan(int day, int provider, int index, int& containerIndex) const = 0;
};

// Named byte blocks: downloaded archives or extracted products.
using TWxBlobs = std::vector<std::pair<QString, QByteArray>>;

// The single products of the on-demand downloads.
enum class TWxProduct { Wind, Pfd, PlanData };

// The outcome of a library call: code and reason of a failure.
struct TWxCallError {
  int32_t Code = 0;
  QString Text;
};

class IWxBackend {
 public:
  virtual ~IWxBackend() = default;

  // --- Database
  virtual bool CreateBlankDatabase(QString& file) = 0;
  virtual bool LoadFromFile(QString& file) = 0;
  // Earliest and latest time (day serials) in a database file.
  virtual bool GetMinMaxDate(QString& file, double& first, double& last) = 0;
  virtual void DisableUpdate() = 0;
  virtual bool RefreshStatus() = 0;

  // --- Clock (day serials)
  virtual void SetNow(double utc, double local) = 0;
  virtual double Now() const = 0;
  virtual double LocalNow() const = 0;
  virtual double LastGenerated() const = 0;

  // --- Status (codes 0..9 as the manager reads them)
  virtual int Status(int provider, int area, int day) const = 0;
  // The product's status; selector is the wind level or pfd product (none for plan data).
  virtual int ProductStatus(TWxProduct kind, int provider, int area, int day, int selector) const = 0;
  virtual void Error(int provider, int area, int day) = 0;
  virtual void ProductError(TWxProduct kind, int provider, int area, int day, int selector) = 0;
  virtual void LockProduct(TWxProduct kind, int provider, int area, int day, int selector) = 0;

  // --- Settings
  virtual void SetProxyData(const QString& address, int port, const QString& user, const QString& password) = 0;
  virtual void SetItemsPerTile(int wind, int height, int ppt) = 0;
  virtual void SetMinimumProductSet(const std::vector<int>& fields) = 0;
  virtual void SetQuery(int provider, const TTopMeteoQuery& query) = 0;
  // The pfd kind's single-hour field of a pfd product field; false when unknown.
  virtual bool SingleHourPfdField(int pfdField, int& singleField) const = 0;

  // --- Regions
  virtual void ClearRegions() = 0;
  virtual void AddRegion(int provider, int area, double latTop, double lonLeft, double latBottom, double lonRight) = 0;
  // The TopMeteo region list in its joined form.
  virtual QString RegionsText() const = 0;
  virtual bool GetClosestArea(int& area) const = 0;

  // --- Server
  virtual bool DownloadServerUTCTime(double& utc, TWxCallError& error) = 0;
  virtual bool DownloadRegions(int provider, TWxCallError& error) = 0;
  virtual bool DownloadUpdates(int provider, TWxCallError& error) = 0;
  // The product archives of an area and day and the password text.
  virtual bool DownloadArea(int provider, int area, int day, TWxBlobs& archives, QString& password,
                            TWxCallError& error, THostProgress* progress) = 0;
  virtual bool DownloadProduct(TWxProduct kind, int provider, int area, int day, int selector, TWxBlobs& archives,
                               QString& password, TWxCallError& error, THostProgress* progress) = 0;

  // --- Storing and computing
  virtual bool SaveArea(const TWxBlobs& products, int provider, int area, int day, QString& error,
                        THostProgress* progress) = 0;
  virtual bool SaveProduct(TWxProduct kind, const TWxBlobs& products, int provider, int area, int day, int selector,
                           QString& error, THostProgress* progress) = 0;
  virtual bool ComputeDailyArea(int provider, int area, int day, QString& error, THostProgress* progress) = 0;
  // Pfd and plan data only; wind needs no computation.
  virtual bool ComputeProduct(TWxProduct kind, int provider, int area, int day, int selector, QString& error,
                              THostProgress* progress) = 0;

  // --- Planning
  // A task planner over a waypoint file's text (UTF-8) with the display
  // settings; none when it cannot be made.
  virtual std::unique_ptr<IWxTaskProcessor> ProcessTasks(const QByteArray& fileText, const TCWxConfig& config) {
    (void)fileText;
    (void)config;
    return nullptr;
  }
  // The plans of a weather-server plans reply with the display settings; none
  // when the reply cannot be read.
  virtual std::unique_ptr<IWxServerPlans> ProcessServerPlans(const QByteArray& reply, const TCWxConfig& config) {
    (void)reply;
    (void)config;
    return nullptr;
  }
};

// Opens password-protected 7-Zip archives held in memory.
class IWxExtractor {
 public:
  virtual ~IWxExtractor() = default;
  // False when the 7-Zip library is not there.
  virtual bool Loaded() const = 0;
  // Every item of the archive, in archive order; false with the reason.
  virtual bool Extract(const QByteArray& archive, const QString& password, TWxBlobs& items, QString& error) = 0;
};

// The library's container behind the interface, owning it.
std::unique_ptr<IWxBackend> MakeWxContainerBackend(std::unique_ptr<TCWxContainer> container);
// The 7-Zip library the cloud library loads.
std::unique_ptr<IWxExtractor> MakeLibraryExtractor();
