/*
 * Builds the waypoint and task commands of the main window and keeps them in step with whichever
 * MDI child is active. Menus, toolbar actions and the editable home-waypoint box call back into
 * this module, which acts on the active waypoints-and-tasks window, the active map window or the
 * competition module's hooks. CommandWps and CommandRtes choose the containers every command works
 * on: the competition's first, then the active window's, then the program's own.
 * UpdateWpTaskActions sets visibility, enablement, check marks and the Ctrl+T shortcut; it runs
 * when a child is activated and when the Waypoints or Tasks menu opens. Several commands change a
 * setting or a sort order for the length of a dialog or call and then put it back.
 */
#include "shell/wp_task_commands.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSaveFile>
#include <QStatusBar>
#include <QToolBar>

#include "core/app_error.h"
#include "core/app_paths.h"
#include "core/date_utils.h"
#include "core/geo_rect.h"
#include "core/prompt.h"
#include "core/setting.h"
#include "flights/flight.h"
#include "flightviews/flight_win.h"
#include "mapviews/list_frames.h"
#include "mapviews/point_edit_dlg.h"
#include "mapviews/save_wp_rte_dialog.h"
#include "mapviews/wp_small_dialogs.h"
#include "mapviews/wp_task_dialog.h"
#include "mapviews/wp_task_win.h"
#include "planning/declared_task.h"
#include "planning/route.h"
#include "planning/task.h"
#include "planning/wp_container.h"
#include "shell/command_modules.h"
#include "shell/main_form.h"
#include "shell/main_form_weather.h"
#include "shell/task_info_box.h"

TWpTaskCommands::TWpTaskCommands(TMainForm& main) : TCommandModule(main) {}

TWpTaskCommands::~TWpTaskCommands() = default;

// The New submenu goes before the File menu's first action; on an empty File menu value(0) gives
// null and Qt appends it instead.
void TWpTaskCommands::AddNewMenu(QMenu* file) {
  QMenu* newMenu = new QMenu(tr("&New"), file);
  newMenu->setObjectName(QStringLiteral("NewMenu"));
  file->insertMenu(file->actions().value(0), newMenu);
  QAction* newWpTsk = NewAction(newMenu, QStringLiteral("NewWpTskFile"), tr("&Waypoint and Task File ..."));
  connect(newWpTsk, &QAction::triggered, this, &TWpTaskCommands::NewWpTskFileCommand);
}

// The module owns both services through unique_ptr, so the pointers handed to the setters stay
// valid only while this module lives.
void TWpTaskCommands::InstallServices() {
  // The containers open the editor for their edit and insert commands.
  FWpEditor = std::make_unique<TWpEditorService>(FSettings, Window());
  SetCurrentWpEditor(FWpEditor.get());
  // The waypoint writers ask it what a save of the main file writes.
  FSaveWpRte = std::make_unique<TSaveWpRteService>(Window());
  SetSaveWpRteDialog(FSaveWpRte.get());
}

// Null when no child is current or the current child is not a waypoints-and-tasks window.
TWpTaskWin* TWpTaskCommands::ActiveWpTaskWindow() const {
  QMdiSubWindow* w = CurrentChild();
  return w ? qobject_cast<TWpTaskWin*>(w->widget()) : nullptr;
}

// The competition hook wins even when a waypoints window is active, but only while a competition
// is open and the hook is set.
TWpContainer* TWpTaskCommands::CommandWps() {
  if (Modules().Contest->IsOpen() && Modules().Contest->Hooks.Wps) return Modules().Contest->Hooks.Wps();
  if (TWpTaskWin* w = ActiveWpTaskWindow()) return w->WpContainer();
  return Main.GlobalWps();
}

TRteContainer* TWpTaskCommands::CommandRtes() {
  if (Modules().Contest->IsOpen() && Modules().Contest->Hooks.Rtes) return Modules().Contest->Hooks.Rtes();
  if (TWpTaskWin* w = ActiveWpTaskWindow()) return w->RteContainer();
  Main.GlobalWps();
  return Main.Routes();
}

