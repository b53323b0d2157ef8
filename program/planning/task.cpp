/*
 * Holds a task's ordered points and derives everything else from them. Adding, inserting and
 * deleting points pass the start, turnpoint and finish zones of a scheme to the right neighbours,
 * so the zones follow each point's place. Recalc rebuilds roles, centre legs and courses, the
 * timed section, zone directions, optional shortest-route scoring positions, leg-position
 * distances and the task's kind and contest points. Its steps run in a fixed order, each reading
 * what the one before set: CalcZoneDirections needs the courses of SetRolesAndCentreLegs. Assign
 * copies another task point by point and ends with Recalc.
 */
#include "planning/task.h"

#include <QCoreApplication>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/angles.h"
#include "core/number_utils.h"
#include "core/units.h"

namespace {

constexpr double Pi = std::numbers::pi;

QString Tr(const char* text) { return QCoreApplication::translate("Task", text); }

struct TLeg {
  double distM = 0;
  double initialCrs = 0;  // rad, at the first point
  double finalCrs = 0;    // rad, at the second point
};

TLeg Leg(double la1, double lo1, double la2, double lo2, int formula) noexcept {
  TLeg l;
  GetDistanceCourses(la1, lo1, la2, lo2, l.distM, l.initialCrs, l.finalCrs, formula);
  return l;
}

}  // namespace

// --- Points -------------------------------------------------------------------------

TTaskPoint* TTask::GetTaskPoint(int index) const noexcept {
  return index >= 0 && index < Count() ? FPoints[static_cast<size_t>(index)].get() : nullptr;
}

void TTask::PutTaskPoint(int index, std::unique_ptr<TTaskPoint> point) {
  if (index < 0 || index >= Count() || !point) return;
  FPoints[static_cast<size_t>(index)] = std::move(point);
}

void TTask::AddPoint(std::unique_ptr<TTaskPoint> point) {
  if (point) FPoints.push_back(std::move(point));
}

// The first point gets the start zone and the second the finish zone. From the third on, the new
// point takes over the last point's zone and the old last point becomes a turnpoint, so the finish
// zone moves to the end.
TTaskPoint* TTask::Add(std::unique_ptr<TTaskPoint> point, const TObsZoneScheme& scheme) {
  if (!point) return nullptr;
  const int n = Count();
  if (n == 0) {
    point->Zone.CopyScheme(zrStart, scheme);
  } else if (n == 1) {
    point->Zone.CopyScheme(zrFinish, scheme);
  } else {
    TTaskPoint& last = *FPoints.back();
    point->Zone.CopyZone(last.Zone);
    last.Zone.CopyScheme(zrPoint, scheme);
  }
  FPoints.push_back(std::move(point));
  return FPoints.back().get();
}

TTaskPoint* TTask::AddNewPoint(const QString& name, double latRad, double lonRad, const TObsZoneScheme& scheme) {
  auto p = std::make_unique<TTaskPoint>();
  p->Name = name;
  p->Lat = latRad;
  p->Lon = lonRad;
  return Add(std::move(p), scheme);
}

TTaskPoint* TTask::InsertPoint(int index, std::unique_ptr<TTaskPoint> point, const TObsZoneScheme& scheme) {
  if (!point) return nullptr;
  const int n = Count();
  // An index below 0 inserts at the front; one beyond Count() appends.
  index = std::clamp(index, 0, n);
  if (n == 0) {
    point->Zone.CopyScheme(zrStart, scheme);
  } else if (index == 0) {
    // A new first point takes the start zone; the old first becomes a turnpoint.
    point->Zone.CopyZone(FPoints.front()->Zone);
    FPoints.front()->Zone.CopyScheme(zrPoint, scheme);
  } else if (index == n) {
    // Appending to two or more points moves the finish zone to the end, as Add does.
    if (n >= 2) {
      point->Zone.CopyZone(FPoints.back()->Zone);
      FPoints.back()->Zone.CopyScheme(zrPoint, scheme);
    } else {
      point->Zone.CopyScheme(zrFinish, scheme);
    }
  } else {
    point->Zone.CopyScheme(zrPoint, scheme);
  }
  auto it = FPoints.insert(FPoints.begin() + index, std::move(point));
  return it->get();
}

