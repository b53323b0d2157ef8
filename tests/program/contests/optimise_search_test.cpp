// The contest search on synthetic flights with a known optimum, its boundary
// rules and its stop behaviour.
#include <gtest/gtest.h>

#include <limits>
#include <random>

#include "optimise_test_support.h"
#include "shared_flights.h"

using namespace optimise_test;

namespace {

const TPos A{50 * Deg, 10 * Deg};

// Out 100 km on 060°, back to the start, 30 m/s, one fix a second.
TSynth OutAndReturnFlight(TPos& turn) {
  turn = Offset(A, 100000, 60);
  TSynth s(A, 36000, 1500);
  s.To(turn, 30).To(A, 30);
  return s;
}

// An equilateral triangle of about 300 km.
TSynth TriangleFlight(double& perimeterM) {
  const TPos b = Offset(A, 100000, 30), c = Offset(A, 100000, 90);
  perimeterM = SphereM(A, b) + SphereM(b, c) + SphereM(c, A);
  TSynth s(A, 36000, 1500);
  s.To(b, 30).To(c, 30).To(A, 30);
  return s;
}

std::unique_ptr<TOpt> Make(TOptKind kind) {
  switch (kind) {
    case TOptKind::OLCfree: return std::make_unique<TOptOLCfree>();
    case TOptKind::OLCtriangle: return std::make_unique<TOptOLCtriangle>();
    case TOptKind::OLCtriangleFAI: return std::make_unique<TOptOLCtriangleFAI>();
    case TOptKind::DMSTfree: return std::make_unique<TOptDMSTfree>();
    case TOptKind::DMSTtriangleFAI: return std::make_unique<TOptDMSTtriangleFAI>();
    case TOptKind::FaiGoal: return std::make_unique<TOptFaiGoal>();
    case TOptKind::FaiOutAndReturn: return std::make_unique<TOptFaiOutAndReturn>();
    case TOptKind::FaiFree: return std::make_unique<TOptFaiFree>();
    case TOptKind::FaiTriangle: return std::make_unique<TOptFaiTriangle>();
    case TOptKind::Sis: return std::make_unique<TOptSis>();
    case TOptKind::OLCplus: return std::make_unique<TOptOLCplus>();
    default: return std::make_unique<TOptOLCsix>(TContestSettings{});
  }
}

}  // namespace

TEST(OptimiseSearch, KnownOptimaWithinAPermille) {
  TPos turn;
  const TOptRunInput oar = InputOf(OutAndReturnFlight(turn));
  const double out = SphereM(A, turn);
  double perimeter = 0;
  const TOptRunInput tri = InputOf(TriangleFlight(perimeter));

  struct TCase {
    const char* name;
    const TOptRunInput* input;
    TOptKind kind;
    double expectedM;
  } const cases[] = {
      {"out-and-return", &oar, TOptKind::FaiOutAndReturn, 2 * out},
      {"goal", &oar, TOptKind::FaiGoal, out},
      {"OLC free on out-and-return", &oar, TOptKind::OLCfree, 2 * out},
      {"DMSt free: 972 m added at both ends", &oar, TOptKind::DMSTfree, 2 * out + 2 * 972},
      {"FAI badge triangle", &tri, TOptKind::FaiTriangle, perimeter},
      {"OLC FAI triangle", &tri, TOptKind::OLCtriangleFAI, perimeter},
      {"OLC triangle", &tri, TOptKind::OLCtriangle, perimeter},
      {"DMSt FAI triangle", &tri, TOptKind::DMSTtriangleFAI, perimeter},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TOptimizeSearch search(*c.input, {});
    auto r = Make(c.kind);
    search.Optimize(*r);
    ASSERT_EQ(r->State, osFound);
    EXPECT_NEAR(r->Distance, c.expectedM, c.expectedM * 0.001);
    EXPECT_LE(search.PeakTableBytes(), 1400000u);
    EXPECT_EQ(search.LargeTriangle(), TOptimizeSearch::LargeTriangleM);
  }
}

