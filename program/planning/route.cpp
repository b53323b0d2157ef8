/*
 * TRte keeps an ordered row of waypoint slots (slot 0 takeoff, last slot landing, task points
 * between) with optional zones for the inner slots, plus cached task text, options and bounds. As
 * slots and selection change, it keeps each waypoint's TaskUseCount and SelTaskUseCount in step.
 * TRteContainer owns the routes and keeps a two-way link with a TWpContainer. It converts routes
 * to and from TTask (GetTask and SetTask), selects, rates and sorts them, and marks attached
 * windows modified through Changed.
 */
#include "planning/route.h"

#include <QCoreApplication>
#include <algorithm>
#include <cmath>
#include <functional>

#include "core/app_error.h"
#include "core/log_writer.h"
#include "planning/task.h"
#include "planning/wp_container.h"
#include "planning/wp_events.h"
#include "planning/wp_text.h"

namespace {

int Sign(double v) noexcept { return v > 0 ? 1 : v < 0 ? -1 : 0; }

// Both texts are lowered first, then compared in the locale's order.
int CompareTextsNoCase(const QString& a, const QString& b) {
  return QString::localeAwareCompare(a.toLower(), b.toLower());
}

// Metres of a cached distance text; texts without a number ("---") last.
double RouteDistanceM(const TRte& r) { return StrToDistanceDef(r.DistanceText, 1, 2147483647); }

// Falls back to the first task point's name when the takeoff slot is empty.
QString TakeoffName(const TRte& r) {
  if (const TWp* wp = r.GetPts(0)) return wp->Name;
  if (const TWp* wp = r.GetPts(1)) return wp->Name;
  return {};
}

// Keeps a comparator's difference in int range: 8000 m minus 5000 m gives 3000, and 1e10 is
// clamped to 2147483647.
int RoundDiff(double d) noexcept { return static_cast<int>(std::clamp(std::nearbyint(d), -2147483647.0, 2147483647.0)); }

}  // namespace

// --- TRte ------------------------------------------------------------------------------

TRte::TRte(TRteContainer* owner, int n)
    : Owner(owner), FPoints(static_cast<size_t>(std::max(n, 0)), nullptr), FZones(static_cast<size_t>(std::max(n, 0))) {}

// The waypoints are not deleted here; only the count of slots that refer to each one is lowered.
TRte::~TRte() {
  for (TWp* wp : FPoints)
    if (wp) --wp->TaskUseCount;
}

TWp* TRte::GetPts(int i) const noexcept {
  return i >= 0 && i < Count() ? FPoints[static_cast<size_t>(i)] : nullptr;
}

// TaskUseCount tracks how many slots hold a waypoint, so setting the same pointer again returns
// early. SelTaskUseCount is not touched here; ForgetWp lowers it itself before clearing a slot.
void TRte::PutPts(int i, TWp* wp) {
  if (i < 0 || i >= Count()) return;
  TWp*& slot = FPoints[static_cast<size_t>(i)];
  if (slot == wp) return;
  if (slot) --slot->TaskUseCount;
  if (wp) ++wp->TaskUseCount;
  slot = wp;
}

TObsZone* TRte::GetOz(int i) const noexcept {
  return i >= 0 && i < ZoneCount() ? FZones[static_cast<size_t>(i)].get() : nullptr;
}

// Zones are kept only for inner slots. Slot 0 and the last slot are always left empty, even when a
// zone is passed. The zone is copied, and the caller keeps its argument.
void TRte::PutOz(int i, const TObsZone* zone) {
  if (i < 0 || i >= ZoneCount()) return;
  FZones[static_cast<size_t>(i)].reset();
  if (zone && i > 0 && i < Count() - 1) {
    auto z = std::make_unique<TObsZone>();
    z->CopyZone(*zone);
    FZones[static_cast<size_t>(i)] = std::move(z);
  }
}

