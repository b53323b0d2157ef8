/*
 * Checks the message helpers: a hidden message returns its default answer at once, a ticked check
 * box turns the show flag off, and a created box reports its title, its result and whether it has
 * a check box. One test answers the modal box from a zero-delay timer.
 */
#include "widgets/message_dialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <memory>

TEST(MessageDialogs, HiddenMessageReturnsTheDefaultWithoutShowing) {
  bool show = false;
  // With show false no box appears; the given default comes back and the flag stays false.
  EXPECT_EQ(DSAMessageDlg("text", TPromptKind::Confirmation, pbYes | pbNo, mrNo, show), mrNo);
  EXPECT_FALSE(show);
  EXPECT_EQ(RepeatMessageDlg("text", TPromptKind::Confirmation, pbYes | pbNo, mrYes, show), mrYes);
}

TEST(MessageDialogs, TickedBoxHidesTheNextMessage) {
  bool show = true;
  // Answer the dialog once it is up: tick the box, press "No".
  QTimer::singleShot(0, [] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->checkBox()->objectName(), "__DSA_CheckBox");
    box->checkBox()->setChecked(true);
    box->button(QMessageBox::No)->click();
  });
  EXPECT_EQ(DSAMessageDlg("text", TPromptKind::Confirmation, pbYes | pbNo, mrYes, show), mrNo);
  EXPECT_FALSE(show);
}

TEST(MessageDialogs, ButtonsAndResults) {
  std::unique_ptr<QMessageBox> box(
      CreateMessageDlg("Caption", "text", TPromptKind::Warning, pbOk | pbCancel | pbYesToAll));
  EXPECT_EQ(box->windowTitle(), "Caption");
  // Before any button is clicked the result is mrNone.
  EXPECT_EQ(MessageDlgResult(*box), mrNone);
  box->button(QMessageBox::Cancel)->click();
  EXPECT_EQ(MessageDlgResult(*box), mrCancel);
  // A box made without the check-box option has no check box.
  EXPECT_EQ(box->checkBox(), nullptr);
}
