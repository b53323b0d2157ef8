// The weather plan a task may carry: a plan of the cloud library's weather
// task processor, owned by its holder and copied with the task. The binding
// to the library supplies the implementation; the task only owns and copies it.
#pragma once

#include <QString>
#include <memory>

// One point of a weather plan, copied out of the library's plan point.
struct TWxPlanPoint {
  QString Desc;
  double Hour = 0;           // hour of the day the glider is expected here
  double SnapLatitude = 0;   // radians, snapped onto the task line
  double SnapLongitude = 0;
  double DistanceMade = 0;   // metres
  double SpeedLastHour = 0;
  double ConvWindSpeed = 0;
  double ConvWindDir = 0;    // degrees
  double Sunset = 0;         // date-time
  int NextTaskPointIndex = 0;
  bool IsAtTaskPoint = false;
  bool IsAtHour = false;
};

class IWxTaskPlan {
 public:
  virtual ~IWxTaskPlan() = default;
  // An independent copy with its own library object.
  virtual std::unique_ptr<IWxTaskPlan> Clone() const = 0;
  // The task can be flown in the forecast.
  virtual bool GetPossible() const { return false; }
  // Start and finish of the planned flight, hours of the day.
  virtual double GetStart() const { return 0; }
  virtual double GetFinish() const { return 0; }
  // The weather provider of the plan (0 or 1).
  virtual int GetProvider() const { return 0; }
  // Planned distance, metres.
  virtual double GetDistance() const { return 0; }
  // Lowest and highest altitude along the plan, hundreds of metres.
  virtual double GetMinAlt() const { return 0; }
  virtual double GetMaxAlt() const { return 0; }
  // Sunset on the plan's day (date-time, days).
  virtual double GetSunset() const { return 0; }
  // The plan points, in flight order.
  virtual int GetPlanPointCount() const { return 0; }
  virtual TWxPlanPoint GetPlanPoint(int /*index*/) const { return {}; }
  // Selected section of the timetable: plan point indexes, -1 for none.
  virtual int GetSelStart() const { return -1; }
  virtual int GetSelEnd() const { return -1; }
  virtual void SetSelStart(int /*index*/) {}
  virtual void SetSelEnd(int /*index*/) {}
};

// An owned copy, or nullptr for no plan.
inline std::unique_ptr<IWxTaskPlan> CopyWxPlanOwned(const IWxTaskPlan* plan) {
  return plan ? plan->Clone() : nullptr;
}

// The task point following the plan's selected start; 0 without a plan or
// selection, or when the index lies beyond the plan points.
int PlanNextTaskPointIndex(const IWxTaskPlan* plan);
// How many plan points a plan view lists: those at task points (atTaskPoints),
// on full hours (atHours), or all; the last point is always listed.
int PlanRowCount(const IWxTaskPlan* plan, bool atHours, bool atTaskPoints, bool all);
// The plan point index listed in `row` under the same rule, or -1.
int PlanRowIndex(const IWxTaskPlan* plan, int row, bool atHours, bool all, bool atTaskPoints);
