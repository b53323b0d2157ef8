// Every flight log becomes IGC lines before it is parsed: the kind of the
// file decides whether its text is read as it is, handed to a recorder-log
// converter, to the GPX track reader, or unpacked from an .igcx container.
// Also the loading entry of TFlight (LoadFromFile, Reload).
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "core/file_types.h"  // FlightFileKind
#include "flights/fixes.h"
#include "flights/flight_ui.h"
#include "flights/igc_string_list.h"

// The reader of GPX tracks, installed by the GPX module; without it GPX files
// are no flight files.
struct TGpxTrackReader {
  // The tracks of the file (Object = track number).
  std::function<std::vector<TListedFlight>(const QString& path)> List;
  // Appends the IGC lines of one track.
  std::function<void(const QString& path, int track, QStringList& lines)> Convert;
};
void SetGpxTrackReader(const TGpxTrackReader& reader);
const TGpxTrackReader& GpxTrackReader();

// A flight file as the flight container opens it: its kind (TFlightFileKind,
// core/file_types.h FlightFileKind) decided once and, for the memory dumps
// with several flights (LO4, LOG), its bytes read once for both the choice
// of the flight and the conversion.
struct TFlightFileData {
  int Kind = 0;
  QByteArray Bytes;  // empty for the other kinds: their readers take the path
};
// Decides the kind (`def` for names no rule knows) and reads a dump's bytes.
// Raises EAppError when a dump cannot be read.
TFlightFileData ReadFlightFileData(const QString& path, int def = 0);

// Empties the list and fills it with the IGC lines of the file. flightIndex
// selects the flight of a multi-flight file: the start record of an LO4 or
// LOG dump, the track of a GPX file; other kinds ignore it. Raises EAppError
// "File %s is not a valid flight file." for an unknown kind (and for a GPX
// file while no track reader is installed), and the readers' and converters'
// errors. Without data the kind is decided here (lines.DefaultKind for names
// no rule knows).
void LoadFlightLog(TIgcStringList& lines, const QString& path, int flightIndex);
void LoadFlightLog(TIgcStringList& lines, const QString& path, int flightIndex, const TFlightFileData& file);
// The .igcx reader: the IGC text of the flight archive; the photos of the
// photo archive go into the pictures folder (renamed "Copy of " + name when a
// different file of that name is there, with the photo lines following).
// `written`, when given, gets the path of every photo file this load wrote
// (files already there, identical, are not among them).
void LoadFlightFromIgcx(TIgcStringList& lines, const QString& path, QStringList* written = nullptr);
// The same from the container's bytes; `fileName` names it in errors.
void LoadFlightFromIgcxData(TIgcStringList& lines, const QByteArray& data, const QString& fileName,
                            QStringList* written = nullptr);
// The IGC text of an .igcx container, nothing written; raises EAppError as above.
QByteArray IgcxFlightText(const QByteArray& data, const QString& fileName);

// The flights of a multi-flight file (LO4, LOG, GPX with tracks); empty for
// other kinds. Raises EAppError when the file cannot be read.
std::vector<TListedFlight> ListFlightsInFile(const QString& path, int kind);
std::vector<TListedFlight> ListFlightsInFile(const QString& path, const TFlightFileData& file);

// "ENL,FXA" for display; "<none>" for none, "???" for codes without a name.
QString ExtensionCodesToText(const TExtensions& extensions);
