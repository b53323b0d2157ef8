// Flight-versus-task evaluation: the orchestration, the zone visits along
// the flight, the combinations of visits, the interpolation of start and
// finish fixes, and the task distance and speed of every fix.
#include "planning/task_eval.h"

#include <QCoreApplication>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/app_error.h"
#include "core/distance.h"
#include "core/prompt.h"
#include "core/units.h"
#include "flights/flight.h"
#include "planning/task.h"

namespace {

// Translates within the "TTask" context, matching the texts of the drawing code.
QString Tr(const char* text) { return QCoreApplication::translate("TTask", text); }

// The progress callback is optional, so reports are sent only when one is set.
void Progress(const TTaskEvalContext& ctx, int percent, const QString& text) {
  if (ctx.Progress) ctx.Progress(percent, text);
}

// A stable merge sort that stays within its range whatever the comparison
// answers (the visit order is not a strict weak order in every case).
template <typename T, typename Cmp>
void MergeSort(std::vector<T>& items, Cmp cmp) {
  // Bottom-up merge: runs of width 1, 2, 4 and so on are merged into buf, then buf and items swap.
  // The right element is taken only when cmp(right, left) < 0, so equal items keep their order.
  // For example, n = 5 passes with widths 1, 2 and 4.
  const size_t n = items.size();
  std::vector<T> buf(n);
  for (size_t width = 1; width < n; width *= 2) {
    for (size_t lo = 0; lo < n; lo += 2 * width) {
      const size_t mid = std::min(lo + width, n), hi = std::min(lo + 2 * width, n);
      size_t i = lo, j = mid, k = lo;
      while (i < mid && j < hi) buf[k++] = cmp(items[j], items[i]) < 0 ? std::move(items[j++]) : std::move(items[i++]);
      while (i < mid) buf[k++] = std::move(items[i++]);
      while (j < hi) buf[k++] = std::move(items[j++]);
    }
    items.swap(buf);
  }
}

// Returns -1, 0 or 1 for the sign of v.
int Sign(int64_t v) noexcept { return (v > 0) - (v < 0); }

// Last fix and first fix weigh 2 each and the point index weighs 1, so opposite time signs cancel
// and the index decides. For example, a later last fix (+2), an earlier first fix (-2) and a
// smaller index (-1) give -1, which sorts a first.
int CompareVisits(const TZoneListItem* a, const TZoneListItem* b) noexcept {
  return 2 * Sign(static_cast<int64_t>(a->LastFix) - b->LastFix) +
         2 * Sign(static_cast<int64_t>(a->FirstFix) - b->FirstFix) + Sign(a->PointIndex - b->PointIndex);
}

// The point index dominates through a factor of 1000000 computed in 64 bits, and the first fix
// breaks ties. For example, points 2 and 1 with first fixes 10 and 500 give 1000000 - 490 > 0.
int CompareVisitsByPoint(const TZoneListItem* a, const TZoneListItem* b) noexcept {
  const int64_t d = static_cast<int64_t>(a->PointIndex - b->PointIndex) * 1000000 + (a->FirstFix - b->FirstFix);
  return Sign(d);
}

// The quicksort of the row table: partitions around the middle row.
template <typename Key, typename Cmp>
void QuickSortRows(std::vector<TZoneArray>& rows, int l, int r, Key key, Cmp cmp) {
  // Hoare partition around the key of the middle row. The left part is sorted by recursion and the
  // right part by the loop, so cmp < 0 keys end up first.
  while (l < r) {
    int i = l, j = r;
    const auto pivot = key(rows[static_cast<size_t>((l + r) / 2)]);
    do {
      while (cmp(key(rows[static_cast<size_t>(i)]), pivot) < 0) ++i;
      while (cmp(key(rows[static_cast<size_t>(j)]), pivot) > 0) --j;
      if (i <= j) {
        std::swap(rows[static_cast<size_t>(i)], rows[static_cast<size_t>(j)]);
        ++i;
        --j;
      }
    } while (i <= j);
    if (l < j) QuickSortRows(rows, l, j, key, cmp);
    l = i;
  }
}

// Task distance (dot) and speed on task (sot) of every fix along Result.
void FillTaskValues(const TTask& task, TFlight& fl, const TTaskEvalContext& ctx) {
  // Precondition: Result exists and has rows. For each leg, a fix's task distance is the leg
  // length minus its remaining distance to the leg end, plus the distance done before the leg. For
  // example, done 30, leg 20 and 5 to go give 45. Fixes before the first row keep their value.
  const TStatList& res = *task.Result;
  const int n = fl.Count();
  TFix& lo = fl.MutableMinFix();
  TFix& hi = fl.MutableMaxFix();
  lo.dot = hi.dot = 0;
  lo.sot = hi.sot = 0;
  if (n == 0) return;
  const auto clampIndex = [n](int i) { return std::clamp(i, 0, n - 1); };

  double done = 0;
  int lastWritten = -1;
  for (int k = 1; k < res.Count(); ++k) {
    const TStatPoint& p = *res.Row(k);
    const TStatPoint& q = *res.Row(k - 1);
    double endLat = p.LegLat, endLon = p.LegLon;
    // In Short mode the leg ends at the task point's own lkAt position instead of the row's leg
    // position.
    if (task.Setting.Short && p.TaskPoint) {
      float la = 0, lon = 0;
      p.TaskPoint->GetLegPos(lkAt, ctx.Task, la, lon);
      endLat = la;
      endLon = lon;
    }
    // The fix that ends one leg also starts the next, so it is written twice and the later leg's
    // value stays.
    for (int i = clampIndex(q.FixIndex); i <= clampIndex(p.FixIndex); ++i) {
      TFix& f = fl.Fix(i);
      float d = 0, c = 0;
      GetDistanceBearing(f.la, f.lo, endLat, endLon, d, c, ctx.Task.DistFormula);
      f.dot = static_cast<float>(p.Dis - d + done);
      lastWritten = i;
    }
    done += p.Dis;
  }
  // Fixes after the last row hold the last written distance, so the distance does not fall after
  // the route ends.
  if (lastWritten >= 0)
    for (int i = lastWritten + 1; i < n; ++i) fl.Fix(i).dot = fl.Fix(lastWritten).dot;

  // Speed is the change in task distance per second, filtered: the previous speed weighs w =
  // min(DotFilter, seconds since fix i0). For example, with DotFilter 30, 40 s in, dt 2, v 10 and
  // a previous 8, (8*30 + 10*2)/32 = 8.125. At i0, w is 0, so the speed equals v.
  const int i0 = std::max(1, res.Row(0)->FixIndex + 1);
  const int iLast = std::min(res.Rows.back()->FixIndex, n - 1);
  float top = 0;
  if (i0 < n) {
    const int32_t t0 = fl.Fix(i0).tsec;
    for (int i = i0; i <= iLast; ++i) {
      TFix& f = fl.Fix(i);
      const TFix& g = fl.Fix(i - 1);
      const float dt = static_cast<float>(f.tsec - g.tsec);
      const float v = dt > 0 ? (f.dot - g.dot) / dt : 0.0f;
      const float w = static_cast<float>(std::min<int64_t>(ctx.Eval.DotFilter, static_cast<int64_t>(f.tsec) - t0));
      // Two fixes of the same second at the first step have no time to weigh.
      const float denom = dt + w;
      f.sot = denom > 0 ? (g.sot * w + v * dt) / denom : g.sot;
      top = std::max(top, f.sot);
    }
  }
  // The upper range becomes the peak speed only if it is positive. A fixed range from the flight
  // settings replaces both bounds when max > min and auto range is off.
  if (top > 0) hi.sot = top;
  lo.sot = 0;
  const TFlightSettings& fs = fl.Settings();
  if (fs.MaxVal.sot > fs.MinVal.sot && !fs.SotAutoRange) {
    lo.sot = fs.MinVal.sot;
    hi.sot = fs.MaxVal.sot;
  }
}

}  // namespace

