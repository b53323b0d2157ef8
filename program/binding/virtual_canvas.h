// Wrapper of the library's recording canvas (CVirtualCanvas): the weather
// tile painters record drawing operations into it (cloud/canvas.h gives the
// record) and the program replays them. The buffers stay the canvas's: valid
// until the next recording, Flush or the canvas's end.
#pragma once

#include <cstdint>

#include "binding/wrapper.h"

class TCVirtualCanvas : public TCWrapper {
 public:
  // A new canvas owned by this wrapper: vpType selects 16-bit or 32-bit
  // points; room for iPointBufferSize point slots and iOpBufferSize
  // operations.
  TCVirtualCanvas(int32_t vpType, int32_t iPointBufferSize, int32_t iOpBufferSize);
  TCVirtualCanvas(HostObj cObj, bool ownObj) noexcept;
  ~TCVirtualCanvas() override;

  HostObj GetCObjPtr() const noexcept { return FCVirtualCanvasPtr; }

  // The operations recorded (iSize of them) and the bytes of one point
  // slot: 4 for 16-bit points, 8 for 32-bit points, 0 without a point buffer.
  const void* GetOperations(int32_t& iSize, int32_t& iPntSize) const noexcept;
  // The point buffer the operations' offsets count from, and its size.
  const void* GetPoints(int64_t& iBytes) const noexcept;
  // Forgets the recorded operations and points.
  void Flush() noexcept;

 private:
  HostObj FCVirtualCanvasPtr;
};
