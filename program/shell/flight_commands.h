// The flight commands: flight files (Save Flight As, Add Flight, the open
// dialog's and the search's flight choice, the validator of opened flights,
// the integrity server, the reload of growing files), the Flight menu with
// its dialogs and the flight properties, the pages, graphs and colouring of
// the flight windows with the airspace-violation list and the file
// validation, the cockpit dials and the photo strip, the 3D pages' replay
// hooks, the optimisation panel and the glider polars.
#pragma once

#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

#include "shell/command_module.h"
#include "shell/shell_environment.h"

class IFlightChooser;
class IIntervalTimer;
class QComboBox;
class QListWidget;
class TContestResults;
class TFlight;
class TPilotGlider;
class TOptimizationPanel;
class TPaintWin;
class TPicturesPanelImage;
class TPolarList;

class TFlightCommands final : public TCommandModule {
  Q_OBJECT
 public:
  explicit TFlightCommands(TMainForm& main);
  ~TFlightCommands() override;

  // --- Building the menus (in the order of the menu bar)
  // File: Save Flight As; the validator of opened flights, the photo
  // dialog's settings and the hidden integrity-server command (Shift+Alt+J).
  void AddFlightFileCommands(QMenu* file);
  // File: Add Flight; the flight choice of multi-flight files, the open
  // dialog and the flight search.
  void AddFlightFileDialogs(QMenu* file);
  // The Flight menu (before View) with the window's dialogs; the cockpit dials.
  void AddFlightPageCommands(QMenu* view);
  // The flight properties commands, the photo strip of the "Flight
  // Pictures" panel and the photo loaders' messages.
  void AddFlightPropertiesCommands();
  // Flight: "Upload to ..." with the four online-contest uploads; the
  // flight windows' context menus offer them too.
  void AddUploadCommands();
  // Shows the upload dialog of a target (1..4) for the active flight when
  // its file exists.
  void UploadActiveFlight(int target);
  // Tools: Polars.
  void AddPolarCommands(QMenu* tools);
  // The pages, graphs, colouring and violation commands of the View menu
  // and the Flight toolbar.
  void AddFlightViewCommands(QMenu* view);
  // The optimisation panel and its command.
  void AddOptimizationPanel();
  // The flight windows' 3D pages reach the replay clock and the tiles.
  void Install3dViewHooks();
  void UpdateActions() override;

  // --- Polars: loaded at start-up and saved at shutdown when edited.
  TPolarList* Polars() const noexcept { return FPolars.get(); }
  TShellModule PolarsModule();
  // Tools → Polars: the editor; Cancel brings the list back from the file.
  void EditPolarsCommand();

  // --- Flight files
  // File > Search: the chosen flights open in one new window or one each.
  void SearchCommand();
  // "A&dd Flight ...": the chosen logs join the active flight window.
  void AddFlightCommand();
  // Growing flight files are re-read every "ReloadIGC" seconds; with
  // "ReloadJPG" the flight windows are then saved as pictures.
  void SetupReloadTimer();
  void ReloadTimerTick();

  // The pilot editor "F&light → &Pilots" edits and adds with (the pilot
  // editor; none: those two buttons are hidden).
  std::function<bool(QWidget* parent, TPilotGlider& pilot)> PilotEditor;

  // --- Flight windows
  // The photos changed (1: the active flight's strip anew, 2: the dialog's thumbnails too).
  void UMPhotosChanged(intptr_t wParam);
  // The flight properties were applied to the flight (a raw pointer, only
  // compared until an open flight window is found holding it).
  void UMFlightChanged(intptr_t flight);
  // Alt+1, Alt+2 and Alt+4 go to the visible, enabled one of the actions that share them.
  void AssignViewShortcuts();
  // The cockpit dials and the photo strip show while a flight window is
  // active and the user wants them.
  void UpdateCockpitPanel();
  void UpdatePhotosPanel();

  // --- Optimisation panel ("Optimization")
  // Binds the panel to a window (null: unbinds) and lists its flight's results.
  void UpdateOptimizationPanel(TFlightWin* window);
  // Rebuilds the result list with a glider index (0: the box's text).
  void ShowOptimizationResults(int index);
  // The thread's progress (0..100) or a finished contest kind (its negative code).
  void UMOptimizeProgress(int value, TFlight* flight);
  void UMOptimizePanel(TFlightWin* window);
  QDockWidget* OptimizationDock() const noexcept { return FOptDock; }
  TOptimizationPanel* OptimizationPanel() const noexcept { return FOptPanel; }
  TFlightWin* OptimizationBound() const;
  const QString& OptimizationResultName() const noexcept { return FOptResultName; }

 private:
  // Shows a flight panel while a flight window is active and the user wants
  // it; the shown panel, else nullptr.
  QDockWidget* UpdateFlightPanel(const QString& name, const QString& action, bool wanted, Qt::DockWidgetArea area);
  void ShowFlightProperties(int page);
  TPicturesPanelImage* PicturesPanel() const;
  void SetFlightPage(int page);
  void GraphCommand(int tag);
  void GraphBackCommand();
  uint16_t GraphMask() const;
  void FltColorBoxChange(int index);
  void AirspaceViolationCommand();
  void ValidateFlightCommand();
  void UpdateFlightViewActions();
  void UpdateOptimizationDock();
  void OptimizationPaintAfter(TPaintWin* sender);
  TContestResults* OptResultsOf(TFlight* flight);
  void RadioBtnChange(int tag);
  void OptLabelClick(int group);
  void BtnOptCopyClick();
  void ActionFltOptimizeExecute();

  std::unique_ptr<TPolarList> FPolars;
  bool FPolarsEdited = false;  // the editor was left with OK: written at shutdown
  std::unique_ptr<IFlightChooser> FFlightChooser;
  std::unique_ptr<IIntervalTimer> FReloadTimer;
  QString FReloadPrefix;
  QMenu* FGraphMenu = nullptr;
  QMenu* FGraphMore = nullptr;
  const TFlight* FMoreFlight = nullptr;  // the flight the "More ..." items were made for
  QComboBox* FFltColorBox = nullptr;
  QDockWidget* FViolationDock = nullptr;
  QListWidget* FViolationList = nullptr;
  const TFlight* FViolationFlight = nullptr;
  TOptimizationPanel* FOptPanel = nullptr;
  QDockWidget* FOptDock = nullptr;
  QPointer<TFlightWin> FOptBound;
  std::function<void(TPaintWin*)> FOptSavedPaintAfter;  // the bound window's own handler
  QObject* FOptWatcher = nullptr;
  const TFlight* FOptShownFlight = nullptr;
  QString FOptResultName;
};
