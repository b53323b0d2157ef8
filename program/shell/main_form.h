#pragma once

#include <QDate>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>

#include "core/file_opener.h"
#include "core/main_messages.h"
#include "core/prompt.h"
#include "flights/flight_ui.h"
#include "shell/shell_environment.h"
#include "shell/startup_sequence.h"
#include "shell/toolbar_states.h"
#include "widgets/main_window.h"

class QComboBox;
class QDialog;
class QDockWidget;
class QLabel;
class QToolBar;
class QToolButton;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class TAirspaceContainer;
class TAirspaceLayer;
class QSettings;
class TContestOptimizer;
class TMapPainterScope;
class TFlightContainer;
class TFlightWin;
class TFlight;
class TMapForm;
class TPolarList;
class TRegForm;
class TVM2Container;
class TSRTMDownload;
class TVM2Terrain;
class TVectorMapLayer;
class TWorldOverviewLayer;
class TMapPainterScope;
class TDesktopAlert;
class TDesktopStore;
class IWxTaskPlan;
class IFlightChild;
class IPrintProcessor;
class QMouseEvent;
class QPrinter;
class TPreviewer;
class THomeScreen;
class TMyHintWindow;
class TNmeaChannel;
class TAniClock;
struct TLoLaRect;
class IAniWindow;
class TOlcDialog;
class TRteContainer;
class TStatusPanels;
class TTitleForm;
class TWindContainer;
class TWindStore;
class TWpContainer;
class TTileContainer;
class TTileLayers;
class TRasterMapModule;
struct TSettingValues;
struct TCommandModules;

// The main window: the frame of the program. Documents (flights, maps,
// competitions) open as sub-windows of its MDI area; other windows and
// workers post it the private messages of main_messages.h.
//
// The window owns the frame: its life cycle (the start-up steps and the
// registry of subsystems that are created, loaded, saved and freed in
// order), the program's containers (flights, own waypoints and tasks,
// winds), the message loop of the frame's messages (refreshes, the active
// child, status progress), the menu bar's top menus, the toolbars, docks,
// status bar and alerts, the home screen, the recent files and the opening
// of files (and of what is dropped on it). It offers the windows it shows
// its services through IMainWindow.
//
// The commands belong to the command modules (TCommandModules, one per menu
// area: files and windows, waypoints and tasks, flights, maps, replay,
// airspace, weather, tools and help, competition): each creates its actions
// with stable object names, owns their handlers and state, registers the
// private messages of its subsystem (OnMessage) and carries the hooks that
// later windows fill. A new command or message adds no member here.
class TMainForm : public QMainWindow, public IOpenTargets, public IProgressDisplay, public IMainWindow {
  Q_OBJECT
 public:
  // settings: the program's option values as start-up loaded them (not
  // owned; they outlive the window), handed on to every map and flight
  // window. params: the command-line parameters, opened once start-up is done.
  explicit TMainForm(TSettingValues& settings, const QStringList& params = {}, QWidget* parent = nullptr);
  // With the environment's full life cycle: the start-up steps run here and
  // the destruction saves and frees every registered subsystem.
  TMainForm(TSettingValues& settings, TShellEnvironment env, const QStringList& params = {},
            QWidget* parent = nullptr);
  ~TMainForm() override;

  QMdiArea* mdiArea() const noexcept override { return FMdiArea; }
  // IMainWindow: the window's services for the windows it shows.
  QWidget* Window() const override;
  QMdiSubWindow* ActiveChild() const override;
  QStatusBar* StatusBar() const override;
  void ShowStatus(const QString& text) override;
  IPrompt* Prompt() const override;
  TSettingValues* Settings() const override;
  QSettings* SettingsStore() override;
  TRteContainer* Routes() const override;
  TAirspaceContainer* AirspaceContainer() const override;
  TFlightContainer* Flights() const override;
  TPolarList* PolarList() const override;
  void Notify(const QString& header, const QString& message, int durationMs = 0,
              std::function<void()> click = {}) override;
  void Post(TMainMessage message, intptr_t wParam = 0, intptr_t lParam = 0) override;
  // The keeper of the window's placement.
  TRegForm* RegForm() const noexcept { return FRegForm; }

