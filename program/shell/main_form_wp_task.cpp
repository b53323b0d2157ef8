// The main window's waypoint and task commands: opening My Waypoints &
// Tasks (or the competition's), the window's views, editing waypoints and
// tasks, the home waypoint box, the import wizard and Assign Task.
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

#include "core/app_paths.h"
#include "core/app_error.h"
#include "core/date_utils.h"
#include "core/geo_rect.h"
#include "core/prompt.h"
#include "core/setting.h"
#include "flights/flight.h"
#include "flightviews/flight_win.h"
#include "mapviews/list_frames.h"
#include "mapviews/wp_small_dialogs.h"
#include "mapviews/wp_task_win.h"
#include "planning/declared_task.h"
#include "planning/route.h"
#include "planning/task.h"
#include "planning/wp_container.h"
#include "shell/main_form.h"
#include "shell/main_form_weather.h"

TWpTaskWin* TMainForm::ActiveWpTaskWindow() const {
  QMdiSubWindow* w = CurrentChild(FMdiArea);
  return w ? qobject_cast<TWpTaskWin*>(w->widget()) : nullptr;
}

TWpContainer* TMainForm::CommandWps() {
  if (IsContestOpen() && Contest.Wps) return Contest.Wps();
  if (TWpTaskWin* w = ActiveWpTaskWindow()) return w->WpContainer();
  return GlobalWps();
}

TRteContainer* TMainForm::CommandRtes() {
  if (IsContestOpen() && Contest.Rtes) return Contest.Rtes();
  if (TWpTaskWin* w = ActiveWpTaskWindow()) return w->RteContainer();
  GlobalWps();
  return FRtes.get();
}

bool TMainForm::IsContestOpen() const { return Contest.IsOpen && Contest.IsOpen(); }

TWpTaskWin* TMainForm::OpenMyWpTaskWindow(int pageKind, int view) {
  for (QMdiSubWindow* s : FMdiArea->subWindowList())
    if (auto* w = qobject_cast<TWpTaskWin*>(s->widget()); w && w->IsMainFile()) {
      if (FWpOriginBox && FWpOriginBox->count() != CommandWps()->Count()) FillWpOriginBox();
      if (pageKind) {
        w->SetPageKind(static_cast<uint8_t>(pageKind));
        w->SetView(static_cast<uint8_t>(view));
      }
      FMdiArea->setActiveSubWindow(s);
      return w;
    }
  // A new window starts with the wanted page and view.
  if (view) FSettings.WpTskViewStyle = static_cast<uint8_t>(view);
  ShowMainWpWindow();
  FWpWindowsExist = true;
  TWpTaskWin* w = nullptr;
  for (QMdiSubWindow* s : FMdiArea->subWindowList())
    if (auto* candidate = qobject_cast<TWpTaskWin*>(s->widget()); candidate && candidate->IsMainFile()) {
      w = candidate;
      FMdiArea->setActiveSubWindow(s);
    }
  if (w && pageKind) {
    w->SetPageKind(static_cast<uint8_t>(pageKind));
    w->SetView(static_cast<uint8_t>(view));
  }
  FillWpOriginBox();
  return w;
}

void TMainForm::FillWpOriginBox() {
  if (!FWpOriginBox) return;
  const QSignalBlocker block(FWpOriginBox);
  FWpOriginBox->clear();
  FWpOriginBox->setEditText(QString());
  try {
    TWpContainer* wps = CommandWps();
    if (!wps) return;
    // Listed by name; the container keeps its own order.
    const int kind = wps->SortKind();
    const int dir = TWpContainer::SortDirection();
    wps->SortBy(0, 1);
    for (int i = 0; i < wps->Count(); ++i) FWpOriginBox->addItem(wps->GetWp(i)->Name);
    if (wps->Home()) FWpOriginBox->setCurrentIndex(FWpOriginBox->findText(wps->Home()->Name, Qt::MatchExactly));
    wps->SortBy(kind, dir);
  } catch (const EAppError&) {
    // A broken list leaves the box empty.
  }
}

