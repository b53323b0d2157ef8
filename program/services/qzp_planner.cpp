/*
 * Sends the user's tasks to the weather server and brings back its task plans. On the main thread
 * Snapshot copies the task list, sorted longest first, into a request. Sync then runs SyncBlock as
 * a job of the weather manager: it skips the work while plans.json is fresh, checks the server's
 * status and version, posts the tasks with the region header, writes the reply whole and hands it
 * to Apply. ApplyPlans picks the longest possible plan of each day, and UseLibraryWeb fills the
 * environment with the real GET and POST.
 */
#include "services/qzp_planner.h"

#include <QBuffer>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>
#include <cmath>
#include <limits>

#include "binding/hash_list.h"
#include "binding/streams.h"
#include "binding/web_request.h"
#include "core/date_utils.h"
#include "core/save_file.h"
#include "planning/qzp_json.h"
#include "planning/route.h"
#include "planning/wp_container.h"
#include "planning/wx_task_plan.h"

namespace {

// The program's own version for the server's gate.
const QString kProgramVersion = QStringLiteral("10.76");
// Plans written less than this many hours ago are not asked for again.
constexpr double kFreshHours = 8;
// Used both as the connect time-out and the whole-request time-out.
constexpr int kTimeoutSec = 180;
// Server plans match the user's tasks within 0.001 degree.
constexpr double kMatchToleranceRad = 0.001 * M_PI / 180;

QByteArray StreamBytes(const TCStreamBase& stream) {
  int32_t size = 0;
  const void* data = stream.GetContentPtr(size);
  // Empty when the stream has no content or a size of zero or less.
  return data && size > 0 ? QByteArray(static_cast<const char*>(data), size) : QByteArray();
}

// The log hook is optional; without it lines are dropped.
void Log(const TQzpPlannerEnv& env, const QString& line) {
  if (env.Log) env.Log(line);
}

}  // namespace

QByteArray TQzpPlanner::TasksText(TWpContainer& wps) {
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  wps.SaveToStream(buffer, true);
  return buffer.data();
}

// Example: TopMeteo regions "eu_all,usa" become "eu;usa", giving "qz-topmeteo: eu;usa"; with both
// providers linked the two parts are joined by ",". Empty when neither is linked, which SyncBlock
// takes as nothing to ask.
QString TQzpPlanner::RegionHeader(const TTopMeteoQuery& topMeteo, const TTopMeteoQuery& skySight) {
  QString header;
  if (IsLinked(topMeteo)) {
    QString regions = SplitUserRegions(topMeteo.UserRegions).join(QLatin1Char(','));
    // Inside one provider's part the regions are separated by ";", since "," separates the
    // providers' parts.
    regions.replace(QStringLiteral("eu_all"), QStringLiteral("eu"))
        .replace(QStringLiteral("na_all"), QStringLiteral("na"))
        .replace(QStringLiteral("usa_all"), QStringLiteral("usa"))
        .replace(QLatin1Char(','), QLatin1Char(';'));
    header = QStringLiteral("qz-topmeteo: ") + regions;
  }
  if (IsLinked(skySight)) {
    if (!header.isEmpty()) header += QLatin1Char(',');
    header += QStringLiteral("qz-skysight: ") +
              SplitUserRegions(skySight.UserRegions).join(QLatin1Char(',')).replace(QLatin1Char(','), QLatin1Char(';'));
  }
  return header;
}

QString TQzpPlanner::ProviderList(const TTopMeteoQuery& topMeteo, const TTopMeteoQuery& skySight) {
  QStringList providers;
  if (IsLinked(topMeteo)) providers << QStringLiteral("TopMeteo");
  if (IsLinked(skySight)) providers << QStringLiteral("SkySight");
  return providers.join(QLatin1Char(','));
}

QString TQzpPlanner::PfdTypeName(int pfdType) {
  switch (pfdType) {
    case 18: return QStringLiteral("pfd18m");
    case 20: return QStringLiteral("pfdhg");
    case 21: return QStringLiteral("pfdpara");
    default: return QStringLiteral("pfdstd");
  }
}

