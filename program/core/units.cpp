/*
 * Turns numbers, quantities, durations and dates into display texts, and parses user texts back
 * into SI values. FormatValue is a small printf-like formatter built on std::to_chars, with a
 * single conversion per format. The quantity formatters multiply the SI value by the matching
 * factor of a TUnitSettings, format it and may append the unit text; a no-value input shows as
 * "---". The parsers lower-case the text, look for a unit mark and convert to SI; with no mark
 * they divide by the caller's unit factor. The Def variants catch any exception and return the
 * default. Dates are day counts from 1899-12-30.
 */
#include "core/units.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QTime>
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>

#include "core/angles.h"
#include "core/app_error.h"
#include "core/rounding.h"

namespace {

// Every translated text of this file uses the context "Units", the same one the QT_TRANSLATE_NOOP
// entries below use.
QString Tr(const char* text) { return QCoreApplication::translate("Units", text); }

const QString NoValueText = QStringLiteral("---");

// FormatAltitude uses this tolerance to tell a factor of exactly 1 from any other factor.
bool NearlyEqual(double a, double b) noexcept { return std::fabs(a - b) < 5e-11; }

// Fixed-point text of v with `decimals` digits after ".", correctly rounded.
std::string FixedText(double v, int decimals) {
  // The largest double in fixed form has 309 whole digits; with sign, point and up to MaxPrecision
  // (40) decimals that is 351 characters, so 400 is enough.
  char buf[400];
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
  if (res.ec != std::errc()) return "0";
  // For example, -0.004 with 2 decimals gives "-0.00", which becomes "0.00".
  std::string s(buf, res.ptr);
  // A value that rounds to zero shows no sign.
  if (s.front() == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
  return s;
}

// Pads the whole part of a number text with zeros to at least minInt digits.
std::string PadWhole(std::string s, int minInt) {
  // The sign stays in front of the zeros: "5.3" with minInt 3 gives "005.3", and "-5" gives
  // "-005".
  const size_t start = (!s.empty() && (s[0] == '-' || s[0] == '+')) ? 1 : 0;
  size_t end = s.find('.');
  if (end == std::string::npos) end = s.size();
  const int digits = static_cast<int>(end - start);
  if (digits < minInt) s.insert(start, static_cast<size_t>(minInt - digits), '0');
  return s;
}

// A numeric picture such as "000." or "00.000": minInt whole digits at least,
// exactly `decimals` decimals, "." as separator.
QString Picture(double v, int minInt, int decimals) {
  // Rounding happens before padding, so 7.6 with minInt 3 and no decimals gives "008".
  return QString::fromLatin1(PadWhole(FixedText(v, decimals), minInt));
}

// Commas are inserted from the right, which keeps the lower indices valid, and the loop stops
// before the sign. For example, "-1234567.50" (end 8) gets a comma at 5 and then at 2, giving
// "-1,234,567.50".
std::string GroupThousands(std::string s) {
  const size_t start = (!s.empty() && s[0] == '-') ? 1 : 0;
  size_t end = s.find('.');
  if (end == std::string::npos) end = s.size();
  for (ptrdiff_t i = static_cast<ptrdiff_t>(end) - 3; i > static_cast<ptrdiff_t>(start); i -= 3)
    s.insert(static_cast<size_t>(i), 1, ',');
  return s;
}

// A width or precision of -1 means that the format gave none.
struct TConvSpec {
  bool left = false, plus = false, blank = false, zero = false;
  int width = -1;
  int precision = -1;
  char conv = 0;
};

// Builds the digits for the conversion letter, then adds a '+' or blank sign, then pads to the
// width. An unknown letter gives an empty text.
std::string ConvertNumber(const TConvSpec& spec, double v) {
  std::string body;
  char buf[400];
  switch (spec.conv) {
    case 'f': case 'F': case 'n': case 'N': case 'm': case 'M': {
      // 'm' and 'M' behave like 'f'. 'n' and 'N' add thousands commas. The default precision is 2
      // decimals.
      body = FixedText(v, spec.precision < 0 ? 2 : spec.precision);
      if (spec.conv == 'n' || spec.conv == 'N') body = GroupThousands(body);
      break;
    }
    case 'e': case 'E': {
      // The precision counts significant digits, and to_chars wants the digits after the point,
      // hence digits - 1. For example, 1234.5 with "%.3e" gives "1.23e+03", and the exponent is
      // padded to "1.23E+003".
      const int digits = spec.precision < 0 ? 15 : std::max(spec.precision, 1);
      auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, digits - 1);
      body.assign(buf, res.ptr);
      // Exponent as "E+ddd".
      const size_t e = body.find('e');
      if (e != std::string::npos) {
        std::string exp = body.substr(e + 2);
        while (exp.size() < 3) exp.insert(0, 1, '0');
        body = body.substr(0, e) + 'E' + body[e + 1] + exp;
      }
      break;
    }
    case 'g': case 'G': {
      const int digits = spec.precision < 0 ? 15 : std::max(spec.precision, 1);
      auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, digits);
      body.assign(buf, res.ptr);
      for (char& c : body)
        if (c == 'e') c = 'E';
      break;
    }
    case 'd': case 'D': case 'u': case 'U': case 'x': case 'X': {
      // The value is rounded to an integer. Hex shows the two's-complement bits, so -1 with "%x"
      // gives "FFFFFFFFFFFFFFFF". The decimal magnitude comes from unsigned negation, which also
      // holds for the most negative value.
      const int64_t i = RoundToInt64(v);
      const bool hex = spec.conv == 'x' || spec.conv == 'X';
      const uint64_t bits = static_cast<uint64_t>(i);
      const uint64_t mag = (hex || i >= 0) ? bits : 0 - bits;
      auto res = std::to_chars(buf, buf + sizeof buf, mag, hex ? 16 : 10);
      std::string digits(buf, res.ptr);
      if (hex)
        for (char& c : digits) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      // The precision is a minimum digit count here: 42 with "%.5d" gives "00042".
      if (spec.precision > 0 && static_cast<int>(digits.size()) < spec.precision)
        digits.insert(0, static_cast<size_t>(spec.precision) - digits.size(), '0');
      body = (!hex && i < 0) ? "-" + digits : digits;
      break;
    }
    default:
      return {};
  }
  // '+' takes precedence over the blank flag; a negative number gets neither.
  if (body[0] != '-' && (spec.plus || spec.blank)) body.insert(0, 1, spec.plus ? '+' : ' ');
  if (spec.width > 0 && static_cast<int>(body.size()) < spec.width) {
    const size_t pad = static_cast<size_t>(spec.width) - body.size();
    if (spec.left)
      body.append(pad, ' ');
    else if (spec.zero)
      body.insert((body[0] == '-' || body[0] == '+' || body[0] == ' ') ? 1 : 0, pad, '0');
    else
      body.insert(0, pad, ' ');
  }
  return body;
}

