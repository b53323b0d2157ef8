#include "core/unit_settings.h"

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

TUnitSettings& UnitSettings() noexcept {
  static TUnitSettings settings;
  return settings;
}
