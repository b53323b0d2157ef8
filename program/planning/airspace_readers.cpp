// The text readers of airspace files: OpenAir, TNP, ".car", ".ver" (with
// its index and data files) and ".hns".
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QLocale>
#include <cmath>
#include <cstring>
#include <optional>

#include "core/ansi_text.h"
#include "core/app_error.h"
#include "core/binary_record.h"
#include "core/coordinates.h"
#include "core/distance.h"
#include "core/units.h"
#include "planning/airspace_container.h"

namespace {

// Every user-facing message in this file goes through the "Airspace" translation context.
QString Tr(const char* text) { return QCoreApplication::translate("Airspace", text); }

constexpr double kDegToRad = M_PI / 180;
constexpr double kNmM = 1852;
// Step between generated points on circles and arcs; every reader here uses 2°.
constexpr double kTwoDeg = 2 * kDegToRad;
// When an item is closed and its last point lies more than this from its first, the first point is
// appended again.
constexpr double kCloseGapM = 10;
// Arc endpoints whose distances from the centre differ by more than this only log a line in
// LoadLog; the arc is still drawn.
constexpr double kRadiusTolerance = 3704;  // 2 NM

QString ArcRadiusMessage() { return Tr("Arc radiuses differs more then 2NM"); }
QString WaveWindow() { return Tr("Wave window"); }

// "\r\n" is replaced before a lone '\r', so a Windows line break becomes one break, not two. Empty
// interior lines are kept so list indexes stay equal to file line indexes for SkipLine. Only the
// one trailing empty entry left by a final newline is dropped, so empty input gives an empty list.
QStringList Lines(const QByteArray& bytes) {
  QString text = DecodeAirspaceText(bytes);
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  QStringList lines = text.split(QLatin1Char('\n'));
  if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
  return lines;
}

// The C locale makes '.' the decimal separator whatever the user's locale; infinities and NaN
// count as failures.
bool ReadNumber(const QString& text, double& v) {
  bool ok = false;
  v = QLocale::c().toDouble(text.trimmed(), &ok);
  return ok && std::isfinite(v);
}

// Base 10 only. On failure v holds 0, and callers either reject the field or replace the value.
bool ReadInt(const QString& text, int64_t& v) {
  bool ok = false;
  v = text.trimmed().toLongLong(&ok);
  return ok;
}

// Keeps only the distance part of GetDistanceBearing; the course is discarded.
double Distance(const TLoLaPoint& a, const TLoLaPoint& b) {
  float d = 0, c = 0;
  GetDistanceBearing(a.la, a.lo, b.la, b.lo, d, c);
  return d;
}

// Arguments go to DestinationPoint latitude first, and the result is built as {lo, la} to match
// TLoLaPoint's field order.
TLoLaPoint Destination(const TLoLaPoint& from, double distM, double courseRad) {
  double la = 0, lo = 0;
  DestinationPoint(from.la, from.lo, distM, courseRad, la, lo);
  return {static_cast<float>(lo), static_cast<float>(la)};
}

// Same call as Distance, but it also returns the initial course from 'from' to 'to', widened from
// float.
void DistanceBearing(const TLoLaPoint& from, const TLoLaPoint& to, double& distM, double& courseRad) {
  float d = 0, c = 0;
  GetDistanceBearing(from.la, from.lo, to.la, to.lo, d, c);
  distM = d;
  courseRad = c;
}

// An arc around the centre, every 2° and the exact end (OpenAir rule).
void AddArc(std::vector<TLoLaPoint>& pts, const TLoLaPoint& centre, double radius, double s, double e, bool clockwise) {
  // The sweep is measured in the drawing direction and wrapped into one turn: clockwise from 350°
  // to 10° gives -340° + 360° = 20°.
  double sweep = clockwise ? e - s : s - e;
  if (sweep < 0) sweep += 2 * M_PI;
  // The loop runs one step past the sweep, and min() clamps that last step to the exact end: a 5°
  // sweep gives k = 0..3 and offsets 0°, 2°, 4° and 5°.
  for (int k = 0; k * kTwoDeg <= sweep + kTwoDeg + 1e-12; ++k) {
    const double d = std::min(k * kTwoDeg, sweep);
    // Clockwise adds the offset to the start bearing; counter-clockwise subtracts it.
    pts.push_back(Destination(centre, radius, clockwise ? s + d : s - d));
  }
}

// --- OpenAir

// "AC" and "AY" tables: a keyword (substring) to type, in order.
struct TKeyType {
  const char* key;
  uint8_t type;
};
// Keys are matched as substrings of the record text, and the first entry in array order wins. When
// a text contains several keys, the earliest listed one decides the type, not the longest.
constexpr TKeyType kAcKeys[] = {{"CTR", 2}, {"TMZ", 12}, {"RMZ", 14}, {"GAW", 5}, {"TRA", 6}, {"AWY", 9},
                                {"GSEC", 11}, {"DA", 5}, {"SV", 7}, {"GP", 4}};
// ApplyAy searches the four AY tables in sequence, with other tests between them, so a key in a
// later table is reached only if nothing earlier matched.
constexpr TKeyType kAyKeys[] = {
    {"CTR", 2}, {"TMZ", 12}, {"RMZ", 14}, {"GAW", 5}, {"TRA", 6}, {"AWY", 9}, {"GSEC", 11}, {"DA", 5},
    {"SV", 7}, {"GP", 4}, {"MTMA", 13}, {"MTA", 39}};
constexpr TKeyType kAyKeys2[] = {
    {"CUSTOM", 1}, {"RESTRICTED", 3}, {"DANGER", 5}, {"PROHIBITED", 4}, {"PROTECTED", 4}, {"NOTAM", 16}};
constexpr TKeyType kAyKeys3[] = {
    {"TMA", 7}, {"TSA", 31}, {"FIR", 19}, {"FIS", 25}, {"FIS_SECTOR", 25}, {"UIR", 33}, {"ADIZ", 18}, {"ATZ", 24},
    {"MATZ", 13}, {"MTR", 34}, {"MRT", 34}, {"ALERT", 30}, {"WARNING", 32}, {"HTZ", 35}, {"GLIDING_SECTOR", 11},
    {"GS", 11}};
constexpr TKeyType kAyKeys4[] = {
    {"TRP", 12}, {"TIZ", 8}, {"TIA", 21}, {"TRAFFIC_INFO_AREA", 21}, {"CTA", 10}, {"ACC_SECTOR", 36},
    {"ACCSEC", 36}, {"ADAREA", 17}, {"ADVISORY_AREA", 17}, {"AERIAL_SPORTING_RECREATIONAL", 27}, {"ASRA", 27},
    {"ASR", 27}, {"OVERFLIGHT_RESTRICTION", 40}, {"OFR", 40}, {"TFR", 23}, {"TRANSPONDER_RECOMMENDED_ZONE", 28},
    {"TRZ", 28}, {"SRZ", 22}, {"SPECIAL_RULES_ZONE", 22}, {"VFRR", 29}, {"VFR", 29}, {"VFR_SECTOR", 42},
    {"VFRSEC", 42}, {"TRAFR", 41}};

// Linear scan in array order. type is written only on a match and is left untouched when false is
// returned.
template <size_t N>
bool FindKey(const QString& text, const TKeyType (&keys)[N], uint8_t& type) {
  for (const TKeyType& k : keys)
    if (text.contains(QLatin1String(k.key))) {
      type = k.type;
      return true;
    }
  return false;
}

// Tests run in this order: empty text clears the type, then the keyword table, then "BLIP", and
// only then the first letter. "CTR" therefore becomes a table type, not class C. "C" alone sets
// AsClass 3 (A..F map to 1..6) with type 0. P, Q, R and W pick fixed types; any other letter
// clears the type and leaves AsClass as it was.
void ApplyAc(const QString& text, TAirspaceItem& item) {
  uint8_t type = 0;
  if (text.isEmpty()) { item.AsType = 0; return; }
  if (FindKey(text, kAcKeys, type)) { item.AsType = type; return; }
  if (text.contains(QLatin1String("BLIP"))) {
    item.AsType = atOther;
    // Drops the first four characters, which are the "BLIP" keyword when the text begins with it.
    item.ClassText = text.mid(4);
    return;
  }
  const QChar c = text.front();
  if (c >= u'A' && c <= u'F') {
    item.AsClass = static_cast<uint8_t>(c.unicode() - u'A' + 1);
    item.AsType = 0;
  } else if (c == u'P') item.AsType = atProhibited;
  else if (c == u'Q') item.AsType = atDanger;
  else if (c == u'R') item.AsType = atRestricted;
  else if (c == u'W') {
    item.AsType = atGliderSector;
    item.ClassText = WaveWindow();
  } else item.AsType = 0;
}

// Works like ApplyAc but has more tables and no class letters. The order is: first table, "BLIP",
// second table, a leading N, third table, a leading W, fourth table, then P/Q/R. Because the third
// table is searched before the W test, "WARNING" gets its table type rather than the wave-window
// type.
void ApplyAy(const QString& text, TAirspaceItem& item) {
  uint8_t type = 0;
  if (text.isEmpty()) { item.AsType = 0; return; }
  if (FindKey(text, kAyKeys, type)) { item.AsType = type; return; }
  if (text.contains(QLatin1String("BLIP"))) {
    item.AsType = atOther;
    item.ClassText = text.mid(4);
    return;
  }
  if (FindKey(text, kAyKeys2, type)) { item.AsType = type; return; }
  // Any text beginning with N that matched nothing before is taken as NOTAM, before the remaining
  // tables are consulted.
  if (text.front() == u'N') { item.AsType = atNotam; return; }
  if (FindKey(text, kAyKeys3, type)) { item.AsType = type; return; }
  if (text.front() == u'W') {
    item.AsType = atGliderSector;
    item.ClassText = WaveWindow();
    return;
  }
  if (FindKey(text, kAyKeys4, type)) { item.AsType = type; return; }
  const QChar c = text.front();
  item.AsType = c == u'P' ? atProhibited : c == u'Q' ? atDanger : c == u'R' ? atRestricted : 0;
}

// "47:30:00 N 008:30:00 E" in either order.
TLoLaPoint OpenAirCoordinate(const QString& text) {
  // The first E (or W when there is none) ends the longitude, and the first N (or S) ends the
  // latitude. The part ending first is cut from the start; the other runs from there to its
  // letter. For "47:30:00 N 008:30:00 E", latEnd 9 and lonEnd 21 give "47:30:00 N" and " 008:30:00
  // E". Text after the second letter is ignored.
  qsizetype lonEnd = text.indexOf(QLatin1Char('E'));
  if (lonEnd < 0) lonEnd = text.indexOf(QLatin1Char('W'));
  qsizetype latEnd = text.indexOf(QLatin1Char('N'));
  if (latEnd < 0) latEnd = text.indexOf(QLatin1Char('S'));
  // Throws when either hemisphere letter is missing; the OpenAir reader turns that into a skipped
  // line.
  if (lonEnd < 0 || latEnd < 0) throw EConvertError(Tr("'%1' is not a valid coordinate.").arg(text));
  QString lon, lat;
  if (lonEnd < latEnd) {
    lon = text.left(lonEnd + 1);
    lat = text.mid(lonEnd + 1, latEnd - lonEnd);
  } else {
    lat = text.left(latEnd + 1);
    lon = text.mid(latEnd + 1, lonEnd - latEnd);
  }
  return {static_cast<float>(DmsStrToLonRad(lon)), static_cast<float>(DmsStrToLatRad(lat))};
}

// Builds one item at a time: an AC record closes the previous item and starts a new one, and the
// records after it fill it. The arc centre, pending point, direction and airway half-width are
// reader state used by D records. Centre and half-width carry over from item to item; AC resets
// the direction, and Start clears the pending point.
class TOpenAirReader {
 public:
  TOpenAirReader(TAirspaceContainer& c, const QString& name) : FC(c), FName(name) {}

