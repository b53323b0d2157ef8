// What the task timetable shows of a weather plan beyond its points' places
// and times: the nearest waypoint and the next task point of every point.
// A plan that knows them implements this beside IWxTaskPlan.
#pragma once

#include <QString>

struct TWxPointDetails {
  QString NearPoint;                 // nearest waypoint's name, empty for none
  double NearDistance = 0;           // metres
  double NearCourse = 0;             // radians
  double NextTaskPointDistance = 0;  // metres
  double NextTaskPointCourse = 0;    // radians
};

class IWxPlanDetails {
 public:
  virtual ~IWxPlanDetails() = default;
  virtual TWxPointDetails GetPointDetails(int index) const = 0;
};

// Durations of a plan (a time value in days; only the time of day counts, so
// 24 h 10 min gives 10 min): "%dh %dmin", or "%dmin" under an hour.
QString FormatDurationHM(double days);
// The same as "%2d:%.2d", or "%d" minutes under an hour.
QString FormatDurationClock(double days);
