#include "contests/optimise_search.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <functional>
#include <cmath>
#include <limits>
#include <numbers>
#include <queue>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

constexpr double R = EarthRadiusM;
// Slack of the path-length skips: the 10 m cut of the sphere distance and rounding.
constexpr double SkipMarginM = 12.0;

using TVec = TOptVec;

TVec UnitVec(double lat, double lon) noexcept {
  const double c = std::cos(lat);
  return {c * std::cos(lon), c * std::sin(lon), std::sin(lat)};
}

double Dot(const TVec& a, const TVec& b) noexcept { return OptDot(a, b); }
double DotDist(double dot) noexcept { return OptDotDistance(dot); }
double VecDist(const TVec& a, const TVec& b) noexcept { return OptVecDistance(a, b); }

// Below this dot product two unit vectors lie surely farther apart than m
// (metres) as DotDist measures (which is 0 below 10 m): the angle carries a
// margin of 1e-9 of itself, the cosine 1e-15 of the dot product's scale,
// both far beyond the roundings of the cosine, the arc cosine and the
// products.
double FarDot(double m) noexcept {
  const double theta = std::max(m / R, OptSameSphereRad) * (1 + 1e-9);
  if (!(theta < std::numbers::pi)) return -2;  // every pair may be as near
  return std::cos(theta) - 1e-15;
}

// m: no more than DotDist of a dot product below FarDot(0): the chord,
// shorter than the arc, less a margin for its roundings.
double ChordBelow(double dot) noexcept { return R * std::sqrt(std::max(0.0, 2 * (1 - dot))) * (1 - 1e-12); }

int64_t ThreadCpuNs() noexcept {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Exact great-circle distance (haversine, no cut) for path lengths.
double Haversine(double la1, double lo1, double la2, double lo2) noexcept {
  const double s1 = std::sin((la2 - la1) / 2), s2 = std::sin((lo2 - lo1) / 2);
  const double a = s1 * s1 + std::cos(la1) * std::cos(la2) * s2 * s2;
  return 2 * R * std::asin(std::min(1.0, std::sqrt(a)));
}

}  // namespace

TOptFixes BuildOptFixes(std::span<const TFix> fixes, int first, int last) {
  TOptFixes out;
  const int n = static_cast<int>(fixes.size());
  first = std::max(first, 0);
  last = std::min(last, n - 1);
  if (first > last) return out;
  out.reserve(static_cast<size_t>(last - first + 1));
  for (int i = first; i <= last; ++i) {
    const TFix& f = fixes[static_cast<size_t>(i)];
    if (!f.status.Contains(fsOk)) continue;
    TOptFix o;
    o.index = i;
    o.tsec = f.tsec;
    o.lon = f.lo;
    o.lat = f.la;
    o.alt = f.aa;
    if (!out.empty()) {
      o.track = out.back().track;
      if (!f.status.Contains(fsCircling) && i > 0) o.track += fixes[static_cast<size_t>(i - 1)].d;
    }
    out.push_back(o);
  }
  return out;
}

// --- The search object ------------------------------------------------------------

TOptimizeSearch::TOptimizeSearch(const TOptRunInput& input, TProgress progress, TStopQuery stopQuery)
    : TOptimizeSearch(input, UnitVectors(input.Fixes), std::move(progress), std::move(stopQuery)) {}

TOptimizeSearch::TOptimizeSearch(const TOptRunInput& input, std::shared_ptr<const std::vector<TOptVec>> vectors,
                                 TProgress progress, TStopQuery stopQuery, TOptTables* tables)
    : FIn(input),
      FProgress(std::move(progress)),
      FStopQuery(std::move(stopQuery)),
      FOwnTables(tables ? nullptr : std::make_unique<TOptTables>()),
      FTables(tables ? tables : FOwnTables.get()),
      FVecs(std::move(vectors)),
      FVec(*FVecs) {}

std::shared_ptr<const std::vector<TOptVec>> TOptimizeSearch::UnitVectors(const TOptFixes& fixes) {
  auto v = std::make_shared<std::vector<TOptVec>>();
  v->reserve(fixes.size());
  for (const TOptFix& f : fixes) v->push_back(UnitVec(f.lat, f.lon));
  return v;
}

bool TOptimizeSearch::PostProgress(int value) {
  if (FStopped) return false;
  if (FProgress && !FProgress(value)) FStopped = true;
  return !FStopped;
}

int32_t TOptimizeSearch::TimeOf(int entry) const noexcept {
  int32_t t = FIn.Fixes[static_cast<size_t>(entry)].tsec - FIn.TimeOrigin;
  if (t <= 0) t += 86400;
  return t;
}

double TOptimizeSearch::Dist(int a, int b) const noexcept {
  const auto& v = FVec;
  return VecDist(v[static_cast<size_t>(a)], v[static_cast<size_t>(b)]);
}

void TOptimizeSearch::StorePoint(TOptPt& p, int entry) const noexcept {
  const TOptFix& f = FIn.Fixes[static_cast<size_t>(entry)];
  p.time = TimeOf(entry);
  p.alt = f.alt;
  p.lon = f.lon;
  p.lat = f.lat;
}

// --- Altitude window -----------------------------------------------------------------

void TOptimizeSearch::FindAltitudeWindow(int& first, int& last) {
  const auto& F = FIn.Fixes;
  const int n = static_cast<int>(F.size());
  if (FWinFirst >= 0) {
    first = FWinFirst;
    last = FWinLast;
    return;
  }
  first = 0;
  last = n - 1;
  if (!FIn.Settings.AltDifEnable || n < 2) {
    FWinFirst = first;
    FWinLast = last;
    return;
  }
  const double maxDrop = FIn.Settings.OptAltDif;
  bool monotone = true;
  for (int i = 1; i < n && monotone; ++i) monotone = F[i].track >= F[i - 1].track;
  // Suffix maxima of the altitude: the latest finish that keeps the drop
  // below the limit is found by bisection when the track never decreases
  // (the latest such finish then has the longest track).
  std::vector<double> sufMax(static_cast<size_t>(n));
  sufMax[n - 1] = F[n - 1].alt;
  for (int k = n - 2; k >= 0; --k) sufMax[k] = std::max(F[k].alt, sufMax[k + 1]);
  bool found = false;
  double best = 0;
  int bi = 0, bk = n - 1;
  for (int i = 0; i < n; ++i) {
    if (!PostProgress(static_cast<int>(static_cast<int64_t>(i) * 100 / n))) return;
    const double ai = F[i].alt;
    if (monotone) {
      if (i + 1 >= n || !(ai - sufMax[i + 1] < maxDrop)) continue;
      int lo = i + 1, hi = n - 1;  // pred holds at lo
      while (lo < hi) {
        const int mid = lo + (hi - lo + 1) / 2;
        if (ai - sufMax[mid] < maxDrop)
          lo = mid;
        else
          hi = mid - 1;
      }
      const double v = F[lo].track - F[i].track;
      if (!found || v > best) {
        found = true;
        best = v;
        bi = i;
        bk = lo;
      }
    } else {
      for (int k = n - 1; k > i; --k) {
        if (!(ai - F[k].alt < maxDrop)) continue;
        const double v = F[k].track - F[i].track;
        if (!found || v > best) {
          found = true;
          best = v;
          bi = i;
          bk = k;
        }
      }
    }
  }
  if (found) {
    first = bi;
    last = bk;
  }
  FWinFirst = first;
  FWinLast = last;
}

// --- Candidate reduction ---------------------------------------------------------------

namespace {

// The entry of a+1..b-1 farthest from the chord a-b in the plane of
// longitude and latitude (rad), the first of equal ones; its deviation (m)
// into bestDev, which starts at 0; -1 when none lies off the chord.
int FarthestScalar(const double* lon, const double* lat, int from, int to, int a, int b, double scale, double chord,
                   double& bestDev, int g) noexcept {
  const double lonF = lon[a], latF = lat[a], lonL = lon[b], latL = lat[b];
  for (int i = from; i < to; ++i) {
    const double cross = (lonL - lon[i]) * (latF - lat[i]) - (latL - lat[i]) * (lonF - lon[i]);
    const double dev = std::fabs(cross) * scale / chord;
    if (dev > bestDev) {
      bestDev = dev;
      g = i;
    }
  }
  return g;
}

#if defined(__x86_64__) || defined(__i386__)
// Four entries at a time, each lane keeping the first of its largest; the
// lanes' largest, the first of them by entry, is the scan's.
__attribute__((target("avx2"))) int FarthestAvx2(const double* lon, const double* lat, int a, int b, double scale,
                                                 double chord, double& bestDev) noexcept {
  const __m256d lonF = _mm256_set1_pd(lon[a]), latF = _mm256_set1_pd(lat[a]), lonL = _mm256_set1_pd(lon[b]),
                latL = _mm256_set1_pd(lat[b]), sc = _mm256_set1_pd(scale), ch = _mm256_set1_pd(chord),
                sign = _mm256_set1_pd(-0.0), four = _mm256_set1_pd(4.0);
  __m256d best = _mm256_setzero_pd(), where = _mm256_set1_pd(-1.0);
  __m256d at = _mm256_setr_pd(a + 1, a + 2, a + 3, a + 4);
  int i = a + 1;
  for (; i + 4 <= b; i += 4) {
    const __m256d lo = _mm256_loadu_pd(lon + i), la = _mm256_loadu_pd(lat + i);
    const __m256d cross = _mm256_sub_pd(_mm256_mul_pd(_mm256_sub_pd(lonL, lo), _mm256_sub_pd(latF, la)),
                                        _mm256_mul_pd(_mm256_sub_pd(latL, la), _mm256_sub_pd(lonF, lo)));
    const __m256d dev = _mm256_div_pd(_mm256_mul_pd(_mm256_andnot_pd(sign, cross), sc), ch);
    const __m256d more = _mm256_cmp_pd(dev, best, _CMP_GT_OQ);
    best = _mm256_blendv_pd(best, dev, more);
    where = _mm256_blendv_pd(where, at, more);
    at = _mm256_add_pd(at, four);
  }
  alignas(32) double laneBest[4], laneWhere[4];
  _mm256_store_pd(laneBest, best);
  _mm256_store_pd(laneWhere, where);
  int g = -1;
  for (int q = 0; q < 4; ++q) {
    if (!(laneBest[q] > 0)) continue;
    const int w = static_cast<int>(laneWhere[q]);
    if (laneBest[q] > bestDev || (laneBest[q] == bestDev && w < g)) {
      bestDev = laneBest[q];
      g = w;
    }
  }
  return FarthestScalar(lon, lat, i, b, a, b, scale, chord, bestDev, g);
}
#endif

int FarthestFromChord(const double* lon, const double* lat, int a, int b, double scale, double chord,
                      double& bestDev) noexcept {
#if defined(__x86_64__) || defined(__i386__)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2) return FarthestAvx2(lon, lat, a, b, scale, chord, bestDev);
#endif
  return FarthestScalar(lon, lat, a + 1, b, a, b, scale, chord, bestDev, -1);
}

}  // namespace

void TOptimizeSearch::EnsureLonLat() const {
  const auto& F = FIn.Fixes;
  if (FLon.size() == F.size()) return;
  FLonLatScale = R * R * std::cos(F[0].lat);
  FLon.resize(F.size());
  FLat.resize(F.size());
  for (size_t i = 0; i < F.size(); ++i) {
    FLon[i] = F[i].lon;
    FLat[i] = F[i].lat;
  }
}

