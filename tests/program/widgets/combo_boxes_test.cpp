// The three combo boxes: checked list, line widths, flat combo box.
#include "widgets/checked_combo_box.h"
#include "widgets/enh_combo_box.h"
#include "widgets/line_width_combo_box.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QToolButton>
#include <memory>

#include "core/prompt.h"

namespace {

// Three items "a", "b", "c". Every OnChange call is counted so tests can tell refused checks from
// accepted ones.
class CheckedCombo : public ::testing::Test {
 protected:
  void SetUp() override {
    box.SetItems({"a", "b", "c"});
    box.OnChange = [this](QObject*) { ++changes; };
  }
  // Checks through the list as a click would.
  void Tick(int index, bool checked) {
    box.CheckList()->item(index)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
  }
  TScriptedPrompt prompt;
  // Members are built in declaration order: the scope gets the finished prompt, and the box is
  // built after the scope so its messages land in prompt.Messages.
  TPromptScope scope{&prompt};
  TCheckedComboBox box;
  int changes = 0;
};

TEST_F(CheckedCombo, NothingCheckedShowsTheEmptyValue) {
  EXPECT_EQ(box.Edit()->text(), "<none>");
  box.SetEmptyValue("-");
  EXPECT_EQ(box.Edit()->text(), "-");
  EXPECT_EQ(box.Version(), "1.7");
}

// Each case checks all three items, clears one, and expects the other two joined by commas in item
// order.
TEST_F(CheckedCombo, UncheckingFirstMiddleOrLast) {
  const struct {
    int index;
    const char* text;
  } cases[] = {{0, "b,c"}, {1, "a,c"}, {2, "a,b"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    // Clear resets the checks, so each case starts from none checked.
    box.Clear();
    for (int i = 0; i < 3; ++i) Tick(i, true);
    ASSERT_EQ(box.CheckedText(), "a,b,c");
    Tick(c.index, false);
    EXPECT_EQ(box.CheckedText(), c.text);
    EXPECT_EQ(box.Edit()->text(), c.text);
    EXPECT_EQ(box.CheckedCount(), 2);
  }
  for (int i = 0; i < 3; ++i) Tick(i, false);
  EXPECT_EQ(box.Edit()->text(), "<none>");
}

// a and b with a comma make 201 characters. Adding c would make 201 + 1 + 54 = 256, which is
// refused. Adding d makes 201 + 1 + 53 = 255, which fits.
TEST_F(CheckedCombo, NoRoomForATextOf256Characters) {
  const QString a(100, 'a'), b(100, 'b'), c(54, 'c'), d(53, 'd');
  box.SetItems({a, b, c, d});
  Tick(0, true);
  Tick(1, true);  // 201 characters
  // Reset here so that only the accepted check of d is counted below.
  changes = 0;
  Tick(2, true);  // 201 + 1 + 54 = 256: refused
  ASSERT_EQ(prompt.Messages.size(), 1u);
  EXPECT_EQ(prompt.Messages[0], "There is no room for Selected");
  EXPECT_EQ(box.CheckedText(), a + "," + b);
  EXPECT_FALSE(box.GetChecked(2));  // the list shows what the text holds
  EXPECT_EQ(changes, 0);
  // A refused SetChecked returns false and shows the message a second time.
  EXPECT_FALSE(box.SetChecked(2, true));
  EXPECT_EQ(prompt.Messages.size(), 2u);
  EXPECT_TRUE(box.SetChecked(3, true));  // 255 characters fit
  EXPECT_EQ(box.CheckedText().size(), 255);
  EXPECT_EQ(changes, 1);
}

TEST_F(CheckedCombo, SortDisplayFollowsTheItems) {
  Tick(2, true);
  Tick(0, true);
  // Until SortDisplay is set, the text follows the order of checking: c, then a.
  EXPECT_EQ(box.Edit()->text(), "c,a");
  box.SortDisplay = true;
  EXPECT_EQ(box.Text(), "a,c");
  box.SelectAll();
  EXPECT_EQ(box.CheckedText(), "a,b,c");
  box.DeselectAll();
  EXPECT_EQ(box.CheckedText(), "");
  // An index past the three items reads as unchecked.
  EXPECT_FALSE(box.GetChecked(5));
}

TEST_F(CheckedCombo, DropDownLines) {
  for (int lines : {4, 12}) {
    // Both 4 and 12 are replaced by 6, while 8 below is kept as it is.
    box.SetDropDownLines(lines);
    EXPECT_EQ(box.DropDownLines(), 6);
  }
  box.SetDropDownLines(8);
  EXPECT_EQ(box.DropDownLines(), 8);

  QStringList thirty;
  for (int i = 0; i < 30; ++i) thirty << QString::number(i);
  box.SetItems(thirty);
  // 30 items in 3 columns need 10 lines. The drop form is 10 row heights plus 4 pixels high.
  box.SetColumns(3);
  box.show();
  QTest::mouseClick(box.DropButton(), Qt::LeftButton);
  ASSERT_TRUE(box.DroppedDown());
  EXPECT_EQ(box.DropDownLines(), 10);
  EXPECT_EQ(box.DropForm()->height(), box.CheckList()->sizeHintForRow(0) * 10 + 4);
  // Hidden here so the open popup does not outlive the test.
  box.DropForm()->hide();
}

TEST_F(CheckedCombo, DropButtonClosesAnOpenListWithoutReopening) {
  int closed = 0;
  box.OnCloseUp = [&](QObject*) { ++closed; };
  box.show();
  QApplication::setActiveWindow(&box);
  QTest::mouseClick(box.DropButton(), Qt::LeftButton);
  ASSERT_TRUE(box.DroppedDown());
  // Through the window system, as a real click: the open list sees it first.
  QTest::mouseClick(box.windowHandle(), Qt::LeftButton, {}, box.DropButton()->geometry().center());
  QApplication::processEvents();
  EXPECT_FALSE(box.DroppedDown());
  EXPECT_EQ(closed, 1);
  // The next click opens it again.
  QTest::mouseClick(box.DropButton(), Qt::LeftButton);
  EXPECT_TRUE(box.DroppedDown());
  box.DropForm()->hide();
}

// Item i stands for width i + 1. SetMaxLineWidth(8) grows the list to 8 items and keeps the chosen
// width 5.
TEST(LineWidthCombo, LineWidthIsIndexPlusOne) {
  TLineWidthComboBox box;
  EXPECT_EQ(box.count(), 5);
  EXPECT_EQ(box.currentIndex(), 0);
  box.SetLineWidth(3);
  EXPECT_EQ(box.currentIndex(), 2);
  box.setCurrentIndex(4);
  EXPECT_EQ(box.LineWidth(), 5);
  box.SetMaxLineWidth(8);
  EXPECT_EQ(box.count(), 8);
  EXPECT_EQ(box.LineWidth(), 5);
  EXPECT_EQ(box.itemText(7), "Ancho 8");
}

TEST(EnhCombo, NotFlatPaintsLikeAPlainComboBox) {
  TEnhComboBox enh;
  QComboBox plain;
  // Both boxes get the same items, current item and size, so their grabbed images can be compared
  // pixel by pixel.
  for (QComboBox* b : {static_cast<QComboBox*>(&enh), &plain}) {
    b->addItems({"one", "two"});
    b->setCurrentIndex(1);
    b->resize(140, 26);
  }
  enh.SetFlat(false);
  // Not flat paints exactly like a plain QComboBox; flat paints differently.
  EXPECT_EQ(enh.grab().toImage(), plain.grab().toImage());
  enh.SetFlat(true);
  EXPECT_NE(enh.grab().toImage(), plain.grab().toImage());
}

TEST(EnhCombo, DropDownWidthAndItemExtent) {
  TEnhComboBox box;
  box.addItems({"short", "a much longer item"});
  box.resize(100, 24);
  // The drop-down width follows the box's own width of 100 until it is set.
  EXPECT_EQ(box.DropDownWidth(), 100);
  box.SetDropDownWidth(300);
  EXPECT_EQ(box.DropDownWidth(), 300);
  QSize size(5, 5);
  // Index -1 clears the size to 0x0. A real index sets the width to the item text's advance in the
  // box's font.
  box.GetItemExtent(nullptr, -1, size);
  EXPECT_EQ(size, QSize(0, 0));
  box.GetItemExtent(nullptr, 1, size);
  EXPECT_EQ(size.width(), box.fontMetrics().horizontalAdvance("a much longer item"));
}

}  // namespace
