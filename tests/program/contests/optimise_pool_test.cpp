// The run with the result kinds side by side: the same results as one search
// after the other, handed on in list order with each kind's progress between
// its code and its result, and a stop that ends every worker.
#include <gtest/gtest.h>

#include <random>

#include "contests/optimise_pool.h"
#include "optimise_test_support.h"

using namespace optimise_test;

namespace {

const TPos A{50 * Deg, 10 * Deg};

TOptRunInput Triangle(double legM) {
  const TPos b = Offset(A, legM, 30), c = Offset(A, legM, 90);
  TSynth s(A, 36000, 300);
  s.Ground(60).To(Offset(A, 500, 0), 30, 1000).To(b, 30, 1200).To(c, 30, 1200).To(A, 30, 400).Ground(60);
  return InputOf(s);
}

TOptRunInput RandomSinking(int n) {
  std::mt19937 rng(3);
  return RandomSinkingFlight(rng, n);
}

void ExpectSame(const TOpt& a, const TOpt& b, const char* what) {
  SCOPED_TRACE(what);
  EXPECT_EQ(a.State, b.State);
  EXPECT_EQ(a.Distance, b.Distance);
  EXPECT_EQ(a.StartTime, b.StartTime);
  EXPECT_EQ(a.EndTime, b.EndTime);
  ASSERT_EQ(a.Points.size(), b.Points.size());
  for (size_t p = 0; p < a.Points.size(); ++p) {
    EXPECT_EQ(a.Points[p].time, b.Points[p].time);
    EXPECT_EQ(a.Points[p].lat, b.Points[p].lat);
    EXPECT_EQ(a.Points[p].lon, b.Points[p].lon);
    EXPECT_EQ(a.Points[p].alt, b.Points[p].alt);
    EXPECT_EQ(a.Points[p].legDist, b.Points[p].legDist);
  }
}

}  // namespace

TEST(OptimisePool, SameResultsInListOrderAsOneSearch) {
  const TOptRunInput flights[] = {Triangle(30000), RandomSinking(60)};
  for (const TOptRunInput& in : flights) {
    auto expected = CreateOptList(in.Settings);
    ASSERT_TRUE(TOptimizeSearch(in, {}).Run(*expected, {}));
    for (const int threads : {1, 3, 8}) {
      SCOPED_TRACE(threads);
      auto list = CreateOptList(in.Settings);
      std::vector<int> events;  // progress values; results as 1000 + position in the list
      std::vector<std::pair<int, int>> handed;
      const bool complete = RunOptimisePool(
          in, *list,
          [&](int v) {
            events.push_back(v);
            return true;
          },
          {},
          [&](int g, int i) {
            handed.emplace_back(g, i);
            events.push_back(1000 + static_cast<int>(handed.size()) - 1);
          },
          threads);
      ASSERT_TRUE(complete);

      // Every result in list order, each after its kind code and its percentages.
      std::vector<std::pair<int, int>> order;
      for (int g = 0; g < list->Count(); ++g)
        for (int i = 0; i < list->GetItem(g)->Count(); ++i) order.emplace_back(g, i);
      EXPECT_EQ(handed, order);
      size_t pos = 0;
      for (size_t k = 0; k < order.size(); ++k) {
        const TOpt* r = list->GetItem(order[k].first)->GetItem(order[k].second);
        ASSERT_LT(pos, events.size());
        EXPECT_EQ(events[pos++], static_cast<int>(r->Kind()));
        while (pos < events.size() && events[pos] >= 0 && events[pos] <= 100) ++pos;
        ASSERT_LT(pos, events.size());
        EXPECT_EQ(events[pos++], 1000 + static_cast<int>(k));
      }
      EXPECT_EQ(pos, events.size());

      for (int g = 0; g < list->Count(); ++g) {
        for (int i = 0; i < list->GetItem(g)->Count(); ++i)
          ExpectSame(*list->GetItem(g)->GetItem(i), *expected->GetItem(g)->GetItem(i), "result");
        if (list->GetItem(g)->Hidden()) ExpectSame(*list->GetItem(g)->Hidden(), *expected->GetItem(g)->Hidden(), "hidden");
      }
    }
  }
}

TEST(OptimisePool, StopEndsEveryWorkerAndHandsOnNothingMore) {
  const TOptRunInput in = Triangle(30000);
  struct TCase {
    const char* name;
    bool byQuery;  // else the progress callback answers the stop
    int results;   // results handed on before the stop
  } const cases[] = {{"stop query at once", true, 0},
                     {"stop query after a result", true, 1},
                     {"progress answers stop at once", false, 0},
                     {"progress answers stop after two results", false, 2}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto list = CreateOptList(in.Settings);
    int handed = 0;
    const bool complete = RunOptimisePool(
        in, *list, [&](int) { return c.byQuery || handed < c.results; },
        [&] { return c.byQuery && handed >= c.results; }, [&](int, int) { ++handed; }, 4);
    // Returning at all means every worker has ended.
    EXPECT_FALSE(complete);
    EXPECT_EQ(handed, c.results);
  }
}
