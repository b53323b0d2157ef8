// The flight view commands: the pages of the active flight window, the graph
// types with the flight's own extension values, the track colouring combo of
// the Flight toolbar, the airspace-violation list, the validation of the
// current flight's file and the 3D pages' hooks.
#include "shell/flight_commands.h"

#include <QAction>
#include <QComboBox>
#include <QDockWidget>
#include <QGuiApplication>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QToolBar>
#include <QUrl>
#include <tuple>

#include "core/ext_container.h"
#include "core/setting.h"
#include "core/text_utils.h"
#include "core/url_container.h"
#include "flights/flight.h"
#include "flights/igc_validation.h"
#include "flightviews/flight_stat_view.h"
#include "flightviews/flight_win.h"
#include "planning/airspace_container.h"
#include "shell/ani_clock.h"
#include "shell/command_modules.h"
#include "shell/flight_view_rules.h"
#include "shell/main_form.h"

namespace {

// Captions of the fixed graph types, indexed by type. The menu uses the first kFirstExtGraph
// entries; higher types come from the flight's extension values.
const char* const kGraphCaptions[] = {"&Altitude",         "G&ps altitude",      "&Vertical speed",
                                      "&Netto vertical speed", "&Task speed",     "&Ground speed",
                                      "&True airspeed",    "&Fix accuracy",      "&Engine noise level",
                                      "&Means of propulsion", "G-force",          "Outside air temperature"};
// Combo entries in colour-mode order: the combo index is the mode passed to SetColorMode, so 1 is
// "Multiple flights" and 14 is "Airspace violation".
const char* const kColorings[] = {"Fixed",          "Multiple flights",     "Altitude",          "Gps altitude",
                                  "Vertical speed", "Ground speed",         "True airspeed",     "Netto vertical speed",
                                  "Task speed",     "Gps status",           "Fix accuracy",      "Engine noise level",
                                  "Means of propulsion", "Time",            "Airspace violation", "Task"};
// Maps a page number to its view: 0 route map, 1 graph, 2 statistics, 3 3D, as SetFlightPage and
// the page actions use them.
constexpr uint8_t kPageViews[] = {kMapView, kGraphView, kStatView, kView3D};
constexpr int kAirspaceColoring = 14;

// A null flight counts as having no extension values.
int ExtCount(const TFlight* f) { return f ? f->ExtValues().Count() : 0; }

}  // namespace

