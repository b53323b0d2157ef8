#include "flights/flight_settings.h"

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

TFlightSettings& FlightSettings() noexcept {
  static TFlightSettings settings;
  return settings;
}
