#include "mapdata/shade_params.h"

TShadeParams& ShadeParams() noexcept {
  static TShadeParams params;
  return params;
}
