// The waypoints-and-tasks window: one waypoint file with its tasks, the
// waypoints as a sortable list and on the map, the tasks as a list above
// the map, the current task edited with the mouse, and drag and drop of
// tasks and waypoints between such windows.
#pragma once

#include <QEvent>
#include <QMenu>
#include <QPointer>
#include <QString>
#include <memory>
#include <vector>

#include "mapviews/map_form.h"
#include "planning/wp_events.h"

class QMimeData;
class QScrollArea;
class QSplitter;
class QLabel;
class TOverlayContainer;
class TPfdLegend;
class TWxPanel;
class TFrameRteList;
class TFrameWpList;
class TRouteEditFrame;
class TRteContainer;
class TTask;
class TVirtualListView;
class TWpContainer;

// The window's own message: select the task at WParam's index.
QEvent::Type SelectTaskEventType();

class TWpSelectTaskEvent final : public QEvent {
 public:
  explicit TWpSelectTaskEvent(int index) : QEvent(SelectTaskEventType()), Index(index) {}
  int Index;
};

// The program's own containers, by which a window knows its kind (none set: every window is a file window).
struct TWpTaskContainers {
  TWpContainer* MainWps = nullptr;
  TRteContainer* MainRtes = nullptr;
  TWpContainer* ContestWps = nullptr;
  TRteContainer* ContestRtes = nullptr;
};
TWpTaskContainers& WpTaskContainers() noexcept;

class TWpTaskWin : public TMapForm, public IWpTaskWin, public IClosingChild {
  Q_OBJECT
 public:
  // The lists sorted again by their sort columns (into the containers
  // given, null: left as they are) and refreshed.
  void SortAndRefreshLists(TWpContainer* wps, TRteContainer* rtes);
  // A file window (containers of neither the main nor the competition file)
  // takes ownership of both containers and frees them when it goes.
  TWpTaskWin(TSettingValues& settings, const QString& fileName, TRteContainer* rtes, TWpContainer* wps,
             QWidget* parent = nullptr);
  ~TWpTaskWin() override;

  // --- Kind
  bool IsMainFile() const noexcept { return FIsMainFile; }
  bool IsCompetitionFile() const noexcept { return FIsCompetitionFile; }
  uint8_t PageKind() const noexcept { return FPageKind; }
  void SetPageKind(uint8_t kind);
  const QString& FileName() const noexcept { return FFileName; }
  bool Modified() const noexcept { return FModified; }
  TWpContainer* WpContainer() const noexcept { return FWpContainer; }
  TRteContainer* RteContainer() const noexcept { return FRteContainer; }

  // --- Overrides
  void DoDraw(QPainter& canvas, const QRect& rect, uint8_t flag, int scale, const TRouteDrawRecord& layers,
              const TMapTransformNumbers& view) override;
  void SaveAs() override;
  void SetView(uint8_t view) override;
  void ChildPopupPopup() override;

  // --- Tasks
  // The current task (a working copy of the selected task; never replaced).
  TTask& Task() const noexcept { return *FTask; }
  // The web routing of the shown task; null while routing is off.
  void PostSelectTask(uint32_t id);
  void AddTask();
  void CopyTask();
  void DeleteSelectedTasks();
  void RefreshTaskList();
  // The task list item selected first, -1 none.
  int SelectedTaskIndex() const;
  // Rows selected in the task list and in the waypoint list, in list order
  // (the containers' order).
  std::vector<int> SelectedTaskRows() const;
  std::vector<int> SelectedWaypointRows() const;
  // Called after every change of the current task (editor, map).
  void TaskChanged();
  // "Task Properties" for the current task (the map's edited copy in the
  // map view); true when confirmed.
  bool TaskProperties();

  // --- Waypoints
  void EditSelectedWaypoints();
  void DeleteSelectedWaypoints();
  void ZoomToHome();
  // Sort kind of a menu item's tag (negative: nothing).
  void SortItems(int kind);
  // The selected waypoints as tab-separated CR LF lines.
  QString SelectedWaypointsText() const;
  // Copies them when they differ from the last copied text; true when written.
  bool CopySelectedWaypoints();
  // "Selected:%5d, Total:%5d".
  QString StatusCountText() const;
  void UpdateStatusText();

  // --- File
  void SetModified() override;
  // Writes the containers to the window's file; false (after telling the
  // user) when the window has no file name or the write failed. When the
  // file's format cannot hold what the window has, or its reader left lines
  // out, the user is asked first: save anyway, Save As a Volantis file, or
  // leave the file untouched (false).
  bool SaveFile();
  // Save As with the entry of the format proposed; true when a file of this
  // window was written.
  bool SaveAsFormat(int proposedCode);
  // The Save As dialog (tests answer it): the file name chosen, empty when
  // cancelled; selectedFilter in: the entry proposed, out: the entry chosen.
  using TSaveDialog = std::function<QString(QWidget* parent, const QString& title, const QString& filter,
                                            const QString& proposed, QString& selectedFilter)>;
  static TSaveDialog& SaveDialog();
  // --- IClosingChild: the save question of a changed file window.
  bool QueryClose() override;
  void CloseCancelled() override { FCloseAnswered = false; }

  // --- Drag and drop: what a drop from the source (the drag's source
  // object) would copy; nullptr when the source is no list of a window of
  // this program.
  static TWpTaskWin* DragSourceWindow(const QObject* source, bool& tasks);
  bool AcceptsDrop(const QObject* source, const QMimeData* data, bool onMap, bool onTaskList) const;
  // Copies the selected tasks or waypoints of the source window; true when something came.
  bool DropFrom(const QObject* source, const QMimeData* data, bool onMap, bool onTaskList);

