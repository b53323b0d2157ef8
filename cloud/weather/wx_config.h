// What the weather layer shows and for which hour: the program's settings
// record, passed to every tile and planning call. Plain 64-byte record,
// zero-filled when created through the exports.
#pragma once

#include <cstdint>

namespace cloud {

struct CWxConfig {
  int32_t Hour = 0;          // hour offset from Now of the shown forecast (heights, GetDay)
  int32_t PlanHour = 0;      // hour offset selected for planning
  int32_t PfdHour = 0;       // hour offset of the PFD, wind and wave layers
  int32_t Transparency = 0;  // opacity of the PFD and wave colours, per cent
  double PilotFactor = 0.0;
  double MinConvHgt = 0.0;
  int32_t Provider = 0;    // 0 TopMeteo, 1 SkySight
  int32_t WindType = 0;    // wind level 1..6
  int32_t HeightType = 0;  // convection-height field: 12 hourly, 17 daily maximum
  int32_t PfdType = 0;     // PFD field: 13..16 hourly, 18..21 daily
  int16_t AnimateWind = 0;
  int16_t DrawWind = 0;
  int16_t DrawPfd = 0;
  int16_t DrawHeight = 0;
  int16_t DrawWaves = 0;     // used when DrawPfd is off
  int16_t HeightInFeet = 0;  // labels in hundreds of feet, else hundreds of metres

  // Any field differs; the two doubles only by more than 1e-8.
  bool DiffersFrom(const CWxConfig& other) const noexcept;
  void Assign(const CWxConfig& other) noexcept { *this = other; }
};
static_assert(sizeof(CWxConfig) == 64, "the program allocates the record through the library");

// WindType outside 1..6 becomes 6, PfdType outside 13..21 becomes 18,
// HeightType other than 12 and 17 becomes 17.
void CheckArgs(CWxConfig& config) noexcept;

}  // namespace cloud
