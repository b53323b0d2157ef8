/*
 * Shows two competition texts side by side and colours lines as unchanged, added, deleted or
 * modified. SetOldText and SetNewText split each text into lines, hash the lines and fill the
 * grid. Compare runs TDiff over the hashes, can drop unchanged rows, refills the grid and sets the
 * four counts. The delegate paints each cell in the colour CellColor gives, read from the diff
 * rows, so grid rows and diff rows must stay in step. Previous and Next move between change
 * blocks.
 */
#include "competitionviews/comp_diff_dialog.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

QString Tr(const char* text) { return QCoreApplication::translate("TCompDiffDialog", text); }

// Key and colon in the normal font, the value in bold; kind colours.
class TDiffCellDelegate final : public QStyledItemDelegate {
 public:
  explicit TDiffCellDelegate(TCompDiffDialog& dialog) : QStyledItemDelegate(&dialog), FDialog(dialog) {}
  // Example: "Class: Open" draws "Class:" in the normal font and " Open" in bold. Without a colon,
  // colon is -1, so the whole text is drawn in bold, up to 255 characters.
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const QRect r = option.rect;
    p->fillRect(r, FDialog.CellColor(index.row(), index.column()));
    const QString text = index.data().toString();
    const int colon = text.indexOf(u':');
    QFont normal = option.font;
    QFont bold = normal;
    bold.setBold(true);
    int x = r.left() + 3;
    const int baseline = r.top() + 2 + QFontMetrics(normal).ascent();
    if (colon >= 0) {
      const QString key = text.left(colon + 1);
      p->setFont(normal);
      p->setPen(Qt::black);
      p->drawText(x, baseline, key);
      x += QFontMetrics(normal).horizontalAdvance(key);
    }
    p->setFont(bold);
    p->setPen(Qt::black);
    p->drawText(x, baseline, text.mid(colon + 1, 255));
    // Dividing edges: the number columns get a white right edge, the old text column a dark right
    // edge and a light left edge, and the new text column a light left edge.
    const bool anyLines = FDialog.Grid()->rowCount() > 0;
    if (anyLines) {
      if (index.column() == 0 || index.column() == 2) {
        p->setPen(Qt::white);
        p->drawLine(r.topRight(), r.bottomRight());
      } else if (index.column() == 1) {
        p->setPen(QColor(51, 51, 51));
        p->drawLine(r.topRight(), r.bottomRight());
        p->setPen(QColor(192, 192, 192));
        p->drawLine(r.topLeft(), r.bottomLeft());
      } else {
        p->setPen(QColor(192, 192, 192));
        p->drawLine(r.topLeft(), r.bottomLeft());
      }
    }
    if ((option.state & QStyle::State_Selected) && index.column() == 3) {
      p->setPen(QPen(Qt::black, 1, Qt::DotLine));
      p->drawRect(r.adjusted(0, 0, -1, -1));
    }
  }

 private:
  TCompDiffDialog& FDialog;
};

}  // namespace

TCompDiffDialog::TCompDiffDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TCompDiffDialog"));
  setWindowTitle(Tr("Compare changes"));
  resize(804, 385);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* panel = new QWidget(this);
  panel->setFixedHeight(57);
  auto* top = new QHBoxLayout(panel);
  top->addWidget(new QLabel(Tr(" Original competition: "), panel));
  FLabelNew = new QLabel(Tr(" Modified competition: "), panel);
  top->addWidget(FLabelNew, 1);
  FPrev = new QPushButton(Tr("Previous"), panel);
  FNext = new QPushButton(Tr("Next"), panel);
  FToggle = new QPushButton(Tr("Show changes only"), panel);
  FPrev->setObjectName(QStringLiteral("PrevBtn"));
  FNext->setObjectName(QStringLiteral("NextBtn"));
  FToggle->setObjectName(QStringLiteral("ToggleBtn"));
  for (QPushButton* b : {FPrev, FNext, FToggle}) top->addWidget(b);
  layout->addWidget(panel);
  // Columns: 0 old line number, 1 old text, 2 new line number, 3 new text.
  FGrid = new QTableWidget(0, 4, this);
  FGrid->setObjectName(QStringLiteral("ResultGrid"));
  FGrid->horizontalHeader()->hide();
  FGrid->verticalHeader()->hide();
  FGrid->verticalHeader()->setDefaultSectionSize(17);
  FGrid->setShowGrid(false);
  FGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  FGrid->setSelectionMode(QAbstractItemView::SingleSelection);
  FGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FGrid->setItemDelegate(new TDiffCellDelegate(*this));
  FGrid->setColumnWidth(0, 40);
  FGrid->setColumnWidth(2, 40);
  layout->addWidget(FGrid, 1);
  auto* status = new QStatusBar(this);
  // The four panels appear in the order StatusText indexes them: matches, modifies, adds, deletes.
  for (QLabel*& l : FStatus) {
    l = new QLabel(status);
    l->setMinimumWidth(100);
    status->addWidget(l);
  }
  layout->addWidget(status);
  FPrev->setEnabled(false);
  FNext->setEnabled(false);
  connect(FPrev, &QPushButton::clicked, this, &TCompDiffDialog::PreviousChange);
  connect(FNext, &QPushButton::clicked, this, &TCompDiffDialog::NextChange);
  connect(FToggle, &QPushButton::clicked, this, &TCompDiffDialog::ToggleChangesOnly);
}