  // UM_WAYPOINTSCHANGED: wp changed (nullptr: not one in particular).
  void WmWpChange(TWp* wp);

  // --- Weather panel and legend beside the map
  // Fills the panel from the weather configuration (creation, weather refresh).
  void UpdateWeatherControls();
  void TMTrackChange();
  // The task page's grid shows translated point kinds.
  void LanguageChanged() override;
  // The weather plans of the file's tasks for the new hour.
  void PlanCalculate();
  void SetWeatherPanelVisible(bool visible);
  bool GetWeatherPanelVisible() const;
  void SetLegendVisible(bool visible);
  bool GetLegendVisible() const;
  // Download progress (percent; -1 failed, 100 done); area and day are not used.
  void SetWindProgress(int area, int day, int percent);
  void SetDistanceProgress(int area, int day, int percent);
  void PlanDataProgress(int, int, int) {}
  void WindTimerTick();

  // --- Timetable of the current task's weather plan
  void SetPlanVisible(bool visible);
  bool GetPlanVisible() const;
  // Draws the timetable into the plan picture, the pointer (-1, -1: none)
  // highlighting its block; a click then selects that block's leg.
  void PaintPlan(QPoint pointer, bool click);
  // A click on the block of plan point m after the block of point p.
  void SelectPlanRow(int m, int p);
  const QImage& PlanBitmap() const noexcept { return FPlanBitmap; }
  int PlanScrollRange() const noexcept { return FPlanRange; }

  // --- Task to a memory card
  QMenu* FTransferMenu = nullptr;  // "Task to SD card" in the context menu
  // The main window's share-task submenu, filled alike (none: only the
  // context menu); closing the window disables it.
  void SetShareMenu(QMenu* menu);
  QMenu* ShareMenu() const noexcept { return FShareMenu; }
  void BuildDriveMenus();
  // Writes the task's transfer file onto the drive; the path written, or empty.
  QString CopyTaskToDrive(const TTask& task, const QString& root);

  void RedrawMap() override;

  // --- Map selection (state for tests)
  bool Selecting() const noexcept { return FSelecting; }
  // Colours of the task lines drawn for several selected tasks at the last paint.
  const std::vector<QColor>& TaskLineColors() const noexcept { return FTaskLineColors; }

 protected:
  bool event(QEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void RtePbMouseDown(QMouseEvent* e) override;
  void RtePbMouseMove(QMouseEvent* e) override;
  void RtePbMouseUp(QMouseEvent* e) override;
  void RtePbPaintAfter() override;

 private:
  void UMSelectTask(int index);
  void BuildPopup();
  void ShowEditPage();
  void TaskSelected(int index);
  // FTask again from the selected task, and the edited copy from FTask.
  void LoadCurrentTask();
  // FTask into the selected task, then everything re-derived from it.
  void StoreCurrentTask();
  void RestartEditing();
  void NamedZoom(const QString& text, bool& asDistance);
  void SelectTaskItem(int index);
  void SetUpDrops(TVirtualListView* lv, bool taskList);
  void DrawTaskLines(QPainter& canvas);
  void DrawWpMarks(QPainter& canvas);
  void DrawSelectionRect(QPainter& canvas);
  int SymbolHalfSize() const;
  bool WriteFile();
  void CreateWeatherControls();
  void CreateTransferMenu();
  void UpdateLegendVisibility();
  bool ViewBox(double& north, double& east, double& south, double& west) const;

  TWpContainer* FWpContainer = nullptr;
  TRteContainer* FRteContainer = nullptr;
  std::unique_ptr<TWpContainer> FOwnedWps;
  std::unique_ptr<TRteContainer> FOwnedRtes;
  QString FFileName;
  bool FIsMainFile = false, FIsCompetitionFile = false;
  uint8_t FPageKind = 2;
  bool FModified = false;
  bool FCloseAnswered = false;  // the save question of this close was answered
  std::unique_ptr<TTask> FTask;
  bool FBusy = false;
  QString FLastCopiedText;
  QSplitter* FSplitter = nullptr;
  QLabel* FStatusLabel = nullptr;
  // Map selection.
  bool FSelecting = false;
  double FPressLon = 0, FPressLat = 0;                          // rad
  double FSelWest = 0, FSelEast = 0, FSelNorth = 0, FSelSouth = 0;  // rad
  std::vector<bool> FInside, FWasSelected;
  std::vector<QColor> FTaskLineColors;
  bool FLegendEnabled = true;
  QImage FPlanBitmap;
  int FPlanRange = 0;
  QPointer<QMenu> FShareMenu;  // the main window's; it may go first
  TFrameWpList* FFrmWpList = nullptr;
  TFrameRteList* FFrmRteList = nullptr;
  QWidget* FPanel1 = nullptr;
  QWidget* FPageEdit = nullptr;
  TRouteEditFrame* FRouteEditFrame = nullptr; // the task page's editor of FTask
  QWidget* FPageWpList = nullptr;
  TWxPanel* FWxPanel = nullptr; // TMScrollBox with TMPanel
  TPfdLegend* FTMPFDLegend = nullptr;
  QScrollArea* FPlanSB = nullptr;
  QWidget* FPlanPB = nullptr;
};

// True when the window is a waypoints-and-tasks window of that page kind or
// shows the map; never for kind 0.
bool IsWpTaskWinOfKind(const QObject* window, int pageKind);

// The corner texts of the waypoints-and-tasks maps: the shown task's distance
// and kind (bottom left; outlined red when the weather layers are on and the
// task's plan says it cannot be flown) and the forecast's validity (top right).
// activeMap: the active map window, none when there is none.
void AddWpTaskOverlays(TOverlayContainer& overlays, const TSettingValues& settings,
                       std::function<TMapForm*()> activeMap);
