// The FAI triangle search against the search as it was before its bounds,
// shared tables and nearest-fix selection: the reference below is that search,
// kept here verbatim over the public pieces (candidate reduction, the FAI leg
// rule). Both must choose the same three fixes over the shared flights (when
// present) and over synthetic triangles that reach each rule's edge.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>

#include "contests/optimise_search.h"
#include "flights/flight.h"
#include "optimise_test_support.h"
#include "contests/optimise_thread.h"
#include "shared_flights.h"

using namespace optimise_test;

namespace {

// The search's sphere distance of two unit vectors (0 below 10 m).
double RefDist(const TOptVec& a, const TOptVec& b) {
  const double delta = std::acos(std::clamp(a.x * b.x + a.y * b.y + a.z * b.z, -1.0, 1.0));
  return delta < 1.5696677356929334e-6 ? 0 : delta * EarthRadiusM;
}

struct TFound {
  std::array<int, 3> v{-1, -1, -1};  // fix-table entries, ascending; -1 when none
  bool operator==(const TFound&) const = default;
};

// The FAI triangle search as it stood: every candidate triple, then every
// triple of the nearest fixes of the three corners.
TFound ReferenceFaiTriangle(const TOptRunInput& in, int first, int last, double largeTriangleM) {
  TOptimizeSearch s(in, [](int) { return true; });
  s.SetLargeTriangle(largeTriangleM);
  const auto vecs = TOptimizeSearch::UnitVectors(in.Fixes);
  const auto& V = *vecs;
  std::vector<int> cand;
  std::vector<float> table;
  size_t n = 0;
  const auto build = [&] {
    n = cand.size();
    table.assign(n * n, 0.0f);
    for (size_t a = 0; a < n; ++a)
      for (size_t b = a + 1; b < n; ++b)
        table[a * n + b] = table[b * n + a] = static_cast<float>(RefDist(V[cand[a]], V[cand[b]]));
  };
  const auto D = [&](int a, int b) { return table[static_cast<size_t>(a) * n + static_cast<size_t>(b)]; };

  const int w = last - first + 1;
  const int K = std::min(w / 3 - 1, 172);
  const int count = s.ReduceBelow(first, last, TOptimizeSearch::FaiTriangleMaxCandidates);
  cand = s.Candidates();
  build();
  double best = 0, bound = 0;
  int v[3] = {-1, -1, -1};
  for (int i = 0; i < count; ++i)
    for (int o = i + 1; o < count; ++o) {
      const float dio = D(i, o);
      if (!(dio > bound)) continue;
      for (int j = count - 1; j > o; --j) {
        const double t = s.FaiTriangleDistance(D(o, j), D(i, j), dio);
        if (t > best) {
          best = t;
          bound = best * 0.25;
          v[0] = cand[i];
          v[1] = cand[o];
          v[2] = cand[j];
        }
      }
    }
  if (best > 0 && K >= 0) {
    std::sort(v, v + 3);
    std::vector<int> list;
    int rangeBegin[4];
    std::vector<std::pair<double, int>> byDist;
    for (int r = 0; r < 3; ++r) {
      rangeBegin[r] = static_cast<int>(list.size());
      byDist.clear();
      for (int e = first; e <= last; ++e) byDist.emplace_back(RefDist(V[v[r]], V[e]), e);
      const size_t take = std::min(byDist.size(), static_cast<size_t>(K + 1));
      std::partial_sort(byDist.begin(), byDist.begin() + static_cast<std::ptrdiff_t>(take), byDist.end());
      for (size_t q = 0; q < take; ++q) list.push_back(byDist[q].second);
    }
    rangeBegin[3] = static_cast<int>(list.size());
    cand = list;
    build();
    for (int i = rangeBegin[0]; i < rangeBegin[1]; ++i)
      for (int o = rangeBegin[1]; o < rangeBegin[2]; ++o) {
        if (!(cand[i] < cand[o])) continue;
        const float dio = D(i, o);
        for (int j = rangeBegin[2]; j < rangeBegin[3]; ++j) {
          if (!(cand[o] < cand[j])) continue;
          const double t = s.FaiTriangleDistance(D(o, j), D(i, j), dio);
          if (t > best) {
            best = t;
            v[0] = cand[i];
            v[1] = cand[o];
            v[2] = cand[j];
          }
        }
      }
  }
  TFound f;
  if (best > 0) {
    f.v = {v[0], v[1], v[2]};
    std::sort(f.v.begin(), f.v.end());
  }
  return f;
}

// The corners the search stored (points 1 to 3), as fix-table entries: the
// fix of the point's time and position.
TFound Corners(const TOptRunInput& in, const TOpt& r) {
  TFound f;
  if (r.State != osFound && r.Distance <= 0) return f;
  for (int p = 1; p <= 3; ++p) {
    const TOptPt& pt = r.Points[static_cast<size_t>(p)];
    for (size_t e = 0; e < in.Fixes.size(); ++e) {
      int32_t t = in.Fixes[e].tsec - in.TimeOrigin;
      if (t <= 0) t += 86400;
      if (t == pt.time && in.Fixes[e].lat == pt.lat && in.Fixes[e].lon == pt.lon) {
        f.v[static_cast<size_t>(p - 1)] = static_cast<int>(e);
        break;
      }
    }
  }
  return f;
}

std::unique_ptr<TOpt> TriangleResult() { return std::make_unique<TOptOLCtriangle>(); }

// The search now: twice over one set of shared tables (built, then read).
void ExpectSameAsReference(const TOptRunInput& in, int first, int last, double largeTriangleM) {
  SCOPED_TRACE(testing::Message() << "range " << first << ".." << last << ", large " << largeTriangleM);
  const TFound expected = ReferenceFaiTriangle(in, first, last, largeTriangleM);
  TOptTables tables;
  for (int pass = 0; pass < 2; ++pass) {
    TOptimizeSearch s(in, TOptimizeSearch::UnitVectors(in.Fixes), [](int) { return true; }, {}, &tables);
    s.SetLargeTriangle(largeTriangleM);
    auto r = TriangleResult();
    s.FindFaiTriangle(*r, first, last);
    const TFound found = Corners(in, *r);
    EXPECT_EQ(found.v, expected.v) << "pass " << pass;
    if (expected.v[0] < 0)
      EXPECT_EQ(r->State, osNotFound);
    else
      EXPECT_EQ(r->State, r->Distance > 1000 ? osFound : osNotFound);
  }
  EXPECT_EQ(tables.Built(), 1);
}

// The badge rule's search after the 500 km rule's over the same range and
// tables, which it may take when that found nothing of 500 km.
void ExpectBadgeAfterSmallRuleAsReference(const TOptRunInput& in, int first, int last) {
  SCOPED_TRACE(testing::Message() << "badge after 500 km, range " << first << ".." << last);
  TOptTables tables;
  for (const double large : {TOptimizeSearch::LargeTriangleM, TOptimizeSearch::BadgeLargeTriangleM}) {
    TOptimizeSearch s(in, TOptimizeSearch::UnitVectors(in.Fixes), [](int) { return true; }, {}, &tables);
    s.SetLargeTriangle(large);
    auto r = TriangleResult();
    s.FindFaiTriangle(*r, first, last);
    EXPECT_EQ(Corners(in, *r).v, ReferenceFaiTriangle(in, first, last, large).v) << "large " << large;
  }
}

// A triangle flown corner to corner, each leg in six pieces that wander up
// to 400 m to either side, with a thermal halfway; one fix every 10 s.
TOptRunInput FlownTriangle(const TPos& a, const TPos& b, const TPos& c, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> side(-400, 400);
  TSynth synth(a, 9 * 3600, 1500, 10);
  for (const TPos& to : {b, c, a}) {
    const TPos from = synth.Pos();
    const double d = SphereM(from, to);
    const double crs = planning_test::Course(from, to) / Deg;
    for (int k = 1; k <= 6; ++k) {
      const TPos on = Offset(from, d * k / 6, crs);
      synth.To(k == 6 ? to : Offset(on, std::fabs(side(rng)), side(rng) > 0 ? crs + 90 : crs - 90), 40);
      if (k == 3) synth.Circle(3, 150, 30, 2);
    }
  }
  return InputOf(synth);
}

}  // namespace

