// The announcement of a newer release: its version, a link to the change
// log and "Update", which opens the release's page in the browser and
// closes the dialog. Nothing is downloaded, saved or started here.
#pragma once

#include <QDialog>
#include <QString>
#include <QUrl>
#include <functional>

class QLabel;
class QPushButton;

class TUpdateDialog : public QDialog {
  Q_OBJECT
 public:
  explicit TUpdateDialog(QWidget* parent = nullptr);

  // The caption, the message for version and the release's page (empty:
  // the latest release page of the URL table).
  void SetParams(const QString& title, const QString& version, const QString& releasePage = QString());

  void ButtonYesClick();
  void ButtonNoClick();
  void NewLabelClick();

  // Opens an address with the desktop (null: the desktop's browser).
  std::function<void(const QUrl& url)> OpenUrl;

  QLabel* LabelText() const noexcept { return FLabelText; }
  QLabel* NewLabel() const noexcept { return FNewLabel; }
  QPushButton* ButtonYes() const noexcept { return FButtonYes; }
  QPushButton* ButtonNo() const noexcept { return FButtonNo; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Open(const QString& address);

  QString FReleasePage;
  QLabel* FLabelText = nullptr;
  QLabel* FNewLabel = nullptr;
  QPushButton* FButtonYes = nullptr;
  QPushButton* FButtonNo = nullptr;
};
