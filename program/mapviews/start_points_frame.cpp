/*
 * Edits a task's alternative start points on the frame's own copies: LoadSetting and LoadStarts
 * copy the owner's objects in, and Add and Delete change the copy of the starts and the list
 * together. Each list row holds a raw pointer to its start inside FStarts. Starts() and Setting()
 * dereference the copies, so a load or an edit must have created them first. A start is defined
 * through the EditStart hook, by default TAddStartDlg, which fills the point from a chosen
 * waypoint or from typed texts and writes it only on OK.
 */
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
  // The item only borrows the start owned by FStarts, which is why list and copy are changed
  // together.
  return static_cast<TTaskPoint*>(item->data(Qt::UserRole).value<void*>());
}

}  // namespace

// --- The frame

TFrmStartPoints::TFrmStartPoints(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("FrmStarts"));
  FPanelCheck = new QWidget(this);
  FPanelCheck->setObjectName(QStringLiteral("PanelCheck"));
  FCheckMultiStart = new QCheckBox(tr("Use multiple starts"), FPanelCheck);
  FCheckMultiStart->setObjectName(QStringLiteral("CheckMultiStart"));
  auto* checkLayout = new QHBoxLayout(FPanelCheck);
  checkLayout->setContentsMargins(0, 0, 0, 0);
  checkLayout->addWidget(FCheckMultiStart);
  FListStarts = new QListWidget(this);
  FListStarts->setObjectName(QStringLiteral("ListStarts"));
  FListStarts->setSelectionMode(QAbstractItemView::ExtendedSelection);
  FAddStartBtn = new QPushButton(tr("&Add"), this);
  FAddStartBtn->setObjectName(QStringLiteral("AddStartBtn"));
  FDelStartBtn = new QPushButton(tr("&Delete"), this);
  FDelStartBtn->setObjectName(QStringLiteral("DelStartBtn"));
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(FAddStartBtn);
  buttons->addWidget(FDelStartBtn);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addWidget(FPanelCheck);
  layout->addWidget(FListStarts, 1);
  layout->addLayout(buttons);
  connect(FCheckMultiStart, &QCheckBox::clicked, this, &TFrmStartPoints::CheckMultiStartClick);
  connect(FAddStartBtn, &QPushButton::clicked, this, &TFrmStartPoints::AddStartBtnClick);
  connect(FDelStartBtn, &QPushButton::clicked, this, &TFrmStartPoints::DelStartBtnClick);
  // The default editor shows a modal start dialog, using the waypoints ActiveWps returns at that
  // moment, or none when that hook is unset.
  EditStart = [this](TTaskPoint& point) {
    TAddStartDlg dialog(point, ActiveWps ? ActiveWps() : nullptr, this);
    return dialog.exec() == QDialog::Accepted;
  };
}

TFrmStartPoints::~TFrmStartPoints() = default;

void TFrmStartPoints::LoadSetting(const TTaskSetting* setting) {
  // A null setting only hides the check; the enabling of the list and the buttons stays as it was.
  FPanelCheck->setVisible(setting != nullptr);
  if (!setting) return;
  // Created once and then overwritten by Assign, so the object that Setting() refers to stays the
  // same across loads.
  if (!FSetting) FSetting = std::make_unique<TTaskSetting>();
  FSetting->Assign(*setting);
  FCheckMultiStart->setChecked(FSetting->MultiStart);
  ApplyEnabling();
}

void TFrmStartPoints::LoadStarts(const TStartPoints* starts) {
  if (!starts) return;
  if (!FStarts) FStarts = std::make_unique<TStartPoints>();
  FStarts->Assign(*starts);
  // The list is rebuilt so that every item points into the copy just assigned.
  FListStarts->clear();
  for (int i = 0; i < FStarts->Count(); ++i) {
    auto* item = new QListWidgetItem(FStarts->GetStart(i)->Name, FListStarts);
    item->setData(Qt::UserRole, QVariant::fromValue(static_cast<void*>(FStarts->GetStart(i))));
  }
}

void TFrmStartPoints::ApplyEnabling() {
  const bool on = FCheckMultiStart->isChecked();
  FListStarts->setEnabled(on);
  FAddStartBtn->setEnabled(on);
  FDelStartBtn->setEnabled(on);
}

void TFrmStartPoints::CheckMultiStartClick() {
  // A click before any LoadSetting still keeps the choice, in a new default setting.
  if (!FSetting) FSetting = std::make_unique<TTaskSetting>();
  FSetting->MultiStart = FCheckMultiStart->isChecked();
  ApplyEnabling();
}

void TFrmStartPoints::AddStartBtnClick() {
  // The point is owned here until the editor accepts; on cancel, or with no editor, it is
  // destroyed and nothing changes.
  auto point = std::make_unique<TTaskPoint>();
  if (!EditStart || !EditStart(*point)) return;
  if (!FStarts) FStarts = std::make_unique<TStartPoints>();
  // The raw pointer is taken before the move, so the new item can refer to the start that FStarts
  // now owns.
  TTaskPoint* added = point.get();
  FStarts->Add(std::move(point));
  auto* item = new QListWidgetItem(added->Name, FListStarts);
  item->setData(Qt::UserRole, QVariant::fromValue(static_cast<void*>(added)));
}