void TTask::DeletePoint(int index) {
  const int n = Count();
  if (index < 0 || index >= n) return;
  if (n >= 2) {
    // Deleting the first or last point hands its zone to the new first or last point.
    if (index == 0) FPoints[1]->Zone.CopyZone(FPoints[0]->Zone);
    else if (index == n - 1) FPoints[static_cast<size_t>(n - 2)]->Zone.CopyZone(FPoints.back()->Zone);
  }
  FPoints.erase(FPoints.begin() + index);
}

// Unlike DeletePoint, no zone is handed to a neighbour.
std::unique_ptr<TTaskPoint> TTask::RemovePoint(int index) {
  if (index < 0 || index >= Count()) return nullptr;
  std::unique_ptr<TTaskPoint> p = std::move(FPoints[static_cast<size_t>(index)]);
  FPoints.erase(FPoints.begin() + index);
  return p;
}

void TTask::Clear() {
  for (int i = Count() - 1; i >= 0; --i) DeletePoint(i);
  Takeoff.reset();
  Landing.reset();
  Result.reset();
  Setting.Reset(false);
  StatsDirty = true;
  TotDis = TriDis = AATMinDis = AATMaxDis = 0;
  Name.clear();
  StrId.clear();
  Starts.Clear();
  FPoints.clear();
}

void TTask::Assign(const TTask* task, const TTaskContext& ctx) {
  // Checked before Clear, which would otherwise empty the source itself.
  if (task == this) return;
  Clear();
  if (!task) return;
  Setting.Assign(task->Setting);
  Name = task->Name;
  StrId = task->StrId;
  // Every point is appended before any is copied: appending hands the
  // default turnpoint zone to the point before, which would overwrite a zone
  // already copied.
  for (size_t i = 0; i < task->FPoints.size(); ++i) Add(std::make_unique<TTaskPoint>());
  for (size_t i = 0; i < task->FPoints.size(); ++i) FPoints[i]->Assign(task->FPoints[i].get());
  Starts.Assign(task->Starts);
  DeclDate = task->DeclDate;
  // Every derived field is rebuilt from the copied points and settings.
  Recalc(ctx);
  Plan = CopyWxPlanOwned(task->Plan.get());
}

void TTask::ApplyDefaultZones(const TObsZoneScheme& scheme) {
  for (const auto& p : FPoints) p->Zone.CopyScheme(p->Role == 0 ? zrStart : p->Role == 2 ? zrFinish : zrPoint, scheme);
}

bool TTask::HasUnknownZones() const noexcept {
  return std::any_of(FPoints.begin(), FPoints.end(), [](const auto& p) { return p->Zone.Style == ozUnknown; });
}

// Finished when the last result row reached a point of finish role (2).
bool TTask::IsFinished() const noexcept {
  if (!Result || Result->Count() == 0) return false;
  const TTaskPoint* tp = Result->Rows.back()->TaskPoint;
  return tp && tp->Role == 2;
}

int TTask::GetShapePointCount() const noexcept {
  if (Shape == shPolygon) return Count();
  if (Shape == shAssignedArea)
    return static_cast<int>(std::count_if(FPoints.begin(), FPoints.end(), [](const auto& p) { return p->Zone.IsAAT; }));
  // -1 for any shape without countable points.
  return -1;
}

QString TTask::GetRouteText() const {
  QString s;
  for (int i = 0; i < Count(); ++i) {
    if (i == 0) s = Setting.MultiStart ? Tr("Start") : FPoints[0]->Name;
    else s += QStringLiteral(" - ") + FPoints[static_cast<size_t>(i)]->Name;
  }
  return s;
}

