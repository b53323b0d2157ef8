// Desktop notifications of the main window: a small frameless window in the
// screen corner with a header and a text, shown for a while, optionally
// after a delay, with an optional click action and data. Timers are
// main-thread timers behind IIntervalTimer, so tests move time by hand.
#pragma once

#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <memory>

#include "widgets/interval_timer.h"

using TTimerFactory = std::function<std::unique_ptr<IIntervalTimer>()>;
// Qt's timers on the calling thread.
TTimerFactory QtTimerFactory();

class TDesktopAlert final : public QWidget {
  Q_OBJECT
 public:
  using THandler = std::function<void(TDesktopAlert& alert)>;

  TDesktopAlert(QWidget* owner, const QString& header, const QString& message, const TTimerFactory& timers);

  const QString& Header() const noexcept { return FHeader; }
  const QString& Message() const noexcept { return FMessage; }
  // How long the alert stays once shown (ms).
  int Duration() const noexcept { return FDuration; }
  void SetDuration(int ms) noexcept { FDuration = ms; }
  THandler OnClick;
  THandler OnClose;
  QVariant Data;

  // Shows the alert now and starts its display time.
  void ShowNow();
  // Waits delayMs in 50-ms steps, stopping when the program starts closing;
  // only a delay used up in full shows the alert.
  void ShowAfter(int delayMs);
  // Shown at least once.
  bool WasShown() const noexcept { return FWasShown; }
  // A pending delay (tests).
  bool Waiting() const noexcept { return FDelayLeft > 0; }
  int DelayLeft() const noexcept { return FDelayLeft; }
  // Hides the alert and runs the close handler (once).
  void CloseAlert();
  // What a click does: the click handler.
  void Click();

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  QString FHeader, FMessage;
  int FDuration = 5000;
  int FDelayLeft = 0;
  bool FWasShown = false;
  bool FClosed = false;
  std::unique_ptr<IIntervalTimer> FDelayTimer, FShowTimer;
};
