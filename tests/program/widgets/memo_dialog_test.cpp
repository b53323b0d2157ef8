/*
 * Checks that closing the memo dialog asks about saving only when the memo was edited after
 * SetLines. The Ask hook stands in for the question box and returns the case's answer. An
 * unchanged dialog closes as Rejected without asking; a changed one takes the answer as its
 * result.
 */
#include "widgets/memo_dialog.h"

#include <gtest/gtest.h>

#include <QMessageBox>
#include <QPlainTextEdit>

namespace {

TEST(MemoDialog, AsksOnlyAfterAChange) {
  const struct {
    bool edit;
    int answer;
    int result;
  } cases[] = {
      {false, QMessageBox::Yes, QDialog::Rejected},
      {true, QMessageBox::Yes, QMessageBox::Yes},
      {true, QMessageBox::No, QMessageBox::No},
  };
  for (const auto& c : cases) {
    TMemoDialog dlg;
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("MemoDialog"));
    QStringList asked;
    dlg.Ask = [&](const QString& q) {
      asked << q;
      return c.answer;
    };
    dlg.SetLines({"first", "second"});
    // Filling the lines through SetLines does not count as a change.
    EXPECT_FALSE(dlg.Modified());
    if (c.edit) dlg.InternalMemo()->appendPlainText("third");
    dlg.show();
    dlg.close();
    EXPECT_EQ(dlg.result(), c.result);
    EXPECT_EQ(asked, c.edit ? QStringList{"Do you want to save changes?"} : QStringList{});
    // Lines reads the memo's text back, so the appended line shows up whatever the answer was.
    EXPECT_EQ(dlg.Lines(), c.edit ? (QStringList{"first", "second", "third"}) : (QStringList{"first", "second"}));
  }
}

}  // namespace
