/*
 * Builds the KML or KMZ export of a flight and the comma-separated table of its fixes. ExportKml
 * turns every fix into a TKmlFix. It then writes either line styles and coloured segment folders
 * for every colouring, or, in track style, gx:Track segments coloured by altitude only.
 * KmlFixColor places a fix's value on a hue fraction between the flight's minimum and maximum of
 * that value. Both exports raise EAppError when the file cannot be written.
 */
#include "planning/flight_export.h"

#include <QCoreApplication>
#include <QSaveFile>
#include <charconv>
#include <cmath>
#include <numbers>
#include <vector>

#include "core/app_error.h"
#include "core/color_symbols.h"
#include "core/save_file.h"
#include "flights/flight.h"
#include "planning/declared_task.h"

namespace {

QString Tr(const char* text) { return QCoreApplication::translate("FlightExport", text); }

// Null when the declared task is not a TDeclaredTask; both exports then treat the flight as having
// no task.
const TTask* FlightTask(TFlight& flight) {
  const auto* declared = dynamic_cast<const TDeclaredTask*>(&flight.DeclaredTask());
  return declared ? &declared->Task() : nullptr;
}

double Value(const TFix& fix, int code) { return GetFixValue(fix, static_cast<TFixValueKind>(code)); }

// UTC seconds are the fix time minus the applied zone, added to the day as a fraction: tsec 36000
// with zone 7200 gives 28800 and 0.333.
TKmlFix KmlFix(const TFlight& flight, const TFix& f) {
  const int utc = f.tsec - flight.AppliedTimeZone();
  return {utc, std::floor(flight.Header().FlightDate) + utc / 86400.0, f.aa, f.la, f.lo};
}

QString Shortest(double v) {
  char buf[40];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 15);
  return QString::fromLatin1(buf, r.ptr - buf);
}

QString Shortest(float v) {
  char buf[40];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return QString::fromLatin1(buf, r.ptr - buf);
}

// Wraps any second count into one day first: -60 gives 86340, written as 23:59:00.
QString HhNnSs(int tsec) {
  const int s = ((tsec % 86400) + 86400) % 86400;
  return QStringLiteral("%1:%2:%3")
      .arg(s / 3600, 2, 10, QLatin1Char('0'))
      .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
      .arg(s % 60, 2, 10, QLatin1Char('0'));
}

void SaveText(const QByteArray& bytes, const QString& fileName) {
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !CommitWhole(file))
    throw EAppError(Tr("Cannot write %1: %2").arg(fileName, file.errorString()));
}

constexpr uint32_t kFixedColor = 255;

}  // namespace

const std::array<TKmlColoring, 11>& KmlColorings() {
  static const std::array<TKmlColoring, 11> v{{{2, "Altitude"},
                                               {3, "Gps Altitude"},
                                               {4, "Vertical speed"},
                                               {5, "Ground speed"},
                                               {6, "True airspeed"},
                                               {7, "Netto vertical speed"},
                                               {8, "Task speed"},
                                               {10, "Fix accuracy"},
                                               {11, "Engine noise level"},
                                               {12, "Means of propulsion"},
                                               {13, "Time"}}};
  return v;
}

uint32_t KmlFixColor(const TFlight& flight, int code, const TFix& fix, int timeIncS) {
  double p = 0;
  // Alternating bands of timeIncS seconds: with 1800, tsec 1000 lies in the first half of its
  // 3600-second cycle and gives -1/3, tsec 2000 gives 0; the double modulo keeps negative times in
  // range.
  if (code == 13) {
    const int inc = std::max(1, timeIncS);
    const double x = ((fix.tsec % (2 * inc)) + 2 * inc) % (2 * inc) <= inc ? 1 : 0;
    p = -x / 3;
  } else {
    const double x = Value(fix, code), lo = Value(flight.MinFix(), code), hi = Value(flight.MaxFix(), code);
    const double span = hi - lo;
    switch (code) {
      case 2:
      case 3:
        // Altitudes go from hue 0 at the minimum to 2/3 at the maximum: lo 500, hi 2000, x 1250
        // gives 1/3.
        p = span > 0 ? 2.0 / 3 * (x - lo) / span : 0;
        break;
      case 5:
      case 6:
      case 8:
        // Speeds run the other way, from 2/3 at the minimum down to 0 at the maximum.
        p = span > 0 ? 2.0 / 3 - 2.0 / 3 * (x - lo) / span : 2.0 / 3;
        break;
      case 4:
      case 7: {
        // Climb is shifted by the maximum and sink by the minimum, then scaled by the maximum: hi
        // 5, lo -5 gives 0 for x 5, 1/2 for x 0 and 2/3 for x -5.
        const double moved = x > 0 ? x + hi : x + lo;
        p = hi != 0 ? 1.0 / 3 - moved / (6 * hi) : 1.0 / 3;
        break;
      }
      default: {
        // The remaining codes scale by the whole part of the maximum: hi 100.7 and x 50 give 1/3 -
        // 50/300 = 1/6.
        const double top = std::trunc(hi);
        p = top != 0 ? 1.0 / 3 - x / (3 * top) : 1.0 / 3;
        break;
      }
    }
  }
  return HueToColor(p);
}

