/*
 * Builds a string grid on a QTableView. The grid keeps every cell and per-cell object, fixed ones
 * included, in row vectors of FRowCount by FColCount. The model shows only the non-fixed cells,
 * offsetting indexes by the fixed counts, while TEnhGridHeader paints the fixed row and column
 * from the same storage and the columns' titles. TColumn settings fall back to the grid's font,
 * palette and edit option until assigned, and each change repaints through the grid. The delegate
 * opens a TEnhStringGridInplaceEdit, which may show an ellipsis button or a pick list; the grid
 * handles keys that append, insert or delete rows.
 */
#include "widgets/enh_string_grid.h"

#include "core/input_mask.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QStyleOptionButton>
#include <QStyledItemDelegate>
#include <algorithm>

#include "widgets/control_helpers.h"

// --- Model: the non-fixed cells of the grid

class TEnhStringGridModel final : public QAbstractTableModel {
 public:
  // Model index (r, c) is grid cell (c + FFixedCols, r + FFixedRows): with 5 rows and one fixed
  // row the model has 4 rows, and its row 0 is grid row 1.
  explicit TEnhStringGridModel(TEnhStringGrid* grid) : QAbstractTableModel(grid), FGrid(grid) {}

  int rowCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : std::max(0, FGrid->FRowCount - FGrid->FFixedRows);
  }
  int columnCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : std::max(0, FGrid->FColCount - FGrid->FFixedCols);
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole)) return {};
    return FGrid->Cells(index.column() + FGrid->FFixedCols, index.row() + FGrid->FFixedRows);
  }
  bool setData(const QModelIndex& index, const QVariant& value, int role) override {
    if (!index.isValid() || role != Qt::EditRole) return false;
    FGrid->SetCells(index.column() + FGrid->FFixedCols, index.row() + FGrid->FFixedRows, value.toString());
    return true;
  }
  // Editability is grid-wide here; a column's read-only setting is applied by the in-place editor.
  Qt::ItemFlags flags(const QModelIndex& index) const override {
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (FGrid->FOptions & goEditing) f |= Qt::ItemIsEditable;
    return index.isValid() ? f : Qt::NoItemFlags;
  }
  // The horizontal header uses a column's title caption when set, otherwise the cell in row 0 if a
  // fixed row exists; the vertical header uses the cell in column 0.
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Horizontal) {
      const int col = section + FGrid->FFixedCols;
      if (const TColumn* c = FGrid->FColumns.Find(col); c && !c->Title().Caption().isEmpty())
        return c->Title().Caption();
      return FGrid->FFixedRows > 0 ? FGrid->Cells(col, 0) : QString();
    }
    return FGrid->FFixedCols > 0 ? FGrid->Cells(0, section + FGrid->FFixedRows) : QString();
  }
  // Called after the grid's storage has already changed size or order; the empty begin/end pair
  // makes every view re-read all of it.
  void Reset() {
    beginResetModel();
    endResetModel();
  }
  // Every cell and title may have changed; the counts have not.
  void AllChanged() {
    // The guards skip empty ranges, where index(rowCount() - 1, ...) would not be valid.
    if (rowCount() > 0 && columnCount() > 0) Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    if (columnCount() > 0) Q_EMIT headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
    if (rowCount() > 0) Q_EMIT headerDataChanged(Qt::Vertical, 0, rowCount() - 1);
  }
  // A fixed-row cell refreshes its column header and a fixed-column cell its row header; the
  // corner cell maps to neither and emits nothing.
  void CellChanged(int col, int row) {
    const int r = row - FGrid->FFixedRows, c = col - FGrid->FFixedCols;
    if (r >= 0 && c >= 0) {
      const QModelIndex i = index(r, c);
      Q_EMIT dataChanged(i, i);
    }
    if (row < FGrid->FFixedRows && c >= 0) Q_EMIT headerDataChanged(Qt::Horizontal, c, c);
    if (col < FGrid->FFixedCols && r >= 0) Q_EMIT headerDataChanged(Qt::Vertical, r, r);
  }

 private:
  TEnhStringGrid* FGrid;
};

namespace {

// Places text 2 pixels from the left, 3 from the right edge, or centred. For a cell at x 0, 64
// wide, with 20-pixel text: right gives 0 + 63 + 1 - 20 - 3 = 41, centre 32 - 10 = 22, left 2.
int TextX(const QRect& r, int textWidth, TAlignment a) {
  switch (a) {
    case TAlignment::taRightJustify: return r.right() + 1 - textWidth - 3;
    case TAlignment::taCenter: return r.left() + r.width() / 2 - textWidth / 2;
    case TAlignment::taLeftJustify: break;
  }
  return r.left() + 2;
}

// Clipped to the cell so long text is cut at its edge; the baseline is 2 pixels below the top plus
// the font's ascent.
void DrawCellText(QPainter& p, const QRect& r, const QString& text, TAlignment a) {
  p.save();
  p.setClipRect(r);
  const QFontMetrics fm(p.font());
  p.drawText(QPoint(TextX(r, fm.horizontalAdvance(text), a), r.top() + 2 + fm.ascent()), text);
  p.restore();
}

// Paints the cells as the columns say.
class TEnhStringGridDelegate final : public QStyledItemDelegate {
 public:
  explicit TEnhStringGridDelegate(TEnhStringGrid* grid) : QStyledItemDelegate(grid), FGrid(grid) {}

