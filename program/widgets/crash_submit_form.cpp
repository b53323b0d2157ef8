/*
 * Runs the problem-report dialog. The user enters a name, an address and a text, and agrees to
 * share logs. Send then appends an all-threads stack report to the crash-report file and sends the
 * report on a background thread. ButtonSendClick records the file size and queues
 * WmSendErrorReport. That copies Base, the entries and a screenshot into a TReportInput and starts
 * a thread that waits for the file to grow before calling SendReport. The result returns through
 * the event loop to Finished, which closes the dialog on success or shows the error. FSending and
 * the Cancel button's enabled state tie these steps together.
 */
#include "widgets/crash_submit_form.h"

#include <QBuffer>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include "core/app_error.h"
#include "core/app_paths.h"
#include "core/cthread.h"
#include "core/date_utils.h"
#include "core/log_writer.h"
#include "core/prompt.h"
#include "core/text_utils.h"
#include "core/url_container.h"
#include "widgets/crash_capture.h"
#include "widgets/main_window.h"

TCrashSubmitForm::TCrashSubmitForm(QWidget* mainWindow, QWidget* parent) : QDialog(parent), FMainWindow(mainWindow) {
  setObjectName(QStringLiteral("CrashSubmitForm"));
  setWindowTitle(tr("Did you experience problems using Volantis?"));
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  auto* group = new QGroupBox(tr("Tell us about it"), this);
  auto* groupLayout = new QVBoxLayout(group);
  auto* names = new QHBoxLayout;
  names->addWidget(new QLabel(tr("Name"), group));
  FEditName = new QLineEdit(group);
  FEditName->setObjectName(QStringLiteral("EditName"));
  names->addWidget(FEditName);
  names->addWidget(new QLabel(tr("E-mail"), group));
  FEditEmail = new QLineEdit(group);
  FEditEmail->setObjectName(QStringLiteral("EditEmail"));
  names->addWidget(FEditEmail);
  groupLayout->addLayout(names);
  FMemo1 = new QPlainTextEdit(group);
  FMemo1->setObjectName(QStringLiteral("Memo1"));
  groupLayout->addWidget(FMemo1);
  FLabelError = new QLabel(tr("Unable to send message"), group);
  FLabelError->setObjectName(QStringLiteral("LabelError"));
  FLabelError->setStyleSheet(QStringLiteral("color: red"));
  FLabelError->hide();
  groupLayout->addWidget(FLabelError);
  FStatus = new QProgressBar(group);
  FStatus->setObjectName(QStringLiteral("Status"));
  FStatus->setRange(0, 100);
  FStatus->setValue(0);
  FStatus->installEventFilter(this);
  groupLayout->addWidget(FStatus);
  layout->addWidget(group);

  FCheckGDPR = new QCheckBox(tr("I agree to share Volantis logs with Pelmora"), this);

  FCheckGDPR->setObjectName(QStringLiteral("CheckGDPR"));
  layout->addWidget(FCheckGDPR);
  auto* lower = new QHBoxLayout;
  FLabelGDPR = new QLabel(QStringLiteral("<a href=\"#\">") + tr("Click here to learn more") + QStringLiteral("</a>"), this);
  FLabelGDPR->setObjectName(QStringLiteral("LabelGDPR"));
  FLabelGDPR->setCursor(Qt::PointingHandCursor);
  lower->addWidget(FLabelGDPR);
  lower->addStretch();
  FButtonLogs = new QPushButton(tr("Logs"), this);
  FButtonLogs->setObjectName(QStringLiteral("ButtonLogs"));
  FButtonSend = new QPushButton(tr("Send"), this);
  FButtonSend->setObjectName(QStringLiteral("ButtonSend"));
  FButtonCancel = new QPushButton(tr("Cancel"), this);
  FButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
  for (QPushButton* b : {FButtonLogs, FButtonSend, FButtonCancel}) lower->addWidget(b);
  layout->addLayout(lower);
  // Send is usable only while the consent box is checked and no send is running; the toggle
  // handler below keeps it off during a send.
  FButtonSend->setEnabled(false);

  connect(FCheckGDPR, &QCheckBox::toggled, FButtonSend, [this](bool on) { FButtonSend->setEnabled(on && !FSending); });
  connect(FLabelGDPR, &QLabel::linkActivated, this, [] {
    QDesktopServices::openUrl(QUrl(TUrlContainer().GetValue(QStringLiteral("GDPR_TROUBLESHOOTING"))));
  });
  connect(FButtonLogs, &QPushButton::clicked, this, [] { QDesktopServices::openUrl(QUrl::fromLocalFile(GetLogsDir())); });
  connect(FButtonSend, &QPushButton::clicked, this, &TCrashSubmitForm::ButtonSendClick);
  connect(FButtonCancel, &QPushButton::clicked, this, &TCrashSubmitForm::ButtonCancelClick);

  // Base is filled once, so parts of it can be replaced after construction and before Send.
  // CrashFile is whatever the last crash-capture install chose, and is empty when none was
  // installed.
  Base.MetaUrl = TUrlContainer().GetValue(QStringLiteral("BUGREPORT_META"));
  Base.LogsDir = GetLogsDir();
  Base.CrashFile = CrashReportFile();
  Base.BuildDate = QDate(GetBuildYear(), GetBuildMonth(), GetBuildDay());
  Base.Log = [](const QString& line) { WriteLog(QStringLiteral("tbs.log"), line); };
}

void TCrashSubmitForm::SetReportText(const QString& text) { FMemo1->setPlainText(text); }

