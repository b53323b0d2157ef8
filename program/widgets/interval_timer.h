// A repeating timer behind an interface, so controls that repeat on a timer
// can be driven step by step in tests.
#pragma once

#include <QTimer>
#include <functional>
#include <memory>

class IIntervalTimer {
 public:
  virtual ~IIntervalTimer() = default;
  // Milliseconds between two ticks.
  virtual void SetInterval(int ms) = 0;
  virtual int Interval() const = 0;
  // Enabling starts counting from zero: the first tick comes one interval later.
  virtual void SetEnabled(bool enabled) = 0;
  virtual bool Enabled() const = 0;
  std::function<void()> OnTimer;
};

// The running program's timer.
class TQtIntervalTimer final : public IIntervalTimer {
 public:
  TQtIntervalTimer() {
    QObject::connect(&FTimer, &QTimer::timeout, [this] {
      if (OnTimer) OnTimer();
    });
  }
  void SetInterval(int ms) override { FTimer.setInterval(ms); }
  int Interval() const override { return FTimer.interval(); }
  void SetEnabled(bool enabled) override {
    if (enabled)
      FTimer.start();
    else
      FTimer.stop();
  }
  bool Enabled() const override { return FTimer.isActive(); }

 private:
  QTimer FTimer;
};
