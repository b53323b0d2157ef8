// The library's task model: a task (CRte) is a named list of task point
// entries (CWpOz: a waypoint with its observation zone), the task rules and
// a list of alternative start points (CTaskPoint).
//
// Sharing: entries hold one reference to their waypoint and zone; copying a
// task shares both with the source, so a waypoint moved through one task
// moves in the other. Locks: a task has none of its own; its points and
// starts are locked arrays (thrd_itf_array.h).
#pragma once

#include <cstdint>

#include "core/cstring.h"
#include "core/nbase.h"
#include "weather/obs_zone.h"
#include "weather/task_settings.h"
#include "weather/thrd_itf_array.h"
#include "weather/wp.h"

namespace cloud {

// One task point entry. A new entry has neither waypoint nor zone.
class CWpOz : public CNBase {
 public:
  CWpOz() noexcept = default;
  ~CWpOz() override;

  // Takes the other entry's waypoint and zone (a reference each), giving
  // back its own.
  void CopyFrom(CWpOz& other) noexcept;
  // Zones both null or equal; waypoints both null or at the same position
  // (within 1e-8 rad). Names and elevations are not compared.
  int16_t IsEqual(CWpOz& other) noexcept;

  // Adopt the caller's reference (null allowed), giving back the old one.
  void SetWp(CWp* wp) noexcept;
  void SetZone(CObsZone* zone) noexcept;
  CWp* Wp() const noexcept { return FWp; }
  CObsZone* Zone() const noexcept { return FZone; }

 private:
  CWp* FWp = nullptr;
  CObsZone* FZone = nullptr;
};

// An alternative start point. A new one is cleared.
class CTaskPoint : public CNBase {
 public:
  CTaskPoint() noexcept { Clear(); }

  // Name empty, position and elevation -16384, the zone at its defaults.
  virtual void Clear() noexcept;
  // Position and elevation within 1e-8 and equal zones; the name is not compared.
  virtual int16_t IsEqual(CTaskPoint& other) noexcept;
  void CopyFrom(CTaskPoint& other);

  CString Name;
  double Latitude = -16384.0;   // rad
  double Longitude = -16384.0;  // rad
  double Elevation = -16384.0;  // m
  CObsZone Zone;
};

using CWpOzContainer = CThrdItfArray<CWpOz>;

class CTaskStarts : public CThrdItfArray<CTaskPoint> {
 public:
  // Empty, with change counter 2.
  CTaskStarts() { RemoveAll(); }
};

class CRte : public CNBase {
 public:
  CRte() { Clear(); }

  // Value 1 -1, value 2 0, name empty, default options, no points, no starts.
  virtual void Clear();
  // Same point count, equal options, points and starts; the name and the
  // two task values are not compared.
  int16_t IsEqual(CRte& other);
  // Values, name and options copied; points and starts copied item by item
  // (the entries share their waypoints and zones with other's).
  void CopyFrom(CRte& other);

  int32_t Value1 = -1;  // 0 for a task read from a file
  int32_t Value2 = 0;
  CString Name;
  CTaskSettings Options;
  CWpOzContainer Points;  // takeoff first, landing last
  CTaskStarts Starts;
};

using CRteContainer = CThrdItfArray<CRte>;

}  // namespace cloud
