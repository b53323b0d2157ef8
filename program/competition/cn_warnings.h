// The thresholds at which a competition's flight evaluation warns.
#pragma once

#include <cstdint>

class TCnWarnings {
 public:
  TCnWarnings() noexcept { SetDefaults(); }

  // The eleven thresholds back to their defaults.
  void SetDefaults() noexcept;
  // Copies the thresholds.
  void Assign(const TCnWarnings& source) noexcept;
  // All thresholds equal (doubles compared exactly).
  bool Equals(const TCnWarnings& other) const noexcept;

  double MinFinAlt;    // m: warn when the finish altitude is below this
  double MaxFinAlt;    // m: warn when the finish altitude is above this
  double MaxStartAlt;  // m, 0 off
  double MaxAlt;       // m, 0 off
  double StartGsp;     // m/s, 0 off
  double MaxAltCorr;   // m
  bool AsViolate;
  int32_t FixRate;     // s, largest acceptable interval between fixes
  int32_t HighEnl;     // engine-noise units
  int32_t AltTimeout;  // s, 0 off
  bool ValFailed;
};
