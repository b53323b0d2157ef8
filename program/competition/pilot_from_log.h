// Pilot, glider and recorder data read from a flight log, for filling a
// pilot editor ("Load from IGC").
#pragma once

#include <QChar>
#include <QString>
#include <QStringList>
#include <cstdint>

// The one-letter maker code of a three-letter IGC maker code (any case);
// 'X' for a maker without one.
QChar IgcMakerLetter(const QString& makerCode);

// The recorder ids of a recorder, comma-separated: for "PEL" the maker code,
// "-" and the A record's serial text as written; for other makers the letter
// code with the serial in base 36, then the maker code, "-" and the same
// base-36 serial.
QString RecorderIdsOf(const QString& makerCode, int64_t serial, const QString& serialText);

// The lines worth parsing for the pilot: records A, B, C, H and L, the B
// records thinned to the first of each minute digit (about one a minute).
// makerCode gets columns 2-4 of an A record of at least 4 characters.
QStringList ThinFlightLogLines(const QStringList& lines, QString* makerCode);

// A pilot name split at its first blank (else its first "."): the part
// before is the given name; a name without either is all last name.
void SplitLogPilotName(const QString& name, QString& givenName, QString& lastName);

struct TFlightLogPilot {
  QString GivenName, LastName;
  QString GliderType, Registration, CompId;
  bool PureGlider = false;
  QString RecorderIds;  // empty without a maker code
};

// The data of a log's lines (any supported log already turned into IGC
// lines). Unreadable parts leave their fields empty; never raises.
TFlightLogPilot PilotFromFlightLogLines(QStringList lines);
// The same for a flight log file of any supported kind; false (fields empty)
// when the file gives no lines, with the reason in *error.
bool ReadPilotFromFlightLog(const QString& path, TFlightLogPilot& pilot, QString* error = nullptr);