bool TMainForm::AcceptWpOrigin(const QString& name) {
  const int index = FWpOriginBox ? FWpOriginBox->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive) : -1;
  TWpContainer* wps = CommandWps();
  if (index < 0 || !wps) {
    // Refused: the box shows the home again.
    if (FWpOriginBox) FWpOriginBox->setEditText(wps && wps->Home() ? wps->Home()->Name : QString());
    return false;
  }
  TWp* wp = nullptr;
  for (int i = 0; i < wps->Count() && !wp; ++i)
    if (wps->GetWp(i)->Name == name) wp = wps->GetWp(i);
  if (!wp) return false;
  wps->SetHome(wp);
  if (FWpWindowsExist)
    if (TWpTaskWin* w = ActiveWpTaskWindow()) w->ZoomToHome();
  return true;
}

void TMainForm::RefreshWpTaskLists() {
  if (!FWpWindowsExist) return;
  TWpTaskWin* w = ActiveWpTaskWindow();
  if (!w) return;
  if (TWpContainer* wps = CommandWps(); wps && w->FrmWpList->lv->SortColumn() >= 0)
    wps->SortBy(TFrameWpList::KindOfColumn(w->FrmWpList->lv->SortColumn()), w->FrmWpList->lv->SortDir());
  w->FrmWpList->Refresh();
  if (TRteContainer* rtes = CommandRtes(); rtes && w->FrmRteList->lv->SortColumn() >= 0)
    rtes->SortBy(TFrameRteList::KindOfColumn(w->FrmRteList->lv->SortColumn()), w->FrmRteList->lv->SortDir());
  w->FrmRteList->Refresh();
}

int TMainForm::RunWaypointWizard() {
  TWpWizard wizard(FSettings, true, QLocale::system(), this);
  const int answer = ExecWpWizard ? ExecWpWizard(wizard) : wizard.exec();
  if (answer != QDialog::Accepted) return -1;
  TWpContainer* wps = CommandWps();
  if (!wps) return -1;
  double west = 0, east = 0, north = 0, south = 0;
  wizard.GetBounds(west, east, north, south);
  const int before = wps->Count();
  wps->FilterOnAdd = true;
  wps->CountryFilter = wizard.GetCountries();
  wps->StyleFilter = wizard.GetStyles();
  wps->FilterBox = LoLaRect(static_cast<float>(west), static_cast<float>(north), static_cast<float>(east),
                            static_cast<float>(south));
  try {
    // Without the airports file (it comes with the data packages) nothing can be imported.
    if (!wps->LoadFromFile(GetAirportsFilePath(), dmAsk))
      throw EAppError(QDir::toNativeSeparators(GetAirportsFilePath()) + QStringLiteral(" not found!"));
  } catch (const EAppError& error) {
    wps->FilterOnAdd = false;
    PromptTell(TPromptKind::Error, error.Message());
    return -1;
  }
  wps->FilterOnAdd = false;
  const int added = std::abs(wps->Count() - before);
  PromptTell(TPromptKind::Information, tr("Waypoint import completed.\r%1 points imported.").arg(added));
  RefreshWpTaskLists();
  if (TWpTaskWin* w = ActiveWpTaskWindow())
    w->RedrawMap();
  else
    OpenMyWpTaskWindow(0, 0);
  return added;
}

