/*
 * Keeps a flight's contest results, height gain and badges on the main thread while the contest
 * search runs on a worker thread. StartOptimization hands the worker a snapshot of the flight and
 * a clone of the result list, tagged with a run number; the worker reports back through queued
 * calls to OptimizeResult, OptimizeProgress and OptimizeDone, and each of these ignores any call
 * whose run number is no longer FRun. Every start and every stop increments FRun, so output from
 * an older run cannot reach the current list. DiscardOptimisation rebuilds the list and queues a
 * single restart when a run had been asked for.
 */
#include "contests/contest_flight_results.h"

#include <QMetaObject>

#include "flights/flight.h"
#include "planning/declared_task.h"

TContestResults::TContestResults(const TContestSettings& settings)
    : FSettings(settings), FList(CreateOptList(settings)) {}

// The worker was given this object and its receiver, so it is stopped and joined before they are
// destroyed.
TContestResults::~TContestResults() { StopOptimization(); }

void TContestResults::Attach(TFlight* flight) noexcept {
  FFlight = flight;
  // Badges are rebuilt for the new flight.
  FBadges = TBadges(flight);
}

void TContestResults::SetSettings(const TContestSettings& settings) {
  FSettings = settings;
  DiscardOptimisation();
}

void TContestResults::StopOptimization() {
  if (!FThread) return;
  FThread->RequestStop();
  FThread->Join();
  FThread.reset();
  ++FRun;  // whatever the stopped run still has queued is dropped
}

void TContestResults::StartOptimization(int sleepMs) {
  // Stopping first keeps at most one worker per result object.
  StopOptimization();
  if (!FFlight) return;
  FStarted = true;
  FSleepMs = sleepMs;
  // The run input is told whether a DMSt declared result is still missing in any group.
  bool declared = false;
  for (int g = 0; g < FList->Count(); ++g)
    for (int i = 0; i < FList->GetItem(g)->Count(); ++i)
      declared = declared || (FList->GetItem(g)->GetItem(i)->Kind() == TOptKind::DMSTdeclared &&
                              FList->GetItem(g)->GetItem(i)->State != osFound);
  auto input = MakeOptRunInput(*FFlight, FSettings, declared);
  // The number is raised before the thread exists, so every report the thread sends carries the
  // current run number.
  ++FRun;
  // The worker fills its own clone; the main-thread list changes only through OptimizeResult.
  FThread = std::make_unique<TOptimizeThread>(std::move(input), FList->Clone(), &FReceiver, this, FRun, sleepMs);
  FThread->start(QThread::LowPriority);
}

void TContestResults::DiscardOptimisation() {
  StopOptimization();
  FList = CreateOptList(FSettings);
  FOptimized = false;
  // There is no restart when no run was ever asked for, and none when one is already queued, so
  // several discards during one change queue a single restart.
  if (!FStarted || FRestartQueued) return;
  // Restart once the change in progress (a parse, both markers) is complete.
  FRestartQueued = true;
  QMetaObject::invokeMethod(
      &FReceiver,
      [this] {
        FRestartQueued = false;
        // The state is checked again when the queued call runs, because a start or a finished run
        // may have come first.
        if (!FThread && !FOptimized) StartOptimization(FSleepMs);
      },
      Qt::QueuedConnection);
}

void TContestResults::OptimizeResult(uint64_t run, int group, int index, const TOpt& result,
                                     const TOptOLCsix* hidden) {
  if (run != FRun) return;
  TOptGroup* g = FList->GetItem(group);
  TOpt* target = g ? g->GetItem(index) : nullptr;
  // Reports for a group or index that does not exist, or whose kind differs from the list entry,
  // are dropped.
  if (!target || target->Kind() != result.Kind()) return;
  target->AssignData(result);
  // Only groups that own a hidden result (the DMSt group) take the hidden data.
  if (hidden && g->Hidden()) g->Hidden()->AssignData(*hidden);
}

void TContestResults::OptimizeProgress(uint64_t run, int value) {
  if (run == FRun && OnProgress) OnProgress(value);
}

void TContestResults::OptimizeDone(uint64_t run) {
  if (run != FRun) return;
  FOptimized = true;
  if (FThread) {
    FThread->Join();
    FThread.reset();
  }
  // The handler may start another run that replaces it.
  const auto done = OnFinished;
  // The handler runs from a copy, so a new run started inside it can replace OnFinished safely.
  if (done) done();
}

void TContestResults::FindMaxGain(TFlight& flight) {
  int low = -1, high = -1;
  const double gain = flight.GetMaxAltitudeGain(&low, &high);
  // A window that never climbs has no gain to claim.
  FMaxGain = gain > 0 ? gain : 0;
  FGainLow = gain > 0 ? low : -1;
  FGainHigh = gain > 0 ? high : -1;
}

void TContestResults::EvaluateBadges(TFlight& flight) {
  // A different flight is attached first, so the badges are evaluated for this flight.
  if (FFlight != &flight) Attach(&flight);
  // If the declared task is not a TDeclaredTask, the badges are evaluated without a task.
  const auto* declared = dynamic_cast<const TDeclaredTask*>(&flight.DeclaredTask());
  FBadges.Eval(FMaxGain, declared ? &declared->Task() : nullptr);
}