QString TTask::GetDistanceText(const TUnitSettings& u) const {
  const QString fmt = QStringLiteral("%.1f");
  // A task scored over its points shows its total distance; any other shows area minimum/maximum
  // with the centre total.
  if (Setting.WpDis) return Setting.RandomOrder ? QStringLiteral("---") : FormatDistance(fmt, true, TotDis, u);
  return FormatDistance(fmt, true, AATMinDis, u) + QLatin1Char('/') + FormatDistance(fmt, true, AATMaxDis, u) +
         QStringLiteral(" (") + FormatDistance(fmt, true, TotDis, u) + QLatin1Char(')');
}

bool TTask::IsEqual(const TTask* t, bool names, bool tolerance) const noexcept {
  if (!t || t->Count() != Count()) return false;
  const bool shortTask = Setting.Short;
  for (int i = 0; i < Count(); ++i) {
    const TTaskPoint& a = *FPoints[static_cast<size_t>(i)];
    const TTaskPoint& b = *t->FPoints[static_cast<size_t>(i)];
    if (a.Lat != b.Lat || a.Lon != b.Lon) return false;
    // Short tasks compare only each radius and, for the start, whether it is a line.
    if (shortTask) {
      if (a.Zone.r1 != b.Zone.r1) return false;
      if (i == 0 && a.Zone.LineOnly != b.Zone.LineOnly) return false;
    } else if (!a.Zone.IsEqual(&b.Zone)) {
      return false;
    }
    if (names && a.Name != b.Name) return false;
  }
  const TTaskSetting& s = Setting;
  const TTaskSetting& r = t->Setting;
  if (s.NoStart != r.NoStart || s.GateInterval != r.GateInterval || s.GateCount != r.GateCount ||
      s.TaskTime != r.TaskTime || s.RandomOrder != r.RandomOrder || s.WpDis != r.WpDis || s.MinDis != r.MinDis ||
      s.MultiStart != r.MultiStart || s.StartOnEntry != r.StartOnEntry || s.Short != r.Short ||
      s.MaxPts != r.MaxPts || s.BeforePts != r.BeforePts || s.AfterPts != r.AfterPts ||
      s.MinFinAlt != r.MinFinAlt || s.Bonus != r.Bonus)
    return false;
  if (tolerance && (s.NearAlt != r.NearAlt || s.NearDis != r.NearDis)) return false;
  if (Starts.Count() != t->Starts.Count()) return false;
  for (int i = 0; i < Starts.Count(); ++i) {
    const TTaskPoint& a = *Starts.GetStart(i);
    const TTaskPoint& b = *t->Starts.GetStart(i);
    if (a.Lat != b.Lat || a.Lon != b.Lon) return false;
    if (names && a.Name != b.Name) return false;
  }
  return true;
}

void TTask::GetBounds(double& south, double& north, double& east, double& west) const noexcept {
  // Fewer than two points leave the outputs as they were.
  if (Count() < 2) return;
  for (int i = 0; i < Count(); ++i) {
    const TTaskPoint& p = *FPoints[static_cast<size_t>(i)];
    // Radius as an angle of arc, so it adds straight to the latitude in radians.
    const double r = p.Zone.r1 / EarthRadiusM;
    const double n = p.Lat + r, s = p.Lat - r;
    const double e = p.Lon + r / std::cos(p.Lat + r), w = p.Lon - r / std::cos(p.Lat - r);
    if (i == 0) {
      north = n;
      south = s;
      east = e;
      west = w;
    } else {
      north = std::max(north, n);
      south = std::min(south, s);
      east = std::max(east, e);
      west = std::min(west, w);
    }
  }
}

void TTask::GetBoundsSingle(float& south, float& north, float& east, float& west) const noexcept {
  // Seeded with the inputs, so a task of fewer than two points hands them back unchanged.
  double s = south, n = north, e = east, w = west;
  GetBounds(s, n, e, w);
  south = static_cast<float>(s);
  north = static_cast<float>(n);
  east = static_cast<float>(e);
  west = static_cast<float>(w);
}

