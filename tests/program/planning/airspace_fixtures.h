// Small airspace fixtures: squares, OpenAir texts of circles, points in
// OpenAir notation.
#pragma once

#include <QByteArray>
#include <QString>
#include <cmath>
#include <initializer_list>
#include <vector>

#include "planning/airspace_container.h"
#include "planning_fixtures.h"

namespace airspace_test {

using planning_test::Course;
using planning_test::Dist;
using planning_test::Offset;
using planning_test::TPos;
constexpr double kDeg = planning_test::Deg;

// A square of half-width h (rad) around (la, lo), anticlockwise on the map;
// closed repeats the first point.
inline std::vector<TLoLaPoint> Square(float la, float lo, float h, bool closed = true) {
  std::vector<TLoLaPoint> p{{lo - h, la - h}, {lo + h, la - h}, {lo + h, la + h}, {lo - h, la + h}};
  if (closed) p.push_back(p.front());
  return p;
}

// "DD:MM:SS.sss N DDD:MM:SS.sss E".
inline QByteArray OpenAirPoint(const TPos& p) {
  const auto dms = [](double rad, int degDigits, char pos, char neg) {
    const double deg = std::fabs(rad / kDeg);
    const int d = static_cast<int>(deg);
    const int m = static_cast<int>((deg - d) * 60);
    const double s = ((deg - d) * 60 - m) * 60;
    char buf[40];
    std::snprintf(buf, sizeof buf, "%0*d:%02d:%06.3f %c", degDigits, d, m, s, rad < 0 ? neg : pos);
    return QByteArray(buf);
  };
  return dms(p.lat, 2, 'N', 'S') + ' ' + dms(p.lon, 3, 'E', 'W');
}

// Class C circles of 2 NM, one a degree east of the other, named as given.
inline QByteArray Circles(std::initializer_list<const char*> names) {
  QByteArray text;
  int k = 0;
  for (const char* name : names) {
    text += "AC C\nAN " + QByteArray(name) + "\nAL 1000 ft\nAH FL65\nV X=" +
            OpenAirPoint({47 * kDeg, (8 + k++) * kDeg}) + "\nDC 2\n";
  }
  return text;
}

// The one item of an OpenAir text.
inline void ReadSingle(const QByteArray& text, TAirspaceItem& item) {
  TAirspaceContainer c(nullptr);
  c.LoadOpenAir(text, QStringLiteral("single.txt"));
  if (c.Count() == 1) item = *c.Item(0);
}

}  // namespace airspace_test
