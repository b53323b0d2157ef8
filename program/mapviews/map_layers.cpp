#include "mapviews/map_layers.h"

#include <QImage>

TMapPainters& MapPainters() noexcept {
  static TMapPainters painters;
  return painters;
}

TMapPainterScope::TMapPainterScope(TMapLayer layer, IMapLayerPainter* painter) noexcept
    : FLayer(layer), FPrevious(MapPainters().Of(layer)) {
  MapPainters().Painters[static_cast<size_t>(layer)] = painter;
}

TMapPainterScope::~TMapPainterScope() { MapPainters().Painters[static_cast<size_t>(FLayer)] = FPrevious; }
