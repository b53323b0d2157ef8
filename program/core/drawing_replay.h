// The drawing operations the cloud library records for a weather tile, as the
// program reads them for replay (TPaintBuilder::PaintVirtualCanvas).
#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>

#include "cloud/canvas.h"

// Kind of a recorded operation (CanvasOpKind of the library's record).
enum class TCanvasOpKind : uint32_t {
  Polyline = OpPolyline,
  Polygon = OpPolygon,
  Fill = OpFill,
  Dot = OpDot,
  Bitmap = OpBitmap,
  Text = OpText,
};

// One recorded operation, as the library declares it: points holds the byte
// offset of the operation's first point slot in the point buffer.
using TCanvasOperation = CanvasOperation;
static_assert(sizeof(TCanvasOperation) == (sizeof(uintptr_t) == 8 ? 24 : 16),
              "pointer-sized offset and three 32-bit fields, padded to the offset's alignment");
static_assert(offsetof(TCanvasOperation, points) == 0 && offsetof(TCanvasOperation, count) == sizeof(uintptr_t) &&
                  offsetof(TCanvasOperation, color) == sizeof(uintptr_t) + 4 &&
                  offsetof(TCanvasOperation, kind) == sizeof(uintptr_t) + 8,
              "the record the library writes");

// A recording as handed out by the library: the operations in recording order
// and the point buffer they refer to.
struct TVirtualCanvasRecording {
  const TCanvasOperation* Ops = nullptr;
  int OpCount = 0;
  int PointSize = 0;  // bytes: 4 for 16-bit points, 8 for 32-bit points, 0 without points
  const uint8_t* Points = nullptr;
  size_t PointBytes = 0;  // size of the point buffer
};

inline constexpr size_t CanvasBitmapPixelBytes = 4u * CanvasBitmapSide * CanvasBitmapSide;

// The label text of a text operation's payload: 8-bit characters (Windows-1252)
// from the header up to the first NUL or the end of the payload.
QString CanvasOpText(const uint8_t* payload, size_t payloadBytes);