bool TOptimizeSearch::SplitPart(const TPart& part, double minLength, double tolerance, TSplit& split) const {
  const int a = part.a, b = part.b;
  if (a >= b || b - a < 2) return false;
  const double chord = Dist(a, b);
  double bestDev = 0;
  int g = -1;
  if (chord > 0) {
    g = FarthestFromChord(FLon.data(), FLat.data(), a, b, FLonLatScale, chord, bestDev);
  } else {
    for (int i = a + 1; i < b; ++i) {
      const double dev = Dist(a, i);
      if (dev > bestDev) {
        bestDev = dev;
        g = i;
      }
    }
  }
  if (g < 0) return false;
  if (bestDev < tolerance) return false;
  double len = std::numeric_limits<double>::infinity();
  if (minLength > 0) {
    // The farther end by the smaller dot product: one arc cosine.
    const TVec& vg = FVec[static_cast<size_t>(g)];
    len = VecDist(vg, Dot(vg, FVec[static_cast<size_t>(a)]) < Dot(vg, FVec[static_cast<size_t>(b)])
                          ? FVec[static_cast<size_t>(a)]
                          : FVec[static_cast<size_t>(b)]);
    if (!(len >= minLength)) return false;
  }
  split = {g, std::min(part.dev, bestDev), std::min(part.len, len)};
  return true;
}

void TOptimizeSearch::SplitRange(int first, int last, double minLength, double tolerance,
                                 std::vector<TSplit>& splits) const {
  splits.clear();
  if (last - first < 2) return;
  EnsureLonLat();
  constexpr double Any = std::numeric_limits<double>::infinity();
  std::vector<TPart> stack;
  stack.reserve(64);
  splits.reserve(static_cast<size_t>(last - first));
  stack.push_back({first, last, Any, Any});
  while (!stack.empty()) {
    const TPart part = stack.back();
    stack.pop_back();
    TSplit split;
    if (!SplitPart(part, minLength, tolerance, split)) continue;
    splits.push_back(split);
    stack.push_back({split.entry, part.b, split.dev, split.len});
    stack.push_back({part.a, split.entry, split.dev, split.len});
  }
}

int TOptimizeSearch::CandidatesOfSplits(int first, int last, const std::vector<TSplit>& splits, double minLength,
                                        double tolerance) {
  std::vector<char> keep(static_cast<size_t>(last - first + 1), 0);
  for (const TSplit& sp : splits)
    if (sp.dev >= tolerance && sp.len >= minLength) keep[static_cast<size_t>(sp.entry - first)] = 1;
  FCand.clear();
  FCand.push_back(first);
  for (int i = first + 1; i < last; ++i)
    if (keep[static_cast<size_t>(i - first)]) FCand.push_back(i);
  FCand.push_back(last);
  return static_cast<int>(FCand.size());
}

int TOptimizeSearch::ReduceCandidates(int first, int last, double minLength, double tolerance) {
  FCand.clear();
  if (first > last || FIn.Fixes.empty()) return 0;
  if (first == last) {
    FCand.push_back(first);
    return 1;
  }
  std::vector<TSplit> splits;
  SplitRange(first, last, minLength, tolerance, splits);
  return CandidatesOfSplits(first, last, splits, minLength, tolerance);
}

namespace {

// The rank-th largest of the values (which it reorders): fewer than `rank`
// values reach anything above it. +inf for a rank below 1 (nothing leaves
// fewer than none), -inf when there are fewer values than that.
double RankedValue(std::vector<double>& values, int rank) {
  if (rank < 1) return std::numeric_limits<double>::infinity();
  if (static_cast<size_t>(rank) > values.size()) return -std::numeric_limits<double>::infinity();
  const auto nth = values.begin() + (rank - 1);
  std::nth_element(values.begin(), nth, values.end(), std::greater<double>());
  return *nth;
}

// RankedValue of values left as they are. Every eighth value gives a floor
// that half as many again as `rank` values should reach; when at least
// `rank` do, the rank-th largest is among them (it reaches the floor), else
// every value is sought.
double RankedValueOf(const std::vector<double>& values, int rank) {
  constexpr size_t Step = 8;
  const size_t sampleRank = static_cast<size_t>(rank) * 3 / 2 / Step + 4;
  std::vector<double> pick;
  if (rank >= 1 && values.size() / Step >= 2 * sampleRank) {
    for (size_t q = 0; q < values.size(); q += Step) pick.push_back(values[q]);
    const double floor = RankedValue(pick, static_cast<int>(sampleRank));
    pick.clear();
    for (const double v : values)
      if (v >= floor) pick.push_back(v);
    if (pick.size() >= static_cast<size_t>(rank)) return RankedValue(pick, rank);
  }
  pick = values;
  return RankedValue(pick, rank);
}

}  // namespace

// A split that a larger minimum leg or tolerance keeps was kept by every
// smaller one, and so were the splits above it: one split of the range at
// the smallest value answers every later value. A split's length is the least
// of its own and those above it, so no split inside a part is longer than the
// part's: parts are split longest first, and only until the rank-th longest
// length is known (that many splits reach every part left) and then until no
// part left can hold a split of the minimum leg it gives. The splits left
// alone would all have been dropped.
int TOptimizeSearch::ReduceBelow(int first, int last, int limit, int maxMinLegM) {
  constexpr int FirstMinLegM = 20;
  if (last - first < 2) return ReduceCandidates(first, last, FirstMinLegM, 0);
  EnsureLonLat();
  constexpr double Any = std::numeric_limits<double>::infinity();
  const auto shorter = [](const TPart& x, const TPart& y) { return x.len < y.len; };
  std::priority_queue<TPart, std::vector<TPart>, decltype(shorter)> parts(shorter);
  // The `rank` longest lengths found, the shortest of them on top.
  const int rank = limit - 2;
  std::priority_queue<double, std::vector<double>, std::greater<double>> longest;
  std::vector<TSplit> splits;
  const auto splitNext = [&] {
    const TPart part = parts.top();
    parts.pop();
    TSplit split;
    if (!SplitPart(part, FirstMinLegM, 0, split)) return;
    splits.push_back(split);
    if (rank >= 1 && static_cast<int>(longest.size()) < rank) {
      longest.push(split.len);
    } else if (rank >= 1 && split.len > longest.top()) {
      longest.pop();
      longest.push(split.len);
    }
    parts.push({split.entry, part.b, split.dev, split.len});
    parts.push({part.a, split.entry, split.dev, split.len});
  };
  parts.push({first, last, Any, Any});
  const auto ranked = [&] {
    return rank >= 1 && static_cast<int>(longest.size()) == rank && longest.top() >= parts.top().len;
  };
  while (!parts.empty() && !ranked()) splitNext();
  // As the rank-th largest of every split's length: +inf for a rank below 1,
  // -inf when there are fewer splits.
  const double ranks = rank < 1 ? Any : static_cast<int>(longest.size()) < rank ? -Any : longest.top();
  int minLength = FirstMinLegM;
  for (;; minLength = minLength * 4 / 3)
    if (static_cast<double>(minLength) > ranks || minLength * 4 / 3 > maxMinLegM) break;
  while (!parts.empty() && parts.top().len >= minLength) splitNext();
  return CandidatesOfSplits(first, last, splits, minLength, 0);
}

int TOptimizeSearch::ReduceFreeRoute(int first, int last) {
  constexpr int FirstTolM = 3;
  if (last - first < 2) return ReduceCandidates(first, last, 0, FirstTolM);
  std::vector<TSplit> splits;
  SplitRange(first, last, 0, FirstTolM, splits);
  std::vector<double> devs;
  devs.reserve(splits.size());
  for (const TSplit& sp : splits) devs.push_back(sp.dev);
  const double widest = RankedValue(devs, FreeRouteMaxCandidates - 2);
  int tol = FirstTolM;
  while (!(static_cast<double>(tol) > widest)) tol = tol * 4 / 3;
  return CandidatesOfSplits(first, last, splits, 0, tol);
}

void TOptimizeSearch::DistancesOfCandidates(TDistances& table, bool upperOnly) const {
  const size_t n = FCand.size();
  table.clear();
  table.resize(upperOnly ? n * (n + 1) / 2 : n * n);  // every entry is written below
  TOptVecColumns columns;
  columns.Assign(FVec, FCand);
  float* t = table.data();
  for (size_t a = 0; a < n; ++a) {
    float* row = t + (upperOnly ? a * n - a * (a + 1) / 2 : a * n);
    row[a] = 0.0f;
    if (a + 1 < n) RowDistances(FVec[static_cast<size_t>(FCand[a])], columns, a + 1, n, row + a + 1);
  }
  if (upperOnly) return;
  // The lower half mirrors the upper one, in tiles that stay in the cache.
  constexpr size_t Tile = 32;
  for (size_t a0 = 0; a0 < n; a0 += Tile)
    for (size_t b0 = a0; b0 < n; b0 += Tile) {
      const size_t a1 = std::min(n, a0 + Tile), b1 = std::min(n, b0 + Tile);
      for (size_t b = b0; b < b1; ++b)
        for (size_t a = a0; a < std::min(a1, b); ++a) t[b * n + a] = t[a * n + b];
    }
}

void TOptimizeSearch::BuildDistanceTable() {
  FSharedTable.reset();
  DistancesOfCandidates(FTable, false);
  FTab = FTable.data();
  FTableN = FCand.size();
  FUpperOnly = false;
  FPeakTableBytes = std::max(FPeakTableBytes, FTable.size() * sizeof(float));
}

void TOptimizeSearch::UseSharedTable(TOptTables::TListKind kind, int first, int last,
                                     const std::function<void()>& reduce) {
  // The triangle search reads each pair once, the first corner's row from
  // the second corner on: half the table, half its memory.
  const bool upperOnly = kind == TOptTables::ltFaiTriangle;
  FSharedTable = FTables->Get(kind, first, last, [&] {
    reduce();
    TOptTable t;
    DistancesOfCandidates(t.Dist, upperOnly);
    t.Cand = FCand;
    return t;
  });
  FCand = FSharedTable->Cand;
  FTab = FSharedTable->Dist.data();
  FTableN = FCand.size();
  FUpperOnly = upperOnly;
  FPeakTableBytes = std::max(FPeakTableBytes, FSharedTable->Dist.size() * sizeof(float));
}

// --- Free route --------------------------------------------------------------------------

double TOptimizeSearch::WindowDropRule() const noexcept {
  return FIn.Settings.AltDifEnable ? FIn.Settings.OptAltDif : NoDropRule;
}

bool TOptimizeSearch::SolveLegsFrom(const TOpt& result, int start, double maxDropM, int progress,
                                    std::vector<int>& route, float& value) {
  const int L = static_cast<int>(result.Points.size());
  const int n = static_cast<int>(FCand.size());
  route.assign(static_cast<size_t>(L), std::max(start, 0));
  value = 0;
  if (L < 2 || n == 0) return true;
  // From a given start every other candidate begins unreached; any value
  // then beats an unreached one.
  constexpr float Unreached = -std::numeric_limits<float>::infinity();
  const bool anyStart = start < 0;
  const int k0 = anyStart ? 0 : start;
  std::vector<float> prev(static_cast<size_t>(n), anyStart ? 0.0f : Unreached), cur(static_cast<size_t>(n), 0.0f);
  if (!anyStart) prev[static_cast<size_t>(start)] = 0.0f;
  std::vector<int> pred(static_cast<size_t>(L) * n, 0);
  auto P = [&](int i, int j) -> int& { return pred[static_cast<size_t>(i) * n + j]; };
  for (int i = 1; i < L; ++i) {
    const double f = result.Points[static_cast<size_t>(i)].legFactor;
    const double mi = result.Points[static_cast<size_t>(i)].legDist;
    for (int j = 0; j < n; ++j) {
      if (!PostProgress(progress >= 0 ? progress : (j * 100 / n + (i - 1) * 100) / (L - 1))) return false;
      const float* row = &FTab[static_cast<size_t>(j) * FTableN];
      float bv = anyStart ? 0.0f : Unreached;
      int bk = -1;
      for (int k = k0; k <= j; ++k) {
        const float v = static_cast<float>(row[k] * f + prev[static_cast<size_t>(k)]);
        if (!(v > bv)) continue;
        if (mi > 0) {
          // Every earlier point with a minimum distance keeps it from j.
          bool ok = true;
          int w = k;
          for (int p = i - 1; p >= 0 && ok; --p) {
            const double mp = result.Points[static_cast<size_t>(p)].legDist;
            if (mp > 0 && row[w] < mp) ok = false;
            if (p > 0) w = P(p, w);
          }
          if (!ok) continue;
        }
        bv = v;
        bk = k;
      }
      if (bk < 0) {
        P(i, j) = j;
        cur[static_cast<size_t>(j)] = prev[static_cast<size_t>(j)];
      } else {
        P(i, j) = bk;
        cur[static_cast<size_t>(j)] = bv;
      }
    }
    std::swap(prev, cur);
  }
  int c = k0;
  float bestV = anyStart ? 0.0f : Unreached;
  for (int j = k0; j < n; ++j) {
    if (!anyStart && !DropOk(FCand[static_cast<size_t>(start)], FCand[static_cast<size_t>(j)], maxDropM)) continue;
    if (prev[static_cast<size_t>(j)] > bestV) {
      bestV = prev[static_cast<size_t>(j)];
      c = j;
    }
  }
  value = bestV;
  route[static_cast<size_t>(L - 1)] = c;
  for (int p = L - 1; p >= 1; --p) route[static_cast<size_t>(p - 1)] = P(p, route[static_cast<size_t>(p)]);
  return true;
}

