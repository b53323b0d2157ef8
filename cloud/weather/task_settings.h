// The rules of one task as a waypoint file's OPTIONS line gives them.
//
// Times: seconds or fractions of a day as each field says; distances and
// heights metres, speeds metres per second; -16384 is "no value". A plain
// value held as a member of its task; no lock of its own.
#pragma once

#include <cstdint>

#include "core/cstring.h"

namespace cloud {

class CTaskSettings {
 public:
  CTaskSettings() noexcept { SetDefaults(); }
  virtual ~CTaskSettings() = default;
  CTaskSettings(const CTaskSettings&) = default;
  CTaskSettings& operator=(const CTaskSettings&) = default;

  virtual void SetDefaults() noexcept;
  void CopyFrom(const CTaskSettings& other) noexcept { *this = other; }
  // Integers and flags equal, doubles within 1e-8.
  int16_t IsEqual(const CTaskSettings& other) const noexcept;
  // Sets the fields named by the line's key=value items (item 0, the
  // OPTIONS word, skipped); unknown keys and values that do not parse leave
  // what the parsers give. Always true.
  bool ParseOptions(const CString& line);

  int32_t TaskTime;             // s
  int16_t NoWpDis;              // the opposite of WpDis
  double NoStart;               // start opening, fraction of a day
  double Deadline;              // fraction of a day
  int32_t GateInterval;         // s
  int32_t GateCount;
  int32_t GracePeriod;
  int32_t Pevb;
  int32_t Pevs;
  int32_t Peva;
  double MaxGroundSpeed;        // m/s
  double MaxAltitude;           // m
  double BelowAltitude;         // m
  int32_t BelowTime;
  int16_t Use1000m;
  int16_t Near;
  int16_t Short;
  int16_t StartOnTop;
  int32_t MaxPoints;
  int32_t PointsBefore;
  int32_t PointsAfter;
  double Bonus;                 // fraction (0.1 = 10 %)
  int32_t NearDistance;         // m
  int32_t NearAltitude;         // m
  int16_t MultiStart;
  int16_t StartOnEntry;
  int16_t RandomOrder;
  int16_t WpDis;
  int16_t MinDis;
  double MinFinishAltitude;     // m
};

}  // namespace cloud
