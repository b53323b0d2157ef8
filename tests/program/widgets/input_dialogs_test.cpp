/*
 * Checks the combo input dialog, the dialog-unit layout it is built with, and the message box
 * whose OK button is labelled Details. Each dialog is answered from a callback given to
 * TModalAnswer, which finds the widgets by object name and clicks a button or rejects the dialog.
 * Results are compared with what the button chosen should yield.
 */
#include "widgets/input_dialogs.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <memory>

#include "modal_answer.h"
#include "widgets/control_helpers.h"

TEST(InputComboQuery, ReturnsTheChosenItemOnlyAfterOk) {
  const QStringList items{"Club", "Standard", "Open"};
  struct TCase {
    int pick;            // index chosen, -1 leaves the first
    const char* button;  // "OKButton", "CancelButton" or "" (closed)
    const char* result;
  };
  // Only OK returns an item: a picked index, or the first item when nothing is picked; Cancel and
  // a plain reject both give an empty string.
  const TCase cases[] = {{2, "OKButton", "Open"}, {-1, "OKButton", "Club"}, {1, "CancelButton", ""}, {1, "", ""}};
  for (const TCase& c : cases) {
    TModalAnswer answer([&c](QWidget* dialog) {
      EXPECT_EQ(dialog->windowTitle(), "Class");
      auto* combo = dialog->findChild<QComboBox*>("ComboBox");
      ASSERT_NE(combo, nullptr);
      EXPECT_EQ(combo->currentIndex(), 0);
      if (c.pick >= 0) combo->setCurrentIndex(c.pick);
      if (*c.button)
        dialog->findChild<QPushButton*>(c.button)->click();
      else
        qobject_cast<QDialog*>(dialog)->reject();
    });
    EXPECT_EQ(InputComboQuery("Class", "Choose the class of the day", items), c.result) << c.button << c.pick;
  }
  // With no items, even OK gives back an empty string.
  TModalAnswer none([](QWidget* dialog) { dialog->findChild<QPushButton*>("OKButton")->click(); });
  EXPECT_EQ(InputComboQuery("Class", "Nothing to choose", {}), "");
}

TEST(InputComboQuery, LaidOutInDialogUnits) {
  std::unique_ptr<QDialog> dialog(CreateInputComboDialog(
      "Caption", "A prompt long enough to be wrapped over more than one line of the dialog, surely, yes.",
      {"a", "b"}));
  // Dialog units come from the font's average character size, so every expected position below
  // scales with the font.
  const QSize du = GetAveCharSize(dialog->fontMetrics());
  ASSERT_GT(du.width(), 0);
  auto x = [du](int u) { return DialogUnitsToPixelsX(u, du); };
  auto y = [du](int u) { return DialogUnitsToPixelsY(u, du); };
  auto* label = dialog->findChild<QLabel*>();
  auto* combo = dialog->findChild<QComboBox*>("ComboBox");
  auto* ok = dialog->findChild<QPushButton*>("OKButton");
  auto* cancel = dialog->findChild<QPushButton*>("CancelButton");
  EXPECT_EQ(dialog->width(), x(180));
  EXPECT_EQ(label->pos(), QPoint(x(8), y(8)));
  EXPECT_LE(label->width(), x(164));
  EXPECT_GT(label->height(), dialog->fontMetrics().height()) << "wrapped";
  // The combo sits 5 pixels below the label's bottom and is as wide as the label's 164-unit limit.
  EXPECT_EQ(combo->geometry(), QRect(x(8), label->geometry().bottom() + 1 + 5, x(164), combo->height()));
  EXPECT_EQ(ok->geometry(), QRect(x(38), combo->geometry().bottom() + 1 + 15, x(50), y(14)));
  // Cancel starts at 92 units, four units to the right of OK, which runs from 38 to 88.
  EXPECT_EQ(cancel->geometry(), QRect(x(92), ok->y(), x(50), y(14)));
  // The dialog ends 13 pixels below the buttons.
  EXPECT_EQ(dialog->height(), ok->geometry().bottom() + 1 + 13);
  EXPECT_TRUE(ok->isDefault());
}

TEST(DetailsMessageDlg, DetailsIsTheOkButton) {
  struct TCase {
    QMessageBox::StandardButton button;
    int result;
  };
  // The Details button is the Ok button, so clicking it yields mrOk, and Close yields mrClose.
  for (const TCase c : {TCase{QMessageBox::Ok, mrOk}, TCase{QMessageBox::Close, mrClose}}) {
    TModalAnswer answer([&c](QWidget* w) {
      auto* box = qobject_cast<QMessageBox*>(w);
      ASSERT_NE(box, nullptr);
      EXPECT_EQ(box->text(), "Upload to OLC failed!");
      EXPECT_EQ(box->button(QMessageBox::Ok)->text(), "Details");
      EXPECT_NE(box->button(QMessageBox::Close), nullptr);
      box->button(c.button)->click();
    });
    EXPECT_EQ(DetailsMessageDlg("Upload to OLC failed!", TPromptKind::Error), c.result);
  }
}
