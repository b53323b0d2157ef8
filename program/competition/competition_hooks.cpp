#include "competition/competition_hooks.h"

#include "planning/wp_file_hooks.h"

namespace {

std::function<TDateTime()>& Clock() {
  static std::function<TDateTime()> clock;
  return clock;
}

std::function<TWpContainer*()>& WpSource() {
  static std::function<TWpContainer*()> source;
  return source;
}

IContestScoring* InstalledScoring = nullptr;

}  // namespace

TDateTime ContestNow() { return Clock() ? Clock()() : NowSerial(); }

void SetContestClock(std::function<TDateTime()> now) { Clock() = std::move(now); }

TWpContainer* ActiveWpContainer() { return WpSource() ? WpSource()() : MainWpContainer(); }

void SetActiveWpContainerSource(std::function<TWpContainer*()> source) { WpSource() = std::move(source); }

IContestScoring& ContestScoring() noexcept {
  static IContestScoring nothing;
  return InstalledScoring ? *InstalledScoring : nothing;
}

IContestScoring* SetContestScoring(IContestScoring* scoring) noexcept {
  IContestScoring* previous = InstalledScoring;
  InstalledScoring = scoring;
  return previous;
}