// One shared instance, created on the first call; TTaskEvalContext::Current copies it.
TTaskEvalSettings& TaskEvalSettings() noexcept {
  static TTaskEvalSettings settings;
  return settings;
}

// Bundles the task context, a copy of the evaluation settings and the current prompt as they stand
// at the call.
TTaskEvalContext TTaskEvalContext::Current() {
  TTaskEvalContext c;
  c.Task = TTaskContext::Current();
  c.Eval = TaskEvalSettings();
  c.Prompt = CurrentPrompt();
  return c;
}

// --- Visits and combinations -------------------------------------------------------

void TZoneListItem::GetFixes(TFlight& flight, int limit) {
  // The simplified fixes are cached per limit; calling again with the same limit does no work.
  if (limit == FixesLimit) return;
  FixesLimit = limit;
  // The visit's own fixes: a fix outside the zone never becomes a scoring position.
  TLoLaRect rect;
  const TFixArray fixes = flight.GetFixes(FirstFix, LastFix, false, rect);
  Fixes = TFlight::SimplifyFixes(fixes, limit, false, rect);
}

// The table starts with a single row of RowLength null entries, which the builders fill as the
// work row.
TZoneTable::TZoneTable(TTask* task, int rowLength, int maxComb)
    : Task(task), RowLength(rowLength), MaxComb(maxComb) {
  Rows.emplace_back(static_cast<size_t>(RowLength), nullptr);
}

// Commits only if something was placed since the last commit, so a row is committed once for its
// deepest placement. The row is cut to n entries, storage doubles when full, and row Count-1 is
// copied into a new slot padded with nulls so deeper building keeps the prefix. Exceeding MaxComb
// throws.
void TZoneTable::CommitRow(int n) {
  if (!Dirty) return;
  Dirty = false;
  TZoneArray& row = WorkRow();
  row.resize(static_cast<size_t>(n));
  if (Count == static_cast<int>(Rows.size())) Rows.resize(2 * static_cast<size_t>(Count), TZoneArray(RowLength));
  TZoneArray& next = Rows[static_cast<size_t>(Count)];
  next = Rows[static_cast<size_t>(Count - 1)];
  next.resize(static_cast<size_t>(RowLength), nullptr);
  ++Count;
  if (MaxComb < Count) throw EAppError(Tr("Too many posibilites. Calculation will take too long."));
}

