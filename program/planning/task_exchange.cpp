// The exchange forms of a task: IGC declaration lines (written and read),
// the task XML element, the handheld transfer file and the QR-code JSON.
#include <QDateTime>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <cstring>
#include <memory>

#include <qrencode.h>

#include "core/coordinates.h"
#include "core/date_utils.h"
#include "core/json_utils.h"
#include "core/rounding.h"
#include "core/units.h"
#include "core/xml_writer.h"
#include "planning/planning_text.h"
#include "planning/task.h"

namespace {

// printf "%W.Pd": at least prec digits, the sign in front.
QString IntWithDigits(int64_t v, int prec) {
  // Pads the magnitude, then puts the sign in front, so -5 with prec 2 gives "-05" and not "0-5".
  const QString digits = QString::number(v < 0 ? -v : v).rightJustified(prec, QLatin1Char('0'));
  return v < 0 ? QLatin1Char('-') + digits : digits;
}

// Zero-padded two-digit field used for every date and clock part, e.g. 7 gives "07".
QString Two(int v) { return IntWithDigits(v, 2); }

// "ddmmyy" and, with time, "hhnnss" of a day serial.
QString SerialText(TDateTime serial, bool withTime) {
  const QDateTime dt = SerialToDateTime(serial, Qt::UTC);
  // An invalid serial is written as zeros of the same width, 12 with time and 6 without, so later
  // fixed columns stay in place.
  if (!dt.isValid()) return withTime ? QStringLiteral("000000000000") : QStringLiteral("000000");
  const QDate d = dt.date();
  // The order is day, month, two-digit year; 2024 gives "24".
  QString s = Two(d.day()) + Two(d.month()) + Two(d.year() % 100);
  if (withTime) s += Two(dt.time().hour()) + Two(dt.time().minute()) + Two(dt.time().second());
  return s;
}

// A number of the line at 0-based position pos, def when it does not parse.
int NumberAt(const QString& line, qsizetype pos, qsizetype len, int def) {
  int64_t v = 0;
  // Gives def when pos lies past the end, the slice does not parse, or the value does not fit in
  // int.
  if (pos >= line.size() || !TryTextToInt(QStringView(line).mid(pos, len), v) || v < INT32_MIN || v > INT32_MAX)
    return def;
  return static_cast<int>(v);
}

bool CharIn(const QString& line, qsizetype pos, const char* chars) {
  // strchr also matches the terminating zero, which toLatin1 returns for characters it cannot map,
  // so the ASCII check keeps those from counting as a listed letter.
  return pos < line.size() && line[pos].unicode() < 0x80 && std::strchr(chars, line[pos].toLatin1()) != nullptr;
}

// Position and name of a C or S point line. strictHemisphere: only the
// upper-case letters make south and west.
std::unique_ptr<TTaskPoint> ParsePointLine(const QString& line, bool strictHemisphere) {
  auto p = std::make_unique<TTaskPoint>();
  // Columns 1-2 are degrees, 3-4 whole minutes and 5-7 thousandths of a minute, all scaled to
  // thousandths and divided by 60000. For example, "5130500" gives 3090500 / 60000 = 51.50833
  // degrees.
  double lat = (NumberAt(line, 1, 2, 0) * 60000.0 + NumberAt(line, 3, 2, 0) * 1000.0 + NumberAt(line, 5, 3, 0)) / 60000;
  // The hemisphere letter sits at column 8; any other character keeps north.
  if (CharIn(line, 8, strictHemisphere ? "S" : "Ss")) lat = -lat;
  // Longitude uses the same layout: degrees at 9-11, minutes at 12-13, thousandths at 14-16, and
  // the hemisphere letter at 17.
  double lon = (NumberAt(line, 9, 3, 0) * 60000.0 + NumberAt(line, 12, 2, 0) * 1000.0 + NumberAt(line, 14, 3, 0)) / 60000;
  if (CharIn(line, 17, strictHemisphere ? "W" : "Ww")) lon = -lon;
  p->Lat = DegToRad(lat);
  p->Lon = DegToRad(lon);
  // The name is the rest of the line from column 18, at most 255 characters, trimmed.
  p->Name = line.mid(18, 255).trimmed();
  return p;
}

QString OneLine(QString text) {
  // CR and LF become spaces, so a name cannot split one declaration line into two.
  return text.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
}

// Encoded Polyline Algorithm of one rounded value.
QString EncodePolylineValue(double value) {
  // Zig-zag coding shifts left one bit and inverts negatives, so small values of either sign stay
  // short. 1 gives u = 2 and "A", while -1 gives u = 1 and "@".
  int64_t v = RoundToInt64(value);
  // A rounding result equal to IntegerIndefinite64 is written as 0.
  if (v == IntegerIndefinite64) v = 0;
  uint64_t u = static_cast<uint64_t>(v) << 1;
  if (v < 0) u = ~u;
  QString out;
  // Emits 5-bit chunks, low bits first. Every chunk except the last carries the 0x20 continuation
  // flag, and 63 is added to make it printable.
  while (u >= 0x20) {
    out += QChar(static_cast<char16_t>((0x20 | (u & 0x1F)) + 63));
    u >>= 5;
  }
  out += QChar(static_cast<char16_t>(u + 63));
  return out;
}

QString PositionCode(double latRad, double lonRad) {
  // Degrees scaled by 100000 (five decimals), with longitude written before latitude.
  return EncodePolylineValue(RadToDeg(lonRad) * 100000) + EncodePolylineValue(RadToDeg(latRad) * 100000);
}

QString ClockText(int sec) {
  // Hours are not wrapped, so only values below 86400 give a clock time of the day.
  return Two(sec / 3600) + QLatin1Char(':') + Two(sec / 60 % 60) + QLatin1Char(':') + Two(sec % 60);
}

// XML text with the markup characters escaped and double quotes kept as they are.
QString EscapeMarkup(QString text) {
  // The ampersand is replaced first, so the ampersands of the entities added after it are not
  // escaped again.
  return text.replace(QLatin1Char('&'), QLatin1String("&amp;"))
      .replace(QLatin1Char('<'), QLatin1String("&lt;"))
      .replace(QLatin1Char('>'), QLatin1String("&gt;"));
}

// Deleter that lets unique_ptr release the libqrencode result with QRcode_free.
struct TQrFree {
  void operator()(QRcode* qr) const noexcept { QRcode_free(qr); }
};

}  // namespace

