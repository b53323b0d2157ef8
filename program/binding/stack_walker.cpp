/*
 * Binds the stack walker to the library: the default walker is made and owned here, and
 * GetCallstack passes its two texts through in/out slots.
 */
#include "binding/stack_walker.h"

#include "binding/host_text.h"

TStackWalker::TStackWalker() : TStackWalker(NewCObj(Host_new_StackWalker()), true) {}

TStackWalker::~TStackWalker() { DisposeLevel(FCObjPtr, Host_delete_StackWalker); }

bool TStackWalker::GetCallstack(QString& pdbLocation, void* hThread, void* context, QString& callStack) {
  binding::TInOutText path(pdbLocation);
  binding::TInOutText stack(callStack);
  const bool found = Host_StackWalker_GetCallstack(FCObjPtr, path.Slot(), hThread, context, stack.Slot()) != 0;
  // Copied back whether or not a frame was found.
  path.CopyBack();
  stack.CopyBack();
  return found;
}

int32_t TStackWalker::DummyAccessViolation(int32_t calls) noexcept {
  return Host_StackWalker_DummyAccessViolation(FCObjPtr, calls);
}
