// The user's display units, number formats, coordinate format and earth model.
#pragma once

#include <QString>
#include <cstdint>

#include "core/fix.h"

struct TSettingValues;

// The option values that the unit formatters, the coordinate texts and the
// distance routines read, built from the stored settings (From); start-up
// installs the program's instance and the options dialog changes it; other
// threads only read it.
struct TUnitSettings {
  // Factor per quantity: display value = SI value x the field of the same name
  // (aa/ga altitude, w/net vertical speed, gsp/tas ground and true airspeed,
  // wx wind, d distance).
  TFix UnitVal = DefaultUnitFactors();
  double UnitLoad = 1.0;       // wing loading factor (kg/m2 to display)
  double UnitPressure = 100.0; // pressure factor
  QString UnitStrAlt = QStringLiteral("m");
  QString UnitStrVar = QStringLiteral("m/s");
  QString UnitStrGsp = QStringLiteral("km/h");
  QString UnitStrWind = QStringLiteral("km/h");
  QString UnitStrDis = QStringLiteral("km");
  QString UnitStrLoad = QStringLiteral("kg/m2");
  QString UnitStrPressure = QStringLiteral("hPa");
  QString FmtStrAlt = QStringLiteral("%.1f");
  QString FmtStrVar = QStringLiteral("%.1f");
  int LatLonFormat = 0;         // coordinate text format 0..5
  bool IsMasked = true;         // coordinate edit fields use edit masks
  uint8_t DistCalcFormula = 1;  // earth model: 0 sphere, 1 WGS84

  static TFix DefaultUnitFactors() noexcept;
  // The record of these stored values.
  static TUnitSettings From(const TSettingValues& s);
};

// The program's instance. Written on the main thread only (settings load,
// options dialog); any thread may read it.
TUnitSettings& UnitSettings() noexcept;
