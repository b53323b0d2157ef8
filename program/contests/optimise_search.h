// The contest search: the fix table of one optimisation run and the searches
// every result kind is built from (altitude window, candidate reduction,
// distance tables, free route, closure, FAI leg rule, hull triangle, FAI
// triangle search, out-and-return and goal), plus one procedure per result
// kind. It works only on its own snapshot and the results it is given, so it
// runs on any thread; progress and stop go through one callback.
//
// Positions are radians, distances metres, altitudes metres.
#pragma once

#include <QStringList>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <span>
#include <vector>

#include "contests/contest_results.h"
#include "contests/optimise_distances.h"
#include "contests/optimise_tables.h"
#include "core/fix.h"

class TFlight;
class TTask;
struct TTaskEvalContext;

// One fix taking part in the search.
struct TOptFix {
  int index = 0;     // fix index in the flight
  int32_t tsec = 0;  // s, time of the fix
  double lon = 0;    // rad
  double lat = 0;    // rad
  double alt = 0;    // m, pressure altitude
  double track = 0;  // m, straight-flight track length from the first entry
};
using TOptFixes = std::vector<TOptFix>;

// The fixes first..last of a flight that carry fsOk, with their track lengths.
TOptFixes BuildOptFixes(std::span<const TFix> fixes, int first, int last);

// The triangle of the largest perimeter (sphere distances, 0 below 10 m) over
// the points: indices i < j < k, the first such triple in that order; all -1
// when no triangle has a length or progress (0..100) answers false. Points
// that follow a convex outline in order keep the search short.
std::array<int, 3> LargestPerimeterTriangle(std::span<const TOptVec> points,
                                            const std::function<bool(int percent)>& progress = {});

// What the declared-task procedure needs: a private flight (fixes and
// soaring window) and the task read from the log's C records, both made on
// the main thread, and the evaluation context of the run.
struct TDeclaredTaskInput {
  std::shared_ptr<TFlight> Flight;
  std::shared_ptr<TTask> Task;
  std::shared_ptr<TTaskEvalContext> Context;
};

// Everything one run reads besides the results: an immutable snapshot.
struct TOptRunInput {
  TOptFixes Fixes;
  int32_t TimeOrigin = 0;         // s
  TContestSettings Settings;
  TDeclaredTaskInput Declared;    // empty when the log declares no task
};

class TOptimizeSearch {
 public:
  static constexpr double SmallFaiShare = 0.28;
  static constexpr double LargeFaiMinShare = 0.25;
  static constexpr double LargeFaiMaxShare = 0.45;
  static constexpr double LargeTriangleM = 500000.0;
  static constexpr double BadgeLargeTriangleM = 750000.0;
  // Candidate limits: every searched list stays below the limit of its
  // search. The free route solves its legs over a table of all pairs (599 x
  // 599 floats is 1.4 MB); the FAI triangle and out-and-return searches look
  // at triples; the goal search only at pairs, so it takes a finer list.
  static constexpr int FreeRouteMaxCandidates = 600;
  static constexpr int FaiTriangleMaxCandidates = 399;
  static constexpr int OutAndReturnMaxCandidates = 600;
  static constexpr int GoalMaxCandidates = 2000;
  // m: out-and-return and goal stop growing the minimum leg beyond this,
  // whatever the count.
  static constexpr int MaxMinLegM = 2000;
  // m: the drop limit of searches that have no altitude rule.
  static constexpr double NoDropRule = std::numeric_limits<double>::infinity();

  // Posts a progress value; answers false when the run is to stop.
  using TProgress = std::function<bool(int value)>;
  // True once the run is asked to stop (posts nothing).
  using TStopQuery = std::function<bool()>;

  TOptimizeSearch(const TOptRunInput& input, TProgress progress, TStopQuery stopQuery = {});
  // Unit vectors of the input's fixes (UnitVectors), shared by searches over
  // one input, and the run's shared tables (nullptr: the search's own).
  TOptimizeSearch(const TOptRunInput& input, std::shared_ptr<const std::vector<TOptVec>> vectors, TProgress progress,
                  TStopQuery stopQuery = {}, TOptTables* tables = nullptr);
  static std::shared_ptr<const std::vector<TOptVec>> UnitVectors(const TOptFixes& fixes);
  // The DMSt results leave their group's hidden result to the caller, who
  // runs it as a result of its own.
  void LeaveHiddenToCaller() noexcept { FHiddenElsewhere = true; }

