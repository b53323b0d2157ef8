/*
 * Builds KML text through the TXMLStream section and line writer: a document head in either of two
 * namespace sets, per-colour line styles, the task folder with its points, a wall, a ground line
 * and extruded zone outlines, airspaces extruded between their lower and upper altitudes, and
 * flight tracks as LineString or gx:Track placemarks. Track writing keeps state across calls:
 * FColor, FPiece and FPoints describe the open track placemark, a colour change closes it through
 * EndTrack and opens a new one, and each folder, flight or document end calls EndTrack first so
 * its three sections close before the enclosing one. FStyles is cleared at each document start.
 * SaveKmz zips the finished text with photos and an icon.
 */
#include "planning/kml_stream.h"

#include <QBuffer>
#include <QDate>
#include <QImage>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>

#include "core/image_utils.h"
#include "core/save_file.h"
#include "planning/airspace_container.h"
#include "planning/obs_zone.h"
#include "planning/task.h"
#include "planning/task_point.h"

namespace {

// Radius in metres that Offset divides by to turn a distance along the surface into an angle.
constexpr double kEarthRadiusM = 6370775.0198391363;
constexpr double kPi = std::numbers::pi;

// Reads four bytes from index at as a little-endian 32-bit integer, lowest byte first; at + 3 has
// to lie inside the record. Bytes 0x10, 0x27, 0, 0 give 10000.
int32_t RecordInt(const TRouteDrawRecord& r, size_t at) noexcept {
  return static_cast<int32_t>(static_cast<uint32_t>(r[at]) | (static_cast<uint32_t>(r[at + 1]) << 8) |
                              (static_cast<uint32_t>(r[at + 2]) << 16) | (static_cast<uint32_t>(r[at + 3]) << 24));
}

QString Whole(double v) { return QString::number(std::llround(v)); }

// "yyyy-mm-ddThh:nn:ss.000Z" of a UTC moment in days since 1899-12-30.
QString WhenText(double when) {
  // The whole part is the day number and the rest the time of day. Because floor is used, the
  // fraction stays in [0, 1) for negative values too. For 45000.75 this gives day 45000 and 64800
  // s, so the time is 18:00:00.
  const double day = std::floor(when);
  int64_t secs = std::llround((when - day) * 86400.0);
  QDate date = QDate(1899, 12, 30).addDays(static_cast<qint64>(day));
  // Rounding a fraction just below 1 can give 86400 s. That case becomes midnight of the next day
  // rather than the text 24:00:00.
  if (secs >= 86400) {
    secs -= 86400;
    date = date.addDays(1);
  }
  return date.toString(QStringLiteral("yyyy-MM-dd")) +
         QStringLiteral("T%1:%2:%3.000Z")
             .arg(secs / 3600, 2, 10, QLatin1Char('0'))
             .arg(secs / 60 % 60, 2, 10, QLatin1Char('0'))
             .arg(secs % 60, 2, 10, QLatin1Char('0'));
}

// Flat step of r metres along a bearing (radians, clockwise from north) from lat0/lon0 in radians.
// The east part is divided by cos(lat0) because meridians converge. The result is returned as lon,
// lat floats in radians. With r = 1000 and bearing 0 the latitude grows by 1000 / 6370775, about
// 0.000157 rad.
TLoLaPoint Offset(double lat0, double lon0, double bearing, double r) {
  return {static_cast<float>(lon0 + r * std::sin(bearing) / (kEarthRadiusM * std::cos(lat0))),
          static_cast<float>(lat0 + r * std::cos(bearing) / kEarthRadiusM)};
}

// Always appends 100 points. Since k / 99 reaches 1, both ends start and start + sweep are
// included, so a sweep of 2π gives a first and last point at the same bearing.
void AppendArcPoints(std::vector<TLoLaPoint>& out, double lat0, double lon0, double r, double start, double sweep) {
  for (int k = 0; k < 100; ++k) out.push_back(Offset(lat0, lon0, start + k * sweep / 99, r));
}

}  // namespace

