// The LO4 and LOG memory dumps of small recorders: several flights in a ring
// of 16-byte records. Lists and finds the flights of a dump and converts one
// of them, given by its start record, to IGC lines.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

#include "flights/flight_ui.h"

inline constexpr qsizetype Lo4DumpSize = 98304;  // bytes: 6144 records
inline constexpr int Lo4RingRecords = 6144;
inline constexpr int LogRingRecords = 4096;      // the last 65,536 bytes of a LOG file
// Altitude factors of the two LOG kinds: feet and metres.
inline constexpr double LogFeetFactor = 0.3048;
inline constexpr double LogMetreFactor = 1.0;

enum class TDumpKind { Lo4, Log };

// Listed flights (TListedFlight): "name,start,end,duration" (times
// "hh:nn:ss"), the ring index of the start record as Object.
// The flights, oldest first; raises EAppError when the file cannot be read.
std::vector<TListedFlight> ListLo4Flights(const QString& path);
std::vector<TListedFlight> ListLogFlights(const QString& path);
// The start record of flight n (0 = oldest); the record where the data end
// when the dump holds fewer flights.
int FindLo4Flight(const QString& path, int n);
int FindLogFlight(const QString& path, int n);
// Appends the IGC lines of the flight starting at the record.
void ConvertLo4Log(const QString& path, int startRecord, QStringList& lines);
void ConvertLogLog(const QString& path, int startRecord, QStringList& lines, double altFactor);

// The same on the bytes of a whole dump file.
std::vector<TListedFlight> ListDumpFlights(TDumpKind kind, QByteArrayView file);
int FindDumpFlight(TDumpKind kind, QByteArrayView file, int n);
void ConvertDump(TDumpKind kind, QByteArrayView file, int startRecord, QStringList& lines, double altFactor);
