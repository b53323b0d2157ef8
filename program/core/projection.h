// Screen transforms of the map views: geographic radians to pixels and back.
#pragma once

#include <QPoint>
#include <cstdint>

#include "core/geo_rect.h"

// The transform every map view and preview draws through. Normalised
// coordinates are unsigned 16-bit values n standing for origin + n x scale.
class ITransform {
 public:
  virtual ~ITransform() = default;

  virtual QPoint LoLaToPoint(double loRad, double laRad) const = 0;
  virtual QPoint NormToPoint(int nx, int ny) const = 0;
  virtual TLoLaPoint ScreenToLoLa(int x, int y) const = 0;
  virtual void SetNormScale(double scaleRad) = 0;
  virtual void SetNormOrigin(double laRad, double loRad) = 0;
  virtual void SetPixelOffset(int x, int y) = 0;
  virtual int LoToScreen(double loRad) const = 0;
  virtual int LaToScreen(double laRad) const = 0;
  virtual int64_t LoToNorm(double loRad) const = 0;
  virtual int64_t LaToNorm(double laRad) const = 0;
  virtual double NormToLo(int n) const = 0;
  virtual double NormToLa(int n) const = 0;
  virtual int NormLoToScreen(int n) const = 0;
  virtual int NormLaToScreen(int n) const = 0;
  virtual double ScreenToLo(int x) const = 0;
  virtual double ScreenToLa(int y) const = 0;
  // The denominator N of the map scale 1:N.
  virtual int GetScale() const = 0;
  // Tile zoom level at which the world is as wide as here, for tiles of tileSize pixels.
  virtual double GetZoomLevel(int tileSize) const = 0;
  // Zooms by the factor (greater than 1 zooms in).
  virtual void ModifyZoom(double factor) = 0;
  // Shifts the map by pixels.
  virtual void Move(int dx, int dy) = 0;
};

// The shared part: normalised coordinates and the pixel offset.
class TBaseTransform : public ITransform {
 public:
  QPoint LoLaToPoint(double loRad, double laRad) const override;
  QPoint NormToPoint(int nx, int ny) const override;
  TLoLaPoint ScreenToLoLa(int x, int y) const override;
  void SetNormScale(double scaleRad) override { FNormScale = scaleRad; }
  void SetNormOrigin(double laRad, double loRad) override {
    FNormLa = laRad;
    FNormLo = loRad;
  }
  void SetPixelOffset(int x, int y) override {
    FPNx = x;
    FPNy = y;
  }
  int64_t LoToNorm(double loRad) const override;
  int64_t LaToNorm(double laRad) const override;
  double NormToLo(int n) const override;
  double NormToLa(int n) const override;
  int NormLoToScreen(int n) const override { return LoToScreen(NormToLo(n)); }
  int NormLaToScreen(int n) const override { return LaToScreen(NormToLa(n)); }
  double GetZoomLevel(int tileSize) const override;

 protected:
  double FNormScale = 0;  // radians per normalised unit
  double FNormLo = 0;     // radians
  double FNormLa = 0;     // radians
  int FPNx = 0;           // pixels added to every screen x
  int FPNy = 0;           // pixels added to every screen y
};

// Linear scaling: x = lo x Kx + Nx, y = la x Ky + Ny.
class TQZTransform : public TBaseTransform {
 public:
  // kx, ky pixels per radian (ky negative when north is up), nx, ny pixel
  // offsets, ppi the screen's pixels per inch (for the map scale).
  explicit TQZTransform(double kx, double ky, double nx, double ny, int ppi) noexcept;

  int LoToScreen(double loRad) const override;
  int LaToScreen(double laRad) const override;
  double ScreenToLo(int x) const override;
  double ScreenToLa(int y) const override;
  int GetScale() const override { return FScale; }
  void ModifyZoom(double factor) override;
  void Move(int dx, int dy) override;

 private:
  double FKx, FKy;  // pixels per radian
  double FNx, FNy;  // pixels
  int FScale;       // map scale denominator at creation
};

// Web Mercator, as map tiles use it.
class TMercTransform : public TBaseTransform {
 public:
  // kxy: the world's width in pixels (256 x 2^z for tile zoom z). The
  // reference point lands in the middle of the client area.
  explicit TMercTransform(double kxy, double refLoRad, double refLaRad, int clientWidth, int clientHeight,
                          int ppi) noexcept;

  // Position in the zoom-0 world square, 0..1 from west and from north.
  static double LoToTileZero(double loRad) noexcept;
  static double LaToTileZero(double laRad) noexcept;

  int LoToScreen(double loRad) const override;
  int LaToScreen(double laRad) const override;
  double ScreenToLo(int x) const override;
  double ScreenToLa(int y) const override;
  int GetScale() const override { return FScale; }
  void ModifyZoom(double factor) override;
  void Move(int dx, int dy) override;

  double WorldWidth() const noexcept { return FKxy; }

 private:
  double FKxy;      // world width, pixels
  double FNx = 0;   // pixels
  double FNy = 0;   // pixels
  int FScale = 0;   // map scale denominator at creation
};