  // OnBeforeDrawCell runs only for grid row 0, which reaches the delegate only when there is no
  // fixed row. The fill is chosen in order: column colour, then OnCellColor, then the selection
  // colours, which override both. OnDrawCell runs after the painter is restored and can draw over
  // the finished cell.
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const int col = index.column() + FGrid->FixedCols(), row = index.row() + FGrid->FixedRows();
    const bool focused = FGrid->currentIndex() == index && FGrid->hasFocus();
    const bool selected = option.state & QStyle::State_Selected;
    TGridDrawState state = (selected ? gdSelected : 0u) | (focused ? gdFocused : 0u);
    const QRect r = option.rect;
    if (row == 0 && FGrid->OnBeforeDrawCell) FGrid->OnBeforeDrawCell(FGrid, col, row, r, state);
    TAlignment alignment = TAlignment::taLeftJustify;
    QFont font = FGrid->font();
    QColor fill = FGrid->palette().color(QPalette::Base);
    QColor pen = FGrid->palette().color(QPalette::Text);
    if (const TColumn* c = FGrid->Columns().Find(col)) {
      alignment = c->Alignment();
      font = c->Font();
      fill = c->Color();
    }
    if (FGrid->OnCellColor) FGrid->OnCellColor(FGrid, col, row, state, fill);
    if (focused || selected) {
      // The column's font, in the colours of the selection.
      fill = FGrid->palette().color(QPalette::Highlight);
      pen = FGrid->palette().color(QPalette::HighlightedText);
    }
    p->save();
    p->fillRect(r, fill);
    p->setFont(font);
    p->setPen(pen);
    DrawCellText(*p, r, FGrid->Cells(col, row), alignment);
    if (focused) {
      QStyleOptionFocusRect fo;
      fo.rect = r;
      fo.state = option.state;
      FGrid->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &fo, p, FGrid);
    }
    p->restore();
    if (FGrid->OnDrawCell) FGrid->OnDrawCell(FGrid, col, row, r, state);
  }

  // The grid is told of each new editor. Its contents come from UpdateContents, and its text goes
  // back through the model's setData, which calls SetCells.
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override {
    auto* editor = new TEnhStringGridInplaceEdit(FGrid, parent);
    FGrid->EditorCreated(editor);
    return editor;
  }
  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    auto* e = static_cast<TEnhStringGridInplaceEdit*>(editor);
    const int col = index.column() + FGrid->FixedCols(), row = index.row() + FGrid->FixedRows();
    e->UpdateContents(col, row);
  }
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
    model->setData(index, static_cast<QLineEdit*>(editor)->text(), Qt::EditRole);
  }
  void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex&) const override {
    editor->setGeometry(option.rect);
  }

 protected:
  // Commit and close come before the key is resent, so the edited text is already in the grid when
  // the grid inserts, deletes or appends a row.
  bool eventFilter(QObject* object, QEvent* event) override {
    auto* editor = qobject_cast<TEnhStringGridInplaceEdit*>(object);
    if (editor && event->type() == QEvent::KeyPress) {
      auto* ke = static_cast<QKeyEvent*>(event);
      // Row keys go to the grid; the editor does not see them (an open pick
      // list takes every key).
      if (!editor->ListVisible() && FGrid->WantsRowKey(ke)) {
        Q_EMIT const_cast<TEnhStringGridDelegate*>(this)->commitData(editor);
        Q_EMIT const_cast<TEnhStringGridDelegate*>(this)->closeEditor(editor, NoHint);
        FGrid->setFocus();
        QKeyEvent copy(ke->type(), ke->key(), ke->modifiers(), ke->text());
        QCoreApplication::sendEvent(FGrid, &copy);
        return true;
      }
      // The pick list and the editor's own keys come before the view's.
      if (editor->EditStyle() != TEnhStringGridInplaceEdit::TEditStyle::esSimple &&
          (ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter || ke->key() == Qt::Key_Escape) &&
          (editor->ListVisible() || (ke->modifiers() & Qt::ControlModifier)))
        return false;
    }
    // Returning false above for Enter and Escape, with the list open or Ctrl held, hands them to
    // the editor's keyPressEvent. Other keys go through the default filter, which commits on Enter
    // and closes without saving on Escape.
    return QStyledItemDelegate::eventFilter(object, event);
  }

 private:
  TEnhStringGrid* FGrid;
};

}  // namespace

// Draws the fixed row and column from the grid's cells and the columns' titles.
class TEnhGridHeader final : public QHeaderView {
 public:
  TEnhGridHeader(Qt::Orientation o, TEnhStringGrid* grid) : QHeaderView(o, grid), FGrid(grid) {}

 protected:
  // The horizontal header paints row 0 of column section + FFixedCols, the vertical header column
  // 0 of row section + FFixedRows. A column's cell settings apply first; in the fixed row its
  // title's caption (when set), alignment and font replace them. Lines on the right and bottom
  // edges in the Mid colour separate the fixed cells.
  void paintSection(QPainter* p, const QRect& rect, int logicalIndex) const override {
    if (!rect.isValid()) return;
    int col, row;
    if (orientation() == Qt::Horizontal) {
      col = logicalIndex + FGrid->FixedCols();
      row = 0;
    } else {
      col = 0;
      row = logicalIndex + FGrid->FixedRows();
    }
    const TGridDrawState state = gdFixed;
    if (row == 0 && FGrid->OnBeforeDrawCell) FGrid->OnBeforeDrawCell(FGrid, col, row, rect, state);
    QString text = FGrid->Cells(col, row);
    TAlignment alignment = TAlignment::taLeftJustify;
    QFont font = FGrid->font();
    if (const TColumn* c = FGrid->Columns().Find(col)) {
      alignment = c->Alignment();
      font = c->Font();
      if (row < FGrid->FixedRows()) {
        if (!c->Title().Caption().isEmpty()) text = c->Title().Caption();
        alignment = c->Title().Alignment();
        font = c->Title().Font();
      }
    }
    p->save();
    p->fillRect(rect, FGrid->FixedColor);
    p->setPen(FGrid->palette().color(QPalette::Mid));
    p->drawLine(rect.topRight(), rect.bottomRight());
    p->drawLine(rect.bottomLeft(), rect.bottomRight());
    p->setPen(FGrid->palette().color(QPalette::ButtonText));
    p->setFont(font);
    DrawCellText(*p, rect, text, alignment);
    p->restore();
    if (FGrid->OnDrawCell) FGrid->OnDrawCell(FGrid, col, row, rect, state);
  }

 private:
  TEnhStringGrid* FGrid;
};

// --- TColumnTitle

void TColumnTitle::SetCaption(const QString& caption) {
  // The assigned flag makes the first set count even at the default value, so Assign copies it
  // later; an equal value after that sends no change.
  if (FCaptionAssigned && caption == FCaption) return;
  FCaption = caption;
  FCaptionAssigned = true;
  FColumn.Changed();
}

