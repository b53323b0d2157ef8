#include "core/fix.h"

#include <utility>

namespace {

// Colours are 0x00BBGGRR.
constexpr uint32_t clLime = 0x00FF00;

using TFlagColour = std::pair<TFixMode, uint32_t>;

constexpr TFlagColour AirspaceColours[] = {
    {fsAir1, 0x0000FF},  // red
    {fsAir2, 0xFFFF00},  // aqua
    {fsAir3, 0xFF0000},  // blue
};

constexpr TFlagColour StatusColours[] = {
    {fsBad, 0x0000FF},        // red
    {fsNoSoaring, 0xFF00FF},  // fuchsia
    {fsLeft, 0x00FFFF},       // yellow
    {fsRight, 0x0080FF},      // orange
    {fsCircling, 0xFFC0FF},   // pink
};

template <size_t N>
uint32_t FirstColour(const TFlagColour (&table)[N], TFixStatus status) noexcept {
  for (const auto& [mode, colour] : table)
    if (status.Contains(mode)) return colour;
  return clLime;
}

}  // namespace

uint32_t FixAirspaceColor(TFixStatus status) noexcept { return FirstColour(AirspaceColours, status); }

uint32_t FixStatusColor(TFixStatus status) noexcept { return FirstColour(StatusColours, status); }
