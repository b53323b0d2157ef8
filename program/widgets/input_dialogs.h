// Two small modal dialogs: a choice from a drop-down list, and a message
// whose OK button reads "Details" for callers that then show more.
#pragma once

#include <QString>
#include <QStringList>

#include "core/prompt.h"

class QDialog;
class QWidget;

// The choice dialog, not shown: the caption, the prompt word-wrapped above a
// drop-down list of the items (the first selected), OK (default) and Cancel,
// laid out in dialog units of its font. The list is the child named
// "ComboBox", the buttons "OKButton" and "CancelButton".
QDialog* CreateInputComboDialog(const QString& caption, const QString& prompt, const QStringList& items,
                                QWidget* parent = nullptr);
// Shows the choice dialog modally, centred on the screen: the chosen item
// after OK, empty otherwise.
QString InputComboQuery(const QString& caption, const QString& prompt, const QStringList& items);

// The message with the buttons "Details" and Close: mrOk when "Details" was
// chosen, mrClose for Close, mrNone when the dialog was closed otherwise.
int DetailsMessageDlg(const QString& message, TPromptKind kind);