void TColumnTitle::SetAlignment(TAlignment alignment) {
  if (FAlignmentAssigned && alignment == FAlignment) return;
  FAlignment = alignment;
  FAlignmentAssigned = true;
  FColumn.Changed();
}

// Falls back from the title's own font to the grid's font, and to the column's font only for a
// column without a grid.
QFont TColumnTitle::Font() const {
  if (FFontAssigned) return FFont;
  if (const TEnhStringGrid* g = FColumn.Grid()) return g->font();
  return FColumn.Font();
}

void TColumnTitle::SetFont(const QFont& font) {
  if (FFontAssigned && font == FFont) return;
  FFont = font;
  FFontAssigned = true;
  FColumn.Changed();
}

// Sends no change itself; TColumn::RestoreDefaults, which calls it, does.
void TColumnTitle::RestoreDefaults() {
  FCaption.clear();
  FAlignment = TAlignment::taLeftJustify;
  FCaptionAssigned = FAlignmentAssigned = FFontAssigned = false;
}

// Only properties the source assigned are copied; the target keeps its own values for the rest.
void TColumnTitle::Assign(const TColumnTitle& s) {
  if (s.FCaptionAssigned) SetCaption(s.FCaption);
  if (s.FAlignmentAssigned) SetAlignment(s.FAlignment);
  if (s.FFontAssigned) SetFont(s.FFont);
}

// --- TColumn

TColumn::TColumn(TEnhStringGridColumns* owner, int internalCol)
    : FOwner(owner), FInternalCol(internalCol), FTitle(*this) {}

TEnhStringGrid* TColumn::Grid() const noexcept { return FOwner ? FOwner->GetOwner() : nullptr; }

// Found by address in the owner's list, -1 when absent; the search is linear in the column count.
int TColumn::Index() const {
  if (!FOwner) return -1;
  for (int i = 0; i < FOwner->Count(); ++i)
    if (&FOwner->Items(i) == this) return i;
  return -1;
}

// Falls back to the grid's base colour, then to the application palette's.
QColor TColumn::Color() const {
  if (FColorAssigned) return FColor;
  if (const TEnhStringGrid* g = Grid()) return g->palette().color(QPalette::Base);
  return QApplication::palette().color(QPalette::Base);
}

void TColumn::SetColor(const QColor& color) {
  if (FColorAssigned && color == FColor) return;
  FColor = color;
  FColorAssigned = true;
  Changed();
}

QFont TColumn::Font() const {
  if (FFontAssigned) return FFont;
  if (const TEnhStringGrid* g = Grid()) return g->font();
  return FFont;
}

void TColumn::SetFont(const QFont& font) {
  if (FFontAssigned && font == FFont) return;
  FFont = font;
  FFontAssigned = true;
  Changed();
}

void TColumn::SetAlignment(TAlignment alignment) {
  if (FAlignmentAssigned && alignment == FAlignment) return;
  FAlignment = alignment;
  FAlignmentAssigned = true;
  Changed();
}

// Without an assigned value, a column is read-only when the grid lacks goEditing or when there is
// no grid.
bool TColumn::ReadOnly() const {
  if (FReadOnlyAssigned) return FReadOnly;
  const TEnhStringGrid* g = Grid();
  return !g || !(g->Options() & goEditing);
}

void TColumn::SetReadOnly(bool readOnly) {
  if (FReadOnlyAssigned && readOnly == FReadOnly) return;
  FReadOnly = readOnly;
  FReadOnlyAssigned = true;
  Changed();
}

// The button style has no assigned flag; RestoreDefaults sets it back to cbsAuto.
void TColumn::SetButtonStyle(TColumnButtonStyle style) {
  if (style == FButtonStyle) return;
  FButtonStyle = style;
  Changed();
}

// Made on first access, so calling this on a column without a list creates an empty one.
QStringList& TColumn::PickList() {
  if (!FPickList) FPickList = std::make_unique<QStringList>();
  return *FPickList;
}

// A null list removes the column's pick list; otherwise the strings are copied.
void TColumn::SetPickList(const QStringList* list) {
  if (!list)
    FPickList.reset();
  else
    PickList() = *list;
  Changed();
}

void TColumn::SetPopupMenu(QMenu* menu) {
  FPopupMenu = menu;
  Changed();
}

void TColumn::RestoreDefaults() {
  FColorAssigned = FFontAssigned = FAlignmentAssigned = FReadOnlyAssigned = false;
  FTitle.RestoreDefaults();
  FPickList.reset();
  FButtonStyle = cbsAuto;
  Changed();
}

// Colour, font, alignment, read-only and title are copied only where the source assigned them.
// Drop-down rows, button style, pick list and popup menu are copied as they stand, and both
// columns then point to the same menu.
void TColumn::Assign(const TColumn& s) {
  if (&s == this) return;
  if (s.FColorAssigned) SetColor(s.FColor);
  if (s.FFontAssigned) SetFont(s.FFont);
  if (s.FAlignmentAssigned) SetAlignment(s.FAlignment);
  if (s.FReadOnlyAssigned) SetReadOnly(s.FReadOnly);
  FTitle.Assign(s.FTitle);
  DropDownRows = s.DropDownRows;
  FButtonStyle = s.FButtonStyle;
  SetPickList(s.FPickList.get());
  FPopupMenu = s.FPopupMenu;
  Changed();
}

// Each change repaints the cells and the column header; a column outside a grid changes silently.
void TColumn::Changed() {
  if (TEnhStringGrid* g = Grid()) g->ColumnChanged(*this);
}

// --- TEnhStringGridColumns

TColumn& TEnhStringGridColumns::AddQuiet() {
  // The new column's internal number is its position at creation.
  FItems.push_back(std::make_unique<TColumn>(this, Count()));
  return *FItems.back();
}

// The quiet variants do not tell the grid; the grid uses them itself when matching the collection
// to its column count.
void TEnhStringGridColumns::DeleteQuiet(int index) { FItems.erase(FItems.begin() + index); }

// The grid widens itself when the collection is now longer than FColCount.
TColumn& TEnhStringGridColumns::Add() {
  TColumn& c = AddQuiet();
  if (FGrid) FGrid->ColumnAdded();
  return c;
}

