/*
 * Reads and writes GPX 1.0 for the waypoint container and converts GPX tracks into IGC B records
 * for the flight loader. Writing goes through TGPXStream's Begin, Write and End calls, which must
 * nest as the GPX elements do, with EndGpx closing whatever is still open. Reading walks the XML
 * with QXmlStreamReader: ReadPoint fills a TPoint from one element, carrying over what the
 * previous point had, and ForEachTrackPoint feeds every track point to a callback. TPieces cuts
 * the times of those points into flights; the conversion and the flight list both use it, so a
 * flight index from the list selects the same piece in the conversion.
 */
#include "planning/gpx_stream.h"

#include <QCoreApplication>
#include <QXmlStreamReader>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "core/app_error.h"
#include "core/coordinates.h"
#include "core/log_writer.h"
#include "core/units.h"
#include "flights/flight_loader.h"
#include "planning/route.h"
#include "planning/wp_file_hooks.h"
#include "planning/wp_file_io.h"

namespace {

QString Tr(const char* text) { return QCoreApplication::translate("TGPXStream", text); }

constexpr double Deg = std::numbers::pi / 180;

// A quoted attribute value in degrees with five decimals: 0.8 rad gives "45.83662".
QString Coord(double rad) { return QLatin1Char('"') + QString::asprintf("%.5f", rad / Deg) + QLatin1Char('"'); }

QString Shortest(double v) {
  char buf[40];
  const auto r = std::to_chars(buf, buf + sizeof buf, std::isfinite(v) ? v : 0.0);
  return QString::fromLatin1(buf, r.ptr - buf);
}

// Surrounding blanks are ignored; text that is not a number, or is infinite or NaN, raises
// EConvertError.
double Number(QStringView text) {
  double v = 0;
  if (!TryTextToFloat(text.trimmed(), v) || !std::isfinite(v))
    throw EConvertError(Tr("'%1' is not a valid floating point value").arg(text.toString()));
  return v;
}

int TwoDigits(const QString& text, qsizetype at) {
  // QChar::isDigit also accepts non-ASCII digits, which the unicode() checks reject; at -1 stands
  // for a missing separator and fails as well.
  if (at < 0 || at + 2 > text.size() || !text[at].isDigit() || !text[at + 1].isDigit() ||
      text[at].unicode() > '9' || text[at + 1].unicode() > '9')
    throw EConvertError(Tr("'%1' is not a valid time").arg(text));
  return (text[at].unicode() - '0') * 10 + (text[at + 1].unicode() - '0');
}

// One point element: position, elevation, time and texts.
struct TPoint {
  double lat = 0, lon = 0, ele = 0;  // rad, rad, m
  int h = 0, m = 0, s = 0;
  QString name, desc, sym;
  bool hasEle = false, hasTime = false;
};

// Hours follow the first 'T', minutes the first ':', and seconds start four characters after that
// colon: "…T12:34:56Z" gives 12, 34 and 56, while the date, fractions and zone are not read.
void ReadTime(const QString& text, TPoint& p) {
  const qsizetype t = text.indexOf(u'T');
  const qsizetype c = text.indexOf(u':');
  p.h = TwoDigits(text, t < 0 ? -1 : t + 1);
  p.m = TwoDigits(text, c < 0 ? -1 : c + 1);
  p.s = TwoDigits(text, c < 0 ? -1 : c + 4);
  p.hasTime = true;
}

enum class TRead { Waypoint, Track, TimeOnly };

// Reads the element the reader stands on; `prev` gives what is missing.
TPoint ReadPoint(QXmlStreamReader& x, const TPoint& prev, TRead what) {
  const bool timeOnly = what == TRead::TimeOnly;
  // Starting from the previous point keeps its position, elevation and time where this element
  // lacks them; texts and hasTime are reset so the caller sees whether this element had its own
  // time.
  TPoint p = prev;
  p.name.clear();
  p.desc.clear();
  p.sym.clear();
  p.hasTime = false;
  if (!timeOnly) {
    const QXmlStreamAttributes a = x.attributes();
    if (a.hasAttribute(QLatin1String("lat"))) p.lat = Number(a.value(QLatin1String("lat"))) * Deg;
    if (a.hasAttribute(QLatin1String("lon"))) p.lon = Number(a.value(QLatin1String("lon"))) * Deg;
  }
  while (x.readNextStartElement()) {
    const QStringView n = x.name();
    if (n == QLatin1String("time") && what != TRead::Waypoint) {
      ReadTime(x.readElementText(), p);
    } else if (timeOnly) {
      x.skipCurrentElement();
    } else if (n == QLatin1String("ele")) {
      p.ele = Number(x.readElementText());
      p.hasEle = true;
    } else if (n == QLatin1String("name")) {
      p.name = x.readElementText();
    } else if (n == QLatin1String("desc")) {
      p.desc = x.readElementText();
    } else if (n == QLatin1String("sym")) {
      p.sym = x.readElementText();
    } else {
      x.skipCurrentElement();
    }
  }
  return p;
}

std::unique_ptr<TWp> MakeWp(const TPoint& p) {
  auto wp = std::make_unique<TWp>();
  wp->Name = p.name;
  wp->Description = p.desc;
  wp->Lat = p.lat;
  wp->Lon = p.lon;
  // Elevation is 0 without an ele element.
  wp->Elev = p.hasEle ? p.ele : 0;
  // An unknown or empty symbol gives wsWaypoint.
  wp->Style = static_cast<uint8_t>(GpxStyleOfSymbol(p.sym));
  return wp;
}

// The cutting of a track into flights, shared by the conversion and the list.
class TPieces {
 public:
  // Returns the piece the point belongs to.
  int Add(int tsec) {
    // A new piece begins when the time jumps more than 180 s ahead or goes back; the gap test
    // needs a previous time of at least 1 s.
    const bool split = (FPrev >= 1 && tsec - FPrev > 180) || tsec < FPrev;
    ++FCounter;
    if (split) {
      // FCounter counts the points since the last split, this one included, so a one-point piece
      // is never closed and the next point restarts the same index. Times 100, 200, 500 close
      // piece 0 as 100 to 200 and open piece 1 at 500; a next time of 1000 restarts piece 1 there.
      if (FCounter >= 2) {
        if (OnPieceEnd) OnPieceEnd(FPiece, FStart, FPrev);
        ++FPiece;
      }
      FCounter = 0;
      FStart = tsec;
    }
    if (!FHasStart) {
      FHasStart = true;
      FStart = tsec;
    }
    FPrev = tsec;
    return FPiece;
  }
  void Finish() {
    if (FHasStart && OnPieceEnd) OnPieceEnd(FPiece, FStart, FPrev);
  }
  int Pieces() const noexcept { return FPiece + (FHasStart ? 1 : 0); }

