// The main window's optimisation panel: the contest results of the active
// flight window's flight, drawn on that window's map through its
// paint-after hook, and the optimisation thread's progress. All of it runs
// on the main thread: the results reach the flight's list by queued calls.
#include "shell/flight_commands.h"

#include <QAction>
#include <QCoreApplication>
#include <QDockWidget>
#include <QEvent>
#include <QFileInfo>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QToolBar>

#include "contests/contest_flight_results.h"
#include "contests/contest_optimizer.h"
#include "core/app_error.h"
#include "core/glider_index.h"
#include "core/log_writer.h"
#include "core/setting.h"
#include "core/units.h"
#include "flights/flight.h"
#include "flights/flight_container.h"
#include "flightviews/flight_win.h"
#include "planning/declared_task.h"
#include "planning/task.h"
#include "shell/main_form.h"
#include "shell/optimization_panel.h"
#include "shell/status_progress.h"
#include "widgets/paint_win.h"

namespace {

// Tells the main window when the bound window is about to close, while it
// still exists.
class TCloseWatcher final : public QObject {
 public:
  // Parented to the object it watches, so it is deleted with that object unless it is deleted
  // first; the callback is kept until then.
  TCloseWatcher(QObject* parent, std::function<void()> closing) : QObject(parent), FClosing(std::move(closing)) {}
  bool eventFilter(QObject* watched, QEvent* e) override {
    // The callback only observes the event: the base result is returned, so the close goes on as
    // usual, and the callback runs once for each Close event that arrives.
    if (e->type() == QEvent::Close && FClosing) FClosing();
    return QObject::eventFilter(watched, e);
  }

 private:
  std::function<void()> FClosing;
};

// An index below zero or past the last fix shows time 0 instead of reading outside the fix list.
// The format is passed in untranslated and looked up in the TMainForm context, so both callers
// share one translation.
QString SoarText(const char* format, TFlight& flight, int index) {
  const int tsec = index >= 0 && index < flight.Count() ? flight.Fix(index).tsec : 0;
  return QCoreApplication::translate("TMainForm", format).arg(SecToTimeStr(tsec, QStringLiteral("hh:nn:ss")));
}

}  // namespace

TFlightWin* TFlightCommands::OptimizationBound() const { return FOptBound; }

// A null flight gives null results, so callers can pass a bound window's ActiveFlight() straight
// in. Otherwise this is the address of the optimizer's own results for that flight, not a copy.
TContestResults* TFlightCommands::OptResultsOf(TFlight* flight) {
  return flight ? &Main.Optimizer().ResultsOf(*flight) : nullptr;
}

