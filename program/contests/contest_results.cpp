/*
 * Implements the result kinds of each contest group, their groups and the list the optimisation
 * fills. Each TOpt holds route points, a state, a distance and times; subclasses supply the
 * description text, the score and the drawing, and extend AssignData with their extra fields.
 * CreateOptList builds groups in the order of the settings' group codes. A group's selected result
 * is either set explicitly or chosen by highest score. Helpers in the file format scores and
 * distances and map coordinates to the canvas.
 */
#include "contests/contest_results.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPolygon>
#include <cmath>
#include <numbers>

#include "core/date_utils.h"
#include "core/setting.h"
#include "core/units.h"
#include "planning/task.h"
#include "planning/waypoint.h"
#include "planning/wp_container.h"

namespace {

QString Tr(const char* text) { return QCoreApplication::translate("Contest", text); }

QString Calculating() { return Tr("Calculating ..."); }

QString Dist(const char* format, double metres) {
  return FormatDistance(QString::fromLatin1(format), true, static_cast<float>(metres));
}

// " (" score " pts)" with the literal characters of the float format.
QString Pts(double score, int decimals) { return u" ("_qs + FormatScore(score, decimals) + u' ' + Tr("pts") + u')'; }

QString FaiTriangleWord() { return u"FAI "_qs + Tr("Triangle"); }

// Splits 0xRRGGBB into its channels; for example, 0x008000 becomes (0, 128, 0).
QColor Rgb(uint32_t rgb) { return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

constexpr uint32_t kGreen = 0x008000, kBlue = 0x0000FF, kRed = 0xFF0000, kPurple = 0x800080, kOlive = 0x808000,
                   kAqua = 0x00FFFF, kTeal = 0x008080, kGrey = 0x808080;

// The canvas coordinate is the offset plus the scale times the coordinate, rounded to the nearest
// integer; for example, x0 100, kx 2 and lon 10.3 give 120.6, which becomes 121.
QPoint Map(double lon, double lat, double x0, double kx, double y0, double ky) {
  return QPoint(static_cast<int>(std::lround(x0 + kx * lon)), static_cast<int>(std::lround(y0 + ky * lat)));
}

// Text of the three-state descriptions: calculating, none, found.
QString ByState(uint8_t state, const QString& calculating, const QString& none, const QString& found) {
  // osNone means the result is not computed yet; every state other than osNone and osFound gets
  // the "none" text.
  if (state == osNone) return calculating;
  if (state == osFound) return found;
  return none;
}

}  // namespace

TContestSettings TContestSettings::From(const TSettingValues& s) {
  TContestSettings c;
  c.OptGroups = s.OptGroups;
  c.AltDifEnable = s.AltDifEnable;
  c.OptAltDif = s.OptAltDif;
  c.OlcFac1 = s.OlcFac1;
  c.OlcFac2 = s.OlcFac2;
  c.OlcFac3 = s.OlcFac3;
  c.OlcTriFac = s.OlcTriFac;
  c.OlcFaiFac = s.OlcFaiFac;
  c.OlcFreeFac = s.OlcFreeFac;
  c.OlcMinDis = s.OlcMinDis;
  c.Dmst2006FreeFac = s.Dmst2006FreeFac;
  c.Dmst2006FaiFac = s.Dmst2006FaiFac;
  c.Dmst2006DFaiFac = s.Dmst2006DFaiFac;
  c.Dmst2006DeclFac = s.Dmst2006DeclFac;
  c.DmstMinDis1 = s.DmstMinDis1;
  c.OptUserName = s.OptUserName;
  // The settings' DistCalcFormula field is stored here as DistFormula.
  c.DistFormula = s.DistCalcFormula;
  return c;
}

// Formats with a fixed number of decimals, then trims trailing zeros; for example, 12.50 becomes
// "12.5" and 3.00 becomes "3".
QString FormatScore(double value, int decimals) {
  QString t = QString::number(value, 'f', decimals);
  // Trimming happens only when the text has a point, so "100" formatted with 0 decimals keeps its
  // zeros.
  if (t.contains(u'.')) {
    while (t.endsWith(u'0')) t.chop(1);
    if (t.endsWith(u'.')) t.chop(1);
  }
  // A small negative value such as -0.001 at 2 decimals gives "-0.00", which trims to "-0" and is
  // shown as "0".
  if (t == u"-0") t = u"0"_qs;
  return t;
}

// --- TOpt ---------------------------------------------------------------------

TOpt::TOpt(TOptKind kind, int points, double factor) : FKind(kind) {
  // Every point starts with the same leg factor; subclass constructors may override it per point.
  Points.resize(static_cast<size_t>(points));
  for (TOptPt& p : Points) p.legFactor = factor;
}

// Only the route data is copied; ScoreFactor, Group and the kind stay with the target.
void TOpt::AssignData(const TOpt& src) {
  Points = src.Points;
  State = src.State;
  Distance = src.Distance;
  StartTime = src.StartTime;
  EndTime = src.EndTime;
}

QString TOpt::PointName(int index, const QString& defaultName, const TContestSettings& s,
                        const TWpContainer* wps) const {
  // The default name is used when user names are off, there are no waypoints, or the index is out
  // of range.
  if (!s.OptUserName || !wps || wps->Count() == 0 || index < 0 || index >= static_cast<int>(Points.size()))
    return defaultName;
  const TOptPt& p = Points[static_cast<size_t>(index)];
  // The container's look-up writes nothing with store off.
  const int nearest = const_cast<TWpContainer*>(wps)->UpdateDistances(false, p.lon, p.lat, 20000);
  const TWp* wp = nearest >= 0 ? wps->GetWp(nearest) : nullptr;
  if (!wp) return defaultName;
  float distM = 0, crs = 0;
  GetDistanceBearing(wp->Lat, wp->Lon, p.lat, p.lon, distM, crs, s.DistFormula);
  // Within 1000 m the waypoint's own name is used; beyond that the name shows the distance,
  // compass point and waypoint name.
  if (distM < 1000) return wp->Name;
  return Tr("%1 %2 from %3").arg(Dist("%.1f", distM), CourseToCompassPoint(crs), wp->Name);
}

void TOpt::AssignToTask(TTask* task, const TContestSettings& s, const TWpContainer* wps) const {
  if (!task || Points.empty()) return;
  task->Clear();
  // The task is stamped as declared now.
  task->DeclDate = NowSerial();
  task->AddNewPoint(PointName(0, u"_Start"_qs, s, wps), Points[0].lat, Points[0].lon);
  for (size_t i = 1; i < Points.size(); ++i) {
    const TOptPt& p = Points[i];
    // A point equal to the one before it is skipped, so the task gets no zero-length legs.
    if (p.lon == Points[i - 1].lon && p.lat == Points[i - 1].lat) continue;
    task->AddNewPoint(PointName(static_cast<int>(i), u"Point_"_qs + QString::number(i), s, wps), p.lat, p.lon);
  }
  TTaskPoint* last = task->Point(task->Count() - 1);
  // Only a last point whose name contains "Point", as the default names do, is renamed; a task of
  // one point keeps "_Start".
  if (last && last->Name.contains(u"Point")) last->Name = u"_Finish"_qs;
  // The task is recalculated and given default zones before the kind-specific AdjustZones
  // overrides them.
  task->Recalc(TTaskContext::Current());
  task->ApplyDefaultZones();
  AdjustZones(*task);
}

void TOptDMST::AdjustZones(TTask& task) const {
  for (int i = 0; i < task.Count(); ++i) {
    TObsZone& z = task.Point(i)->Zone;
    z.LineOnly = false;
    z.MovePnt = false;
    z.ReduceDist = false;
    z.r1 = 10000;
    z.a1 = std::numbers::pi / 4;
    // With a single point, index 0 is both first and last, so that point also gets the second
    // radius and angle.
    if (i == 0 || i == task.Count() - 1) {
      z.r2 = 1000;
      z.a2 = std::numbers::pi;
    }
  }
}

namespace {
void CylinderZones(TTask& task) {
  for (int i = 0; i < task.Count(); ++i) {
    TObsZone& z = task.Point(i)->Zone;
    z.LineOnly = false;
    z.MovePnt = false;
    z.ReduceDist = false;
    z.r1 = 500;
    z.a1 = std::numbers::pi;
  }
}
}  // namespace

void TOptFai::AdjustZones(TTask& task) const { CylinderZones(task); }
void TOptSis::AdjustZones(TTask& task) const { CylinderZones(task); }

void TOpt::DrawPolyline(QPainter& cnv, double x0, double kx, double y0, double ky, uint32_t rgb, int width) const {
  QPolygon poly;
  for (const TOptPt& p : Points) poly << Map(p.lon, p.lat, x0, kx, y0, ky);
  cnv.setPen(QPen(Rgb(rgb), width));
  cnv.drawPolyline(poly);
}

void TOpt::DrawTriangle(QPainter& cnv, double x0, double kx, double y0, double ky, uint32_t rgb) const {
  // The point layout is fixed: 0 is the start, 1 to 3 are the corners and 4 is the finish. The
  // triangle closes 1-2-3-1, and the start and finish legs are drawn grey.
  if (Points.size() != 5) return;
  auto at = [&](int i) { return Map(Points[i].lon, Points[i].lat, x0, kx, y0, ky); };
  cnv.setPen(QPen(Rgb(rgb), 2));
  QPolygon tri;
  tri << at(1) << at(2) << at(3) << at(1);
  cnv.drawPolyline(tri);
  cnv.setPen(QPen(Rgb(kGrey), 2));
  cnv.drawLine(at(0), at(1));
  cnv.drawLine(at(3), at(4));
}

void TOpt::Draw(QPainter& cnv, double x0, double kx, double y0, double ky) const {
  if (Points.empty() || !Found()) return;
  // The base route is drawn black (rgb 0) with width 2, and only once found.
  DrawPolyline(cnv, x0, kx, y0, ky, 0, 2);
}

void TOptTriangle::Draw(QPainter& cnv, double x0, double kx, double y0, double ky) const {
  if (Points.empty() || !Found()) return;
  // An OLC triangle is drawn blue; every other triangle kind is drawn red.
  DrawTriangle(cnv, x0, kx, y0, ky, Kind() == TOptKind::OLCtriangle ? kBlue : kRed);
}

// --- OLC -------------------------------------------------------------------------

TOptOLCsix::TOptOLCsix(const TContestSettings& s) : TOptCloneable(TOptKind::OLCsix, 7, 1.0) {
  // Points 1 to 4 take OlcFac1, point 5 takes OlcFac2 and point 6 takes OlcFac3; point 0 keeps
  // 1.0, which is never summed.
  for (int i = 1; i <= 4; ++i) Points[static_cast<size_t>(i)].legFactor = s.OlcFac1;
  Points[5].legFactor = s.OlcFac2;
  Points[6].legFactor = s.OlcFac3;
}

namespace {
double WeightedLegs(const TOptPts& pts) {
  double sum = 0;
  // Sums legFactor × legDist for points 1 to 6. For example, six legs of 50000 with factors 1, 1,
  // 1, 1, 0.8 and 0.6 give 270000.
  for (size_t i = 1; i < pts.size() && i <= 6; ++i) sum += pts[i].legFactor * pts[i].legDist;
  return sum;
}

QString OlcFlightText(const TOpt& o, double score) {
  return ByState(o.State, Tr("OLC Flight") + u" - " + Calculating(), Tr("No OLC Flight"),
                 Dist("%.2f", o.Distance) + u" - " + Tr("OLC Flight") + Pts(score, 2));
}
}  // namespace

QString TOptOLCsix::GetDescription(const TContestSettings& s) const { return OlcFlightText(*this, GetScore(s)); }

double TOptOLCsix::GetScore(const TContestSettings&) const {
  // The weighted sum is scaled by ScoreFactor; for example, 270000 × 0.001 gives 270.
  return Found() ? WeightedLegs(Points) * ScoreFactor : 0;
}

void TOptOLCsix::Draw(QPainter& cnv, double x0, double kx, double y0, double ky) const {
  if (Points.empty() || !Found()) return;
  DrawPolyline(cnv, x0, kx, y0, ky, kGreen, 2);
}

TOptOLCplus::TOptOLCplus() : TOpt(TOptKind::OLCplus, 7, 1.0) {}

void TOptOLCplus::AssignData(const TOpt& src) {
  TOpt::AssignData(src);
  // The triangle sub-result is copied only when the source is also an OLC-plus result.
  if (const auto* o = dynamic_cast<const TOptOLCplus*>(&src)) Triangle.AssignData(o->Triangle);
}

QString TOptOLCplus::GetDescription(const TContestSettings& s) const {
  const QString second =
      ByState(Triangle.State, FaiTriangleWord() + u" - " + Calculating(), Tr("No FAI Triangle"),
              Dist("%.1f", Triangle.Distance) + u" - " + FaiTriangleWord());
  // The two lines are separated by '\r'; callers that need one line take the first.
  return OlcFlightText(*this, GetScore(s)) + u'\r' + second;
}

double TOptOLCplus::GetScore(const TContestSettings&) const {
  if (!Found()) return 0;
  double sum = WeightedLegs(Points);
  // A found FAI triangle adds 0.3 of its distance; for example, 270000 + 0.3 × 100000 = 300000,
  // which at 0.001 gives 300.
  if (Triangle.State == osFound) sum += 0.3 * Triangle.Distance;
  return sum * ScoreFactor;
}

void TOptOLCplus::Draw(QPainter& cnv, double x0, double kx, double y0, double ky) const {
  if (Points.empty() || !Found()) return;
  // The triangle is drawn first, so the flight route lies on top of it.
  Triangle.Draw(cnv, x0, kx, y0, ky);
  DrawPolyline(cnv, x0, kx, y0, ky, kGreen, 2);
}

QString TOptOLCtriangle::GetDescription(const TContestSettings& s) const {
  return ByState(State, Tr("Triangle") + u" - " + Calculating(), Tr("No Triangle"),
                 Dist("%.1f", Distance) + u" - " + Tr("Triangle") + Pts(GetScore(s), 1));
}
double TOptOLCtriangle::GetScore(const TContestSettings& s) const {
  // The fixed 0.001 replaces ScoreFactor, so the handicap never changes HG/PG scores; for example,
  // factor 1.5 at 80000 gives 120.
  return Found() ? s.OlcTriFac * Distance * 0.001 : 0;
}

QString TOptOLCtriangleFAI::GetDescription(const TContestSettings& s) const {
  return ByState(State, FaiTriangleWord() + u" - " + Calculating(), Tr("No FAI Triangle"),
                 Dist("%.1f", Distance) + u" - " + FaiTriangleWord() + Pts(GetScore(s), 1));
}
double TOptOLCtriangleFAI::GetScore(const TContestSettings& s) const {
  return Found() ? s.OlcFaiFac * Distance * 0.001 : 0;
}

namespace {
QString ThreeTurnText(const TOpt& o, const char* distFormat, bool withScore, double score) {
  QString found = Dist(distFormat, o.Distance) + u" - " + Tr("3 Turn Point Flight");
  // FAI badge texts pass false here and carry no points.
  if (withScore) found += Pts(score, 1);
  return ByState(o.State, Tr("3 Turn Point Flight") + u" - " + Calculating(), Tr("No 3 Turn Point Flight"), found);
}
}  // namespace

QString TOptOLCfree::GetDescription(const TContestSettings& s) const {
  return ThreeTurnText(*this, "%.1f", true, GetScore(s));
}
double TOptOLCfree::GetScore(const TContestSettings& s) const {
  return Found() ? s.OlcFreeFac * Distance * 0.001 : 0;
}
void TOptOLCfree::Draw(QPainter& cnv, double x0, double kx, double y0, double ky) const {
  if (Points.empty() || !Found()) return;
  DrawPolyline(cnv, x0, kx, y0, ky, kPurple, 2);
}

// --- DMSt ------------------------------------------------------------------------

QString TOptDMSTfree::GetDescription(const TContestSettings& s) const {
  return ThreeTurnText(*this, "%.1f", true, GetScore(s));
}
double TOptDMSTfree::GetScore(const TContestSettings& s) const {
  // DMSt scores use ScoreFactor; for example, factor 1 at 300000 with a handicap index of 100
  // (factor 0.001) gives 300.
  return Found() ? s.Dmst2006FreeFac * Distance * ScoreFactor : 0;
}
void TOptDMSTfree::Draw(QPainter& cnv, double x0, double kx, double y0, double ky) const {
  if (Points.empty() || !Found()) return;
  DrawPolyline(cnv, x0, kx, y0, ky, kPurple, 2);
}

QString TOptDMSTtriangleFAI::GetDescription(const TContestSettings& s) const {
  return ByState(State, FaiTriangleWord() + u" - " + Calculating(), Tr("No FAI Triangle"),
                 Dist("%.1f", Distance) + u" - " + FaiTriangleWord() + Pts(GetScore(s), 1));
}
double TOptDMSTtriangleFAI::GetScore(const TContestSettings& s) const {
  return Found() ? s.Dmst2006FaiFac * Distance * ScoreFactor : 0;
}
void TOptDMSTtriangleFAI::Draw(QPainter& cnv, double x0, double kx, double y0, double ky) const {
  if (Points.empty() || !Found()) return;
  DrawTriangle(cnv, x0, kx, y0, ky, kRed);
}

void TOptDMSTdeclared::AssignData(const TOpt& src) {
  TOpt::AssignData(src);
  // The declared shape flag travels with the data, since both the score and the drawing depend on
  // it.
  if (const auto* o = dynamic_cast<const TOptDMSTdeclared*>(&src)) FaiTriangle = o->FaiTriangle;
}

QString TOptDMSTdeclared::GetDescription(const TContestSettings& s) const {
  return ByState(State, Tr("Declared flight") + u" - " + Calculating(), Tr("Declared task not completed"),
                 Dist("%.1f", Distance) + u" - " +
                     (FaiTriangle ? Tr("Declared FAI triangle") : Tr("Declared free flight")) + Pts(GetScore(s), 1));
}
double TOptDMSTdeclared::GetScore(const TContestSettings& s) const {
  // The factor is chosen by shape: the declared FAI triangle factor or the declared free factor.
  return Found() ? Distance * (FaiTriangle ? s.Dmst2006DFaiFac : s.Dmst2006DeclFac) * ScoreFactor : 0;
}
void TOptDMSTdeclared::Draw(QPainter& cnv, double x0, double kx, double y0, double ky) const {
  if (Points.empty() || !Found()) return;
  // A triangle is drawn only with its five-point layout; any other count is drawn as a polyline.
  if (FaiTriangle && Points.size() == 5)
    DrawTriangle(cnv, x0, kx, y0, ky, kOlive);
  else
    DrawPolyline(cnv, x0, kx, y0, ky, kOlive, 2);
}

// --- FAI badges ----------------------------------------------------------------------

QString TOptFaiGoal::GetDescription(const TContestSettings&) const {
  // The trailing blank of the "none" text is the system's own.
  return ByState(State, Tr("Goal flight") + u" - " + Calculating(), Tr("No goal flight "),
                 Dist("%.2f", Distance) + u" - " + Tr("Goal flight"));
}
void TOptFaiGoal::Draw(QPainter& cnv, double x0, double kx, double y0, double ky) const {
  if (Points.empty() || !Found()) return;
  DrawPolyline(cnv, x0, kx, y0, ky, kAqua, 2);
}

QString TOptFaiOutAndReturn::GetDescription(const TContestSettings&) const {
  return ByState(State, Tr("Out and return") + u" - " + Calculating(), Tr("No Out and return"),
                 Dist("%.2f", Distance) + u" - " + Tr("Out and return"));
}
void TOptFaiOutAndReturn::Draw(QPainter& cnv, double x0, double kx, double y0, double ky) const {
  if (Points.empty() || !Found()) return;
  DrawPolyline(cnv, x0, kx, y0, ky, kTeal, 2);
}

QString TOptFaiFree::GetDescription(const TContestSettings& s) const {
  // A free badge flight is shown with two decimals and no score.
  return ThreeTurnText(*this, "%.2f", false, 0);
}
void TOptFaiFree::Draw(QPainter& cnv, double x0, double kx, double y0, double ky) const {
  if (Points.empty() || !Found()) return;
  DrawPolyline(cnv, x0, kx, y0, ky, kPurple, 2);
}

QString TOptFaiTriangle::GetDescription(const TContestSettings&) const {
  return ByState(State, FaiTriangleWord() + u" - " + Calculating(), Tr("No FAI Triangle"),
                 Dist("%.1f", Distance) + u" - " + FaiTriangleWord());
}
void TOptFaiTriangle::Draw(QPainter& cnv, double x0, double kx, double y0, double ky) const {
  if (Points.empty() || !Found()) return;
  DrawTriangle(cnv, x0, kx, y0, ky, kRed);
}

// --- SIS-AT ------------------------------------------------------------------------

void TOptSis::AssignData(const TOpt& src) {
  TOpt::AssignData(src);
  // The hull, closing distance and start and finish coordinates are copied only from another SIS
  // result.
  if (const auto* o = dynamic_cast<const TOptSis*>(&src)) {
    HullPoints = o->HullPoints;
    HullPerimeter = o->HullPerimeter;
    ClosingDist = o->ClosingDist;
    StartLon = o->StartLon;
    StartLat = o->StartLat;
    FinishLon = o->FinishLon;
    FinishLat = o->FinishLat;
  }
}

QString TOptSis::GetDescription(const TContestSettings& s) const {
  return ByState(State, u"SIS-AT - "_qs + Calculating(), Tr("No optimization"),
                 Dist("%.1f", Distance) + u" - SIS-AT" + Pts(GetScore(s), 2) + u'\r' +
                     Dist("G=%.2f", HullPerimeter) + u",  " + Dist("R=%.2f", ClosingDist));
}

double TOptSis::GetScore(const TContestSettings&) const {
  const double g = HullPerimeter, r = ClosingDist;
  // Score is (G − R) + 0.85 × (D − G + R); for example, D 200000, G 150000 and R 10000 give 140000
  // + 51000 = 191000, which at 0.001 gives 191.
  return ((g - r) + 0.85 * (Distance - g + r)) * ScoreFactor;
}

void TOptSis::Draw(QPainter& cnv, double x0, double kx, double y0, double ky) const {
  // The route, hull and start-to-finish line are each drawn in their own colour and width.
  if (!Points.empty()) DrawPolyline(cnv, x0, kx, y0, ky, 0x6400FF, 3);
  if (!HullPoints.empty()) {
    QPolygon hull;
    for (const TOptPt& p : HullPoints) hull << Map(p.lon, p.lat, x0, kx, y0, ky);
    cnv.setPen(QPen(QColor(0, 251, 0), 2));
    cnv.drawPolyline(hull);
  }
  cnv.setPen(QPen(QColor(255, 0, 0), 3));
  cnv.drawLine(Map(StartLon, StartLat, x0, kx, y0, ky), Map(FinishLon, FinishLat, x0, kx, y0, ky));
}

// --- Groups and list --------------------------------------------------------------

namespace {
struct TGroupRow {
  TOptGroupKind kind;
  const char* name;
};
// Untranslated names of the group kinds, looked up by kind and translated when a group is built.
constexpr TGroupRow kGroupRows[] = {
    {TOptGroupKind::OLCplus, "OLC - plus"}, {TOptGroupKind::OLCHGPG, "OLC - HG/PG"},
    {TOptGroupKind::DMST, "DMSt"},          {TOptGroupKind::FAI, "FAI - gliders"},
    {TOptGroupKind::SIS, "SIS - AT"},
};
}  // namespace

// A kind that is not in the table keeps the name "Unknown".
TOptGroup::TOptGroup(TOptGroupKind kind, const TContestSettings& s) : FKind(kind), FName(Tr("Unknown")) {
  for (const TGroupRow& r : kGroupRows)
    if (r.kind == kind) FName = Tr(r.name);
  // Only the DMSt group owns a hidden OLC six-point result, built with the settings' factors.
  if (kind == TOptGroupKind::DMST) FHidden = std::make_unique<TOptOLCsix>(s);
}

TOpt* TOptGroup::GetItem(int index) const noexcept {
  // An index out of range yields nullptr rather than failing.
  return index >= 0 && index < Count() ? FItems[static_cast<size_t>(index)].get() : nullptr;
}

void TOptGroup::Add(std::unique_ptr<TOpt> result) {
  // The back-pointer is set before the result moves into the group.
  result->Group = this;
  FItems.push_back(std::move(result));
}

void TOptGroup::Delete(int index) {
  if (index >= 0 && index < Count()) FItems.erase(FItems.begin() + index);
}

int TOptGroup::GetSelectedIndex(const TContestSettings& s) const {
  // An explicit selection takes priority; a negative FSelected means the choice is made by score.
  if (FSelected >= 0) return FSelected;
  if (FItems.empty()) return -1;
  int best = -1;
  double bestScore = 0;
  for (int i = 0; i < Count(); ++i) {
    const double score = FItems[static_cast<size_t>(i)]->GetScore(s);
    // The highest score wins and ties keep the earlier entry, so when every score is 0 the first
    // result is selected.
    if (best < 0 || score > bestScore) {
      best = i;
      bestScore = score;
    }
  }
  return best;
}

void TOptGroup::SetSelectedIndex(int index) noexcept {
  // -1 passes this check and switches back to choosing by score; an index of Count or more is
  // ignored.
  if (index < Count()) FSelected = index;
}

std::unique_ptr<TOptGroup> TOptGroup::Clone() const {
  auto g = std::unique_ptr<TOptGroup>(new TOptGroup(*this, 0));
  return g;
}

TOptGroup::TOptGroup(const TOptGroup& o, int) : FKind(o.FKind), FSelected(o.FSelected), FName(o.FName) {
  // Each cloned result is added through Add, so its Group points to the copy.
  for (const auto& r : o.FItems) Add(r->Clone());
  // The hidden result is deep-copied as well, so the clone shares nothing with the source.
  if (o.FHidden) FHidden = std::make_unique<TOptOLCsix>(*o.FHidden);
}

TOptGroup* TOptList::GetItem(int index) const noexcept {
  return index >= 0 && index < Count() ? FGroups[static_cast<size_t>(index)].get() : nullptr;
}

void TOptList::Add(std::unique_ptr<TOptGroup> group) { FGroups.push_back(std::move(group)); }

void TOptList::Delete(int index) {
  if (index >= 0 && index < Count()) FGroups.erase(FGroups.begin() + index);
}

TOpt* TOptList::GetSelected(const TContestSettings& s) const {
  // With no valid group selected, there is no selected result.
  if (FSelectedGroup < 0 || FSelectedGroup >= Count()) return nullptr;
  const TOptGroup* g = FGroups[static_cast<size_t>(FSelectedGroup)].get();
  return g->GetItem(g->GetSelectedIndex(s));
}

// The result is found by pointer; if it is not in the list, the selection stays unchanged.
void TOptList::Select(const TOpt* result) noexcept {
  for (int gi = 0; gi < Count(); ++gi) {
    TOptGroup* g = FGroups[static_cast<size_t>(gi)].get();
    for (int ri = 0; ri < g->Count(); ++ri)
      if (g->GetItem(ri) == result) {
        FSelectedGroup = gi;
        g->SetSelectedIndex(ri);
        return;
      }
  }
}

std::unique_ptr<TOptList> TOptList::Clone() const {
  auto l = std::make_unique<TOptList>();
  for (const auto& g : FGroups) l->Add(g->Clone());
  // The clone keeps the selected group, so its selection matches the source.
  l->FSelectedGroup = FSelectedGroup;
  return l;
}

int TOptList::ResultCount() const noexcept {
  int n = 0;
  for (const auto& g : FGroups) n += g->Count();
  return n;
}

std::unique_ptr<TOptList> CreateOptList(const TContestSettings& s) {
  auto list = std::make_unique<TOptList>();
  for (int kindValue : s.OptGroups) {
    // Codes outside 0 to 4 are skipped; a repeated code gives a repeated group.
    if (kindValue < 0 || kindValue > 4) continue;
    const auto kind = static_cast<TOptGroupKind>(kindValue);
    auto g = std::make_unique<TOptGroup>(kind, s);
    switch (kind) {
      case TOptGroupKind::OLCplus:
        g->Add(std::make_unique<TOptOLCplus>());
        break;
      case TOptGroupKind::OLCHGPG:
        g->Add(std::make_unique<TOptOLCtriangle>());
        g->Add(std::make_unique<TOptOLCtriangleFAI>());
        g->Add(std::make_unique<TOptOLCfree>());
        break;
      case TOptGroupKind::DMST:
        g->Add(std::make_unique<TOptDMSTfree>());
        g->Add(std::make_unique<TOptDMSTtriangleFAI>());
        g->Add(std::make_unique<TOptDMSTdeclared>());
        break;
      case TOptGroupKind::FAI:
        g->Add(std::make_unique<TOptFaiGoal>());
        g->Add(std::make_unique<TOptFaiOutAndReturn>());
        g->Add(std::make_unique<TOptFaiFree>());
        g->Add(std::make_unique<TOptFaiTriangle>());
        break;
      case TOptGroupKind::SIS:
        g->Add(std::make_unique<TOptSis>());
        break;
    }
    list->Add(std::move(g));
  }
  return list;
}
