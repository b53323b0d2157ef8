// The vector map as the program's terrain: what flights and map windows ask
// of the ground elevation.
#pragma once

#include "flights/flight_hooks.h"

class TVM2Container;

class TVM2Terrain : public IElevationSource {
 public:
  explicit TVM2Terrain(const TVM2Container& container) noexcept : FContainer(container) {}
  // SRTM first (the 1" cells when precise), then the cells' altitude grids.
  float GetElevation(bool precise, double lonRad, double latRad) const override;

 private:
  const TVM2Container& FContainer;
};