  // Opens every file of the #1-separated list by its kind; true when a
  // flight was opened.
  bool OpenFiles(const QString& list, bool addToRecent);
  bool OpenFileList(const QStringList& names, bool addToRecent) override;
  // Parameters of a second instance: the window comes to the front and opens them.
  void HandOver(const QStringList& params);
  void BringToFront();
  // Opens a map window on the stored centre.
  TMapForm* NewMapWindow();
  // The program's open flights; flight windows own theirs through it.
  TFlightContainer& FlightContainer() noexcept { return *FFlightContainer; }
  // The flight window of the active MDI child, null when it is another kind.
  TFlightWin* ActiveFlightWindow() const;
  // The area's current child; before any child was activated (or offscreen,
  // where none is) the one added last. Every command looks its target up here.
  static QMdiSubWindow* CurrentChild(const QMdiArea* area);

  // The command modules, one per menu area.
  TCommandModules& Commands() noexcept { return *FCommands; }
  // How the window was made (tests replace timers, store and start-up parts).
  const TShellEnvironment& Environment() const noexcept { return FEnv; }
  // The contest optimisation of opened flights.
  TContestOptimizer& Optimizer() noexcept { return *FOptimizer; }
  // The flight window the next opened flights join; null: a new one.
  void SetFlightTarget(TFlightWin* window);
  // A new action of the window with its object name, in menu (null: none);
  // its shortcut works while the menu bar is hidden.
  QAction* NewAction(QMenu* menu, const QString& name, const QString& text, const QKeySequence& key = {});
  // The handler of a subsystem's private message (a command module's); the
  // frame's own messages are not taken.
  void OnMessage(TMainMessage message, std::function<void(const TMainEvent&)> handler);
  // A usage event of the main menu (group, action).
  void Usage(const QString& group, const QString& action);
  // The recent files, newest first (at most 8).
  const QStringList& RecentFiles() const noexcept { return FRecentFiles; }
  // Post-start work writes the desktop's file associations only when set.
  void SetRegisterAssociations(bool on) noexcept { FRegisterAssociations = on; }

  // --- Start-up and shutdown
  const TStartupSequence& Startup() const noexcept { return FStartup; }
  TShellRegistry& Registry() noexcept { return FRegistry; }
  // Records a failed start-up step (its name, message and the current stack).
  void RecordStartupProblem(const QString& stepName, const QString& message);
  // Writes the options to the store (when the window has one); a failed
  // write keeps the old file and says so (a message at shutdown, else the
  // status area). False when it failed.
  bool SaveSettings(bool shuttingDown = false);
  // Opens the report of the start-up problems (the notification's click).
  void ShowStartupProblems();
  // The report text of the last ShowStartupProblems (tests).
  QString LastProblemReport() const { return FLastProblemReport; }
  // The user accepted an update: the action runs at the very end of the
  // run (or by the watchdog), at most once.
  void RequestUpdate(std::function<void()> action);
  // The splash during start-up (null outside it).
  TTitleForm* Splash() const noexcept { return FSplash; }
  THomeScreen* HomeScreen() const noexcept { return FHome; }
  TMyHintWindow* HintWindow() const noexcept { return FHint; }
  TWpContainer* Waypoints() const noexcept override { return FWps.get(); }
  TWindContainer* Winds() const noexcept override { return FWinds.get(); }
  // The terms form is due once start-up has ended.
  bool TermsPending() const noexcept { return FTermsPending; }

  // --- Notifications and progress
  using TAlertHandler = std::function<void(TDesktopAlert& alert)>;
  // An alert with header and text for durationMs (0: 5 s, or 60 s with a
  // click handler), shown after delayMs; never shown once closing started.
  TDesktopAlert* ShowAlert(const QString& header, const QString& message, int durationMs = 0, int delayMs = 0,
                           TAlertHandler click = {}, const QVariant& data = {}, TAlertHandler close = {});
  // The general progress (status panels 3 and 4); dropped while a replay plays.
  void ShowProgress(const void* sender, int percent, const QString& text) override;
  // Producers on any thread: the text is kept and the status bar follows on
  // the main thread (the latest value when reports come faster).
  void SrtmProgress(int percent, const QString& text);
  void AirspaceProgress(int percent, const QString& text);
  void Vm2DownloadProgress(int percent, const QString& text);
  TStatusPanels& StatusPanels() noexcept { return *FPanels; }
  // The weather manager's frame when it is the foremost form: (overall, area, day).
  std::function<void(int overall, int area, int day)> OnWeatherManagerProgress;
  // Millisecond clock of the weather throttle (tests replace it).
  std::function<qint64()> TickMs;

