// Every timer a window makes, moved forward together by hand: a timer
// factory for the shell's timed behaviour.
#pragma once

#include <algorithm>
#include <memory>
#include <vector>

#include "shell/desktop_alert.h"
#include "shell/interval_timer.h"

class TManualTimers {
 public:
  TTimerFactory Factory() {
    return [this] { return std::unique_ptr<IIntervalTimer>(new TTimer(this)); };
  }
  // Lets ms milliseconds pass for every live timer, one millisecond at a time.
  void Advance(int ms) {
    for (int i = 0; i < ms; ++i) {
      const std::vector<TTimer*> now = FTimers;
      for (TTimer* t : now)
        if (std::find(FTimers.begin(), FTimers.end(), t) != FTimers.end()) t->Step();
    }
  }

 private:
  class TTimer final : public IIntervalTimer {
   public:
    explicit TTimer(TManualTimers* owner) : FOwner(owner) { owner->FTimers.push_back(this); }
    ~TTimer() override { std::erase(FOwner->FTimers, this); }
    void SetInterval(int ms) override { FInterval = ms; }
    int Interval() const override { return FInterval; }
    void SetEnabled(bool enabled) override {
      if (enabled && !FEnabled) FElapsed = 0;
      FEnabled = enabled;
    }
    bool Enabled() const override { return FEnabled; }
    void Step() {
      if (!FEnabled || ++FElapsed < FInterval) return;
      FElapsed = 0;
      if (OnTimer) OnTimer();
    }

   private:
    TManualTimers* FOwner;
    int FInterval = 0, FElapsed = 0;
    bool FEnabled = false;
  };
  std::vector<TTimer*> FTimers;
};