// Inserts the page actions, the graph menu and a separator in front of the View menu's first
// existing action, so they keep the order in which they are added. Also builds the violation dock
// and the colouring combo, then brings everything in line with the active window.
void TFlightCommands::AddFlightViewCommands(QMenu* view) {
  // value(0) gives null for an empty menu, and Qt then appends the inserted actions.
  QAction* first = view->actions().value(0);
  // Each page action is checkable and keyed Alt+key. A held Shift opens a new window first, so the
  // page is applied to the copy.
  const auto page = [&](const char* name, const QString& text, Qt::Key key, int pageNo, const char* usage) {
    QAction* a = NewAction(nullptr, QString::fromLatin1(name), text, QKeySequence(Qt::ALT | key));
    a->setCheckable(true);
    view->insertAction(first, a);
    connect(a, &QAction::triggered, this, [this, pageNo, usage] {
      // A held Shift opens the page in a copy of the window.
      if (QGuiApplication::keyboardModifiers() & Qt::ShiftModifier) Modules().File->NewWindowCommand();
      SetFlightPage(pageNo);
      Usage(QStringLiteral("view"), QString::fromLatin1(usage));
    });
    return a;
  };
  page("ActionViewRoute", tr("&Route"), Qt::Key_1, 0, "flight_view_route");
  page("ActionView3D", tr("&3D View"), Qt::Key_2, 3, "flight_view_3d");
  // Graph has no page helper: GraphCommand(-1) steps to the next graph when the graph page is
  // already open.
  QAction* graph = NewAction(nullptr, QStringLiteral("ActionViewGraph"), tr("&Graph"), QKeySequence(Qt::ALT | Qt::Key_3));
  graph->setCheckable(true);
  view->insertAction(first, graph);
  connect(graph, &QAction::triggered, this, [this] { GraphCommand(-1); });
  page("ActionViewStat", tr("&Statistics"), Qt::Key_4, 2, "flight_view_statistics");
  // The copies' keys: Shift with the page key (Shift+Alt+3 steps the graph back).
  for (const auto& [name, key, pageNo] : {std::tuple{"ActionViewRouteCopy", Qt::Key_1, 0},
                                          std::tuple{"ActionView3DCopy", Qt::Key_2, 3},
                                          std::tuple{"ActionViewStatCopy", Qt::Key_4, 2}}) {
    QAction* a = NewAction(nullptr, QString::fromLatin1(name), QString(), QKeySequence(Qt::SHIFT | Qt::ALT | key));
    // Unlike the Shift path of the page actions, this does nothing when no flight window is
    // active.
    connect(a, &QAction::triggered, this, [this, p = pageNo] {
      if (!ActiveFlightWindow()) return;
      Modules().File->NewWindowCommand();
      SetFlightPage(p);
    });
  }
  QAction* back = NewAction(nullptr, QStringLiteral("ActionViewGraphBack"), tr("&Graph"),
                            QKeySequence(Qt::SHIFT | Qt::ALT | Qt::Key_3));
  connect(back, &QAction::triggered, this, [this] { GraphBackCommand(); });

  FGraphMenu = new QMenu(tr("Gra&ph"), Window());
  FGraphMenu->setObjectName(QStringLiteral("GraphMenu"));
  view->insertMenu(first, FGraphMenu);
  for (int t = 0; t < kFirstExtGraph; ++t) {
    QAction* item = FGraphMenu->addAction(tr(kGraphCaptions[t]));
    item->setObjectName(QStringLiteral("GraphItem%1").arg(t));
    item->setCheckable(true);
    // The type number kept as data is how UpdateFlightViewActions checks and enables each item.
    item->setData(t);
    connect(item, &QAction::triggered, this, [this, t] { GraphCommand(t); });
  }
  FGraphMore = FGraphMenu->addMenu(tr("More ..."));
  FGraphMore->setObjectName(QStringLiteral("GraphMoreMenu"));
  // Stays hidden until the active flight has extension values.
  FGraphMore->menuAction()->setVisible(false);
  connect(FGraphMenu, &QMenu::aboutToShow, this, [this] { UpdateFlightViewActions(); });
  view->insertSeparator(first);

  QAction* color = NewAction(nullptr, QStringLiteral("ActionViewColor"), tr("Track &color ..."));
  connect(color, &QAction::triggered, this, [this] {
    // The Flight menu's colour-scheme dialog, then the combo's colouring.
    if (QAction* dialog = Action(QStringLiteral("TrackColor"))) dialog->trigger();
    if (TFlightWin* w = ActiveFlightWindow()) FltColorBoxChange(w->ColorMode());
    Usage(QStringLiteral("view"), QStringLiteral("other_view_item"));
  });
  QAction* violation = NewAction(view, QStringLiteral("ActionViewAsViolation"), tr("&Airspace Violation"),
                                 QKeySequence(Qt::CTRL | Qt::Key_I));
  violation->setCheckable(true);
  connect(violation, &QAction::triggered, this, [this] { AirspaceViolationCommand(); });

  // The violation list, docked at the bottom.
  FViolationList = new QListWidget;
  FViolationList->setObjectName(QStringLiteral("AsViolationList"));
  FViolationDock = new QDockWidget(tr("Airspace violation"), Window());
  FViolationDock->setObjectName(QStringLiteral("TwAsViolation"));
  FViolationDock->setWidget(FViolationList);
  Main.addDockWidget(Qt::BottomDockWidgetArea, FViolationDock);
  FViolationDock->hide();
  // Closing the dock with its own button forgets the flight and unchecks the command.
  connect(FViolationDock->toggleViewAction(), &QAction::triggered, this, [this](bool on) {
    if (on) return;
    FViolationFlight = nullptr;
    if (QAction* a = Action(QStringLiteral("ActionViewAsViolation"))) a->setChecked(false);
  });

  // Flight toolbar: the colouring combo and the window's commands.
  QToolBar* bar = Toolbar(tbFlight);
  FFltColorBox = new QComboBox(bar);
  FFltColorBox->setObjectName(QStringLiteral("FltColorBox"));
  FFltColorBox->setToolTip(tr("Fix color"));
  for (const char* c : kColorings) FFltColorBox->addItem(tr(c));
  // activated fires only for a user's choice, so the setCurrentIndex calls elsewhere don't come
  // back here.
  connect(FFltColorBox, &QComboBox::activated, this, [this](int index) { FltColorBoxChange(index); });
  bar->addWidget(FFltColorBox);
  bar->addAction(color);
  for (const char* name : {"ActionViewLegend", "ActionViewParam"})
    if (QAction* a = Action(QString::fromLatin1(name))) bar->addAction(a);
  bar->addAction(violation);
  bar->addSeparator();
  for (const char* name : {"SelectActiveFlight", "Selection", "RemoveFlight"})
    if (QAction* a = Action(QString::fromLatin1(name))) bar->addAction(a);
  QAction* validate = NewAction(Menu(QStringLiteral("FlightMenu")), QStringLiteral("ActionFltValidate"),
                                tr("Validate IGC File"));
  connect(validate, &QAction::triggered, this, [this] { ValidateFlightCommand(); });
  bar->addAction(validate);

  connect(FMdiArea, &QMdiArea::subWindowActivated, this, [this] { UpdateFlightViewActions(); });
  UpdateFlightViewActions();
}

