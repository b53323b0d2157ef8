#include "planning/planning_settings.h"

TPlanningSettings& PlanningSettings() noexcept {
  static TPlanningSettings settings;
  return settings;
}
