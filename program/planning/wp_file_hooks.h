// What the waypoint file formats take from the rest of the program: the
// options they read and write back, the program's main waypoint container,
// the dialog that chooses what a save writes, and the clock of the dates
// some formats carry. Each has a "nothing known" default, so the engine and
// its tests run without the windows.
#pragma once

#include <QDateTime>
#include <QString>
#include <functional>

class TWpContainer;

// The options of the waypoint formats, copied from the settings at start-up.
struct TWpFileOptions {
  int LatLonFormat = 0;       // 0 seconds, otherwise thousandths of a minute (.cdb, .wht)
  bool ShowSelector = true;   // a save from the main container always asks what to write
  QString Folder;             // last folder waypoints were saved to; empty none yet
  QString IlecDesc;           // header text of ILEC files
  int IlecUtc = 0;            // s, time zone of ILEC files
  double IlecMag = 0;         // degrees, magnetic variation of ILEC files
};

struct TSettingValues;
// The record of the stored settings.
TWpFileOptions WpFileOptionsFrom(const TSettingValues& s);
// Stores the values back into the settings.
void StoreWpFileOptions(const TWpFileOptions& o, TSettingValues& s);

// The program's instance (main thread only).
TWpFileOptions& WpFileOptions() noexcept;
// Called after a save or load changed WpFileOptions (the folder, the ILEC
// header), so that the program can store them; nothing by default.
void SetWpFileOptionsChanged(std::function<void(const TWpFileOptions&)> changed);
void NotifyWpFileOptionsChanged();

// The program's own waypoint file ("My Waypoints & Tasks"); nullptr none.
TWpContainer* MainWpContainer() noexcept;
void SetMainWpContainer(TWpContainer* wps) noexcept;

// Lets the user choose the waypoints and routes a save writes (their
// Selected flags); false when the user cancels. The format code tells the
// limits the dialog shows.
class ISaveWpRteDialog {
 public:
  virtual ~ISaveWpRteDialog() = default;
  virtual bool Choose(TWpContainer& wps, int formatCode) = 0;
};
// The installed dialog (not owned); nullptr: nothing is asked and the
// selection stands as it is.
ISaveWpRteDialog* CurrentSaveWpRteDialog() noexcept;
ISaveWpRteDialog* SetSaveWpRteDialog(ISaveWpRteDialog* dialog) noexcept;

// The time written into files that carry one (the Zander route file, GPX):
// the system clock unless a test sets another (an empty function restores it).
QDateTime WpFileNowUtc();
void SetWpFileClock(std::function<QDateTime()> nowUtc);