// An existing main-file window is reused; page kind and view change only when pageKind is nonzero.
// Example: the Tasks toolbar action passes (2, 4), so an open window switches to page kind 2 and
// view 4. With no window yet, view 4 is written to WpTskViewStyle before the window is created,
// and the setting keeps that value afterwards.
TWpTaskWin* TWpTaskCommands::OpenMyWpTaskWindow(int pageKind, int view) {
  for (QMdiSubWindow* s : FMdiArea->subWindowList())
    if (auto* w = qobject_cast<TWpTaskWin*>(s->widget()); w && w->IsMainFile()) {
      // The box is refilled only when its item count no longer matches the container's count.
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
  // Set here and never cleared in this module; it gates Add Waypoint, the zoom in AcceptWpOrigin
  // and RefreshWpTaskLists.
  FWpWindowsExist = true;
  TWpTaskWin* w = nullptr;
  // ShowMainWpWindow returns nothing, so the new window is found by searching again; without a
  // break, the last main-file window in the list is the one used.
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

void TWpTaskCommands::FillWpOriginBox() {
  if (!FWpOriginBox) return;
  // Keeps the box's change signals quiet while it is cleared and rebuilt item by item.
  const QSignalBlocker block(FWpOriginBox);
  FWpOriginBox->clear();
  FWpOriginBox->setEditText(QString());
  try {
    TWpContainer* wps = CommandWps();
    if (!wps) return;
    // Listed by name; the container keeps its own order.
    const int kind = wps->SortKind();
    const int dir = TWpContainer::SortDirection();
    // The container's sort kind and static direction were saved just above and are restored after
    // the fill. Sorting by (0, 1) only orders the box's items.
    wps->SortBy(0, 1);
    for (int i = 0; i < wps->Count(); ++i) FWpOriginBox->addItem(wps->GetWp(i)->Name);
    // When the home's name is not among the items, findText gives -1 and the box shows no
    // selection.
    if (wps->Home()) FWpOriginBox->setCurrentIndex(FWpOriginBox->findText(wps->Home()->Name, Qt::MatchExactly));
    wps->SortBy(kind, dir);
  } catch (const EAppError&) {
    // A broken list leaves the box empty.
  }
}

// The name must match a box item exactly and case-sensitively. Example: typing "alpha" when the
// item is "Alpha" gives index -1, so the edit text goes back to the home's name and false is
// returned.
bool TWpTaskCommands::AcceptWpOrigin(const QString& name) {
  const int index = FWpOriginBox ? FWpOriginBox->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive) : -1;
  TWpContainer* wps = CommandWps();
  if (index < 0 || !wps) {
    // Refused: the box shows the home again.
    if (FWpOriginBox) FWpOriginBox->setEditText(wps && wps->Home() ? wps->Home()->Name : QString());
    return false;
  }
  TWp* wp = nullptr;
  // The first waypoint with that name in the container's current order becomes home, so with
  // duplicate names only the first can be chosen.
  for (int i = 0; i < wps->Count() && !wp; ++i)
    if (wps->GetWp(i)->Name == name) wp = wps->GetWp(i);
  if (!wp) return false;
  wps->SetHome(wp);
  // The zoom waits for the first waypoints window, like the other commands gated by
  // FWpWindowsExist.
  if (FWpWindowsExist)
    if (TWpTaskWin* w = ActiveWpTaskWindow()) w->ZoomToHome();
  return true;
}

void TWpTaskCommands::RefreshWpTaskLists() {
  if (!FWpWindowsExist) return;
  TWpTaskWin* w = ActiveWpTaskWindow();
  if (!w) return;
  w->SortAndRefreshLists(CommandWps(), CommandRtes());
}

// Returns -1 when the wizard is cancelled, when there is no container or when the load fails, and
// otherwise the number of points added.
int TWpTaskCommands::RunWaypointWizard() {
  TWpWizard wizard(FSettings, true, QLocale::system(), Window());
  const int answer = ExecWpWizard ? ExecWpWizard(wizard) : wizard.exec();
  if (answer != QDialog::Accepted) return -1;
  TWpContainer* wps = CommandWps();
  if (!wps) return -1;
  double west = 0, east = 0, north = 0, south = 0;
  wizard.GetBounds(west, east, north, south);
  const int before = wps->Count();
  // The filters are set before LoadFromFile so the load applies them. FilterOnAdd is cleared on
  // both the error path and the success path, so later loads into this container are not filtered.
  wps->FilterOnAdd = true;
  wps->CountryFilter = wizard.GetCountries();
  wps->StyleFilter = wizard.GetStyles();
  // The wizard's double bounds are narrowed to float and passed in the order west, north, east,
  // south.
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
  // abs of the count change, so 120 points before and 175 after reports 55.
  const int added = std::abs(wps->Count() - before);
  PromptTell(TPromptKind::Information, tr("Waypoint import completed.\r%1 points imported.").arg(added));
  RefreshWpTaskLists();
  // With a waypoints window active its map is redrawn; otherwise My Waypoints & Tasks is opened on
  // its current page.
  if (TWpTaskWin* w = ActiveWpTaskWindow())
    w->RedrawMap();
  else
    OpenMyWpTaskWindow(0, 0);
  return added;
}

// Two cases. With an active flight, a task is copied into its declared task, or into every flight
// of the window. Without one, a competition child with an AssignDayTask hook receives the chosen
// route instead. With no routes, nothing happens.
void TWpTaskCommands::AssignTaskCommand() {
  TRteContainer* rtes = CommandRtes();
  if (!rtes || rtes->Count() == 0) return;
  TFlightWin* fw = ActiveFlightWindow();
  TFlight* flight = fw ? fw->ActiveFlight() : nullptr;
  if (fw && flight) {
    // The box covers every fix of the active flight, from index 0 to Count() - 1, and RateOverlap
    // rates the routes against it.
    const TLoLaRect box = flight->GetRangeBounds(0, flight->Count() - 1);
    rtes->RateOverlap(box);
    const uint8_t style = FSettings.RteSortStyle;
    const int dir = FSettings.RteSortDir;
    const int kind = rtes->SortKind();
    const int kindDir = TRteContainer::SortDirection();
    FSettings.RteSortStyle = 4;
    FSettings.RteSortDir = -1;
    // The settings and the container's sort are switched together, so the dialog lists the routes
    // in the same order the container holds them.
    rtes->SortBy(4, -1);
    int result = 0;
    int chosen = -1;
    {
      TCopyTskDialog dialog(rtes, FSettings, Window());
      result = ExecAssignTask ? ExecAssignTask(dialog) : dialog.exec();
      chosen = dialog.ChosenRow();
    }
    // chosen is a row of the list as sorted for the dialog, so the assignment runs before the old
    // order is restored further down. Flights whose declared task is not a TDeclaredTask are
    // skipped. Copy to All stamps each declaration with the current time.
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
      Post(UM_REFRESHMAPS);
    }
    // The list is sorted as before, whatever the dialog did.
    FSettings.RteSortStyle = style;
    FSettings.RteSortDir = dir;
    rtes->SortBy(kind, kindDir);
    Usage(QStringLiteral("edit"), QStringLiteral("assign_task"));
    return;
  }
  // Reached only when no flight window with an active flight exists. Any result other than
  // Rejected passes the chosen row to the competition's hook.
  if (ActiveChildKind() == TChildKind::Contest && Modules().Contest->Hooks.AssignDayTask) {
    TCopyTskDialog dialog(rtes, FSettings, Window());
    dialog.HideCopyToAll();
    const int result = ExecAssignTask ? ExecAssignTask(dialog) : dialog.exec();
    const int chosen = dialog.ChosenRow();
    if (result != QDialog::Rejected && chosen >= 0) Modules().Contest->Hooks.AssignDayTask(*rtes, chosen);
  }
}

