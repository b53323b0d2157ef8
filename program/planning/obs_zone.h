// The observation zone of one task point: a sector or cylinder of radius r1
// and half-angle a1 around the axis a12 + 180° (seen from the task point),
// an optional second area of radius r2 and half-angle a2 (keyholes), or a
// line through the point across a12. a12 points from the point into the
// course; the zone lies on the opposite side.
#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "core/distance.h"
#include "core/geo_rect.h"
#include "core/unit_settings.h"
#include "planning/obs_zone_scheme.h"
#include "planning/planning_settings.h"

class QPainter;
class TXMLStream;

class TObsZone {
 public:
  // The largest outline: 1 + 90 + 1 + 15 + 1 + 15 points.
  static constexpr int MaxOutlinePoints = 123;
  using TOutline = std::array<TLoLaPoint, MaxOutlinePoints>;

  TObsZoneStyle Style = ozUnknown;
  TObsZoneSpeedStyle SpeedStyle = ssUnknown;
  int32_t r1 = 10;        // m, outer radius; half length of a line
  int32_t r2 = 0;         // m, radius of the second area, 0 none
  double a1 = 0;          // rad, half-angle of the main sector, pi = cylinder
  double a2 = 0;          // rad, half-angle of the second area
  double a12 = 0;         // rad, zone direction (kept by Reset)
  float MaxAlt = 0;       // m, highest altitude inside, 0 no limit
  bool MovePnt = false;   // legs measured from a point moved along the axis
  bool LineOnly = false;
  bool ReduceDist = false;  // legs measured from the zone edge
  bool IsAAT = false;       // an assigned area
  double AATLat = -16384;   // rad, chosen target inside an assigned area
  double AATLon = -16384;
  std::vector<TLoLaPoint> OzPts;  // outline of the last CreatePoints
  int OzPtsLen = 0;
  bool A12Explicit = false;  // a12 came from the zone text; direction computation keeps it

  TObsZone() noexcept { Reset(); }

  // Creation values; a12 stays.
  void Reset() noexcept;
  // The default zone of role zi (0 start, 1 turnpoint, 2 finish) of a scheme;
  // SpeedStyle stays. Other roles change nothing.
  void CopyScheme(int zi, const TObsZoneScheme& scheme = PlanningSettings().DefScheme) noexcept;
  // Every field but the outline.
  void CopyZone(const TObsZone& zone) noexcept;
  // True for nullptr; a12 counts only for ozFixed zones, A12Explicit never.
  bool IsEqual(const TObsZone* zone) const noexcept;
  // Equal to the scheme's zone of role zi, without moved point, line or altitude limit.
  bool IsEqualScheme(int zi, const TObsZoneScheme& scheme = PlanningSettings().DefScheme) const noexcept;

  // The outline around the centre (radians) into points; returns the count.
  int ComputeOutline(double lon, double lat, int formula, TOutline& points) const noexcept;
  // The outline into OzPts / OzPtsLen; returns the count.
  int CreatePoints(double lon, double lat, int formula = DistFormula());

  // The outline on a geographic view: pixel = lon * kx + nx, lat * ky + ny.
  // Uses the painter's pen colour (opaque) and width.
  void DrawGeo(QPainter& canvas, bool antialias, double lon, double lat, double kx, double ky, double nx, double ny,
               int formula = DistFormula());
  // A schematic picture around (x, y) at scale pixels per metre, north up,
  // with the label beyond the outer arc.
  void Draw(int x, int y, double scale, const QString& label, QPainter& canvas, bool antialias) const;

  // Reads a zone text; with init the zone is Reset first. Never raises: a
  // value that does not parse leaves its field as it was.
  void LoadFromString(const QString& text, bool init);
  // "Style=1,SpeedStyle=1,R1=500m,A1=180,R2=0m,A2=0,MaxAlt=0.0m" and flags.
  QString OzText(const TUnitSettings& units = UnitSettings()) const;
  void SetOzText(const QString& text) { LoadFromString(text, true); }
  // OzText with "Maxa" as the altitude key.
  QString MakeSharedString(const TUnitSettings& units = UnitSettings()) const;
  void AddToIGCMultilineStrings(QStringList& strings, const QString& prefix) const;
  // The "oz" element.
  void SaveToXMLStream(TXMLStream& strm, const TUnitSettings& units = UnitSettings()) const;

  // Degrees of val brought into 0..360 by adding or subtracting 360 once.
  static double GetAngDeg(double val) noexcept;
  // Readable texts in the user's units.
  QString Description(const TUnitSettings& units = UnitSettings()) const;
  QString Description2(const TUnitSettings& units = UnitSettings()) const;

 private:
  QString ZoneText(const QString& altitudeKey, const TUnitSettings& units) const;
};
