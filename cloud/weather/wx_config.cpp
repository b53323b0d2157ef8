#include "weather/wx_config.h"

namespace cloud {

void CWxConfig::CheckArgs() noexcept {
  if (WindType < 1 || WindType > 6) WindType = 6;
  if (PfdType < 13 || PfdType > 21) PfdType = 18;
  if (HeightType != 12 && HeightType != 17) HeightType = 17;
}

}  // namespace cloud
