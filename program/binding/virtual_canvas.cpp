/*
 * Binds the recording canvas. Creation delegates to the adopting constructor with ownership, and
 * the buffer getters return the canvas's own memory through out-parameters.
 */
#include "binding/virtual_canvas.h"

TCVirtualCanvas::TCVirtualCanvas(int32_t vpType, int32_t iPointBufferSize, int32_t iOpBufferSize)
    : TCVirtualCanvas(NewCObj(Host_new_CVirtualCanvas(vpType, iPointBufferSize, iOpBufferSize)), true) {}
TCVirtualCanvas::TCVirtualCanvas(HostObj cObj, bool ownObj) noexcept : TCWrapper(ownObj), FCVirtualCanvasPtr(cObj) {}
TCVirtualCanvas::~TCVirtualCanvas() { DisposeLevel(FCVirtualCanvasPtr, Host_delete_CVirtualCanvas); }

const void* TCVirtualCanvas::GetOperations(int32_t& iSize, int32_t& iPntSize) const noexcept {
  return Host_CVirtualCanvas_GetOperations(FCVirtualCanvasPtr, &iSize, &iPntSize);
}
const void* TCVirtualCanvas::GetPoints(int64_t& iBytes) const noexcept {
  return Host_CVirtualCanvas_GetPoints(FCVirtualCanvasPtr, &iBytes);
}
// Pointers taken earlier from GetOperations or GetPoints are no longer valid after this.
void TCVirtualCanvas::Flush() noexcept { Host_CVirtualCanvas_Flush(FCVirtualCanvasPtr); }