bool IsConversion(QChar c) {
  return c.unicode() < 128 && std::string_view("fFnNmMeEgGdDuUxX").find(static_cast<char>(c.unicode())) !=
                                  std::string_view::npos;
}

// Limits for widths and precisions read from a format text.
constexpr int MaxWidth = 64;
// Clamping keeps the fixed text inside FixedText's 400-character buffer; readNumber already caps
// values at 1000 so they cannot overflow.
constexpr int MaxPrecision = 40;

// Reads "[flags][width][.precision]conv" after a "%"; i points past the "%".
bool ParseSpec(const QString& f, qsizetype& i, TConvSpec& spec) {
  const qsizetype n = f.size();
  for (; i < n; ++i) {
    const QChar c = f[i];
    if (c == u'-') spec.left = true;
    else if (c == u'+') spec.plus = true;
    else if (c == u' ') spec.blank = true;
    else if (c == u'0') spec.zero = true;
    else if (c == u'#') continue;
    else break;
  }
  auto readNumber = [&](int& out) {
    out = 0;
    bool any = false;
    while (i < n && f[i].isDigit() && f[i].unicode() < 128) {
      out = std::min(out * 10 + (f[i].unicode() - '0'), 1000);
      ++i;
      any = true;
    }
    return any;
  };
  if (!readNumber(spec.width)) spec.width = -1;
  if (i < n && f[i] == u'.') {
    ++i;
    readNumber(spec.precision);
  }
  if (i >= n || !IsConversion(f[i])) return false;
  spec.conv = static_cast<char>(f[i].unicode());
  ++i;
  spec.width = std::min(spec.width, MaxWidth);
  spec.precision = std::min(spec.precision, MaxPrecision);
  return true;
}