// --- IGC -----------------------------------------------------------------------------

QString TTask::GetIGCPointLine(const TTaskPoint* p) {
  // Without a point, the line gets zero coordinates and no name.
  if (!p) return FormatLatDDMM(0, false, false) + FormatLonDDDMM(0, false, false);
  return FormatLatDDMM(p->Lat, false, false) + FormatLonDDDMM(p->Lon, false, false) + OneLine(p->Name);
}

QString TTask::GetIGCHeaderLine(const QString& prefix) const {
  // Layout: prefix, then declaration date and time ddmmyyhhnnss, then flight date ddmmyy, with
  // 301299 when FlightDate is unset.
  QString s = prefix + SerialText(DeclDate, true) +
              (FlightDate == 0 ? QStringLiteral("301299") : SerialText(FlightDate, false));
  // The count excludes start and finish, so 5 points give 3, written "03".
  const int turnpoints = Count() - 2;
  // Fewer than two points: one digit place, so the negative count keeps the width.
  s += IntWithDigits(Id, 4) + IntWithDigits(turnpoints, Count() < 2 ? 1 : 2);
  return s;
}

void TTask::SaveToIGCStrings(QStringList& list, bool multiLine, const QString& cPrefix, const QString& lPrefix,
                             const TUnitSettings& units) const {
  // Line order is header, takeoff, each point, landing, one zone line per point, the options line,
  // then one S line per start. ReadIGCLine rebuilds the task from the same sequence.
  list << GetIGCHeaderLine(cPrefix);
  list << cPrefix + GetIGCPointLine(Takeoff.get());
  for (int i = 0; i < Count(); ++i) list << cPrefix + GetIGCPointLine(Point(i));
  list << cPrefix + GetIGCPointLine(Landing.get());
  for (int i = 0; i < Count(); ++i)
    list << lPrefix + QStringLiteral("OZ=%1,").arg(i - 1) + Point(i)->Zone.OzText(units);
  const TTaskOptionDefaults& defaults = PlanningSettings().TaskDefaults;
  list << lPrefix + QStringLiteral("TSK,") +
              (multiLine ? Setting.GetText(defaults, units) : Setting.GetFullText(defaults, units));
  for (int j = 0; j < Starts.Count(); ++j) list << lPrefix + QLatin1Char('S') + GetIGCPointLine(Starts.GetStart(j));
}