// Colours come from byte offsets 12 and 20 of the record and widths from 40, 44 and 48. A stored
// width below 1 is raised to 1 so that the line still shows.
TKmlLook TKmlLook::From(const TRouteDrawRecord& r) noexcept {
  TKmlLook look;
  look.TaskColor = static_cast<uint32_t>(RecordInt(r, 12));
  look.ZoneColor = static_cast<uint32_t>(RecordInt(r, 20));
  look.RouteWidth = std::max(1, RecordInt(r, 40));
  look.TaskWidth = std::max(1, RecordInt(r, 44));
  look.ZoneWidth = std::max(1, RecordInt(r, 48));
  return look;
}

// KML colours read aabbggrr. From 0x00BBGGRR the bytes are taken in the order blue, green, red,
// and the top byte is ignored; callers put the alpha pair in front. Red 0x0000FF gives "0000ff",
// and with "ff" in front "ff0000ff".
QString TKMLStream::ColorToKmlHex(uint32_t c) {
  static const char* digits = "0123456789abcdef";
  QString s(6, u'0');
  const uint8_t bytes[3] = {static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c)};
  for (int i = 0; i < 3; ++i) {
    s[2 * i] = QLatin1Char(digits[bytes[i] >> 4]);
    s[2 * i + 1] = QLatin1Char(digits[bytes[i] & 15]);
  }
  return s;
}

QString TKMLStream::Coord(double rad) {
  char buf[32];
  // to_chars does not depend on the locale, so the separator is always ".". With fixed format and
  // 5 decimals, 0.5 rad gives "28.64789".
  const auto r = std::to_chars(buf, buf + sizeof buf, rad * 180.0 / kPi, std::chars_format::fixed, 5);
  return QString::fromLatin1(buf, r.ptr - buf);
}

QString TKMLStream::ShortNumber(double v) {
  char buf[32];
  // Without a format, to_chars gives the shortest text that reads back to the same double: 1000
  // becomes "1000" and 1234.5 becomes "1234.5".
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return QString::fromLatin1(buf, r.ptr - buf);
}

// KML wants longitude first. The altitude comes in as text, so callers can pass a constant "0" or
// a height they formatted once.
QString TKMLStream::Tuple(double lon, double lat, const QString& alt) const {
  return Coord(lon) + u',' + Coord(lat) + u',' + alt;
}

// Clears the style set, then writes the root and the Document with the file's name without its
// directory and the description. It adds a screen overlay for the logo and a PhotoIcon style. The
// kml and Document sections stay open for the content that follows.
void TKMLStream::BeginKml22Doc(const QString& fileName, const QString& description) {
  BeginDoc();
  FStyles.clear();
  BeginSection(QStringLiteral("kml xmlns=\"http://earth.google.com/kml/2.2\""));
  BeginSection(QStringLiteral("Document"));
  WriteString(QStringLiteral("name"), QFileInfo(fileName).fileName(), false);
  WriteString(QStringLiteral("description"), description, false);
  BeginSection(QStringLiteral("ScreenOverlay id=\"Volantis\""));
  WriteString(QStringLiteral("name"), QStringLiteral("Volantis"), false);
  WriteInteger(QStringLiteral("visibility"), 1);
  BeginSection(QStringLiteral("Icon"));
  WriteString(QStringLiteral("href"), LogoLink, false);
  EndSection(true);
  // The same fraction attributes go on overlayXY and screenXY, so that point of the image sits on
  // the same point of the screen, near the top left corner.
  const QString at = QStringLiteral(" x=\"0.012\" y=\"0.98\" xunits=\"fraction\" yunits=\"fraction\">");
  Strings << QStringLiteral("      <overlayXY") + at << QStringLiteral("      </overlayXY>")
          << QStringLiteral("      <screenXY") + at << QStringLiteral("      </screenXY>");
  EndSection(true);
  BeginSection(QStringLiteral("Style id=\"PhotoIcon\""));
  BeginSection(QStringLiteral("IconStyle"));
  WriteString(QStringLiteral("scale"), QStringLiteral("1.1"), false);
  BeginSection(QStringLiteral("Icon"));
  // This is the same name that SaveKmz gives the icon inside the archive, so the style finds it in
  // a KMZ.
  WriteString(QStringLiteral("href"), QStringLiteral("photoicon.png"), false);
  EndSection(true);
  EndSection(true);
  EndSection(true);
}

