// Date and time helpers: day serials, sunrise and sunset, parsing by a format
// pattern, seconds of day, weekday names, fixed-separator format settings and
// the build date of the program and of the cloud library.
#pragma once

#include <QDateTime>
#include <QString>
#include <array>
#include <cstdint>

// Days since 1899-12-30, the fraction being the time of day. Before that day
// the integer part counts back and the fraction still adds the time.
using TDateTime = double;

// --- Day serials

// The fields of the date-time as they stand (no conversion between zones).
TDateTime DateTimeToSerial(const QDateTime& dt);
// A date-time with the serial's fields in the given zone; invalid for NaN or
// a serial outside years 1..9999.
QDateTime SerialToDateTime(TDateTime serial, Qt::TimeSpec spec = Qt::LocalTime);
// Local now / UTC now, with milliseconds.
TDateTime NowSerial();
TDateTime NowUtcSerial();
// The whole days of the serial (the time cut off).
TDateTime DateOf(TDateTime serial) noexcept;

// The day's number in its year, 1 for 1 January.
int DayOfYearNum(TDateTime date);
int YearOfDate(TDateTime date);
// Sunrise and sunset in seconds of the UTC day at a position (radians, east
// and north positive); -1 when the sun does not rise or set that day.
int SunriseSec(TDateTime date, double lonRad, double latRad) noexcept;
int SunsetSec(TDateTime date, double lonRad, double latRad) noexcept;

// True and the serial when all parts form a valid date-time (years 1..9999).
bool TryEncodeDateTimeParts(int year, int month, int day, int hour, int minute, int second, int msec,
                            TDateTime& result) noexcept;

// Format settings; date and time pictures use m for month and n for minute ("yyyy-mm-dd", "hh:nn:ss").
struct TFormatSettings {
  QChar DecimalSeparator = QLatin1Char('.');
  QChar ThousandSeparator = QLatin1Char(',');
  QChar DateSeparator = QLatin1Char('/');
  QChar TimeSeparator = QLatin1Char(':');
  QString ShortDateFormat = QStringLiteral("mm/dd/yyyy");
  QString LongDateFormat = QStringLiteral("dddd, mmmm d, yyyy");
  QString ShortTimeFormat = QStringLiteral("hh:nn");
  QString LongTimeFormat = QStringLiteral("hh:nn:ss");
  std::array<QString, 12> LongMonthNames;  // January first
  std::array<QString, 7> LongDayNames;     // Sunday first
  // Two-digit years below it are in the current century, the others in the previous one.
  int TwoDigitYearCenturyWindow = 50;
};

// The user's settings (from the system locale).
TFormatSettings GetDefaultFormatSettings();
// English names and "." decimal separator, independent of the user.
TFormatSettings GetInvariantFormatSettings();
// The user's settings with ISO date "yyyy-mm-dd" and time "hh:nn:ss".
TFormatSettings GetIsoFormatSettings();
// The user's settings with "." as decimal separator: every file and network
// format is written with these.
TFormatSettings GetDotFormatSettings();

// The date-time a text gives under a pattern of tokens DD, DDD, DDDD, MM, MMM,
// MMMM, YY, YYYY, HH, NN, SS, ZZ, ZZZ, AP, AM, AMP, AMPM (any case); every other
// pattern character skips one text character. 0 when the parts are no valid
// date-time. Month and weekday names come from the settings.
TDateTime StrToDateTimeFmt(const QString& format, const QString& text, const TFormatSettings& fs);
TDateTime StrToDateTimeFmt(const QString& format, const QString& text);

// --- Seconds of day (-16384 means no value)

// The first six characters as HHMMSS, removed from the text; raises
// EConvertError when one of them is not a digit.
int ParseHHMMSS(QString& text);
// "HHMMSS" with at least two digits per part; empty for no value.
QString SecToHHMMSSText2(int seconds);
// The time of day as a serial; no value gives the largest double.
TDateTime SecToDateTime(int seconds) noexcept;

// Translated weekday name for 1 (Sunday) .. 7 (Saturday), taken modulo 7;
// empty for n <= 0.
QString DayNumberName(int n);
QString DayOfWeekName(TDateTime date);
// "Sun" .. "Sat", not translated.
QString ShortDayOfWeekName(TDateTime date);

// --- Build date

// UTC modification time of a binary as a serial, -1 when unreadable: the
// stand-in for a link time, which ELF files do not record.
TDateTime FileLinkTime(const QString& path);
// Link time of the program file + 2 hours; -1 + 2 hours when unreadable.
TDateTime GetBuildDateTime();
// The same for the cloud library.
TDateTime GetCloudBuildDateTime();
int GetBuildYear();
int GetBuildMonth();
int GetBuildDay();
int GetBuildHour();
int GetBuildMinute();
int GetBuildSecond();
// "<version>_<y.m.d.h.n.s of the program>_<y.m.d.h.n.s of the cloud library>".
QString GetBuildStamp();
// The build parts of a serial as "%d.%d.%d.%d.%d.%d".
QString BuildPartsText(TDateTime serial);