// Out-of-range indexes do nothing; otherwise the grid loses one column.
void TEnhStringGridColumns::Delete(int index) {
  if (index < 0 || index >= Count()) return;
  DeleteQuiet(index);
  if (FGrid) FGrid->ColumnDeleted();
}

// Only the settings move; TEnhStringGrid::MoveColumn moves the cells too.
void TEnhStringGridColumns::Move(int from, int to) {
  if (from < 0 || from >= Count() || to < 0 || to >= Count() || from == to) return;
  auto item = std::move(FItems[size_t(from)]);
  FItems.erase(FItems.begin() + from);
  FItems.insert(FItems.begin() + to, std::move(item));
}

// Count is matched through Add and Delete, so an attached grid's column count follows. Each item
// is then reset before Assign, so properties the source leaves unassigned return to their
// defaults.
void TEnhStringGridColumns::Assign(const TEnhStringGridColumns& source) {
  if (&source == this) return;
  while (Count() > source.Count()) Delete(Count() - 1);
  while (Count() < source.Count()) Add();
  for (int i = 0; i < Count(); ++i) {
    Items(i).RestoreDefaults();
    Items(i).Assign(source.Items(i));
  }
}

// --- TPopupListbox

TPopupListbox::TPopupListbox(TEnhStringGridInplaceEdit* editor)
    : QListWidget(editor), FEditor(editor) {
  // A frameless tool window that never takes focus, so the in-place editor keeps the keyboard and
  // forwards keys here.
  setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFocusPolicy(Qt::NoFocus);
  setFrameShape(QFrame::Box);
  setObjectName(QStringLiteral("PickList"));
  // The default clock counts milliseconds from its first call; assigning Clock controls the time
  // measured between keys.
  Clock = [] {
    static QElapsedTimer clock;
    if (!clock.isValid()) clock.start();
    return clock.elapsed();
  };
}

void TPopupListbox::keyPressEvent(QKeyEvent* e) {
  // Backspace and Escape only reset the search text.
  if (e->key() == Qt::Key_Backspace || e->key() == Qt::Key_Escape) {
    FSearchText.clear();
    return;
  }
  const QString typed = e->text();
  // Characters with codes 32 to 729 build a search prefix. A key within 2000 ms of the last one
  // extends it, a later key starts over, and it holds at most 32 characters. Typing b then r
  // quickly selects the first item starting with br, ignoring case; with no such item the
  // selection stays.
  if (typed.size() == 1 && typed[0].unicode() >= 32 && typed[0].unicode() <= 729) {
    const qint64 now = Clock();
    if (!FSearched || now - FSearchTime > 2000) FSearchText.clear();
    FSearched = true;
    FSearchTime = now;
    if (FSearchText.size() < 32) FSearchText += typed;
    for (int i = 0; i < count(); ++i)
      if (item(i)->text().startsWith(FSearchText, Qt::CaseInsensitive)) {
        setCurrentRow(i);
        break;
      }
    return;
  }
  QListWidget::keyPressEvent(e);
}

// A left release selects the item under the pointer and closes the list, accepting only when the
// release is inside the list.
void TPopupListbox::mouseReleaseEvent(QMouseEvent* e) {
  QListWidget::mouseReleaseEvent(e);
  if (e->button() == Qt::LeftButton) {
    if (QListWidgetItem* it = itemAt(e->position().toPoint())) setCurrentItem(it);
    FEditor->CloseUp(rect().contains(e->position().toPoint()));
  }
}

// --- TEnhStringGridInplaceEdit

TEnhStringGridInplaceEdit::TEnhStringGridInplaceEdit(TEnhStringGrid* grid, QWidget* parent)
    : QLineEdit(parent), FGrid(grid), FButtonWidth(style()->pixelMetric(QStyle::PM_ScrollBarExtent)) {
  setObjectName(QStringLiteral("InplaceEdit"));
  setFrame(false);
  setMouseTracking(true);
}

// Empty in the simple style, so no point is ever on the button.
QRect TEnhStringGridInplaceEdit::ButtonRect() const {
  if (FEditStyle == TEditStyle::esSimple) return {};
  return {width() - FButtonWidth, 0, FButtonWidth, height()};
}

bool TEnhStringGridInplaceEdit::ListVisible() const { return FPickList && FPickList->isVisible(); }

void TEnhStringGridInplaceEdit::UpdateContents(int col, int row) {
  // The editor's own change of the cell comes back here: keep the caret.
  if (col == FCol && row == FRow && text() == FGrid->Cells(col, row)) return;
  FCol = col;
  FRow = row;
  // From the column: cbsEllipsis gives the ellipsis button and cbsNone none. cbsAuto gives a pick
  // list only for a column that has a non-empty list and is not read-only. A cell without a column
  // is edited plainly, is not read-only and keeps the previous maximum length.
  TColumn* c = FGrid->Columns().Find(col);
  FEditStyle = TEditStyle::esSimple;
  bool readOnly = false;
  if (c) {
    switch (c->ButtonStyle()) {
      case cbsEllipsis: FEditStyle = TEditStyle::esEllipsis; break;
      case cbsNone: break;
      case cbsAuto:
        if (c->HasPickList() && !c->PickList().isEmpty() && !c->ReadOnly()) FEditStyle = TEditStyle::esPickList;
        break;
    }
    // LimitToList makes a pick-list cell read-only, so its text changes only through the list or
    // type-ahead; a MaxLength of 0 or less means 32767.
    readOnly = c->ReadOnly() || (FEditStyle == TEditStyle::esPickList && c->LimitToList);
    setMaxLength(c->MaxLength > 0 ? c->MaxLength : 32767);
  }
  setReadOnly(readOnly);
  // The cell masks are written in the program's mask form.
  setInputMask(ToInputMask(FGrid->GetEditMask(col, row)));
  setText(FGrid->Cells(col, row));
  // Cleared so that only changes from here on make focusOutEvent report OnUserChanged.
  setModified(false);
  FOriginalText = text();
  // With a button, the text ends where the button begins.
  setTextMargins(2, 0, FEditStyle == TEditStyle::esSimple ? 2 : 2 + FButtonWidth, 0);
  update();
}

