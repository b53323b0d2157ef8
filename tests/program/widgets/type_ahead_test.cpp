// Type-ahead in the go-to dialog's location box.
#include "widgets/type_ahead.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>

namespace {

TEST(TypeAhead, TypedLettersChooseTheFirstEntryWithThatStart) {
  QComboBox box;
  box.setEditable(true);
  box.addItems({"_Start - Alpha", "1.Point - Beta", "Bravo", "beta2", "Zürich"});
  box.setCurrentIndex(-1);
  box.lineEdit()->clear();
  new TTypeAhead(&box);
  QLineEdit* edit = box.lineEdit();
  QTest::keyClick(edit, Qt::Key_B, Qt::NoModifier);
  EXPECT_EQ(box.currentIndex(), 2);
  EXPECT_EQ(edit->selectedText(), "ravo");
  QTest::keyClicks(edit, "e");
  EXPECT_EQ(box.currentIndex(), 3);
  EXPECT_EQ(edit->text(), "beta2");
  EXPECT_EQ(edit->selectionStart(), 2);
  // No entry goes on with "BEX": nothing changes.
  QTest::keyClicks(edit, "x");
  EXPECT_EQ(box.currentIndex(), 3);
  EXPECT_EQ(edit->selectionStart(), 2);
  QTest::keyClick(edit, Qt::Key_Backspace);
  EXPECT_EQ(box.currentIndex(), 2);
  EXPECT_EQ(edit->selectedText(), "ravo");
  // Only a-z are folded: "z" finds "Zürich" and "ü" is taken as it is.
  edit->clear();
  QTest::keyClicks(edit, "z");
  QKeyEvent umlaut(QEvent::KeyPress, Qt::Key_Udiaeresis, Qt::NoModifier, QString::fromUtf8("ü"));
  QCoreApplication::sendEvent(edit, &umlaut);
  EXPECT_EQ(box.currentIndex(), 4);
  EXPECT_EQ(edit->selectionStart(), 2);
}

}  // namespace
