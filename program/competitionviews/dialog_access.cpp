/*
 * Adapts an open dialog to the window's access mode. Its OK, re-evaluate, reset and calc buttons,
 * found by object name, are enabled unless the window is read-only, and a note is added to its
 * caption. Calling it again after the mode changes replaces the earlier note instead of adding a
 * second one.
 */
#include "competitionviews/dialog_access.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QWidget>

#include "competitionviews/contest_window.h"

namespace {

QString Tr(const char* text) { return QCoreApplication::translate("TContestWin", text); }

}  // namespace

// A note left from an earlier call is removed before the new one is added; with an empty note,
// "Day (read-only)" becomes "Day".
QString SetCaptionNote(const QString& caption, const QString& note) {
  QString bare = caption;
  for (const QString& old : {Tr("(read-only)"), Tr("(Offline mode)")})
    if (bare.endsWith(old)) {
      bare.chop(old.size());
      bare = bare.trimmed();
    }
  return note.isEmpty() ? bare : bare + QLatin1Char(' ') + note;
}

void ApplyDialogAccessMode(QWidget& form, const IContestWindow& window) {
  const bool offline = window.OfflineMode();
  // Offline mode wins over read-only, so an offline dialog keeps its buttons and shows only the
  // offline note.
  const bool readOnly = !offline && window.ReadOnly();
  for (QAbstractButton* b : form.findChildren<QAbstractButton*>()) {
    const QString name = b->objectName();
    if (name == QLatin1String("OkBtn") || name == QLatin1String("ButtonReeval") || name == QLatin1String("BtnReset") ||
        name == QLatin1String("BtnCalc"))
      b->setEnabled(!readOnly);
  }
  const QString note = readOnly ? Tr("(read-only)") : offline ? Tr("(Offline mode)") : QString();
  form.setWindowTitle(SetCaptionNote(form.windowTitle(), note));
}
