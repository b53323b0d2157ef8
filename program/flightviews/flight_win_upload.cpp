// The upload items of the flight window's context menu: the main window's
// "Upload to Cloud" and the submenu "Upload to ..." with the four
// online-contest uploads, put at the top of the menu.
#include <QAction>
#include <QMenu>

#include "flightviews/flight_win.h"

std::function<TFlightWin::TUploadActions()>& TFlightWin::UploadActionsHook() {
  static std::function<TUploadActions()> hook;
  return hook;
}

std::function<void(TFlight& flight)>& TFlightWin::AnonUploadHook() {
  static std::function<void(TFlight& flight)> hook;
  return hook;
}

void TFlightWin::ChildPopupPopup() {
  TMapForm::ChildPopupPopup();
  const TUploadActions actions = UploadActionsHook() ? UploadActionsHook()() : TUploadActions{};
  if (!FUploadMenu) {
    FUploadMenu = new QMenu(tr("Upload to ..."), ChildPopup);
    FUploadMenu->setObjectName(QStringLiteral("UploadToMenu"));
    QAction* first = ChildPopup->actions().value(0);
    ChildPopup->insertMenu(first, FUploadMenu);
    FUploadSeparator = ChildPopup->insertSeparator(first);
  }
  if (actions.Cloud && !ChildPopup->actions().contains(actions.Cloud)) {
    ChildPopup->insertAction(FUploadMenu->menuAction(), actions.Cloud);
  }
  if (actions.Cloud) actions.Cloud->setVisible(true);
  for (QAction* a : actions.Contests) {
    if (!a) continue;
    if (!FUploadMenu->actions().contains(a)) FUploadMenu->addAction(a);
    a->setVisible(true);
    a->setEnabled(true);
  }
  bool any = false;
  for (QAction* a : FUploadMenu->actions()) any = any || a->isVisible();
  FUploadMenu->menuAction()->setVisible(any);
  FUploadSeparator->setVisible(any || (actions.Cloud != nullptr));
}
