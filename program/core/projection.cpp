#include "core/projection.h"

#include <cmath>
#include <limits>
#include <numbers>

#include "core/rounding.h"

namespace {

constexpr double Pi = std::numbers::pi;
// The sphere radius in inches: scale denominator = ppi x this / pixels per radian.
constexpr double EarthRadiusInches = 250817914.16689513152;

// Screen coordinates far outside any window still fit an int.
int ToPixel(int64_t v, int offset = 0) noexcept {
  if (v == IntegerIndefinite64) return std::numeric_limits<int>::min();
  if (v > std::numeric_limits<int>::max() || v < std::numeric_limits<int>::min()) offset = 0;
  v += offset;
  if (v > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (v < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(v);
}

int ScaleDenominator(int ppi, double pixelsPerRadian) noexcept {
  if (pixelsPerRadian == 0) return 0;
  return ToPixel(RoundToInt64(ppi * EarthRadiusInches / std::fabs(pixelsPerRadian)));
}

}  // namespace

// --- TBaseTransform -------------------------------------------------------------

QPoint TBaseTransform::LoLaToPoint(double loRad, double laRad) const { return {LoToScreen(loRad), LaToScreen(laRad)}; }

QPoint TBaseTransform::NormToPoint(int nx, int ny) const { return {NormLoToScreen(nx), NormLaToScreen(ny)}; }

TLoLaPoint TBaseTransform::ScreenToLoLa(int x, int y) const {
  return {static_cast<float>(ScreenToLo(x)), static_cast<float>(ScreenToLa(y))};
}

int64_t TBaseTransform::LoToNorm(double loRad) const { return RoundToInt64((loRad - FNormLo) / FNormScale); }

int64_t TBaseTransform::LaToNorm(double laRad) const { return RoundToInt64((laRad - FNormLa) / FNormScale); }

double TBaseTransform::NormToLo(int n) const { return static_cast<uint16_t>(n) * FNormScale + FNormLo; }

double TBaseTransform::NormToLa(int n) const { return static_cast<uint16_t>(n) * FNormScale + FNormLa; }

double TBaseTransform::GetZoomLevel(int tileSize) const {
  const double worldPixels = static_cast<double>(LoToScreen(Pi)) - LoToScreen(-Pi);
  return std::log2(worldPixels / tileSize);
}

// --- TQZTransform -----------------------------------------------------------------

TQZTransform::TQZTransform(double kx, double ky, double nx, double ny, int ppi) noexcept
    : FKx(kx), FKy(ky), FNx(nx), FNy(ny), FScale(ScaleDenominator(ppi, ky)) {}

int TQZTransform::LoToScreen(double loRad) const { return ToPixel(RoundToInt64(loRad * FKx + FNx + FPNx)); }

int TQZTransform::LaToScreen(double laRad) const { return ToPixel(RoundToInt64(laRad * FKy + FNy + FPNy)); }

double TQZTransform::ScreenToLo(int x) const { return FKx == 0 ? 0 : (x - FNx - FPNx) / FKx; }

double TQZTransform::ScreenToLa(int y) const { return FKy == 0 ? 0 : (y - FNy - FPNy) / FKy; }

void TQZTransform::ModifyZoom(double factor) {
  FKx *= factor;
  FKy *= factor;
}

void TQZTransform::Move(int dx, int dy) {
  FNx += dx;
  FNy += dy;
}

// --- TMercTransform ---------------------------------------------------------------

TMercTransform::TMercTransform(double kxy, double refLoRad, double refLaRad, int clientWidth, int clientHeight,
                               int ppi) noexcept
    : FKxy(kxy) {
  // Computed while the offsets are still 0.
  FNx = clientWidth / 2.0 - LoToScreen(refLoRad);
  FNy = clientHeight / 2.0 - LaToScreen(refLaRad);
  FScale = ScaleDenominator(ppi, static_cast<double>(LaToScreen(1.0)) - LaToScreen(0));
}

double TMercTransform::LoToTileZero(double loRad) noexcept { return loRad / (2 * Pi) + 0.5; }

double TMercTransform::LaToTileZero(double laRad) noexcept {
  return (1 - std::log(1 / std::cos(laRad) + std::tan(laRad)) / Pi) / 2;
}

int TMercTransform::LoToScreen(double loRad) const {
  return ToPixel(RoundToInt64(LoToTileZero(loRad) * FKxy + FNx), FPNx);
}

int TMercTransform::LaToScreen(double laRad) const {
  return ToPixel(RoundToInt64(LaToTileZero(laRad) * FKxy + FNy), FPNy);
}

double TMercTransform::ScreenToLo(int x) const { return (x - FNx - FPNx) / FKxy * 2 * Pi - Pi; }

double TMercTransform::ScreenToLa(int y) const {
  return std::atan(std::sinh((1 - 2 * (y - FNy - FPNy) / FKxy) * Pi));
}

void TMercTransform::ModifyZoom(double factor) {
  // Once, like the linear transform: every view zooms by the same factor.
  FKxy *= factor;
}

void TMercTransform::Move(int dx, int dy) {
  FNx += dx;
  FNy += dy;
}