// Indices out of range are ignored. Count drops only when the removed row lay among the counted
// ones.
void TZoneTable::DeleteRow(int index) {
  if (index < 0 || index >= static_cast<int>(Rows.size())) return;
  Rows.erase(Rows.begin() + index);
  if (index < Count) --Count;
}

// A row ending in null was never fully built and is removed, as is an empty row. The table is then
// cut to Count rows and Count set to the size.
void TZoneTable::DeleteOpenRows() {
  for (int i = static_cast<int>(Rows.size()) - 1; i >= 0; --i) {
    const TZoneArray& r = Rows[static_cast<size_t>(i)];
    if (r.empty() || r.back() == nullptr) DeleteRow(i);
  }
  Rows.resize(static_cast<size_t>(std::min<int>(Count, static_cast<int>(Rows.size()))));
  Count = static_cast<int>(Rows.size());
}

// Keeps only rows of the greatest length, so lengths 5, 5, 3 keep the two rows of 5. The kept rows
// are then ordered by their first visit's FirstFix, latest first.
void TZoneTable::KeepLongestRows() {
  Rows.resize(static_cast<size_t>(std::clamp<int>(Count, 0, static_cast<int>(Rows.size()))));
  if (Rows.size() < 2) return;
  const auto length = [](const TZoneArray& r) { return static_cast<int>(r.size()); };
  // Longest first.
  QuickSortRows(Rows, 0, static_cast<int>(Rows.size()) - 1, length, [](int a, int b) { return b - a; });
  const size_t longest = Rows[0].size();
  size_t keep = 1;
  while (keep < Rows.size() && Rows[keep].size() >= longest) ++keep;
  Rows.resize(keep);
  Count = static_cast<int>(keep);
  if (!Rows[0].empty() && Rows.size() >= 2) {
    // A row with no first visit gets key -1 and sorts last.
    const auto start = [](const TZoneArray& r) { return r.empty() || !r[0] ? -1 : r[0]->FirstFix; };
    // Latest start first.
    QuickSortRows(Rows, 0, static_cast<int>(Rows.size()) - 1, start, [](int a, int b) { return Sign(b - a); });
  }
}

// Visits are sorted by point, then first fix. At depth d, only visits of point d whose LastFix is
// after afterFix (the FirstFix of the visit chosen for point d-1) are tried. The scan stops once
// the point index exceeds the depth.
void TZoneTable::BuildOrdered(int depth, int position, int afterFix) {
  for (size_t j = static_cast<size_t>(position); j < Visits.size(); ++j) {
    TZoneListItem* v = Visits[j].get();
    if (v->PointIndex > depth) break;
    if (v->PointIndex != depth || v->LastFix <= afterFix || depth >= RowLength) continue;
    WorkRow()[static_cast<size_t>(depth)] = v;
    Dirty = true;
    BuildOrdered(depth + 1, static_cast<int>(j) + 1, v->FirstFix);
  }
  CommitRow(depth);
}

// Equal indices never differ, and a missing point always differs. Otherwise the lkAt positions
// under Context are compared for exact equality.
bool TZoneTable::PointsDiffer(int a, int b) const {
  if (a == b) return false;
  const TTaskPoint* p = Task->GetTaskPoint(a);
  const TTaskPoint* q = Task->GetTaskPoint(b);
  if (!p || !q) return true;
  return p->GetLegLat(lkAt, Context) != q->GetLegLat(lkAt, Context) ||
         p->GetLegLon(lkAt, Context) != q->GetLegLon(lkAt, Context);
}

// Visits are in time order, so a row's visits advance in time. The first FixedPoints depths take
// points 0, 1, ... in turn, and later depths take any point at or above FixedPoints. Rows stop at
// MaxPoints or RowLength entries, and cancellation is polled on each call.
void TZoneTable::BuildSelected(int depth, int position) {
  if (Cancel && Cancel->IsCancelled()) Cancelled = true;
  if (Cancelled) return;
  for (size_t j = static_cast<size_t>(position); j < Visits.size(); ++j) {
    if (Cancelled) return;
    if (depth >= MaxPoints || depth >= RowLength) break;
    TZoneListItem* v = Visits[j].get();
    const TZoneArray& row = WorkRow();
    bool ok = depth < FixedPoints ? v->PointIndex == depth : v->PointIndex >= FixedPoints;
    // A visit must lie at a different position from the one before it. It must also differ from
    // the one two back unless it is a finish, so an A-B-A return is allowed only when it finishes.
    ok = ok && (depth == 0 || PointsDiffer(row[static_cast<size_t>(depth - 1)]->PointIndex, v->PointIndex));
    ok = ok && (depth < 2 || PointsDiffer(row[static_cast<size_t>(depth - 2)]->PointIndex, v->PointIndex) ||
                v->Role == 2);
    if (!ok) continue;
    WorkRow()[static_cast<size_t>(depth)] = v;
    Dirty = true;
    BuildSelected(depth + 1, static_cast<int>(j) + 1);
  }
  CommitRow(depth);
}

// --- Orchestration ------------------------------------------------------------------

