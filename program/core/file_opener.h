// The file opener: opens any number of files of mixed kinds (flight logs,
// waypoint and task files, airspace, vector-map cuts, raster maps, file
// lists, competition containers, record lists). Every way of opening files
// ends here; the windows and containers that take the files are reached
// through IOpenTargets.
#pragma once

#include <QString>
#include <QStringList>

#include "core/file_types.h"  // FlightFileKind

// The separator of the opener's file lists: every name is followed by it.
inline constexpr QChar kOpenListSeparator = QChar(0x0001);

// Splits a #1-separated list; empty items are dropped.
QStringList SplitOpenList(const QString& text);
// Every name followed by #1.
QString JoinOpenList(const QStringList& names);

// File kinds by name (letter case of the extension ignored; ".gpx" by content).
// The waypoint-file kind, 0 when not a waypoint file.
int WpFileKind(const QString& path);
bool IsAirspaceFileName(const QString& path);
bool IsCitFileName(const QString& path);
bool IsRasterMapFileName(const QString& path);
bool IsMulFileName(const QString& path);
bool IsContestContainerFileName(const QString& path);

// What a target did with a file.
enum class TOpenResult { Opened, Failed, NotYetOpenable };

// What one call of the opener did, handed to the targets when it ends.
struct TOpenSummary {
  bool flightsOpened = false;
  bool waypointFilesOpened = false;
  bool airspaceAdded = false;
  bool vectorMapsAdded = false;
  bool rasterMapsAdded = false;
};

// The windows and containers of other subsystems that take opened files.
// The defaults say "not yet openable", so the opener never reports success
// for a kind nobody can show.
class IOpenTargets {
 public:
  virtual ~IOpenTargets() = default;
  virtual TOpenResult OpenFlight(const QString& path) { return TOpenResult::NotYetOpenable; }
  virtual TOpenResult OpenWaypointFile(const QString& path, int wpKind) { return TOpenResult::NotYetOpenable; }
  virtual TOpenResult AddAirspaceFile(const QString& path) { return TOpenResult::NotYetOpenable; }
  virtual TOpenResult AddVectorMap(const QString& path) { return TOpenResult::NotYetOpenable; }
  virtual TOpenResult AddRasterMap(const QString& path) { return TOpenResult::NotYetOpenable; }
  virtual TOpenResult OpenCompetition(const QString& path) { return TOpenResult::NotYetOpenable; }
  // Puts the name at the top of the recent-files list.
  virtual void AddRecentFile(const QString& path) {}
  // A usage event of the main menu's file group.
  virtual void TrackFileEvent(const QString& action) {}
  // After every file of one call: flight windows finish, dialogs show.
  virtual void FinishOpening(const TOpenSummary& summary) {}
};

class TFileOpener {
 public:
  explicit TFileOpener(IOpenTargets& targets) noexcept : FTargets(targets) {}

  // Opens every file of the #1-separated list by its kind, in list order.
  // With addToRecent every opened flight, waypoint file, file list and
  // competition goes to the recent files. True when at least one flight was
  // opened; a file list's own result replaces what was gathered before it.
  bool OpenFiles(const QString& list, bool addToRecent);
  bool OpenFileList(const QStringList& names, bool addToRecent) {
    return OpenFiles(JoinOpenList(names), addToRecent);
  }

 private:
  bool OpenMulFile(const QString& path, bool addToRecent);
  void NotYetOpenable(const QString& path);

  IOpenTargets& FTargets;
  QStringList FListsOpening;  // canonical names of the ".mul" files being opened
};

// The names of a ".mul" file list that exist, in reverse line order, relative
// names taken against the list's folder; lines naming the list itself are left out.
QStringList ReadMulFileList(const QString& path);

// Converts a ".tlb" record list (44-byte records: name of 34 ANSI bytes, latitude
// and longitude as 32-bit floats, status as 16-bit integer, little-endian) into
// a text file of the same name with ".txt", one line per record. A trailing
// fragment ends the list. Returns the text file's name; empty when the input
// cannot be read or the output cannot be written.
QString ConvertTlbFile(const QString& path);
