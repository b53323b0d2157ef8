// A weather plan of one task: computed by the planner from the cached
// forecast (wx_task_processor.h) or delivered by the weather service.
// Plain object owned by whoever made or fetched it; it holds one reference
// to each of its plan points.
#pragma once

#include <cstdint>
#include <vector>

#include "core/containers.h"
#include "core/cstring.h"
#include "weather/wx_task_plan_point.h"

namespace cloud {

// A task point as the service planned it; radians.
struct WxPlanTaskPoint {
  CString Name;
  double Longitude = 0;
  double Latitude = 0;
};

class CWxTaskPlan {
 public:
  CWxTaskPlan();
  ~CWxTaskPlan();
  CWxTaskPlan(const CWxTaskPlan&) = delete;
  CWxTaskPlan& operator=(const CWxTaskPlan&) = delete;

  // A new plan with every field copied and a copy of each plan point.
  CWxTaskPlan* Copy() const;
  // Appends the point, adopting the caller's reference.
  void AddPoint(CWxTaskPlanPoint* point);
  int32_t PointCount() const noexcept { return PlanPoints ? PlanPoints->GetSize() : 0; }
  // Borrowed; null outside the array.
  CWxTaskPlanPoint* Point(int32_t index) const noexcept {
    return PlanPoints ? static_cast<CWxTaskPlanPoint*>(PlanPoints->GetAt(index)) : nullptr;
  }
  CWxTaskPlanPoint* LastPoint() const noexcept { return Point(PointCount() - 1); }
  // Releases every point and deletes the array.
  void DropPoints() noexcept;

  int32_t Provider = 0;  // 0 TopMeteo, 1 SkySight
  CString Desc;
  int16_t Possible = 0;
  int32_t Start = -16384;       // hours after the current hour
  double Finish = -16384.0;     // computed: hours on the same scale; server: "landing" as delivered
  double Distance = -16384.0;   // m
  double MinAlt = -16384.0;     // lowest convection height met, m
  double MaxAlt = -16384.0;
  int32_t SelStart = -16384;    // kept for the program
  int32_t SelEnd = -16384;
  double Sunset = -16384.0;     // date-time
  std::vector<WxPlanTaskPoint> TaskPoints;  // server plans only
  // Each slot holds one reference to a CWxTaskPlanPoint; the exports may
  // replace the array, which the plan then owns.
  CVoidArray* PlanPoints;
  int32_t ContainerIndex = -16384;  // index of the matching task
};

}  // namespace cloud
