// Magnetic declination from the World Magnetic Model 2015, whose coefficient
// text the library carries.
//
// One model per process, built by the first declination and dropped by
// Clear. A mutex guards it, so declinations and Clear may run on any number
// of threads at once; each declination works on its own time-adjusted copy
// of the coefficients.
#pragma once

#include <cstdint>

#include "core/cstring.h"

namespace cloud {

class CMagVar {
 public:
  // The declination in radians (east positive) at latRad, lonRad, heightKm
  // above the ellipsoid, on the calendar day of a date serial. Dates before
  // the model's epoch count as its first day (2015-01-01), dates after its
  // five years as their last (2019-12-31).
  static double Declination(double latRad, double lonRad, double heightKm, double date);
  // Forgets the model; the next declination builds it again.
  static void Clear();

  // The folder the geoid grid "EGM9615.BIN" is looked for in when the model
  // is built; empty (the default): none, the built-in grid is used. No result
  // depends on the grid.
  static void SetDataFolder(const CString& folder);
  static CString GetDataFolder();

  // For tests: a model exists; its geoid grid was read from the file.
  static bool IsLoaded();
  static bool GeoidFromFile();
};

// The decimal year of a date serial inside the model's five years from
// epochYear: year + day of the year (from 0) / days of that year.
double MagVarDecimalYear(double date, int32_t epochYear) noexcept;

}  // namespace cloud