int TTask::LandingFixIndex(TFlight* flight) const { return flight ? flight->GetSoaringEnd() : -1; }

// A time within 60 s of the landing gives "Outlanding"; for example, 30 s apart gives "Outlanding"
// and 90 s gives "Photo Landing".
QString TTask::LandingText(int timeSec, int landingTimeSec) {
  return std::abs(static_cast<int64_t>(timeSec) - landingTimeSec) >= 60 ? Tr("Photo Landing") : Tr("Outlanding");
}

// Fills EndPoint from the fix and appends a row that points at EndPoint, so later passes can
// recognise the end row by identity.
void TTask::AddEndRow(const TFlight& flight, const TFix& fix, int fixIndex, float dis) {
  EndPoint.Lat = fix.la;
  EndPoint.Lon = fix.lo;
  EndPoint.Name = LandingText(fix.tsec, flight.Landing().tsec);
  TStatPoint* row = Result->Add();
  row->FixIndex = fixIndex;
  row->TaskPoint = &EndPoint;
  row->Time = fix.tsec;
  row->Alt = fix.aa;
  row->LegLat = fix.la;
  row->LegLon = fix.lo;
  row->Dis = dis;
}

// Chooses among multi-start, speed-section or plain route search, then sets elevations, leg winds
// and, with fillFixes, the per-fix task values. IgnoreFixedPositions is put back at the end, so
// changes made by the searches do not outlast the call.
void TTask::EvaluateFlight(TFlight* flight, bool fillFixes, TTaskEvalContext& ctx) {
  if (!flight) return;
  TFlight& fl = *flight;
  const bool savedIgnore = ctx.Task.IgnoreFixedPositions;
  if (!Result) Result = std::make_unique<TStatList>();
  // A latitude of -100 lies outside any real latitude, so EndPoint holds no position until an end
  // row is added.
  EndPoint.Lat = EndPoint.Lon = -100;
  Result->Clear();

  const TFlightSettings& fs = fl.Settings();
  if (fillFixes) {
    for (int i = 0; i < fl.Count(); ++i) {
      fl.Fix(i).dot = 0;
      fl.Fix(i).sot = 0;
    }
    fl.MutableMinFix().dot = fs.MinVal.dot;
    fl.MutableMinFix().sot = fs.MinVal.sot;
    fl.MutableMaxFix().dot = fs.MaxVal.dot;
    fl.MutableMaxFix().sot = fs.MaxVal.sot;
  }
  // The task bit (16) of ValuesVary is cleared first, so a task with fewer than two points leaves
  // it off.
  fl.SetValuesVary(static_cast<uint16_t>(fl.ValuesVary() & ~16u));
  if (Count() < 2) return;
  fl.SetValuesVary(static_cast<uint16_t>(fl.ValuesVary() | 16u));
  StatsDirty = true;
  fl.RaiseChange(UM_FLIGHTSETTINGSCHANGED);

  // A task never recalculated has no timed section yet.
  if (SSIndex < 0 || ESIndex < 0) {
    // Recalculates on a copy with fixed positions honoured; ctx itself is left unchanged.
    TTaskContext plain = ctx.Task;
    plain.IgnoreFixedPositions = false;
    Recalc(plain);
  }

  // The search starts at the soaring begin, or later at the NoStart time when the task has no
  // gates.
  int first = fl.GetSoaringBegin();
  if (Setting.NoStart != 0 && Setting.GateCount < 1)
    first = std::max(first, fl.FindFixByTime(Setting.NoStart));
  const int last = fl.GetSoaringEnd();

  if (Setting.MultiStart && Starts.Count() >= 1) {
    // The task's own start is set aside; each alternative start takes its
    // place and its zone. The starts tried stay alive until the route that
    // may point at one of them has been read.
    std::unique_ptr<TTaskPoint> aside = std::move(FPoints[0]);
    std::vector<std::unique_ptr<TTaskPoint>> tried;
    // Each alternative start, given the own start's zone, is tried in slot 0 with a full route
    // search.
    for (int s = 0; s < Starts.Count(); ++s) {
      auto start = std::make_unique<TTaskPoint>();
      start->Assign(Starts.GetStart(s));
      start->Zone.CopyZone(aside->Zone);
      FPoints[0] = std::move(start);
      FindRoute(flight, first, last, ctx);
      tried.push_back(std::move(FPoints[0]));
    }
    // The own start comes back, takes the data of the start used by Result's first row, and every
    // row pointing at a tried start is redirected to it.
    FPoints[0] = std::move(aside);
    TTaskPoint* own = FPoints[0].get();
    if (Result->Count() > 0) {
      own->Assign(Result->Row(0)->TaskPoint);
      for (const auto& row : Result->Rows)
        for (const auto& t : tried)
          if (row->TaskPoint == t.get()) row->TaskPoint = own;
    }
    // Recalculating after the own start has been assigned makes the task values follow the chosen
    // start.
    TTaskContext plain = ctx.Task;
    plain.IgnoreFixedPositions = false;
    Recalc(plain);
  } else if (SSIndex > 0 || ESIndex < Count() - 1) {
    EvaluateSpeedSection(flight, ctx);
  } else {
    FindRoute(flight, first, last, ctx);
  }

  // Elevations of the points reached.
  for (const auto& row : Result->Rows) {
    // Terrain elevation at the reached point, or at 0,0 when the row has no point; NoValue falls
    // back to the landing altitude. The value is written to each task point that is the row's
    // object, and to EndPoint.
    float elev = fl.Services().Terrain->GetElevation(true, row->TaskPoint ? row->TaskPoint->Lon : 0,
                                                     row->TaskPoint ? row->TaskPoint->Lat : 0);
    if (elev == NoValue) elev = fl.Landing().aa;
    for (int i = 0; i < Count(); ++i)
      if (GetTaskPoint(i) == row->TaskPoint) GetTaskPoint(i)->Elev = elev;
    if (row->TaskPoint == &EndPoint) EndPoint.Elev = elev;
  }

  // Mean wind of every leg.
  for (int k = 1; k < Result->Count(); ++k) {
    TStatPoint& p = *Result->Row(k);
    // Wind per leg is the mean of the fixes' wind components over the leg, skipping NoValue.
    // Direction is atan2(sx, sy) and speed is the magnitude; for example, sx 3 and sy 4 give speed
    // 5. A leg without wind data keeps its old values.
    const int a = std::clamp(Result->Row(k - 1)->FixIndex, 0, fl.Count() - 1);
    const int b = std::clamp(p.FixIndex, 0, fl.Count() - 1);
    double sx = 0, sy = 0;
    int n = 0;
    for (int i = a; i <= b; ++i) {
      const TFix& f = fl.Fix(i);
      if (f.wx == NoValue || f.wy == NoValue) continue;
      sx += f.wx;
      sy += f.wy;
      ++n;
    }
    if (n > 0) {
      sx /= n;
      sy /= n;
      p.WindDir = std::atan2(sx, sy);
      p.WindSpeed = std::sqrt(sx * sx + sy * sy);
    }
  }

  // Only the task speed channel is smoothed after the task values are filled.
  if (fillFixes && Result->Count() > 0) {
    FillTaskValues(*this, fl, ctx);
    fl.SmoothValues(1u << fvTaskSpeed);
  }
  ctx.Task.IgnoreFixedPositions = savedIgnore;
}

