/*
 * Answers the program's prompt interface with Qt dialogs. Questions and messages become
 * QMessageBox instances titled with the application's display name and parented to the active
 * window. The don't-show-again and repeat questions and the list choice go to the shared dialog
 * functions, and the text query uses a QInputDialog.
 */
#include "widgets/dialog_prompt.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <array>
#include <utility>

#include "widgets/input_dialogs.h"
#include "widgets/message_dialogs.h"

namespace {

// One row per prompt button: its flag, the QMessageBox button shown for it and the result code
// returned when it is clicked.
struct TButtonMap {
  TPromptButton prompt;
  QMessageBox::StandardButton box;
  int result;
};
// The order of this table is the order in which requested buttons are added and captions are used.
constexpr std::array<TButtonMap, 12> kButtons = {{
    {pbYes, QMessageBox::Yes, mrYes},           {pbNo, QMessageBox::No, mrNo},
    {pbOk, QMessageBox::Ok, mrOk},              {pbCancel, QMessageBox::Cancel, mrCancel},
    {pbAbort, QMessageBox::Abort, mrAbort},     {pbRetry, QMessageBox::Retry, mrRetry},
    {pbIgnore, QMessageBox::Ignore, mrIgnore},  {pbAll, QMessageBox::YesToAll, mrAll},
    {pbNoToAll, QMessageBox::NoToAll, mrNoToAll}, {pbYesToAll, QMessageBox::YesToAll, mrYesToAll},
    {pbHelp, QMessageBox::Help, mrHelp},        {pbClose, QMessageBox::Close, mrClose},
}};

}  // namespace

int TDialogPrompt::Ask(TPromptKind kind, const QString& text, TPromptButtons buttons) {
  return AskCaptions(kind, text, buttons, {});
}

int TDialogPrompt::AskCaptions(TPromptKind kind, const QString& text, TPromptButtons buttons,
                               const QStringList& captions) {
  QMessageBox box(MessageDlgIcon(kind), QApplication::applicationDisplayName(), text, QMessageBox::NoButton,
                  QApplication::activeWindow());
  // shown counts only requested buttons, so captions pair with them in table order, not bit order.
  // For Yes|Cancel with captions Save and Discard, Yes shows Save and Cancel shows Discard. A
  // missing or empty caption keeps the standard text.
  int shown = 0;
  for (const TButtonMap& b : kButtons) {
    if (!(buttons & b.prompt)) continue;
    QPushButton* button = box.addButton(b.box);
    const QString caption = captions.value(shown++);
    if (button && !caption.isEmpty()) {
      // An own caption is longer than the standard word: room for it.
      button->setText(caption);
      button->setMinimumWidth(button->sizeHint().width() + 10);
    }
  }
  // The clicked standard button is mapped back through the first table row that has that button
  // and whose flag was requested; a close matching none gives mrNone.
  const auto chosen = static_cast<QMessageBox::StandardButton>(box.exec());
  for (const TButtonMap& b : kButtons)
    if (b.box == chosen && (buttons & b.prompt)) return b.result;
  return mrNone;
}

void TDialogPrompt::Tell(TPromptKind kind, const QString& text) {
  QMessageBox box(MessageDlgIcon(kind), QApplication::applicationDisplayName(), text, QMessageBox::Ok,
                  QApplication::activeWindow());
  box.exec();
}

int TDialogPrompt::AskDontShow(TPromptKind kind, const QString& text, TPromptButtons buttons, int def, bool& show) {
  return DSAMessageDlg(text, kind, buttons, def, show);
}

int TDialogPrompt::AskRepeat(TPromptKind kind, const QString& text, TPromptButtons buttons, int def, bool& show) {
  return RepeatMessageDlg(text, kind, buttons, def, show);
}

// text is both the starting value and the answer; on cancel it stays unchanged and false is
// returned.
bool TDialogPrompt::InputQuery(const QString& caption, const QString& prompt, QString& text) {
  QInputDialog box(QApplication::activeWindow());
  box.setObjectName(QStringLiteral("InputQuery"));
  box.setWindowTitle(caption);
  box.setLabelText(prompt);
  box.setInputMode(QInputDialog::TextInput);
  box.setTextValue(text);
  if (box.exec() != QDialog::Accepted) return false;
  text = box.textValue();
  return true;
}

QString TDialogPrompt::InputCombo(const QString& caption, const QString& prompt, const QStringList& items) {
  return InputComboQuery(caption, prompt, items);
}
