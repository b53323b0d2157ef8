// Where a further turn point makes a triangle over one side of a task meet
// the FAI triangle rules: the side chosen by a rotation, the boundary
// polygons of the small- and large-triangle regions and the arcs of equal
// triangle distance, all on the sphere of the map scales.
#pragma once

#include <vector>

// A point on the sphere, radians.
struct TFaiPoint {
  double Lat = 0;
  double Lon = 0;
};

// The FAI rules (the user's settings).
struct TFaiRules {
  double DistNew = 750000;  // m, triangle distance from which the large-triangle rule applies
  double Fac28 = 0.28;      // smallest share of a side in a small triangle
  double Fac25 = 0.25;      // smallest share of a side in a large triangle
  double Fac45 = 0.45;      // largest share of a side in a large triangle
};

// A region: its outline and the range of triangle distances (m) its arcs of
// equal distance cover; no range when HasIso is false.
struct TFaiRegion {
  std::vector<TFaiPoint> Outline;
  double IsoLow = 0, IsoHigh = 0;
  bool HasIso = false;
};

// The side from point A to point B of a task.
struct TFaiSide {
  int A = 0;
  int B = 0;
};

// Sides a task of n points offers: 2, 4 or 6; 0 outside 2..5 points.
int FaiSideCount(int n) noexcept;
// The side of an n-point task for a rotation already reduced modulo FaiSideCount(n).
TFaiSide FaiSideOf(int n, int rotation) noexcept;

// Sides shorter than this (m) get no area.
inline constexpr double kFaiMinSideM = 10000;

// The geometry over side A -> B.
class TFaiArea {
 public:
  TFaiArea(TFaiPoint a, TFaiPoint b, const TFaiRules& rules) noexcept;

  double SideM() const noexcept { return FC; }
  // The third point P with |BP| = sB and |AP| = sA (m), on the side's left
  // as seen from B toward A turned by the angle at B.
  TFaiPoint ThirdPoint(double sA, double sB) const noexcept;
  // 41 points of equal triangle distance d (m); reversed on request.
  std::vector<TFaiPoint> IsoArc(double d, bool reversed = false) const;
  // The small-triangle region (when it exists) and the large-triangle
  // region (when its outline has points); nothing for a side under 10 km.
  std::vector<TFaiRegion> Regions() const;

 private:
  template <class SB, class SA>
  void AppendCurve(std::vector<TFaiPoint>& out, double d0, double d1, SB sB, SA sA) const;

  TFaiPoint FA, FB;
  TFaiRules FRules;
  double FC = 0;      // m, side length
  double FTheta = 0;  // rad, course at B toward A
};
