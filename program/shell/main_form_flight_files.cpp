// The main window's flight-file dialogs: "Select Flight" for every
// multi-flight file, the open dialog with its preview and desktop choice,
// "Add Flight" and the flight search over the find cache.
#include <QCoreApplication>
#include <QMdiArea>
#include <QMenu>
#include <QSettings>

#include "core/app_error.h"
#include "core/file_opener.h"
#include "core/setting.h"
#include "flights/find_cache.h"
#include "flights/flight_container.h"
#include "flightviews/flight_find_dialog.h"
#include "flightviews/flight_menu.h"
#include "flightviews/flight_win.h"
#include "flightviews/open_flight_dialog.h"
#include "planning/waypoint.h"
#include "planning/wp_container.h"
#include "shell/command_modules.h"
#include "shell/main_form.h"

void TMainForm::AddFlightFileDialogs(QMenu* file) {
  FFlightChooser = std::make_unique<TFlightMenuChooser>(this);
  FFlightContainer->SetChooser(FFlightChooser.get());

  Commands().File->AskOpenFlightFiles = [this](bool desktopChoice, QStringList& names, QString& desktop) {
    TOpenFlightDialog dialog(FSettings, Store(), this);
    dialog.DesktopChoice = desktopChoice;
    if (!dialog.Execute()) return false;
    names = dialog.selectedFiles();
    desktop = dialog.DesktopName;
    return true;
  };

  Dialogs.SearchFlights = [this](QList<TFoundFlight>& found, bool& singleWindow) {
    std::vector<TFltFindDialog::TPlace> places;
    if (FWps)
      for (int i = 0; i < FWps->Count(); ++i)
        if (const TWp* wp = FWps->GetWp(i)) places.push_back({wp->Name, wp->Lat, wp->Lon});
    TFltFindDialog dialog(TFindCache::Instance(), Store(), std::move(places), FSettings.WpHomeName,
                          FSettings.FlightFolder, this);
    if (dialog.exec() != QDialog::Accepted) return false;
    for (const TFltFindDialog::TChosen& chosen : dialog.Selected()) found.append({chosen.FileName, chosen.Position});
    singleWindow = dialog.OpenSingle();
    return !found.isEmpty();
  };
  // The cache goes back to "index.dat" when the program ends.
  connect(qApp, &QCoreApplication::aboutToQuit, this, [] {
    try {
      TFindCache::SaveInstance();
    } catch (const EAppError&) {
      // the next run reads the files again
    }
  });

  QAction* open = Action(QStringLiteral("OpenFile"));
  QAction* add = new QAction(tr("A&dd Flight ..."), this);
  add->setObjectName(QStringLiteral("ActionFltAdd"));
  const QList<QAction*> items = file->actions();
  const qsizetype at = items.indexOf(open);
  file->insertAction(at >= 0 && at + 1 < items.size() ? items[at + 1] : nullptr, add);
  connect(add, &QAction::triggered, this, &TMainForm::AddFlightCommand);
}

void TMainForm::AddFlightCommand() {
  QStringList names;
  QString desktop;
  const auto& ask = Commands().File->AskOpenFlightFiles;
  if (!ask || !ask(false, names, desktop) || names.isEmpty()) return;
  // The flights join the active flight window (a new one when there is none).
  FCurrentFlightWindow = ActiveFlightWindow();
  OpenFiles(JoinOpenList(names), true);
}
