// "Script error": the script with the failing line selected, the error text,
// and the answer the scoring gets: the corrected lines after "Run again",
// nothing after Cancel.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include "competitionviews/script_error_dlg.h"

namespace {

const QStringList Script{QStringLiteral("Program Test;"), QStringLiteral("var i: Integer;"),
                         QStringLiteral("begin"), QStringLiteral("  i := 1 div 0;"), QStringLiteral("end.")};

// The error at "1 div 0" on the fourth line: characters of the lines before
// it joined by CR LF, then seven into the line.
TScriptErrorInfo Error() {
  TScriptErrorInfo e;
  e.Module = QStringLiteral("Test");
  e.Position = (13 + 2) + (15 + 2) + (5 + 2) + 7;
  e.Line = 4;
  e.Message = QStringLiteral("Division by zero");
  e.Runtime = true;
  return e;
}

TScriptErrorDlg* OpenDialog() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<TScriptErrorDlg*>(w); d && d->isVisible()) return d;
  return nullptr;
}

TEST(ScriptErrorDlg, ShowsTheScriptWithTheFailingLineSelected) {
  TScriptErrorDlg dialog;
  dialog.CreateForScript(Script, Error());
  dialog.show();
  QCoreApplication::processEvents();  // the selection is posted
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Script error"));
  EXPECT_EQ(dialog.MemoScript()->toPlainText(), Script.join(QLatin1Char('\n')));
  EXPECT_EQ(dialog.MemoScript()->lineWrapMode(), QPlainTextEdit::NoWrap);
  EXPECT_EQ(dialog.MemoScript()->textCursor().selectedText(), QStringLiteral("1 div 0;"));
  EXPECT_TRUE(dialog.MemoScript()->hasFocus() || !dialog.isActiveWindow());
  EXPECT_EQ(dialog.LabelError()->text(), QStringLiteral("Error in Test (46)\nDivision by zero"));
  EXPECT_EQ(dialog.BtnAddScr()->text(), QStringLiteral("Run again"));
  EXPECT_TRUE(dialog.BtnAddScr()->isDefault());
  EXPECT_EQ(dialog.BtnDelScr()->text(), QStringLiteral("Cancel"));
  // A compile error without a position selects nothing.
  TScriptErrorInfo none = Error();
  none.Position = -1;
  dialog.SelectErrorLine(none.Position);
  EXPECT_FALSE(dialog.MemoScript()->textCursor().hasSelection());
}

TEST(ScriptErrorDlg, RunAgainGivesTheCorrectedLinesAndCancelNothing) {
  TScriptErrorDialogView view;
  QStringList lines = Script;
  QTimer::singleShot(0, [] {
    TScriptErrorDlg* d = OpenDialog();
    ASSERT_NE(d, nullptr);
    QStringList edited = d->Lines();
    edited[3] = QStringLiteral("  i := 1 div 1;");
    d->MemoScript()->setPlainText(edited.join(QLatin1Char('\n')));
    d->BtnAddScr()->click();
  });
  ASSERT_TRUE(view.RunAgain(lines, Error()));
  EXPECT_EQ(lines[3], QStringLiteral("  i := 1 div 1;"));
  EXPECT_EQ(lines.size(), Script.size());

  QTimer::singleShot(0, [] {
    TScriptErrorDlg* d = OpenDialog();
    ASSERT_NE(d, nullptr);
    d->MemoScript()->setPlainText(QStringLiteral("changed"));
    d->BtnDelScr()->click();
  });
  EXPECT_FALSE(view.RunAgain(lines, Error()));
  EXPECT_EQ(lines[3], QStringLiteral("  i := 1 div 1;"));
}

}  // namespace
