// The weather plan a task may carry: a plan of the cloud library's weather
// task processor, owned by its holder and copied with the task. The binding
// to the library supplies the implementation; the task only owns and copies it.
#pragma once

#include <memory>

class IWxTaskPlan {
 public:
  virtual ~IWxTaskPlan() = default;
  // An independent copy with its own library object.
  virtual std::unique_ptr<IWxTaskPlan> Clone() const = 0;
  // The task can be flown in the forecast.
  virtual bool GetPossible() const { return false; }
  // Start and finish of the planned flight, hours of the day.
  virtual double GetStart() const { return 0; }
  virtual double GetFinish() const { return 0; }
  // The weather provider of the plan (0 or 1).
  virtual int GetProvider() const { return 0; }
};

// An owned copy, or nullptr for no plan.
inline std::unique_ptr<IWxTaskPlan> CopyWxPlanOwned(const IWxTaskPlan* plan) {
  return plan ? plan->Clone() : nullptr;
}
