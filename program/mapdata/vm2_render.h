// The numbers a vector-map paint derives from its scale (level-of-detail
// masks, the smallest iso polygon drawn, contour interval, pen widths), the
// layer mask of a scale, and the hill shading of a tile's height field.
// Each painter computes its own state and keeps it for its run, so tile
// workers never read what a screen paint is rewriting.
#pragma once

#include <QPoint>
#include <cstdint>
#include <memory>
#include <vector>

#include "binding/web_request.h"

#include "core/setting.h"

// The state of one paint.
struct TVM2RenderState {
  double V = 0;                  // m per pixel
  uint8_t AreaMask = 0x60;       // iso layers, towns, railways
  uint8_t LineMask = 0x60;       // every other layer
  int32_t AreaThreshold = 0;     // iso polygons with a smaller area record are skipped; -2: none is
  int ContourInterval = 50;      // m; outlines only at levels divisible by it
  // Pen widths in pixels, at least 1.
  int WidthWater = 1, WidthRoad = 1, WidthRail = 1, WidthHighWay = 1, WidthMinorRoad = 1, WidthStreet = 1,
      WidthMinorWater = 1, WidthPower = 1, WidthAero = 1, WidthRace = 1;
  int TownDotRadius = 0;         // pixels

  // A point record's flags pass a mask when they share a bit with it or the mask is bare 0x60.
  static bool Passes(uint8_t flags, uint8_t mask) noexcept { return (flags & mask) != 0 || mask == 0x60; }
};

// ky: pixels per radian of latitude (negative north up); scale: the map's 1:n.
TVM2RenderState ComputeRenderState(double ky, int scale, const TVecMapSettings& scheme) noexcept;

// Bit n set: layer n is drawn at the scale.
uint32_t GetLayerMask(int scale, const TVecMapSettings& scheme) noexcept;

// The screen colours the terrain from SRTM only below 1:500,000 and with iso style 4.
bool UsesSrtmTerrain(int isoStyle, int scale) noexcept;

inline constexpr int kShadeTileSize = 256;

// Per pixel of a 256 x 256 height field (index x + 256 y) the slope (rad)
// and aspect (rad) as two floats; the border pixels are left as they are.
// The buffer is resized to 2 * 65536 + 1 floats.
void ComputeGradients(const std::vector<uint16_t>& heights, std::vector<float>& gradients, double exaggeration);

// The shade pixels (0xAARRGGBB, not premultiplied) of a light from azimuth
// (rad) at elevation (rad): a highlight of (255, 255, 230) where the ground
// faces the light more than flat ground, a shadow of (20, 0, 30) where less;
// a NaN slope gives a transparent pixel.
void ComputeHillShade(const std::vector<float>& gradients, std::vector<uint32_t>& shade, double highlight,
                      double shadow, double azimuth, double elevation);

// The 3 x 3 weights of the coarse screen shading (rows above, own, below;
// left, centre, right) for a light direction (rad) and factor k.
struct TShadeKernel {
  double W[3][3]{};
};
TShadeKernel CoarseShadeKernel(double directionRad, double k) noexcept;

// A tile worker's scratch memory, kept between its tiles.
struct TVM2PaintFrame {
  std::vector<uint16_t> Heights = std::vector<uint16_t>(kShadeTileSize * kShadeTileSize);
  std::vector<float> Gradients;
  std::vector<uint32_t> Shade;
  std::vector<QPoint> Points;
  // The worker's own request for cell updates, made with the user's proxy on
  // first use; a proxy change gives the worker a new frame.
  std::unique_ptr<TCWebRequest> Web;
};
