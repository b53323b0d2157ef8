/*
 * Builds a settings snapshot by copying the distance formula, FAI and points rules, triangle-km
 * flag and units from the global settings.
 */
#include "planning/task_context.h"

TTaskContext TTaskContext::Current() {
  TTaskContext c;
  const TUnitSettings& units = UnitSettings();
  const TPlanningSettings& planning = PlanningSettings();
  c.DistFormula = units.DistCalcFormula;
  c.Fai = planning.Fai;
  c.PointsRule = planning.PointsRule;
  c.TriangleDistKm = planning.TriangleDistKm;
  c.Units = units;
  return c;
}