  // IOpenTargets
  TOpenResult OpenFlight(const QString& path) override;
  TOpenResult OpenWaypointFile(const QString& path, int wpKind) override;
  // Loads the file into the airspace and checks it, so the next start loads it again.
  TOpenResult AddAirspaceFile(const QString& path) override;
  void AddRecentFile(const QString& path) override;
  void FinishOpening(const TOpenSummary& summary) override;
  TOpenResult AddVectorMap(const QString& path) override;
  TOpenResult AddRasterMap(const QString& path) override;

  // --- Toolbars, panels and commands
  TToolbarStates& ToolbarStates() noexcept { return FBars; }
  QToolBar* Toolbar(TBarItem item) const noexcept { return FToolbars[item]; }
  // Recomputes which toolbars show for the active child and brings the
  // commands' states up to date.
  void UpdateToolbars();
  // The entries whose windows other parts of the program install (Options,
  // the weather manager, the cloud panel, the competition welcome) are
  // enabled exactly while their dialog is there, home tiles included.
  void UpdateInstalledEntries();
  // The print preview fills the window while it is open: the menu bar and
  // the Standard toolbar give way to the Preview toolbar.
  void SetPrintPreviewOpen(bool open);
  bool PrintPreviewOpen() const noexcept { return FPreviewOpen; }
  // The map window of the active MDI child, null when it is another kind.
  TMapForm* ActiveMapWindow() const;
  TChildKind ActiveChildKind() const;
  // A command or its action by object name ("ActionViewAirspace", ...).
  QAction* Action(const QString& name) const;
  // A dockable panel by object name: "TwCockpitPanel", "TwFlightPicturesPanel",
  // "twCloud", "TwTaskInfo", "TwOptimization", "TwAsViolation".
  QDockWidget* Panel(const QString& name) const;
  // A panel lying wholly outside the window is docked into area and shown.
  void DockPanelIfOffWindow(QDockWidget* panel, Qt::DockWidgetArea area);
  // Window > Panels > Realign Panels.
  void RealignPanels();
  // A maximised flight window with the main window's callbacks.
  TFlightWin* NewFlightWindow();


  // The dialogs of other parts of the program, and the platform's opener.
  struct TFoundFlight {
    QString FileName;
    int FlightIndex = -1;
  };
  struct TCommandDialogs {
    // The options dialog on page with a map scale (0: none).
    std::function<void(int page, int scale)> Options;
    // The flight search: false when cancelled; the selected entries in list
    // order and the single-window box.
    std::function<bool(QList<TFoundFlight>& found, bool& singleWindow)> SearchFlights;
    // Opens a file or link in the desktop's program for it.
    std::function<void(const QUrl& url)> OpenUrl;
    // The weather manager window for provider 0 (TopMeteo) or 1 (SkySight), modal.
    std::function<void(int provider)> WeatherManager;
    // Shows the cloud panel with the user's cloud flights.
    std::function<void()> CloudPanel;
    // The competition welcome window (open or fetch a competition), modal.
    std::function<void()> CompetitionWelcome;
  };
  TCommandDialogs Dialogs;
  // Rebuilds the module records from the settings and hands the flight
  // settings to every open flight (start-up and the options dialog's OK).
  void ApplySettingsToModules();
  // Parameter rows dropped on the client area: a new flight window with the
  // selected flights (the source keeps them); null when none was selected.
  TFlightWin* OpenDroppedFlightRows(class TParamListView& rows);

  // Usage events (category, group, action) of the commands.
  std::function<void(const QString&, const QString&, const QString&)> OnUsageEvent;


  // --- Waypoints and tasks
  // The program's own waypoints and tasks, made when there are none.
  TWpContainer* GlobalWps();


 Q_SIGNALS:
  // After the work of a refresh message (observers and tests follow them).
  void MapsRefreshed();
  void GraphsRefreshed();
  void FlightsRefreshed(intptr_t flags);
  void PostStartupDone();

