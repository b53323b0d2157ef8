// The whole optimisation run with the result kinds side by side: each result
// (and each DMSt group's hidden result) is a job of its own, run on a small
// set of worker threads by a search of its own over the one immutable input.
// The caller's thread hands results and progress on in list order, as a
// single search's Run does, so the consumer cannot tell the two apart.
#pragma once

#include <functional>

#include "contests/optimise_search.h"

// Runs every result of every group on up to `threads` workers (0: one per
// core, at most one per job). onResult(group, index) and progress are called
// on the calling thread only, in list order: a result's kind code, its
// search's percentages, then the result. False when a stop (progress
// answering false or stopQuery true) ended the run; every worker has ended
// when it returns. An exception of a worker is thrown again here. The
// searches share their candidate tables read-only through `tables` (nullptr:
// a set of the run's own), which also sums their counters.
bool RunOptimisePool(const TOptRunInput& input, TOptList& list, const TOptimizeSearch::TProgress& progress,
                     const TOptimizeSearch::TStopQuery& stopQuery,
                     const std::function<void(int group, int index)>& onResult, int threads = 0,
                     TOptTables* tables = nullptr);
