// The text waypoint files of flight computers: Cambridge and WinPilot .dat
// (with WinPilot's task file), Zander .wpz (with its route file),
// VolksLogger .dbt, ILEC .ndb, Cenfis .cdb, Westerboer .wht and Print
// Technik .grw. One reader and one writer per format: a reader makes
// waypoints and routes of the lines and counts the lines it could not read
// (a line that does not parse drops only its waypoint) and the comment
// lines; writers keep the columns the devices expect, and the formats whose
// writer has a comment syntax write the comments back.
#include <QCoreApplication>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <optional>

#include "core/ansi_text.h"
#include "core/app_error.h"
#include "core/coordinates.h"
#include "core/file_types.h"
#include "core/log_writer.h"
#include "core/units.h"
#include "planning/obs_zone.h"
#include "planning/route.h"
#include "planning/wp_container.h"
#include "planning/wp_file_hooks.h"
#include "planning/wp_file_io.h"

namespace {

QString Tr(const char* text) { return QCoreApplication::translate("WpContainer", text); }

constexpr double Pi = std::numbers::pi;
constexpr double Deg = Pi / 180;

// A parse error of one line: the line's waypoint is dropped.
struct ELineError {};

int ToInt(const QString& text) {
  int64_t v = 0;
  if (!TryTextToInt(QStringView(text).trimmed(), v) || v < -2147483647 || v > 2147483647) throw ELineError{};
  return static_cast<int>(v);
}
double ToFloat(const QString& text) {
  double v = 0;
  if (!TryTextToFloat(QStringView(text).trimmed(), v) || !std::isfinite(v)) throw ELineError{};
  return v;
}
double Dms(const QString& text) {
  try {
    QString t = text;
    t.remove(QLatin1Char(' '));
    const double v = DmsStrToRad(t);
    if (!std::isfinite(v)) throw ELineError{};
    return v;
  } catch (const std::exception&) {
    throw ELineError{};
  }
}
// The position must be on the globe.
void CheckPosition(const TWp& wp) {
  if (!IsLatRad(wp.Lat) || !IsLonRad(wp.Lon)) throw ELineError{};
}
QString Mid(const QString& s, int from1, int count) { return s.mid(from1 - 1, count); }
QChar At(const QString& s, int col1) { return col1 - 1 < s.size() ? s[col1 - 1] : QChar(); }

// Degrees (deg digits), minutes and seconds from fixed columns.
double DegMinSec(const QString& d, const QString& m, const QString& s) {
  return (ToInt(d) + ToInt(m) / 60.0 + ToInt(s) / 3600.0) * Deg;
}

QString Pad(const QString& s, int width) { return s.left(width).leftJustified(width, QLatin1Char(' ')); }
// Whole metres; 0 for a value no device field holds.
int64_t RoundM(double m) { return std::isfinite(m) && std::fabs(m) < 1e9 ? static_cast<int64_t>(std::nearbyint(m)) : 0; }

// "46:13.456N" / "007:42.367E".
QString ColonMinutes(double rad, int degDigits, char pos, char neg) {
  const TDegParts p = SplitDegrees(rad, 60000);
  return QString::asprintf("%0*lld:%02lld.%03lld%c", degDigits, static_cast<long long>(p.deg),
                           static_cast<long long>(p.rest / 1000), static_cast<long long>(p.rest % 1000),
                           p.negative ? neg : pos);
}

bool IsLandableStyle(int style) { return style == wsAirportGrass || style == wsGliderSite || style == wsAirportSolid; }

double RunwayDeg(double rad) {
  if (!std::isfinite(rad) || rad == NoValue) return 0;
  double d = std::fmod(rad / Deg, 360);
  return d < 0 ? d + 360 : d;
}

// The inner slots of a route that hold a waypoint (empty ones are left out).
std::vector<TWp*> TaskPoints(const TRte& r) {
  std::vector<TWp*> out;
  for (int k = 1; k <= r.Count() - 2; ++k)
    if (TWp* wp = r.GetPts(k)) out.push_back(wp);
  return out;
}

QString ChangeFileSuffix(const QString& path, const QString& suffix) {
  const QFileInfo fi(path);
  const QString base = fi.suffix().isEmpty() ? path : path.left(path.size() - fi.suffix().size() - 1);
  return base + u'.' + suffix;
}

// --- Cambridge

// A text that starts with an air-band frequency ("123.650 MHz"): Cambridge
// devices put the frequency of airfields into the description.
bool IsFrequencyText(const QString& text) {
  const QString t = text.trimmed();
  return t.size() >= 5 && t[0] == u'1' && t[1].isDigit() && t[2].isDigit() && t[3] == u'.' && t[4].isDigit();
}


std::unique_ptr<TWp> ReadCambridge(const QString& line, int& number) {
  const QStringList items = SplitDelimited(line, u',', true);
  if (items.isEmpty() || items[0].isEmpty()) throw ELineError{};
  auto wp = std::make_unique<TWp>();
  wp->Style = wsWaypoint;
  number = ToInt(items[0]);
  const auto item = [&](int i) { return i < items.size() ? items[i] : QString(); };
  if (!item(1).isEmpty()) wp->Lat = Dms(item(1));
  if (!item(2).isEmpty()) wp->Lon = Dms(item(2));
  if (!item(3).isEmpty()) {
    try {
      wp->Elev = StrToDistance(item(3), 1);
    } catch (const std::exception&) {
      throw ELineError{};
    }
    if (!std::isfinite(wp->Elev)) throw ELineError{};
  }
  const QString attrs = item(4);
  if (attrs.contains(QLatin1Char('A'))) wp->Style = wsAirportGrass;
  else if (attrs.contains(QLatin1Char('L'))) wp->Style = wsOutlanding;
  if (!item(5).isEmpty()) wp->Name = item(5).trimmed();
  if (!item(6).isEmpty()) {
    wp->Description = item(6);
    if (wp->Style == wsAirportGrass && IsFrequencyText(item(6))) wp->Freq = item(6).trimmed();
  }
  CheckPosition(*wp);
  return wp;
}

QString CambridgeLine(const TWp& wp, int number) {
  const QString attrs = IsLandableStyle(wp.Style) ? QStringLiteral("TAL")
                        : wp.Style == wsOutlanding ? QStringLiteral("TL")
                                                   : QStringLiteral("T");
  return QString::number(number) + u',' + ColonMinutes(wp.Lat, 2, 'N', 'S') + u',' +
         ColonMinutes(wp.Lon, 3, 'E', 'W') + u',' + QString::number(RoundM(wp.Elev)) + u'M' + u',' + attrs + u',' +
         GetWpFileName(wp) + u',' + wp.Description.trimmed().left(255);
}

// --- Zander

QString WpzLine(const TWp& wp) {
  const TDegParts la = SplitDegrees(wp.Lat, 3600);
  const TDegParts lo = SplitDegrees(wp.Lon, 3600);
  const int64_t e = RoundM(wp.Elev);
  QString s = Pad(GetWpFileName(wp), 12) + u' ' +
              QString::asprintf("%02lld%02lld%02lld%c %03lld%02lld%02lld%c ", static_cast<long long>(la.deg),
                                static_cast<long long>(la.rest / 60), static_cast<long long>(la.rest % 60),
                                la.negative ? 'S' : 'N', static_cast<long long>(lo.deg),
                                static_cast<long long>(lo.rest / 60), static_cast<long long>(lo.rest % 60),
                                lo.negative ? 'W' : 'E') +
              (e >= 0 ? QString::asprintf("%04lld", static_cast<long long>(e))
                      : QString::asprintf("%3.3lld", static_cast<long long>(e))) +
              u' ';
  if (IsLandableStyle(wp.Style)) s += u'1' + Pad(wp.Freq.mid(1), 8);
  else if (wp.Style == wsOutlanding) s += u'2' + Pad(wp.Description, 8);
  else if (wp.Style == wsMountainPass) s += u'*' + Pad(wp.Description, 8);
  else s += wp.Description.isEmpty() ? QString(8, u' ') : Pad(wp.Description, 9);
  return s;
}

std::unique_ptr<TWp> ReadWpz(const QString& l) {
  if (l.size() <= 33) throw ELineError{};
  auto wp = std::make_unique<TWp>();
  wp->Style = wsWaypoint;
  wp->Name = Mid(l, 1, 12).trimmed();
  wp->Lat = DegMinSec(Mid(l, 14, 2), Mid(l, 16, 2), Mid(l, 18, 2));
  if (At(l, 20) == u'S') wp->Lat = -wp->Lat;
  wp->Lon = DegMinSec(Mid(l, 22, 3), Mid(l, 25, 2), Mid(l, 27, 2));
  if (At(l, 29) == u'W') wp->Lon = -wp->Lon;
  wp->Elev = ToInt(Mid(l, 31, 4));
  if (At(l, 36) == u'1') {
    wp->Style = wsAirportGrass;
    wp->Description = l.mid(36).trimmed();
    if (At(l, 39) == u'.') {
      wp->Freq = Mid(l, 36, 7);
      wp->Description.clear();
    }
  } else {
    wp->Description = l.mid(35).trimmed();
  }
  CheckPosition(*wp);
  return wp;
}

// --- VolksLogger

QString DbtCoord(double rad) {
  const TDegParts p = SplitDegrees(rad, 60000);
  const long long v = static_cast<long long>(p.deg * 100000 + p.rest);
  return QString::number(p.negative ? -v : v);
}
QString DbtPoint(const TWp& wp) {
  const char* kind = wp.Style == wsAirportGrass || wp.Style == wsGliderSite ? "X5"
                     : wp.Style == wsOutlanding                             ? "X1"
                     : wp.Style == wsAirportSolid                           ? "X7"
                                                                            : "X0";
  return u',' + GetWpFileName(wp) + u',' + DbtCoord(wp.Lat) + u',' + DbtCoord(wp.Lon) + u',' + QLatin1String(kind);
}
std::unique_ptr<TWp> ReadDbtPoint(const QStringList& items, int from) {
  if (from + 3 >= items.size()) throw ELineError{};
  auto wp = std::make_unique<TWp>();
  wp->Name = items[from];
  const auto coord = [](const QString& t) {
    const int v = ToInt(t);
    return (v / 100000 + (v % 100000) / 60000.0) * Deg;
  };
  wp->Lat = coord(items[from + 1]);
  wp->Lon = coord(items[from + 2]);
  const QString kind = items[from + 3];
  wp->Style = wsWaypoint;
  if (kind == QLatin1String("A")) wp->Style = wsAirportSolid;
  else if (kind == QLatin1String("G")) wp->Style = wsAirportGrass;
  else if (kind.startsWith(QLatin1Char('X'))) {
    int64_t n = 0;
    if (!TryTextToInt(QStringView(kind).mid(1), n)) n = 0;
    static constexpr uint8_t styles[8] = {1, 3, 1, 3, 2, 2, 5, 5};
    wp->Style = styles[n & 7];
  }
  CheckPosition(*wp);
  return wp;
}

// --- ILEC

QString IlecCoord(double rad, int degDigits, const char* pos, const char* neg) {
  const TDegParts p = SplitDegrees(rad, 60000);
  return QString::asprintf("%0*lld:%02lld.%03lld", degDigits, static_cast<long long>(p.deg),
                           static_cast<long long>(p.rest / 1000), static_cast<long long>(p.rest % 1000)) +
         QLatin1String(p.negative ? neg : pos);
}

// The last "1xx.xxx" in the text, as the devices put frequencies in remarks.
QString ScanFrequency(const QString& text) {
  QString freq;
  QString rest = text;
  for (;;) {
    const qsizetype dot = rest.indexOf(u'.');
    if (dot < 3 || rest[dot - 3] != u'1') break;
    freq = rest.mid(dot - 3, 7);
    rest = rest.mid(dot + 1);
  }
  return freq;
}

// --- Cenfis

QString CdbKind(const TWp& wp) {
  switch (wp.Style) {
    case wsAirportGrass: case wsAirportSolid: return QStringLiteral(" #  ");
    case wsOutlanding: return QStringLiteral("LW ");
    case wsGliderSite: return QStringLiteral(" #S ");
    default: return QStringLiteral("    ") + QLatin1String(wp.Style < WpStyleCount ? WpStyleNames[wp.Style] : "");
  }
}

// --- Westerboer

QString WhtCoord(double rad, int degDigits, bool minutes, const char* pos, const char* neg) {
  if (minutes) {
    const TDegParts p = SplitDegrees(rad, 60000);
    return QString::asprintf("%0*lld%02lld.%03lld", degDigits, static_cast<long long>(p.deg),
                             static_cast<long long>(p.rest / 1000), static_cast<long long>(p.rest % 1000)) +
           QLatin1String(p.negative ? neg : pos);
  }
  const TDegParts p = SplitDegrees(rad, 3600);
  return QString::asprintf("%0*lld%02lld%02lld", degDigits, static_cast<long long>(p.deg),
                           static_cast<long long>(p.rest / 60), static_cast<long long>(p.rest % 60)) +
         QLatin1String(p.negative ? neg : pos);
}
double WhtReadCoord(const QString& text, int degDigits) {
  const QString t = text.trimmed();
  if (t.contains(u'.')) return (ToInt(t.left(degDigits)) + ToFloat(t.mid(degDigits)) / 60) * Deg;
  return DegMinSec(t.left(degDigits), t.mid(degDigits, 2), t.mid(degDigits + 2, 2));
}

// --- Print Technik

const QString GrwEmpty = QStringLiteral("                    .  .   N     .  .   E  0000");


// --- One reader and one writer per format ------------------------------------------------------

// What a reader made of a file's lines, in file order.
struct TReadItem {
  std::unique_ptr<TWp> wp;
  int number = -1;          // the file's number of the point (Cambridge), -1 none
  bool routePoint = false;  // read only as a point of a route (VolksLogger)
};
struct TReadRoute {
  QString name;
  std::vector<int> slots;  // indexes of items, -1 empty
};
struct TReadIlecHeader {
  QString desc;
  int utcSec = 0;
  double magDeg = 0;
};
struct TDeviceTextItems {
  std::vector<TReadItem> items;
  std::vector<TReadRoute> routes;
  int skipped = 0;         // lines that could not be read
  QStringList comments;    // comment lines without their comment mark
  std::optional<TReadIlecHeader> ilec;