// The unit is appended to the "---" placeholder too, so a missing value still shows its unit.
QString WithUnit(QString text, bool addUnit, const QString& unit) {
  if (addUnit) text += unit;
  return text;
}

QString FormatQuantity(const QString& format, bool addUnit, double value, double factor, const QString& unit) {
  // A no-value input is tested before scaling, so the marker itself is never multiplied.
  if (IsNoValue(value)) return WithUnit(NoValueText, addUnit, unit);
  return WithUnit(FormatValue(format, value * factor), addUnit, unit);
}

// Unit marks of a parser, tested in table order; the first that occurs wins.
struct TUnitMark {
  const char16_t* mark;
  double toSi;
};

// Order matters: "km" and "mm" come before "m", so "12 km" matches "km" at position 3 and gives 12
// x 1000 = 12000 m.
constexpr TUnitMark DistanceMarks[] = {
    {u"km", 1000},  {u"ml", 1609.343}, {u"mi", 1609.343}, {u"nm", 1852},  {u"f", 0.3048},
    {u"in", 0.0254}, {u"\"", 0.0254},  {u"mm", 0.001},    {u"cm", 0.01},  {u"m", 1},
};

constexpr TUnitMark SpeedMarks[] = {
    {u"m/s", 1},           {u"km/h", 0.2777777777}, {u"kph", 0.2777777777}, {u"kts", 0.5147724242},
    {u"nm/h", 0.5147724242}, {u"mph", 0.4470397222}, {u"ml/h", 0.4470397222}, {u"fpm", 0.0050799999},
    {u"ft/min", 0.0050799999},
};

constexpr TUnitMark WingLoadMarks[] = {
    {u"kg/m2", 1},
    {u"lb/ft2", 4.8824276},
};

template <size_t N>
double ParseWithMarks(const QString& lowered, const TUnitMark (&marks)[N], double unitFactor) {
  for (const TUnitMark& m : marks) {
    const qsizetype pos = lowered.indexOf(QStringView(m.mark));
    // Only the text before the mark is read as the number; anything after the mark is ignored.
    if (pos >= 0) return TextToFloat(QStringView(lowered).left(pos)) * m.toSi;
  }
  // Without a mark the number is in the display unit, so dividing gives SI: "12" with factor 0.001
  // gives 12000. A factor of 0 yields a non-finite value, which throws.
  const double v = TextToFloat(lowered) / unitFactor;
  if (!std::isfinite(v)) throw EConvertError(Tr("'%1' is not a valid number.").arg(lowered));
  return v;
}

// Catches every exception, not only EConvertError.
template <typename F>
double OrDefault(F parse, double def) noexcept {
  try {
    return parse();
  } catch (...) {
    return def;
  }
}

int ToIntSeconds(double v, const QString& text) {
  // The negated test also rejects NaN.
  if (!(v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max()))
    throw EConvertError(Tr("'%1' is not a valid duration.").arg(text));
  return static_cast<int>(v);
}

// Without a colon the text is one number with an optional "s", "min" or "h", with seconds when
// there is no mark: "1.5 h" gives 5400. There TextToFloat throws on a bad number whatever strict
// says; strict only affects the colon form.
int ParseTimeSec(const QString& text, bool strict) {
  const QString t = text.trimmed().toLower();
  const qsizetype p1 = t.indexOf(u':');
  if (p1 < 0) {
    static constexpr TUnitMark marks[] = {{u"s", 1}, {u"min", 60}, {u"h", 3600}};
    QStringView number = t;
    double mult = 1;
    for (const TUnitMark& m : marks) {
      const qsizetype pos = t.indexOf(QStringView(m.mark));
      if (pos >= 0) {
        number = QStringView(t).left(pos);
        mult = m.toSi;
        break;
      }
    }
    return ToIntSeconds(static_cast<double>(RoundToInt64(TextToFloat(number) * mult)), text);
  }
  // Colon form: "h:m:s", or "h:m" with the seconds 0.
  const qsizetype p2 = t.indexOf(u':', p1 + 1);
  // "1:30" gives 5400 and "1:30:15" gives 5415. A third colon stays inside the last field, which
  // then fails to parse. When not strict, a bad field counts as 0, so "x:30" gives 1800.
  const QStringView fields[3] = {
      QStringView(t).left(p1),
      p2 < 0 ? QStringView(t).mid(p1 + 1) : QStringView(t).mid(p1 + 1, p2 - p1 - 1),
      p2 < 0 ? QStringView() : QStringView(t).mid(p2 + 1),
  };
  const int used = p2 < 0 ? 2 : 3;
  static constexpr double weights[3] = {3600, 60, 1};
  double total = 0;
  for (int i = 0; i < used; ++i) {
    int64_t v = 0;
    if (!TryTextToInt(fields[i], v)) {
      if (strict) throw EConvertError(Tr("'%1' is not a valid duration.").arg(text));
      v = 0;
    }
    total += static_cast<double>(v) * weights[i];
  }
  return ToIntSeconds(total, text);
}