QString TCompDiffDialog::StatusText(int panel) const {
  return panel >= 0 && panel < 4 ? FStatus[panel]->text() : QString();
}

// Clearing either side also empties the grid, the diff rows and the counts, since each row pairs
// indices from both sides.
void TCompDiffDialog::ClearSide(bool oldSide, bool newSide) {
  if (oldSide) {
    FOldLines.clear();
    FOldHashes.clear();
  }
  if (newSide) {
    FNewLines.clear();
    FNewHashes.clear();
  }
  FGrid->setRowCount(0);
  FDiff.Clear();
  for (QLabel* l : FStatus) l->clear();
}

namespace {
// CRLF and lone CR become LF first. One trailing empty piece is dropped, so "a\nb\n" gives two
// lines, "a\n\n" gives "a" and an empty line, and empty text gives no lines.
QStringList SplitLines(const QString& text) {
  if (text.isEmpty()) return {};
  QString t = text;
  t.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
  QStringList lines = t.split(u'\n');
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}
}  // namespace

void TCompDiffDialog::SetOldText(const QString& text) {
  ClearSide(true, false);
  FOldLines = SplitLines(text);
  FOldHashes = LineHashes(FOldLines);
  FGrid->setRowCount(std::max(FOldLines.size(), FNewLines.size()));
  for (int i = 0; i < FOldLines.size(); ++i) {
    FGrid->setItem(i, 0, new QTableWidgetItem(QString::number(i + 1)));
    FGrid->setItem(i, 1, new QTableWidgetItem(FOldLines[i]));
  }
}

void TCompDiffDialog::SetNewText(const QString& text) {
  ClearSide(false, true);
  FNewLines = SplitLines(text);
  FNewHashes = LineHashes(FNewLines);
  FGrid->setRowCount(std::max(FOldLines.size(), FNewLines.size()));
  for (int i = 0; i < FNewLines.size(); ++i) {
    FGrid->setItem(i, 2, new QTableWidgetItem(QString::number(i + 1)));
    FGrid->setItem(i, 3, new QTableWidgetItem(FNewLines[i]));
  }
}

void TCompDiffDialog::Compare() {
  FPrev->setEnabled(false);
  FNext->setEnabled(false);
  // When either side is empty nothing is compared, and Previous and Next stay disabled.
  if (FOldLines.isEmpty() || FNewLines.isEmpty()) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // On cancel the grid is left as it was, but the diff rows are now empty, so Next stays disabled.
  if (FDiff.Execute(FOldHashes, FNewHashes)) {
    FGrid->clearContents();
    std::vector<TDiffRow>& rows = FDiff.Rows();
    // Unchanged rows are erased from the diff's own rows, which CellColor reads, so the colours
    // follow the filtered list. The loop stops before index 0, so the first row stays even when it
    // is unchanged. The counts still describe the full comparison.
    if (FChangesOnly)
      for (size_t i = rows.size(); i-- > 1;)
        if (rows[i].Kind == TDiffKind::None) rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(i));
    FGrid->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
      const TDiffRow& row = rows[static_cast<size_t>(r)];
      // An added row has no old line and a deleted row no new line; those cells stay empty but
      // still take the row's kind colour.
      if (row.Kind != TDiffKind::Add && row.OldIndex >= 0) {
        FGrid->setItem(r, 0, new QTableWidgetItem(QString::number(row.OldIndex + 1)));
        FGrid->setItem(r, 1, new QTableWidgetItem(FOldLines[row.OldIndex]));
      }
      if (row.Kind != TDiffKind::Delete && row.NewIndex >= 0) {
        FGrid->setItem(r, 2, new QTableWidgetItem(QString::number(row.NewIndex + 1)));
        FGrid->setItem(r, 3, new QTableWidgetItem(FNewLines[row.NewIndex]));
      }
    }
    const TDiffStats& s = FDiff.Stats();
    FStatus[0]->setText(u' ' + Tr("Matches") + QStringLiteral(": ") + QString::number(s.Matches));
    FStatus[1]->setText(u' ' + Tr("Modifies") + QStringLiteral(": ") + QString::number(s.Modifies));
    FStatus[2]->setText(u' ' + Tr("Adds") + QStringLiteral(": ") + QString::number(s.Adds));
    FStatus[3]->setText(u' ' + Tr("Deletes") + QStringLiteral(": ") + QString::number(s.Deletes));
  }
  QApplication::restoreOverrideCursor();
  FNext->setEnabled(!FDiff.Rows().empty());
}

