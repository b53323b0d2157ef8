#include "mapviews/start_points_frame.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/coordinates.h"
#include "core/display_numbers.h"
#include "planning/task_point.h"
#include "planning/task_setting.h"
#include "planning/waypoint.h"
#include "planning/wp_container.h"

namespace {

// The start point an entry of the list stands for.
TTaskPoint* PointOf(const QListWidgetItem* item) {
  return static_cast<TTaskPoint*>(item->data(Qt::UserRole).value<void*>());
}

}  // namespace

// --- The frame

TFrmStartPoints::TFrmStartPoints(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("FrmStarts"));
  PanelCheck = new QWidget(this);
  CheckMultiStart = new QCheckBox(tr("Use multiple starts"), PanelCheck);
  auto* checkLayout = new QHBoxLayout(PanelCheck);
  checkLayout->setContentsMargins(0, 0, 0, 0);
  checkLayout->addWidget(CheckMultiStart);
  ListStarts = new QListWidget(this);
  ListStarts->setObjectName(QStringLiteral("ListStarts"));
  ListStarts->setSelectionMode(QAbstractItemView::ExtendedSelection);
  AddStartBtn = new QPushButton(tr("&Add"), this);
  DelStartBtn = new QPushButton(tr("&Delete"), this);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(AddStartBtn);
  buttons->addWidget(DelStartBtn);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addWidget(PanelCheck);
  layout->addWidget(ListStarts, 1);
  layout->addLayout(buttons);
  connect(CheckMultiStart, &QCheckBox::clicked, this, &TFrmStartPoints::CheckMultiStartClick);
  connect(AddStartBtn, &QPushButton::clicked, this, &TFrmStartPoints::AddStartBtnClick);
  connect(DelStartBtn, &QPushButton::clicked, this, &TFrmStartPoints::DelStartBtnClick);
  EditStart = [this](TTaskPoint& point) {
    TAddStartDlg dialog(point, ActiveWps ? ActiveWps() : nullptr, this);
    return dialog.exec() == QDialog::Accepted;
  };
}

TFrmStartPoints::~TFrmStartPoints() = default;

void TFrmStartPoints::LoadSetting(const TTaskSetting* setting) {
  PanelCheck->setVisible(setting != nullptr);
  if (!setting) return;
  if (!FSetting) FSetting = std::make_unique<TTaskSetting>();
  FSetting->Assign(*setting);
  CheckMultiStart->setChecked(FSetting->MultiStart);
  ApplyEnabling();
}

void TFrmStartPoints::LoadStarts(const TStartPoints* starts) {
  if (!starts) return;
  if (!FStarts) FStarts = std::make_unique<TStartPoints>();
  FStarts->Assign(*starts);
  ListStarts->clear();
  for (int i = 0; i < FStarts->Count(); ++i) {
    auto* item = new QListWidgetItem(FStarts->GetStart(i)->Name, ListStarts);
    item->setData(Qt::UserRole, QVariant::fromValue(static_cast<void*>(FStarts->GetStart(i))));
  }
}

void TFrmStartPoints::ApplyEnabling() {
  const bool on = CheckMultiStart->isChecked();
  ListStarts->setEnabled(on);
  AddStartBtn->setEnabled(on);
  DelStartBtn->setEnabled(on);
}

void TFrmStartPoints::CheckMultiStartClick() {
  if (!FSetting) FSetting = std::make_unique<TTaskSetting>();
  FSetting->MultiStart = CheckMultiStart->isChecked();
  ApplyEnabling();
}

void TFrmStartPoints::AddStartBtnClick() {
  auto point = std::make_unique<TTaskPoint>();
  if (!EditStart || !EditStart(*point)) return;
  if (!FStarts) FStarts = std::make_unique<TStartPoints>();
  TTaskPoint* added = point.get();
  FStarts->Add(std::move(point));
  auto* item = new QListWidgetItem(added->Name, ListStarts);
  item->setData(Qt::UserRole, QVariant::fromValue(static_cast<void*>(added)));
}

void TFrmStartPoints::DelStartBtnClick() {
  for (int row = ListStarts->count() - 1; row >= 0; --row) {
    QListWidgetItem* item = ListStarts->item(row);
    if (!item->isSelected()) continue;
    TTaskPoint* point = PointOf(item);
    delete ListStarts->takeItem(row);
    for (int i = 0; FStarts && i < FStarts->Count(); ++i)
      if (FStarts->GetStart(i) == point) {
        FStarts->Delete(i);
        break;
      }
  }
}