void TWpTaskCommands::AddWpTaskCommands() {
  QMenu* wpMenu = new QMenu(tr("&Waypoints"), Window());
  wpMenu->setObjectName(QStringLiteral("WaypointsMenu"));
  QMenu* taskMenu = new QMenu(tr("Tas&ks"), Window());
  taskMenu->setObjectName(QStringLiteral("TasksMenu"));
  // Both menus are inserted before Tools, in order, so Waypoints comes before Tasks.
  QAction* tools = Menu(QStringLiteral("ToolsMenu"))->menuAction();
  Main.menuBar()->insertMenu(tools, wpMenu);
  Main.menuBar()->insertMenu(tools, taskMenu);
  QToolBar* wpBar = Toolbar(tbWaypoint);
  QToolBar* taskBar = Toolbar(tbTask);

  // Opening the windows.
  QAction* my = NewAction(wpMenu, QStringLiteral("ActionEditWpRte"), tr("My Waypoints && Tasks ..."));
  connect(my, &QAction::triggered, this, [this] {
    OpenMyWpTaskWindow(0, 0);
    Usage(QStringLiteral("edit"), QStringLiteral("my_waypoints_and_tasks_menu"));
  });
  QAction* com = NewAction(wpMenu, QStringLiteral("ActionEditComWpRte"), tr("Competition Waypoints && Tasks ..."),
                           QKeySequence(Qt::CTRL | Qt::Key_T));
  connect(com, &QAction::triggered, this, [this] {
    if (Modules().Contest->IsOpen() && Modules().Contest->Hooks.OpenWpTaskWindow)
      Modules().Contest->Hooks.OpenWpTaskWindow(0, 0);
    else
      OpenMyWpTaskWindow(0, 0);
  });
  // The competition flag only decides whether to try the competition hook. Without an open
  // competition or the hook, the action opens My Waypoints & Tasks with the same page kind and
  // view.
  const auto opener = [&](const char* name, const QString& text, bool competition, int kind, int view) {
    QAction* a = NewAction(wpMenu, QString::fromLatin1(name), text);
    connect(a, &QAction::triggered, this, [this, competition, kind, view] {
      if (competition && Modules().Contest->IsOpen() && Modules().Contest->Hooks.OpenWpTaskWindow)
        Modules().Contest->Hooks.OpenWpTaskWindow(kind, view);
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
    // Does nothing until a waypoints window has been opened once, and no window needs to be
    // active.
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
    // The dialog gets a function rather than a map pointer, so it reads the active map each time
    // it asks. Each home change refills the toolbar box.
    TWpHomeDialog dialog(*wps, FSettings, [this] { return ActiveMapWindow(); }, Window());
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
    TWpContainer* mine = Main.GlobalWps();
    TWpContainer* from = CommandWps();
    // Works only from a file window that is not the main file, and never copies a container into
    // itself. The count is reported only when it grew.
    if (!from || from == mine) return;
    const int before = mine->Count();
    mine->CopyFrom(*from, true);
    const int added = mine->Count() - before;
    if (added > 0) PromptTell(TPromptKind::Information, tr("Waypoint import completed.\r%1 points imported.").arg(added));
  });

  FWpOriginBox = new QComboBox(wpBar);
  FWpOriginBox->setObjectName(QStringLiteral("WpOriginBox"));
  FWpOriginBox->setEditable(true);
  // NoInsert keeps typed names out of the item list. Both picking an item and pressing Return go
  // through AcceptWpOrigin, which refuses names that are not items.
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
  // Switches to page kind 2 with view 2 before the operation, but only when the window is not
  // already on page kind 2. A window already on that page keeps its current view.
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
      // TaskChanged runs only when the properties dialog reports a change; the usage is logged
      // either way.
      if (w->TaskProperties()) w->TaskChanged();
      Usage(QStringLiteral("edit"), QStringLiteral("task_properties"));
    }
  });
  taskMenu->addSeparator();
  QAction* teIns = taskAction("ActionTeIns", tr("&Insert Waypoint to Task"), [this] {
    // Insert and Delete toggle the map's point mode, and only while a route is being edited.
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
        // The rotation is pre-incremented, so the setting stores the new value, which is kept for
        // later sessions.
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
  QMenu* viewMenu = Menu(QStringLiteral("ViewMenu"));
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
  // Every view action is inserted before the same first action, so the four appear in array order
  // ahead of the View menu's existing items. Kind 0 (Map) leaves the page kind as it is.
  QAction* before = viewMenu ? viewMenu->actions().value(0) : nullptr;
  for (const TViewDef& v : views) {
    QAction* a = NewAction(nullptr, QString::fromLatin1(v.Name), tr(v.Caption));
    a->setCheckable(true);
    if (viewMenu) viewMenu->insertAction(before, a);
    connect(a, &QAction::triggered, this, [this, v] {
      TMapForm* map = ActiveMapWindow();
      if (!map) return;
      // Only a waypoints-and-tasks window has a page kind; other map windows just change view.
      if (auto* w = qobject_cast<TWpTaskWin*>(map); w && v.Kind) w->SetPageKind(static_cast<uint8_t>(v.Kind));
      map->SetView(static_cast<uint8_t>(v.View));
      Usage(QStringLiteral("view"), QString::fromLatin1(v.Usage));
      UpdateWpTaskActions();
    });
  }
  for (QAction* a : {tbTask, tskAdd, tskDel, tskCopy, tskProp}) taskBar->addAction(a);
  taskBar->addSeparator();
  // The route-editing actions go on their own toolbar, not on the task toolbar.
  for (QAction* a : {teIns, teDel, fai, rotate, closeEditor}) Toolbar(tbTaskEdit)->addAction(a);
  taskBar->addAction(assign);
  (void)com;
  (void)tbComWp;
  (void)tbComTask;
  (void)toMine;

  // Both slots run on each activation, in connection order: the actions are updated first, then
  // the Task Info box is repainted.
  connect(FMdiArea, &QMdiArea::subWindowActivated, this, [this] { UpdateWpTaskActions(); });
  connect(FMdiArea, &QMdiArea::subWindowActivated, this, &TWpTaskCommands::RepaintInfoBox);
  // On the Waypoints menu the update runs before EditMenuClick, because the slots were connected
  // in that order. EditMenuClick then sets the wizard's visibility and both captions, which the
  // update does not touch.
  for (QMenu* m : {wpMenu, taskMenu}) connect(m, &QMenu::aboutToShow, this, [this] { UpdateWpTaskActions(); });
  connect(wpMenu, &QMenu::aboutToShow, this, [this] {
    EditMenuClick();
    EditMenuPopup();
  });
  UpdateWpTaskActions();
}

// Recomputes each action's state from the active waypoints window, the active map and whether a
// competition is open.
void TWpTaskCommands::UpdateWpTaskActions() {
  TWpTaskWin* w = ActiveWpTaskWindow();
  TMapForm* map = ActiveMapWindow();
  const bool contest = Modules().Contest->IsOpen();
  const bool editing = map && map->RouteEditing();
  const auto set = [this](const char* name, bool visible, bool enabled) {
    if (QAction* a = Action(QString::fromLatin1(name))) {
      a->setVisible(visible);
      a->setEnabled(enabled);
    }
  };
  // The competition's and the program's open actions are shown as alternatives, so exactly one set
  // is visible at a time.
  for (const char* name : {"ActionEditComWpRte", "ActionTbComWaypoint", "ActionTbComTask"}) set(name, contest, true);
  for (const char* name : {"ActionEditWpRte", "ActionTbWaypoint", "ActionTbTask"}) set(name, !contest, true);
  // Ctrl+T opens the competition's window when one is open, else My Waypoints & Tasks.
  const QKeySequence ctrlT(Qt::CTRL | Qt::Key_T);
  // Only one of the two actions holds Ctrl+T at any time, so the shortcut is never ambiguous.
  if (QAction* a = Action(QStringLiteral("ActionEditComWpRte"))) a->setShortcut(contest ? ctrlT : QKeySequence());
  if (QAction* a = Action(QStringLiteral("ActionEditWpRte"))) a->setShortcut(contest ? QKeySequence() : ctrlT);
  const bool listKind = w && w->PageKind() == 1;
  // Waypoint editing is shown for a waypoints window outside a competition, and enabled only on
  // page kind 1.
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
  // Map is checked for view 4 on any page kind. The other three also need the matching page kind,
  // so page kind 2 with view 2 checks only Task Details.
  if (w) {
    const uint8_t v = w->View();
    const std::pair<const char*, bool> checks[] = {{"ActionViewMap", v == 4},
                                                   {"ActionViewTaskDetails", v == 2 && w->PageKind() == 2},
                                                   {"ActionViewWaypointDetails", v == 3 && w->PageKind() == 1},
                                                   {"ActionViewWaypointList", v == 2 && w->PageKind() == 1}};
    for (const auto& [name, on] : checks)
      if (QAction* a = Action(QString::fromLatin1(name))) a->setChecked(on);
  }
  Modules().Flights->AssignViewShortcuts();
  // Assign Task: flights with tasks, or a competition day with tasks.
  TFlightWin* fw = ActiveFlightWindow();
  TRteContainer* rtes = CommandRtes();
  const bool tasks = rtes && rtes->Count() > 0;
  const bool forFlight = fw && fw->ActiveFlight() && tasks;
  const bool forDay = ActiveChildKind() == TChildKind::Contest && Modules().Contest->Hooks.HasCurrentDay && Modules().Contest->Hooks.HasCurrentDay() && tasks;
  set("ActionEditTaskAssign", !w && !editing, forFlight || forDay);
}

// An existing main-file window is brought to the front and redrawn. Otherwise a window with an
// empty file name is made over the program's routes and waypoints. Closing it deletes it.
void TWpTaskCommands::ShowMainWpWindow() {
  Main.GlobalWps();
  for (QMdiSubWindow* s : FMdiArea->subWindowList())
    if (auto* w = qobject_cast<TWpTaskWin*>(s->widget()); w && w->IsMainFile()) {
      FMdiArea->setActiveSubWindow(s);
      w->RedrawMap();
      return;
    }
  auto* window = new TWpTaskWin(FSettings, QString(), Main.Routes(), Main.Waypoints());
  window->setAttribute(Qt::WA_DeleteOnClose);
  FMdiArea->addSubWindow(window)->show();
}

// A file already shown in a window, matched case-insensitively, is only brought forward. Otherwise
// WpOpenProc picks the target. A value of 0 always asks, and values above 2 ask when no waypoints
// window is active. The answer is kept as the setting only when Repeat is ticked and it is 1 to 3,
// so -1 and window choices from 4 on apply once.
TOpenResult TWpTaskCommands::OpenWaypointFile(const QString& path) {
  QList<TWpTaskWin*> windows;
  for (QMdiSubWindow* s : FMdiArea->subWindowList()) {
    auto* w = qobject_cast<TWpTaskWin*>(s->widget());
    if (!w) continue;
    // A file already shown only comes to the front.
    if (!w->FileName().isEmpty() && w->FileName().compare(path, Qt::CaseInsensitive) == 0) {
      FMdiArea->setActiveSubWindow(s);
      return TOpenResult::Opened;
    }
    windows << w;
  }
  QMdiSubWindow* activeSub = FMdiArea->currentSubWindow();
  TWpTaskWin* active = activeSub ? qobject_cast<TWpTaskWin*>(activeSub->widget()) : nullptr;
  int code = FSettings.WpOpenProc;
  if (code == 0 || (code > 2 && !active)) {
    TWpTaskDialog dialog(Window(), active, windows, QFileInfo(path).fileName());
    if (dialog.exec() != QDialog::Accepted) return TOpenResult::Failed;
    code = dialog.Action();
    if (dialog.Repeat() && code >= 1 && code <= 3) FSettings.WpOpenProc = code;
  }
  // Lines the reader left out are told once, in the status area (the log has them too).
  const auto tellSkipped = [this, &path](const TWpContainer& wps) {
    if (wps.LastLoadSkipped() > 0) Main.ShowStatus(SkippedLinesText(wps.LastLoadSkipped(), path));
  };
  try {
    if (code == 1) {
      // A file of its own: waypoints and routes linked, the file's points taken as they stand.
      auto container = std::make_unique<TWpContainer>();
      auto routes = std::make_unique<TRteContainer>(container.get());
      if (!container->LoadFromFile(path, dmAddAll)) return TOpenResult::Failed;
      tellSkipped(*container);
      // The window owns the file's containers from here on.
      auto* window = new TWpTaskWin(FSettings, path, routes.release(), container.release());
      window->setAttribute(Qt::WA_DeleteOnClose);
      FMdiArea->addSubWindow(window)->show();
    } else if (code == -1 || code == 2) {
      TWpContainer* wps = Main.GlobalWps();
      // -1 replaces the program's file. Routes and waypoints are cleared before the load, so a
      // failed load leaves them empty. 2 adds to the program's file and lets the load ask about
      // duplicates.
      if (code == -1) {
        Main.Routes()->Clear();
        wps->Clear();
      }
      if (!wps->LoadFromFile(path, code == -1 ? dmAddAll : dmAsk)) return TOpenResult::Failed;
      tellSkipped(*wps);
      ShowMainWpWindow();
    } else if (code == 3) {
      // With no active waypoints window, code 3 falls back to the program's own container.
      TWpContainer* wps = active ? active->WpContainer() : Main.GlobalWps();
      if (!wps->LoadFromFile(path, dmAsk)) return TOpenResult::Failed;
      tellSkipped(*wps);
      if (activeSub) FMdiArea->setActiveSubWindow(activeSub);
    } else if (code >= 4 && code - 4 < windows.size()) {
      TWpTaskWin* target = windows[code - 4];
      if (!target->WpContainer()->LoadFromFile(path, dmAsk)) return TOpenResult::Failed;
      tellSkipped(*target->WpContainer());
      for (QMdiSubWindow* s : FMdiArea->subWindowList())
        if (s->widget() == target) FMdiArea->setActiveSubWindow(s);
    } else {
      return TOpenResult::Failed;
    }
  } catch (const EAppError& error) {
    PromptTell(TPromptKind::Error, error.Message());
    return TOpenResult::Failed;
  }
  RefreshWpTaskLists();
  Post(UM_REFRESHMAPS);  // the maps show the file's points
  return TOpenResult::Opened;
}

// Creates an empty .qzp file and opens it in a window of its own.
void TWpTaskCommands::NewWpTskFileCommand() {
  const QString filter = tr("QZP Volantis Waypoint and Task File (*.qzp);;"
                            "QZPX Volantis Extended Waypoint and Task File (*.qzpx)");
  const QString title = tr("Volantis Waypoint and Task Document");
  const QString chosen = AskSaveFileName
                             ? AskSaveFileName(title, filter, FSettings.LastUsedFolder)
                             : QFileDialog::getSaveFileName(Window(), title, FSettings.LastUsedFolder, filter, nullptr,
                                                            QFileDialog::DontConfirmOverwrite);
  if (chosen.isEmpty()) return;
  const QFileInfo info(chosen);
  FSettings.LastUsedFolder = info.absolutePath();
  // Example: "tasks.qzpx" in folder D becomes D/tasks.qzp, and "my.task.txt" becomes my.task.qzp,
  // since completeBaseName drops only the last suffix. LastUsedFolder has already changed even if
  // the replace question is then declined.
  const QString path = info.absolutePath() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".qzp");
  // An existing file of that name is the user's data: replaced only when asked.
  if (QFileInfo::exists(path) &&
      PromptAsk(TPromptKind::Warning,
                tr("%1 already exists.\rDo you want to replace it?").arg(QFileInfo(path).fileName()),
                pbYes | pbNo) != mrYes)
    return;
  // Committing a QSaveFile with nothing written leaves a zero-length file at the path.
  QSaveFile empty(path);
  if (!empty.open(QIODevice::WriteOnly) || !empty.commit()) {
    PromptTell(TPromptKind::Error, tr("Cannot write %1").arg(path));
    return;
  }
  // WpOpenProc is forced to 1 so the file opens in its own window without the question. The old
  // value is restored both on return and when OpenFiles throws, and the exception is rethrown.
  const int saved = FSettings.WpOpenProc;
  FSettings.WpOpenProc = 1;
  try {
    Main.OpenFiles(JoinOpenList({path}), true);
  } catch (...) {
    FSettings.WpOpenProc = saved;
    throw;
  }
  FSettings.WpOpenProc = saved;
}

