#include "mapdata/vm2_terrain.h"

#include "mapdata/vm2_container.h"

float TVM2Terrain::GetElevation(bool precise, double lonRad, double latRad) const {
  return static_cast<float>(FContainer.GetElevation(true, precise, lonRad, latRad));
}