  int Add(std::unique_ptr<TWp> wp, int number = -1, bool routePoint = false) {
    items.push_back({std::move(wp), number, routePoint});
    return static_cast<int>(items.size()) - 1;
  }
};
using TLineProgress = std::function<void(qsizetype line)>;

// What a writer writes: the written waypoints and routes in order and what
// the formats add around them.
struct TDeviceTextOut {
  std::vector<TWp*> wps;
  std::vector<TRte*> rtes;          // none without a route container
  std::vector<int> rtePositions;    // each route's position in the route list, from 1
  const TWp* home = nullptr;
  TWpFileOptions options;
  QStringList comments;             // written by formats with a comment syntax
};

// Empty, or the end-of-file mark of old DOS files (Ctrl+Z).
bool IsBlankLine(const QString& line) {
  const QString t = line.trimmed();
  return t.isEmpty() || t == QChar(0x1A);
}

// A comment line's text: the line after its mark; none when the line is no
// comment or one the writer itself puts into every file.
std::optional<QString> CommentText(const QString& line, QChar mark, std::initializer_list<const char*> own = {}) {
  if (!line.startsWith(mark)) return std::nullopt;
  for (const char* o : own)
    if (line.trimmed() == QLatin1String(o)) return std::nullopt;
  return line.mid(1);
}

// The formats of one waypoint a line: blank lines and comment lines (those
// beginning with the mark; none without one) aside, every line gives an
// item, nothing (a line the device fills its list with), or is skipped.
TDeviceTextItems ReadEachLine(const QStringList& lines, const TLineProgress& progress, QChar mark,
                              const std::function<std::optional<TReadItem>(const QString& line)>& read) {
  TDeviceTextItems r;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const QString& line = lines[i];
    if (const auto comment = mark.isNull() ? std::nullopt : CommentText(line, mark)) {
      r.comments << *comment;
    } else if (!IsBlankLine(line)) {
      try {
        if (std::optional<TReadItem> item = read(line)) r.Add(std::move(item->wp), item->number);
      } catch (const ELineError&) {
        ++r.skipped;
      }
    }
    progress(i);
  }
  return r;
}

