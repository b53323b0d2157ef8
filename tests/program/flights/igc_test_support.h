// Small builders of IGC text for the flight tests.
#pragma once

#include <QString>
#include <QStringList>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <numbers>
#include <ostream>

#include "flights/flight.h"

// Readable test names and failure messages for QString parameters.
inline void PrintTo(const QString& text, std::ostream* os) { *os << text.toStdString(); }

namespace flight_test {

constexpr double Deg = std::numbers::pi / 180;

// Every step of opening a flight, and the same without the altitude
// correction (a recalculation that keeps the offset the user set).
inline constexpr TFlightFlags AllSteps =
    ffNetto | ffAltCorrection | ffBoundsWind | ffSun | ffTerrain | ffMaxGain | ffTask | ffValidate;
inline constexpr TFlightFlags AllButAltCorrection =
    ffNetto | ffBoundsWind | ffSun | ffTerrain | ffMaxGain | ffTask | ffValidate;

// "B" record of a fix; altitudes in metres, extension text appended as is.
inline QString BRecord(int tsec, double latDeg, double lonDeg, int aa, int ga, char validity = 'A',
                       const QString& ext = QString()) {
  const int s = ((tsec % 86400) + 86400) % 86400;
  const double la = std::fabs(latDeg), lo = std::fabs(lonDeg);
  const int laMilli = static_cast<int>(std::lround(la * 60000));
  const int loMilli = static_cast<int>(std::lround(lo * 60000));
  char buf[64];
  std::snprintf(buf, sizeof buf, "B%02d%02d%02d%02d%05d%c%03d%05d%c%c%05d%05d", s / 3600, s / 60 % 60, s % 60,
                laMilli / 60000, laMilli % 60000, latDeg < 0 ? 'S' : 'N', loMilli / 60000, loMilli % 60000,
                lonDeg < 0 ? 'W' : 'E', validity, aa, ga);
  return QString::fromLatin1(buf) + ext;
}

// A flight with the given lines, settings and its file name set.
inline std::unique_ptr<TFlight> MakeFlight(const QStringList& lines, const TFlightSettings& settings = {}) {
  auto flight = std::make_unique<TFlight>(settings, TFlightServices::None());
  flight->SetFilePath(QStringLiteral("test.igc"));
  for (const QString& l : lines) flight->Lines().append(l);
  return flight;
}

// Field-wise equality of two fixes (padding bytes are not compared).
inline bool SameFix(const TFix& a, const TFix& b) {
  return a.la == b.la && a.lo == b.lo && a.tsec == b.tsec && a.aa == b.aa && a.ga == b.ga && a.status == b.status &&
         a.enl == b.enl && a.fxa == b.fxa && a.w == b.w && a.gsp == b.gsp && a.tas == b.tas && a.hdg == b.hdg &&
         a.trk == b.trk && a.d == b.d && a.index == b.index && a.gnd == b.gnd && a.dot == b.dot && a.sot == b.sot &&
         a.wx == b.wx && a.wy == b.wy && a.net == b.net && a.mop == b.mop && a.acz == b.acz && a.oat == b.oat &&
         a.tea == b.tea;
}

// Writes a flight as B records: the glider moves every second and a fix is
// logged every `Interval` seconds (of the day); `Extension` gives the
// extension text of each fix.
class TTrackWriter {
 public:
  TTrackWriter(int startSec, double latDeg, double lonDeg, double altM)
      : FTime(startSec), FLat(latDeg), FLon(lonDeg), FAlt(altM) {}

  // Extension text of each fix from its time.
  std::function<QString(int tsec)> Extension;
  QStringList Lines;
  int Interval = 1;  // s between logged fixes

  // `seconds` fixes, one per second, at a ground speed, course and climb.
  void Fly(int seconds, double speedMps, double courseDeg, double climbMps, double turnDegPerSec = 0) {
    for (int i = 0; i < seconds; ++i) {
      if (FTime % Interval == 0) Add();
      const double c = courseDeg * Deg;
      FLat += speedMps * std::cos(c) / 6371000 / Deg;
      FLon += speedMps * std::sin(c) / (6371000 * std::cos(FLat * Deg)) / Deg;
      FAlt += climbMps;
      courseDeg += turnDegPerSec;
      ++FTime;
    }
    FCourse = courseDeg;
  }
  void Add() {
    Lines.append(BRecord(FTime, FLat, FLon, static_cast<int>(std::lround(FAlt)),
                         static_cast<int>(std::lround(FAlt + 20)), 'A', Extension ? Extension(FTime) : QString()));
  }
  int Time() const { return FTime; }
  double Course() const { return FCourse; }

 private:
  int FTime;
  double FLat, FLon, FAlt;
  double FCourse = 0;
};

// Ground, aerotow, two thermals with glides, landing, ground: about 50 minutes.
inline QStringList GliderFlight(const std::function<QString(int)>& extension = {}, int startSec = 36000) {
  TTrackWriter w(startSec, 46.5, 15.0, 500);
  w.Extension = extension;
  w.Fly(120, 0, 90, 0);         // waiting on the ground
  w.Fly(300, 30, 90, 2);        // aerotow, straight
  w.Fly(600, 22, 0, 1.5, 12);   // thermal, 30 s per turn
  w.Fly(600, 35, 200, -1);      // glide
  w.Fly(300, 22, 0, 1.5, -12);  // thermal, turning right
  w.Fly(600, 35, 250, -1.2);    // glide home
  w.Fly(300, 0, 250, 0);        // landed
  return w.Lines;
}

}  // namespace flight_test
