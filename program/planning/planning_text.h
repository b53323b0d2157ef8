// Small text helpers of the planning texts: the tolerant item splitter of
// zone and option texts, Boolean words and the "0.#" number form.
#pragma once

#include <QString>
#include <QStringList>
#include "core/file_types.h"  // TextToBool

// The items of a delimited text: blanks and tabs before an item are skipped;
// an item starting with a double quote runs to its closing quote (two quotes
// stand for one, the rest up to the delimiter is dropped, a lone quote as
// content counts as empty); other items are trimmed. Empty items, and an
// empty last item after a trailing delimiter, are kept only with keepEmpty.
QStringList SplitDelimited(const QString& text, QChar delimiter, bool keepEmpty);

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