bool DecodeDate(TDateTime date, int& y, int& m, int& d) noexcept {
  // 0001-01-01 .. 9999-12-31 as day counts from 1899-12-30.
  if (!(date > -693594.0 && date < 2958466.0)) return false;
  // 2415019 is the Julian day number of 1899-12-30, so day count d maps to Julian day 2415019 + d.
  // Truncation drops the time of day.
  const QDate qd = QDate::fromJulianDay(2415019 + static_cast<qint64>(std::trunc(date)));
  if (!qd.isValid()) return false;
  qd.getDate(&y, &m, &d);
  return y >= 1 && y <= 9999;
}

// Longer values are not cut: 100 gives "100".
QString TwoDigits(int64_t v) { return QString::number(v).rightJustified(2, u'0'); }

}  // namespace

// --- Number texts -----------------------------------------------------------

QString FormatValue(const QString& format, double value) {
  QString out;
  bool used = false;
  const qsizetype n = format.size();
  qsizetype i = 0;
  while (i < n) {
    const QChar c = format[i];
    if (c != u'%') {
      out += c;
      ++i;
      continue;
    }
    if (i + 1 < n && format[i + 1] == u'%') {
      out += u'%';
      i += 2;
      continue;
    }
    const qsizetype start = i;
    ++i;
    TConvSpec spec;
    if (!used && ParseSpec(format, i, spec)) {
      out += QString::fromLatin1(ConvertNumber(spec, value));
      used = true;
    } else {
      // Not usable: keep the text as it stands.
      if (i == start + 1) ++i;
      out += format.mid(start, i - start);
    }
  }
  return out;
}

// Accepts ASCII only, at most 300 characters, an optional sign, then a digit or "." first, so
// "inf" and "nan" fail. The whole text must be consumed, and out-of-range input such as "1e400"
// fails. The sign is handled here because from_chars accepts no '+'.
bool TryTextToFloat(QStringView text, double& value) noexcept {
  const QStringView t = text.trimmed();
  if (t.isEmpty() || t.size() > 300) return false;
  char buf[304] = {};
  qsizetype k = 0;
  for (QChar c : t) {
    if (c.unicode() >= 128) return false;
    buf[k++] = static_cast<char>(c.unicode());
  }
  const char* first = buf;
  const char* last = buf + k;
  bool negative = false;
  if (*first == '+' || *first == '-') {
    negative = *first == '-';
    ++first;
  }
  if (first == last || !(std::isdigit(static_cast<unsigned char>(*first)) || *first == '.')) return false;
  double v = 0;
  auto res = std::from_chars(first, last, v, std::chars_format::general);
  if (res.ec != std::errc() || res.ptr != last || !std::isfinite(v)) return false;
  value = negative ? -v : v;
  return true;
}

double TextToFloat(QStringView text) {
  double v = 0;
  if (!TryTextToFloat(text, v)) throw EConvertError(Tr("'%1' is not a valid number.").arg(text.toString()));
  return v;
}

