// Free conversion functions of the library: rounding, 8-bit / UTF-16 / UTF-8
// text, Base64, date serials, ISO 8601 texts, tolerant field parsers and the
// time of sunset. All are pure except the two clock readings, and none
// depends on the C locale.
//
// Date serial: days since 1899-12-30 00:00 as a double, the fraction being
// the time of day (floor semantics: -1.25 is 1899-12-28 18:00). Years 1 to
// 9999 of the proleptic Gregorian calendar are valid.
// No value: -16384 (integer or double); parsers return it for texts that say
// so ("---", "-16384") and pass it through unit scaling unchanged.
#pragma once

#include <cstdint>

#include "core/cstring.h"

namespace cloud {

// ---- Rounding ----
double RoundHalfAway(double x) noexcept;  // 2.5 -> 3, -2.5 -> -3
double Floor(double x) noexcept;

// ---- Text encodings ----
// 8-bit text is single-byte text where byte b is code point b.
// UTF-16 <-> UTF-8 form and read surrogate pairs; malformed UTF-8 and
// unpaired surrogates become U+FFFD. Null input gives an empty result.
CWString AnsiToWide(const CString& text);
CString WideToAnsi(const CWString& text);  // empty when a unit is above 255
CWString Utf8ToWide(const CString& text);
CString WideToUtf8(const CWString& text);
CString AnsiToUtf8(const CString& text);
CString Utf8ToAnsi(const CString& text);  // empty when a character is above U+00FF
// Windows-1252, the code page of the legacy 8-bit formats: 0x80-0x9F by its
// table, the rest as Latin-1; every UTF-16 unit the code page lacks becomes
// "?". The five codes it leaves unassigned (0x81, 0x8D, 0x8F, 0x90, 0x9D)
// come from the control characters of the same value.
CString Utf8ToWindows1252(const CString& text);
CString Windows1252ToUtf8(const CString& text);

// ---- Base64 (standard alphabet, "=" padding, no line breaks) ----
// n <= 0 gives the empty text; false only for a null buffer with n > 0 or a
// result too long for a CString.
bool Base64Encode(const void* bytes, int32_t n, CString& out);
// Largest decoded size of a text of textLength characters.
constexpr int32_t Base64DecodedMax(int32_t textLength) noexcept {
  return textLength <= 0 ? 0 : static_cast<int32_t>((static_cast<int64_t>(textLength) + 3) / 4 * 3);
}
// Decodes text (padded with "=" to a multiple of four) into out, writing at
// most capacity bytes; *outLength receives the bytes written. False when
// outLength is null or the bytes do not fit (out then holds the first
// capacity bytes).
bool Base64Decode(const char* text, uint8_t* out, int32_t capacity, int32_t* outLength);

// ---- Dates and times ----
// False for an impossible date; serial is left unchanged then.
bool EncodeDate(int32_t year, int32_t month, int32_t day, double& serial) noexcept;
// The calendar day of a serial (after rounding to whole milliseconds, so it
// agrees with DecodeTime). False, with all parts 0, outside years 1..9999.
bool DecodeDate(double serial, int32_t& year, int32_t& month, int32_t& day) noexcept;
// Also the day of the week, 0 = Sunday ... 6 = Saturday.
bool DecodeDateFully(double serial, int32_t& year, int32_t& month, int32_t& day,
                     int32_t& dayOfWeek) noexcept;
// Fraction of a day.
double EncodeTime(int32_t hours, int32_t minutes, int32_t seconds, int32_t ms) noexcept;
// The time of day of a serial, rounded to whole milliseconds; a time that
// rounds up to midnight is 00:00:00.000 (of the next day, see DecodeDate).
void DecodeTime(double serial, int32_t& hours, int32_t& minutes, int32_t& seconds,
                int32_t& ms) noexcept;
// As DecodeTime after rounding the serial to whole seconds (half away from 0).
void DecodeTimeToSecond(double serial, int32_t& hours, int32_t& minutes, int32_t& seconds,
                        int32_t& ms) noexcept;
double NowLocal() noexcept;  // local clock, millisecond resolution
double NowUtc() noexcept;

// ---- ISO 8601 ----
// "YYYY-MM-DDThh:mm:ss" (milliseconds dropped), or "Thh:mm:ss" for a serial
// within day 0; empty for a serial outside years 1..9999.
CString FormatIsoDateTime(double serial);
CString GetUtcTimestamp();  // FormatIsoDateTime(NowUtc()) + "Z"
// Date, date-time or time ("T..."). Two-digit years: below 72 are 20xx,
// others 19xx. An invalid date part contributes 0. Unless keepLocal, an
// offset "+HH:MM", "+HHMM" or "+HH" (or "-") is removed, giving UTC.
double ParseIsoDateTime(const char* text, bool keepLocal = false);

// ---- Numbers and units ----
// error: set to 1 on junk and otherwise left alone; may be null.
// Tolerant integer: leading blanks, zeros, "+" and "-" (each "-" toggles the
// sign) are allowed, trailing blanks too. A text of only "-" gives -16384.
// Values beyond the 32-bit range are junk. count < 0: to the end.
int32_t ParseInt(const char* text, int32_t start = 0, int32_t count = -1,
                 int16_t* error = nullptr, int32_t def = 0) noexcept;
// As ParseInt with one decimal point ("." only). More than 18 digits are junk.
double ParseDouble(const char* text, int32_t count = -1, int16_t* error = nullptr,
                   double def = 0.0) noexcept;
CString FormatIntOrDash(int32_t value);  // "---" for -16384
// A number is true when non-zero (the no-value mark is false); other texts
// are true only when they equal "true" ignoring case.
bool ParseBool(const char* text) noexcept;
// Fraction of a day: "hh:mm" (any non-digit separates) or minutes alone;
// empty or "---..." gives -16384.
double ParseTimeOfDay(const char* text, int16_t* error = nullptr);
// Whole seconds: "h:m[:s]", or a number with the unit "s", "sec", "min" or
// "h" (bare: seconds). -16384 for no value; junk gives -16384 and the flag.
int32_t ParseDuration(const char* text, int16_t* error = nullptr);
// DDMM.mmm[N|S] and DDDMM.mmm[E|W] of waypoint files, in radians;
// "N/A" gives -16384. Out of range or too short sets the error flag.
double ParseQzpLatitude(const char* text, int16_t* error = nullptr);
double ParseQzpLongitude(const char* text, int16_t* error = nullptr);
// Metres from a number with an optional unit (KM, ML, MI, NM, F, PIED, IN, ",
// MM, CM, M); a bare number is divided by unitsPerMetre. Junk gives -16384.
double ParseLength(const char* text, int16_t* error, double unitsPerMetre);
double ParseLengthDef(const char* text, double def, double unitsPerMetre);
// Metres per second from a number with an optional unit (M/S, KM/H, KM/T,
// KPH, KTS, NM/H, MPH, ML/H, FPM, FT/MIN, PIED); a bare number is divided by
// unitsPerMps. Junk gives -16384.
double ParseSpeed(const char* text, int16_t* error, double unitsPerMps);
double ParseSpeedDef(const char* text, double def, double unitsPerMps);

// ---- Sun ----
// Seconds after 00:00 UTC of the serial's day at which the sun sets at
// (latRad, lonRad east positive), or -1 when it neither sets nor rises.
int32_t SunsetUtc(double latRad, double lonRad, double date) noexcept;

}  // namespace cloud