bool TOptimizeSearch::SolveLegsWithDrop(const TOpt& result, std::vector<int>& route, double maxDropM) {
  const int L = static_cast<int>(result.Points.size());
  const int n = static_cast<int>(FCand.size());
  // Bound of each start: the best weighted route from it to any later
  // finish, minimum distances left out (legs from the last point backwards).
  std::vector<double> bound(static_cast<size_t>(n), 0.0), next(static_cast<size_t>(n), 0.0);
  for (int p = L - 1; p >= 1; --p) {
    if (!PostProgress(0)) return false;
    const double f = result.Points[static_cast<size_t>(p)].legFactor;
    for (int k = 0; k < n; ++k) {
      const float* row = &FTab[static_cast<size_t>(k) * FTableN];
      double b = bound[static_cast<size_t>(k)];
      for (int j = k + 1; j < n; ++j) b = std::max(b, row[j] * f + bound[static_cast<size_t>(j)]);
      next[static_cast<size_t>(k)] = b;
    }
    std::swap(bound, next);
  }
  std::vector<int> order(static_cast<size_t>(n));
  for (int k = 0; k < n; ++k) order[static_cast<size_t>(k)] = k;
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return bound[static_cast<size_t>(a)] > bound[static_cast<size_t>(b)]; });
  float best = -std::numeric_limits<float>::infinity();
  std::vector<int> candidate;
  for (int q = 0; q < n; ++q) {
    const int s = order[static_cast<size_t>(q)];
    // The margin covers the rounding of the single-precision solve.
    if (bound[static_cast<size_t>(s)] + 1.0 + 1e-6 * std::fabs(best) <= best) break;
    float v = 0;
    if (!SolveLegsFrom(result, s, maxDropM, q * 100 / n, candidate, v)) return false;
    if (v > best) {
      best = v;
      route = candidate;
    }
  }
  return true;
}

bool TOptimizeSearch::SolveLegs(const TOpt& result, std::vector<int>& route, double maxDropM) {
  float value = 0;
  if (!SolveLegsFrom(result, -1, maxDropM, -1, route, value)) return false;
  if (route.size() < 2 || FCand.empty()) return true;
  if (DropOk(FCand[static_cast<size_t>(route.front())], FCand[static_cast<size_t>(route.back())], maxDropM))
    return true;
  return SolveLegsWithDrop(result, route, maxDropM);
}

bool TOptimizeSearch::RefineRoute(const TOpt& result, std::vector<int>& routeEntries, int first, int last,
                                  double maxDropM) {
  // Neighbourhoods between the candidates next to each route point.
  const int L = static_cast<int>(routeEntries.size());
  std::vector<std::pair<int, int>> ranges;
  int span = 0;
  for (int p = 0; p < L; ++p) {
    const auto it = std::find(FCand.begin(), FCand.end(), routeEntries[static_cast<size_t>(p)]);
    const int c = static_cast<int>(it - FCand.begin());
    const int lo = FCand[static_cast<size_t>(c > 0 ? c - 1 : c)];
    const int hi = FCand[static_cast<size_t>(c + 1 < static_cast<int>(FCand.size()) ? c + 1 : c)];
    ranges.emplace_back(lo, hi);
    span += hi - lo;
  }
  if (span <= 20) return true;
  const size_t room = FIn.Fixes.size() + 1;
  // All fixes of the neighbourhoods at once when the table stays within its
  // size; else every s-th fix first, then again around the points found
  // with the step shrinking to 1.
  for (int level = 0; level < 32; ++level) {
    int64_t total = 0;
    for (const auto& r : ranges) total += r.second - r.first + 1;
    // Room for the end of every range besides the sampled fixes.
    const int64_t slots = FreeRouteMaxCandidates - 1 - static_cast<int64_t>(ranges.size());
    int step = total <= FreeRouteMaxCandidates - 1 ? 1 : static_cast<int>((total + slots - 1) / slots);
    step = std::max(step, 1);
    std::vector<int> list;
    for (const auto& [lo, hi] : ranges) {
      for (int e = lo; e <= hi && list.size() < room; e += step) list.push_back(e);
      if (list.size() < room && (hi - lo) % step != 0) list.push_back(hi);
    }
    std::vector<int> asc;
    for (int e : list)
      if (asc.empty() || e > asc.back()) asc.push_back(e);
    FCand = std::move(asc);
    BuildDistanceTable();
    std::vector<int> route;
    if (!SolveLegs(result, route, maxDropM)) return false;
    for (int p = 0; p < L; ++p) routeEntries[static_cast<size_t>(p)] = FCand[static_cast<size_t>(route[p])];
    if (step == 1) break;
    ranges.clear();
    for (int e : routeEntries) ranges.emplace_back(std::max(first, e - step), std::min(last, e + step));
  }
  return true;
}

void TOptimizeSearch::OptimizeFreeRoute(TOpt& result, int first, int last, double maxDropM) {
  result.State = osNone;
  const int L = static_cast<int>(result.Points.size());
  // The result kinds of the altitude window all start from its one table.
  UseSharedTable(TOptTables::ltFreeRoute, first, last, [&] { ReduceFreeRoute(first, last); });
  const int count = static_cast<int>(FCand.size());
  if (count <= 10 || L < 2) {
    result.State = osNotFound;
    return;
  }
  std::vector<int> route;
  if (!SolveLegs(result, route, maxDropM)) return;
  std::vector<int> entries(static_cast<size_t>(L));
  for (int p = 0; p < L; ++p) entries[static_cast<size_t>(p)] = FCand[static_cast<size_t>(route[p])];
  if (!RefineRoute(result, entries, first, last, maxDropM)) return;

  TOptPts& pts = result.Points;
  for (int p = 0; p < L; ++p) {
    StorePoint(pts[static_cast<size_t>(p)], entries[static_cast<size_t>(p)]);
    if (p < static_cast<int>(FRouteFix.size())) FRouteFix[static_cast<size_t>(p)] = entries[static_cast<size_t>(p)];
  }
  result.StartTime = TimeOf(first);
  result.EndTime = TimeOf(last);
  double sum = 0;
  for (int p = 1; p < L; ++p) {
    TOptPt& a = pts[static_cast<size_t>(p - 1)];
    TOptPt& b = pts[static_cast<size_t>(p)];
    GetSphereDistanceBearing(a.lat, a.lon, b.lat, b.lon, b.legDist, b.legCourse);
    sum += b.legDist;
  }
  result.Distance = sum;
  GetSphereDistanceBearing(pts[0].lat, pts[0].lon, pts[L - 1].lat, pts[L - 1].lon, pts[0].legDist, pts[0].legCourse);
  result.State = osFound;
}

// --- Closure ------------------------------------------------------------------------------

void TOptimizeSearch::EnsurePathLengths() {
  const auto& F = FIn.Fixes;
  if (FPath.size() == F.size()) return;
  FPath.assign(F.size(), 0.0);
  for (size_t i = 1; i < F.size(); ++i)
    FPath[i] = FPath[i - 1] + Haversine(F[i - 1].lat, F[i - 1].lon, F[i].lat, F[i].lon);
}

int TOptimizeSearch::SkipAlongPath(int from, double pathTarget, int limit) const noexcept {
  if (limit < from + 1) return from + 1;
  // Skips are mostly short: steps doubling from `from` bracket the answer
  // before the binary search narrows it (the same index as a binary search
  // over the whole rest).
  const double* path = FPath.data();
  int lo = from + 1, step = 1;
  while (lo + step <= limit && path[lo + step - 1] < pathTarget) {
    lo += step;
    step *= 2;
  }
  const double* it = std::lower_bound(path + lo, path + std::min(limit, lo + step - 1) + 1, pathTarget);
  return static_cast<int>(it - path);
}

namespace {

// Runs of consecutive fixes, each with a centre (its middle fix) and the
// longest chord (unit sphere) from it to the others: a fix farther than that
// from the centre bounds its distance to every fix of the run from below.
struct TFixRuns {
  static constexpr int Length = 16;
  int first = 0;
  std::vector<int> centre;
  std::vector<double> radius;
  TFixRuns(const std::vector<TVec>& v, int from, int to) : first(from) {
    for (int lo = from; lo <= to; lo += Length) {
      const int hi = std::min(to, lo + Length - 1), c = lo + (hi - lo) / 2;
      double r = 0;
      for (int k = lo; k <= hi; ++k) r = std::max(r, Chord(v[static_cast<size_t>(k)], v[static_cast<size_t>(c)]));
      centre.push_back(c);
      radius.push_back(r);
    }
  }
  static double Chord(const TVec& a, const TVec& b) noexcept {
    const double x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
    return std::sqrt(x * x + y * y + z * z);
  }
  // m: no more than the search's distance (DotDist) from any fix within
  // `spread` (a chord) of p to any fix of run r. The arc is no shorter than
  // the chord; the margin covers the roundings of the chords, of the dot
  // product and of its arc cosine.
  double Below(const std::vector<TVec>& v, const TVec& p, double spread, int r) const noexcept {
    const double chord =
        Chord(p, v[static_cast<size_t>(centre[static_cast<size_t>(r)])]) - radius[static_cast<size_t>(r)] - spread;
    return chord * R * (1 - 1e-6) - 1.0;
  }
  int Count() const noexcept { return static_cast<int>(centre.size()); }
  int Of(int k) const noexcept { return (k - first) / Length; }
};

}  // namespace

