/*
 * Shows a TPolarList as a four-column read-only table and keeps rows, sort order and selection in
 * step with that list. TPolarListModel stores nothing: on every call it reads the frame's bound
 * list and formats cells through RowTexts, so callers rebind with SetPolarList after rows are
 * added or removed, and call RefreshPolar or RefreshAll after a polar changes. TPolarListView
 * passes Ctrl+C, Ctrl+Insert and type-ahead text to the frame as signals. The list sorts itself;
 * the frame carries the selection across a sort through each polar's Selected field, and reports a
 * new current row as PolarSelected.
 */
#include "flightviews/polar_list_frame.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLocale>
#include <QVBoxLayout>
#include <set>

#include "core/units.h"
#include "flights/polar.h"

class TPolarListModel : public QAbstractTableModel {
 public:
  explicit TPolarListModel(TFrmPolarList* frame) : QAbstractTableModel(frame), FFrame(frame) {}

  int rowCount(const QModelIndex& parent = {}) const override {
    // The table is flat, so child indexes have no rows; with no list bound it is empty.
    return parent.isValid() || !FFrame->FList ? 0 : FFrame->FList->Count();
  }
  int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 4; }
  QVariant data(const QModelIndex& index, int role) const override {
    const TPolar* p = FFrame->FList ? FFrame->FList->GetPolar(index.row()) : nullptr;
    if (!p) return {};
    // value() yields an empty string for any column beyond RowTexts' four entries.
    if (role == Qt::DisplayRole) return FFrame->RowTexts(*p).value(index.column());
    if (role == Qt::TextAlignmentRole && index.column() > 0)
      return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    return {};
  }
  QVariant headerData(int section, Qt::Orientation o, int role) const override {
    if (o != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
      case 0: return TFrmPolarList::tr("Glider");
      case 1: return TFrmPolarList::tr("Min.Load");
      case 2: return TFrmPolarList::tr("Stall speed");
      case 3: return TFrmPolarList::tr("max L/D");
    }
    return {};
  }
  // Used after the list is rebound, sorted or resized, so views drop their rows and selection and
  // query everything again.
  void Reset() {
    beginResetModel();
    endResetModel();
  }
  // Covers the whole row, columns 0 to 3.
  void RowChanged(int row) { Q_EMIT dataChanged(index(row, 0), index(row, 3)); }

 private:
  TFrmPolarList* FFrame;
};

// Replaces QTableView's own type-ahead; the text Qt collects is handed on for a search by name.
void TPolarListView::keyboardSearch(const QString& search) { Q_EMIT SearchRequested(search); }

void TPolarListView::keyPressEvent(QKeyEvent* e) {
  // Ctrl+C and Ctrl+Insert copy; every other key keeps the table's own behaviour.
  const bool copy = (e->modifiers() & Qt::ControlModifier) && (e->key() == Qt::Key_C || e->key() == Qt::Key_Insert);
  if (copy) {
    Q_EMIT CopyRequested();
    return;
  }
  QTableView::keyPressEvent(e);
}

TFrmPolarList::TFrmPolarList(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("TFrmPolarList"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  FPolarList = new TPolarListView(this);
  FPolarList->setObjectName(QStringLiteral("PolarList"));
  FModel = new TPolarListModel(this);
  FPolarList->setModel(FModel);
  FPolarList->setShowGrid(true);
  FPolarList->setSelectionBehavior(QAbstractItemView::SelectRows);
  FPolarList->setSelectionMode(QAbstractItemView::ExtendedSelection);
  FPolarList->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FPolarList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  FPolarList->verticalHeader()->hide();
  // Rows are one font height plus 4 px tall.
  FPolarList->verticalHeader()->setDefaultSectionSize(FPolarList->fontMetrics().height() + 4);
  // The name column takes the spare width; the numeric columns fit their contents.
  FPolarList->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  for (int c = 1; c < 4; ++c) FPolarList->horizontalHeader()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
  FPolarList->horizontalHeader()->setSortIndicatorShown(true);
  FPolarList->horizontalHeader()->setSectionsClickable(true);
  layout->addWidget(FPolarList);
  connect(FPolarList->horizontalHeader(), &QHeaderView::sectionClicked, this, &TFrmPolarList::PolarListColumnClick);
  connect(FPolarList, &TPolarListView::CopyRequested, this, &TFrmPolarList::CopySelection);
  connect(FPolarList, &TPolarListView::SearchRequested, this, [this](const QString& text) {
    // The search starts at the current row itself, or at row 0 when there is none, so typing more
    // letters keeps a row that still matches; it wraps round the end.
    const int start = std::max(FPolarList->currentIndex().row(), 0);
    const int row = PolarListDataFind(text, start, true);
    if (row >= 0) SelectRow(row);
  });
  connect(FPolarList, &QAbstractItemView::doubleClicked, this, [this] { Q_EMIT PolarActivated(); });
  connect(FPolarList, &QAbstractItemView::activated, this, [this] { Q_EMIT PolarActivated(); });
  connect(FPolarList->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& cur) { Q_EMIT PolarSelected(FList ? FList->GetPolar(cur.row()) : nullptr); });
}

QStringList TFrmPolarList::RowTexts(const TPolar& p) const {
  // Best glide is trimmed here for the table and the clipboard.
  return {p.Name, FormatWingLoad(true, p.Load), FormatSpeed(QStringLiteral("%.1f"), true, static_cast<float>(p.Vmin)),
          FormatGlideRatio(p.GetMaxLD(), -1).trimmed()};
}