TDeviceTextItems ReadCambridgeLines(const QStringList& lines, const TLineProgress& progress) {
  return ReadEachLine(lines, progress, u'*', [](const QString& line) {
    TReadItem item;
    item.wp = ReadCambridge(line, item.number);
    return std::optional<TReadItem>(std::move(item));
  });
}

TDeviceTextItems ReadWpzLines(const QStringList& lines, const TLineProgress& progress) {
  return ReadEachLine(lines, progress, QChar(),
                      [](const QString& line) { return std::optional<TReadItem>(TReadItem{ReadWpz(line)}); });
}

constexpr const char* kDbtHeader = "* Generated by Volantis";

TDeviceTextItems ReadDbtLines(const QStringList& lines, const TLineProgress& progress) {
  TDeviceTextItems r;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const QString& line = lines[i];
    if (IsBlankLine(line)) continue;
    if (line.startsWith(u'*')) {
      if (const auto comment = CommentText(line, u'*', {kDbtHeader})) r.comments << *comment;
      continue;
    }
    const QStringList items = SplitDelimited(line, u',', true);
    int64_t kind = 0;
    if (!TryTextToInt(QStringView(items.value(0)).trimmed(), kind)) kind = 0;
    if (kind == 1) {
      try {
        r.Add(ReadDbtPoint(items, 1));
      } catch (const ELineError&) {
        ++r.skipped;
      }
    } else if (kind == 4 && items.size() > 6) {
      TReadRoute route;
      route.slots.assign(static_cast<size_t>((items.size() - 2) / 4 + 2), -1);
      for (int k = 1; 4 * k + 1 < items.size(); ++k) {
        try {
          route.slots[static_cast<size_t>(k)] = r.Add(ReadDbtPoint(items, 4 * k - 2), -1, true);
        } catch (const ELineError&) {
          // One bad point leaves its slot empty; the route stands.
          continue;
        }
      }
      r.routes.push_back(std::move(route));
    } else {
      ++r.skipped;
    }
    progress(i);
  }
  return r;
}

constexpr const char* kIlecHeader = "! ILEC SN10 Waypoint list, generated by Volantis";

TReadIlecHeader ReadIlecHeader(const QStringList& items) {
  TReadIlecHeader h;
  h.desc = items[0];
  const qsizetype colon = items[1].indexOf(u':');
  int64_t hours = 0, minutes = 0;
  if (colon >= 0) {
    if (!TryTextToInt(QStringView(items[1]).mid(std::max<qsizetype>(colon - 3, 0), std::min<qsizetype>(colon, 3)).trimmed(), hours))
      hours = 0;
    if (!TryTextToInt(QStringView(items[1]).mid(colon + 1, 2).trimmed(), minutes)) minutes = 0;
  }
  const bool negative = items[1].mid(std::max<qsizetype>(colon - 3, 0), 3).contains(u'-');
  h.utcSec = static_cast<int>(std::clamp<int64_t>(hours * 3600 + (negative ? -minutes : minutes) * 60, -86400, 86400));
  if (!TryTextToFloat(QStringView(items[2]).mid(6).trimmed(), h.magDeg) || !std::isfinite(h.magDeg)) h.magDeg = 0;
  return h;
}

