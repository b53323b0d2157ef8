/*
 * Builds the default unit factors, copies the stored unit options into a TUnitSettings record and
 * keeps the program's one instance as a function-local static that is created on the first call.
 */
#include "core/unit_settings.h"

#include "core/setting.h"

// Factors of 1 keep a quantity in SI units, 3.6 turns m/s into km/h and 0.001 turns metres into
// km, matching the default unit texts "km/h" and "km".
TFix TUnitSettings::DefaultUnitFactors() noexcept {
  TFix f;
  f.aa = f.ga = 1.0f;
  f.enl = f.fxa = 1;
  f.w = f.net = 1.0f;
  f.gsp = f.tas = f.sot = 3.6f;
  f.d = 0.001f;
  f.index = -16384;
  f.wx = 3.6f;
  f.mop = f.acz = f.oat = 1;
  f.tea = 1.0f;
  return f;
}

TUnitSettings TUnitSettings::From(const TSettingValues& s) {
  TUnitSettings u;
  u.UnitVal = s.UnitVal;
  u.UnitLoad = s.UnitLoad;
  u.UnitPressure = s.UnitPressure;
  u.UnitStrAlt = s.UnitStrAlt;
  u.UnitStrVar = s.UnitStrVar;
  u.UnitStrGsp = s.UnitStrGsp;
  u.UnitStrWind = s.UnitStrWind;
  u.UnitStrDis = s.UnitStrDis;
  u.UnitStrLoad = s.UnitStrLoad;
  u.UnitStrPressure = s.UnitStrPressure;
  u.FmtStrAlt = s.FmtStrAlt;
  u.FmtStrVar = s.FmtStrVar;
  u.LatLonFormat = s.LatLonFormat;
  u.IsMasked = s.IsMasked;
  u.DistCalcFormula = s.DistCalcFormula;
  return u;
}

// The static is built on the first call; C++ makes that first initialisation thread-safe.
TUnitSettings& UnitSettings() noexcept {
  static TUnitSettings settings;
  return settings;
}
