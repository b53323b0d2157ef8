// What the main window's life cycle takes from outside: the settings store,
// timers, the subsystems that register with it, and the platform actions
// that tests replace (ending other instances, opening a page, ending the
// process, asking the terms of use).
#pragma once

#include <QString>
#include <functional>
#include <vector>

#include "shell/desktop_alert.h"
#include "shell/force_close_thread.h"
#include "shell/startup_sequence.h"

class QSettings;
class TSetting;

struct TShellEnvironment {
  // Run the start-up steps and save on shutdown; without, the window only
  // opens and shows documents (views and tools that embed it).
  bool FullLifeCycle = false;
  // The settings object when the settings are stored (saved at shutdown).
  TSetting* Setting = nullptr;
  // The store's root (version, recent files, colour schemes); null: the user's store.
  QSettings* Store = nullptr;
  // Main-thread timers (null: Qt timers).
  TTimerFactory Timers;
  // Ends stale instances of the program (start-up step "Killing zombies").
  std::function<void()> KillZombies;
  // Subsystems beyond the main window's own (airspace, polars, maps,
  // terrain, weather, downloads), each created and loaded by its steps.
  std::vector<TShellModule> Modules;
  // Shows a crash report with its caption (the start-up problems).
  std::function<void(const QString& caption, const QString& report)> ShowReport;
  // The update action of an accepted update (null: none).
  std::function<void()> UpdateAction;
  // The shutdown watchdog.
  int WatchdogMs = 15000;
  TForceCloseThread::TExit ExitProcess;
  // Shows the terms form modally; true when accepted (null: the real form).
  std::function<bool()> AskTerms;
  // The delay of the start-up problem notification and of the terms form.
  int ProblemAlertDelayMs = 10000;
  int ProblemAlertDurationMs = 30000;
  int TermsDelayMs = 1000;
  // The map data fetch what they lack online (the user's runs): the terrain
  // downloader its mirror list, the vector maps their world overview; without,
  // they work from what is stored.
  bool MapDataDownloads = false;
  // The cloud panel signs in at start-up (the user's runs; never in tests).
  bool CloudSignIn = false;
  // Each opened competition window checks its class lock on the scoring
  // service (the user's runs; never in tests).
  bool ScoringServiceLink = false;
};
