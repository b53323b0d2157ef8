/*
 * Copies, stores and writes task points and keeps the owned list of a task's alternative start
 * points. GetLegPos finds the position a leg is measured from. That is the fixed scoring position
 * when it is set and the context does not ignore it. Otherwise the point is moved by a zone radius
 * along a course, and the Destination helper turns a negative distance into the opposite course.
 * TStartPoints owns its points through unique_ptr, Assign fills it with independent copies, and
 * its SaveToXMLStream writes each start with the point's own writer.
 */
#include "planning/task_point.h"

#include <cmath>
#include <numbers>

#include "core/coordinates.h"
#include "core/units.h"
#include "core/xml_writer.h"

namespace {

constexpr double Pi = std::numbers::pi;
constexpr double RadDeg = 180.0 / Pi;

// A negative distance goes the opposite way.
void Destination(double lat, double lon, double distM, double course, int formula, double& la2,
                 double& lo2) noexcept {
  // DestinationPoint gets a non-negative distance, so a negative one becomes the same distance on
  // the course turned by pi.
  if (distM < 0) {
    distM = -distM;
    course += Pi;
  }
  DestinationPoint(lat, lon, distM, course, la2, lo2, formula);
}

}  // namespace

void TTaskPoint::Assign(const TTaskPoint* p) noexcept {
  if (!p) return;
  Role = p->Role;
  Name = p->Name;
  Code = p->Code;
  Lat = p->Lat;
  Lon = p->Lon;
  FixedLon = p->FixedLon;
  FixedLat = p->FixedLat;
  Elev = p->Elev;
  LegDis = p->LegDis;
  CrsIn = p->CrsIn;
  CrsOut = p->CrsOut;
  CrsArrive = p->CrsArrive;
  Zone.CopyZone(p->Zone);
}

void TTaskPoint::GetLegPos(int kind, const TTaskContext& ctx, float& lat, float& lon) const noexcept {
  // Latitude and longitude are checked apart. The zone shift is skipped only when both are fixed,
  // so a point with one fixed coordinate gets the shifted value for the other.
  const bool fixedLat = !ctx.IgnoreFixedPositions && FixedLat != NoValue;
  const bool fixedLon = !ctx.IgnoreFixedPositions && FixedLon != NoValue;
  double la = Lat, lo = Lon;
  if (!(fixedLat && fixedLon)) {
    const TObsZone& z = Zone;
    if (z.ReduceDist) {
      // Leaving moves r1 along the outgoing course. Arriving moves r1 against the final course of
      // the arriving leg, back towards the previous point. Every other kind, lkAt included, keeps
      // the point.
      if (kind == lkLeaving) Destination(Lat, Lon, z.r1, CrsOut, ctx.DistFormula, la, lo);
      else if (kind == lkArriving) Destination(Lat, Lon, z.r1, CrsArrive + Pi, ctx.DistFormula, la, lo);
    } else if (z.MovePnt) {
      double d = 0;
      // Angles within 0.001 rad of pi count as pi. If a1 is pi, d is -r1. If a2 is pi, d is -r2.
      // Any other nonzero a2 gives 0, and a zero a2 gives r2. Because Destination flips negatives,
      // d = -r1 on a12 + pi lands r1 along a12.
      if (std::fabs(z.a1 - Pi) < 0.001) d = -z.r1;
      else if (z.a2 != 0) d = std::fabs(z.a2 - Pi) < 0.001 ? -z.r2 : 0;
      else d = z.r2;
      Destination(Lat, Lon, d, z.a12 + Pi, ctx.DistFormula, la, lo);
    }
  }
  // The result is narrowed to float only here; the shift itself is computed in double.
  lat = static_cast<float>(fixedLat ? FixedLat : la);
  lon = static_cast<float>(fixedLon ? FixedLon : lo);
}

float TTaskPoint::GetLegLat(int kind, const TTaskContext& ctx) const noexcept {
  float la = 0, lo = 0;
  GetLegPos(kind, ctx, la, lo);
  return la;
}

float TTaskPoint::GetLegLon(int kind, const TTaskContext& ctx) const noexcept {
  float la = 0, lo = 0;
  GetLegPos(kind, ctx, la, lo);
  return lo;
}

void TTaskPoint::SaveToXMLStream(TXMLStream& strm, const TUnitSettings& units) const {
  strm.BeginSection(QStringLiteral("point style=\"%1\"").arg(Role));
  strm.WriteString(QStringLiteral("name"), Name, false);
  strm.WriteDouble(QStringLiteral("lon"), Lon * RadDeg);
  strm.WriteDouble(QStringLiteral("lat"), Lat * RadDeg);
  strm.WriteDouble(QStringLiteral("elev"), Elev);
  strm.WriteDouble(QStringLiteral("distance"), LegDis);
  strm.WriteDouble(QStringLiteral("crsin"), CrsIn * RadDeg);
  strm.WriteDouble(QStringLiteral("crsout"), CrsOut * RadDeg);
  Zone.SaveToXMLStream(strm, units);
  strm.EndSection(false);
}

QString TTaskPoint::GetTransferText(const TUnitSettings& units) const {
  return QStringLiteral("\"Name=") + Name + QStringLiteral("\",\"Code=") + Code + QStringLiteral("\",Lat=") +
         FormatLatDDMM(Lat, true, false) + QStringLiteral(",Lon=") + FormatLonDDDMM(Lon, true, false) +
         QStringLiteral(",Elev=") +
         FormatAltitude(QStringLiteral("%.0f"), true, false, static_cast<float>(Elev), units);
}

// --- TStartPoints ----------------------------------------------------------------

TTaskPoint* TStartPoints::GetStart(int index) const noexcept {
  // An index outside 0..Count()-1 gives nullptr instead of touching the vector.
  return index >= 0 && index < Count() ? FItems[static_cast<size_t>(index)].get() : nullptr;
}

void TStartPoints::Clear() noexcept {
  while (!FItems.empty()) FItems.pop_back();
}

void TStartPoints::Delete(int index) {
  if (index < 0 || index >= Count()) return;
  FItems.erase(FItems.begin() + index);
}

void TStartPoints::Assign(const TStartPoints& points) {
  // Without this guard, Clear would destroy the source's points before they are copied.
  if (&points == this) return;
  Clear();
  for (const auto& p : points.FItems) {
    auto copy = std::make_unique<TTaskPoint>();
    copy->Assign(p.get());
    FItems.push_back(std::move(copy));
  }
}

// Returns the index of the new start, always the last one.
int TStartPoints::Add(std::unique_ptr<TTaskPoint> point) {
  FItems.push_back(std::move(point));
  return Count() - 1;
}

void TStartPoints::SaveToXMLStream(TXMLStream& strm, const TUnitSettings& units) const {
  if (FItems.empty()) return;
  strm.BeginSection(QStringLiteral("starts"));
  for (const auto& p : FItems) p->SaveToXMLStream(strm, units);
  strm.EndSection(false);
}