void TTask::ReadIGCLine(const QString& line, const QString& source) {
  if (line.isEmpty()) return;
  // The record kind is the first letter, case-insensitive.
  const char kind = static_cast<char>(line[0].toUpper().toLatin1());
  // Stores source and reports whether it differs, ignoring case, from the previous one. The zone
  // and option loaders get this as their reset flag.
  const auto takeSource = [&]() {
    const bool changed = source.compare(SourceTag, Qt::CaseInsensitive) != 0;
    SourceTag = source;
    return changed;
  };
  switch (kind) {
    case 'C':
      // A point line has its hemisphere letter at column 8, while a header has a digit of the
      // declaration time there.
      if (CharIn(line, 8, "NnSs")) {
        std::unique_ptr<TTaskPoint> p = ParsePointLine(line, false);
        // The first point line is the takeoff. Each later one becomes the landing and pushes the
        // previous landing into the task, so the final line stays the landing.
        if (!Takeoff) {
          Takeoff = std::move(p);
        } else {
          if (Landing) Add(std::move(Landing));
          Landing = std::move(p);
        }
      } else {
        // A header clears the task first, even if its dates then fail to parse.
        Clear();
        // Two-digit years below 81 fall in the 2000s and the others in the 1900s, so 80 gives 2080
        // and 81 gives 1981.
        const int yy = NumberAt(line, 5, 2, 1);
        TDateTime decl = 0;
        if (!TryEncodeDateTimeParts(yy < 81 ? 2000 + yy : 1900 + yy, NumberAt(line, 3, 2, 1), NumberAt(line, 1, 2, 1),
                                    NumberAt(line, 7, 2, 0), NumberAt(line, 9, 2, 0), NumberAt(line, 11, 2, 0), 0,
                                    decl))
          return;
        DeclDate = decl;
        // Id follows the 12 declaration and 6 flight-date characters at column 19 and defaults to
        // 1.
        Id = NumberAt(line, 19, 4, 1);
        const int fy = NumberAt(line, 17, 2, 1);
        TDateTime flight = 0;
        if (!TryEncodeDateTimeParts(fy < 81 ? 2000 + fy : 1900 + fy, NumberAt(line, 15, 2, 1), NumberAt(line, 13, 2, 1),
                                    0, 0, 0, 0, flight))
          return;
        FlightDate = flight;
      }
      break;
    case 'N':
      Name = line.mid(1);
      break;
    case 'O': {
      const bool changed = takeSource();
      const QStringList parts = line.section(QLatin1Char(','), 0, 0).split(QLatin1Char('='));
      // The number between '=' and the first comma; a missing or bad one gives -2.
      const int n = parts.size() > 1 ? NumberAt(parts[1], 0, parts[1].size(), -2) : -2;
      const int index = n + 1;
      // Zone lines keep accumulating into one point only while the source and the point index stay
      // the same as on the previous O line.
      const bool reset = changed || index != LastZoneIndex;
      LastZoneIndex = index;
      if (TTaskPoint* p = Point(index)) {
        p->Zone.LoadFromString(line, reset);
        // An AAT zone turns off WpDis.
        if (p->Zone.IsAAT) Setting.WpDis = false;
      }
      break;
    }
    case 'S': {
      std::unique_ptr<TTaskPoint> p = ParsePointLine(line, true);
      // Alternative starts get the start zone scheme.
      p->Zone.CopyScheme(zrStart);
      Starts.Add(std::move(p));
      break;
    }
    case 'T':
      Setting.LoadFromText(line, takeSource());
      break;
    default:
      break;
  }
}

