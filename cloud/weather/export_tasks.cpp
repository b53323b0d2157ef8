// Exports of the weather task planner, its plans and plan points. No
// exception leaves them; a null object does nothing and answers 0, false or
// null.
#include "core/export_util.h"
#include "core/streams.h"
#include "weather/wx_config.h"
#include "weather/wx_container.h"
#include "weather/wx_task_processor.h"

using namespace cloud;

namespace {

CWxContainer* Wx(HostObj container) noexcept { return static_cast<CWxContainer*>(container); }
CWxTaskProcessor* Processor(HostObj processor) noexcept { return static_cast<CWxTaskProcessor*>(processor); }
CWxTaskPlan* Plan(HostObj plan) noexcept { return static_cast<CWxTaskPlan*>(plan); }
// Plan points cross as the address of their CNRef part.
CWxTaskPlanPoint* Point(HostObj point) noexcept {
  return static_cast<CWxTaskPlanPoint*>(static_cast<CNRef*>(point));
}
HostObj PointHandle(CWxTaskPlanPoint* point) noexcept { return static_cast<HostObj>(static_cast<CNRef*>(point)); }
CStreamBase* Stream(HostObj stream) noexcept { return stream ? FromHandle<CStreamBase>(stream) : nullptr; }
const CWxConfig* Config(HostObj config) noexcept { return static_cast<const CWxConfig*>(config); }

}  // namespace

// ---- processor ----

HOST_EXPORT HostObj Host_CWxContainer_ProcessTasks(HostObj container, HostObj stream, HostObj dDetails) {
  if (!Wx(container) || !Config(dDetails)) return nullptr;
  return Shielded<HostObj>(nullptr, [&] {
    return static_cast<HostObj>(Wx(container)->ProcessTasks(Stream(stream), *Config(dDetails)));
  });
}

HOST_EXPORT HostObj Host_CWxContainer_ProcessServerPlans(HostObj container, HostObj stream, HostObj dDetails) {
  if (!Wx(container) || !Config(dDetails)) return nullptr;
  return Shielded<HostObj>(nullptr, [&] {
    return static_cast<HostObj>(Wx(container)->ProcessServerPlans(Stream(stream), *Config(dDetails)));
  });
}

HOST_EXPORT HostObj Host_new_CWxTaskProcessor(void) {
  return Shielded<HostObj>(nullptr, [] { return static_cast<HostObj>(new CWxTaskProcessor()); });
}

HOST_EXPORT void Host_delete_CWxTaskProcessor(HostObj processor) { delete Processor(processor); }

HOST_EXPORT HostBool Host_CWxTaskProcessor_AddPointByLocation(HostObj processor, double dLon, double dLat,
                                                              const char* csName) {
  if (!Processor(processor)) return 0;
  return Shielded<HostBool>(0, [&]() -> HostBool {
    return Processor(processor)->AddPointByLocation(InText(csName), dLon, dLat) ? 1 : 0;
  });
}

HOST_EXPORT void Host_CWxTaskProcessor_Clear(HostObj processor) {
  if (Processor(processor)) Processor(processor)->Clear();
}

HOST_EXPORT HostBool Host_CWxTaskProcessor_LoadServerPlans(HostObj processor, HostObj stream) {
  if (!Processor(processor)) return 0;
  return Shielded<HostBool>(0, [&]() -> HostBool { return Processor(processor)->LoadServerPlans(Stream(stream)); });
}

HOST_EXPORT HostBool Host_CWxTaskProcessor_MatchServerPlans(HostObj processor, HostObj stream, double dTolerance) {
  if (!Processor(processor)) return 0;
  return Shielded<HostBool>(0, [&]() -> HostBool {
    return Processor(processor)->MatchServerPlans(dTolerance, Stream(stream));
  });
}

HOST_EXPORT int32_t Host_CWxTaskProcessor_GetServerPlanCount(HostObj processor) {
  return Processor(processor) ? Processor(processor)->GetServerPlanCount() : 0;
}