// At most 40 characters. A leading '+' is skipped here because from_chars rejects it. Trailing
// text or out-of-range values give false.
bool TryTextToInt(QStringView text, int64_t& value) noexcept {
  const QStringView t = text.trimmed();
  if (t.isEmpty() || t.size() > 40) return false;
  char buf[44] = {};
  qsizetype k = 0;
  for (QChar c : t) {
    if (c.unicode() >= 128) return false;
    buf[k++] = static_cast<char>(c.unicode());
  }
  const char* first = buf;
  if (*first == '+') ++first;
  int64_t v = 0;
  auto res = std::from_chars(first, buf + k, v, 10);
  if (res.ec != std::errc() || res.ptr != buf + k) return false;
  value = v;
  return true;
}

// --- Quantities -----------------------------------------------------------------

QString FormatDistance(const QString& format, bool addUnit, float metres, const TUnitSettings& s) {
  return FormatQuantity(format, addUnit, metres, s.UnitVal.d, s.UnitStrDis);
}

QString FormatAltitude(const QString& format, bool addUnit, bool toMultipleOf5, float metres,
                       const TUnitSettings& s) {
  if (IsNoValue(metres)) return WithUnit(NoValueText, addUnit, s.UnitStrAlt);
  const double factor = s.UnitVal.aa;
  double v = metres * factor;
  // Any factor other than 1 snaps the value to a whole number of fives: 1237.4 becomes 1235.
  if (toMultipleOf5 && !NearlyEqual(factor, 1)) v = static_cast<double>(RoundToInt64(v / 5) * 5);
  return WithUnit(FormatValue(format, v), addUnit, s.UnitStrAlt);
}

QString FormatVario(const QString& format, bool addUnit, float mps, const TUnitSettings& s) {
  return FormatQuantity(format, addUnit, mps, s.UnitVal.w, s.UnitStrVar);
}

QString FormatSpeed(const QString& format, bool addUnit, float mps, const TUnitSettings& s) {
  return FormatQuantity(format, addUnit, mps, s.UnitVal.gsp, s.UnitStrGsp);
}

// The fixed form pads the course to 3 digits and the speed to 2 digits. For example, pi/4 rad at 5
// m/s with wx 3.6 gives "045°/18", and the free form gives "45°/18".
QString FormatWind(double directionRad, double speedMps, bool fixedWidth, bool addUnit, const TUnitSettings& s) {
  if (IsNoValue(directionRad) || IsNoValue(speedMps))
    return WithUnit(QStringLiteral("---°/---"), addUnit, s.UnitStrWind);
  // Both forms show the speed in the wind unit.
  const double speed = speedMps * s.UnitVal.wx;
  const QString speedText = fixedWidth ? Picture(speed, 2, 0) : FormatValue(QStringLiteral("%.0f"), speed);
  const QString text = FormatCourse(directionRad, fixedWidth) + u'/' + speedText;
  return WithUnit(text, addUnit, s.UnitStrWind);
}

// The sign is flipped, so sinking gives a positive ratio: 30 over -1.5 gives "20 ", with a
// trailing blank. A vertical speed of zero shows "9999".
QString FormatGlideRatio(double speed, double verticalSpeed) {
  if (IsNoValue(speed) || IsNoValue(verticalSpeed)) return NoValueText;
  if (verticalSpeed == 0) return QStringLiteral("9999");
  const double r = -speed / verticalSpeed;
  return FormatValue(std::fabs(r) >= 20 ? QStringLiteral("%.0f ") : QStringLiteral("%.1f "), r);
}

QString FormatWingLoad(bool addUnit, double kgPerM2, const TUnitSettings& s) {
  if (IsNoValue(kgPerM2)) return WithUnit(NoValueText, addUnit, s.UnitStrLoad);
  const double v = kgPerM2 * s.UnitLoad;
  // Wing loads of 10 or more show no decimals; below 10 they show one.
  return WithUnit(FormatValue(v >= 10 ? QStringLiteral("%.0f") : QStringLiteral("%.1f"), v), addUnit, s.UnitStrLoad);
}

QString FormatCourse(double courseRad, bool fixedWidth) {
  if (IsNoValue(courseRad)) return QStringLiteral("---°");
  // The course is shifted by two full turns, brought into one turn by FloatMod and converted to
  // degrees. Rounding can reach 360: 359.6 gives "360°".
  const double deg = FloatMod(TwoPi, courseRad + 2 * TwoPi) * (180 / std::numbers::pi);
  return (fixedWidth ? Picture(deg, 3, 0) : FormatValue(QStringLiteral("%.0f"), deg)) + u'°';
}