void TFlightCommands::SetFlightPage(int page) {
  // Pages outside 0 to 3 are ignored. A valid page is stored in the settings even when no flight
  // window is active.
  if (page < 0 || page > 3) return;
  FSettings.OpenPage = page;
  if (TFlightWin* w = ActiveFlightWindow()) w->SetView(kPageViews[page]);
  UpdateFlightViewActions();
}

uint16_t TFlightCommands::GraphMask() const {
  TFlightWin* w = ActiveFlightWindow();
  // With no active window the mask is 0x0FFF, which has the low twelve bits set.
  return w ? GraphMaskOf(w->State().Flights) : uint16_t{0x0FFF};
}

// A tag of 0 or more chooses that graph. -1 steps to the next available graph, but only when the
// graph page is already open; otherwise it just opens the page on the stored type. For an
// extension type, the value's code is stored so that UpdateFlightViewActions can find the same
// value in another flight.
void TFlightCommands::GraphCommand(int tag) {
  TFlightWin* w = ActiveFlightWindow();
  TFlight* current = w ? w->ActiveFlight() : nullptr;
  if (tag >= 0)
    FSettings.OpenGraphType = static_cast<uint8_t>(tag);
  else if (FSettings.OpenPage == 1)
    FSettings.OpenGraphType = static_cast<uint8_t>(NextGraphType(FSettings.OpenGraphType, GraphMask(), ExtCount(current)));
  if (w) {
    w->SetGraphType(FSettings.OpenGraphType);
    if (FSettings.OpenGraphType >= kFirstExtGraph && current)
      FSettings.OpenUnExt = current->ExtValues().GetCode(FSettings.OpenGraphType - kFirstExtGraph);
  }
  SetFlightPage(1);
  Usage(QStringLiteral("view"), QStringLiteral("flight_view_graph"));
}

void TFlightCommands::GraphBackCommand() {
  // Works only on the graph page; steps back using the same mask and extension count as the
  // forward step.
  if (FSettings.OpenPage != 1) return;
  TFlightWin* w = ActiveFlightWindow();
  TFlight* current = w ? w->ActiveFlight() : nullptr;
  FSettings.OpenGraphType = static_cast<uint8_t>(PrevGraphType(FSettings.OpenGraphType, GraphMask(), ExtCount(current)));
  if (w) w->SetGraphType(FSettings.OpenGraphType);
  UpdateFlightViewActions();
}

void TFlightCommands::FltColorBoxChange(int index) {
  TFlightWin* w = ActiveFlightWindow();
  if (!w || index < 0) return;
  // The combo is set under a signal blocker and before the equality check, so it shows the
  // window's mode even when the mode is unchanged.
  const QSignalBlocker block(FFltColorBox);
  FFltColorBox->setCurrentIndex(index);
  if (index == w->ColorMode()) return;
  w->SetColorMode(index);
  // "Multiple flights" is a window's own choice, never the start-up colouring.
  if (index != 1) FSettings.StartupFltColor = index;
  w->setFocus();
}

