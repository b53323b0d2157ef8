// The weather task plans of the user's own tasks: at start-up the tasks go
// to the weather server with the user's weather regions, the server's plans
// of today, tomorrow and the day after come back into plans.json, and the
// longest possible plan of each day goes to the home screen. At most once in
// eight hours (by the age of plans.json).
//
// Threads: the request (TQzpPlanner::SyncBlock) runs on a job of the weather
// manager from a snapshot taken on the main thread, so the user's task list
// is never touched off the main thread; the plans are applied on the main
// thread by a synchronised call. Failures are logged once and change
// nothing: plans.json is replaced only by a successful reply (temporary file
// and rename), so the next start tries again.
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

#include "services/top_meteo.h"

class IWxTaskPlan;
class IWxServerPlans;
class TWpContainer;

// What the synchronisation sends, taken on the main thread.
struct TQzpPlanRequest {
  QString PlansPath;  // plans.json
  QString BaseUrl;    // the weather server
  TTopMeteoQuery TopMeteo, SkySight;
  double PilotFactor = 0.8;
  int PfdType = 19;
  // The user's waypoints and tasks as waypoint-and-task text (UTF-8), longest tasks first.
  QByteArray TasksText;
  bool HasContainer = false;
};

// The outside of the synchronisation; tests give stand-ins.
struct TQzpPlannerEnv {
  // Now, UTC day serial.
  std::function<double()> UtcNow;
  // GET into reply; 0 on success (an exception counts as failure).
  std::function<int(const QString& url, QByteArray& reply)> Get;
  // POST of the tasks as the form's file part with the extra header text; 0 on success.
  std::function<int(const QString& url, const QString& header, const QByteArray& tasks, QByteArray& reply)> Post;
  // Runs on the main thread with the plans reply, the caller waiting.
  std::function<void(const QByteArray& reply)> Apply;
  std::function<void(const QString&)> Log;
};

class TQzpPlanner {
 public:
  TQzpPlanner() = delete;

  // The waypoint-and-task text (UTF-8) of the container's tasks and the waypoints they use.
  static QByteArray TasksText(TWpContainer& wps);
  // "qz-topmeteo: eu;usa" and/or "qz-skysight: ..." of the linked providers, joined by ",".
  static QString RegionHeader(const TTopMeteoQuery& topMeteo, const TTopMeteoQuery& skySight);
  // "TopMeteo", "SkySight" or both joined by "," (TopMeteo first).
  static QString ProviderList(const TTopMeteoQuery& topMeteo, const TTopMeteoQuery& skySight);
  // 18 "pfd18m", 20 "pfdhg", 21 "pfdpara", any other "pfdstd".
  static QString PfdTypeName(int pfdType);
  static QString StatusUrl(const QString& base);
  static QString PlanUrl(const QString& base, const QString& providers, int pfdType, double pilotFactor);
  // True when the status reply's "volantis_min_ver" is a number this program's version reaches.
  static bool VersionAccepted(const QByteArray& statusReply);
  // True when plans.json was written less than eight hours before nowUtc (day serial).
  static bool PlansFresh(const QString& plansPath, double nowUtc);

  // The status check and the plan request; the reply on success.
  static bool RequestPlans(const TQzpPlanRequest& request, const TQzpPlannerEnv& env, QByteArray& reply);
  // The whole synchronisation on the calling thread; true when plans were applied.
  static bool SyncBlock(const TQzpPlanRequest& request, const TQzpPlannerEnv& env);
  // The snapshot of the user's container (main thread); the tasks are written
  // longest first without changing the user's order.
  static TQzpPlanRequest Snapshot(TWpContainer* wps, const TTopMeteo& wx, double pilotFactor, int pfdType);
  // Starts the synchronisation as a job of the manager (the JSON copy of the
  // user's waypoint file made first). False when the manager is closing.
  static bool Sync(TTopMeteo& wx, TQzpPlanRequest request, TQzpPlannerEnv env);

  // The best plan of each day (0..2): possible, of a task in the list, the
  // longest; add(day, plan or null, the task's index) once per day.
  static void ApplyPlans(IWxServerPlans* plans, const QByteArray& tasksText, int taskCount,
                         const std::function<void(int day, const IWxTaskPlan* plan, int containerIndex)>& add);

  // Get and Post over the library's web requests (180 s time-outs).
  static void UseLibraryWeb(TQzpPlannerEnv& env);
};
