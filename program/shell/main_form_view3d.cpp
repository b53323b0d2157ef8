// The ground's satellite tiles of the flight windows' 3D pages, counted over
// the tile container.
#include <cmath>

#include "core/geo_rect.h"
#include "core/projection.h"
#include "mapdata/tile_container.h"
#include "shell/main_form.h"

std::pair<int, int> TMainForm::Count3dTiles(const TLoLaRect& box, double radPerPixel) {
  if (!FTiles || !(radPerPixel > 0) || !(box.r > box.l) || !(box.t > box.b)) return {0, 0};
  const double ky = -1.0 / radPerPixel, kx = -ky * std::cos((double(box.t) + box.b) / 2);
  const TQZTransform proj(kx, ky, -kx * box.l, -ky * box.t, 96);
  int needed = 0;
  const std::vector<TTile*> there =
      FTiles->GetPaintList(box, proj, tsSatellite, false, true, false, false, false, needed);
  return {static_cast<int>(there.size()), needed};
}

