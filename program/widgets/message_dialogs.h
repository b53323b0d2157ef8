// Message dialogs shared by the views: one with its own caption, and two
// with a check box that suppresses the message next time or repeats the
// answer for the following files.
#pragma once

#include <QMessageBox>
#include <QString>

#include "core/prompt.h"

class QMessageBox;

// The message dialog with the caption, centred on the screen; returns the
// modal result of the button chosen.
int MessageDlgCaption(const QString& caption, const QString& text, TPromptKind kind, TPromptButtons buttons);

// When show is false: returns def without showing anything. Otherwise shows
// the message with the check box "&Don't show this message again"; show
// becomes false when the box was ticked.
int DSAMessageDlg(const QString& text, TPromptKind kind, TPromptButtons buttons, int def, bool& show);
// The same with the box "Repeat this action for all following files";
// callers pass the previous answer as def.
int RepeatMessageDlg(const QString& text, TPromptKind kind, TPromptButtons buttons, int def, bool& show);

// Builds the dialog the functions above show (tests look at it unshown).
QMessageBox* CreateMessageDlg(const QString& caption, const QString& text, TPromptKind kind, TPromptButtons buttons,
                              const QString& checkBoxText = {});
// The caption of a message of that kind ("Warning", "Error", ...).
QString MessageDlgTitle(TPromptKind kind);
// The icon of a message of that kind.
QMessageBox::Icon MessageDlgIcon(TPromptKind kind);
// The modal result of a button of such a dialog.
int MessageDlgResult(const QMessageBox& box);