// Turning the command on fills the list from the active airspace container, switches the window
// and the combo to the airspace colouring, and shows the dock. The action is unchecked until all
// of that is done, so without an active flight it ends up unchecked.
void TFlightCommands::AirspaceViolationCommand() {
  QAction* action = Action(QStringLiteral("ActionViewAsViolation"));
  // The action's check mark already flipped: unchecked now means it was on.
  if (!action->isChecked()) {
    FViolationList->clear();
    FViolationDock->hide();
    FViolationFlight = nullptr;
    return;
  }
  action->setChecked(false);
  TFlightWin* w = ActiveFlightWindow();
  TFlight* flight = w ? w->ActiveFlight() : nullptr;
  if (!flight) return;
  QStringList lines;
  if (TAirspaceContainer* airspace = ActiveAirspaceContainer()) airspace->ListFlightInfringements(*flight, &lines);
  // A search with no finds still gives the list one line, so the dock never opens blank.
  if (lines.isEmpty()) lines << tr("No airspace crossing found.");
  FViolationList->clear();
  FViolationList->addItems(lines);
  FViolationFlight = flight;
  w->SetColorMode(kAirspaceColoring);
  {
    const QSignalBlocker block(FFltColorBox);
    FFltColorBox->setCurrentIndex(kAirspaceColoring);
  }
  FViolationDock->show();
  action->setChecked(true);
  Usage(QStringLiteral("view"), QStringLiteral("flight_view_airspace_violation"));
}

void TFlightCommands::ValidateFlightCommand() {
  TFlightWin* w = ActiveFlightWindow();
  TFlight* flight = w ? w->ActiveFlight() : nullptr;
  if (!flight) return;
  // Validation and the usage count happen before the code decides how to show the result.
  const uint8_t result = flight->Validate(true);
  Usage(QStringLiteral("view"), QStringLiteral("flight_validate_igc_file"));
  // The statistics name the result themselves.
  if (w->View() == kStatView && w->StatView() && w->StatView()->Tab() == 0) {
    w->StatView()->update();
    return;
  }
  // A maker whose check is a DOS program cannot be checked here without an
  // emulator: say what is missing instead of a bare "Not checked.".
  if (result == 3 && IsDosValidationCode(ValidationCode(flight->Header().MakerCode)) &&
      FindDosBox(FSettings.FlightAutoValidateDosBoxPath).isEmpty()) {
    if (PromptAsk(TPromptKind::Information, tr("You need to install DOSBox to validate this flight."), pbOk | pbCancel) ==
            mrOk &&
        Main.Dialogs.OpenUrl)
      Main.Dialogs.OpenUrl(QUrl(TUrlContainer().GetValue(QStringLiteral("DOSBOX_REDIRECT"))));
    return;
  }
  PromptTell(TPromptKind::Information, tr("File integrity") + QStringLiteral(": ") + ValidationResultName(result));
}

// Hides the page actions, the graph menu and the colour command for contest and waypoint-task
// children; the violation and validate commands need a flight window. The More menu is rebuilt
// only when the active flight changes. Shortcuts are reassigned last because they depend on the
// visibility set here.
void TFlightCommands::UpdateFlightViewActions() {
  if (!FGraphMenu) return;
  TFlightWin* w = ActiveFlightWindow();
  const TChildKind kind = ActiveChildKind();
  const bool flightPages = kind != TChildKind::Contest && kind != TChildKind::WpTask;
  const int page = FSettings.OpenPage;
  const char* const pageNames[] = {"ActionViewRoute", "ActionViewGraph", "ActionViewStat", "ActionView3D"};
  for (int p = 0; p < 4; ++p)
    if (QAction* a = Action(QString::fromLatin1(pageNames[p]))) {
      a->setVisible(flightPages);
      a->setChecked(page == p);
    }
  FGraphMenu->menuAction()->setVisible(flightPages);
  if (QAction* color = Action(QStringLiteral("ActionViewColor"))) color->setVisible(flightPages);
  if (QAction* violation = Action(QStringLiteral("ActionViewAsViolation"))) violation->setVisible(w != nullptr);
  if (QAction* validate = Action(QStringLiteral("ActionFltValidate"))) validate->setVisible(w != nullptr);
  const uint16_t mask = GraphMask();
  for (QAction* item : FGraphMenu->actions()) {
    if (item->menu()) continue;
    const int t = item->data().toInt();
    item->setChecked(FSettings.OpenGraphType == t);
    // The 0 passes no extension count; the items checked here are the fixed types only.
    item->setEnabled(GraphTypeAvailable(t, mask, 0));
  }
  // The "More ..." items follow the window's active flight.
  TFlight* current = w ? w->ActiveFlight() : nullptr;
  // FMoreFlight remembers which flight the menu was built for. A different flight rebuilds the
  // items, each carrying kFirstExtGraph plus its position as data.
  if (current != FMoreFlight) {
    FMoreFlight = current;
    FGraphMore->clear();
    const int count = ExtCount(current);
    FGraphMore->menuAction()->setVisible(count > 0);
    for (int i = 0; i < count; ++i) {
      const QString code = current->ExtValues().GetCode(i);
      const QString name = TExtContainer::Name(code);
      QAction* item = FGraphMore->addAction(name.isEmpty() ? code : QStringLiteral("%1 - %2").arg(code, name));
      item->setCheckable(true);
      item->setData(kFirstExtGraph + i);
      connect(item, &QAction::triggered, this, [this, t = kFirstExtGraph + i] { GraphCommand(t); });
    }
    if (FSettings.OpenGraphType >= kFirstExtGraph && w) {
      // The extension graph follows its code into the new flight, or falls back to the altitude.
      int type = 0;
      // The match is case-insensitive and a later match wins. For example, a stored code equal to
      // the flight's third value gives kFirstExtGraph + 2.
      for (int i = 0; i < count; ++i)
        if (current->ExtValues().GetCode(i).compare(FSettings.OpenUnExt, Qt::CaseInsensitive) == 0)
          type = kFirstExtGraph + i;
      FSettings.OpenGraphType = static_cast<uint8_t>(type);
      w->SetGraphType(type);
    }
  }
  for (QAction* item : FGraphMore->actions()) item->setChecked(item->data().toInt() == FSettings.OpenGraphType);
  if (w) {
    const QSignalBlocker block(FFltColorBox);
    FFltColorBox->setCurrentIndex(w->ColorMode());
  }
  FFltColorBox->setEnabled(w != nullptr);
  AssignViewShortcuts();
}