// Use counts are released before the slots are cleared. A negative n gives an empty route, and
// every zone slot starts out empty.
void TRte::ResetPoints(int n) {
  for (TWp* wp : FPoints)
    if (wp) --wp->TaskUseCount;
  n = std::max(n, 0);
  FPoints.assign(static_cast<size_t>(n), nullptr);
  FZones.clear();
  FZones.resize(static_cast<size_t>(n));
}

// Only enlarges, with empty new slots; a smaller n changes nothing.
void TRte::Grow(int n) {
  if (n > Count()) FPoints.resize(static_cast<size_t>(n), nullptr);
  if (n > ZoneCount()) FZones.resize(static_cast<size_t>(n));
}

// Drops empty inner slots and keeps the end slots even when they are empty: [T, null, A, null, L]
// becomes [T, A, L]. Routes with fewer than three slots are left as they are.
void TRte::CompactPoints() {
  const int n = Count();
  if (n < 3) return;
  std::vector<TWp*> kept;
  kept.reserve(FPoints.size());
  for (int i = 0; i < n; ++i) {
    TWp* wp = FPoints[static_cast<size_t>(i)];
    if (i == 0 || i == n - 1 || wp) kept.push_back(wp);
  }
  FPoints = std::move(kept);
}

// The early return stops a route from being counted twice. Each slot holding a waypoint changes
// its SelTaskUseCount by one.
void TRte::SetSelected(bool selected) {
  if (selected == FSelected) return;
  FSelected = selected;
  for (TWp* wp : FPoints)
    if (wp) wp->SelTaskUseCount += selected ? 1 : -1;
}

QString TRte::GetTurnpointNames() const {
  QString s;
  for (int i = 1; i <= Count() - 2; ++i) {
    const TWp* wp = GetPts(i);
    if (!wp) continue;
    if (i != 1) s += QStringLiteral(", ");
    s += wp->Name;
  }
  return s;
}

// Keeps at most 255 characters after the first "=": "STARTS=A,B" stores "A,B". Without "=", or
// with "=" as the last character, the whole line is kept.
void TRte::SetStartsText(const QString& line) {
  StartsText = line;
  const qsizetype eq = line.indexOf(QLatin1Char('='));
  if (eq >= 0 && eq < line.size() - 1) StartsText = line.mid(eq + 1, 255);
}

// Compares slot by slot (waypoint and zone), then options, bounds and overlap rating within 1e-6.
// Name, TypeText, DistanceText and TaskId are not compared.
bool TRte::Equals(const TRte* o) const noexcept {
  if (!o || o->Count() != Count()) return false;
  for (int i = 0; i < Count(); ++i) {
    const TWp* a = GetPts(i);
    const TWp* b = o->GetPts(i);
    if ((a == nullptr) != (b == nullptr) || (a && !a->Equals(b))) return false;
    const TObsZone* za = GetOz(i);
    const TObsZone* zb = o->GetOz(i);
    if ((za == nullptr) != (zb == nullptr) || (za && !za->IsEqual(zb))) return false;
  }
  return Options.IsEqual(o->Options) && std::fabs(West - o->West) < 1e-6 && std::fabs(North - o->North) < 1e-6 &&
         std::fabs(East - o->East) < 1e-6 && std::fabs(South - o->South) < 1e-6 &&
         std::fabs(OverlapRating - o->OverlapRating) < 1e-6;
}

// Task point i is compared with slot i+1, so takeoff and landing are not checked. After the
// points, it compares options, bounds computed from the task, and finally the name, type text and
// distance text.
bool TRte::EqualsTask(const TTask* task, const TUnitSettings& units) const {
  if (!task || Count() != task->Count() + 2) return false;
  for (int i = 0; i < task->Count(); ++i) {
    const TTaskPoint* tp = task->Point(i);
    const TWp* wp = GetPts(i + 1);
    if ((tp == nullptr) != (wp == nullptr)) return false;
    if (!wp) continue;
    if (!wp->SamePosition(tp)) return false;
    if (!tp->Zone.IsEqual(GetOz(i + 1))) return false;
  }
  if (!Options.IsEqual(task->Setting)) return false;
  // The locals start at the route's own bounds before GetBoundsSingle fills them through its
  // references.
  float s = South, n = North, e = East, w = West;
  task->GetBoundsSingle(s, n, e, w);
  if (std::fabs(s - South) >= 1e-6 || std::fabs(n - North) >= 1e-6 || std::fabs(e - East) >= 1e-6 ||
      std::fabs(w - West) >= 1e-6)
    return false;
  return Name == task->Name && TypeText == task->TypeText && DistanceText == task->GetDistanceText(units);
}

