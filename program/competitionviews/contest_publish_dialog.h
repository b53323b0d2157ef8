// "Publishing contest": runs the publishing thread for the current
// competition window's class and shows its steps under a busy indicator.
// Closing the dialog (or Cancel) only silences the publish: the thread runs
// to its end, and the dialog gets no result. "Close this dialog when upload
// completes" closes it after a successful publish only.
#pragma once

#include <QDialog>
#include <QWidget>
#include <cstdint>

#include "competition/contest.h"
#include "competition/contest_thread.h"

class IContestWin;
class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

// A turning ring of dots while work runs; still once stopped.
class TBusyIndicator final : public QWidget {
 public:
  explicit TBusyIndicator(QWidget* parent = nullptr);
  void Stop();
  bool Active() const;
  QSize sizeHint() const override { return {48, 48}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QTimer* FTimer;
  int FStep = 0;
};

class TContestPublishDialog final : public QDialog, public IPublishDialog {
  Q_OBJECT
 public:
  // With a window: it becomes the current competition window, the class's
  // progress comes here and the publish starts once events run. Without
  // one nothing starts.
  TContestPublishDialog(QWidget* owner, IContestWin* window);
  ~TContestPublishDialog() override;

  void OnPublishProgress(TContest* sender, uint8_t percent, const QString& text);
  void UMPublishStep(int wParam, intptr_t lParam) override;
  // Whether the publish thread reported its end.
  bool Ended() const noexcept { return FEnded; }

  TBusyIndicator* Animate = nullptr;
  QPushButton* BtnCancel = nullptr;
  QLabel* TitleLabel = nullptr;
  QProgressBar* ProgressBar = nullptr;
  QCheckBox* CheckClose = nullptr;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  void BtnCancelClick();
  void Cancel();

  IContestWin* FWindow;
  TContest* FContest = nullptr;
  TContest::TProgressEvent FOldProgress;
  bool FEnded = false;
};

// The dialog for the window, shown modally until the user closes it (or it
// closes itself after a successful publish); the modal result. What the
// competition window's "save and start publishing" runs.
int ExecPublishDialog(QWidget* owner, IContestWin* window);
