#include "mapviews/world_overview_layer.h"

#include "mapdata/vm2_container.h"
#include "mapdata/vm2_world.h"

void TWorldOverviewLayer::Paint(const TMapPaintContext& c) {
  if (!c.Canvas) return;
  const TMapTransformNumbers& n = c.Numbers;
  FContainer.PaintBackground(*c.Canvas, c.Rect, n.Nx, n.Kx, n.Ny, n.Ky);
  // Not opaque: the background shows where the grid has no segment.
  FContainer.World().Paint(*c.Canvas, c.Box, c.Rect, n.Kx, n.Nx, n.Ky, n.Ny, c.Scale, false);
}