// --- Steps of the route search over the visits ------------------------------------

void TZoneTable::AddVisit(int pointIndex, uint8_t role, int firstFix, int lastFix, bool tolerance) {
  // Appends a visit of fixes firstFix..lastFix; a tolerance visit is a near miss, not a real
  // entry.
  auto item = std::make_unique<TZoneListItem>();
  item->Tolerance = tolerance;
  item->PointIndex = pointIndex;
  item->Role = role;
  item->FirstFix = firstFix;
  item->LastFix = lastFix;
  Visits.push_back(std::move(item));
}

void TZoneTable::SortVisitsByTime() {
  // The stable merge keeps visits the comparison cannot tell apart in their collection order.
  MergeSort(Visits, [](const auto& a, const auto& b) { return CompareVisits(a.get(), b.get()); });
}

// For each real visit, later near misses of the same point are removed up to the next point's
// visit, and also up to a visit starting after it ends, except for start visits and the first
// visit. Earlier near misses of the same point that end at or after its first fix are removed too.
// In random order a scan also stops at any other point.
void TZoneTable::HideNearMisses(bool randomOrder) {
  auto& visits = Visits;
  const auto removeAt = [&visits](int j) { visits.erase(visits.begin() + j); };
  for (int r = 0; r < static_cast<int>(visits.size()); ++r) {
    const TZoneListItem* R = visits[static_cast<size_t>(r)].get();
    if (R->Tolerance) continue;
    // The fixes just past a start line are near misses of it: as later
    // starts they would win over the crossing itself.
    const bool start = R->PointIndex == 0;
    for (int j = r + 1; j < static_cast<int>(visits.size());) {
      const TZoneListItem* V = visits[static_cast<size_t>(j)].get();
      if (randomOrder && V->PointIndex != R->PointIndex) break;
      if (!start && r != 0 && V->FirstFix > R->LastFix) break;
      if (V->PointIndex == R->PointIndex + 1) break;
      if (V->PointIndex == R->PointIndex && V->Tolerance)
        removeAt(j);
      else
        ++j;
    }
    // Decrementing r after an erase before it keeps r on the same real visit.
    for (int j = r - 1; j >= 0; --j) {
      const TZoneListItem* V = visits[static_cast<size_t>(j)].get();
      if (randomOrder && V->PointIndex != R->PointIndex) break;
      if (V->LastFix < R->FirstFix) break;
      if (V->PointIndex == R->PointIndex && V->Tolerance) {
        removeAt(j);
        --r;
      }
    }
  }
}