// Builds the panel and its dock once, hidden on the right, and wires the panel's callbacks to the
// handlers below. The dock's visibility drives the binding: showing it binds the active flight
// window, and hiding it unbinds through UpdateOptimizationPanel(nullptr), which gives the window
// its own paint hook back.
void TFlightCommands::AddOptimizationPanel() {
  FOptPanel = new TOptimizationPanel;
  FOptDock = new QDockWidget(tr("Optimization"), Window());
  FOptDock->setObjectName(QStringLiteral("TwOptimization"));
  FOptDock->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
  FOptDock->setWidget(FOptPanel);
  Main.addDockWidget(Qt::RightDockWidgetArea, FOptDock);
  FOptDock->hide();
  connect(FOptDock, &QDockWidget::visibilityChanged, this, [this](bool visible) {
    // When the dock is shown but no flight window is active, neither branch runs and the current
    // binding stays as it is.
    if (visible && ActiveFlightWindow())
      UpdateOptimizationPanel(ActiveFlightWindow());
    else if (!visible)
      UpdateOptimizationPanel(nullptr);
  });
  // Its own close button: no longer wanted.
  connect(FOptDock->toggleViewAction(), &QAction::triggered, this, [this](bool on) {
    // Only an uncheck marks the panel as unwanted; checking leaves the toolbar state alone.
    if (!on) Main.ToolbarStates().SetWanted(tbOptimization, false);
  });
  // A new handicap index rescales every score and rebuilds the list.
  FOptPanel->OnIndexAccepted = [this](int index) { ShowOptimizationResults(index); };
  // The results ask for room; the map keeps what it cannot give.
  FOptPanel->OnWidthWanted = [this](int widthPx) {
    // A floating dock keeps its own size; only a docked one asks the main window to widen its
    // column.
    if (!FOptDock->isFloating()) Main.resizeDocks({FOptDock}, {widthPx}, Qt::Horizontal);
  };
  FOptPanel->OnResultClick = [this](int tag) { RadioBtnChange(tag); };
  FOptPanel->OnGroupClick = [this](int group) { OptLabelClick(group); };
  FOptPanel->OnCopy = [this] { BtnOptCopyClick(); };
  FOptPanel->OnClose = [this] {
    Main.ToolbarStates().SetWanted(tbOptimization, false);
    FOptDock->hide();
  };
  // The Selection command runs first; then the bound window's selection bounds fill the soaring
  // texts. Optimisation starts only for a flight that is not yet optimised.
  FOptPanel->OnSoaringClick = [this] {
    if (QAction* selection = Action(QStringLiteral("Selection"))) selection->trigger();
    TFlight* f = FOptBound ? FOptBound->ActiveFlight() : nullptr;
    if (!f) return;
    FOptPanel->SetSoaringTexts(SoarText("Soaring begin:  %1", *f, f->GetSelectionStart()),
                               SoarText("Soaring end:  %1", *f, f->GetSelectionEnd()));
    if (!Main.Optimizer().IsOptimized(*f)) FFlightContainer->StartOptimization(f);
  };

  // The thread's progress replaces the status-bar read-out of the best result.
  Main.Optimizer().OnProgress = [this](TFlight& flight, int value) { UMOptimizeProgress(value, &flight); };

  // The action is checkable so that its check mark can mirror whether the panel is wanted;
  // UpdateOptimizationDock sets it from the toolbar states.
  QAction* optimize = NewAction(nullptr, QStringLiteral("ActionFltOptimize"), tr("&Optimize"),
                                QKeySequence(Qt::CTRL | Qt::Key_L));
  optimize->setCheckable(true);
  optimize->setToolTip(tr("Optimize"));
  optimize->setStatusTip(tr(" Optimize selected flight for longest tasks"));
  connect(optimize, &QAction::triggered, this, [this] { ActionFltOptimizeExecute(); });
  if (QMenu* flight = Menu(QStringLiteral("FlightMenu"))) flight->addAction(optimize);
  Toolbar(tbFlight)->addAction(optimize);
  connect(FMdiArea, &QMdiArea::subWindowActivated, this, [this] {
    // A flight window that becomes active shows its flight in the panel.
    UMOptimizePanel(ActiveFlightWindow());
  });
}

// Runs after the action's check mark has already flipped, so checked means "open". Any route edit
// is ended before the flight is optimised. Usage is counted even when an EAppError was caught and
// logged.
void TFlightCommands::ActionFltOptimizeExecute() {
  QAction* action = Action(QStringLiteral("ActionFltOptimize"));
  try {
    TFlightWin* w = ActiveFlightWindow();
    if (w && action->isChecked()) {
      if (w->RouteEditing()) w->EndRouteEdit();
      if (TFlight* f = w->ActiveFlight(); f && !Main.Optimizer().IsOptimized(*f)) FFlightContainer->StartOptimization(f);
      FOptDock->show();
      Main.DockPanelIfOffWindow(FOptDock, Qt::RightDockWidgetArea);
      Main.ToolbarStates().SetWanted(tbOptimization, true);
    } else {
      Main.ToolbarStates().SetWanted(tbOptimization, false);
    }
    Main.UpdateToolbars();
  } catch (const EAppError& error) {
    // The command never stops the user's work: the failure goes to its log.
    AppendToLog(QStringLiteral("Optimize.log"), QStringLiteral("Exception in ActionFltOptimizeExecute: ") + error.Message());
  }
  Usage(QStringLiteral("edit"), QStringLiteral("optimize_flight"));
}

// Brings the dock and the action in line with the toolbar states: the dock follows Visible, the
// action's presence follows HasContext and its check mark follows Wanted. setVisible is called
// only on a real change, because each change fires visibilityChanged, which rebinds the panel.
void TFlightCommands::UpdateOptimizationDock() {
  if (!FOptDock) return;
  const bool show = Main.ToolbarStates().Visible(tbOptimization);
  if (FOptDock->isVisible() != show) FOptDock->setVisible(show);
  if (QAction* a = Action(QStringLiteral("ActionFltOptimize"))) {
    a->setVisible(Main.ToolbarStates().HasContext(tbOptimization));
    a->setChecked(Main.ToolbarStates().Wanted(tbOptimization));
  }
}