TEST(OptimiseSearch, FreeRouteStoresLegsAndTimes) {
  TPos turn;
  const TOptRunInput in = InputOf(OutAndReturnFlight(turn));
  TOptimizeSearch search(in, {});
  TOptOLCfree r;
  search.Optimize(r);
  ASSERT_EQ(r.State, osFound);
  double sum = 0;
  for (size_t p = 1; p < r.Points.size(); ++p) {
    EXPECT_LE(r.Points[p - 1].time, r.Points[p].time);
    sum += r.Points[p].legDist;
  }
  EXPECT_DOUBLE_EQ(r.Distance, sum);
  EXPECT_EQ(r.StartTime, in.Fixes.front().tsec);
  EXPECT_EQ(r.EndTime, in.Fixes.back().tsec);
  // Point 0's leg is the gap from the first to the last point.
  EXPECT_LT(r.Points[0].legDist, 2000.0f);
}

TEST(OptimiseSearch, FaiLegRuleBoundaries) {
  const TOptRunInput in;
  TOptimizeSearch s(in, {});
  struct TCase {
    float a, b, c;
    double threshold;
    bool fai;
  } const cases[] = {
      {28, 36, 36, 500000, false},                // shortest leg exactly 28 %: rejected
      {28.5f, 35.75f, 35.75f, 500000, true},
      {130000, 185000, 185000, 500000, true},     // 500 km exactly: the 25/45 % rule
      {129999, 185000, 185000, 500000, false},    // just below: 28 % rule
      {230000, 135000, 135000, 500000, false},    // a leg of 46 %
      {125000, 187500, 187500, 500000, false},    // a leg of exactly 25 %
      {195000, 277500, 277500, 750000, true},     // badge triangle: 750 km uses 25/45 %
      {194999, 277500, 277500, 750000, false},    // below 750 km the 28 % rule
      {194999, 277500, 277500, 500000, true},     // outside the badge search: 25/45 %
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << " " << c.b << " " << c.c << " @" << c.threshold);
    s.SetLargeTriangle(c.threshold);
    const double sum = static_cast<double>(c.a) + c.b + c.c;
    EXPECT_EQ(s.FaiTriangleDistance(c.a, c.b, c.c), c.fai ? sum : 0.0);
  }
}

TEST(OptimiseSearch, AltitudeWindowStrictDropAndFastPathMatchesPairs) {
  auto fixes = [](std::vector<double> alts) {
    TOptRunInput in;
    for (size_t k = 0; k < alts.size(); ++k) {
      TOptFix f;
      f.index = static_cast<int>(k);
      f.alt = alts[k];
      f.track = static_cast<double>(k) * 100;
      in.Fixes.push_back(f);
    }
    return in;
  };
  struct TCase {
    double firstAlt;
    bool enabled;
    int expectedFirst;
  } const cases[] = {{2000, true, 1}, {1999.9, true, 0}, {2000, false, 0}};
  for (const TCase& c : cases) {
    TOptRunInput in = fixes({c.firstAlt, 1000, 1000, 1000, 1000});
    in.Settings.AltDifEnable = c.enabled;
    TOptimizeSearch s(in, {});
    int first = -1, last = -1;
    s.FindAltitudeWindow(first, last);
    EXPECT_EQ(first, c.expectedFirst) << c.firstAlt;
    EXPECT_EQ(last, 4);
  }

  // Against every pair in the stated order on random altitudes.
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> alt(0, 3000);
  for (int round = 0; round < 20; ++round) {
    std::vector<double> alts(200);
    for (double& a : alts) a = alt(rng);
    TOptRunInput in = fixes(alts);
    for (size_t k = 1; k < in.Fixes.size(); ++k)
      in.Fixes[k].track = in.Fixes[k - 1].track + (rng() % 3) * 50.0;  // equal tracks happen
    const int n = static_cast<int>(alts.size());
    bool found = false;
    double best = 0;
    int bi = 0, bk = n - 1;
    for (int i = 0; i < n; ++i)
      for (int k = n - 1; k > i; --k)
        if (in.Fixes[i].alt - in.Fixes[k].alt < 1000 &&
            (!found || in.Fixes[k].track - in.Fixes[i].track > best)) {
          found = true;
          best = in.Fixes[k].track - in.Fixes[i].track;
          bi = i;
          bk = k;
        }
    TOptimizeSearch s(in, {});
    int first = -1, last = -1;
    s.FindAltitudeWindow(first, last);
    EXPECT_EQ(first, bi);
    EXPECT_EQ(last, bk);
  }
}

