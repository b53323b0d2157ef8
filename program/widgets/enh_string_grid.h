// A string grid with typed columns (font, colour, alignment, read-only,
// pick list, button style, pop-up menu, title), keyboard row operations
// guarded by events, a minimum row count and an in-place editor that shows
// an ellipsis button or a drop-down pick list with type-ahead.
//
// Rows and columns are numbered as in a classic string grid: the fixed row
// (0) and fixed column (0) count. They are shown as the table's headers.
#pragma once

#include <QColor>
#include <QFont>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QStringList>
#include <QTableView>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

#include <QMenu>
class TEnhStringGrid;
class TEnhStringGridColumns;
class TEnhStringGridModel;
class TEnhStringGridInplaceEdit;

enum TDataGridOption : unsigned { dgoAppendRow = 1u << 0, dgoInsertRow = 1u << 1, dgoDeleteRow = 1u << 2 };
using TDataGridOptions = unsigned;

// The options of the grid itself that the columns and the editor follow.
enum TGridOption : unsigned { goEditing = 1u << 0, goAlwaysShowEditor = 1u << 1, goRowSelect = 1u << 2 };
using TGridOptions = unsigned;

enum TGridDrawStateFlag : unsigned { gdSelected = 1u << 0, gdFocused = 1u << 1, gdFixed = 1u << 2 };
using TGridDrawState = unsigned;

enum class TAlignment { taLeftJustify, taRightJustify, taCenter };
enum TColumnButtonStyle { cbsAuto, cbsEllipsis, cbsNone };

class TColumn;

// The title of a column, drawn in the fixed row.
class TColumnTitle {
 public:
  explicit TColumnTitle(TColumn& column) noexcept : FColumn(column) {}

  QString Caption() const { return FCaption; }
  void SetCaption(const QString& caption);
  TAlignment Alignment() const noexcept { return FAlignment; }
  void SetAlignment(TAlignment alignment);
  // The grid's font (the column's without a grid) unless set.
  QFont Font() const;
  void SetFont(const QFont& font);
  bool IsCaptionAssigned() const noexcept { return FCaptionAssigned; }
  bool IsAlignmentAssigned() const noexcept { return FAlignmentAssigned; }
  bool IsFontAssigned() const noexcept { return FFontAssigned; }

  void RestoreDefaults();
  void Assign(const TColumnTitle& source);

 private:
  TColumn& FColumn;
  QString FCaption;
  TAlignment FAlignment = TAlignment::taLeftJustify;
  QFont FFont;
  bool FCaptionAssigned = false, FAlignmentAssigned = false, FFontAssigned = false;
};

// The settings of one grid column. A colour, font, alignment or read-only
// flag that was never set follows the grid; setting one (even to the value
// it follows) makes it the column's own.
class TColumn {
 public:
  explicit TColumn(TEnhStringGridColumns* owner, int internalCol);
  TColumn(const TColumn&) = delete;
  TColumn& operator=(const TColumn&) = delete;

  TEnhStringGrid* Grid() const noexcept;
  int Index() const;

  QColor Color() const;
  void SetColor(const QColor& color);
  bool IsColorAssigned() const noexcept { return FColorAssigned; }
  QFont Font() const;
  void SetFont(const QFont& font);
  bool IsFontAssigned() const noexcept { return FFontAssigned; }
  TAlignment Alignment() const noexcept { return FAlignmentAssigned ? FAlignment : TAlignment::taLeftJustify; }
  void SetAlignment(TAlignment alignment);
  bool IsAlignmentAssigned() const noexcept { return FAlignmentAssigned; }
  // True without a grid or when the grid does not allow editing, unless set.
  bool ReadOnly() const;
  void SetReadOnly(bool readOnly);
  bool IsReadOnlyAssigned() const noexcept { return FReadOnlyAssigned; }

