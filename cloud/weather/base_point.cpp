#include "weather/base_point.h"

namespace cloud {

void CBasePoint::Clear() {
  Latitude = kGeoNoValue;
  Longitude = kGeoNoValue;
  Elevation = kGeoNoValue;
  Name.Empty();
  Kind = 0;
}

void CBasePoint::CopyFrom(INLabel* label) {
  if (!label) {
    Clear();
    return;
  }
  const CLoLaPoint position = label->GetPosition();
  Longitude = position.lo;
  Latitude = position.la;
  Elevation = label->GetValue();
  Name = label->GetName();
  Kind = label->GetKind();
}

}  // namespace cloud
