/*
 * The dialog lets the user choose which sections of a header are shown, in what order and how
 * wide, working on its own copy until OK. Fill reads the header in visual order into FColumnList,
 * and each row carries its section's logical index (the tag) in Qt::UserRole. FWidths holds each
 * row's width at the row's position, so every change to the rows must change FWidths the same way.
 * ColumnListChange sets the buttons and spin box for the current row, and the spin box writes back
 * into FWidths. BtnOkClick moves, hides and resizes the header's sections to match, then accepts;
 * Cancel leaves the header untouched.
 */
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
  FColumnList = new QListWidget(this);
  FColumnList->setObjectName(QStringLiteral("ColumnList"));
  FColumnList->setSelectionMode(QAbstractItemView::SingleSelection);
  // Buttons are not auto-default, so Enter presses only OK, the one default button.
  const auto button = [this](const QString& text, const char* name) {
    auto* b = new QPushButton(text, this);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
  };
  FBtnMoveUp = button(tr("Move &Up"), "BtnMoveUp");
  FBtnMoveDown = button(tr("Move &Down"), "BtnMoveDown");
  FBtnShow = button(tr("&Show"), "BtnShow");
  FBtnHide = button(tr("&Hide"), "BtnHide");
  FBtnReset = button(tr("&Reset"), "BtnReset");
  FSpinSelW = new QSpinBox(this);
  FSpinSelW->setObjectName(QStringLiteral("SpinSelW"));
  FSpinSelW->setRange(0, 2000);
  FBtnOk = button(tr("OK"), "BtnOk");
  FBtnOk->setDefault(true);
  FBtnCancel = button(tr("Cancel"), "BtnCancel");

  auto* side = new QVBoxLayout;
  for (QPushButton* b : {FBtnMoveUp, FBtnMoveDown, FBtnShow, FBtnHide, FBtnReset}) side->addWidget(b);
  side->addStretch();
  auto* top = new QHBoxLayout;
  top->addWidget(FColumnList, 1);
  top->addLayout(side);
  auto* width = new QHBoxLayout;
  width->addWidget(new QLabel(tr("The selected column width in pixels is:"), this));
  width->addWidget(FSpinSelW);
  width->addStretch();
  auto* bottom = new QHBoxLayout;
  bottom->addStretch();
  bottom->addWidget(FBtnOk);
  bottom->addWidget(FBtnCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addLayout(width);
  layout->addLayout(bottom);

  // currentItemChanged also passes the previous item, which the lambda drops.
  connect(FColumnList, &QListWidget::currentItemChanged, this,
          [this](QListWidgetItem* item) { ColumnListChange(item); });
  // A check toggled by a click, Show or Hide arrives here too, so the Show and Hide buttons follow
  // it.
  connect(FColumnList, &QListWidget::itemChanged, this, &TColSetDialog::ColumnListChange);
  connect(FBtnMoveUp, &QPushButton::clicked, this, &TColSetDialog::BtnMoveUpClick);
  connect(FBtnMoveDown, &QPushButton::clicked, this, &TColSetDialog::BtnMoveDownClick);
  connect(FBtnShow, &QPushButton::clicked, this, &TColSetDialog::BtnShowClick);
  connect(FBtnHide, &QPushButton::clicked, this, &TColSetDialog::BtnHideClick);
  connect(FBtnReset, &QPushButton::clicked, this, &TColSetDialog::BtnResetClick);
  connect(FSpinSelW, &QSpinBox::valueChanged, this, &TColSetDialog::SpinSelWChange);
  connect(FBtnOk, &QPushButton::clicked, this, &TColSetDialog::BtnOkClick);
  connect(FBtnCancel, &QPushButton::clicked, this, &QDialog::reject);
  Fill();
}

int TColSetDialog::RowTag(int row) const {
  const QListWidgetItem* item = FColumnList->item(row);
  // A row that does not exist gives -1.
  return item ? item->data(Qt::UserRole).toInt() : -1;
}

int TColSetDialog::DefaultWidth(int tag) const {
  // Tags beyond the defaults, and every tag when none were given, have a default of 0.
  return tag >= 0 && tag < static_cast<int>(FDefaults.size()) ? FDefaults[static_cast<size_t>(tag)] : 0;
}

void TColSetDialog::AddRow(int tag, int width, bool checked) {
  const QAbstractItemModel* model = FList ? FList->model() : nullptr;
  // The row text is the header's caption for the tag, or empty without a header or model.
  auto* item = new QListWidgetItem(model ? model->headerData(tag, Qt::Horizontal).toString() : QString());
  item->setData(Qt::UserRole, tag);
  item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
  item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
  FColumnList->addItem(item);
  // Widths are appended in row order, keeping FWidths parallel to the list.
  FWidths.push_back(width);
}

