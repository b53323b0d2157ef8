#include "flightviews/flight_menu.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

TFlightMenu::TFlightMenu(const std::vector<TListedFlight>& flights, QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("FlightMenu"));
  setWindowTitle(tr("Select Flight"));
  auto* layout = new QVBoxLayout(this);
  FList = new QTreeWidget(this);
  FList->setObjectName(QStringLiteral("FltList"));
  FList->setRootIsDecorated(false);
  FList->setSelectionMode(QAbstractItemView::SingleSelection);
  FList->setSelectionBehavior(QAbstractItemView::SelectRows);
  FList->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FList->setHeaderLabels({tr("Num."), tr("Date"), tr("Takeoff"), tr("Landing"), tr("Duration")});
  FList->header()->setSectionsClickable(false);
  FList->setSortingEnabled(false);
  for (size_t i = 0; i < flights.size(); ++i) {
    auto* row = new QTreeWidgetItem(FList);
    row->setText(0, QString::number(i + 1));
    row->setData(0, Qt::UserRole, flights[i].Object);
    const QStringList fields = flights[i].Text.split(u',');
    for (int c = 0; c < fields.size() && c < 4; ++c) row->setText(c + 1, fields[c]);
  }
  for (int c = 1; c < 5; ++c) FList->resizeColumnToContents(c);
  layout->addWidget(FList);
  auto* buttons = new QDialogButtonBox(this);
  FOk = buttons->addButton(tr("OK"), QDialogButtonBox::AcceptRole);
  FCancel = buttons->addButton(tr("Cancel"), QDialogButtonBox::RejectRole);
  FOk->setDefault(true);
  layout->addWidget(buttons);
  connect(FOk, &QPushButton::clicked, this, &TFlightMenu::OkBtnClick);
  connect(FCancel, &QPushButton::clicked, this, &TFlightMenu::CancelBtnClick);
  connect(FList, &QTreeWidget::itemDoubleClicked, this, [this] { OkBtnClick(); });
  resize(420, 260);
}

void TFlightMenu::OkBtnClick() {
  QTreeWidgetItem* row = FList->currentItem();
  if (!row || !row->isSelected()) return;
  FChoice = row->data(0, Qt::UserRole).toInt() + 1;
  accept();
}

void TFlightMenu::CancelBtnClick() {
  FChoice = -1;
  reject();
}

int TFlightMenuChooser::ChooseFlight(const QString&, const std::vector<TListedFlight>& flights) {
  TFlightMenu menu(flights, FOwner);
  // Closing in any other way than OK counts as Cancel.
  return menu.exec() == QDialog::Accepted ? menu.Choice() : -1;
}
