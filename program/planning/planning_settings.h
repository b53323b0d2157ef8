// The option values the planning code takes from the program's settings:
// the default zones, the default task options, the FAI triangle rule and the
// rule that turns a task into contest points, built from the stored settings
// (From). Start-up installs the program's instance; until then the built-in
// values hold.
#pragma once

#include "core/setting_defaults.h"
#include "planning/obs_zone_scheme.h"

struct TSettingValues;

// The five task options whose defaults the user chooses.
struct TTaskOptionDefaults {
  bool WpDis = true;       // task distance over the waypoints
  bool MinDis = true;      // an uncompleted leg counts the distance still to fly
  float NearDis = 500;     // m, tolerance for a missed zone
  float NearAlt = 200;     // m, altitude tolerance for a missed zone
  float MinFinAlt = 0;     // m, minimum finish altitude of an uncompleted leg
};

// Leg shares of an FAI triangle: from LargeDistM on each leg must be between
// LargeMinShare and LargeMaxShare of the triangle distance, below it at least
// MinShare.
struct TFaiTriangleRule {
  double LargeDistM = 750000;
  double LargeMinShare = 0.25;
  double LargeMaxShare = 0.45;
  double MinShare = 0.28;
};

// Contest points of a task (distance in km times a factor).
// Mode 0: none. Mode 1: by leg number, LegFactors[0] for legs 1 to 4,
// LegFactors[1] for leg 5, LegFactors[2] for leg 6, later legs nothing.
// Mode 2: TriangleFactor (kind 0) and FaiFactor (kind 1) on the scored
// distance, GeneralFactor on the task distance for every other kind.
// Mode 3: KindFactors[kind], kind 1 on the scored distance, the others on
// the task distance. Kinds: 0 triangle, 1 FAI triangle, 2 open polygon,
// 3 polygon, 4 straight distance, 5 out and return.
struct TTaskPointsRule {
  int Mode = 0;
  double LegFactors[3] = {1, 1, 1};
  double TriangleFactor = 1;
  double FaiFactor = 1;
  double GeneralFactor = 1;
  double KindFactors[6] = {1, 1, 1, 1, 1, 1};
};

struct TPlanningSettings {
  TObsZoneScheme DefScheme = DefaultObsZoneScheme();
  TTaskOptionDefaults TaskDefaults;
  TFaiTriangleRule Fai;
  TTaskPointsRule PointsRule;
  bool TriangleDistKm = false;  // triangle distances always in km in task texts
  QString WpHomeName;           // name of the home waypoint
  // The program's airspace styles: airspace read outside a map window (a
  // competition's master airspace) takes them.
  TAirspaceStyleRecord AirspaceStyles = DefaultAirspaceStyles();

  // The record of the stored values. The task option defaults have no
  // stored values: they keep their built-in values.
  static TPlanningSettings From(const TSettingValues& s);
};

// The program's instance. Written on the main thread only; threads that
// evaluate take a snapshot (TTaskContext).
TPlanningSettings& PlanningSettings() noexcept;