// --- XML -----------------------------------------------------------------------------

void TTask::SaveToXMLStream(TXMLStream& strm, const TUnitSettings& units) const {
  strm.BeginSection(QStringLiteral("task"));
  strm.WriteDate(QStringLiteral("decl_date"), DeclDate, false);
  strm.WriteDate(QStringLiteral("flight_date"), FlightDate, false);
  strm.WriteString(QStringLiteral("desc_task"), TypeText, false);
  strm.WriteString(QStringLiteral("desc_pts"), GetRouteText(), false);
  strm.WriteString(QStringLiteral("desc_dis"), GetDistanceText(units), false);
  strm.WriteDouble(QStringLiteral("totdis"), TotDis);
  strm.WriteDouble(QStringLiteral("mindis"), AATMinDis);
  strm.WriteDouble(QStringLiteral("maxdis"), AATMaxDis);
  strm.WriteInteger(QStringLiteral("id"), Id);
  Setting.SaveToXMLStream(strm);
  strm.BeginSection(QStringLiteral("points"));
  for (int i = 0; i < Count(); ++i) Point(i)->SaveToXMLStream(strm, units);
  strm.EndSection(true);
  Starts.SaveToXMLStream(strm, units);
  strm.EndSection(true);
}

bool TTask::SaveToTransferXML(QIODevice& stream, const TUnitSettings& units) const {
  TXMLStream x;
  x.BeginDoc();
  x.BeginSection(QStringLiteral("CONFIG"));
  x.BeginSection(QStringLiteral("VERSION"));
  x.WriteString(QStringLiteral("VERSION"), QStringLiteral("2.0"), true);
  x.EndSection(false);
  x.BeginSection(QStringLiteral("TRANSFER"));
  x.WriteString(QStringLiteral("TASKPRESENT"), QStringLiteral("-1"), true);
  x.EndSection(false);
  x.BeginSection(QStringLiteral("TASK"));
  x.WriteString(QStringLiteral("OPTIONS"),
                QStringLiteral("OPT,") + Setting.GetFullText(PlanningSettings().TaskDefaults, units), true);
  x.WriteInteger(QStringLiteral("NUMPOINTS"), Count());
  // The point texts keep their double quotes; only markup characters are escaped.
  for (int i = 0; i < Count(); ++i) {
    const TTaskPoint& p = *Point(i);
    x.WriteUnformattedString(QStringLiteral("POINT%1").arg(i), EscapeMarkup(p.GetTransferText(units)), true);
    // Unlike the IGC zone lines, the zone index here is i itself.
    x.WriteString(QStringLiteral("POINT%1OZ").arg(i),
                  QStringLiteral("OZ=%1,").arg(i) + p.Zone.MakeSharedString(units), true);
  }
  x.WriteInteger(QStringLiteral("NUMSTARTS"), Starts.Count());
  for (int j = 0; j < Starts.Count(); ++j)
    x.WriteUnformattedString(QStringLiteral("POINT%1").arg(j), EscapeMarkup(Starts.GetStart(j)->GetTransferText(units)),
                             true);
  x.EndDoc();
  // The result tells whether writing to the stream succeeded.
  return x.SaveToStream(stream, QStringConverter::Utf8);
}

// --- QR code -------------------------------------------------------------------------