std::unique_ptr<TWp> ReadIlecPoint(const QString& line) {
  const QStringList items = SplitDelimited(line.mid(2), u',', true);
  if (items.size() < 5) throw ELineError{};
  auto wp = std::make_unique<TWp>();
  wp->Name = wp->Code = items[0];
  wp->Lat = Dms(items[1]);
  wp->Lon = Dms(items[2]);
  if (!items[3].contains(u'U')) {
    try {
      wp->Elev = StrToDistance(items[3], 1);
    } catch (const std::exception&) {
      throw ELineError{};
    }
    if (!std::isfinite(wp->Elev)) throw ELineError{};
  }
  wp->Style = items[4].contains(u'A') ? wsAirportGrass : items[4].contains(u'L') ? wsOutlanding : wsWaypoint;
  wp->Description = items.value(6);
  wp->Freq = ScanFrequency(wp->Description);
  CheckPosition(*wp);
  return wp;
}

TDeviceTextItems ReadIlecLines(const QStringList& lines, const TLineProgress& progress) {
  TDeviceTextItems r;
  bool started = false;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    QString line = lines[i];
    if (IsBlankLine(line)) continue;
    if (line.startsWith(u'!')) {
      if (const auto comment = CommentText(line, u'!', {kIlecHeader})) r.comments << *comment;
      continue;
    }
    if (!started) {
      started = (line.startsWith(u'V') || line.startsWith(u'v')) && line.contains(QLatin1String("KESTRELFMT"));
      // Nothing counts before the format line.
      if (!started) ++r.skipped;
      continue;
    }
    const QChar first = line[0].toUpper();
    while ((first == u'H' || first == u'P') && line.endsWith(u'\\') && i + 1 < lines.size()) {
      line.chop(1);
      line += lines[++i];
    }
    if (first == u'H') {
      const QStringList items = SplitDelimited(line.mid(2), u',', true);
      if (items.size() > 3)
        r.ilec = ReadIlecHeader(items);
      else
        ++r.skipped;
    } else if (first == u'P') {
      try {
        r.Add(ReadIlecPoint(line));
      } catch (const ELineError&) {
        ++r.skipped;
      }
    } else {
      ++r.skipped;
    }
    progress(i);
  }
  return r;
}

constexpr const char* kCdbHeader = "; File generated with Volantis (Version 10.76)";
constexpr const char* kCdbRoutes = "; Related Routes";
constexpr int kCdbRouteSlots = 12;

// One line of a Cenfis waypoint record.
void ReadCdbWpLine(TWp& wp, const QString& line, const QStringList& items) {
  const QChar letter = items[0][0];
  if (letter == u'C' || letter == u'K') {
    if (items.size() < 11) throw ELineError{};
    const double third = letter == u'C' ? 3600 : 60000;
    double lat = ToInt(items[2]) + ToInt(items[3]) / 60.0 + ToInt(items[4]) / third;
    double lon = ToInt(items[6]) + ToInt(items[7]) / 60.0 + ToInt(items[8]) / third;
    if (items[1] == QLatin1String("S")) lat = -lat;
    if (items[5] == QLatin1String("W")) lon = -lon;
    const double elev = ToFloat(items[10]);
    wp.Lat = lat * Deg;
    wp.Lon = lon * Deg;
    wp.Elev = items[9] == QLatin1String("F") ? elev * 0.3048 : elev;
    CheckPosition(wp);
  } else if (letter == u'F') {
    wp.Freq = line.mid(5).trimmed();
  } else if (letter == u'N') {
    wp.Name = line.mid(5, 16).trimmed();
  } else if (letter == u'R') {
    if (items.size() > 1) wp.RwDir = ToInt(items[1]) * 10 * Deg;
    if (items.size() > 3 && items[3] == QLatin1String("Gras")) wp.Style = wsAirportGrass;
  } else if (letter == u'T') {
    wp.Style = wsWaypoint;
    const QString k = items.value(1);
    if (k == QLatin1String("#") || k == QLatin1String("#M")) wp.Style = wsAirportSolid;
    else if (k == QLatin1String("#S")) wp.Style = wsGliderSite;
    else if (k == QLatin1String("LW")) wp.Style = wsOutlanding;
  }
}

TDeviceTextItems ReadCdbLines(const QStringList& lines, const TLineProgress& progress) {
  TDeviceTextItems r;
  int total = 0;
  for (const QString& l : lines) total += l.startsWith(QLatin1String("11"));
  std::vector<int> byNumber;  // item of each waypoint number (from 1)
  std::unique_ptr<TWp> wp;
  std::optional<TReadRoute> rte;
  int slot = 0;
  const auto complete = [&] {
    if (wp) {
      if (static_cast<int>(byNumber.size()) < total) byNumber.push_back(r.Add(std::move(wp)));
      wp.reset();
    }
    if (rte) {
      r.routes.push_back(std::move(*rte));
      rte.reset();
    }
  };
  const auto itemOf = [&](const QString& number) {
    const int n = ToInt(number);
    return n >= 1 && n <= static_cast<int>(byNumber.size()) ? byNumber[static_cast<size_t>(n - 1)] : -1;
  };
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const QString& line = lines[i];
    if (IsBlankLine(line)) continue;
    if (line.startsWith(u';')) {
      // A lone ";" ends a record.
      if (line.trimmed().size() > 1)
        if (const auto comment = CommentText(line, u';', {kCdbHeader, kCdbRoutes})) r.comments << *comment;
      continue;
    }
    try {
      int64_t rec = 0;
      if (TryTextToInt(QStringView(line).left(2), rec) && rec > 0) {
        complete();
        if (rec == 11) {
          wp = std::make_unique<TWp>();
          wp->Style = wsWaypoint;
        } else if (rec == 14) {
          rte.emplace();
          rte->slots.assign(kCdbRouteSlots, -1);
          slot = 0;
        } else {
          throw ELineError{};
        }
      } else if (!line.startsWith(QLatin1String("  ")) || (!wp && !rte)) {
        throw ELineError{};
      }
      const QStringList items = line.mid(3).split(u' ', Qt::SkipEmptyParts);
      if (items.isEmpty()) continue;
      if (wp) {
        ReadCdbWpLine(*wp, line, items);
      } else if (rte) {
        const QChar letter = items[0][0];
        if (letter == u'N') {
          rte->name = line.mid(5).trimmed();
        } else if (letter == u'S' && items.size() > 1) {
          const int w = itemOf(items[1]);
          rte->slots[0] = rte->slots[1] = w;
          slot = 2;
        } else if (letter == u'T' && items.size() > 1 && static_cast<size_t>(slot) + 1 < rte->slots.size()) {
          rte->slots[static_cast<size_t>(slot++)] = itemOf(items[1]);
        } else if (letter == u'E' && items.size() > 1 && static_cast<size_t>(slot) + 1 < rte->slots.size()) {
          // Slots are counted against what the route still has: a start after
          // the landing must not reopen the slots the landing dropped.
          const int w = itemOf(items[1]);
          rte->slots[static_cast<size_t>(slot)] = rte->slots[static_cast<size_t>(slot) + 1] = w;
          // The landing ends the route here: the slots after it are dropped.
          rte->slots.resize(static_cast<size_t>(slot) + 2);
          slot = kCdbRouteSlots;
        }
      }
    } catch (const ELineError&) {
      ++r.skipped;
    } catch (const EAppError& e) {
      // A record line whose value the units refuse; the line is counted as skipped.
      WriteLogLevel(3, QStringLiteral("error.log"), e.Message());
      ++r.skipped;
    }
    progress(i);
  }
  complete();
  return r;
}