// Declares the gx and atom namespaces, which the gx:MultiTrack and gx:Track elements of
// WriteGxTrack need. It writes no overlay and no photo style, and it leaves the kml and Document
// sections open.
void TKMLStream::BeginOgcKmlDoc(const QString& fileName, const QString& description) {
  BeginDoc();
  FStyles.clear();
  BeginSection(QStringLiteral("kml xmlns=\"http://www.opengis.net/kml/2.2\" xmlns:gx=\"http://www.google.com/kml/ext/2.2\" "
                              "xmlns:atom=\"http://www.w3.org/2005/Atom\""));
  BeginSection(QStringLiteral("Document"));
  WriteInteger(QStringLiteral("open"), 1);
  WriteInteger(QStringLiteral("visibility"), 1);
  WriteString(QStringLiteral("name"), QFileInfo(fileName).fileName(), false);
  WriteString(QStringLiteral("description"), description, false);
}

// With an empty polyColor only a LineStyle is written. With outline false the polygon gets outline
// 0 and fill 1, so it is filled with no border lines.
void TKMLStream::WriteStyle(const QString& id, const QString& lineColor, int width, const QString& polyColor,
                            bool outline) {
  BeginSection(QStringLiteral("Style id=\"") + id + u'"');
  BeginSection(QStringLiteral("LineStyle"));
  WriteString(QStringLiteral("color"), lineColor, false);
  // An airspace whose file gave no line width (-1) keeps the viewer's own.
  if (width >= 0) WriteInteger(QStringLiteral("width"), width);
  EndSection(true);
  if (!polyColor.isEmpty()) {
    BeginSection(QStringLiteral("PolyStyle"));
    WriteString(QStringLiteral("color"), polyColor, false);
    if (!outline) {
      WriteInteger(QStringLiteral("outline"), 0);
      WriteInteger(QStringLiteral("fill"), 1);
    }
    EndSection(true);
  }
  EndSection(true);
}

void TKMLStream::AddLineStyle(uint32_t color) {
  // Linear search over the colours already written in this document. The style id is "ff" plus
  // bbggrr, which is exactly the styleUrl that OpenLinePlacemark builds for that colour.
  if (std::find(FStyles.begin(), FStyles.end(), color) != FStyles.end()) return;
  FStyles.push_back(color);
  const QString c = QStringLiteral("ff") + ColorToKmlHex(color);
  WriteStyle(c, c, FLook.RouteWidth, QString(), true);
}

// A fully transparent line style whose id matches the "#00000000" style that WriteGxTrack gives
// the first track.
void TKMLStream::AddEmptyLineStyle() {
  BeginSection(QStringLiteral("Style id=\"00000000\""));
  BeginSection(QStringLiteral("LineStyle"));
  WriteString(QStringLiteral("color"), QStringLiteral("00000000"), false);
  EndSection(true);
  EndSection(true);
}

std::vector<TLoLaPoint> TKMLStream::ZoneOutline(double lat0, double lon0, const TObsZone& z) {
  std::vector<TLoLaPoint> out;
  // The zone opens away from the a12 direction: t0 = a12 + π, pulled back by one turn when a12 >
  // π.
  double t0 = z.a12 + kPi;
  if (t0 > 2 * kPi) t0 -= 2 * kPi;
  // A line zone has only its two ends, at r1 on either side at right angles to t0.
  if (z.LineOnly) {
    out.push_back(Offset(lat0, lon0, t0 + kPi / 2, z.r1));
    out.push_back(Offset(lat0, lon0, t0 - kPi / 2, z.r1));
  } else if (z.r2 == 0 || std::fabs(z.a2 - z.a1) < 0.05) {
    // Arc of half-angle a1 centred on t0. For a1 = π/4 and a12 = 0, t0 = π and the arc runs from
    // 3π/4 to 5π/4.
    AppendArcPoints(out, lat0, lon0, z.r1, t0 - z.a1, 2 * z.a1);
    // Unless a1 is a full half-turn (a cylinder), the wedge is closed through the arc's end, the
    // centre and its start.
    if (std::fabs(z.a1 - kPi) > 0.001) {
      out.push_back(Offset(lat0, lon0, t0 + z.a1, z.r1));
      out.push_back({static_cast<float>(lon0), static_cast<float>(lat0)});
      out.push_back(Offset(lat0, lon0, t0 - z.a1, z.r1));
    }
  } else {
    // The r2 arc spans the larger of the two half-angles.
    const double m = std::max(z.a1, z.a2);
    AppendArcPoints(out, lat0, lon0, z.r1, t0 - z.a1, 2 * z.a1);
    AppendArcPoints(out, lat0, lon0, z.r2, t0 - m, 2 * m);
    // Goes back along the r1 arc when a2 is neither zero nor a half-turn.
    if (z.a2 > 0 && std::fabs(z.a2 - kPi) > 0.001) AppendArcPoints(out, lat0, lon0, z.r1, t0 - z.a1, 2 * z.a1);
  }
  return out;
}