// --- Zone directions -------------------------------------------------------------------

double TTask::Bisector(int index) const noexcept {
  // Example: arriving heading north (CrsArrive 0) gives d = pi; leaving east gives b = pi/2. g =
  // -pi/2 + 2pi = 3pi/2 > pi, so r = pi + 3pi/4 + pi, wrapped to 3pi/4, which lies between the
  // back and outgoing directions.
  const int n = Count();
  if (index < 0 || index >= n) return 0;
  const TTaskPoint& p = *FPoints[static_cast<size_t>(index)];
  if (index == 0 || index == n - 1) return p.CrsIn;
  const double d = NormalizeAngle(p.CrsArrive + Pi);  // back along the arriving leg
  const double b = p.CrsOut;
  double g = b - d;
  if (g <= 0) g += TwoPi;
  double r = g <= Pi ? b + NormalizeAngle(d - b) / 2 + Pi : d + g / 2 + Pi;
  if (r >= TwoPi) r -= TwoPi;
  return r;
}

void TTask::CalcZoneDirections(const TTaskContext& ctx) {
  const int n = Count();
  for (int i = 0; i < n; ++i) {
    TTaskPoint& p = *FPoints[static_cast<size_t>(i)];
    TObsZone& z = p.Zone;
    // A first point cannot face back or be symmetric, and a last point cannot face forward; their
    // styles are corrected before a12 is set.
    if (i == 0) {
      if (z.Style == ozSymmetric || z.Style == ozPrev || z.Style == ozStart) z.Style = ozNext;
    } else if (i == n - 1) {
      if (z.Style == ozSymmetric || z.Style == ozNext) z.Style = ozPrev;
    }
    // A direction set explicitly is kept, though the style fixes above still apply.
    if (z.A12Explicit) continue;
    switch (z.Style) {
      case ozSymmetric:
        z.a12 = Bisector(i);
        break;
      case ozNext:
        // A last point of style ozNext keeps its old a12.
        if (i < n - 1) z.a12 = p.CrsOut;
        break;
      case ozPrev: {
        double a = p.CrsArrive + Pi;
        if (a > TwoPi) a -= TwoPi;
        z.a12 = a;
        break;
      }
      // Faces from this point towards the first point; a12 stays as it was when the two coincide.
      case ozStart: {
        const TTaskPoint& first = *FPoints[0];
        const TLeg l = Leg(p.Lat, p.Lon, first.Lat, first.Lon, ctx.DistFormula);
        if (l.distM > 0) z.a12 = l.initialCrs;
        break;
      }
      default:
        break;
    }
  }
  // A zero-length leg has no course: the zone before it follows the first
  // leg after it that has one.
  for (int i = 1; i < n; ++i) {
    if (FPoints[static_cast<size_t>(i)]->LegDis >= 10) continue;
    for (int j = i + 1; j < n; ++j) {
      const TTaskPoint& pj = *FPoints[static_cast<size_t>(j)];
      if (pj.LegDis < 10) continue;
      TObsZone& z = FPoints[static_cast<size_t>(i - 1)]->Zone;
      if (z.Style != ozFixed) z.a12 = pj.CrsIn;
      break;
    }
  }
  // Points after the last leg that has a length look back along it.
  int k = n - 1;
  while (k >= 1 && FPoints[static_cast<size_t>(k)]->LegDis < 10) --k;
  // With legs of 5000 and 3, k is 1 and point 2 faces back along leg 1. When no leg reaches 10, k
  // ends at 0 and every point not ozFixed faces 0.
  const double back = k >= 1 ? NormalizeAngle(FPoints[static_cast<size_t>(k)]->CrsArrive + Pi) : 0;
  for (int i = k >= 1 ? k + 1 : 0; i < n; ++i) {
    TObsZone& z = FPoints[static_cast<size_t>(i)]->Zone;
    if (z.Style != ozFixed) z.a12 = back;
  }
  // A closed out-and-return with start and finish lines: one line for both.
  if (n == 3) {
    const TTaskPoint& s = *FPoints[0];
    TTaskPoint& f = *FPoints[2];
    if (s.Zone.LineOnly && f.Zone.LineOnly && FloatEqual(s.Lat, f.Lat) && FloatEqual(s.Lon, f.Lon))
      f.Zone.a12 = s.Zone.a12;
  }
}

