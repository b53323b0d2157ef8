// The main window's toolbars, dockable panels, map-layer commands, zoom box
// and the commands of its File, View, Window, Tools and Help menus.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QDockWidget>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QResizeEvent>
#include <QScreen>
#include <QSettings>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <algorithm>

#include "core/app_paths.h"
#include "core/main_messages.h"
#include "core/setting.h"
#include "core/url_container.h"
#include "flights/flight.h"
#include "flights/flight_container.h"
#include "flightviews/flight_win.h"
#include "flightviews/instruments.h"
#include "mapdata/tile_container.h"
#include "mapviews/map_form.h"
#include "mapviews/wp_task_win.h"
#include "planning/declared_task.h"
#include "planning/wp_container.h"
#include "competitionviews/contest_window.h"
#include "shell/home_screen.h"
#include "shell/small_dialogs.h"
#include "shell/main_command_rules.h"
#include "shell/cloud_commands.h"
#include "shell/command_modules.h"
#include "shell/main_form.h"
#include "widgets/picture_hint_window.h"
#include "shell/shell_forms.h"

namespace {

// Together these form the settings key that holds the main window's saveState blob.
const QString kToolbarsGroup = QStringLiteral("Toolbars");
const QString kPositionsValue = QStringLiteral("Positions");

// The panel actions restored from the settings after start-up.
struct TPanelActionDef {
  // The object name the action is found by, and the name the triggered handler branches on.
  const char* Name;
  const char* Caption;
  // The member read for the initial check state and written on every toggle.
  bool TSettingValues::*Setting;
};
// Their order is the order of the entries in the View menu; captions pass through tr() when the
// entries are built.
const TPanelActionDef kPanelActions[] = {
    {"ActionViewParam", "Flight &Parameters", &TSettingValues::FltParamVisible},
    {"ActionViewLegend", "Legen&d", &TSettingValues::LegendVisible},
    {"ActionViewInstruments", "&Instruments", &TSettingValues::InstrumentsVisible},
    {"ActionViewPhotos", "P&hotos", &TSettingValues::PhotosPanelVisible},
    {"ActionViewVolantisCloud", "Volantis &Cloud", &TSettingValues::VolantisCloudVisible},
};

}  // namespace

// --- Building

QAction* TMainForm::NewAction(QMenu* menu, const QString& name, const QString& text, const QKeySequence& key) {
  // Parented to the window, which owns and deletes the action.
  auto* action = new QAction(text, this);
  action->setObjectName(name);
  if (!key.isEmpty()) action->setShortcut(key);
  if (menu) menu->addAction(action);
  addAction(action);  // shortcuts work while the menu bar is hidden
  return action;
}

// Searches all descendants by object name and returns null when none is found, which the callers
// check.
QAction* TMainForm::Action(const QString& name) const { return findChild<QAction*>(name); }

// Only docks directly under the window count.
QDockWidget* TMainForm::Panel(const QString& name) const {
  return findChild<QDockWidget*>(name, Qt::FindDirectChildrenOnly);
}

void TMainForm::CreateToolbars() {
  for (int i = 0; i < kBarItemCount; ++i) {
    const auto item = static_cast<TBarItem>(i);
    // The Optimization and Task Info panels are not toolbars.
    if (item == tbTaskInfo || item == tbOptimization) continue;
    auto* bar = new QToolBar(TToolbarStates::Caption(item), this);
    // restoreState matches toolbars by object name, so each bar needs its own stable name.
    bar->setObjectName(TToolbarStates::Caption(item).remove(QLatin1Char(' ')) + QStringLiteral("Toolbar"));
    addToolBar(Qt::TopToolBarArea, bar);
    // Hidden until UpdateToolbars decides from FBars whether it shows.
    bar->hide();
    FToolbars[i] = bar;
    // Closing a toolbar (its entry in the docks' menu) means the user does
    // not want it any more.
    connect(bar->toggleViewAction(), &QAction::triggered, this, [this, item](bool on) {
      // The toolbar's own close entry updates the wanted state just as the View menu's entry does.
      FBars.SetWanted(item, on);
      UpdateToolbars();
    });
  }
}

