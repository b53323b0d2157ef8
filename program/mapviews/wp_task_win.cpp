/*
 * Builds the window that shows one waypoint-and-task file, either the main file, the competition
 * file, or an opened file whose containers the window owns. A task list sits above stacked pages:
 * a task editor, a waypoint list or report, and the base's map with a weather panel, a timetable
 * box and a legend beside it. FTask is the window's copy of the selected task: LoadCurrentTask
 * reads it from the route container, edits go back through TaskChanged and StoreCurrentTask, and
 * on the map a separate edit copy (FEditTask) is kept in step with it. Waypoint changes arrive as
 * posted main-window messages and flow through WmWpChange, which reloads the lists, the task and
 * the home distances. Saving, drag and drop between windows, shift-drag selection on the map and
 * the drive transfer menus all work on the same two containers.
 */
#include "mapviews/wp_task_win.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QHBoxLayout>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/url_container.h"
#include "core/app_error.h"
#include "core/color_symbols.h"
#include "core/coordinates.h"
#include "core/distance.h"
#include "core/file_types.h"
#include "core/prompt.h"
#include "core/units.h"
#include "mapviews/list_frames.h"
#include "mapviews/route_edit_frame.h"
#include "mapviews/drive_transfer.h"
#include "mapviews/map_overlay.h"
#include "mapviews/task_drawing.h"
#include "mapviews/task_timetable.h"
#include "mapviews/wx_panel.h"
#include "mapviews/wx_services.h"
#include "planning/wx_forecast.h"
#include "planning/wx_plan_details.h"
#include "planning/route.h"
#include "planning/task.h"
#include "planning/waypoint.h"
#include "planning/wp_container.h"
#include "planning/wp_file_hooks.h"
#include "widgets/paint_win.h"
#include "widgets/drag_formats.h"
#include "widgets/main_window.h"