  // Progress is reported only when the integer percentage changes. Comments start at '*', and
  // records are compared in upper case, while rawText keeps the original case for names, limits
  // and frequencies. A failing record is logged via SkipLine and reading continues; the last open
  // item is closed after the loop.
  void Read(const QStringList& lines) {
    const int n = static_cast<int>(lines.size());
    int lastPercent = -1;
    for (int i = 0; i < n; ++i) {
      // i * 100 is computed in 64 bits; n is at least 1 inside the loop, so the division is
      // defined.
      const int percent = static_cast<int>(static_cast<int64_t>(i) * 100 / n);
      if (percent != lastPercent && FC.OnLoadProgress) FC.OnLoadProgress(percent, Tr("Loading airspace data"));
      lastPercent = percent;
      FLineIndex = i;
      const QString& line = lines[i];
      const qsizetype star = line.indexOf(QLatin1Char('*'));
      const QString record = (star < 0 ? line : line.left(star)).trimmed().toUpper();
      if (record.size() < 2) continue;
      // Until the first AC there is no item, and every other record would dereference FItem, so
      // those records are skipped.
      if (!FItem && !record.startsWith(QLatin1String("AC"))) continue;
      try {
        Record(record, line.mid(2).trimmed());
      } catch (const std::exception& error) {
        FC.SkipLine(FName, i, QString::fromUtf8(error.what()));
      }
    }
    Close();
  }

