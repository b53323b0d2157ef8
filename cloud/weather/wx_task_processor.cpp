/*
 * Reads the weather service's task plans from a JSON document into three day slots (today,
 * tomorrow, the day after), each holding one plan list per provider named in the document.
 * LoadServerPlans registers the providers first, then LoadServerPlansDay reads each day object
 * through ReadServerPlan, which turns degrees into radians, converts the takeoff into whole hours
 * from the current UTC hour and labels unnamed plan points in local time. MatchServerPlans must
 * run after loading: it reads tasks from a .qzp stream and records, for each plan, the index of
 * the first task whose turnpoints lie on the plan's task points. ProcessTasks and
 * ProcessServerPlans build processors from the weather settings through NewTaskProcessor.
 */
#include "weather/wx_task_processor.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <string_view>

#include "core/conversions.h"
#include "core/json_tree.h"
#include "core/streams.h"

namespace cloud {

namespace {

// Degrees-to-radians factor; the plans document gives coordinates in degrees, while plans and
// waypoints hold radians.
constexpr double kDegree = std::numbers::pi / 180.0;
// Keys of the "days" object, in the index order of FServerPlans (0 today, 1 tomorrow, 2 the day
// after).
constexpr const char* kDayNames[3] = {"today", "tomorrow", "day_after_tomorrow"};

// ---- the JSON value kinds of the server plans document ----

// A number, or a string read by the plain decimal conversion (0 without a
// leading number). False for absent members and other kinds.
bool JsonNumber(yajl_val object, const char* key, double& out) {
  const yajl_val node = JsonTreeFind(object, key);
  if (!node) return false;
  if (YAJL_IS_NUMBER(node)) {
    if (YAJL_IS_DOUBLE(node)) {
      out = YAJL_GET_DOUBLE(node);
    } else if (YAJL_IS_INTEGER(node)) {
      out = static_cast<double>(YAJL_GET_INTEGER(node));
    } else {
      // A number that is neither a double nor an integer is parsed from its text; when from_chars
      // finds no number it leaves value unchanged, so the result is 0.
      std::string_view text(YAJL_GET_NUMBER(node) ? YAJL_GET_NUMBER(node) : "");
      double value = 0;
      std::from_chars(text.data(), text.data() + text.size(), value);
      out = value;
    }
    return true;
  }
  if (YAJL_IS_STRING(node)) {
    std::string_view text(YAJL_GET_STRING(node));
    while (!text.empty() && (text.front() == ' ' || (text.front() >= '\t' && text.front() <= '\r'))) text.remove_prefix(1);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    double value = 0;
    // A string with no leading number, such as "abc", still returns true, with 0.
    if (std::from_chars(text.data(), text.data() + text.size(), value).ec != std::errc()) value = 0;
    out = value;
    return true;
  }
  return false;
}

void JsonTruth(yajl_val object, const char* key, int16_t& out) { JsonTreeGetBool(object, key, out); }

bool SameNoCase(std::string_view a, std::string_view b) { return CStringList::CompareNoCase(a, b) == 0; }

// "hh:mm" of the local time of a UTC date-time.
void LocalHourMinute(double utc, int32_t utcOffsetH, int32_t& hours, int32_t& minutes) {
  int32_t seconds = 0, ms = 0;
  // Day serials count days, so the hour offset is added as a day fraction: a UTC time of 12:00
  // with offset 2 adds 2/24 and decodes as 14:00.
  DecodeTime(utc + utcOffsetH / 24.0, hours, minutes, seconds, ms);
}

// Absent members leave their fields as they were; only the coordinates are converted to radians,
// the other values are stored in the document's units.
void ReadPlanPoint(yajl_val object, CWxTaskPlanPoint& p) {
  double v = 0;
  if (JsonNumber(object, "longitude", v)) p.Longitude = v * kDegree;
  if (JsonNumber(object, "latitude", v)) p.Latitude = v * kDegree;
  JsonNumber(object, "time", p.Hour);
  JsonNumber(object, "time_util_sunset", p.Sunset);
  JsonNumber(object, "current_distance_from_start", p.DistanceMade);
  JsonNumber(object, "current_speed", p.SpeedLastHour);
  if (JsonNumber(object, "snap_longitude", v)) p.SnapLongitude = v * kDegree;
  if (JsonNumber(object, "snap_latitude", v)) p.SnapLatitude = v * kDegree;
  JsonNumber(object, "wind_speed", p.ConvWindSpeed);
  JsonNumber(object, "wind_dir", p.ConvWindDir);
  JsonNumber(object, "pfd", p.Pfd);
  JsonNumber(object, "thermals", p.TermHeight);
  int64_t next = 0;
  if (JsonTreeGetInt64(JsonTreeFind(object, "next_task_point"), next))
    p.NextTaskPointIndex = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(next)));
  JsonNumber(object, "next_task_point_distance", p.NextTaskPointDistance);
  JsonNumber(object, "next_task_point_course", p.NextTaskPointCourse);
  JsonTruth(object, "is_at_task_point", p.IsAtTaskPoint);
  JsonTruth(object, "is_at_hour", p.IsAtHour);
  JsonTruth(object, "is_outlanding", p.Outlanding);
  JsonTreeGetString(object, "description", p.Desc);
}