QString TRte::TaskLine() const {
  QString line = QuoteWpText(Name);
  for (const TWp* wp : FPoints) line += QLatin1Char(',') + (wp ? QuoteWpText(GetWpFileName(*wp)) : QStringLiteral("\"???\""));
  return line;
}

// i counts task points, so it reads slot i+1. Without a stored zone, the default scheme for the
// role is used: with three task points, i=0 is the start, i=2 the finish and i=1 a point.
QString TRte::ZoneText(int i) const {
  if (const TObsZone* z = GetOz(i + 1)) return z->OzText();
  const int n = Count() - 2;
  const int role = i == 0 ? zrStart : i == n - 1 ? zrFinish : zrPoint;
  TObsZone d;
  d.CopyScheme(role);
  // As a route's zone reads back and as GetTask hands zones to the task.
  d.SpeedStyle = ssPoint;
  return d.OzText();
}

void TRte::WriteTaskLines(QStringList& lines, const TWpFields& fields, bool withPoints) const {
  lines << TaskLine();
  const QString options = Options.GetTextEx();
  if (!options.isEmpty()) lines << QStringLiteral("OPTIONS,") + options;
  // OBSZONE lines are numbered by task point from 0, while POINT lines below are numbered by slot
  // and include takeoff and landing.
  for (int i = 0; i < Count() - 2; ++i) lines << QStringLiteral("OBSZONE=%1,").arg(i) + ZoneText(i);
  if (withPoints) {
    for (int i = 0; i < Count(); ++i)
      if (const TWp* wp = GetPts(i)) lines << QStringLiteral("POINT=%1,").arg(i) + wp->WriteLine(fields);
  }
  if (Options.MultiStart && !StartsText.isEmpty()) lines << QStringLiteral("STARTS=") + StartsText;
}

// --- TRteContainer ---------------------------------------------------------------------

int& TRteContainer::SortDirection() noexcept {
  // A single direction shared by every container, also read by CompareDistanceDescending.
  static int direction = 1;
  return direction;
}

TRteContainer::TRteContainer(TWpContainer* wps) { SetWpContainer(wps); }

// The link on the waypoint side is cleared only if it still points here. Clear then destroys the
// routes, whose destructors release the use counts.
TRteContainer::~TRteContainer() {
  if (FWpContainer && FWpContainer->RteContainer() == this) FWpContainer->FRteContainer = nullptr;
  FWpContainer = nullptr;
  Clear();
}

TRte* TRteContainer::GetRte(int i) const noexcept {
  return i >= 0 && i < Count() ? FItems[static_cast<size_t>(i)].get() : nullptr;
}

// Routes are cleared first because their slots point into the old container's waypoints.
// SetRteContainer is called only when the new container is not already linked here.
void TRteContainer::SetWpContainer(TWpContainer* wps) {
  Clear();
  if (FWpContainer && FWpContainer != wps && FWpContainer->RteContainer() == this)
    FWpContainer->FRteContainer = nullptr;
  FWpContainer = wps;
  if (wps && wps->RteContainer() != this) wps->SetRteContainer(this);
}

// Compacts the slots, then gives the route a running Id from FNextId (restarted by Clear). Returns
// the new index, or -1 for a null route.
int TRteContainer::Add(std::unique_ptr<TRte> rte) {
  if (!rte) return -1;
  rte->CompactPoints();
  rte->Id = FNextId++;
  rte->Owner = this;
  FItems.push_back(std::move(rte));
  Changed();
  return Count() - 1;
}