 private:
  // Moving FItem out leaves it null, so a second Close does nothing. Items without points are
  // dropped. A gap over kCloseGapM closes the ring, and the box is computed from the final points.
  // The default class is then applied and ownership passes to the container.
  void Close() {
    if (!FItem) return;
    std::unique_ptr<TAirspaceItem> item = std::move(FItem);
    if (item->Points.empty()) return;
    if (Distance(item->Points.back(), item->Points.front()) > kCloseGapM) item->Points.push_back(item->Points.front());
    item->UpdateBox();
    item->SetDefaultClass();
    FC.AddItem(std::move(item));
  }

  // Clearing the pending point keeps DB/DY point chains from joining across items.
  void Start() {
    FItem = std::make_unique<TAirspaceItem>();
    FPending.reset();
  }

  // Dispatches on the first two characters. text is the rest of the upper-cased record; rawText is
  // the rest of the original line.
  void Record(const QString& record, const QString& rawText) {
    const QChar group = record[0];
    const QChar second = record[1];
    const QString text = record.mid(2).trimmed();
    if (group == u'A') {
      if (second == u'C') {
        Close();
        Start();
        FClockwise = true;
        ApplyAc(text, *FItem);
      } else if (second == u'Y') {
        ApplyAy(text, *FItem);
      } else if (second == u'N') {
        // A further AN after points were added starts a new item with the same type and class but
        // no limits. One AC block can therefore hold several named shapes.
        if (!FItem->Points.empty()) {
          const uint8_t type = FItem->AsType, cls = FItem->AsClass;
          Close();
          Start();
          FItem->AsType = type;
          FItem->AsClass = cls;
        }
        FItem->Name = rawText;
      } else if (second == u'L' || second == u'H') {
        // AL and AH texts are kept together in the order they appear, separated by '\r'.
        if (!FItem->LimitsText.isEmpty()) FItem->LimitsText += QLatin1Char('\r');
        FItem->LimitsText += rawText;
        if (second == u'L') ParseAltitudeLimit(rawText, FItem->LowerKind, FItem->Lower);
        else ParseAltitudeLimit(rawText, FItem->UpperKind, FItem->Upper);
      } else if (second == u'F') {
        // Stored as the value times 1000, rounded: "123.45" becomes 123450. Zero, unreadable
        // values and values of magnitude 2e6 or more leave the frequency unchanged.
        double mhz = 0;
        if (ReadNumber(rawText, mhz) && mhz != 0 && std::abs(mhz) < 2e6)
          FItem->Frequency = static_cast<int32_t>(std::lround(mhz * 1000));
      } else if (second == u'G') {
        FItem->StationName = rawText;
      }
    } else if (group == u'S') {
      // Every comma field must be an integer, or the whole S record is ignored.
      const QStringList parts = text.split(QLatin1Char(','));
      std::vector<int64_t> v;
      for (const QString& p : parts) {
        int64_t x = 0;
        if (!ReadInt(p, x)) return;
        v.push_back(x);
      }
      // SB r,g,b[,a] gives colour r + 256·g + 65536·b, with the alpha in the top byte. A missing
      // alpha counts as 255, and any alpha at or above 255 is stored as 254: "SB 255,0,0" gives
      // 0xFE0000FF.
      if (second == u'B' && (v.size() == 3 || v.size() == 4)) {
        const uint64_t a = v.size() == 4 ? static_cast<uint64_t>(v[3]) : 255;
        const uint32_t o = a < 255 ? static_cast<uint32_t>(a) : 254;
        FItem->FillColor = static_cast<int32_t>(static_cast<uint32_t>(v[0] + 256 * v[1] + 65536 * v[2]) + (o << 24));
      } else if (second == u'P' && v.size() == 5) {
        // SP takes the line width from the second field and the colour from the last three; the
        // first field is not used.
        FItem->LineColor = static_cast<int32_t>(v[2] + 256 * v[3] + 65536 * v[4]);
        FItem->LineWidth = static_cast<int32_t>(v[1]);
      }
    } else if (group == u'V') {
      // For "V X=..." the part between the group letter and '=' is searched for X, D or W, so
      // spacing before '=' does not matter.
      const qsizetype eq = record.indexOf(QLatin1Char('='));
      if (eq < 0) return;
      const QString head = record.mid(1, eq - 1), value = record.mid(eq + 1);
      if (head.contains(QLatin1Char('X'))) {
        FCentre = OpenAirCoordinate(value);
        // A new centre drops any pending DB/DY point.
        FPending.reset();
      } else if (head.contains(QLatin1Char('D'))) {
        // Any '-' in the value means counter-clockwise; anything else means clockwise.
        FClockwise = !value.contains(QLatin1Char('-'));
      } else if (head.contains(QLatin1Char('W'))) {
        double w = 0;
        if (!ReadNumber(value, w)) throw EConvertError(Tr("'%1' is not a valid floating point value.").arg(value));
        // The width is multiplied by kNmM and halved: "V W=2" gives 1852. The default 926 equals
        // what W=1 would give.
        FHalfWidth = w * kNmM * 0.5;
      }
    } else if (group == u'D') {
      auto& pts = FItem->Points;
      if (second == u'P') {
        pts.push_back(OpenAirCoordinate(text));
      } else if (second == u'C') {
        double r = 0;
        // The radius is read in the unit kNmM converts; an unreadable radius makes the record add
        // nothing.
        if (!ReadNumber(text, r)) return;
        r *= kNmM;
        // Adds a full circle around the current centre, from bearing 0 in 2° steps. The fixed
        // bound gives every circle the same number of points, and Close closes the ring later.
        for (int k = 0; k * kTwoDeg <= 6.3180918922194730684; ++k) pts.push_back(Destination(FCentre, r, k * kTwoDeg));
      } else if (second == u'A') {
        const QStringList parts = text.split(QLatin1Char(','));
        double v[3];
        // Needs exactly radius, start angle and end angle (in degrees); otherwise the record adds
        // nothing.
        if (parts.size() != 3) return;
        for (int k = 0; k < 3; ++k)
          if (!ReadNumber(parts[k], v[k])) return;
        AddArc(pts, FCentre, v[0] * kNmM, v[1] * kDegToRad, v[2] * kDegToRad, FClockwise);
      } else if (second == u'B') {
        TLoLaPoint p1, p2;
        // A lone point only becomes pending; nothing is drawn until the next DB or DY supplies the
        // other end.
        if (!TwoPoints(text, p1, p2)) return;
        double r1 = 0, s = 0, r2 = 0, e = 0;
        // The start and end bearings come from the two points; the drawn radius is the distance to
        // the first point.
        DistanceBearing(FCentre, p1, r1, s);
        DistanceBearing(FCentre, p2, r2, e);
        if (std::abs(r2 - r1) > kRadiusTolerance) FC.LoadLog << AirspaceErrorLine(FName, FLineIndex, ArcRadiusMessage());
        AddArc(pts, FCentre, r1, s, e, FClockwise);
        FPending.reset();
      } else if (second == u'Y') {
        // The type is set before the points are read, so even a lone pending point marks the item
        // as an airway.
        FItem->AsType = atAirway;
        FItem->ClassText.clear();
        TLoLaPoint p1, p2;
        if (!TwoPoints(text, p1, p2)) return;
        double d = 0, b = 0;
        DistanceBearing(p1, p2, d, b);
        const double q = M_PI / 2;
        // The corners go b+90° at p1, b+270° at p1, b+270° at p2, then b+90° at p2, tracing the
        // rectangle without crossing.
        pts.push_back(Destination(p1, FHalfWidth, b + q));
        pts.push_back(Destination(p1, FHalfWidth, b + 3 * q));
        pts.push_back(Destination(p2, FHalfWidth, b + 3 * q));
        pts.push_back(Destination(p2, FHalfWidth, b + q));
        // p2 becomes pending, so a following single-point DY continues the airway from it.
        FPending = p2;
      }
    }
  }