void TMainForm::CreatePanels() {
  // Each dock starts hidden. A move to another area re-runs LimitDocks, whose limits depend on the
  // area.
  const auto makeDock = [this](const QString& caption, const QString& name, Qt::DockWidgetArea area, QWidget* body) {
    auto* dock = new QDockWidget(caption, this);
    dock->setObjectName(name);
    dock->setWidget(body);
    addDockWidget(area, dock);
    dock->hide();
    connect(dock, &QDockWidget::dockLocationChanged, this, [this] { LimitDocks(); });
    return dock;
  };
  QDockWidget* cockpit =
      makeDock(tr("Cockpit"), QStringLiteral("TwCockpitPanel"), Qt::LeftDockWidgetArea, new TCockpitPanel(nullptr));
  auto* photos = new QLabel;
  photos->setObjectName(QStringLiteral("PicturesPanelImage"));
  makeDock(tr("Flight Pictures"), QStringLiteral("TwFlightPicturesPanel"), Qt::BottomDockWidgetArea, photos);
  QWidget* cloud = CreateCloudPanel(*this);
  QDockWidget* cloudDock = makeDock(tr("Volantis Cloud"), QStringLiteral("twCloud"), Qt::LeftDockWidgetArea, cloud);
  // The cloud library's lists need this much room.
  cloudDock->setMinimumWidth(346);
  auto* info = new QLabel;
  info->setObjectName(QStringLiteral("TaskInfoBox"));
  makeDock(tr("Task Info"), QStringLiteral("TwTaskInfo"), Qt::RightDockWidgetArea, info);
  // A panel closed by its own button is no longer wanted.
  connect(cockpit->toggleViewAction(), &QAction::triggered, this, [this](bool on) {
    // Only closing counts here; showing the cockpit again goes through the View entry.
    if (on) return;
    FSettings.InstrumentsVisible = false;
    if (QAction* a = Action(QStringLiteral("ActionViewInstruments"))) a->setChecked(false);
  });
  connect(Panel(QStringLiteral("TwFlightPicturesPanel"))->toggleViewAction(), &QAction::triggered, this, [this](bool on) {
    if (on) return;
    FSettings.PhotosPanelVisible = false;
    if (QAction* a = Action(QStringLiteral("ActionViewPhotos"))) a->setChecked(false);
  });
  // The cloud entry's check mark follows both opening and closing. setChecked does not emit
  // triggered, so the setting is left alone.
  connect(cloudDock->toggleViewAction(), &QAction::triggered, this, [this](bool on) {
    if (QAction* a = Action(QStringLiteral("ActionViewVolantisCloud"))) a->setChecked(on);
  });
}

