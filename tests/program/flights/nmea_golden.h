// The fix of the replay output's golden sentences and the sentences themselves.
#pragma once

#include <QString>
#include <cmath>
#include <numbers>

#include "core/fix.h"

namespace nmea_golden {

constexpr double kDeg = std::numbers::pi / 180;

TFix GoldenFix() {
  TFix f;
  f.tsec = 12 * 3600 + 34 * 60 + 56;
  f.la = 51.50205 * kDeg;
  f.lo = 10.7613 * kDeg;
  f.aa = 512;
  f.gsp = 20;
  f.trk = static_cast<float>(90 * kDeg);
  f.w = 1.5f;
  f.tas = -16384;
  f.status = TFixStatus{fsOk};
  return f;
}

const QString kGga = "$GPGGA,123456.00,5130.123,N,01045.678,E,1,6,1.0,512,M,,M,,*54\r\n";
const QString kRmc = "$GPRMC,123456.00,A,5130.123,N,01045.678,E,38.9,90.0,270272,,*33\r\n";
const QString kLx = "$LXWP0,Y,72.0,512.0,1.50,,,,,,90.0,,,,,*68\r\n";

}  // namespace nmea_golden