TEST(OptimiseSearch, OutAndReturnClosureAndHeightLoss) {
  // Start and finish 990 m or 1010 m apart (the flight is laid out on the
  // ellipsoid, the search measures on the sphere); the legs never come closer.
  for (const double gap : {990.0, 1010.0}) {
    const TPos t = Offset(A, 30000, 0), c = Offset(A, 30000, 90), b = Offset(A, gap, 90);
    TSynth s(A, 36000, 1500);
    s.To(t, 30).To(c, 30).To(b, 30);
    const TOptRunInput in = InputOf(s);
    TOptimizeSearch search(in, {});
    TOptFaiOutAndReturn r;
    search.Optimize(r);
    if (gap < 1000) {
      EXPECT_EQ(r.State, osFound);
      EXPECT_GT(r.Distance, 59000);
    } else {
      EXPECT_LT(r.Distance, 5000);
    }
  }
  // A straight 50 km glide losing exactly 1000 m keeps its whole length;
  // 1001 m costs 100 m of value per metre, so the start moves on a little.
  for (const double startAlt : {1500.0, 1501.0}) {
    TSynth s(A, 36000, startAlt);
    s.To(Offset(A, 50000, 45), 30, 500);
    const TOptRunInput in = InputOf(s);
    TOptimizeSearch search(in, {});
    TOptFaiGoal r;
    search.Optimize(r);
    ASSERT_EQ(r.State, osFound);
    const double full = SphereM(s.Samples().front().pos, s.Samples().back().pos);
    if (startAlt == 1500.0) {
      EXPECT_NEAR(r.Distance, full, 1.0);
    } else {
      EXPECT_LT(r.Distance, full - 30);
      EXPECT_GT(r.Distance, full - 200);
    }
  }
}

TEST(OptimiseSearch, TwentyUsableFixesFindNothingTwentyOneAreSearched) {
  for (const int n : {20, 21}) {
    TSynth s(A, 36000, 1500);
    s.To(Offset(A, 30.0 * (n - 1), 0), 30);
    const TOptRunInput in = InputOf(s);
    ASSERT_EQ(static_cast<int>(in.Fixes.size()), n);
    TProgressLog log;
    TOptimizeSearch search(in, log.Sink());
    auto list = CreateOptList(SphereSettings());
    int handed = 0;
    EXPECT_TRUE(search.Run(*list, [&](int, int) { ++handed; }));
    EXPECT_EQ(handed, list->ResultCount());
    const bool anyKindPosted =
        std::any_of(log.values.begin(), log.values.end(), [](int v) { return v <= -3; });
    EXPECT_EQ(anyKindPosted, n == 21) << n;
    if (n == 20) {
      for (int g = 0; g < list->Count(); ++g)
        for (int i = 0; i < list->GetItem(g)->Count(); ++i) {
          EXPECT_EQ(list->GetItem(g)->GetItem(i)->State, osNotFound);
        }
    }
  }
}