  std::function<void(int piece, int startSec, int endSec)> OnPieceEnd;

 private:
  int FPrev = 0;
  int FCounter = 0;
  int FPiece = 0;
  int FStart = 0;
  bool FHasStart = false;
};

// Calls point(p) for every track point of the file in order.
template <class F>
bool ForEachTrackPoint(const QByteArray& bytes, bool timeOnly, F point) {
  QXmlStreamReader x(bytes);
  // The first start element is taken as the root whatever its name; without one, nothing is read
  // and false is returned.
  if (!x.readNextStartElement()) return false;
  TPoint prev;
  while (x.readNextStartElement()) {
    if (x.name() != QLatin1String("trk")) {
      x.skipCurrentElement();
      continue;
    }
    while (x.readNextStartElement()) {
      if (x.name() != QLatin1String("trkseg")) {
        x.skipCurrentElement();
        continue;
      }
      while (x.readNextStartElement()) {
        if (x.name() != QLatin1String("trkpt")) {
          x.skipCurrentElement();
          continue;
        }
        TPoint p = ReadPoint(x, prev, timeOnly ? TRead::TimeOnly : TRead::Track);
        if (!p.hasTime) {
          p.h = prev.h;
          p.m = prev.m;
          p.s = prev.s;
        }
        point(p);
        prev = p;
      }
    }
  }
  // Points before an XML error have already been passed on, so callers collect into their own
  // buffers and use them only on true; a bad number or time throws EConvertError out of ReadPoint.
  return !x.hasError();
}

// "DDMMmmmN" / "DDDMMmmmE": degrees and thousandths of a minute, rounded (ties to even).
void IgcCoord(char* out, double rad, int degDigits, char pos, char neg) {
  // Thousandths of a minute, rounded: 0.8 rad is 45.83662 degrees, or 2750197, written "4550197N";
  // values from 1e9 up or not finite become 0.
  const double v = std::nearbyint(std::fabs(rad / Deg) * 60000);
  const long long t = std::isfinite(v) && v < 1e9 ? static_cast<long long>(v) : 0;
  // The sign only picks the letter; out must hold 16 bytes.
  std::snprintf(out, 16, "%0*lld%05lld%c", degDigits, t / 60000, t % 60000, rad >= 0 ? pos : neg);
}

const char* const kIgcHeader[] = {
    "AGPXUNKNOWN", "HFFXA500", "HFPLTPILOTINCHARGE:UNKNOWN", "HFCM2CREW2:UNKNOWN", "HFGTYGLIDERTYPE:UNKNOWN",
    "HFGIDGLIDERID:UNKNOWN", "HFDTMNNNGPSDATUM:100", "HFRFWFIRMWAREVERSION:UNKNOWN", "HFRHWHARDWAREVERSION:UNKNOWN",
    "HFFTYFRTYPE:UNKNOWN", "HFGPSGPS:GPX to IGC Converter", "HFPRSPRESSALTSENSOR:UNKNOWN",
};

}  // namespace

