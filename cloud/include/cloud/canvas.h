/* The recording of drawing operations the library's weather tiles write
 * (CVirtualCanvas) and the program replays. Both sides read this one
 * declaration, so the record cannot drift between them.
 *
 * Two buffers: points (4-byte 16-bit points, x in the low half and y in the
 * high half of a little-endian word, or 8-byte 32-bit points, x then y) and
 * operations. An operation owns count consecutive point slots starting at
 * the byte offset points from the start of the point buffer. Colours are a
 * platform colour 0x00BBGGRR with alpha in the top byte; -16384 where the
 * kind carries its colour in its payload. */
#ifndef CLOUD_CANVAS_H
#define CLOUD_CANVAS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct CanvasOperation {
  uintptr_t points; /* byte offset of the first point slot in the point buffer */
  int32_t count;    /* point slots the operation takes */
  uint32_t color;   /* 0x00BBGGRR with alpha on top, or (uint32_t)-16384 */
  uint32_t kind;    /* enum CanvasOpKind */
} CanvasOperation;

enum CanvasOpKind {
  OpPolyline = 0, /* count points, pen width 1, colour with its alpha */
  OpPolygon = 1,  /* count points, filled opaque */
  OpFill = 2,     /* the whole target (CanvasFillSide square) in the colour; no points */
  OpDot = 3,      /* one point */
  OpBitmap = 4,   /* left, top, right, bottom, then 256 x 256 ARGB pixels, rows top-down */
  OpText = 5      /* x, y, label colour, 7, then 8-bit text up to a NUL */
};

enum {
  CanvasBitmapSide = 256,        /* pixels */
  CanvasBitmapHeaderBytes = 16,  /* four 32-bit corners */
  CanvasTextHeaderBytes = 16,    /* x, y, colour, 7 */
  CanvasFillSide = 2000,         /* pixels */
  CanvasBitmapSlots32 = 32770,   /* slots of a bitmap with 8-byte points */
  CanvasBitmapSlots16 = 65540    /* slots of a bitmap with 4-byte points */
};

#ifdef __cplusplus
}
#endif

#endif
