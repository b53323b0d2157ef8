// Flying a task through the cached forecast: from the first hour of the day
// that allows soaring, in steps of at most a quarter hour at the speed the
// potential flight distance (PFD) gives, pushed or held back by the wind,
// leg by leg, until the goal, a final glide without lift, sunset or the end
// of the day.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>
#include <memory>
#include <numbers>

#include "core/conversions.h"
#include "weather/geodesy.h"
#include "weather/wx_grid.h"
#include "weather/wx_log.h"
#include "weather/wx_sampling.h"
#include "weather/wx_task_processor.h"

namespace cloud {

namespace {

// Product field 12 is always sampled as the convection height, whichever PFD field the processor
// uses.
constexpr double kPi = std::numbers::pi;
constexpr int32_t kHeightField = 12;   // convection height
// Steps end on quarter-hour boundaries; kCloseHours is the tolerance within which z counts as
// sitting on a boundary or a whole hour.
constexpr double kStepHours = 0.25;
constexpr double kCloseHours = 1e-8;
constexpr double kNearRadiusM = 30000;
constexpr double kMinMeridianRadiusM = 6335000;
// Height kept above the goal's terrain and not spent on the final glide.
constexpr double kGlideReserveM = 500;
constexpr int32_t kSkySightLaterDayDelayH = 2;

struct GlideFigures {
  double ratio;
  double speedKmh;
};

// The glide figures of a PFD class (product fields 13..16).
GlideFigures GlideFor(int32_t pfdField) noexcept {
  // Any field outside 13..16 gets zero figures, which FinalGlide treats as unable to glide.
  switch (pfdField) {
    case 13: return {35, 120};
    case 14: return {25, 100};
    case 15: return {12, 35};
    case 16: return {8, 30};
    default: return {0, 0};
  }
}

// "delta_a: %d, windadd: %f" with "." whatever the process locale.
CString DebugText(int64_t delta, double windAdd) {
  char number[64];
  // to_chars writes no terminator, so the text is passed with its length through %.*s.
  const auto end = std::to_chars(number, number + sizeof number, windAdd, std::chars_format::fixed, 6).ptr;
  return CString::Formatted("delta_a: %d, windadd: %.*s", static_cast<int32_t>(delta), static_cast<int>(end - number),
                            number);
}

// Hours and minutes of a time of day or of a duration (days).
void HourMinute(double days, int32_t& hours, int32_t& minutes) {
  int32_t seconds = 0, ms = 0;
  DecodeTime(days, hours, minutes, seconds, ms);
}

struct Position {
  double lon = 0;
  double lat = 0;
};

}  // namespace

// One run of GetPlan: the working state of the algorithm.
class CWxTaskProcessor::Planner {
 public:
  Planner(const CWxTaskProcessor& processor, CString& errors) : P(processor), FErrors(errors) {}

  CWxTaskPlan* Run(int32_t hour, double declaredDistM);

 private:
  struct Weather {
    double pfdKm = 0;
    double heightM = 0;
    double windKmh = 0;
    double windAngle = 0;
  };
  struct NearInfo {
    CString name;
    double distM = -16384.0;
    double course = -16384.0;
  };
  struct NextInfo {
    int32_t index = -16384;
    double distM = -16384.0;
    double course = -16384.0;
  };

  CWp* TaskPoint(int32_t i) const { return static_cast<CWp*>(P.FPoints->GetAt(i)); }
  int32_t TaskPointCount() const { return P.FPoints->GetSize(); }
  // Converts z, in hours after Now, to a local date-time in days; with a UTC offset of 1 and z = 2
  // this is Now + 3/24 = Now + 0.125.
  double LocalOf(double z) const { return FNow + FUtcOffset / 24.0 + z / 24.0; }

