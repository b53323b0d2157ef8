// Type-ahead in an editable combo box: each typed character extends the
// prefix before the caret, the first entry starting with it (letters a-z
// compared in upper case) is chosen and the rest of its text is selected;
// Backspace shortens the prefix. A character no entry follows beeps and
// changes nothing. Enter, Escape and Tab pass on.
#pragma once

#include <QObject>

class QComboBox;

class TTypeAhead final : public QObject {
 public:
  // Installs itself on the box's line edit; owned by the box.
  explicit TTypeAhead(QComboBox* box);

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  QComboBox* FBox;
};
