// What a window asks of the program's main window: the document area and its
// current child, the status bar, the prompt, the settings, the program's
// containers, a desktop notice, opening files and the private messages.
// Only the shell knows the main window; it installs itself here for its life.
// Every default does nothing and answers "nothing", so a window (and its
// tests) works without one.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

#include "core/main_messages.h"

class IPrompt;
class QMimeData;
class QObject;
class QMdiArea;
class QMdiSubWindow;
class QSettings;
class QStatusBar;
class QWidget;
class TAirspaceContainer;
class TFlightContainer;
class TPolarList;
class TRteContainer;
class TWindContainer;
class TWpContainer;
struct TSettingValues;

class IMainWindow {
 public:
  virtual ~IMainWindow() = default;

  // --- The window and its documents
  // The main window itself, the parent of the dialogs it owns; null without one.
  virtual QWidget* Window() const { return nullptr; }
  // The document area; null without one.
  virtual QMdiArea* mdiArea() const { return nullptr; }
  // The child the commands act on: the current one, or before any was
  // activated the one added last; null when there is none.
  virtual QMdiSubWindow* ActiveChild() const { return nullptr; }

  // --- Status, prompt and settings
  virtual QStatusBar* StatusBar() const { return nullptr; }
  // The text of the status bar's message part.
  virtual void ShowStatus(const QString& text) {}
  // The prompt that questions and messages go through; null: none.
  virtual IPrompt* Prompt() const { return nullptr; }
  // The program's option values and its settings store; null: none.
  virtual TSettingValues* Settings() const { return nullptr; }
  virtual QSettings* SettingsStore() { return nullptr; }

  // --- The program's containers; null while there is none.
  virtual TWpContainer* Waypoints() const { return nullptr; }
  virtual TRteContainer* Routes() const { return nullptr; }
  virtual TAirspaceContainer* AirspaceContainer() const { return nullptr; }
  virtual TFlightContainer* Flights() const { return nullptr; }
  virtual TPolarList* PolarList() const { return nullptr; }
  virtual TWindContainer* Winds() const { return nullptr; }

  // --- Notices, files and messages
  // A desktop notice with header and text for durationMs (0: the default);
  // click runs when the user clicks it (null: it only closes).
  virtual void Notify(const QString& header, const QString& message, int durationMs = 0,
                      std::function<void()> click = {}) {}
  // Opens the files by their kinds; true when a flight was opened.
  virtual bool OpenFileList(const QStringList& names, bool addToRecent) { return false; }
  // The flights of rows dragged from a list of another window of this
  // program (a competition's day rows, kDayRowsFormat; source is the drag's
  // own source, the proof that it began here), written as temporary files
  // the caller removes once opened. Empty: not such a drag.
  virtual QStringList DroppedRowFlights(const QObject* source, const QMimeData* data) { return {}; }
  // Posts a private message to the main window (any thread; see PostMainMessage).
  virtual void Post(TMainMessage message, intptr_t wParam = 0, intptr_t lParam = 0) {}
};

// The installed main window, or the one that does nothing (main thread).
IMainWindow& MainWindow() noexcept;
// Installs a main window (not owned) and returns the one before; null
// installs the one that does nothing.
IMainWindow* SetMainWindow(IMainWindow* window) noexcept;
