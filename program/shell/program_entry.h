// The program's entry: process preparation, one instance per user with the
// hand-over of a second start's parameters, the library version check, the
// main window and the message loop.
#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "core/data_package_worker.h"

// The version this program was built for; the cloud library must report it.
inline constexpr char kProgramVersion[] = "10.76";

// Invalid operations and divisions by zero give NaN and infinity instead of
// a signal; the other floating-point exception bits stay as they are.
void MaskFloatingPointExceptions() noexcept;

// The version text of the loaded cloud library.
QString CloudLibraryVersion();
// The library fits when its version equals the program's, letter case ignored.
bool IsAcceptedLibraryVersion(const QString& version);

struct TSettingValues;

struct TEntryOptions {
  QString instanceFolder;                 // lock and socket; empty = the user's runtime folder
  QString settingsFile;                   // an INI file for the settings; empty = the user's store
  std::function<QString()> libraryVersion = CloudLibraryVersion;
  bool registerAssociations = true;       // post-start work writes the desktop associations
  bool runLoop = true;                    // false: return once the main window exists
  std::function<void(class TMainForm&)> started;  // called once the main window shows
  bool fullLifeCycle = true;              // start-up steps, saving and freeing at the end
  bool startDownloads = true;             // the data packages and the URL table are refreshed
};

// Ends stale processes of this program of the same user and desktop session
// (the same runtime folder) that started before this one; a run in another
// session, or a later second start handing over, is no zombie of ours.
void KillZombiesOfThisSession();

// Start-up's hand-out of the loaded settings: units, flights and planning
// each build their own option record from the stored values.
void InstallModuleSettings(const TSettingValues& settings);

class TMainForm;

// The data packages start-up keeps current: every kind but the third-party
// components.
TAutomaticDownloads StartupDataPackages();
// Where the data-package notice goes: the main window's desktop alert with
// the notice's header, text and delay; dropped while there is no window.
TUpdateNoticeSink MainWindowNoticeSink(std::shared_ptr<QPointer<TMainForm>> form);

// Runs the program with the parameters (the command line without the
// program's own name) inside an existing QApplication; returns the exit code.
int RunProgram(const QStringList& params, const TEntryOptions& options = {});
