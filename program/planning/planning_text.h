// Small text helpers of the planning texts: Boolean words and the "0.#"
// number form; the tolerant item splitter of zone and option texts
// (SplitDelimited) comes with the 8-bit text helpers.
#pragma once

#include <QString>
#include <QStringList>
#include "core/ansi_text.h"
#include "core/file_types.h"  // TextToBool

// "True" or "False".
QString BoolToText(bool value);

// At most one decimal, no trailing ".0", "." as separator ("45", "12.5").
QString FormatOneDecimal(double value);

// Degrees of an angle in radians.
inline double RadToDeg(double rad) noexcept { return rad * 57.29577951308232; }
inline double DegToRad(double deg) noexcept { return deg / 57.29577951308232; }

// Splits "key=value": the key is the text before the first "=" (empty when
// there is none), the value what follows it, cut to 255 characters.
void SplitKeyValue(const QString& item, QString& key, QString& value);
