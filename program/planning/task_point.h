// A task point (named position with role, zone, leg geometry and optional
// fixed scoring position) and the alternative start points of a task.
#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/number_utils.h"
#include "planning/obs_zone.h"
#include "planning/task_context.h"

class TXMLStream;

// Which end of a leg a leg position is for.
enum TLegKind : int { lkLeaving = 0, lkAt = 1, lkArriving = 2 };

class TTaskPoint {
 public:
  uint8_t Role = 3;  // 0 start, 1 turnpoint, 2 finish, 3 none (set by the task's Recalc)
  QString Name;
  QString Code;
  double Lat = 0;             // rad
  double Lon = 0;             // rad
  double FixedLon = -16384;   // rad, fixed scoring position, -16384 unset
  double FixedLat = -16384;
  double Elev = 0;            // m, -16384 unknown
  double LegDis = 0;          // m, leg arriving here (first point: start to finish)
  double LegRatio = 0;        // share of the leg in a triangle
  double CrsIn = 0;           // rad, initial course of the arriving leg
  double CrsOut = 0;          // rad, initial course of the leaving leg
  double CrsArrive = 0;       // rad, final course of the arriving leg
  TObsZone Zone;
  bool UseShortest = false;   // the shortest route may touch the zone anywhere
  // Database identities of the point and task_point rows (a competition
  // day's task); not copied by Assign.
  TRecordHeader PointHeader;
  TRecordHeader TaskPointHeader;

  TTaskPoint() = default;

  // Role, names, positions, elevation, leg values and the zone; not LegRatio
  // or UseShortest. Nothing for nullptr.
  void Assign(const TTaskPoint* point) noexcept;

  // The position from which (lkLeaving), at which (lkAt) or to which
  // (lkArriving) a leg is measured here, in single precision: the fixed
  // scoring position unless the context ignores it, else the zone edge
  // towards the neighbour (ReduceDist), the point moved along the zone axis
  // (MovePnt), or the point itself. Latitude and longitude are decided apart.
  void GetLegPos(int kind, const TTaskContext& ctx, float& lat, float& lon) const noexcept;
  float GetLegLat(int kind, const TTaskContext& ctx) const noexcept;
  float GetLegLon(int kind, const TTaskContext& ctx) const noexcept;

  // The "point" element with the zone.
  void SaveToXMLStream(TXMLStream& strm, const TUnitSettings& units = UnitSettings()) const;
  // "Name=..." and "Code=..." in double quotes, then Lat=DDMM.mmmN,
  // Lon=DDDMM.mmmE and Elev with the altitude unit.
  QString GetTransferText(const TUnitSettings& units = UnitSettings()) const;
};

class TStartPoints {
 public:
  TStartPoints() = default;
  TStartPoints(const TStartPoints&) = delete;
  TStartPoints& operator=(const TStartPoints&) = delete;

  int Count() const noexcept { return static_cast<int>(FItems.size()); }
  // nullptr outside the list.
  TTaskPoint* GetStart(int index) const noexcept;
  void Clear() noexcept;
  void Delete(int index);
  // Copies of every start of points.
  void Assign(const TStartPoints& points);
  int Add(std::unique_ptr<TTaskPoint> point);
  // Nothing when empty, else "starts" with one "point" per start.
  void SaveToXMLStream(TXMLStream& strm, const TUnitSettings& units = UnitSettings()) const;

 private:
  std::vector<std::unique_ptr<TTaskPoint>> FItems;
};
