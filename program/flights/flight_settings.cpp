#include "flights/flight_settings.h"

#include "core/devel_switches.h"
#include "core/setting.h"

TFix TFlightSettings::DefaultGraphMin() noexcept {
  TFix f;
  f.w = -5;
  f.net = -5;
  return f;
}

TFix TFlightSettings::DefaultGraphMax() noexcept {
  TFix f;
  f.aa = 4000;
  f.ga = 4000;
  f.enl = 1000;
  f.fxa = 100;
  f.w = 5;
  f.net = 5;
  f.gsp = 69.444443f;
  f.tas = 69.444443f;
  f.sot = 69.444443f;
  f.mop = 1000;
  f.acz = 1000;
  f.oat = 1000;
  f.tea = 4000;
  return f;
}

TFlightSettings TFlightSettings::From(const TSettingValues& s) {
  TFlightSettings f;
  f.ShowBadFixes = s.ShowBadFixes;
  f.TimeOffset = s.TimeOffset;
  f.BeginEqualTakeOff = s.BeginEqualTakeOff;
  f.StatMinDist = s.StatMinDist;
  f.StatMinCirc = s.StatMinCirc;
  f.EngineCalc = s.EngineCalc;
  f.FlightAutoAlt = s.FlightAutoAlt;
  f.FlightAutoValidate = s.FlightAutoValidate;
  f.FlightAutoValidateDos = s.FlightAutoValidateDos;
  f.GraphAdaptiveColorLen = s.GraphAdaptiveColorLen;
  f.ZoomFixLat = s.ZoomFixLat;
  f.ZoomFixLon = s.ZoomFixLon;
  f.MinVal = s.MinVal;
  f.MaxVal = s.MaxVal;
  f.AltAutoRange = s.AltAutoRange;
  f.GpsAltAutoRange = s.GpsAltAutoRange;
  f.VarAutoRange = s.VarAutoRange;
  f.NetAutoRange = s.NetAutoRange;
  f.TasAutoRange = s.TasAutoRange;
  f.SotAutoRange = s.SotAutoRange;
  f.GspAutoRange = s.GspAutoRange;
  f.EnlAutoRange = s.EnlAutoRange;
  f.FxaAutoRange = s.FxaAutoRange;
  f.DistCalcFormula = s.DistCalcFormula;
  f.NmeaPort = s.NmeaPort;
  f.PhotoBinding = s.PhotoBinding;
  f.IgcXImageWidth = s.IgcXImageWidth;
  f.IgcXImageHeight = s.IgcXImageHeight;
  f.FlightAutoValidateDosBoxPath = s.FlightAutoValidateDosBoxPath;
  f.WindMode = DevelSwitches().WindSourceMode;  // a run-time switch, never stored
  return f;
}

TFlightSettings& FlightSettings() noexcept {
  static TFlightSettings settings;
  return settings;
}