void TMainForm::AddShellCommands(QMenu* file, QMenu* view, QMenu* tools, QMenu* window, QMenu* help) {
  Commands().File->AddFileAndWindowCommands(file, window);

  // --- View: toolbars, status bar, layers, zoom, panels
  view->addSeparator();
  QMenu* bars = view->addMenu(tr("&Toolbars"));
  bars->setObjectName(QStringLiteral("ToolbarsMenu"));
  // Each bar's entry under its object name; the task editor has its own caption.
  const std::pair<TBarItem, const char*> barActions[] = {
      {tbStandard, "ActionToolBarStd"}, {tbFlight, "ActionToolBarFlt"}, {tbWaypoint, "ActionToolBarWp"},
      {tbTask, "ActionToolBarTsk"},     {tbAnimate, "ActionToolBarAni"}, {tbContest, "ActionToolbarCn"},
      {tbTaskEdit, "ActionToolBarTskEdt"}};
  for (const auto& [item, name] : barActions) {
    QAction* a = NewAction(bars, QString::fromLatin1(name),
                           item == tbTaskEdit ? tr("Task Editor") : TToolbarStates::Caption(item));
    a->setCheckable(true);
    FBarActions[item] = a;
    // item is copied into the capture, since a structured binding cannot be captured in C++17.
    connect(a, &QAction::triggered, this, [this, item = item](bool on) {
      FBars.SetWanted(item, on);
      UpdateToolbars();
    });
  }
  bars->addSeparator();
  connect(NewAction(bars, QStringLiteral("ToolBarCustomize"), tr("&Customize...")), &QAction::triggered, this, [this] {
    // The dialog's changes reach the toolbars through a posted UM_UPDATEACTIONS, which is handled
    // later by UpdateToolbars.
    TToolBarCustomizeDlg dialog(FBars, [this] { PostMainMessage(this, UM_UPDATEACTIONS); }, this);
    dialog.exec();
  });
  QAction* statusBarAction = NewAction(view, QStringLiteral("ActionStatusBar"), tr("Status &Bar"));
  statusBarAction->setCheckable(true);
  // The status bar starts visible, and its entry starts checked.
  statusBarAction->setChecked(true);
  connect(statusBarAction, &QAction::triggered, this, [this](bool on) {
    statusBar()->setVisible(on);
    Usage(QStringLiteral("view"), QStringLiteral("other_view_item"));
  });

  Commands().Maps->AddViewCommands(view);

  view->addSeparator();
  for (const TPanelActionDef& def : kPanelActions) {
    QAction* a = NewAction(view, QString::fromLatin1(def.Name), tr(def.Caption));
    a->setCheckable(true);
    // Set from the settings at build time; UMPostStartup sets the same values again after
    // start-up.
    a->setChecked(FSettings.*def.Setting);
    connect(a, &QAction::triggered, this, [this, setting = def.Setting, name = QString::fromLatin1(def.Name)](bool on) {
      FSettings.*setting = on;
      if (name == QLatin1String("ActionViewInstruments")) {
        Commands().Flights->UpdateCockpitPanel();
      } else if (name == QLatin1String("ActionViewParam")) {
        // The parameter list follows the choice in every flight window, not only the active one.
        for (QMdiSubWindow* sub : FMdiArea->subWindowList())
          if (auto* w = qobject_cast<TFlightWin*>(sub->widget())) w->ShowParamList(on);
      } else if (name == QLatin1String("ActionViewPhotos")) {
        Commands().Flights->UpdatePhotosPanel();
      } else if (name == QLatin1String("ActionViewVolantisCloud")) {
        QDockWidget* cloud = Panel(QStringLiteral("twCloud"));
        cloud->setVisible(on);
        // A floating cloud panel that lies wholly outside the main window is docked on the left
        // again.
        if (on) DockPanelIfOffWindow(cloud, Qt::LeftDockWidgetArea);
      } else if (name == QLatin1String("ActionViewLegend")) {
        // Only the active flight window's legend changes.
        if (TFlightWin* w = ActiveFlightWindow()) w->UpdateLegend(on);
      }
    });
  }

  // Standard toolbar
  QToolBar* standard = FToolbars[tbStandard];
  standard->addAction(Action(QStringLiteral("OpenFile")));
  standard->addAction(Action(QStringLiteral("SaveDirectFile")));
  standard->addSeparator();
  Commands().Maps->AddZoomTools(standard);

  // --- Tools
  Commands().Tools->AddOptionsCommand(tools);
  Commands().Tools->AddMobileWizardCommand(tools);
  Commands().Weather->AddWeatherManagerCommands(tools);

  // --- Window
  QMenu* panels = window->addMenu(tr("&Panels"));
  panels->setObjectName(QStringLiteral("PanelsMenu"));
  connect(NewAction(panels, QStringLiteral("RealignPanels"), tr("Realign Panels")), &QAction::triggered, this,
          &TMainForm::RealignPanels);

  // --- Help
  Commands().Tools->AddHelpCommands(help);
}


// --- Toolbars

void TMainForm::LoadToolbarStates() {
  QSettings& store = Store();
  // The wanted states are loaded first. UpdateToolbars below applies them after restoreState, so
  // FBars, not the blob, decides which bars show.
  FBars.Load(store);
  // The positions of the toolbars and panels of the last run; an unreadable
  // blob leaves the built-in layout.
  const QByteArray positions = store.value(kToolbarsGroup + QLatin1Char('/') + kPositionsValue).toByteArray();
  if (!positions.isEmpty()) restoreState(positions);
  UpdateToolbars();
}