  // "p1, p2", or p2 after a pending point; a lone point becomes pending.
  bool TwoPoints(const QString& text, TLoLaPoint& p1, TLoLaPoint& p2) {
    // With a comma both points are parsed, and the pending point is left as it was.
    const qsizetype comma = text.indexOf(QLatin1Char(','));
    if (comma >= 0) {
      p1 = OpenAirCoordinate(text.left(comma));
      p2 = OpenAirCoordinate(text.mid(comma + 1));
      return true;
    }
    if (FPending) {
      p1 = *FPending;
      p2 = OpenAirCoordinate(text);
      return true;
    }
    FPending = OpenAirCoordinate(text);
    return false;
  }

  TAirspaceContainer& FC;
  QString FName;
  std::unique_ptr<TAirspaceItem> FItem;
  bool FClockwise = true;
  TLoLaPoint FCentre{};
  // Start point for the next DB/DY that gives one coordinate. Start, VX and DB clear it; DY and a
  // lone point set it.
  std::optional<TLoLaPoint> FPending;
  double FHalfWidth = 926;
  // Index of the current line, used for log lines written without throwing.
  int FLineIndex = 0;
};

// --- TNP

uint8_t ClassLetter(const QString& text) {
  // Only the first character counts, case-insensitively: A..G map to 1..7, so "d" gives 4;
  // anything else gives 0.
  if (text.isEmpty()) return 0;
  const QChar c = text.front().toUpper();
  return c >= u'A' && c <= u'G' ? static_cast<uint8_t>(c.unicode() - u'A' + 1) : 0;
}

// Reads fixed columns: hemisphere at 0, DDMMSS latitude at 1-6, E/W at 8 and DDDMMSS longitude at
// 9-15. "N473000 E0083000" gives 47.5° N, 8.5° E. Only 'S' and 'W' negate; any other letter is
// taken as north or east.
TLoLaPoint TnpCoordinate(const QString& source) {
  const QString t = source.trimmed();
  const auto num = [&t](int from, int len) {
    bool ok = false;
    const int v = t.mid(from - 1, len).toInt(&ok);
    // An unparsable field, or text too short to hold the field, throws EConvertError. All fields
    // are read before t[0] and t[8], so those indexes are reached only once the length is at least
    // 16.
    if (!ok || t.size() < from - 1 + len) throw EConvertError(Tr("'%1' is not a valid coordinate.").arg(t));
    return v;
  };
  double lat = num(2, 2) + num(4, 2) / 60.0 + num(6, 2) / 3600.0;
  double lon = num(10, 3) + num(13, 2) / 60.0 + num(15, 2) / 3600.0;
  if (t[0] == u'S') lat = -lat;
  if (t[8] == u'W') lon = -lon;
  // The result is range-checked in radians before it is returned.
  CheckLatLonRad(lat * kDegToRad, lon * kDegToRad);
  return {static_cast<float>(lon * kDegToRad), static_cast<float>(lat * kDegToRad)};
}

// The reciprocal of kNmM, passed to StrToDistanceDef for every TNP distance.
constexpr double kPerMetreNm = 0.0005399568;

// FItem is never null once Read starts. Close adds the finished item and seeds a fresh one with
// its limits, name, texts and type, so consecutive shapes after one header share them. Lines after
// an INCLUDE=N are ignored until the next INCLUDE line.
class TTnpReader {
 public:
  TTnpReader(TAirspaceContainer& c, const QString& name) : FC(c), FName(name) {}