// Does not call Changed; DeleteRoutesWithWp calls it for each route it removes.
void TRteContainer::Delete(int i) {
  if (i < 0 || i >= Count()) return;
  FItems.erase(FItems.begin() + i);
}

void TRteContainer::Clear() {
  while (!FItems.empty()) FItems.pop_back();
  FNextId = 0;
}

// Walks from the back so that a deletion does not shift routes still to be visited.
void TRteContainer::DeleteRoutesWithWp(const TWp* wp) {
  for (int i = Count() - 1; i >= 0; --i) {
    const TRte& r = *FItems[static_cast<size_t>(i)];
    bool holds = false;
    for (int k = 0; k < r.Count() && !holds; ++k) holds = r.GetPts(k) == wp;
    if (!holds) continue;
    Delete(i);
    Changed();
  }
}

// Routes stay in place, with an empty slot wherever wp was. For selected routes, SelTaskUseCount
// is lowered first because PutPts only adjusts TaskUseCount.
void TRteContainer::ForgetWp(const TWp* wp) {
  if (!wp) return;
  for (const auto& r : FItems)
    for (int k = 0; k < r->Count(); ++k)
      if (r->GetPts(k) == wp) {
        if (r->Selected()) --r->FPoints[static_cast<size_t>(k)]->SelTaskUseCount;
        r->PutPts(k, nullptr);
      }
}

bool TRteContainer::ContainsEqual(const TRte* rte) const noexcept {
  return std::any_of(FItems.begin(), FItems.end(), [rte](const auto& r) { return r->Equals(rte); });
}

// Waypoints are copied through the waypoint container's AddCopy with one mode variable, starting
// at dmAsk, for the whole route; zones are deep-copied. The copy is added when any waypoint was
// newly added or no equal route exists yet; otherwise the result is -1.
int TRteContainer::AddCopy(const TRte& src, bool& added) {
  added = false;
  if (!FWpContainer) return -1;
  auto r = std::make_unique<TRte>(this, src.Count());
  TDuplicateMode mode = dmAsk;
  for (int i = 0; i < src.Count(); ++i) {
    const TWp* p = src.GetPts(i);
    if (!p) continue;
    bool wpAdded = false;
    r->PutPts(i, FWpContainer->AddCopy(*p, mode, wpAdded));
    if (wpAdded) added = true;
  }
  r->Options.Assign(src.Options);
  r->West = src.West;
  r->North = src.North;
  r->East = src.East;
  r->South = src.South;
  r->OverlapRating = src.OverlapRating;
  r->FZones.clear();
  // At least as long as both the source's zone list and the new slot list, so every source zone
  // fits.
  r->FZones.resize(static_cast<size_t>(std::max(src.ZoneCount(), r->Count())));
  for (int i = 0; i < src.ZoneCount(); ++i) {
    if (const TObsZone* z = src.GetOz(i)) {
      auto copy = std::make_unique<TObsZone>();
      copy->CopyZone(*z);
      r->FZones[static_cast<size_t>(i)] = std::move(copy);
    }
  }
  r->Name = src.Name;
  r->TypeText = src.TypeText;
  r->DistanceText = src.DistanceText;
  r->TaskId = src.TaskId;
  if (!added) added = !ContainsEqual(r.get());
  return added ? Add(std::move(r)) : -1;
}

int TRteContainer::SelectedCount() const noexcept {
  return static_cast<int>(std::count_if(FItems.begin(), FItems.end(), [](const auto& r) { return r->Selected(); }));
}

void TRteContainer::SelectAll() {
  for (const auto& r : FItems) r->SetSelected(true);
}

void TRteContainer::UnselectAll() {
  for (const auto& r : FItems) r->SetSelected(false);
}

