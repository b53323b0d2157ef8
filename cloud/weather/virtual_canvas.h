// A recording of drawing operations (the record of cloud/canvas.h) that the
// weather tiles write and the program replays on its own canvas. The two
// buffers are allocated once and reused after every Flush: an add is a
// bounds test and a copy.
//
// Capacity: an add succeeds only while an operation record is free and
// points used + the slots it needs stays strictly below the point capacity
// (the last slot is never used; AddLine keeps one more slot free). A failed
// add changes nothing. One thread records at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "cloud/canvas.h"

namespace cloud {

// Point types: 0 16-bit points (4 bytes), 1 32-bit points (8 bytes); any
// other type has no point buffer and records nothing.
enum : int32_t { kCanvasPoints16 = 0, kCanvasPoints32 = 1 };

// Colour of the height labels' halo: red 208, green 155, blue 144.
constexpr uint32_t kCanvasLabelColor = 0x00909BD0u;
constexpr uint32_t kCanvasNoColor = static_cast<uint32_t>(-16384);

class CVirtualCanvas {
 public:
  CVirtualCanvas(int32_t vpType, int32_t iPointBufferSize, int32_t iOpBufferSize);
  CVirtualCanvas(const CVirtualCanvas&) = delete;
  CVirtualCanvas& operator=(const CVirtualCanvas&) = delete;

  // Bytes of one point: 4, 8, or 0 without a point buffer.
  int32_t PointSize() const noexcept { return FPointSize; }
  int32_t PointsUsed() const noexcept { return FPointsUsed; }
  int32_t OperationsUsed() const noexcept { return FOpsUsed; }

  // The next free point slot when count slots and a record are free; null
  // otherwise. Nothing is recorded until AddOperation with the same count.
  void* ReservePoints(int32_t count) noexcept;
  // Records an operation over the next count slots (written by the caller).
  bool AddOperation(int32_t count, uint32_t color, uint32_t kind) noexcept;
  // A polyline of two points in the canvas's point format.
  bool AddLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t color) noexcept;
  // 256 x 256 ARGB pixels (alpha on top, blue low) stretched into the
  // rectangle.
  bool AddBitmap(const uint32_t* pixels, int32_t left, int32_t top, int32_t right, int32_t bottom) noexcept;
  // A label centred on (x, y); an empty text records an empty label.
  bool AddText(int32_t x, int32_t y, const char* text) noexcept;

  // The operation records; count the operations used, pointSize as PointSize.
  const CanvasOperation* GetOperations(int32_t& count, int32_t& pointSize) const noexcept;
  // The point buffer the records' offsets count from, and its bytes in use.
  const uint8_t* GetPoints(size_t& bytesUsed) const noexcept;
  // Empties the recording; the buffers stay for the next one.
  void Flush() noexcept;

  // Slots of a bitmap and of a text of a length in this canvas's format.
  int32_t BitmapSlots() const noexcept;
  int32_t TextSlots(size_t length) const noexcept;

 private:
  bool Fits(int64_t count) const noexcept;
  uint8_t* NextSlot() noexcept { return FPoints.get() + size_t(FPointsUsed) * size_t(FPointSize); }

  int32_t FPointSize = 0;
  std::unique_ptr<uint8_t[]> FPoints;
  std::unique_ptr<CanvasOperation[]> FOps;
  int32_t FPointsUsed = 0, FPointCapacity = 0;
  int32_t FOpsUsed = 0, FOpCapacity = 0;
};

}  // namespace cloud