void TMainForm::AssignTaskCommand() {
  TRteContainer* rtes = CommandRtes();
  if (!rtes || rtes->Count() == 0) return;
  TFlightWin* fw = ActiveFlightWindow();
  TFlight* flight = fw ? fw->ActiveFlight() : nullptr;
  if (fw && flight) {
    const TLoLaRect box = flight->GetRangeBounds(0, flight->Count() - 1);
    rtes->RateOverlap(box);
    const uint8_t style = FSettings.RteSortStyle;
    const int dir = FSettings.RteSortDir;
    const int kind = rtes->SortKind();
    const int kindDir = TRteContainer::SortDirection();
    FSettings.RteSortStyle = 4;
    FSettings.RteSortDir = -1;
    rtes->SortBy(4, -1);
    int result = 0;
    int chosen = -1;
    {
      TCopyTskDialog dialog(rtes, FSettings, this);
      result = ExecAssignTask ? ExecAssignTask(dialog) : dialog.exec();
      chosen = dialog.FrmRteList->lv->FocusedRow();
    }
    if ((result == mrYes || result == mrYesToAll) && chosen >= 0 && chosen < rtes->Count()) {
      const auto assign = [&](TFlight* f) {
        auto* declared = f ? dynamic_cast<TDeclaredTask*>(&f->DeclaredTask()) : nullptr;
        if (!declared) return;
        rtes->GetTask(chosen, &declared->Task(), false, declared->Context().Task);
        if (result == mrYesToAll) declared->Task().DeclDate = NowSerial();
        declared->Task().EvaluateFlight(f, true, declared->Context());
      };
      if (result == mrYesToAll)
        for (TFlight* f : fw->State().Flights) assign(f);
      else
        assign(flight);
      PostMainMessage(this, UM_REFRESHMAPS);
    }
    // The list is sorted as before, whatever the dialog did.
    FSettings.RteSortStyle = style;
    FSettings.RteSortDir = dir;
    rtes->SortBy(kind, kindDir);
    Usage(QStringLiteral("edit"), QStringLiteral("assign_task"));
    return;
  }
  if (ActiveChildKind() == TChildKind::Contest && Contest.AssignDayTask) {
    TCopyTskDialog dialog(rtes, FSettings, this);
    dialog.CheckCopyToAll->setChecked(false);
    dialog.CheckCopyToAll->hide();
    const int result = ExecAssignTask ? ExecAssignTask(dialog) : dialog.exec();
    const int chosen = dialog.FrmRteList->lv->FocusedRow();
    if (result != QDialog::Rejected && chosen >= 0) Contest.AssignDayTask(*rtes, chosen);
  }
}

