// Replay output: the NMEA 0183 and FLARM sentences of a fix while a flight
// is replayed.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

#include "core/fix.h"

// "$" + body + "*" + XOR of the body's low bytes as two upper-case hex
// digits + CR LF.
QString NmeaSentence(const QString& body);

// GPGGA, GPRMC and LXWP0 of a fix, in this order, each a full sentence.
// Altitudes are the pressure altitude; -16384 marks values that are not set.
QString BuildNmeaSentences(const TFix& fix);

// The traffic nearest to the own glider so far; distM starts above any range.
struct TFlarmNearest {
  double DistM = 1e30;
  QString Id;          // the traffic's recorder serial, upper-case hex
  int RelAltM = 0;     // traffic minus own pressure altitude
  double BearingDeg = 0;  // -180 .. 180, clockwise from north
};

// The PFLAA sentence of a traffic fix seen from the own fix; empty when the
// traffic is more than 5000 m away. nearest takes the traffic's values when
// it is closer than nearest.DistM, whatever the range.
QString BuildFlarmTraffic(const TFix& traffic, int32_t trafficSerial, const TFix& own, TFlarmNearest& nearest);

