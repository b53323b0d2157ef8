#include "mapviews/map_hover.h"

#include <cmath>

#include "core/distance.h"
#include "planning/wp_container.h"

namespace {
// Metres per radian of latitude, below the meridian radius of every earth model.
constexpr double kMinMeridianRadiusM = 6.3e6;
}  // namespace

int NearestWaypoint(const TWpContainer& wps, double lonRad, double latRad, double limitM) {
  if (!(limitM > 0)) return -1;
  const double maxDLat = limitM / kMinMeridianRadiusM;
  int nearest = -1;
  float best = 0;
  for (int i = 0; i < wps.Count(); ++i) {
    const TWp& wp = *wps.GetWp(i);
    if (std::abs(wp.Lat - latRad) > maxDLat) continue;
    float d = 0, c = 0;
    GetDistanceBearing(latRad, lonRad, wp.Lat, wp.Lon, d, c);
    if (d < limitM && (nearest < 0 || d < best)) {
      nearest = i;
      best = d;
    }
  }
  return nearest;
}
