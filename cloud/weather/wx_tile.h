// The weather layer of one 256 x 256 map tile (web-map numbering): the
// record a fill leaves (colour raster, wind cells, convection-height cells,
// particle paths for the wind animation) and the painters that turn it into
// recorded drawing operations (CVirtualCanvas).
//
// Threads: tile workers fill and paint different records at once; a record
// is used by one thread at a time. A record holds shared references to the
// grids it was filled from, so the hourly SetNow clearing the container's
// list frees nothing a tile still samples; FreeVectorTile drops them. The
// particle start slots come from a generator of the calling thread.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "weather/wx_config.h"
#include "weather/wx_container.h"

namespace cloud {

class CVirtualCanvas;

constexpr int32_t kWxTilePixels = 256;
constexpr int32_t kWxRingSlots = 40;      // positions of a particle ring; also the animation's frames
constexpr int32_t kWxParticleSteps = 34;  // filled positions of a ring

// A particle position in radians; (0, 0) is an empty slot.
struct WxParticlePos {
  double lat = 0.0, lon = 0.0;
};
using WxParticleRing = std::array<WxParticlePos, kWxRingSlots>;

struct WxWindCell {
  float speedKmh = 0.0f;
  float dir = 0.0f;  // degrees; 270 - dir is where the wind comes from
};

// The parts of a record a fill may recompute, for the counts below.
enum class WxTileLayer { WindCells, Particles, Heights, PfdRaster, WaveRaster, WindGrids, Count };

struct WxTileData {
  int32_t x = 0, y = 0, zoom = 0;
  CWxConfig config;  // settings of the last fill
  // 65536 ARGB pixels, rows top-down; null until first needed.
  std::unique_ptr<uint32_t[]> raster;
  // Cells (i, j), i from the left and j from the top, at i x side + j. Each
  // array keeps the side it was sized with: a change of the container's
  // items per tile re-sizes it at the next fill.
  std::unique_ptr<WxWindCell[]> wind;
  int32_t windItems = 0;
  std::unique_ptr<uint8_t[]> heights;  // convection top in hundreds of metres, 0 = no label
  int32_t heightItems = 0;
  std::unique_ptr<WxParticleRing[]> particles;
  int32_t particleItems = 0;
  CWxGridList u, v, w;
  CWxAreaList areas;
  // How often each part was recomputed (for tests and diagnostics).
  std::array<uint32_t, size_t(WxTileLayer::Count)> recomputed{};
};

// The tile's box in radians; pixel (px, py) lies at lon west + px x
// (east - west) / 256 and lat north - py x (north - south) / 256.
struct WxTileBox {
  double west, north, east, south;
  static WxTileBox Of(int32_t x, int32_t y, int32_t zoom) noexcept;
  double Lon(double px) const noexcept { return west + px * (east - west) / kWxTilePixels; }
  double Lat(double py) const noexcept { return north - py * (north - south) / kWxTilePixels; }
};

// Colour the pixels still 0 with the PFD or wave scale of the record's
// settings.
void FillPfdRaster(const CWxGridList& grids, WxTileData& tile) noexcept;
void FillWaveRaster(const CWxGridList& grids, WxTileData& tile) noexcept;
// One ring of 34 positions from first slot on, each the wind's way in 90
// seconds at zoom 10 (twice that per zoom level less); false with either
// list empty.
bool BuildParticlePath(int32_t provider, WxParticleRing& ring, int32_t firstSlot, const CWxGridList& u,
                       const CWxGridList& v, int32_t zoom, double lonRad, double latRad) noexcept;
// Seeds the calling thread's generator of particle start slots.
void SeedParticleSlots(uint32_t seed) noexcept;

// ---- symbol painters (32-bit canvases; a full canvas drops them silently)
// ---- Five fading segments of a ring up to frame; clr 0 draws one polyline.
void DrawParticleTrail(CVirtualCanvas& canvas, const WxParticleRing& ring, int32_t frame, uint32_t clr, double kx,
                       double nx, double ky, double ny) noexcept;
// A wind barb at (x0, y0): shaft along the wind, barbs and pennants for
// units of five knots. Nothing below 1 knot.
void DrawWindBarb(CVirtualCanvas& canvas, int32_t x0, int32_t y0, uint32_t color, double speedKmh, double dir) noexcept;
// Pennant 0 covers the shaft from -9 to -1, pennant 1 from -1 to +7.
void DrawPennant(CVirtualCanvas& canvas, int32_t x0, int32_t y0, uint32_t color, int32_t index,
                 double shaftAngleDeg) noexcept;
// v hundreds of metres as "%.3d" hundreds of feet, or as metres' hundreds.
void DrawHeightLabel(CVirtualCanvas& canvas, int32_t x, int32_t y, bool feet, double v) noexcept;

}  // namespace cloud
