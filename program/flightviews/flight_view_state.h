// What the views of a flight window share: the option values they draw with
// (a snapshot, so that drawing never reads the settings object), the merged
// bounds of the window's flights, and the list of flights with the active one.
#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "core/fix.h"
#include "core/setting_defaults.h"

class TFlight;
struct TSettingValues;

// The drawing options of map track, graph and legend. Colours are 0x00BBGGRR.
struct TFlightViewSettings {
  TFix UnitVal;  // stored value x field = display value
  TFix GridInc;  // graph grid steps per field: < 0 automatic, 0 none; tsec = time-grid step (s)
  QString UnitStrAlt = QStringLiteral("m");
  QString UnitStrVar = QStringLiteral("m/s");
  QString UnitStrGsp = QStringLiteral("km/h");
  // Time-grid, value-grid and curve colour; time-grid and value-grid pen
  // style; curve width; time-grid and task-line width; value-grid width.
  std::array<int32_t, 8> DrawGraph = {0x808080, 0x808080, 0x808080, 0, 0, 1, 1, 1};
  uint32_t MapFixedColor = 0x0000FF;    // track colour of mode "Fixed" on the map
  uint32_t TaskLineColor = 0xFF0000;    // task-point lines of the graph
  uint32_t OutsideTaskColor = 0xC0C0C0; // fixes before the start and after the finish
  uint32_t SelFixColor = 0x0000FF;      // the cursor of a single flight
  bool GraphTerrain = true;
  int32_t GraphTerrainColor = 0x8B98BD;  // -1 none
  int32_t GraphTerrainPen = -1;          // -1 none
  bool ColorizeBadFixes = false;
  bool ColorizeOnlyTask = false;
  bool GraphAdaptiveColor = true;
  int TimeInc = 1800;  // s, band width of the "Time" colouring
  bool GraphAirspace = false;  // the airspaces crossed, behind the curves of one flight
  TAirspaceStyleRecord AsStyles = DefaultAirspaceStyles();  // their fill and colour by style entry

  TFlightViewSettings();
  // The values of the program's settings object.
  static TFlightViewSettings FromSettings(const TSettingValues& s);
};

// Field-by-field bounds over the flights of a window.
struct TFlightBounds {
  TFix Low;           // minimum of every value
  TFix High;          // maximum of every value
  TFix MaxStep;       // largest step between consecutive fixes; la/lo never 0
  TFix AdaptiveLow;   // lower bound of the adaptive colour scale
  TFix AdaptiveHigh;  // upper bound of the adaptive colour scale

  // Merges the flights' own bounds (values of -16384 are ignored); all
  // records stay empty fixes for an empty list.
  static TFlightBounds Of(const std::vector<TFlight*>& flights);
};

// The flights of a window in display order and the active one. The flights
// belong to the flight container; the window keeps this list current.
struct TFlightViewState {
  std::vector<TFlight*> Flights;
  int ActiveIndex = -1;  // -1 before the first flight
  TFlightBounds Bounds;
  TFlightViewSettings Settings;

  TFlight* Active() const noexcept {
    return ActiveIndex >= 0 && ActiveIndex < static_cast<int>(Flights.size()) ? Flights[static_cast<size_t>(ActiveIndex)]
                                                                             : nullptr;
  }
  int Count() const noexcept { return static_cast<int>(Flights.size()); }
  void UpdateBounds() { Bounds = TFlightBounds::Of(Flights); }

  // --- Time synchronisation of the animation: the clock runs in fix time
  // less each flight's shift (s).
  // 0 real time, 1 take-off, 2 start, 3 finish, 4 landing, 5 selected time.
  uint8_t SyncMode = 0;
  struct TSync {
    int Shift = 0;     // s
    int SyncTime = 0;  // s of day chosen by the user for mode 5; 0 none
  };
  std::map<const TFlight*, TSync> Sync;
  int ShiftOf(const TFlight* f) const {
    const auto it = Sync.find(f);
    return it == Sync.end() ? 0 : it->second.Shift;
  }
  // Stores the mode and sets every flight's shift; another mode number
  // leaves the shifts as they are.
  void Synchronize(uint8_t mode);
};

// The times (s of day) and names of the task points the flight's evaluation
// reached, in task order; empty when its task is not evaluated.
struct TReachedPoint {
  int32_t Time = 0;
  QString Name;
};
std::vector<TReachedPoint> ReachedTaskPoints(TFlight& flight);
