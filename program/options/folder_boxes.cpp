/*
 * Keeps the wizards' editable combo boxes as most-recent-first lists of at most 16 entries, and
 * checks a typed folder, offering to create it when it does not exist.
 */
#include "options/folder_boxes.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <algorithm>

#include "core/prompt.h"

// Collects every item, drops any copy of the current text and puts that text first, so a repeated
// entry moves up instead of appearing twice; an empty text only removes empty items. The box is
// refilled and shows the first item, or none when the list is empty.
QStringList AddRecentItem(QComboBox* box) {
  const QString text = box->currentText();
  QStringList items;
  for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
  items.removeAll(text);
  if (!text.isEmpty()) items.prepend(text);
  while (items.size() > 16) items.removeLast();
  box->clear();
  box->addItems(items);
  box->setCurrentIndex(items.isEmpty() ? -1 : 0);
  return items;
}

// Asks only when the trimmed text names something that is not a directory; the folder counts as
// confirmed when the user agrees and mkpath succeeds.
void ConfirmFolderBox(QComboBox* box) {
  QString path = box->currentText().trimmed();
  if (path.isEmpty() || QFileInfo(path).isDir()) return;
  const QString shown = QFontMetrics(box->font()).elidedText(path, Qt::ElideMiddle, 240);
  const QString question =
      QCoreApplication::translate("TWizardDialog", "Folder %1\rdoes not exist. Do you want to create it?").arg(shown);
  if (PromptAsk(TPromptKind::Warning, question, pbOk | pbCancel) == mrOk && QDir().mkpath(path)) return;
  // Not created: back to the nearest folder that exists.
  while (!path.isEmpty() && !QFileInfo(path).isDir()) {
    // The last '/', '\\' or ':' marks the parent; for example C:\a\b is cut to C:\a, then C:,
    // until an existing folder is met or nothing is left.
    const qsizetype cut = std::max({path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'), path.lastIndexOf(u':')});
    path = cut > 0 ? path.left(cut) : QString();
  }
  box->setEditText(path);
}