// Eight sectors of pi/4 are centred on the points. For example, 1.0 rad lies between pi/8 (0.39)
// and 3pi/8 (1.18), so it gives "NE". The texts are translated at call time.
QString CourseToCompassPoint(double courseRad) {
  static const char* const points[] = {
      QT_TRANSLATE_NOOP("Units", "N"),  QT_TRANSLATE_NOOP("Units", "NE"), QT_TRANSLATE_NOOP("Units", "E"),
      QT_TRANSLATE_NOOP("Units", "SE"), QT_TRANSLATE_NOOP("Units", "S"),  QT_TRANSLATE_NOOP("Units", "SW"),
      QT_TRANSLATE_NOOP("Units", "W"),  QT_TRANSLATE_NOOP("Units", "NW"),
  };
  const float c = static_cast<float>(FloatMod(TwoPi, courseRad + 2 * TwoPi));
  // Sector k ends below (2k + 1) pi/8; from 15 pi/8 on it is north again.
  for (int k = 0; k < 8; ++k)
    if (c < (2 * k + 1) * std::numbers::pi / 8) return Tr(points[k]);
  return Tr(points[0]);
}

// --- Parsers --------------------------------------------------------------------

double StrToDistance(const QString& text, double unitFactor) {
  const QString t = text.trimmed().toLower();
  if (t.isEmpty()) return 0;
  // An empty text gives 0; any text containing "fit task" gives the NoValue marker instead of a
  // number.
  if (t.contains(u"fit task")) return NoValue;
  return ParseWithMarks(t, DistanceMarks, unitFactor);
}

// The Def parsers turn any parse failure into def.
double StrToDistanceDef(const QString& text, double unitFactor, double def) noexcept {
  return OrDefault([&] { return StrToDistance(text, unitFactor); }, def);
}

double StrToSpeed(const QString& text, double unitFactor) {
  const QString t = text.trimmed().toLower();
  if (t.isEmpty()) return 0;
  return ParseWithMarks(t, SpeedMarks, unitFactor);
}

double StrToSpeedDef(const QString& text, double unitFactor, double def) noexcept {
  return OrDefault([&] { return StrToSpeed(text, unitFactor); }, def);
}

double StrToWingLoad(const QString& text, double unitFactor) {
  const QString t = text.trimmed().toLower();
  if (t.isEmpty()) return 0;
  return ParseWithMarks(t, WingLoadMarks, unitFactor);
}

double StrToWingLoadDef(const QString& text, double unitFactor, double def) noexcept {
  return OrDefault([&] { return StrToWingLoad(text, unitFactor); }, def);
}

// Reads a bare number with no unit marks and no unit factor.
double StrToFloatDefault(const QString& text, double def) noexcept {
  double v = 0;
  return TryTextToFloat(text, v) ? v : def;
}

// --- Durations ------------------------------------------------------------------

int StrToTimeSec(const QString& text) { return ParseTimeSec(text, false); }

int StrToTimeSecStrict(const QString& text) { return ParseTimeSec(text, true); }

int StrToTimeSecDef(const QString& text, int def) noexcept {
  try {
    return ParseTimeSec(text, true);
  } catch (...) {
    return def;
  }
}

// The last part counts as minutes and the one before as hours: "1:30" gives 5400, and "45" gives
// 2700. A bad part is skipped without moving the multiplier, so "x:30" gives 1800. Two or more
// colons give 0, and so does a total outside int. The ±1e9 limit keeps v x 3600 within int64.
int HhMmToSec(const QString& text) noexcept {
  const QStringList parts = text.split(u':');
  if (parts.size() > 2) return 0;
  int64_t total = 0;
  int64_t mult = 60;
  for (qsizetype i = parts.size() - 1; i >= 0; --i) {
    int64_t v = 0;
    if (!TryTextToInt(parts[i], v) || v > 1000000000 || v < -1000000000) continue;
    total += v * mult;
    mult *= 60;
  }
  return total > std::numeric_limits<int>::max() || total < std::numeric_limits<int>::min()
             ? 0
             : static_cast<int>(total);
}