// In each list, the first visible and enabled action takes Alt+key and every later one loses it,
// so no two actions share a key. For example, on a contest child ActionViewRoute is hidden, so a
// visible ActionViewMap holds Alt+1.
void TFlightCommands::AssignViewShortcuts() {
  // Alt+1, Alt+2 and Alt+4 belong to actions told apart only by visibility:
  // only the visible, enabled one holds the key.
  const std::pair<Qt::Key, QStringList> keys[] = {
      {Qt::Key_1, {QStringLiteral("ActionViewRoute"), QStringLiteral("ActionViewMap")}},
      {Qt::Key_2, {QStringLiteral("ActionView3D"), QStringLiteral("ActionViewDetails")}},
      {Qt::Key_4,
       {QStringLiteral("ActionViewStat"), QStringLiteral("ActionViewWaypointList"), QStringLiteral("ActionViewIcons")}}};
  for (const auto& [key, names] : keys) {
    bool given = false;
    for (const QString& name : names) {
      QAction* a = Action(name);
      if (!a) continue;
      const bool holds = !given && a->isVisible() && a->isEnabled();
      a->setShortcut(holds ? QKeySequence(Qt::ALT | key) : QKeySequence());
      given = given || holds;
    }
  }
}

// Installs the flight windows' static hooks as closures over QPointers to the map and replay
// modules. Once a module is gone, each hook falls back: false, nothing done, or {0, 0} tiles.
void TFlightCommands::Install3dViewHooks() {
  const QPointer<TMapCommands> maps(Modules().Maps.get());
  const QPointer<TReplayCommands> replay(Modules().Replay.get());
  TFlightWin::Replay3dHook() = [replay] { return replay && replay->AniClock().Mode() != kAniStop; };
  TFlightWin::PauseReplayHook() = [replay] {
    if (replay) replay->SetAniMode(kAniPause);
  };
  // Only the replayed window moves the clock; the others' drags stay theirs.
  TFlightWin::ReplayClockHook() = [replay](TFlightWin& window, TFlight& flight) {
    // The clock moves only when it has a window and that window is this window's replay target; a
    // flight without fixes has no current fix to read.
    if (!replay || !replay->AniClock().Window() || replay->AniClock().Window() != replay->AniTargetFor(&window)) return;
    if (flight.Count() == 0) return;
    // The clock gets the fix time minus the flight's shift in this window; for example, a fix at
    // 3600 s with a 600 s shift sets 3000.
    replay->SetAniClock(flight.CurrentFix().tsec - window.State().ShiftOf(&flight));
  };
  TFlightWin::TileCountHook() = [maps](const TLoLaRect& box, double radPerPixel) {
    return maps ? maps->Count3dTiles(box, radPerPixel) : std::pair<int, int>{0, 0};
  };
}