  TColumnTitle& Title() noexcept { return FTitle; }
  const TColumnTitle& Title() const noexcept { return FTitle; }
  TColumnButtonStyle ButtonStyle() const noexcept { return FButtonStyle; }
  void SetButtonStyle(TColumnButtonStyle style);
  // The choices of the pick list, created on first use.
  QStringList& PickList();
  bool HasPickList() const noexcept { return FPickList != nullptr; }
  // Copies the list; null frees it.
  void SetPickList(const QStringList* list);
  unsigned DropDownRows = 7;
  bool LimitToList = false;
  QString EditMask, DisplayMask;
  int MaxLength = 0;  // characters, 0 = no limit
  QMenu* PopupMenu() const noexcept { return FPopupMenu; }
  void SetPopupMenu(QMenu* menu);
  // The column's index when it was created.
  int InternalCol() const noexcept { return FInternalCol; }

  void RestoreDefaults();
  void Assign(const TColumn& source);
  // Repaints the grid after a change.
  void Changed();

 private:
  TEnhStringGridColumns* FOwner;
  int FInternalCol;
  QColor FColor;
  QFont FFont;
  TAlignment FAlignment = TAlignment::taLeftJustify;
  bool FReadOnly = false;
  bool FColorAssigned = false, FFontAssigned = false, FAlignmentAssigned = false, FReadOnlyAssigned = false;
  TColumnTitle FTitle;
  TColumnButtonStyle FButtonStyle = cbsAuto;
  std::unique_ptr<QStringList> FPickList;
  QPointer<QMenu> FPopupMenu;
};

// The columns of a grid: one per grid column, kept in step with ColCount.
class TEnhStringGridColumns {
 public:
  explicit TEnhStringGridColumns(TEnhStringGrid* grid) noexcept : FGrid(grid) {}
  TEnhStringGrid* GetOwner() const noexcept { return FGrid; }

  int Count() const noexcept { return int(FItems.size()); }
  TColumn& Items(int index) const { return *FItems.at(size_t(index)); }
  TColumn* Find(int index) const { return index >= 0 && index < Count() ? FItems[size_t(index)].get() : nullptr; }
  // A new column at the end; the grid gets one more column.
  TColumn& Add();
  // Frees a column; the grid gets one column less.
  void Delete(int index);
  void Move(int from, int to);
  // Copies the items of source (the count follows).
  void Assign(const TEnhStringGridColumns& source);

 private:
  friend class TEnhStringGrid;
  TColumn& AddQuiet();
  void DeleteQuiet(int index);

  TEnhStringGrid* FGrid;
  std::vector<std::unique_ptr<TColumn>> FItems;
};

// The drop-down list of the in-place editor: a top-level list that never
// takes the focus. Typing searches for the first item beginning with the
// text typed; a pause of more than 2000 ms starts a new search.
class TPopupListbox : public QListWidget {
  Q_OBJECT
 public:
  explicit TPopupListbox(TEnhStringGridInplaceEdit* editor);
  // Milliseconds of a monotonic clock; tests install their own.
  std::function<qint64()> Clock;
  const QString& SearchText() const noexcept { return FSearchText; }

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  TEnhStringGridInplaceEdit* FEditor;
  QString FSearchText;
  qint64 FSearchTime = 0;
  bool FSearched = false;
};

// The in-place editor of the grid.
class TEnhStringGridInplaceEdit : public QLineEdit {
  Q_OBJECT
 public:
  enum class TEditStyle { esSimple, esEllipsis, esPickList };
  TEnhStringGridInplaceEdit(TEnhStringGrid* grid, QWidget* parent);

  TEnhStringGrid* Grid() const noexcept { return FGrid; }
  TEditStyle EditStyle() const noexcept { return FEditStyle; }
  // Takes the style, read-only state and length limit for the cell.
  void UpdateContents(int col, int row);
  int ButtonWidth() const noexcept { return FButtonWidth; }
  QRect ButtonRect() const;
  TPopupListbox* PickList() const noexcept { return FPickList; }
  bool ListVisible() const;
  void DropDown();
  // Hides the list; with accept the selected item becomes the cell's text.
  void CloseUp(bool accept);
  // The text when editing started.
  const QString& OriginalText() const noexcept { return FOriginalText; }

 protected:
  void paintEvent(QPaintEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;

 private:
  bool TypeAhead(QKeyEvent* e);
  void SetCellText(const QString& text);

  TEnhStringGrid* FGrid;
  TEditStyle FEditStyle = TEditStyle::esSimple;
  int FButtonWidth;
  int FCol = -1, FRow = -1;
  bool FPressed = false;
  QString FOriginalText;
  TPopupListbox* FPickList = nullptr;
};

class TEnhStringGrid : public QTableView {
  Q_OBJECT
 public:
  explicit TEnhStringGrid(QWidget* parent = nullptr);
  ~TEnhStringGrid() override;

