// Latitude and longitude texts in the six user formats, the edit masks of
// coordinate fields, the fixed degrees-and-minutes texts of file formats, and
// the coordinate parsers. Angles are radians, north and east positive.
#pragma once

#include <QString>

#include "core/app_error.h"
#include "core/unit_settings.h"

// The coordinate formats of TUnitSettings::LatLonFormat.
enum TLatLonFormat : int {
  llfDegMinSec = 0,      // N46°03'30"
  llfDegMin3 = 1,        // N46°03.500'
  llfDeg4 = 2,           // N46.0583°
  llfDegMinSec2 = 3,     // N46°03'30.00"
  llfDegMin5 = 4,        // N46°03.50000'
  llfDeg6 = 5,           // N46.058333°
};

// Text of a latitude (longitude) in the given format; "no value" prints the
// format's placeholder. An unknown format gives an empty latitude text and a
// longitude text of only the hemisphere letter.
QString LatToStr(double latRad, int format);
QString LonToStr(double lonRad, int format);
// In the user's format.
QString LatToStr(double latRad);
QString LonToStr(double lonRad);

// Edit masks ("L" letter, "9" digit, ";1;_" keep literals, "_" blank) of the
// coordinate fields; empty when masks are off or the format is unknown.
QString GetLatEditMask(const TUnitSettings& s = UnitSettings());
QString GetLonEditMask(const TUnitSettings& s = UnitSettings());
QString GetTimeEditMask();

// "4630.000,N" / "4630000N" (latitude) and "01415.000E" (longitude): degrees
// and minutes with or without the decimal point, an optional comma, then the
// hemisphere letter. Always "." as separator.
QString FormatLatDDMM(double latRad, bool withPoint, bool withComma);
QString FormatLonDDDMM(double lonRad, bool withPoint, bool withComma);

// User text to radians: a hemisphere letter (either case) followed by
// degrees-minutes-seconds marks ("s45°30'"), or signed decimal degrees.
// Raises EAppError "Latitude value out of range." (longitude likewise) or
// EConvertError for a malformed number.
double StrToLatitude(const QString& text);
double StrToLongitude(const QString& text);
double StrToLatitudeDef(const QString& text, double def) noexcept;
double StrToLongitudeDef(const QString& text, double def) noexcept;

// "46°30'15.5"" to decimal degrees. Text after the last mark is read as the
// next unit, so "45.5" and "45°30" are understood too.
double DmsTextToDeg(const QString& text);
// "46:30:00N" (colon-separated, optional trailing hemisphere letter) to radians.
double DmsStrToRad(const QString& text);

// A position off the globe in a file: a reader skips the line that holds it.
class ECoordinateRange : public EAppError {
 public:
  using EAppError::EAppError;
};
// Whether a latitude lies within +-90 degrees and a longitude within +-180
// (radians, with a margin for values that went through single precision);
// NaN never does.
bool IsLatRad(double latRad) noexcept;
bool IsLonRad(double lonRad) noexcept;
// Raises ECoordinateRange "Latitude value out of range." (longitude likewise)
// unless both lie on the globe.
void CheckLatLonRad(double latRad, double lonRad);
// DmsStrToRad of a latitude (longitude); a value off the globe raises
// ECoordinateRange, a malformed one EConvertError.
double DmsStrToLatRad(const QString& text);
double DmsStrToLonRad(const QString& text);
// "DDMM.mmmN" and "DDDMM.mmmE" to radians.
double IgcStrToLat(const QString& text);
double IgcStrToLon(const QString& text);