QString TQzpPlanner::StatusUrl(const QString& base) { return base + QStringLiteral("/status"); }

QString TQzpPlanner::PlanUrl(const QString& base, const QString& providers, int pfdType, double pilotFactor) {
  // The C locale keeps a decimal point whatever the user's locale: 0.8 is sent as "0.80".
  return base + QStringLiteral("/plan?provider=%1&pfd_data_type=%2&day=all&pilot_factor=%3&return_first_possible=true")
                    .arg(providers, PfdTypeName(pfdType), QLocale::c().toString(pilotFactor, 'f', 2));
}

bool TQzpPlanner::VersionAccepted(const QByteArray& statusReply) {
  return WeatherServerServes(statusReply, kProgramVersion);
}

bool TQzpPlanner::PlansFresh(const QString& plansPath, double nowUtc) {
  const QFileInfo info(plansPath);
  // A missing file counts as endlessly old and is never fresh. Example: written 0.25 day before
  // nowUtc gives 6 hours, within the 8, so fresh.
  const double ageHours = info.exists()
                              ? (nowUtc - DateTimeToSerial(info.lastModified().toUTC())) * 24
                              : std::numeric_limits<double>::max();
  return ageHours <= kFreshHours;
}

bool TQzpPlanner::RequestPlans(const TQzpPlanRequest& request, const TQzpPlannerEnv& env, QByteArray& reply) {
  try {
    QByteArray status;
    // A missing Get hook fails like a failed request.
    if (!env.Get || env.Get(StatusUrl(request.BaseUrl), status) != 0) {
      Log(env, QStringLiteral("Plan sync: the weather server's status could not be read"));
      return false;
    }
    if (!VersionAccepted(status)) {
      Log(env, QStringLiteral("Plan sync: the weather server does not serve this version"));
      return false;
    }
    // No log here: a missing container or Post hook ends quietly.
    if (!request.HasContainer || !env.Post) return false;
    const QString url =
        PlanUrl(request.BaseUrl, ProviderList(request.TopMeteo, request.SkySight), request.PfdType, request.PilotFactor);
    if (env.Post(url, RegionHeader(request.TopMeteo, request.SkySight), request.TasksText, reply) != 0) {
      Log(env, QStringLiteral("Plan sync: the plan request failed"));
      return false;
    }
    return true;
  } catch (const std::exception& e) {
    Log(env, QStringLiteral("Plan sync EXCEPTION msg=") + QString::fromUtf8(e.what()));
    return false;
  }
}

bool TQzpPlanner::SyncBlock(const TQzpPlanRequest& request, const TQzpPlannerEnv& env) {
  // The cheap checks come first: nothing goes to the network while plans.json is fresh, when
  // neither provider is linked or when there are no tasks.
  if (PlansFresh(request.PlansPath, env.UtcNow ? env.UtcNow() : NowUtcSerial())) return false;
  if (RegionHeader(request.TopMeteo, request.SkySight).isEmpty() || !request.HasContainer) return false;
  QByteArray reply;
  if (!RequestPlans(request, env, reply)) return false;
  // Replaced only by a whole reply: a failed write keeps the older plans.
  QSaveFile file(request.PlansPath);
  if (!file.open(QIODevice::WriteOnly) || file.write(reply) != reply.size() || !CommitWhole(file)) {
    Log(env, QStringLiteral("Plan sync: cannot write ") + request.PlansPath + QStringLiteral(": ") + file.errorString());
    return false;
  }
  // Apply runs only after plans.json has been replaced, so the applied plans and the file agree.
  if (env.Apply) env.Apply(reply);
  return true;
}

