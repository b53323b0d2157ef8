// analyse_flight FILE...: loads each flight log the way the program opens a
// flight (default settings, no terrain or network) and prints, as one JSON
// document on standard output, its take-off, release, landing and soaring
// window and every default contest result with its route. A file that cannot
// be read gets one line on standard error; the others are still analysed and
// the exit code is 1.
//
// Times are seconds of the UTC day as the log gives them ("hms" adds the
// clock text), positions degrees, altitudes metres (pressure altitude).
#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <cmath>
#include <cstdio>
#include <exception>
#include <numbers>

#include "contests/contest_results.h"
#include "contests/optimise_pool.h"
#include "contests/optimise_search.h"
#include "contests/optimise_thread.h"
#include "core/app_error.h"
#include "flights/flight.h"

namespace {

constexpr double RadToDeg = 180 / std::numbers::pi;

// The result kinds by their own names, as the list of a run holds them.
const char* KindName(TOptKind k) {
  switch (k) {
    case TOptKind::Triangle: return "Triangle";
    case TOptKind::OLCsix: return "OLCsix";
    case TOptKind::OLCplus: return "OLCplus";
    case TOptKind::OLCtriangle: return "OLCtriangle";
    case TOptKind::OLCtriangleFAI: return "OLCtriangleFAI";
    case TOptKind::OLCfree: return "OLCfree";
    case TOptKind::DMSTfree: return "DMSTfree";
    case TOptKind::DMSTtriangleFAI: return "DMSTtriangleFAI";
    case TOptKind::DMSTdeclared: return "DMSTdeclared";
    case TOptKind::FaiGoal: return "FaiGoal";
    case TOptKind::FaiOutAndReturn: return "FaiOutAndReturn";
    case TOptKind::FaiFree: return "FaiFree";
    case TOptKind::FaiTriangle: return "FaiTriangle";
    case TOptKind::Sis: return "Sis";
  }
  return "?";
}

QString Hms(int tsec) {
  const int t = ((tsec % 86400) + 86400) % 86400;
  return QString::asprintf("%02d:%02d:%02d", t / 3600, t / 60 % 60, t % 60);
}

double Round(double v, double unit) { return std::round(v / unit) * unit; }

QJsonObject Point(int tsec, double latRad, double lonRad, double alt) {
  return QJsonObject{{"tsec", tsec},
                     {"hms", Hms(tsec)},
                     {"lat", Round(latRad * RadToDeg, 1e-6)},
                     {"lon", Round(lonRad * RadToDeg, 1e-6)},
                     {"alt", Round(alt, 0.1)}};
}

QJsonObject FixPoint(const TFlight& flight, int index) {
  if (index < 0 || index >= flight.Count()) return {};
  const TFix& f = flight.Fix(index);
  QJsonObject o = Point(f.tsec, f.la, f.lo, f.aa);
  o.insert("index", index);
  return o;
}

QJsonObject Result(const TOptGroup& group, const TOpt& r, const TContestSettings& s, int32_t timeOrigin) {
  QJsonObject o{{"group", group.Name()}, {"kind", KindName(r.Kind())}, {"code", static_cast<int>(r.Kind())}};
  o.insert("state", r.State == osFound ? "found" : r.State == osNotFound ? "not found" : "none");
  if (r.State != osFound) return o;
  o.insert("distanceKm", Round(r.Distance / 1000, 1e-4));
  o.insert("score", Round(r.GetScore(s), 1e-3));
  o.insert("description", r.GetDescription(s).replace(u'\r', u' '));
  QJsonArray pts;
  for (const TOptPt& p : r.Points) pts.append(Point(p.time + timeOrigin, p.lat, p.lon, p.alt));
  o.insert("points", pts);
  if (!r.Points.empty()) {
    const double drop = r.Points.front().alt - r.Points.back().alt;
    o.insert("startAlt", Round(r.Points.front().alt, 0.1));
    o.insert("finishAlt", Round(r.Points.back().alt, 0.1));
    o.insert("dropM", Round(drop, 0.1));
  }
  if (const auto* plus = dynamic_cast<const TOptOLCplus*>(&r); plus && plus->Triangle.State == osFound) {
    QJsonObject tri{{"distanceKm", Round(plus->Triangle.Distance / 1000, 1e-4)}};
    QJsonArray tp;
    for (const TOptPt& p : plus->Triangle.Points) tp.append(Point(p.time + timeOrigin, p.lat, p.lon, p.alt));
    tri.insert("points", tp);
    o.insert("triangle", tri);
  }
  return o;
}

QJsonObject Analyse(const QString& path) {
  TFlight flight(TFlightSettings{}, TFlightServices::None());
  flight.LoadFromFile(path, 0, ffOpenAll);
  if (flight.Count() == 0) throw EAppError(QStringLiteral("no fixes"));

  QJsonObject o{{"file", QFileInfo(path).fileName()}, {"path", path}, {"fixes", flight.Count()}};
  o.insert("takeOff", FixPoint(flight, flight.TakeOffIndex()));
  o.insert("release", FixPoint(flight, flight.ReleaseIndex()));
  o.insert("landing", FixPoint(flight, flight.LandingIndex()));
  o.insert("soaringBegin", FixPoint(flight, flight.GetSoaringBegin()));
  o.insert("soaringEnd", FixPoint(flight, flight.GetSoaringEnd()));

  const TContestSettings settings;
  auto list = CreateOptList(settings);
  const auto input = MakeOptRunInput(flight, settings, true);
  // The program's run: result kinds side by side, handed on in list order.
  if (!RunOptimisePool(*input, *list, [](int) { return true; }, {}, {}))
    throw EAppError(QStringLiteral("the contest search stopped"));
  QJsonArray results;
  for (int g = 0; g < list->Count(); ++g) {
    const TOptGroup& group = *list->GetItem(g);
    for (int i = 0; i < group.Count(); ++i) results.append(Result(group, *group.GetItem(i), settings, input->TimeOrigin));
  }
  o.insert("results", results);
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList files = app.arguments().mid(1);
  if (files.isEmpty() || files.first().startsWith(u'-')) {
    std::fprintf(stderr, "usage: analyse_flight FILE...\n");
    return 2;
  }
  QJsonArray flights;
  int failed = 0;
  for (const QString& path : files) {
    QString error;
    try {
      if (!QFileInfo(path).isFile()) throw EAppError(QStringLiteral("no such file"));
      flights.append(Analyse(path));
    } catch (const EAppError& e) {
      error = e.Message();
    } catch (const std::exception& e) {
      error = QString::fromLocal8Bit(e.what());
    }
    if (!error.isEmpty()) {
      ++failed;
      std::fprintf(stderr, "analyse_flight: %s: %s\n", qPrintable(path), qPrintable(error.simplified()));
    }
  }
  const QByteArray json = QJsonDocument(QJsonObject{{"flights", flights}}).toJson(QJsonDocument::Indented);
  std::fwrite(json.constData(), 1, static_cast<size_t>(json.size()), stdout);
  return failed ? 1 : 0;
}