QString TTask::GetQRJson(int timeOffsetSec) const {
  TJSONObject root;
  JsonAddString(root, QStringLiteral("taskType"), QStringLiteral("CLASSIC"));
  JsonAddInteger(root, QStringLiteral("version"), 2);
  TJSONArray& points = JsonAddArray(root, QStringLiteral("t"));
  for (int i = 0; i < Count(); ++i) {
    const TTaskPoint& p = *Point(i);
    const TObsZone& z = p.Zone;
    TJSONObject& o = JsonArrayAddObject(points);
    const double elev = IsNoValue(p.Elev) ? 0 : p.Elev;
    // Longitude, latitude, elevation (0 when unknown) and radius r1, each in polyline code.
    JsonAddString(o, QStringLiteral("z"),
                  PositionCode(p.Lat, p.Lon) + EncodePolylineValue(elev) + EncodePolylineValue(z.r1));
    JsonAddString(o, QStringLiteral("n"), p.Name);
    JsonAddString(o, QStringLiteral("d"), p.Code);
    // A point that is both SSIndex and ESIndex gets only type 2.
    if (i == SSIndex) JsonAddInteger(o, QStringLiteral("t"), 2);
    else if (i == ESIndex) JsonAddInteger(o, QStringLiteral("t"), 3);
    TJSONObject& oz = JsonAddObject(o, QStringLiteral("o"));
    JsonAddDouble(oz, QStringLiteral("a1"), RadToDeg(z.a1), -1);
    JsonAddDouble(oz, QStringLiteral("a2"), RadToDeg(z.a2), -1);
    JsonAddDouble(oz, QStringLiteral("a12"), RadToDeg(z.a12), -1);
    JsonAddInteger(oz, QStringLiteral("r2"), z.r2);
    if (z.LineOnly) JsonAddInteger(oz, QStringLiteral("l"), 1);
    if (!IsNoValue(z.AATLat) && !IsNoValue(z.AATLon))
      JsonAddString(oz, QStringLiteral("aat"), PositionCode(z.AATLat, z.AATLon));
  }
  TJSONObject& start = JsonAddObject(root, QStringLiteral("s"));
  TJSONArray& gates = JsonAddArray(start, QStringLiteral("g"));
  // The gate is moved by the offset and wrapped into one day. For NoStart 3600 and offset 7200:
  // -3600 % 86400 is -3600, plus 86400 gives 82800, shown as "23:00:00".
  if (Setting.NoStart != 0) JsonArrayAddString(gates, ClockText(((Setting.NoStart - timeOffsetSec) % 86400 + 86400) % 86400));
  // Direction 1 when the start counts on entry, else 2.
  JsonAddInteger(start, QStringLiteral("d"), Setting.StartOnEntry ? 1 : 2);
  JsonAddInteger(start, QStringLiteral("t"), 1);
  TJSONObject& goal = JsonAddObject(root, QStringLiteral("g"));
  // Goal type 1 when the last point's zone is a line only; an empty task gets 2.
  JsonAddInteger(goal, QStringLiteral("t"), Count() > 0 && Point(Count() - 1)->Zone.LineOnly ? 1 : 2);
  TJSONObject& options = JsonAddObject(root, QStringLiteral("o"));
  if (Setting.TaskTime != 0) JsonAddInteger(options, QStringLiteral("tt"), Setting.TaskTime);
  return QString::fromUtf8(root.ToJSON());
}

void TTask::PaintQRCode(QImage& bitmap, int timeOffsetSec) const {
  if (bitmap.isNull()) return;
  const QByteArray text = GetQRJson(timeOffsetSec).toUtf8();
  // Version 0 lets the library pick the smallest symbol that fits, using level L, 8-bit mode and
  // case-sensitive text. On failure the bitmap is left unchanged.
  const std::unique_ptr<QRcode, TQrFree> qr(QRcode_encodeString(text.constData(), 0, QR_ECLEVEL_L, QR_MODE_8, 1));
  if (!qr) return;
  constexpr int QuietModules = 4;
  const int w = qr->width;
  // Four white modules of quiet zone on every side around the w by w symbol.
  const int n = w + 2 * QuietModules;
  QImage modules(n, n, QImage::Format_RGB32);
  modules.fill(Qt::white);
  for (int y = 0; y < w; ++y)
    for (int x = 0; x < w; ++x)
      if (qr->data[y * w + x] & 1) modules.setPixel(x + QuietModules, y + QuietModules, qRgb(0, 0, 0));
  QPainter painter(&bitmap);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  // One pixel per module, stretched over the whole bitmap.
  painter.drawImage(QRect(0, 0, bitmap.width(), bitmap.height()), modules);
}
