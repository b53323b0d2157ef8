#include "planning/wx_task_plan.h"

namespace {

bool RowShown(const IWxTaskPlan& plan, int i, int count, bool atHours, bool atTaskPoints,
              bool all) {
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

int PlanRowIndex(const IWxTaskPlan* plan, int row, bool atHours, bool all, bool atTaskPoints) {
  if (!plan || row < 0) return -1;
  const int count = plan->GetPlanPointCount();
  for (int i = 0; i < count; ++i)
    if (RowShown(*plan, i, count, atHours, atTaskPoints, all) && row-- == 0) return i;
  return -1;
}