// --- Recalculation ---------------------------------------------------------------------

float TTask::ContestPoints(int kind, double scoredDistM, const TTaskContext& ctx) const noexcept {
  const TTaskPointsRule& rule = ctx.PointsRule;
  double pts = 0;
  switch (rule.Mode) {
    case 1:
      for (int i = 1; i < Count(); ++i) {
        const double f = i <= 4 ? rule.LegFactors[0] : i == 5 ? rule.LegFactors[1] : i == 6 ? rule.LegFactors[2] : 0;
        pts += FPoints[static_cast<size_t>(i)]->LegDis * f;
      }
      break;
    case 2:
      pts = kind == 0   ? rule.TriangleFactor * scoredDistM
            : kind == 1 ? rule.FaiFactor * scoredDistM
                        : rule.GeneralFactor * TotDis;
      break;
    case 3:
      if (kind < 0 || kind > 5) return -1;
      pts = rule.KindFactors[kind] * (kind == 1 ? scoredDistM : TotDis);
      break;
    default:
      return -1;
  }
  return static_cast<float>(pts / 1000);
}

void TTask::ClassifyTriangle(double closingDistM, double closingCrs, double triDistM, const TTaskContext& ctx) {
  const int n = Count();
  IsTriangle = true;
  Shape = shTriangle;
  bool fai = true;
  const TFaiTriangleRule& rule = ctx.Fai;
  // Each leg's share of TriDis: 80 km of 300 km is 0.267. At or above LargeDistM the share must
  // lie in the large band, below it only reach MinShare; one failure clears fai.
  const auto check = [&](double legM, double& ratio) {
    const double d = TriDis;
    ratio = d == 0 ? 0 : legM / d;
    const bool pass = d >= rule.LargeDistM ? ratio >= rule.LargeMinShare && ratio <= rule.LargeMaxShare
                                           : ratio >= rule.MinShare;
    if (!pass) fai = false;
  };
  // A closed triangle uses its three legs. A start on a leg uses legs 2 to n-2 and the closing leg
  // from point 1 to point 3. TriDis is set before the checks read it.
  if (n == 4) {
    TriDis = TotDis;
    for (int i = 1; i <= 3; ++i) {
      TTaskPoint& p = *FPoints[static_cast<size_t>(i)];
      check(p.LegDis, p.LegRatio);
    }
  } else {
    ClosingLeg.Name = FPoints[1]->Name;
    ClosingLeg.LegDis = closingDistM;
    ClosingLeg.CrsIn = closingCrs;
    TriDis = static_cast<float>(triDistM);
    for (int i = 2; i <= n - 2; ++i) {
      TTaskPoint& p = *FPoints[static_cast<size_t>(i)];
      check(p.LegDis, p.LegRatio);
    }
    check(ClosingLeg.LegDis, ClosingLeg.LegRatio);
  }
  IsFAI = fai;
  Points = ContestPoints(fai ? 1 : 0, TriDis, ctx);
  TUnitSettings units = ctx.Units;
  // A copy of the units, so showing the distance in kilometres leaves ctx untouched.
  if (ctx.TriangleDistKm) {
    units.UnitVal.d = 0.001f;
    units.UnitStrDis = QStringLiteral("km");
  }
  QString text;
  if (fai) {
    text = Tr("FAI ");
    Shape = shFaiTriangle;
  }
  text += Tr("Triangle");
  if (n == 5) text += QStringLiteral(", ") + Tr("Start on leg");
  text += QStringLiteral(" - (") + FormatDistance(QStringLiteral("%.1f"), true, TriDis, units) + QLatin1Char(')');
  TypeText = text;
}

