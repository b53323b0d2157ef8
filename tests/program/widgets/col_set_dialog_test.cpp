// The column dialog over a list's header: filling, moving, showing and
// hiding, the width spin, Reset and OK; Cancel applies nothing.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTreeView>

#include "widgets/col_set_dialog.h"
#include "find_child.h"

namespace {

// Each test gets a fresh four-column model and tree view, so the header layout the constructor
// builds is the starting state for every dialog.
class ColSetDialogTest : public ::testing::Test {
 protected:
  // Columns "A".."D" at widths 50, hidden, 70, 80; shown in the order D A B C.
  ColSetDialogTest() {
    model.setHorizontalHeaderLabels({"A", "B", "C", "D"});
    view.setModel(&model);
    QHeaderView& h = Header();
    // Without this the header would stretch the last visual section, and C's width would no longer
    // be the 70 the tests expect.
    h.setStretchLastSection(false);
    h.setMinimumSectionSize(1);
    h.resizeSection(0, 50);
    // B is hidden before the dialog is built, so the dialog has no shown width for it; the tests
    // expect 0, or a passed default, in its place.
    h.setSectionHidden(1, true);
    h.resizeSection(2, 70);
    h.resizeSection(3, 80);
    // Moves visual position 3 (D) to position 0. Logical indexes stay 0..3, so D keeps tag 3 while
    // it is shown first.
    h.moveSection(3, 0);
  }
  QHeaderView& Header() { return *view.header(); }
  // Each row's text plus "+" when checked and "-" when not. A checked row is a shown column.
  QStringList Rows(const TColSetDialog& d) const {
    QStringList rows;
    for (int i = 0; i < Child<QListWidget>(d, "ColumnList")->count(); ++i)
      rows << Child<QListWidget>(d, "ColumnList")->item(i)->text() + (Child<QListWidget>(d, "ColumnList")->item(i)->checkState() == Qt::Checked ? "+" : "-");
    return rows;
  }
  // The header as "tag:width" in display order, hidden columns as width 0.
  QStringList Layout() {
    QStringList out;
    // Walks visual positions, and logicalIndex turns each one back into the column's tag.
    for (int v = 0; v < Header().count(); ++v) {
      const int tag = Header().logicalIndex(v);
      out << QString("%1:%2").arg(tag).arg(Header().isSectionHidden(tag) ? 0 : Header().sectionSize(tag));
    }
    return out;
  }
  QStandardItemModel model;
  QTreeView view;
};

// Rows follow the header's display order. Each shown column reports its header width.
TEST_F(ColSetDialogTest, FillsInDisplayOrderWithHiddenColumnsAtTheirDefault) {
  TColSetDialog plain(nullptr, {}, &Header());
  EXPECT_EQ(Rows(plain), QStringList({"D+", "A+", "B-", "C+"}));
  // B is hidden and has no default, so it reports 0.
  EXPECT_EQ(plain.Widths(), std::vector<int>({80, 50, 0, 70}));
  // The first row starts selected and the spin shows D's 80. Move-up is off at the top, Hide is on
  // and Show is off because D is shown.
  EXPECT_EQ(Child<QListWidget>(plain, "ColumnList")->currentRow(), 0);
  EXPECT_EQ(Child<QSpinBox>(plain, "SpinSelW")->value(), 80);
  EXPECT_FALSE(Child<QPushButton>(plain, "BtnMoveUp")->isEnabled());
  EXPECT_TRUE(Child<QPushButton>(plain, "BtnMoveDown")->isEnabled());
  EXPECT_TRUE(Child<QPushButton>(plain, "BtnHide")->isEnabled());
  EXPECT_FALSE(Child<QPushButton>(plain, "BtnShow")->isEnabled());

  TColSetDialog withDefaults(nullptr, {40, 45, 60, 90}, &Header());
  // Only the hidden B takes its default (45, index 1). The shown columns keep their header widths
  // and ignore 40, 60 and 90.
  EXPECT_EQ(withDefaults.Widths(), std::vector<int>({80, 50, 45, 70}));
  EXPECT_EQ(Rows(withDefaults), QStringList({"D+", "A+", "B-", "C+"}));
}

TEST_F(ColSetDialogTest, MovingKeepsEachRowsWidthAndStopsAtTheEnds) {
  TColSetDialog d(nullptr, {}, &Header());
  d.BtnMoveUpClick();  // the first row stays
  EXPECT_EQ(Rows(d), QStringList({"D+", "A+", "B-", "C+"}));
  // Moves D from row 0 to row 1. Its width 80 moves with it, and the selection and the spin follow
  // it.
  d.BtnMoveDownClick();
  EXPECT_EQ(Rows(d), QStringList({"A+", "D+", "B-", "C+"}));
  EXPECT_EQ(d.Widths(), std::vector<int>({50, 80, 0, 70}));
  EXPECT_EQ(Child<QListWidget>(d, "ColumnList")->currentRow(), 1);
  EXPECT_EQ(Child<QSpinBox>(d, "SpinSelW")->value(), 80);
  Child<QListWidget>(d, "ColumnList")->setCurrentRow(3);
  EXPECT_FALSE(Child<QPushButton>(d, "BtnMoveDown")->isEnabled());
  d.BtnMoveDownClick();  // the last row stays
  EXPECT_EQ(Rows(d), QStringList({"A+", "D+", "B-", "C+"}));
  // With C on the last row, moving up swaps it with B, so the widths become 50, 80, 70, 0.
  d.BtnMoveUpClick();
  EXPECT_EQ(Rows(d), QStringList({"A+", "D+", "C+", "B-"}));
  EXPECT_EQ(d.Widths(), std::vector<int>({50, 80, 70, 0}));
}

TEST_F(ColSetDialogTest, OkAppliesOrderWidthsAndVisibility) {
  TColSetDialog d(nullptr, {}, &Header());
  // B shown without a width or default: 72. D hidden. A 55 wide, moved first.
  Child<QListWidget>(d, "ColumnList")->setCurrentRow(2);
  d.BtnShowClick();
  EXPECT_TRUE(Child<QPushButton>(d, "BtnHide")->isEnabled());
  Child<QListWidget>(d, "ColumnList")->setCurrentRow(0);
  d.BtnHideClick();
  d.BtnMoveDownClick();  // A D B C
  Child<QListWidget>(d, "ColumnList")->setCurrentRow(0);
  Child<QSpinBox>(d, "SpinSelW")->setValue(55);
  d.BtnOkClick();
  EXPECT_EQ(d.result(), QDialog::Accepted);
  // D is hidden, so it is listed as width 0, but it stays at visual position 1. The order, widths
  // and visibility all reach the header only through OK.
  EXPECT_EQ(Layout(), QStringList({"0:55", "3:0", "1:72", "2:70"}));
}

// Case: A (50) is selected, then C's check mark is cleared.
TEST_F(ColSetDialogTest, ACheckOnAnotherRowLeavesTheSelectedWidthAlone) {
  TColSetDialog d(nullptr, {}, &Header());
  Child<QListWidget>(d, "ColumnList")->setCurrentRow(1);  // A, 50
  Child<QListWidget>(d, "ColumnList")->item(3)->setCheckState(Qt::Unchecked);  // C, a click on its check mark
  // After the uncheck the spin shows C's 70. The widths are unchanged, so A was not overwritten
  // with 70 when the spin loaded C's width.
  EXPECT_EQ(Child<QSpinBox>(d, "SpinSelW")->value(), 70);
  EXPECT_EQ(d.Widths(), std::vector<int>({80, 50, 0, 70}));
  d.BtnOkClick();
  // C is now hidden (2:0), and B stays hidden.
  EXPECT_EQ(Layout(), QStringList({"3:80", "0:50", "1:0", "2:0"}));
}

// With no defaults, Reset leaves the current order and widths as they were.
TEST_F(ColSetDialogTest, ResetRebuildsInTagOrderOnlyWithDefaults) {
  TColSetDialog plain(nullptr, {}, &Header());
  plain.BtnResetClick();
  EXPECT_EQ(Rows(plain), QStringList({"D+", "A+", "B-", "C+"}));
  EXPECT_EQ(plain.Widths(), std::vector<int>({80, 50, 0, 70}));

  TColSetDialog d(nullptr, {40, 0, 60, 90}, &Header());
  d.BtnResetClick();
  // With defaults, Reset rebuilds the rows in tag order A B C D and keeps each column's
  // visibility.
  EXPECT_EQ(Rows(d), QStringList({"A+", "B-", "C+", "D+"}));
  // B's default is 0, so it falls back to kFallbackWidth. The others take their defaults 40, 60
  // and 90.
  EXPECT_EQ(d.Widths(), std::vector<int>({40, TColSetDialog::kFallbackWidth, 60, 90}));
  d.BtnOkClick();
  // B stays hidden after OK, so its fallback width does not show in the layout.
  EXPECT_EQ(Layout(), QStringList({"0:40", "1:0", "2:60", "3:90"}));
}

TEST_F(ColSetDialogTest, CancelAndAnEmptyListChangeNothing) {
  const QStringList before = Layout();
  {
    TColSetDialog d(nullptr, {40, 45, 60, 90}, &Header());
    d.BtnResetClick();
    d.BtnMoveDownClick();
    Child<QSpinBox>(d, "SpinSelW")->setValue(10);
    // A real button click, so the reject runs through the button's signal rather than a direct
    // call.
    Child<QPushButton>(d, "BtnCancel")->click();
    EXPECT_EQ(d.result(), QDialog::Rejected);
  }
  // Reset, a move and a new spin value were all made before Cancel. None of them reaches the
  // header.
  EXPECT_EQ(Layout(), before);

  QStandardItemModel none;
  QTreeView empty;
  empty.setModel(&none);
  // An empty header with a default list longer than its zero columns. No rows are built, and each
  // button call below must do nothing.
  TColSetDialog d(nullptr, {40}, empty.header());
  EXPECT_EQ(Child<QListWidget>(d, "ColumnList")->count(), 0);
  d.BtnMoveUpClick();
  d.BtnHideClick();
  d.BtnResetClick();
  d.BtnOkClick();
  EXPECT_EQ(empty.header()->count(), 0);
  // OK still accepts the dialog even when there is nothing to apply.
  EXPECT_EQ(d.result(), QDialog::Accepted);
}

}  // namespace
