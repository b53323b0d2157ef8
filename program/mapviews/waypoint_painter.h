// The map layer of waypoints: every open waypoint file drawn with its symbols
// and labels into the map windows.
#pragma once

#include <QImage>
#include <functional>
#include <vector>

#include "mapviews/map_layers.h"
#include "planning/wp_container.h"

class TWaypointPainter : public IMapLayerPainter {
 public:
  // The waypoint files to draw, in drawing order (not owned).
  std::function<std::vector<const TWpContainer*>()> Containers;
  // The drawing settings at the time of a draw.
  std::function<TWpDrawSettings()> Settings;

  void Paint(const TMapPaintContext& context) override;

  // The picture of a waypoint style without a drawn symbol (6, 8..17): a
  // small round badge with the style's letter.
  static QImage StyleIcon(int style);
  // The map symbol of a waypoint style (0..17) in a square picture of the size (pixels).
  static QImage StyleImage(int style, int sizePx);
};
