// Filling the weather record of a map tile.
#include "weather/wx_tile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

#include "weather/geodesy.h"
#include "weather/wx_sampling.h"

namespace cloud {

namespace {

// Degrees-to-radians and tile-edge arithmetic below use this value of pi.
constexpr double kPi = 3.14159265358979323846;
constexpr int32_t kTilePixelCount = kWxTilePixels * kWxTilePixels;
// Deviation passed to every raster sample taken through ValueFromGrids.
constexpr double kRasterDeviation = 2000.0;

// One generator per thread, seeded once from random_device; SeedParticleSlots reseeds only the
// calling thread's generator.
std::minstd_rand& SlotGenerator() noexcept {
  thread_local std::minstd_rand generator(std::random_device{}());
  return generator;
}

// What a fill recomputes.
struct Work {
  // Each flag selects a layer that is refilled; windGrids means the u/v grids must be fetched
  // first.
  bool windCells = false, particles = false, heights = false, pfd = false, wave = false, windGrids = false;
};

// A new tile computes every layer the config draws. An existing tile compares its stored old
// config: a change of Hour alone redoes drawn wind cells, particles and heights, but not the PFD
// raster, which follows PfdHour. Wave rasters are only computed for the SkySight provider.
Work WorkFor(const WxTileData* old, const CWxConfig& c) {
  Work w;
  if (old == nullptr) {
    w.windCells = c.DrawWind;
    w.particles = c.AnimateWind;
    w.heights = c.DrawHeight;
    w.pfd = c.DrawPfd;
    w.wave = c.DrawWaves;
    w.windGrids = c.DrawWind || c.AnimateWind || c.DrawWaves;
    return w;
  }
  const CWxConfig& o = old->config;
  const bool base = c.Provider != o.Provider || c.Hour != o.Hour;
  const bool pfdBase = c.Provider != o.Provider || c.PfdHour != o.PfdHour;
  const bool windType = c.WindType != o.WindType;
  w.windCells = c.DrawWind && (base || windType || c.DrawWind != o.DrawWind);
  w.particles = c.AnimateWind && (base || windType || c.AnimateWind != o.AnimateWind);
  w.heights = base || c.HeightType != o.HeightType || c.DrawHeight != o.DrawHeight;
  w.pfd = pfdBase || c.Transparency != o.Transparency || c.PfdType != o.PfdType || c.DrawPfd != o.DrawPfd;
  w.wave = (pfdBase || c.Transparency != o.Transparency || (windType && c.DrawWaves) || c.DrawWaves != o.DrawWaves) &&
           c.Provider == kWxSkySight;
  w.windGrids = w.windCells || w.particles || w.wave;
  return w;
}

// Allocates a cleared array of side x side items when absent or sized for
// another side, else clears it. More cells than pixels along a side cannot
// be told apart: the side stays within 0..256.
template <class T>
void Prepare(std::unique_ptr<T[]>& array, int32_t& sizedFor, int32_t items) {
  const int32_t side = std::clamp(items, 0, kWxTilePixels);
  const size_t n = size_t(side) * size_t(side);
  if (!array || sizedFor != side) {
    array.reset(new T[n + 1]());
    sizedFor = side;
  } else {
    std::fill(array.get(), array.get() + n + 1, T{});
  }
}

// Counts refills per layer in the tile record.
void Count(WxTileData& tile, WxTileLayer layer) noexcept { ++tile.recomputed[size_t(layer)]; }

// Symbol cells of a side for the record's items at this tile, at most the
// side its array was sized with; 0 when the tile carries none.
int32_t VisibleCells(const WxTileData& t, int32_t items) noexcept {
  if (items <= 0) return 0;
  bool visible = true;
  const int32_t n = CellsPerTile(items, t.x, t.y, t.zoom, visible);
  // Clamped to items so that index i*n+j stays within the items x items array.
  return visible ? std::clamp(n, 0, items) : 0;
}

template <class Sample>
void FillRaster(const CWxGridList& grids, WxTileData& tile, Sample&& colour) noexcept {
  if (!tile.raster || grids.empty()) return;
  const WxTileBox box = WxTileBox::Of(tile.x, tile.y, tile.zoom);
  for (int32_t t = 0; t < kTilePixelCount; ++t) {
    uint32_t& pixel = tile.raster[size_t(t)];
    // Zero marks an unset pixel, so a pixel already coloured is not sampled again.
    if (pixel != 0) continue;
    int32_t index = -1;
    bool found = false;
    // Pixel t lies in column t % 256 (longitude) and row t / 256 (latitude).
    const double v = ValueFromGrids(grids, false, index, found, box.Lon(t % kWxTilePixels), box.Lat(t / kWxTilePixels),
                                    kRasterDeviation);
    if (found) colour(v, pixel);
  }
}

}  // namespace

WxTileBox WxTileBox::Of(int32_t x, int32_t y, int32_t zoom) noexcept {
  // Web Mercator tile edges in radians, with n = 2^zoom. At zoom 1, tile (0,0) spans longitude
  // -pi..0 and latitude 0..atan(sinh(pi)), about 85.05 degrees.
  const double n = std::ldexp(1.0, std::clamp(zoom, 0, 62));
  return {x / n * 2 * kPi - kPi, std::atan(std::sinh(kPi * (1 - 2 * y / n))), (x + 1) / n * 2 * kPi - kPi,
          std::atan(std::sinh(kPi * (1 - 2 * (y + 1) / n)))};
}

void FillPfdRaster(const CWxGridList& grids, WxTileData& tile) noexcept {
  FillRaster(grids, tile, [&](double v, uint32_t& pixel) {
    // A PFD value of 0 leaves the pixel unset.
    if (v != 0.0) pixel = CWxContainer::GetPfdColor(v, tile.config);
  });
}

void FillWaveRaster(const CWxGridList& grids, WxTileData& tile) noexcept {
  FillRaster(grids, tile, [&](double v, uint32_t& pixel) {
    // Values below -50 leave the pixel unset.
    if (v >= -50.0) pixel = CWxContainer::GetWaveColor(v, tile.config);
  });
}

void SeedParticleSlots(uint32_t seed) noexcept { SlotGenerator().seed(seed); }

bool BuildParticlePath(int32_t provider, WxParticleRing& ring, int32_t firstSlot, const CWxGridList& u,
                       const CWxGridList& v, int32_t zoom, double lonRad, double latRad) noexcept {
  if (u.empty() || v.empty()) return false;
  // 2^(10 - zoom): 1 at zoom 10 and 0.25 at zoom 12, so a step covers a similar number of pixels
  // at any zoom.
  const double scale = std::ldexp(1.0, 10 - std::clamp(zoom, -50, 60));
  for (int32_t k = 0; k < kWxParticleSteps; ++k) {
    // The double modulo keeps negative starts in range: firstSlot -1 gives slot kWxRingSlots - 1.
    const int32_t slot = ((firstSlot + k) % kWxRingSlots + kWxRingSlots) % kWxRingSlots;
    float speed = 0.0f, dir = 0.0f;
    WindFromGrids(provider, u, v, speed, dir, lonRad, latRad);
    // The slot takes the point before the step, so the first slot holds the starting point.
    ring[size_t(slot)] = {latRad, lonRad};
    double course = 270.0 - dir;
    if (course > 360.0) course -= 360.0;
    if (course < 0.0) course += 360.0;
    course += 180.0;  // where the air moves to
    // Step length in metres is speed * 1000 / 40 times the scale: 20 km/h at zoom 10 gives 500 m.
    const double distM = double(static_cast<float>(speed * 1000.0f / 40.0f)) * scale;
    double lon2 = 0.0, lat2 = 0.0;
    // At a pole the path stops where it is.
    if (GeoDestination(lonRad, latRad, distM, course * kPi / 180.0, lon2, lat2)) lonRad = lon2, latRad = lat2;
  }
  return true;
}

void CWxContainer::FreeVectorTile(WxTileData*& tile) noexcept {
  // Nulling the caller's pointer lets a later FillVectorTile start a fresh tile.
  delete tile;
  tile = nullptr;
}

void CWxContainer::FillVectorTile(int32_t x, int32_t y, int32_t zoom, const CWxConfig& config, WxTileData*& tile) {
  // WorkFor must see the tile before Assign below, while its config is still the previous one.
  const Work work = WorkFor(tile, config);
  if (tile == nullptr) {
    tile = new WxTileData;
    tile->x = x, tile->y = y, tile->zoom = zoom;
  }
  WxTileData& t = *tile;
  t.config.Assign(config);
  const CWxConfig& c = t.config;
  const WxTileBox box = WxTileBox::Of(t.x, t.y, t.zoom);

  if (work.pfd || work.wave) {
    if (!t.raster) t.raster.reset(new uint32_t[kTilePixelCount]);
    // The raster is zeroed before any fill, since FillRaster only writes pixels that are 0.
    std::fill(t.raster.get(), t.raster.get() + kTilePixelCount, 0u);
  }
  if (work.windCells) Prepare(t.wind, t.windItems, ItemsPerTileWind());
  if (work.heights) Prepare(t.heights, t.heightItems, ItemsPerTileHeight());
  if (work.particles) Prepare(t.particles, t.particleItems, PixelsPerTile());

  // Without an overlapping area the tile keeps the arrays just cleared.
  if (!AreasOverlapping(box.west, box.north, box.east, box.south, c.Provider, t.areas)) return;

  int32_t uField = 0, vField = 0, wField = 0;
  if (work.windGrids && GetProductFieldsForWind(c.WindType, uField, vField, wField)) {
    Count(t, WxTileLayer::WindGrids);
    GridsForAreas(c.Provider, uField, t.areas, c.PfdHour, t.u);
    GridsForAreas(c.Provider, vField, t.areas, c.PfdHour, t.v);
    // The third grid list is only fetched when the wave raster is redone and the wind type has
    // such a field.
    if (work.wave && wField != 0) GridsForAreas(c.Provider, wField, t.areas, c.PfdHour, t.w);
  }

  if (work.windCells && !t.u.empty() && !t.v.empty()) {
    Count(t, WxTileLayer::WindCells);
    const int32_t n = VisibleCells(t, t.windItems);
    if (n > 0) {
      // Example: n = 8 gives step 32 and half 16, sampling pixel centres 16, 48, ...; i runs along
      // longitude, j along latitude.
      const int32_t step = kWxTilePixels / n, half = step / 2;
      for (int32_t i = 0; i < n; ++i)
        for (int32_t j = 0; j < n; ++j) {
          WxWindCell& cell = t.wind[size_t(i * n + j)];
          WindFromGrids(c.Provider, t.u, t.v, cell.speedKmh, cell.dir, box.Lon(half + i * step),
                        box.Lat(half + j * step));
        }
    }
  }

  if (work.particles && !t.u.empty() && !t.v.empty() && t.particleItems > 0) {
    Count(t, WxTileLayer::Particles);
    const int32_t p = t.particleItems;
    const int32_t step = kWxTilePixels / p, half = step / 2;
    for (int32_t i = 0; i < p; ++i)
      for (int32_t j = 0; j < p; ++j) {
        // Each particle's path starts at a random ring slot.
        const int32_t first = int32_t(SlotGenerator()() % kWxRingSlots);
        BuildParticlePath(c.Provider, t.particles[size_t(i * p + j)], first, t.u, t.v, t.zoom, box.Lon(half + i * step),
                          box.Lat(half + j * step));
      }
  }

  if (work.pfd && c.DrawPfd) {
    Count(t, WxTileLayer::PfdRaster);
    // t.u is reused for the PFD grids, so the wind cells and particles, which read the u grids,
    // must be built before this point.
    GridsForAreas(c.Provider, c.PfdType, t.areas, c.PfdHour, t.u);
    FillPfdRaster(t.u, t);
  } else if (work.wave && c.DrawWaves) {
    Count(t, WxTileLayer::WaveRaster);
    FillWaveRaster(t.w, t);
  }

  // For other height types the heights below sample t.u as the earlier steps left it.
  if (c.HeightType == 12 || c.HeightType == 17) GridsForAreas(c.Provider, c.HeightType, t.areas, c.Hour, t.u);
  if (work.heights && !t.u.empty()) {
    Count(t, WxTileLayer::Heights);
    const int32_t m = VisibleCells(t, t.heightItems);
    const HostGetAltAtCallback terrain = Callbacks().GetAltAt();
    // With m = 0 the step is 0 and the loops do not run.
    const int32_t step = m > 0 ? kWxTilePixels / m : 0;
    for (int32_t i = 0; i < m; ++i)
      for (int32_t j = 0; j < m; ++j) {
        // Height cells are sampled at their corners (i * step), unlike the centred wind cells.
        const double lon = box.Lon(i * step), lat = box.Lat(j * step);
        const double v = NearestFromGrids(lon, lat, t.u, -1);
        // The negated test also skips NaN values.
        if (!(v > 0.5)) continue;
        // A top less than 500 m above the ground is no thermal worth a label.
        if (terrain && !(v - terrain(lon, lat) >= 500.0)) continue;
        uint8_t& label = t.heights[size_t(i * m + j)];
        // Labels hold hundreds of metres, truncated and capped at 255: a top of 1850 m gives 18; a
        // larger value replaces a smaller label.
        if (v > label * 100.0) label = static_cast<uint8_t>(std::min(v / 100.0, 255.0));
      }
  }
}

}  // namespace cloud
