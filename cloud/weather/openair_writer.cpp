#include "weather/openair_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/conversions.h"
#include "weather/airspace_container.h"

namespace cloud {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kFeetPerMetre = 3.2808399;

const char* const kTypeTexts[43] = {
    "NONE", "CUSTOM", "CTR",  "R",    "P",     "Q",   "TRA",    "TMA",     "TIZ",  "AWY",   "CTA",
    "GSEC", "TMZ",    "MATZ", "RMZ",  "",      "N",   "FIS",    "ADIZ",    "FIR",  "FIR",   "TIA",
    "CUSTOM", "TFR",  "ATZ",  "FIS",  "",      "ASRA", "TRZ",   "VFRR",    "ALERT", "TSA",  "WARNING",
    "UIR",  "MTR",    "HTZ",  "ACCSEC", "LTA", "UTA", "MTA",    "OFR",     "TRAFR", "VFRSEC",
};

// Degrees, minutes, seconds and hemisphere of an angle rounded to whole arc seconds.
struct Dms {
  int64_t deg, min, sec;
  char hemisphere;
};

// Whole number of v, defined for any double: not a number is 0, the rest is
// held within +-limit.
int64_t Whole(double v, double limit) noexcept {
  if (!(v == v)) return 0;
  return static_cast<int64_t>(RoundHalfAway(std::clamp(v, -limit, limit)));
}

Dms ToDms(double arcSeconds, char positive, char negative) noexcept {
  const int64_t s = Whole(arcSeconds, 1e12);
  const int64_t a = s < 0 ? -s : s;
  return {a / 3600, (a - a / 3600 * 3600) / 60, a % 60, s < 0 ? negative : positive};
}

// Metres between the ends of an outline (Lambert's formula on WGS84).
double EndGapM(const CLoLaPoint& a, const CLoLaPoint& b) noexcept {
  const double s1 = std::sin(a.la), s2 = std::sin(b.la);
  const double c = std::clamp(s1 * s2 + std::cos(a.la) * std::cos(b.la) * std::cos(b.lo - a.lo), -1.0, 1.0);
  const double sigma = std::acos(c);
  const double x = 1.0 - c == 0.0 ? 0.0 : (sigma + 3.0 * std::sin(sigma)) / (1.0 - c);
  const double y = 1.0 + c == 0.0 ? 0.0 : (sigma - 3.0 * std::sin(sigma)) / (1.0 + c);
  return 6378137.0 *
         (sigma - 0.0008382026661868701 * (x * (s1 - s2) * (s1 - s2) + y * (s1 + s2) * (s1 + s2)));
}

// A text field as its Windows-1252 bytes, blanks trimmed at both ends.
CString Trimmed(const CString& text) {
  CString t = text;
  t.Trim();
  return t;
}

bool Line(CTextStream& text, const CString& line) { return text.WriteLine(line); }

// v >= 0 with at least width digits.
char* PutDigits(char* p, int64_t v, int width) noexcept {
  char digits[24];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v > 0);
  for (int i = n; i < width; ++i) *p++ = '0';
  while (n > 0) *p++ = digits[--n];
  return p;
}

char* PutDms(char* p, const Dms& a, int degreeWidth) noexcept {
  p = PutDigits(p, a.deg, degreeWidth);
  *p++ = ':';
  p = PutDigits(p, a.min, 2);
  *p++ = ':';
  p = PutDigits(p, a.sec, 2);
  *p++ = ' ';
  *p++ = a.hemisphere;
  return p;
}

// "45:30:00 N 007:15:00 E" at p (at most 2 x 23 characters); returns its end.
// Digits are put by hand: a large outline writes millions of them.
char* PutPoint(char* p, double lonRad, double latRad) noexcept {
  // A position off the globe (a damaged file) is written at its edge: the
  // latitude held within the poles, the longitude wrapped.
  const double latDeg = std::clamp(latRad * 180.0 / kPi, -90.0, 90.0);
  double lonDeg = lonRad * 180.0 / kPi;
  if (std::isfinite(lonDeg) && (lonDeg < -180.0 || lonDeg > 180.0)) lonDeg -= 360.0 * std::floor((lonDeg + 180.0) / 360.0);
  p = PutDms(p, ToDms(latDeg * 3600.0, 'N', 'S'), 2);
  *p++ = ' ';
  return PutDms(p, ToDms(lonDeg * 3600.0, 'E', 'W'), 3);
}

