#include "weather/virtual_canvas.h"

#include <cstring>

namespace cloud {

namespace {

void Put32(uint8_t* at, int32_t v) noexcept { std::memcpy(at, &v, 4); }

}  // namespace

CVirtualCanvas::CVirtualCanvas(int32_t vpType, int32_t iPointBufferSize, int32_t iOpBufferSize) {
  FPointCapacity = iPointBufferSize > 0 ? iPointBufferSize : 0;
  FOpCapacity = iOpBufferSize > 0 ? iOpBufferSize : 0;
  FPointSize = vpType == kCanvasPoints16 ? 4 : vpType == kCanvasPoints32 ? 8 : 0;
  if (FPointSize == 0) FPointCapacity = 0;
  FPoints.reset(new uint8_t[size_t(FPointCapacity) * size_t(FPointSize) + 1]());
  FOps.reset(new CanvasOperation[size_t(FOpCapacity) + 1]());
}

bool CVirtualCanvas::Fits(int64_t count) const noexcept {
  return FPointSize != 0 && count >= 0 && FOpsUsed < FOpCapacity && FPointsUsed + count < FPointCapacity;
}

void* CVirtualCanvas::ReservePoints(int32_t count) noexcept { return Fits(count) ? NextSlot() : nullptr; }

bool CVirtualCanvas::AddOperation(int32_t count, uint32_t color, uint32_t kind) noexcept {
  if (!Fits(count)) return false;
  FOps[size_t(FOpsUsed)] = CanvasOperation{uintptr_t(FPointsUsed) * uintptr_t(FPointSize), count, color, kind};
  FPointsUsed += count;
  ++FOpsUsed;
  return true;
}

bool CVirtualCanvas::AddLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t color) noexcept {
  // One slot stricter than the other adds: a line never takes the last two.
  if (FPointSize == 0 || FOpsUsed >= FOpCapacity || FPointsUsed + 2 >= FPointCapacity) return false;
  uint8_t* at = NextSlot();
  if (FPointSize == 8) {
    Put32(at, x1), Put32(at + 4, y1), Put32(at + 8, x2), Put32(at + 12, y2);
  } else {
    // x in the low half, y in the high half, each its low 16 bits.
    const auto pack = [](int32_t x, int32_t y) {
      return int32_t(uint32_t(uint16_t(x)) | (uint32_t(uint16_t(y)) << 16));
    };
    Put32(at, pack(x1, y1)), Put32(at + 4, pack(x2, y2));
  }
  return AddOperation(2, color, OpPolyline);
}

int32_t CVirtualCanvas::BitmapSlots() const noexcept {
  return FPointSize == 4 ? CanvasBitmapSlots16 : CanvasBitmapSlots32;
}

int32_t CVirtualCanvas::TextSlots(size_t length) const noexcept {
  const size_t n = FPointSize == 4 ? (length + 1) / 4 + 5 : (length + 1) / 8 + 3;
  return n > size_t(INT32_MAX) ? INT32_MAX : int32_t(n);
}

bool CVirtualCanvas::AddBitmap(const uint32_t* pixels, int32_t left, int32_t top, int32_t right,
                               int32_t bottom) noexcept {
  const int32_t slots = BitmapSlots();
  if (pixels == nullptr || !ReservePoints(slots)) return false;
  uint8_t* at = NextSlot();
  Put32(at, left), Put32(at + 4, top), Put32(at + 8, right), Put32(at + 12, bottom);
  std::memcpy(at + CanvasBitmapHeaderBytes, pixels, size_t(4) * CanvasBitmapSide * CanvasBitmapSide);
  return AddOperation(slots, kCanvasNoColor, OpBitmap);
}

bool CVirtualCanvas::AddText(int32_t x, int32_t y, const char* text) noexcept {
  if (text == nullptr) text = "";
  const size_t length = std::strlen(text);
  const int32_t slots = TextSlots(length);
  if (!ReservePoints(slots)) return false;
  uint8_t* at = NextSlot();
  std::memset(at + CanvasTextHeaderBytes, 0, length + 1);
  Put32(at, x), Put32(at + 4, y), Put32(at + 8, int32_t(kCanvasLabelColor)), Put32(at + 12, 7);
  std::memcpy(at + CanvasTextHeaderBytes, text, length);
  return AddOperation(slots, kCanvasNoColor, OpText);
}

const CanvasOperation* CVirtualCanvas::GetOperations(int32_t& count, int32_t& pointSize) const noexcept {
  count = FOpsUsed;
  pointSize = FPointSize;
  return FOps.get();
}

const uint8_t* CVirtualCanvas::GetPoints(size_t& bytesUsed) const noexcept {
  bytesUsed = size_t(FPointsUsed) * size_t(FPointSize);
  return FPoints.get();
}

void CVirtualCanvas::Flush() noexcept { FPointsUsed = FOpsUsed = 0; }

}  // namespace cloud
