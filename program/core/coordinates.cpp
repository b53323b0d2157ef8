#include "core/coordinates.h"
#include "core/input_mask.h"

#include <QCoreApplication>
#include <cmath>
#include <numbers>

#include "core/app_error.h"
#include "core/rounding.h"
#include "core/units.h"

namespace {

constexpr double DegPerRad = 180 / std::numbers::pi;

QString Tr(const char* text) { return QCoreApplication::translate("Coordinates", text); }

QString Pad(int64_t v, int digits) { return QString::number(v).rightJustified(digits, u'0'); }

struct TAxis {
  QChar positive, negative;
  int degDigits;  // 2 for latitude, 3 for longitude
};

constexpr TAxis LatAxis{u'N', u'S', 2};
constexpr TAxis LonAxis{u'E', u'W', 3};

QString Placeholder(const TAxis& axis, int format) {
  const QString deg(axis.degDigits, u'-');
  switch (format) {
    case llfDegMin3: return axis.positive + deg + u"°--.---'";
    case llfDeg4: return axis.positive + deg + u".----°";
    default: return axis.positive + deg + u"°--'--\"";
  }
}

QString CoordToStr(double rad, int format, const TAxis& axis) {
  if (IsNoValue(rad) || !std::isfinite(rad)) return Placeholder(axis, format);
  double deg = rad * DegPerRad;
  const QChar hemi = deg >= 0 ? axis.positive : axis.negative;
  deg = std::fabs(deg);
  // Each format rounds the whole value in its smallest unit first, so a
  // carry runs into minutes and degrees (59.9996" never prints as 60).
  static constexpr double unitsPerDeg[] = {3600, 60000, 10000, 360000, 6000000, 1000000};
  if (format < 0 || format > 5) return axis.degDigits == 2 ? QString() : QString(hemi);
  const int64_t v = RoundToInt64(deg * unitsPerDeg[format]);
  if (v < 0) return Placeholder(axis, format);
  const int dd = axis.degDigits;
  switch (format) {
    case llfDegMinSec:
      return hemi + Pad(v / 3600, dd) + u'°' + Pad(v % 3600 / 60, 2) + u'\'' + Pad(v % 60, 2) + u'"';
    case llfDegMin3:
      return hemi + Pad(v / 60000, dd) + u'°' + Pad(v % 60000 / 1000, 2) + u'.' + Pad(v % 1000, 3) + u'\'';
    case llfDeg4:
      return hemi + Pad(v / 10000, dd) + u'.' + Pad(v % 10000, 4) + u'°';
    case llfDegMinSec2:
      return hemi + Pad(v / 360000, dd) + u'°' + Pad(v % 360000 / 6000, 2) + u'\'' + Pad(v % 6000 / 100, 2) +
             u'.' + Pad(v % 100, 2) + u'"';
    case llfDegMin5:
      return hemi + Pad(v / 6000000, dd) + u'°' + Pad(v % 6000000 / 100000, 2) + u'.' + Pad(v % 100000, 5) +
             u'\'';
    default:
      return hemi + Pad(v / 1000000, dd) + u'.' + Pad(v % 1000000, 6) + u'°';
  }
}

QString EditMask(const TUnitSettings& s, bool lon) {
  if (!s.IsMasked) return {};
  const QString deg = lon ? QStringLiteral("999") : QStringLiteral("99");
  switch (s.LatLonFormat) {
    case llfDegMinSec: return u'L' + deg + u"°99'99\";1;_";
    case llfDegMin3: return u'L' + deg + u"°99.999';1;_";
    case llfDeg4: return u'L' + deg + u".9999°;1;_";
    case llfDegMinSec2: return u'L' + deg + u"°99'99.99\";1;_";
    case llfDegMin5: return u'L' + deg + u"°99.99999';1;_";
    case llfDeg6: return u'L' + deg + u".999999°;1;_";
    default: return {};
  }
}

QString DegMinText(double rad, bool withPoint, bool withComma, const TAxis& axis) {
  int64_t v = RoundToInt64(rad * DegPerRad * 60000);
  if (v == IntegerIndefinite64) v = 0;
  if (v < 0) v = -v;
  QString text = Pad(v / 60000, axis.degDigits);
  text += withPoint ? Pad(v % 60000 / 1000, 2) + u'.' + Pad(v % 1000, 3) : Pad(v % 60000, 5);
  if (withComma) text += u',';
  return text + (rad >= 0 ? axis.positive : axis.negative);
}

double StrToCoordinate(const QString& text, const TAxis& axis, double limitDeg, const char* rangeMessage) {
  const QString t = text.trimmed().toLower();
  double deg = -1000;  // an empty text fails the range check
  if (!t.isEmpty()) {
    const QChar first = t[0];
    if (first == axis.positive.toLower() || first == axis.negative.toLower()) {
      deg = DmsTextToDeg(t.mid(1, 255));
      if (first == axis.negative.toLower()) deg = -deg;
    } else {
      deg = TextToFloat(t);
    }
  }
  if (!(deg >= -limitDeg && deg <= limitDeg)) throw EAppError(Tr(rangeMessage));
  return deg / DegPerRad;
}

int64_t IntAt(const QString& text, qsizetype pos, qsizetype len) {
  int64_t v = 0;
  return TryTextToInt(QStringView(text).mid(std::min(pos, text.size()), len), v) ? v : 0;
}

bool CharIs(const QString& text, qsizetype pos, char16_t upper) {
  return pos < text.size() && text[pos].toUpper() == QChar(upper);
}

const char* const LatRangeMessage = QT_TRANSLATE_NOOP("Coordinates", "Latitude value out of range.");
const char* const LonRangeMessage = QT_TRANSLATE_NOOP("Coordinates", "Longitude value out of range.");

}  // namespace