void TMainForm::AddWpTaskCommands() {
  QMenu* wpMenu = new QMenu(tr("&Waypoints"), this);
  wpMenu->setObjectName(QStringLiteral("WaypointsMenu"));
  QMenu* taskMenu = new QMenu(tr("Tas&ks"), this);
  taskMenu->setObjectName(QStringLiteral("TasksMenu"));
  QAction* tools = nullptr;
  for (QAction* m : menuBar()->actions())
    if (m->menu() && m->menu()->title() == tr("&Tools")) tools = m;
  menuBar()->insertMenu(tools, wpMenu);
  menuBar()->insertMenu(tools, taskMenu);
  QToolBar* wpBar = FToolbars[tbWaypoint];
  QToolBar* taskBar = FToolbars[tbTask];

  // Opening the windows.
  QAction* my = NewAction(wpMenu, QStringLiteral("ActionEditWpRte"), tr("My Waypoints && Tasks ..."));
  connect(my, &QAction::triggered, this, [this] {
    OpenMyWpTaskWindow(0, 0);
    Usage(QStringLiteral("edit"), QStringLiteral("my_waypoints_and_tasks_menu"));
  });
  QAction* com = NewAction(wpMenu, QStringLiteral("ActionEditComWpRte"), tr("Competition Waypoints && Tasks ..."),
                           QKeySequence(Qt::CTRL | Qt::Key_T));
  connect(com, &QAction::triggered, this, [this] {
    if (IsContestOpen() && Contest.OpenWpTaskWindow)
      Contest.OpenWpTaskWindow(0, 0);
    else
      OpenMyWpTaskWindow(0, 0);
  });
  const auto opener = [&](const char* name, const QString& text, bool competition, int kind, int view) {
    QAction* a = NewAction(wpMenu, QString::fromLatin1(name), text);
    connect(a, &QAction::triggered, this, [this, competition, kind, view] {
      if (competition && IsContestOpen() && Contest.OpenWpTaskWindow)
        Contest.OpenWpTaskWindow(kind, view);
      else
        OpenMyWpTaskWindow(kind, view);
    });
    return a;
  };
  QAction* tbWp = opener("ActionTbWaypoint", tr("Waypoints ..."), false, 1, 3);
  QAction* tbTask = opener("ActionTbTask", tr("Tasks ..."), false, 2, 4);
  QAction* tbComWp = opener("ActionTbComWaypoint", tr("Competition Waypoints ..."), true, 1, 3);
  QAction* tbComTask = opener("ActionTbComTask", tr("Competition Tasks ..."), true, 2, 4);
  wpMenu->addSeparator();

  // Waypoint editing.
  QAction* wpEdit = NewAction(wpMenu, QStringLiteral("ActionWpModify"), tr("&Edit Waypoint ..."));
  connect(wpEdit, &QAction::triggered, this, [this] {
    if (TWpTaskWin* w = ActiveWpTaskWindow()) w->EditSelectedWaypoints();
  });
  QAction* wpAdd = NewAction(wpMenu, QStringLiteral("ActionWpInsert"), tr("&Add Waypoint ..."));
  connect(wpAdd, &QAction::triggered, this, [this] {
    if (!FWpWindowsExist) return;
    if (TWpContainer* wps = CommandWps()) wps->InsertWpAt(0, 0, -1);
  });
  QAction* wpDel = NewAction(wpMenu, QStringLiteral("ActionWpDelete"), tr("&Remove Waypoint"));
  connect(wpDel, &QAction::triggered, this, [this] {
    if (TWpTaskWin* w = ActiveWpTaskWindow()) w->DeleteSelectedWaypoints();
  });
  QAction* home = NewAction(wpMenu, QStringLiteral("ActionWpHome"), tr("&Home waypoint"));
  connect(home, &QAction::triggered, this, [this] {
    TWpContainer* wps = CommandWps();
    if (!wps) return;
    TWpHomeDialog dialog(*wps, FSettings, [this] { return ActiveMapWindow(); }, this);
    dialog.OnHomeChanged = [this](TWp*) { FillWpOriginBox(); };
    dialog.exec();
  });
  wpMenu->addSeparator();
  QAction* wizard = NewAction(wpMenu, QStringLiteral("ActionWpImport"), tr("Waypoint Wizard ..."));
  connect(wizard, &QAction::triggered, this, [this] { RunWaypointWizard(); });
  QAction* toMine = NewAction(wpMenu, QStringLiteral("ActionWpImportToContainer"), tr("Add to My Waypoints && Tasks"));
  connect(toMine, &QAction::triggered, this, [this] {
    TWpTaskWin* w = ActiveWpTaskWindow();
    if (!w || w->IsMainFile()) return;
    TWpContainer* mine = GlobalWps();
    TWpContainer* from = CommandWps();
    if (!from || from == mine) return;
    const int before = mine->Count();
    mine->CopyFrom(*from, true);
    const int added = mine->Count() - before;
    if (added > 0) PromptTell(TPromptKind::Information, tr("Waypoint import completed.\r%1 points imported.").arg(added));
  });

  FWpOriginBox = new QComboBox(wpBar);
  FWpOriginBox->setObjectName(QStringLiteral("WpOriginBox"));
  FWpOriginBox->setEditable(true);
  FWpOriginBox->setInsertPolicy(QComboBox::NoInsert);
  FWpOriginBox->setMinimumWidth(160);
  FWpOriginBox->setToolTip(tr("Home waypoint"));
  connect(FWpOriginBox, &QComboBox::activated, this,
          [this](int index) { AcceptWpOrigin(FWpOriginBox->itemText(index)); });
  connect(FWpOriginBox->lineEdit(), &QLineEdit::returnPressed, this,
          [this] { AcceptWpOrigin(FWpOriginBox->currentText()); });
  for (QAction* a : {my, tbWp}) wpBar->addAction(a);
  wpBar->addSeparator();
  for (QAction* a : {wpEdit, wpAdd, wpDel, home}) wpBar->addAction(a);
  wpBar->addWidget(FWpOriginBox);
  wpBar->addAction(wizard);

  // Task editing.
  const auto taskAction = [&](const char* name, const QString& text, auto run, const QKeySequence& key = {}) {
    QAction* a = NewAction(taskMenu, QString::fromLatin1(name), text, key);
    connect(a, &QAction::triggered, this, run);
    return a;
  };
  const auto onTaskPage = [this](auto op, const char* usage) {
    return [this, op, usage] {
      TWpTaskWin* w = ActiveWpTaskWindow();
      if (!w) return;
      if (w->PageKind() != 2) {
        w->SetPageKind(2);
        w->SetView(2);
      }
      op(*w);
      Usage(QStringLiteral("edit"), QString::fromLatin1(usage));
    };
  };
  QAction* tskAdd = taskAction("ActionTskInsert", tr("&Add Task"), onTaskPage([](TWpTaskWin& w) { w.AddTask(); }, "add_task"));
  QAction* tskDel = taskAction("ActionTskDelete", tr("&Remove Task"),
                               onTaskPage([](TWpTaskWin& w) { w.DeleteSelectedTasks(); }, "remove_task"));
  QAction* tskCopy =
      taskAction("ActionTskCopy", tr("&Copy Task"), onTaskPage([](TWpTaskWin& w) { w.CopyTask(); }, "copy_task"));
  QAction* tskProp = taskAction("ActionTskProp", tr("&Task Properties ..."), [this] {
    if (TWpTaskWin* w = ActiveWpTaskWindow()) {
      if (w->TaskProperties()) w->TaskChanged();
      Usage(QStringLiteral("edit"), QStringLiteral("task_properties"));
    }
  });
  taskMenu->addSeparator();
  QAction* teIns = taskAction("ActionTeIns", tr("&Insert Waypoint to Task"), [this] {
    if (TMapForm* map = ActiveMapWindow(); map && map->RouteEditing()) map->SetInsertPointMode(!map->InsertPointMode());
  });
  QAction* teDel = taskAction("ActionTeDel", tr("&Delete Waypoint from Task"), [this] {
    if (TMapForm* map = ActiveMapWindow(); map && map->RouteEditing()) map->SetDeletePointMode(!map->DeletePointMode());
  });
  QAction* fai = taskAction(
      "ActionTskShowFai", tr("Show &FAI area"),
      [this] {
        FSettings.FaiAreaVisible = !FSettings.FaiAreaVisible;
        if (TMapForm* map = ActiveMapWindow()) map->RedrawMap();
        Usage(QStringLiteral("view"), QStringLiteral("show_hide_fai_area"));
      },
      QKeySequence(Qt::CTRL | Qt::Key_E));
  fai->setCheckable(true);
  fai->setChecked(FSettings.FaiAreaVisible);
  QAction* rotate = taskAction(
      "ActionTskRotateFai", tr("&Rotate FAI area"),
      [this] {
        TMapForm* map = ActiveMapWindow();
        if (!map || !map->RouteEditing()) return;
        FSettings.FaiAreaRot = ++map->FFaiAreaRotation;
        map->RedrawMap();
        Usage(QStringLiteral("view"), QStringLiteral("rotate_fai_area"));
      },
      QKeySequence(Qt::CTRL | Qt::Key_R));
  QAction* closeEditor = taskAction("ActionTeClose", tr("Close Task Editor"), [this] {
    if (TMapForm* map = ActiveMapWindow()) map->EndRouteEdit();
  });
  taskMenu->addSeparator();
  QAction* assign = taskAction("ActionEditTaskAssign", tr("Assig&n Task ..."), [this] { AssignTaskCommand(); });
  AddShareTaskMenu(*taskMenu, [this] { return ActiveWpTaskWindow(); });

  // Views of the active waypoints window (View menu, after the flight pages).
  QMenu* viewMenu = nullptr;
  for (QAction* m : menuBar()->actions())
    if (m->menu() && m->menu()->title() == tr("&View")) viewMenu = m->menu();
  struct TViewDef {
    const char* Name;
    const char* Caption;
    int Kind, View;
    const char* Usage;
  };
  const TViewDef views[] = {{"ActionViewMap", "Ma&p", 0, 4, "planner_view_map"},
                            {"ActionViewTaskDetails", "Task Details", 2, 2, "planner_view_task_details"},
                            {"ActionViewWaypointDetails", "Waypoint Details", 1, 3, "planner_view_waypoint_details"},
                            {"ActionViewWaypointList", "&Waypoint List", 1, 2, "planner_view_waypoint_list"}};
  QAction* before = viewMenu ? viewMenu->actions().value(0) : nullptr;
  for (const TViewDef& v : views) {
    QAction* a = NewAction(nullptr, QString::fromLatin1(v.Name), tr(v.Caption));
    a->setCheckable(true);
    if (viewMenu) viewMenu->insertAction(before, a);
    connect(a, &QAction::triggered, this, [this, v] {
      TMapForm* map = ActiveMapWindow();
      if (!map) return;
      if (auto* w = qobject_cast<TWpTaskWin*>(map); w && v.Kind) w->SetPageKind(static_cast<uint8_t>(v.Kind));
      map->SetView(static_cast<uint8_t>(v.View));
      Usage(QStringLiteral("view"), QString::fromLatin1(v.Usage));
      UpdateWpTaskActions();
    });
  }
  for (QAction* a : {tbTask, tskAdd, tskDel, tskCopy, tskProp}) taskBar->addAction(a);
  taskBar->addSeparator();
  for (QAction* a : {teIns, teDel, fai, rotate, closeEditor}) FToolbars[tbTaskEdit]->addAction(a);
  taskBar->addAction(assign);
  (void)com;
  (void)tbComWp;
  (void)tbComTask;
  (void)toMine;

  connect(FMdiArea, &QMdiArea::subWindowActivated, this, [this] { UpdateWpTaskActions(); });
  for (QMenu* m : {wpMenu, taskMenu}) connect(m, &QMenu::aboutToShow, this, [this] { UpdateWpTaskActions(); });
  connect(wpMenu, &QMenu::aboutToShow, this, [this] {
    EditMenuClick();
    EditMenuPopup();
  });
  UpdateWpTaskActions();
}

