/*
 * Builds a modal dialog whose one-second timer calls the poll function and updates the progress
 * bar. Wait polls once before showing anything, then runs the dialog until Skip, Cancel, a close
 * or a complete poll sets the result.
 */
#include "flightviews/tile_wait_dlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

TTileWaitDlg::TTileWaitDlg(TPoll poll, QWidget* parent) : QDialog(parent), FPoll(std::move(poll)) {
  setObjectName(QStringLiteral("TTileWaitDlg"));
  setWindowTitle(tr("Downloading"));
  setMinimumHeight(150);
  auto* column = new QVBoxLayout(this);
  column->addWidget(new QLabel(tr("Downloading data, please wait."), this));
  FProgress = new QProgressBar(this);
  FProgress->setObjectName(QStringLiteral("Progress"));
  column->addWidget(FProgress);
  auto* row = new QHBoxLayout;
  auto* skip = new QPushButton(tr("Skip"), this);
  auto* cancel = new QPushButton(tr("Cancel"), this);
  skip->setObjectName(QStringLiteral("Skip"));
  cancel->setObjectName(QStringLiteral("Cancel"));
  row->addStretch();
  row->addWidget(skip);
  row->addWidget(cancel);
  column->addLayout(row);
  connect(skip, &QPushButton::clicked, this, [this] {
    FResult = trSkip;
    accept();
  });
  connect(cancel, &QPushButton::clicked, this, [this] {
    FResult = trCancel;
    reject();
  });
  FTimer.setInterval(1000);
  connect(&FTimer, &QTimer::timeout, this, [this] {
    // A poll that finds every tile closes the dialog as complete.
    if (Poll()) {
      FResult = trComplete;
      accept();
    }
  });
}

bool TTileWaitDlg::Poll() {
  // Without a poll function the counts are 0 of 0, which counts as complete.
  const auto [available, needed] = FPoll ? FPoll() : std::pair<int, int>{0, 0};
  // A maximum of at least 1 keeps the range valid when nothing is needed. The value is clamped
  // into the range, so 7 of 5 shows as 5 of 5.
  FProgress->setMaximum(std::max(needed, 1));
  FProgress->setValue(std::clamp(available, 0, std::max(needed, 1)));
  return available >= needed;
}

TTileWaitDlg::TResult TTileWaitDlg::Wait() {
  if (Poll()) return trComplete;
  // Closing the window ends exec without any button handler running, so this preset value is what
  // is returned.
  FResult = trCancel;  // closing the dialog counts as Cancel
  FTimer.start();
  exec();
  FTimer.stop();
  return FResult;
}
