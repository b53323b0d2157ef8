// The main window's commands over the flight windows' pages and dialogs,
// the cockpit panel with the replay dials, and flights dragged from a flight
// window's parameter list onto the main window.
#include <QDockWidget>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

#include "core/setting.h"
#include "flights/flight.h"
#include "flightviews/flight_dialogs.h"
#include "flightviews/flight_win.h"
#include "flightviews/instruments.h"
#include "flightviews/param_list.h"
#include "shell/command_modules.h"
#include "shell/main_form.h"

void TMainForm::AddFlightPageCommands(QMenu* view) {
  // The replay dials of the cockpit panel follow the flight windows' cursor.
  if (QDockWidget* dock = Panel(tr("Cockpit")))
    if (auto* cockpit = qobject_cast<TCockpitPanel*>(dock->widget())) {
      const TFix& units = FSettings.UnitVal;
      cockpit->Instruments().SetUnits(units.aa, units.w, units.gsp);
      TFlightWin::InstrumentsHook() = [panel = QPointer<TCockpitPanel>(cockpit)](const TFix& fix) {
        if (panel && panel->isVisible()) panel->Instruments().Draw(fix);
      };
    }

  QMenu* flight = new QMenu(tr("F&light"), this);
  flight->setObjectName(QStringLiteral("FlightMenu"));
  menuBar()->insertMenu(view->menuAction(), flight);
  QList<QPointer<QAction>> needWindow;
  const auto add = [&](const QString& text, const char* name, bool windowOnly, auto run) {
    QAction* a = flight->addAction(text);
    a->setObjectName(QString::fromLatin1(name));
    connect(a, &QAction::triggered, this, run);
    if (windowOnly) needWindow << a;
  };
  add(tr("R&emove Flight ..."), "RemoveFlight", true, [this] {
    if (TFlightWin* w = ActiveFlightWindow()) TDeleteFlightDlg(*w, this).exec();
  });
  add(tr("S&ynchronization..."), "Synchronization", true, [this] {
    Commands().Replay->StopReplay();  // the animation stops first
    if (TFlightWin* w = ActiveFlightWindow()) TSynhroDlg(*w, this).exec();
  });
  add(tr("Track &color ..."), "TrackColor", true, [this] {
    if (TFlightWin* w = ActiveFlightWindow()) TColorDialog(*w, FSettings, this).exec();
  });
  add(tr("Ani&mation rate..."), "AnimationRate", false, [this] {
    TAniSpeedDialog dialog(FSettings.AniSpeed, this);
    if (dialog.exec() == QDialog::Accepted) FSettings.AniSpeed = dialog.Speed();
  });
  add(tr("Select &Active Flight"), "SelectActiveFlight", true, [this] {
    if (TFlightWin* w = ActiveFlightWindow()) TActiveFlightDlg(*w, this).exec();
  });
  add(tr("&Selection"), "Selection", true, [this] {
    if (TFlightWin* w = ActiveFlightWindow()) TSelectionDlg(*w, this).exec();
  });
  // Reads the area alone: it also reports while the main window is taken down.
  const auto enable = [area = FMdiArea, needWindow] {
    QMdiSubWindow* w = CurrentChild(area);
    const bool any = w && qobject_cast<TFlightWin*>(w->widget());
    for (const QPointer<QAction>& a : needWindow)
      if (a) a->setEnabled(any);
  };
  connect(FMdiArea, &QMdiArea::subWindowActivated, FMdiArea, enable);
  connect(flight, &QMenu::aboutToShow, FMdiArea, enable);
  enable();
}

bool TMainForm::DropFlightRows(QDropEvent* e, bool drop) {
  auto* rows = qobject_cast<TParamListView*>(e->source());
  if (!rows) return false;
  e->setDropAction(Qt::CopyAction);
  e->accept();
  if (drop) OpenDroppedFlightRows(*rows);
  return true;
}

TFlightWin* TMainForm::OpenDroppedFlightRows(TParamListView& rows) {
  const std::vector<TFlight*> flights = rows.SelectedFlights();
  if (flights.empty()) return nullptr;
  // A new window with the selected flights; the source keeps them too.
  FCurrentFlightWindow = nullptr;
  TFlightWin* window = NewFlightWindow();
  for (TFlight* f : flights) window->AddFlight(f);
  window->UpdateFlights();
  return window;
}
