// The vector map drawn straight onto the map windows that ask for it
// instead of the base map tiles.
#pragma once

#include "mapviews/map_layers.h"

class TVM2Container;

class TVectorMapLayer : public IMapLayerPainter {
 public:
  explicit TVectorMapLayer(TVM2Container& container) noexcept : FContainer(container) {}
  void Paint(const TMapPaintContext& context) override;

 private:
  TVM2Container& FContainer;
};
