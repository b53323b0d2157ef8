#include "weather/wx_config.h"

#include <algorithm>
#include <cmath>

#include "core/conversions.h"
#include "weather/wx_container.h"

namespace cloud {

bool CWxConfig::DiffersFrom(const CWxConfig& o) const noexcept {
  return Hour != o.Hour || PlanHour != o.PlanHour || PfdHour != o.PfdHour || Transparency != o.Transparency ||
         Provider != o.Provider || WindType != o.WindType || HeightType != o.HeightType || PfdType != o.PfdType ||
         AnimateWind != o.AnimateWind || DrawWind != o.DrawWind || DrawPfd != o.DrawPfd || DrawHeight != o.DrawHeight ||
         DrawWaves != o.DrawWaves || HeightInFeet != o.HeightInFeet || std::fabs(PilotFactor - o.PilotFactor) > 1e-8 ||
         std::fabs(MinConvHgt - o.MinConvHgt) > 1e-8;
}

void CheckArgs(CWxConfig& c) noexcept {
  if (c.WindType < 1 || c.WindType > 6) c.WindType = 6;
  if (c.PfdType < 13 || c.PfdType > 21) c.PfdType = 18;
  if (c.HeightType != 12 && c.HeightType != 17) c.HeightType = 17;
}

namespace {

struct Rgb {
  int r, g, b;
};
constexpr Rgb kPfdTable[10] = {{255, 255, 255}, {254, 198, 254}, {252, 100, 252}, {127, 147, 226}, {46, 93, 229},
                               {0, 153, 0},     {87, 252, 0},    {255, 233, 0},   {240, 130, 0},   {174, 23, 0}};
constexpr Rgb kWaveTable[7] = {{4, 69, 252},  {151, 249, 252}, {151, 249, 9}, {255, 255, 0},
                               {255, 119, 0}, {255, 0, 0},     {119, 0, 119}};

// The table index of x truncated towards zero, limited to 0..last; NaN and
// values beyond the int range land at an end, never outside.
int TableIndex(double x, int last) noexcept {
  if (!(x > 0.0)) return 0;
  if (x >= last) return last;
  return static_cast<int>(x);
}

// Blend of two table entries at f with alpha from the position t on the scale.
uint32_t Blend(const Rgb& c0, const Rgb& c1, double f, double t, int32_t transparency) noexcept {
  const auto channel = [f](int a, int b) {
    return static_cast<uint32_t>(static_cast<int64_t>(a * (1.0 - f) + b * f)) & 0xFFu;
  };
  const int32_t full = transparency * 255 / 100;
  int64_t alpha = full;
  if (!(t >= 2.0)) alpha = t < 0.5 || std::isnan(t) ? 0 : static_cast<int64_t>((t - 0.5) * full / 1.5);
  return (static_cast<uint32_t>(alpha) << 24) | (channel(c0.r, c1.r) << 16) | (channel(c0.g, c1.g) << 8) |
         channel(c0.b, c1.b);
}

}  // namespace

bool CWxContainer::GetSchemeDetails(const CWxConfig* c, double& minVal, double& maxVal) noexcept {
  if (c == nullptr) return false;
  if (c->DrawPfd) {
    // km within the hour (13..16) and in the day (18..21); 17 has no scale.
    constexpr double kTop[] = {130, 120, 60, 40, 0, 1000, 1000, 350, 200};
    if (c->PfdType < 13 || c->PfdType > 21 || c->PfdType == 17) return false;
    const double top = kTop[c->PfdType - 13];
    minVal = 0.0;
    maxVal = top;
    return true;
  }
  if (c->DrawWaves) {
    // -20..120 and -50..300 ft/min in m/s, as single-precision numbers.
    minVal = c->WindType == 2 ? double(-0.1016f) : double(-0.254f);
    maxVal = c->WindType == 2 ? double(0.6096f) : double(1.524f);
    return true;
  }
  return false;
}

uint32_t CWxContainer::GetPfdColor(double value, const CWxConfig& config) noexcept {
  double lo = 0.0, hi = 0.0;
  GetSchemeDetails(&config, lo, hi);
  const double step = (hi - lo) / 10.0;
  const double t = value / step;
  // Below the scale (the no-value mark) clamps to entry 0 with alpha 0.
  const int i = TableIndex(t, 9);
  const int j = TableIndex(std::trunc(t) + 1.0, 9);
  // Below the scale (the no-value mark too): entry 0, alpha 0.
  const double f = t > 0.0 && std::isfinite(t) ? t - std::trunc(t) : 0.0;
  return Blend(kPfdTable[i], kPfdTable[j], f, t, config.Transparency);
}

uint32_t CWxContainer::GetWaveColor(double value, const CWxConfig& config) noexcept {
  double lo = 0.0, hi = 0.0;
  GetSchemeDetails(&config, lo, hi);
  const double step = (hi - lo) / 7.0;
  const double t = (value - lo) / step;
  const int i = TableIndex(t, 6);
  const int j = TableIndex(std::trunc(t) + 1.0, 6);
  const double T = std::isnan(t) ? 0.0 : std::clamp(t, 0.0, 7.0);
  return Blend(kWaveTable[i], kWaveTable[j], T - std::trunc(T), T, config.Transparency);
}

int32_t CWxContainer::GetDay(const CWxConfig& config) const noexcept {
  int32_t h = 0, m = 0, s = 0, ms = 0;
  DecodeTimeToSecond(Now(), h, m, s, ms);
  // The sum wraps as an unsigned 16-bit number; callers pass hours >= 0.
  return static_cast<uint16_t>(config.Hour + h) / 24 + 1;
}

}  // namespace cloud