// Finds the last real start visit followed by a visit of point 1 (in random order, by any
// non-start visit). Every earlier start near miss is then removed; only that last start is
// handled.
void TZoneTable::DropNearMissesBeforeLastStart(bool randomOrder) {
  auto& visits = Visits;
  for (int r = static_cast<int>(visits.size()) - 1; r >= 0; --r) {
    const TZoneListItem* R = visits[static_cast<size_t>(r)].get();
    if (R->PointIndex != 0 || R->Tolerance) continue;
    bool followed = false;
    for (size_t j = static_cast<size_t>(r) + 1; j < visits.size() && !followed; ++j)
      followed = randomOrder ? visits[j]->PointIndex != 0 : visits[j]->PointIndex == 1;
    if (!followed) continue;
    for (int j = r - 1; j >= 0; --j)
      if (visits[static_cast<size_t>(j)]->PointIndex == 0 && visits[static_cast<size_t>(j)]->Tolerance)
        visits.erase(visits.begin() + j);
    break;
  }
}

// Removes every visit before the first start visit; with no start visit, all visits go.
void TZoneTable::DropVisitsBeforeStart() {
  size_t j = 0;
  while (j < Visits.size() && Visits[j]->PointIndex != 0) ++j;
  Visits.erase(Visits.begin(), Visits.begin() + static_cast<std::ptrdiff_t>(j));
}

// Removes a visit that repeats the point of the one before it, except for start visits, so
// repeated starts remain to choose from.
void TZoneTable::DropRepeatedVisits() {
  for (size_t j = 1; j < Visits.size();) {
    if (Visits[j]->PointIndex != 0 && Visits[j]->PointIndex == Visits[j - 1]->PointIndex)
      Visits.erase(Visits.begin() + static_cast<std::ptrdiff_t>(j));
    else
      ++j;
  }
}

// Random order keeps the time order; fixed order re-sorts by point, then first fix, for
// BuildOrdered. The combination limit thrown by CommitRow ends the build without losing committed
// rows.
void TZoneTable::BuildCombinations(bool randomOrder, int maxPoints, int fixedPoints, IPrompt* prompt) {
  try {
    if (randomOrder) {
      MaxPoints = maxPoints;
      FixedPoints = fixedPoints;
      BuildSelected(0, 0);
    } else {
      MergeSort(Visits, [](const auto& a, const auto& b) { return CompareVisitsByPoint(a.get(), b.get()); });
      BuildOrdered(0, 0, 0);
    }
  } catch (const EAppError& e) {
    // The limit of combinations: the rows made so far are scored.
    if (prompt) prompt->Tell(TPromptKind::Information, e.Message());
  }
}

// CommitRow always leaves a copy at index Count-1 as the next work row, which is removed here
// before the unfinished rows.
void TZoneTable::DropWorkAndOpenRows() {
  DeleteRow(Count - 1);
  DeleteOpenRows();
}

// Each row is cut at the first null or at a visit starting after the landing fix. For example,
// landing fix 900 with first fixes 100, 500, 950 keeps two visits. A landing fix of -1 empties
// every row.
void TZoneTable::CutRowsAfterLanding(int landingFix) {
  for (TZoneArray& row : Rows) {
    size_t k = 0;
    while (k < row.size() && row[k] && row[k]->FirstFix <= landingFix) ++k;
    row.resize(k);
  }
}

// The last `closing` points must end a row as one consecutive run. Scanning back from the row end,
// matches count down from the last point and a mismatch restarts the count. For example, with 6
// points and closing 2, the row 0,3,4,2,4,5 finds cutAt 4 and becomes 0,3,2,4,5. Without such a
// run, all closing-point visits are removed.
void TZoneTable::KeepClosingPoints(int pointCount, int closing) {
  if (closing <= 0) return;
  const int lastPoint = pointCount - 1;
  const auto isClosing = [&](const TZoneListItem* e) { return e->PointIndex > lastPoint - closing; };
  for (TZoneArray& row : Rows) {
    int expected = lastPoint;
    int cutAt = -1;
    for (int idx = static_cast<int>(row.size()) - 1; idx >= 0; --idx) {
      if (row[static_cast<size_t>(idx)]->PointIndex == expected)
        --expected;
      else
        expected = lastPoint;
      if (expected <= lastPoint - closing) {
        cutAt = idx;
        break;
      }
    }
    if (cutAt >= 0) {
      row.resize(std::min(row.size(), static_cast<size_t>(cutAt + closing)));
      TZoneArray kept;
      for (size_t k = 0; k < row.size(); ++k)
        if (static_cast<int>(k) >= cutAt || !isClosing(row[k])) kept.push_back(row[k]);
      row.swap(kept);
    } else {
      std::erase_if(row, isClosing);
    }
  }
}

// --- Route search --------------------------------------------------------------------