// Routes overlapping the box become selected and all others unselected. Waypoints of selected
// routes are marked selected, but waypoints of unselected routes keep their state.
void TRteContainer::SelectInRect(const TLoLaRect& box) {
  for (const auto& r : FItems) {
    const bool sel = LoLaRectsOverlap(r->Bounds(), box);
    r->SetSelected(sel);
    if (!sel) continue;
    for (int k = 0; k < r->Count(); ++k)
      if (TWp* wp = r->GetPts(k)) wp->Selected = true;
  }
}

// The rating stored here is the key for sort kind 4.
void TRteContainer::RateOverlap(const TLoLaRect& box) {
  for (const auto& r : FItems) {
    TLoLaRect inter;
    r->OverlapRating = LoLaRectOverlap(box, r->Bounds(), inter);
  }
}

// Inner slots become task points and empty slots are skipped. The first Recalc runs with the
// points set; speed styles are then reset and default zones applied. Stored zones then overwrite
// them by slot position (slot i to task point i-1), and a second Recalc uses the final zones. The
// route's cached type text, distance text and bounds are refreshed from the result.
void TRteContainer::GetTask(int index, TTask* task, bool byCode, const TTaskContext& ctx) {
  if (!task) return;
  task->Clear();
  TRte* r = GetRte(index);
  if (!r) return;
  task->Plan = CopyWxPlanOwned(r->Plan.get());
  task->StrId = r->TaskId;
  const int last = r->Count() - 2;
  for (int i = 1; i <= last; ++i) {
    const TWp* wp = r->GetPts(i);
    if (!wp) continue;
    auto tp = std::make_unique<TTaskPoint>();
    tp->Code = GetWpCode(*wp);
    tp->Name = byCode ? tp->Code : wp->Name;
    tp->Lat = wp->Lat;
    tp->Lon = wp->Lon;
    tp->Elev = wp->Elev;
    task->Add(std::move(tp));
  }
  task->Setting.Assign(r->Options);
  task->Recalc(ctx);
  for (int i = 0; i < task->Count(); ++i) task->Point(i)->Zone.SpeedStyle = ssPoint;
  task->ApplyDefaultZones();
  // Stored zones go by slot position.
  for (int i = 1; i <= last && i <= task->Count(); ++i)
    if (const TObsZone* z = r->GetOz(i)) task->Point(i - 1)->Zone.CopyZone(*z);
  task->Recalc(ctx);
  r->TypeText = task->TypeText;
  r->DistanceText = task->GetDistanceText(ctx.Units);
  task->GetBoundsSingle(r->South, r->North, r->East, r->West);
  // A route whose name equals the generated type text leaves the task's name as GetTask set it.
  if (r->TypeText != r->Name) task->Name = r->Name;
}

// Equality is checked before anything changes, so Changed fires only when the route really
// differs. The slots are reset to task.Count()+2, so takeoff and landing come back empty. A zone
// is stored only where it differs from the role's default scheme (Role 0 start, Role 2 finish).
// Named points link to existing waypoints, and unnamed points leave their slot empty.
void TRteContainer::SetTask(int index, TTask* task, bool keepNames, const TTaskContext& ctx) {
  TRte* r = GetRte(index);
  if (!r || !task || !FWpContainer) return;
  const bool equal = r->EqualsTask(task, ctx.Units);
  r->Plan = CopyWxPlanOwned(task->Plan.get());
  r->Name = task->Name;
  r->TypeText = task->TypeText;
  r->DistanceText = task->GetDistanceText(ctx.Units);
  r->TaskId = task->StrId;
  task->GetBoundsSingle(r->South, r->North, r->East, r->West);
  r->Options.Assign(task->Setting);
  r->ResetPoints(task->Count() + 2);
  for (int i = 0; i < task->Count(); ++i) {
    TTaskPoint& tp = *task->Point(i);
    const int role = tp.Role == 0 ? zrStart : tp.Role == 2 ? zrFinish : zrPoint;
    if (!tp.Zone.IsEqualScheme(role)) r->PutOz(i + 1, &tp.Zone);
    if (tp.Name.isEmpty()) continue;
    if (TWp* wp = FWpContainer->FindByName(tp.Name)) {
      r->PutPts(i + 1, wp);
      continue;
    }
    // For example, with AddedCount 12 the point is renamed "_Point_12", a name that
    // IsGeneratedName accepts, and the task point keeps the new name too.
    if (!keepNames) tp.Name = QStringLiteral("_Point_") + QString::number(FWpContainer->AddedCount());
    auto wp = std::make_unique<TWp>();
    wp->Lat = tp.Lat;
    wp->Lon = tp.Lon;
    wp->Name = tp.Name;
    TDuplicateMode mode = dmAddAll;
    TWp* added = FWpContainer->AddWp(std::move(wp), mode);
    if (added) NotifyWaypointsChanged(added);
    r->PutPts(i + 1, added);
  }
  if (!equal) Changed();
}