void TTask::ResetDerived() {
  IsTriangle = IsFAI = false;
  TypeText = Tr("Unknown type of task");
  Points = -1;
  TotDis = TriDis = AATMinDis = AATMaxDis = 0;
}

void TTask::SetRolesAndCentreLegs(const TTaskContext& ctx) {
  // Legs between point centres. Each leg also gives the course out of the point before it. The
  // finish role is set later in SetCentreClosingLegAndFinish.
  const int n = Count();
  if (n < 2) return;
  const bool shortTask = Setting.Short;
  TTaskPoint& first = *FPoints[0];
  first.Role = 0;
  first.LegRatio = 0;
  if (!shortTask) first.Zone.SpeedStyle = ssStart;
  for (int i = 1; i < n; ++i) {
    TTaskPoint& p = *FPoints[static_cast<size_t>(i)];
    TTaskPoint& q = *FPoints[static_cast<size_t>(i - 1)];
    if (i < n - 1) {
      p.Role = 1;
      if (!shortTask) p.Zone.SpeedStyle = ssPoint;
    }
    const TLeg l = Leg(q.Lat, q.Lon, p.Lat, p.Lon, ctx.DistFormula);
    p.LegDis = l.distM;
    p.CrsIn = l.initialCrs;
    p.CrsArrive = l.finalCrs;
    q.CrsOut = l.initialCrs;
  }
}

void TTask::FindTimedSection() noexcept {
  // Also clears every fixed scoring position. Example: a short task of 5 points with no marks gets
  // start 1 and finish 3; a finish mark before the start is dropped.
  const int n = Count();
  SSIndex = ESIndex = -1;
  if (n < 1) return;
  const bool shortTask = Setting.Short;
  const auto P = [this](int i) -> TTaskPoint& { return *FPoints[static_cast<size_t>(i)]; };
  // The first start and the first finish mark count.
  for (int i = 0; i < n; ++i) {
    TTaskPoint& p = P(i);
    TObsZone& z = p.Zone;
    if (z.SpeedStyle == ssStart) {
      if (SSIndex < 0) SSIndex = i;
      else z.SpeedStyle = ssPoint;
    } else if (z.SpeedStyle == ssFinish) {
      if (ESIndex < 0) ESIndex = i;
      else z.SpeedStyle = ssPoint;
    }
    p.FixedLat = p.FixedLon = NoValue;
  }
  if (SSIndex < 0) {
    SSIndex = shortTask && n > 3 ? 1 : 0;
    P(SSIndex).Zone.SpeedStyle = ssStart;
  }
  if (ESIndex >= 0 && ESIndex < SSIndex) {
    P(ESIndex).Zone.SpeedStyle = ssPoint;
    ESIndex = -1;
  }
  if (ESIndex < 0) {
    ESIndex = shortTask && n > 3 ? n - 2 : n - 1;
    P(ESIndex).Zone.SpeedStyle = ssFinish;
  }
}

void TTask::SetShortestRouteFlags(const TTaskContext& ctx) {
  // A zone that holds a smaller neighbouring zone is not cut short.
  const int n = Count();
  for (int i = 0; i < n; ++i) {
    TTaskPoint& p = *FPoints[static_cast<size_t>(i)];
    p.UseShortest = Setting.Short;
    if (i == SSIndex) {
      if (i + 1 < n) {
        const TTaskPoint& next = *FPoints[static_cast<size_t>(i + 1)];
        if (InZone(p, next.Lat, next.Lon, ctx) > 0 && next.Zone.r1 < p.Zone.r1) p.UseShortest = false;
      }
    } else if (i > 0) {
      const TTaskPoint& prev = *FPoints[static_cast<size_t>(i - 1)];
      if (InZone(p, prev.Lat, prev.Lon, ctx) > 0 && prev.Zone.r1 < p.Zone.r1) p.UseShortest = false;
    }
  }
}

