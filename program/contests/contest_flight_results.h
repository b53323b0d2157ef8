// What a flight computes on top of its fixes: the contest results (filled by
// the optimisation thread), the gain of height and the badges. Plugs into
// TFlight::SetResults. Lives on the main thread; the thread's results arrive
// by queued calls and are copied into the flight's own result objects.
//
// Hooks for the flight container (still to come): OnProgress receives the
// progress values the main window shows (UM_OPTIMIZEPROGRESS), OnFinished is
// called once a run has completed (to chain the next flight).
#pragma once

#include <QObject>
#include <functional>
#include <memory>

#include "contests/badge_eval.h"
#include "contests/contest_results.h"
#include "contests/optimise_thread.h"
#include "flights/flight_hooks.h"

class TFlight;

class TContestResults final : public IFlightResults, public IOptimizeSink {
 public:
  // Not bound to a flight until Attach; the settings are the run parameters.
  explicit TContestResults(const TContestSettings& settings = {});
  ~TContestResults() override;

  // The flight these results belong to (the owner of this object).
  void Attach(TFlight* flight) noexcept;
  const TContestSettings& Settings() const noexcept { return FSettings; }
  // New options: the results are discarded (and the run restarted when one ran).
  void SetSettings(const TContestSettings& settings);

  TOptList& List() noexcept { return *FList; }
  const TOptList& List() const noexcept { return *FList; }
  bool Optimized() const noexcept { return FOptimized; }
  bool Running() const noexcept { return FThread != nullptr; }

  // Stops a running thread, then starts one on a snapshot of the flight
  // (sleepMs before the search starts).
  void StartOptimization(int sleepMs = 5000);
  // Asks the thread to stop, waits for it and frees it; its pending results are dropped.
  void StopOptimization();

  std::function<void(int value)> OnProgress;
  std::function<void()> OnFinished;

  // --- IFlightResults
  // Markers changed or the flight is read again: stop, new list, and a new
  // run (queued, after the change is complete) when one was started before.
  void DiscardOptimisation() override;
  void EvaluateBadges(TFlight& flight) override;
  void FindMaxGain(TFlight& flight) override;

  double MaxGainM() const noexcept { return FMaxGain; }
  int MaxGainLow() const noexcept { return FGainLow; }    // fix index, -1 none
  int MaxGainHigh() const noexcept { return FGainHigh; }  // fix index, -1 none
  TBadges& Badges() noexcept { return FBadges; }

  // --- IOptimizeSink (main thread)
  void OptimizeResult(uint64_t run, int group, int index, const TOpt& result, const TOptOLCsix* hidden) override;
  void OptimizeProgress(uint64_t run, int value) override;
  void OptimizeDone(uint64_t run) override;

 private:
  TContestSettings FSettings;
  std::unique_ptr<TOptList> FList;
  TFlight* FFlight = nullptr;
  TCallQueue FReceiver;
  std::unique_ptr<TOptimizeThread> FThread;
  uint64_t FRun = 0;
  bool FOptimized = false;
  bool FStarted = false;  // a run was asked for: a discard restarts it
  bool FRestartQueued = false;
  int FSleepMs = 5000;
  double FMaxGain = 0;
  int FGainLow = -1, FGainHigh = -1;
  TBadges FBadges{nullptr};
};
