/*
 * Event filter owned by a combo box that takes key presses in its line edit and completes them
 * against the box's items, selecting the completed remainder.
 */
#include "widgets/type_ahead.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>

namespace {

// Upper case of a-z only.
QString AsciiUpper(const QString& text) {
  QString out = text;
  for (QChar& c : out)
    if (c >= u'a' && c <= u'z') c = QChar(c.unicode() - 32);
  return out;
}

}  // namespace

TTypeAhead::TTypeAhead(QComboBox* box) : QObject(box), FBox(box) {
  // A box without a line edit gets no filter, so typing is left alone.
  if (QLineEdit* edit = box->lineEdit()) edit->installEventFilter(this);
}

bool TTypeAhead::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() != QEvent::KeyPress) return false;
  QLineEdit* edit = FBox->lineEdit();
  if (watched != edit) return false;
  const auto* key = static_cast<QKeyEvent*>(e);
  const bool backspace = key->key() == Qt::Key_Backspace;
  if (!backspace && (key->text().isEmpty() || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter ||
                     key->key() == Qt::Key_Escape || key->key() == Qt::Key_Tab))
    return false;
  // The prefix ends where the selection starts, since the selection is the earlier completion;
  // e.g. "Ber" typed with "lin" selected gives n = 3.
  int n = edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
  if (backspace && n > 0) --n;
  QString prefix = AsciiUpper(edit->text().left(n));
  // Only characters above code 13 extend the prefix.
  if (!backspace && key->text()[0].unicode() > 13) {
    prefix += AsciiUpper(key->text().left(1));
    ++n;
  }
  for (int i = 0; i < FBox->count(); ++i) {
    const QString item = FBox->itemText(i);
    if (item.size() < n || AsciiUpper(item.left(n)) != prefix) continue;
    FBox->setCurrentIndex(i);
    edit->setText(item);
    edit->setSelection(n, static_cast<int>(item.size()) - n);
    return true;
  }
  // No match: beep and swallow the key.
  QApplication::beep();
  return true;
}
