#include "competitionviews/script_error_dlg.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QVBoxLayout>
#include <algorithm>

TScriptErrorDlg::TScriptErrorDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TScriptErrorDlg"));
  setWindowTitle(tr("Script error"));
  FMemo = new QPlainTextEdit(this);
  FMemo->setObjectName(QStringLiteral("MemoScript"));
  FMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
  FMemo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  FLabel = new QLabel(this);
  FLabel->setObjectName(QStringLiteral("LabelError"));
  FLabel->setWordWrap(true);
  FLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
  auto* buttons = new QDialogButtonBox(this);
  FRunAgain = buttons->addButton(tr("Run again"), QDialogButtonBox::AcceptRole);
  FRunAgain->setObjectName(QStringLiteral("BtnAddScr"));
  FRunAgain->setDefault(true);
  FCancel = buttons->addButton(tr("Cancel"), QDialogButtonBox::RejectRole);
  FCancel->setObjectName(QStringLiteral("BtnDelScr"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(FMemo, 1);
  layout->addWidget(FLabel);
  layout->addWidget(buttons);
  resize(720, 520);
}

void TScriptErrorDlg::CreateForScript(const QStringList& lines, const TScriptErrorInfo& error) {
  FMemo->setPlainText(lines.join(QLatin1Char('\n')));
  // The message's "\r" is a line break of the label.
  QString text = error.Text();
  FLabel->setText(text.replace(QLatin1Char('\r'), QLatin1Char('\n')));
  // Selected once the dialog shows, when the memo knows its size.
  const int position = error.Position;
  QMetaObject::invokeMethod(this, [this, position] { SelectErrorLine(position); }, Qt::QueuedConnection);
}

QStringList TScriptErrorDlg::Lines() const {
  const QString text = FMemo->toPlainText();
  return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

void TScriptErrorDlg::SelectErrorLine(int position) {
  FMemo->setFocus();
  if (position < 0) {
    FMemo->moveCursor(QTextCursor::Start);
    return;
  }
  const QTextDocument* doc = FMemo->document();
  // The script's text has two characters per line break, the memo one.
  int start = 0;
  for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
    const int length = block.text().size();
    if (position <= start + length || !block.next().isValid()) {
      QTextCursor cursor(block);
      cursor.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, std::clamp(position - start, 0, length));
      cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
      FMemo->setTextCursor(cursor);
      FMemo->ensureCursorVisible();
      return;
    }
    start += length + 2;
  }
}

bool TScriptErrorDialogView::RunAgain(QStringList& lines, const TScriptErrorInfo& error) {
  TScriptErrorDlg dialog(QApplication::activeWindow());
  dialog.CreateForScript(lines, error);
  if (dialog.exec() != QDialog::Accepted) return false;
  lines = dialog.Lines();
  return true;
}