// A plan of the service; plan points after the task points, whatever the
// members' order, so that labels can name them.
std::unique_ptr<CWxTaskPlan> ReadServerPlan(yajl_val object, double hourStartUtc, int32_t utcOffsetH) {
  auto plan = std::make_unique<CWxTaskPlan>();
  CString provider;
  if (JsonTreeGetString(object, "provider", provider)) {
    // Names are compared ignoring case; a name other than these two leaves Provider as
    // constructed.
    if (SameNoCase(provider.view(), "SkySight")) plan->Provider = 1;
    else if (SameNoCase(provider.view(), "TopMeteo")) plan->Provider = 0;
  }
  JsonTreeGetString(object, "description", plan->Desc);
  JsonTruth(object, "is_possible", plan->Possible);
  double takeoff = 0;
  if (JsonNumber(object, "takeoff", takeoff)) {
    // Whole hours from the start of the current UTC hour; a millionth of an
    // hour absorbs the rounding of day serials.
    const double hours = std::trunc((takeoff - hourStartUtc) * 24.0 + 1e-6);
    // Example: hour start 10:00 UTC and takeoff 13:00 give 3. A takeoff before the current hour
    // gives 0. NaN and infinity also give 0, because NaN fails the <= 0 test. Large values are
    // capped at the int32 maximum before the cast.
    plan->Start = hours <= 0 || !std::isfinite(hours) ? 0 : static_cast<int32_t>(std::min(hours, 2147483647.0));
  }
  JsonNumber(object, "landing", plan->Finish);
  JsonNumber(object, "sunset", plan->Sunset);
  JsonNumber(object, "done_distance", plan->Distance);
  JsonNumber(object, "min_alt", plan->MinAlt);
  JsonNumber(object, "max_alt", plan->MaxAlt);

  const yajl_val taskPoints = JsonTreeFind(object, "task_points");
  for (size_t i = 0; i < JsonTreeArraySize(taskPoints); ++i) {
    const yajl_val tp = JsonTreeArrayAt(taskPoints, i);
    // Entries that are not objects are skipped, so task point indices count only objects.
    if (!YAJL_IS_OBJECT(tp)) continue;
    WxPlanTaskPoint point;  // absent keys: 0 and empty
    JsonTreeGetString(tp, "name", point.Name);
    double v = 0;
    if (JsonNumber(tp, "longitude", v)) point.Longitude = v * kDegree;
    if (JsonNumber(tp, "latitude", v)) point.Latitude = v * kDegree;
    plan->TaskPoints.push_back(point);
  }

  const yajl_val planPoints = JsonTreeFind(object, "plan_points");
  // Taken after all task points are read, so that a plan point's next_task_point can be checked
  // against the full list.
  const auto taskPointCount = static_cast<int32_t>(plan->TaskPoints.size());
  for (size_t i = 0; i < JsonTreeArraySize(planPoints); ++i) {
    const yajl_val pp = JsonTreeArrayAt(planPoints, i);
    if (!YAJL_IS_OBJECT(pp)) continue;
    CHeldRef<CWxTaskPlanPoint> point(new CWxTaskPlanPoint());
    ReadPlanPoint(pp, *point.Get());
    // A point without a description gets a local-time label. At a task point with a valid index it
    // is "Name @hh:mm". When the time until sunset is 0 or less it is "Sunset @hh:mm", and
    // otherwise "@hh:mm".
    if (point->Desc.IsEmpty()) {
      int32_t hh = 0, mm = 0;
      LocalHourMinute(point->Hour, utcOffsetH, hh, mm);
      const int32_t next = point->NextTaskPointIndex;
      if (point->IsAtTaskPoint && next >= 0 && next < taskPointCount)
        point->Desc.Format("%s @%.2d:%.2d", plan->TaskPoints[static_cast<size_t>(next)].Name.c_str(), hh, mm);
      else if (point->Sunset <= 0)
        point->Desc.Format("Sunset @%.2d:%.2d", hh, mm);
      else
        point->Desc.Format("@%.2d:%.2d", hh, mm);
    }
    // Detach passes the held reference on to AddPoint instead of releasing it here.
    plan->AddPoint(point.Detach());
  }
  return plan;
}