// Before any rows exist every cell is white. After a comparison, number columns take the palette's
// button colour and text columns the colour of their row's kind.
QColor TCompDiffDialog::CellColor(int row, int column) const {
  const std::vector<TDiffRow>& rows = FDiff.Rows();
  QColor back = rows.empty() ? QColor(Qt::white) : palette().color(QPalette::Button);
  if ((column == 1 || column == 3) && row >= 0 && row < static_cast<int>(rows.size())) {
    switch (rows[static_cast<size_t>(row)].Kind) {
      case TDiffKind::None: back = Qt::white; break;
      case TDiffKind::Add: back = QColor(170, 170, 255); break;
      case TDiffKind::Delete: back = QColor(255, 170, 170); break;
      case TDiffKind::Modify: back = QColor(170, 255, 170); break;
    }
  }
  return back;
}

void TCompDiffDialog::SelectRow(int row) {
  FGrid->selectRow(row);
  FGrid->setCurrentCell(row, 0);
  // An added row has no item in column 0, so the scroll target falls back to column 2.
  FGrid->scrollToItem(FGrid->item(row, 0) ? FGrid->item(row, 0) : FGrid->item(row, 2));
}

// Steps back over the rest of the current block, then over unchanged rows. Example: with kinds
// None, Modify, None, None, Add and row 4 current, Add is passed to reach 3, the Nones to reach 1,
// and row 1 is selected.
void TCompDiffDialog::PreviousChange() {
  const std::vector<TDiffRow>& rows = FDiff.Rows();
  int row = FGrid->currentRow();
  if (row <= 0 || row >= static_cast<int>(rows.size())) return;
  FNext->setEnabled(true);
  const TDiffKind kind = rows[static_cast<size_t>(row)].Kind;
  while (row > 0 && rows[static_cast<size_t>(row)].Kind == kind) --row;
  while (row > 0 && rows[static_cast<size_t>(row)].Kind == TDiffKind::None) --row;
  SelectRow(row);
  FPrev->setEnabled(row > 0);
}

// No current row counts as row 0. Example: with kinds None, None, Delete, Delete, None, Add,
// starting at row 0 leads to row 2, and from there to row 5, the last, which disables Next.
void TCompDiffDialog::NextChange() {
  const std::vector<TDiffRow>& rows = FDiff.Rows();
  const int last = static_cast<int>(rows.size()) - 1;
  int row = std::max(FGrid->currentRow(), 0);
  if (row >= last) return;
  FPrev->setEnabled(true);
  const TDiffKind kind = rows[static_cast<size_t>(row)].Kind;
  while (row < last && rows[static_cast<size_t>(row)].Kind == kind) ++row;
  while (row < last && rows[static_cast<size_t>(row)].Kind == TDiffKind::None) ++row;
  SelectRow(row);
  FNext->setEnabled(row < last);
}

void TCompDiffDialog::ToggleChangesOnly() {
  FChangesOnly = !FChangesOnly;
  FToggle->setText(FChangesOnly ? Tr("Show everything") : Tr("Show changes only"));
  // The comparison is rerun because the changes-only view erased rows from the diff that the full
  // view needs again.
  Compare();
}

void TCompDiffDialog::resizeEvent(QResizeEvent* e) {
  QDialog::resizeEvent(e);
  // Subtracting 80 leaves room for the two 40-pixel number columns; each text column gets half of
  // the rest, and never less than 40.
  const int w = (FGrid->viewport()->width() - 80) / 2;
  FGrid->setColumnWidth(1, std::max(w, 40));
  FGrid->setColumnWidth(3, std::max(w, 40));
}