 protected:
  bool event(QEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dropEvent(QDropEvent* e) override;

 private:
  void Init();
  void RunStartup();
  void RegisterOwnModules();
  TShellModule FlightsModule();
  void FormDestroy();
  void LoadRecentFiles();
  void SaveRecentFiles();
  void SavePoints();
  void AddHomeTiles();
  void FillHomeTiles();
  // The map windows reach the hint window through the picture-hint hooks
  // while it lives.
  void InstallPictureHints();
  // The status bar follows the active child: its pointer read-out goes with
  // another child, the waypoint counter shows only for a waypoints window.
  void UpdateChildStatus();
  void RemovePictureHints();
  // Start-up: the library's log folder, HTTP traffic log, log levels and connection kind.
  void StartLibraryLogs();
  void UMStatusProgress(int producer);
  void QueueStatus(int producer, TMainMessage message, int percent, const QString& text);
  void UMWeatherProgress(intptr_t wParam, intptr_t lParam);
  QSettings& Store();
  void createMenus();
  void HandleMessage(const TMainEvent& e);
  void UMPostStartup();
  void UMRefreshMaps();
  void UMRefreshGraphs();
  void UMRefreshFlights(intptr_t flags);
  void UMWaypointsChanged(intptr_t wParam, intptr_t lParam);
  void UMChildActivated();
  void CreateToolbars();
  void CreatePanels();
  void AddShellCommands(QMenu* file, QMenu* view, QMenu* tools, QMenu* window, QMenu* help);
  void LoadToolbarStates();
  void SaveToolbarStates();
  void LimitDocks();
  // The containers the window builds itself, as modules of the registry:
  // created and loaded by their start-up steps, saved and freed with the rest.
  void RegisterContainerModules();
  // Stops every module's workers, closes the windows, then saves and frees
  // the modules; the failures as "<module>: <message>".
  QStringList ShutDownModules();
  template <class T>
  QList<T*> ChildrenOf(bool all) const;
  // Parameter rows of a flight window dragged over (drop false) or dropped
  // on the main window; false when the drag is not such rows.
  bool DropFlightRows(QDropEvent* e, bool drop);

  TSettingValues& FSettings;
  std::map<TMainMessage, std::function<void(const TMainEvent&)>> FMessageHandlers;
  std::unique_ptr<TCommandModules> FCommands;
  TShellEnvironment FEnv;
  std::unique_ptr<QSettings> FOwnStore;
  TStartupSequence FStartup;
  TShellRegistry FRegistry;
  QString FLastProblemReport;
  TTitleForm* FSplash = nullptr;
  THomeScreen* FHome = nullptr;
  QWidget* FHomePanel = nullptr;
  TMyHintWindow* FHint = nullptr;
  TOlcDialog* FOlcDialog = nullptr;
  std::unique_ptr<TStatusPanels> FPanels;
  bool FTermsPending = false;
  std::unique_ptr<IIntervalTimer> FTermsTimer;
  std::shared_ptr<TOnceAction> FUpdateAction;
  std::unique_ptr<TWpContainer> FWps;
  std::unique_ptr<TRteContainer> FRtes;
  std::unique_ptr<TWindContainer> FWinds;
  std::unique_ptr<TWindStore> FWindStore;
  // Pending status texts of the producers (any thread), by panel message.
  struct TPendingStatus;
  std::unique_ptr<TPendingStatus> FPending;
  qint64 FLastWeatherTick = 0;
  // Keeps the window's placement under "MainWindow"; owned by the window.
  TRegForm* FRegForm = nullptr;
  QMdiArea* FMdiArea = nullptr;
  QStringList FParams;
  QStringList FRecentFiles;
  bool FRegisterAssociations = false;
  TFileOpener FOpener{*this};
  // Runs the contest optimisation of opened flights; outlives the container.
  std::unique_ptr<TContestOptimizer> FOptimizer;
  std::unique_ptr<TFlightContainer> FFlightContainer;
  std::unique_ptr<class TWaypointPainter> FWaypointPainter;
  // Flights of one opening (one batch of files) go to this window.
  QPointer<TFlightWin> FCurrentFlightWindow;
  bool FDestroyed = false;
  bool FLibraryLogsOpen = false;
  bool FPictureHintsInstalled = false;
  QPointer<QMdiSubWindow> FStatusChild;  // the child the status bar's read-out belongs to  // this window opened the library's traffic log
  TToolbarStates FBars;
  QToolBar* FToolbars[kBarItemCount] = {};
  QAction* FBarActions[kBarItemCount] = {};  // View > Toolbars
  bool FPreviewOpen = false;
  bool FUpdatingBars = false;
};