void TColSetDialog::Fill() {
  // Blocking signals avoids a ColumnListChange for each added row; it runs once at the end.
  const QSignalBlocker block(FColumnList);
  FColumnList->clear();
  FWidths.clear();
  const int n = FList ? FList->count() : 0;
  for (int visual = 0; visual < n; ++visual) {
    const int tag = FList->logicalIndex(visual);
    int width = FList->isSectionHidden(tag) ? 0 : FList->sectionSize(tag);
    const bool shown = width != 0;
    // A hidden section is listed unchecked but keeps a width to use if shown. With defaults
    // {80,60,120,90}, hidden tag 3 gets 90.
    if (!shown && !FDefaults.empty()) width = DefaultWidth(tag);
    AddRow(tag, width, shown);
  }
  if (FColumnList->count() > 0) FColumnList->setCurrentRow(0);
  // With no rows this gets null: all buttons are disabled and the spin box is left as it was.
  ColumnListChange(FColumnList->currentItem());
}

void TColSetDialog::ColumnListChange(QListWidgetItem* item) {
  const int row = item ? FColumnList->row(item) : -1;
  FBtnMoveUp->setEnabled(row > 0);
  FBtnMoveDown->setEnabled(row >= 0 && row < FColumnList->count() - 1);
  const bool checked = item && item->checkState() == Qt::Checked;
  FBtnHide->setEnabled(item && checked);
  FBtnShow->setEnabled(item && !checked);
  if (row >= 0 && row < static_cast<int>(FWidths.size())) {
    // Showing a row's width is no edit of the selected row's width.
    const QSignalBlocker block(FSpinSelW);
    FSpinSelW->setValue(FWidths[static_cast<size_t>(row)]);
  }
}

void TColSetDialog::MoveRow(int from, int to) {
  {
    // takeItem and insertItem would otherwise report changes while FWidths is not yet swapped.
    const QSignalBlocker block(FColumnList);
    QListWidgetItem* item = FColumnList->takeItem(from);
    FColumnList->insertItem(to, item);
    // A swap equals a move here only because both callers move by one row.
    std::swap(FWidths[static_cast<size_t>(from)], FWidths[static_cast<size_t>(to)]);
    FColumnList->setCurrentRow(to);
  }
  ColumnListChange(FColumnList->currentItem());
}

void TColSetDialog::BtnMoveUpClick() {
  const int p = FColumnList->currentRow();
  if (p > 0) MoveRow(p, p - 1);
}

void TColSetDialog::BtnMoveDownClick() {
  const int p = FColumnList->currentRow();
  if (p >= 0 && p < FColumnList->count() - 1) MoveRow(p, p + 1);
}

void TColSetDialog::BtnShowClick() {
  // setCheckState emits itemChanged, which refreshes the buttons; the row's width is kept.
  if (QListWidgetItem* item = FColumnList->currentItem()) item->setCheckState(Qt::Checked);
}

void TColSetDialog::BtnHideClick() {
  if (QListWidgetItem* item = FColumnList->currentItem()) item->setCheckState(Qt::Unchecked);
}

void TColSetDialog::SpinSelWChange(int value) {
  const int row = FColumnList->currentRow();
  // A width typed for an unchecked row is kept and used if the row is checked before OK.
  if (row >= 0 && row < static_cast<int>(FWidths.size())) FWidths[static_cast<size_t>(row)] = value;
}

void TColSetDialog::BtnResetClick() {
  // Without defaults, Reset does nothing.
  if (FDefaults.empty()) return;
  {
    const QSignalBlocker block(FColumnList);
    FColumnList->clear();
    FWidths.clear();
    const int n = FList ? FList->count() : 0;
    // Reset lists the sections in logical order, undoing any reordering.
    for (int tag = 0; tag < n; ++tag) {
      const int def = DefaultWidth(tag);
      // Sections without a default start unchecked but carry kFallbackWidth, so Show gives them 72
      // pixels.
      AddRow(tag, def != 0 ? def : kFallbackWidth, def != 0);
    }
    if (FColumnList->count() > 0) FColumnList->setCurrentRow(0);
  }
  ColumnListChange(FColumnList->currentItem());
}

void TColSetDialog::BtnOkClick() {
  if (FList) {
    // Updates stay off during the moves and resizes, so the header repaints once at the end.
    FList->setUpdatesEnabled(false);
    const int n = std::min(FColumnList->count(), FList->count());
    for (int row = 0; row < n; ++row) {
      const int tag = RowTag(row);
      if (tag < 0 || tag >= FList->count()) continue;
      const int from = FList->visualIndex(tag);
      // Earlier rows are already in place, so moving this tag to position row keeps them. Example:
      // rows with tags [2,0,1] over header order [0,1,2] give moveSection(2,0), after which tags 0
      // and 1 already sit at 1 and 2.
      if (from != row) FList->moveSection(from, row);
      int width = 0;
      if (FColumnList->item(row)->checkState() == Qt::Checked) {
        width = FWidths[static_cast<size_t>(row)];
        if (width == 0) width = DefaultWidth(tag);
        // The width of a checked row comes from its own width, then from the default, then from
        // kFallbackWidth; unchecked rows are hidden.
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
    // The view that owns the header is repainted as a whole.
    if (QWidget* view = FList->parentWidget()) view->update();
  }
  accept();
}