void TKMLStream::WriteTask(const TTask& task, double wallHeightM) {
  // An empty task writes nothing, not even the Task folder.
  if (task.Count() == 0) return;
  // Rounded wall height shared by the wall's coordinates and the tops of the zone outlines.
  const QString h = Whole(wallHeightM);
  BeginSection(QStringLiteral("Folder id=\"Task\""));
  WriteString(QStringLiteral("name"), QStringLiteral("Task"), false);
  WriteInteger(QStringLiteral("visibility"), 1);
  WriteInteger(QStringLiteral("open"), 0);

  BeginSection(QStringLiteral("Folder id=\"TaskPoints\""));
  WriteString(QStringLiteral("name"), QStringLiteral("Points"), false);
  WriteInteger(QStringLiteral("open"), 0);
  for (int i = 0; i < task.Count(); ++i) {
    const TTaskPoint& p = *task.Point(i);
    BeginSection(QStringLiteral("Placemark"));
    WriteString(QStringLiteral("name"), p.Name, false);
    BeginSection(QStringLiteral("Point"));
    WriteString(QStringLiteral("coordinates"), QStringLiteral("            ") + Tuple(p.Lon, p.Lat, QStringLiteral("0")),
                false);
    EndSection(true);
    EndSection(true);
  }
  EndSection(true);

  BeginSection(QStringLiteral("Folder id=\"TaskSpaceFolder\""));
  WriteString(QStringLiteral("name"), QStringLiteral("Space"), false);
  WriteInteger(QStringLiteral("open"), 0);
  // Alpha 7f for the task line and 2f for its fill. The zone style uses 7f for both and no
  // outline, so its faces are filled.
  const QString task7f = QStringLiteral("7f") + ColorToKmlHex(FLook.TaskColor);
  WriteStyle(QStringLiteral("TaskSpace"), task7f, FLook.TaskWidth, QStringLiteral("2f") + ColorToKmlHex(FLook.TaskColor),
             true);
  const QString zone7f = QStringLiteral("7f") + ColorToKmlHex(FLook.ZoneColor);
  WriteStyle(QStringLiteral("OzSpace"), zone7f, FLook.ZoneWidth, zone7f, false);
  // Two placemarks over the same route: a wall extruded from its absolute height to the ground,
  // and a line clamped to the ground and tessellated so it follows the terrain.
  for (int wall = 0; wall < 2; ++wall) {
    BeginSection(QStringLiteral("Placemark"));
    WriteString(QStringLiteral("name"), wall == 0 ? QStringLiteral("Wall") : QStringLiteral("Ground Line"), false);
    WriteString(QStringLiteral("styleUrl"), QStringLiteral("#TaskSpace"), false);
    BeginSection(QStringLiteral("LineString"));
    if (wall == 0) {
      WriteInteger(QStringLiteral("extrude"), 1);
      WriteString(QStringLiteral("altitudeMode"), QStringLiteral("absolute"), false);
    } else {
      WriteString(QStringLiteral("altitudeMode"), QStringLiteral("clampToGround"), false);
      WriteInteger(QStringLiteral("tessellate"), 1);
    }
    BeginSection(QStringLiteral("coordinates"));
    // Runs Count() + 1 times, and the modulo sends the last pass back to point 0, closing the
    // route. Three points give 0, 1, 2, 0.
    for (int i = 0; i <= task.Count(); ++i) {
      const TTaskPoint& p = *task.Point(i % task.Count());
      Raw(Tuple(p.Lon, p.Lat, h));
    }
    EndSection(true);
    EndSection(true);
    EndSection(true);
  }
  EndSection(true);

  BeginSection(QStringLiteral("Folder id=\"TaskOZFolder\""));
  WriteString(QStringLiteral("name"), QStringLiteral("Observation Zones"), false);
  WriteInteger(QStringLiteral("open"), 0);
  for (int i = 0; i < task.Count(); ++i) {
    const TTaskPoint& p = *task.Point(i);
    // ZoneOutline takes latitude first. The point's coordinates go in as the radians that Tuple
    // converts.
    const std::vector<TLoLaPoint> outline = ZoneOutline(p.Lat, p.Lon, p.Zone);
    BeginSection(QStringLiteral("Placemark"));
    WriteString(QStringLiteral("name"), QStringLiteral("Zone") + QString::number(i + 1), false);
    WriteString(QStringLiteral("styleUrl"), QStringLiteral("#OzSpace"), false);
    // Each zone is a ring at wall height plus one vertical quad per outline edge, from wall height
    // down to 0. Edge k joins point k to point k + 1, and the last point joins the first.
    BeginSection(QStringLiteral("MultiGeometry"));
    BeginSection(QStringLiteral("LinearRing"));
    WriteString(QStringLiteral("altitudeMode"), QStringLiteral("absolute"), false);
    BeginSection(QStringLiteral("coordinates"));
    for (const TLoLaPoint& q : outline) Raw(Tuple(q.lo, q.la, h));
    EndSection(true);
    EndSection(true);
    const size_t n = outline.size();
    for (size_t k = 0; k < n; ++k) {
      const TLoLaPoint& a = outline[k];
      const TLoLaPoint& b = outline[(k + 1) % n];
      BeginSection(QStringLiteral("Polygon"));
      WriteString(QStringLiteral("altitudeMode"), QStringLiteral("absolute"), false);
      BeginSection(QStringLiteral("outerBoundaryIs"));
      BeginSection(QStringLiteral("LinearRing"));
      BeginSection(QStringLiteral("coordinates"));
      Raw(Tuple(a.lo, a.la, h));
      Raw(Tuple(b.lo, b.la, h));
      Raw(Tuple(b.lo, b.la, QStringLiteral("0")));
      Raw(Tuple(a.lo, a.la, QStringLiteral("0")));
      // Closes coordinates, LinearRing, outerBoundaryIs and Polygon, the four sections opened for
      // this quad.
      for (int e = 0; e < 4; ++e) EndSection(true);
    }
    EndSection(true);
    EndSection(true);
  }
  // Closes the zone folder and then the Task folder opened at the start.
  EndSection(true);
  EndSection(true);
}

