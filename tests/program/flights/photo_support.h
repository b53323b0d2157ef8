// Photos for the photo tests: JPEGs made by Qt and tagged by the exiv2
// tool, and a flight on 14 May 2026 (local time = UTC) with photos attached.
#pragma once

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <cmath>
#include <memory>

#include "flights/flight.h"
#include "flights/flight_pics.h"
#include "igc_test_support.h"

namespace photo_test {

inline bool HaveExiv2Tool() { return !QStandardPaths::findExecutable(QStringLiteral("exiv2")).isEmpty(); }

// A w × h JPEG of one colour.
inline void MakeJpeg(const QString& path, int w = 64, int h = 48, QColor colour = Qt::darkCyan) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(colour);
  ASSERT_TRUE(image.save(path, "JPEG", 95)) << path.toStdString();
}

// Sets the EXIF values with the exiv2 tool ("set <key> <type> <value>" commands).
inline void Tag(const QString& path, const QStringList& commands) {
  QStringList args;
  for (const QString& c : commands) args << QStringLiteral("-M") + c;
  args << path;
  QProcess p;
  p.start(QStringLiteral("exiv2"), args);
  ASSERT_TRUE(p.waitForFinished(20000)) << "exiv2 did not end";
  ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

// The camera time text of 14 May 2026 at a second of the day.
inline QString CameraTime(int tsec, int dayOffset = 0) {
  const int s = ((tsec % 86400) + 86400) % 86400;
  return QStringLiteral("set Exif.Photo.DateTimeOriginal Ascii 2026:05:%1 %2:%3:%4")
      .arg(14 + dayOffset, 2, 10, QLatin1Char('0'))
      .arg(s / 3600, 2, 10, QLatin1Char('0'))
      .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
      .arg(s % 60, 2, 10, QLatin1Char('0'));
}

// GPS tags of a position (radians), to a thousandth of a second of arc.
inline QStringList GpsTags(double latRad, double lonRad) {
  const auto dms = [](double rad) {
    const double deg = std::fabs(rad) * 180 / M_PI;
    const int d = static_cast<int>(deg);
    const int m = static_cast<int>((deg - d) * 60);
    const long ms = std::lround(((deg - d) * 60 - m) * 60 * 1000);
    return QStringLiteral("%1/1 %2/1 %3/1000").arg(d).arg(m).arg(ms);
  };
  return {QStringLiteral("set Exif.GPSInfo.GPSLatitudeRef Ascii ") + (latRad < 0 ? "S" : "N"),
          QStringLiteral("set Exif.GPSInfo.GPSLatitude Rational ") + dms(latRad),
          QStringLiteral("set Exif.GPSInfo.GPSLongitudeRef Ascii ") + (lonRad < 0 ? "W" : "E"),
          QStringLiteral("set Exif.GPSInfo.GPSLongitude Rational ") + dms(lonRad)};
}

// The glider flight of the IGC tests (10:00:00 on, a fix a second) with
// its photos list attached before parsing.
inline std::unique_ptr<TFlight> PhotoFlight(int binding = 1, const QStringList& extra = {}) {
  TFlightSettings settings;
  settings.PhotoBinding = binding;
  QStringList lines = {QStringLiteral("AXXX001"), QStringLiteral("HFDTE140526")};
  lines += flight_test::GliderFlight();
  lines += extra;
  auto flight = flight_test::MakeFlight(lines, settings);
  flight->SetPhotos(std::make_unique<TFlightPics>(*flight));
  flight->ParseIgc(TFlightFlags());
  return flight;
}

inline TFlightPics& Pics(TFlight& flight) { return dynamic_cast<TFlightPics&>(flight.Photos()); }

}  // namespace photo_test