// Binds the panel to one flight window at a time. Leaving a window restores the paint-after
// callback saved from it and deletes its close watcher. A newly bound window has its callback
// saved and replaced by OptimizationPaintAfter, which still calls it. Binding the same window
// again skips both steps, so the saved callback is never overwritten by the wrapper. nullptr only
// unbinds.
void TFlightCommands::UpdateOptimizationPanel(TFlightWin* window) {
  if (FOptBound && FOptBound != window) {
    // The window gets its own paint-after work back and is drawn once more.
    if (TPaintWin* paint = FOptBound->PaintWindow()) {
      paint->OnPaintAfter = FOptSavedPaintAfter;
      paint->update();
    }
    FOptSavedPaintAfter = nullptr;
    delete FOptWatcher;
    FOptWatcher = nullptr;
  }
  // This must be worked out before FOptBound is assigned; afterwards the two would always be
  // equal.
  const bool newlyBound = window && FOptBound != window;
  FOptBound = window;
  if (!window) return;
  if (newlyBound) {
    TPaintWin* paint = window->PaintWindow();
    FOptSavedPaintAfter = paint->OnPaintAfter;
    paint->OnPaintAfter = [this](TPaintWin* sender) { OptimizationPaintAfter(sender); };
    FOptWatcher = new TCloseWatcher(window, [this, window] {
      // A close that arrives after the panel has moved to another window changes nothing.
      if (FOptBound == window) UpdateOptimizationPanel(nullptr);
    });
    window->installEventFilter(FOptWatcher);
  }
  TFlight* f = window->ActiveFlight();
  // The restart, soaring texts and glider index are refreshed only when the shown flight changes.
  // Re-activating the same flight therefore keeps an index the user typed.
  if (f && f != FOptShownFlight) {
    FFlightContainer->StartOptimization(f);
    FOptPanel->SetSoaringTexts(SoarText("Soaring begin:  %1", *f, f->GetSelectionStart()),
                               SoarText("Soaring end:  %1", *f, f->GetSelectionEnd()));
    TGliderIndexMatch match;
    const double index = FindGliderIndex(f->Header().GliderType, match, FSettings.GliderIndex1);
    // qRound gives the panel a whole number; for example 108.6 becomes 109.
    FOptPanel->SetIndex(qRound(index));
  }
  FOptShownFlight = f;
  // This runs even when f is null. The list is then left as it was, and only the copy button is
  // disabled.
  ShowOptimizationResults(0);
}

// OptScoreFactor turns the panel's index text into a factor. The factor is written into every
// result of every group before any description is made, so all shown scores use it. The panel is
// rebuilt between BeginResults and EndResults with one group per list group, and the selected
// result is marked.
void TFlightCommands::ShowOptimizationResults(int index) {
  const double factor = OptScoreFactor(index, FOptPanel->IndexText());
  TContestResults* results = FOptShownFlight ? OptResultsOf(const_cast<TFlight*>(FOptShownFlight)) : nullptr;
  TOpt* selected = nullptr;
  if (results) {
    TOptList& list = results->List();
    const TContestSettings& s = results->Settings();
    for (int g = 0; g < list.Count(); ++g)
      for (int i = 0; i < list.GetItem(g)->Count(); ++i) list.GetItem(g)->GetItem(i)->ScoreFactor = factor;
    selected = list.GetSelected(s);
    FOptPanel->BeginResults();
    for (int g = 0; g < list.Count(); ++g) {
      const TOptGroup* group = list.GetItem(g);
      FOptPanel->AddGroup(g, group->Name());
      for (int i = 0; i < group->Count(); ++i) {
        const TOpt* r = group->GetItem(i);
        FOptPanel->AddResult(g, i, r->GetDescription(s), r == selected);
      }
    }
    FOptPanel->EndResults();
  }
  // Copy is offered only for a selected result whose State is 1 or 2.
  FOptPanel->SetCopyEnabled(selected && (selected->State == 1 || selected->State == 2));
  // Repaints the map so that OptimizationPaintAfter draws the newly selected result.
  if (FOptBound) FOptBound->PaintWindow()->update();
}