// --- The start point dialog

TAddStartDlg::TAddStartDlg(TTaskPoint& point, TWpContainer* wps, QWidget* parent)
    : QDialog(parent), FPoint(point), FWps(wps) {
  setObjectName(QStringLiteral("AddStartDlg"));
  setWindowTitle(tr("Start point"));
  Beep = [] { QApplication::beep(); };
  auto* group = new QGroupBox(tr("Select from waypoint list"), this);
  WpCombo = new QComboBox(group);
  WpCombo->setEditable(true);
  WpCombo->setInsertPolicy(QComboBox::NoInsert);
  WpCombo->setCompleter(nullptr);
  if (wps)
    for (int i = 0; i < wps->Count(); ++i)
      WpCombo->addItem(wps->GetWp(i)->Name, QVariant::fromValue(static_cast<void*>(wps->GetWp(i))));
  WpCombo->setCurrentIndex(-1);
  WpCombo->lineEdit()->installEventFilter(this);
  connect(WpCombo, &QComboBox::activated, this, &TAddStartDlg::ChooseEntry);
  auto* groupLayout = new QFormLayout(group);
  groupLayout->addRow(tr("Way&point:"), WpCombo);
  NameEdit = new QLineEdit(point.Name, this);
  LatEdit = new QLineEdit(this);
  LonEdit = new QLineEdit(this);
  LatEdit->setText(ToDisplayNumber(LatToStr(point.Lat)));
  LonEdit->setText(ToDisplayNumber(LonToStr(point.Lon)));
  auto* form = new QFormLayout;
  form->addRow(tr("&Name:"), NameEdit);
  form->addRow(tr("L&atitude:"), LatEdit);
  form->addRow(tr("&Longitude:"), LonEdit);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &TAddStartDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &TAddStartDlg::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(group);
  layout->addLayout(form);
  layout->addWidget(buttons);
}

void TAddStartDlg::ChooseEntry(int index) {
  const auto* wp = static_cast<const TWp*>(WpCombo->itemData(index).value<void*>());
  if (!wp) return;
  WpCombo->setEditText(WpCombo->itemText(index));
  NameEdit->setText(wp->Name);
  LatEdit->setText(ToDisplayNumber(LatToStr(wp->Lat)));
  LonEdit->setText(ToDisplayNumber(LonToStr(wp->Lon)));
}

bool TAddStartDlg::SearchKey(int key, const QString& text) {
  QLineEdit* edit = WpCombo->lineEdit();
  if (key == Qt::Key_Return || key == Qt::Key_Enter) return false;
  int caret = edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
  if (key == Qt::Key_Backspace && caret > 0) --caret;
  QString prefix = edit->text().left(caret).toUpper();
  if (!text.isEmpty() && text.at(0).unicode() > 13) prefix += text.toUpper();
  for (int i = 0; i < WpCombo->count(); ++i) {
    const QString entry = WpCombo->itemText(i);
    if (entry.left(prefix.size()).compare(prefix, Qt::CaseInsensitive) != 0) continue;
    WpCombo->setCurrentIndex(i);
    ChooseEntry(i);
    edit->setText(entry);
    edit->setSelection(static_cast<int>(entry.size()), -static_cast<int>(entry.size() - prefix.size()));
    return true;
  }
  if (Beep) Beep();
  return true;
}

bool TAddStartDlg::eventFilter(QObject* watched, QEvent* e) {
  if (watched == WpCombo->lineEdit() && e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    // Navigation keys keep their meaning; typing searches.
    if (k->text().isEmpty() && k->key() != Qt::Key_Backspace) return QDialog::eventFilter(watched, e);
    return SearchKey(k->key(), k->text());
  }
  return QDialog::eventFilter(watched, e);
}

void TAddStartDlg::accept() {
  FPoint.Name = NameEdit->text().trimmed();
  FPoint.Lat = StrToLatitudeDef(FromDisplayNumber(LatEdit->text()), FPoint.Lat);
  FPoint.Lon = StrToLongitudeDef(FromDisplayNumber(LonEdit->text()), FPoint.Lon);
  FPoint.Zone.CopyScheme(0);
  QDialog::accept();
}