  bool ChooseArea(int32_t hour);
  uint16_t FindStartHour() const;
  double Sample(int32_t field, const CWxGRID* grid, int32_t hourOffset, Position at) const;
  double ConvHeightAt(int32_t hourOffset, Position at) const;
  bool IsTaskPointName(const CWp& wp) const;
  NearInfo NearestWaypoint(Position at, double radiusM) const;
  NextInfo NextTaskPoint(Position at, int32_t leg, bool atTaskPoint) const;
  static Position SnapToLeg(Position p, Position f, Position g);
  bool FinalGlide(double heightM, double windM, Position goal, double& ratio, double& distM, double& hours) const;
  static double SpeedOverLastHour(const CWxTaskPlan& plan, double z, double madeM);
  static void FinishPlan(CWxTaskPlan& plan, double declaredDistM);
  void SetNearAndNext(CWxTaskPlanPoint& point, Position at, int32_t leg, bool atTaskPoint) const;
  void SetDurationDesc(CWxTaskPlan& plan, double z, const char* format) const;

  const CWxTaskProcessor& P;
  CString& FErrors;
  // FBase and FWindow give the first hour offset scanned and how many follow it; FArea is the
  // chosen area (-1 until chosen) and FShift its zone shift.
  double FNow = 0;
  int32_t FUtcOffset = 0;
  int32_t FBase = 0;
  int32_t FWindow = 0;
  int32_t FArea = -1;
  int32_t FShift = 0;
  double FWest = 0, FNorth = 0, FEast = 0, FSouth = 0;  // box of the task points
  CWxAreaList FAreas;
  bool FFound = false;
};

bool CWxTaskProcessor::Planner::ChooseArea(int32_t hour) {
  // Bounds start outside any radian value, so the first non-null task point replaces all four.
  FWest = FSouth = 2 * kPi;
  FEast = FNorth = -2 * kPi;
  for (int32_t i = 0; i < TaskPointCount(); ++i) {
    const CWp* wp = TaskPoint(i);
    if (!wp) continue;
    FWest = std::min(FWest, wp->Longitude);
    FEast = std::max(FEast, wp->Longitude);
    FSouth = std::min(FSouth, wp->Latitude);
    FNorth = std::max(FNorth, wp->Latitude);
  }
  // The UTC hour of Now: its time of day in whole milliseconds, truncated.
  double dayPart = FNow - std::trunc(FNow);
  if (dayPart < 0) dayPart += 1;
  // Example: a day part of 0.5 is 43,200,000 ms, which gives 720 minutes and UTC hour 12.
  const auto ms = static_cast<int64_t>(RoundHalfAway(dayPart * 86400000.0));
  const auto utcHour = static_cast<int32_t>(ms / 60000 / 60);

  for (int32_t area = 0; area < CWxContainer::AreaCount(P.FProvider); ++area) {
    const int32_t shift = CWxContainer::GetZoneShift(area);
    int32_t base = hour;
    // Because 119 = 5·24 − 1, the result is ((shift − utcHour − 1) mod 24) + 1 and lies in 1..24;
    // with shift 1 and UTC hour 10 it is (110 % 24) + 1 = 15, and hour −2 gives 24 more, 39.
    if (hour == -1) base = ((shift - utcHour + 119) % 24) + 1;
    if (hour == -2) base = ((shift - utcHour + 119) % 24) + 25;
    const CWxRect r = P.FContainer->GetAreaRect(P.FProvider, area);
    // The first area in index order whose rectangle overlaps the box of the task points is chosen;
    // a disjoint rectangle is skipped.
    const bool apart = FWest > r.east || r.west > FEast || r.south > FNorth || FSouth > r.north;
    if (apart) continue;
    FArea = area;
    FShift = shift;
    FBase = base;
    return true;
  }
  return false;
}

double CWxTaskProcessor::Planner::Sample(int32_t field, const CWxGRID* grid, int32_t hourOffset, Position at) const {
  // When overlapping areas were found, the value comes from all of them at that hour and the grid
  // is ignored; otherwise it is the nearest cell of the given grid, or 0 if there is none.
  if (FFound) return P.FContainer->NearestForAreas(P.FProvider, field, FAreas, hourOffset, -1, at.lon, at.lat);
  return grid ? grid->GetNearest(at.lon, at.lat) : 0.0;
}

double CWxTaskProcessor::Planner::ConvHeightAt(int32_t hourOffset, Position at) const {
  if (FFound) return Sample(kHeightField, nullptr, hourOffset, at);
  // Without the overlapping-area list, the height grid of the chosen area for that hour is fetched
  // here.
  const CWxGridRef grid = P.FContainer->GetGrid(P.FProvider, kHeightField, FArea, hourOffset);
  return grid ? grid->GetNearest(at.lon, at.lat) : 0.0;
}

uint16_t CWxTaskProcessor::Planner::FindStartHour() const {
  const CWp* start = TaskPoint(0);
  const Position at{start ? start->Longitude : 0, start ? start->Latitude : 0};
  // Scans hours FBase through FBase + FWindow inclusive and returns the first hour in which the
  // start point meets both the minimum PFD and the minimum convection height; an hour missing
  // either grid is skipped.
  for (int32_t l = 0; l <= FWindow; ++l) {
    const int32_t t = FBase + l;
    const CWxGridRef pfd = P.FContainer->GetGrid(P.FProvider, P.FPfdField, FArea, t);
    const CWxGridRef height = P.FContainer->GetGrid(P.FProvider, kHeightField, FArea, t);
    if (!pfd || !height) continue;
    if (Sample(P.FPfdField, pfd.get(), t, at) >= P.FMinPfd && Sample(kHeightField, height.get(), t, at) >= P.FMinConvHgt)
      return static_cast<uint16_t>(t);
  }
  // 65535 is the marker for no usable hour, which Run checks for.
  return 65535;
}

bool CWxTaskProcessor::Planner::IsTaskPointName(const CWp& wp) const {
  for (int32_t i = 0; i < TaskPointCount(); ++i) {
    const CWp* tp = TaskPoint(i);
    // Matching is by name, case-insensitive, so a waypoint that shares a task point's name is
    // never given as the nearest one, wherever it lies.
    if (tp && CStringList::CompareNoCase(tp->Name.view(), wp.Name.view()) == 0) return true;
  }
  return false;
}

CWxTaskProcessor::Planner::NearInfo CWxTaskProcessor::Planner::NearestWaypoint(Position at, double radiusM) const {
  NearInfo near;
  CWpContainer* wps = P.FWaypoints;
  if (!wps) return near;
  // Starts above any real distance so the first candidate always wins.
  double best = 2147483647.0;
  int32_t bestIndex = -1;
  for (int32_t i = 0; i < wps->GetSize(); ++i) {
    const CLockedItem<CWp> wp = wps->GetAt(i);
    if (!wp) continue;  // empty slot, or its lock refused to this thread
    // No answer can lie farther than the radius: a waypoint whose latitude
    // alone puts it beyond (the meridian's radius of curvature is at least
    // 6,335 km) is passed over without the geodesic.
    if (std::fabs(wp->Latitude - at.lat) * kMinMeridianRadiusM > radiusM) continue;
    double dist = 0, course = 0;
    // A waypoint without a usable position is no candidate.
    if (!GeoDistanceCourse(at.lon, at.lat, wp->Longitude, wp->Latitude, dist, course)) continue;
    // The name check runs only for a waypoint closer than the best one so far, which keeps the
    // task-point scan off most waypoints.
    if (dist < best && !IsTaskPointName(*wp.Get())) {
      best = dist;
      bestIndex = i;
    }
  }
  // A nearest waypoint at or beyond the radius gives the empty answer, with name empty and
  // distance and course at -16384.
  if (bestIndex < 0 || best >= radiusM) return near;
  // The waypoint is looked up again because the locked item from the loop went out of scope; if it
  // is no longer available, no name is given.
  const CLockedItem<CWp> wp = wps->GetAt(bestIndex);
  if (!wp) return near;
  GeoDistanceCourse(at.lon, at.lat, wp->Longitude, wp->Latitude, near.distM, near.course);
  near.name = wp->Name;
  return near;
}

CWxTaskProcessor::Planner::NextInfo CWxTaskProcessor::Planner::NextTaskPoint(Position at, int32_t leg,
                                                                               bool atTaskPoint) const {
  NextInfo next;
  // A point sitting on the end of leg `leg` has already reached task point leg + 1, so the next
  // one is leg + 2; past the last task point the index stays -16384.
  const int32_t index = atTaskPoint ? leg + 2 : leg + 1;
  const CWp* wp = index < TaskPointCount() ? TaskPoint(index) : nullptr;
  if (!wp) return next;
  GeoDistanceCourse(at.lon, at.lat, wp->Longitude, wp->Latitude, next.distM, next.course);
  next.index = index;
  return next;
}

Position CWxTaskProcessor::Planner::SnapToLeg(Position p, Position f, Position g) {
  const double dx = g.lon - f.lon, dy = g.lat - f.lat;
  const double dd = dx * dx + dy * dy;
  if (dd == 0) return f;  // a leg of no length: its start
  // Projects onto the line through f and g in plain longitude and latitude, with t unbounded; for
  // f = (0,0), g = (2,0) and p = (1,1), t = 0.5 and the result is (1,0).
  const double t = ((p.lon - f.lon) * dx + (p.lat - f.lat) * dy) / dd;
  return {f.lon + t * dx, f.lat + t * dy};
}

bool CWxTaskProcessor::Planner::FinalGlide(double heightM, double windM, Position goal, double& ratio, double& distM,
                                          double& hours) const {
  // A glide needs a positive height and a terrain-altitude callback for the goal.
  if (heightM <= 0 || !P.FContainer->Callbacks().GetAltAt()) return false;
  const double terrainM = P.FContainer->Callbacks().AltitudeM(goal.lon, goal.lat);
  const GlideFigures figures = GlideFor(P.FPfdField);
  // A PFD class without glide figures cannot glide (and would divide by 0).
  if (figures.speedKmh <= 0) return false;
  const double v = figures.speedKmh / 3.6;
  // The class's glide ratio is scaled by ground speed over air speed. Example: class 13 with windM
  // 0 gives v = 33.3, ratio 35; with height 2000 m and terrain 500 m, distM = 1000 × 35 = 35,000 m
  // and hours ≈ 0.29.
  ratio = (windM / 3600 + v) / v * figures.ratio;
  const double groundSpeed = v + windM / 3600;
  distM = (heightM - terrainM - kGlideReserveM) * ratio;
  hours = distM / groundSpeed / 3600;
  // No height above the reserve (or a wind stronger than the glide): no
  // glide, rather than one that lands before it starts.
  return distM > 0 && hours > 0;
}

double CWxTaskProcessor::Planner::SpeedOverLastHour(const CWxTaskPlan& plan, double z, double madeM) {
  if (plan.PointCount() == 0) return 0;
  for (int32_t i = 0; i < plan.PointCount(); ++i) {
    const CWxTaskPlanPoint* p = plan.Point(i);
    // Only points before z: one at z itself gives no speed.
    if (p && p->Hour < z && z - p->Hour < 1.0) return (madeM - p->DistanceMade) / (z - p->Hour) / 1000;
  }
  // When no point lies within the last hour, the average is taken over z itself, and is 0 when z
  // is not positive.
  return z > 0 ? madeM / z / 1000 : 0;
}

void CWxTaskProcessor::Planner::FinishPlan(CWxTaskPlan& plan, double declaredDistM) {
  // A point less than a quarter hour from a task-point arrival loses its whole-hour mark; each
  // scan stops at the first point a quarter hour or more away, so it relies on the points being in
  // time order.
  for (int32_t k = 1; k < plan.PointCount(); ++k) {
    const CWxTaskPlanPoint* at = plan.Point(k);
    if (!at || !at->IsAtTaskPoint) continue;
    for (int32_t j = k - 1; j >= 0; --j) {
      CWxTaskPlanPoint* p = plan.Point(j);
      if (!p || at->Hour - p->Hour >= kStepHours) break;
      p->IsAtHour = 0;
    }
    for (int32_t j = k + 1; j < plan.PointCount(); ++j) {
      CWxTaskPlanPoint* p = plan.Point(j);
      if (!p || p->Hour - at->Hour >= kStepHours) break;
      p->IsAtHour = 0;
    }
  }
  // An impossible plan reports the declared distance, if there is one, instead of the distance
  // made.
  if (declaredDistM > 0 && !plan.Possible) plan.Distance = declaredDistM;
}

void CWxTaskProcessor::Planner::SetNearAndNext(CWxTaskPlanPoint& point, Position at, int32_t leg,
                                              bool atTaskPoint) const {
  const NearInfo near = NearestWaypoint(at, kNearRadiusM);
  point.NearPoint = near.name;
  point.NearDistance = near.distM;
  point.NearCourse = near.course;
  const NextInfo next = NextTaskPoint(at, leg, atTaskPoint);
  point.NextTaskPointIndex = next.index;
  point.NextTaskPointDistance = next.distM;
  point.NextTaskPointCourse = next.course;
}

void CWxTaskProcessor::Planner::SetDurationDesc(CWxTaskPlan& plan, double z, const char* format) const {
  int32_t hh = 0, mm = 0;
  // The description is the time flown from Start to z, formatted with hours and minutes; a plan
  // with only the takeoff point is labelled with the start's name.
  HourMinute((z - plan.Start) / 24.0, hh, mm);
  plan.Desc.Format(format, hh, mm);
  if (plan.PointCount() == 1 && TaskPoint(0)) plan.Point(0)->Desc.Format("%s", TaskPoint(0)->Name.c_str());
}

CWxTaskPlan* CWxTaskProcessor::Planner::Run(int32_t hour, double declaredDistM) {
  // At least two task points are needed; the same error text is given whether this check or the
  // area choice fails.
  if (!P.FContainer || !P.FPoints || TaskPointCount() < 2) {
    FErrors = "No zero hour";
    return nullptr;
  }
  FNow = P.FContainer->Now();
  FUtcOffset = P.FContainer->GetUtcOffset();
  if (!ChooseArea(hour)) {
    FErrors = "No zero hour";
    return nullptr;
  }
  // FFound decides, for every sample below, whether values come from all overlapping areas or from
  // the chosen area's grids.
  FFound = P.FContainer->AreasOverlapping(FWest, FNorth, FEast, FSouth, P.FProvider, FAreas);
  std::unique_ptr<CWxTaskPlan> plan(new CWxTaskPlan());
  plan->Provider = P.FProvider;
  plan->SelStart = plan->SelEnd = -1;

  int32_t nowHour = 0, nowMinute = 0, nowSecond = 0, nowMs = 0;
  DecodeTimeToSecond(FNow, nowHour, nowMinute, nowSecond, nowMs);
  // Example: shift 1, now hour 10 and FBase 15 give (95 % 24) + 1 = 24 hours, so `end` is 39; the
  // loop below never steps past `end`.
  FWindow = ((FShift - nowHour - FBase + 119) % 24) + 1;
  const int32_t end = FBase + FWindow;

  int32_t m = FindStartHour();
  if (m == 65535) {
    // No hour of the day lets the glider soar at the start: no plan points.
    plan->Distance = 0;
    FErrors = "Pfd too short at current hour";
    FinishPlan(*plan, declaredDistM);
    return plan.release();
  }
  // The delay can push m to or past `end`, in which case no leg step runs and the plan ends with
  // only the takeoff point.
  if (P.FProvider == kWxSkySight && hour < 0 && m < end) m += kSkySightLaterDayDelayH;

  plan->Start = m;
  plan->Distance = 0;
  double z = m;
  const CWp* last = TaskPoint(TaskPointCount() - 1);
  const int32_t sunsetSec = last ? SunsetUtc(last->Latitude, last->Longitude, FNow) : -1;
  // The sunset is a date-time: the day of Now + m hours, plus the last task point's sunset in
  // seconds shifted to local time.
  plan->Sunset = std::trunc(FNow + m / 24.0) + (sunsetSec + FUtcOffset * 3600.0) / 86400.0;

  const CWp* first = TaskPoint(0);
  const Position origin{first->Longitude, first->Latitude};
  {
    // The held reference is released if anything throws before Detach hands it to the plan.
    CHeldRef<CWxTaskPlanPoint> takeoff(new CWxTaskPlanPoint());
    int32_t hh = 0, mm = 0;
    HourMinute(LocalOf(m), hh, mm);
    takeoff->Desc.Format("%s @%.2d:%.2d", first->Name.c_str(), hh, mm);
    takeoff->Hour = m;
    takeoff->Sunset = plan->Sunset - LocalOf(m);
    takeoff->Longitude = takeoff->SnapLongitude = origin.lon;
    takeoff->Latitude = takeoff->SnapLatitude = origin.lat;
    takeoff->IsAtTaskPoint = takeoff->IsAtHour = 1;
    SetNearAndNext(*takeoff.Get(), origin, 0, false);
    plan->AddPoint(takeoff.Detach());
  }

  double glideHeight = 0, glideRatio = 0, glideHours = 0;
  // Each leg runs from task point u to u + 1; z carries across legs, and plan->Distance collects
  // the lengths of finished legs.
  for (int32_t u = 0; u + 1 < TaskPointCount(); ++u) {
    const CWp* fp = TaskPoint(u);
    const CWp* gp = TaskPoint(u + 1);
    const Position f{fp->Longitude, fp->Latitude}, g{gp->Longitude, gp->Latitude};
    double made = 0, legLength = 0, course = 0;
    Position pos = f;
    GeoDistanceCourse(f.lon, f.lat, g.lon, g.lat, legLength, course);
    bool stop = false, atTaskPoint = false;
    // Records which of the four grids was missing, for the error text when the leg stops.
    bool gridsPresent[4] = {true, true, true, true};

    while (z < end) {
      const auto w = static_cast<int32_t>(std::trunc(z));
      const CWxGridRef windEast = P.FContainer->GetGrid(P.FProvider, P.FWindEast, FArea, w);
      const CWxGridRef windNorth = P.FContainer->GetGrid(P.FProvider, P.FWindNorth, FArea, w);
      const CWxGridRef pfdGrid = P.FContainer->GetGrid(P.FProvider, P.FPfdField, FArea, w);
      const CWxGridRef heightGrid = P.FContainer->GetGrid(P.FProvider, kHeightField, FArea, w);
      gridsPresent[0] = windEast != nullptr;
      gridsPresent[1] = windNorth != nullptr;
      gridsPresent[2] = pfdGrid != nullptr;
      gridsPresent[3] = heightGrid != nullptr;
      // Any missing grid for hour w ends the plan at the current position.
      if (!windEast || !windNorth || !pfdGrid || !heightGrid) {
        stop = true;
        break;
      }

      Weather wx;
      wx.pfdKm = Sample(P.FPfdField, pfdGrid.get(), w, pos);
      wx.heightM = Sample(kHeightField, heightGrid.get(), w, pos);
      if (FFound)
        P.FContainer->WindForAreas(P.FProvider, P.FWindEast, P.FWindNorth, FAreas, w, wx.windKmh, wx.windAngle, pos.lon,
                                   pos.lat);
      else
        WindAtPoint(P.FProvider, windEast.get(), windNorth.get(), wx.windKmh, wx.windAngle, pos.lon, pos.lat);

      // Where the wind blows to, degrees.
      double d = 270 - wx.windAngle;
      if (d > 360) d -= 360;
      else if (d < 0) d += 360;
      d += 180;
      // c is the cosine between where the wind blows and the current course, so c times a wind
      // distance is its share along the course, negative for a headwind.
      const double c = std::cos(d * kPi / 180 - course);
      // Adding 720 keeps the dividend positive for differences down to −720 degrees, so delta lies
      // in 0..359.
      const auto delta = (static_cast<int64_t>(RoundHalfAway(d - course * 180 / kPi)) + 720) % 360;

      // This step's weather is written onto the point it starts from, so every point shows the
      // conditions of the step that leaves it.
      CWxTaskPlanPoint* from = plan->LastPoint();
      from->Pfd = wx.pfdKm * 1000;
      from->Debug = DebugText(delta, c * wx.windKmh);
      from->ConvWindSpeed = wx.windKmh;
      from->ConvWindDir = d;
      from->TermHeight = wx.heightM;
      // -16384 marks a height not yet seen, so the first sample becomes both minimum and maximum.
      plan->MinAlt = plan->MinAlt == -16384.0 ? wx.heightM : std::min(plan->MinAlt, wx.heightM);
      plan->MaxAlt = plan->MaxAlt == -16384.0 ? wx.heightM : std::max(plan->MaxAlt, wx.heightM);

      const double a = std::trunc(4 * z) / 4;
      // On a boundary the step is a full quarter hour, otherwise it runs to the next boundary; z =
      // 10.1 gives a = 10.0 and a step of 0.15.
      const double step = z - a <= kCloseHours ? kStepHours : a + kStepHours - z;
      double windDist = P.FPilotFactor * step * wx.windKmh * 1000;
      double pfdDist = P.FPilotFactor * wx.pfdKm * 1000 * step;
      double along = c * windDist;

      bool gliding = false, outlanding = false;
      double glideDist = 0;
      // When the weather no longer gives the minimum PFD after the takeoff point, the glider
      // glides out. The first glide starts from the convection height of the hour before; later
      // steps continue from the height left.
      if (pfdDist < P.FMinPfd && plan->PointCount() > 1) {
        const double height =
            std::fabs(glideHeight) <= kCloseHours ? ConvHeightAt(static_cast<int32_t>(std::trunc(z - 1)), pos) : glideHeight;
        if (!FinalGlide(height, along, g, glideRatio, glideDist, glideHours)) {
          stop = true;
          break;
        }
        glideHeight = height;
        const double arrival = LocalOf(z) + glideHours / 24;
        if (arrival > plan->Sunset && glideHours != 0) {
          // Example: a glide of 1 h arriving 0.5 h after sunset is cut to 0.5 h and its distance
          // halved.
          const double cut = glideHours - 24 * (arrival - plan->Sunset);
          glideDist *= cut / glideHours;
          glideHours = cut;
        }
        // Subtracting the wind share makes along + pfdDist equal the glide distance unless the
        // wind alone exceeds it.
        pfdDist = std::max(0.0, glideDist - along);
        gliding = outlanding = true;
      } else {
        glideHeight = glideRatio = glideHours = 0;
      }

      const double progress = along + pfdDist;
      if (progress <= 0) {
        // With no progress at takeoff, the start moves an hour later and the takeoff point is
        // rewritten in place rather than a point being added.
        if (plan->PointCount() == 1) {
          // Held back at the start: try again an hour later.
          ++m;
          plan->Start = m;
          z = m;
          CWxTaskPlanPoint* takeoff = plan->LastPoint();
          int32_t hh = 0, mm = 0;
          HourMinute(LocalOf(z), hh, mm);
          takeoff->Desc.Format("%s @%.2d:%.2d", first->Name.c_str(), hh, mm);
          takeoff->Hour = z;
          SetNearAndNext(*takeoff, pos, 0, false);
          takeoff->Pfd = pfdDist;
          takeoff->Debug = DebugText(delta, along / 1000);
          takeoff->ConvWindSpeed = windDist / 1000;
          takeoff->ConvWindDir = d;
          takeoff->TermHeight = wx.heightM;
          takeoff->Sunset = plan->Sunset - LocalOf(z);
          made = 0;
          pos = f;
          continue;
        }
        // Held back later in the flight, time moves on to the next quarter hour and a point is
        // still added at the same position.
        z = a + kStepHours;
      } else {
        double hours = 0;
        if (made + progress > legLength) {
          // The step is cut to the share that reaches the leg end; with 10,000 m to go, 9,000 m
          // made and 2,000 m of progress, share is 0.5 and a normal quarter step lasts 0.125 h.
          const double share = (legLength - made) / progress;
          if (gliding) {
            // Height spent on the reached share is its distance divided by the glide ratio; the
            // rest carries into the next leg's glide.
            glideHeight -= progress * share / glideRatio;
            hours = share * glideHours;
          } else {
            hours = share * step;
          }
          made = legLength;
          atTaskPoint = true;
          pfdDist *= share;
          windDist *= share;
          along *= share;
        } else {
          made += progress;
          if (gliding) {
            hours = glideHours;
            // A glide that does not reach the leg end is a landing, so the plan ends there.
            stop = true;  // the glide ends in a landing
          } else {
            hours = a + kStepHours - z;
          }
        }
        z += hours;
        Position next;
        // The position moves along the current course, and the course is then re-aimed at the leg
        // end, so drift is corrected at each step.
        GeoDestination(pos.lon, pos.lat, along + pfdDist, course, next.lon, next.lat);
        pos = next;
        double ignored = 0;
        GeoDistanceCourse(pos.lon, pos.lat, g.lon, g.lat, ignored, course);
      }

      CHeldRef<CWxTaskPlanPoint> point(new CWxTaskPlanPoint());
      point->Outlanding = outlanding ? 1 : 0;
      point->IsAtTaskPoint = atTaskPoint ? 1 : 0;
      point->Hour = z;
      // A point within kCloseHours of a whole hour is marked as on the hour.
      point->IsAtHour = std::fabs(z - RoundHalfAway(z)) < kCloseHours ? 1 : 0;
      point->Longitude = pos.lon;
      point->Latitude = pos.lat;
      point->Sunset = plan->Sunset - LocalOf(z);
      const Position snapped = SnapToLeg(pos, f, g);
      point->SnapLongitude = snapped.lon;
      point->SnapLatitude = snapped.lat;
      // plan->Distance holds only the finished legs, so the leg's own progress is added.
      point->DistanceMade = plan->Distance + made;
      point->SpeedLastHour = SpeedOverLastHour(*plan, z, point->DistanceMade);
      SetNearAndNext(*point.Get(), pos, u, atTaskPoint);
      int32_t hh = 0, mm = 0;
      HourMinute(LocalOf(z), hh, mm);
      if (atTaskPoint)
        point->Desc.Format("%s @%.2d:%.2d", gp->Name.c_str(), hh, mm);
      else if (point->Sunset <= 0)
        point->Desc.Format("Sunset @%.2d:%.2d", hh, mm);
      else
        point->Desc.Format("@%.2d:%.2d", hh, mm);
      // A point at or past sunset ends the plan, and its stored remaining time is clamped to 0.
      if (point->Sunset < 0) stop = true;
      point->Sunset = std::max(point->Sunset, 0.0);
      CWxTaskPlanPoint* added = point.Get();
      plan->AddPoint(point.Detach());
      // Only the last point of a leg or of the plan gets this step's wind, as the drift in km
      // (already scaled by the share) and its direction; any other point gets its wind when the
      // next step starts.
      if (!atTaskPoint && !stop) continue;
      added->ConvWindSpeed = windDist / 1000;
      added->ConvWindDir = d;
      break;
    }

    if (stop) {
      const bool all = gridsPresent[0] && gridsPresent[1] && gridsPresent[2] && gridsPresent[3];
      // If all grids were present, the stop came from a failed or finished glide or from sunset,
      // and the PFD message is given; otherwise the missing grids are listed with the hour.
      if (all)
        FErrors = "No pfd at current hour";
      else
        FErrors.Format("Grid missing: %d %d %d %d (hour offset %d)", gridsPresent[0] ? 1 : 0, gridsPresent[1] ? 1 : 0,
                       gridsPresent[2] ? 1 : 0, gridsPresent[3] ? 1 : 0, static_cast<int32_t>(std::trunc(z)));
      plan->Finish = z;
      plan->Distance += made;
      SetDurationDesc(*plan, z, "@%.2d:%.2d");
      FinishPlan(*plan, declaredDistM);
      return plan.release();
    }
    // The window ran out before the leg end was reached.
    if (!atTaskPoint) {
      plan->Distance += made;
      plan->Finish = z;
      SetDurationDesc(*plan, z, "@%.2d:%.2d");
      FErrors = "Pfd too short at current hour";
      FinishPlan(*plan, declaredDistM);
      return plan.release();
    }
    plan->Distance += made;
  }
  plan->Finish = z;
  int32_t hh = 0, mm = 0;
  HourMinute((z - plan->Start) / 24.0, hh, mm);
  plan->Desc.Format("%.2d:%.2d", hh, mm);
  // All legs were flown: the plan is possible, its description is the flight duration, and the
  // error text is emptied.
  plan->Possible = 1;
  FErrors.Empty();
  FinishPlan(*plan, declaredDistM);
  return plan.release();
}

CWxTaskPlan* CWxTaskProcessor::GetPlan(int32_t hour, bool /*ellipsoid: both use the ellipsoid*/, CString& errors,
                                       double declaredDistM) {
  try {
    // On any exception the unique_ptr inside Run deletes the partial plan, and the caller gets
    // null with a generic error.
    Planner planner(*this, errors);
    return planner.Run(hour, declaredDistM);
  } catch (const std::exception& e) {
    WxLogf(2, "GetPlan: %s", e.what());
  } catch (...) {
    WxLog(2, CString("GetPlan: unknown exception"));
  }
  errors = "Internal error while computing plan";
  return nullptr;
}

}  // namespace cloud
