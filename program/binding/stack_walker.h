// Call stacks captured by the library (StackWalker), for the library's share
// of a crash report, and the library's crash test.
#pragma once

#include <QString>
#include <cstdint>

#include "binding/wrapper.h"

class TStackWalker : public TCWrapper {
 public:
  // A new walker that this wrapper owns.
  TStackWalker();
  TStackWalker(HostObj cObj, bool ownObj) noexcept : TCWrapper(ownObj), FCObjPtr(cObj) {}
  ~TStackWalker() override;

  HostObj GetCObjPtr() const noexcept { return FCObjPtr; }

  // The calling thread's stack, one line per frame, into callStack; a
  // signal context (ucontext_t*) puts its faulting address first.
  // pdbLocation names the folder of symbol files and comes back as kept.
  // True when a frame was found.
  bool GetCallstack(QString& pdbLocation, void* hThread, void* context, QString& callStack);
  // Nests `calls` calls in the library and raises an access violation
  // there; calls < 0 returns 1 at once.
  int32_t DummyAccessViolation(int32_t calls) noexcept;

 private:
  HostObj FCObjPtr;
};
