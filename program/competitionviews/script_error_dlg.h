// "Script error": a scoring script that failed to compile or run, shown with
// the failing line selected and the error above the buttons. The user may
// correct the script in place and run it again, or cancel the run.
#pragma once

#include <QDialog>
#include <QStringList>

#include "competition/script_scoring.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

class TScriptErrorDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TScriptErrorDlg(QWidget* parent = nullptr);

  // The script's lines in the memo and "Error in <module> (<position>)" with
  // the message in the label; the failing line is selected once the dialog
  // runs.
  void CreateForScript(const QStringList& lines, const TScriptErrorInfo& error);
  // The memo's lines: the corrected script after "Run again".
  QStringList Lines() const;

  QPlainTextEdit* MemoScript() const noexcept { return FMemo; }
  QLabel* LabelError() const noexcept { return FLabel; }
  QPushButton* BtnAddScr() const noexcept { return FRunAgain; }
  QPushButton* BtnDelScr() const noexcept { return FCancel; }

  // Selects from the error position (a 0-based character index in the script
  // with its lines joined by CR LF) to the end of that line, scrolls it into
  // view and focuses the memo.
  void SelectErrorLine(int position);

 private:
  QPlainTextEdit* FMemo = nullptr;
  QLabel* FLabel = nullptr;
  QPushButton* FRunAgain = nullptr;
  QPushButton* FCancel = nullptr;
};

// The error view the scoring asks: a modal TScriptErrorDlg over the active
// window.
class TScriptErrorDialogView final : public IScriptErrorView {
 public:
  bool RunAgain(QStringList& lines, const TScriptErrorInfo& error) override;
};