// A 640 km triangle whose short leg holds 26.5 % of the perimeter: FAI by
// the large-triangle rule from 500 km, not by the 28 % rule under the badge
// rule's 750 km, so the second must find a smaller triangle inside it.
TEST(FaiTriangleSearch, SameCornersAsTheSearchBeforeAtTheRulesEdges) {
  const TPos a{50 * Deg, 10 * Deg};
  const TPos b = Offset(a, 170000, 90);
  const TPos c = Offset(Offset(a, 85000, 90), std::sqrt(235000.0 * 235000 - 85000.0 * 85000), 0);
  const TOptRunInput wide = FlownTriangle(a, b, c, 1);
  const int last = static_cast<int>(wide.Fixes.size()) - 1;
  ExpectSameAsReference(wide, 0, last, TOptimizeSearch::LargeTriangleM);
  ExpectSameAsReference(wide, 0, last, TOptimizeSearch::BadgeLargeTriangleM);
  ExpectSameAsReference(wide, last / 5, last - last / 7, TOptimizeSearch::LargeTriangleM);

  // 400 km with a 15 % leg: the hull triangle is no FAI triangle.
  const TPos d = Offset(a, 60000, 45);
  const TPos e = Offset(Offset(a, 30000, 45), std::sqrt(170000.0 * 170000 - 30000.0 * 30000), 135);
  const TOptRunInput flat = FlownTriangle(a, d, e, 2);
  const int flatLast = static_cast<int>(flat.Fixes.size()) - 1;
  ExpectSameAsReference(flat, 0, flatLast, TOptimizeSearch::LargeTriangleM);
  ExpectSameAsReference(flat, 0, flatLast, TOptimizeSearch::BadgeLargeTriangleM);
  // The badge search takes the 500 km rule's corners of the flat triangle,
  // never those of the wide one, which the badge rule does not allow.
  ExpectBadgeAfterSmallRuleAsReference(flat, 0, flatLast);
  ExpectBadgeAfterSmallRuleAsReference(wide, 0, last);
}