// A null container leaves the Airspace folder empty. The bounds are in radians and become a float
// rectangle for the intersection test.
void TKMLStream::WriteAirspaces(const TAirspaceContainer* airspaces, double maxLat, double maxLon, double minLat,
                                double minLon) {
  BeginSection(QStringLiteral("Folder id=\"AirspacesFolder\""));
  WriteString(QStringLiteral("name"), QStringLiteral("Airspace"), false);
  WriteInteger(QStringLiteral("open"), 0);
  if (airspaces) {
    const TLoLaRect box = LoLaRect(static_cast<float>(minLon), static_cast<float>(maxLat), static_cast<float>(maxLon),
                                   static_cast<float>(minLat));
    const uint32_t kinds = airspaces->Styles.ShownKinds();
    const double hideAbove = airspaces->Styles.HideAbove();
    // Walks from the last item to the first. Style ids use i + 1, so each item written gets its
    // own style.
    for (int i = airspaces->Count() - 1; i >= 0; --i) {
      const TAirspaceItem& item = *airspaces->Item(i);
      // Skips items with no points, items outside the box and items whose kind is not in the shown
      // set.
      if (item.Points.empty() || !item.IntersectsRect(box) || !item.IsInFilter(kinds)) continue;
      const TAirspaceStyleEntry s = airspaces->Styles.Entry(AirspaceStyleIndex(item.AsType, item.AsClass));
      const QString id = QStringLiteral("ASS") + QString::number(i + 1);
      // Alpha 5f for both line and fill. The item's own line width is passed, and -1 leaves the
      // viewer's default.
      const QString color = QStringLiteral("5f") + ColorToKmlHex(s.Color);
      WriteStyle(id, color, item.LineWidth, color, true);
      BeginSection(QStringLiteral("Placemark"));
      WriteString(QStringLiteral("name"), item.Name, false);
      WriteString(QStringLiteral("styleUrl"), u'#' + id, false);
      // Hidden items are still written, only invisible: visible means active with a lower bound
      // below the hide-above altitude.
      WriteInteger(QStringLiteral("visibility"), item.Active && item.Lower < hideAbove ? 1 : 0);
      BeginSection(QStringLiteral("MultiGeometry"));
      const QString up = Whole(item.Upper), low = Whole(item.Lower);
      // Writes one absolute-altitude polygon whose coordinates come from the caller, then closes
      // the four sections it opened.
      const auto polygon = [this](const auto& writePoints) {
        BeginSection(QStringLiteral("Polygon"));
        WriteString(QStringLiteral("altitudeMode"), QStringLiteral("absolute"), false);
        BeginSection(QStringLiteral("outerBoundaryIs"));
        BeginSection(QStringLiteral("LinearRing"));
        BeginSection(QStringLiteral("coordinates"));
        writePoints();
        for (int e = 0; e < 4; ++e) EndSection(true);
      };
      // Filled styles get a top face at the upper and a bottom face at the lower altitude. Every
      // item gets side walls, one quad per edge, wrapping from the last point to the first.
      if (s.Fill)
        for (const QString& alt : {up, low})
          polygon([&] {
            for (const TLoLaPoint& p : item.Points) Raw(Tuple(p.lo, p.la, alt));
          });
      const size_t n = item.Points.size();
      for (size_t k = 0; k < n; ++k) {
        const TLoLaPoint& a = item.Points[k];
        const TLoLaPoint& b = item.Points[(k + 1) % n];
        polygon([&] {
          Raw(Tuple(a.lo, a.la, up));
          Raw(Tuple(b.lo, b.la, up));
          Raw(Tuple(b.lo, b.la, low));
          Raw(Tuple(a.lo, a.la, low));
        });
      }
      EndSection(true);
      EndSection(true);
    }
  }
  EndSection(true);
}

