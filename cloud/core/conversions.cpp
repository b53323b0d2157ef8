#include "core/conversions.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

namespace cloud {

namespace {

constexpr int32_t kNoValue = -16384;
constexpr double kNoValueD = -16384.0;
constexpr double kPi = 3.14159265358979323846;

constexpr int64_t kMsPerDay = 86400000;
// Day 1 of the count from 0001-01-01 is serial -693593; 1899-12-30 is serial 0.
constexpr int64_t kDateDelta = 693594;
constexpr int64_t kMinDay = 1 - kDateDelta;        // 0001-01-01
constexpr int64_t kMaxDay = 3652059 - kDateDelta;  // 9999-12-31
// Longest text a CString can hold, with room for its header.
constexpr int64_t kMaxTextLength = std::numeric_limits<int32_t>::max() - 64;

constexpr uint16_t kMonthDays[2][12] = {
    {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
    {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
};

constexpr bool IsLeapYear(int64_t y) noexcept { return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0); }
constexpr bool IsDigit(char c) noexcept { return c >= '0' && c <= '9'; }
constexpr char ToUpper(char c) noexcept { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
constexpr char ToLower(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

std::string_view TrimSpaces(std::string_view s) noexcept {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

bool EqualsNoCase(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (ToLower(a[i]) != ToLower(b[i])) return false;
  }
  return true;
}

// ---------------- dates ----------------

// Whole day (floor) and milliseconds of the day after rounding the serial to
// whole milliseconds, carrying into the next day.
bool SplitSerial(double serial, int64_t& day, int32_t& ms) noexcept {
  if (!std::isfinite(serial) || std::fabs(serial) > 1e9) return false;
  const double whole = std::floor(serial);
  auto m = static_cast<int64_t>((serial - whole) * static_cast<double>(kMsPerDay) + 0.5);
  day = static_cast<int64_t>(whole);
  if (m >= kMsPerDay) {
    ++day;
    m -= kMsPerDay;
  }
  ms = static_cast<int32_t>(m);
  return true;
}

bool DayToDate(int64_t day, int32_t& year, int32_t& month, int32_t& mday) noexcept {
  if (day < kMinDay || day > kMaxDay) {
    year = month = mday = 0;
    return false;
  }
  int64_t t = day + kDateDelta - 1;  // days since 0001-01-01
  int64_t y = 1 + t / 146097 * 400;
  t %= 146097;
  int64_t i = t / 36524;
  t %= 36524;
  if (i == 4) {  // last day of a 400-year cycle
    i = 3;
    t += 36524;
  }
  y += i * 100 + t / 1461 * 4;
  t %= 1461;
  i = t / 365;
  t %= 365;
  if (i == 4) {  // last day of a 4-year cycle
    i = 3;
    t += 365;
  }
  y += i;
  const uint16_t* table = kMonthDays[IsLeapYear(y) ? 1 : 0];
  int32_t m = 0;
  while (t >= table[m]) t -= table[m++];
  year = static_cast<int32_t>(y);
  month = m + 1;
  mday = static_cast<int32_t>(t) + 1;
  return true;
}

void MsToTime(int32_t msOfDay, int32_t& hours, int32_t& minutes, int32_t& seconds, int32_t& ms) noexcept {
  ms = msOfDay % 1000;
  const int32_t s = msOfDay / 1000;
  seconds = s % 60;
  minutes = s / 60 % 60;
  hours = s / 3600;
}

// ---------------- numbers ----------------

bool OnlyDashes(std::string_view s) noexcept {
  return !s.empty() && s.find_first_not_of('-') == std::string_view::npos;
}

int32_t ParseIntView(std::string_view text, int32_t start, int32_t count, int16_t* error,
                     int32_t def) noexcept {
  if (text.empty()) return def;
  if (OnlyDashes(text)) return kNoValue;
  if (start < 0 || static_cast<size_t>(start) >= text.size()) return def;
  const char* p = text.data() + start;
  const size_t rest = text.size() - static_cast<size_t>(start);
  const char* end = (count < 0 || static_cast<size_t>(count) > rest) ? p + rest : p + count;
  bool junk = false;
  bool negative = false;
  for (; p < end && *p != 0 && !(*p >= '1' && *p <= '9'); ++p) {
    if (*p == '-') {
      negative = !negative;
    } else if (*p != '0' && *p != '+' && *p != ' ') {
      junk = true;
    }
  }
  constexpr int64_t kLimit = int64_t{1} << 31;  // magnitude of INT32_MIN
  int64_t value = 0;
  for (; p < end && IsDigit(*p); ++p) {
    if (value <= kLimit) value = value * 10 + (*p - '0');  // stops growing once out of range
  }
  for (; p < end && *p != 0; ++p) {
    if (*p != ' ') junk = true;
  }
  if (value > (negative ? kLimit : kLimit - 1)) junk = true;
  if (junk) {
    if (error) *error = 1;
    return def;
  }
  return static_cast<int32_t>(negative ? -value : value);
}

// More digits than this would overflow the 64-bit mantissa or divisor.
constexpr int kMaxDoubleDigits = 18;

double ParseDoubleView(std::string_view text, int32_t count, int16_t* error, double def) noexcept {
  if (text.empty()) return def;
  if (OnlyDashes(text)) return kNoValueD;
  const char* p = text.data();
  const char* end = (count < 0 || static_cast<size_t>(count) > text.size()) ? p + text.size() : p + count;
  bool junk = false;
  bool negative = false;
  for (; p < end && *p != 0 && *p != '.' && !(*p >= '1' && *p <= '9'); ++p) {
    if (*p == '-') {
      negative = !negative;
    } else if (*p != '0' && *p != '+' && *p != ' ') {
      junk = true;
    }
  }
  char digits[kMaxDoubleDigits + 2];
  int n = 0;
  int digitCount = 0;
  bool point = false;
  for (; p < end; ++p) {
    if (IsDigit(*p)) {
      if (++digitCount <= kMaxDoubleDigits) digits[n++] = *p;
    } else if (*p == '.' && !point) {
      point = true;
      digits[n++] = '.';
    } else {
      break;
    }
  }
  for (; p < end && *p != 0; ++p) {
    if (*p != ' ') junk = true;
  }
  if (digitCount > kMaxDoubleDigits) junk = true;
  if (junk) {
    if (error) *error = 1;
    return def;
  }
  if (digitCount == 0) return 0.0;
  // The digits are plain decimal text: from_chars reads it exactly rounded
  // and, unlike strtod, never looks at the locale.
  double value = 0.0;
  std::from_chars(digits, digits + n, value, std::chars_format::fixed);
  if (value == 0.0) return 0.0;
  return negative ? -value : value;
}

// ---------------- text ----------------

constexpr uint32_t kReplacement = 0xFFFD;

// Reads one UTF-8 character at p (p < end) and returns the bytes it takes.
// A malformed sequence gives U+FFFD and takes its lead byte plus the
// continuation bytes that were valid so far, so the following character is
// never swallowed.
int DecodeUtf8(const unsigned char* p, const unsigned char* end, uint32_t& cp) noexcept {
  const unsigned c = p[0];
  if (c < 0x80) {
    cp = c;
    return 1;
  }
  int n;
  uint32_t v;
  unsigned lo = 0x80;
  unsigned hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
    v = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    v = c & 0x0F;
    if (c == 0xE0) lo = 0xA0;       // overlong
    else if (c == 0xED) hi = 0x9F;  // surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    v = c & 0x07;
    if (c == 0xF0) lo = 0x90;       // overlong
    else if (c == 0xF4) hi = 0x8F;  // beyond U+10FFFF
  } else {
    cp = kReplacement;
    return 1;
  }
  for (int i = 1; i < n; ++i) {
    if (p + i >= end || p[i] < lo || p[i] > hi) {
      cp = kReplacement;
      return i;
    }
    v = (v << 6) | (p[i] & 0x3F);
    lo = 0x80;
    hi = 0xBF;
  }
  cp = v;
  return n;
}

// Reads one character of UTF-16 at p (p < end) and returns the units it takes;
// an unpaired surrogate gives U+FFFD.
int DecodeUtf16(const char16_t* p, const char16_t* end, uint32_t& cp) noexcept {
  const uint32_t u = p[0];
  if (u < 0xD800 || u > 0xDFFF) {
    cp = u;
    return 1;
  }
  if (u <= 0xDBFF && p + 1 < end && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
    cp = 0x10000 + ((u - 0xD800) << 10) + (static_cast<uint32_t>(p[1]) - 0xDC00);
    return 2;
  }
  cp = kReplacement;
  return 1;
}

constexpr int Utf8Length(uint32_t cp) noexcept { return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4; }

char* PutUtf8(char* out, uint32_t cp) noexcept {
  if (cp < 0x80) {
    *out++ = static_cast<char>(cp);
  } else if (cp < 0x800) {
    *out++ = static_cast<char>(0xC0 | (cp >> 6));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *out++ = static_cast<char>(0xE0 | (cp >> 12));
    *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | (cp >> 18));
    *out++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

const unsigned char* Bytes(const CString& s) noexcept { return reinterpret_cast<const unsigned char*>(s.c_str()); }

constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int Base64Value(char c) noexcept {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// ---------------- units ----------------

struct Unit {
  std::string_view name;
  double factor;  // to metres or metres per second
};

constexpr Unit kLengthUnits[] = {
    {"KM", 1000.0}, {"ML", 1609.343}, {"MI", 1609.343}, {"NM", 1853.181}, {"F", 0.3048}, {"PIED", 0.3048},
    {"IN", 0.0254}, {"\"", 0.0254},   {"MM", 0.001},    {"CM", 0.01},     {"M", 1.0},
};

constexpr Unit kSpeedUnits[] = {
    {"M/S", 1.0},           {"KM/H", 0.2777777777}, {"KM/T", 0.2777777777}, {"KPH", 0.2777777777},
    {"KTS", 0.5147724242},  {"NM/H", 0.5147724242}, {"MPH", 0.4470397222},  {"ML/H", 0.4470397222},
    {"FPM", 0.0050799999},  {"FT/MIN", 0.0050799999}, {"PIED", 0.0050799999},
};

// Number with an optional unit: the first unit of the table found in the
// text ends the number. Empty or junk numbers set the flag and give -16384.
template <size_t N>
double ParseScaled(const char* text, int16_t* error, double bareUnits, const Unit (&units)[N]) {
  std::string t(TrimSpaces(text ? std::string_view(text) : std::string_view()));
  for (char& c : t) c = ToUpper(c);
  std::string_view number = t;
  bool bare = true;
  double factor = 1.0;
  for (const Unit& u : units) {
    const size_t pos = t.find(u.name);
    if (pos != std::string::npos) {
      number = std::string_view(t).substr(0, pos);
      factor = u.factor;
      bare = false;
      break;
    }
  }
  if (TrimSpaces(number).empty() || (bare && !(bareUnits > 0.0))) {
    if (error) *error = 1;
    return kNoValueD;
  }
  const double v = ParseDoubleView(number, -1, error, kNoValueD);
  if (v == kNoValueD) return kNoValueD;
  return bare ? v * (1.0 / bareUnits) : v * factor;
}

int32_t ToSeconds(double seconds, int16_t* error) noexcept {
  const double r = RoundHalfAway(seconds);
  if (!(r >= std::numeric_limits<int32_t>::min() && r <= std::numeric_limits<int32_t>::max())) {
    if (error) *error = 1;
    return kNoValue;
  }
  return static_cast<int32_t>(r);
}

// A two- or three-digit-degree coordinate of waypoint files, in degrees.
double ParseQzpCoordinate(const char* text, int16_t* error, int32_t degreeDigits, char negativeLetter,
                          double minDeg, double maxDeg) {
  std::string_view t = text ? std::string_view(text) : std::string_view();
  if (t.size() >= 3 && EqualsNoCase(t.substr(0, 3), "N/A")) return kNoValueD;
  const int32_t d = degreeDigits;
  if (t.size() < static_cast<size_t>(d + 6)) {
    if (error) *error = 1;
  }
  const int32_t degrees = ParseIntView(t, 0, d, error, 0);
  const int32_t minutes = ParseIntView(t, d, 2, error, 0);
  const int32_t thousandths = ParseIntView(t, d + 3, 3, error, 0);
  double deg = (degrees * 60000.0 + minutes * 1000.0 + thousandths) / 60000.0;
  if (t.size() > static_cast<size_t>(d + 6) && t[static_cast<size_t>(d + 6)] == negativeLetter) deg = -deg;
  if (deg > maxDeg || deg < minDeg) {
    if (error) *error = 1;
  }
  return deg * kPi / 180.0;
}

// A fixed-width number field of an ISO text; 0 when absent or not a number.
int32_t IsoField(std::string_view s, size_t start, int32_t count) noexcept {
  if (start >= s.size()) return 0;
  int16_t error = 0;
  const int32_t v = ParseIntView(s.substr(start), 0, count, &error, 0);
  return error || v == kNoValue ? 0 : v;
}

bool ParseIsoDate(std::string_view s, double& serial) noexcept {
  const size_t d1 = s.find('-');
  if (d1 == std::string_view::npos) return false;
  const size_t d2 = s.find('-', d1 + 1);
  if (d2 == std::string_view::npos) return false;
  int16_t error = 0;
  int32_t year = ParseIntView(s.substr(0, d1), 0, -1, &error, -1);
  const int32_t month = ParseIntView(s.substr(d1 + 1, d2 - d1 - 1), 0, -1, &error, -1);
  const int32_t day = ParseIntView(s.substr(d2 + 1), 0, -1, &error, -1);
  if (error) return false;
  // Only a two-digit year is widened: "0001-01-01" is the year 1.
  if (d1 <= 2 && year >= 0 && year < 100) year += year < 72 ? 2000 : 1900;
  return EncodeDate(year, month, day, serial);
}

}  // namespace

// ---------------- rounding ----------------

// std::round is the half-away rule without the error of floor(x + 0.5) at
// 0.49999999999999994 and at odd integers beyond 2^52.
double RoundHalfAway(double x) noexcept { return std::round(x); }

double Floor(double x) noexcept { return std::floor(x); }

// ---------------- text encodings ----------------

CWString AnsiToWide(const CString& text) {
  const int32_t n = text.Size();
  CWString r;
  char16_t* out = r.PrepareWrite(n);
  const unsigned char* p = Bytes(text);
  for (int32_t i = 0; i < n; ++i) out[i] = p[i];
  return r;
}

CString WideToAnsi(const CWString& text) {
  const std::u16string_view w = text.view();
  for (const char16_t u : w) {
    if (u > 0xFF) return CString();
  }
  CString r;
  char* out = r.PrepareWrite(static_cast<int32_t>(w.size()));
  for (size_t i = 0; i < w.size(); ++i) out[i] = static_cast<char>(w[i]);
  return r;
}

CWString Utf8ToWide(const CString& text) {
  const unsigned char* p = Bytes(text);
  const unsigned char* end = p + text.Size();
  int64_t units = 0;
  for (const unsigned char* q = p; q < end;) {
    uint32_t cp;
    q += DecodeUtf8(q, end, cp);
    units += cp > 0xFFFF ? 2 : 1;
  }
  CWString r;
  char16_t* out = r.PrepareWrite(static_cast<int32_t>(units));  // never more units than bytes
  while (p < end) {
    uint32_t cp;
    p += DecodeUtf8(p, end, cp);
    if (cp > 0xFFFF) {
      cp -= 0x10000;
      *out++ = static_cast<char16_t>(0xD800 + (cp >> 10));
      *out++ = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      *out++ = static_cast<char16_t>(cp);
    }
  }
  return r;
}

CString WideToUtf8(const CWString& text) {
  const char16_t* p = text.c_str();
  const char16_t* end = p + text.GetLength();
  int64_t bytes = 0;
  for (const char16_t* q = p; q < end;) {
    uint32_t cp;
    q += DecodeUtf16(q, end, cp);
    bytes += Utf8Length(cp);
  }
  if (bytes > kMaxTextLength) return CString();
  CString r;
  char* out = r.PrepareWrite(static_cast<int32_t>(bytes));
  while (p < end) {
    uint32_t cp;
    p += DecodeUtf16(p, end, cp);
    out = PutUtf8(out, cp);
  }
  return r;
}

// Byte b is code point b: the same as WideToUtf8(AnsiToWide(text)) without
// the detour.
CString AnsiToUtf8(const CString& text) {
  const unsigned char* p = Bytes(text);
  const int32_t n = text.Size();
  int64_t bytes = 0;
  for (int32_t i = 0; i < n; ++i) bytes += p[i] < 0x80 ? 1 : 2;
  if (bytes > kMaxTextLength) return CString();
  CString r;
  char* out = r.PrepareWrite(static_cast<int32_t>(bytes));
  for (int32_t i = 0; i < n; ++i) out = PutUtf8(out, p[i]);
  return r;
}

// The same as WideToAnsi(Utf8ToWide(text)): any character above U+00FF,
// U+FFFD for malformed bytes included, fails the whole text.
CString Utf8ToAnsi(const CString& text) {
  const unsigned char* p = Bytes(text);
  const unsigned char* end = p + text.Size();
  int32_t n = 0;
  for (const unsigned char* q = p; q < end; ++n) {
    uint32_t cp;
    q += DecodeUtf8(q, end, cp);
    if (cp > 0xFF) return CString();
  }
  CString r;
  char* out = r.PrepareWrite(n);
  while (p < end) {
    uint32_t cp;
    p += DecodeUtf8(p, end, cp);
    *out++ = static_cast<char>(cp);
  }
  return r;
}

namespace {

// Windows-1252 characters of the bytes 0x80-0x9F.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

char Windows1252Byte(char16_t u) noexcept {
  if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) return static_cast<char>(u);
  for (int i = 0; i < 32; ++i)
    if (kWindows1252High[i] == u) return static_cast<char>(0x80 + i);
  return '?';
}

}  // namespace

CString Utf8ToWindows1252(const CString& text) {
  const CWString wide = Utf8ToWide(text);
  const std::u16string_view w = wide.view();
  CString r;
  char* out = r.PrepareWrite(static_cast<int32_t>(w.size()));
  for (size_t i = 0; i < w.size(); ++i) out[i] = Windows1252Byte(w[i]);
  return r;
}

CString Windows1252ToUtf8(const CString& text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.c_str());
  const int32_t n = text.Size();
  CWString wide;
  char16_t* out = wide.PrepareWrite(n);
  for (int32_t i = 0; i < n; ++i)
    out[i] = (bytes[i] & 0xE0) == 0x80 ? kWindows1252High[bytes[i] - 0x80] : char16_t{bytes[i]};
  return WideToUtf8(wide);
}

// ---------------- Base64 ----------------

bool Base64Encode(const void* bytes, int32_t n, CString& out) {
  if (n <= 0) {
    out.Empty();
    return true;
  }
  const int64_t length = (static_cast<int64_t>(n) + 2) / 3 * 4;
  if (!bytes || length > kMaxTextLength) {
    out.Empty();
    return false;
  }
  const auto* in = static_cast<const unsigned char*>(bytes);
  CString r;  // a fresh buffer: bytes may point into out
  char* p = r.PrepareWrite(static_cast<int32_t>(length));
  int32_t i = 0;
  for (; i + 2 < n; i += 3) {
    const uint32_t v = (uint32_t{in[i]} << 16) | (uint32_t{in[i + 1]} << 8) | in[i + 2];
    *p++ = kBase64Alphabet[v >> 18];
    *p++ = kBase64Alphabet[(v >> 12) & 63];
    *p++ = kBase64Alphabet[(v >> 6) & 63];
    *p++ = kBase64Alphabet[v & 63];
  }
  if (i < n) {
    const uint32_t v = (uint32_t{in[i]} << 16) | (i + 1 < n ? uint32_t{in[i + 1]} << 8 : 0);
    *p++ = kBase64Alphabet[v >> 18];
    *p++ = kBase64Alphabet[(v >> 12) & 63];
    *p++ = i + 1 < n ? kBase64Alphabet[(v >> 6) & 63] : '=';
    *p++ = '=';
  }
  out = std::move(r);
  return true;
}

bool Base64Decode(const char* text, uint8_t* out, int32_t capacity, int32_t* outLength) {
  if (!outLength) return false;
  *outLength = 0;
  if (!text) return true;
  if (!out || capacity < 0) capacity = 0;
  const size_t len = std::strlen(text);
  int32_t written = 0;
  for (size_t g = 0; g < len; g += 4) {
    // The leading characters of the group that are in the alphabet: "=" or
    // any other character ends the group; k of them give k - 1 bytes.
    int v[4] = {0, 0, 0, 0};
    int k = 0;
    while (k < 4) {
      const size_t i = g + static_cast<size_t>(k);
      const int x = i < len ? Base64Value(text[i]) : -1;  // padding past the end
      if (x < 0) break;
      v[k++] = x;
    }
    const uint8_t b[3] = {static_cast<uint8_t>((v[0] << 2) | (v[1] >> 4)),
                          static_cast<uint8_t>(((v[1] & 15) << 4) | (v[2] >> 2)),
                          static_cast<uint8_t>(((v[2] & 3) << 6) | v[3])};
    for (int j = 0; j + 1 < k; ++j) {
      if (written >= capacity) {
        *outLength = written;
        return false;
      }
      out[written++] = b[j];
    }
  }
  *outLength = written;
  return true;
}

// ---------------- dates and times ----------------

bool EncodeDate(int32_t year, int32_t month, int32_t day, double& serial) noexcept {
  if (year < 1 || year > 9999 || month < 1 || month > 12) return false;
  const uint16_t* table = kMonthDays[IsLeapYear(year) ? 1 : 0];
  if (day < 1 || day > table[month - 1]) return false;
  int64_t days = day;
  for (int32_t m = 0; m < month - 1; ++m) days += table[m];
  const int64_t y = year - 1;
  serial = static_cast<double>(days + y * 365 + y / 4 - y / 100 + y / 400 - kDateDelta);
  return true;
}

bool DecodeDate(double serial, int32_t& year, int32_t& month, int32_t& day) noexcept {
  int64_t whole = 0;
  int32_t ms = 0;
  if (!SplitSerial(serial, whole, ms)) {
    year = month = day = 0;
    return false;
  }
  return DayToDate(whole, year, month, day);
}

bool DecodeDateFully(double serial, int32_t& year, int32_t& month, int32_t& day,
                     int32_t& dayOfWeek) noexcept {
  int64_t whole = 0;
  int32_t ms = 0;
  dayOfWeek = 0;
  if (!SplitSerial(serial, whole, ms) || !DayToDate(whole, year, month, day)) {
    year = month = day = 0;
    return false;
  }
  dayOfWeek = static_cast<int32_t>((whole + kDateDelta) % 7);  // 0001-01-01 was a Monday
  return true;
}

double EncodeTime(int32_t hours, int32_t minutes, int32_t seconds, int32_t ms) noexcept {
  const double s = seconds + 60.0 * minutes + 3600.0 * hours;
  return (s * 1000.0 + ms) / static_cast<double>(kMsPerDay);
}

void DecodeTime(double serial, int32_t& hours, int32_t& minutes, int32_t& seconds, int32_t& ms) noexcept {
  int64_t whole = 0;
  int32_t msOfDay = 0;
  if (!SplitSerial(serial, whole, msOfDay)) msOfDay = 0;
  MsToTime(msOfDay, hours, minutes, seconds, ms);
}

void DecodeTimeToSecond(double serial, int32_t& hours, int32_t& minutes, int32_t& seconds,
                        int32_t& ms) noexcept {
  DecodeTime(RoundHalfAway(serial * 86400.0) / 86400.0, hours, minutes, seconds, ms);
}

double NowUtc() noexcept {
  using namespace std::chrono;
  const int64_t ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  constexpr double kUnixEpoch = 25569.0;  // 1970-01-01
  return kUnixEpoch + static_cast<double>(ms / kMsPerDay) +
         static_cast<double>(ms % kMsPerDay) / static_cast<double>(kMsPerDay);
}

double NowLocal() noexcept {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  localtime_r(&ts.tv_sec, &local);
  double date = 0.0;
  EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, date);
  return date + EncodeTime(local.tm_hour, local.tm_min, local.tm_sec, static_cast<int32_t>(ts.tv_nsec / 1000000));
}

// ---------------- ISO 8601 ----------------

CString FormatIsoDateTime(double serial) {
  int64_t whole = 0;
  int32_t msOfDay = 0;
  if (!SplitSerial(serial, whole, msOfDay)) return CString();
  int32_t h, mi, s, ms;
  MsToTime(msOfDay, h, mi, s, ms);
  if (whole == 0) return CString::Formatted("T%02d:%02d:%02d", h, mi, s);
  int32_t y, mo, d;
  if (!DayToDate(whole, y, mo, d)) return CString();
  return CString::Formatted("%04d-%02d-%02dT%02d:%02d:%02d", y, mo, d, h, mi, s);
}

CString GetUtcTimestamp() { return FormatIsoDateTime(NowUtc()) + "Z"; }

double ParseIsoDateTime(const char* text, bool keepLocal) {
  if (!text) return 0.0;
  const std::string_view s(text);
  const size_t tPos = s.find('T');
  std::string_view datePart;
  if (tPos != std::string_view::npos) {
    datePart = s.substr(0, tPos);
  } else if (s.find('-') != std::string_view::npos) {
    datePart = s;
  }
  double result = 0.0;
  double date = 0.0;
  if (!datePart.empty() && ParseIsoDate(datePart, date)) result = date;
  if (tPos == std::string_view::npos) return result;

  const std::string_view t = s.substr(tPos + 1);
  int32_t hours = IsoField(t, 0, 2);
  const int32_t minutes = IsoField(t, 3, 2);
  int32_t seconds = 0;
  size_t pos = t.size() < 5 ? t.size() : 5;
  if (t.size() > 5 && t[5] == ':') {  // seconds are optional: "T12:00+02:00"
    seconds = IsoField(t, 6, 2);
    pos = t.size() < 8 ? t.size() : 8;
  }
  double fraction = 0.0;
  if (pos < t.size() && t[pos] == '.') {
    double scale = 0.1;
    for (++pos; pos < t.size() && IsDigit(t[pos]); ++pos, scale /= 10.0) fraction += (t[pos] - '0') * scale;
  }
  if (hours == 24) {
    result += 1.0;
    hours = 0;
  }
  result += (hours * 3600.0 + minutes * 60.0 + seconds + fraction) / 86400.0;

  if (!keepLocal && pos < t.size() && (t[pos] == '+' || t[pos] == '-')) {
    const int32_t offsetH = IsoField(t, pos + 1, 2);
    size_t mPos = pos + 3;
    if (mPos < t.size() && t[mPos] == ':') ++mPos;
    const int32_t offsetM = IsoField(t, mPos, 2);
    const double offset = (offsetH * 60.0 + offsetM) / 1440.0;
    result += t[pos] == '+' ? -offset : offset;
  }
  return result;
}

// ---------------- numbers and units ----------------

int32_t ParseInt(const char* text, int32_t start, int32_t count, int16_t* error, int32_t def) noexcept {
  if (!text) return def;
  return ParseIntView(text, start, count, error, def);
}

double ParseDouble(const char* text, int32_t count, int16_t* error, double def) noexcept {
  if (!text) return def;
  return ParseDoubleView(text, count, error, def);
}

CString FormatIntOrDash(int32_t value) {
  if (value == kNoValue) return CString("---");
  char buf[16];
  const auto res = std::to_chars(buf, buf + sizeof buf, value);
  return CString(buf, static_cast<int32_t>(res.ptr - buf));
}

bool ParseBool(const char* text) noexcept {
  if (!text || !*text) return false;
  int16_t error = 0;
  const double v = ParseDouble(text, -1, &error, 0.0);
  if (!error) return v != 0.0 && v != kNoValueD;
  return EqualsNoCase(text, "true");
}

double ParseTimeOfDay(const char* text, int16_t* error) {
  const std::string_view t = TrimSpaces(text ? std::string_view(text) : std::string_view());
  if (t.empty() || t.substr(0, 3) == "---") return kNoValueD;
  size_t i = 0;
  while (i < t.size() && IsDigit(t[i])) ++i;
  if (i == t.size()) return ParseIntView(t, 0, -1, error, 0) / 60.0 / 24.0;
  const int32_t hours = ParseIntView(t, 0, static_cast<int32_t>(i), error, 0);
  const int32_t minutes = ParseIntView(t, static_cast<int32_t>(i + 1), -1, error, 0);
  return hours / 24.0 + minutes / 60.0 / 24.0;
}

int32_t ParseDuration(const char* text, int16_t* error) {
  std::string t(TrimSpaces(text ? std::string_view(text) : std::string_view()));
  for (char& c : t) c = ToLower(c);
  const std::string_view v = t;
  if (v.find(':') != std::string_view::npos) {
    // hours ":" minutes [":" seconds]
    double factor = 3600.0;
    double total = 0.0;
    size_t from = 0;
    for (int part = 0; part < 3 && from <= v.size(); ++part, factor /= 60.0) {
      size_t to = part < 2 ? v.find(':', from) : std::string_view::npos;
      if (to == std::string_view::npos) to = v.size();
      const int32_t n = ParseIntView(v.substr(from, to - from), 0, -1, error, 0);
      if (n == kNoValue) return kNoValue;  // "--:--"
      total += n * factor;
      from = to + 1;
    }
    return ToSeconds(total, error);
  }
  static constexpr std::pair<std::string_view, double> kUnits[] = {
      {"s", 1.0}, {"sec", 1.0}, {"min", 60.0}, {"h", 3600.0}};
  std::string_view number = v;
  double factor = 1.0;
  for (const auto& [name, f] : kUnits) {
    const size_t pos = v.find(name);
    if (pos != std::string_view::npos) {
      number = v.substr(0, pos);
      factor = f;
      break;
    }
  }
  if (TrimSpaces(number).empty()) {
    if (error) *error = 1;
    return kNoValue;
  }
  const double n = ParseDoubleView(number, -1, error, kNoValueD);
  if (n == kNoValueD) return kNoValue;
  return ToSeconds(n * factor, error);
}

double ParseQzpLatitude(const char* text, int16_t* error) {
  return ParseQzpCoordinate(text, error, 2, 'S', -90.0, 90.0);
}

double ParseQzpLongitude(const char* text, int16_t* error) {
  // -180 itself is refused: the same meridian is written as +180.
  return ParseQzpCoordinate(text, error, 3, 'W', std::nextafter(-180.0, 0.0), 180.0);
}

double ParseLength(const char* text, int16_t* error, double unitsPerMetre) {
  return ParseScaled(text, error, unitsPerMetre, kLengthUnits);
}

double ParseLengthDef(const char* text, double def, double unitsPerMetre) {
  int16_t error = 0;
  const double v = ParseLength(text, &error, unitsPerMetre);
  return error ? def : v;
}

double ParseSpeed(const char* text, int16_t* error, double unitsPerMps) {
  return ParseScaled(text, error, unitsPerMps, kSpeedUnits);
}

double ParseSpeedDef(const char* text, double def, double unitsPerMps) {
  int16_t error = 0;
  const double v = ParseSpeed(text, &error, unitsPerMps);
  return error ? def : v;
}

// ---------------- sun ----------------

int32_t SunsetUtc(double latRad, double lonRad, double date) noexcept {
  int64_t whole = 0;
  int32_t ms = 0;
  int32_t y, m, d;
  double jan1 = 0.0;
  if (!SplitSerial(date, whole, ms) || !DayToDate(whole, y, m, d) || !EncodeDate(y, 1, 1, jan1)) return -1;
  const double dayOfYear = static_cast<double>(whole) - jan1;  // 0 on 1 January
  const double b = (dayOfYear - 80.0) * 2.0 * kPi / 364.0;
  const double gamma = (dayOfYear + 1.0) / 365.25 * 2.0 * kPi;
  const double decl = 0.006918 - 0.399912 * std::cos(gamma) + 0.070257 * std::sin(gamma) -
                      0.006758 * std::cos(2.0 * gamma) + 0.000907 * std::sin(2.0 * gamma) -
                      0.002697 * std::cos(3.0 * gamma) + 0.00148 * std::sin(3.0 * gamma);
  const double denom = std::cos(decl) * std::cos(latRad);
  if (!(std::fabs(denom) > 1e-12)) return -1;  // a pole (or NaN)
  const double t = std::cos(90.833333 * kPi / 180.0) / denom - std::tan(decl) * std::tan(latRad);
  if (!(std::fabs(t) < 1.0)) return -1;  // polar day or night
  const double eqTimeMin = 9.87 * std::sin(2.0 * b) - 7.53 * std::cos(b) - 1.5 * std::sin(b);
  const double w = (std::acos(t) + kPi - lonRad) * 43200.0 / kPi - eqTimeMin * 60.0;
  const double r = RoundHalfAway(w);
  if (!(r > -1e9 && r < 1e9)) return -1;
  return static_cast<int32_t>(r);
}

}  // namespace cloud