// True when the task's turnpoints (all but its first and last point) lie
// within tolerance of the plan's task points, in order.
bool RouteMatchesPlan(double tolerance, const CWxTaskPlan* plan, CRte* task) {
  if (!plan || !task) return false;
  const int32_t count = task->Points.GetSize();
  // The task must have exactly two more points than the plan has task points, its first and last;
  // for a plan with 3 task points only 5-point tasks qualify, and task points 1..3 are compared
  // with plan points 0..2.
  if (count != static_cast<int32_t>(plan->TaskPoints.size()) + 2) return false;
  for (int32_t i = 1; i <= count - 2; ++i) {
    CHeldRef<CWpOz> entry(task->Points.GetAddRef(i));
    CWp* wp = entry ? entry->Wp() : nullptr;
    // An entry without a waypoint fails the whole match.
    if (!wp) return false;
    const WxPlanTaskPoint& tp = plan->TaskPoints[static_cast<size_t>(i - 1)];
    // Longitude and latitude are checked separately against the same tolerance, in radians.
    if (std::fabs(wp->Longitude - tp.Longitude) > tolerance || std::fabs(wp->Latitude - tp.Latitude) > tolerance)
      return false;
  }
  return true;
}

}  // namespace

// The point list is created here, so only a processor made by the default constructor has none;
// the two container references are taken over and released in the destructor.
CWxTaskProcessor::CWxTaskProcessor(CWxContainer* container, CWpContainer* waypoints, CRteContainer* tasks,
                                   int32_t provider, int32_t pfdField, double pilotFactor, double minConvHgt)
    : FContainer(container),
      FWaypoints(waypoints),
      FTasks(tasks),
      FPoints(new CItfArray<CWp>()),
      FProvider(provider),
      FPfdField(pfdField),
      FPilotFactor(pilotFactor),
      FMinConvHgt(minConvHgt) {}

// FContainer is not released, since the processor does not own it.
CWxTaskProcessor::~CWxTaskProcessor() {
  if (FPoints) FPoints->Release();
  if (FWaypoints) FWaypoints->Release();
  if (FTasks) FTasks->Release();
}

bool CWxTaskProcessor::AddPointByLocation(const CString& name, double lonRad, double latRad) {
  if (!FPoints) return false;
  CHeldRef<CWp> wp(new CWp());
  wp->Name = name;
  wp->Longitude = lonRad;
  wp->Latitude = latRad;
  // Detach hands the new waypoint's reference to the point list.
  FPoints->Add(wp.Detach());
  return true;
}

void CWxTaskProcessor::Clear() noexcept {
  if (FPoints) FPoints->RemoveAll();
}