void TKMLStream::BeginFlightsFolder() {
  BeginFlightsFolderPlain();
  WriteInteger(QStringLiteral("open"), 0);
}

void TKMLStream::BeginFlightsFolderPlain() {
  BeginSection(QStringLiteral("Folder id=\"Flights\""));
  WriteString(QStringLiteral("name"), QStringLiteral("Flight"), false);
}

// EndTrack first, so a new folder never opens inside an open track placemark. FVisible is
// remembered for the line placemarks written into this folder.
void TKMLStream::BeginFolder(const QString& name, bool visible) {
  EndTrack();
  FVisible = visible;
  BeginSection(QStringLiteral("Folder id=\"") + StringToXML(name) + u'"');
  WriteString(QStringLiteral("name"), name, false);
  WriteInteger(QStringLiteral("visibility"), visible ? 1 : 0);
}

// Opens three sections, Placemark, LineString and coordinates, which EndTrack closes. The styleUrl
// is the id AddLineStyle writes for the same colour.
void TKMLStream::OpenLinePlacemark(const QString& name, uint32_t color) {
  BeginSection(QStringLiteral("Placemark"));
  WriteString(QStringLiteral("name"), name, false);
  WriteString(QStringLiteral("styleUrl"), QStringLiteral("#ff") + ColorToKmlHex(color), false);
  WriteInteger(QStringLiteral("visibility"), FVisible ? 1 : 0);
  BeginSection(QStringLiteral("LineString"));
  WriteString(QStringLiteral("altitudeMode"), QStringLiteral("absolute"), false);
  BeginSection(QStringLiteral("coordinates"));
  FPiece = TPiece::Line;
}

void TKMLStream::WriteTrackLine(const TKmlFix& cur, const TKmlFix& prev, bool playback, uint32_t color) {
  const QString c = ColorToKmlHex(color);
  // With no open placemark, one is opened, named "Playback" or after the fix's second of the day,
  // and only cur is written; prev is not.
  if (FColor.isEmpty()) {
    OpenLinePlacemark(playback ? QStringLiteral("Playback") : QString::number(cur.tsec), color);
  } else if (c != FColor) {
    EndTrack();
    OpenLinePlacemark(QString::number(cur.tsec), color);
    Raw(Tuple(prev.lon, prev.lat, ShortNumber(prev.alt)));
  }
  Raw(Tuple(cur.lon, cur.lat, ShortNumber(cur.alt)));
  FColor = c;
}