bool PointLine(CTextStream& text, const CLoLaPoint& point) {
  char line[64] = "DP ";
  return text.WriteLine(CString(line, static_cast<int32_t>(PutPoint(line + 3, point.lo, point.la) - line)));
}

}  // namespace

CString OpenAirTypeText(int32_t typeCode) {
  return typeCode >= 0 && typeCode <= 42 ? CString(kTypeTexts[typeCode]) : CString();
}

CString OpenAirClassText(int32_t letterClass, int32_t typeCode) {
  if (letterClass >= 1 && letterClass <= 7) return CString::Formatted("%c", 'A' + letterClass - 1);
  const CString type = OpenAirTypeText(typeCode);
  return type.IsEmpty() ? CString("UNKNOWN") : type;
}

CString FormatOpenAirLimit(const char* prefix, int32_t kind, double heightM) {
  const long long feet = Whole(heightM * kFeetPerMetre, 1e12);
  switch (kind) {
    case kLimitAboveGround:
      return heightM == 0.0 ? CString::Formatted("%s GND", prefix) : CString::Formatted("%s %lldft AGL", prefix, feet);
    case kLimitMsl:
      return CString::Formatted("%s %lldft MSL", prefix, feet);
    case kLimitStd:
      return CString::Formatted("%s %lldft STD", prefix, feet);
    case kLimitUnlimited:
      return CString::Formatted("%s UNL", prefix);
    case kLimitNotam:
      return CString::Formatted("%s NOTAM", prefix);
    default:
      return CString();
  }
}

CString FormatOpenAirPoint(double lonRad, double latRad) {
  char text[64];
  return CString(text, static_cast<int32_t>(PutPoint(text, lonRad, latRad) - text));
}

bool WriteOpenAirRecord(CAirspaceItem* item, CTextStream* text) {
  if (!item || !text) return false;
  item->Load();
  bool ok = true;
  const CString ac = OpenAirClassText(item->LetterClass, item->TypeCode);
  ok &= Line(*text, "AC " + ac);
  const CString ay = OpenAirTypeText(item->TypeCode);
  if (!ay.IsEmpty() && !(ay == ac)) ok &= Line(*text, "AY " + ay);
  const CString name = Trimmed(item->Name);
  if (!name.IsEmpty()) ok &= Line(*text, "AN " + Utf8ToWindows1252(name));
  const CString upper = FormatOpenAirLimit("AH", item->UpperKind, item->UpperHeight);
  if (!upper.IsEmpty()) ok &= Line(*text, upper);
  const CString lower = FormatOpenAirLimit("AL", item->LowerKind, item->LowerHeight);
  if (!lower.IsEmpty()) ok &= Line(*text, lower);
  if (item->Frequency != 0) {
    // kHz to MHz with three decimals, in integers: no locale, no rounding.
    const long long khz = item->Frequency;
    const long long a = std::llabs(khz);
    ok &= Line(*text, CString::Formatted("AF %s%lld.%03lld", khz < 0 ? "-" : "", a / 1000, a % 1000));
  }
  const CString station = Trimmed(item->SecondText);
  if (!station.IsEmpty()) ok &= Line(*text, "AG " + Utf8ToWindows1252(station));
  return ok;
}

bool WriteOpenAirOutline(CAirspaceItem* item, CTextStream* text) {
  if (!item || !text || item->Outline.empty()) return false;
  bool ok = true;
  for (const CLoLaPoint& p : item->Outline) ok &= PointLine(*text, p);
  const CLoLaPoint& first = item->Outline.front();
  if (EndGapM(first, item->Outline.back()) > 10.0) ok &= PointLine(*text, first);
  return ok;
}

int16_t CAirspaceContainer::WriteOpenAir(CStreamBase* output) {
  if (!output) return 0;
  CTextStream text(output, 0);
  text.BeginWrite();
  bool result = true;
  for (int32_t i = 0; i < GetSize(); ++i) {
    CHeldRef<CAirspaceItem> item(GetAddRef(i));
    if (!item) continue;
    result &= WriteOpenAirRecord(item.Get(), &text);
    result &= WriteOpenAirOutline(item.Get(), &text);
  }
  return result ? 1 : 0;
}

}  // namespace cloud