std::unique_ptr<TWp> ReadWht(const QString& line) {
  const qsizetype semi = line.indexOf(u';');
  const QStringList items = SplitDelimited(semi < 0 ? line : line.left(semi), u',', true);
  if (items.size() <= 6) throw ELineError{};
  auto wp = std::make_unique<TWp>();
  wp->Name = items[0];
  wp->Description = items[1];
  const QChar k = items[2].isEmpty() ? QChar() : items[2][0].toUpper();
  wp->Style = k == u'A' ? wsAirportSolid : k == u'F' ? wsAirportGrass : k == u'L' ? wsOutlanding
            : k == u'S' ? wsGliderSite : wsWaypoint;
  wp->Lat = WhtReadCoord(items[3], 2);
  if (items[4].compare(QLatin1String("S"), Qt::CaseInsensitive) == 0) wp->Lat = -wp->Lat;
  wp->Lon = WhtReadCoord(items[5], 3);
  if (items[6].compare(QLatin1String("W"), Qt::CaseInsensitive) == 0) wp->Lon = -wp->Lon;
  wp->Elev = StrToDistanceDef(items.value(7), 1, 0);
  wp->Freq = items.value(8);
  wp->Code = items.value(9);
  int64_t dir = 0;
  if (!TryTextToInt(QStringView(items.value(10)).trimmed(), dir) || dir < -100000 || dir > 100000) dir = 0;
  wp->RwDir = static_cast<double>(dir) * Deg;
  wp->RwLen = StrToDistanceDef(items.value(11), 1, 0);
  if (!std::isfinite(wp->Elev) || !std::isfinite(wp->RwLen)) throw ELineError{};
  CheckPosition(*wp);
  return wp;
}

TDeviceTextItems ReadWhtLines(const QStringList& lines, const TLineProgress& progress) {
  return ReadEachLine(lines, progress, u';',
                      [](const QString& line) { return std::optional<TReadItem>(TReadItem{ReadWht(line)}); });
}

// A line without a name is an empty slot of the device's list.
std::optional<TReadItem> ReadGrw(const QString& l) {
  if (l.size() != 47) throw ELineError{};
  auto wp = std::make_unique<TWp>();
  wp->Style = wsWaypoint;
  wp->Name = Mid(l, 1, 16).trimmed();
  if (wp->Name.isEmpty()) return std::nullopt;
  wp->Lat = DegMinSec(Mid(l, 19, 2), Mid(l, 22, 2), Mid(l, 25, 2));
  if (At(l, 28).toUpper() == u'S') wp->Lat = -wp->Lat;
  wp->Lon = DegMinSec(Mid(l, 31, 3), Mid(l, 35, 2), Mid(l, 38, 2));
  if (At(l, 41).toUpper() == u'W') wp->Lon = -wp->Lon;
  wp->Elev = ToInt(Mid(l, 44, 4));
  CheckPosition(*wp);
  return TReadItem{std::move(wp)};
}

TDeviceTextItems ReadGrwLines(const QStringList& lines, const TLineProgress& progress) {
  return ReadEachLine(lines, progress, QChar(), ReadGrw);
}

QStringList WriteCambridgeLines(const TDeviceTextOut& out) {
  QStringList lines;
  int n = 0;
  for (TWp* wp : out.wps) {
    wp->Number = ++n;
    lines << CambridgeLine(*wp, n);
  }
  lines << QString();
  return lines;
}

QStringList WriteWpzLines(const TDeviceTextOut& out) {
  QStringList lines;
  for (const TWp* wp : out.wps) lines << WpzLine(*wp);
  return lines;
}

QStringList WriteDbtLines(const TDeviceTextOut& out) {
  QStringList lines{QLatin1String(kDbtHeader)};
  for (const QString& c : out.comments) lines << u'*' + c;
  for (const TWp* wp : out.wps) lines << u'1' + DbtPoint(*wp);
  for (size_t i = 0; i < out.rtes.size(); ++i) {
    QString line = QString::asprintf("4,Route #%3.3d", out.rtePositions[i]);
    for (const TWp* wp : TaskPoints(*out.rtes[i])) line += DbtPoint(*wp);
    lines << line;
  }
  return lines;
}

QStringList WriteIlecLines(const TDeviceTextOut& out) {
  const TWpFileOptions& o = out.options;
  QStringList lines{QLatin1String(kIlecHeader)};
  for (const QString& c : out.comments) lines << u'!' + c;
  lines << QString() << QStringLiteral("V KESTRELFMT");
  QString h = QStringLiteral("H \"") + o.IlecDesc.left(80) + u'"' +
              QString::asprintf(", Timezone %2d:%2.2d, ", o.IlecUtc / 3600, std::abs(o.IlecUtc % 3600) / 60) +
              QString::asprintf("Magvar %.1f, ", o.IlecMag);
  h += out.home ? QStringLiteral("Home \"") + GetWpFileName(*out.home) + u'"' : QStringLiteral("Home U");
  lines << h << QString();
  for (const TWp* wp : out.wps) {
    const int64_t e = RoundM(wp->Elev);
    QString l = QStringLiteral("P \"") + GetWpFileName(*wp) + QStringLiteral("\", ") +
                IlecCoord(wp->Lat, 2, " N, ", " S, ") + IlecCoord(wp->Lon, 3, " E, ", " W, ") +
                QString::number(e) + (e == 0 ? QStringLiteral("U, ") : QStringLiteral("M, ")) +
                (IsLandableStyle(wp->Style) ? QStringLiteral("AL") : wp->Style == wsOutlanding ? QStringLiteral("L") : QString()) +
                QStringLiteral("T, U, ");
    if (!wp->Description.isEmpty())
      l += QStringLiteral(" \"") + wp->Description.left(80) + u'"';
    else if (IsLandableStyle(wp->Style))
      l += QStringLiteral("  \"") + Pad(GetWpFileName(*wp), 16) +
           QString::asprintf("Rwy dir:    %3.3d Rwy len:", static_cast<int>(RunwayDeg(wp->RwDir))) +
           QString::asprintf("%7.0fm", std::isfinite(wp->RwLen) ? wp->RwLen : 0.0) + u' ' + wp->Freq + u'"';
    else
      l += QStringLiteral("  \"") + wp->Name.left(80) + u'"';
    lines << l;
  }
  lines << QString();
  return lines;
}