QString LatToStr(double latRad, int format) { return CoordToStr(latRad, format, LatAxis); }
QString LonToStr(double lonRad, int format) { return CoordToStr(lonRad, format, LonAxis); }
QString LatToStr(double latRad) { return LatToStr(latRad, UnitSettings().LatLonFormat); }
QString LonToStr(double lonRad) { return LonToStr(lonRad, UnitSettings().LatLonFormat); }

QString GetLatEditMask(const TUnitSettings& s) { return EditMask(s, false); }
QString GetLonEditMask(const TUnitSettings& s) { return EditMask(s, true); }
QString GetTimeEditMask() { return QStringLiteral("99:99:99;1;"); }

QString ToInputMask(const QString& editMask) {
  // Fields "mask;keep;blank", split at unescaped semicolons. The picture
  // characters differ: "L" letter and "9" optional digit here are "A" and
  // "0" there, and the required digit "0" is "9".
  QString mask, blank;
  int field = 0;
  for (qsizetype i = 0; i < editMask.size(); ++i) {
    const QChar c = editMask[i];
    if (c == u';') {
      ++field;
      continue;
    }
    if (field == 2 && blank.isEmpty()) blank = c;
    if (field != 0) continue;
    if (c == u'\\' && i + 1 < editMask.size()) {
      mask += c;
      mask += editMask[++i];
      continue;
    }
    switch (c.unicode()) {
      case u'L': mask += u'A'; break;
      case u'l': mask += u'a'; break;
      case u'A': mask += u'N'; break;
      case u'a': mask += u'n'; break;
      case u'C': mask += u'X'; break;
      case u'c': mask += u'x'; break;
      case u'0': mask += u'9'; break;
      case u'9': mask += u'0'; break;
      case u'#': case u'>': case u'<': mask += c; break;
      case u'!': break;
      // Picture characters of the line edit that are plain text here.
      case u'N': case u'n': case u'X': case u'x': case u'D': case u'd': case u'H': case u'h': case u'B': case u'b':
      case u'[': case u']': case u'{': case u'}':
        mask += u'\\';
        mask += c;
        break;
      default: mask += c; break;
    }
  }
  if (mask.isEmpty()) return {};
  return mask + u';' + (blank.isEmpty() ? QStringLiteral(" ") : blank);
}

QString FormatLatDDMM(double latRad, bool withPoint, bool withComma) {
  return DegMinText(latRad, withPoint, withComma, LatAxis);
}
QString FormatLonDDDMM(double lonRad, bool withPoint, bool withComma) {
  return DegMinText(lonRad, withPoint, withComma, LonAxis);
}

