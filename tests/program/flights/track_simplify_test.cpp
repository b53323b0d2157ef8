/*
 * Checks the track simplifiers on fixes whose lo and la serve as plane x and y, with tsec carrying
 * a tag so the kept fixes can be read back in order. The tolerance is compared with squared
 * distances. In the "equal distances" case a fix about 0.632 from its segment (0.4 squared) falls
 * under 0.5 and is dropped. Simplify combines the radial-distance pass with Douglas-Peucker, and
 * KeepOddFixes thins a track to every other fix.
 */
#include "flights/track_simplify.h"

#include <gtest/gtest.h>

namespace {

// Only lo, la and tsec are set; the simplifiers copy whole fixes, so the tag travels with each
// kept fix.
TFix At(double lo, double la, int tag = 0) {
  TFix f;
  f.lo = lo;
  f.la = la;
  f.tsec = tag;
  return f;
}

std::vector<int> Tags(const TFixArray& fixes) {
  std::vector<int> tags;
  for (const TFix& f : fixes) tags.push_back(f.tsec);
  return tags;
}

}  // namespace

TEST(TrackSimplify, SegmentDistanceUsesTheNearestPointOfTheSegment) {
  const TFix a = At(0, 0), b = At(4, 0);
  // The nearest point on a..b is (2, 0), so 3 squared. The next cases clamp to b (2 squared) and
  // to a (1 + 1). With a equal to b the distance is to that point: 9 + 16.
  EXPECT_FLOAT_EQ(SquaredSegmentDistance(At(2, 3), a, b), 9);   // inside
  EXPECT_FLOAT_EQ(SquaredSegmentDistance(At(6, 0), a, b), 4);   // beyond b
  EXPECT_FLOAT_EQ(SquaredSegmentDistance(At(-1, 1), a, b), 2);  // before a
  EXPECT_FLOAT_EQ(SquaredSegmentDistance(At(3, 4), a, a), 25);  // a and b coincide
  EXPECT_FLOAT_EQ(SquaredDistance(At(1, 1), At(4, 5)), 25);
}

TEST(TrackSimplify, DouglasPeuckerCases) {
  const struct {
    const char* name;
    std::vector<TFix> in;
    float tol;
    std::vector<int> kept;
  } cases[] = {
      {"collinear", {At(0, 0, 0), At(1, 1, 1), At(2, 2, 2)}, 0, {0, 2}},
      {"zero tolerance keeps bends",
       {At(0, 0, 0), At(1, 0, 1), At(2, 1, 2), At(3, 1, 3), At(4, 1, 4)},
       0,
       {0, 1, 2, 4}},
      {"within tolerance", {At(0, 0, 0), At(1, 0.1, 1), At(2, -0.1, 2), At(3, 0, 3)}, 0.02f, {0, 3}},
      {"peak kept in order",
       {At(0, 0, 0), At(1, 2.5, 1), At(2, 5, 2), At(3, 0, 3), At(4, 1, 4), At(5, 0, 5)},
       0.5f,
       {0, 2, 3, 4, 5}},
      {"equal distances: earlier wins", {At(0, 0, 0), At(1, 1, 1), At(3, 1, 2), At(4, 0, 3)}, 0.5f, {0, 1, 3}},
      {"single fix comes back twice", {At(1, 1, 7)}, 0, {7, 7}},
  };
  // Kept fixes come back in track order, whichever split found them.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Tags(SimplifyDouglasPeucker(c.in, c.tol)), c.kept);
  }
}

TEST(TrackSimplify, RadialPassAndCombination) {
  // Never farther than the tolerance from the first fix: first and last stay.
  const std::vector<TFix> jitter = {At(0, 0, 0), At(0.01, 0, 1), At(0, 0.01, 2), At(0.02, 0.01, 3)};
  // The farthest fix is at squared distance 0.0005 from the first, below 0.01.
  EXPECT_EQ(Tags(SimplifyRadialDistance(jitter, 0.01f)), (std::vector<int>{0, 3}));
  // Back at the start: the radial pass keeps one fix, Douglas-Peucker doubles it.
  const std::vector<TFix> loop = {At(0, 0, 0), At(0.01, 0, 1), At(0, 0, 2)};
  EXPECT_EQ(Tags(SimplifyRadialDistance(loop, 0.01f)), (std::vector<int>{0}));
  // With true the result is the radial pass's single fix doubled. With false, Douglas-Peucker
  // alone measures the middle fix against the coinciding ends (0.0001) and keeps just those ends.
  EXPECT_EQ(Tags(Simplify(loop, true, 0.01f)), (std::vector<int>{0, 0}));
  EXPECT_EQ(Tags(Simplify(loop, false, 0.01f)), (std::vector<int>{0, 2}));
  // Two fixes or fewer pass unchanged.
  EXPECT_EQ(Tags(Simplify(std::vector<TFix>{At(0, 0, 0), At(0, 0, 1)}, true, 1)), (std::vector<int>{0, 1}));
  EXPECT_TRUE(Simplify(std::vector<TFix>{}, true, 1).empty());
}

TEST(TrackSimplify, KeepOddFixes) {
  // Fixes at indexes 1, 3 and so on are kept, so a single fix gives an empty result.
  EXPECT_TRUE(KeepOddFixes(std::vector<TFix>{At(0, 0, 0)}).empty());
  EXPECT_EQ(Tags(KeepOddFixes(std::vector<TFix>{At(0, 0, 0), At(0, 0, 1), At(0, 0, 2), At(0, 0, 3)})),
            (std::vector<int>{1, 3}));
  EXPECT_EQ(Tags(KeepOddFixes(std::vector<TFix>{At(0, 0, 0), At(0, 0, 1), At(0, 0, 2)})), (std::vector<int>{1}));
}

TEST(TrackSimplify, LongTrackNeedsNoDeepRecursion) {
  // A zigzag keeps every corner; each split peels off one fix.
  std::vector<TFix> zigzag;
  // Fixes alternate between y = 0 and y = 1e-5, so every interior fix sits at a positive distance
  // and zero tolerance keeps all 10000.
  for (int i = 0; i < 10000; ++i) zigzag.push_back(At(i * 1e-5, (i % 2) * 1e-5, i));
  const TFixArray kept = SimplifyDouglasPeucker(zigzag, 0);
  EXPECT_EQ(kept.size(), zigzag.size());
  EXPECT_EQ(kept.back().tsec, 9999);
}