QString CdbPosition(const TWp& wp, bool minutes) {
  const int64_t per = minutes ? 60000 : 3600;
  const TDegParts la = SplitDegrees(wp.Lat, per);
  const TDegParts lo = SplitDegrees(wp.Lon, per);
  const auto part = [&](const TDegParts& p, const char* degFmt) -> QString {
    const long long m = static_cast<long long>(minutes ? p.rest / 1000 : p.rest / 60);
    const long long f = static_cast<long long>(minutes ? p.rest % 1000 : p.rest % 60);
    return QString::asprintf(degFmt, static_cast<long long>(p.deg)) + QString::asprintf(" %2.2lld", m) +
           QString::asprintf(minutes ? " %3.3lld" : " %2.2lld", f);
  };
  QString pos = minutes ? QStringLiteral("   K ") : QStringLiteral("   C ");
  pos += QChar(la.negative ? u'S' : u'N');
  pos += part(la, " %2.2lld");
  pos += QLatin1String(lo.negative ? " W" : " E");
  pos += part(lo, " %3.3lld");
  pos += QLatin1String(" M ");
  pos += QString::number(RoundM(wp.Elev));
  return pos;
}

QStringList WriteCdbLines(const TDeviceTextOut& out) {
  QStringList lines{QLatin1String(kCdbHeader)};
  for (const QString& c : out.comments) lines << u';' + c;
  lines << QStringLiteral(";") << QStringLiteral(";");
  const bool minutes = out.options.LatLonFormat != 0;
  int n = 0;
  std::vector<std::pair<const TWp*, int>> numbers;
  for (const TWp* wp : out.wps) {
    numbers.emplace_back(wp, ++n);
    lines << QStringLiteral("11 N ") + GetWpFileName(*wp);
    lines << QStringLiteral("   T ") + CdbKind(*wp);
    lines << CdbPosition(*wp, minutes);
    if (!wp->Freq.isEmpty()) lines << QStringLiteral("   F ") + wp->Freq;
    if (IsLandableStyle(wp->Style)) {
      const int r = static_cast<int>(std::nearbyint(RunwayDeg(wp->RwDir) / 10)) % 18;
      lines << QString::asprintf("   R %2.2d %2.2d", r, r + 18) +
                   (wp->Style == wsAirportGrass ? QStringLiteral(" Gras") : QString());
    }
    lines << QStringLiteral(";");
  }
  lines << QStringLiteral(";") << QLatin1String(kCdbRoutes) << QStringLiteral(";");
  const auto numberOf = [&](const TWp* wp) {
    for (const auto& [w, k] : numbers)
      if (w == wp) return k;
    return 0;
  };
  for (const TRte* r : out.rtes) {
    if (r->Count() <= 3) continue;
    lines << QStringLiteral("14 N ") + (r->Name.isEmpty() ? r->TypeText : r->Name);
    const std::vector<TWp*> points = TaskPoints(*r);
    const int last = std::min<int>(static_cast<int>(points.size()), 10) - 1;
    for (int k = 0; k <= last; ++k) {
      const int num = numberOf(points[static_cast<size_t>(k)]);
      if (num == 0) continue;
      const char* tag = k == 0 ? "   S " : k == last ? "   E " : "   T ";
      lines << QLatin1String(tag) + QString::number(num);
    }
    lines << QStringLiteral(";");
  }
  return lines;
}

QStringList WriteWhtLines(const TDeviceTextOut& out) {
  QStringList lines;
  const bool minutes = out.options.LatLonFormat == 1;
  for (const TWp* wp : out.wps) {
    const QString kind = wp->Style == wsAirportGrass ? QStringLiteral("F") : wp->Style == wsOutlanding ? QStringLiteral("L")
                         : wp->Style == wsGliderSite ? QStringLiteral("S") : wp->Style == wsAirportSolid ? QStringLiteral("A")
                                                                                                         : QString();
    QString l = GetWpFileName(*wp) + u',' + wp->Description + u',' + kind + u',' +
                WhtCoord(wp->Lat, 2, minutes, ",N", ",S") + u',' + WhtCoord(wp->Lon, 3, minutes, ",E", ",W") +
                u',' + QString::asprintf("%.0fm", std::isfinite(wp->Elev) ? wp->Elev : 0.0);
    if (wp->IsLandable())
      l += u',' + wp->Freq + u',' + wp->Code + u',' + QString::asprintf("%.0f,", RunwayDeg(wp->RwDir)) +
           QString::asprintf("%.0fm", std::isfinite(wp->RwLen) ? wp->RwLen : 0.0) + u',' +
           (wp->Style == wsAirportGrass ? u'1' : wp->Style == wsAirportSolid ? u'2' : u'0');
    lines << l;
  }
  return lines;
}

QStringList WriteGrwLines(const TDeviceTextOut& out) {
  QStringList lines;
  int n = 0;
  for (const TWp* wp : out.wps) {
    if (n >= 200) break;
    const TDegParts la = SplitDegrees(wp->Lat, 3600);
    const TDegParts lo = SplitDegrees(wp->Lon, 3600);
    const int64_t e = RoundM(wp->Elev);
    lines << Pad(GetWpFileName(*wp), 16) +
                 QString::asprintf("  %2.2lld.%2.2lld.%2.2lld %c  %3.3lld.%2.2lld.%2.2lld %c",
                                   static_cast<long long>(la.deg % 100), static_cast<long long>(la.rest / 60),
                                   static_cast<long long>(la.rest % 60), la.negative ? 'S' : 'N',
                                   static_cast<long long>(lo.deg % 1000), static_cast<long long>(lo.rest / 60),
                                   static_cast<long long>(lo.rest % 60), lo.negative ? 'W' : 'E') +
                 (e >= 0 ? QString::asprintf("  %4.4lld", static_cast<long long>(std::min<int64_t>(e, 9999)))
                         : QString::asprintf("  %3.3lld", static_cast<long long>(std::max<int64_t>(e, -999))));
    ++n;
  }
  while (n++ < 200) lines << GrwEmpty;
  return lines;
}