QString GpxSymbolOfStyle(int style) {
  // Only the low seven bits of the style pick the symbol; any other style becomes "Normal".
  switch (style & 0x7F) {
    case wsAirportSolid: return QStringLiteral("Airport");
    case wsSender: return QStringLiteral("Radio Beacon");
    case wsVor: return QStringLiteral("Vor");
    case wsNdb: return QStringLiteral("Ndb");
    case wsDam: return QStringLiteral("Dam");
    case wsTunnel: return QStringLiteral("Tunnel");
    case wsBridge: return QStringLiteral("Bridge");
    case wsRoadIntersection: return QStringLiteral("Intersection");
    default: return QStringLiteral("Normal");
  }
}

// Exact, case-sensitive matches; three VOR spellings give wsVor, and any other text, "Normal"
// included, gives wsWaypoint.
int GpxStyleOfSymbol(const QString& s) {
  if (s == QLatin1String("Airport")) return wsAirportSolid;
  if (s == QLatin1String("Bridge")) return wsBridge;
  if (s == QLatin1String("Vor") || s == QLatin1String("VOR-DME") || s == QLatin1String("VOR/TACAN")) return wsVor;
  if (s == QLatin1String("Ndb")) return wsNdb;
  if (s == QLatin1String("Dam")) return wsDam;
  if (s == QLatin1String("Intersection")) return wsRoadIntersection;
  if (s == QLatin1String("Radio Beacon")) return wsSender;
  if (s == QLatin1String("Tunnel")) return wsTunnel;
  return wsWaypoint;
}