int32_t CWxTaskProcessor::GetServerProvider(int32_t index) const noexcept {
  if (index < 0 || index >= GetServerProviderCount()) return 0;
  // Exact, case-sensitive comparison, unlike ReadServerPlan's; an index out of range also gives 0.
  return FProviders[static_cast<size_t>(index)] == "SkySight" ? 1 : 0;
}

int32_t CWxTaskProcessor::GetServerPlanCount() const noexcept {
  const DayList& today = FServerPlans[0];
  // today[0] is the first provider's list; today is empty when no providers were read.
  return today.empty() ? 0 : static_cast<int32_t>(today[0].size());
}

const CWxTaskPlan* CWxTaskProcessor::ServerPlan(int32_t day, int32_t providerIndex, int32_t index) const noexcept {
  if (day < 0 || day > 2) return nullptr;
  const DayList& list = FServerPlans[static_cast<size_t>(day)];
  if (providerIndex < 0 || providerIndex >= static_cast<int32_t>(list.size())) return nullptr;
  const PlanList& plans = list[static_cast<size_t>(providerIndex)];
  if (index < 0 || index >= static_cast<int32_t>(plans.size())) return nullptr;
  return plans[static_cast<size_t>(index)].get();
}

CWxTaskPlan* CWxTaskProcessor::GetServerPlan(int32_t day, int32_t providerIndex, int32_t index) const {
  const CWxTaskPlan* plan = ServerPlan(day, providerIndex, index);
  // Copy gives the caller an independent plan, so freeing it leaves the processor's list intact.
  return plan ? plan->Copy() : nullptr;
}

bool CWxTaskProcessor::LoadServerPlans(CStreamBase* stream) {
  const JsonTreePtr tree = ParseJsonStream(stream);
  if (!tree || !YAJL_IS_OBJECT(tree->Root())) return false;
  const yajl_val forecast = JsonTreeFind(tree->Root(), "forecast");
  if (!YAJL_IS_OBJECT(forecast)) return false;
  const yajl_val providers = JsonTreeFind(forecast, "providers");
  if (YAJL_IS_ARRAY(providers)) {
    for (size_t i = 0; i < JsonTreeArraySize(providers); ++i) {
      const yajl_val name = JsonTreeArrayAt(providers, i);
      // A name that is no string still takes its place, so that the plan
      // lists stay in the document's order.
      FProviders.emplace_back(YAJL_IS_STRING(name) ? YAJL_GET_STRING(name) : "");
      // Each provider adds one plan list to every day, keeping a day's list index equal to the
      // provider index; a second call appends further providers and lists.
      for (DayList& day : FServerPlans) day.emplace_back();
    }
  }
  const yajl_val days = JsonTreeFind(forecast, "days");
  if (!YAJL_IS_OBJECT(days)) return false;
  bool any = false;
  for (size_t d = 0; d < 3; ++d) {
    const yajl_val day = JsonTreeFind(days, kDayNames[d]);
    // A day counts when it is an object with a "plans" object, even if that holds no plans; the
    // result is true when any of the three days counts.
    if (YAJL_IS_OBJECT(day) && LoadServerPlansDay(day, FServerPlans[d])) any = true;
  }
  return any;
}