void TRteContainer::RefreshAll(const TTaskContext& ctx) {
  // One task is reused for every route, because GetTask clears it at the start.
  TTask scratch;
  for (int i = 0; i < Count(); ++i) {
    // A route that cannot become a task ends the refresh; the reason is logged.
    try {
      GetTask(i, &scratch, false, ctx);
    } catch (const EAppError& e) {
      WriteLog(QStringLiteral("error.log"), QStringLiteral("Route %1 not refreshed: %2").arg(i).arg(e.Message()));
      break;
    } catch (const std::exception& e) {
      WriteLog(QStringLiteral("error.log"),
               QStringLiteral("Route %1 not refreshed: %2").arg(i).arg(QString::fromLocal8Bit(e.what())));
      break;
    }
  }
}

// Only the sign of direction is kept, in the static shared by all containers. The kind is stored
// for later calls to Sort.
void TRteContainer::SortBy(int kind, int direction) {
  SortDirection() = Sign(direction);
  FSortKind = static_cast<uint8_t>(kind);
  Sort();
}

// Kinds: 0 name (type text when the name is empty), 1 distance, 2 takeoff name, 3 Id, which is the
// order of adding, and 4 overlap rating. Any other kind, or a direction of 0, leaves the order
// unchanged. The sort is stable, so equal keys keep their order, and direction -1 reverses the
// comparison.
void TRteContainer::Sort() {
  const int dir = SortDirection();
  std::function<int(const TRte&, const TRte&)> cmp;
  switch (FSortKind) {
    case 0:
      cmp = [](const TRte& a, const TRte& b) {
        return CompareTextsNoCase(a.Name.isEmpty() ? a.TypeText : a.Name, b.Name.isEmpty() ? b.TypeText : b.Name);
      };
      break;
    case 1:
      cmp = [](const TRte& a, const TRte& b) { return RoundDiff(RouteDistanceM(a) - RouteDistanceM(b)); };
      break;
    case 2:
      cmp = [](const TRte& a, const TRte& b) { return CompareTextsNoCase(TakeoffName(a), TakeoffName(b)); };
      break;
    case 3:
      // The Ids are compared as doubles so that their difference cannot overflow.
      cmp = [](const TRte& a, const TRte& b) { return Sign(static_cast<double>(a.Id) - static_cast<double>(b.Id)); };
      break;
    case 4:
      cmp = [](const TRte& a, const TRte& b) { return Sign(a.OverlapRating - b.OverlapRating); };
      break;
    default:
      return;
  }
  if (dir == 0) return;
  std::stable_sort(FItems.begin(), FItems.end(),
                   [&](const auto& a, const auto& b) { return cmp(*a, *b) * dir < 0; });
}

// Computes b minus a: with direction 1, a at 5000 m and b at 8000 m gives 3000, so a sorts after b
// and longer routes come first.
int TRteContainer::CompareDistanceDescending(const TRte& a, const TRte& b) {
  return RoundDiff(RouteDistanceM(b) - RouteDistanceM(a)) * SortDirection();
}

// Every attached window is marked modified, and ModTime gets the current UTC time.
void TRteContainer::Changed() {
  for (IWpTaskWin* w : Windows)
    if (w) w->SetModified();
  ModTime = NowUTC();
}