void TMainForm::SaveToolbarStates() {
  QSettings& store = Store();
  FBars.Save(store);
  // Stores the wanted states and the positions blob that LoadToolbarStates reads.
  store.setValue(kToolbarsGroup + QLatin1Char('/') + kPositionsValue, saveState());
}

void TMainForm::UpdateToolbars() {
  // A call made while an update runs returns at once; the flag is cleared at the end.
  if (FUpdatingBars) return;
  FUpdatingBars = true;
  TBarContext context;
  context.Kind = ActiveChildKind();
  context.PreviewOpen = FPreviewOpen;
  // Without an active map window, the route flags keep their defaults.
  if (TMapForm* map = ActiveMapWindow()) {
    context.EditingTask = map->RouteEditing();
    // The task editor counts as shown exactly while the active map window edits a route.
    context.TaskEditorShown = context.EditingTask;
  }
  FBars.SetContext(context);
  for (int i = 0; i < kBarItemCount; ++i) {
    const auto item = static_cast<TBarItem>(i);
    // Only slots that hold a toolbar are shown or hidden.
    if (FToolbars[i]) FToolbars[i]->setVisible(FBars.Visible(item));
    if (QAction* a = FBarActions[i]) {
      a->setEnabled(FBars.HasContext(item));
      a->setChecked(FBars.Wanted(item));
      // Without a contest context the contest entry is hidden; the other entries are only
      // disabled.
      if (item == tbContest) a->setVisible(FBars.HasContext(item));
    }
  }
  UpdateInstalledEntries();
  // The menu bar disappears while a print preview is open.
  menuBar()->setVisible(!FPreviewOpen);
  // Every command module then updates its own actions.
  for (TCommandModule* module : Commands().All()) module->UpdateActions();
  FUpdatingBars = false;
}

void TMainForm::UpdateInstalledEntries() {
  const auto enable = [this](const char* name, bool on) {
    if (QAction* a = Action(QString::fromLatin1(name))) a->setEnabled(on);
  };
  // Each entry is enabled only while the dialog it needs has been installed in Dialogs.
  enable("ActionStdOptions", bool(Dialogs.Options));
  for (const char* name : {"ToolsTopMeteo", "ToolsSkySight", "ActionTopMeteo"})
    enable(name, bool(Dialogs.WeatherManager));
  if (!FHome) return;
  // One text for every unavailable tile, translated each time the entries are updated.
  const QString unavailable = tr("Not available in this version");
  for (THomeScreenItem* tile : FHome->Items()) {
    const QVariant needs = tile->property("needs");
    if (!needs.isValid()) continue;
    const QString hook = needs.toString();
    // Any "needs" value other than these two falls to the weather manager.
    const bool on = hook == u"CloudPanel"           ? bool(Dialogs.CloudPanel)
                    : hook == u"CompetitionWelcome" ? bool(Dialogs.CompetitionWelcome)
                                                    : bool(Dialogs.WeatherManager);
    tile->setEnabled(on);
    // A disabled tile explains itself in its tool tip; an enabled one has no tool tip.
    tile->setToolTip(on ? QString() : unavailable);
  }
}

void TMainForm::SetPrintPreviewOpen(bool open) {
  FPreviewOpen = open;
  UpdateToolbars();
}

// --- Panels

void TMainForm::LimitDocks() {
  // Side panels keep the documents in view: the right one at most a quarter
  // of the window's width, the left one two fifths, the bottom one a third
  // of its height.
  for (QDockWidget* dock : findChildren<QDockWidget*>(Qt::FindDirectChildrenOnly)) {
    const Qt::DockWidgetArea area = dockWidgetArea(dock);
    const bool docked = !dock->isFloating();
    // For a 1200 × 800 window, right docks are at most 300 pixels wide, or their minimum width if
    // that is larger. Left docks are at most 480 wide and never under 346, the cloud panel's
    // minimum. Bottom docks are at most 266 high, and floating docks have no limit.
    dock->setMaximumWidth(docked && area == Qt::RightDockWidgetArea  ? std::max(width() / 4, dock->minimumWidth())
                          : docked && area == Qt::LeftDockWidgetArea ? std::max(width() * 2 / 5, 346)
                                                                     : QWIDGETSIZE_MAX);
    dock->setMaximumHeight(docked && area == Qt::BottomDockWidgetArea ? height() / 3 : QWIDGETSIZE_MAX);
  }
}

