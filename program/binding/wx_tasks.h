// Wrappers of the library's weather task planner: the processor made by the
// weather container over a task text or a server plans document, its plans,
// a plan's point array and the plan points. Processors and plans come back
// borrowing; the program takes them over at once (core/owned_results.h).
// Angles radians, distances metres, hours after the container's clock.
#pragma once

#include <QString>
#include <cstdint>
#include <memory>

#include "binding/counted.h"
#include "binding/wrapper.h"

class TCStreamBase;
class TCWxTaskPlan;

// One point of a plan: where the glider is at an hour, with the weather
// there. Each wrapper stands for one reference to the point.
class TCWxTaskPlanPoint : public TCNRef {
 public:
  TCWxTaskPlanPoint(HostObj cObj, bool ownObj) noexcept;
  ~TCWxTaskPlanPoint() override;

  HostObj GetCObjPtr() const noexcept { return FCWxTaskPlanPointPtr; }

  QString GetDesc() const;
  void SetDesc(const QString& value);
  double GetHour() const noexcept;
  void SetHour(double value) noexcept;
  // Day serial.
  double GetSunset() const noexcept;
  void SetSunset(double value) noexcept;
  double GetDistanceMade() const noexcept;
  void SetDistanceMade(double value) noexcept;
  double GetSpeedLastHour() const noexcept;
  void SetSpeedLastHour(double value) noexcept;
  double GetLongitude() const noexcept;
  void SetLongitude(double value) noexcept;
  double GetLatitude() const noexcept;
  void SetLatitude(double value) noexcept;
  double GetSnapLongitude() const noexcept;
  void SetSnapLongitude(double value) noexcept;
  double GetSnapLatitude() const noexcept;
  void SetSnapLatitude(double value) noexcept;
  double GetConvWindSpeed() const noexcept;
  void SetConvWindSpeed(double value) noexcept;
  double GetConvWindDir() const noexcept;
  void SetConvWindDir(double value) noexcept;
  double GetPfd() const noexcept;
  void SetPfd(double value) noexcept;
  double GetTermHeight() const noexcept;
  void SetTermHeight(double value) noexcept;
  QString GetNearPoint() const;
  void SetNearPoint(const QString& value);
  double GetNearDistance() const noexcept;
  void SetNearDistance(double value) noexcept;
  double GetNearCourse() const noexcept;
  void SetNearCourse(double value) noexcept;
  int32_t GetNextTaskPointIndex() const noexcept;
  void SetNextTaskPointIndex(int32_t value) noexcept;
  double GetNextTaskPointDistance() const noexcept;
  void SetNextTaskPointDistance(double value) noexcept;
  double GetNextTaskPointCourse() const noexcept;
  void SetNextTaskPointCourse(double value) noexcept;
  bool GetIsAtTaskPoint() const noexcept;
  void SetIsAtTaskPoint(bool value) noexcept;
  bool GetIsAtHour() const noexcept;
  void SetIsAtHour(bool value) noexcept;
  bool GetOutlanding() const noexcept;
  void SetOutlanding(bool value) noexcept;
  QString GetDebug() const;
  void SetDebug(const QString& value);

 protected:
  const char* NonDisposingClass() const noexcept override { return nullptr; }

 private:
  HostObj FCWxTaskPlanPointPtr;
};

// A plan's point array, borrowed from its plan.
class TCVoidArray : public TCWrapper {
 public:
  TCVoidArray(HostObj cObj, bool ownObj) noexcept;
  ~TCVoidArray() override;

  HostObj GetCObjPtr() const noexcept { return FCVoidArrayPtr; }

  int32_t GetSize() const noexcept;
  // The point at i with a reference of its own (nil outside the array).
  std::unique_ptr<TCWxTaskPlanPoint> GetPlanPoint(int32_t i) const;

 private:
  HostObj FCVoidArrayPtr;
};

// A plan of one task for one day.
class TCWxTaskPlan : public TCWrapper {
 public:
  TCWxTaskPlan(HostObj cObj, bool ownObj) noexcept;
  ~TCWxTaskPlan() override;

  HostObj GetCObjPtr() const noexcept { return FCWxTaskPlanPtr; }

  // 0 TopMeteo, 1 SkySight.
  int32_t GetProvider() const noexcept;
  void SetProvider(int32_t value) noexcept;
  QString GetDesc() const;
  void SetDesc(const QString& value);
  bool GetPossible() const noexcept;
  void SetPossible(bool value) noexcept;
  // Start hour after the clock (-16384 none).
  int32_t GetStart() const noexcept;
  void SetStart(int32_t value) noexcept;
  // Day serial.
  double GetSunset() const noexcept;
  void SetSunset(double value) noexcept;
  double GetFinish() const noexcept;
  void SetFinish(double value) noexcept;
  double GetDistance() const noexcept;
  void SetDistance(double value) noexcept;
  double GetMinAlt() const noexcept;
  void SetMinAlt(double value) noexcept;
  double GetMaxAlt() const noexcept;
  void SetMaxAlt(double value) noexcept;
  // The plan's points, borrowed: valid while the plan lives.
  std::unique_ptr<TCVoidArray> GetPlanPoints() const;
  int32_t GetSelStart() const noexcept;
  void SetSelStart(int32_t value) noexcept;
  int32_t GetSelEnd() const noexcept;
  void SetSelEnd(int32_t value) noexcept;
  // The task's index in the program's task list (server plans).
  int32_t GetContainerIndex() const noexcept;
  void SetContainerIndex(int32_t value) noexcept;

  // A new copy of the plan, borrowing (take it over at once); nil when out
  // of memory.
  std::unique_ptr<TCWxTaskPlan> Copy() const;

 private:
  HostObj FCWxTaskPlanPtr;
};

// The planner over the tasks of a task text, or the plans of the weather
// service.
class TCWxTaskProcessor : public TCWrapper {
 public:
  TCWxTaskProcessor(HostObj cObj, bool ownObj) noexcept;
  ~TCWxTaskProcessor() override;

  HostObj GetCObjPtr() const noexcept { return FCWxTaskProcessorPtr; }

  bool AddPointByLocation(double dLon, double dLat, const QString& csName);
  void Clear() noexcept;
  // Whether the task text in stream matches a server plan within tolerance
  // (radians).
  bool MatchServerPlans(const TCStreamBase* stream, double tolerance) noexcept;
  int32_t GetServerPlanCount() const noexcept;
  int32_t GetServerProviderCount() const noexcept;
  // A copy of a server plan, borrowing (take it over at once); nil when
  // there is none at those indices.
  std::unique_ptr<TCWxTaskPlan> GetServerPlan(int32_t day, int32_t provider_idx, int32_t idx) const;
  // A new plan of the processor's task from hour iHour, borrowing (take it
  // over at once); nil when none can be made, with the reason in csErrors
  // (emptied for a possible plan).
  std::unique_ptr<TCWxTaskPlan> GetPlan(int32_t iHour, double dDeclaredDis, bool bUseEllipsoid, QString& csErrors);

 private:
  HostObj FCWxTaskProcessorPtr;
};
