#include "core/atmosphere.h"

#include <cmath>

#include "core/units.h"

double AltitudeToPressure(double h) noexcept {
  return 1013.25 + h * (-0.12023277584 +
                        h * (5.8379820909e-6 +
                             h * (-1.6079660845e-10 +
                                  h * (4.3384884357e-15 + h * (-1.6527831842e-19 + h * 3.5828207013e-24)))));
}

double PressureToAltitude(double p) noexcept {
  const double d = 1013.25 - p;
  if (d < 340)
    return d * (8.306067455327 +
                d * (0.003759070334127 +
                     d * (-3.753847323651e-6 +
                          d * (3.846616336567e-8 + d * (-1.100818654981e-10 + d * 1.253324823787e-13)))));
  // Above about 3300 m the closed forms of the standard atmosphere: a fitted
  // polynomial there was off by tens of metres and jumped at its seam.
  constexpr double tropopausePressure = 226.32;  // hPa at 11000 m
  if (p >= tropopausePressure) return (1 - std::pow(p / 1013.25, 1 / 5.25588)) / 2.25577e-5;
  return 11000 + 6341.62 * std::log(tropopausePressure / p);
}

namespace {
// Density ratio factor: IAS = TAS x k.
double IasFactor(double altM) noexcept {
  const double h = altM / 100000;
  return 0.9991 - 4.7231 * h + 5.2568 * h * h;
}
}  // namespace

double IasToTas(double altM, double ias) noexcept {
  if (IsNoValue(ias) || IsNoValue(altM)) return ias;
  return ias / IasFactor(altM);
}

double TasToIas(double altM, double tas) noexcept {
  if (IsNoValue(tas) || IsNoValue(altM)) return tas;
  return tas * IasFactor(altM);
}