  void Read(const QStringList& lines) {
    const int n = static_cast<int>(lines.size());
    int lastPercent = -1;
    FItem = std::make_unique<TAirspaceItem>();
    for (int i = 0; i < n; ++i) {
      const int percent = static_cast<int>(static_cast<int64_t>(i) * 100 / n);
      if (percent != lastPercent && FC.OnLoadProgress) FC.OnLoadProgress(percent, Tr("Loading airspace data"));
      lastPercent = percent;
      const qsizetype hash = lines[i].indexOf(QLatin1Char('#'));
      const QString raw = hash < 0 ? lines[i] : lines[i].left(hash);
      const QString line = raw.toUpper();
      if (line.trimmed().isEmpty()) continue;
      const qsizetype inc = line.indexOf(QLatin1String("INCLUDE="));
      if (inc >= 0) {
        Close();
        // Any value whose first character is not N includes the lines that follow. Close runs
        // first, so the pending shape is added before the setting changes.
        FInclude = line.mid(inc + 8, 1) != u"N";
        continue;
      }
      if (!FInclude) continue;
      try {
        Line(line, raw, i);
      } catch (const ECoordinateRange& error) {
        FC.SkipLine(FName, i, error.Message());  // a position off the globe: only its line
      } catch (const EAppError& error) {
        FC.SkipLine(FName, i, error.Message());  // a malformed line ends the file
        throw;
      }
    }
    // Closes the last shape; reached only when no error was rethrown.
    Close();
  }

 private:
  // Keys are substrings of the whole upper-cased line, tested in this order, so the order decides.
  // "ANTI-CLOCKWISE RADIUS=" is tested before the "CLOCKWISE RADIUS=" it contains, and "END"
  // matches only lines that no other key matched. value is the trimmed text after the first '='.
  void Line(const QString& line, const QString& raw, int index) {
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    const QString value = eq < 0 ? QString() : line.mid(eq + 1).trimmed();
    const auto has = [&line](const char* key) { return line.contains(QLatin1String(key)); };
    auto& it = *FItem;
    // BASE=, TOPS=, TITLE= and TYPE= each close the current shape first, so they describe the next
    // shape. BASE= replaces the limit text that would otherwise be inherited.
    if (has("BASE=")) {
      Close();
      FItem->LimitsText = value;
      ParseAltitudeLimit(value, FItem->LowerKind, FItem->Lower);
    } else if (has("TOPS=")) {
      Close();
      FItem->LimitsText += QLatin1Char('\r') + value;
      ParseAltitudeLimit(value, FItem->UpperKind, FItem->Upper);
    } else if (has("TITLE=")) {
      Close();
      FPrevAirway.reset();
      // The name is cut from the raw line to keep its case.
      FItem->Name = raw.mid(raw.indexOf(QLatin1Char('=')) + 1).trimmed();
      // These tests search the whole line, name included. A title containing none of them keeps
      // the inherited type.
      if (has("CTR")) FItem->AsType = atCtr;
      else if (has("CTA")) FItem->AsType = atCta;
      else if (has("TMA")) FItem->AsType = atTma;
    } else if (has("TYPE=")) {
      Close();
      ApplyType(value, *FItem);
    } else if (has("CLASS=")) {
      // The class is not applied here; Close gives it to items whose own class is 0.
      FClass = ClassLetter(value);
    } else if (has("CIRCLE RADIUS=")) {
      // The radius text runs up to CENTRE= when that is present, else to the line end. Without
      // CENTRE= the last centre from a circle or arc is used. With no centre yet, or a zero
      // radius, nothing is added.
      const qsizetype c = line.indexOf(QLatin1String("CENTRE="));
      const qsizetype r = line.indexOf(QLatin1String("RADIUS=")) + 7;
      FRadius = StrToDistanceDef(c < 0 ? line.mid(r) : line.mid(r, c - r), kPerMetreNm, 0);
      if (c >= 0) FCentre = TnpCoordinate(line.mid(c + 7));
      // k runs from 0 to 181: 182 points from 0° to 362°, the last one 2° past the first.
      if (FCentre && FRadius != 0)
        for (int k = 0; k * kTwoDeg <= 362 * kDegToRad + 1e-12; ++k)
          it.Points.push_back(Destination(*FCentre, FRadius, k * kTwoDeg));
    } else if (has("POINT=")) {
      // Points are appended to the current shape, which stays open until a key that calls Close.
      it.Points.push_back(TnpCoordinate(value));
    } else if (has("WIDTH=")) {
      // A missing or unreadable width gives 0, which stops AWY lines from producing segments.
      FWidth = StrToDistanceDef(value, kPerMetreNm, 0);
    } else if (has("AWY=")) {
      const TLoLaPoint p = TnpCoordinate(value);
      // Each consecutive pair of AWY points becomes its own closed item. The first AWY after a
      // TITLE only records its point, and the chain restarts at the next TITLE.
      if (FPrevAirway && FWidth > 0) Airway(*FPrevAirway, p);
      FPrevAirway = p;
    } else if (has("ANTI-CLOCKWISE RADIUS=") || has("CLOCKWISE RADIUS=")) {
      Arc(line, !has("ANTI-CLOCKWISE RADIUS="), index);
    } else if (has("END")) {
      Close();
    } else {
      // Unknown lines are logged and reading continues.
      FC.SkipLine(FName, index, Tr("Unknown"));
    }
  }

  // The table is searched first. Then "CLASS" sets the class from the letter after it, with type
  // 0. Otherwise the whole value becomes free class text with type other.
  static void ApplyType(const QString& value, TAirspaceItem& item) {
    static constexpr TKeyType keys[] = {{"CTR", 2}, {"REST", 3}, {"PROH", 4}, {"DANG", 5}, {"AIR", 9},
                                        {"CTA", 10}, {"TRA", 6}, {"TMA", 7}, {"TIZ", 8}, {"TMZ", 12},
                                        {"RMZ", 14}, {"TRANSPONDER", 12}, {"GSEC", 11}, {"MATZ", 13}};
    uint8_t type = 0;
    if (FindKey(value, keys, type)) {
      item.AsType = type;
    } else if (value.contains(QLatin1String("CLASS"))) {
      // Reads the letter after the first five characters: "CLASS D" gives 4.
      item.AsClass = ClassLetter(value.mid(5).trimmed());
      item.AsType = 0;
    } else {
      item.ClassText = value.trimmed();
      item.AsType = atOther;
    }
  }