TEST(OptimiseSearch, StopEndsEverySearchWithoutAResult) {
  double perimeter = 0;
  const TOptRunInput in = InputOf(TriangleFlight(perimeter));
  const TOptKind kinds[] = {TOptKind::OLCfree,     TOptKind::OLCplus,         TOptKind::FaiTriangle,
                            TOptKind::FaiGoal,     TOptKind::FaiOutAndReturn, TOptKind::OLCtriangleFAI,
                            TOptKind::DMSTfree,    TOptKind::Sis};
  for (const TOptKind kind : kinds) {
    for (const int stopAfter : {1, 40, 400}) {
      int posts = 0;
      TOptimizeSearch search(in, [&](int) { return ++posts <= stopAfter; });
      auto r = Make(kind);
      search.Optimize(*r);
      EXPECT_TRUE(search.Stopped()) << static_cast<int>(kind) << " after " << stopAfter;
      EXPECT_NE(r->State, osFound) << static_cast<int>(kind) << " after " << stopAfter;
      EXPECT_EQ(search.LargeTriangle(), TOptimizeSearch::LargeTriangleM);
    }
  }
}

TEST(OptimiseSearch, FoundResultsStayAsTheyAre) {
  double perimeter = 0;
  const TOptRunInput in = InputOf(TriangleFlight(perimeter));
  TOptimizeSearch search(in, {});
  TOptFaiTriangle r;
  r.State = osFound;
  r.Distance = 12345;
  search.Optimize(r);
  EXPECT_EQ(r.Distance, 12345);
}

TEST(OptimiseSearch, TenCandidatesOrFewerGiveNoFreeRoute) {
  // A straight glide reduces to its two ends.
  TSynth s(A, 36000, 1500);
  s.To(Offset(A, 20000, 10), 30);
  const TOptRunInput in = InputOf(s);
  TOptimizeSearch search(in, {});
  EXPECT_LE(search.ReduceCandidates(0, search.Last(), 0, 3), 10);
  TOptOLCfree r;
  search.Optimize(r);
  EXPECT_EQ(r.State, osNotFound);
}


TEST(OptimiseSearch, ReductionStopsBelowItsLimitOrAtTheLongestMinimumLeg) {
  // A zigzag of 400 legs of 500 m: at first every turn is a candidate.
  TSynth s(A, 36000, 1500);
  TPos p = A;
  for (int i = 0; i < 400; ++i) {
    p = Offset(p, 500, i % 2 ? 20 : 100);
    s.To(p, 30);
  }
  const TOptRunInput in = InputOf(s);
  TOptimizeSearch search(in, {});
  const int last = search.Last();
  ASSERT_GT(search.ReduceCandidates(0, last, 20, 0), 300);
  for (int limit : {TOptimizeSearch::FaiTriangleMaxCandidates, 100, 30}) {
    const int count = search.ReduceBelow(0, last, limit);
    EXPECT_LT(count, limit);
    EXPECT_EQ(static_cast<int>(search.Candidates().size()), count);
  }
  // Minimum legs 20, 26, 34 ... 1402, 1869 m: the next would pass 2000 m, so
  // the list of 1869 m stays even above the limit.
  const int capped = search.ReduceCandidates(0, last, 1869, 0);
  ASSERT_GE(capped, 3);
  EXPECT_EQ(search.ReduceBelow(0, last, 3, TOptimizeSearch::MaxMinLegM), capped);
}

namespace {

// The reduction as it reads: the minimum leg grows from 20 m by a third at a
// time until fewer than `limit` candidates remain or the next minimum would
// pass the cap. The count falls as the minimum grows, so the first minimum
// that ends the growth is found by bisection over the steps.
std::vector<int> ReductionAsItReads(TOptimizeSearch& search, int first, int last, int limit, int cap) {
  std::vector<int> steps{20};
  while (steps.back() * 4 / 3 <= cap && steps.back() < 40000000) steps.push_back(steps.back() * 4 / 3);
  const auto ends = [&](size_t k) {
    return search.ReduceCandidates(first, last, steps[k], 0) < limit || steps[k] * 4 / 3 > cap;
  };
  size_t lo = 0, hi = steps.size() - 1;  // ends(hi) holds
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    if (ends(mid))
      hi = mid;
    else
      lo = mid + 1;
  }
  search.ReduceCandidates(first, last, steps[lo], 0);
  return search.Candidates();
}