void TOptimizeSearch::FindClosureNearest(int s0, int s1, int f0, int f1, int& start, int& finish,
                                         double maxDropM) {
  EnsurePathLengths();
  start = s0;
  finish = f1;
  constexpr double None = std::numeric_limits<double>::infinity();
  double best = DropOk(s0, f1, maxDropM) ? Dist(s0, f1) : None;
  // Pairs surely farther than the best skip the arc cosine: the chord is
  // enough for the skip, which then only stays shorter.
  double farDot = FarDot(best);
  // Whole runs of starts surely farther than the best (and than the 10 m
  // below which every distance is 0) are passed over at once: first for a
  // run of finishes, then for each finish. The best only shrinks, so what
  // was farther when looked at stays farther.
  const TFixRuns starts(FVec, s0, s1), finishes(FVec, f0, f1);
  constexpr double CutM = OptSameSphereRad * R;
  const auto farther = [&](double below) { return below > best && below > CutM; };
  std::vector<int> nearRuns;  // of the current run of finishes, ascending
  int finishRun = -1;
  for (int i = f1; i >= f0; --i) {
    if (!PostProgress(static_cast<int>(static_cast<int64_t>(f1 - i) * 100 / (f1 - f0 + 1)))) return;
    const TVec& vi = FVec[static_cast<size_t>(i)];
    if (finishes.Of(i) != finishRun) {
      finishRun = finishes.Of(i);
      const TVec& c = FVec[static_cast<size_t>(finishes.centre[static_cast<size_t>(finishRun)])];
      const double spread = finishes.radius[static_cast<size_t>(finishRun)];
      nearRuns.clear();
      for (int r = 0; r < starts.Count(); ++r)
        if (!farther(starts.Below(FVec, c, spread, r))) nearRuns.push_back(r);
    }
    int k = s0;
    for (const int run : nearRuns) {
      const int lo = s0 + run * TFixRuns::Length, hi = std::min(s1, lo + TFixRuns::Length - 1);
      if (k > hi) continue;
      k = std::max(k, lo);
      if (farther(starts.Below(FVec, vi, 0, run))) continue;
      while (k <= hi) {
        const double dot = Dot(FVec[static_cast<size_t>(k)], vi);
        const bool far = dot < farDot;
        const double d = far ? ChordBelow(dot) : DotDist(dot);
        if (!far && d <= best) {
          if (DropOk(k, i, maxDropM)) {
            best = d;
            farDot = FarDot(best);
            start = k;
            finish = i;
          }
          ++k;
          continue;
        }
        // Fixes nearer along the track than the excess cannot come closer.
        const double excess = d - best - SkipMarginM;
        k = excess > 0 ? SkipAlongPath(k, FPath[static_cast<size_t>(k)] + excess, s1) : k + 1;
      }
    }
  }
  // No pair keeps the drop: the nearest of all.
  if (best == None) FindClosureNearest(s0, s1, f0, f1, start, finish, NoDropRule);
}

void TOptimizeSearch::FindClosureLongest(int s0, int s1, int f0, int f1, double gapM, int& start, int& finish,
                                         double maxDropM) {
  EnsurePathLengths();
  start = s0;
  finish = f1;
  int span = 0;
  // As in the nearest mode: pairs surely beyond the gap skip the arc cosine.
  const double farDot = FarDot(gapM);
  for (int i = f1; i >= f0; --i) {
    if (!PostProgress(static_cast<int>(static_cast<int64_t>(f1 - i) * 100 / (f1 - f0 + 1)))) return;
    if (i - s0 < span) break;
    // Only starts that lengthen the span can replace the pair.
    const int kMax = std::min({i + 1, s1, i - span - 1});
    const TVec& vi = FVec[static_cast<size_t>(i)];
    for (int k = s0; k <= kMax;) {
      const double dot = Dot(FVec[static_cast<size_t>(k)], vi);
      const bool far = dot < farDot;
      const double d = far ? ChordBelow(dot) : DotDist(dot);
      if (!far && d <= gapM) {
        if (!DropOk(k, i, maxDropM)) {
          ++k;
          continue;
        }
        start = k;
        finish = i;
        span = i - k;
        break;
      }
      const double excess = d - gapM - SkipMarginM;
      k = excess > 0 ? SkipAlongPath(k, FPath[static_cast<size_t>(k)] + excess, kMax) : k + 1;
    }
  }
}

// --- Triangles ------------------------------------------------------------------------------

double TOptimizeSearch::StoreTriangle(TOpt& result, int first, int last, int v1, int v2, int v3, double maxDropM) {
  int t[3] = {v1, v2, v3};
  std::sort(t, t + 3);
  int s = first, f = last;
  FindClosureNearest(first, t[0], t[2], last, s, f, maxDropM);
  if (FStopped) return 0;
  TOptPts& pts = result.Points;
  const int entries[5] = {s, t[0], t[1], t[2], f};
  for (int p = 0; p < 5; ++p) StorePoint(pts[static_cast<size_t>(p)], entries[p]);
  auto leg = [&](int to, int a, int b) {
    GetSphereDistanceBearing(pts[a].lat, pts[a].lon, pts[b].lat, pts[b].lon, pts[to].legDist, pts[to].legCourse);
  };
  leg(1, 3, 1);
  leg(2, 1, 2);
  leg(3, 2, 3);
  pts[4].legDist = 0;
  pts[4].legCourse = 0;
  leg(0, 4, 0);
  result.Distance = static_cast<double>(pts[1].legDist) + pts[2].legDist + pts[3].legDist;
  result.StartTime = TimeOf(first);
  result.EndTime = TimeOf(last);
  if (result.Distance > 0)
    for (int p = 1; p <= 3; ++p) pts[static_cast<size_t>(p)].share = pts[static_cast<size_t>(p)].legDist / result.Distance;
  return result.Distance;
}

namespace {
double Cross(const TOptFix& o, const TOptFix& a, const TOptFix& b) noexcept {
  return (a.lon - o.lon) * (b.lat - o.lat) - (a.lat - o.lat) * (b.lon - o.lon);
}

// Convex hull by the monotone chain over the given entries (no collinear points).
std::vector<int> MonotoneHull(const TOptFixes& F, std::vector<int> idx, const std::function<bool(int)>& progress) {
  std::sort(idx.begin(), idx.end(), [&](int a, int b) {
    if (F[a].lon != F[b].lon) return F[a].lon < F[b].lon;
    if (F[a].lat != F[b].lat) return F[a].lat < F[b].lat;
    return a < b;
  });
  std::vector<int> h;
  if (idx.size() < 3) return idx;
  for (int e : idx) {
    while (h.size() >= 2 && Cross(F[h[h.size() - 2]], F[h.back()], F[e]) <= 0) h.pop_back();
    h.push_back(e);
  }
  if (!progress(30)) return {};
  const size_t lower = h.size() + 1;
  for (auto it = idx.rbegin() + 1; it != idx.rend(); ++it) {
    while (h.size() >= lower && Cross(F[h[h.size() - 2]], F[h.back()], F[*it]) <= 0) h.pop_back();
    h.push_back(*it);
  }
  h.pop_back();  // the first point again
  if (!progress(60)) return {};
  return h;
}
}  // namespace

// Best-first branch and bound over triples of index ranges. A range is a
// node of a binary tree over the points with a centre (its middle point) and
// a radius; every triangle with one corner in each of three ranges is shorter
// than the centres' perimeter plus twice the radii. The triple of the largest
// such bound is split at its widest range until single triangles are left, so
// only triples that could still beat the best one are ever looked at. A
// walk over every triple would take hours on a long straight flight, whose hull
// holds thousands of points.
std::array<int, 3> LargestPerimeterTriangle(std::span<const TVec> p, const std::function<bool(int)>& progress) {
  std::array<int, 3> best{-1, -1, -1};
  const int n = static_cast<int>(p.size());
  if (n < 3) return best;
  // The bounds take distances without the 10 m cut (never smaller), and a
  // metre for the rounding of acos near 1.
  const auto arc = [&](int a, int b) {
    return std::acos(std::clamp(Dot(p[static_cast<size_t>(a)], p[static_cast<size_t>(b)]), -1.0, 1.0)) * R;
  };
  constexpr double SlackM = 1.0;
  // Single points at the bottom: a leaf's bound is its exact perimeter, so a
  // thin outline, where thousands of triangles lie within metres of the best,
  // is cut down to them and no further.
  constexpr int LeafSize = 1;
  struct TNode {
    int lo, hi, mid, left = -1, right = -1;
    double radius = 0;
  };
  std::vector<TNode> nodes;
  nodes.reserve(static_cast<size_t>(4 * n / LeafSize + 4));
  const std::function<int(int, int)> build = [&](int lo, int hi) -> int {
    const int id = static_cast<int>(nodes.size());
    nodes.push_back({lo, hi, lo + (hi - lo) / 2});
    double r = 0;
    for (int e = lo; e < hi; ++e) r = std::max(r, arc(nodes[static_cast<size_t>(id)].mid, e));
    nodes[static_cast<size_t>(id)].radius = r;
    if (hi - lo > LeafSize) {
      const int l = build(lo, lo + (hi - lo) / 2);
      const int rt = build(lo + (hi - lo) / 2, hi);
      nodes[static_cast<size_t>(id)].left = l;
      nodes[static_cast<size_t>(id)].right = rt;
    }
    return id;
  };
  build(0, n);
  const auto node = [&](int id) -> const TNode& { return nodes[static_cast<size_t>(id)]; };

  struct TItem {
    double bound;
    std::array<int, 3> nd;  // node ids in point order; equal ids share a range
    bool operator<(const TItem& o) const noexcept { return bound < o.bound; }
  };
  const auto boundOf = [&](const std::array<int, 3>& nd) {
    const TNode &a = node(nd[0]), &b = node(nd[1]), &c = node(nd[2]);
    return arc(a.mid, b.mid) + arc(a.mid, c.mid) + arc(b.mid, c.mid) + 2 * (a.radius + b.radius + c.radius) + SlackM;
  };
  // A range taken twice needs two points, three times three.
  const auto feasible = [&](const std::array<int, 3>& nd) {
    const int uses = (nd[0] == nd[1]) + (nd[1] == nd[2]);
    return node(nd[1]).hi - node(nd[1]).lo > uses;
  };
  double bestPer = 0;
  std::priority_queue<TItem> queue;
  queue.push({boundOf({0, 0, 0}), {0, 0, 0}});
  const double gap0 = queue.top().bound;
  int posted = 0;
  size_t pops = 0;
  while (!queue.empty()) {
    const TItem item = queue.top();
    if (item.bound < bestPer) break;  // nothing left can reach the best, nor tie with it
    queue.pop();
    if (progress && (pops++ & 1023) == 0) {
      posted = std::max(posted, static_cast<int>(99 * (1 - (item.bound - bestPer) / gap0)));
      if (!progress(std::clamp(posted, 0, 99))) return {-1, -1, -1};
    }
    // The widest range that can still be split.
    int split = -1;
    for (int s = 0; s < 3; ++s) {
      const TNode& x = node(item.nd[static_cast<size_t>(s)]);
      if (x.left >= 0 && (split < 0 || x.radius > node(item.nd[static_cast<size_t>(split)]).radius)) split = s;
    }
    if (split < 0) {
      const TNode &A = node(item.nd[0]), &B = node(item.nd[1]), &C = node(item.nd[2]);
      for (int i = A.lo; i < A.hi; ++i) {
        const TVec& vi = p[static_cast<size_t>(i)];
        for (int j = std::max(B.lo, i + 1); j < B.hi; ++j) {
          const TVec& vj = p[static_cast<size_t>(j)];
          const double dij = VecDist(vi, vj);
          for (int k = std::max(C.lo, j + 1); k < C.hi; ++k) {
            const TVec& vk = p[static_cast<size_t>(k)];
            const double per = dij + VecDist(vi, vk) + VecDist(vj, vk);
            if (per > bestPer || (per == bestPer && per > 0 && std::array{i, j, k} < best)) {
              bestPer = per;
              best = {i, j, k};
            }
          }
        }
      }
      continue;
    }
    // Every occurrence of the split range goes to its left or right half, in order.
    const int target = item.nd[static_cast<size_t>(split)];
    const TNode& t = node(target);
    int first = 3, last = -1;
    for (int s = 0; s < 3; ++s)
      if (item.nd[static_cast<size_t>(s)] == target) first = std::min(first, s), last = std::max(last, s);
    for (int rights = 0; rights <= last - first + 1; ++rights) {
      std::array<int, 3> nd = item.nd;
      for (int s = first; s <= last; ++s) nd[static_cast<size_t>(s)] = s > last - rights ? t.right : t.left;
      if (!feasible(nd)) continue;
      const double b = boundOf(nd);
      if (b >= bestPer) queue.push({b, nd});
    }
  }
  if (!(bestPer > 0)) return {-1, -1, -1};
  return best;
}

