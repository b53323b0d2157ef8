// Helpers of the waypoint tests: a linked pair of waypoint and route
// containers, waypoints by name and position, and a temporary pictures folder.
#pragma once

#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <numbers>
#include <ostream>

#include "planning/pics_dir.h"
#include "planning/route.h"
#include "planning/wp_container.h"

namespace wp_test {

constexpr double Deg = std::numbers::pi / 180;

// A waypoint file: waypoints and routes linked both ways.
struct TWpFile {
  TWpContainer wps;
  TRteContainer rtes{&wps};
};

inline std::unique_ptr<TWp> MakeWp(const QString& name, double latDeg, double lonDeg, uint8_t style = wsWaypoint) {
  auto wp = std::make_unique<TWp>();
  wp->Name = name;
  wp->Lat = latDeg * Deg;
  wp->Lon = lonDeg * Deg;
  wp->Style = style;
  return wp;
}

// Adds without checks.
inline TWp* Add(TWpContainer& c, const QString& name, double latDeg, double lonDeg, uint8_t style = wsWaypoint) {
  TDuplicateMode mode = dmAddAll;
  return c.AddWp(MakeWp(name, latDeg, lonDeg, style), mode);
}

// A route over the named waypoints (nullptr for a name the file lacks), appended.
inline TRte* AddRoute(TWpFile& f, const QString& name, const QStringList& points) {
  auto r = std::make_unique<TRte>(&f.rtes, static_cast<int>(points.size()));
  r->Name = name;
  for (int i = 0; i < points.size(); ++i) r->PutPts(i, points[i].isEmpty() ? nullptr : f.wps.FindByName(points[i]));
  return f.rtes.GetRte(f.rtes.Add(std::move(r)));
}

inline QStringList Lines(const QString& text) { return SplitTextLines(text); }

// Readable failure messages: texts and lists compared as standard strings.
inline std::string S(const QString& text) { return text.toStdString(); }
inline std::string S(const QStringList& lines) { return lines.join(QLatin1Char('\n')).toStdString(); }

// A pictures folder of its own for the test's life.
class TPicsScope {
 public:
  TPicsScope() { SetPicsDirOverride(Dir.path() + QStringLiteral("/Pics")); }
  ~TPicsScope() { SetPicsDirOverride(QString()); }
  TPicsScope(const TPicsScope&) = delete;
  TPicsScope& operator=(const TPicsScope&) = delete;

  QString Pics() const { return PicsDir(); }
  QTemporaryDir Dir;
};

}  // namespace wp_test
