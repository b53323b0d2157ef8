// Every timer a window makes, moved forward together by hand: a timer
// factory for the shell's timed behaviour.
#pragma once

#include <algorithm>
#include <memory>
#include <vector>

#include "manual_timer.h"
#include "shell/desktop_alert.h"
#include "widgets/interval_timer.h"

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
  // A hand-moved timer that its factory keeps in its list while it lives.
  class TTimer final : public TManualTimer {
   public:
    explicit TTimer(TManualTimers* owner) : FOwner(owner) { owner->FTimers.push_back(this); }
    ~TTimer() override { std::erase(FOwner->FTimers, this); }

   private:
    TManualTimers* FOwner;
  };
  std::vector<TTimer*> FTimers;
};