// Random fixes: many triangles of nearly one length, where the first found
// must stay the one kept.
TEST(FaiTriangleSearch, SameCornersOnRandomFixes) {
  std::mt19937 rng(7);
  for (int n : {30, 200, 700}) {
    const TOptRunInput in = RandomSinkingFlight(rng, n);
    ExpectSameAsReference(in, 0, n - 1, TOptimizeSearch::LargeTriangleM);
    ExpectSameAsReference(in, 3, n - 5, TOptimizeSearch::BadgeLargeTriangleM);
  }
}

// Every fix three times over (a recorder that logs faster than its position
// changes): many triangles of exactly one length, of which the search must
// keep the same one as before, in both passes.
TEST(FaiTriangleSearch, SameCornersAmongEqualTriangles) {
  const auto thrice = [](const TOptRunInput& once) {
    TOptRunInput in = once;
    in.Fixes.clear();
    for (const TOptFix& f : once.Fixes)
      for (int k = 0; k < 3; ++k) {
        TOptFix g = f;
        g.index = static_cast<int>(in.Fixes.size());
        g.tsec = 9 * 3600 + static_cast<int32_t>(in.Fixes.size());
        in.Fixes.push_back(g);
      }
    return in;
  };
  // Circles of 300 m at the corners, one fix every 2 s: the candidates miss
  // the circles' outermost fixes, the second pass finds them, three at a time.
  const TPos a{47 * Deg, 8 * Deg};
  TSynth circling(a, 9 * 3600, 1500, 2);
  for (const TPos& to : {Offset(a, 60000, 80), Offset(a, 55000, 20), a}) {
    circling.To(to, 40);
    circling.Circle(2, 300, 40, 2);
  }
  std::mt19937 rng(9);
  for (const TOptRunInput& in : {thrice(InputOf(circling)), thrice(RandomSinkingFlight(rng, 900))}) {
    const int last = static_cast<int>(in.Fixes.size()) - 1;
    ExpectSameAsReference(in, 0, last, TOptimizeSearch::LargeTriangleM);
    ExpectSameAsReference(in, 7, last - 11, TOptimizeSearch::LargeTriangleM);
  }
}

// The ranges the result kinds search on the real flights: the altitude
// window, and the closed spans of the badge and DMSt triangles.
TEST(FaiTriangleSearch, SameCornersOnTheSharedFlights) {
  const QStringList files = SevenSharedFlights();
  if (files.isEmpty()) GTEST_SKIP() << "no shared data";
  for (const QString& path : files) {
    SCOPED_TRACE(qPrintable(path));
    const TContestSettings settings;
    const auto in = InputOfLog(path);
    TOptimizeSearch s(*in, [](int) { return true; });
    int wf = 0, wl = 0;
    s.FindAltitudeWindow(wf, wl);
    ExpectSameAsReference(*in, wf, wl, TOptimizeSearch::LargeTriangleM);
    int bs = 0, bf = s.Last();
    s.FindClosureLongest(0, s.Last(), 0, s.Last(), 1000, bs, bf);
    ExpectSameAsReference(*in, bs, bf, TOptimizeSearch::BadgeLargeTriangleM);
    int ds = 0, df = s.Last();
    s.FindClosureLongest(0, s.Last(), 0, s.Last(), settings.DmstMinDis1, ds, df);
    ExpectSameAsReference(*in, ds, df, TOptimizeSearch::LargeTriangleM);
  }
}