void TTask::SetCentreClosingLegAndFinish(const TTaskContext& ctx) {
  // The first point's LegDis becomes the start-to-finish distance, 0 for a closed task.
  if (Count() < 2) return;
  TTaskPoint& first = *FPoints.front();
  TTaskPoint& last = *FPoints.back();
  const TLeg l = Leg(first.Lat, first.Lon, last.Lat, last.Lon, ctx.DistFormula);
  first.LegDis = l.distM;
  first.CrsIn = l.initialCrs;
  last.CrsOut = l.initialCrs;
  last.Role = 2;
  if (!Setting.Short) last.Zone.SpeedStyle = ssFinish;
}

void TTask::MarkAreas(bool areas) noexcept {
  // Only inner points can be areas; start and finish never are.
  for (int i = 1; i < Count() - 1; ++i) FPoints[static_cast<size_t>(i)]->Zone.IsAAT = areas;
}

void TTask::CalcLegsOnLegPositions(const TTaskContext& ctx) {
  const int n = Count();
  if (n < 2) return;
  const int formula = ctx.DistFormula;
  // Legs between the leg positions, fixed scoring positions included.
  TTaskContext legCtx = ctx;
  legCtx.IgnoreFixedPositions = false;
  double total = 0;
  for (int i = 1; i < n; ++i) {
    TTaskPoint& p = *FPoints[static_cast<size_t>(i)];
    TTaskPoint& q = *FPoints[static_cast<size_t>(i - 1)];
    float la1 = 0, lo1 = 0, la2 = 0, lo2 = 0;
    q.GetLegPos(lkLeaving, legCtx, la1, lo1);
    p.GetLegPos(lkArriving, legCtx, la2, lo2);
    const TLeg l = Leg(la1, lo1, la2, lo2, formula);
    p.LegDis = l.distM;
    p.CrsIn = l.initialCrs;
    p.CrsArrive = l.finalCrs;
    q.CrsOut = l.initialCrs;
    total += p.LegDis;
    // -1 until a triangle classification sets the share.
    p.LegRatio = -1;
  }
  TotDis = static_cast<float>(total);
  // Start to finish: 0 for a closed task.
  TTaskPoint& first = *FPoints.front();
  TTaskPoint& last = *FPoints.back();
  float la1 = 0, lo1 = 0, la2 = 0, lo2 = 0;
  // The start-to-finish leg uses the caller's context, not legCtx.
  first.GetLegPos(lkAt, ctx, la1, lo1);
  last.GetLegPos(lkAt, ctx, la2, lo2);
  const TLeg l = Leg(la1, lo1, la2, lo2, formula);
  first.LegDis = l.distM;
  first.CrsIn = l.initialCrs;
  last.CrsOut = l.initialCrs;
}

void TTask::CalcOptDis(const TTaskContext& ctx) {
  const int n = Count();
  OptDis = 0;
  // Legs up to the end of the timed section; a pair without both fixed positions adds nothing.
  for (int i = 0; i < ESIndex && i + 1 < n; ++i) {
    const TTaskPoint& a = *FPoints[static_cast<size_t>(i)];
    const TTaskPoint& b = *FPoints[static_cast<size_t>(i + 1)];
    if (a.FixedLat == NoValue || a.FixedLon == NoValue || b.FixedLat == NoValue || b.FixedLon == NoValue) continue;
    OptDis += Leg(a.FixedLat, a.FixedLon, b.FixedLat, b.FixedLon, ctx.DistFormula).distM;
  }
}