// The text formats of flight computers: each kind's reader and writer.
struct TDeviceTextFormat {
  int code;
  TDeviceTextItems (*read)(const QStringList& lines, const TLineProgress& progress);
  QStringList (*write)(const TDeviceTextOut& out);
  bool numbered;     // the file numbers its waypoints (numbers of earlier loads are void)
  bool sortsByName;  // the devices want the list by name
  bool comments;     // the writer writes comment lines
};
constexpr TDeviceTextFormat kDeviceTextFormats[] = {
    {wfkDat, ReadCambridgeLines, WriteCambridgeLines, true, false, false},
    {wfkDatTsk, ReadCambridgeLines, WriteCambridgeLines, true, false, false},
    {wfkWpz, ReadWpzLines, WriteWpzLines, false, false, false},
    {wfkDbt, ReadDbtLines, WriteDbtLines, false, false, true},
    {wfkNdb, ReadIlecLines, WriteIlecLines, false, false, true},
    {wfkCdb, ReadCdbLines, WriteCdbLines, false, true, true},
    {wfkWht, ReadWhtLines, WriteWhtLines, false, true, false},
    {wfkGrw, ReadGrwLines, WriteGrwLines, false, false, false},
};

const TDeviceTextFormat* DeviceTextFormat(int code) {
  for (const TDeviceTextFormat& f : kDeviceTextFormats)
    if (f.code == code) return &f;
  return nullptr;
}

}  // namespace

bool WpFormatWritesComments(int code) {
  const TDeviceTextFormat* f = DeviceTextFormat(code);
  return f && f->comments;
}

// --- Reading ---------------------------------------------------------------------------------

int TWpContainer::LoadDeviceText(const QStringList& lines, int code, TDuplicateMode& mode,
                                 const QStringList* winPilotTasks) {
  const TDeviceTextFormat* format = DeviceTextFormat(code);
  if (!format) return 0;
  const QString loading = Tr("Loading waypoints");
  TDeviceTextItems read = format->read(lines, [&](qsizetype i) {
    Progress(static_cast<int>(i * 100 / std::max<qsizetype>(lines.size(), 1)), loading);
  });

  if (format->numbered)
    for (const auto& w : FItems) w->Number = -1;
  // Each item through AddWp in file order; the routes take the waypoints that stand for their points.
  std::vector<TWp*> added(read.items.size(), nullptr);
  for (size_t i = 0; i < read.items.size(); ++i) {
    TReadItem& item = read.items[i];
    if (item.routePoint && !FRteContainer) continue;
    added[i] = AddWp(std::move(item.wp), mode);
    if (added[i] && format->numbered) added[i]->Number = item.number;
  }
  if (FRteContainer)
    for (const TReadRoute& route : read.routes) {
      auto rte = std::make_unique<TRte>(FRteContainer, static_cast<int>(route.slots.size()));
      rte->Name = route.name;
      for (size_t k = 0; k < route.slots.size(); ++k)
        if (route.slots[k] >= 0) rte->PutPts(static_cast<int>(k), added[static_cast<size_t>(route.slots[k])]);
      FRteContainer->Add(std::move(rte));
    }
  if (read.ilec && ReadsFileOptions) {
    TWpFileOptions& o = WpFileOptions();
    o.IlecDesc = read.ilec->desc;
    o.IlecUtc = read.ilec->utcSec;
    o.IlecMag = read.ilec->magDeg;
    NotifyWpFileOptionsChanged();
  }
  if (code == wfkDatTsk && winPilotTasks && FRteContainer) ReadWinPilotTasks(*winPilotTasks);
  FComments << read.comments;
  FSkippedLines += read.skipped;
  return read.skipped;
}

void TWpContainer::ReadWinPilotTasks(const QStringList& lines) {
  const auto number = [](const QString& t) {
    int64_t v = 0;
    if (!TryTextToInt(QStringView(t).trimmed(), v) || v < -2147483647 || v > 2147483647)
      throw EAppError(Tr("'%1' is not a valid number in the task file.").arg(t));
    return static_cast<int>(v);
  };
  const auto degrees = [](const QString& t) {
    double v = 0;
    if (!TryTextToFloat(QStringView(t).trimmed(), v) || !std::isfinite(v))
      throw EAppError(Tr("'%1' is not a valid number in the task file.").arg(t));
    return v;
  };
  for (const QString& line : lines) {
    const QStringList items = SplitDelimited(line, u',', true);
    if (items.isEmpty() || items[0].isEmpty()) continue;
    const QString& first = items[0];
    if (first.size() == 1 && first[0].isLetter() && first[0].unicode() < 128) {
      auto rte = std::make_unique<TRte>(FRteContainer, static_cast<int>(items.size() + 1));
      for (int k = 1; k < items.size(); ++k) rte->PutPts(k, FindWpByNumber(number(items[k])));
      FRteContainer->Add(std::move(rte));
    } else if (first.startsWith(u'@')) {
      if (FRteContainer->Count() == 0) continue;
      if (items.size() < 6) throw EAppError(Tr("Incomplete zone line in the task file: %1").arg(line));
      TRte& r = *FRteContainer->GetRte(FRteContainer->Count() - 1);
      const int n = number(items[1]);
      TObsZone zone;
      zone.Style = ozFixed;
      zone.r2 = number(items[2]);
      zone.r1 = number(items[3]);
      const double s = degrees(items[4]);
      double e = degrees(items[5]);
      if (s >= e) e += 360;
      zone.a12 = (s + e) / 2 * Deg + Pi;
      if (zone.a12 > 2 * Pi) zone.a12 -= 2 * Pi;
      zone.a1 = (e - s) / 2 * Deg;
      if (zone.a1 > Pi) zone.a1 -= Pi;
      for (int k = 1; k <= r.Count() - 2; ++k) {
        const TWp* wp = r.GetPts(k);
        if (wp && wp->Number == n && !r.GetOz(k)) {
          r.PutOz(k, &zone);
          break;
        }
      }
    }
  }
}

