// The weather task planner: flies the task the program hands over point by
// point through the cached forecast (GetPlan), and holds the plans the
// weather service computed on its side (server plans), matched to the tasks
// of a waypoint file.
//
// Threads: one processor is used from one thread at a time. GetPlan reads
// the container's grids through GetGrid (shared references, so the hourly
// SetNow may drop the grid list meanwhile) and the waypoints through their
// locked array; a waypoint whose per-object lock the calling thread is
// refused gives no near point. Nothing here throws out of GetPlan.
//
// Angles radians unless a name says degrees, distances metres; hours are
// offsets from the container's Now.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/containers.h"
#include "core/cstring.h"
#include "weather/rte.h"
#include "weather/wp_container.h"
#include "weather/wx_container.h"
#include "weather/wx_task_plan.h"

namespace cloud {

class CStreamBase;

class CWxTaskProcessor {
 public:
  // An empty processor: no container, no waypoints or tasks, no point list.
  CWxTaskProcessor() noexcept = default;
  // Takes over the two containers (either may be null); the weather
  // container is not owned.
  CWxTaskProcessor(CWxContainer* container, CWpContainer* waypoints, CRteContainer* tasks, int32_t provider,
                   int32_t pfdField, double pilotFactor, double minConvHgt);
  ~CWxTaskProcessor();
  CWxTaskProcessor(const CWxTaskProcessor&) = delete;
  CWxTaskProcessor& operator=(const CWxTaskProcessor&) = delete;

  // ---- the task to plan ----
  // Appends a task point (elevation unknown); false without a point list.
  bool AddPointByLocation(const CString& name, double lonRad, double latRad);
  // Removes the task points.
  void Clear() noexcept;
  int32_t PointCount() const noexcept { return FPoints ? FPoints->GetSize() : 0; }

  // ---- computed plans ----
  // The plan of the task points from hour (>= 0: the hour offset where the
  // start search begins; -1 the next day of the task's area group, -2 the
  // day after). Null with "No zero hour" (no container, fewer than two
  // points, no area under the task) or "Internal error while computing
  // plan"; otherwise a new plan the caller owns, with errors emptied when it
  // is possible and the reason when not. declaredDistM > 0 replaces the
  // distance of a plan that is not possible. The ellipsoid flag changes nothing.
  CWxTaskPlan* GetPlan(int32_t hour, bool ellipsoid, CString& errors, double declaredDistM);

  // ---- server plans ----
  // Reads a server plans document (rest of the stream). False for anything
  // but a JSON object with "forecast" holding a "days" object, or when no
  // day object holds "plans". A second call appends.
  bool LoadServerPlans(CStreamBase* stream);
  // Sets ContainerIndex of every server plan whose inner task points lie
  // within tolerance (radians, each coordinate) of the turnpoints of a task
  // of the .qzp text (the first such task). False without a plan of the
  // first provider today (the stream is not read) or when nothing matched.
  bool MatchServerPlans(double toleranceRad, CStreamBase* stream);
  // 1 when the provider name at index is exactly "SkySight", else 0.
  int32_t GetServerProvider(int32_t index) const noexcept;
  int32_t GetServerProviderCount() const noexcept { return static_cast<int32_t>(FProviders.size()); }
  // Plans of the first provider today; 0 without providers.
  int32_t GetServerPlanCount() const noexcept;
  // A copy of one server plan (the caller owns it; the processor keeps and
  // frees its own); null outside the lists.
  CWxTaskPlan* GetServerPlan(int32_t day, int32_t providerIndex, int32_t index) const;
  // The processor's own plan, borrowed; null outside the lists.
  const CWxTaskPlan* ServerPlan(int32_t day, int32_t providerIndex, int32_t index) const noexcept;

  // The clock of the server plans reader: the current UTC and local times
  // (day serials). Empty: the system clock.
  using Clock = std::function<void(double& utcNow, double& localNow)>;
  void SetClock(Clock clock) { FClock = std::move(clock); }

  int32_t Provider() const noexcept { return FProvider; }
  int32_t PfdField() const noexcept { return FPfdField; }
  double PilotFactor() const noexcept { return FPilotFactor; }
  double MinConvHgt() const noexcept { return FMinConvHgt; }
  CWpContainer* Waypoints() const noexcept { return FWaypoints; }
  CRteContainer* Tasks() const noexcept { return FTasks; }

 private:
  class Planner;
  using PlanList = std::vector<std::unique_ptr<CWxTaskPlan>>;
  using DayList = std::vector<PlanList>;  // one plan list per provider

  bool LoadServerPlansDay(const void* dayNode, DayList& day);

  CWxContainer* FContainer = nullptr;
  CWpContainer* FWaypoints = nullptr;  // one reference
  CRteContainer* FTasks = nullptr;     // one reference
  CItfArray<CWp>* FPoints = nullptr;   // the task points, in task order
  int32_t FProvider = 0;
  int32_t FPfdField = 0;
  int32_t FWindEast = 0;
  int32_t FWindNorth = 1;
  double FPilotFactor = 0;
  double FMinConvHgt = 0;
  double FMinPfd = 1.0;
  std::array<DayList, 3> FServerPlans;  // today, tomorrow, day after tomorrow
  std::vector<CString> FProviders;
  Clock FClock;
};

// The processor ProcessTasks and ProcessServerPlans make from the weather
// settings: provider, the PFD type (daily 18..21 taken as hourly 13..16),
// pilot factor and minimum convection height.
CWxTaskProcessor* NewTaskProcessor(CWxContainer* container, CWpContainer* waypoints, CRteContainer* tasks,
                                   const CWxConfig& settings);

}  // namespace cloud
