// The read-only or offline state of a competition window, applied to one of
// its dialogs: the storing buttons follow it and the caption carries a note.
#pragma once

#include <QString>

class QWidget;
class IContestWindow;

// The caption without a trailing "(read-only)" or "(Offline mode)" note,
// then with note (none: no note and no blank before it).
QString SetCaptionNote(const QString& caption, const QString& note);
// Read-only unless the user holds the class lock of a competition that is
// not archived, or works offline. Every button named "OkBtn",
// "ButtonReeval", "BtnReset" or "BtnCalc" is enabled exactly when the form
// may edit; other controls are not touched.
void ApplyDialogAccessMode(QWidget& form, const IContestWindow& window);
