// The option values that reading, recalculating and drawing a flight use,
// built from the stored settings (From). Start-up installs the program's
// instance and the options dialog changes it; a flight works on its own
// copy, so a flight can be recalculated or read on another thread without
// touching shared state.
#pragma once

#include <QString>

#include "core/fix.h"

struct TSettingValues;

struct TFlightSettings {
  bool ShowBadFixes = true;        // keep fixes the recorder marked invalid
  int TimeOffset = 0;              // s: initial time zone of a new flight
  bool BeginEqualTakeOff = false;  // no launch phase
  int StatMinDist = 200;           // m: shorter straight stretches join the circling around them
  int StatMinCirc = 45;            // s: shorter circling becomes straight flight
  int EngineCalc = 0;              // engine runs from 0 ENL, 1 MOP, 2 both
  int FlightAutoAlt = 1;           // 0 none, 1 terrain correction, 2 altitudes above the airfield
  bool FlightAutoValidate = false;
  bool FlightAutoValidateDos = false;
  int GraphAdaptiveColorLen = 5;            // half width of the adaptive-range moving average, fixes
  double ZoomFixLat = 0.8072147790473775;   // rad: fallback centre (46.25° N)
  double ZoomFixLon = 0.26616271092913524;  // rad: fallback centre (15.25° E)
  // Fixed graph ranges per value, used where the matching auto-range switch is off.
  TFix MinVal = DefaultGraphMin();
  TFix MaxVal = DefaultGraphMax();
  bool AltAutoRange = true;
  bool GpsAltAutoRange = true;
  bool VarAutoRange = true;
  bool NetAutoRange = true;
  bool TasAutoRange = true;
  bool SotAutoRange = true;
  bool GspAutoRange = true;
  bool EnlAutoRange = true;
  bool FxaAutoRange = true;
  bool MopAutoRange = true;  // has no stored value: always on
  // 0 wind from the wind store, 1 and 2 wind from the log's own wind records
  // (the two record layouts). Not stored; a hidden command cycles it.
  int WindMode = 0;
  int DistCalcFormula = 1;  // earth model: 0 sphere, 1 WGS84
  QString NmeaPort = QStringLiteral("COM1");
  int PhotoBinding = 1;  // photos bound to fixes: 1 by time, 0 by EXIF position
  // Largest photo size inside an .igcx when resizing (pixels; 0 no limit).
  int IgcXImageWidth = 640, IgcXImageHeight = 480;
  QString FlightAutoValidateDosBoxPath;  // the user's DOSBox program

  static TFix DefaultGraphMin() noexcept;
  static TFix DefaultGraphMax() noexcept;
  // The record of these stored values; the wind mode starts at 0.
  static TFlightSettings From(const TSettingValues& s);
};

// The program's instance; written on the main thread only.
TFlightSettings& FlightSettings() noexcept;