  // Runs the procedure of the result's kind (a result in state 1 stays as it is).
  void Optimize(TOpt& result);
  // Every result of every group, in order; after each, onResult(group, index).
  // False when a stop ended the run.
  bool Run(TOptList& list, const std::function<void(int group, int index)>& onResult);

  // --- The shared searches (public for the tests)
  // False (and the search ends) once a stop was asked for.
  bool PostProgress(int value);
  bool Stopped() const noexcept { return FStopped; }
  const TOptFixes& Fixes() const noexcept { return FIn.Fixes; }
  int Last() const noexcept { return static_cast<int>(FIn.Fixes.size()) - 1; }
  // Fix-table indices of the altitude window (computed once).
  void FindAltitudeWindow(int& first, int& last);
  // Candidate list of the range; answers its length.
  int ReduceCandidates(int first, int last, double minLength, double tolerance);
  // Reduces the range with a minimum leg growing from 20 m by a third at a
  // time until fewer than `limit` candidates remain or the next minimum
  // would pass maxMinLegM (m); answers the count.
  int ReduceBelow(int first, int last, int limit, int maxMinLegM = std::numeric_limits<int>::max());
  // The free route's list: the tolerance grows from 3 m by a third at a time
  // until fewer than FreeRouteMaxCandidates remain; answers the count.
  int ReduceFreeRoute(int first, int last);
  const std::vector<int>& Candidates() const noexcept { return FCand; }
  void SetCandidates(std::vector<int> cand) { FCand = std::move(cand); }
  void BuildDistanceTable();
  size_t DistanceTableBytes() const noexcept { return FTableN * FTableN * sizeof(float); }
  // The largest table this search used, its own or a shared one.
  size_t PeakTableBytes() const noexcept { return FPeakTableBytes; }
  // s of processor time this search spent in FindFaiTriangle.
  double FaiTriangleSeconds() const noexcept { return static_cast<double>(FFaiNs) * 1e-9; }
  // m: the largest drop from a route's own start to its own finish that the
  // searches over the altitude window allow (NoDropRule when the rule is off).
  double WindowDropRule() const noexcept;
  // True when the finish entry lies less than maxDropM below the start entry.
  bool DropOk(int startEntry, int finishEntry, double maxDropM) const noexcept {
    return FIn.Fixes[static_cast<size_t>(startEntry)].alt - FIn.Fixes[static_cast<size_t>(finishEntry)].alt < maxDropM;
  }
  // The best route over first..last whose finish lies less than maxDropM
  // below its start.
  void OptimizeFreeRoute(TOpt& result, int first, int last, double maxDropM = NoDropRule);
  // Nearest mode: start in s0..s1, finish in f0..f1, closest pair (last wins
  // ties) among the pairs that keep maxDropM; any pair when none does.
  void FindClosureNearest(int s0, int s1, int f0, int f1, int& start, int& finish, double maxDropM = NoDropRule);
  // Longest mode: the pair with the longest span whose distance is at most
  // gapM and that keeps maxDropM.
  void FindClosureLongest(int s0, int s1, int f0, int f1, double gapM, int& start, int& finish,
                          double maxDropM = NoDropRule);
  // m: the perimeter when the legs (m) make an FAI triangle, else 0.
  double FaiTriangleDistance(float a, float b, float c) const noexcept {
    const double s = static_cast<double>(a) + b + c;
    if (s < FLargeTriangle) return (a > SmallFaiShare * s && b > SmallFaiShare * s && c > SmallFaiShare * s) ? s : 0;
    const bool upper = a < LargeFaiMaxShare * s && b < LargeFaiMaxShare * s && c < LargeFaiMaxShare * s;
    const bool lower = a > LargeFaiMinShare * s && b > LargeFaiMinShare * s && c > LargeFaiMinShare * s;
    return upper && lower ? s : 0;
  }
  // m: the least leg of an FAI triangle longer than best (m).
  double FaiLegFloor(double best) const noexcept;
  // Single-precision bounds of the triangle search's third corner, each
  // looser than the exact test: the least leg (m), the least and the largest
  // sum of its two legs (m), and the least of `above` times one leg less the
  // other (m).
  struct TFaiSieve {
    float leg, pair, pairMax, other, above;
  };
  // The shares of an FAI triangle with a leg of `leg` (m) or less, as
  // factors: a leg exceeds the least share when `above` times it exceeds
  // the other two together, and stays below the largest when `below` times
  // it stays below them.
  struct TFaiShares {
    double above, below;
  };
  TFaiShares FaiShares(double leg) const noexcept;
  // The triangles close with a start and finish that keep maxDropM.
  void FindHullTriangle(TOpt& result, int first, int last, double maxDropM = NoDropRule);
  void FindFaiTriangle(TOpt& result, int first, int last, double maxDropM = NoDropRule);
  void FindOutAndReturn(TOpt& result);
  void FindGoal(TOpt& result);
  // m: from this triangle distance on the 25 %/45 % leg rule applies (750 km
  // while the badge triangle is searched, else 500 km).
  double LargeTriangle() const noexcept { return FLargeTriangle; }
  void SetLargeTriangle(double m) noexcept { FLargeTriangle = m; }
  int RouteFix(int p) const noexcept { return FRouteFix[static_cast<size_t>(p)]; }
  // Point time of a fix-table entry.
  int32_t TimeOf(int entry) const noexcept;

