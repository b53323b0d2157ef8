// Conversion of internal SI values into the user's display units and back,
// the "no value" convention, and duration and date texts.
//
// Internal units: metres, m/s, kg/m2, radians, whole seconds; dates are day
// counts from 1899-12-30 (TDateTime). Number texts always use "." as decimal
// separator, whatever the locale; windows show and read them in the user's
// form through core/display_numbers.h.
#pragma once

#include <QString>
#include <QStringView>
#include <cmath>
#include <cstdint>

#include "core/unit_settings.h"

// "No value" in integer, single and double fields.
inline constexpr int NoValue = -16384;

// True for the "no value" marker; a NaN counts as "no value" too.
inline bool IsNoValue(double v) noexcept { return v == NoValue || std::isnan(v); }

// Days since 1899-12-30, the fraction being the time of day.
using TDateTime = double;

// --- Number texts -----------------------------------------------------------

// printf-style text of one number ("%.1f", "%5.0f", "%d" ...), locale-free.
// Without precision "%f" gives two decimals; "%d" and "%x" round the value.
// A format with an unknown or second conversion keeps that part as literal
// text, so a format taken from the settings can never misbehave.
QString FormatValue(const QString& format, double value);

// A decimal number with "." as separator, surrounding blanks allowed;
// raises EConvertError for anything else (also for inf and nan).
double TextToFloat(QStringView text);
bool TryTextToFloat(QStringView text, double& value) noexcept;
// A decimal integer with optional sign, surrounding blanks allowed.
bool TryTextToInt(QStringView text, int64_t& value) noexcept;

// --- Quantities (SI value in, display text out) ------------------------------
// With addUnit the unit text follows the number without a blank; "no value"
// prints "---" (with the unit when asked).

QString FormatDistance(const QString& format, bool addUnit, float metres,
                       const TUnitSettings& s = UnitSettings());
// toMultipleOf5 rounds to a multiple of 5 display units unless the altitude
// unit is metres.
QString FormatAltitude(const QString& format, bool addUnit, bool toMultipleOf5, float metres,
                       const TUnitSettings& s = UnitSettings());
QString FormatVario(const QString& format, bool addUnit, float mps, const TUnitSettings& s = UnitSettings());
QString FormatSpeed(const QString& format, bool addUnit, float mps, const TUnitSettings& s = UnitSettings());
// "dir°/speed", e.g. "270°/25km/h"; fixed width gives "005°/07".
QString FormatWind(double directionRad, double speedMps, bool fixedWidth, bool addUnit,
                   const TUnitSettings& s = UnitSettings());
// The glide ratio -speed / verticalSpeed, followed by a blank; "9999" for a
// vertical speed of exactly 0.
QString FormatGlideRatio(double speed, double verticalSpeed);
QString FormatWingLoad(bool addUnit, double kgPerM2, const TUnitSettings& s = UnitSettings());
// Whole degrees followed by "°"; fixedWidth pads to three digits. 360 can
// appear by rounding. "no value" gives "---°".
QString FormatCourse(double courseRad, bool fixedWidth);
// "N", "NE", ... "NW" (translated) of the 45° sector around the course.
QString CourseToCompassPoint(double courseRad);

// --- Parsers (user text to SI) -------------------------------------------------
// A unit mark in the text ("km", "nm", "ft", "kts", ...) decides the unit; a
// bare number is in the unit whose factor the caller passes. Malformed numbers
// raise EConvertError; the Def variants return the default instead.

// Metres; any text containing "fit task" gives NoValue; empty gives 0.
double StrToDistance(const QString& text, double unitFactor);
double StrToDistanceDef(const QString& text, double unitFactor, double def) noexcept;
// m/s.
double StrToSpeed(const QString& text, double unitFactor);
double StrToSpeedDef(const QString& text, double unitFactor, double def) noexcept;
// kg/m2.
double StrToWingLoad(const QString& text, double unitFactor);
double StrToWingLoadDef(const QString& text, double unitFactor, double def) noexcept;
double StrToFloatDefault(const QString& text, double def) noexcept;

// --- Durations and times of day (whole seconds) -------------------------------

// "1:02:03", "1:30" (hours and minutes), "90 min", "2h", "45s", "3600".
// Unreadable fields of the colon form count 0.
int StrToTimeSec(const QString& text);
// As StrToTimeSec, but an unreadable field raises EConvertError.
int StrToTimeSecStrict(const QString& text);
int StrToTimeSecDef(const QString& text, int def) noexcept;
// "h:m" or "m" to seconds; unreadable parts are skipped, more than one colon gives 0.
int HhMmToSec(const QString& text) noexcept;
// "HHMMSS" without separators, hours not wrapped ("250101"); empty for NoValue.
QString SecToHHMMSSText(int seconds);
// "HHMMSS" of hours mod 24, with "-" before negative values.
QString SecToHHMMSS(int seconds);
// A time-of-day picture ("hh:nn:ss", "h:nn", "zzz" milliseconds, quoted
// literals) applied to |seconds|, with "-" before negative values.
QString SecToTimeStr(int seconds, const QString& picture);
// Forward distance from one time of day to another across midnight, 0..86399.
int SecDiff24h(int fromSec, int toSec) noexcept;

// --- Dates ------------------------------------------------------------------

// Three characters of "0..9A..Z": year mod 10, month, day; "UUU" when invalid.
QString IgcDateCode(TDateTime date);
// "2025-10-12"; "0000-00-00" when invalid.
QString FormatIsoDate(TDateTime date);
// "20251012"; "00000000" when invalid.
QString FormatDateCompact(TDateTime date);
// The current UTC time, with milliseconds.
TDateTime NowUTC();
