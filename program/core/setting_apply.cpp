// The option records of the other modules, filled from the settings.
#include "core/paint_builder.h"
#include "core/setting.h"
#include "core/unit_settings.h"
#include "flights/flight_settings.h"
#include "planning/planning_settings.h"

void TSetting::ApplyToModules() const {
  TUnitSettings& u = UnitSettings();
  u.UnitVal = UnitVal;
  u.UnitLoad = UnitLoad;
  u.UnitPressure = UnitPressure;
  u.UnitStrAlt = UnitStrAlt;
  u.UnitStrVar = UnitStrVar;
  u.UnitStrGsp = UnitStrGsp;
  u.UnitStrWind = UnitStrWind;
  u.UnitStrDis = UnitStrDis;
  u.UnitStrLoad = UnitStrLoad;
  u.UnitStrPressure = UnitStrPressure;
  u.FmtStrAlt = FmtStrAlt;
  u.FmtStrVar = FmtStrVar;
  u.LatLonFormat = LatLonFormat;
  u.IsMasked = IsMasked;
  u.DistCalcFormula = DistCalcFormula;

  TFlightSettings& f = FlightSettings();
  f.ShowBadFixes = ShowBadFixes;
  f.TimeOffset = TimeOffset;
  f.BeginEqualTakeOff = BeginEqualTakeOff;
  f.StatMinDist = StatMinDist;
  f.StatMinCirc = StatMinCirc;
  f.EngineCalc = EngineCalc;
  f.FlightAutoAlt = FlightAutoAlt;
  f.FlightAutoValidate = FlightAutoValidate;
  f.FlightAutoValidateDos = FlightAutoValidateDos;
  f.GraphAdaptiveColorLen = GraphAdaptiveColorLen;
  f.ZoomFixLat = ZoomFixLat;
  f.ZoomFixLon = ZoomFixLon;
  f.MinVal = MinVal;
  f.MaxVal = MaxVal;
  f.AltAutoRange = AltAutoRange;
  f.GpsAltAutoRange = GpsAltAutoRange;
  f.VarAutoRange = VarAutoRange;
  f.NetAutoRange = NetAutoRange;
  f.TasAutoRange = TasAutoRange;
  f.SotAutoRange = SotAutoRange;
  f.GspAutoRange = GspAutoRange;
  f.EnlAutoRange = EnlAutoRange;
  f.FxaAutoRange = FxaAutoRange;
  f.DistCalcFormula = DistCalcFormula;
  f.NmeaPort = NmeaPort;

  TPlanningSettings& p = PlanningSettings();
  p.DefScheme = DefScheme;
  p.Fai.LargeDistM = FaiDistNew;
  p.Fai.LargeMinShare = Fac25;
  p.Fai.LargeMaxShare = Fac45;
  p.Fai.MinShare = Fac28;
  TTaskPointsRule& r = p.PointsRule;
  r.Mode = PtsType;
  r.LegFactors[0] = OlcFac1;
  r.LegFactors[1] = OlcFac2;
  r.LegFactors[2] = OlcFac3;
  r.TriangleFactor = OlcTriFac;
  r.FaiFactor = OlcFaiFac;
  r.GeneralFactor = OlcFreeFac;
  // A declared task: an FAI triangle takes the declared-FAI factor, every other kind the declared one.
  for (double& k : r.KindFactors) k = Dmst2006DeclFac;
  r.KindFactors[1] = Dmst2006DFaiFac;
  p.WpHomeName = WpHomeName;
}

TDrawSettings TSetting::DrawSettings() const {
  TDrawSettings d;
  d.UseAA = VecMap.UseAA;
  d.VectorMapsShown = DrawRouteV3[0] != 0;
  d.SatelliteShown = DrawRouteV3[59] != 0;
  return d;
}