 private:
  // Procedures per result kind.
  void OptimizeOLCplus(TOptOLCplus& r);
  void OptimizeOLCtriangle(TOpt& r, bool fai);
  void OptimizeDMST(TOpt& r, TOptKind kind);
  void OptimizeDMSTdeclared(TOptDMSTdeclared& r);
  void OptimizeFaiFree(TOpt& r);
  void OptimizeFaiTriangle(TOpt& r);
  void OptimizeSis(TOptSis& r);
  bool EnsureHidden(TOpt& r);
  void TriangleOverSpan(TOpt& r, int first, int last, double maxDropM);

  // Row a of the table in use: its entries from column a on (every column
  // of a whole table). A table of the upper half packs its rows, so reading
  // before column a reads the end of an earlier row.
  const float* Row(int a) const noexcept {
    const size_t r = static_cast<size_t>(a);
    return FTab + (FUpperOnly ? r * FTableN - r * (r + 1) / 2 : r * FTableN);
  }
  float D(int a, int b) const noexcept { return a <= b ? Row(a)[b] : Row(b)[a]; }
  // The candidates and table of the range from the run's shared tables:
  // `reduce` fills the candidate list when nobody built it yet.
  void UseSharedTable(TOptTables::TListKind kind, int first, int last, const std::function<void()>& reduce);
  // The distances of all pairs of the candidates, row by row, into table
  // (its memory reused); upperOnly: each row from its own column on, packed.
  void DistancesOfCandidates(TDistances& table, bool upperOnly) const;
  // The `take` entries of first..last nearest to the point, nearest first,
  // ties by entry.
  std::vector<int> NearestEntries(const TOptVec& c, int first, int last, size_t take) const;
  TFaiSieve FaiSieve(double best, float dio) const noexcept;
  double Dist(int a, int b) const noexcept;  // sphere distance of two fix-table entries
  // Predecessor-table solve of the free route over the current candidates;
  // route[p] receives candidate positions; the route keeps maxDropM. False on stop.
  bool SolveLegs(const TOpt& result, std::vector<int>& route, double maxDropM);
  // The solve from any candidate (start < 0) or from candidate `start` only,
  // then to a finish that keeps maxDropM; value receives the route's weighted
  // length. progress < 0 posts the solve's own percentages, else that value.
  bool SolveLegsFrom(const TOpt& result, int start, double maxDropM, int progress, std::vector<int>& route,
                     float& value);
  // The best route that keeps maxDropM, start by start, the most promising first.
  bool SolveLegsWithDrop(const TOpt& result, std::vector<int>& route, double maxDropM);
  // Closure and the five points of a triangle (vertices as fix-table entries,
  // any order) into result; answers the distance.
  double StoreTriangle(TOpt& result, int first, int last, int v1, int v2, int v3, double maxDropM);
  // The corners (fix-table entries, ascending; all -1 when none) of the
  // best FAI triangle over first..last under the current large-triangle
  // rule: another search's of the run, or found and kept for the others.
  // False on stop.
  bool FaiCorners(int first, int last, int (&v)[3]);
  // The passes of that search over the candidates (best: the perimeter, m),
  // then over the nearest fixes of the corners found. False on stop.
  bool FaiFirstPass(double& best, int (&v)[3]);
  bool FaiSecondPass(int first, int last, int K, double& best, int (&v)[3]);
  // The FAI triangle of the corners (-1: none found) into result, with its state.
  void StoreFaiTriangle(TOpt& result, int first, int last, const int (&v)[3], double maxDropM);
  // Free-route refinement around the route (candidate positions); false on stop.
  bool RefineRoute(const TOpt& result, std::vector<int>& routeEntries, int first, int last, double maxDropM);
  // Out-and-return (turn) or goal search over a list of entries; keeps best.
  bool SearchOutAndReturn(const std::vector<int>& list, bool withTurn, double& best, int& s, int& t, int& f);
  void StorePoint(TOptPt& p, int entry) const noexcept;
  // One split of the reduction: the entry kept, and the least deviation (m)
  // and the least longer end distance (m) of it and the splits above it.
  struct TSplit {
    int entry;
    double dev, len;
  };
  // A part of the range still to split, with the least deviation and the
  // least longer end distance (m) of the splits above it.
  struct TPart {
    int a, b;
    double dev, len;
  };
  // The split of the part that minLength and tolerance keep; false when none.
  bool SplitPart(const TPart& part, double minLength, double tolerance, TSplit& split) const;
  // The longitudes and latitudes of the fixes, for the reduction's scans.
  void EnsureLonLat() const;
  // Every split of the range first..last that minLength and tolerance keep.
  void SplitRange(int first, int last, double minLength, double tolerance, std::vector<TSplit>& splits) const;
  // The candidate list of the splits that a larger minLength and tolerance keep.
  int CandidatesOfSplits(int first, int last, const std::vector<TSplit>& splits, double minLength, double tolerance);
  // Path length (m) from entry 0 to each entry, exact, for the closure's skips.
  void EnsurePathLengths();
  // First index k >= from whose path length reaches target (capped at limit + 1).
  int SkipAlongPath(int from, double pathTarget, int limit) const noexcept;

