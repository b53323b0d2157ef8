// "Downloading": waits for the map tiles of the 3D ground. Every second it
// asks again how many tiles are there; Skip goes on with what is there,
// Cancel stops the whole refresh.
#pragma once

#include <QDialog>
#include <QTimer>
#include <functional>
#include <utility>

class QProgressBar;

class TTileWaitDlg : public QDialog {
  Q_OBJECT
 public:
  // Tiles available and needed.
  using TPoll = std::function<std::pair<int, int>()>;
  explicit TTileWaitDlg(TPoll poll, QWidget* parent = nullptr);

  enum TResult { trComplete, trSkip, trCancel };
  // Shows the dialog while tiles are missing; trComplete at once when none are.
  TResult Wait();
  QProgressBar* Progress() const noexcept { return FProgress; }
  QTimer& PollTimer() noexcept { return FTimer; }

 private:
  bool Poll();

  TPoll FPoll;
  QProgressBar* FProgress = nullptr;
  QTimer FTimer;
  TResult FResult = trComplete;
};