  // --- The string grid
  int RowCount() const noexcept { return FRowCount; }
  void SetRowCount(int count);
  int ColCount() const noexcept { return FColCount; }
  void SetColCount(int count);
  // 0 or 1 each.
  int FixedRows() const noexcept { return FFixedRows; }
  void SetFixedRows(int count);
  int FixedCols() const noexcept { return FFixedCols; }
  void SetFixedCols(int count);
  QString Cells(int col, int row) const;
  void SetCells(int col, int row, const QString& text);
  QVariant Objects(int col, int row) const;
  void SetObjects(int col, int row, const QVariant& object);
  // The current cell.
  int Row() const;
  int Col() const;
  void SetRow(int row);
  void SetCol(int col);
  TGridOptions Options() const noexcept { return FOptions; }
  void SetOptions(TGridOptions options);
  int ColWidth(int col) const;
  void SetColWidth(int col, int width);
  QColor FixedColor;
  // Moves a column (its settings, then its cells).
  void MoveColumn(int from, int to);

  // --- Additions
  TEnhStringGridColumns& Columns() noexcept { return FColumns; }
  void SetColumns(const TEnhStringGridColumns& columns) { FColumns.Assign(columns); }
  TDataGridOptions DataGridOptions = 0;
  int RowCountMin() const noexcept { return FRowCountMin; }
  void SetRowCountMin(int count);
  int SelectedIndex() const { return Col(); }
  void SetSelectedIndex(int col) { SetCol(col); }
  QString Version() const { return QStringLiteral("2.0"); }
  void SetVersion(const QString&) {}

  void AppendRow();
  void InsertRow(int row);
  void DeleteRow(int row);
  // The edit mask of a cell: the column's, then OnGetEditMask.
  QString GetEditMask(int col, int row);
  // The editor while one is open.
  TEnhStringGridInplaceEdit* InplaceEditor() const { return FEditor; }
  // Opens the editor on the current cell.
  void ShowEditor();

  // Events.
  std::function<void(TEnhStringGrid*, int col, int row, const QRect&, TGridDrawState)> OnBeforeDrawCell;
  std::function<void(TEnhStringGrid*, int col, int row, const QRect&, TGridDrawState)> OnDrawCell;
  // Before a data cell is drawn: may change its background colour (the
  // focused and selected cells keep the selection's colours).
  std::function<void(TEnhStringGrid*, int col, int row, TGridDrawState, QColor& fill)> OnCellColor;
  std::function<void(TEnhStringGrid*, bool& canChange)> BeforeInsert, BeforeDelete;
  std::function<void(QObject* sender)> OnUserChanged;
  std::function<void(TEnhStringGrid*)> OnEditButtonClick;
  std::function<void(TEnhStringGrid*, int col, int row, QString& value)> OnGetEditMask;
  std::function<void(TEnhStringGrid*)> OnListSelect;

  // Used by the editor and the columns.
  bool HandleRowKey(QKeyEvent* e);
  bool WantsRowKey(const QKeyEvent* e) const;
  void ColumnChanged(TColumn& column);
  void ColumnAdded();
  void ColumnDeleted();
  void EditorCreated(TEnhStringGridInplaceEdit* editor) { FEditor = editor; }

 protected:
  bool event(QEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;

 private:
  friend class TEnhStringGridModel;
  friend class TEnhGridHeader;
  void SyncColumns();
  void ResizeCells();
  void ClearRow(int row, int fromCol);
  void UpdateHeaders();

  TEnhStringGridModel* FModel;
  TEnhStringGridColumns FColumns{this};
  int FRowCount = 5, FColCount = 5, FFixedRows = 1, FFixedCols = 1;
  int FRowCountMin = 0;
  TGridOptions FOptions = 0;
  int FSyncing = 0;
  std::vector<std::vector<QString>> FCells;    // [row][col]
  std::vector<std::vector<QVariant>> FObjects;  // [row][col]
  QPointer<TEnhStringGridInplaceEdit> FEditor;
};
