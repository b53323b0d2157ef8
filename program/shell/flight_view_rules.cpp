#include "shell/flight_view_rules.h"

#include "flights/flight.h"

bool GraphTypeAvailable(int type, uint16_t mask, int extCount) noexcept {
  if (type < 0) return false;
  if (type < kFirstExtGraph) return (mask >> type) & 1u;
  return type - kFirstExtGraph < extCount;
}

int NextGraphType(int type, uint16_t mask, int extCount) noexcept {
  const int start = type;
  int t = type;
  // At most every type once, so a broken start cannot loop for ever.
  for (int guard = 0; guard <= kFirstExtGraph + extCount + 1; ++guard) {
    if (t > 11)
      t = t - 11 < extCount ? t + 1 : 0;
    else if (t == 11)
      t = extCount > 0 ? kFirstExtGraph : 0;
    else
      ++t;
    if (GraphTypeAvailable(t, mask, extCount) || t == start) return t;
  }
  return start;
}

int PrevGraphType(int type, uint16_t mask, int extCount) noexcept {
  const int start = type;
  int t = type;
  for (int guard = 0; guard <= kFirstExtGraph + extCount + 1; ++guard) {
    if (t > 0)
      --t;
    else
      t = extCount > 0 ? 11 + extCount : 11;
    if (GraphTypeAvailable(t, mask, extCount) || t == start) return t;
  }
  return start;
}

uint16_t GraphMaskOf(const std::vector<TFlight*>& flights) noexcept {
  // The flights' varying values are numbered like the graph types.
  uint16_t mask = 1;
  for (const TFlight* f : flights)
    if (f) mask |= static_cast<uint16_t>(f->ValuesVary() & 0x0FFF);
  return mask;
}