  // Needs CENTRE= followed by TO=, else it throws, which ends the file. The radius text lies
  // between RADIUS= and CENTRE=.
  void Arc(const QString& line, bool clockwise, int index) {
    const qsizetype r = line.indexOf(QLatin1String("RADIUS=")) + 7;
    const qsizetype c = line.indexOf(QLatin1String("CENTRE="));
    const qsizetype to = line.indexOf(QLatin1String("TO="));
    if (c < 0 || to < 0 || to < c) throw EConvertError(Tr("'%1' is not a valid arc.").arg(line));
    const double radius = StrToDistanceDef(line.mid(r, c - r), kPerMetreNm, 0);
    const TLoLaPoint centre = TnpCoordinate(line.mid(c + 7, to - c - 7));
    const TLoLaPoint end = TnpCoordinate(line.mid(to + 3));
    // The centre is remembered even when no points exist yet, so a later CIRCLE line without
    // CENTRE= can reuse it.
    FCentre = centre;
    auto& pts = FItem->Points;
    // An arc starts at the last existing point; with no points the line only updates the centre.
    if (pts.empty()) return;
    double rEnd = 0, e = 0, rLast = 0, s = 0;
    DistanceBearing(centre, end, rEnd, e);
    // The start bearing comes from the last existing point and the end bearing from TO=. The drawn
    // radius is the stated one, not either measured distance.
    DistanceBearing(centre, pts.back(), rLast, s);
    if (std::abs(rLast - rEnd) > kRadiusTolerance) FC.LoadLog << AirspaceErrorLine(FName, index, ArcRadiusMessage());
    double sweep = clockwise ? e - s : s - e;
    if (sweep < 0) sweep += 2 * M_PI;
    // Adds the start point and every 2° strictly inside the sweep, then the exact end: a 5° sweep
    // gives offsets 0°, 2°, 4° and 5°.
    for (int k = 0; k * kTwoDeg < sweep; ++k) pts.push_back(Destination(centre, radius, clockwise ? s + k * kTwoDeg : s - k * kTwoDeg));
    pts.push_back(Destination(centre, radius, clockwise ? s + sweep : s - sweep));
  }

  // Turns one airway segment into a closed rectangle of full width FWidth. The corners are cur
  // +90°, cur −90°, prev −90°, prev +90°, then the first corner again. Close adds it, and the next
  // item inherits the airway type.
  void Airway(const TLoLaPoint& prev, const TLoLaPoint& cur) {
    double d = 0, b = 0;
    DistanceBearing(prev, cur, d, b);
    const double h = FWidth / 2, q = M_PI / 2;
    auto& pts = FItem->Points;
    const TLoLaPoint first = Destination(cur, h, b + q);
    pts.push_back(first);
    pts.push_back(Destination(cur, h, b - q));
    pts.push_back(Destination(prev, h, b - q));
    pts.push_back(Destination(prev, h, b + q));
    pts.push_back(first);
    FItem->AsType = atAirway;
    Close();
  }

  // Creates an item when none exists, so Read can call Close before any shape. Without points the
  // current item is kept unchanged, so repeated header keys just update it. Otherwise the shape is
  // closed as in OpenAir and gets FClass if its own class is 0. A fresh item then copies the
  // limits, name, texts and type, but not the class, points or box.
  void Close() {
    if (!FItem) FItem = std::make_unique<TAirspaceItem>();
    if (FItem->Points.empty()) return;
    std::unique_ptr<TAirspaceItem> item = std::move(FItem);
    if (Distance(item->Points.back(), item->Points.front()) > kCloseGapM) item->Points.push_back(item->Points.front());
    item->UpdateBox();
    if (item->AsClass == 0) item->AsClass = FClass;
    item->SetDefaultClass();
    FItem = std::make_unique<TAirspaceItem>();
    FItem->Lower = item->Lower;
    FItem->Upper = item->Upper;
    FItem->LowerKind = item->LowerKind;
    FItem->UpperKind = item->UpperKind;
    FItem->Name = item->Name;
    FItem->LimitsText = item->LimitsText;
    FItem->ClassText = item->ClassText;
    FItem->AsType = item->AsType;
    FC.AddItem(std::move(item));
  }

  TAirspaceContainer& FC;
  QString FName;
  std::unique_ptr<TAirspaceItem> FItem;
  bool FInclude = true;
  uint8_t FClass = 0;
  // The previous AWY point and the last circle or arc centre; both stay unset until a line gives
  // them.
  std::optional<TLoLaPoint> FPrevAirway, FCentre;
  double FRadius = 0, FWidth = 0;
};

// --- ".hns"

uint8_t HnsStyle(const QString& source, TAirspaceItem& item) {
  // Substring tests (TMZ, SE, GP, GS) come before the first-letter tests, so "SEC" hits "SE" and
  // becomes other. A..D set class 1..4 and return 0. P, Q, R, T and W give fixed types, and W also
  // sets the wave-window text.
  const QString t = source.toUpper();
  if (t.contains(QLatin1String("TMZ"))) return atTmz;
  if (t.contains(QLatin1String("SE"))) return atOther;
  if (t.contains(QLatin1String("GP"))) return atProhibited;
  if (t.contains(QLatin1String("GS"))) return atGliderSector;
  const QChar c = t.isEmpty() ? QChar() : t.front();
  if (c >= u'A' && c <= u'D') {
    item.AsClass = static_cast<uint8_t>(c.unicode() - u'A' + 1);
    return 0;
  }
  if (c == u'P') return atProhibited;
  if (c == u'Q') return atDanger;
  if (c == u'R') return atRestricted;
  if (c == u'T') return atTmz;
  if (c == u'W') {
    item.ClassText = WaveWindow();
    return atGliderSector;
  }
  return 0;
}

// The table is searched first, so "SEC" gives 11. A leading A..D sets the class and returns the
// current type, so a class-only G line keeps the type from the A line. Anything else returns 0,
// which clears the type.
uint8_t HnsSubStyle(const QString& source, TAirspaceItem& item) {
  const QString t = source.toUpper();
  static constexpr TKeyType keys[] = {{"TMZ", 12}, {"TMA", 7}, {"CTR", 2}, {"SEC", 11}, {"MATZ", 13}};
  uint8_t type = 0;
  if (FindKey(t, keys, type)) return type;
  const QChar c = t.isEmpty() ? QChar() : t.front();
  if (c >= u'A' && c <= u'D') {
    item.AsClass = static_cast<uint8_t>(c.unicode() - u'A' + 1);
    return item.AsType;
  }
  return 0;
}

}  // namespace

