// Stepping through the graph types of a flight window.
#include <gtest/gtest.h>

#include <vector>

#include "shell/flight_view_rules.h"

namespace {

std::vector<int> Walk(int start, uint16_t mask, int ext, bool back, int steps) {
  std::vector<int> seen;
  int t = start;
  for (int i = 0; i < steps; ++i) {
    t = back ? PrevGraphType(t, mask, ext) : NextGraphType(t, mask, ext);
    seen.push_back(t);
  }
  return seen;
}

TEST(GraphTypeSteps, ForwardCyclesThroughTheExtensionValuesSkippingUnavailableTypes) {
  EXPECT_EQ(Walk(0, 0x0FFF, 2, false, 14), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 0}));
  // Only altitude, vario and the engine noise; no extension values.
  const uint16_t mask = 1 | 4 | 256;
  EXPECT_EQ(Walk(0, mask, 0, false, 4), (std::vector<int>{2, 8, 0, 2}));
  // Nothing else available: the start stays.
  EXPECT_EQ(NextGraphType(0, 1, 0), 0);
}

TEST(GraphTypeSteps, BackwardWalksTheOtherWay) {
  EXPECT_EQ(Walk(0, 0x0FFF, 2, true, 3), (std::vector<int>{13, 12, 11}));
  EXPECT_EQ(Walk(0, 0x0FFF, 0, true, 2), (std::vector<int>{11, 10}));
  EXPECT_EQ(Walk(2, 1 | 4 | 256, 1, true, 4), (std::vector<int>{0, 12, 8, 2}));
}

TEST(GraphTypeSteps, AvailabilityOfStandardAndExtensionTypes) {
  EXPECT_TRUE(GraphTypeAvailable(3, 8, 0));
  EXPECT_FALSE(GraphTypeAvailable(3, 4, 0));
  EXPECT_TRUE(GraphTypeAvailable(13, 0, 2));
  EXPECT_FALSE(GraphTypeAvailable(14, 0, 2));
  EXPECT_FALSE(GraphTypeAvailable(-1, 0xFFFF, 5));
}

}  // namespace