void ExpectReductionAsItReads(const TOptRunInput& in, int first, int last) {
  TOptimizeSearch search(in, {});
  const struct {
    int limit, cap;
  } cases[] = {{TOptimizeSearch::FaiTriangleMaxCandidates, std::numeric_limits<int>::max()},
               {TOptimizeSearch::OutAndReturnMaxCandidates, TOptimizeSearch::MaxMinLegM},
               {TOptimizeSearch::GoalMaxCandidates, TOptimizeSearch::MaxMinLegM},
               {40, std::numeric_limits<int>::max()},
               {3, TOptimizeSearch::MaxMinLegM}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << first << ".." << last << " limit " << c.limit << " cap " << c.cap);
    const std::vector<int> want = ReductionAsItReads(search, first, last, c.limit, c.cap);
    EXPECT_EQ(search.ReduceBelow(first, last, c.limit, c.cap), static_cast<int>(want.size()));
    EXPECT_EQ(search.Candidates(), want);
  }
}

}  // namespace

// The reduction splits only as far as its limit needs: the same candidates
// as growing the minimum leg step by step, on random fixes, a zigzag, short
// ranges and the shared flights (when present).
TEST(OptimiseSearch, ReductionKeepsTheCandidatesOfTheGrowingMinimumLeg) {
  std::mt19937 rng(11);
  for (int n : {3, 4, 50, 900}) {
    const TOptRunInput in = RandomSinkingFlight(rng, n);
    ExpectReductionAsItReads(in, 0, n - 1);
    if (n > 10) ExpectReductionAsItReads(in, n / 7, n - n / 5);
  }
  TSynth zigzag(A, 36000, 1500, 5);
  TPos p = A;
  for (int i = 0; i < 300; ++i) zigzag.To(p = Offset(p, 300 + 40 * (i % 7), i % 2 ? 20 : 100), 30);
  const TOptRunInput z = InputOf(zigzag);
  ExpectReductionAsItReads(z, 0, static_cast<int>(z.Fixes.size()) - 1);
  for (const QString& path : SevenSharedFlights()) {
    SCOPED_TRACE(qPrintable(path));
    const auto in = InputOfLog(path);
    const int last = static_cast<int>(in->Fixes.size()) - 1;
    ExpectReductionAsItReads(*in, 0, last);
    ExpectReductionAsItReads(*in, last / 9, last - last / 11);
  }
}

namespace {

TOptVec VecOf(const TPos& p) {
  const double c = std::cos(p.lat);
  return {c * std::cos(p.lon), c * std::sin(p.lon), std::sin(p.lat)};
}

// Every triple, the first of the largest perimeter, as the search's distances.
std::array<int, 3> LargestPerimeterByAllTriples(const std::vector<TOptVec>& v) {
  const auto d = [&](int a, int b) {
    const double x = v[a].x * v[b].x + v[a].y * v[b].y + v[a].z * v[b].z;
    const double delta = std::acos(std::clamp(x, -1.0, 1.0));
    return delta < 1.5696677356929334e-6 ? 0.0 : delta * EarthRadiusM;
  };
  std::array<int, 3> best{-1, -1, -1};
  double bestPer = 0;
  const int n = static_cast<int>(v.size());
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j)
      for (int k = j + 1; k < n; ++k) {
        const double per = d(i, j) + d(i, k) + d(j, k);
        if (per > bestPer) bestPer = per, best = {i, j, k};
      }
  return best;
}

}  // namespace

