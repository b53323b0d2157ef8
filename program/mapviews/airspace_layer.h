// The map layer of airspace: draws the active airspace container into a
// map window's picture.
#pragma once

#include "mapviews/map_layers.h"

class TAirspaceLayer : public IMapLayerPainter {
 public:
  void Paint(const TMapPaintContext& context) override;
};
