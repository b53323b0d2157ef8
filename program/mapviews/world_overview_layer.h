// The world overview as the map windows' background beyond the scale of the
// base map tiles.
#pragma once

#include "mapviews/map_layers.h"

class TVM2Container;

class TWorldOverviewLayer : public IMapLayerPainter {
 public:
  explicit TWorldOverviewLayer(TVM2Container& container) noexcept : FContainer(container) {}
  void Paint(const TMapPaintContext& context) override;

 private:
  TVM2Container& FContainer;
};
