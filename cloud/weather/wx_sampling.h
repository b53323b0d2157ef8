// Values of the weather at a point from the grids of several forecast areas,
// the wind pair from two wind grids, and the number of symbol cells on a map
// tile. The grid lists come from CWxContainer::GridsForAreas (or GetGrid);
// everything here works on caller-owned lists, takes no lock and does not
// allocate, so tile workers and planners call it freely on their threads.
//
// Longitudes and latitudes are radians. A sample whose deviation test fails
// (CWxGRID::Interpolate) counts as not found: the no-value mark -16384 never
// comes back from here in place of a value.
#pragma once

#include <cstdint>

#include "weather/wx_container.h"

namespace cloud {

// One interpolated value. With index inside the list, that grid alone
// answers (the index is kept). Otherwise the grid whose found value has the
// largest magnitude answers (ties keep the earlier grid) and index becomes
// its position; found tells whether any grid had a value there. 0.0 and not
// found outside every grid.
double ValueFromGrids(const CWxGridList& grids, bool angle, int32_t& index, bool& found, double lonRad, double latRad,
                      double maxDeviation) noexcept;

// The nearest cell's value: of grid index when it is inside the list, else
// the largest over all grids (0.0 outside a grid). -16384 for an empty list.
double NearestFromGrids(double lonRad, double latRad, const CWxGridList& grids, int32_t index) noexcept;

// Speed in km/h and dir in degrees (270 - dir is where the wind comes from)
// of the u (eastward) and v (northward) components in m/s.
void WindFromComponents(double u, double v, double& speedKmh, double& dir) noexcept;

// The wind pair of a tile cell from the U and V lists of a provider:
// TopMeteo's fields hold speed and direction already (the nearest cell's
// direction where none was interpolated), SkySight's the components. The
// V value is read from the grid that gave the U value. Always true.
bool WindFromGrids(int32_t provider, const CWxGridList& u, const CWxGridList& v, float& speedKmh, float& dir,
                   double lonRad, double latRad) noexcept;

// The planner's wind pair from one grid each; false (nothing written) when
// either grid is null.
bool WindAtPoint(int32_t provider, const CWxGRID* u, const CWxGRID* v, double& speedKmh, double& dir, double lonRad,
                 double latRad) noexcept;

// Symbol cells along each side of a 256-pixel tile at a zoom level for a
// density of items per tile. Where fewer than one cell per tile is due,
// the answer is 1 and visible says whether this tile carries it.
int32_t CellsPerTile(int32_t items, int32_t tileX, int32_t tileY, int32_t zoom, bool& visible) noexcept;

}  // namespace cloud
