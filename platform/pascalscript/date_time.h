#pragma once
// Date-times of the scripts: day serials as the scripts' TDateTime holds
// them (days since 1899-12-30, the fraction the time of day; before that day
// the integer part counts back and the fraction still adds the time), and
// their fixed English texts. Nothing here depends on the computer's locale,
// so a script formats alike wherever it is scored.

#include <string>
#include <string_view>

namespace pascalscript {

struct DateParts {
  int year = 0, month = 0, day = 0;
};
struct TimeParts {
  int hour = 0, minute = 0, second = 0, msec = 0;
};

// False for a date outside years 1..9999 or a day the month does not have.
bool encodeDate(int year, int month, int day, double& serial) noexcept;
// False unless hour < 24, minute < 60, second < 60 and msec < 1000 (none negative).
bool encodeTime(int hour, int minute, int second, int msec, double& serial) noexcept;
// The serial's date and time of day, to the nearest millisecond.
DateParts decodeDate(double serial) noexcept;
TimeParts decodeTime(double serial) noexcept;
// 1 for Sunday ... 7 for Saturday.
int dayOfWeek(double serial) noexcept;

// The serial formatted by a picture: d dd ddd dddd (day, short and long
// weekday name), ddddd (the short date "yyyy/mm/dd"), dddddd (the long date),
// m mm mmm mmmm (month; minutes right after an hour), yy yyyy, h hh, n nn,
// s ss, z zzz, t tt (short and long time), c (short date and long time, the
// time left out at midnight), am/pm a/p ampm (12-hour clock), "/" the date
// separator "-", ":" the time separator, text in '' or "" as it stands.
std::string formatDateTime(std::string_view picture, double serial);

// The computer's local date-time now.
double localNowSerial();

}  // namespace pascalscript
