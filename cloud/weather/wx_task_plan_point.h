// One point of a weather task plan: a counted record (CNRef) held by the
// plan's point array, filled by the planner or the server plans reader.
// A new point is all zeros with empty texts.
//
// Angles radians unless a field says degrees, distances and heights metres,
// times as each field says.
#pragma once

#include <cstdint>

#include "core/cstring.h"
#include "core/nbase.h"

namespace cloud {

class CWxTaskPlanPoint : public CNRef {
 public:
  CWxTaskPlanPoint() noexcept = default;

  // A new point (count 1) with every field and text copied.
  CWxTaskPlanPoint* Clone() const;

  CString Desc;                 // label shown for the point
  double Hour = 0;              // computed: hours after the container's Now; server: "time" as delivered
  double Sunset = 0;            // days left until sunset (never below 0 in a computed plan)
  double DistanceMade = 0;      // m from the start
  double SpeedLastHour = 0;     // km/h
  double Longitude = 0;
  double Latitude = 0;
  double SnapLongitude = 0;     // moved onto the current leg
  double SnapLatitude = 0;
  double ConvWindSpeed = 0;     // km/h
  double ConvWindDir = 0;       // degrees
  double Pfd = 0;               // flight distance the weather allows in the hour
  double TermHeight = 0;        // convection height, m
  CString NearPoint;            // nearest waypoint that is not a task point; empty when none
  double NearDistance = 0;
  double NearCourse = 0;
  int32_t NextTaskPointIndex = 0;  // -16384 when none
  double NextTaskPointDistance = 0;
  double NextTaskPointCourse = 0;
  int16_t IsAtTaskPoint = 0;
  int16_t IsAtHour = 0;
  int16_t Outlanding = 0;       // reached on a final glide without lift
  CString Debug;
};

}  // namespace cloud
