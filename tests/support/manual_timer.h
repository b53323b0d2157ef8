// A repeat timer that tests move forward by hand.
#pragma once

#include "widgets/interval_timer.h"

class TManualTimer : public IIntervalTimer {
 public:
  void SetInterval(int ms) override { FInterval = ms; }
  int Interval() const override { return FInterval; }
  void SetEnabled(bool enabled) override {
    if (enabled && !FEnabled) FElapsed = 0;
    FEnabled = enabled;
  }
  bool Enabled() const override { return FEnabled; }
  // Lets one millisecond pass, ticking at the end of each interval while enabled.
  void Step() {
    if (!FEnabled || ++FElapsed < FInterval) return;
    FElapsed = 0;
    if (OnTimer) OnTimer();
  }
  // Lets ms milliseconds pass.
  void Advance(int ms) {
    for (int i = 0; i < ms && FEnabled; ++i) Step();
  }

 private:
  int FInterval = 0;
  int FElapsed = 0;
  bool FEnabled = false;
};
