// The graph of one fix value over time for every flight of a flight window:
// graph types, the zoom text and the transform it gives, drawing of curves,
// grids, terrain and task lines into any canvas (screen, print, preview),
// the value axis, the overlay (selection band, cursors) and the selection
// rules of the mouse and keys. No widget: the graph view and printing call it.
#pragma once

#include <QPoint>
#include <QRect>
#include <QString>
#include <array>
#include <cstdint>
#include <memory>

#include "core/fix.h"
#include "flightviews/color_scale.h"
#include "flightviews/flight_view_state.h"

class QPainter;
class TAsList;
class TFlight;

// Graph types 0 to 11; 12 and above plot the active flight's extension (type - 12).
enum TGraphType : int {
  gtAltitude = 0,
  gtGpsAltitude = 1,
  gtVario = 2,
  gtNetto = 3,
  gtTaskSpeed = 4,
  gtGroundSpeed = 5,
  gtAirSpeed = 6,
  gtFixAccuracy = 7,
  gtEnl = 8,
  gtMop = 9,
  gtAcceleration = 10,
  gtTemperature = 11,
  gtExtension = 12,
};

// What the zoom needs of the view it is shown in (pixels).
struct TGraphViewport {
  int Width = 0;       // client width of the scroll box
  int Height = 0;      // client height of the scroll box
  int FontHeight = 0;  // the axis font's height (its sign is ignored)
  int PointerX = 0;    // the pointer's x in the scroll box: FMouseTime stays under it
};

// The outcome of SetGraphZoom.
struct TGraphZoomResult {
  bool Applied = false;         // false without flights
  bool AxisChanged = false;     // ky or ny changed (or forced): repaint the axis
  bool PictureChanged = false;  // any of the four changed (or forced): rebuild the picture
  int ScrollRange = 0;          // picture width M, pixels
  int ScrollPos = 0;            // left edge of the view in the picture, pixels
};

class TFlightGraph {
 public:
  TFlightGraph(TFlightViewState& state, TColorScale& scale) noexcept : FState(state), FScale(scale) {}

  // --- State (the window's)
  int GraphType = gtAltitude;
  QString ZoomText = QStringLiteral("100%");
  // x = Nx + Kx * time (s), y = Ny + Ky * value; Ky < 0.
  double Kx = 0, Ky = 0, Nx = 0, Ny = 0;
  int MouseTime = 0;       // s, the time under the pointer
  int Mark1 = 0, Mark2 = 0;  // the markers last drawn
  int CenterTime = 0;      // s, the time at the middle of the view after the last overlay

  // --- Values
  // The plotted value of a fix (stored units); types >= 12: the active
  // flight's extension value, 1 without one, 0 without an active flight.
  double GetGraphValue(const TFix& fix) const;
  // Extension range of the active flight; 1 (max) and 0 (min) otherwise.
  double GetExtBound(bool max) const;
  // Value range shown: V0 (low) and V1 (high) from the window's bounds.
  double ValueLow() const;
  double ValueHigh() const;
  // Stored to display units of the axis labels.
  double UnitFactor() const;
  // "alt [m]", "enl [-]", "RPM [-]" ...
  QString AxisTitle() const;
  // Menu texts of types 0 to 11.
  static QStringList TypeNames();

  // Stores the type and applies the zoom text again (forced).
  TGraphZoomResult SetGraphType(int type, const TGraphViewport& vp);
  // Applies a zoom text: "2x" (factor of the current picture), "50%" (share
  // of the flight shown), or a duration ("1:00:00"); the picture is at most
  // 32767 pixels wide. Only with flights.
  TGraphZoomResult SetGraphZoom(const QString& text, bool force, const TGraphViewport& vp);

  // --- Drawing
  // Curves and everything behind and between them for the part of the time
  // axis the rectangle covers. pens: the settings' DrawGraph record.
  void DrawGraph(QPainter& canvas, const QRect& rect, const std::array<int32_t, 8>& pens, double ny, double ky,
                 double nx, double kx);
  // The value axis with title, labels and ticks along the right edge.
  void DrawGraphAxe(QPainter& canvas, const QRect& rect, const std::array<int32_t, 8>& pens, double ny,
                    double ky);
  // Over the picture: the selection band and each flight's cursor; nx is the
  // transform offset of the canvas. Stores the time at the canvas' middle.
  void DrawOverlay(QPainter& canvas, const QSize& client, double nx);

  // --- Pointer and selection
  // Time under an x of a canvas whose offset is nx.
  int TimeAtX(double x, double nx) const noexcept;
  // Fix of the active flight nearest to a time (circling fixes only when asked); -1 none.
  int NearestFix(int tsec, bool circlingOnly) const;
  // Starts or regrabs the active flight's selection at a fix: a press near
  // one marker keeps the other end, a press far from both starts anew.
  void BeginSelection(int index);
  // Moves the selection end to a fix and recomputes the phase there; returns
  // the status text "[ hh:nn:ss - hh:nn:ss ]" (empty without an active flight).
  QString MoveSelectionEnd(int index);
  // The scroll position that centres a time in a view of the given width.
  int ScrollPosForTime(int tsec, int viewWidth, int scrollRange) const noexcept;

 private:
  int TypeKind() const noexcept { return GraphType & 0x7F; }
  void DrawCurves(QPainter& canvas, const std::array<int32_t, 8>& pens, double ny, double ky, double nx, double kx,
                  int t0, int t1, int step);
  void DrawTerrain(QPainter& canvas, double ny, double ky, double nx, double kx, int t0, int t1, int step);
  // The airspaces the one flight crossed, as (time, altitude) polygons;
  // filled ones only when fill is set.
  void DrawAirspace(QPainter& canvas, double ny, double ky, double nx, double kx, int t0, int t1, bool fill);
  // The flight's airspace list against the active container, built when
  // first needed and kept until the flight or the container changes.
  const TAsList* FlightAirspaces();

  TFlightViewState& FState;
  TColorScale& FScale;
  struct TAirspaceCache;
  std::shared_ptr<TAirspaceCache> FAirspace;
};

// The status text of a selection between two fixes of a flight.
QString SelectionStatusText(const TFlight& flight);
