// The run's shared candidate tables: one build per equal range whoever asks
// first, on any number of threads, and a failed build is tried again.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "contests/optimise_tables.h"

namespace {
TOptTable TableOf(int n) {
  TOptTable t;
  for (int i = 0; i < n; ++i) t.Cand.push_back(i);
  t.Dist.assign(static_cast<size_t>(n) * n, 1.0f);
  return t;
}
}  // namespace

TEST(OptimiseTables, EqualRangesAreBuiltOnceAcrossThreads) {
  TOptTables tables;
  std::atomic<int> builds{0};
  std::vector<std::thread> threads;
  std::vector<const TOptTable*> seen(8, nullptr);
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      // Half ask for the free route's list, half for the triangle's, of one range.
      const auto kind = t % 2 ? TOptTables::ltFaiTriangle : TOptTables::ltFreeRoute;
      seen[static_cast<size_t>(t)] = tables.Get(kind, 10, 500, [&] {
                                               builds.fetch_add(1);
                                               return TableOf(t % 2 ? 30 : 20);
                                             }).get();
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(builds.load(), 2);
  EXPECT_EQ(tables.Built(), 2);
  for (int t = 2; t < 8; ++t) EXPECT_EQ(seen[static_cast<size_t>(t)], seen[static_cast<size_t>(t % 2)]);
  EXPECT_EQ(seen[0]->Cand.size(), 20u);
  EXPECT_EQ(seen[1]->Cand.size(), 30u);
  EXPECT_EQ(tables.Bytes(), TableOf(20).Bytes() + TableOf(30).Bytes());
  // Another range is a table of its own.
  EXPECT_NE(tables.Get(TOptTables::ltFreeRoute, 10, 501, [] { return TableOf(5); }).get(), seen[0]);
}

TEST(OptimiseTables, AFailedBuildIsTriedAgain) {
  TOptTables tables;
  EXPECT_THROW(tables.Get(TOptTables::ltFreeRoute, 0, 9, []() -> TOptTable { throw std::runtime_error("no memory"); }),
               std::runtime_error);
  EXPECT_EQ(tables.Get(TOptTables::ltFreeRoute, 0, 9, [] { return TableOf(3); })->Cand.size(), 3u);
  EXPECT_EQ(tables.Built(), 1);
}