TEST(OptimiseSearch, LargestPerimeterTriangleMatchesEveryTriple) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(0, 1);
  struct TCase {
    const char* name;
    std::vector<TPos> points;
  };
  std::vector<TCase> cases;
  // A long straight line out and a slightly shifted line back: the outline of
  // a straight flight, where nearly every point is a corner of the hull.
  {
    TCase c{"out and back", {}};
    for (int k = 0; k <= 150; ++k) c.points.push_back(Offset(A, 3000.0 * k, 80));
    for (int k = 150; k >= 0; --k) c.points.push_back(Offset(Offset(A, 3000.0 * k, 80), 40 + 5 * u(rng), 170));
    cases.push_back(std::move(c));
  }
  {
    TCase c{"circle with equal triangles", {}};  // many triples tie
    for (int k = 0; k < 90; ++k) c.points.push_back(Offset(A, 20000, 4.0 * k));
    cases.push_back(std::move(c));
  }
  {
    TCase c{"random cloud", {}};
    for (int k = 0; k < 200; ++k) c.points.push_back(Offset(A, 50000 * u(rng), 360 * u(rng)));
    cases.push_back(std::move(c));
  }
  {
    TCase c{"repeated points under the 10 m cut", {}};
    for (int k = 0; k < 40; ++k) c.points.push_back(Offset(A, 3 * (k % 2), 0));
    c.points.push_back(Offset(A, 8000, 45));
    for (int k = 0; k < 40; ++k) c.points.push_back(Offset(A, 8000 + 2 * (k % 3), 45));
    cases.push_back(std::move(c));
  }
  cases.push_back({"one spot", std::vector<TPos>(12, A)});
  cases.push_back({"two points", {A, Offset(A, 5000, 0)}});
  for (const TCase& c : cases) {
    std::vector<TOptVec> v;
    for (const TPos& p : c.points) v.push_back(VecOf(p));
    EXPECT_EQ(LargestPerimeterTriangle(v), LargestPerimeterByAllTriples(v)) << c.name;
  }
  // A stop answered by the progress ends the search without a triangle.
  std::vector<TOptVec> many;
  for (int k = 0; k < 3000; ++k) many.push_back(VecOf(Offset(A, 100000, 0.12 * k)));
  EXPECT_EQ(LargestPerimeterTriangle(many, [](int) { return false; }), (std::array<int, 3>{-1, -1, -1}));
}

namespace {

// The closure searches as plain loops over every pair, in the searches' own
// order: the nearest pair (the last of equal ones) and the longest span
// within the gap, among the pairs that keep the drop.
void NearestByEveryPair(const TOptRunInput& in, const std::vector<TOptVec>& v, int s0, int s1, int f0, int f1,
                        double maxDropM, int& start, int& finish) {
  const auto dist = [&](int a, int b) { return OptVecDistance(v[static_cast<size_t>(a)], v[static_cast<size_t>(b)]); };
  const auto keeps = [&](int a, int b) {
    return in.Fixes[static_cast<size_t>(a)].alt - in.Fixes[static_cast<size_t>(b)].alt < maxDropM;
  };
  start = s0;
  finish = f1;
  double best = keeps(s0, f1) ? dist(s0, f1) : std::numeric_limits<double>::infinity();
  for (int i = f1; i >= f0; --i)
    for (int k = s0; k <= s1; ++k)
      if (dist(k, i) <= best && keeps(k, i)) {
        best = dist(k, i);
        start = k;
        finish = i;
      }
  if (std::isinf(best)) NearestByEveryPair(in, v, s0, s1, f0, f1, TOptimizeSearch::NoDropRule, start, finish);
}

void LongestByEveryPair(const TOptRunInput& in, const std::vector<TOptVec>& v, int s0, int s1, int f0, int f1,
                        double gapM, double maxDropM, int& start, int& finish) {
  start = s0;
  finish = f1;
  int span = 0;
  for (int i = f1; i >= f0 && i - s0 >= span; --i)
    for (int k = s0; k <= std::min({i + 1, s1, i - span - 1}); ++k)
      if (OptVecDistance(v[static_cast<size_t>(k)], v[static_cast<size_t>(i)]) <= gapM &&
          in.Fixes[static_cast<size_t>(k)].alt - in.Fixes[static_cast<size_t>(i)].alt < maxDropM) {
        start = k;
        finish = i;
        span = i - k;
        break;
      }
}

}  // namespace

