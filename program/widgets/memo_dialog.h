// A resizable text editor dialog that asks whether to save changes when it
// is closed after an edit.
#pragma once

#include <QDialog>
#include <QStringList>
#include <functional>

class QPlainTextEdit;

class TMemoDialog : public QDialog {
  Q_OBJECT
 public:
  explicit TMemoDialog(QWidget* parent = nullptr);

  QPlainTextEdit* InternalMemo() const noexcept { return FMemo; }
  // Loads the lines and clears the modified flag.
  void SetLines(const QStringList& lines);
  QStringList Lines() const;
  bool Modified() const noexcept { return FModified; }

  // Asks the question; answers QMessageBox::Yes or QMessageBox::No. Set by
  // tests; the default shows a message box.
  std::function<int(const QString& question)> Ask;

  // Closing after a change asks "Do you want to save changes?" and the
  // answer (QMessageBox::Yes or No) becomes the result; the caller saves the
  // lines on Yes.
  void done(int result) override;

 private:
  QPlainTextEdit* FMemo = nullptr;
  bool FModified = false;
};
