/*
 * Shows the opened flights as rows of a four-column list (file name, pilot, date and fix count)
 * and sets the window title to the file names of all rows. AddFlight appends a row and then calls
 * UpdateFlights, so the title follows row order; FlightCount and Row read the rows back as shown.
 */
#include "shell/flight_summary_window.h"

#include <QDate>
#include <QFileInfo>
#include <QHeaderView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "flights/flight.h"

TFlightSummaryWindow::TFlightSummaryWindow(QWidget* parent) : QWidget(parent) {
  FList = new QTreeWidget(this);
  FList->setRootIsDecorated(false);
  FList->setHeaderLabels({tr("File"), tr("Pilot"), tr("Date"), tr("Fixes")});
  FList->header()->setStretchLastSection(false);
  FList->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  // Set after the general mode, so only the file column takes spare width and the others fit their
  // text.
  FList->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(FList);
}

void TFlightSummaryWindow::AddFlight(const TFlight& flight) {
  const double days = flight.Header().FlightDate;
  // Days since 1899-12-30; 0 when the log has no readable date.
  const QString date = days > 0 ? QDate(1899, 12, 30).addDays(static_cast<qint64>(days)).toString(Qt::ISODate)
                                : QStringLiteral("---");
  auto* item = new QTreeWidgetItem(FList, {QFileInfo(flight.FilePath()).fileName(), flight.Header().Pilot, date,
                                           QString::number(flight.Count())});
  item->setToolTip(0, flight.FilePath());
  item->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
  UpdateFlights();
}

int TFlightSummaryWindow::FlightCount() const { return FList->topLevelItemCount(); }

QStringList TFlightSummaryWindow::Row(int index) const {
  const QTreeWidgetItem* item = FList->topLevelItem(index);
  // An index out of range gives an empty list instead of failing.
  if (!item) return {};
  QStringList row;
  for (int c = 0; c < FList->columnCount(); ++c) row.append(item->text(c));
  return row;
}

void TFlightSummaryWindow::UpdateFlights() {
  QStringList names;
  for (int i = 0; i < FlightCount(); ++i) names.append(FList->topLevelItem(i)->text(0));
  setWindowTitle(names.join(QStringLiteral(", ")));
}