// The wizard is hidden while a competition is open. Without a file window, or with the main file
// active, both captions stay generic.
void TWpTaskCommands::EditMenuClick() {
  QAction* wizard = Action(QStringLiteral("ActionWpImport"));
  QAction* toMine = Action(QStringLiteral("ActionWpImportToContainer"));
  if (!wizard || !toMine) return;
  wizard->setVisible(!Modules().Contest->IsOpen());
  TWpTaskWin* w = ActiveWpTaskWindow();
  if (!w || w->IsMainFile()) {
    wizard->setText(tr("&Waypoint Wizard ..."));
    toMine->setText(tr("Add to My Waypoints && Tasks"));
    return;
  }
  // A file name is shown as written: its own "&" is no mnemonic.
  const QString name = ShortenFileName(w->FileName()).replace(QLatin1Char('&'), QStringLiteral("&&"));
  wizard->setText(tr("&Waypoint Wizard for %1 ...").arg(name));
  toMine->setText(tr("Add %1 to My Waypoints && Tasks").arg(name));
}

void TWpTaskCommands::EditMenuPopup() {
  if (TWpTaskWin* w = ActiveWpTaskWindow()) w->BuildDriveMenus();
}

// The label is looked up by object name on every call, so a missing Task Info box just makes this
// a no-op.
void TWpTaskCommands::RepaintInfoBox() {
  auto* box = Main.findChild<QLabel*>(QStringLiteral("TaskInfoBox"));
  if (!box) return;
  TMapForm* map = ActiveMapWindow();
  // The task as it would be stored: a point still being placed is not part of it.
  const std::unique_ptr<TTask> task = map && map->RouteEditing() ? map->SettledEditTask() : nullptr;
  box->setText(task ? TaskInfoHtml(*task, -1) : QString());
}