void TOptimizeSearch::FindHullTriangle(TOpt& result, int first, int last, double maxDropM) {
  result.State = osNone;
  const auto& F = FIn.Fixes;
  const auto& V = FVec;
  std::vector<int> idx;
  for (int e = first; e <= last; ++e) idx.push_back(e);
  const std::vector<int> hull = MonotoneHull(F, std::move(idx), [this](int v) { return PostProgress(v); });
  if (FStopped) return;
  std::vector<TVec> hv(hull.size());
  for (size_t i = 0; i < hull.size(); ++i) hv[i] = V[static_cast<size_t>(hull[i])];
  const auto t = LargestPerimeterTriangle(hv, [this](int v) { return PostProgress(60 + v * 40 / 100); });
  if (FStopped) return;
  if (t[0] >= 0) {
    const double d = StoreTriangle(result, first, last, hull[static_cast<size_t>(t[0])],
                                   hull[static_cast<size_t>(t[1])], hull[static_cast<size_t>(t[2])], maxDropM);
    if (FStopped) return;
    if (d > 0) result.State = osFound;
  }
  if (result.State == osNone) result.State = osNotFound;
}

// The least leg (m) a triangle beating `best` (m) can have: under the large
// triangle distance every leg exceeds 28 % of the perimeter, from it on 25 %.
// Rounded as FaiTriangleDistance rounds, so a pair of corners no longer than
// this is skipped without changing what the search finds.
double TOptimizeSearch::FaiLegFloor(double best) const noexcept {
  if (!(best > 0)) return 0;
  if (best >= FLargeTriangle) return LargeFaiMinShare * best;
  return std::min(SmallFaiShare * best, LargeFaiMinShare * FLargeTriangle);
}

TOptimizeSearch::TFaiShares TOptimizeSearch::FaiShares(double leg) const noexcept {
  // Every leg of an FAI triangle exceeds a quarter of it, so the triangle is
  // shorter than four times any leg; below the large triangle distance every
  // leg exceeds 28 %, and none reaches 44 %. The factors: a leg exceeds the
  // least share when `above` times it exceeds the other two, and stays below
  // the largest when `below` times it stays below them.
  if (4 * leg < FLargeTriangle) return {(1 - SmallFaiShare) / SmallFaiShare, (2 * SmallFaiShare) / (1 - 2 * SmallFaiShare)};
  return {(1 - LargeFaiMinShare) / LargeFaiMinShare, (1 - LargeFaiMaxShare) / LargeFaiMaxShare};
}

TOptimizeSearch::TFaiSieve TOptimizeSearch::FaiSieve(double best, float dio) const noexcept {
  // Single precision rounds a value by at most 6e-8 of it and the sum of
  // two legs by at most 1.2e-7 of it: the bounds sit a millionth (and for
  // the sum a metre) below the exact ones.
  const double floor = FaiLegFloor(best);
  const float leg = static_cast<float>(floor * (1 - 1e-6));
  const double need = best - dio;
  // The shares of the legs as factors (FaiShares): the two legs sum to less
  // than `above` times the first and to more than `below` times it, and
  // `above` times each less the other exceeds the first. 64 m cover the
  // rounding of sums below 6e7 m.
  constexpr double Slack = 64;
  const TFaiShares k = FaiShares(dio);
  const double flat = dio * k.below * (1 - 1e-6) - Slack;
  const float pair = static_cast<float>(std::max(need - std::fabs(need) * 1e-6 - 1.0, flat));
  return {leg, pair, static_cast<float>(k.above * dio + Slack), static_cast<float>(dio - Slack),
          static_cast<float>(k.above)};
}

namespace {

using TSieve = TOptimizeSearch::TFaiSieve;

#if !defined(__SSE2__)
bool SievePasses(const TSieve& s, float a, float b) noexcept {
  const float sum = a + b;
  return a > s.leg && b > s.leg && sum > s.pair && sum < s.pairMax && s.above * a - b > s.other &&
         s.above * b - a > s.other;
}
#endif

#if defined(__SSE2__)
// Lanes of four third corners whose legs a[0..3], b[0..3] (m) pass.
__m128 Keep4(const TSieve& s, const float* a4, const float* b4) noexcept {
  const __m128 a = _mm_loadu_ps(a4), b = _mm_loadu_ps(b4);
  const __m128 sum = _mm_add_ps(a, b), three = _mm_set1_ps(s.above), leg = _mm_set1_ps(s.leg),
               other = _mm_set1_ps(s.other);
  __m128 keep = _mm_and_ps(_mm_cmpgt_ps(a, leg), _mm_cmpgt_ps(b, leg));
  keep = _mm_and_ps(keep, _mm_and_ps(_mm_cmpgt_ps(sum, _mm_set1_ps(s.pair)), _mm_cmplt_ps(sum, _mm_set1_ps(s.pairMax))));
  keep = _mm_and_ps(keep, _mm_cmpgt_ps(_mm_sub_ps(_mm_mul_ps(a, three), b), other));
  return _mm_and_ps(keep, _mm_cmpgt_ps(_mm_sub_ps(_mm_mul_ps(b, three), a), other));
}
#endif

#if defined(__x86_64__) || defined(__i386__)
// Eight at a time where the processor has AVX2 (its own encoding, and the
// compiler clears the upper halves on the way out).
__attribute__((target("avx2"))) int Sieve8Avx2(const float* a, const float* b, const TSieve& s) noexcept {
  const __m256 three = _mm256_set1_ps(s.above), leg = _mm256_set1_ps(s.leg), other = _mm256_set1_ps(s.other),
               pair = _mm256_set1_ps(s.pair), pairMax = _mm256_set1_ps(s.pairMax);
  const __m256 x = _mm256_loadu_ps(a), y = _mm256_loadu_ps(b);
  const __m256 sum = _mm256_add_ps(x, y);
  __m256 keep = _mm256_and_ps(_mm256_cmp_ps(x, leg, _CMP_GT_OQ), _mm256_cmp_ps(y, leg, _CMP_GT_OQ));
  keep = _mm256_and_ps(keep, _mm256_and_ps(_mm256_cmp_ps(sum, pair, _CMP_GT_OQ), _mm256_cmp_ps(sum, pairMax, _CMP_LT_OQ)));
  keep = _mm256_and_ps(keep, _mm256_cmp_ps(_mm256_sub_ps(_mm256_mul_ps(x, three), y), other, _CMP_GT_OQ));
  keep = _mm256_and_ps(keep, _mm256_cmp_ps(_mm256_sub_ps(_mm256_mul_ps(y, three), x), other, _CMP_GT_OQ));
  return _mm256_movemask_ps(keep);
}
#endif

// Bit q set: the third corner whose legs are a[q], b[q] (m), q < 8, may pass
// (the exact test decides).
int Sieve8(const float* a, const float* b, const TSieve& s) noexcept {
#if defined(__x86_64__) || defined(__i386__)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2) return Sieve8Avx2(a, b, s);
#endif
#if defined(__SSE2__)
  return _mm_movemask_ps(Keep4(s, a, b)) | _mm_movemask_ps(Keep4(s, a + 4, b + 4)) << 4;
#else
  int mask = 0;
  for (int q = 0; q < 8; ++q)
    if (SievePasses(s, a[q], b[q])) mask |= 1 << q;
  return mask;
#endif
}

// Whether three legs anywhere in their ranges (m) could make an FAI
// triangle longer than best with every leg above floor and within the shares
// of k (FaiShares of the longest first leg).
bool MayBeFai(double xl, double xh, double yl, double yh, double zl, double zh, double floor, double best,
              const TOptimizeSearch::TFaiShares& k) noexcept {
  return xh > floor && yh > floor && zh > floor && xh + yh + zh > best && k.above * xh > yl + zl &&
         k.above * yh > xl + zl && k.above * zh > xl + yl && k.below * xl < yh + zh && k.below * yl < xh + zh &&
         k.below * zl < xh + yh;
}

// m: what a distance of the table (10 m cut, single precision) and the
// bounds of a block built from three of them may miss, for distances up to d.
double BlockSlack(double d) noexcept { return 48 + 1e-6 * d; }

// Rows read by the lanes of blocks are padded to whole groups of eight.
constexpr int LanePad = 8;
// Second corners taken at once (a block of them).
constexpr int FaiSeconds = 8;

// Lanes 0..n-1 (n <= 64) of blocks of third corners: bit k is set when
// corners of block k may close an FAI triangle longer than best with legs
// above floor, the first leg within xl..xh, the second within spread and the
// block's radius of yc[k], the third within the radius of zc[k], each
// widened by the slack of the table. The arrays are readable up to n
// rounded up to eight.
uint64_t OpenLanesExact(double xl, double xh, const float* yc, double spread, const float* zc, const float* radius,
                        int n, double floor, double best, const TOptimizeSearch::TFaiShares& k) noexcept {
  uint64_t open = 0;
  for (int q = 0; q < n; ++q) {
    const double r = radius[q], ys = spread + r + BlockSlack(yc[q] + spread + r), zs = r + BlockSlack(zc[q] + r);
    if (MayBeFai(xl, xh, yc[q] - ys, yc[q] + ys, zc[q] - zs, zc[q] + zs, floor, best, k)) open |= uint64_t{1} << q;
  }
  return open;
}

#if defined(__x86_64__) || defined(__i386__)
// The bounds of OpenLanesExact eight lanes at a time in single precision:
// twice the slack covers the rounding of sums below 6e7 m.
struct TLanes8 {
  __m256 xl, xh, spread, floor, best, fixed, rel, above, below, xBelow, xAbove;
};

__attribute__((target("avx2"))) inline void SetLanes8(TLanes8& c, double xl, double xh, double spread, double floor,
                                                      double best, const TOptimizeSearch::TFaiShares& k) noexcept {
  c.xl = _mm256_set1_ps(static_cast<float>(xl));
  c.xh = _mm256_set1_ps(static_cast<float>(xh));
  c.spread = _mm256_set1_ps(static_cast<float>(spread));
  c.floor = _mm256_set1_ps(static_cast<float>(floor));
  c.best = _mm256_set1_ps(static_cast<float>(best));
  c.fixed = _mm256_set1_ps(96.0f);
  c.rel = _mm256_set1_ps(2e-6f);
  c.above = _mm256_set1_ps(static_cast<float>(k.above));
  c.below = _mm256_set1_ps(static_cast<float>(k.below));
  c.xBelow = _mm256_mul_ps(c.below, c.xl);
  c.xAbove = _mm256_mul_ps(c.above, c.xh);
}

// Bit q: lane q, with legs y and z to the centres and radius r, stays open.
__attribute__((target("avx2"))) inline int Lanes8(const TLanes8& c, const __m256& y, const __m256& z,
                                                  const __m256& r) noexcept {
  const __m256 yr = _mm256_add_ps(c.spread, r);
  const __m256 ys = _mm256_add_ps(yr, _mm256_add_ps(c.fixed, _mm256_mul_ps(c.rel, _mm256_add_ps(y, yr))));
  const __m256 zs = _mm256_add_ps(r, _mm256_add_ps(c.fixed, _mm256_mul_ps(c.rel, _mm256_add_ps(z, r))));
  const __m256 yl = _mm256_sub_ps(y, ys), yh = _mm256_add_ps(y, ys), zl = _mm256_sub_ps(z, zs),
               zh = _mm256_add_ps(z, zs);
  __m256 ok = _mm256_and_ps(_mm256_cmp_ps(yh, c.floor, _CMP_GT_OQ), _mm256_cmp_ps(zh, c.floor, _CMP_GT_OQ));
  ok = _mm256_and_ps(ok, _mm256_cmp_ps(_mm256_add_ps(c.xh, _mm256_add_ps(yh, zh)), c.best, _CMP_GT_OQ));
  ok = _mm256_and_ps(ok, _mm256_cmp_ps(c.xAbove, _mm256_add_ps(yl, zl), _CMP_GT_OQ));
  ok = _mm256_and_ps(ok, _mm256_cmp_ps(_mm256_mul_ps(c.above, yh), _mm256_add_ps(c.xl, zl), _CMP_GT_OQ));
  ok = _mm256_and_ps(ok, _mm256_cmp_ps(_mm256_mul_ps(c.above, zh), _mm256_add_ps(c.xl, yl), _CMP_GT_OQ));
  ok = _mm256_and_ps(ok, _mm256_cmp_ps(c.xBelow, _mm256_add_ps(yh, zh), _CMP_LT_OQ));
  ok = _mm256_and_ps(ok, _mm256_cmp_ps(_mm256_mul_ps(c.below, yl), _mm256_add_ps(c.xh, zh), _CMP_LT_OQ));
  ok = _mm256_and_ps(ok, _mm256_cmp_ps(_mm256_mul_ps(c.below, zl), _mm256_add_ps(c.xh, yh), _CMP_LT_OQ));
  return _mm256_movemask_ps(ok);
}

__attribute__((target("avx2"))) uint64_t OpenLanesAvx2(double xl, double xh, const float* yc, double spread,
                                                       const float* zc, const float* radius, int n, double floor,
                                                       double best, const TOptimizeSearch::TFaiShares& k) noexcept {
  TLanes8 c;
  SetLanes8(c, xl, xh, spread, floor, best, k);
  uint64_t open = 0;
  for (int q = 0; q < n; q += 8)
    open |= static_cast<uint64_t>(Lanes8(c, _mm256_loadu_ps(yc + q), _mm256_loadu_ps(zc + q),
                                         _mm256_loadu_ps(radius + q)))
            << q;
  return n >= 64 ? open : open & ((uint64_t{1} << n) - 1);
}
#endif

uint64_t OpenLanes(double xl, double xh, const float* yc, double spread, const float* zc, const float* radius, int n,
                   double floor, double best, const TOptimizeSearch::TFaiShares& k) noexcept {
  if (!(xh > floor) || n <= 0) return 0;
#if defined(__x86_64__) || defined(__i386__)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2) return OpenLanesAvx2(xl, xh, yc, spread, zc, radius, n, floor, best, k);
#endif
  return OpenLanesExact(xl, xh, yc, spread, zc, radius, n, floor, best, k);
}

// The open blocks of a first corner and a block of second corners as lanes
// of their own (ascending), with the legs from the first corner to their
// centres and their radii; per second corner, its legs to those centres.
struct TOpenBlocks {
  int n = 0;
  bool run = false;  // the blocks follow each other without a gap
  int block[64 + LanePad];
  float toFirst[64 + LanePad], radius[64 + LanePad], toSecond[64 + LanePad];
  void Take(uint64_t open, int from, const float* firstToCentre, const float* radii) noexcept {
    n = 0;
    for (; open != 0; open &= open - 1) {
      const int b = from + __builtin_ctzll(open);
      block[n] = b;
      toFirst[n] = firstToCentre[b];
      radius[n] = radii[b];
      ++n;
    }
    run = n > 0 && block[n - 1] - block[0] == n - 1;
    for (int k = n; k < n + LanePad; ++k) {
      toFirst[k] = radius[k] = toSecond[k] = 0;
      block[k] = 0;  // gathered, never taken
    }
  }
  // Lanes still open for a second corner at dio (m) from the first, whose
  // legs to the centres of all blocks are secondToCentre.
  uint64_t ForSecond(float dio, const float* secondToCentre, double floor, double best,
                     const TOptimizeSearch::TFaiShares& k) noexcept;
};

#if defined(__x86_64__) || defined(__i386__)
// OpenLanesAvx2 for one second corner (first leg exactly dio, no spread),
// the legs to the centres gathered by the lanes themselves: the bounds of
// every pair of corners that reaches the blocks, so without a call or a
// copy of its own.
__attribute__((target("avx2"))) uint64_t ForSecondAvx2(const TOpenBlocks& ob, float dio,
                                                       const float* secondToCentre, double floor, double best,
                                                       const TOptimizeSearch::TFaiShares& k) noexcept {
  TLanes8 c;
  SetLanes8(c, dio, dio, 0, floor, best, k);
  uint64_t open = 0;
  // Lanes past n read legs of later blocks (rows are padded) and are cut below.
  const float* from = secondToCentre + (ob.n > 0 ? ob.block[0] : 0);
  for (int q = 0; q < ob.n; q += 8) {
    const __m256 y = ob.run ? _mm256_loadu_ps(from + q)
                            : _mm256_i32gather_ps(secondToCentre,
                                                  _mm256_loadu_si256(reinterpret_cast<const __m256i*>(ob.block + q)), 4);
    open |= static_cast<uint64_t>(Lanes8(c, y, _mm256_loadu_ps(ob.toFirst + q), _mm256_loadu_ps(ob.radius + q))) << q;
  }
  return ob.n >= 64 ? open : open & ((uint64_t{1} << ob.n) - 1);
}
#endif

uint64_t TOpenBlocks::ForSecond(float dio, const float* secondToCentre, double floor, double best,
                                const TOptimizeSearch::TFaiShares& k) noexcept {
  if (!(dio > floor) || n <= 0) return 0;
#if defined(__x86_64__) || defined(__i386__)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2) return ForSecondAvx2(*this, dio, secondToCentre, floor, best, k);
#endif
  for (int q = 0; q < n; ++q) toSecond[q] = secondToCentre[block[q]];
  return OpenLanes(dio, dio, toSecond, 0, toFirst, radius, n, floor, best, k);
}

#if defined(__x86_64__) || defined(__i386__)
// ForSecondAvx2 for the second corners of one block at once, a lane each:
// dio[q] the first leg of the q-th (0 where it is none), byBlock + b * rows
// the legs of all of them to the centre of block b, `shares` valid for the
// longest first leg. left[q] receives the lanes (open blocks) still open
// for the q-th. Bounds taken with a smaller best stay valid as it grows.
__attribute__((target("avx2"))) void SecondsAvx2(const TOpenBlocks& ob, const float* dio, const float* byBlock,
                                                 size_t rows, double floor, double best,
                                                 const TOptimizeSearch::TFaiShares& shares,
                                                 uint64_t (&left)[FaiSeconds]) noexcept {
  TLanes8 c;
  SetLanes8(c, 0, 0, 0, floor, best, shares);
  c.xl = c.xh = _mm256_loadu_ps(dio);
  c.xBelow = _mm256_mul_ps(c.below, c.xl);
  c.xAbove = _mm256_mul_ps(c.above, c.xh);
  uint8_t masks[64 + LanePad] = {};
  for (int k = 0; k < ob.n; ++k)
    masks[k] = static_cast<uint8_t>(Lanes8(c, _mm256_loadu_ps(byBlock + static_cast<size_t>(ob.block[k]) * rows),
                                           _mm256_set1_ps(ob.toFirst[k]), _mm256_set1_ps(ob.radius[k])));
  for (uint64_t& l : left) l = 0;
  // Eight blocks at a time: the 8 x 8 bits turned so that byte q holds the
  // blocks' bits of lane q.
  for (int k0 = 0; k0 < ob.n; k0 += 8) {
    uint64_t m;
    std::memcpy(&m, masks + k0, sizeof m);
    if (m == 0) continue;
    uint64_t t = (m ^ (m >> 7)) & 0x00AA00AA00AA00AAull;
    m ^= t ^ (t << 7);
    t = (m ^ (m >> 14)) & 0x0000CCCC0000CCCCull;
    m ^= t ^ (t << 14);
    t = (m ^ (m >> 28)) & 0x00000000F0F0F0F0ull;
    m ^= t ^ (t << 28);
    for (int q = 0; q < FaiSeconds; ++q) left[q] |= ((m >> (8 * q)) & 0xFF) << k0;
  }
}
#endif

}  // namespace

