// The waypoint items of the map's context menu.
#include <QAction>
#include <QMenu>

#include "mapviews/map_form.h"
#include "planning/wp_container.h"

void TMapForm::AddWaypointItems() {
  if (!WpHereItem) {
    // Made once, ahead of the window's other items.
    QAction* first = ChildPopup->actions().isEmpty() ? nullptr : ChildPopup->actions().front();
    WpHereItem = new QAction(tr("Waypoint &Here"), ChildPopup);
    WpEditItem = new QAction(tr("Waypoint &Edit"), ChildPopup);
    WpRemoveItem = new QAction(tr("Waypoint &Remove"), ChildPopup);
    WpHereItem->setObjectName(QStringLiteral("PopupWpHereItem"));
    WpEditItem->setObjectName(QStringLiteral("PopupWpEditItem"));
    WpRemoveItem->setObjectName(QStringLiteral("PopupWpRemoveItem"));
    ChildPopup->insertActions(first, {WpHereItem, WpEditItem, WpRemoveItem});
    connect(WpHereItem, &QAction::triggered, this, [this] {
      if (TWpContainer* wps = FActiveWpContainer ? FActiveWpContainer() : nullptr)
        wps->InsertWpAt(FMouseLat, FMouseLon, FPointerElevation);
    });
    connect(WpEditItem, &QAction::triggered, this, [this] {
      if (TWpContainer* wps = FActiveWpContainer ? FActiveWpContainer() : nullptr) wps->EditWp(FPopupWp);
    });
    connect(WpRemoveItem, &QAction::triggered, this, [this] {
      if (TWpContainer* wps = FActiveWpContainer ? FActiveWpContainer() : nullptr) wps->DeleteWpAsk(FPopupWp);
    });
  }
  TWpContainer* wps = FActiveWpContainer ? FActiveWpContainer() : nullptr;
  FPopupWp = wps && FView.Valid() ? WaypointAt(FMouseLon, FMouseLat) : -1;
  const bool competition = FCompetitionOpen && FCompetitionOpen();
  const bool mapPage = wps && FViewCode == kMapView && !competition;
  WpHereItem->setVisible(mapPage && FPopupWp < 0);
  WpEditItem->setVisible(mapPage && FPopupWp >= 0);
  WpRemoveItem->setVisible(mapPage && FPopupWp >= 0);
}
