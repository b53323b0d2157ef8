#include "core/obs_zone_scheme.h"

#include <algorithm>
#include <cstring>
#include <numbers>

TObsZoneScheme TObsZoneScheme::Cleared() noexcept {
  TObsZoneScheme s;
  std::memset(static_cast<void*>(&s), 0, sizeof s);
  return s;
}

TObsZoneScheme TObsZoneScheme::Decode(const QByteArray& data) noexcept {
  TObsZoneScheme s = Cleared();
  const size_t n = std::min(static_cast<size_t>(data.size()), sizeof s);
  std::memcpy(static_cast<void*>(&s), data.constData(), n);
  return s;
}

QByteArray TObsZoneScheme::Encode() const {
  return QByteArray(reinterpret_cast<const char*>(this), sizeof *this);
}

bool TObsZoneScheme::operator==(const TObsZoneScheme& rhs) const noexcept {
  return std::memcmp(this, &rhs, sizeof *this) == 0;
}

TObsZoneScheme DefaultObsZoneScheme() noexcept {
  TObsZoneScheme s = TObsZoneScheme::Cleared();
  const TObsZoneStyle styles[3] = {ozNext, ozSymmetric, ozPrev};
  for (int i = 0; i < 3; ++i) {
    s.style[i] = styles[i];
    s.r1[i] = 3000;
    s.a1[i] = std::numbers::pi / 4;
  }
  return s;
}
