// What the flight properties dialog sets for an open flight beyond its
// log: the NMEA output port of its replay and the glider symbol of the 3D
// view. Kept beside the flight model, by flight; a record is made on first
// use and dropped when its flight is closed (or when another flight is
// found at the address of a closed one).
#pragma once

#include <QString>

class TFlight;

struct TFlightViewProps {
  // 0 auto, 1 glider, 2 hang glider, 3 paraglider, 4 the custom file, 5
  // none; 6: the setting 3D_GliderStyle applies.
  int Symbol3D = 6;
  QString SymbolFile3D;  // the custom model; empty: the setting's
  QString NmeaPort;      // empty with HasNmeaPort off: the flight's own
  bool HasNmeaPort = false;
};

// The flight's record (made with the defaults on first use).
TFlightViewProps& FlightViewProps(const TFlight& flight);
// The replay port: the dialog's choice, else the flight's own.
QString FlightNmeaPort(const TFlight& flight);
void ForgetFlightViewProps(const TFlight& flight);
