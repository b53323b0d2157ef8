/*
 * Models the observation zone of a task point: outer radius r1, radius r2, half-angles a1 and a2
 * in radians, the direction a12, a style and flags. Functions fill a zone (Reset, CopyScheme from
 * per-role arrays, CopyZone, LoadFromString of "Key=value" text) and compare it. CreatePoints
 * caches a geographic outline in OzPts, which DrawGeo draws on a map, while Draw paints a
 * schematic picture from the same parameters. The zone is written out as zone text, IGC lines and
 * XML, and as readable descriptions. Angles are stored in radians and shown in degrees; lengths
 * are in metres.
 */
#include "planning/obs_zone.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QPen>
#include <cmath>
#include <limits>
#include <numbers>

#include "core/app_error.h"
#include "core/coordinates.h"
#include "core/log_writer.h"
#include "core/rounding.h"
#include "core/units.h"
#include "core/xml_writer.h"
#include "planning/planning_text.h"

namespace {

constexpr double Pi = std::numbers::pi;
constexpr double RadDeg = 180.0 / Pi;

QString Tr(const char* text) { return QCoreApplication::translate("ObsZone", text); }

// Roles index the scheme arrays from 0 to 2. Any other role is refused.
bool ValidRole(int zi) noexcept { return zi >= 0 && zi < 3; }

// A length text of the zone reader in whole metres; false when it does not parse.
bool ReadRadius(const QString& value, int32_t& metres) noexcept {
  // The NaN default tells unparsable text apart, and NoValue is refused too. The value is rounded
  // to whole metres and refused outside 32-bit range. On any refusal the target keeps its value.
  const double v = StrToDistanceDef(value, 1, std::numeric_limits<double>::quiet_NaN());
  if (!std::isfinite(v) || v == NoValue) return false;
  const int64_t r = RoundToInt64(v);
  if (r < std::numeric_limits<int32_t>::min() || r > std::numeric_limits<int32_t>::max()) return false;
  metres = static_cast<int32_t>(r);
  return true;
}

// Degree text to radians: "45" gives about 0.7854. Text that does not parse leaves rad unchanged.
bool ReadDegrees(const QString& value, double& rad) noexcept {
  double v = 0;
  if (!TryTextToFloat(value, v)) return false;
  rad = v / RadDeg;
  return true;
}

// An assigned-area point's coordinate in the IGC form; one that does not
// read keeps the old value and leaves a line in the error log.
void ReadAatCoordinate(const QString& value, double (*read)(const QString&), double& rad) noexcept {
  // The reader throws on bad text, and catching it here lets the rest of the zone text load.
  try {
    rad = read(value);
  } catch (const EAppError& e) {
    WriteLog(QStringLiteral("error.log"),
             QStringLiteral("Zone text: AAT coordinate \"%1\" kept: %2").arg(value, e.Message()));
  } catch (const std::exception& e) {
    WriteLog(QStringLiteral("error.log"),
             QStringLiteral("Zone text: AAT coordinate \"%1\" kept: %2").arg(value, QString::fromLocal8Bit(e.what())));
  }
}

// The low byte of an integer text; false when it is no 32-bit integer.
bool ReadByte(const QString& value, uint8_t& b) noexcept {
  int64_t v = 0;
  if (!TryTextToInt(value, v) || v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
    return false;
  // Only the low 8 bits are kept: 258 becomes 2 and -1 becomes 255.
  b = static_cast<uint8_t>(v & 0xFF);
  return true;
}

QString Degrees(double rad) { return FormatOneDecimal(rad * RadDeg); }

// Whole degrees with a degree sign: 44.6 gives "45°".
QString WholeDegrees(double deg) { return FormatValue(QStringLiteral("%.0f"), deg) + QStringLiteral("°"); }

// A radius as a distance from 2 distance units on, below as an altitude.
QString RadiusText(double metres, const TUnitSettings& u) {
  // UnitVal.d turns metres into the distance unit. With a factor of 0.001, 1500 m gives 1.5, which
  // is below 2, so the radius is shown as an altitude.
  if (metres * u.UnitVal.d >= 2) return FormatDistance(QStringLiteral("%.1f"), true, static_cast<float>(metres), u);
  return FormatAltitude(QStringLiteral("%.0f"), true, false, static_cast<float>(metres), u);
}

// Pixel of a schematic picture at angle phi (radians, clockwise from north).
QPointF Polar(int x, int y, double phi, double r) { return {x + std::sin(phi) * r, y - std::cos(phi) * r}; }

// Arc of radius r around (x, y) from angle phi1 clockwise to phi2.
void DrawArc(QPainter& p, int x, int y, double r, double phi1, double phi2) {
  if (r <= 0) return;
  const QRectF box(x - r, y - r, 2 * r, 2 * r);
  // Qt measures arcs in 1/16 degree, counter-clockwise from three o'clock, so 90 minus the compass
  // angle converts the start and a negative span runs clockwise. phi1 = 0 and phi2 = π/2 give
  // start 1440 and span -1440: top to right.
  const int start = static_cast<int>(std::lround((90 - phi1 * RadDeg) * 16));
  const int span = static_cast<int>(std::lround(-(phi2 - phi1) * RadDeg * 16));
  p.drawArc(box, start, span);
}

}  // namespace

void TObsZone::Reset() noexcept {
  Style = ozUnknown;
  SpeedStyle = ssUnknown;
  // The default is a cylinder (a1 = π is a full half-turn) of radius 10 m.
  r1 = 10;
  r2 = 0;
  a1 = Pi;
  a2 = 0;
  MaxAlt = 0;
  MovePnt = false;
  LineOnly = false;
  ReduceDist = false;
  IsAAT = false;
  AATLat = NoValue;
  AATLon = NoValue;
  OzPts.clear();
  OzPtsLen = 0;
  A12Explicit = false;
}

// An invalid role changes nothing. Otherwise the role's settings are copied and the AAT position
// and the explicit-A12 flag are cleared. SpeedStyle and the cached outline stay as they were.
void TObsZone::CopyScheme(int zi, const TObsZoneScheme& scheme) noexcept {
  if (!ValidRole(zi)) return;
  a12 = scheme.a12[zi];
  a1 = scheme.a1[zi];
  a2 = scheme.a2[zi];
  r1 = scheme.r1[zi];
  r2 = scheme.r2[zi];
  Style = scheme.style[zi];
  LineOnly = scheme.LineOnly[zi] != 0;
  MovePnt = scheme.MovePnt[zi] != 0;
  MaxAlt = scheme.MaxAlt[zi];
  ReduceDist = scheme.ReduceDist[zi] != 0;
  IsAAT = false;
  AATLat = NoValue;
  AATLon = NoValue;
  A12Explicit = false;
}

// Copies every setting but not the cached outline (OzPts, OzPtsLen).
void TObsZone::CopyZone(const TObsZone& z) noexcept {
  a12 = z.a12;
  a1 = z.a1;
  a2 = z.a2;
  r1 = z.r1;
  r2 = z.r2;
  MaxAlt = z.MaxAlt;
  MovePnt = z.MovePnt;
  LineOnly = z.LineOnly;
  Style = z.Style;
  SpeedStyle = z.SpeedStyle;
  ReduceDist = z.ReduceDist;
  IsAAT = z.IsAAT;
  AATLat = z.AATLat;
  AATLon = z.AATLon;
  A12Explicit = z.A12Explicit;
}

bool TObsZone::IsEqual(const TObsZone* z) const noexcept {
  // A null zone counts as equal. a12 is compared only when this zone has the fixed style, and the
  // cached outline and A12Explicit are never compared.
  if (!z) return true;
  return a1 == z->a1 && a2 == z->a2 && r1 == z->r1 && r2 == z->r2 && MaxAlt == z->MaxAlt && Style == z->Style &&
         SpeedStyle == z->SpeedStyle && LineOnly == z->LineOnly && MovePnt == z->MovePnt && IsAAT == z->IsAAT &&
         AATLat == z->AATLat && AATLon == z->AATLon && ReduceDist == z->ReduceDist &&
         (Style != ozFixed || a12 == z->a12);
}

bool TObsZone::IsEqualScheme(int zi, const TObsZoneScheme& s) const noexcept {
  if (!ValidRole(zi)) return false;
  // A zone matches a scheme only without per-zone extras: no moved point, no line and MaxAlt 0.
  // a12, SpeedStyle and the AAT data are not compared.
  return a1 == s.a1[zi] && a2 == s.a2[zi] && r1 == s.r1[zi] && r2 == s.r2[zi] && Style == s.style[zi] &&
         ReduceDist == (s.ReduceDist[zi] != 0) && !MovePnt && !LineOnly && MaxAlt == 0;
}

// --- Outline ----------------------------------------------------------------------

int TObsZone::ComputeOutline(double lon, double lat, int formula, TOutline& pts) const noexcept {
  int k = 0;
  const auto put = [&](double bearing, double dist) {
    double la2 = lat, lo2 = lon;
    // Each point is the destination at the given bearing and distance from lon/lat, using the
    // chosen formula, stored as lon/lat floats.
    DestinationPoint(lat, lon, dist, bearing, la2, lo2, formula);
    pts[static_cast<size_t>(k++)] = {static_cast<float>(lo2), static_cast<float>(la2)};
  };
  if (LineOnly) {
    // The first and third bearings differ by 2π, so the path goes to one end, to the other and
    // back.
    put(a12 + Pi / 2, r1);
    put(a12 + 3 * Pi / 2, r1);
    put(a12 + 5 * Pi / 2, r1);
    return k;
  }
  // A larger r1 gets more arc points: 1500 m gives 30, 5000 m 60 and 10000 m 90.
  const int n = r1 < 2000 ? 30 : r1 < 7000 ? 60 : 90;
  const double b = a12 - a1 + Pi;
  // With n - 1 steps the last arc point lands exactly on b + 2·a1.
  const double step = 2 * a1 / (n - 1);
  const bool sector = std::fabs(a1 - Pi) > 5e-11;
  // A sector starts and ends at distance r2 on its edge bearings. With r2 = 0 that is the centre.
  if (sector) put(b, r2);
  for (int i = 0; i < n; ++i) put(b + i * step, r1);
  if (sector) put(b + 2 * a1, r2);
  if (r2 > 0) {
    const double step2 = (a2 - a1) / 14;
    for (int i = 0; i < 15; ++i) put(b + 2 * a1 + i * step2, r2);
    // Distance 0 puts the centre itself into the outline.
    if (a2 > 0 && std::fabs(a2 - Pi) > 5e-11) put(0, 0);
    for (int i = 0; i < 15; ++i) put(a12 - a2 + Pi + i * step2, r2);
  }
  // The point count returned; it can reach 1 + 90 + 1 + 15 + 1 + 15 = 123.
  return k;
}

int TObsZone::CreatePoints(double lon, double lat, int formula) {
  TOutline pts;
  const int n = ComputeOutline(lon, lat, formula, pts);
  // The cache only grows to MaxOutlinePoints. OzPtsLen marks how many of its points are valid.
  if (OzPts.size() < MaxOutlinePoints) OzPts.resize(MaxOutlinePoints);
  std::copy(pts.begin(), pts.begin() + n, OzPts.begin());
  OzPtsLen = n;
  return n;
}

// --- Drawing ------------------------------------------------------------------------

void TObsZone::DrawGeo(QPainter& canvas, bool antialias, double lon, double lat, double kx, double ky, double nx,
                       double ny, int formula) {
  // The outline is recomputed on every draw from the current position and formula.
  const int n = CreatePoints(lon, lat, formula);
  if (n == 0) return;
  canvas.save();
  canvas.setRenderHint(QPainter::Antialiasing, antialias);
  QPen pen = canvas.pen();
  QColor c = pen.color();
  // Full opacity is forced. Without antialiasing a solid pen is used.
  c.setAlpha(255);
  pen.setColor(c);
  if (!antialias) pen.setStyle(Qt::SolidLine);
  canvas.setPen(pen);
  // A linear map: longitude times kx plus nx gives x, latitude times ky plus ny gives y.
  const auto pixel = [&](int i) {
    const TLoLaPoint& p = OzPts[static_cast<size_t>(i)];
    return QPoint(static_cast<int>(std::lround(p.lo * kx + nx)), static_cast<int>(std::lround(p.la * ky + ny)));
  };
  QPoint last = pixel(0);
  for (int i = 1; i < n; ++i) {
    const QPoint q = pixel(i);
    // Points closer than 4 pixels add nothing visible.
    if (std::abs(q.x() - last.x()) <= 3 && std::abs(q.y() - last.y()) <= 3) continue;
    canvas.drawLine(last, q);
    // last advances only when a line is drawn, so short steps add up until the gap exceeds 3
    // pixels.
    last = q;
  }
  canvas.restore();
}

void TObsZone::Draw(int x, int y, double scale, const QString& label, QPainter& canvas, bool antialias) const {
  // scale is pixels per metre. theta points into the zone, opposite to a12, as in the outline.
  const double R1 = std::round(r1 * scale);
  const double R2 = std::round(r2 * scale);
  double theta = a12 + Pi;
  if (theta > 2 * Pi) theta -= 2 * Pi;
  canvas.save();
  canvas.setRenderHint(QPainter::Antialiasing, antialias);
  QPen pen = canvas.pen();
  QColor c = pen.color();
  c.setAlpha(255);
  pen.setColor(c);
  canvas.setPen(pen);
  canvas.setBrush(Qt::NoBrush);
  const QPointF centre(x, y);
  if (LineOnly) {
    QPen wide = pen;
    // The line zone is drawn one pixel wider than the pen.
    wide.setWidthF(pen.widthF() + 1);
    canvas.setPen(wide);
    canvas.drawLine(Polar(x, y, theta + Pi / 2, R1), Polar(x, y, theta - Pi / 2, R1));
    canvas.setPen(pen);
  } else if (r2 == 0 || std::fabs(a2 - a1) < 0.05) {
    DrawArc(canvas, x, y, R1, theta - a1, theta + a1);
    if (std::fabs(a1 - Pi) > 0.001) {
      canvas.drawLine(Polar(x, y, theta - a1, R1), centre);
      canvas.drawLine(Polar(x, y, theta + a1, R1), centre);
    }
  } else {
    DrawArc(canvas, x, y, R1, theta - a1, theta + a1);
    // Radial edges join the r1 arc to the r2 arcs at ±a1, and the r2 arcs run from a1 out to a2 on
    // each side.
    canvas.drawLine(Polar(x, y, theta + a1, R1), Polar(x, y, theta + a1, R2));
    canvas.drawLine(Polar(x, y, theta - a1, R1), Polar(x, y, theta - a1, R2));
    DrawArc(canvas, x, y, R2, theta + a1, theta + a2);
    DrawArc(canvas, x, y, R2, theta - a2, theta - a1);
    if (a2 > 0 && std::fabs(a2 - Pi) > 0.001) {
      canvas.drawLine(Polar(x, y, theta + a2, R2), centre);
      canvas.drawLine(Polar(x, y, theta - a2, R2), centre);
    }
  }
  if (!label.isEmpty()) {
    // The label sits just outside r1 along theta. The quadrant of theta picks which corner of the
    // text touches that point: at 45° the text rises up and to the right from it.
    const QPointF at = Polar(x, y, theta, 1.1 * R1);
    const QRectF box = canvas.fontMetrics().boundingRect(label);
    const double deg = theta * RadDeg;
    QPointF topLeft;
    if (deg < 90) topLeft = {at.x(), at.y() - box.height()};
    else if (deg < 180) topLeft = at;
    else if (deg < 270) topLeft = {at.x() - box.width(), at.y()};
    else topLeft = {at.x() - box.width(), at.y() - box.height()};
    canvas.drawText(QRectF(topLeft, box.size()), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, label);
  }
  canvas.restore();
}

// --- Zone text ------------------------------------------------------------------------

void TObsZone::LoadFromString(const QString& text, bool init) {
  // With init false the text overlays the current values. Keys are upper-cased and many match by
  // substring, so order matters: MAXA comes first, and SPEEDSTYLE is tested before STYLE, which it
  // contains. Unknown keys are ignored.
  if (init) Reset();
  const QStringList items = SplitDelimited(text, u',', false);
  QString key, value;
  for (const QString& item : items) {
    SplitKeyValue(item, key, value);
    key = key.toUpper();
    if (key.contains(QLatin1String("MAXA"))) {
      const double v = StrToDistanceDef(value, 1, std::numeric_limits<double>::quiet_NaN());
      if (std::isfinite(v) && v != NoValue) MaxAlt = static_cast<float>(v);
    } else if (key == QLatin1String("R1")) {
      ReadRadius(value, r1);
    } else if (key == QLatin1String("R2")) {
      ReadRadius(value, r2);
    } else if (key == QLatin1String("A1")) {
      ReadDegrees(value, a1);
    } else if (key == QLatin1String("A2")) {
      ReadDegrees(value, a2);
    } else if (key == QLatin1String("A12")) {
      ReadDegrees(value, a12);
      A12Explicit = true;
    } else if (key.contains(QLatin1String("SPEEDSTYLE"))) {
      uint8_t b = 0;
      // A speed style at or above ssUnknown becomes ssPoint.
      if (ReadByte(value, b)) SpeedStyle = b >= ssUnknown ? ssPoint : static_cast<TObsZoneSpeedStyle>(b);
    } else if (key.contains(QLatin1String("STYLE"))) {
      uint8_t b = 0;
      if (ReadByte(value, b)) Style = static_cast<TObsZoneStyle>(b);
    } else if (key.contains(QLatin1String("MOVE"))) {
      // These flag keys ignore their value, so "Move=0" still sets the flag.
      MovePnt = true;
    } else if (key.contains(QLatin1String("REDUCE"))) {
      ReduceDist = true;
    } else if (key.contains(QLatin1String("LINE"))) {
      LineOnly = true;
    } else if (key.contains(QLatin1String("AAT"))) {
      IsAAT = true;
    } else if (key == QLatin1String("LAT")) {
      ReadAatCoordinate(value, IgcStrToLat, AATLat);
    } else if (key == QLatin1String("LON")) {
      ReadAatCoordinate(value, IgcStrToLon, AATLon);
    }
  }
}

QString TObsZone::ZoneText(const QString& altitudeKey, const TUnitSettings& units) const {
  // Radii are written in whole metres with an "m", and angles in degrees with one decimal. A12 is
  // written only for the fixed style, so reading the text back sets A12Explicit only for such
  // zones.
  QString s = QStringLiteral("Style=") + QString::number(Style) + QStringLiteral(",SpeedStyle=") +
              QString::number(SpeedStyle) + QStringLiteral(",R1=") + QString::number(r1) + QStringLiteral("m,A1=") +
              Degrees(a1) + QStringLiteral(",R2=") + QString::number(r2) + QStringLiteral("m,A2=") + Degrees(a2);
  if (Style == ozFixed) s += QStringLiteral(",A12=") + Degrees(a12);
  s += QLatin1Char(',') + altitudeKey + QLatin1Char('=') +
       FormatAltitude(QStringLiteral("%.1f"), true, false, MaxAlt, units);
  if (MovePnt) s += QStringLiteral(",Move=1");
  if (ReduceDist) s += QStringLiteral(",Reduce=1");
  if (LineOnly) s += QStringLiteral(",Line=1");
  if (IsAAT) s += QStringLiteral(",AAT=1");
  return s;
}

// Both altitude keys contain "MAXA", so LoadFromString reads either one.
QString TObsZone::OzText(const TUnitSettings& units) const { return ZoneText(QStringLiteral("MaxAlt"), units); }

QString TObsZone::MakeSharedString(const TUnitSettings& units) const {
  return ZoneText(QStringLiteral("Maxa"), units);
}

void TObsZone::AddToIGCMultilineStrings(QStringList& strings, const QString& prefix) const {
  strings << prefix + OzText();
}

// Optional elements are written only when they differ from zero or false. Angles are written in
// degrees.
void TObsZone::SaveToXMLStream(TXMLStream& strm, const TUnitSettings& units) const {
  strm.BeginSection(QStringLiteral("oz"));
  strm.WriteString(QStringLiteral("desc"), Description(units), false);
  strm.WriteInteger(QStringLiteral("style"), Style);
  strm.WriteInteger(QStringLiteral("speedstyle"), SpeedStyle);
  strm.WriteInteger(QStringLiteral("r1"), r1);
  strm.WriteDouble(QStringLiteral("a1"), a1 * RadDeg);
  if (r2 != 0) strm.WriteInteger(QStringLiteral("r2"), r2);
  if (a2 != 0) strm.WriteDouble(QStringLiteral("a2"), a2 * RadDeg);
  if (Style == ozFixed) strm.WriteDouble(QStringLiteral("a12"), a12 * RadDeg);
  if (MaxAlt > 0) strm.WriteDouble(QStringLiteral("maxalt"), MaxAlt);
  if (MovePnt) strm.WriteInteger(QStringLiteral("move"), 1);
  if (ReduceDist) strm.WriteInteger(QStringLiteral("reduce"), 1);
  if (LineOnly) strm.WriteInteger(QStringLiteral("line"), 1);
  if (IsAAT) strm.WriteInteger(QStringLiteral("aat"), 1);
  strm.EndSection(false);
}

// --- Readable texts ---------------------------------------------------------------------

double TObsZone::GetAngDeg(double val) noexcept {
  double d = val * RadDeg;
  // Wraps by one turn: -30 gives 330 and 400 gives 40.
  if (d < 0) d += 360;
  else if (d > 360) d -= 360;
  return d;
}

QString TObsZone::Description(const TUnitSettings& u) const {
  const QString styleName = ObsZoneStyleName(Style);
  const bool fixed = Style == ozFixed;
  QString s;
  // A line is described by its full length 2·r1, and in the fixed style by the bearing it faces.
  if (LineOnly) {
    const double len = 2.0 * r1;
    const QString lenText = r1 * u.UnitVal.d >= 1
                                ? FormatDistance(QStringLiteral("%.1f"), true, static_cast<float>(len), u)
                                : FormatAltitude(QStringLiteral("%.0f"), true, false, static_cast<float>(len), u);
    s = fixed ? Tr("Line %1, Angle=%2").arg(lenText, WholeDegrees(GetAngDeg(a12 + Pi)))
              : Tr("%1, Line %2").arg(styleName, lenText);
  } else if (r2 != 0) {
    const QString rMin = RadiusText(r2, u), rMax = RadiusText(r1, u);
    // The fixed style names the two edge bearings (Rad1, Rad2). The other styles give the full
    // opening angle 2·a1.
    s = fixed ? Tr("Rmin=%1, Rmax=%2, Rad1=%3, Rad2=%4")
                    .arg(rMin, rMax, WholeDegrees(GetAngDeg(a12 + a1 + Pi)), WholeDegrees(GetAngDeg(a12 - a1 + Pi)))
              : Tr("%1, Rmin=%2, Rmax=%3, Angle=%4").arg(styleName, rMin, rMax, WholeDegrees(2 * a1 * RadDeg));
    if (a2 != 0) {
      s += QStringLiteral(", ");
      // An a2 within 1e-4 of π describes an inner cylinder of radius r2.
      s += std::fabs(a2 - Pi) < 1e-4 ? Tr("Cylinder R=%1").arg(rMin)
                                      : Tr("R=%1, Angle=%2").arg(rMin, WholeDegrees(2 * a2 * RadDeg));
    }
  } else if (std::fabs(a1 - Pi) < 1e-4) {
    s = Tr("Cylinder R=%1").arg(RadiusText(r1, u));
  } else {
    s = fixed ? Tr("R=%1, Rad1=%2, Rad2=%3")
                    .arg(RadiusText(r1, u), WholeDegrees(GetAngDeg(a12 + a1 + Pi)),
                         WholeDegrees(GetAngDeg(a12 - a1 + Pi)))
              : Tr("%1, R=%2, Angle=%3").arg(styleName, RadiusText(r1, u), WholeDegrees(2 * a1 * RadDeg));
  }
  if (MaxAlt > 0)
    s += QStringLiteral(", ") + Tr("Max.alt. is") + FormatAltitude(QStringLiteral(" %.0f"), true, false, MaxAlt, u);
  return s;
}

QString TObsZone::Description2(const TUnitSettings& u) const {
  QString s = Tr("Style") + QLatin1Char('=') + ObsZoneStyleName(Style) + QStringLiteral(", ");
  // Every style but the fixed one reports its direction as Auto.
  s += Style != ozFixed ? QStringLiteral("A12=Auto, ") : QStringLiteral("A12=") + Degrees(a12) + QStringLiteral("°, ");
  s += QStringLiteral("R1=") + FormatDistance(QStringLiteral("%.1f"), true, static_cast<float>(r1), u);
  s += QStringLiteral(", A1=") + Degrees(a1) + QStringLiteral("°");
  s += QStringLiteral(", R2=") + FormatDistance(QStringLiteral("%.1f"), true, static_cast<float>(r2), u);
  s += QStringLiteral(", A2=") + Degrees(a2) + QStringLiteral("°");
  if (LineOnly) s += QStringLiteral(", ") + Tr("LineOnly");
  return s;
}
