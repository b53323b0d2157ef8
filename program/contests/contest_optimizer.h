// The container's optimiser: runs the contest optimisation of one flight at
// a time through the flight's own result object, which it installs on first
// use.
#pragma once

#include <functional>

#include "contests/contest_results.h"
#include "flights/flight_container.h"

class TContestResults;

class TContestOptimizer final : public IFlightOptimizer {
 public:
  explicit TContestOptimizer(const TContestSettings& settings = {}, int sleepMs = 5000)
      : FSettings(settings), FSleepMs(sleepMs) {}
  ~TContestOptimizer() override { Stop(); }

  // The options of later runs; results already found stay until discarded.
  void SetSettings(const TContestSettings& settings) { FSettings = settings; }
  // Progress of the running flight (the result-kind codes, -2 when done).
  std::function<void(TFlight& flight, int value)> OnProgress;

  void Start(TFlight& flight, std::function<void()> terminated) override;
  void Stop() override;
  TFlight* RunningFlight() const override { return FRunning; }
  bool IsOptimized(const TFlight& flight) const override;

  // The flight's result object, installed when it has none of this kind.
  TContestResults& ResultsOf(TFlight& flight);

 private:
  TContestSettings FSettings;
  int FSleepMs;
  TFlight* FRunning = nullptr;
};

// "group: description" of the first found result in the user's group order,
// every result scored with the handicap index as the optimisation panel
// does (score factor 0.1 / index); "no contest result" when there is none.
QString BestContestResultText(TFlight& flight, double handicapIndex);