// No separators, and hours do not wrap: 90061 gives "250101". NoValue gives an empty text.
QString SecToHHMMSSText(int seconds) {
  if (seconds == NoValue) return {};
  const int64_t s = seconds;
  return TwoDigits(s / 3600) + TwoDigits(s % 3600 / 60) + TwoDigits(s % 60);
}

// Hours wrap at 24, and the sign goes in front: 90061 gives "010101", and -3661 gives "-010101".
QString SecToHHMMSS(int seconds) {
  const int64_t a = seconds < 0 ? -static_cast<int64_t>(seconds) : seconds;
  return (seconds < 0 ? QStringLiteral("-") : QString()) + TwoDigits(a / 3600 % 24) + TwoDigits(a % 3600 / 60) +
         TwoDigits(a % 60);
}

// In the picture, h means hours, n or m minutes and s seconds; a doubled letter gives two digits.
// z gives "0", or "000" for three or more. Quoted text and other characters are copied as they
// are. Whole days are dropped. For example, "hh:nn:ss" with 3725 gives "01:02:05".
QString SecToTimeStr(int seconds, const QString& picture) {
  const int64_t a = (seconds < 0 ? -static_cast<int64_t>(seconds) : seconds) % 86400;
  const int64_t parts[3] = {a / 3600, a % 3600 / 60, a % 60};
  QString out = seconds < 0 ? QStringLiteral("-") : QString();
  const qsizetype n = picture.size();
  for (qsizetype i = 0; i < n;) {
    const QChar c = picture[i];
    if (c == u'"' || c == u'\'') {
      // An unclosed quote takes the rest of the picture.
      const qsizetype end = picture.indexOf(c, i + 1);
      const qsizetype stop = end < 0 ? n : end;
      out += picture.mid(i + 1, stop - i - 1);
      i = stop + 1;
      continue;
    }
    const QChar lc = c.toLower();
    qsizetype run = 1;
    while (i + run < n && picture[i + run].toLower() == lc) ++run;
    int part = -1;
    if (lc == u'h') part = 0;
    else if (lc == u'n' || lc == u'm') part = 1;
    else if (lc == u's') part = 2;
    if (part >= 0) {
      out += run >= 2 ? TwoDigits(parts[part]) : QString::number(parts[part]);
    } else if (lc == u'z') {
      out += run >= 3 ? QStringLiteral("000") : QStringLiteral("0");
    } else {
      out += picture.mid(i, run);
    }
    i += run;
  }
  return out;
}

int SecDiff24h(int fromSec, int toSec) noexcept {
  // The difference is taken in int64 and wrapped into 0..86399: from 82800 to 3600 gives -79200,
  // then 7200.
  const int64_t d = (static_cast<int64_t>(toSec) - fromSec) % 86400;
  return static_cast<int>(d < 0 ? d + 86400 : d);
}

// --- Dates ------------------------------------------------------------------

QString IgcDateCode(TDateTime date) {
  static constexpr char16_t digits[] = u"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  int y = 0, m = 0, d = 0;
  if (!DecodeDate(date, y, m, d)) return QStringLiteral("UUU");
  const char16_t code[3] = {digits[y % 10], digits[m], digits[d]};
  return QString(reinterpret_cast<const QChar*>(code), 3);
}

QString FormatIsoDate(TDateTime date) {
  int y = 0, m = 0, d = 0;
  if (!DecodeDate(date, y, m, d)) return QStringLiteral("0000-00-00");
  return QString::number(y).rightJustified(4, u'0') + u'-' + TwoDigits(m) + u'-' + TwoDigits(d);
}

QString FormatDateCompact(TDateTime date) {
  int y = 0, m = 0, d = 0;
  if (!DecodeDate(date, y, m, d)) return QStringLiteral("00000000");
  // The year is padded with blanks, not zeros: year 999 gives " 999".
  return QString::number(y).rightJustified(4, u' ') + TwoDigits(m) + TwoDigits(d);
}

TDateTime NowUTC() {
  const QDateTime now = QDateTime::currentDateTimeUtc();
  // Whole days since 1899-12-30 plus the fraction of the day from the UTC milliseconds since
  // midnight, so noon adds 0.5.
  return static_cast<double>(QDate(1899, 12, 30).daysTo(now.date())) +
         now.time().msecsSinceStartOfDay() / 86400000.0;
}