void TTask::CollectVisits(const TFlight& fl, int p, int firstFix, int lastFix, TZoneTable& table,
                          const TTaskEvalContext& ctx) const {
  const TTaskSetting& st = Setting;
  // Near misses are tracked only when a distance or height tolerance is set.
  const bool tolerance = st.NearDis > 0 || st.NearAlt > 0;
  const TTaskPoint& point = *GetTaskPoint(p);
  const bool isStart = point.Role == 0, isFinish = point.Role == 2;
  // For start and speed-start zones, FirstFix moves to each inside fix, so the visit's first fix
  // is its exit, unless StartOnEntry is set. A finish visit keeps only its first inside fix.
  const bool exitCounts = (isStart || point.Zone.SpeedStyle == ssStart) && !st.StartOnEntry;
  TZoneListItem* open = nullptr;
  float best = 0;
  const auto openVisit = [&](int i, bool near) {
    table.AddVisit(p, point.Role, i, i, near);
    open = table.Visits.back().get();
  };
  for (int i = firstFix; i <= lastFix; ++i) {
    const TFix& f = fl.Fix(i);
    float excess = 0;
    float v = 0;
    // A line zone is tested against the next fix for a start and the previous fix otherwise, both
    // clamped to the scanned range; a value >= 0 means inside or crossed.
    if (point.Zone.LineOnly) {
      const int other = isStart ? std::min(i + 1, lastFix) : std::max(i - 1, firstFix);
      v = LineCrossing(f, fl.Fix(other), excess, point, ctx.Task);
    } else {
      v = InZoneMaxAlt(f, point, excess, ctx.Task);
    }
    if (v >= 0) {
      if (!open) {
        openVisit(i, false);
      } else if (open->Tolerance) {
        open->Tolerance = false;
        open->FirstFix = open->LastFix = i;
      }
      if (!isFinish) {
        open->LastFix = i;
        if (exitCounts) open->FirstFix = i;
      }
    } else if (tolerance) {
      // A finish ends any open visit here and gets no near misses.
      if (isFinish) {
        open = nullptr;
        continue;
      }
      float miss = 0;
      // When the zone test reports an excess, its negated value is the miss. Otherwise the miss is
      // the distance to the zone, with the height above MaxAlt as excess; a MaxAlt of 0 adds no
      // height excess.
      if (excess != 0) {
        miss = -v;
      } else {
        miss = DistanceToZone(point, true, nullptr, f.la, f.lo, ctx.Task);
        const float above = f.aa - point.Zone.MaxAlt;
        excess = above >= 0 && point.Zone.MaxAlt != 0 ? above : 0;
      }
      // A fix beyond tolerance closes the visit. An open near miss moves to the closest fix so
      // far, with later fixes winning ties. An open real visit just closes, so the next near fix
      // starts a new near miss.
      if (miss > st.NearDis || excess > st.NearAlt) {
        open = nullptr;
      } else if (open && open->Tolerance) {
        if (miss <= best) {
          open->FirstFix = open->LastFix = i;
          best = miss;
        }
      } else if (open) {
        open = nullptr;
      } else {
        openVisit(i, true);
        best = miss;
      }
    } else {
      open = nullptr;
    }
  }
}

// Collects the interpolated start time of each row that begins with a start-role visit inside the
// flight. Zero times are skipped, and duplicates are kept.
void TTask::FillStartTimes(TFlight* flight, const TZoneTable& table, const TTaskEvalContext& ctx) const {
  std::vector<int32_t>& times = flight->StartTimes();
  times.clear();
  for (const TZoneArray& row : table.Rows) {
    if (row.empty() || !row[0] || row[0]->Role != 0 || row[0]->FirstFix >= flight->Count()) continue;
    TFix zf;
    GetZoneFix(flight, row[0]->FirstFix, zf, 0, ctx);
    if (zf.tsec != 0) times.push_back(zf.tsec);
  }
}

// Random order filters for the closing points and scores every row. Fixed order records start
// times, keeps the longest rows and scores each by waypoint distance or free route; it then drops
// start times later than the time of Result's second row. Progress runs from 90 to 100, so row 2
// of 4 gives 95.
void TTask::ScoreRows(TFlight* flight, TZoneTable& table, TTaskEvalContext& ctx) {
  const TTaskSetting& st = Setting;
  const QString text = Tr("Calculating Task ...");
  if (st.RandomOrder) {
    table.KeepClosingPoints(Count(), st.AfterPts);
    const int rows = static_cast<int>(table.Rows.size());
    for (int r = 0; r < rows; ++r) {
      ScoreSequence(flight, table.Rows[static_cast<size_t>(r)], ctx);
      Progress(ctx, 90 + (r + 1) * 10 / std::max(rows, 1), text);
    }
    return;
  }
  FillStartTimes(flight, table, ctx);
  table.KeepLongestRows();
  const int kept = static_cast<int>(table.Rows.size());
  for (int r = 0; r < kept; ++r) {
    if (st.WpDis)
      ScoreWaypointRoute(flight, table.Rows[static_cast<size_t>(r)], ctx);
    else
      ScoreFreeRoute(flight, table.Rows[static_cast<size_t>(r)], kept - 1, ctx);
    Progress(ctx, 90 + (r + 1) * 10 / std::max(kept, 1), text);
  }
  // A start after the first point reached is no start of this route.
  if (Result->Count() > 1) {
    const int32_t reached = Result->Row(1)->Time;
    std::erase_if(flight->StartTimes(), [reached](int32_t t) { return t > reached; });
  }
}

