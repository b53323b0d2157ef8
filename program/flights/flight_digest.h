// A flight log read cheaply for previews and the flight search: its header
// and task lines and about one fix per minute.
#pragma once

#include <QString>
#include <QStringList>

#include "flights/igc_string_list.h"

// The lines starting with "A", "B", "C", "H" or "L"; a "B" line only when
// the last digit of its minutes differs from that of the "B" line before.
QStringList ThinFlightLines(const QStringList& lines);

// Reads the flight at `position` (the start record of a memory dump, 0 for
// files of one flight) into `lines`, thinned. Converter programs run only
// when `allowConverters` is set; without it their kinds raise, as does an
// unreadable file (EAppError). An .igcx container is read without writing
// its photos anywhere.
void ReadFlightDigest(TIgcStringList& lines, const QString& path, int position, bool allowConverters);
