// Help > Troubleshooting and the start-up problem notification: the form
// that sends a problem report (text, name, address, logs, screenshot) by mail.
#pragma once

#include <QDialog>

#include "core/report_sender.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

class TCrashSubmitForm final : public QDialog {
  Q_OBJECT
 public:
  // mainWindow: the window in the screenshot (null: none).
  explicit TCrashSubmitForm(QWidget* mainWindow, QWidget* parent = nullptr);

  void SetReportText(const QString& text);

  // What a report is sent with besides the entries (tests replace parts).
  TReportInput Base;
  // The waits for the fresh crash report: at most FreshReportMs for the file
  // to grow, then SettleMs.
  int FreshReportMs = 10000;
  int SettleMs = 2000;
  // The code of the last finished sending (-1 before).
  int LastResult() const noexcept { return FLastResult; }
  bool Sending() const noexcept { return FSending; }

  void ButtonSendClick();
  void ButtonCancelClick();

 Q_SIGNALS:
  void SendingFinished(int result);

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void WmSendErrorReport();
  void Finished(int result);

  QWidget* FMainWindow;
  qint64 FCrashFileSize = -1;
  int FStatusReleases = 0;
  int FLastResult = -1;
  bool FSending = false;
  QLineEdit* FEditName = nullptr;
  QLineEdit* FEditEmail = nullptr;
  QPlainTextEdit* FMemo1 = nullptr;
  QLabel* FLabelError = nullptr;
  QProgressBar* FStatus = nullptr;
  QLabel* FLabelGDPR = nullptr;
  QPushButton* FButtonSend = nullptr;
  QPushButton* FButtonCancel = nullptr;
  QPushButton* FButtonLogs = nullptr;
  QCheckBox* FCheckGDPR = nullptr;
};

// Shows the form modally over mainWindow (null: the application's main
// window) with the text in its memo.
void ShowCrashSubmitForm(const QString& text, QWidget* mainWindow = nullptr);
