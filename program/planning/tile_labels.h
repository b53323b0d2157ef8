// What waypoints and task points offer to a map label tile: a declutter grid
// of cells over the tile, each holding at most one label, and the owner's
// decision whether a new label replaces the one in its cell.
#pragma once

#include <functional>
#include <vector>

#include "core/geo_rect.h"

class TWp;
class TTaskPoint;

// One placed label: a waypoint or a task point.
struct TTileLabel {
  const TWp* Wp = nullptr;
  const TTaskPoint* Point = nullptr;
  bool operator==(const TTileLabel&) const noexcept = default;
  bool Empty() const noexcept { return !Wp && !Point; }
};

// The grid of a label tile: cell = (floor(lon * Kx + Nx), floor(lat * Ky + Ny)).
struct TLabelGrid {
  double Kx = 0, Nx = 0, Ky = 0, Ny = 0;
  int Width = 0, Height = 0;  // cells
  int Zoom = 0;               // the tile's zoom level
  int Kind = 0;               // the tile's label kind
  TLoLaRect Bounds{};         // rad, the tile
  std::vector<TTileLabel> Cells;  // Width * Height, row by row

  TTileLabel* Cell(int cx, int cy) noexcept {
    if (cx < 0 || cy < 0 || cx >= Width || cy >= Height) return nullptr;
    if (Cells.size() != static_cast<size_t>(Width) * static_cast<size_t>(Height))
      Cells.assign(static_cast<size_t>(Width) * static_cast<size_t>(Height), {});
    return &Cells[static_cast<size_t>(cy) * static_cast<size_t>(Width) + static_cast<size_t>(cx)];
  }
};

// The owner's answer for a candidate label against the one in its cell.
using TLabelDecision = std::function<void(void* owner, const TTileLabel& candidate, const TTileLabel& present,
                                          int zoom, int kind, bool& removePresent, bool& place)>;
