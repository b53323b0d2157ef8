// The map view of a flight window: what is drawn over the base map for the
// window's flights (tracks in the colouring mode, the active flight's task,
// time ticks, wind marks, pilot events, the selection markers, the position
// symbols and the wind arrow). No widget: the window calls it on the map's
// back buffer and on the after-paint layer; tests and benchmarks on images.
#pragma once

#include <QImage>
#include <QPointF>
#include <QRect>
#include <QSize>
#include <array>
#include <cstdint>

#include "core/fix.h"
#include "core/setting_defaults.h"
#include "flightviews/color_scale.h"
#include "flightviews/flight_view_state.h"
#include "mapviews/map_layers.h"

class QFontMetrics;
class QPainter;
class TFlight;
struct TSettingValues;

// The map options of the flight map (colours 0x00BBGGRR).
struct TFlightMapOptions {
  bool DrawTask = true;            // layer byte 4
  uint32_t FixedColor = 0x0000FF;  // track colour of mode "Fixed" and the time ticks (bytes 8-11)
  int PixelSpacing = 1;            // pixels, least spacing of drawn track points (bytes 36-39)
  int TrackWidth = 2;              // pixels; no tracks when 0 (bytes 40-43)
  bool Photos = false;             // byte 56
  int RteSym = 2;                  // position symbol: 0 flag, 1..4 polygons
  int SymSize = 40;
  bool RouteTick = false;
  int RouteTickInc = 600;  // s; 0 or less: no ticks
  bool WindDrawing = false;
  bool RouteWind = true;
  int AniBefore = 1800;  // s of the animation tail before the cursor
  int AniAfter = 0;      // s after it

  // The layer record's values with the program's settings.
  static TFlightMapOptions From(const TSettingValues& s, const TRouteDrawRecord& layers);
};

// A geographic box in radians.
struct TGeoBox {
  double West = 0, North = 0, East = 0, South = 0;
  bool Inside(const TFix& f) const noexcept { return f.la > South && f.la < North && f.lo > West && f.lo < East; }
};

class TFlightMapView {
 public:
  TFlightMapView(const TFlightViewState& state, TColorScale& scale) noexcept : FState(state), FScale(scale) {}

  TFlightMapOptions Options;

  // The index step between drawn fixes: the fewer of p / (lon step x Kx) and
  // -p / (lat step x Ky) pixels of the largest step, at least 1.
  static int FixStep(int pixelSpacing, const TFix& maxStep, const TMapTransformNumbers& view) noexcept;
  // The visible box of a pixel rectangle widened by the largest fix step.
  TGeoBox VisibleBox(const QRect& rect, const TMapTransformNumbers& view) const noexcept;
  // The whole world.
  static TGeoBox World() noexcept;
  // Tracks of all flights within the box, the first flight on top; with
  // `tail` only around each flight's cursor time. Returns the number of
  // points drawn (the decimated fixes).
  int DrawTracks(QPainter& canvas, const TGeoBox& box, bool tail, const TMapTransformNumbers& view);
  // The active flight's task: legs, turn points and their names.
  void DrawTask(QPainter& canvas, const TMapTransformNumbers& view) const;
  // The active flight's two selection markers when set and different;
  // returns whether they were drawn (and stores them in mark1, mark2).
  bool DrawMarkerCircles(QPainter& canvas, const TMapTransformNumbers& view, int& mark1, int& mark2) const;
  // The cursor symbol of the flight at a position of the list.
  void DrawPositionMarker(QPainter& canvas, int position, const TMapTransformNumbers& view) const;
  // The wind arrow of the active cursor fix in the bottom-left corner.
  void DrawWindArrowBox(QPainter& canvas, const QSize& client) const;
  // The corner the wind arrow and its text take in a client of that size
  // (fm: the canvas's font); empty when none is drawn.
  QRect WindArrowArea(const QFontMetrics& fm, const QSize& client) const;

  // Photo icons of every flight (the last first), under each photo list's
  // lock: the placed photos with the ordinary icon, the hovered and the
  // panel's photo last; with selectedOnly only the panel's photo,
  // highlighted. Photos at fixes outside their flight are skipped.
  void DrawPhotoIcons(QPainter& canvas, const TGeoBox& box, bool selectedOnly, const TMapTransformNumbers& view) const;
  // Over the drawn map: the photo hovered before with the ordinary icon
  // (its normal look again), the hovered and the panel's photo highlighted.
  void DrawPhotoHighlights(QPainter& canvas, const TGeoBox& box, const TMapTransformNumbers& view) const;
  // The two 24 × 24 photo icons.
  static const QImage& PhotoIcon(bool highlighted);

  // The symbol polygon of RteSym 1..4 in its own units (nose to +y); empty otherwise.
  static const std::array<QPoint, 18>* SymbolPoints(int rteSym) noexcept;
  // The cursor colour of a position among count flights.
  uint32_t CursorColor(int position) const;
  // Pixel height of the flag of a fix (RteSym 0).
  static int FlagHeight(double altM, double highestAltM) noexcept;

 private:
  const TFlightViewState& FState;
  TColorScale& FScale;
};