void TMainForm::UpdateWpTaskActions() {
  TWpTaskWin* w = ActiveWpTaskWindow();
  TMapForm* map = ActiveMapWindow();
  const bool contest = IsContestOpen();
  const bool editing = map && map->RouteEditing();
  const auto set = [this](const char* name, bool visible, bool enabled) {
    if (QAction* a = Action(QString::fromLatin1(name))) {
      a->setVisible(visible);
      a->setEnabled(enabled);
    }
  };
  for (const char* name : {"ActionEditComWpRte", "ActionTbComWaypoint", "ActionTbComTask"}) set(name, contest, true);
  for (const char* name : {"ActionEditWpRte", "ActionTbWaypoint", "ActionTbTask"}) set(name, !contest, true);
  // Ctrl+T opens the competition's window when one is open, else My Waypoints & Tasks.
  const QKeySequence ctrlT(Qt::CTRL | Qt::Key_T);
  if (QAction* a = Action(QStringLiteral("ActionEditComWpRte"))) a->setShortcut(contest ? ctrlT : QKeySequence());
  if (QAction* a = Action(QStringLiteral("ActionEditWpRte"))) a->setShortcut(contest ? QKeySequence() : ctrlT);
  const bool listKind = w && w->PageKind() == 1;
  for (const char* name : {"ActionWpModify", "ActionWpDelete", "ActionWpInsert", "ActionWpHome"})
    set(name, w && !contest, w && !contest && listKind);
  set("ActionWpImportToContainer", w && !w->IsMainFile(), w && !w->IsMainFile() && listKind);
  for (const char* name : {"ActionTskInsert", "ActionTskDelete", "ActionTskCopy"}) set(name, w != nullptr, w != nullptr);
  set("ActionTskProp", w || editing, w || editing);
  const bool taskPage = w && w->PageKind() == 2;
  set("ActionTeIns", true, editing);
  set("ActionTeDel", true, editing);
  set("ActionTskShowFai", true, editing || (taskPage && w->View() == kMapView));
  set("ActionTskRotateFai", true, editing);
  set("ActionTeClose", true, editing);
  if (QAction* fai = Action(QStringLiteral("ActionTskShowFai"))) fai->setChecked(FSettings.FaiAreaVisible);
  for (const char* name : {"ActionViewMap", "ActionViewTaskDetails", "ActionViewWaypointDetails", "ActionViewWaypointList"})
    set(name, w != nullptr, w != nullptr);
  if (w) {
    const uint8_t v = w->View();
    const std::pair<const char*, bool> checks[] = {{"ActionViewMap", v == 4},
                                                   {"ActionViewTaskDetails", v == 2 && w->PageKind() == 2},
                                                   {"ActionViewWaypointDetails", v == 3 && w->PageKind() == 1},
                                                   {"ActionViewWaypointList", v == 2 && w->PageKind() == 1}};
    for (const auto& [name, on] : checks)
      if (QAction* a = Action(QString::fromLatin1(name))) a->setChecked(on);
  }
  AssignViewShortcuts();
  // Assign Task: flights with tasks, or a competition day with tasks.
  TFlightWin* fw = ActiveFlightWindow();
  TRteContainer* rtes = CommandRtes();
  const bool tasks = rtes && rtes->Count() > 0;
  const bool forFlight = fw && fw->ActiveFlight() && tasks;
  const bool forDay = ActiveChildKind() == TChildKind::Contest && Contest.HasCurrentDay && Contest.HasCurrentDay() && tasks;
  set("ActionEditTaskAssign", !w && !editing, forFlight || forDay);
}
