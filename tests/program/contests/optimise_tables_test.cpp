// The run's shared candidate tables: one build per equal range whoever asks
// first, on any number of threads, and a failed build is tried again; the
// FAI triangle corners one search of a range hands to another.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <optional>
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

// A search of a range under the badge rule takes the corners of the 500 km
// rule's search of it, finished or still running, when that one's triangle
// stayed under 500 km; else, or when that one was dropped, it searches itself.
TEST(OptimiseTables, TheBadgeRuleTakesTheSmallRulesCornersBelowItsDistance) {
  const std::array<int, 3> corners{3, 40, 77};
  struct TCase {
    const char* name;
    double bestM;  // of the 500 km rule's search; < 0: dropped
    bool taken;
  } const cases[] = {{"below 500 km", 499999, true}, {"from 500 km on", 500000, false}, {"dropped", -1, false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TOptTables tables;
    ASSERT_FALSE(tables.ClaimFaiSearch(5, 900, 500000).has_value());
    std::optional<std::array<int, 3>> seen;
    // Waits for the running search or finds it finished, whichever comes first.
    std::thread badge([&] {
      seen = tables.ClaimFaiSearch(5, 900, 750000);
      if (!seen) tables.DropFaiSearch(5, 900, 750000);
    });
    if (c.bestM < 0)
      tables.DropFaiSearch(5, 900, 500000);
    else
      tables.KeepFaiCorners(5, 900, 500000, corners, c.bestM);
    badge.join();
    EXPECT_EQ(seen.has_value(), c.taken);
    if (c.taken) EXPECT_EQ(*seen, corners);
    // The same rule always takes a finished search; another range never.
    if (c.bestM >= 0) EXPECT_EQ(tables.ClaimFaiSearch(5, 900, 500000), corners);
    EXPECT_FALSE(tables.ClaimFaiSearch(5, 901, 500000).has_value());
  }
}