void TEnhStringGridInplaceEdit::paintEvent(QPaintEvent* e) {
  QLineEdit::paintEvent(e);
  if (FEditStyle == TEditStyle::esSimple) return;
  QPainter p(this);
  const QRect b = ButtonRect();
  QStyleOptionButton o;
  o.initFrom(this);
  o.rect = b;
  o.state |= FPressed ? QStyle::State_Sunken : QStyle::State_Raised;
  style()->drawPrimitive(QStyle::PE_PanelButtonBevel, &o, &p, this);
  if (FEditStyle == TEditStyle::esEllipsis) {
    // Three black squares, moved down and right by one while pressed.
    const int side = std::max(1, b.height() / 8), push = FPressed ? 1 : 0;
    const int x = b.left() + b.width() / 2 - 1 + push, y = b.top() + b.height() / 2 - 1 + push;
    for (int k = -1; k <= 1; ++k) p.fillRect(x + k * 2 * side - side / 2, y - side / 2, side, side, Qt::black);
  } else {
    QStyleOption a;
    a.initFrom(this);
    a.rect = b.adjusted(3, 3, -3, -3).translated(FPressed ? 1 : 0, FPressed ? 1 : 0);
    // The arrow is greyed when the cell's column is gone or its pick list is empty.
    if (!FGrid->Columns().Find(FCol) || FGrid->Columns().Items(FCol).PickList().isEmpty())
      a.state &= ~QStyle::State_Enabled;
    style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &a, &p, this);
  }
}

// Writes to the grid only once UpdateContents has set a cell.
void TEnhStringGridInplaceEdit::SetCellText(const QString& t) {
  if (FCol >= 0 && FRow >= 0) FGrid->SetCells(FCol, FRow, t);
}

// Opens only for a pick-list cell that is not already open. The popup is created once as the
// editor's child, and its items are reloaded from the column each time.
void TEnhStringGridInplaceEdit::DropDown() {
  if (FEditStyle != TEditStyle::esPickList || ListVisible()) return;
  TColumn* c = FGrid->Columns().Find(FCol);
  if (!c) return;
  if (!FPickList) FPickList = new TPopupListbox(this);
  FPickList->setFont(font());
  FPickList->clear();
  FPickList->addItems(c->PickList());
  // Shows min(items, DropDownRows) rows plus 4 pixels of frame; the width is at least the
  // editor's, plus a scroll bar when not all items fit. For 10 items, 8 rows and 16-pixel items
  // the list is 132 pixels high.
  const int rows = std::min<int>(FPickList->count(), int(c->DropDownRows));
  const int itemHeight = std::max(1, FPickList->sizeHintForRow(0));
  // The current row is the item equal to the editor's text, otherwise the first.
  int selected = 0;
  for (int i = 0; i < FPickList->count(); ++i)
    if (FPickList->item(i)->text() == text()) {
      selected = i;
      break;
    }
  FPickList->setCurrentRow(selected);
  const int w = std::max(width(), FPickList->sizeHintForColumn(0) + 4 +
                                      (FPickList->count() > rows ? FButtonWidth : 0));
  FPickList->resize(w, rows * itemHeight + 4);
  // Opens below the editor, or above it when it would pass the bottom of the screen.
  QPoint at = mapToGlobal(QPoint(0, height()));
  if (const QScreen* s = screen(); s && at.y() + FPickList->height() > s->geometry().bottom())
    at = mapToGlobal(QPoint(0, -FPickList->height()));
  FPickList->move(at);
  FPickList->show();
}

// The choice reaches the editor and the cell only on accept, with a current item and a column that
// is not read-only; it then counts as a user change and calls OnListSelect.
void TEnhStringGridInplaceEdit::CloseUp(bool accept) {
  if (!ListVisible()) return;
  releaseMouse();
  FPickList->hide();
  QListWidgetItem* item = FPickList->currentItem();
  if (accept && item && !FGrid->Columns().Items(FCol).ReadOnly()) {
    setText(item->text());
    SetCellText(item->text());
    setModified(true);
    if (FGrid->OnListSelect) FGrid->OnListSelect(FGrid);
  }
}

// Completes a read-only pick-list cell from typed keys. The prefix is the text before the caret or
// selection start, with the typed character added, or with its last character removed for
// Backspace. Returns false for a cell without a column and for keys that are neither printable nor
// Backspace, so those go on to QLineEdit.
bool TEnhStringGridInplaceEdit::TypeAhead(QKeyEvent* e) {
  TColumn* c = FGrid->Columns().Find(FCol);
  if (!c) return false;
  const QString typed = e->text();
  const bool backspace = e->key() == Qt::Key_Backspace;
  if (!backspace && (typed.isEmpty() || !typed[0].isPrint())) return false;
  // The column's own list is sorted, ignoring case, before the binary search; it is not sorted
  // again while the list is open.
  if (!ListVisible()) c->PickList().sort(Qt::CaseInsensitive);
  const QStringList& items = c->PickList();
  const int caret = hasSelectedText() ? selectionStart() : cursorPosition();
  QString prefix = text().left(caret).toUpper();
  if (backspace) prefix.chop(1);
  if (!backspace) prefix += typed.toUpper();
  // The last item not greater than the prefix, then the one after it.
  int lo = -1, hi = int(items.size());
  while (hi - lo > 1) {
    const int mid = (lo + hi) / 2;
    if (items[mid].compare(prefix, Qt::CaseInsensitive) <= 0)
      lo = mid;
    else
      hi = mid;
  }
  int match = -1;
  if (lo >= 0 && items[lo].startsWith(prefix, Qt::CaseInsensitive))
    match = lo;
  else if (hi < items.size() && items[hi].startsWith(prefix, Qt::CaseInsensitive))
    match = hi;
  // With no completion it beeps and still consumes the key, so the text never holds a prefix that
  // no item starts with.
  if (match < 0) {
    Beep();
    return true;
  }
  const QString found = items[match];
  const bool changed = found != text();
  setText(found);
  // The completed tail stays selected, so the next typed character replaces it: after B, BETA
  // shows with ETA selected.
  setSelection(int(prefix.size()), int(found.size() - prefix.size()));
  SetCellText(found);
  if (changed) {
    setModified(true);
    if (FGrid->OnListSelect) FGrid->OnListSelect(FGrid);
  }
  return true;
}

