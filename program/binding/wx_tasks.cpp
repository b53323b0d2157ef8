/*
 * Wraps the planner's results. A processor yields plans, a plan yields an array of plan points,
 * and each point exposes its values through accessor macros. Plans, copies and point arrays come
 * back borrowing, so their wrappers never dispose of them. Each plan point comes with a reference
 * of its own and gets an owning wrapper. GetPlan passes csErrors through an in/out slot, so the
 * library's text reaches the caller.
 */
#include "binding/wx_tasks.h"

#include "binding/host_text.h"
#include "binding/member_macros.h"
#include "binding/streams.h"

// ---- TCWxTaskPlanPoint ----

TCWxTaskPlanPoint::TCWxTaskPlanPoint(HostObj cObj, bool ownObj) noexcept
    : TCNRef(Host_CWxTaskPlanPoint_Upcast(cObj), ownObj, TLevel{}), FCWxTaskPlanPointPtr(cObj) {}
// After this level disposes of an owned point, the flag is false, so the TCNRef level, whose
// pointer came from Host_CWxTaskPlanPoint_Upcast, does not dispose of it again.
TCWxTaskPlanPoint::~TCWxTaskPlanPoint() { DisposeLevel(FCWxTaskPlanPointPtr, Host_delete_CWxTaskPlanPoint); }

// Each line expands a macro of member_macros.h for one CWxTaskPlanPoint property. The third
// argument names the property, and for BINDING_VALUE the fourth gives its C++ type.
BINDING_TEXT(TCWxTaskPlanPoint, CWxTaskPlanPoint, Desc)
BINDING_VALUE(TCWxTaskPlanPoint, CWxTaskPlanPoint, Hour, double)
BINDING_VALUE(TCWxTaskPlanPoint, CWxTaskPlanPoint, Sunset, double)
BINDING_VALUE(TCWxTaskPlanPoint, CWxTaskPlanPoint, DistanceMade, double)
BINDING_VALUE(TCWxTaskPlanPoint, CWxTaskPlanPoint, SpeedLastHour, double)
BINDING_VALUE(TCWxTaskPlanPoint, CWxTaskPlanPoint, Longitude, double)
BINDING_VALUE(TCWxTaskPlanPoint, CWxTaskPlanPoint, Latitude, double)
BINDING_VALUE(TCWxTaskPlanPoint, CWxTaskPlanPoint, SnapLongitude, double)
BINDING_VALUE(TCWxTaskPlanPoint, CWxTaskPlanPoint, SnapLatitude, double)
BINDING_VALUE(TCWxTaskPlanPoint, CWxTaskPlanPoint, ConvWindSpeed, double)
BINDING_VALUE(TCWxTaskPlanPoint, CWxTaskPlanPoint, ConvWindDir, double)
BINDING_VALUE(TCWxTaskPlanPoint, CWxTaskPlanPoint, Pfd, double)
BINDING_VALUE(TCWxTaskPlanPoint, CWxTaskPlanPoint, TermHeight, double)
BINDING_TEXT(TCWxTaskPlanPoint, CWxTaskPlanPoint, NearPoint)
BINDING_VALUE(TCWxTaskPlanPoint, CWxTaskPlanPoint, NearDistance, double)
BINDING_VALUE(TCWxTaskPlanPoint, CWxTaskPlanPoint, NearCourse, double)
BINDING_VALUE(TCWxTaskPlanPoint, CWxTaskPlanPoint, NextTaskPointIndex, int32_t)
BINDING_VALUE(TCWxTaskPlanPoint, CWxTaskPlanPoint, NextTaskPointDistance, double)
BINDING_VALUE(TCWxTaskPlanPoint, CWxTaskPlanPoint, NextTaskPointCourse, double)
BINDING_BOOL(TCWxTaskPlanPoint, CWxTaskPlanPoint, IsAtTaskPoint)
BINDING_BOOL(TCWxTaskPlanPoint, CWxTaskPlanPoint, IsAtHour)
BINDING_BOOL(TCWxTaskPlanPoint, CWxTaskPlanPoint, Outlanding)
BINDING_TEXT(TCWxTaskPlanPoint, CWxTaskPlanPoint, Debug)

// ---- TCVoidArray ----

TCVoidArray::TCVoidArray(HostObj cObj, bool ownObj) noexcept : TCWrapper(ownObj), FCVoidArrayPtr(cObj) {}
// Disposes of the array only when this wrapper owns it. Arrays from GetPlanPoints are borrowing,
// so for them this only clears the pointer.
TCVoidArray::~TCVoidArray() { DisposeLevel(FCVoidArrayPtr, Host_delete_CVoidArray); }

int32_t TCVoidArray::GetSize() const noexcept { return Host_CVoidArray_GetSize(FCVoidArrayPtr); }
std::unique_ptr<TCWxTaskPlanPoint> TCVoidArray::GetPlanPoint(int32_t i) const {
  // The library hands each point out with a reference for the caller, so OwnedCObj wraps it
  // owning. If building the wrapper throws, that reference goes back through Host_CNRef_Release; a
  // NULL point gives nil.
  return OwnedCObj<TCWxTaskPlanPoint>(Host_CVoidArray_GetPlanPoint(FCVoidArrayPtr, i), Host_CNRef_Release);
}