bool TCrashSubmitForm::eventFilter(QObject* watched, QEvent* e) {
  // The tenth release on the progress bar raises a test exception.
  if (watched == FStatus && e->type() == QEvent::MouseButtonRelease && ++FStatusReleases == 10)
    throw EAppError(QStringLiteral("Test exception"));
  return QDialog::eventFilter(watched, e);
}

void TCrashSubmitForm::ButtonSendClick() {
  FLabelError->hide();
  // An invalid address only warns; nothing is recorded or sent.
  if (!IsValidEmailAddress(FEditEmail->text().trimmed())) {
    PromptTell(TPromptKind::Warning, tr("Please enter a valid e-mail address."));
    return;
  }
  // The size is taken before the usage report is appended, so the worker can tell when the file
  // has grown; -1 means there is no crash-report file.
  FCrashFileSize = Base.CrashFile.isEmpty() ? -1 : QFileInfo(Base.CrashFile).size();
  // Queued, not called, so the append below finishes before WmSendErrorReport runs on a later pass
  // of the event loop.
  QMetaObject::invokeMethod(this, &TCrashSubmitForm::WmSendErrorReport, Qt::QueuedConnection);
  // A fresh report of the current state goes into the crash-report file.
  if (!Base.CrashFile.isEmpty()) {
    QFile file(Base.CrashFile);
    if (file.open(QIODevice::Append)) {
      file.write(("\r\nUsage report " + QDateTime::currentDateTime().toString(Qt::ISODate) + "\r\n").toUtf8());
      file.write(AllThreadsStackReport().toUtf8());
    }
  }
}

void TCrashSubmitForm::WmSendErrorReport() {
  FSending = true;
  FButtonSend->setEnabled(false);
  FButtonCancel->setEnabled(true);
  // The worker gets a copy of Base plus the entries, so it never reads the form; the size and both
  // waits are copied into the lambda for the same reason.
  TReportInput input = Base;
  input.Name = FEditName->text();
  input.Email = FEditEmail->text().trimmed();
  input.Text = FMemo1->toPlainText();
  if (FMainWindow) {
    // The buffer writes straight into input.ScreenshotJpeg; if the grab cannot be saved, the
    // partial bytes are dropped and the report goes without a screenshot.
    QBuffer jpeg(&input.ScreenshotJpeg);
    jpeg.open(QIODevice::WriteOnly);
    if (!FMainWindow->grab().save(&jpeg, "JPG")) input.ScreenshotJpeg.clear();
  }
  FStatus->setValue(100);
  // The QPointer lets the result be dropped when the form no longer exists by the time the thread
  // ends.
  QPointer<TCrashSubmitForm> self(this);
  const qint64 before = FCrashFileSize;
  const int freshMs = FreshReportMs, settleMs = SettleMs;
  TCThread::CreateAnonymousThread([self, input, before, freshMs, settleMs] {
    int result = -1;
    try {
      // Polls every 100 ms until the file size differs from the one taken at Send, for at most
      // freshMs (10000 gives up to 100 polls). With no crash file this wait is skipped; the settle
      // wait always follows.
      for (int waited = 0; waited < freshMs && !input.CrashFile.isEmpty() && QFileInfo(input.CrashFile).size() == before;
           waited += 100)
        QThread::msleep(100);
      QThread::msleep(static_cast<unsigned long>(settleMs));
      result = SendReport(input);
    } catch (...) {
      // Any exception from the waits or from SendReport becomes -1, like a failed send.
      result = -1;
    }
    // The result is queued to the application object, so Finished runs on the GUI thread.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, result] {
          if (self) self->Finished(result);
        },
        Qt::QueuedConnection);
  })->start();
}

// Counts as sent only when the result is 0 and Cancel is still enabled. ButtonCancelClick disables
// Cancel during a send, so a success after a cancel is shown as a failure. Both paths emit
// SendingFinished with the code, which LastResult keeps.
void TCrashSubmitForm::Finished(int result) {
  FSending = false;
  FLastResult = result;
  const auto log = [this](const QString& line) {
    if (Base.Log) Base.Log(line);
  };
  if (FButtonCancel->isEnabled() && result == 0) {
    log(QStringLiteral("Mail sent"));
    Q_EMIT SendingFinished(result);
    accept();
    return;
  }
  FLabelError->show();
  // Send becomes usable again only if consent is still given.
  FButtonSend->setEnabled(FCheckGDPR->isChecked());
  FButtonCancel->setEnabled(true);
  FStatus->setValue(0);
  log(QStringLiteral("Unable to send mail (%1)").arg(result));
  Q_EMIT SendingFinished(result);
}

void TCrashSubmitForm::ButtonCancelClick() {
  if (FSending && FCheckGDPR->isChecked()) {
    // The sending ends in the background and is then shown as failed.
    FStatus->setValue(0);
    FButtonCancel->setEnabled(false);
    return;
  }
  // Also reached during a send whose consent box was unchecked meanwhile; the background send then
  // ends with no form to report to.
  reject();
}

// The form lives on the stack and exec blocks until it closes. mainWindow is both the screenshot
// source and the parent. A result arriving after the form is gone is dropped by the QPointer
// check.
void ShowCrashSubmitForm(const QString& text, QWidget* mainWindow) {
  if (!mainWindow) mainWindow = MainWindow().Window();
  TCrashSubmitForm form(mainWindow, mainWindow);
  if (!text.isEmpty()) form.SetReportText(text);
  form.exec();
}