void TEnhStringGridInplaceEdit::keyPressEvent(QKeyEvent* e) {
  // Row insertion and deletion keys belong to the grid, also while a cell is edited.
  if ((e->key() == Qt::Key_Insert || e->key() == Qt::Key_Delete) && FGrid->WantsRowKey(e)) {
    // Also covers an open pick list, where the delegate's filter passes keys through to the
    // editor.
    FGrid->HandleRowKey(e);
    return;
  }
  const bool alt = e->modifiers() & Qt::AltModifier;
  const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
  // Ctrl+Enter acts as a click on the ellipsis button.
  if (FEditStyle == TEditStyle::esEllipsis && enter && (e->modifiers() & Qt::ControlModifier)) {
    if (FGrid->OnEditButtonClick) FGrid->OnEditButtonClick(FGrid);
    return;
  }
  if (FEditStyle == TEditStyle::esPickList) {
    // Alt+Down or Alt+Up opens the list, or accepts and closes it when open.
    if (alt && (e->key() == Qt::Key_Down || e->key() == Qt::Key_Up)) {
      if (ListVisible())
        CloseUp(true);
      else
        DropDown();
      return;
    }
    // An open list gets every other key: Enter accepts, Escape cancels, and the rest are resent to
    // it for search and moving.
    if (ListVisible()) {
      if (enter) return CloseUp(true);
      if (e->key() == Qt::Key_Escape) return CloseUp(false);
      QKeyEvent copy(e->type(), e->key(), e->modifiers(), e->text());
      QCoreApplication::sendEvent(FPickList, &copy);
      return;
    }
    // A read-only pick-list cell completes typed text from the list instead of editing it; Enter
    // is left to the line edit.
    if (isReadOnly() && !enter && TypeAhead(e)) return;
  }
  QLineEdit::keyPressEvent(e);
}

void TEnhStringGridInplaceEdit::mousePressEvent(QMouseEvent* e) {
  // A press on the button toggles a pick list and shows the button sunken; the line edit never
  // sees the press.
  if (e->button() == Qt::LeftButton && ButtonRect().contains(e->position().toPoint())) {
    if (FEditStyle == TEditStyle::esPickList) {
      if (ListVisible())
        CloseUp(false);
      else
        DropDown();
    }
    FPressed = true;
    update();
    return;
  }
  QLineEdit::mousePressEvent(e);
}

void TEnhStringGridInplaceEdit::mouseReleaseEvent(QMouseEvent* e) {
  // The ellipsis action fires on release, and only when the release is still over the button.
  if (FPressed && e->button() == Qt::LeftButton) {
    FPressed = false;
    update();
    if (FEditStyle == TEditStyle::esEllipsis && ButtonRect().contains(e->position().toPoint()) &&
        FGrid->OnEditButtonClick)
      FGrid->OnEditButtonClick(FGrid);
    return;
  }
  QLineEdit::mouseReleaseEvent(e);
}

void TEnhStringGridInplaceEdit::mouseMoveEvent(QMouseEvent* e) {
  setCursor(ButtonRect().contains(e->position().toPoint()) ? Qt::ArrowCursor : Qt::IBeamCursor);
  QLineEdit::mouseMoveEvent(e);
}

// A double click on the button is ignored because the press already acted; in a read-only
// pick-list cell it opens or closes the list.
void TEnhStringGridInplaceEdit::mouseDoubleClickEvent(QMouseEvent* e) {
  if (ButtonRect().contains(e->position().toPoint())) return;
  if (FEditStyle == TEditStyle::esPickList && isReadOnly()) {
    if (ListVisible())
      CloseUp(false);
    else
      DropDown();
    return;
  }
  QLineEdit::mouseDoubleClickEvent(e);
}

// Leaving the editor drops an open list without taking its choice, then reports the edit if the
// text was changed by typing or by the list.
void TEnhStringGridInplaceEdit::focusOutEvent(QFocusEvent* e) {
  CloseUp(false);
  if (isModified() && FGrid->OnUserChanged) FGrid->OnUserChanged(this);
  QLineEdit::focusOutEvent(e);
}

// --- TEnhStringGrid

TEnhStringGrid::TEnhStringGrid(QWidget* parent) : QTableView(parent), FModel(new TEnhStringGridModel(this)) {
  // Storage is sized before the model is set, since the views query Cells at once. One TColumn is
  // made per column without telling the grid, and the cursor starts on the first non-fixed cell.
  FixedColor = palette().color(QPalette::Button);
  ResizeCells();
  setHorizontalHeader(new TEnhGridHeader(Qt::Horizontal, this));
  setVerticalHeader(new TEnhGridHeader(Qt::Vertical, this));
  setItemDelegate(new TEnhStringGridDelegate(this));
  setModel(FModel);
  verticalHeader()->setDefaultSectionSize(18);
  verticalHeader()->setMinimumSectionSize(8);
  horizontalHeader()->setDefaultSectionSize(64);
  horizontalHeader()->setHighlightSections(false);
  verticalHeader()->setHighlightSections(false);
  horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setFixedWidth(64);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setTabKeyNavigation(true);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  SetOptions(goEditing);
  ResizeCells();
  for (int i = 0; i < FColCount; ++i) FColumns.AddQuiet();
  UpdateHeaders();
  setCurrentIndex(FModel->index(0, 0));
}

TEnhStringGrid::~TEnhStringGrid() = default;

// Every row, fixed ones included, gets FColCount cells and objects; new cells are empty.
void TEnhStringGrid::ResizeCells() {
  FCells.resize(size_t(FRowCount));
  FObjects.resize(size_t(FRowCount));
  for (auto& r : FCells) r.resize(size_t(FColCount));
  for (auto& r : FObjects) r.resize(size_t(FColCount));
}

void TEnhStringGrid::UpdateHeaders() {
  horizontalHeader()->setVisible(FFixedRows > 0);
  verticalHeader()->setVisible(FFixedCols > 0);
}

void TEnhStringGrid::SetRowCount(int count) {
  // Never below 0 or the fixed rows. The current column is kept and the row is clamped to the new
  // last row: from row 9 with a count of 5 the cursor moves to row 4.
  count = std::max({count, 0, FFixedRows});
  if (count == FRowCount) return;
  const int row = Row(), col = Col();
  FRowCount = count;
  ResizeCells();
  FModel->Reset();
  SetCol(col);
  SetRow(std::min(row, FRowCount - 1));
}