// Recalculates the task, clamps the fix range, then collects visits per point, with progress 27,
// 54 and 81 for three points. It cleans the visit list, builds and trims the combinations, and
// scores them. Rows are as long as the larger of MaxPts and the point count.
void TTask::FindRoute(TFlight* flight, int firstFix, int lastFix, TTaskEvalContext& ctx) {
  if (!flight) return;
  TFlight& fl = *flight;
  if (!Result) Result = std::make_unique<TStatList>();
  {
    TTaskContext plain = ctx.Task;
    plain.IgnoreFixedPositions = false;
    Recalc(plain);
  }
  const int n = Count();
  if (n < 1 || fl.Count() == 0) return;
  firstFix = std::clamp(firstFix, 0, fl.Count() - 1);
  lastFix = std::clamp(lastFix, 0, fl.Count() - 1);
  const QString text = Tr("Calculating Task ...");
  const TTaskSetting& st = Setting;
  TZoneTable table(this, std::max<int>(st.MaxPts, n), ctx.Eval.MaxCombTask);
  table.Cancel = ctx.Cancel;
  table.Context = ctx.Task;

  for (int p = 0; p < n; ++p) {
    Progress(ctx, (p + 1) * 81 / n, text);
    CollectVisits(fl, p, firstFix, lastFix, table, ctx);
  }
  table.SortVisitsByTime();
  table.HideNearMisses(st.RandomOrder);
  Progress(ctx, 82, text);
  table.DropNearMissesBeforeLastStart(st.RandomOrder);
  Progress(ctx, 83, text);
  table.DropVisitsBeforeStart();
  Progress(ctx, 84, text);
  if (st.RandomOrder || st.WpDis) table.DropRepeatedVisits();
  Progress(ctx, 85, text);
  table.BuildCombinations(st.RandomOrder, st.MaxPts, st.BeforePts, ctx.Prompt);
  Progress(ctx, 88, text);
  table.DropWorkAndOpenRows();
  table.CutRowsAfterLanding(LandingFixIndex(flight));
  Progress(ctx, 89, text);
  ScoreRows(flight, table, ctx);
  // The final call with 0 and an empty text resets the progress display.
  Progress(ctx, 0, QString());
}

// --- Interpolation at the zone boundary ----------------------------------------------

void TTask::GetZoneFix(TFlight* flight, int fixIndex, TFix& fix, int pointIndex, const TTaskEvalContext& ctx) const {
  // Starts from fix a. For a finish with interpolation it looks back to fix a-1, and for a start
  // it looks forward to a+1; otherwise the raw fix stays. The fraction f from a toward b becomes
  // the time, position and altitude. For example, a finish with tsec 104 and 100 and f 0.4 gives
  // 102.4, which truncates to 102, plus 1 is 103.
  if (!flight || flight->Count() == 0) return;
  const TFlight& fl = *flight;
  const int a = std::clamp(fixIndex, 0, fl.Count() - 1);
  fix = fl.Fix(a);
  const TTaskPoint* point = GetTaskPoint(pointIndex);
  if (!point) return;
  const bool isFinish = point->Role == 2, isStart = point->Role == 0;
  int b = 0;
  if (isFinish && ctx.Eval.InterpolateFinishTime)
    b = std::max(a - 1, 0);
  else if (isStart && ctx.Eval.InterpolateStartTime)
    b = std::min(a + 1, fl.Count() - 1);
  else
    return;
  const TFix& fa = fl.Fix(a);
  const TFix& fb = fl.Fix(b);
  double f = 0;
  if (point->Zone.LineOnly) {
    float excess = 0;
    const float c = LineCrossing(fa, fb, excess, *point, ctx.Task);
    // No crossing value and no excess means no interpolation, and the raw fix stays.
    if (c <= 0 && excess == 0) return;
    f = std::fabs(c);
  } else {
    float e1 = 0, e2 = 0;
    const double v1 = InZoneMaxAlt(fa, *point, e1, ctx.Task);
    const double v2 = InZoneMaxAlt(fb, *point, e2, ctx.Task);
    // Equal or zero signs on both sides mean no boundary lies between the two fixes.
    if (v1 * v2 >= 0) return;
    const double h1 = InZone(*point, fa.la, fa.lo, ctx.Task);
    const double h2 = InZone(*point, fb.la, fb.lo, ctx.Task);
    // If the horizontal inside test changes sign, the boundary is placed by distance ratio: d1 3
    // and d2 1 give f 0.75. Otherwise the crossing is taken at the zone ceiling by altitude.
    if (h1 * h2 < 0) {
      const double d1 = DistanceToZone(*point, true, nullptr, fa.la, fa.lo, ctx.Task);
      const double d2 = DistanceToZone(*point, true, nullptr, fb.la, fb.lo, ctx.Task);
      f = d1 + d2 > 0 ? d1 / (d1 + d2) : 0;
    } else {
      const double dh = static_cast<double>(fb.aa) - fa.aa;
      f = dh != 0 ? (point->Zone.MaxAlt - fa.aa) / dh : 0;
    }
  }
  const double t = fa.tsec + f * (static_cast<double>(fb.tsec) - fa.tsec);
  fix.tsec = static_cast<int32_t>(std::trunc(t)) + (isFinish ? 1 : 0);
  fix.la = fa.la + f * (fb.la - fa.la);
  fix.lo = fa.lo + f * (fb.lo - fa.lo);
  fix.aa = static_cast<float>(fa.aa + f * (static_cast<double>(fb.aa) - fa.aa));
}