void TWpContainer::LoadCambridgeDat(const QString& fileName, TDuplicateMode& mode) {
  LoadDeviceText(ReadWpFileAnsiLines(fileName), wfkDat, mode);
}
void TWpContainer::LoadWinPilotDat(const QString& fileName, TDuplicateMode& mode) {
  const QString tsk = FindFileAnyCase(QFileInfo(fileName).absolutePath(), QStringLiteral("winpilot.tsk"));
  if (tsk.isEmpty() || !FRteContainer) {
    LoadDeviceText(ReadWpFileAnsiLines(fileName), wfkDatTsk, mode);
    return;
  }
  const QStringList tasks = ReadWpFileAnsiLines(tsk);
  LoadDeviceText(ReadWpFileAnsiLines(fileName), wfkDatTsk, mode, &tasks);
}
void TWpContainer::LoadWpz(const QString& fileName, TDuplicateMode& mode) {
  LoadDeviceText(ReadWpFileAnsiLines(fileName), wfkWpz, mode);
}
void TWpContainer::LoadDbt(const QString& fileName, TDuplicateMode& mode) {
  LoadDeviceText(ReadWpFileAnsiLines(fileName), wfkDbt, mode);
}
void TWpContainer::LoadIlec(const QString& fileName, TDuplicateMode& mode) {
  LoadDeviceText(ReadWpFileAnsiLines(fileName), wfkNdb, mode);
}
void TWpContainer::LoadCdb(const QString& fileName, TDuplicateMode& mode) {
  LoadDeviceText(ReadWpFileAnsiLines(fileName), wfkCdb, mode);
}
void TWpContainer::LoadWht(const QString& fileName, TDuplicateMode& mode) {
  LoadDeviceText(ReadWpFileAnsiLines(fileName), wfkWht, mode);
}
void TWpContainer::LoadGrw(const QString& fileName, TDuplicateMode& mode) {
  LoadDeviceText(ReadWpFileAnsiLines(fileName), wfkGrw, mode);
}

// --- Writing ---------------------------------------------------------------------------------

QStringList TWpContainer::DeviceTextLines(int code) {
  const TDeviceTextFormat* format = DeviceTextFormat(code);
  if (!format) return {};
  if (format->sortsByName) SortBy(0, 1);
  if (format->numbered)
    for (const auto& w : FItems) w->Number = -1;
  TDeviceTextOut out;
  out.wps = WrittenWps();
  out.rtes = WrittenRtes();
  for (const TRte* r : out.rtes) {
    int position = 0;
    for (int i = 0; i < FRteContainer->Count(); ++i)
      if (FRteContainer->GetRte(i) == r) position = i + 1;
    out.rtePositions.push_back(position);
  }
  out.home = Home();
  out.options = WpFileOptions();
  if (format->comments) out.comments = FComments;
  return format->write(out);
}

void TWpContainer::WriteWinPilotTasks(const QString& datFileName, const std::vector<TWp*>& written) {
  const QString folder = QFileInfo(datFileName).absolutePath();
  QString tsk = FindFileAnyCase(folder, QStringLiteral("winpilot.tsk"));
  if (tsk.isEmpty()) tsk = folder + QStringLiteral("/Winpilot.tsk");
  QStringList lines;
  lines << QStringLiteral("HOME=") + (Home() ? Home()->Name : QStringLiteral("UNKNOWN"));
  const auto numberOf = [&](const TWp* wp) {
    return std::find(written.begin(), written.end(), wp) != written.end() ? wp->Number : -1;
  };
  QStringList zones;
  int letter = 0;
  for (TRte* r : WrittenRtes()) {
    if (r->Count() <= 3) continue;
    if (letter >= std::min(FileFormat.MaxTasks, 26)) break;
    QString line(QChar(u'A' + letter++));
    int k = 0;
    for (int slot = 1; slot <= r->Count() - 2 && k < 16; ++slot) {
      const TWp* wp = r->GetPts(slot);
      if (!wp) continue;
      line += u',' + QString::number(numberOf(wp));
      const TObsZone* z = r->GetOz(slot);
      const int role = k == 0 ? zrStart : slot == r->Count() - 2 ? zrFinish : zrPoint;
      if (z && !z->IsEqualScheme(role))
        zones << QString::asprintf("@,%d,%d,%d,%.0f,%.0f,%.0f,%.0f", numberOf(wp), z->r2, z->r1,
                                   TObsZone::GetAngDeg(z->a12 - z->a1 + Pi), TObsZone::GetAngDeg(z->a12 + z->a1 + Pi), wp->Lat * 2062648.0624709635515,
                                   wp->Lon * 2062648.0624709635515);
      ++k;
    }
    lines << line;
    lines << zones;
    zones.clear();
  }
  WriteWpFileAnsiLines(tsk, lines);
}

QStringList TWpContainer::ZanderRouteLines(const QString& wpzFileName) {
  QStringList lines;
  lines << QFileInfo(wpzFileName).fileName();
  lines << WpFileNowUtc().toLocalTime().toString(QStringLiteral("dd.MM.yy   hh:mm"));
  int n = 0;
  for (TRte* r : WrittenRtes()) {
    if (n >= 8) break;
    QStringList slots;
    const std::vector<TWp*> points = TaskPoints(*r);
    if (points.empty()) continue;
    const TWp* takeoff = r->GetPts(0) ? r->GetPts(0) : points.front();
    slots << WpzLine(*takeoff);
    for (const TWp* wp : points) slots << WpzLine(*wp);
    slots << (r->GetPts(r->Count() - 1) ? WpzLine(*r->GetPts(r->Count() - 1)) : slots.last());
    lines << QString::asprintf("Route %d %2.2d", ++n, static_cast<int>(slots.size()));
    lines << slots;
  }
  while (n < 8) lines << QString::asprintf("Route %d 00", ++n);
  return lines;
}

void TWpContainer::SaveCambridgeDat(const QString& fileName) {
  WriteWpFileAnsiLines(fileName, DeviceTextLines(wfkDat));
}
void TWpContainer::SaveWinPilot(const QString& fileName) {
  const QStringList lines = DeviceTextLines(wfkDatTsk);
  WriteWpFileAnsiLines(fileName, lines);
  if (FRteContainer) WriteWinPilotTasks(fileName, WrittenWps());
}
void TWpContainer::SaveWpz(const QString& fileName) {
  WriteWpFileAnsiLines(fileName, DeviceTextLines(wfkWpz));
  if (FRteContainer) WriteWpFileAnsiLines(ChangeFileSuffix(fileName, QStringLiteral("rt")), ZanderRouteLines(fileName));
}
void TWpContainer::SaveDbt(const QString& fileName) { WriteWpFileAnsiLines(fileName, DeviceTextLines(wfkDbt)); }
void TWpContainer::SaveIlec(const QString& fileName) { WriteWpFileAnsiLines(fileName, DeviceTextLines(wfkNdb)); }
void TWpContainer::SaveCdb(const QString& fileName) { WriteWpFileAnsiLines(fileName, DeviceTextLines(wfkCdb)); }
void TWpContainer::SaveWht(const QString& fileName) { WriteWpFileAnsiLines(fileName, DeviceTextLines(wfkWht)); }
void TWpContainer::SaveGrw(const QString& fileName) { WriteWpFileAnsiLines(fileName, DeviceTextLines(wfkGrw)); }
