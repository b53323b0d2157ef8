// The latitude/longitude grid of a map, its labels and the chequered scale bar.
#pragma once

#include <QRect>

#include "core/fix.h"
#include "core/setting_defaults.h"
#include "core/unit_settings.h"
#include "mapviews/map_layers.h"

class QPainter;

// Special step values of the grid record.
inline constexpr double kGridAutoAngle = 11;     // automatic in angle
inline constexpr double kGridAutoDistance = 10;  // automatic in distance

// The automatic distance step (m): 0.1 distance units and then the 1-2-5
// sequence until the step is at least minPx pixels at pxPerM pixels per metre.
double AutoDistanceStepM(double pxPerM, double minPx, double unitFactor) noexcept;
// The step (rad) of latitude lines (longitude == false) or longitude lines for
// a step value of the grid record; 0 for no lines. kx, ky the view's scales,
// minPx the least line spacing in pixels, unitFactor metres to distance units.
double GridStepRad(double stepValue, bool longitude, double kx, double ky, double minPx, double unitFactor) noexcept;

// Draws the grid with its labels and scale bar over rect with the pen of the
// layer switches (style byte 32, colour bytes 20-23, width bytes 44-47).
// gridInc: la latitude step, lo longitude step, index the flags (bit 0
// labels, bit 1 scale bar). No label is drawn into keepClear (pixels: what
// the window draws over the grid there, such as the wind arrow).
void DrawMapGrid(QPainter& canvas, const QRect& rect, const TRouteDrawRecord& layers, const TMapTransformNumbers& view,
                 const TFix& gridInc, const TUnitSettings& units = UnitSettings(), const QRect& keepClear = QRect());
