/*
 * Converts between calendar dates and times and a double serial: the integer part counts days,
 * with 25569 being 1970-01-01, and the fraction is the time of day. encodeDate and encodeTime
 * validate fields and build serials. decodeDate, decodeTime and dayOfWeek all go through
 * splitSerial, so they agree on rounding and on negative serials. formatDateTime walks a picture
 * string in format, which expands named formats by calling itself with fixed pictures.
 * localNowSerial builds the current local time as a serial from the C library's broken-down time.
 */
#include "pascalscript/date_time.h"

#include <cctype>
#include <chrono>
#include <cmath>
#include <ctime>

namespace pascalscript {

namespace {

// Milliseconds per day; fractions of a serial are converted through this unit.
constexpr int64_t kMsPerDay = 86'400'000;
constexpr int64_t kUnixEpochSerial = 25569;  // 1970-01-01

const char* const kShortDay[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kLongDay[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
const char* const kShortMonth[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kLongMonth[12] = {"January", "February", "March",     "April",   "May",      "June",
                                    "July",    "August",   "September", "October", "November", "December"};

// Gregorian rule: 2000 is leap, 1900 is not.
bool isLeap(int y) noexcept { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
int daysInMonth(int y, int m) noexcept {
  static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && isLeap(y) ? 29 : days[m - 1];
}

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian).
int64_t daysFromCivil(int64_t y, int m, int d) noexcept {
  // Counts years from March so the leap day ends a year. Example 1970-01-01: y becomes 1969, era
  // 4, yoe 369, doy 306, doe 135080, and 4 * 146097 + 135080 - 719468 = 0.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}
// Inverse of daysFromCivil; z = 0 gives 1970-01-01 and negative z gives earlier dates, since era
// rounds toward minus infinity.
DateParts civilFromDays(int64_t z) noexcept {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  DateParts p;
  p.day = int(doy - (153 * mp + 2) / 5 + 1);
  p.month = int(mp < 10 ? mp + 3 : mp - 9);
  p.year = int(yoe + era * 400 + (p.month <= 2));
  return p;
}

// Whole days (counted as the integer part counts) and milliseconds of the
// day, the serial rounded to the millisecond first.
void splitSerial(double serial, int64_t& days, int64_t& ms) noexcept {
  // Non-finite or huge serials become 0 so llround cannot overflow.
  if (!std::isfinite(serial) || std::fabs(serial) > 3e6) serial = 0;  // far outside years 1..9999
  const int64_t total = std::llround(serial * double(kMsPerDay));
  days = total / kMsPerDay;
  // days truncates toward zero and ms is taken from the absolute value, so -0.25 gives day 0 and
  // 21600000 ms, that is 06:00.
  ms = (total < 0 ? -total : total) % kMsPerDay;
}

std::string padded(int value, int width) {
  std::string s = std::to_string(value);
  if (int(s.size()) < width) s.insert(0, size_t(width) - s.size(), '0');
  return s;
}

// word must be lowercase, since only the text side is lowered; at must not exceed text.size().
bool startsWithNoCase(std::string_view text, size_t at, std::string_view word) {
  if (text.size() - at < word.size()) return false;
  for (size_t k = 0; k < word.size(); ++k)
    if (std::tolower(static_cast<unsigned char>(text[at + k])) != word[k]) return false;
  return true;
}

// Quoted text is skipped; an unterminated quote stops the search with false. Any am/pm marker
// switches every hour field in the picture to 12-hour.
bool hasAmPm(std::string_view p) {
  for (size_t k = 0; k < p.size(); ++k) {
    if (p[k] == '\'' || p[k] == '"') {
      const size_t end = p.find(p[k], k + 1);
      if (end == std::string_view::npos) return false;
      k = end;
    } else if (startsWithNoCase(p, k, "am/pm") || startsWithNoCase(p, k, "a/p") || startsWithNoCase(p, k, "ampm")) {
      return true;
    }
  }
  return false;
}

void format(std::string& out, std::string_view p, double serial, int depth) {
  if (depth > 2) return;  // the named formats refer to each other at most once
  const DateParts date = decodeDate(serial);
  const TimeParts time = decodeTime(serial);
  const bool twelve = hasAmPm(p);
  bool afterHour = false;
  size_t k = 0;
  while (k < p.size()) {
    const char c = p[k];
    const char lc = char(std::tolower(static_cast<unsigned char>(c)));
    size_t n = 1;
    while (k + n < p.size() && std::tolower(static_cast<unsigned char>(p[k + n])) == lc) ++n;
    switch (lc) {
      case '\'':
      case '"': {
        const size_t end = p.find(c, k + 1);
        const size_t stop = end == std::string_view::npos ? p.size() : end;
        out.append(p.substr(k + 1, stop - k - 1));
        // Quoted text is copied without its quotes; an unterminated quote copies the rest of the
        // picture.
        k = stop == p.size() ? stop : stop + 1;
        continue;
      }
      case 'y':
        // One or two y's give a two-digit year; three or more give four digits.
        out += n <= 2 ? padded(date.year % 100, 2) : padded(date.year, 4);
        break;
      case 'm':
        // m or mm right after an hour field means minutes, so "hh:mm" shows minutes while "mmm"
        // still names the month.
        if (afterHour && n <= 2)
          out += n == 1 ? std::to_string(time.minute) : padded(time.minute, 2);
        else if (n <= 2)
          out += n == 1 ? std::to_string(date.month) : padded(date.month, 2);
        else
          out += n == 3 ? kShortMonth[date.month - 1] : kLongMonth[date.month - 1];
        break;
      case 'd': {
        // dayOfWeek is 1-based with Sunday as 1, matching the 0-based name tables after
        // subtracting 1.
        const int wd = dayOfWeek(serial) - 1;
        if (n == 1) out += std::to_string(date.day);
        else if (n == 2) out += padded(date.day, 2);
        else if (n == 3) out += kShortDay[wd];
        else if (n == 4) out += kLongDay[wd];
        else format(out, n == 5 ? "yyyy/mm/dd" : "dddd, mmmm d, yyyy", serial, depth + 1);
        break;
      }
      case 'h': {
        int h = time.hour;
        // In 12-hour mode 0 and 12 both show as 12, and 13 shows as 1.
        if (twelve) h = h % 12 == 0 ? 12 : h % 12;
        out += n == 1 ? std::to_string(h) : padded(h, 2);
        break;
      }
      case 'n':
        out += n == 1 ? std::to_string(time.minute) : padded(time.minute, 2);
        break;
      case 's':
        out += n == 1 ? std::to_string(time.second) : padded(time.second, 2);
        break;
      case 'z':
        // One or two z's print milliseconds unpadded; three or more pad to three digits.
        out += n <= 2 ? std::to_string(time.msec) : padded(time.msec, 3);
        break;
      case 't':
        format(out, n == 1 ? "hh:nn" : "hh:nn:ss", serial, depth + 1);
        break;
      case 'c':
        format(out, "yyyy/mm/dd", serial, depth + 1);
        // The time part is added only when it is not exactly midnight.
        if (time.hour || time.minute || time.second || time.msec) {
          out += ' ';
          format(out, "hh:nn:ss", serial, depth + 1);
        }
        break;
      case 'a': {
        const bool pm = time.hour >= 12;
        const bool upper = std::isupper(static_cast<unsigned char>(c));
        if (startsWithNoCase(p, k, "am/pm")) {
          out += upper ? (pm ? "PM" : "AM") : (pm ? "pm" : "am");
          // n is set to the marker's length so the whole marker is consumed; "ampm" is always
          // uppercase.
          n = 5;
        } else if (startsWithNoCase(p, k, "a/p")) {
          out += upper ? (pm ? "P" : "A") : (pm ? "p" : "a");
          n = 3;
        } else if (startsWithNoCase(p, k, "ampm")) {
          out += pm ? "PM" : "AM";
          n = 4;
        } else {
          out.append(p.substr(k, n));
        }
        break;
      }
      case '/':
        // Each '/' prints as '-', so "yyyy/mm/dd" prints dashes.
        out.append(n, '-');
        break;
      default:
        out.append(p.substr(k, n));
        break;
    }
    // Only a letter ends the hour: "hh:mm" shows minutes.
    if (lc == 'h') afterHour = true;
    else if (lc >= 'a' && lc <= 'z') afterHour = false;
    k += n;
  }
}

}  // namespace

bool encodeDate(int year, int month, int day, double& serial) noexcept {
  // Only years 1 to 9999 and real calendar days are accepted; February 29 only in leap years.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) return false;
  // 1970-01-01 yields 25569.
  serial = double(daysFromCivil(year, month, day) + kUnixEpochSerial);
  return true;
}

bool encodeTime(int hour, int minute, int second, int msec, double& serial) noexcept {
  if (hour < 0 || hour >= 24 || minute < 0 || minute >= 60 || second < 0 || second >= 60 || msec < 0 || msec >= 1000)
    return false;
  // 12:00:00.000 gives 43200000 / 86400000 = 0.5.
  serial = double(((hour * 60 + minute) * 60 + second) * 1000 + msec) / double(kMsPerDay);
  return true;
}

DateParts decodeDate(double serial) noexcept {
  int64_t days = 0, ms = 0;
  splitSerial(serial, days, ms);
  // The days from splitSerial are shifted so daysFromCivil's zero (1970-01-01) lines up with
  // serial 25569.
  return civilFromDays(days - kUnixEpochSerial);
}

TimeParts decodeTime(double serial) noexcept {
  int64_t days = 0, ms = 0;
  splitSerial(serial, days, ms);
  TimeParts t;
  t.msec = int(ms % 1000);
  t.second = int(ms / 1000 % 60);
  t.minute = int(ms / 60'000 % 60);
  t.hour = int(ms / 3'600'000);
  return t;
}

// Serial 25569 (1970-01-01): 25569 % 7 = 5, (5 + 13) % 7 = 4, plus 1 gives 5, Thursday; '+ 7'
// keeps negative day counts non-negative.
int dayOfWeek(double serial) noexcept {
  int64_t days = 0, ms = 0;
  splitSerial(serial, days, ms);
  // 1899-12-30 was a Saturday.
  return int(((days % 7) + 7 + 6) % 7) + 1;
}

std::string formatDateTime(std::string_view picture, double serial) {
  std::string out;
  // An empty picture prints as "c": date, then time when it is not midnight.
  if (picture.empty()) picture = "c";
  format(out, picture, serial, 0);
  return out;
}

double localNowSerial() {
  const auto now = std::chrono::system_clock::now();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  const std::time_t secs = std::time_t(ms / 1000);
  std::tm local{};
  // localtime_r is the POSIX thread-safe conversion; its fields give the local date and clock
  // time.
  localtime_r(&secs, &local);
  const double day = double(daysFromCivil(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) + kUnixEpochSerial);
  // Milliseconds come from the system clock since tm holds only whole seconds.
  const double msOfDay = double(((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) * 1000 + ms % 1000);
  return day + msOfDay / double(kMsPerDay);
}

}  // namespace pascalscript