  const TOptRunInput& FIn;
  TProgress FProgress;
  TStopQuery FStopQuery;
  bool FStopped = false;
  double FLargeTriangle = LargeTriangleM;
  int FWinFirst = -1, FWinLast = -1;
  std::vector<int> FCand;
  TDistances FTable;  // own table, when not a shared one
  std::shared_ptr<const TOptTable> FSharedTable;
  const float* FTab = nullptr;  // the table in use
  size_t FTableN = 0;
  // FTab holds the upper half only: the triangle search's tables. The route
  // solvers read whole rows (both halves) and run on free-route tables only.
  bool FUpperOnly = false;
  std::unique_ptr<TOptTables> FOwnTables;
  TOptTables* FTables;
  int64_t FFaiNs = 0;
  size_t FPeakTableBytes = 0;
  std::vector<int> FRouteFix = std::vector<int>(10, 0);
  std::vector<double> FPath;
  // rad: longitudes and latitudes of the fixes, for the candidate reduction,
  // and m² per rad² of that plane.
  mutable std::vector<double> FLon, FLat;
  mutable double FLonLatScale = 0;
  std::shared_ptr<const std::vector<TOptVec>> FVecs;
  const std::vector<TOptVec>& FVec;  // one per fix-table entry
  bool FHiddenElsewhere = false;
};
