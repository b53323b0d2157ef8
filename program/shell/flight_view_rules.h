// The rules behind the flight view commands that need no window: stepping
// through the graph types a flight window can show.
#pragma once

#include <cstdint>
#include <vector>

class TFlight;

// Graph types 0..11 are the standard values; 12 + i the active flight's
// extension value i.
inline constexpr int kFirstExtGraph = 12;

// Whether a graph type can be shown: a standard type by its bit of mask, an
// extension type while the flight has that many extension values.
bool GraphTypeAvailable(int type, uint16_t mask, int extCount) noexcept;
// The next available type after type (Alt+3): 11 goes on to the extension
// values when there are any, the last extension value back to 0. Back at
// the start without finding one, the start.
int NextGraphType(int type, uint16_t mask, int extCount) noexcept;
// The previous available type (Shift+Alt+3): 0 goes to the last extension
// value, or to 11 without any.
int PrevGraphType(int type, uint16_t mask, int extCount) noexcept;
// The standard types the flights' values allow (bit t for type t); the
// altitude is always there.
uint16_t GraphMaskOf(const std::vector<TFlight*>& flights) noexcept;