std::vector<int> TOptimizeSearch::NearestEntries(const TVec& c, int first, int last, size_t take) const {
  const auto& V = FVec;
  const size_t w = static_cast<size_t>(last - first + 1);
  take = std::min(take, w);
  std::vector<std::pair<double, int>> byDist;
  if (take == 0) return {};
  // The distance falls as the dot product grows, so only entries whose dot
  // product reaches the take-th largest need their distance; the margin lies
  // far beyond the dot products that round to one distance (within 1e-15 of
  // each other, the first 10 m within 1.3e-12), so ties by entry stay as a
  // sort of every distance would leave them.
  std::vector<double> dots(w);
  for (size_t q = 0; q < w; ++q) dots[q] = Dot(c, V[static_cast<size_t>(first) + q]);
  constexpr double DotMargin = 1e-9;
  const double floor = RankedValueOf(dots, static_cast<int>(take)) - DotMargin;
  for (size_t q = 0; q < w; ++q)
    if (dots[q] >= floor || floor <= -1.0)
      byDist.emplace_back(VecDist(c, V[static_cast<size_t>(first) + q]), first + static_cast<int>(q));
  std::partial_sort(byDist.begin(), byDist.begin() + static_cast<std::ptrdiff_t>(take), byDist.end());
  std::vector<int> out(take);
  for (size_t q = 0; q < take; ++q) out[q] = byDist[q].second;
  return out;
}

// The thread's processor time in the FAI triangle search: neither a wait
// for a table another search builds nor the time other programs take counts.
void TOptimizeSearch::FindFaiTriangle(TOpt& result, int first, int last, double maxDropM) {
  struct TClock {
    TOptimizeSearch& self;
    int64_t began = ThreadCpuNs();
    ~TClock() {
      const int64_t ns = ThreadCpuNs() - began;
      self.FFaiNs += ns;
      self.FTables->AddFaiTriangleTime(ns);
    }
  } clock{*this};
  result.State = osNone;
  int v[3] = {-1, -1, -1};
  // The badge rule keeps what the 500 km rule finds below 500 km (it only
  // takes triangles with a leg of 25 to 28 % from 500 km on away): that
  // search, which the other result kinds of the range share, goes first, and
  // the badge rule's own runs only when it found 500 km or more.
  if (FLargeTriangle > LargeTriangleM) {
    struct TRestore {
      double& value;
      double saved;
      ~TRestore() { value = saved; }
    } restore{FLargeTriangle, FLargeTriangle};
    FLargeTriangle = LargeTriangleM;
    if (!FaiCorners(first, last, v)) return;
  }
  if (!FaiCorners(first, last, v)) return;
  StoreFaiTriangle(result, first, last, v, maxDropM);
}

// Two passes: the best FAI triangle over the candidates of the range, then
// over the nearest fixes of its three corners. Triples are taken in a fixed
// order and a better one must beat the best strictly, so the first of equal
// triangles wins. Whatever is skipped cannot beat the best: the table's
// distances are floats from 10 m to 2e7 m, so the perimeter of three sums
// exactly in double, and the bounds of blocks of corners leave room for the
// rounding and the 10 m cut of the distances they are built from.
bool TOptimizeSearch::FaiCorners(int first, int last, int (&v)[3]) {
  v[0] = v[1] = v[2] = -1;
  // Another result kind of the run searched the same range under the same rule.
  if (const auto corners = FTables->ClaimFaiSearch(first, last, FLargeTriangle)) {
    std::copy(corners->begin(), corners->end(), v);
    return true;
  }
  struct TClaim {
    TOptTables& tables;
    int first, last;
    double large;
    bool kept = false;
    ~TClaim() {
      if (!kept) tables.DropFaiSearch(first, last, large);
    }
  } claim{*FTables, first, last, FLargeTriangle};
  UseSharedTable(TOptTables::ltFaiTriangle, first, last,
                 [&] { ReduceBelow(first, last, FaiTriangleMaxCandidates); });
  double best = 0;
  if (!FaiFirstPass(best, v)) return false;
  const int K = std::min((last - first + 1) / 3 - 1, 172);
  if (best > 0 && K >= 0 && !FaiSecondPass(first, last, K, best, v)) return false;
  if (!(best > 0)) v[0] = v[1] = v[2] = -1;
  FTables->KeepFaiCorners(first, last, FLargeTriangle, {v[0], v[1], v[2]}, best);
  claim.kept = true;
  return true;
}

