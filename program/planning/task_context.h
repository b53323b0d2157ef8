// Everything a zone test, a recalculation or a shortest-route pass reads
// besides the task itself. Each thread evaluates with its own context, so
// the optimisation thread and the main thread can work at the same time.
#pragma once

#include "core/distance.h"
#include "core/unit_settings.h"
#include "planning/planning_settings.h"

struct TTaskContext {
  int DistFormula = dfWgs84;  // earth model of distances and destination points
  // Leg positions ignore the fixed scoring positions (set while a flight is
  // scored along its own fixes).
  bool IgnoreFixedPositions = false;
  TFaiTriangleRule Fai;
  TTaskPointsRule PointsRule;
  bool TriangleDistKm = false;
  // Units of the task texts (kind of task, distance text).
  TUnitSettings Units;

  // A snapshot of the program's current settings; call on the main thread.
  static TTaskContext Current();
};