// Splits the whole buffer into text lines and hands them to a fresh reader, which adds items
// straight to this container.
void TAirspaceContainer::LoadOpenAir(const QByteArray& bytes, const QString& name) {
  TOpenAirReader(*this, name).Read(Lines(bytes));
}

// Reads from the stream's current position to its end.
void TAirspaceContainer::LoadOpenAirStream(QIODevice& stream, const QString& name) { LoadOpenAir(stream.readAll(), name); }

void TAirspaceContainer::LoadTnp(const QByteArray& bytes, const QString& name) {
  // A malformed coordinate ends the file; the items before it stay.
  TTnpReader(*this, name).Read(Lines(bytes));
}

// Header lines begin with 'H' and have more than three comma fields: type code, point capacity,
// name, four box values in degrees, lower limit and upper limit. The 'D' lines after a header are
// its points, as lon,lat in degrees. Other lines are passed over one by one.
void TAirspaceContainer::LoadCar(const QByteArray& bytes, const QString& name) {
  const QStringList lines = Lines(bytes);
  const int n = static_cast<int>(lines.size());
  for (int i = 0; i < n;) {
    // Progress is reported for every header or skipped line, not only when the percentage changes.
    if (OnLoadProgress) OnLoadProgress(static_cast<int>(static_cast<int64_t>(i) * 100 / n), Tr("Loading airspace data"));
    const QStringList f = SplitDelimited(lines[i], QLatin1Char(','), true);
    if (!lines[i].startsWith(QLatin1Char('H')) || f.size() <= 3) {
      ++i;
      continue;
    }
    auto item = std::make_unique<TAirspaceItem>();
    try {
      int64_t type = 0;
      if (!ReadInt(f[1], type)) throw EConvertError(Tr("'%1' is not a valid integer value.").arg(f[1]));
      // Codes 1..9 map to code + 1, so 3 gives 4; anything else gives atOther.
      item->AsType = type >= 1 && type <= 9 ? static_cast<uint8_t>(type + 1) : uint8_t{atOther};
      item->SetDefaultClass();
      int64_t capacity = 40960;
      // A missing, unreadable or negative capacity falls back to 40960.
      if (!ReadInt(f[2], capacity) || capacity < 0) capacity = 40960;
      item->Name = f[3];
      double box[4] = {0, 0, 0, 0};
      // Box fields beyond the end of the line stay 0. The box comes from the header; UpdateBox is
      // not called.
      for (int k = 0; k < 4 && 4 + k < f.size(); ++k)
        if (!ReadNumber(f[4 + k], box[k])) throw EConvertError(Tr("'%1' is not a valid floating point value.").arg(f[4 + k]));
      item->Box = {static_cast<float>(box[0] * kDegToRad), static_cast<float>(box[1] * kDegToRad),
                   static_cast<float>(box[2] * kDegToRad), static_cast<float>(box[3] * kDegToRad)};
      if (f.size() > 8 && !f[8].isEmpty()) {
        item->LimitsText = f[8];
        ParseAltitudeLimit(f[8], item->LowerKind, item->Lower);
      }
      if (f.size() > 9 && !f[9].isEmpty()) {
        item->LimitsText += QLatin1Char('\r') + f[9];
        ParseAltitudeLimit(f[9], item->UpperKind, item->Upper);
      }
      ++i;
      // The array holds as many points as the header names.
      for (; i < n && !lines[i].isEmpty() && lines[i].startsWith(QLatin1Char('D')); ++i) {
        const QStringList p = SplitDelimited(lines[i], QLatin1Char(','), true);
        double lon = 0, lat = 0;
        if (p.size() < 3 || !ReadNumber(p[1], lon) || !ReadNumber(p[2], lat))
          throw EConvertError(Tr("'%1' is not a valid floating point value.").arg(lines[i]));
        try {
          CheckLatLonRad(lat * kDegToRad, lon * kDegToRad);
        } catch (const ECoordinateRange& error) {
          SkipLine(name, i, error.Message());  // a position off the globe: only its line
          continue;
        }
        // Points past the capacity are parsed and range-checked but not stored.
        if (static_cast<int64_t>(item->Points.size()) < capacity)
          item->Points.push_back({static_cast<float>(lon * kDegToRad), static_cast<float>(lat * kDegToRad)});
      }
      AddItem(std::move(item));
    } catch (const std::exception& error) {
      // An error in the header or in any D line drops the whole item. i moves past the failing
      // line, and the item's remaining D lines fail the 'H' test and are passed over.
      SkipLine(name, i, QString::fromUtf8(error.what()));
      ++i;
    }
  }
}

