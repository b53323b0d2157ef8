// The weather layer's display settings: which products are drawn, for which
// hour and how. A plain 64-byte record that the host owns (zero-filled when
// made) and hands to every tile and planning call.
#pragma once

#include <cstdint>

namespace cloud {

struct CWxConfig {
  int32_t Hour = 0;          // hours after the container clock of the displayed forecast
  int32_t PlanHour = 0;      // hours after the clock selected for planning
  int32_t PfdHour = 0;       // hours after the clock of the PFD, wind and wave layers
  int32_t Transparency = 0;  // opacity of the PFD and wave colours, per cent 0..100
  double PilotFactor = 0;    // planner setting
  double MinConvHgt = 0;     // planner setting, m
  int32_t Provider = 0;      // 0 TopMeteo, 1 SkySight
  int32_t WindType = 0;      // wind level 1..6
  int32_t HeightType = 0;    // convection-height product field: 12 hourly, 17 daily maximum
  int32_t PfdType = 0;       // PFD product field: 13..16 hourly, 18..21 daily
  int16_t AnimateWind = 0;   // truth values, non-zero for true
  int16_t DrawWind = 0;
  int16_t DrawPfd = 0;
  int16_t DrawHeight = 0;
  int16_t DrawWaves = 0;     // used when DrawPfd is off
  int16_t HeightInFeet = 0;  // height labels in hundreds of feet, else of metres

  // Brings the three product choices into range: WindType outside 1..6
  // becomes 6, PfdType outside 13..21 becomes 18, HeightType other than 12
  // and 17 becomes 17. The other fields stay.
  void CheckArgs() noexcept;
};

static_assert(sizeof(CWxConfig) == 64, "the record the host allocates through the exports");

}  // namespace cloud