HOST_EXPORT int32_t Host_CWxTaskProcessor_GetServerProviderCount(HostObj processor) {
  return Processor(processor) ? Processor(processor)->GetServerProviderCount() : 0;
}

HOST_EXPORT int32_t Host_CWxTaskProcessor_GetServerProvider(HostObj processor, int32_t index) {
  return Processor(processor) ? Processor(processor)->GetServerProvider(index) : 0;
}

HOST_EXPORT HostObj Host_CWxTaskProcessor_GetServerPlan(HostObj processor, int32_t day, int32_t provider_idx,
                                                        int32_t idx) {
  if (!Processor(processor)) return nullptr;
  return Shielded<HostObj>(nullptr, [&] {
    return static_cast<HostObj>(Processor(processor)->GetServerPlan(day, provider_idx, idx));
  });
}

HOST_EXPORT HostObj Host_CWxTaskProcessor_GetPlan(HostObj processor, int32_t iHour, double dDeclaredDis,
                                                  HostBool bUseEllipsoid, char** csErrors) {
  InOutText errors(csErrors);
  if (!GuardObjectArg("Host_CWxTaskProcessor_GetPlan", processor)) return nullptr;
  return GuardedCall<HostObj>("Host_CWxTaskProcessor_GetPlan", nullptr, [&] {
    return static_cast<HostObj>(Processor(processor)->GetPlan(iHour, bUseEllipsoid != 0, errors.value(), dDeclaredDis));
  });
}

// ---- plans ----

HOST_EXPORT HostObj Host_new_CWxTaskPlan(void) {
  return Shielded<HostObj>(nullptr, [] { return static_cast<HostObj>(new CWxTaskPlan()); });
}

HOST_EXPORT void Host_delete_CWxTaskPlan(HostObj plan) { delete Plan(plan); }

HOST_EXPORT HostObj Host_CWxTaskPlan_Copy(HostObj plan) {
  if (!Plan(plan)) return nullptr;
  return Shielded<HostObj>(nullptr, [&] { return static_cast<HostObj>(Plan(plan)->Copy()); });
}

HOST_EXPORT HostObj Host_CWxTaskPlan_PlanPoints_get(HostObj plan) {
  return Plan(plan) ? ToHandle(Plan(plan)->PlanPoints) : nullptr;
}

// The plan takes the array in place of its own, with the references its
// slots hold; the old array's points are released.
HOST_EXPORT void Host_CWxTaskPlan_PlanPoints_set(HostObj plan, HostObj value) {
  CWxTaskPlan* p = Plan(plan);
  if (!p) return;
  auto* array = value ? FromHandle<CVoidArray>(value) : nullptr;
  if (array == p->PlanPoints) return;
  p->DropPoints();
  p->PlanPoints = array;
}

// ---- fields ----

namespace {

template <class Record>
char* GetText(Record* r, CString Record::*field) noexcept {
  return r ? OutText(r->*field) : OutText(CString());
}
template <class Record>
void SetText(Record* r, CString Record::*field, const char* value) noexcept {
  if (r) Shielded([&] { r->*field = InText(value); });
}

}  // namespace

#define WX_FIELD(Class, Handle, Name, Type)                                                                 \
  HOST_EXPORT Type Host_##Class##_##Name##_get(HostObj o) { return Handle(o) ? Handle(o)->Name : Type{}; } \
  HOST_EXPORT void Host_##Class##_##Name##_set(HostObj o, Type value) {                                    \
    if (Handle(o)) Handle(o)->Name = value;                                                                \
  }
#define WX_TRUTH(Class, Handle, Name)                                                                          \
  HOST_EXPORT HostBool Host_##Class##_##Name##_get(HostObj o) { return Handle(o) && Handle(o)->Name ? 1 : 0; } \
  HOST_EXPORT void Host_##Class##_##Name##_set(HostObj o, HostBool value) {                                    \
    if (Handle(o)) Handle(o)->Name = value ? 1 : 0;                                                            \
  }