// The .ver file must be exactly 19 bytes. It holds the cell size (float at 0), a delta divisor
// (float at 4) and a record count (uint16 at 8), which is used only for progress. The .ind file
// with the same base name holds 13-byte index records, whose data lies in .d0 to .d15.
void TAirspaceContainer::LoadVer(const QString& path) {
  QFile ver(path);
  if (!ver.open(QIODevice::ReadOnly) || ver.size() != 19)
    throw EAppError(Tr("File %1 is not a valid airspace file.").arg(QFileInfo(path).fileName()));
  const QByteArray headBytes = ver.readAll();
  const TRecordReader head(headBytes);
  const float cell = head.Get<float>(0), divisor = head.Get<float>(4);
  const uint16_t records = head.Get<uint16_t>(8);
  const QFileInfo fi(path);
  const QString base = fi.path() + QLatin1Char('/') + fi.completeBaseName();
  QFile ind(base + QStringLiteral(".ind"));
  if (!ind.open(QIODevice::ReadOnly)) throw EAppError(Tr("Cannot open file \"%1\".").arg(ind.fileName()));
  const QByteArray index = ind.readAll();
  QByteArray data[16];
  bool loaded[16] = {};
  // A trailing partial index record is ignored. Each record has float lat at 0, float lon at 4,
  // lower and upper bytes at 8 and 9, the file number (low nibble) and type code (high nibble) at
  // 10, and a big-endian offset at 11.
  for (qsizetype at = 0, k = 0; at + 13 <= index.size(); at += 13, ++k) {
    if (OnLoadProgress && records > 0)
      OnLoadProgress(static_cast<int>(std::min<int64_t>(k * 100 / records, 100)), Tr("Loading airspace data"));
    const TRecordReader r = TRecordReader(index).Record(at, 13);
    const float lat = r.Get<float>(0), lon = r.Get<float>(4);
    const int file = r.U8(10) & 0x0F, typeCode = r.U8(10) >> 4;
    // The stored value minus 0x8000, wrapped to 16 bits: 0x8010 gives 16, and 0x0010 gives 32784.
    const int offset = static_cast<uint16_t>(r.GetBE<uint16_t>(11) - 0x8000);
    // Each data file is read once, on first use. A missing one throws, and the items added before
    // stay.
    if (!loaded[file]) {
      QFile d(base + QStringLiteral(".d") + QString::number(file));
      if (!d.open(QIODevice::ReadOnly)) throw EAppError(Tr("Cannot open file \"%1\".").arg(d.fileName()));
      data[file] = d.readAll();
      loaded[file] = true;
    }
    const QByteArray& bytes = data[file];
    auto item = std::make_unique<TAirspaceItem>();
    static constexpr uint8_t kTypes[8] = {atOther, atCtr, atRestricted, atProhibited, atDanger, atTraining, atTma, atFir};
    // Type codes 1..7 index the table; 0 and 8..15 give atOther.
    item->AsType = typeCode >= 1 && typeCode <= 7 ? kTypes[typeCode] : uint8_t{atOther};
    item->SetDefaultClass();
    // A square of side cell centred on the index position, in radians.
    item->Box = {static_cast<float>((lon - cell / 2) * kDegToRad), static_cast<float>((lat + cell / 2) * kDegToRad),
                 static_cast<float>((lon + cell / 2) * kDegToRad), static_cast<float>((lat - cell / 2) * kDegToRad)};
    item->LowerKind = item->UpperKind = lkFlightLevel;
    // Each byte step is 200 ft converted to metres: 35 gives 7000 ft, or 2133.6 m.
    item->Lower = r.U8(8) * 200 * 0.3048;
    item->Upper = r.U8(9) * 200 * 0.3048;
    const TRecordReader b(bytes);
    // Walks the opcodes from offset. An offset at or past the end yields an item without points,
    // which is still added.
    for (qsizetype p = offset; p < bytes.size();) {
      const uint8_t code = b.U8(p++);
      // Codes 1 and 2 carry big-endian latitude and longitude deltas, divided and added to the
      // index position: lat 47, dlat 300 and divisor 600 give 47.5°.
      if (code == 1 || code == 2) {
        // A truncated point ends the walk.
        if (!b.Has(p, 4)) break;
        const int16_t dlat = b.GetBE<int16_t>(p);
        const int16_t dlon = b.GetBE<int16_t>(p + 2);
        p += 4;
        // The deltas are consumed even when the divisor cannot be used, so the walk stays aligned
        // with the records.
        if (divisor == 0 || !std::isfinite(divisor)) continue;
        const double latRad = (lat + dlat / divisor) * kDegToRad, lonRad = (lon + dlon / divisor) * kDegToRad;
        if (!IsLatRad(latRad) || !IsLonRad(lonRad)) continue;  // off the globe: no place to draw
        item->Points.push_back({static_cast<float>(lonRad), static_cast<float>(latRad)});
      } else if (code == 4) {
        while (p < bytes.size() && b.U8(p) != 3) item->Name += QChar(b.U8(p++));
        // The name bytes, each taken as one character up to a 3 byte, end the item's stream.
        break;
      } else if (code == 5) {
        // Code 5 skips four bytes, code 3 ends the item, and any other code is a single byte
        // passed over.
        p += 4;
      } else if (code == 3) {
        break;
      }
    }
    // The item is added even with no points or name.
    AddItem(std::move(item));
  }
}

// A line counts only if it starts with an upper-case letter and has at least two space-separated
// parts. The first letter then picks the record: A starts an item, G refines its type, N names it,
// U and H give the lower and upper limit, and P adds a point from exactly four fields. Everything
// before the first A is ignored.
void TAirspaceContainer::LoadHns(const QByteArray& bytes, const QString& name) {
  std::unique_ptr<TAirspaceItem> item;
  const auto close = [&] {
    if (!item) return;
    std::unique_ptr<TAirspaceItem> done = std::move(item);
    if (done->Points.empty()) return;
    // Unlike OpenAir and TNP, a gap over 1000 marks the outline open instead of appending the
    // first point, and no default class is applied.
    if (Distance(done->Points.back(), done->Points.front()) > 1000) done->OpenOutline = true;
    done->UpdateBox();
    AddItem(std::move(done));
  };
  const QStringList lines = Lines(bytes);
  for (int index = 0; index < static_cast<int>(lines.size()); ++index) {
    const QString& line = lines[index];
    if (line.isEmpty() || !line.front().isUpper()) continue;
    const QStringList parts = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() < 2) continue;
    const QChar letter = parts[0].front();
    if (letter == u'A') {
      close();
      item = std::make_unique<TAirspaceItem>();
      item->AsType = HnsStyle(parts[1], *item);
      // A CTR gets a ground lower limit; a later U line still overrides it.
      if (item->AsType == atCtr) item->LowerKind = lkGround, item->Lower = 0;
      continue;
    }
    if (!item) continue;
    if (letter == u'G') {
      item->AsType = HnsSubStyle(parts[1], *item);
      if (item->AsType == atCtr) item->LowerKind = lkGround, item->Lower = 0;
    } else if (letter == u'N') {
      // The name is the whole line after its first character.
      item->Name = line.mid(1).trimmed();
    } else if (letter == u'U') {
      ParseAltitudeLimit(parts[1], item->LowerKind, item->Lower);
    } else if (letter == u'H') {
      ParseAltitudeLimit(parts[1], item->UpperKind, item->Upper);
    } else if (letter == u'P' && parts.size() == 5) {
      try {
        // The four parts are joined in pairs, so each string holds a value with its hemisphere.
        const double lat = DmsStrToLatRad(parts[1] + parts[2]);
        const double lon = DmsStrToLonRad(parts[3] + parts[4]);
        item->Points.push_back({static_cast<float>(lon), static_cast<float>(lat)});
      } catch (const std::exception& error) {
        SkipLine(name, index, QString::fromUtf8(error.what()));  // the point is left out
      }
    }
  }
  close();
}