// ---- TCWxTaskPlan ----

TCWxTaskPlan::TCWxTaskPlan(HostObj cObj, bool ownObj) noexcept : TCWrapper(ownObj), FCWxTaskPlanPtr(cObj) {}
TCWxTaskPlan::~TCWxTaskPlan() { DisposeLevel(FCWxTaskPlanPtr, Host_delete_CWxTaskPlan); }

// The same macros, applied to the CWxTaskPlan properties.
BINDING_VALUE(TCWxTaskPlan, CWxTaskPlan, Provider, int32_t)
BINDING_TEXT(TCWxTaskPlan, CWxTaskPlan, Desc)
BINDING_BOOL(TCWxTaskPlan, CWxTaskPlan, Possible)
BINDING_VALUE(TCWxTaskPlan, CWxTaskPlan, Start, int32_t)
BINDING_VALUE(TCWxTaskPlan, CWxTaskPlan, Sunset, double)
BINDING_VALUE(TCWxTaskPlan, CWxTaskPlan, Finish, double)
BINDING_VALUE(TCWxTaskPlan, CWxTaskPlan, Distance, double)
BINDING_VALUE(TCWxTaskPlan, CWxTaskPlan, MinAlt, double)
BINDING_VALUE(TCWxTaskPlan, CWxTaskPlan, MaxAlt, double)
BINDING_VALUE(TCWxTaskPlan, CWxTaskPlan, SelStart, int32_t)
BINDING_VALUE(TCWxTaskPlan, CWxTaskPlan, SelEnd, int32_t)
BINDING_VALUE(TCWxTaskPlan, CWxTaskPlan, ContainerIndex, int32_t)

std::unique_ptr<TCVoidArray> TCWxTaskPlan::GetPlanPoints() const {
  // Wrapped borrowing, so destroying the returned wrapper leaves the plan's point array alive.
  return WrapCObj<TCVoidArray>(Host_CWxTaskPlan_PlanPoints_get(FCWxTaskPlanPtr), false);
}
std::unique_ptr<TCWxTaskPlan> TCWxTaskPlan::Copy() const {
  // The copy's wrapper is borrowing as well, so destroying it does not dispose of the copy.
  return WrapCObj<TCWxTaskPlan>(Host_CWxTaskPlan_Copy(FCWxTaskPlanPtr), false);
}

// ---- TCWxTaskProcessor ----

TCWxTaskProcessor::TCWxTaskProcessor(HostObj cObj, bool ownObj) noexcept
    : TCWrapper(ownObj), FCWxTaskProcessorPtr(cObj) {}
// Disposes of the processor only when this wrapper owns it, as after the caller takes over a
// result of ProcessTasks.
TCWxTaskProcessor::~TCWxTaskProcessor() { DisposeLevel(FCWxTaskProcessorPtr, Host_delete_CWxTaskProcessor); }

bool TCWxTaskProcessor::AddPointByLocation(double dLon, double dLat, const QString& csName) {
  // A non-zero export result counts as the point having been added.
  return Host_CWxTaskProcessor_AddPointByLocation(FCWxTaskProcessorPtr, dLon, dLat, binding::TUtf8Arg(csName)) != 0;
}
void TCWxTaskProcessor::Clear() noexcept { Host_CWxTaskProcessor_Clear(FCWxTaskProcessorPtr); }
bool TCWxTaskProcessor::MatchServerPlans(const TCStreamBase* stream, double tolerance) noexcept {
  // CObjPtrOf sends a nil stream as NULL, and a non-zero result counts as success.
  return Host_CWxTaskProcessor_MatchServerPlans(FCWxTaskProcessorPtr, CObjPtrOf(stream), tolerance) != 0;
}
int32_t TCWxTaskProcessor::GetServerPlanCount() const noexcept {
  return Host_CWxTaskProcessor_GetServerPlanCount(FCWxTaskProcessorPtr);
}
int32_t TCWxTaskProcessor::GetServerProviderCount() const noexcept {
  return Host_CWxTaskProcessor_GetServerProviderCount(FCWxTaskProcessorPtr);
}
std::unique_ptr<TCWxTaskPlan> TCWxTaskProcessor::GetServerPlan(int32_t day, int32_t provider_idx, int32_t idx) const {
  // day, provider_idx and idx select the plan. The result is borrowing, and nil when the library
  // returns NULL.
  return WrapCObj<TCWxTaskPlan>(Host_CWxTaskProcessor_GetServerPlan(FCWxTaskProcessorPtr, day, provider_idx, idx),
                                false);
}
std::unique_ptr<TCWxTaskPlan> TCWxTaskProcessor::GetPlan(int32_t iHour, double dDeclaredDis, bool bUseEllipsoid,
                                                         QString& csErrors) {
  // errors starts from the caller's csErrors and is the slot the library writes its reason into.
  binding::TInOutText errors(csErrors);
  HostObj plan = Host_CWxTaskProcessor_GetPlan(FCWxTaskProcessorPtr, iHour, dDeclaredDis, bUseEllipsoid ? 1 : 0,
                                               errors.Slot());
  // CopyBack comes before wrapping, so csErrors is updated whether or not a plan came back.
  errors.CopyBack();
  return WrapCObj<TCWxTaskPlan>(plan, false);
}