void TMainForm::resizeEvent(QResizeEvent* e) {
  QMainWindow::resizeEvent(e);
  // The limits are fractions of the window's size, so each resize recomputes them.
  LimitDocks();
}

void TMainForm::DockPanelIfOffWindow(QDockWidget* panel, Qt::DockWidgetArea area) {
  // Docked panels and null are left alone.
  if (!panel || !panel->isFloating()) return;
  // A floating panel that overlaps the window in any part stays where it is.
  if (panel->frameGeometry().intersects(frameGeometry())) return;
  // The panel is docked again in the given area, shown, and limited to that area's size.
  panel->setFloating(false);
  addDockWidget(area, panel);
  panel->show();
  LimitDocks();
}

void TMainForm::RealignPanels() {
  const std::pair<const char*, Qt::DockWidgetArea> places[] = {{"TwTaskInfo", Qt::RightDockWidgetArea},
                                                               {"TwCockpitPanel", Qt::LeftDockWidgetArea},
                                                               {"TwFlightPicturesPanel", Qt::BottomDockWidgetArea},
                                                               {"twCloud", Qt::LeftDockWidgetArea}};
  // Each panel found is docked back to its home area; absent ones are skipped.
  for (const auto& [name, area] : places) {
    QDockWidget* dock = Panel(QLatin1String(name));
    if (!dock) continue;
    dock->setFloating(false);
    addDockWidget(area, dock);
  }
  QDockWidget* cloud = Panel(QStringLiteral("twCloud"));
  QDockWidget* photos = Panel(QStringLiteral("TwFlightPicturesPanel"));
  // The cloud panel then gets a third of the width and the photos panel a quarter of the height,
  // both inside LimitDocks' caps.
  resizeDocks({cloud}, {width() / 3}, Qt::Horizontal);
  resizeDocks({photos}, {height() / 4}, Qt::Vertical);
  // Visibility then follows the settings: the cloud panel per its setting and task info hidden,
  // while the cockpit and photos panels are left to their update calls.
  cloud->setVisible(FSettings.VolantisCloudVisible);
  Panel(QStringLiteral("TwTaskInfo"))->hide();
  Commands().Flights->UpdateCockpitPanel();
  Commands().Flights->UpdatePhotosPanel();
  // The limits are applied last, for the new areas and sizes.
  LimitDocks();
}

// --- Layers and view actions

TMapForm* TMainForm::ActiveMapWindow() const {
  QMdiSubWindow* w = CurrentChild(FMdiArea);
  // Null without a child, or when the child is not a map window.
  return w ? qobject_cast<TMapForm*>(w->widget()) : nullptr;
}

TChildKind TMainForm::ActiveChildKind() const {
  QMdiSubWindow* w = CurrentChild(FMdiArea);
  if (!w || !w->widget()) return TChildKind::None;
  QWidget* child = w->widget();
  // The competition window is a map window too: it is asked first.
  if (dynamic_cast<IContestWindow*>(child)) return TChildKind::Contest;
  // qobject_cast also matches subclasses, so the more specific kinds are tested before the plain
  // map window.
  if (qobject_cast<TFlightWin*>(child)) return TChildKind::Flight;
  if (qobject_cast<TWpTaskWin*>(child)) return TChildKind::WpTask;
  if (qobject_cast<TMapForm*>(child)) return TChildKind::Map;
  return TChildKind::None;
}

void TMainForm::Usage(const QString& group, const QString& action) {
  // Every event goes under the "main_menu" category; without a handler nothing is sent.
  if (OnUsageEvent) OnUsageEvent(QStringLiteral("main_menu"), group, action);
}

// --- File, window, tools and help commands

