/*
 * Implements copying and point ownership for a task plan and its points. A plan keeps its points
 * in a CVoidArray where each slot carries one reference. AddPoint adopts the caller's reference,
 * DropPoints releases each slot's reference and then the array, and the destructor calls
 * DropPoints. Copy builds a fresh plan field by field and appends a Clone of each non-null point,
 * so the copy and the source never share a point.
 */
#include "weather/wx_task_plan.h"

namespace cloud {

// Every field is assigned one at a time, so a field added to the point must also be added here, or
// the clone keeps that field's default.
CWxTaskPlanPoint* CWxTaskPlanPoint::Clone() const {
  auto* copy = new CWxTaskPlanPoint();
  copy->Desc = Desc;
  copy->Hour = Hour;
  copy->Sunset = Sunset;
  copy->DistanceMade = DistanceMade;
  copy->SpeedLastHour = SpeedLastHour;
  copy->Longitude = Longitude;
  copy->Latitude = Latitude;
  copy->SnapLongitude = SnapLongitude;
  copy->SnapLatitude = SnapLatitude;
  copy->ConvWindSpeed = ConvWindSpeed;
  copy->ConvWindDir = ConvWindDir;
  copy->Pfd = Pfd;
  copy->TermHeight = TermHeight;
  copy->NearPoint = NearPoint;
  copy->NearDistance = NearDistance;
  copy->NearCourse = NearCourse;
  copy->NextTaskPointIndex = NextTaskPointIndex;
  copy->NextTaskPointDistance = NextTaskPointDistance;
  copy->NextTaskPointCourse = NextTaskPointCourse;
  copy->IsAtTaskPoint = IsAtTaskPoint;
  copy->IsAtHour = IsAtHour;
  copy->Outlanding = Outlanding;
  copy->Debug = Debug;
  return copy;
}

CWxTaskPlan::CWxTaskPlan() : PlanPoints(new CVoidArray()) {}

CWxTaskPlan::~CWxTaskPlan() { DropPoints(); }

void CWxTaskPlan::DropPoints() noexcept {
  // An array already dropped leaves nothing to release, so a second call does nothing.
  if (!PlanPoints) return;
  for (int32_t i = 0; i < PlanPoints->GetSize(); ++i)
    if (auto* point = static_cast<CWxTaskPlanPoint*>(PlanPoints->GetAt(i))) point->Release();
  PlanPoints->Release();
  // Null afterwards makes PointCount 0 and Point null, and makes the next AddPoint create a fresh
  // array.
  PlanPoints = nullptr;
}

void CWxTaskPlan::AddPoint(CWxTaskPlanPoint* point) {
  // A plan whose points were dropped gets a new, empty array on its next add.
  if (!PlanPoints) PlanPoints = new CVoidArray();
  try {
    PlanPoints->Add(point);
  } catch (...) {
    // The adopted reference would be lost if Add failed, so it is released here before rethrowing;
    // the caller must not release it again.
    if (point) point->Release();
    throw;
  }
}

CWxTaskPlan* CWxTaskPlan::Copy() const {
  auto* copy = new CWxTaskPlan();
  try {
    copy->Provider = Provider;
    copy->Desc = Desc;
    copy->Possible = Possible;
    copy->Start = Start;
    copy->Finish = Finish;
    copy->Distance = Distance;
    copy->MinAlt = MinAlt;
    copy->MaxAlt = MaxAlt;
    copy->SelStart = SelStart;
    copy->SelEnd = SelEnd;
    copy->Sunset = Sunset;
    copy->TaskPoints = TaskPoints;
    copy->ContainerIndex = ContainerIndex;
    // Null slots are skipped, so the copy can hold fewer points than the source.
    for (int32_t i = 0; i < PointCount(); ++i)
      if (const CWxTaskPlanPoint* point = Point(i)) copy->AddPoint(point->Clone());
  } catch (...) {
    // Deleting the half-built copy releases, through its destructor, the points already added to
    // it.
    delete copy;
    throw;
  }
  return copy;
}

}  // namespace cloud
