/*
 * Maps the rows of a plan timetable to plan point indexes and formats plan durations. RowShown is
 * the one filter behind both PlanRowCount and PlanRowIndex, so the two agree only when given the
 * same flags. PlanRowIndex takes its flags in a different order.
 */
#include "planning/wx_task_plan.h"

#include "planning/wx_plan_details.h"

#include <cmath>

namespace {

bool RowShown(const IWxTaskPlan& plan, int i, int count, bool atHours, bool atTaskPoints,
              bool all) {
  // The all flag overrides the other filters, and the last point passes every filter.
  if (all || i == count - 1) return true;
  const TWxPlanPoint p = plan.GetPlanPoint(i);
  return (atTaskPoints && p.IsAtTaskPoint) || (atHours && p.IsAtHour);
}

}  // namespace

int PlanNextTaskPointIndex(const IWxTaskPlan* plan) {
  if (!plan) return 0;
  const int sel = plan->GetSelStart();
  const int count = plan->GetPlanPointCount();
  if (sel < 0 || sel >= count) return 0;
  return plan->GetPlanPoint(sel).NextTaskPointIndex;
}

int PlanRowCount(const IWxTaskPlan* plan, bool atHours, bool atTaskPoints, bool all) {
  if (!plan) return 0;
  const int count = plan->GetPlanPointCount();
  int rows = 0;
  for (int i = 0; i < count; ++i)
    if (RowShown(*plan, i, count, atHours, atTaskPoints, all)) ++rows;
  return rows;
}

// Counts shown rows down to zero. If rows are shown at indexes 0, 3 and 7, row 1 gives 3 and row 3
// gives -1.
int PlanRowIndex(const IWxTaskPlan* plan, int row, bool atHours, bool all, bool atTaskPoints) {
  if (!plan || row < 0) return -1;
  const int count = plan->GetPlanPointCount();
  for (int i = 0; i < count; ++i)
    if (RowShown(*plan, i, count, atHours, atTaskPoints, all) && row-- == 0) return i;
  return -1;
}

namespace {

// Hours and minutes of the time of day of a time value, to the millisecond.
void DayTime(double days, int& hours, int& minutes) {
  // Infinite or NaN values are treated as zero.
  if (!std::isfinite(days)) days = 0;
  // Only the fraction of the day counts, in milliseconds. 1.0069444 days (24 h 10 min) gives
  // 600000 ms, that is 0 h 10 min. The modulo turns a fraction that rounds up to a whole day into
  // 0.
  long long ms = std::llround((days - std::floor(days)) * 86400000.0) % 86400000LL;
  hours = static_cast<int>(ms / 3600000);
  minutes = static_cast<int>(ms / 60000 % 60);
}

}  // namespace

QString FormatDurationHM(double days) {
  int h = 0, m = 0;
  DayTime(days, h, m);
  return h != 0 ? QString::asprintf("%dh %dmin", h, m) : QString::asprintf("%dmin", m);
}

QString FormatDurationClock(double days) {
  int h = 0, m = 0;
  DayTime(days, h, m);
  // For example, 1 h 5 min gives " 1:05", and 45 min gives "45".
  return h != 0 ? QString::asprintf("%2d:%.2d", h, m) : QString::asprintf("%d", m);
}
