// OpenAir text of airspace items: the header lines of an item (class, type,
// name, limits, frequency, station) and its outline as DP points. Arcs and
// circles are never written. Texts go out as Windows-1252.
#pragma once

#include <cstdint>

#include "core/cstring.h"
#include "core/text_lines.h"
#include "weather/airspace_item.h"

namespace cloud {

// AC, AY, AN, AH, AL, AF and AG lines of the item (the outline is decoded
// first). Returns false when a line could not be written.
bool WriteOpenAirRecord(CAirspaceItem* item, CTextStream* text);
// One DP line per outline point, and the first point again when the
// outline is open (its ends more than 10 m apart). False when the item or
// the stream is missing, the item has no points or a line could not be
// written.
bool WriteOpenAirOutline(CAirspaceItem* item, CTextStream* text);

// "A".."G" for a letter class 1..7, else the type's text, else "UNKNOWN".
CString OpenAirClassText(int32_t letterClass, int32_t typeCode);
// The type's OpenAir name; empty for 15, 26 and codes outside 0..42.
CString OpenAirTypeText(int32_t typeCode);
// "AH 3281ft AGL" and the like; empty (no line) for kind 0 and unknown kinds.
CString FormatOpenAirLimit(const char* prefix, int32_t kind, double heightM);
// "45:30:00 N 007:15:00 E": both rounded half away from zero to whole arc seconds.
CString FormatOpenAirPoint(double lonRad, double latRad);

}  // namespace cloud
