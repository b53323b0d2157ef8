// The enhanced string grid: row operations, columns, the in-place editor.
#include "widgets/enh_string_grid.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <memory>

#include "widgets/control_helpers.h"

namespace {

// A grid of 3 columns (the first fixed) and a title row, shown and focused.
class Grid : public ::testing::Test {
 protected:
  // Builds a new grid each time, so looped tests can call SetUp again for each case.
  void SetUp() override {
    userChanged = 0;
    grid = std::make_unique<TEnhStringGrid>();
    grid->SetColCount(3);
    grid->SetRowCount(4);  // data rows 1..3
    for (int r = 1; r < 4; ++r)
      for (int c = 0; c < 3; ++c) grid->SetCells(c, r, QStringLiteral("%1%2").arg(QChar('a' + c)).arg(r));
    grid->resize(400, 300);
    grid->show();
    grid->setFocus();
    // The grid is made the active window so the key clicks reach it.
    QApplication::setActiveWindow(grid.get());
    // Set last, so filling the cells above is not counted as a user change.
    grid->OnUserChanged = [this](QObject*) { ++userChanged; };
  }
  QStringList RowTexts(int row) const {
    QStringList out;
    for (int c = 0; c < grid->ColCount(); ++c) out << grid->Cells(c, row);
    return out;
  }
  std::unique_ptr<TEnhStringGrid> grid;
  int userChanged = 0;
};

TEST_F(Grid, NumberingCountsTheFixedRowAndColumn) {
  EXPECT_EQ(grid->Row(), 1);
  EXPECT_EQ(grid->Col(), 1);
  // The fixed row and column are not in the model, so its indexes are the grid's minus one.
  EXPECT_EQ(grid->model()->rowCount(), 3);
  EXPECT_EQ(grid->model()->columnCount(), 2);
  grid->SetCells(2, 0, "Title");
  // headerData(1) is grid column 2. Its title comes from the cell in row 0 until the column's
  // caption overrides it.
  EXPECT_EQ(grid->model()->headerData(1, Qt::Horizontal).toString(), "Title");
  grid->Columns().Items(2).Title().SetCaption("Own");
  EXPECT_EQ(grid->model()->headerData(1, Qt::Horizontal).toString(), "Own");
  // The vertical header for model row 2 is grid row 3's fixed cell, a3.
  EXPECT_EQ(grid->model()->headerData(2, Qt::Vertical).toString(), "a3");
  EXPECT_EQ(grid->Version(), "2.0");
  grid->SetVersion("9");
  // The version is fixed, and SetVersion does not change it.
  EXPECT_EQ(grid->Version(), "2.0");
}

TEST_F(Grid, AppendKeysAddOneRowOnlyWhenAllowed) {
  const struct {
    const char* name;
    Qt::Key key;
    int col;  // current column before the key
    TDataGridOptions options;
    int rows;  // afterwards
  } cases[] = {
      {"Down on the last row", Qt::Key_Down, 1, dgoAppendRow, 5},
      {"Down without the option", Qt::Key_Down, 1, 0, 4},
      {"Tab on the last cell", Qt::Key_Tab, 2, dgoAppendRow, 5},
      {"Tab on an earlier cell", Qt::Key_Tab, 1, dgoAppendRow, 4},
      {"Tab without the option", Qt::Key_Tab, 2, 0, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh grid for each case, so one case's appended row does not carry over.
    SetUp();
    grid->DataGridOptions = c.options;
    grid->SetRow(3);
    grid->SetCol(c.col);
    QTest::keyClick(grid.get(), c.key);
    EXPECT_EQ(grid->RowCount(), c.rows);
    // An appended row moves the cursor into it and counts one user change.
    if (c.rows == 5) {
      EXPECT_EQ(grid->Row(), 4);  // moved into the new row
      EXPECT_EQ(userChanged, 1);
    }
  }
}

TEST_F(Grid, AppendFromAnOpenEditorCommitsTheText) {
  grid->DataGridOptions = dgoAppendRow;
  grid->SetRow(3);
  grid->SetCol(1);
  grid->ShowEditor();
  ASSERT_NE(grid->InplaceEditor(), nullptr);
  grid->InplaceEditor()->setText("typed");
  // Down from the open editor first commits "typed" to row 3, then appends.
  QTest::keyClick(grid->InplaceEditor(), Qt::Key_Down);
  EXPECT_EQ(grid->RowCount(), 5);
  EXPECT_EQ(grid->Cells(1, 3), "typed");
}

TEST_F(Grid, BeforeInsertRefuses) {
  grid->DataGridOptions = dgoAppendRow | dgoInsertRow;
  grid->BeforeInsert = [](TEnhStringGrid*, bool& can) { can = false; };
  grid->SetRow(3);
  QTest::keyClick(grid.get(), Qt::Key_Down);
  // The refusal blocks both the Down append and Ctrl+Insert, and nothing counts as a change.
  QTest::keyClick(grid.get(), Qt::Key_Insert, Qt::ControlModifier);
  EXPECT_EQ(grid->RowCount(), 4);
  EXPECT_EQ(userChanged, 0);
}

TEST_F(Grid, DeleteKeepsTheRowWhenRefusedLastOrAtTheMinimum) {
  const struct {
    const char* name;
    int rows;       // row count before (data rows from 1)
    int rowCountMin;
    bool refuse;
    bool removed;
  } cases[] = {
      {"ordinary", 4, 0, false, true},
      {"BeforeDelete refuses", 4, 0, true, false},
      {"the last data row", 2, 0, false, false},
      {"RowCountMin reached", 4, 4, false, false},
      {"RowCountMin below the count", 4, 3, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    // A count of 2 leaves a single data row, which Ctrl+Delete never removes.
    grid->SetRowCount(c.rows);
    grid->SetRowCountMin(c.rowCountMin);
    grid->DataGridOptions = dgoDeleteRow;
    grid->BeforeDelete = [&](TEnhStringGrid*, bool& can) { can = !c.refuse; };
    grid->SetRow(1);
    QTest::keyClick(grid.get(), Qt::Key_Delete, Qt::ControlModifier);
    // A change is counted whether the row is removed or only emptied.
    EXPECT_EQ(userChanged, 1);
    if (c.removed) {
      EXPECT_EQ(grid->RowCount(), c.rows - 1);
      EXPECT_EQ(RowTexts(1), QStringList({"a2", "b2", "c2"}));
    } else {
      EXPECT_EQ(grid->RowCount(), c.rows);
      // Emptied from the first non-fixed column on.
      EXPECT_EQ(RowTexts(1), QStringList({"a1", "", ""}));
    }
  }
}

TEST_F(Grid, RowCountMinRaisesTheCount) {
  grid->SetRowCountMin(7);
  // Raising the minimum to 7 adds rows to meet it. A negative minimum is stored as 0.
  EXPECT_EQ(grid->RowCount(), 7);
  grid->SetRowCountMin(-3);
  EXPECT_EQ(grid->RowCountMin(), 0);
}

TEST_F(Grid, InsertRowMovesTheRestDown) {
  // The Objects value belongs to the row and moves down with it, while the new row has none.
  grid->SetObjects(1, 1, 42);
  grid->SetRow(3);  // the cursor elsewhere
  grid->InsertRow(1);
  EXPECT_EQ(grid->RowCount(), 5);
  EXPECT_EQ(RowTexts(1), QStringList({"", "", ""}));
  EXPECT_FALSE(grid->Objects(1, 1).isValid());
  EXPECT_EQ(RowTexts(2), QStringList({"a1", "b1", "c1"}));
  EXPECT_EQ(grid->Objects(1, 2).toInt(), 42);
  EXPECT_EQ(RowTexts(3), QStringList({"a2", "b2", "c2"}));
  EXPECT_EQ(RowTexts(4), QStringList({"a3", "b3", "c3"}));
  EXPECT_EQ(userChanged, 1);
  // The keyboard inserts at the current row.
  grid->DataGridOptions = dgoInsertRow;
  grid->SetRow(2);
  // Ctrl+Insert inserts at the current row 2 and pushes a1's row down to 3.
  QTest::keyClick(grid.get(), Qt::Key_Insert, Qt::ControlModifier);
  EXPECT_EQ(RowTexts(2), QStringList({"", "", ""}));
  EXPECT_EQ(RowTexts(3), QStringList({"a1", "b1", "c1"}));
}

TEST_F(Grid, ColumnObjectsFollowTheColumnCount) {
  EXPECT_EQ(grid->Columns().Count(), 3);
  // The column collection follows ColCount both ways, and each column's InternalCol is its index.
  grid->SetColCount(5);
  EXPECT_EQ(grid->Columns().Count(), 5);
  EXPECT_EQ(grid->Columns().Items(4).InternalCol(), 4);
  grid->Columns().Delete(1);
  EXPECT_EQ(grid->ColCount(), 4);
  EXPECT_EQ(grid->Columns().Count(), 4);
  grid->Columns().Add();
  EXPECT_EQ(grid->ColCount(), 5);
  EXPECT_EQ(grid->Columns().GetOwner(), grid.get());
}

TEST_F(Grid, AssignedFlagsOfAColumn) {
  TColumn& col = grid->Columns().Items(1);
  EXPECT_FALSE(col.IsColorAssigned());
  // An unassigned colour follows the palette's Base colour. Setting that same colour still marks
  // it as assigned.
  EXPECT_EQ(col.Color(), grid->palette().color(QPalette::Base));
  col.SetColor(grid->palette().color(QPalette::Base));  // the value it followed
  EXPECT_TRUE(col.IsColorAssigned());
  EXPECT_FALSE(col.ReadOnly());  // the grid edits
  grid->SetOptions(0);
  // An unassigned ReadOnly follows the grid's options. Clearing the options makes the column
  // read-only until ReadOnly is assigned.
  EXPECT_TRUE(col.ReadOnly());
  col.SetReadOnly(false);
  EXPECT_FALSE(col.ReadOnly());

  TColumn& other = grid->Columns().Items(2);
  // Assign copies only the flags that are set: the colour, but not the font.
  other.Assign(col);
  EXPECT_TRUE(other.IsColorAssigned());
  EXPECT_FALSE(other.IsFontAssigned());
  col.RestoreDefaults();
  EXPECT_FALSE(col.IsColorAssigned());
  EXPECT_FALSE(col.IsReadOnlyAssigned());
  EXPECT_FALSE(col.HasPickList());
}

// A grid whose column 1 is a limited pick list of three towns.
class PickList : public Grid {
 protected:
  // The cell is emptied and the editor opened on it. The beep hook counts beeps and is put back in
  // TearDown.
  void SetUp() override {
    Grid::SetUp();
    TColumn& col = grid->Columns().Items(1);
    col.PickList() = QStringList({"Bonn", "Berlin", "Bern"});
    col.LimitToList = true;
    grid->SetCells(1, 1, "");
    grid->SetRow(1);
    grid->SetCol(1);
    grid->ShowEditor();
    editor = grid->InplaceEditor();
    ASSERT_NE(editor, nullptr);
    // SetBeepHook hands back the hook it replaces, so TearDown can restore it.
    previousBeep = SetBeepHook([this] { ++beeps; });
  }
  void TearDown() override { SetBeepHook(previousBeep); }
  TEnhStringGridInplaceEdit* editor = nullptr;
  int beeps = 0;
  std::function<void()> previousBeep;
};

TEST_F(PickList, TypeAheadCompletesAndSelectsTheRest) {
  int selected = 0;
  grid->OnListSelect = [&](TEnhStringGrid*) { ++selected; };
  EXPECT_EQ(editor->EditStyle(), TEnhStringGridInplaceEdit::TEditStyle::esPickList);
  EXPECT_TRUE(editor->isReadOnly());
  const struct {
    char key;
    const char* selectedText;
  } steps[] = {{'b', "erlin"}, {'e', "rlin"}, {'r', "lin"}};
  for (const auto& s : steps) {
    SCOPED_TRACE(s.key);
    QTest::keyClick(editor, s.key);
    EXPECT_EQ(editor->text(), "Berlin");
    EXPECT_EQ(editor->selectedText(), s.selectedText);
    EXPECT_EQ(grid->Cells(1, 1), "Berlin");
  }
  EXPECT_EQ(selected, 1);  // only the first key changed the text
  EXPECT_EQ(beeps, 0);
  // The column keeps its list sorted from now on.
  EXPECT_EQ(grid->Columns().Items(1).PickList(), QStringList({"Berlin", "Bern", "Bonn"}));
}

TEST_F(PickList, NoMatchBeepsAndKeepsTheText) {
  QTest::keyClick(editor, 'b');
  // "bx" matches no town, so it beeps and Berlin stays in the cell and the editor.
  QTest::keyClick(editor, 'x');
  EXPECT_EQ(beeps, 1);
  EXPECT_EQ(editor->text(), "Berlin");
  EXPECT_EQ(grid->Cells(1, 1), "Berlin");
}

TEST_F(PickList, AltDownOpensAtMostDropDownRows) {
  TColumn& col = grid->Columns().Items(1);
  col.PickList().clear();
  for (int i = 0; i < 12; ++i) col.PickList() << QStringLiteral("Town %1").arg(i, 2, 10, QChar('0'));
  QTest::keyClick(editor, Qt::Key_Down, Qt::AltModifier);
  ASSERT_TRUE(editor->ListVisible());
  TPopupListbox* list = editor->PickList();
  // 12 towns, but the list is 7 rows plus 4 pixels high. It is at least as wide as the editor.
  EXPECT_EQ(list->height(), 7 * list->sizeHintForRow(0) + 4);
  EXPECT_GE(list->width(), editor->width());
  // Alt+Down again takes the value.
  list->setCurrentRow(3);
  QTest::keyClick(editor, Qt::Key_Down, Qt::AltModifier);
  EXPECT_FALSE(editor->ListVisible());
  // Row 3 of the zero-padded list is "Town 03".
  EXPECT_EQ(grid->Cells(1, 1), "Town 03");
}

TEST_F(PickList, AnOpenListTakesDownOnTheLastRow) {
  grid->DataGridOptions = dgoAppendRow;
  grid->SetRow(3);
  grid->SetCol(1);
  grid->ShowEditor();
  editor = grid->InplaceEditor();
  ASSERT_NE(editor, nullptr);
  QTest::keyClick(editor, Qt::Key_Down, Qt::AltModifier);
  ASSERT_TRUE(editor->ListVisible());
  // Even on the last row with dgoAppendRow set, Down moves inside the open list instead of adding
  // a row.
  QTest::keyClick(editor, Qt::Key_Down);
  EXPECT_EQ(grid->RowCount(), 4);
  // With no type-ahead, the list keeps the column's order Bonn, Berlin, Bern, so row 1 is Berlin.
  EXPECT_EQ(editor->PickList()->currentRow(), 1);
  QTest::keyClick(editor, Qt::Key_Return);
  EXPECT_FALSE(editor->ListVisible());
  EXPECT_EQ(grid->Cells(1, 3), "Berlin");  // the list keeps the column's order
}

TEST_F(PickList, SearchTextOfTheListStartsAgainAfterAPause) {
  grid->Columns().Items(1).PickList() << "Essen";
  const struct {
    qint64 pauseMs;  // before the last key
    const char* searchText;
    const char* current;
  } cases[] = {{2000, "boe", "Bonn"}, {2001, "e", "Essen"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pauseMs);
    // Closes any list left open by the previous case, so Alt+Down opens a fresh one.
    editor->CloseUp(false);
    QTest::keyClick(editor, Qt::Key_Down, Qt::AltModifier);
    TPopupListbox* list = editor->PickList();
    ASSERT_NE(list, nullptr);
    qint64 now = 1000000;
    // The list reads time from this lambda, so now controls the pauses exactly.
    list->Clock = [&now] { return now; };
    QTest::keyClick(editor, 'b');
    now += 500;
    QTest::keyClick(editor, 'o');
    // "b" and then "o" 500 ms later search together for "bo", which finds Bonn.
    EXPECT_EQ(list->currentItem()->text(), "Bonn");
    now += c.pauseMs;
    QTest::keyClick(editor, 'e');
    // After a 2000 ms pause the search text grows to "boe" and stays on Bonn. At 2001 ms it starts
    // again as "e" and finds Essen.
    EXPECT_EQ(list->SearchText(), c.searchText);
    EXPECT_EQ(list->currentItem()->text(), c.current);
  }
}

TEST_F(Grid, CtrlEnterInAnEllipsisColumnCallsTheButtonEvent) {
  int clicks = 0;
  grid->OnEditButtonClick = [&](TEnhStringGrid*) { ++clicks; };
  grid->Columns().Items(2).SetButtonStyle(cbsEllipsis);
  grid->SetRow(2);
  grid->SetCol(2);
  grid->ShowEditor();
  TEnhStringGridInplaceEdit* editor = grid->InplaceEditor();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->EditStyle(), TEnhStringGridInplaceEdit::TEditStyle::esEllipsis);
  QTest::keyClick(editor, Qt::Key_Return, Qt::ControlModifier);
  EXPECT_EQ(clicks, 1);
  // Ctrl+Return calls the event but leaves the same editor open.
  EXPECT_EQ(grid->InplaceEditor(), editor);  // still editing
  // A click on the button does the same.
  const QPoint button = editor->ButtonRect().center();
  QTest::mouseClick(editor, Qt::LeftButton, {}, button);
  EXPECT_EQ(clicks, 2);
}

TEST_F(Grid, EditMaskComesFromTheColumnThenTheEvent) {
  grid->Columns().Items(1).EditMask = "99";
  EXPECT_EQ(grid->GetEditMask(1, 1), "99");
  grid->OnGetEditMask = [](TEnhStringGrid*, int col, int row, QString& value) {
    // Once the handler is set, row 2 gets AA in place of the column's 99. Column 2 has no mask,
    // and the handler sets none there, so it stays empty.
    if (row == 2) value = QStringLiteral("AA");
  };
  EXPECT_EQ(grid->GetEditMask(1, 2), "AA");
  EXPECT_EQ(grid->GetEditMask(2, 1), "");
}

TEST_F(Grid, OnlyRowZeroTakesTheOwnDrawingPath) {
  std::vector<int> before;
  grid->OnBeforeDrawCell = [&](TEnhStringGrid*, int, int row, const QRect&, TGridDrawState) { before.push_back(row); };
  int drawn = 0;
  grid->OnDrawCell = [&](TEnhStringGrid*, int, int, const QRect&, TGridDrawState) { ++drawn; };
  (void)grid->grab();
  EXPECT_FALSE(before.empty());
  for (int row : before) EXPECT_EQ(row, 0);
  // OnBeforeDrawCell fires only for row 0. OnDrawCell fires more often than that, so it reaches
  // other rows too.
  EXPECT_GT(drawn, int(before.size()));
}

}  // namespace
