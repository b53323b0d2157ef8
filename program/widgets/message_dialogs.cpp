/*
 * Wraps QMessageBox for the prompt kinds and button sets used elsewhere. One table translates each
 * prompt button both into a Qt standard button and back into a result code. CreateMessageDlg
 * builds boxes the caller owns and runs; MessageDlgResult reads the answer afterwards. The
 * check-box variants show nothing when told not to and report the box's state back through the
 * show flag.
 */
#include "widgets/message_dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>
#include <memory>

namespace {

struct TButtonMap {
  TPromptButton button;
  QMessageBox::StandardButton standard;
  int result;
};
// This is the single mapping used in both directions. Building a box ORs in each listed standard
// button, and reading a result takes the first entry whose standard button matches.
constexpr TButtonMap kButtons[] = {
    {pbYes, QMessageBox::Yes, mrYes},          {pbNo, QMessageBox::No, mrNo},
    {pbOk, QMessageBox::Ok, mrOk},             {pbCancel, QMessageBox::Cancel, mrCancel},
    {pbAbort, QMessageBox::Abort, mrAbort},    {pbRetry, QMessageBox::Retry, mrRetry},
    {pbIgnore, QMessageBox::Ignore, mrIgnore}, {pbAll, QMessageBox::YesToAll, mrAll},
    {pbNoToAll, QMessageBox::NoToAll, mrNoToAll}, {pbYesToAll, QMessageBox::YesToAll, mrYesToAll},
    {pbHelp, QMessageBox::Help, mrHelp},       {pbClose, QMessageBox::Close, mrClose},
};

QMessageBox::Icon IconOf(TPromptKind kind) {
  switch (kind) {
    case TPromptKind::Warning: return QMessageBox::Warning;
    case TPromptKind::Error: return QMessageBox::Critical;
    case TPromptKind::Information: return QMessageBox::Information;
    case TPromptKind::Confirmation: return QMessageBox::Question;
    case TPromptKind::Custom: break;
  }
  return QMessageBox::NoIcon;
}

QString TitleOf(TPromptKind kind) {
  switch (kind) {
    case TPromptKind::Warning: return QApplication::translate("MessageDlg", "Warning");
    case TPromptKind::Error: return QApplication::translate("MessageDlg", "Error");
    case TPromptKind::Information: return QApplication::translate("MessageDlg", "Information");
    case TPromptKind::Confirmation: return QApplication::translate("MessageDlg", "Confirm");
    case TPromptKind::Custom: break;
  }
  // A Custom prompt has no fixed title and uses the application's display name.
  return QApplication::applicationDisplayName();
}

int ShowWithCheckBox(const QString& text, TPromptKind kind, TPromptButtons buttons, int def, bool& show,
                     const QString& boxText) {
  // When show is already false the box is skipped and def is returned unchanged. Otherwise show
  // becomes false once the user ticks the box.
  if (!show) return def;
  std::unique_ptr<QMessageBox> box(CreateMessageDlg(TitleOf(kind), text, kind, buttons, boxText));
  box->exec();
  show = !box->checkBox()->isChecked();
  return MessageDlgResult(*box);
}

}  // namespace

QMessageBox* CreateMessageDlg(const QString& caption, const QString& text, TPromptKind kind, TPromptButtons buttons,
                              const QString& checkBoxText) {
  auto* box = new QMessageBox(IconOf(kind), caption, text);
  QMessageBox::StandardButtons set;
  for (const TButtonMap& b : kButtons)
    if (buttons & b.button) set |= b.standard;
  // An empty button set would leave the box with no way to answer, so Ok is used instead.
  box->setStandardButtons(set ? set : QMessageBox::StandardButtons(QMessageBox::Ok));
  if (!checkBoxText.isEmpty()) {
    auto* check = new QCheckBox(checkBoxText);
    // The check box is added only for non-empty text, which ShowWithCheckBox always passes.
    check->setObjectName(QStringLiteral("__DSA_CheckBox"));
    box->setCheckBox(check);
  }
  return box;
}

QString MessageDlgTitle(TPromptKind kind) { return TitleOf(kind); }
QMessageBox::Icon MessageDlgIcon(TPromptKind kind) { return IconOf(kind); }

int MessageDlgResult(const QMessageBox& box) {
  QAbstractButton* clicked = box.clickedButton();
  // Closing without a button, or with a button outside the table, gives mrNone.
  if (!clicked) return mrNone;
  const QMessageBox::StandardButton std = box.standardButton(clicked);
  for (const TButtonMap& b : kButtons)
    if (b.standard == std) return b.result;
  return mrNone;
}

int MessageDlgCaption(const QString& caption, const QString& text, TPromptKind kind, TPromptButtons buttons) {
  std::unique_ptr<QMessageBox> box(CreateMessageDlg(caption, text, kind, buttons));
  box->exec();
  return MessageDlgResult(*box);
}

int DSAMessageDlg(const QString& text, TPromptKind kind, TPromptButtons buttons, int def, bool& show) {
  return ShowWithCheckBox(text, kind, buttons, def, show,
                          QApplication::translate("MessageDlg", "&Don't show this message again"));
}

int RepeatMessageDlg(const QString& text, TPromptKind kind, TPromptButtons buttons, int def, bool& show) {
  return ShowWithCheckBox(text, kind, buttons, def, show,
                          QApplication::translate("MessageDlg", "Repeat this action for all following files"));
}
