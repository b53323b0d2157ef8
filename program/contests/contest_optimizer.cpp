/*
 * Runs the contest optimisation for one flight at a time on behalf of the flight container.
 * ResultsOf finds the flight's TContestResults, or installs a new one. Start connects that
 * object's progress and finish hooks to this optimiser and records the flight in FRunning. Stop
 * clears FRunning before it stops the run, so a finish that is already queued is not reported.
 * BestContestResultText reads the flight's result list to build a summary.
 */
#include "contests/contest_optimizer.h"

#include "contests/contest_flight_results.h"
#include "flights/flight.h"

#include <QCoreApplication>

TContestResults& TContestOptimizer::ResultsOf(TFlight& flight) {
  // An existing results object is reused, so results it has already found are kept.
  if (auto* r = dynamic_cast<TContestResults*>(&flight.Results())) return *r;
  auto owned = std::make_unique<TContestResults>(FSettings);
  TContestResults& r = *owned;
  // The flight takes ownership; the reference r stays valid because the flight now owns the
  // object.
  flight.SetResults(std::move(owned));
  r.Attach(&flight);
  return r;
}

void TContestOptimizer::Start(TFlight& flight, std::function<void()> terminated) {
  Stop();
  TContestResults& r = ResultsOf(flight);
  TFlight* f = &flight;
  r.OnProgress = [this, f](int value) {
    if (OnProgress) OnProgress(*f, value);
  };
  // Finishing arrives by a queued call on the main thread; the run is over
  // before the container hears of it, so it may start the next one at once.
  r.OnFinished = [this, f, terminated = std::move(terminated)] {
    // A finish from a flight that is no longer the running one, after a stop or a newer Start, is
    // ignored.
    if (FRunning != f) return;
    FRunning = nullptr;
    if (terminated) terminated();
  };
  FRunning = f;
  r.StartOptimization(FSleepMs);
}

void TContestOptimizer::Stop() {
  TFlight* f = FRunning;
  if (!f) return;
  FRunning = nullptr;  // a finish still queued is not reported after a stop
  if (auto* r = dynamic_cast<TContestResults*>(&f->Results())) {
    r->StopOptimization();
    // The hooks are cleared so that their captured this and terminated callback can no longer
    // fire.
    r->OnFinished = nullptr;
    r->OnProgress = nullptr;
  }
}

bool TContestOptimizer::IsOptimized(const TFlight& flight) const {
  auto* r = dynamic_cast<const TContestResults*>(&flight.Results());
  return r && r->Optimized();
}

QString BestContestResultText(TFlight& flight, double handicapIndex) {
  auto* r = dynamic_cast<TContestResults*>(&flight.Results());
  // The factor is 0.1 divided by the handicap index; for example, index 100 gives 0.001 and index
  // 125 gives 0.0008. An index of zero or below falls back to 0.001.
  const double factor = handicapIndex > 0 ? 0.1 / handicapIndex : 0.001;
  QString text;
  for (int g = 0; r && g < r->List().Count(); ++g) {
    const TOptGroup* group = r->List().GetItem(g);
    for (int i = 0; i < group->Count(); ++i) {
      TOpt* opt = group->GetItem(i);
      // Every result gets the factor, including those after the first found one, so all scores
      // match.
      opt->ScoreFactor = factor;
      if (text.isEmpty() && opt->State == osFound)
        text = group->Name() + u": " + opt->GetDescription(r->Settings()).section(u'\r', 0, 0);
    }
  }
  return text.isEmpty() ? QCoreApplication::translate("TContestOptimizer", "no contest result") : text;
}