void TGPXStream::BeginGpx(double maxLatRad, double maxLonRad, double minLatRad, double minLonRad) {
  BeginDoc();
  // The root element is pushed as raw text, and "gpx" goes on Sections so that EndGpx closes it.
  Strings << QStringLiteral("<gpx") << QStringLiteral(" version=\"1.0\"") << QStringLiteral(" creator=\"Volantis 4.0\"")
          << QStringLiteral(" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"")
          << QStringLiteral(" xmlns=\"http://www.topografix.com/GPX/1/0\"")
          << QStringLiteral(" xsi:schemaLocation=\"http://www.topografix.com/GPX/1/0 "
                            "http://www.topografix.com/GPX/1/0/gpx.xsd\">");
  Sections << QStringLiteral("gpx");
  WriteString(QStringLiteral("time"),
              WpFileNowUtc().toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")) + QLatin1Char('Z'), false);
  Strings << QStringLiteral("  <bounds minlat=") + Coord(minLatRad) + QStringLiteral(" minlon=") + Coord(minLonRad) +
                 QStringLiteral(" maxlat=") + Coord(maxLatRad) + QStringLiteral(" maxlon=") + Coord(maxLonRad) +
                 QStringLiteral("/>");
}

void TGPXStream::WriteWaypoint(const QString& name, const QString& desc, const QString& symbol, double elevM,
                               double latRad, double lonRad) {
  BeginSection(QStringLiteral("wpt lat=") + Coord(latRad) + QStringLiteral(" lon=") + Coord(lonRad));
  // The elevation is always written, and the symbol both as sym and as type.
  WriteString(QStringLiteral("ele"), Shortest(elevM), false);
  WriteString(QStringLiteral("name"), name, false);
  WriteString(QStringLiteral("desc"), desc, false);
  WriteString(QStringLiteral("sym"), symbol, false);
  WriteString(QStringLiteral("type"), symbol, false);
  EndSection(false);
}

void TGPXStream::BeginRoute(const QString& name) {
  BeginSection(QStringLiteral("rte"));
  WriteString(QStringLiteral("name"), name, false);
}

void TGPXStream::WriteRoutePoint(const QString& name, double elevM, double latRad, double lonRad) {
  BeginSection(QStringLiteral("rtept lat=") + Coord(latRad) + QStringLiteral(" lon=") + Coord(lonRad));
  WriteString(QStringLiteral("ele"), Shortest(elevM), false);
  WriteString(QStringLiteral("name"), name, false);
  EndSection(false);
}

void TGPXStream::EndRoute() { EndSection(false); }

void TGPXStream::EndGpx() {
  while (!Sections.isEmpty()) EndSection(false);
}

void TGPXStream::Load(const QString& fileName, TDuplicateMode& mode, QStringList* igcLines, int flightIndex,
                      TWpContainer* wps) {
  // Without a target, the file is not even read.
  if (!wps && !igcLines) return;
  LoadData(ReadWpFileBytes(fileName), mode, igcLines, flightIndex, wps);
  // The converted lines are also kept beside the GPX file; failing to write that copy raises
  // EAppError.
  if (igcLines) SaveGpxIgcCopy(fileName, *igcLines);
}

void TGPXStream::LoadData(const QByteArray& bytes, TDuplicateMode& mode, QStringList* igcLines, int flightIndex,
                          TWpContainer* wps) {
  if (igcLines) {
    QStringList records;
    TPieces pieces;
    const bool ok = ForEachTrackPoint(bytes, false, [&](const TPoint& p) {
      // Every point passes through pieces, the skipped ones too, so piece numbers count all
      // flights of the file.
      const int piece = pieces.Add(p.h * 3600 + p.m * 60 + p.s);
      if (flightIndex != -1 && flightIndex != piece) return;
      const double e = std::nearbyint(p.ele);
      // Metres rounded to whole numbers; a size of 9999 or more is written as 0.
      const long long alt = std::fabs(e) < 9999 ? static_cast<long long>(e) : 0;
      char lat[16], lon[16], b[64];
      IgcCoord(lat, p.lat, 2, 'N', 'S');
      IgcCoord(lon, p.lon, 3, 'E', 'W');
      // Pressure and GPS altitude get the same value: 345 m gives "A0034500345", and -12 m,
      // through the four-digit form, gives "A-0012-0012", five characters each.
      const int n = alt >= 0 ? std::snprintf(b, sizeof b, "B%02d%02d%02d%s%sA%5.5lld%5.5lld", p.h, p.m, p.s, lat, lon, alt, alt)
                             : std::snprintf(b, sizeof b, "B%02d%02d%02d%s%sA%4.4lld%4.4lld", p.h, p.m, p.s, lat, lon, alt, alt);
      records << QString::fromLatin1(b, n);
    });
    // On an XML error igcLines stays untouched; header and records are appended together only
    // after the whole track parsed.
    if (!ok) return;  // no XML: nothing read
    for (const char* h : kIgcHeader) igcLines->append(QLatin1String(h));
    igcLines->append(records);
    return;
  }
  if (!wps) return;
  // Everything is gathered first: a file that turns out not to be XML adds nothing.
  struct TRoute {
    QString name = QStringLiteral("Task");
    std::vector<TPoint> points;
  };
  struct TItem {
    bool isRoute = false;
    TPoint point;
    TRoute route;
  };
  std::vector<TItem> items;
  QXmlStreamReader x(bytes);
  if (!x.readNextStartElement()) return;
  while (x.readNextStartElement()) {
    if (x.name() == QLatin1String("wpt")) {
      TItem item;
      item.point = ReadPoint(x, TPoint{}, TRead::Waypoint);
      items.push_back(std::move(item));
    } else if (x.name() == QLatin1String("rte")) {
      TItem item;
      item.isRoute = true;
      while (x.readNextStartElement()) {
        if (x.name() == QLatin1String("name")) {
          item.route.name = x.readElementText();
        } else if (x.name() == QLatin1String("rtept")) {
          TPoint p = ReadPoint(x, TPoint{}, TRead::Waypoint);
          // An unnamed route point takes the route name known at that moment and its 1-based
          // position, so it is "Task 2" before any name element.
          if (p.name.isEmpty())
            p.name = item.route.name + QLatin1Char(' ') + QString::number(item.route.points.size() + 1);
          item.route.points.push_back(std::move(p));
        } else {
          x.skipCurrentElement();
        }
      }
      items.push_back(std::move(item));
    } else {
      x.skipCurrentElement();
    }
  }
  if (x.hasError()) return;
  TRteContainer* rtes = wps->RteContainer();
  for (const TItem& item : items) {
    if (!item.isRoute) {
      wps->AddWp(MakeWp(item.point), mode);
      continue;
    }
    std::vector<TWp*> points;
    for (const TPoint& p : item.route.points) points.push_back(wps->AddWp(MakeWp(p), mode));
    // Without a route container, route points are still added as waypoints, but no route is built.
    if (!rtes) continue;
    // The route holds n + 2 slots; its points fill slots 1 to n, and the first and last slots are
    // not set here.
    auto rte = std::make_unique<TRte>(rtes, static_cast<int>(points.size()) + 2);
    rte->Name = item.route.name;
    for (size_t i = 0; i < points.size(); ++i) rte->PutPts(static_cast<int>(i) + 1, points[i]);
    rtes->Add(std::move(rte));
  }
}

void ConvertGpxToIgc(const QString& fileName, int flightIndex, QStringList& lines) {
  // No container is passed, so only the IGC branch of LoadData runs, and no copy is written here.
  TDuplicateMode mode = dmAddAll;
  TGPXStream::LoadData(ReadWpFileBytes(fileName), mode, &lines, flightIndex, nullptr);
}

void SaveGpxIgcCopy(const QString& gpxFileName, const QStringList& lines) {
  QByteArray bytes;
  // Latin-1 lines ending in CRLF, saved under the full GPX name plus ".igc", as in
  // "track.gpx.igc".
  for (const QString& l : lines) bytes += l.toLatin1() + "\r\n";
  WriteWpFileBytes(gpxFileName + QStringLiteral(".igc"), bytes);
}

std::vector<TListedFlight> ListGpxFlightsData(const QByteArray& bytes) {
  std::vector<TListedFlight> out;
  TPieces pieces;
  // Each closed piece becomes one row, and out.size() at that moment equals the piece index, so a
  // row's index selects the same piece in ConvertGpxToIgc, which cuts the same times.
  pieces.OnPieceEnd = [&](int, int start, int end) {
    const int duration = end - start;
    out.push_back({Tr("Unknown") + QLatin1Char(',') + SecToTimeStr(start, QStringLiteral("hh:nn:ss")) +
                       QLatin1Char(',') + SecToTimeStr(end, QStringLiteral("hh:nn:ss")) + QLatin1Char(',') +
                       SecToTimeStr(duration, QStringLiteral("hh:nn:ss")),
                   static_cast<int>(out.size())});
  };
  bool last = true;
  if (!ForEachTrackPoint(bytes, true, [&](const TPoint& p) {
        (void)pieces.Add(p.h * 3600 + p.m * 60 + p.s);
      }))
    last = false;
  // A failed parse gives an empty list and skips Finish, so no partial list is returned.
  if (!last) return {};
  pieces.Finish();
  return out;
}

std::vector<TListedFlight> ListGpxFlights(const QString& fileName) { return ListGpxFlightsData(ReadWpFileBytes(fileName)); }

void InstallGpxTrackReader() {
  TGpxTrackReader reader;
  reader.List = [](const QString& path) { return ListGpxFlights(path); };
  reader.Convert = [](const QString& path, int track, QStringList& lines) {
    QStringList converted;
    ConvertGpxToIgc(path, track, converted);
    // The copy beside the file is a convenience: a folder that cannot take it
    // (a read-only medium) must not keep the flight from opening.
    try {
      SaveGpxIgcCopy(path, converted);
    } catch (const EAppError& e) {
      WriteLog(QStringLiteral("error.log"), e.Message());
    }
    lines.append(converted);
  };
  SetGpxTrackReader(reader);
}

void TWpContainer::LoadGpx(const QString& fileName, TDuplicateMode& mode) {
  TGPXStream::Load(fileName, mode, nullptr, -1, this);
}

QByteArray TWpContainer::GpxBytes() {
  // Bounds start beyond any radian value, so the first point sets them; with nothing selected they
  // stay at plus or minus 2147483647.
  double maxLat = -2147483647, maxLon = -2147483647, minLat = 2147483647, minLon = 2147483647;
  const auto widen = [&](double lat, double lon) {
    maxLat = std::max(maxLat, lat);
    maxLon = std::max(maxLon, lon);
    minLat = std::min(minLat, lat);
    minLon = std::min(minLon, lon);
  };
  std::vector<const TWp*> wps;
  for (int i = 0; i < Count(); ++i)
    if (GetWp(i)->Selected) {
      wps.push_back(GetWp(i));
      widen(GetWp(i)->Lat, GetWp(i)->Lon);
    }
  std::vector<const TRte*> rtes;
  if (RteContainer())
    for (int i = 0; i < RteContainer()->Count(); ++i)
      if (const TRte* r = RteContainer()->GetRte(i); r->Selected()) {
        rtes.push_back(r);
        // A route widens the bounds by its North/East and South/West corners.
        widen(r->North, r->East);
        widen(r->South, r->West);
      }
  TGPXStream g;
  g.BeginGpx(maxLat, maxLon, minLat, minLon);
  for (const TWp* wp : wps)
    g.WriteWaypoint(GetWpFileName(*wp), wp->Description, GpxSymbolOfStyle(wp->Style), wp->Elev, wp->Lat, wp->Lon);
  for (const TRte* r : rtes) {
    g.BeginRoute(r->Name);
    for (int k = 0; k < r->Count(); ++k)
      if (const TWp* wp = r->GetPts(k)) g.WriteRoutePoint(GetWpFileName(*wp), wp->Elev, wp->Lat, wp->Lon);
    g.EndRoute();
  }
  g.EndGpx();
  return g.ToBytes(QStringConverter::Utf8);
}

void TWpContainer::SaveGpx(const QString& fileName) { WriteWpFileBytes(fileName, GpxBytes()); }
