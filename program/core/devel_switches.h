// Run-time switches of the hidden developer commands; none is stored.
// Readers on any thread see the latest value.
#pragma once

#include <atomic>

struct TDevelSwitches {
  // Map windows paint the custom tile source over their map.
  std::atomic<bool> CustomTilesOn{false};
  // 0 wind calculation on; 1 wind from the program's own L records,
  // calculated; 2 the same, taken from the wind container.
  std::atomic<int> WindSourceMode{0};
  // The handheld transfer writes airspace as GeoJSON instead of .qzb.
  std::atomic<bool> AirspaceAsGeoJson{false};
};

TDevelSwitches& DevelSwitches();
