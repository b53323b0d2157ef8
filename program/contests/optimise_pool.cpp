#include "contests/optimise_pool.h"

#include "core/vector_state.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// One result to compute: an entry of the list, or a DMSt group's hidden result (index -1).
struct TJob {
  TOpt* result = nullptr;
  int group = -1, index = -1;
  std::atomic<int> percent{-1};  // the last percentage its search posted, -1 before the first
  bool done = false;             // under the run's mutex
};

bool UsesHidden(TOptKind k) noexcept {
  return k == TOptKind::DMSTfree || k == TOptKind::DMSTtriangleFAI || k == TOptKind::DMSTdeclared;
}

// How long the caller's thread waits for a job between looks at progress and stop.
constexpr auto PollInterval = std::chrono::milliseconds(2);

}  // namespace

bool RunOptimisePool(const TOptRunInput& input, TOptList& list, const TOptimizeSearch::TProgress& progress,
                     const TOptimizeSearch::TStopQuery& stopQuery,
                     const std::function<void(int group, int index)>& onResult, int threads,
                     TOptTables* tables) {
  std::unique_ptr<TOptTables> ownTables;
  if (!tables) {
    ownTables = std::make_unique<TOptTables>();
    tables = ownTables.get();
  }
  if (input.Fixes.size() <= 20) {
    TOptimizeSearch search(input, TOptimizeSearch::UnitVectors(input.Fixes), progress, stopQuery, tables);
    return search.Run(list, onResult);
  }

  std::vector<std::unique_ptr<TJob>> jobs;
  std::vector<TJob*> items;  // list order
  std::vector<TJob*> hiddenOf(static_cast<size_t>(list.Count()), nullptr);
  for (int g = 0; g < list.Count(); ++g) {
    TOptGroup* group = list.GetItem(g);
    bool needsHidden = false;
    for (int i = 0; i < group->Count(); ++i)
      needsHidden = needsHidden || (UsesHidden(group->GetItem(i)->Kind()) && group->GetItem(i)->State != osFound);
    // The hidden result goes first: the group's DMSt results wait for it.
    if (group->Hidden() && needsHidden && group->Hidden()->State != osFound) {
      auto job = std::make_unique<TJob>();
      job->result = group->Hidden();
      job->group = g;
      hiddenOf[static_cast<size_t>(g)] = job.get();
      jobs.push_back(std::move(job));
    }
    for (int i = 0; i < group->Count(); ++i) {
      auto job = std::make_unique<TJob>();
      job->result = group->GetItem(i);
      job->group = g;
      job->index = i;
      items.push_back(job.get());
      jobs.push_back(std::move(job));
    }
  }

  const auto vectors = TOptimizeSearch::UnitVectors(input.Fixes);
  std::atomic<bool> stop{false};
  std::atomic<size_t> next{0};
  std::mutex mutex;
  std::condition_variable changed;
  std::exception_ptr error;

  // Workers take the jobs in list order, so the results the caller's thread
  // hands on first are the ones begun first.
  auto work = [&] {
    ClearUpperVectorState();  // inherited from the starter, who may have painted
    for (;;) {
      if (stop.load(std::memory_order_relaxed)) return;
      const size_t k = next.fetch_add(1);
      if (k >= jobs.size()) return;
      TJob& job = *jobs[k];
      bool ended = false;
      try {
        TOptimizeSearch search(
            input, vectors,
            [&job, &stop](int v) {
              if (v >= 0) job.percent.store(v, std::memory_order_relaxed);
              return !stop.load(std::memory_order_relaxed);
            },
            [&stop] { return stop.load(std::memory_order_relaxed); }, tables);
        search.LeaveHiddenToCaller();
        search.Optimize(*job.result);
        ended = search.Stopped();
      } catch (...) {
        std::lock_guard lock(mutex);
        if (!error) error = std::current_exception();
        ended = true;
      }
      if (ended) stop.store(true);
      {
        std::lock_guard lock(mutex);
        job.done = true;
      }
      changed.notify_all();
    }
  };

  unsigned count = threads > 0 ? static_cast<unsigned>(threads) : std::max(1u, std::thread::hardware_concurrency());
  count = std::min(count, static_cast<unsigned>(jobs.size()));
  std::vector<std::thread> workers;
  workers.reserve(count);
  for (unsigned c = 0; c < count; ++c) workers.emplace_back(work);
  // Whatever ends the caller's loop, a throwing callback included, the
  // workers are stopped and joined before this returns.
  struct TJoinAll {
    std::atomic<bool>& stop;
    std::vector<std::thread>& workers;
    ~TJoinAll() {
      stop.store(true);
      for (std::thread& w : workers)
        if (w.joinable()) w.join();
    }
  } joinAll{stop, workers};

  bool complete = true;
  size_t head = 0;
  bool announced = false;
  int forwarded = -1;
  while (head < items.size()) {
    if (stop.load() || (stopQuery && stopQuery())) {
      complete = false;
      break;
    }
    TJob& h = *items[head];
    if (!announced) {
      if (progress && !progress(static_cast<int>(h.result->Kind()))) {
        complete = false;
        break;
      }
      announced = true;
    }
    const int p = h.percent.load(std::memory_order_relaxed);
    if (p >= 0 && p != forwarded) {
      if (progress && !progress(p)) {
        complete = false;
        break;
      }
      forwarded = p;
    }
    {
      std::unique_lock lock(mutex);
      // A result of a DMSt group goes with the group's hidden result.
      const TJob* hidden = hiddenOf[static_cast<size_t>(h.group)];
      if (!h.done || (hidden && !hidden->done)) {
        changed.wait_for(lock, PollInterval);
        continue;
      }
    }
    if (stop.load()) {
      complete = false;
      break;
    }
    if (onResult) onResult(h.group, h.index);
    ++head;
    announced = false;
    forwarded = -1;
  }
  if (!complete) stop.store(true);
  for (std::thread& w : workers) w.join();
  if (error) std::rethrow_exception(error);
  return complete;
}