void TTask::ClassifyTask(const TTaskContext& ctx) {
  const int n = Count();
  const auto P = [this](int i) -> TTaskPoint& { return *FPoints[static_cast<size_t>(i)]; };
  TypeText = Tr("Unknown type of task");
  Shape = shUnknown;
  if (n < 2) return;
  TTaskPoint& first = P(0);
  TTaskPoint& last = P(n - 1);
  if (Setting.RandomOrder) {
    TypeText = Tr("Random order task");
    Shape = shRandomOrder;
  } else if (!Setting.WpDis) {
    CalcAreaDistances(ctx);
    TypeText = Tr("Assigned area task with %1 areas").arg(n - 2);
    Shape = shAssignedArea;
  } else if (n == 2) {
    Points = ContestPoints(4, TotDis, ctx);
    if (P(1).LegDis > 0) {
      TypeText = Tr("Straight distance to a goal");
      Shape = shStraight;
    }
  } else if (n == 3) {
    if (first.LegDis > 0) {
      Points = ContestPoints(2, TotDis, ctx);
      TypeText = Tr("Broken Leg");
      Shape = shBrokenLeg;
    } else {
      Points = ContestPoints(5, TotDis, ctx);
      TypeText = Tr("Out and return");
      Shape = shOutAndReturn;
    }
  } else if (n == 4) {
    if (first.LegDis != 0) {
      Points = ContestPoints(2, TotDis, ctx);
      TypeText = Tr("Polygon with two points");
      Shape = shPolygon;
    } else {
      ClassifyTriangle(0, 0, TotDis, ctx);
    }
  } else if (n == 5) {
    // Start on a leg: the triangle closes from turnpoint 1 to turnpoint 3.
    float la1 = 0, lo1 = 0, la3 = 0, lo3 = 0;
    P(1).GetLegPos(lkAt, ctx, la1, lo1);
    P(3).GetLegPos(lkAt, ctx, la3, lo3);
    const TLeg closing = Leg(la1, lo1, la3, lo3, ctx.DistFormula);
    // Drops the legs start to point 1 and point 3 to finish and adds the closing leg from point 1
    // to point 3.
    const double triDist = TotDis - P(1).LegDis - last.LegDis + closing.distM;
    if (first.LegDis != 0) {
      Points = ContestPoints(2, triDist, ctx);
      TypeText = Tr("Polygon with three points");
      Shape = shPolygon;
    } else if (1.75 * triDist >= 1.5 * TotDis) {
      ClassifyTriangle(closing.distM, closing.initialCrs, triDist, ctx);
    } else {
      Points = ContestPoints(3, triDist, ctx);
      TypeText = Tr("Polygon with three points");
      Shape = shPolygon;
    }
  } else {
    TypeText = Tr("Polygon with %1 points").arg(n - 2);
    Shape = shPolygon;
  }
  // Area flags follow the final shape, replacing those set in Recalc.
  MarkAreas(Shape == shAssignedArea);
}

void TTask::AppendPointsText(const TTaskContext& ctx) {
  PlainTypeText = TypeText;
  // Points are appended only when positive and a points rule is active; PlainTypeText keeps the
  // text without them.
  if (Points > 0 && ctx.PointsRule.Mode != 0)
    TypeText = PlainTypeText + QStringLiteral(" [") + FormatValue(QStringLiteral("%.1f"), Points) + Tr("pts") +
               QLatin1Char(']');
}

void TTask::Recalc(const TTaskContext& ctx) {
  ResetDerived();
  if (Count() < 2) {
    // No kind of task is left: drop the one of a longer task.
    Shape = shUnknown;
    PlainTypeText = TypeText;
    return;
  }
  SetRolesAndCentreLegs(ctx);
  FindTimedSection();
  SetShortestRouteFlags(ctx);
  SetCentreClosingLegAndFinish(ctx);
  CalcZoneDirections(ctx);
  // Assigned areas are known from the options already; the shortest route
  // must skip them on the first recalculation as on every later one.
  MarkAreas(!Setting.RandomOrder && !Setting.WpDis);
  // Each pass places points from their neighbours' positions of the pass before, so repeating lets
  // the positions settle.
  if (Setting.Short)
    for (int pass = 0; pass < 5; ++pass) CalcShortestRoute(ctx);
  CalcLegsOnLegPositions(ctx);
  CalcOptDis(ctx);
  ClassifyTask(ctx);
  AppendPointsText(ctx);
}