namespace {

// View codes passed to SetView; values below kListView or above kMapView are treated as the map
// view.
constexpr uint8_t kListView = 2, kReportView = 3;
// Which pages the window shows: the waypoint list pages or the task editor and map.
constexpr uint8_t kWpPageKind = 1, kTaskPageKind = 2;
// Byte offset in the route drawing record where RecordInt reads the line width for several
// selected tasks.
constexpr size_t kLegWidth = 48;
// Waypoint styles from this one on never take part in the map selection.
constexpr int kSelectableStyles = 32;
// Half-size (pixels) of a selected waypoint's mark.
constexpr int kMarkHalfSize = 5;

// The page kind of the next window (held in memory only).
uint8_t& NextPageKind() noexcept {
  // One value shared by every window: SetView writes the current kind here and the constructor
  // starts from it, so a new window opens on the page kind of the last one changed.
  static uint8_t kind = kTaskPageKind;
  return kind;
}

// Reads four bytes from `at` upwards as a little-endian signed integer; bytes 0x02 0x00 0x00 0x00
// give 2 and 0xFF 0xFF 0xFF 0xFF give -1.
int32_t RecordInt(const TRouteDrawRecord& r, size_t at) noexcept {
  return static_cast<int32_t>(static_cast<uint32_t>(r[at]) | static_cast<uint32_t>(r[at + 1]) << 8 |
                              static_cast<uint32_t>(r[at + 2]) << 16 | static_cast<uint32_t>(r[at + 3]) << 24);
}

// The low byte becomes red, the next green and the third blue; the top byte is ignored, so
// 0x0000FF gives pure red.
QColor FromBgr(uint32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// A style counts only if it lies in 0..31 and its bit in WpVisStyles is set; style 3 is visible
// when bit 3 (value 8) is set, and style 40 never is.
bool VisibleStyle(const TSettingValues& s, int style) noexcept {
  return style >= 0 && style < kSelectableStyles && (s.WpVisStyles >> style & 1u) != 0;
}

// FPlanPB: shows the plan picture; the pointer highlights, a click selects.
class TPlanBox final : public QWidget {
 public:
  // Mouse tracking is on so moves without a pressed button still reach mouseMoveEvent and move the
  // highlight.
  TPlanBox(TWpTaskWin* window, QWidget* parent) : QWidget(parent), FWindow(window) {
    setObjectName(QStringLiteral("PlanPB"));
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    // The window repaints its plan bitmap for the current pointer first, so the highlight follows
    // the mouse; click is false here, so painting never changes the selection.
    FWindow->PaintPlan(FPointer, false);
    QPainter p(this);
    p.drawImage(0, 0, FWindow->PlanBitmap());
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    FPointer = e->position().toPoint();
    update();
  }
  void leaveEvent(QEvent*) override {
    // (-1, -1) marks the pointer as outside the box, so no row is highlighted.
    FPointer = QPoint(-1, -1);
    update();
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    FPointer = e->position().toPoint();
    // Only a release counts as a click: PaintPlan finds the row under the pointer and selects it.
    FWindow->PaintPlan(FPointer, true);
    update();
  }

 private:
  TWpTaskWin* FWindow;
  QPoint FPointer{-1, -1};
};

constexpr int kPlanBoxWidth = 240;

}  // namespace

QEvent::Type SelectTaskEventType() {
  // Registered once on first use; every later call returns the same type, so posting and handling
  // agree.
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

TWpTaskContainers& WpTaskContainers() noexcept {
  static TWpTaskContainers containers;
  return containers;
}

bool IsWpTaskWinOfKind(const QObject* window, int pageKind) {
  const auto* w = qobject_cast<const TWpTaskWin*>(window);
  // True for a task window showing the given page kind, or showing the map, which always counts; a
  // page kind of 0 never matches.
  return w && pageKind != 0 && (w->PageKind() == pageKind || w->View() == kMapView);
}

// --- Creation

TWpTaskWin::TWpTaskWin(TSettingValues& settings, const QString& fileName, TRteContainer* rtes, TWpContainer* wps,
                       QWidget* parent)
    : TMapForm(settings, parent), FWpContainer(wps), FRteContainer(rtes), FFileName(fileName) {
  setObjectName(QStringLiteral("TWpTaskWin"));
  const TWpTaskContainers& known = WpTaskContainers();
  // Both containers must be the registered main ones and non-null; a window with only one of them
  // matching is treated as an ordinary file.
  FIsMainFile = wps == known.MainWps && rtes == known.MainRtes && wps;
  FIsCompetitionFile = wps == known.ContestWps && rtes == known.ContestRtes && wps;
  setWindowTitle(FIsCompetitionFile ? tr("Competition Waypoints & Tasks") : tr("My Waypoints & Tasks"));
  if (!FIsMainFile && !FIsCompetitionFile) {
    // Windows of other files own their containers and register in their Windows lists; the
    // destructor removes them again before the containers are destroyed.
    FOwnedWps.reset(wps);
    FOwnedRtes.reset(rtes);
    wps->Windows.push_back(this);
    rtes->Windows.push_back(this);
  }

  // Task list above the pages.
  auto* outer = static_cast<QVBoxLayout*>(layout());
  // PageControl is moved into a vertical splitter under a panel with the task list, with the pages
  // taking the extra height.
  outer->removeWidget(PageControl);
  FSplitter = new QSplitter(Qt::Vertical, this);
  FSplitter->setObjectName(QStringLiteral("Splitter"));
  FPanel1 = new QWidget(FSplitter);
  FPanel1->setObjectName(QStringLiteral("Panel1"));
  auto* panelLayout = new QVBoxLayout(FPanel1);
  panelLayout->setContentsMargins(0, 0, 0, 0);
  FFrmRteList = new TFrameRteList(settings, FPanel1);
  FFrmRteList->setObjectName(QStringLiteral("FrmRteList"));
  panelLayout->addWidget(FFrmRteList);
  FSplitter->addWidget(FPanel1);
  FSplitter->addWidget(PageControl);
  FSplitter->setStretchFactor(1, 1);
  FSplitter->setSizes({120, 580});
  outer->addWidget(FSplitter);

  FPageEdit = new QWidget(PageControl);
  FPageEdit->setObjectName(QStringLiteral("PageEdit"));
  auto* editLayout = new QVBoxLayout(FPageEdit);
  editLayout->setContentsMargins(0, 0, 0, 0);
  FRouteEditFrame = new TRouteEditFrame(FPageEdit);
  FRouteEditFrame->setObjectName(QStringLiteral("RouteEdit"));
  // The editor asks for the container on each use, so it always picks waypoints from this window's
  // file.
  FRouteEditFrame->ActiveWps = [this] { return FWpContainer; };
  FRouteEditFrame->OnTaskChanged = [this](TRouteEditFrame*) { TaskChanged(); };
  editLayout->addWidget(FRouteEditFrame);
  PageControl->addWidget(FPageEdit);
  FPageWpList = new QWidget(PageControl);
  FPageWpList->setObjectName(QStringLiteral("PageWpList"));
  auto* listLayout = new QVBoxLayout(FPageWpList);
  listLayout->setContentsMargins(0, 0, 0, 0);
  FFrmWpList = new TFrameWpList(settings, FPageWpList);
  FFrmWpList->setObjectName(QStringLiteral("FrmWpList"));
  listLayout->addWidget(FFrmWpList);
  PageControl->addWidget(FPageWpList);

  // Callbacks of the base.
  FOnNamedZoom = [this](const QString& text, bool& asDistance) { NamedZoom(text, asDistance); };
  FOnTaskEdited = [this] { TaskChanged(); };
  FOnTaskStored = [this](TMapForm*) { StoreCurrentTask(); };
  FActiveWpContainer = [this] { return FWpContainer; };
  // The base reports longitude first; the container takes latitude first.
  FOnMapDblClick = [this](double lon, double lat, double elevation) { FWpContainer->InsertWpAt(lat, lon, elevation); };

  FTask = std::make_unique<TTask>();
  FRteContainer->UnselectAll();
  FFrmRteList->SetContainer(FRteContainer);
  // Selecting the first task is posted rather than done here, so UMSelectTask runs from the event
  // loop after construction, when the lists and view are set up.
  QCoreApplication::postEvent(this, new TWpSelectTaskEvent(0));
  FFrmWpList->SetUntagged();
  FFrmWpList->SetContainer(FWpContainer);

  connect(FFrmRteList->lv->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this](const QItemSelection& selected, const QItemSelection&) {
            // Only a gain of selection loads a task; a change that only deselects rows leaves
            // FTask as it is.
            if (!selected.isEmpty()) TaskSelected(selected.indexes().first().row());
          });
  connect(FFrmWpList->lv->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { UpdateStatusText(); });
  connect(FFrmWpList->lv, &QTreeWidget::itemDoubleClicked, this, [this] { EditSelectedWaypoints(); });
  connect(FFrmRteList->lv, &QTreeWidget::itemDoubleClicked, this, [this] { TaskProperties(); });
  // The window filters keys of both lists and drag events on the map so it can handle copy,
  // insert, delete and drops itself.
  for (TVirtualListView* lv : {FFrmRteList->lv, FFrmWpList->lv}) lv->installEventFilter(this);
  RtePB->installEventFilter(this);
  RtePB->setAcceptDrops(true);
  SetUpDrops(FFrmRteList->lv, true);
  SetUpDrops(FFrmWpList->lv, false);

  // FPageKind must be set before SetView, which reads it to pick the page; SetView then turns it
  // into the task kind if the saved view is the map.
  FPageKind = NextPageKind();
  SetView(FSettings.WpTskViewStyle);

  // The saved home name wins over any home the container has; the map then centres on the home, if
  // there is one.
  if (TWp* home = FWpContainer->FindByName(FSettings.WpHomeName)) FWpContainer->SetHome(home);
  if (const TWp* home = FWpContainer->Home()) {
    FCenter.la = home->Lat;
    FCenter.lo = home->Lon;
  }
  // Called after the centre is set so the zoom applies around the home.
  SetZoom(FZoomText, false);
  UpdateStatusText();
  if (!FFileName.isEmpty()) setWindowTitle(QFileInfo(FFileName).fileName());
  BuildPopup();
  FWeatherLayers = true;
  FWindFrameInterval = 50;  // ms, as the panel's animation timer ticks
  CreateWeatherControls();
  CreateTransferMenu();
}

TWpTaskWin::~TWpTaskWin() {
  // The lists ask the containers for texts: they go before them.
  try {
    // The selection is stored while the containers the lists read from still exist.
    FFrmRteList->StoreSelection();
    FFrmWpList->StoreSelection();
  } catch (...) {
    // a destructor must not throw; the selection is only remembered
  }
  // No event of the going lists reaches the half-destroyed window.
  for (QObject* watched : {static_cast<QObject*>(FFrmRteList->lv), static_cast<QObject*>(FFrmWpList->lv),
                           static_cast<QObject*>(RtePB)})
    watched->removeEventFilter(this);
  // Deleting the splitter deletes the task list panel and PageControl with their children; the
  // frame pointers are then cleared so eventFilter's null check passes further events to the base.
  delete FSplitter;
  FFrmRteList = nullptr;
  FFrmWpList = nullptr;
  if (FOwnedWps) {
    // Only windows of their own files registered in the containers, so only they unregister; the
    // owned containers are destroyed after this body.
    std::erase(FOwnedWps->Windows, static_cast<IWpTaskWin*>(this));
    std::erase(FOwnedRtes->Windows, static_cast<IWpTaskWin*>(this));
  }
  // The route editing copy refers to FTask: it goes first.
  FEditTask.reset();
  FOrigTask = nullptr;
  FRouteEdit = false;
}

void TWpTaskWin::SetUpDrops(TVirtualListView* lv, bool taskList) {
  // Each list drags in its own format, which AcceptsDrop compares against the source list's kind.
  lv->DragFormat = QLatin1String(taskList ? kTaskDragFormat : kWaypointDragFormat);
  lv->setDragEnabled(true);
  lv->setDragDropMode(QAbstractItemView::DragDrop);
  lv->setDefaultDropAction(Qt::CopyAction);
  lv->setAcceptDrops(true);
  // taskList is captured so the check and the drop know which of this window's lists is the
  // target.
  lv->OnDragAccept = [this, taskList](const QObject* source, const QMimeData* data) {
    return AcceptsDrop(source, data, false, taskList);
  };
  lv->OnDrop = [this, taskList](const QObject* source, const QMimeData* data) {
    DropFrom(source, data, false, taskList);
  };
}

void TWpTaskWin::BuildPopup() {
  QMenu* view = ChildPopup->addMenu(tr("&View"));
  view->setObjectName(QStringLiteral("View1"));
  // Each item is tied to a page kind and view code; the map item skips SetPageKind because SetView
  // of the map sets the task kind itself, and it hides the timetable.
  const auto viewItem = [&](const QString& text, const char* name, uint8_t kind, uint8_t code) {
    QAction* a = view->addAction(text, this, [this, kind, code] {
      if (code == kMapView) {
        SetView(kMapView);
        if (FPlanSB) SetPlanVisible(false);
        return;
      }
      SetPageKind(kind);
      SetView(code);
    });
    a->setObjectName(QLatin1String(name));
  };
  viewItem(tr("Map"), "Map1", kTaskPageKind, kMapView);
  viewItem(tr("Task Details"), "TaskDetails1", kTaskPageKind, kListView);
  viewItem(tr("Waypoint Details"), "WaypointDetails1", kWpPageKind, kReportView);
  viewItem(tr("Waypoint List"), "WaypointList1", kWpPageKind, kListView);
  // The timetable is shown only with the map, so this item switches to the task page and map view
  // first.
  QAction* plan = view->addAction(tr("Timetable"), this, [this] {
    SetPageKind(kTaskPageKind);
    SetView(kMapView);
    SetPlanVisible(true);
  });
  plan->setObjectName(QStringLiteral("TaskPlan1"));
  QAction* add = ChildPopup->addAction(tr("Add Task"), this, [this] { AddTask(); });
  add->setObjectName(QStringLiteral("AddTask1"));
  QAction* copy = ChildPopup->addAction(tr("Copy Task"), this, [this] { CopyTask(); });
  copy->setObjectName(QStringLiteral("CopyTaskPopup"));
  QAction* properties = ChildPopup->addAction(tr("&Task Properties ..."), this, [this] { TaskProperties(); });
  properties->setObjectName(QStringLiteral("TaskProp"));
  QMenu* sort = ChildPopup->addMenu(tr("&Sort"));
  sort->setObjectName(QStringLiteral("SortPopupItem"));
  // The numbers are the sort kinds SortItems passes to ColumnOfKind, not menu positions.
  const std::pair<const char*, int> kinds[] = {{"by &Name", 0},     {"by &Latitude", 1}, {"by L&ongitude", 2},
                                               {"by &Elevation", 7}, {"by &Distance", 5}, {"by &Bearing", 8},
                                               {"by &Style", 6},     {"by &Code", 4},     {"by Countr&y", 3}};
  for (const auto& entry : kinds) {
    const int kind = entry.second;
    sort->addAction(tr(entry.first), this, [this, kind] { SortItems(kind); });
  }
}

void TWpTaskWin::ChildPopupPopup() {
  TMapForm::ChildPopupPopup();
  // Drive menus are rebuilt on each popup, so they list the removable drives present at that
  // moment.
  BuildDriveMenus();
  raise();
  // Sorting is offered only for the waypoint list or report of a file other than the competition
  // file.
  const bool wpPage = FPageKind == kWpPageKind && FViewCode != kMapView && !FIsCompetitionFile;
  for (QAction* a : ChildPopup->actions())
    if (a->menu() && a->menu()->objectName() == QLatin1String("SortPopupItem")) a->setVisible(wpPage);
}

// --- Pages and views

void TWpTaskWin::SetPageKind(uint8_t kind) {
  // Switching to the same kind does nothing; otherwise the page is set directly, as SetView
  // changes pages only when the view code changes.
  if (kind == FPageKind) return;
  FPageKind = kind;
  if (kind == kWpPageKind) {
    PageControl->setCurrentWidget(FPageWpList);
  } else if (kind == kTaskPageKind) {
    SetView(kMapView);
    PageControl->setCurrentWidget(PageRoute);
  }
  FPanel1->setVisible(FPageKind == kTaskPageKind);
}

void TWpTaskWin::SetView(uint8_t view) {
  // Out-of-range codes fall back to the map, and the map always belongs to the task page kind.
  if (view < kListView || view > kMapView) view = kMapView;
  if (view == kMapView) FPageKind = kTaskPageKind;
  // Page switching, the saved view style and the shared next page kind are updated only when the
  // view actually changes; the task panel visibility is set either way.
  if (view != FViewCode) {
    TMapForm::SetView(view);
    FSettings.WpTskViewStyle = view;
    NextPageKind() = FPageKind;
    if (FPageKind == kTaskPageKind) {
      if (view == kMapView) {
        PageControl->setCurrentWidget(PageRoute);
        // On the map, editing starts on FTask through the base's route editing.
        StartRouteEdit(FTask.get(), true, false);
      } else {
        ShowEditPage();
      }
    } else {
      // The report view is the waypoint list with its header and sort arrow shown.
      FFrmWpList->lv->header()->setVisible(view == kReportView);
      FFrmWpList->lv->SetShowSortArrow(view == kReportView);
      PageControl->setCurrentWidget(FPageWpList);
    }
  }
  FPanel1->setVisible(FPageKind == kTaskPageKind);
}

// The task editor's page edits FTask in place.
void TWpTaskWin::ShowEditPage() {
  // false is passed on; the editor then works on FTask itself.
  FRouteEditFrame->SetTask(FTask.get(), false);
  PageControl->setCurrentWidget(FPageEdit);
}

bool TWpTaskWin::TaskProperties() {
  // The list views show FTask; the map edits its copy.
  TTask* task = FViewCode == kMapView ? FEditTask.get() : FTask.get();
  if (!task || !FOnTaskOptions) return false;
  // -1 is passed as the second argument; a false answer leaves everything unchanged.
  if (!FOnTaskOptions(*task, -1)) return false;
  if (FViewCode == kMapView) RtePB->update();
  TaskChanged();
  // The editor page is reloaded to show the changed options.
  if (FViewCode != kMapView && FPageKind == kTaskPageKind) ShowEditPage();
  return true;
}

// --- Messages

bool TWpTaskWin::event(QEvent* e) {
  if (e->type() == SelectTaskEventType()) {
    UMSelectTask(static_cast<TWpSelectTaskEvent*>(e)->Index);
    return true;
  }
  if (e->type() == MainMessageType(UM_WAYPOINTSCHANGED)) {
    const intptr_t w = static_cast<TMainEvent*>(e)->WParam();
    // A waypoint posted earlier may be gone: only one of this file counts.
    TWp* wp = w == -1 || w == 0 ? nullptr : reinterpret_cast<TWp*>(w);
    // A pointer is passed on only if IndexOf finds it in this window's container; any other
    // becomes null.
    WmWpChange(wp && FWpContainer->IndexOf(wp) >= 0 ? wp : nullptr);
    return true;
  }
  return TMapForm::event(e);
}

void TWpTaskWin::UMSelectTask(int index) {
  // The saved view style is applied first; with no tasks nothing is selected.
  SetView(FSettings.WpTskViewStyle);
  if (FRteContainer->Count() == 0) return;
  SelectTaskItem(index);
}

void TWpTaskWin::SelectTaskItem(int index) {
  TVirtualListView* lv = FFrmRteList->lv;
  // Indices outside the list are ignored.
  if (index < 0 || index >= lv->ItemCount()) return;
  const int focused = lv->FocusedRow();
  // The focused row is deselected first so the new task replaces it rather than being added; the
  // new selection then triggers TaskSelected through the connected signal.
  if (focused >= 0)
    lv->selectionModel()->select(lv->model()->index(focused, 0),
                                 QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
  lv->selectionModel()->setCurrentIndex(lv->model()->index(index, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
  lv->scrollToItem(lv->topLevelItem(index));
}

void TWpTaskWin::PostSelectTask(uint32_t id) {
  // The first task with the id is chosen; if none has it, nothing is posted.
  for (int i = 0; i < FRteContainer->Count(); ++i)
    if (FRteContainer->GetRte(i)->Id == id) {
      QCoreApplication::postEvent(this, new TWpSelectTaskEvent(i));
      return;
    }
}

void TWpTaskWin::WmWpChange(TWp* wp) {
  // The task list and the editor's pick list are rebuilt first, as waypoint names or counts may
  // have changed.
  RefreshTaskList();
  FRouteEditFrame->FillPickList();
  if (const int index = SelectedTaskIndex(); index >= 0) {
    // The selected task is read again; editing goes on where it was (a
    // store of the edited task may itself have added the waypoints).
    FRteContainer->GetTask(index, FTask.get(), false);
    if (FEditTask) {
      ReassignEditTask(*FTask);
      // A drag point still held keeps the map in dragging mode after the edit copy is replaced.
      FDragging = FDragPoint >= 0;
      RtePB->update();
    } else if (FViewCode != kMapView && FPageKind == kTaskPageKind) {
      ShowEditPage();
    }
  } else {
    // With no selected task FTask is reset to an empty task.
    LoadCurrentTask();
  }
  if (TWp* home = FWpContainer->Home(); wp && home) {
    // The changed waypoint's distance and bearing are computed from the home; if it is the home
    // itself, every distance is recomputed and its name becomes the saved home name.
    GetDistanceBearingEx(home->Lat, home->Lon, wp->Lat, wp->Lon, wp->DistFromHome, wp->BearingFromHome);
    if (wp == home) {
      FWpContainer->UpdateDistances(true, home->Lon, home->Lat, 0);
      FSettings.WpHomeName = home->Name;
    }
  }
  FFrmWpList->Refresh();
  // The home is found again by name, as the container may have been rebuilt.
  if (TWp* home = FWpContainer->FindByName(FSettings.WpHomeName)) FWpContainer->SetHome(home);
  UpdateStatusText();
}

// --- The current task: the container's task, FTask and the edited copy are
// re-derived here and nowhere else.

std::vector<int> TWpTaskWin::SelectedTaskRows() const { return FFrmRteList->lv->SelectedRows(); }

std::vector<int> TWpTaskWin::SelectedWaypointRows() const { return FFrmWpList->lv->SelectedRows(); }

int TWpTaskWin::SelectedTaskIndex() const {
  const std::vector<int> rows = FFrmRteList->lv->SelectedRows();
  // The first row SelectedRows returns, or -1 when nothing is selected.
  return rows.empty() ? -1 : rows.front();
}

void TWpTaskWin::TaskSelected(int) {
  // FBusy is set while this window adds or deletes tasks, so selection changes made on the way do
  // not reload FTask.
  if (FBusy || !FTask) return;
  if (FViewCode == kMapView) RtePB->update();
  LoadCurrentTask();
  FFrmRteList->lv->viewport()->update();
}

void TWpTaskWin::LoadCurrentTask() {
  const int index = SelectedTaskIndex();
  if (index >= 0) {
    FRteContainer->GetTask(index, FTask.get(), false);
  } else {
    const TTask empty;
    // No selection leaves FTask empty, so the map and editor show no task.
    FTask->Assign(&empty, TTaskContext::Current());
  }
  // A newly loaded plan starts with no leg selected.
  if (FTask->Plan) {
    FTask->Plan->SetSelStart(-1);
    FTask->Plan->SetSelEnd(-1);
  }
  RestartEditing();
  // true is passed on to the base's RouteTask for the task just loaded.
  RouteTask(FTask.get(), true);
}

void TWpTaskWin::RestartEditing() {
  // Editing restarts on the map or the editor page, whichever the task page is showing; the
  // waypoint pages start neither.
  if (FViewCode == kMapView && FPageKind == kTaskPageKind)
    StartRouteEdit(FTask.get(), true, false);
  else if (FViewCode != kMapView && FPageKind == kTaskPageKind)
    ShowEditPage();
}

void TWpTaskWin::StoreCurrentTask() {
  const int index = SelectedTaskIndex();
  // Without a selected task there is nowhere to store.
  if (index < 0) return;
  FRteContainer->SetTask(index, FTask.get(), true);
  // The task is read back so FTask matches what the container holds, and the edit copy is rebuilt
  // from it.
  FRteContainer->GetTask(index, FTask.get(), false);
  if (FEditTask) ReassignEditTask(*FTask);
  FFrmRteList->lv->viewport()->update();
  if (FViewCode == kMapView) RtePB->update();
}

void TWpTaskWin::TaskChanged() {
  int index = SelectedTaskIndex();
  // The file's task never holds a point still being placed.
  if (FViewCode == kMapView && FEditTask) FlushPlan();
  const std::unique_ptr<TTask> settled = FViewCode == kMapView ? SettledEditTask() : nullptr;
  const bool editedOnMap = settled && settled->Count() > 0;
  // A new task is added when none is selected and either the list editor works on an empty file or
  // the map copy has points; FBusy stops TaskSelected from reloading FTask from the new empty task
  // before it is stored.
  if (index < 0 && FPageKind == kTaskPageKind &&
      ((FViewCode == kListView && FRteContainer->Count() == 0) || editedOnMap)) {
    // The first points of a file without a selected task make a task of their own.
    FBusy = true;
    AddTask();
    FBusy = false;
    index = SelectedTaskIndex();
  }
  if (index < 0) return;
  // On the map the settled copy replaces FTask; in the list views FTask was edited in place and is
  // stored as it is.
  if (settled) FTask->Assign(settled.get(), TTaskContext::Current());
  StoreCurrentTask();
  if (FViewCode == kListView && FPageKind == kTaskPageKind) FRouteEditFrame->RefreshGrid();
}

void TWpTaskWin::RefreshTaskList() { FFrmRteList->Refresh(); }

void TWpTaskWin::AddTask() {
  // The waypoint nearest to the last mouse position, with no distance limit, starts and ends the
  // new task; without one the home is used.
  int nearest = FWpContainer->UpdateDistances(false, FMouseLon, FMouseLat, 1e300);
  TWp* wp = FWpContainer->GetWp(nearest);
  if (!wp) wp = FWpContainer->Home();
  TVirtualListView* lv = FFrmRteList->lv;
  // The focused task is deselected so only the new task ends up selected.
  if (const int focused = lv->FocusedRow(); focused >= 0)
    lv->selectionModel()->select(lv->model()->index(focused, 0),
                                 QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
  // The new task has four points, and only the first and last are filled here.
  auto rte = std::make_unique<TRte>(FRteContainer, 4);
  rte->PutPts(0, wp);
  rte->PutPts(3, wp);
  const int index = FRteContainer->Add(std::move(rte));
  RefreshTaskList();
  if (index >= 0) SelectTaskItem(index);
}

void TWpTaskWin::CopyTask() {
  if (SelectedTaskIndex() < 0) return;
  // On the map the copy takes the settled edit copy, in the lists FTask; with no selected task
  // nothing is copied.
  const std::unique_ptr<TTask> settled = FViewCode == kMapView ? SettledEditTask() : nullptr;
  TTask copy;
  copy.Assign(settled ? settled.get() : FTask.get(), TTaskContext::Current());
  TVirtualListView* lv = FFrmRteList->lv;
  if (const int focused = lv->FocusedRow(); focused >= 0)
    lv->selectionModel()->select(lv->model()->index(focused, 0),
                                 QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
  const int index = FRteContainer->Add(std::make_unique<TRte>(FRteContainer, 4));
  // The new four-point task is then overwritten with the copy through SetTask.
  if (index >= 0) FRteContainer->SetTask(index, &copy, true);
  RefreshTaskList();
  if (index >= 0) {
    lv->clearSelection();
    SelectTaskItem(index);
  }
}

void TWpTaskWin::DeleteSelectedTasks() {
  std::vector<int> rows = FFrmRteList->lv->SelectedRows();
  if (rows.empty()) return;
  // One task is deleted without asking; several need a confirmation.
  if (rows.size() > 1 &&
      PromptAsk(TPromptKind::Confirmation, tr("Do you really want to delete") + QLatin1Char('\n') + tr("all selected tasks?"),
                pbYes | pbNo) != mrYes)
    return;
  // FBusy keeps the selection change below from loading a task while rows are removed.
  FBusy = true;
  FFrmRteList->lv->clearSelection();
  // Rows are deleted from the end of the list SelectedRows gave back to its front, so rows earlier
  // in that list keep their indices.
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) FRteContainer->Delete(*it);
  RefreshTaskList();
  FBusy = false;
  // Afterwards the first task is selected, or FTask is emptied when none is left.
  if (FRteContainer->Count() == 0)
    LoadCurrentTask();
  else
    SelectTaskItem(0);
}

// --- Waypoints

void TWpTaskWin::EditSelectedWaypoints() {
  // Waypoints of the competition file are not edited here; the focused row is edited, not every
  // selected one.
  if (FIsCompetitionFile) return;
  const int focused = FFrmWpList->lv->FocusedRow();
  if (focused < 0) return;
  FWpContainer->EditWp(focused);
  FFrmWpList->Refresh();
}

void TWpTaskWin::DeleteSelectedWaypoints() {
  if (FIsCompetitionFile || FFrmWpList->lv->SelectedCount() == 0) return;
  if (PromptAsk(TPromptKind::Confirmation,
                tr("Do you really want to delete") + QLatin1Char('\n') + tr("all selected waypoints?"),
                pbYes | pbNo) != mrYes)
    return;
  FFrmWpList->StoreSelection();
  // Yes and No ask again at the next used waypoint; Yes to all and No to all stop the asking and
  // keep their answer for the rest.
  int answer = mrYes;
  std::vector<bool> marked(static_cast<size_t>(FWpContainer->Count()), false);
  for (int i = 0; i < FWpContainer->Count(); ++i) {
    TWp* wp = FWpContainer->GetWp(i);
    if (!wp->Selected) continue;
    if (wp->TaskUseCount > 0 && (answer == mrYes || answer == mrNo))
      answer = PromptAsk(TPromptKind::Confirmation,
                         tr("Waypoint %1 is used in tasks.").arg(wp->Name) + QLatin1Char('\n') +
                             tr("Delete all associated tasks?"),
                         pbYes | pbNo | pbYesToAll | pbNoToAll);
    // Deleting the tasks that use a waypoint lets it be deleted; a waypoint still used by a task
    // after this is kept.
    if (wp->TaskUseCount > 0 && (answer == mrYes || answer == mrYesToAll)) FRteContainer->DeleteRoutesWithWp(wp);
    marked[static_cast<size_t>(i)] = wp->TaskUseCount == 0;
  }
  bool deleted = false;
  FBusy = true;
  // Waypoints go from the back so the marked indices stay valid; each deletion is announced before
  // the waypoint goes.
  for (int i = FWpContainer->Count() - 1; i >= 0; --i) {
    if (!marked[static_cast<size_t>(i)]) continue;
    NotifyWaypointDeleting(FWpContainer->GetWp(i));
    FWpContainer->Delete(i);
    deleted = true;
  }
  FBusy = false;
  // With nothing deleted, tasks may still have been deleted, so the task list and FTask are
  // refreshed.
  if (!deleted) {
    RefreshTaskList();
    LoadCurrentTask();
    return;
  }
  FFrmWpList->lv->clearSelection();
  FFrmWpList->lv->SetFocusedRow(-1);
  FWpContainer->UnselectAll();
  FFrmWpList->Refresh();
  WmWpChange(nullptr);
  // Other windows learn of the change through the main window.
  PostToMain(UM_WAYPOINTSCHANGED);
}

void TWpTaskWin::ZoomToHome() {
  const TWp* home = FWpContainer->Home();
  if (!home) return;
  // Distances are recomputed only when the home does not already sit at distance 0.
  if (home->DistFromHome != 0) FWpContainer->UpdateDistances(true, home->Lon, home->Lat, 0);
  FCenter.la = home->Lat;
  FCenter.lo = home->Lon;
  FFrmWpList->Refresh();
  // A Fit Task zoom would move the centre away from the home again, so it is replaced by 1x.
  SetZoom(FZoomText.compare(tr("Fit Task"), Qt::CaseInsensitive) == 0 ? QStringLiteral("1x") : FZoomText, true);
}

void TWpTaskWin::NamedZoom(const QString& text, bool& asDistance) {
  // Only the lowercase Fit Task text is handled; anything else is left to the base.
  if (text != tr("Fit Task").toLower()) return;
  const TTask* task = FEditTask ? FEditTask.get() : FTask.get();
  // Fewer than two points or a box without width or height gives no zoom.
  if (task->Count() < 2) return;
  double south = 0, north = 0, east = 0, west = 0;
  task->GetBounds(south, north, east, west);
  if (!(east - west > 0) || !(north - south > 0)) return;
  const QSize client = ClientSize();
  if (client.width() <= 0 || client.height() <= 0) return;
  FCenter.la = (north + south) / 2;
  FCenter.lo = (east + west) / 2;
  // m is the larger of the east-west span, shrunk by the cosine of the centre latitude, and the
  // north-south span scaled to the client's aspect, both with 10% margin; in a 400 x 200 client a
  // north-south span of 0.01 gives 400 x 0.01 x 1.1 / 200 = 0.022.
  const double c = std::cos(FCenter.la);
  const double m = std::max(std::abs(east - west) * c * 1.1,
                            client.width() * std::abs(north - south) * 1.1 / client.height());
  // The whole client width covers m, so Ky = -400 / m for a 400-pixel width; Kx takes the latitude
  // cosine back in for east-west.
  FView.Ky = -client.width() / m;
  FView.Kx = -FView.Ky * c;
  // Tells the caller the zoom was set here and not as a distance.
  asDistance = false;
}

void TWpTaskWin::SortItems(int kind) {
  // Negative kinds are ignored; the current sort direction is kept.
  if (kind < 0) return;
  FFrmWpList->lv->SetSortState(TFrameWpList::ColumnOfKind(kind), FFrmWpList->lv->SortDir());
  FFrmWpList->SortByColumn();
}

QString TWpTaskWin::SelectedWaypointsText() const {
  QString text;
  // One line per selected row: name, position, elevation, distance and bearing from home, style,
  // code and country, tab-separated and ended with CR LF.
  for (int row : FFrmWpList->lv->SelectedRows()) {
    const TWp* wp = FWpContainer->GetWp(row);
    if (!wp) continue;
    const QStringList fields{wp->Name,
                             LatToStr(wp->Lat),
                             LonToStr(wp->Lon),
                             FormatAltitude(QStringLiteral("%.0f"), false, false, static_cast<float>(wp->Elev)),
                             FormatDistance(QStringLiteral("%.1f"), false, static_cast<float>(wp->DistFromHome)),
                             QString::number(std::lround(wp->BearingFromHome * 180 / std::numbers::pi)) + QChar(0x00B0),
                             WpStyleName(wp->Style),
                             wp->Code,
                             wp->Country};
    text += fields.join(QLatin1Char('\t')) + QStringLiteral("\r\n");
  }
  return text;
}

bool TWpTaskWin::CopySelectedWaypoints() {
  const QString text = SelectedWaypointsText();
  // The same text as the last copy is not put on the clipboard again, and false is returned.
  if (text == FLastCopiedText) return false;
  QApplication::clipboard()->setText(text);
  FLastCopiedText = text;
  return true;
}

QString TWpTaskWin::StatusCountText() const {
  // On the map the container's Selected flags are counted, otherwise the list view's selected
  // rows.
  const int selected = FViewCode == kMapView ? FWpContainer->SelectedCount() : FFrmWpList->lv->SelectedCount();
  return QString::asprintf("Selected:%5d, Total:%5d", selected, FWpContainer->Count());
}

void TWpTaskWin::UpdateStatusText() {
  QStatusBar* status = MainWindow().StatusBar();
  if (!status) return;
  // The label is looked up by object name in the status bar and created only if missing, so
  // windows sharing the status bar share one label.
  if (!FStatusLabel) {
    FStatusLabel = status->findChild<QLabel*>(QStringLiteral("WpSelectionPanel"));
    if (!FStatusLabel) {
      FStatusLabel = new QLabel(status);
      FStatusLabel->setObjectName(QStringLiteral("WpSelectionPanel"));
      status->addPermanentWidget(FStatusLabel);
    }
  }
  FStatusLabel->setText(StatusCountText());
}

// --- Keys

bool TWpTaskWin::eventFilter(QObject* watched, QEvent* e) {
  // After the destructor has cleared the frames, events go straight to the base.
  if (!FFrmRteList || !FFrmWpList) return TMapForm::eventFilter(watched, e);
  const bool taskList = watched == FFrmRteList->lv, wpList = watched == FFrmWpList->lv, map = watched == RtePB;
  if ((taskList || wpList) && e->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(e);
    const bool ctrl = key->modifiers() & Qt::ControlModifier;
    // The list's own copy would put one cell on the clipboard.
    if (key->matches(QKeySequence::Copy) || (ctrl && key->key() == Qt::Key_Insert)) {
      CopySelectedWaypoints();
      return true;
    }
    // Insert without Ctrl adds a task and Delete deletes the selected tasks, only in the task
    // list; in the waypoint list they reach keyPressEvent.
    if (taskList && !ctrl && key->key() == Qt::Key_Insert) {
      AddTask();
      return true;
    }
    if (taskList && !ctrl && key->key() == Qt::Key_Delete) {
      DeleteSelectedTasks();
      return true;
    }
  }
  // Drops on the map accept waypoints and tasks alike; the drop itself is taken only when
  // AcceptsDrop agrees.
  if (map && (e->type() == QEvent::DragEnter || e->type() == QEvent::DragMove)) {
    auto* drag = static_cast<QDragMoveEvent*>(e);
    if (AcceptsDrop(drag->source(), drag->mimeData(), true, false)) {
      drag->acceptProposedAction();
      return true;
    }
  } else if (map && e->type() == QEvent::Drop) {
    auto* drop = static_cast<QDropEvent*>(e);
    if (AcceptsDrop(drop->source(), drop->mimeData(), true, false)) {
      drop->acceptProposedAction();
      DropFrom(drop->source(), drop->mimeData(), true, false);
      return true;
    }
  }
  return TMapForm::eventFilter(watched, e);
}

void TWpTaskWin::keyPressEvent(QKeyEvent* e) {
  const bool ctrl = e->modifiers() & Qt::ControlModifier;
  // Copy and Ctrl+Insert copy the selected waypoints, whichever page is shown.
  if (e->matches(QKeySequence::Copy) || (ctrl && e->key() == Qt::Key_Insert)) {
    CopySelectedWaypoints();
    return;
  }
  if (!ctrl) {
    switch (e->key()) {
      case Qt::Key_Return:
      case Qt::Key_Enter: EditSelectedWaypoints(); return;
      // Insert without Ctrl adds a waypoint at latitude, longitude and elevation 0.
      case Qt::Key_Insert: FWpContainer->InsertWpAt(0, 0, 0); return;
      case Qt::Key_Delete: DeleteSelectedWaypoints(); return;
      default: break;
    }
  }
  TMapForm::keyPressEvent(e);
}

// --- Drag and drop

TWpTaskWin* TWpTaskWin::DragSourceWindow(const QObject* source, bool& tasks) {
  // The source's parents are walked up to the first task window; the source must be its task list
  // or waypoint list, else null.
  const auto* lv = qobject_cast<const TVirtualListView*>(source);
  if (!lv) return nullptr;
  for (QObject* o = lv->parent(); o; o = o->parent())
    if (auto* w = qobject_cast<TWpTaskWin*>(o)) {
      if (!w->FFrmRteList || !w->FFrmWpList) return nullptr;
      // tasks is written only when such a window is found.
      tasks = w->FFrmRteList->lv == lv;
      return tasks || w->FFrmWpList->lv == lv ? w : nullptr;
    }
  return nullptr;
}

bool TWpTaskWin::AcceptsDrop(const QObject* source, const QMimeData* data, bool onMap, bool onTaskList) const {
  bool tasks = false;
  const TWpTaskWin* from = DragSourceWindow(source, tasks);
  if (!from || !data) return false;
  // The data must carry the format of the list it came from.
  if (!data->hasFormat(QLatin1String(tasks ? kTaskDragFormat : kWaypointDragFormat))) return false;
  if (onMap) return true;
  const TVirtualListView* target = onTaskList ? FFrmRteList->lv : FFrmWpList->lv;
  // A list accepts only its own kind from another list, never from itself; the map accepts both
  // kinds.
  return source != target && tasks == onTaskList;
}

bool TWpTaskWin::DropFrom(const QObject* source, const QMimeData* data, bool onMap, bool onTaskList) {
  if (!AcceptsDrop(source, data, onMap, onTaskList)) return false;
  bool tasks = false;
  TWpTaskWin* from = DragSourceWindow(source, tasks);
  bool any = false;
  if (tasks) {
    bool waypointsAdded = false;
    int last = -1;
    // Each selected task of the source is copied; AddCopy reports whether it had to add waypoints
    // to this file.
    for (int row : from->FFrmRteList->lv->SelectedRows()) {
      const TRte* rte = from->FRteContainer->GetRte(row);
      if (!rte) continue;
      bool added = false;
      const int index = FRteContainer->AddCopy(*rte, added);
      waypointsAdded = waypointsAdded || added;
      if (index < 0) continue;
      any = true;
      last = index;
      RefreshTaskList();
    }
    // Added waypoints need the full waypoint refresh; the last copied task ends up selected.
    if (waypointsAdded) WmWpChange(nullptr);
    if (last >= 0) {
      raise();
      FFrmRteList->lv->clearSelection();
      SelectTaskItem(last);
    }
  } else {
    for (int row : from->FFrmWpList->lv->SelectedRows()) {
      const TWp* wp = from->FWpContainer->GetWp(row);
      if (!wp) continue;
      // dmAsk is passed for every waypoint, so each duplicate is decided on its own.
      TDuplicateMode mode = dmAsk;
      bool added = false;
      TWp* result = FWpContainer->AddCopy(*wp, mode, added);
      if (!result) continue;
      any = true;
      raise();
      WmWpChange(result);
    }
  }
  return any;
}

// --- File

void TWpTaskWin::SetModified() {
  // The main and competition files are never marked; other files get one leading * at the first
  // change only.
  if (FIsMainFile || FIsCompetitionFile || FModified) return;
  setWindowTitle(QStringLiteral("*") + windowTitle());
  FModified = true;
  PostToMain(UM_UPDATEACTIONS);
}

bool TWpTaskWin::WriteFile() {
  // Everything is selected so the save writes the whole file; the user's selection comes back from
  // the lists afterwards, also after an error.
  FWpContainer->SelectAll();
  FRteContainer->SelectAll();
  bool ok = true;
  try {
    FWpContainer->SaveToFile(FFileName, GetWpFileType(FFileName), true, false);
  } catch (const EAppError& error) {
    PromptTell(TPromptKind::Error, error.Message());
    ok = false;
  }
  FWpContainer->UnselectAll();
  FRteContainer->UnselectAll();
  FFrmWpList->RestoreSelection();
  FFrmRteList->RestoreSelection();
  return ok;
}

namespace {
// "DAT Cambridge Waypoint File": the filter entry without its patterns.
QString WpFormatName(int code) { return WpFileFilterEntry(code).section(QStringLiteral(" ("), 0, 0); }
}  // namespace

bool TWpTaskWin::SaveFile() {
  // The main and competition files have no file name of their own: they save through SaveAs.
  if (FFileName.isEmpty()) return false;
  DropPlacement();
  // The top bit of the type is masked off before the code is used as a format.
  const int code = GetWpFileType(FFileName) & 0x7FFFFFFF;
  // Nothing of the window is dropped without asking.
  const TWpSaveLoss loss = FWpContainer->SaveLoss(code, true);
  if (loss.Any()) {
    const int answer = PromptAsk(
        TPromptKind::Warning,
        tr("Saving \"%1\" as %2 loses %3.\n\nYes: save it anyway.\nNo: save as a Volantis waypoint file "
           "(.qzp or .qzpx) instead.\nCancel: leave the file as it is.")
            .arg(QFileInfo(FFileName).fileName(), WpFormatName(code), loss.Text()),
        pbYes | pbNo | pbCancel);
    // No saves in the native format through the dialog instead; Cancel or closing the prompt
    // writes nothing.
    if (answer == mrNo) return SaveAsFormat(wfkQzp);
    if (answer != mrYes) return false;
  }
  const int task = SelectedTaskIndex();
  FBusy = true;
  const bool ok = WriteFile();
  FBusy = false;
  // Writing changes the selection, so the previously selected task is selected again.
  if (task >= 0 && SelectedTaskIndex() != task) SelectTaskItem(task);
  if (!ok) return false;
  // Only after a successful write are the lines the format left out forgotten and the * removed.
  FWpContainer->ForgetLeftOutLines(code);
  setWindowTitle(windowTitle().remove(QLatin1Char('*')));
  FModified = false;
  return true;
}

TWpTaskWin::TSaveDialog& TWpTaskWin::SaveDialog() {
  // A static function object handed out by reference, so a caller can replace the dialog; by
  // default it is the standard save dialog.
  static TSaveDialog dialog = [](QWidget* parent, const QString& title, const QString& filter, const QString& proposed,
                                 QString& selectedFilter) {
    return QFileDialog::getSaveFileName(parent, title, proposed, filter, &selectedFilter);
  };
  return dialog;
}

void TWpTaskWin::SaveAs() {
  // An unnamed file proposes the native format, otherwise the file's own format.
  SaveAsFormat(FFileName.isEmpty() ? wfkQzp : GetWpFileType(FFileName) & 0x7FFFFFFF);
}

bool TWpTaskWin::SaveAsFormat(int proposedCode) {
  DropPlacement();
  // What the save selects is the save's: the user's selection comes back afterwards.
  std::vector<bool> wpSelection, rteSelection;
  for (int i = 0; i < FWpContainer->Count(); ++i) wpSelection.push_back(FWpContainer->GetWp(i)->Selected);
  for (int i = 0; i < FRteContainer->Count(); ++i) rteSelection.push_back(FRteContainer->GetRte(i)->Selected());
  // With more than one row selected in a list, only the selection is saved; otherwise all of that
  // list's items are selected.
  if (FFrmRteList->lv->SelectedCount() > 1)
    FFrmRteList->StoreSelection();
  else
    FRteContainer->SelectAll();
  if (FFrmWpList->lv->SelectedCount() > 1)
    FFrmWpList->StoreSelection();
  else
    FWpContainer->SelectAll();
  FWpContainer->SelectUsed(true);
  // A code without a filter entry falls back to the native format.
  if (WpFileFilterEntry(proposedCode).isEmpty()) proposedCode = wfkQzp;
  QString selected = WpFileFilterEntry(proposedCode);
  const QString folder = WpFileOptions().Folder;
  const QString proposed = !FFileName.isEmpty() ? ChangeWpFileExt(FFileName, proposedCode)
                           : folder.isEmpty()   ? QString()
                                                : folder + QLatin1Char('/');
  const QString name = SaveDialog()(this, tr("Save Waypoints and Tasks"), WpFileSaveFilter(), proposed, selected);
  bool written = false;
  if (!name.isEmpty()) {
    // The format follows the chosen filter and name; none known gives the native format, and the
    // extension is changed to match.
    int code = WpFileSaveCode(selected, name);
    if (code == wfkNone) code = wfkQzp;
    const QString file = ChangeWpFileExt(name, code);
    bool go = true;
    if (!FIsMainFile) {
      // The loss check compares against the current file only when the chosen name is the file
      // itself.
      const TWpSaveLoss loss = FWpContainer->SaveLoss(code, file == FFileName);
      go = !loss.Any() ||
           PromptAsk(TPromptKind::Warning,
                     tr("Saving \"%1\" as %2 loses %3.\n\nSave it anyway?")
                         .arg(QFileInfo(file).fileName(), WpFormatName(code), loss.Text()),
                     pbYes | pbCancel) == mrYes;
    }
    if (go) {
      try {
        // The main file's save asks what to write when the format's limits are exceeded or the user wants it.
        FWpContainer->SaveToFile(name, code, true, true);
        // Success is judged by the file being there under its final name; only then does an
        // ordinary file take the new name.
        written = QFileInfo::exists(file);
        if (written && !FIsMainFile) {
          FFileName = file;
          setWindowTitle(QFileInfo(file).fileName());
          FModified = false;
          FWpContainer->ForgetLeftOutLines(code);
        }
      } catch (const EAppError& error) {
        PromptTell(TPromptKind::Error, error.Message());
      }
    }
  }
  // Selections are put back only if the counts are unchanged, so indices still match.
  if (static_cast<int>(wpSelection.size()) == FWpContainer->Count())
    for (int i = 0; i < FWpContainer->Count(); ++i) FWpContainer->GetWp(i)->Selected = wpSelection[static_cast<size_t>(i)];
  if (static_cast<int>(rteSelection.size()) == FRteContainer->Count())
    for (int i = 0; i < FRteContainer->Count(); ++i) FRteContainer->GetRte(i)->SetSelected(rteSelection[static_cast<size_t>(i)]);
  FFrmWpList->RestoreSelection();
  TMapForm::SaveAs();
  UpdateStatusText();
  RtePB->update();
  return written;
}

bool TWpTaskWin::QueryClose() {
  // The question is asked once per close; the main file and unchanged files close without it.
  if (FCloseAnswered || FIsMainFile || !FModified) return true;
  const QString name = QFileInfo(FFileName).completeBaseName();
  const int answer = PromptAsk(TPromptKind::Warning, tr("Do you want to save the changes to %1?").arg(name),
                               pbYes | pbNo | pbCancel);
  // A failed write keeps the window and its changes.
  if (answer == mrYes && !SaveFile()) return false;
  // Only Yes with a successful save or No let the window close.
  if (answer != mrYes && answer != mrNo) return false;
  FCloseAnswered = true;
  return true;
}

void TWpTaskWin::closeEvent(QCloseEvent* e) {
  if (!QueryClose()) {
    e->ignore();
    return;
  }
  e->accept();
  // Its items act on this window's task.
  if (FShareMenu) {
    FShareMenu->setEnabled(false);
    FShareMenu->menuAction()->setEnabled(false);
  }
  TMapForm::closeEvent(e);
}

// The status panel belongs to the main window, which the window has only once it is shown in it.
void TWpTaskWin::showEvent(QShowEvent* e) {
  TMapForm::showEvent(e);
  UpdateStatusText();
}

// --- Drawing

void TWpTaskWin::DoDraw(QPainter& canvas, const QRect& rect, uint8_t flag, int scale, const TRouteDrawRecord& layers,
                        const TMapTransformNumbers& view) {
  DrawMap(canvas, rect, scale, layers, view);
  // A non-zero flag adds the grid; the task is drawn over the map, then routed and its routing
  // drawn.
  if (flag != 0) DrawGrid(canvas, rect, layers, view);
  DrawTask(canvas, FTask.get(), rect, view, layers, false);
  RouteTask(FTask.get(), false);
  DrawRouting(canvas, view);
}

void TWpTaskWin::RtePbPaintAfter() {
  if (QPainter* canvas = RtePB->Canvas()) {
    // Task lines come first, then the selection rectangle, and the waypoint marks last, on top.
    DrawTaskLines(*canvas);
    if (FSelecting) DrawSelectionRect(*canvas);
    DrawWpMarks(*canvas);
  }
  TMapForm::RtePbPaintAfter();
  double n = 0, e = 0, s = 0, w = 0;
  // Weather tiles for the visible box are loaded when the same settings entry that shows the
  // weather panel is set and the view is valid.
  if (FSettings.DrawRouteV3[60] && ViewBox(n, e, s, w)) FWxPanel->AutoDownload(n, e, s, w);
}

void TWpTaskWin::DrawTaskLines(QPainter& canvas) {
  // Colours are collected anew each paint, one per task drawn; with fewer than two selected tasks
  // none are drawn.
  FTaskLineColors.clear();
  const std::vector<int> rows = FFrmRteList->lv->SelectedRows();
  if (rows.size() < 2) return;
  canvas.save();
  canvas.setRenderHint(QPainter::Antialiasing, true);
  // The stored width is clamped to at least 0 and one is added, so a stored 2 draws 3 pixels wide.
  const int width = std::max(RecordInt(FSettings.DrawRouteV3, kLegWidth), 0) + 1;
  for (size_t k = 0; k < rows.size(); ++k) {
    const TRte* rte = FRteContainer->GetRte(rows[k]);
    if (!rte) continue;
    // Hues are spread evenly over the tasks; three tasks get hues 0, 1/3 and 2/3.
    const QColor color = FromBgr(LightenColor(HueToColor(static_cast<double>(k) / rows.size()), 50));
    FTaskLineColors.push_back(color);
    QPolygonF line;
    // The first and last points are left out of each line.
    for (int i = 1; i < rte->Count() - 1; ++i)
      if (const TWp* wp = rte->GetPts(i)) line << QPointF(FView.X(wp->Lon), FView.Y(wp->Lat));
    canvas.setPen(QPen(color, width));
    canvas.drawPolyline(line);
  }
  canvas.restore();
}

int TWpTaskWin::SymbolHalfSize() const { return kMarkHalfSize; }

void TWpTaskWin::DrawWpMarks(QPainter& canvas) {
  const int d = SymbolHalfSize();
  // The area grows by the mark size, so marks of waypoints just outside the edge are still drawn.
  const QRect client = RtePB->rect().adjusted(-d, -d, d, d);
  canvas.save();
  canvas.setPen(QPen(QColor(192, 192, 192), 1));
  canvas.setBrush(QColor(192, 192, 192));
  // XOR drawing: a second mark at the same spot restores the map beneath.
  canvas.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
  for (int i = 0; i < FWpContainer->Count(); ++i) {
    const TWp* wp = FWpContainer->GetWp(i);
    if (!wp->Selected) continue;
    const QPoint p(static_cast<int>(std::lround(FView.X(wp->Lon))), static_cast<int>(std::lround(FView.Y(wp->Lat))));
    if (client.contains(p)) canvas.drawRect(QRect(p.x() - d, p.y() - d, 2 * d, 2 * d));
  }
  canvas.restore();
}

void TWpTaskWin::DrawSelectionRect(QPainter& canvas) {
  canvas.save();
  QPen pen(QColor(128, 128, 128), 1, Qt::DashLine);
  canvas.setPen(pen);
  canvas.setBrush(Qt::NoBrush);
  canvas.drawRect(QRectF(QPointF(FView.X(FSelWest), FView.Y(FSelNorth)), QPointF(FView.X(FSelEast), FView.Y(FSelSouth))));
  canvas.restore();
}

// --- Map selection

void TWpTaskWin::RtePbMouseDown(QMouseEvent* e) {
  TMapForm::RtePbMouseDown(e);
  // Only a Shift+left press starts the rectangle, and not while a rectangle or a drag is already
  // going on.
  if (!(e->buttons() & Qt::LeftButton) || !(e->modifiers() & Qt::ShiftModifier) || FSelecting || FDragging) return;
  FSelecting = true;
  FPressLon = FSelWest = FSelEast = FMouseLon;
  FPressLat = FSelNorth = FSelSouth = FMouseLat;
  FFrmWpList->StoreSelection();
  const int n = FWpContainer->Count();
  // A waypoint under the pointer has its selection toggled in the container and the list at once.
  if (const int hit = WaypointAt(FMouseLon, FMouseLat); hit >= 0) {
    TWp* wp = FWpContainer->GetWp(hit);
    wp->Selected = !wp->Selected;
    TVirtualListView* lv = FFrmWpList->lv;
    lv->selectionModel()->select(lv->model()->index(hit, 0), (wp->Selected ? QItemSelectionModel::Select
                                                                            : QItemSelectionModel::Deselect) |
                                                                  QItemSelectionModel::Rows);
    if (wp->Selected) lv->SetFocusedRow(hit);
    FMouseWp = -1;
  }
  // The snapshot is taken after the toggle, so leaving the rectangle restores the toggled state.
  FInside.assign(static_cast<size_t>(n), false);
  FWasSelected.resize(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) FWasSelected[static_cast<size_t>(i)] = FWpContainer->GetWp(i)->Selected;
  RtePB->update();
}

void TWpTaskWin::RtePbMouseMove(QMouseEvent* e) {
  TMapForm::RtePbMouseMove(e);
  if (FSelecting) {
    FSelWest = std::min(FPressLon, FMouseLon);
    FSelEast = std::max(FPressLon, FMouseLon);
    FSelSouth = std::min(FPressLat, FMouseLat);
    FSelNorth = std::max(FPressLat, FMouseLat);
    // The loop is bounded by the snapshot too, in case the container changed meanwhile.
    const int n = std::min(FWpContainer->Count(), static_cast<int>(FInside.size()));
    for (int i = 0; i < n; ++i) {
      TWp* wp = FWpContainer->GetWp(i);
      if (!VisibleStyle(FSettings, wp->Style)) continue;
      // Only waypoints strictly inside the box count; ones on its edge do not.
      const bool inside = wp->Lon > FSelWest && wp->Lon < FSelEast && wp->Lat > FSelSouth && wp->Lat < FSelNorth;
      auto&& was = FInside[static_cast<size_t>(i)];
      if (inside) {
        was = true;
        wp->Selected = true;
      } else if (was) {
        // Only what this rectangle selected goes again; earlier selections stay.
        was = false;
        wp->Selected = FWasSelected[static_cast<size_t>(i)];
      }
    }
    RtePB->update();
  }
  UpdateStatusText();
}

void TWpTaskWin::RtePbMouseUp(QMouseEvent* e) {
  TMapForm::RtePbMouseUp(e);
  if (!FSelecting) return;
  FSelecting = false;
  TVirtualListView* lv = FFrmWpList->lv;
  QItemSelection on, off;
  // Only rows whose selection changed during the drag are selected or deselected in the list, in
  // two batches.
  const int n = std::min(FWpContainer->Count(), static_cast<int>(FWasSelected.size()));
  for (int i = 0; i < n; ++i) {
    const bool now = FWpContainer->GetWp(i)->Selected;
    if (now == FWasSelected[static_cast<size_t>(i)]) continue;
    (now ? on : off).select(lv->model()->index(i, 0), lv->model()->index(i, 0));
  }
  lv->selectionModel()->select(on, QItemSelectionModel::Select | QItemSelectionModel::Rows);
  lv->selectionModel()->select(off, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
  FInside.clear();
  FWasSelected.clear();
  RtePB->update();
  UpdateStatusText();
}

// --- Weather panel and legend

void TWpTaskWin::CreateWeatherControls() {
  // The map is moved into a row with the weather panel and the hidden timetable box on its left
  // and the hidden legend on its right; only the map stretches.
  auto* routeLayout = static_cast<QVBoxLayout*>(PageRoute->layout());
  routeLayout->removeWidget(RtePB);
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  FWxPanel = new TWxPanel(FSettings, PageRoute);
  FWxPanel->setObjectName(QStringLiteral("WxPanel"));
  FPlanSB = new QScrollArea(PageRoute);
  FPlanSB->setObjectName(QStringLiteral("PlanSB"));
  FPlanSB->setFixedWidth(kPlanBoxWidth);
  FPlanSB->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  FPlanPB = new TPlanBox(this, FPlanSB);
  FPlanPB->resize(kPlanBoxWidth, 100);
  FPlanSB->setWidget(FPlanPB);
  FPlanSB->hide();
  FTMPFDLegend = new TPfdLegend(FSettings.WxConfig, PageRoute);
  FTMPFDLegend->setObjectName(QStringLiteral("TMPFDLegend"));
  FTMPFDLegend->hide();
  row->addWidget(FWxPanel);
  row->addWidget(FPlanSB);
  row->addWidget(RtePB, 1);
  row->addWidget(FTMPFDLegend);
  routeLayout->addLayout(row);

  FWxPanel->OnRefreshMaps = [this] { PostToMain(UM_REFRESHMAPS); };
  FWxPanel->OnPlanCalculate = [this] { PlanCalculate(); };
  FWxPanel->OnClearNightTiles = [] {
    if (WxServices().ClearNightTiles) WxServices().ClearNightTiles();
  };
  FWxPanel->OnLegendChanged = [this] {
    UpdateLegendVisibility();
    FTMPFDLegend->update();
  };
  FWxPanel->OnWindTick = [this] { WindTimerTick(); };
  FWxPanel->ViewBox = [this](double& n, double& e, double& s, double& w) { return ViewBox(n, e, s, w); };
  // The forecast of the flight distance starts at the planning hour.
  FSettings.WxConfig.SetPfdHour(FSettings.WxConfig.GetPlanHour());
  UpdateWeatherControls();
}

bool TWpTaskWin::ViewBox(double& north, double& east, double& south, double& west) const {
  if (!FView.Valid()) return false;
  const QRect r = RtePB->rect();
  // QRect's right and bottom are inclusive, so one is added to reach the outer edge.
  west = FView.Lon(r.left());
  east = FView.Lon(r.right() + 1);
  north = FView.Lat(r.top());
  south = FView.Lat(r.bottom() + 1);
  return true;
}

void TWpTaskWin::UpdateWeatherControls() {
  // The panel is shown only while the weather settings entry is set; the legend and the plans
  // follow.
  FWxPanel->setVisible(FSettings.DrawRouteV3[60] != 0);
  FWxPanel->UpdateWeatherControls();
  UpdateLegendVisibility();
  PlanCalculate();
}

void TWpTaskWin::TMTrackChange() { FWxPanel->TMTrackChange(); }

void TWpTaskWin::LanguageChanged() {
  if (FPageKind == kTaskPageKind && FRouteEditFrame) FRouteEditFrame->RefreshGrid();
}

void TWpTaskWin::UpdateLegendVisibility() {
  // The legend needs the user's switch, the panel's wish and a visible panel.
  FTMPFDLegend->setVisible(FLegendEnabled && FWxPanel->LegendWanted() && !FWxPanel->isHidden());
}

void TWpTaskWin::SetWeatherPanelVisible(bool visible) {
  FWxPanel->setVisible(visible);
  FTMPFDLegend->setVisible(visible && FLegendEnabled && FWxPanel->PfdPanelShown());
}

bool TWpTaskWin::GetWeatherPanelVisible() const { return !FWxPanel->isHidden(); }

void TWpTaskWin::SetLegendVisible(bool visible) {
  FLegendEnabled = visible;
  FTMPFDLegend->setVisible(visible && FWxPanel->LegendWanted());
}

bool TWpTaskWin::GetLegendVisible() const { return FLegendEnabled && !FTMPFDLegend->isHidden(); }

void TWpTaskWin::SetWindProgress(int, int, int percent) { FWxPanel->SetWindProgress(percent); }
void TWpTaskWin::SetDistanceProgress(int, int, int percent) { FWxPanel->SetDistanceProgress(percent); }

void TWpTaskWin::WindTimerTick() {
  // Repaints for the wind animation happen only with weather on and animation switched on.
  if (FSettings.DrawRouteV3[60] && FSettings.WxConfig.GetAnimateWind()) RtePB->update();
}

void TWpTaskWin::RedrawMap() {
  // The weather layer switch shows or hides the panel with it.
  const bool layers = FSettings.DrawRouteV3[60] != 0;
  // The panel is shown or hidden only when it differs from the weather switch, before the base
  // redraws.
  if (FWxPanel && layers != GetWeatherPanelVisible()) SetWeatherPanelVisible(layers);
  TMapForm::RedrawMap();
}

void TWpTaskWin::PlanCalculate() {
  // Plans of every task are recalculated before the task list is refreshed with them.
  FWpContainer->ForecastTasks(WxServices().Forecaster, true, false, false, TTaskContext::Current());
  RefreshTaskList();
  // FTask carries the selected task's new plan, the edited copy a copy of it.
  if (const int index = SelectedTaskIndex(); index >= 0) {
    FRteContainer->GetTask(index, FTask.get(), false);
    // The edit copy gets its own copy of FTask's plan.
    if (FEditTask) FEditTask->Plan = CopyWxPlanOwned(FTask->Plan.get());
  }
  if (GetPlanVisible()) FPlanPB->update();
  PostToMain(UM_REFRESHMAPS);
}

// --- Timetable

void TWpTaskWin::SetPlanVisible(bool visible) {
  FPlanSB->setVisible(visible);
  if (visible) FPlanPB->update();
}

bool TWpTaskWin::GetPlanVisible() const { return !FPlanSB->isHidden(); }

void TWpTaskWin::PaintPlan(QPoint pointer, bool click) {
  // Without a plan the picture and the scroll range stay as they were.
  if (!FTask->Plan) return;
  TTimetableHit hit;
  const int width = FPlanSB->viewport()->width();
  // A second pass runs only when the timetable came out taller than the bitmap; a 300-pixel
  // viewport with 500 pixels of rows paints at 300, then again at 500.
  for (int pass = 0; pass < 2; ++pass) {
    const QSize size(width, std::max(FPlanSB->viewport()->height(), FPlanRange));
    if (FPlanBitmap.size() != size) FPlanBitmap = QImage(size, QImage::Format_ARGB32_Premultiplied);
    QPainter canvas(&FPlanBitmap);
    canvas.setFont(font());
    int y = 0;
    PaintTimetable(canvas, *FTask, FPlanBitmap.rect(), hit, pointer, y, width, UnitSettings());
    const bool grew = y > FPlanBitmap.height();
    FPlanRange = y;
    if (!grew) break;
  }
  const QSize box(width, std::max(FPlanSB->viewport()->height(), FPlanRange));
  if (FPlanPB->size() != box) FPlanPB->resize(box);
  // hit holds the row and previous row under the pointer from the last pass.
  if (click) SelectPlanRow(hit.Row, hit.Prev);
}

void TWpTaskWin::SelectPlanRow(int m, int p) {
  // Rows outside the plan's points are ignored.
  if (m < 0 || !FTask->Plan || m >= FTask->Plan->GetPlanPointCount()) return;
  const TWxPlanPoint point = FTask->Plan->GetPlanPoint(m);
  // The shown hour follows; the plans stay those of the planning hour.
  const int hour = static_cast<int>(point.Hour);
  FSettings.WxConfig.SetHour(hour);
  FSettings.WxConfig.SetPfdHour(hour);
  FWxPanel->ShowHour(hour);
  // Row 0 fits the whole task and clears the leg selection; any other row selects the leg from p
  // to m in both task copies and zooms to it when LegZoomNumbers succeeds.
  if (m != 0) {
    FTask->Plan->SetSelStart(p);
    FTask->Plan->SetSelEnd(m);
    if (FEditTask && FEditTask->Plan) {
      FEditTask->Plan->SetSelStart(p);
      FEditTask->Plan->SetSelEnd(m);
    }
    if (p >= 0 && p < FTask->Plan->GetPlanPointCount()) {
      const TWxPlanPoint from = FTask->Plan->GetPlanPoint(p);
      TMapTransformNumbers view;
      if (LegZoomNumbers(from.SnapLatitude, from.SnapLongitude, point.SnapLatitude, point.SnapLongitude, ClientSize(),
                         view)) {
        SetNumbers(view);
        RedrawMap();
      }
    }
  } else {
    SetZoomText(tr("Fit Task"));
    FTask->Plan->SetSelStart(-1);
    FTask->Plan->SetSelEnd(-1);
    if (FEditTask && FEditTask->Plan) {
      FEditTask->Plan->SetSelStart(-1);
      FEditTask->Plan->SetSelEnd(-1);
    }
  }
  if (WxServices().ClearNightTiles) WxServices().ClearNightTiles();
}

// --- Task to a memory card

void TWpTaskWin::CreateTransferMenu() {
  FTransferMenu = new QMenu(tr("Task to SD card"), ChildPopup);
  FTransferMenu->setObjectName(QStringLiteral("TransferMenu"));
  ChildPopup->addMenu(FTransferMenu);
}

void TWpTaskWin::SetShareMenu(QMenu* menu) { FShareMenu = menu; }

void TWpTaskWin::BuildDriveMenus() {
  const std::vector<TDrive> drives = DriveProvider().RemovableDrives();
  for (QMenu* menu : {FTransferMenu, FShareMenu.data()}) {
    if (!menu) continue;
    menu->clear();
    for (const TDrive& drive : drives)
      menu->addAction(DriveCaption(drive), this, [this, root = drive.Root] { CopyTaskToDrive(*FTask, root); });
  }
  // Transfer is enabled with a task, on the task page or the map, and with at least one drive.
  const bool enabled = FTask && (FPageKind == kTaskPageKind || FViewCode == kMapView) && !drives.empty();
  FTransferMenu->setEnabled(enabled);
  FTransferMenu->menuAction()->setEnabled(enabled);
  if (FShareMenu) {
    FShareMenu->setEnabled(enabled);
    FShareMenu->menuAction()->setEnabled(enabled);
  }
}

// Forwards to the global function of the same name.
QString TWpTaskWin::CopyTaskToDrive(const TTask& task, const QString& root) { return ::CopyTaskToDrive(task, root); }

// --- Corner texts

void AddWpTaskOverlays(TOverlayContainer& overlays, const TSettingValues& settings,
                       std::function<TMapForm*()> activeMap) {
  constexpr int kWhite = 0xFFFFFF, kRed = 0x0000FF;  // 0x00BBGGRR
  // The settings are held by reference, so they must outlive the overlays; each callback reads the
  // active window's edit copy if there is one, otherwise its task, and writes nothing for a task
  // without points.
  const auto taskText = [&settings, activeMap](bool kind) {
    return [&settings, activeMap, kind](TOverlayText& out) {
      const auto* w = qobject_cast<const TWpTaskWin*>(activeMap ? activeMap() : nullptr);
      if (!w) return;
      const TTask* task = w->EditTask() ? w->EditTask() : &w->Task();
      if (task->Count() == 0) return;
      out.Text = kind ? TaskKindName(task->Shape) : task->GetDistanceText();
      out.Color = kWhite;
      // The outline is red only with weather on and a plan that is not possible; otherwise there
      // is no outline.
      out.Outline = settings.DrawRouteV3[60] && task->Plan && !task->Plan->GetPossible() ? kRed : 0;
    };
  };
  const QString font = QStringLiteral("Helvetica");
  overlays.AddOverlay(20, 20, 1, 27, font, taskText(false));
  overlays.AddOverlay(57, 20, 1, 17, font, taskText(true));
  // The forecast text is shown only with a weather manager and weather on.
  overlays.AddOverlay(20, 20, 2, 11, font, [&settings](TOverlayText& out) {
    const IWxManager* manager = WxServices().Manager;
    if (!manager || !settings.DrawRouteV3[60]) return;
    out.Text = manager->ForecastOverlayText();
    out.Color = kWhite;
  });
}

void TWpTaskWin::SortAndRefreshLists(TWpContainer* wps, TRteContainer* rtes) {
  // A container is sorted only when passed and its list has a sort column; both lists are
  // refreshed either way.
  if (wps && FFrmWpList->lv->SortColumn() >= 0)
    wps->SortBy(TFrameWpList::KindOfColumn(FFrmWpList->lv->SortColumn()), FFrmWpList->lv->SortDir());
  FFrmWpList->Refresh();
  if (rtes && FFrmRteList->lv->SortColumn() >= 0)
    rtes->SortBy(TFrameRteList::KindOfColumn(FFrmRteList->lv->SortColumn()), FFrmRteList->lv->SortDir());
  FFrmRteList->Refresh();
}