#define WX_TEXT(Class, Handle, Name)                                                                            \
  HOST_EXPORT char* Host_##Class##_##Name##_get(HostObj o) { return GetText(Handle(o), &Class::Name); }         \
  HOST_EXPORT void Host_##Class##_##Name##_set(HostObj o, const char* value) { SetText(Handle(o), &Class::Name, value); }

WX_FIELD(CWxTaskPlan, Plan, Provider, int32_t)
WX_TEXT(CWxTaskPlan, Plan, Desc)
WX_TRUTH(CWxTaskPlan, Plan, Possible)
WX_FIELD(CWxTaskPlan, Plan, Start, int32_t)
WX_FIELD(CWxTaskPlan, Plan, Finish, double)
WX_FIELD(CWxTaskPlan, Plan, Distance, double)
WX_FIELD(CWxTaskPlan, Plan, MinAlt, double)
WX_FIELD(CWxTaskPlan, Plan, MaxAlt, double)
WX_FIELD(CWxTaskPlan, Plan, SelStart, int32_t)
WX_FIELD(CWxTaskPlan, Plan, SelEnd, int32_t)
WX_FIELD(CWxTaskPlan, Plan, Sunset, double)
WX_FIELD(CWxTaskPlan, Plan, ContainerIndex, int32_t)

// ---- plan points ----

HOST_EXPORT HostObj Host_new_CWxTaskPlanPoint(void) {
  return Shielded<HostObj>(nullptr, [] { return PointHandle(new CWxTaskPlanPoint()); });
}

HOST_EXPORT void Host_delete_CWxTaskPlanPoint(HostObj point) {
  if (point) Point(point)->Release();
}

HOST_EXPORT HostObj Host_CWxTaskPlanPoint_Upcast(HostObj point) { return point; }

WX_TEXT(CWxTaskPlanPoint, Point, Desc)
WX_FIELD(CWxTaskPlanPoint, Point, Hour, double)
WX_FIELD(CWxTaskPlanPoint, Point, Sunset, double)
WX_FIELD(CWxTaskPlanPoint, Point, DistanceMade, double)
WX_FIELD(CWxTaskPlanPoint, Point, SpeedLastHour, double)
WX_FIELD(CWxTaskPlanPoint, Point, Longitude, double)
WX_FIELD(CWxTaskPlanPoint, Point, Latitude, double)
WX_FIELD(CWxTaskPlanPoint, Point, SnapLongitude, double)
WX_FIELD(CWxTaskPlanPoint, Point, SnapLatitude, double)
WX_FIELD(CWxTaskPlanPoint, Point, ConvWindSpeed, double)
WX_FIELD(CWxTaskPlanPoint, Point, ConvWindDir, double)
WX_FIELD(CWxTaskPlanPoint, Point, Pfd, double)
WX_FIELD(CWxTaskPlanPoint, Point, TermHeight, double)
WX_TEXT(CWxTaskPlanPoint, Point, NearPoint)
WX_FIELD(CWxTaskPlanPoint, Point, NearDistance, double)
WX_FIELD(CWxTaskPlanPoint, Point, NearCourse, double)
WX_FIELD(CWxTaskPlanPoint, Point, NextTaskPointIndex, int32_t)
WX_FIELD(CWxTaskPlanPoint, Point, NextTaskPointDistance, double)
WX_FIELD(CWxTaskPlanPoint, Point, NextTaskPointCourse, double)
WX_TRUTH(CWxTaskPlanPoint, Point, IsAtTaskPoint)
WX_TRUTH(CWxTaskPlanPoint, Point, IsAtHour)
WX_TRUTH(CWxTaskPlanPoint, Point, Outlanding)
WX_TEXT(CWxTaskPlanPoint, Point, Debug)

#undef WX_FIELD
#undef WX_TRUTH
#undef WX_TEXT