// Runs inside the bound window's paint. The window's own saved drawing comes first, so the result
// is drawn on top. Only the selected result is drawn, using the window's current map transform
// numbers.
void TFlightCommands::OptimizationPaintAfter(TPaintWin* sender) {
  if (FOptSavedPaintAfter) FOptSavedPaintAfter(sender);
  TFlight* f = FOptBound ? FOptBound->ActiveFlight() : nullptr;
  TContestResults* results = OptResultsOf(f);
  if (!results || !sender || !sender->Canvas()) return;
  if (const TOpt* r = results->List().GetSelected(results->Settings())) {
    const TMapTransformNumbers view = FOptBound->Numbers();
    r->Draw(*sender->Canvas(), view.Nx, view.Kx, view.Ny, view.Ky);
  }
}

// tag packs the group into the high 16 bits and the result index into the low 16 bits, read as
// signed. For example, 131073 = 2·65536 + 1 gives group 2, index 1. The map is repainted even when
// there are no results.
void TFlightCommands::RadioBtnChange(int tag) {
  if (!FOptBound) return;
  if (TContestResults* results = OptResultsOf(FOptBound->ActiveFlight())) {
    const int group = tag >> 16;
    const int index = static_cast<int16_t>(tag & 0xFFFF);
    if (TOptGroup* g = results->List().GetItem(group)) {
      g->SetSelectedIndex(index);
      if (TOpt* r = g->GetItem(index)) results->List().Select(r);
    }
  }
  FOptBound->PaintWindow()->update();
}

// Clearing the group's choice with -1 lets GetSelectedIndex pick the result by the contest
// settings. That result is then selected, and its radio button is found by the same group·65536 +
// index packing that RadioBtnChange reads.
void TFlightCommands::OptLabelClick(int group) {
  if (!FOptBound) return;
  if (TContestResults* results = OptResultsOf(FOptBound->ActiveFlight())) {
    if (TOptGroup* g = results->List().GetItem(group)) {
      g->SetSelectedIndex(-1);
      const int best = g->GetSelectedIndex(results->Settings());
      if (TOpt* r = g->GetItem(best)) results->List().Select(r);
      if (QRadioButton* radio = FOptPanel->RadioByTag(best + group * 65536)) radio->setChecked(true);
    }
  }
  FOptBound->PaintWindow()->update();
}

// Copies the selected result into the flight's declared task, evaluates the flight against it
// again, closes the panel and posts a map refresh. Nothing happens without results, without a
// selected result, or when the declared task is not a TDeclaredTask.
void TFlightCommands::BtnOptCopyClick() {
  TFlight* f = FOptBound ? FOptBound->ActiveFlight() : nullptr;
  TContestResults* results = OptResultsOf(f);
  if (!results) return;
  const TOpt* r = results->List().GetSelected(results->Settings());
  auto* declared = dynamic_cast<TDeclaredTask*>(&f->DeclaredTask());
  if (!r || !declared) return;
  r->AssignToTask(&declared->Task(), results->Settings());
  declared->Task().EvaluateFlight(f, true, declared->Context());
  Main.ToolbarStates().SetWanted(tbOptimization, false);
  FOptDock->hide();
  Post(UM_REFRESHMAPS);
}

void TFlightCommands::UMOptimizePanel(TFlightWin* window) {
  // Rebinding happens only while the dock is visible; a hidden dock stays unbound when windows
  // change.
  if (FOptDock && FOptDock->isVisible()) UpdateOptimizationPanel(window);
}

void TFlightCommands::UMOptimizeProgress(int value, TFlight* flight) {
  // Values from 0 to 100 are percentages. Any other value is a code whose name is kept for later
  // progress texts; this happens before the flight filter below, so codes from any flight are
  // stored.
  if (value < 0 || value > 100) FOptResultName = OptResultName(value);
  TFlightWin* w = ActiveFlightWindow();
  if (!w || !flight || w->ActiveFlight() != flight) return;
  // The unsigned cast sends negative values into the "above 100" branch, because -1 becomes a huge
  // number; u <= 100 holds only for 0 to 100. Any other value rebuilds the list.
  const auto u = static_cast<unsigned>(value);
  if (FOptDock->isVisible()) {
    if (u <= 100)
      Main.ShowProgress(&Main, value % 100,
                   tr("Optimizing for ") + QStringLiteral(" ") + FOptResultName + QStringLiteral(" (") +
                       QFileInfo(flight->FileName()).fileName() + QStringLiteral(")"));
    else
      ShowOptimizationResults(0);
  }
  // This runs whether or not the dock is visible, so the status-bar read-out is always cleared
  // once a code arrives.
  if (u > 100) Main.ShowProgress(&Main, 0, QString());
}