void TFrmPolarList::SetPolarList(TPolarList* list) {
  FList = list;
  // Binding always sorts by name ascending and resets FSortColumn and the header indicator to
  // match.
  if (FList) FList->SetSort(TPolarList::psName, 1);
  FModel->Reset();
  FSortColumn = 0;
  FPolarList->horizontalHeader()->setSortIndicator(0, Qt::AscendingOrder);
}

void TFrmPolarList::PolarListColumnClick(int column) {
  if (!FList || column < 0 || column > 3) return;
  static constexpr int modes[] = {TPolarList::psName, TPolarList::psLoad, TPolarList::psStallSpeed,
                                  TPolarList::psMaxLD};
  // Clicking the same column reverses the list's current direction; a new column starts ascending,
  // except max L/D, which starts descending. After SetPolarList, clicking Glider gives -1, so the
  // list becomes descending.
  const int direction = column == FSortColumn ? -TPolarList::SortDirection() : (column == 3 ? -1 : 1);
  // The selection lives in the polars while the rows move.
  TPolar* focused = SelectedPolar();
  const QModelIndexList rows = FPolarList->selectionModel()->selectedRows();
  std::set<int> selected;
  for (const QModelIndex& i : rows) selected.insert(i.row());
  // The model reset below drops the selection, so each polar is marked selected or not before the
  // rows move; every polar is written, which clears stale marks.
  for (int i = 0; i < FList->Count(); ++i) FList->GetPolar(i)->Selected = selected.count(i) ? 1 : 0;
  FList->SetSort(modes[column], direction);
  FSortColumn = column;
  FPolarList->horizontalHeader()->setSortIndicator(column, direction < 0 ? Qt::DescendingOrder : Qt::AscendingOrder);
  FModel->Reset();
  QItemSelection sel;
  for (int i = 0; i < FList->Count(); ++i)
    if (FList->GetPolar(i)->Selected) sel.select(FModel->index(i, 0), FModel->index(i, 3));
  // Restores the marked polars at their new rows. The current index is then set with NoUpdate so
  // that this restored selection stays.
  FPolarList->selectionModel()->select(sel, QItemSelectionModel::ClearAndSelect);
  const int row = FList->IndexOf(focused);
  if (row >= 0) {
    FPolarList->selectionModel()->setCurrentIndex(FModel->index(row, 0), QItemSelectionModel::NoUpdate);
    FPolarList->scrollTo(FModel->index(row, 0));
  }
}

int TFrmPolarList::PolarListDataFind(const QString& text, int start, bool wrap) const {
  if (!FList || FList->Count() == 0) return -1;
  const QString wanted = text.toUpper();
  const int n = FList->Count();
  // With n = 5 and start 3, wrapping visits rows 3, 4, 0, 1 and 2; without wrap, only rows 3 and
  // 4.
  start = std::clamp(start, 0, n - 1);
  for (int k = 0; k < n; ++k) {
    const int i = start + k;
    if (i >= n && !wrap) break;
    const int row = i % n;
    if (FList->GetPolar(row)->Name.toUpper().startsWith(wanted)) return row;
  }
  return -1;
}

void TFrmPolarList::CopySelection() {
  if (!FList) return;
  QModelIndexList rows = FPolarList->selectionModel()->selectedRows();
  // selectedRows follows the order of selection, so the rows are put back in list order.
  std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
  const QLocale locale;
  QString text;
  for (const QModelIndex& i : rows) {
    const TPolar* p = FList->GetPolar(i.row());
    if (!p) continue;
    QStringList f = RowTexts(*p);
    // The coefficients are appended with 15 significant digits, more than the table shows.
    f << locale.toString(p->A, 'g', 15) << locale.toString(p->B, 'g', 15) << locale.toString(p->C, 'g', 15);
    text += f.join(u'\t') + QStringLiteral("\r\n");
  }
  // The comparison is with the last text copied from this frame, not with what the clipboard holds
  // now.
  if (text == FClipText) return;
  FClipText = text;
  QApplication::clipboard()->setText(text);
}

TPolar* TFrmPolarList::SelectedPolar() const {
  if (!FList) return nullptr;
  const QModelIndex cur = FPolarList->currentIndex();
  // The current row wins if it is selected. Otherwise the first entry of selectedRows is used,
  // which need not be the lowest row.
  if (cur.isValid() && FPolarList->selectionModel()->isRowSelected(cur.row(), {})) return FList->GetPolar(cur.row());
  const QModelIndexList rows = FPolarList->selectionModel()->selectedRows();
  return rows.isEmpty() ? nullptr : FList->GetPolar(rows.first().row());
}

void TFrmPolarList::SelectRow(int row) {
  if (!FList || row < 0 || row >= FList->Count()) return;
  // Selects the whole row and makes it current; moving to a different row emits PolarSelected
  // through currentRowChanged.
  FPolarList->selectionModel()->setCurrentIndex(FModel->index(row, 0),
                                               QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  FPolarList->scrollTo(FModel->index(row, 0));
}

void TFrmPolarList::ClearSelection() {
  FPolarList->selectionModel()->clearSelection();
  // The current index becomes invalid with NoUpdate, so the cleared selection stays cleared.
  FPolarList->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
}

void TFrmPolarList::RefreshPolar(const TPolar* polar) {
  // A polar that is not in the bound list is ignored.
  const int row = FList ? FList->IndexOf(polar) : -1;
  if (row >= 0) FModel->RowChanged(row);
}

void TFrmPolarList::RefreshAll() {
  // Only repaints cells; a change in the number of rows needs SetPolarList.
  if (FList && FList->Count() > 0) Q_EMIT FModel->dataChanged(FModel->index(0, 0), FModel->index(FList->Count() - 1, 3));
}