// The closures skip along the track and take the chord for pairs surely
// too far apart; they still answer what trying every pair answers: on
// random fixes and on loops flown back over the start, with and without the
// drop rule.
TEST(OptimiseSearch, ClosuresAnswerAsEveryPairTried) {
  std::mt19937 rng(7);
  std::vector<TOptRunInput> inputs;
  for (int n : {120, 400}) inputs.push_back(RandomSinkingFlight(rng, n));
  for (double radiusM : {800.0, 15000.0}) {
    TSynth s(A, 36000, 1500, 10);
    for (int lap = 0; lap < 3; ++lap)
      for (int k = 1; k <= 90; ++k) s.To(Offset(Offset(A, radiusM, 0), radiusM, 180 + 4.0 * k + lap), 20);
    inputs.push_back(InputOf(s));
  }
  // Circling over the start at both ends, one fix a second: many pairs
  // within 10 m, all of distance 0.
  TSynth circling(A, 36000, 1500, 1);
  circling.Circle(6, 60, 25, 2).To(Offset(A, 9000, 70), 25).To(Offset(A, 30, 0), 25).Circle(5, 60, 25, -1);
  inputs.push_back(InputOf(circling));
  for (size_t c = 0; c < inputs.size(); ++c) {
    SCOPED_TRACE(c);
    TOptRunInput& in = inputs[c];
    std::uniform_real_distribution<double> climb(-400, 400);
    for (TOptFix& f : in.Fixes) f.alt += climb(rng);
    const auto v = TOptimizeSearch::UnitVectors(in.Fixes);
    TOptimizeSearch search(in, {});
    const int last = search.Last(), third = last / 3;
    for (double drop : {TOptimizeSearch::NoDropRule, 300.0}) {
      int start = -1, finish = -1, wantStart = -2, wantFinish = -2;
      search.FindClosureNearest(0, third, 2 * third, last, start, finish, drop);
      NearestByEveryPair(in, *v, 0, third, 2 * third, last, drop, wantStart, wantFinish);
      EXPECT_EQ(start, wantStart);
      EXPECT_EQ(finish, wantFinish);
      for (double gap : {150.0, 1000.0, 5000.0}) {
        search.FindClosureLongest(0, last, 0, last, gap, start, finish, drop);
        LongestByEveryPair(in, *v, 0, last, 0, last, gap, drop, wantStart, wantFinish);
        EXPECT_EQ(start, wantStart) << gap;
        EXPECT_EQ(finish, wantFinish) << gap;
      }
    }
  }
}

// The real flights, from the first quarter back to the last, with and
// without the drop rule (when the shared data is present).
TEST(OptimiseSearch, ClosuresOfTheSharedFlightsAnswerAsEveryPairTried) {
  const QStringList files = SevenSharedFlights();
  if (files.isEmpty()) GTEST_SKIP() << "no shared data";
  for (const QString& path : files) {
    SCOPED_TRACE(qPrintable(path));
    const auto in = InputOfLog(path);
    const auto v = TOptimizeSearch::UnitVectors(in->Fixes);
    TOptimizeSearch search(*in, {});
    const int last = search.Last(), quarter = std::min(last / 4, 1500);
    for (double drop : {TOptimizeSearch::NoDropRule, 1000.0}) {
      int start = -1, finish = -1, wantStart = -2, wantFinish = -2;
      search.FindClosureNearest(0, quarter, last - quarter, last, start, finish, drop);
      NearestByEveryPair(*in, *v, 0, quarter, last - quarter, last, drop, wantStart, wantFinish);
      EXPECT_EQ(start, wantStart) << drop;
      EXPECT_EQ(finish, wantFinish) << drop;
    }
  }
}