namespace {

// Blocks of eight consecutive entries of a candidate list, each with a
// centre (one of them) and the longest leg from it to the others: the legs
// from a corner to anything in a block lie within that radius of the leg to
// its centre.
constexpr int FaiBlock = 8;

struct TFaiBlocks {
  int count = 0;
  std::vector<int> centre;    // list position
  std::vector<float> radius;  // m
  TFaiBlocks(int size, const std::function<float(int, int)>& dist) : count((size + FaiBlock - 1) / FaiBlock) {
    centre.resize(static_cast<size_t>(count));
    radius.resize(static_cast<size_t>(count));
    // The centre: the entry whose farthest neighbour in the block is the
    // nearest (the first of equal ones), so the bounds stay tight.
    for (int b = 0; b < count; ++b) {
      const int lo = b * FaiBlock, hi = std::min(size, lo + FaiBlock);
      float d[FaiBlock][FaiBlock] = {};
      for (int a = lo; a < hi; ++a)
        for (int j = a + 1; j < hi; ++j) d[a - lo][j - lo] = d[j - lo][a - lo] = dist(a, j);
      int c = lo;
      float r = std::numeric_limits<float>::infinity();
      for (int a = lo; a < hi; ++a) {
        float far = 0;
        for (int j = lo; j < hi; ++j) far = std::max(far, d[a - lo][j - lo]);
        if (far < r) {
          r = far;
          c = a;
        }
      }
      centre[static_cast<size_t>(b)] = c;
      radius[static_cast<size_t>(b)] = r;
    }
  }
};

}  // namespace

// A pair of corners takes only the blocks of third corners that the bounds
// leave open, and the corners of one block as second corner share one test
// of every block of third corners.
bool TOptimizeSearch::FaiFirstPass(double& best, int (&v)[3]) {
  const int count = static_cast<int>(FCand.size());
  static_assert(FaiTriangleMaxCandidates <= 64 * FaiBlock, "an open block per bit");
  const TFaiBlocks blocks(count, [this](int a, int b) { return D(a, b); });
  const int nb = blocks.count, stride = nb + LanePad;
  std::vector<float> radius(static_cast<size_t>(stride), 0.0f);
  std::copy(blocks.radius.begin(), blocks.radius.end(), radius.begin());
  // toCentre[x * stride + b]: the leg from candidate x to the centre of block b.
  std::vector<float> toCentre(static_cast<size_t>(count) * static_cast<size_t>(stride), 0.0f);
  for (int x = 0; x < count; ++x)
    for (int b = 0; b < nb; ++b)
      toCentre[static_cast<size_t>(x) * stride + static_cast<size_t>(b)] = D(x, blocks.centre[static_cast<size_t>(b)]);
#if defined(__x86_64__) || defined(__i386__)
  // The same legs block by block (b * rows + x), for the second corners of
  // a block at once.
  static const bool avx2 = __builtin_cpu_supports("avx2");
  const size_t rows = static_cast<size_t>(count) + LanePad;
  std::vector<float> byBlock;
  if (avx2) {
    byBlock.assign(static_cast<size_t>(nb) * rows, 0.0f);
    for (int x = 0; x < count; ++x)
      for (int b = 0; b < nb; ++b)
        byBlock[static_cast<size_t>(b) * rows + static_cast<size_t>(x)] =
            toCentre[static_cast<size_t>(x) * stride + static_cast<size_t>(b)];
  }
#endif
  TOpenBlocks open;
  double floor = 0;  // FaiLegFloor(best)
  for (int i = 0; i < count; ++i) {
    if (!PostProgress(i * 50 / count)) return false;
    const float* rowI = Row(i);
    const float* iCentre = toCentre.data() + static_cast<size_t>(i) * stride;
    for (int bo = (i + 1) / FaiBlock; bo < nb; ++bo) {
      // The blocks of third corners open for second corners in block bo:
      // itself (third corners in the same block lie within its diameter of
      // the second), and those after it.
      const double ro = radius[static_cast<size_t>(bo)];
      const double x = iCentre[bo], xs = ro + BlockSlack(x + ro);
      const float* boCentre = toCentre.data() + static_cast<size_t>(blocks.centre[static_cast<size_t>(bo)]) * stride;
      const TFaiShares k = FaiShares(x + xs);
      uint64_t bits = OpenLanes(x - xs, x + xs, boCentre + bo + 1, ro, iCentre + bo + 1, radius.data() + bo + 1,
                                nb - bo - 1, floor, best, k)
                      << 1;
      if (MayBeFai(x - xs, x + xs, 0, 2 * ro + BlockSlack(2 * ro), x - xs, x + xs, floor, best, k)) bits |= 1;
      if (bits == 0) continue;
      open.Take(bits, bo, iCentre, radius.data());
      const int oLo = std::max(bo * FaiBlock, i + 1), oHi = std::min(count, bo * FaiBlock + FaiBlock);
#if defined(__x86_64__) || defined(__i386__)
      uint64_t lefts[FaiSeconds];
      if (avx2) {
        float dios[FaiSeconds] = {};
        float longest = 0;
        for (int o = oLo; o < oHi; ++o) longest = std::max(longest, dios[o - bo * FaiBlock] = rowI[o]);
        SecondsAvx2(open, dios, byBlock.data() + bo * FaiBlock, rows, floor, best, FaiShares(longest), lefts);
      }
#endif
      for (int o = oLo; o < oHi; ++o) {
        const float dio = rowI[o];
        if (!(dio > floor)) continue;
        const float* rowO = Row(o);
#if defined(__x86_64__) || defined(__i386__)
        uint64_t left = avx2 ? lefts[o - bo * FaiBlock]
                             : open.ForSecond(dio, toCentre.data() + static_cast<size_t>(o) * stride, floor, best,
                                              FaiShares(dio));
#else
        uint64_t left = open.ForSecond(dio, toCentre.data() + static_cast<size_t>(o) * stride, floor, best,
                                       FaiShares(dio));
#endif
        if (left == 0) continue;
        TFaiSieve sieve = FaiSieve(best, dio);
        // Third corners from the last down, block by block.
        while (left != 0) {
          const int k = 63 - __builtin_clzll(left);
          left &= ~(uint64_t{1} << k);
          const int lo = open.block[k] * FaiBlock, hi = std::min(count, lo + FaiBlock);
          if (hi <= o + 1) break;
          int lanes = hi - lo == FaiBlock ? Sieve8(rowO + lo, rowI + lo, sieve) : (1 << (hi - lo)) - 1;
          if (o >= lo) lanes &= ~((2 << (o - lo)) - 1);  // only corners after o
          for (; lanes != 0; lanes &= ~(1 << (31 - __builtin_clz(lanes)))) {
            const int j = lo + 31 - __builtin_clz(lanes);  // from the last lane down
            if (!(rowO[j] > floor && rowI[j] > floor)) continue;
            if (!(static_cast<double>(rowO[j]) + rowI[j] + dio > best)) continue;
            const double t = FaiTriangleDistance(rowO[j], rowI[j], dio);
            if (t > best) {
              best = t;
              floor = FaiLegFloor(best);
              sieve = FaiSieve(best, dio);
              v[0] = FCand[i];
              v[1] = FCand[o];
              v[2] = FCand[j];
            }
          }
        }
      }
    }
  }
  return true;
}