void TEnhStringGrid::SetColCount(int count) {
  count = std::max({count, 0, FFixedCols});
  if (count != FColCount) {
    const int row = Row(), col = Col();
    FColCount = count;
    ResizeCells();
    FModel->Reset();
    SetRow(row);
    SetCol(std::min(col, FColCount - 1));
  }
  // The collection is matched even when the count did not change.
  SyncColumns();
}

void TEnhStringGrid::SyncColumns() {
  // FSyncing stops the collection and the grid from calling each other back while counts are
  // matched.
  if (FSyncing) return;
  ++FSyncing;
  while (FColumns.Count() > FColCount) FColumns.DeleteQuiet(FColumns.Count() - 1);
  while (FColumns.Count() < FColCount) FColumns.AddQuiet();
  --FSyncing;
}

void TEnhStringGrid::ColumnAdded() {
  if (FSyncing) return;
  ++FSyncing;
  // Only grows the grid; a shorter collection does not shrink it here.
  if (FColCount < FColumns.Count()) SetColCount(FColumns.Count());
  --FSyncing;
}

void TEnhStringGrid::ColumnDeleted() {
  if (FSyncing) return;
  ++FSyncing;
  SetColCount(FColCount - 1);
  --FSyncing;
}

void TEnhStringGrid::ColumnChanged(TColumn&) {
  viewport()->update();
  horizontalHeader()->viewport()->update();
}

void TEnhStringGrid::SetFixedRows(int count) {
  // At most one fixed row, since the horizontal header paints only row 0.
  count = std::clamp(count, 0, 1);
  if (count == FFixedRows) return;
  FFixedRows = count;
  if (FRowCount < count) SetRowCount(count);
  FModel->Reset();
  UpdateHeaders();
}

void TEnhStringGrid::SetFixedCols(int count) {
  count = std::clamp(count, 0, 1);
  if (count == FFixedCols) return;
  FFixedCols = count;
  if (FColCount < count) SetColCount(count);
  FModel->Reset();
  UpdateHeaders();
}

// Out-of-range positions read as empty, and writes to them are ignored.
QString TEnhStringGrid::Cells(int col, int row) const {
  if (row < 0 || row >= FRowCount || col < 0 || col >= FColCount) return {};
  return FCells[size_t(row)][size_t(col)];
}

void TEnhStringGrid::SetCells(int col, int row, const QString& text) {
  if (row < 0 || row >= FRowCount || col < 0 || col >= FColCount) return;
  FCells[size_t(row)][size_t(col)] = text;
  FModel->CellChanged(col, row);
}

QVariant TEnhStringGrid::Objects(int col, int row) const {
  if (row < 0 || row >= FRowCount || col < 0 || col >= FColCount) return {};
  return FObjects[size_t(row)][size_t(col)];
}

// Objects are not shown, so setting one notifies no view.
void TEnhStringGrid::SetObjects(int col, int row, const QVariant& object) {
  if (row < 0 || row >= FRowCount || col < 0 || col >= FColCount) return;
  FObjects[size_t(row)][size_t(col)] = object;
}

// Grid numbers, fixed rows and columns included; with no current cell, the first non-fixed one.
int TEnhStringGrid::Row() const {
  const QModelIndex i = currentIndex();
  return i.isValid() ? i.row() + FFixedRows : FFixedRows;
}

int TEnhStringGrid::Col() const {
  const QModelIndex i = currentIndex();
  return i.isValid() ? i.column() + FFixedCols : FFixedCols;
}

// A row in the fixed area or past the end gives an invalid index and is ignored.
void TEnhStringGrid::SetRow(int row) {
  const QModelIndex i = FModel->index(row - FFixedRows, std::max(0, Col() - FFixedCols));
  if (i.isValid()) setCurrentIndex(i);
}

void TEnhStringGrid::SetCol(int col) {
  const QModelIndex i = FModel->index(std::max(0, Row() - FFixedRows), col - FFixedCols);
  if (i.isValid()) setCurrentIndex(i);
}

// goEditing lets a double click, the edit key, any key or a click on the selected cell open the
// editor; goRowSelect selects whole rows.
void TEnhStringGrid::SetOptions(TGridOptions options) {
  FOptions = options;
  setSelectionBehavior((options & goRowSelect) ? SelectRows : SelectItems);
  setEditTriggers((options & goEditing) ? (DoubleClicked | EditKeyPressed | AnyKeyPressed | SelectedClicked)
                                        : NoEditTriggers);
}

// The fixed column's width is the vertical header's width.
int TEnhStringGrid::ColWidth(int col) const {
  if (col < FFixedCols) return verticalHeader()->width();
  return columnWidth(col - FFixedCols);
}

void TEnhStringGrid::SetColWidth(int col, int width) {
  if (col < FFixedCols)
    verticalHeader()->setFixedWidth(width);
  else
    setColumnWidth(col - FFixedCols, width);
}

// Moves the column's settings and, in every row including the fixed one, its cell and object.
void TEnhStringGrid::MoveColumn(int from, int to) {
  if (from < 0 || from >= FColCount || to < 0 || to >= FColCount || from == to) return;
  FColumns.Move(from, to);
  for (size_t r = 0; r < FCells.size(); ++r) {
    auto& cells = FCells[r];
    auto& objects = FObjects[r];
    QString c = cells[size_t(from)];
    QVariant o = objects[size_t(from)];
    cells.erase(cells.begin() + from);
    objects.erase(objects.begin() + from);
    cells.insert(cells.begin() + to, c);
    objects.insert(objects.begin() + to, o);
  }
  FModel->Reset();
}

// Raises the row count at once when it is below the new minimum.
void TEnhStringGrid::SetRowCountMin(int count) {
  FRowCountMin = std::max(0, count);
  if (FRowCount < FRowCountMin) SetRowCount(FRowCountMin);
}

