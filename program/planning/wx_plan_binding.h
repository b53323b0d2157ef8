// The planning interfaces over the cloud library's weather task planner:
// a task processor and its plans, each owning its library object.
#pragma once

#include <memory>

#include "planning/wx_forecast.h"
#include "planning/wx_task_plan.h"

class TCWxTaskPlan;
class TCWxTaskProcessor;

// The plan behind the interface, taking it over; nil stays nil.
std::unique_ptr<IWxTaskPlan> WxTaskPlanOver(std::unique_ptr<TCWxTaskPlan> plan);
// The processor behind the interface, taking it over; nil stays nil.
std::unique_ptr<IWxTaskProcessor> WxTaskProcessorOver(std::unique_ptr<TCWxTaskProcessor> processor);
