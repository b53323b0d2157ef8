#include "flights/nmea_output.h"

#include <cmath>
#include <numbers>

#include "core/coordinates.h"

namespace {

constexpr float kNoValue = -16384.0f;
constexpr double kEarthRadiusM = 6370775.0198391363;
constexpr double kRadToDeg = 180.0 / std::numbers::pi;
constexpr double kMpsToKnots = 1.942606;

QString Fixed(double v, int decimals) { return QString::number(v, 'f', decimals); }

// hhmmss of the fix time, hours modulo 24.
QString TimeText(int32_t tsec) {
  const int t = ((tsec % 86400) + 86400) % 86400;
  return QStringLiteral("%1%2%3")
      .arg(t / 3600, 2, 10, QLatin1Char('0'))
      .arg(t / 60 % 60, 2, 10, QLatin1Char('0'))
      .arg(t % 60, 2, 10, QLatin1Char('0'));
}

// Whole metres, ties to even.
long RoundEven(double v) { return std::lrint(v); }

}  // namespace

QString NmeaSentence(const QString& body) {
  uint8_t x = 0;
  for (QChar c : body) x ^= static_cast<uint8_t>(c.unicode() & 0xFF);
  return u'$' + body + u'*' + QStringLiteral("%1").arg(x, 2, 16, QLatin1Char('0')).toUpper() + QStringLiteral("\r\n");
}

QString BuildNmeaSentences(const TFix& fix) {
  const bool ok = fix.status.Contains(fsOk);
  const QString t = TimeText(fix.tsec) + QStringLiteral(".00,");
  const QString pos = FormatLatDDMM(fix.la, true, true) + u',' + FormatLonDDDMM(fix.lo, true, true) + u',';
  const QString track = Fixed(std::fabs(fix.trk) * kRadToDeg, 1);
  const QString gga = QStringLiteral("GPGGA,") + t + pos + (ok ? u'1' : u'0') + QStringLiteral(",6,1.0,") +
                      QString::number(RoundEven(fix.aa)) + QStringLiteral(",M,,M,,");
  const QString rmc = QStringLiteral("GPRMC,") + t + (ok ? u'A' : u'V') + u',' + pos + Fixed(fix.gsp * kMpsToKnots, 1) +
                      u',' + track + QStringLiteral(",270272,,");
  QString speed;
  if (fix.tas != kNoValue)
    speed = Fixed(fix.tas * 3.6, 1);
  else if (fix.gsp != kNoValue)
    speed = Fixed(fix.gsp * 3.6, 1);
  const QString vario = fix.w != kNoValue ? Fixed(fix.w, 2) : QString();
  const QString lx = QStringLiteral("LXWP0,Y,") + speed + u',' + Fixed(fix.aa, 1) + u',' + vario + QStringLiteral(",,,,,,") +
                     track + QStringLiteral(",,,,,");
  return NmeaSentence(gga) + NmeaSentence(rmc) + NmeaSentence(lx);
}

QString BuildFlarmTraffic(const TFix& traffic, int32_t trafficSerial, const TFix& own, TFlarmNearest& nearest) {
  const long north = RoundEven((traffic.la - own.la) * kEarthRadiusM);
  const long east = RoundEven(std::cos(traffic.la) * (traffic.lo - own.lo) * kEarthRadiusM);
  const long vertical = RoundEven(static_cast<double>(traffic.aa) - own.aa);
  const QString id = QString::number(static_cast<uint32_t>(trafficSerial), 16).toUpper();
  const double dist = std::sqrt(double(north) * north + double(east) * east + double(vertical) * vertical);
  QString sentence;
  if (dist <= 5000) {
    sentence = NmeaSentence(QStringLiteral("PFLAA,0,%1,%2,%3,2,%4,%5,,%6,%7,1")
                                .arg(north)
                                .arg(east)
                                .arg(vertical)
                                .arg(id, Fixed(traffic.trk * kRadToDeg, 0), Fixed(traffic.gsp, 1), Fixed(traffic.w, 1)));
  }
  if (dist < nearest.DistM) {
    nearest.DistM = dist;
    nearest.Id = id;
    nearest.RelAltM = static_cast<int>(vertical);
    nearest.BearingDeg = std::atan2(double(east), double(north)) * kRadToDeg;
  }
  return sentence;
}

