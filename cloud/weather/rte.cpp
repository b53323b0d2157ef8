#include "weather/rte.h"

#include <cmath>

namespace cloud {

CWpOz::~CWpOz() {
  SetWp(nullptr);
  SetZone(nullptr);
}

void CWpOz::SetWp(CWp* wp) noexcept {
  if (FWp) FWp->Release();
  FWp = wp;
}

void CWpOz::SetZone(CObsZone* zone) noexcept {
  if (FZone) FZone->Release();
  FZone = zone;
}

void CWpOz::CopyFrom(CWpOz& other) noexcept {
  if (&other == this) return;
  if (other.FWp) other.FWp->AddRef();
  if (other.FZone) other.FZone->AddRef();
  SetWp(other.FWp);
  SetZone(other.FZone);
}

int16_t CWpOz::IsEqual(CWpOz& other) noexcept {
  if ((FZone == nullptr) != (other.FZone == nullptr)) return 0;
  if (FZone && !FZone->IsEqual(*other.FZone)) return 0;
  if ((FWp == nullptr) != (other.FWp == nullptr)) return 0;
  if (FWp && (std::fabs(FWp->Longitude - other.FWp->Longitude) > 1e-8 ||
              std::fabs(FWp->Latitude - other.FWp->Latitude) > 1e-8))
    return 0;
  return 1;
}

void CTaskPoint::Clear() noexcept {
  Name.Empty();
  Latitude = Longitude = Elevation = -16384.0;
  Zone.SetDefaults();
}

int16_t CTaskPoint::IsEqual(CTaskPoint& o) noexcept {
  const bool place = std::fabs(Latitude - o.Latitude) <= 1e-8 && std::fabs(Longitude - o.Longitude) <= 1e-8 &&
                     std::fabs(Elevation - o.Elevation) <= 1e-8;
  return place && Zone.IsEqual(o.Zone) ? 1 : 0;
}

void CTaskPoint::CopyFrom(CTaskPoint& o) {
  Name = o.Name;
  Latitude = o.Latitude;
  Longitude = o.Longitude;
  Elevation = o.Elevation;
  Zone.CopyFrom(o.Zone);
}

void CRte::Clear() {
  Value1 = -1;
  Value2 = 0;
  Name.Empty();
  Options.SetDefaults();
  Points.RemoveAll();
  Starts.RemoveAll();
}

int16_t CRte::IsEqual(CRte& other) {
  if (Points.GetSize() != other.Points.GetSize()) return 0;
  if (!Options.IsEqual(other.Options)) return 0;
  return Points.IsEqual(other.Points) && Starts.IsEqual(other.Starts) ? 1 : 0;
}

void CRte::CopyFrom(CRte& other) {
  if (&other == this) return;
  Value1 = other.Value1;
  Value2 = other.Value2;
  Name = other.Name;
  Options.CopyFrom(other.Options);
  Points.CopyFrom(other.Points);
  Starts.CopyFrom(other.Starts);
}

}  // namespace cloud
