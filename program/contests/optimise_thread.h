// The optimisation thread: computes every contest result of one flight on a
// worker thread. It works on its own snapshot (fixes, declared task, contest
// options) and its own copy of the result list, and hands each finished
// result to the main thread by a queued call, so the flight's results are
// only ever written on the main thread and nothing the main thread frees is
// read here.
#pragma once

#include <QObject>

#include "core/call_queue.h"
#include <QPointer>
#include <atomic>
#include <functional>
#include <memory>

#include "contests/contest_results.h"
#include "contests/optimise_search.h"
#include "core/cthread.h"

class TFlight;

// Progress value posted when every result is done.
inline constexpr int OptimizeProgressDone = -2;

// What the thread hands back, always on the receiver's (main) thread.
class IOptimizeSink {
 public:
  virtual ~IOptimizeSink() = default;
  // A finished result of group g, index i (and the DMSt group's hidden result).
  virtual void OptimizeResult(uint64_t run, int group, int index, const TOpt& result, const TOptOLCsix* hidden) = 0;
  // A progress value: 0..100 percent, the result-kind codes, -2 at the end.
  virtual void OptimizeProgress(uint64_t run, int value) = 0;
  // Every result is done (after the -2 progress).
  virtual void OptimizeDone(uint64_t run) = 0;
};

// The snapshot of a run, taken on the main thread: fixes of the selection,
// the declared task with a private copy of the flight when the log has one,
// and the contest options.
std::shared_ptr<TOptRunInput> MakeOptRunInput(TFlight& flight, const TContestSettings& settings,
                                             bool withDeclaredTask);

class TOptimizeThread final : public TCThread {
 public:
  // receiver: a call queue on the main thread that outlives the thread's run
  // (its owner stops and waits for the thread before freeing it); sink: called
  // through queued calls on the receiver's thread.
  TOptimizeThread(std::shared_ptr<TOptRunInput> input, std::unique_ptr<TOptList> list, TCallQueue* receiver,
                  IOptimizeSink* sink, uint64_t run, int sleepMs = 5000);
  ~TOptimizeThread() override;

  // Any thread: the run ends at its next progress post.
  void RequestStop() noexcept { FStop.store(true, std::memory_order_relaxed); }
  bool StopRequested() const noexcept { return FStop.load(std::memory_order_relaxed); }

 protected:
  void Execute() override;

 private:
  bool Post(int value);
  void Queue(std::function<void(IOptimizeSink&)> call);

  std::shared_ptr<TOptRunInput> FInput;
  std::unique_ptr<TOptList> FList;
  TCallQueue* FReceiver;
  IOptimizeSink* FSink;
  uint64_t FRun;
  int FSleepMs;
  int FLastProgress = 0;
  std::atomic<bool> FStop{false};
};