// row must be a valid row; every cell from fromCol on is emptied, and all views refresh.
void TEnhStringGrid::ClearRow(int row, int fromCol) {
  for (int c = fromCol; c < FColCount; ++c) {
    FCells[size_t(row)][size_t(c)].clear();
    FObjects[size_t(row)][size_t(c)] = QVariant();
  }
  FModel->AllChanged();
}

void TEnhStringGrid::AppendRow() {
  bool canChange = true;
  // BeforeInsert can stop the append by clearing canChange.
  if (BeforeInsert) BeforeInsert(this, canChange);
  if (!canChange) return;
  SetRowCount(FRowCount + 1);
  if (OnUserChanged) OnUserChanged(this);
}

void TEnhStringGrid::InsertRow(int row) {
  // Rows from row on shift down by one and row is emptied: with rows 1 to 4 and row 2, old rows 2
  // and 3 become 3 and 4. Fixed rows and positions past the end are refused.
  if (row < FFixedRows || row >= FRowCount) return;
  bool canChange = true;
  if (BeforeInsert) BeforeInsert(this, canChange);
  if (!canChange) return;
  const int current = Row(), col = Col();
  SetRowCount(FRowCount + 1);
  for (int r = FRowCount - 1; r > row; --r) {
    FCells[size_t(r)] = FCells[size_t(r - 1)];
    FObjects[size_t(r)] = FObjects[size_t(r - 1)];
  }
  // The new row is the one asked for, wherever the cursor is.
  ClearRow(row, 0);
  SetCol(col);
  SetRow(current);
  if (OnUserChanged) OnUserChanged(this);
}

void TEnhStringGrid::DeleteRow(int row) {
  if (row < FFixedRows || row >= FRowCount) return;
  bool canChange = true;
  if (BeforeDelete) BeforeDelete(this, canChange);
  // The editor is closed first so it cannot write into a row that has moved.
  if (FEditor) closeEditor(FEditor, QAbstractItemDelegate::NoHint);
  // A row is removed only when more than one data row exists, no handler refused, and the count is
  // above FRowCountMin. Otherwise its non-fixed cells are just emptied: with one fixed row and two
  // rows, the only data row is cleared, not removed.
  if (FRowCount - FFixedRows > 1 && canChange && (FRowCountMin == 0 || FRowCountMin < FRowCount)) {
    const int current = Row(), col = Col();
    for (int r = row; r < FRowCount - 1; ++r) {
      FCells[size_t(r)] = FCells[size_t(r + 1)];
      FObjects[size_t(r)] = FObjects[size_t(r + 1)];
    }
    ClearRow(FRowCount - 1, 0);
    SetRowCount(FRowCount - 1);
    SetCol(col);
    SetRow(std::min(current, FRowCount - 1));
  } else {
    ClearRow(row, FFixedCols);
  }
  if (OnUserChanged) OnUserChanged(this);
}

QString TEnhStringGrid::GetEditMask(int col, int row) {
  QString mask;
  // The column's mask comes first; OnGetEditMask can change it for each cell.
  if (const TColumn* c = FColumns.Find(col)) mask = c->EditMask;
  if (OnGetEditMask) OnGetEditMask(this, col, row, mask);
  return mask;
}

void TEnhStringGrid::ShowEditor() {
  if (!(FOptions & goEditing) || !currentIndex().isValid()) return;
  edit(currentIndex());
}

// With dgoAppendRow on the last row, Tab in the last column and Down without Alt append (Alt+Down
// opens a pick list). Ctrl+Insert and Ctrl+Delete insert or delete when their options are set.
bool TEnhStringGrid::WantsRowKey(const QKeyEvent* e) const {
  const bool ctrl = e->modifiers() & Qt::ControlModifier;
  const bool lastRow = Row() == FRowCount - 1;
  if ((DataGridOptions & dgoAppendRow) && lastRow) {
    if (e->key() == Qt::Key_Tab && !(e->modifiers() & Qt::ShiftModifier) && Col() == FColCount - 1) return true;
    if (e->key() == Qt::Key_Down && !(e->modifiers() & Qt::AltModifier)) return true;
  }
  if (ctrl && e->key() == Qt::Key_Insert && (DataGridOptions & dgoInsertRow)) return true;
  if (ctrl && e->key() == Qt::Key_Delete && (DataGridOptions & dgoDeleteRow)) return true;
  return false;
}

bool TEnhStringGrid::HandleRowKey(QKeyEvent* e) {
  if (!WantsRowKey(e)) return false;
  if (e->key() == Qt::Key_Insert) {
    InsertRow(Row());
    return true;
  }
  if (e->key() == Qt::Key_Delete) {
    DeleteRow(Row());
    return true;
  }
  // Appended: the ordinary key handling moves into the new row.
  const int before = FRowCount;
  AppendRow();
  // A refused append still consumes the key, so the cursor does not move.
  if (FRowCount == before) return true;
  // Tab moves to the first column of the new row itself; Down returns false so the view's own
  // handling steps into the new row.
  if (e->key() == Qt::Key_Tab) {
    const QModelIndex next = FModel->index(FRowCount - 1 - FFixedRows, 0);
    setCurrentIndex(next);
    return true;
  }
  return false;
}

bool TEnhStringGrid::event(QEvent* e) {
  // Checked in event() rather than keyPressEvent, so Tab is seen here before QWidget's own Tab
  // handling.
  if (e->type() == QEvent::KeyPress && HandleRowKey(static_cast<QKeyEvent*>(e))) return true;
  return QTableView::event(e);
}

void TEnhStringGrid::focusInEvent(QFocusEvent* e) {
  QTableView::focusInEvent(e);
  // goAlwaysShowEditor opens the editor each time the grid gets focus.
  if ((FOptions & goEditing) && (FOptions & goAlwaysShowEditor)) ShowEditor();
}

void TEnhStringGrid::contextMenuEvent(QContextMenuEvent* e) {
  const QModelIndex i = indexAt(viewport()->mapFrom(this, e->pos()));
  // A column's popup menu replaces the default context menu for its cells; elsewhere the default
  // applies.
  const TColumn* c = i.isValid() ? FColumns.Find(i.column() + FFixedCols) : nullptr;
  if (c && c->PopupMenu()) {
    c->PopupMenu()->popup(e->globalPos());
    e->accept();
    return;
  }
  QTableView::contextMenuEvent(e);
}