bool CWxTaskProcessor::LoadServerPlansDay(const void* dayNode, DayList& day) {
  const auto dayObject = static_cast<yajl_val>(const_cast<void*>(dayNode));
  double utc = 0, local = 0;
  // An injected clock replaces the system clock. It is read once per day object.
  if (FClock) {
    FClock(utc, local);
  } else {
    utc = NowUtc();
    local = NowLocal();
  }
  // Floors UTC to the start of its hour: a serial at 10:30 gives 10:00.
  const double hourStart = std::floor(utc * 24.0) / 24.0;
  // Local time floored to the hour, minus the UTC hour start, in hours; rounding absorbs the error
  // of serial arithmetic. Local 12:30 against UTC 10:30 gives 2.
  const auto offset = static_cast<int32_t>(RoundHalfAway((std::floor(local * 24.0) / 24.0 - hourStart) * 24.0));
  const yajl_val plans = JsonTreeFind(dayObject, "plans");
  if (!YAJL_IS_OBJECT(plans)) return false;
  // Each provider's name is its key into "plans". A name that was not a string is empty.
  for (size_t p = 0; p < FProviders.size() && p < day.size(); ++p) {
    const yajl_val list = JsonTreeFind(plans, FProviders[p].c_str());
    for (size_t i = 0; i < JsonTreeArraySize(list); ++i) {
      const yajl_val object = JsonTreeArrayAt(list, i);
      // Entries that are not objects are skipped, so plan indices count only object entries.
      if (YAJL_IS_OBJECT(object)) day[p].push_back(ReadServerPlan(object, hourStart, offset));
    }
  }
  return true;
}

bool CWxTaskProcessor::MatchServerPlans(double toleranceRad, CStreamBase* stream) {
  // Checked before the stream is touched, so without a plan of the first provider today nothing is
  // read.
  if (FServerPlans[0].empty() || FServerPlans[0][0].empty()) return false;
  CHeldRef<CWpContainer> waypoints(new CWpContainer());
  CHeldRef<CRteContainer> tasks(new CRteContainer());
  // Linking the task container to the waypoint container lets LoadQzp fill the tasks as well as
  // the waypoints.
  waypoints->SetRteContainer(tasks.Get());
  int32_t value = 0;
  if (!waypoints->LoadQzp(stream, value)) return false;
  bool matched = false;
  // Every plan of every day and provider is tested. The first matching task's index is stored and
  // the search stops there. A plan that matches no task keeps its earlier ContainerIndex.
  for (DayList& day : FServerPlans) {
    for (PlanList& plans : day) {
      for (std::unique_ptr<CWxTaskPlan>& plan : plans) {
        if (!plan) continue;
        for (int32_t i = 0; i < tasks->GetSize(); ++i) {
          CHeldRef<CRte> task(tasks->GetAddRef(i));
          if (RouteMatchesPlan(toleranceRad, plan.get(), task.Get())) {
            plan->ContainerIndex = i;
            matched = true;
            break;
          }
        }
      }
    }
  }
  return matched;
}

CWxTaskProcessor* NewTaskProcessor(CWxContainer* container, CWpContainer* waypoints, CRteContainer* tasks,
                                   const CWxConfig& settings) {
  int32_t pfd = settings.PfdType;
  // Example: daily type 20 becomes hourly type 15.
  if (pfd >= 18 && pfd <= 21) pfd -= 5;  // the hourly field of a daily PFD type
  return new CWxTaskProcessor(container, waypoints, tasks, settings.Provider, pfd, settings.PilotFactor,
                              settings.MinConvHgt);
}

CWxTaskProcessor* CWxContainer::ProcessTasks(CStreamBase* stream, const CWxConfig& settings) {
  CHeldRef<CWpContainer> waypoints(new CWpContainer());
  CHeldRef<CRteContainer> tasks(new CRteContainer());
  waypoints->SetRteContainer(tasks.Get());
  int32_t value = 0;
  // When loading fails, the new containers stay with their held references and no processor is
  // made.
  if (!waypoints->LoadQzp(stream, value)) return nullptr;
  auto* processor = NewTaskProcessor(this, waypoints.Get(), tasks.Get(), settings);
  // Detach hands both references to the processor, which releases them in its destructor; without
  // it they would be released twice.
  waypoints.Detach();
  tasks.Detach();
  return processor;
}

CWxTaskProcessor* CWxContainer::ProcessServerPlans(CStreamBase* stream, const CWxConfig& settings) {
  // The unique_ptr frees the processor when loading fails; on success ownership passes to the
  // caller.
  std::unique_ptr<CWxTaskProcessor> processor(NewTaskProcessor(this, nullptr, nullptr, settings));
  if (!processor->LoadServerPlans(stream)) return nullptr;
  return processor.release();
}

}  // namespace cloud
