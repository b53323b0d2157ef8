/*
 * Paints the vector map container with the context's transform numbers, skipping when there is no
 * canvas or the numbers are invalid.
 */
#include "mapviews/vector_map_layer.h"

#include "mapdata/vm2_container.h"

void TVectorMapLayer::Paint(const TMapPaintContext& c) {
  if (!c.Canvas || !c.Numbers.Valid()) return;
  const TMapTransformNumbers& n = c.Numbers;
  FContainer.Paint(*c.Canvas, c.Rect, c.Fast, c.Scale, n.Nx, n.Kx, n.Ny, n.Ky);
}
