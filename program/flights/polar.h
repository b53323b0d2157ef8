// A glider polar: sink rate as a quadratic function of the airspeed.
#pragma once

#include <QString>
#include <cstdint>

class TPolar {
 public:
  TPolar();

  // Copies the polar's data (not the list selection flag).
  void Assign(const TPolar& other);

  // Sink rate in m/s (positive downwards) at the airspeed in m/s for the load
  // factor n: the polar moved by sqrt(n) (n itself up to 1) in speed and sink.
  double GetSink(double n, double airspeedMps) const noexcept;
  // Best glide ratio; 9999 when the coefficients give none.
  double GetMaxLD() const noexcept;
  // Least sink rate, m/s.
  double GetMinSink() const noexcept;
  // The speed above which a flight's speed excess counts as energy altitude:
  // the larger of sqrt(C / A) and Vmin when C > 0, else Vmin.
  double ReferenceSpeed() const noexcept;
  // Same coefficients (names, stall speed and loading are not compared).
  static bool SamePolar(const TPolar& p1, const TPolar& p2) noexcept;

  uint8_t Selected = 0;  // row selection kept by the polar list view
  QString Name;          // glider type
  // w = A*V^2 + B*V + C with V the airspeed in units of 100 km/h.
  double A = 1.65;
  double B = -2.55;
  double C = 1.58;
  double Vmin = 20;  // stall speed, m/s
  double Load = 30;  // minimum wing loading, kg/m2
};
