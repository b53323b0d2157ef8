// The observation zone of one task point as a waypoint file's OBSZONE line
// gives it. Counted (a task point entry references it; a copied task shares
// it); no lock of its own.
//
// Angles radians, radii and heights metres, -16384 "no value".
#pragma once

#include <cstdint>

#include "core/cstring.h"
#include "core/nbase.h"

namespace cloud {

class CObsZone : public CNBase {
 public:
  CObsZone() noexcept { SetDefaults(); }

  virtual void SetDefaults() noexcept;
  // Every field, the defaults flag and the two further values included.
  void CopyFrom(const CObsZone& other) noexcept;
  // Two zones that both still carry the defaults flag are equal; otherwise
  // style, speed style, line, AAT and auto-next flags equal, the AAT centre
  // (when AAT) within a thousandth of an arc minute, radii within 10 m,
  // angles and maximum altitude within 1e-8 (angle 12 only for style 0).
  int16_t IsEqual(const CObsZone& other) const noexcept;
  // Sets the fields named by the line's key=value items (item 0, the
  // OBSZONE=n word, skipped) and clears the defaults flag for each. False
  // when a number did not parse; the fields are still set from what did.
  bool ParseZone(const CString& line);

  int32_t Style;
  int32_t SpeedStyle;
  int16_t Line;
  int16_t Defaults;  // nothing was read into the zone
  int16_t Aat;
  int16_t AutoNext;
  double Latitude;   // AAT centre, rad
  double Longitude;
  double Extra1;     // only copied
  double Extra2;
  int16_t Reduce;
  int16_t Move;
  int32_t R1;        // m
  int32_t R2;        // m
  double A1;         // rad
  double A2;
  double A12;
  double MaxAltitude;  // m
};

}  // namespace cloud