// Opens three sections, Placemark, gx:MultiTrack and gx:Track, the same count that EndTrack
// closes. cur only supplies the name.
void TKMLStream::OpenGxPlacemark(const QString& id, const QString& style, const TKmlFix& cur) {
  BeginSection(QStringLiteral("Placemark id=\"") + id + u'"');
  WriteString(QStringLiteral("name"), QString::number(cur.tsec), false);
  WriteInteger(QStringLiteral("visibility"), 1);
  WriteString(QStringLiteral("styleUrl"), style, false);
  BeginSection(QStringLiteral("gx:MultiTrack"));
  WriteInteger(QStringLiteral("gx:interpolate"), 1);
  BeginSection(QStringLiteral("gx:Track"));
  WriteString(QStringLiteral("altitudeMode"), QStringLiteral("absolute"), false);
  FPiece = TPiece::Gx;
}

void TKMLStream::GxPoint(const TKmlFix& f) {
  WriteString(QStringLiteral("when"), WhenText(f.when), false);
  // gx:coord separates longitude, latitude and altitude with spaces, not commas.
  WriteString(QStringLiteral("gx:coord"), Coord(f.lon) + u' ' + Coord(f.lat) + u' ' + ShortNumber(f.alt), false);
}

void TKMLStream::WriteGxTrack(uint32_t color, bool firstTrack, const TKmlFix& cur, const TKmlFix& prev) {
  // The first track uses the transparent style of AddEmptyLineStyle and the id "track0".
  const QString c = firstTrack ? QStringLiteral("00000000") : ColorToKmlHex(color);
  const QString style = firstTrack ? QStringLiteral("#00000000") : QStringLiteral("#ff") + c;
  if (FColor.isEmpty()) {
    OpenGxPlacemark(firstTrack ? QStringLiteral("track0") : QString::number(cur.tsec), style, cur);
    GxPoint(prev);
    GxPoint(cur);
  } else if (c != FColor && FPoints > 9) {
    EndTrack();
    OpenGxPlacemark(QString::number(cur.tsec), style, cur);
    GxPoint(prev);
    GxPoint(cur);
  } else {
    GxPoint(cur);
  }
  FColor = c;
  ++FPoints;
}

// The colour and the count are reset even when nothing is open, so the next track call opens a
// fresh placemark.
void TKMLStream::EndTrack() {
  if (FPiece != TPiece::None) {
    for (int e = 0; e < 3; ++e) EndSection(false);
    FPiece = TPiece::None;
  }
  FColor.clear();
  FPoints = 0;
}

void TKMLStream::EndFlight() {
  EndTrack();
  EndSection(true);
}

void TKMLStream::EndFolder() {
  EndTrack();
  EndSection(true);
}

// The open track sections close before the document ends.
void TKMLStream::EndKmlDoc() {
  EndTrack();
  EndDoc();
}

bool TKMLStream::SaveKmz(const QString& archivePath, const QStringList& photos, const QImage& photoIcon,
                         QString* error) const {
  // Exceptions from building or writing the archive turn into false, with their text as the error.
  try {
    TZipEntryList entries;
    // The text entry comes first. completeBaseName drops only the last suffix, so "a.b.kmz" gives
    // "a.b.kml".
    entries.push_back({QFileInfo(archivePath).completeBaseName() + QStringLiteral(".kml"), ToBytes()});
    for (const QString& photo : photos)
      if (!AddFileToZipList(photo, &entries)) {
        if (error) *error = QStringLiteral("Cannot read ") + photo;
        return false;
      }
    // The placemark style of the photos refers to the icon by this name.
    if (!photos.isEmpty() && !photoIcon.isNull()) {
      QByteArray png;
      QBuffer buffer(&png);
      buffer.open(QIODevice::WriteOnly);
      if (!photoIcon.save(&buffer, "PNG")) {
        if (error) *error = QStringLiteral("Cannot store the photo icon");
        return false;
      }
      entries.push_back({QStringLiteral("photoicon.png"), png});
    }
    const QByteArray zip = ZipListToStream(entries);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so any failure
    // leaves an existing file as it was.
    QSaveFile file(archivePath);
    if (!file.open(QIODevice::WriteOnly) || file.write(zip) != zip.size() || !CommitWhole(file)) {
      if (error) *error = file.errorString();
      return false;
    }
    return true;
  } catch (const std::exception& e) {
    if (error) *error = QString::fromUtf8(e.what());
    return false;
  }
}
