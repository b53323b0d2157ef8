#include "widgets/col_set_dialog.h"

#include <QAbstractItemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

TColSetDialog::TColSetDialog(QWidget* owner, std::vector<int> defaults, QHeaderView* list)
    : QDialog(owner), FList(list), FDefaults(std::move(defaults)) {
  setObjectName(QStringLiteral("TColSetDialog"));
  setWindowTitle(tr("Customize Columns"));
  ColumnList = new QListWidget(this);
  ColumnList->setObjectName(QStringLiteral("ColumnList"));
  ColumnList->setSelectionMode(QAbstractItemView::SingleSelection);
  const auto button = [this](const QString& text, const char* name) {
    auto* b = new QPushButton(text, this);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
  };
  BtnMoveUp = button(tr("Move &Up"), "BtnMoveUp");
  BtnMoveDown = button(tr("Move &Down"), "BtnMoveDown");
  BtnShow = button(tr("&Show"), "BtnShow");
  BtnHide = button(tr("&Hide"), "BtnHide");
  BtnReset = button(tr("&Reset"), "BtnReset");
  SpinSelW = new QSpinBox(this);
  SpinSelW->setObjectName(QStringLiteral("SpinSelW"));
  SpinSelW->setRange(0, 2000);
  BtnOk = button(tr("OK"), "BtnOk");
  BtnOk->setDefault(true);
  BtnCancel = button(tr("Cancel"), "BtnCancel");

  auto* side = new QVBoxLayout;
  for (QPushButton* b : {BtnMoveUp, BtnMoveDown, BtnShow, BtnHide, BtnReset}) side->addWidget(b);
  side->addStretch();
  auto* top = new QHBoxLayout;
  top->addWidget(ColumnList, 1);
  top->addLayout(side);
  auto* width = new QHBoxLayout;
  width->addWidget(new QLabel(tr("The selected column width in pixels is:"), this));
  width->addWidget(SpinSelW);
  width->addStretch();
  auto* bottom = new QHBoxLayout;
  bottom->addStretch();
  bottom->addWidget(BtnOk);
  bottom->addWidget(BtnCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addLayout(width);
  layout->addLayout(bottom);

  connect(ColumnList, &QListWidget::currentItemChanged, this,
          [this](QListWidgetItem* item) { ColumnListChange(item); });
  connect(ColumnList, &QListWidget::itemChanged, this, &TColSetDialog::ColumnListChange);
  connect(BtnMoveUp, &QPushButton::clicked, this, &TColSetDialog::BtnMoveUpClick);
  connect(BtnMoveDown, &QPushButton::clicked, this, &TColSetDialog::BtnMoveDownClick);
  connect(BtnShow, &QPushButton::clicked, this, &TColSetDialog::BtnShowClick);
  connect(BtnHide, &QPushButton::clicked, this, &TColSetDialog::BtnHideClick);
  connect(BtnReset, &QPushButton::clicked, this, &TColSetDialog::BtnResetClick);
  connect(SpinSelW, &QSpinBox::valueChanged, this, &TColSetDialog::SpinSelWChange);
  connect(BtnOk, &QPushButton::clicked, this, &TColSetDialog::BtnOkClick);
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
  Fill();
}

int TColSetDialog::RowTag(int row) const {
  const QListWidgetItem* item = ColumnList->item(row);
  return item ? item->data(Qt::UserRole).toInt() : -1;
}

int TColSetDialog::DefaultWidth(int tag) const {
  return tag >= 0 && tag < static_cast<int>(FDefaults.size()) ? FDefaults[static_cast<size_t>(tag)] : 0;
}

void TColSetDialog::AddRow(int tag, int width, bool checked) {
  const QAbstractItemModel* model = FList ? FList->model() : nullptr;
  auto* item = new QListWidgetItem(model ? model->headerData(tag, Qt::Horizontal).toString() : QString());
  item->setData(Qt::UserRole, tag);
  item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
  item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
  ColumnList->addItem(item);
  FWidths.push_back(width);
}

void TColSetDialog::Fill() {
  const QSignalBlocker block(ColumnList);
  ColumnList->clear();
  FWidths.clear();
  const int n = FList ? FList->count() : 0;
  for (int visual = 0; visual < n; ++visual) {
    const int tag = FList->logicalIndex(visual);
    int width = FList->isSectionHidden(tag) ? 0 : FList->sectionSize(tag);
    const bool shown = width != 0;
    if (!shown && !FDefaults.empty()) width = DefaultWidth(tag);
    AddRow(tag, width, shown);
  }
  if (ColumnList->count() > 0) ColumnList->setCurrentRow(0);
  ColumnListChange(ColumnList->currentItem());
}

void TColSetDialog::ColumnListChange(QListWidgetItem* item) {
  const int row = item ? ColumnList->row(item) : -1;
  BtnMoveUp->setEnabled(row > 0);
  BtnMoveDown->setEnabled(row >= 0 && row < ColumnList->count() - 1);
  const bool checked = item && item->checkState() == Qt::Checked;
  BtnHide->setEnabled(item && checked);
  BtnShow->setEnabled(item && !checked);
  if (row >= 0 && row < static_cast<int>(FWidths.size())) {
    // Showing a row's width is no edit of the selected row's width.
    const QSignalBlocker block(SpinSelW);
    SpinSelW->setValue(FWidths[static_cast<size_t>(row)]);
  }
}

void TColSetDialog::MoveRow(int from, int to) {
  {
    const QSignalBlocker block(ColumnList);
    QListWidgetItem* item = ColumnList->takeItem(from);
    ColumnList->insertItem(to, item);
    std::swap(FWidths[static_cast<size_t>(from)], FWidths[static_cast<size_t>(to)]);
    ColumnList->setCurrentRow(to);
  }
  ColumnListChange(ColumnList->currentItem());
}

void TColSetDialog::BtnMoveUpClick() {
  const int p = ColumnList->currentRow();
  if (p > 0) MoveRow(p, p - 1);
}

void TColSetDialog::BtnMoveDownClick() {
  const int p = ColumnList->currentRow();
  if (p >= 0 && p < ColumnList->count() - 1) MoveRow(p, p + 1);
}

void TColSetDialog::BtnShowClick() {
  if (QListWidgetItem* item = ColumnList->currentItem()) item->setCheckState(Qt::Checked);
}

void TColSetDialog::BtnHideClick() {
  if (QListWidgetItem* item = ColumnList->currentItem()) item->setCheckState(Qt::Unchecked);
}

void TColSetDialog::SpinSelWChange(int value) {
  const int row = ColumnList->currentRow();
  if (row >= 0 && row < static_cast<int>(FWidths.size())) FWidths[static_cast<size_t>(row)] = value;
}

void TColSetDialog::BtnResetClick() {
  if (FDefaults.empty()) return;
  {
    const QSignalBlocker block(ColumnList);
    ColumnList->clear();
    FWidths.clear();
    const int n = FList ? FList->count() : 0;
    for (int tag = 0; tag < n; ++tag) {
      const int def = DefaultWidth(tag);
      AddRow(tag, def != 0 ? def : kFallbackWidth, def != 0);
    }
    if (ColumnList->count() > 0) ColumnList->setCurrentRow(0);
  }
  ColumnListChange(ColumnList->currentItem());
}

void TColSetDialog::BtnOkClick() {
  if (FList) {
    FList->setUpdatesEnabled(false);
    const int n = std::min(ColumnList->count(), FList->count());
    for (int row = 0; row < n; ++row) {
      const int tag = RowTag(row);
      if (tag < 0 || tag >= FList->count()) continue;
      const int from = FList->visualIndex(tag);
      if (from != row) FList->moveSection(from, row);
      int width = 0;
      if (ColumnList->item(row)->checkState() == Qt::Checked) {
        width = FWidths[static_cast<size_t>(row)];
        if (width == 0) width = DefaultWidth(tag);
        if (width == 0) width = kFallbackWidth;
      }
      if (width == 0) {
        FList->setSectionHidden(tag, true);
      } else {
        FList->setSectionHidden(tag, false);
        FList->resizeSection(tag, width);
      }
    }
    FList->setUpdatesEnabled(true);
    if (QWidget* view = FList->parentWidget()) view->update();
  }
  accept();
}