void TFrmStartPoints::DelStartBtnClick() {
  // Rows are walked from the bottom, so taking an item doesn't shift the rows still to visit: with
  // rows 1 and 3 selected, 3 goes first and 1 is still row 1.
  for (int row = FListStarts->count() - 1; row >= 0; --row) {
    QListWidgetItem* item = FListStarts->item(row);
    if (!item->isSelected()) continue;
    TTaskPoint* point = PointOf(item);
    delete FListStarts->takeItem(row);
    // The start is matched by pointer, not by name, so of two starts with the same name only the
    // selected one is deleted.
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
  FWpCombo = new QComboBox(group);
  FWpCombo->setObjectName(QStringLiteral("WpCombo"));
  FWpCombo->setEditable(true);
  // Without insertion or a completer, typed text is handled only by SearchKey and never adds
  // entries to the combo.
  FWpCombo->setInsertPolicy(QComboBox::NoInsert);
  FWpCombo->setCompleter(nullptr);
  if (wps)
    for (int i = 0; i < wps->Count(); ++i)
      FWpCombo->addItem(wps->GetWp(i)->Name, QVariant::fromValue(static_cast<void*>(wps->GetWp(i))));
  // With no entry chosen at first, the fields show the point's own name and coordinates.
  FWpCombo->setCurrentIndex(-1);
  FWpCombo->lineEdit()->installEventFilter(this);
  connect(FWpCombo, &QComboBox::activated, this, &TAddStartDlg::ChooseEntry);
  auto* groupLayout = new QFormLayout(group);
  groupLayout->addRow(tr("Way&point:"), FWpCombo);
  FNameEdit = new QLineEdit(point.Name, this);
  FNameEdit->setObjectName(QStringLiteral("NameEdit"));
  FLatEdit = new QLineEdit(this);
  FLatEdit->setObjectName(QStringLiteral("LatEdit"));
  FLonEdit = new QLineEdit(this);
  FLonEdit->setObjectName(QStringLiteral("LonEdit"));
  FLatEdit->setText(ToDisplayNumber(LatToStr(point.Lat)));
  FLonEdit->setText(ToDisplayNumber(LonToStr(point.Lon)));
  auto* form = new QFormLayout;
  form->addRow(tr("&Name:"), FNameEdit);
  form->addRow(tr("L&atitude:"), FLatEdit);
  form->addRow(tr("&Longitude:"), FLonEdit);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &TAddStartDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &TAddStartDlg::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(group);
  layout->addLayout(form);
  layout->addWidget(buttons);
}

void TAddStartDlg::ChooseEntry(int index) {
  const auto* wp = static_cast<const TWp*>(FWpCombo->itemData(index).value<void*>());
  if (!wp) return;
  FWpCombo->setEditText(FWpCombo->itemText(index));
  FNameEdit->setText(wp->Name);
  FLatEdit->setText(ToDisplayNumber(LatToStr(wp->Lat)));
  FLonEdit->setText(ToDisplayNumber(LonToStr(wp->Lon)));
}

bool TAddStartDlg::SearchKey(int key, const QString& text) {
  QLineEdit* edit = FWpCombo->lineEdit();
  if (key == Qt::Key_Return || key == Qt::Key_Enter) return false;
  // With text selected, the prefix ends where the selection starts, so the completed tail of the
  // previous match isn't part of it.
  int caret = edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
  // Backspace shortens the prefix by one: with "ABC" typed and the caret after C, the prefix
  // becomes "AB".
  if (key == Qt::Key_Backspace && caret > 0) --caret;
  QString prefix = edit->text().left(caret).toUpper();
  // Only characters with codes above 13 extend the prefix; backspace (8) does not.
  if (!text.isEmpty() && text.at(0).unicode() > 13) prefix += text.toUpper();
  for (int i = 0; i < FWpCombo->count(); ++i) {
    const QString entry = FWpCombo->itemText(i);
    // The first entry in list order that starts with the prefix, ignoring case, wins.
    if (entry.left(prefix.size()).compare(prefix, Qt::CaseInsensitive) != 0) continue;
    FWpCombo->setCurrentIndex(i);
    ChooseEntry(i);
    edit->setText(entry);
    // The selection runs from the end back to the prefix, so the next key replaces the completed
    // tail: prefix "AB" on entry "ABBEY" selects "BEY".
    edit->setSelection(static_cast<int>(entry.size()), -static_cast<int>(entry.size() - prefix.size()));
    return true;
  }
  // Without a match the key is still consumed, so the text stays as it was and only the beep
  // reports the miss.
  if (Beep) Beep();
  return true;
}

bool TAddStartDlg::eventFilter(QObject* watched, QEvent* e) {
  if (watched == FWpCombo->lineEdit() && e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    // Navigation keys keep their meaning; typing searches.
    if (k->text().isEmpty() && k->key() != Qt::Key_Backspace) return QDialog::eventFilter(watched, e);
    // SearchKey returns false for Return and Enter, so those keys go on to the line edit and the
    // dialog.
    return SearchKey(k->key(), k->text());
  }
  return QDialog::eventFilter(watched, e);
}

void TAddStartDlg::accept() {
  FPoint.Name = FNameEdit->text().trimmed();
  // Text that doesn't parse leaves the point's previous latitude or longitude.
  FPoint.Lat = StrToLatitudeDef(FromDisplayNumber(FLatEdit->text()), FPoint.Lat);
  FPoint.Lon = StrToLongitudeDef(FromDisplayNumber(FLonEdit->text()), FPoint.Lon);
  FPoint.Zone.CopyScheme(0);
  QDialog::accept();
}