void ExportKml(TFlight& flight, const QString& fileNameNoExt, const QString& ext, bool trackStyle,
               const TKmlExportOptions& o) {
  // Resets the progress to (0, "") on every way out of the function, an exception included.
  struct TResetProgress {
    const TExportProgress& P;
    ~TResetProgress() {
      if (P) P(0, QString());
    }
  } reset{o.Progress};
  const auto progress = [&o](int code) {
    if (o.Progress) o.Progress((code - 2) * 100 / 11, Tr("Saving to KML file"));
  };
  const QString kmlName = fileNameNoExt + QStringLiteral(".kml");
  const QString credit = QStringLiteral("Created with Volantis");
  TKMLStream kml(o.Look);
  kml.LogoLink = o.LogoLink;
  const auto fixes = flight.Fixes();
  const int n = static_cast<int>(fixes.size());
  std::vector<TKmlFix> points;
  points.reserve(fixes.size());
  for (const TFix& f : fixes) points.push_back(KmlFix(flight, f));

  // The style table comes first, with one style per colouring and fix plus the fixed colour, ahead
  // of the task and every placemark.
  if (!trackStyle) {
    kml.BeginKml22Doc(kmlName, credit);
    std::vector<uint32_t> colors(fixes.size());
    for (const TKmlColoring& c : KmlColorings()) {
      progress(c.Code);
      for (const TFix& f : fixes) kml.AddLineStyle(KmlFixColor(flight, c.Code, f, o.TimeIncS));
    }
    kml.AddLineStyle(kFixedColor);
    if (const TTask* task = FlightTask(flight)) kml.WriteTask(*task, flight.MaxFix().aa);
    kml.BeginFlightsFolder();
    for (const TKmlColoring& c : KmlColorings()) {
      progress(c.Code);
      // Only the altitude folder starts visible; each segment runs from fix i-1 to fix i in fix
      // i's colour, so n fixes give n-1 segments.
      kml.BeginFolder(QString::fromLatin1(c.Title), c.Code == 2);
      for (int i = 1; i < n; ++i)
        kml.WriteTrackLine(points[size_t(i)], points[size_t(i - 1)], false,
                           KmlFixColor(flight, c.Code, fixes[size_t(i)], o.TimeIncS));
      kml.EndFlight();
    }
    kml.BeginFolder(QStringLiteral("Fixed color"), false);
    for (int i = 1; i < n; ++i) kml.WriteTrackLine(points[size_t(i)], points[size_t(i - 1)], true, kFixedColor);
    kml.EndFlight();
    kml.EndFolder();
    const TFix& lo = flight.MinFix();
    const TFix& hi = flight.MaxFix();
    kml.WriteAirspaces(o.Airspaces, hi.la, hi.lo, lo.la, lo.lo);
  } else {
    kml.BeginOgcKmlDoc(kmlName, credit);
    // Starts at TakeOffIndex clamped into the fix range; with no fixes, first is 0 and the loops
    // below write nothing.
    const int first = std::clamp(flight.TakeOffIndex(), 0, std::max(0, n - 1));
    kml.AddEmptyLineStyle();
    for (int i = first; i < n; ++i) kml.AddLineStyle(KmlFixColor(flight, 2, fixes[size_t(i)], o.TimeIncS));
    kml.BeginFlightsFolderPlain();
    for (int i = first + 1; i < n; ++i) kml.WriteGxTrack(0, true, points[size_t(i)], points[size_t(i - 1)]);
    kml.EndTrack();
    for (int i = first + 1; i < n; ++i)
      kml.WriteGxTrack(KmlFixColor(flight, 2, fixes[size_t(i)], o.TimeIncS), false, points[size_t(i)],
                       points[size_t(i - 1)]);
    kml.EndFolder();
  }
  kml.EndKmlDoc();
  QString error;
  // Any extension other than .kmz, compared without case, writes the .kml file; the KMZ also packs
  // the flight's photo files and the photo icon.
  if (ext.compare(QStringLiteral(".kmz"), Qt::CaseInsensitive) == 0) {
    if (!kml.SaveKmz(fileNameNoExt + QStringLiteral(".kmz"), flight.Photos().FilePaths(), o.PhotoIcon, &error))
      throw EAppError(Tr("Cannot write %1: %2").arg(fileNameNoExt + QStringLiteral(".kmz"), error));
  } else if (!kml.SaveToFile(kmlName, QStringConverter::Utf8, &error)) {
    throw EAppError(Tr("Cannot write %1: %2").arg(kmlName, error));
  }
}

void ExportFixTable(TFlight& flight, const QString& fileName) {
  const TTask* task = FlightTask(flight);
  const bool shortTask = task && task->Count() > 0 && task->Setting.Short;
  const auto fixes = flight.Fixes();
  std::vector<double> d2ess;
  if (shortTask) {
    d2ess.assign(fixes.size(), -16384.0);
    // task is non-null only when the cast in FlightTask succeeded, so this reference cast finds
    // the same TDeclaredTask.
    auto& declared = dynamic_cast<TDeclaredTask&>(flight.DeclaredTask());
    task->GetLeadingCoefficient(&flight, d2ess, -16384.0, declared.Context().Task);
  }
  QString text = QStringLiteral("idx,time,lon,lat,dot") + (shortTask ? QStringLiteral(",d2ess") : QString()) +
                 QStringLiteral("\r\n");
  // Fix positions are in radians; the table writes degrees, longitude before latitude, with CRLF
  // line ends.
  constexpr double kDeg = 180.0 / std::numbers::pi;
  for (size_t i = 0; i < fixes.size(); ++i) {
    const TFix& f = fixes[i];
    text += QString::number(i) + u',' + HhNnSs(f.tsec) + u',' + Shortest(f.lo * kDeg) + u',' + Shortest(f.la * kDeg) +
            u',' + Shortest(f.dot);
    if (shortTask) text += u',' + Shortest(d2ess[i]);
    text += QStringLiteral("\r\n");
  }
  SaveText(text.toUtf8(), fileName);
}