TQzpPlanRequest TQzpPlanner::Snapshot(TWpContainer* wps, const TTopMeteo& wx, double pilotFactor, int pfdType) {
  TQzpPlanRequest request;
  request.TopMeteo = wx.GetQuery(0);
  request.SkySight = wx.GetQuery(1);
  request.PilotFactor = pilotFactor;
  request.PfdType = pfdType;
  // Without a route container the request carries no tasks, and SyncBlock will not send it.
  request.HasContainer = wps && wps->RteContainer();
  if (!request.HasContainer) return request;
  // A copy is sorted: the user's own order stays as it is.
  const QByteArray text = TQzpPlanner::TasksText(*wps);
  TWpContainer copy;
  TRteContainer routes(&copy);
  QBuffer in;
  in.setData(text);
  in.open(QIODevice::ReadOnly);
  TDuplicateMode mode = dmAddAll;
  copy.LoadFromStream(in, mode);
  // The sort direction is one static value shared with the user's route list; it is saved before
  // sorting the copy and put back afterwards.
  int& direction = TRteContainer::SortDirection();
  const int sortDirection = direction;
  // Longest first; the shared sort direction is the user's list's and goes back.
  routes.RefreshAll();  // the distance order reads the routes' distance texts
  routes.SortBy(1, -1);
  direction = sortDirection;
  request.TasksText = TQzpPlanner::TasksText(copy);
  return request;
}

bool TQzpPlanner::Sync(TTopMeteo& wx, TQzpPlanRequest request, TQzpPlannerEnv env) {
  // The JSON copy is made on the calling thread, before the job starts.
  TQzpJSON::ConvertWpFile();
  // The request and environment are moved into the job, which owns them while it runs off the main
  // thread.
  return wx.StartJob([request = std::move(request), env = std::move(env)] { SyncBlock(request, env); });
}

void TQzpPlanner::ApplyPlans(IWxServerPlans* plans, const QByteArray& tasksText, int taskCount,
                             const std::function<void(int, const IWxTaskPlan*, int)>& add) {
  if (!plans) return;
  // The server's plans are first matched to the given tasks within 0.001 degree.
  plans->MatchServerPlans(tasksText, kMatchToleranceRad);
  for (int day = 0; day <= 2; ++day) {
    std::unique_ptr<IWxTaskPlan> best;
    int bestIndex = -1;
    // Every provider's plans of the day are looked at; a plan counts only if it is possible and
    // its index names a task of the list (0 to taskCount − 1). Only a strictly longer plan
    // replaces the best, so ties keep the first found.
    for (int p = 0; p < plans->GetServerProviderCount(); ++p)
      for (int i = 0; i < plans->GetServerPlanCount(); ++i) {
        int index = -1;
        std::unique_ptr<IWxTaskPlan> plan = plans->GetServerPlan(day, p, i, index);
        if (!plan || index < 0 || index >= taskCount || !plan->GetPossible()) continue;
        if (!best || plan->GetDistance() > best->GetDistance()) {
          best = std::move(plan);
          bestIndex = index;
        }
      }
    // add is called for each of the three days, with null and index −1 when no plan qualified.
    if (add) add(day, best.get(), bestIndex);
  }
}

void TQzpPlanner::UseLibraryWeb(TQzpPlannerEnv& env) {
  env.Get = [](const QString& url, QByteArray& reply) {
    TCWebRequest web;
    web.SetTimeout(kTimeoutSec);
    web.SetConTimeout(kTimeoutSec);
    TCStreamMemory stream;
    TCHashList headers;
    int32_t code = 0;
    QString type = QStringLiteral("application/json");
    const int32_t result = web.Get(url, QString(), &stream, &headers, code, type);
    // The reply is filled from the stream whatever the result; callers look at the returned code
    // first.
    reply = StreamBytes(stream);
    return static_cast<int>(result);
  };
  env.Post = [](const QString& url, const QString& header, const QByteArray& tasks, QByteArray& reply) {
    TCWebRequest web;
    web.SetTimeout(kTimeoutSec);
    web.SetConTimeout(kTimeoutSec);
    TCStreamMemory body, answer;
    body.SetContentPtr(tasks.constData(), static_cast<int32_t>(tasks.size()));
    TCHashList headers;
    int32_t code = 0;
    QString type = QStringLiteral("application/vnd.waypoint+qzp");
    const int32_t result = web.Post(url, header, &body, &answer, &headers, code, type);
    reply = StreamBytes(answer);
    return static_cast<int>(result);
  };
}