double StrToLatitude(const QString& text) { return StrToCoordinate(text, LatAxis, 90, LatRangeMessage); }
double StrToLongitude(const QString& text) { return StrToCoordinate(text, LonAxis, 180, LonRangeMessage); }

double StrToLatitudeDef(const QString& text, double def) noexcept {
  try {
    return StrToLatitude(text);
  } catch (...) {
    return def;
  }
}

double StrToLongitudeDef(const QString& text, double def) noexcept {
  try {
    return StrToLongitude(text);
  } catch (...) {
    return def;
  }
}

double DmsTextToDeg(const QString& text) {
  static constexpr char16_t marks[] = {u'°', u'\'', u'"'};
  static constexpr double perDeg[] = {1, 60, 3600};
  QStringView rest = text;
  double deg = 0;
  int next = 0;  // the unit of text not yet read: 0 degrees, 1 minutes, 2 seconds
  for (int i = 0; i < 3; ++i) {
    const qsizetype p = rest.indexOf(QChar(marks[i]));
    if (p < 0) continue;
    deg += TextToFloat(rest.left(p)) / perDeg[i];
    rest = rest.mid(p + 1);
    next = i + 1;
  }
  // A number without a closing mark ("45.5", "45°30") still counts.
  if (!rest.trimmed().isEmpty()) {
    if (next > 2) throw EConvertError(Tr("'%1' is not a valid coordinate.").arg(text));
    deg += TextToFloat(rest) / perDeg[next];
  }
  return deg;
}

double DmsStrToRad(const QString& text) {
  QString t = text.trimmed();
  double sign = 1;
  if (!t.isEmpty() && t.back().isLetter()) {
    if (QStringLiteral("SWsw").contains(t.back())) sign = -1;
    t.chop(1);
  }
  const QStringList fields = t.split(u':');
  if (fields.size() > 3) throw EConvertError(Tr("'%1' is not a valid coordinate.").arg(text));
  static constexpr double perDeg[] = {1, 60, 3600};
  double deg = 0;
  for (qsizetype i = 0; i < fields.size(); ++i) deg += TextToFloat(fields[i]) / perDeg[i];
  return sign * deg / DegPerRad;
}

// About 6 cm: a float holds pi only to 9e-8 rad.
constexpr double GlobeMarginRad = 1e-6;

bool IsLatRad(double latRad) noexcept { return std::fabs(latRad) <= std::numbers::pi / 2 + GlobeMarginRad; }
bool IsLonRad(double lonRad) noexcept { return std::fabs(lonRad) <= std::numbers::pi + GlobeMarginRad; }

void CheckLatLonRad(double latRad, double lonRad) {
  if (!IsLatRad(latRad)) throw ECoordinateRange(Tr(LatRangeMessage));
  if (!IsLonRad(lonRad)) throw ECoordinateRange(Tr(LonRangeMessage));
}

double DmsStrToLatRad(const QString& text) {
  const double v = DmsStrToRad(text);
  if (!IsLatRad(v)) throw ECoordinateRange(Tr(LatRangeMessage));
  return v;
}

double DmsStrToLonRad(const QString& text) {
  const double v = DmsStrToRad(text);
  if (!IsLonRad(v)) throw ECoordinateRange(Tr(LonRangeMessage));
  return v;
}

double IgcStrToLat(const QString& text) {
  double deg = static_cast<double>(IntAt(text, 0, 2) * 60000 + IntAt(text, 2, 2) * 1000 + IntAt(text, 5, 3)) / 60000;
  if (CharIs(text, 8, u'S')) deg = -deg;
  if (!(deg >= -90 && deg <= 90)) throw EAppError(Tr(LatRangeMessage));
  return deg / DegPerRad;
}

double IgcStrToLon(const QString& text) {
  double deg = static_cast<double>(IntAt(text, 0, 3) * 60000 + IntAt(text, 3, 2) * 1000 + IntAt(text, 6, 3)) / 60000;
  if (CharIs(text, 9, u'W')) deg = -deg;
  // Exactly 180 W is refused; 180 E is the one form of the date line.
  if (!(deg > -180 && deg <= 180)) throw EAppError(Tr(LonRangeMessage));
  return deg / DegPerRad;
}