// Over the K + 1 fixes nearest to each corner (first, second and third
// range), first corner by first corner as the ranges list them. Each range
// is reordered by fix entry, so that blocks of eight lie close together,
// and for one first corner the pairs of second and third corners go in any
// order: of equal triangles the one first in the ranges' own order wins,
// and a triangle equal to the best of an earlier first corner never does.
// Distances are computed when a block that the bounds leave open asks for
// them, eight at a time.
bool TOptimizeSearch::FaiSecondPass(int first, int last, int K, double& best, int (&v)[3]) {
  std::sort(v, v + 3);
  struct TRange {
    std::vector<int> entry, pos;  // by entry (ties by position); the position in the nearest list
    TOptVecColumns columns;
  } r[3];
  for (int k = 0; k < 3; ++k) {
    const std::vector<int> near =
        NearestEntries(FVec[static_cast<size_t>(v[k])], first, last, static_cast<size_t>(K + 1));
    std::vector<int> order(near.size());
    for (size_t q = 0; q < order.size(); ++q) order[q] = static_cast<int>(q);
    std::sort(order.begin(), order.end(), [&](int a, int b) {
      return near[static_cast<size_t>(a)] != near[static_cast<size_t>(b)]
                 ? near[static_cast<size_t>(a)] < near[static_cast<size_t>(b)]
                 : a < b;
    });
    for (const int q : order) {
      r[k].entry.push_back(near[static_cast<size_t>(q)]);
      r[k].pos.push_back(q);
    }
    r[k].columns.Assign(FVec, r[k].entry);
  }
  const int n0 = static_cast<int>(r[0].entry.size()), n1 = static_cast<int>(r[1].entry.size()),
            n2 = static_cast<int>(r[2].entry.size());
  const auto vecOf = [&](int k, int x) -> const TVec& {
    return FVec[static_cast<size_t>(r[k].entry[static_cast<size_t>(x)])];
  };
  const auto within = [&](int k) {
    return [&, k](int a, int b) { return static_cast<float>(VecDist(vecOf(k, a), vecOf(k, b))); };
  };
  const TFaiBlocks b1(n1, within(1)), b2(n2, within(2));
  static_assert(172 + 1 <= 64 * FaiBlock, "an open block per bit");
  // Legs between two ranges, computed a block at a time: row x of range a
  // to the columns of range b. Rows are whole blocks long; the legs past the
  // last column are 0, which no sieve lets through. Only blocks computed are
  // ever read, so the memory starts unwritten.
  struct TLegs {
    int cols = 0, chunks = 0;
    std::unique_ptr<float[]> d;
    size_t size = 0;
    std::vector<char> done;
  };
  const auto makeLegs = [](int rows, int cols) {
    TLegs t;
    t.cols = cols;
    t.chunks = (cols + FaiBlock - 1) / FaiBlock;
    t.size = static_cast<size_t>(rows) * static_cast<size_t>(t.chunks) * FaiBlock;
    t.d.reset(new float[t.size]);
    t.done.assign(static_cast<size_t>(rows) * static_cast<size_t>(t.chunks), 0);
    return t;
  };
  TLegs l01 = makeLegs(n0, n1), l02 = makeLegs(n0, n2), l12 = makeLegs(n1, n2);
  FPeakTableBytes = std::max(FPeakTableBytes, (l01.size + l02.size + l12.size) * sizeof(float));
  // The row of x (range a) over block c of range b, computed once.
  const auto legs = [&](TLegs& t, int a, int x, int b, int c) -> const float* {
    float* row = t.d.get() + static_cast<size_t>(x) * static_cast<size_t>(t.chunks) * FaiBlock;
    char& done = t.done[static_cast<size_t>(x) * static_cast<size_t>(t.chunks) + static_cast<size_t>(c)];
    if (!done) {
      const size_t lo = static_cast<size_t>(c) * FaiBlock, hi = std::min<size_t>(static_cast<size_t>(t.cols), lo + FaiBlock);
      RowDistances(vecOf(a, x), r[b].columns, lo, hi, row + lo);
      std::fill(row + hi, row + lo + FaiBlock, 0.0f);
      done = 1;
    }
    return row;
  };
  // Legs to the centres of the blocks of ranges 1 and 2.
  const auto centres = [&](const TFaiBlocks& blocks, int k) {
    std::vector<int> entries;
    for (const int c : blocks.centre) entries.push_back(r[k].entry[static_cast<size_t>(c)]);
    TOptVecColumns columns;
    columns.Assign(FVec, entries);
    return columns;
  };
  const TOptVecColumns c1 = centres(b1, 1), c2 = centres(b2, 2);
  const int stride1 = b1.count + LanePad, stride2 = b2.count + LanePad;
  const auto toCentres = [&](int k, int n, const TOptVecColumns& c, int stride) {
    std::vector<float> out(static_cast<size_t>(n) * static_cast<size_t>(stride), 0.0f);
    for (int x = 0; x < n; ++x) RowDistances(vecOf(k, x), c, 0, c.size(), out.data() + static_cast<size_t>(x) * stride);
    return out;
  };
  const std::vector<float> c01 = toCentres(0, n0, c1, stride1), c02 = toCentres(0, n0, c2, stride2),
                           c12 = toCentres(1, n1, c2, stride2);
  std::vector<float> radius2(static_cast<size_t>(stride2), 0.0f);
  std::copy(b2.radius.begin(), b2.radius.end(), radius2.begin());
  // The first entry of range k after an entry: ranges are ordered by entry.
  const auto after = [&](int k, int entry) {
    return static_cast<int>(std::upper_bound(r[k].entry.begin(), r[k].entry.end(), entry) - r[k].entry.begin());
  };
  std::vector<int> byPos(static_cast<size_t>(n0));
  for (int x = 0; x < n0; ++x) byPos[static_cast<size_t>(r[0].pos[static_cast<size_t>(x)])] = x;
  TOpenBlocks open;
  double floor = FaiLegFloor(best);
  for (int p = 0; p < n0; ++p) {
    if (!PostProgress(n0 > 1 ? p * 50 / (n0 - 1) + 50 : 50)) return false;
    const int i = byPos[static_cast<size_t>(p)];
    const int ei = r[0].entry[static_cast<size_t>(i)];
    const float* iC1 = c01.data() + static_cast<size_t>(i) * stride1;
    const float* iC2 = c02.data() + static_cast<size_t>(i) * stride2;
    bool foundHere = false;
    std::pair<int, int> bestKey{0, 0};  // positions of the second and third corner found for this first one
    const int o0 = after(1, ei);
    for (int bo = o0 / FaiBlock; bo < b1.count; ++bo) {
      const int oLo = std::max(o0, bo * FaiBlock), oHi = std::min(n1, bo * FaiBlock + FaiBlock);
      // Third corners after the first second corner of the block.
      const int j0 = after(2, r[1].entry[static_cast<size_t>(oLo)]);
      if (j0 >= n2) break;
      const int bj0 = j0 / FaiBlock;
      const double ro = b1.radius[static_cast<size_t>(bo)];
      const double x = iC1[bo], xs = ro + BlockSlack(x + ro);
      const float* boC2 = c12.data() + static_cast<size_t>(b1.centre[static_cast<size_t>(bo)]) * stride2;
      const uint64_t bits = OpenLanes(x - xs, x + xs, boC2 + bj0, ro, iC2 + bj0, radius2.data() + bj0,
                                      b2.count - bj0, floor, best, FaiShares(x + xs));
      if (bits == 0) continue;
      open.Take(bits, bj0, iC2, radius2.data());
      const float* rowI1 = legs(l01, 0, i, 1, bo);
      for (int o = oLo; o < oHi; ++o) {
        const float dio = rowI1[o];
        if (!(dio > floor)) continue;
        const int eo = r[1].entry[static_cast<size_t>(o)];
        const int jo = after(2, eo);
        uint64_t left = open.ForSecond(dio, c12.data() + static_cast<size_t>(o) * stride2, floor, best, FaiShares(dio));
        if (left == 0) continue;
        TFaiSieve sieve = FaiSieve(best, dio);
        for (; left != 0; left &= left - 1) {
          const int bj = open.block[__builtin_ctzll(left)];
          const int lo = bj * FaiBlock, hi = std::min(n2, lo + FaiBlock);
          if (hi <= jo) continue;
          const float* rowO = legs(l12, 1, o, 2, bj);
          const float* rowI = legs(l02, 0, i, 2, bj);
          int lanes = Sieve8(rowO + lo, rowI + lo, sieve);
          if (jo > lo) lanes &= ~((1 << (jo - lo)) - 1);  // only corners after o
          for (; lanes != 0; lanes &= lanes - 1) {
            const int j = lo + __builtin_ctz(lanes);
            const float a = rowO[j], b = rowI[j];
            if (!(a > floor && b > floor)) continue;
            const double sum = static_cast<double>(a) + b + dio;
            if (!(sum > best || (foundHere && sum == best))) continue;
            const double t = FaiTriangleDistance(a, b, dio);
            const std::pair<int, int> key{r[1].pos[static_cast<size_t>(o)], r[2].pos[static_cast<size_t>(j)]};
            if (t > best || (foundHere && t == best && key < bestKey)) {
              best = t;
              floor = FaiLegFloor(best);
              sieve = FaiSieve(best, dio);
              v[0] = ei;
              v[1] = eo;
              v[2] = r[2].entry[static_cast<size_t>(j)];
              foundHere = true;
              bestKey = key;
            }
          }
        }
      }
    }
  }
  return true;
}

void TOptimizeSearch::StoreFaiTriangle(TOpt& result, int first, int last, const int (&v)[3], double maxDropM) {
  if (v[0] >= 0) {
    const double d = StoreTriangle(result, first, last, v[0], v[1], v[2], maxDropM);
    if (FStopped) return;
    if (d > 1000) result.State = osFound;
  }
  if (result.State == osNone) result.State = osNotFound;
}

// --- Out and return, goal -------------------------------------------------------------------

bool TOptimizeSearch::SearchOutAndReturn(const std::vector<int>& list, bool withTurn, double& best, int& s, int& t,
                                         int& f) {
  const auto& F = FIn.Fixes;
  const auto& V = FVec;
  const int n = static_cast<int>(list.size());
  const double cosClose = std::cos(1001.0 / R);
  double cosBest = std::cos(std::max(0.0, best - 1.0) / R);
  for (int ii = 0; ii < n; ++ii) {
    if (!PostProgress(static_cast<int>(static_cast<int64_t>(ii) * 100 / n))) return false;
    const int ei = list[ii];
    const TVec& vi = V[ei];
    // The farthest entry from i among ii..jj has the least dot product: its
    // distance is taken only when a pair needs it.
    double leastDot = 2;
    for (int jj = ii; jj < n; ++jj) {
      const int ej = list[jj];
      const TVec& vj = V[ej];
      const double dotIJ = Dot(vi, vj);
      if (withTurn) leastDot = std::min(leastDot, dotIJ);
      const double drop = F[ei].alt - F[ej].alt;
      const double penalty = drop > 1000 ? (drop - 1000) * 100 : 0;
      if (withTurn) {
        if (dotIJ < cosClose || !(DotDist(dotIJ) < 1000)) continue;
        // The turn lies at most 500 m farther from the middle than from i.
        if (DotDist(leastDot) + 500 - penalty + 1.0 < best) continue;
        const double midLon = (F[ei].lon + F[ej].lon) / 2, midLat = (F[ei].lat + F[ej].lat) / 2;
        const TVec vm = UnitVec(midLat, midLon);
        for (int kk = ii; kk <= jj; ++kk) {
          const double value = VecDist(vm, V[list[kk]]) - penalty;
          if (value >= best) {
            best = value;
            s = ei;
            f = ej;
            t = list[kk];
          }
        }
      } else {
        // Pairs that cannot reach the best distance are skipped by their dot product.
        if (best > 1.0 && dotIJ > cosBest) continue;
        const double value = VecDist(vi, vj) - penalty;
        if (value >= best) {
          best = value;
          cosBest = std::cos((best - 1.0) / R);
          s = ei;
          f = ej;
        }
      }
    }
  }
  return true;
}

namespace {
// Neighbourhood of a list entry: from the previous to the next list entry
// (the first and the last table entry at the ends).
std::pair<int, int> Neighbourhood(const std::vector<int>& list, int entry, int lastEntry) {
  const auto it = std::find(list.begin(), list.end(), entry);
  const size_t c = static_cast<size_t>(it - list.begin());
  const int lo = c > 0 ? list[c - 1] : 0;
  const int hi = c + 1 < list.size() ? list[c + 1] : lastEntry;
  return {lo, hi};
}
}  // namespace

void TOptimizeSearch::FindOutAndReturn(TOpt& r) {
  r.State = osNone;
  const int last = Last();
  ReduceBelow(0, last, OutAndReturnMaxCandidates, MaxMinLegM);
  double best = 0;
  int s = 0, t = 0, f = 0;
  std::vector<int> list = FCand;
  if (!SearchOutAndReturn(list, true, best, s, t, f)) return;
  if (!(best > 0)) {
    r.State = osNotFound;
    return;
  }
  const auto ns = Neighbourhood(list, s, last), nt = Neighbourhood(list, t, last), nf = Neighbourhood(list, f, last);
  std::vector<int> refined;
  for (int e = ns.first; e <= ns.second; ++e) refined.push_back(e);
  for (int e = std::max(nt.first, ns.second); e <= nt.second; ++e) refined.push_back(e);
  for (int e = std::max(nf.first, nt.second); e <= nf.second; ++e) refined.push_back(e);
  if (!SearchOutAndReturn(refined, true, best, s, t, f)) return;

  const auto& F = FIn.Fixes;
  const double midLon = (F[s].lon + F[f].lon) / 2, midLat = (F[s].lat + F[f].lat) / 2;
  TOptPts& pts = r.Points;
  StorePoint(pts[0], s);
  pts[0].lon = midLon;
  pts[0].lat = midLat;
  StorePoint(pts[1], t);
  StorePoint(pts[2], f);
  pts[2].lon = midLon;
  pts[2].lat = midLat;
  r.StartTime = pts[0].time;
  r.EndTime = pts[2].time;
  const int formula = FIn.Settings.DistFormula;
  GetDistanceBearing(pts[0].lat, pts[0].lon, pts[1].lat, pts[1].lon, pts[1].legDist, pts[1].legCourse, formula);
  GetDistanceBearing(pts[1].lat, pts[1].lon, pts[2].lat, pts[2].lon, pts[2].legDist, pts[2].legCourse, formula);
  r.Distance = static_cast<double>(pts[1].legDist) + pts[2].legDist;
  pts[0].legDist = 0;
  pts[0].legCourse = 0;
  r.State = osFound;
}

void TOptimizeSearch::FindGoal(TOpt& r) {
  r.State = osNone;
  const int last = Last();
  ReduceBelow(0, last, GoalMaxCandidates, MaxMinLegM);
  double best = 0;
  int s = 0, t = 0, f = 0;
  std::vector<int> list = FCand;
  if (!SearchOutAndReturn(list, false, best, s, t, f)) return;
  if (!(best > 0)) {
    r.State = osNotFound;
    return;
  }
  const auto ns = Neighbourhood(list, s, last), nf = Neighbourhood(list, f, last);
  std::vector<int> refined;
  for (int e = ns.first; e <= ns.second; ++e) refined.push_back(e);
  for (int e = std::max(nf.first, ns.second); e <= nf.second; ++e) refined.push_back(e);
  if (!SearchOutAndReturn(refined, false, best, s, t, f)) return;

  TOptPts& pts = r.Points;
  StorePoint(pts[0], s);
  StorePoint(pts[1], f);
  r.StartTime = pts[0].time;
  r.EndTime = pts[1].time;
  GetDistanceBearing(pts[0].lat, pts[0].lon, pts[1].lat, pts[1].lon, pts[1].legDist, pts[1].legCourse,
                     FIn.Settings.DistFormula);
  r.Distance = pts[1].legDist;
  pts[0].legDist = 0;
  pts[0].legCourse = 0;
  r.State = osFound;
}
