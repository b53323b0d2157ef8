/*
 * Shows the waypoints of one container as a read-only table that the window owns. The constructor
 * fills one row per waypoint, once, and sets the file's name as the caption and the full path as
 * the tooltip. WaypointCount and Row read the tree's rows, not the container, so they give the
 * text as it is shown.
 */
#include "shell/waypoint_list_window.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cmath>

#include "core/coordinates.h"
#include "planning/waypoint.h"
#include "planning/wp_container.h"

TWaypointListWindow::TWaypointListWindow(std::unique_ptr<TWpContainer> container, const QString& path,
                                         QWidget* parent)
    : QWidget(parent), FContainer(std::move(container)) {
  FList = new QTreeWidget(this);
  FList->setRootIsDecorated(false);
  FList->setHeaderLabels({tr("Name"), tr("Code"), tr("Country"), tr("Latitude"), tr("Longitude"), tr("Elevation")});
  FList->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  for (int i = 0; i < FContainer->Count(); ++i) {
    const TWp* wp = FContainer->GetWp(i);
    // Elevation is rounded to whole metres with std::lround, so 412.6 shows as "413 m" in column
    // 5, which the next line aligns right.
    auto* item = new QTreeWidgetItem(FList, {wp->Name, wp->Code, wp->Country, LatToStr(wp->Lat), LonToStr(wp->Lon),
                                             QStringLiteral("%1 m").arg(std::lround(wp->Elev))});
    item->setTextAlignment(5, Qt::AlignRight | Qt::AlignVCenter);
  }
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(FList);
  setWindowTitle(QFileInfo(path).fileName());
  setToolTip(path);
}

TWaypointListWindow::~TWaypointListWindow() = default;

int TWaypointListWindow::WaypointCount() const { return FList->topLevelItemCount(); }

QStringList TWaypointListWindow::Row(int index) const {
  const QTreeWidgetItem* item = FList->topLevelItem(index);
  // An index outside 0..count-1 gives a null item, and so an empty list instead of a crash.
  if (!item) return {};
  QStringList row;
  for (int c = 0; c < FList->columnCount(); ++c) row.append(item->text(c));
  return row;
}
