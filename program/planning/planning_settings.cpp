/*
 * Maps the stored setting values onto the planning record and holds the program's single instance.
 */
#include "planning/planning_settings.h"

#include "core/setting.h"

TPlanningSettings TPlanningSettings::From(const TSettingValues& s) {
  // Fields not assigned here, such as TaskDefaults and TriangleDistKm, keep their built-in values.
  TPlanningSettings p;
  p.DefScheme = s.DefScheme;
  p.Fai.LargeDistM = s.FaiDistNew;
  p.Fai.LargeMinShare = s.Fac25;
  p.Fai.LargeMaxShare = s.Fac45;
  p.Fai.MinShare = s.Fac28;
  TTaskPointsRule& r = p.PointsRule;
  r.Mode = s.PtsType;
  r.LegFactors[0] = s.OlcFac1;
  r.LegFactors[1] = s.OlcFac2;
  r.LegFactors[2] = s.OlcFac3;
  r.TriangleFactor = s.OlcTriFac;
  r.FaiFactor = s.OlcFaiFac;
  r.GeneralFactor = s.OlcFreeFac;
  // A declared task: an FAI triangle takes the declared-FAI factor, every other kind the declared one.
  for (double& k : r.KindFactors) k = s.Dmst2006DeclFac;
  r.KindFactors[1] = s.Dmst2006DFaiFac;
  p.WpHomeName = s.WpHomeName;
  p.AirspaceStyles = s.AsOptionsExt2;
  return p;
}

// A function-local static holding the built-in values from its first call until start-up assigns
// the result of From.
TPlanningSettings& PlanningSettings() noexcept {
  static TPlanningSettings settings;
  return settings;
}
