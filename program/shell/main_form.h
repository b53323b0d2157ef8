#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <memory>

#include "core/file_opener.h"
#include "core/main_messages.h"

class QMdiArea;
class QMdiSubWindow;
class QMenu;
class TContestOptimizer;
class TFlightContainer;
class TFlightWin;
class TMapForm;
class TRegForm;
class TTileContainer;
class TTileLayers;
struct TSettingValues;

// The main window: the hub of the program. Documents (flights, maps,
// competitions) open as sub-windows of its MDI area; other windows and
// workers post it the private messages of main_messages.h.
class TMainForm : public QMainWindow, public IOpenTargets {
  Q_OBJECT
 public:
  // settings: the program's option values as start-up loaded them (not
  // owned; they outlive the window), handed on to every map and flight
  // window. params: the command-line parameters, opened once start-up is done.
  explicit TMainForm(TSettingValues& settings, const QStringList& params = {}, QWidget* parent = nullptr);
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
  // The flight window of the active MDI child, null when it is another kind.
  TFlightWin* ActiveFlightWindow() const;

  // The recent files, newest first (at most 8).
  const QStringList& RecentFiles() const noexcept { return FRecentFiles; }
  // Post-start work writes the desktop's file associations only when set.
  void SetRegisterAssociations(bool on) noexcept { FRegisterAssociations = on; }
  // Refresh messages act on every matching child (true) or the active one.
  bool RefreshAll = true;

  // IOpenTargets
  TOpenResult OpenFlight(const QString& path) override;
  TOpenResult OpenWaypointFile(const QString& path, int wpKind) override;
  void AddRecentFile(const QString& path) override;
  void FinishOpening(const TOpenSummary& summary) override;

 Q_SIGNALS:
  // After the work of a refresh message (observers and tests follow them).
  void MapsRefreshed();
  void GraphsRefreshed();
  void FlightsRefreshed(intptr_t flags);
  void PostStartupDone();

 protected:
  bool event(QEvent* e) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dropEvent(QDropEvent* e) override;

 private:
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
  void UpdateRecentMenu();
  // The tile container: created, wired and opened at start-up; at the end
  // its workers stop and the unwanted-tile list is written.
  void SetUpTiles();
  void FreeTiles();
  template <class T>
  QList<T*> ChildrenOf(bool all) const;

  TSettingValues& FSettings;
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
  // Flights of one opening (one batch of files) go to this window.
  QPointer<TFlightWin> FCurrentFlightWindow;
  std::unique_ptr<TTileContainer> FTiles;
  std::unique_ptr<TTileLayers> FTileLayers;
};
