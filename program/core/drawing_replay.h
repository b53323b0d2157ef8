// The drawing operations the cloud library records for a weather tile, as the
// program reads them for replay (TPaintBuilder::PaintVirtualCanvas).
#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>

// Kind of a recorded operation.
enum class TCanvasOpKind : uint32_t {
  Polyline = 0,  // the points
  Polygon = 1,   // the points, filled opaque
  Fill = 2,      // the whole target in the colour; points unused
  Dot = 3,       // one point
  Bitmap = 4,    // left, top, right, bottom, then 256 x 256 ARGB pixels, rows top-down
  Text = 5,      // x, y, label colour, one unused word, then 8-bit text up to a NUL
};

// One recorded operation. The first field is pointer-sized and holds the byte
// offset of the operation's first point slot in the point buffer.
struct TCanvasOperation {
  uintptr_t PointsOffset = 0;  // bytes from the start of the point buffer
  int32_t Count = 0;           // point slots the operation takes
  uint32_t Color = 0;          // platform colour 0x00BBGGRR in the low bytes, alpha on top
  uint32_t Kind = 0;           // TCanvasOpKind
};

// A recording as handed out by the library: the operations in recording order
// and the point buffer they refer to.
struct TVirtualCanvasRecording {
  const TCanvasOperation* Ops = nullptr;
  int OpCount = 0;
  int PointSize = 0;  // bytes: 4 for 16-bit points, 8 for 32-bit points, 0 without points
  const uint8_t* Points = nullptr;
  size_t PointBytes = 0;  // size of the point buffer
};

inline constexpr int CanvasBitmapSide = 256;                                       // pixels
inline constexpr size_t CanvasBitmapHeaderBytes = 16;                              // four 32-bit corners
inline constexpr size_t CanvasBitmapPixelBytes = 4u * CanvasBitmapSide * CanvasBitmapSide;
inline constexpr size_t CanvasTextHeaderBytes = 16;                                // x, y, colour, unused
inline constexpr int CanvasFillSide = 2000;                                        // pixels

// The label text of a text operation's payload: 8-bit characters (Windows-1252)
// from the header up to the first NUL or the end of the payload.
QString CanvasOpText(const uint8_t* payload, size_t payloadBytes);
