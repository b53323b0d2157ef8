#include "weather/qzp_items.h"

#include <cmath>

#include "core/conversions.h"

namespace cloud {

std::string UpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

int32_t WholeMetres(const char* text, int32_t current) {
  const double m = RoundHalfAway(ParseLengthDef(text, current, 1.0));
  return std::isfinite(m) && std::fabs(m) < 2147483647.0 ? static_cast<int32_t>(m) : current;
}

}  // namespace cloud
