// Track colouring of a flight window: the colouring modes, the colour scale
// of the value modes (hue position = factor x value + offset), the colour of
// each fix and the legend that explains the colours. Shared by the map
// track, the graph curves, the legend and the 3D tracks.
#pragma once

#include <QColor>
#include <QRect>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

#include "core/fix.h"
#include "flightviews/flight_view_state.h"

class QFontMetrics;
class QPainter;
class TFlight;

// Colouring modes, the items of the main window's "Fix color" box in order
// (cmSelection has no item: the selection dialog sets it).
enum TColorMode : int {
  cmFixed = 0,
  cmMultiple = 1,
  cmAltitude = 2,
  cmGpsAltitude = 3,
  cmVario = 4,
  cmGroundSpeed = 5,
  cmAirSpeed = 6,
  cmNetto = 7,
  cmTaskSpeed = 8,
  cmGpsStatus = 9,
  cmFixAccuracy = 10,
  cmEnl = 11,
  cmMop = 12,
  cmTime = 13,
  cmAirspace = 14,
  cmTask = 15,
  cmSelection = 16,
};

// A platform colour 0x00BBGGRR as a QColor.
inline QColor ToQColor(uint32_t bgr) noexcept {
  return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF), static_cast<int>((bgr >> 16) & 0xFF));
}

// One labelled box of a legend.
struct TLegendBox {
  uint32_t Color = 0;  // 0x00BBGGRR
  QString Text;
};

class TColorScale {
 public:
  int Mode = cmFixed;
  double Factor = 0;      // hue per value unit
  double Offset = 0;      // hue at value 0
  double Low = 0;         // legend range, stored units
  double High = 0;
  double Unit = 1;        // stored to display units of the legend labels
  double LegendStep = 0;  // value per legend pixel (set by DrawLegend)
  bool Adaptive = false;  // the adaptive bounds are in use
  QString LegendTitle;

  // The item texts of the mode box (modes 0 to 15).
  static QStringList ModeNames();
  // The value a fix has in a value mode: the field of the mode, for cmTime 1
  // in the first half of every 2 x timeIncSec and 0 in the second (map, graph
  // and 3D view all take the bands from here, so they use the same step). A
  // step of 0 or less gives no bands. -16384 for modes without a value.
  static double ModeValue(const TFix& fix, int mode, int timeIncSec) noexcept;
  // Vertical speed modes: climb and sink take separate parts of the hue scale.
  static bool IsSplitMode(int mode) noexcept { return mode == cmVario || mode == cmNetto; }
  // Drawing in this mode uses the adaptive (clamped) scale.
  static bool AdaptiveApplies(int mode, const TFlightViewSettings& s) noexcept;

  // Computes factor, offset, range, unit and title of a mode from the
  // window's bounds (the adaptive ones while Adaptive is set) and stores the
  // mode. A range of 0 gives one fixed hue instead of dividing by it.
  void SetColorScale(int mode, const TFlightViewState& state);
  // Sets Adaptive and recomputes the scale of the current mode.
  void SetAdaptiveColor(bool on, const TFlightViewState& state);
  // HueToColor(factor x value + offset).
  uint32_t ValueColor(double value) const;
  // The colour value of a fix in a value mode: split for the vertical speeds,
  // clamped to the adaptive bounds while Adaptive is set.
  double ColorValue(const TFix& fix, const TFlightViewState& state) const noexcept;

  // --- Legend
  // The legend panel can be shown in this mode and view (4 map, 5 graph, 7 3D).
  static bool LegendEnabled(int mode, int view) noexcept;
  // Modes whose legend is a list of labelled boxes.
  static bool LabelledLegend(int mode) noexcept;
  // Width of the legend panel in pixels: 12 "X" for labelled legends, else 8.
  static int LegendWidth(int mode, const QFontMetrics& fm);
  // Modes with a cursor mark on the legend.
  static bool HasLegendCursor(int mode) noexcept;
  // The boxes of a labelled legend (empty in other modes).
  std::vector<TLegendBox> LegendBoxes(const TFlightViewState& state) const;
  // Draws the legend of the current mode into the rectangle; sets LegendStep.
  void DrawLegend(QPainter& canvas, const QRect& r, const TFlightViewState& state);
  // The active flight's cursor value as two black lines at the legend's left;
  // nothing without an active flight or in modes without a mark.
  void DrawLegendCursor(QPainter& canvas, int clientHeight, const TFlightViewState& state) const;

 private:
  void DrawValueScale(QPainter& canvas, const QRect& r, const TFlightViewState& state);
};

// The colour of each fix of one flight in the current mode, with the
// flight's task and selection looked up once.
class TTrackColorer {
 public:
  // fixedColor: the colour of mode cmFixed in this view; position: the
  // flight's place in the window's list.
  TTrackColorer(const TColorScale& scale, const TFlightViewState& state, TFlight& flight, int position,
                uint32_t fixedColor);
  uint32_t FixColor(int index) const;

 private:
  const TColorScale& FScale;
  const TFlightViewState& FState;
  const TFlight& FFlight;
  uint32_t FFixedColor;
  uint32_t FFlightColor;
  std::vector<int32_t> FTaskTimes;  // reached task points, s of day
  bool FOnlyTask = false;
  int FSelStart = -1, FSelEnd = -1;
};

// The competition id, else the registration unless "Unknown", else "?".
QString CompIdOrRegistration(const TFlight& flight);
