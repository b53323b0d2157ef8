// The map layers a map window draws, in their fixed order, and the painters
// the map-data modules register for them. A layer without a painter draws
// nothing, so a window works before the map data it could show exists.
#pragma once

#include <QRect>
#include <array>
#include <QImage>
#include <functional>

#include "core/geo_rect.h"
#include "core/setting_defaults.h"

class QPainter;
class ITransform;

// The map layers. The order is the drawing order of DrawMap followed by
// that of the after-paint pass.
enum TMapLayer : int {
  mlBaseTiles,        // base map tiles (tsVectorMap) up to the scale limit
  mlDirectVectorMap,  // the vector map drawn directly instead of tiles
  mlWorldOverview,    // vector-map background and world overview beyond the scale limit
  mlRasterMaps,
  mlSatelliteTiles,
  mlCustomTiles,
  mlWeatherTiles,
  mlAirspace,
  mlWaypoints,
  // After-paint pass, over the buffered picture.
  mlLabelTiles,
  mlWindFrame,
  mlOverlays,
  mlLayerCount
};

// Scale denominators above this show the world overview instead of base map tiles.
inline constexpr int kBaseTileScaleLimit = 15000000;

// The linear view transform: x = Nx + Kx * lon, y = Ny + Ky * lat (radians).
struct TMapTransformNumbers {
  double Kx = 0;  // pixels per radian of longitude, positive
  double Ky = 0;  // pixels per radian of latitude, negative (north up)
  double Nx = 0;  // pixels
  double Ny = 0;  // pixels

  bool Valid() const noexcept { return Kx != 0 && Ky != 0; }
  double X(double lonRad) const noexcept { return Nx + Kx * lonRad; }
  double Y(double latRad) const noexcept { return Ny + Ky * latRad; }
  double Lon(double x) const noexcept { return (x - Nx) / Kx; }
  double Lat(double y) const noexcept { return (y - Ny) / Ky; }
  bool operator==(const TMapTransformNumbers&) const noexcept = default;
};

// What a layer painter gets for one draw.
struct TMapPaintContext {
  QPainter* Canvas = nullptr;
  QRect Rect;                      // pixels, the target rectangle
  TLoLaRect Box;                   // rad, the geographic box of Rect
  int Scale = 0;                   // map scale denominator n of 1:n
  const TRouteDrawRecord* Layers = nullptr;  // the layer switches
  TMapTransformNumbers Numbers;
  const ITransform* Transform = nullptr;     // built from Numbers and the screen's ppi
  bool Fast = false;               // a mouse button is held: draw the quick version
  bool DirectVectorMap = false;    // the window draws the vector map itself
  QSize WindowSize;                // pixels, the map window's own size
  int WeatherFrame = 0;            // wind animation frame (mlWindFrame)
  bool TownLabels = true;          // the vector map labels its towns
};

class IMapLayerPainter {
 public:
  virtual ~IMapLayerPainter() = default;
  virtual void Paint(const TMapPaintContext& context) = 0;
};

// The program's registered painters (main thread only; not owned). Map-data
// modules register theirs when they are created and clear them when freed.
struct TMapPainters {
  std::array<IMapLayerPainter*, mlLayerCount> Painters{};
  // Terrain elevation (m) at a point, NoValue when unknown; prefer1Arc asks
  // for the finer terrain first.
  std::function<double(double lonRad, double latRad, bool prefer1Arc)> Elevation;
  // A small map picture of the given pixel width around a point; null when none.
  std::function<QImage(int widthPx, double latRad, double lonRad)> Thumbnail;
  // Whether the vector map adapts its altitude colours to the view at its next paint.
  std::function<void(bool adapt)> AdaptAltColors;

  IMapLayerPainter* Of(TMapLayer layer) const noexcept { return Painters[static_cast<size_t>(layer)]; }
};

TMapPainters& MapPainters() noexcept;

// Registers a painter for the scope's life and restores the previous one.
class TMapPainterScope {
 public:
  TMapPainterScope(TMapLayer layer, IMapLayerPainter* painter) noexcept;
  ~TMapPainterScope();
  TMapPainterScope(const TMapPainterScope&) = delete;
  TMapPainterScope& operator=(const TMapPainterScope&) = delete;

 private:
  TMapLayer FLayer;
  IMapLayerPainter* FPrevious;
};
