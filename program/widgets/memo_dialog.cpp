/*
 * A text editor dialog that tracks edits through textChanged and, on any close after an edit, lets
 * Ask decide the dialog's result.
 */
#include "widgets/memo_dialog.h"

#include <QMessageBox>
#include <QPlainTextEdit>
#include <QVBoxLayout>

TMemoDialog::TMemoDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("MemoDialog"));
  resize(553, 266);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  FMemo = new QPlainTextEdit(this);
  FMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  layout->addWidget(FMemo);
  connect(FMemo, &QPlainTextEdit::textChanged, this, [this] { FModified = true; });
  // Cleared after connecting, so a fresh dialog counts as unmodified.
  FModified = false;
  Ask = [this](const QString& question) {
    return QMessageBox::question(this, tr("Confirm"), question, QMessageBox::Yes | QMessageBox::No);
  };
}

void TMemoDialog::SetLines(const QStringList& lines) {
  FMemo->setPlainText(lines.join(QLatin1Char('\n')));
  // Needed because setPlainText emits textChanged, which has just set the flag.
  FModified = false;
}

QStringList TMemoDialog::Lines() const {
  const QString text = FMemo->toPlainText();
  // An empty editor yields no lines rather than one empty line.
  return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

void TMemoDialog::done(int result) {
  // Any close after an edit, whether accepted or rejected, takes Ask's answer as the result.
  // Without Ask, the given result stands.
  if (FModified && Ask) result = Ask(tr("Do you want to save changes?"));
  QDialog::done(result);
}
