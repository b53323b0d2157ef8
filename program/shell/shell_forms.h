// Small forms of the shell: the title form (the splash during start-up and
// the about box), the terms-of-use form and the hidden notice form.
#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QPlainTextEdit;
class QTextBrowser;
class TFormShaper;

// "Version %s (Build %s)" with the program's version and build date.
QString VersionText();

class TTitleForm final : public QDialog {
  Q_OBJECT
 public:
  // Without owner: the splash; with one: the about box, with the credits.
  explicit TTitleForm(QWidget* owner = nullptr);

  // The progress of start-up: "text..." and percent; an empty text clears
  // both. Painted at once (the event loop does not run during start-up).
  void ShowStatus(int percent, const QString& text);
  QString StatusText() const;
  int StatusPercent() const;
  bool IsAboutBox() const noexcept { return FAbout; }

 protected:
  void keyReleaseEvent(QKeyEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;

 private:
  bool FAbout;
  QLabel* FVersion;
  QLabel* FStatus;
  QProgressBar* FProgress;
  QTextBrowser* FCredits = nullptr;
  TFormShaper* FShaper = nullptr;  // the splash's picture and drag
};

class TEulaForm final : public QDialog {
  Q_OBJECT
 public:
  explicit TEulaForm(QWidget* owner = nullptr);
  QRadioButton* RadioAccept() const noexcept { return FAccept; }
  QRadioButton* RadioDecline() const noexcept { return FDecline; }
  QPushButton* ButtonCont() const noexcept { return FCont; }
  QPushButton* ButtonCancel() const noexcept { return FCancel; }

 private:
  void ButtonCancelClick();

  QRadioButton* FAccept;
  QRadioButton* FDecline;
  QPushButton* FCont;
  QPushButton* FCancel;
  QPlainTextEdit* FMemo;
};

// "OLC upload disabled": created hidden at program start, shown by nothing.
class TOlcDialog final : public QDialog {
  Q_OBJECT
 public:
  // homeUrl: the maker's site (URL-table key "HOME").
  explicit TOlcDialog(QWidget* owner = nullptr, const QString& homeUrl = {});
};
