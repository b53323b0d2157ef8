// Look-ups of a flight: fixes by position and time, interpolation, corrected
// altitudes and the largest height gain.
#include <cmath>
#include <cstdlib>

#include "core/angles.h"
#include "core/distance.h"
#include "core/rounding.h"
#include "core/units.h"
#include "flights/flight.h"

double GetFixDirection(const TFix& fix) noexcept {
  if (fix.hdg != NoValue) return fix.hdg;
  if (fix.trk != NoValue) return fix.trk;
  return 0;
}

int TFlight::FindFixAtOrAfter(int tsec, TFixStatus flags, bool moduloDay) const noexcept {
  int i = FindFixByTime(tsec, flags, moduloDay);
  if (i < 0) i = 0;
  while (i < Count() && Fix(i).tsec < tsec) ++i;
  return i;
}

int TFlight::FindNearestFix(TFixStatus flags, double limitM, double latRad, double lonRad) const noexcept {
  if (limitM == 0 || !flags.Empty()) limitM = 2147483648.0;
  const TFastDistance fast(FMaxFix.la, FMinFix.la);
  double best = limitM / EarthRadiusM;
  int found = -1;
  for (int i = Count() - 1; i >= 0; --i) {
    const TFix& f = Fix(i);
    if ((f.status.Bits() & flags.Bits()) != flags.Bits()) continue;
    const double d = fast.Angle(latRad, lonRad, f.la, f.lo);
    if (d < best) {
      best = d;
      found = i;
    }
  }
  return found;
}

TFix TFlight::GetFixAtTime(bool interpolate, double tsec) const noexcept {
  TFix r = EmptyFix();
  const int n = Count();
  if (n == 0) return r;
  int k = 1;
  while (k < n && !(Fix(k).tsec > tsec)) ++k;
  if (k >= n) return Fix(n - 1);
  const TFix& a = Fix(k - 1);
  const TFix& b = Fix(k);
  r = a;
  if (!interpolate) return r;
  double m = b.tsec != a.tsec ? (tsec - a.tsec) / static_cast<double>(b.tsec - a.tsec) : 0;
  m = std::clamp(m, 0.0, 1.0);
  const double q = 1 - m;
  auto mix = [&](double va, double vb) { return q * va + m * vb; };
  r.tsec = static_cast<int32_t>(std::trunc(mix(a.tsec, b.tsec)));
  r.la = mix(a.la, b.la);
  r.lo = mix(a.lo, b.lo);
  r.aa = static_cast<float>(mix(a.aa, b.aa));
  r.w = static_cast<float>(mix(a.w, b.w));
  r.gsp = static_cast<float>(mix(a.gsp, b.gsp));
  r.sot = static_cast<float>(mix(a.sot, b.sot));
  r.dot = static_cast<float>(mix(a.dot, b.dot));
  r.enl = static_cast<int32_t>(RoundToInt64(mix(a.enl, b.enl)));
  r.mop = static_cast<int32_t>(RoundToInt64(mix(a.mop, b.mop)));
  r.trk = static_cast<float>(a.trk + m * AngleDiff(b.trk, a.trk));
  r.hdg = static_cast<float>(a.hdg + m * AngleDiff(b.hdg, a.hdg));
  r.d = static_cast<float>(a.index + m);
  return r;
}

double TFlight::GetCorrectedAltitude(const TFix& fix) const noexcept {
  return static_cast<double>(fix.aa) - FAppliedAltOffset + FElevationCorrection;
}

double TFlight::GetRecordedAltitude(const TFix& fix) const noexcept {
  return static_cast<double>(fix.aa) - FAppliedAltOffset;
}

double TFlight::GetNetto(double airspeedMps, double climbMps) const noexcept {
  if (airspeedMps == NoValue || climbMps == NoValue) return NoValue;
  return climbMps + FPolar.GetSink(1, airspeedMps);
}

double TFlight::GetMaxAltitudeGain(int* lowIndex, int* highIndex) {
  const int b = GetSoaringBegin(), e = std::min(GetSoaringEnd(), Count() - 1);
  if (b != FGainBegin || e != FGainEnd) {
    FGainBegin = b;
    FGainEnd = e;
    FGain = -99999.0;
    FGainLow = FGainHigh = -1;
    // The first pair (in order of the low, then the high fix) with the
    // largest rise is the one whose high fix comes first, measured from the
    // first lowest fix before it: one pass with a running minimum.
    int low = std::max(b, 0);
    for (int j = low; j <= e; ++j) {
      if (Fix(j).aa < Fix(low).aa) low = j;
      const double gain = static_cast<double>(Fix(j).aa) - Fix(low).aa;
      if (gain > FGain) {
        FGain = gain;
        FGainLow = low;
        FGainHigh = j;
      }
    }
  }
  if (lowIndex) *lowIndex = FGainLow;
  if (highIndex) *highIndex = FGainHigh;
  return FGain;
}
