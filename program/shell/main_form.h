#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <memory>

#include "core/file_opener.h"
#include "core/main_messages.h"
#include "flights/flight_ui.h"
#include "shell/shell_environment.h"
#include "shell/startup_sequence.h"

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
class TMapForm;
class TPolarList;
class TRegForm;
class TVM2Container;
class TVM2Terrain;
class TWorldOverviewLayer;
class TMapPainterScope;
class TDesktopAlert;
class THomeScreen;
class TMyHintWindow;
class TOlcDialog;
class TRteContainer;
class TStatusPanels;
class TTitleForm;
class TWindContainer;
class TWindStore;
class TWpContainer;
class TTileContainer;
class TTileLayers;
struct TSettingValues;

// The main window: the hub of the program. Documents (flights, maps,
// competitions) open as sub-windows of its MDI area; other windows and
// workers post it the private messages of main_messages.h.
class TMainForm : public QMainWindow, public IOpenTargets, public IProgressDisplay {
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

  QMdiArea* mdiArea() const noexcept { return FMdiArea; }
  // The keeper of the window's placement.
  TRegForm* RegForm() const noexcept { return FRegForm; }

  // Opens every file of the #1-separated list by its kind; true when a
  // flight was opened.
  bool OpenFiles(const QString& list, bool addToRecent);
  bool OpenFileList(const QStringList& names, bool addToRecent);
  // Parameters of a second instance: the window comes to the front and opens them.
  void HandOver(const QStringList& params);
  void BringToFront();
  // Opens a map window on the stored centre.
  TMapForm* NewMapWindow();
  // Window > Cascade: the visible children overlap, each at two thirds of
  // the area, one title bar lower and to the right than the one before.
  void CascadeWindows();
  // The program's open flights; flight windows own theirs through it.
  TFlightContainer& FlightContainer() noexcept { return *FFlightContainer; }
  // The program's glider polars, loaded at start-up and saved at shutdown.
  TPolarList& Polars() noexcept { return *FPolars; }
  // Tools → Polars: the editor; Cancel brings the list back from the file.
  void EditPolarsCommand();
  // The flight window of the active MDI child, null when it is another kind.
  TFlightWin* ActiveFlightWindow() const;

  // The recent files, newest first (at most 8).
  const QStringList& RecentFiles() const noexcept { return FRecentFiles; }
  // Post-start work writes the desktop's file associations only when set.
  void SetRegisterAssociations(bool on) noexcept { FRegisterAssociations = on; }

  // --- Start-up and shutdown
  const TStartupSequence& Startup() const noexcept { return FStartup; }
  TShellRegistry& Registry() noexcept { return FRegistry; }
  // Records a failed start-up step (its name, message and the current stack).
  void RecordStartupProblem(const QString& stepName, const QString& message);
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
  TWpContainer* Waypoints() const noexcept { return FWps.get(); }
  TWindContainer* Winds() const noexcept { return FWinds.get(); }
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
  // 0 play, 1 pause, 2 stop.
  uint8_t AniMode = 2;

  // IOpenTargets
  TOpenResult OpenFlight(const QString& path) override;
  TOpenResult OpenWaypointFile(const QString& path, int wpKind) override;
  // Loads the file into the airspace and checks it, so the next start loads it again.
  TOpenResult AddAirspaceFile(const QString& path) override;
  // The program's airspace (the global container).
  TAirspaceContainer& Airspace() noexcept { return *FAirspace; }
  void AddRecentFile(const QString& path) override;
  void FinishOpening(const TOpenSummary& summary) override;
  TOpenResult AddVectorMap(const QString& path) override;

  // The vector map with its terrain and world overview; null before start-up made it.
  TVM2Container* VectorMaps() const noexcept { return FVectorMaps.get(); }

 Q_SIGNALS:
  // After the work of a refresh message (observers and tests follow them).
  void MapsRefreshed();
  void GraphsRefreshed();
  void FlightsRefreshed(intptr_t flags);
  void PostStartupDone();

 protected:
  bool event(QEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dropEvent(QDropEvent* e) override;

 private:
  void Init();
  void RunStartup();
  void RegisterOwnModules();
  void FormDestroy();
  void LoadRecentFiles();
  void SaveRecentFiles();
  void SavePoints();
  void AddHomeTiles();
  void FillHomeTiles();
  void ApplySettingsToModules();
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
  void UpdateViewActions() {}
  void OpenFileCommand();
  // The View menu: the page of the active flight window.
  void SetActiveFlightView(uint8_t view);
  // File → Save Map as Picture: the active map or flight window's view.
  void SaveMapPictureCommand();
  // File → Save As: the active map window saves its document under a new name.
  void AddWpTaskFileCommands(QMenu* file);
  void UpdateRecentMenu();
  // The global airspace container, its map layer and its file lists.
  void SetUpAirspace();
  void FreeAirspace();
  // Frees the vector maps and airspace and saves the polars.
  void FreeContainers();
  // The vector-map container: created, given the settings and loaded, then
  // installed as the program's terrain and world-overview painter.
  void SetUpVectorMaps();
  void FreeVectorMaps();
  // The polar list from "Volantis.plr", serving the netto of opened flights,
  // and the map layer of the open waypoint files.
  void SetUpPolars();
  void SavePolars();
  // The tile container: created, wired and opened at start-up; at the end
  // its workers stop and the unwanted-tile list is written.
  void SetUpTiles();
  void FreeTiles();
  template <class T>
  QList<T*> ChildrenOf(bool all) const;

  TSettingValues& FSettings;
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
  QMenu* FRecentMenu = nullptr;
  QStringList FParams;
  QStringList FRecentFiles;
  bool FRegisterAssociations = false;
  TFileOpener FOpener{*this};
  // Runs the contest optimisation of opened flights; outlives the container.
  std::unique_ptr<TContestOptimizer> FOptimizer;
  std::unique_ptr<TFlightContainer> FFlightContainer;
  std::unique_ptr<TPolarList> FPolars;
  bool FPolarsEdited = false;  // the editor was left with OK: written at shutdown
  std::unique_ptr<class TWaypointPainter> FWaypointPainter;
  // Flights of one opening (one batch of files) go to this window.
  QPointer<TFlightWin> FCurrentFlightWindow;
  std::unique_ptr<TAirspaceContainer> FAirspace;
  std::unique_ptr<TAirspaceLayer> FAirspaceLayer;
  std::unique_ptr<TMapPainterScope> FAirspacePainter;
  std::unique_ptr<TVM2Container> FVectorMaps;
  std::unique_ptr<TVM2Terrain> FTerrain;
  std::unique_ptr<TWorldOverviewLayer> FWorldLayer;
  std::unique_ptr<TMapPainterScope> FWorldLayerScope;
  bool FDestroyed = false;
  std::unique_ptr<TTileContainer> FTiles;
  std::unique_ptr<TTileLayers> FTileLayers;
};
