// Call stacks for crash reports, and the crash test the report form uses.
#pragma once

#include <sys/types.h>

#include <cstdint>

#include "core/cstring.h"

namespace cloud {

class StackWalker {
 public:
  StackWalker() noexcept;  // for the current process
  virtual ~StackWalker() = default;
  StackWalker(const StackWalker&) = delete;
  StackWalker& operator=(const StackWalker&) = delete;

  // Collects the calling thread's stack, one line per frame ("#nn address
  // module(symbol+offset)"), into callStack; crash handlers run on the
  // failing thread, so thread names no other. A signal context
  // (ucontext_t*) puts its faulting address first. The symbol path is kept
  // for the caller (symbols come from the modules' own tables). True when at
  // least one frame was found.
  bool GetCallstack(const CString& symbolPath, const void* thread, const void* context, CString& callStack);

  // calls < 0: returns 1 at once. Otherwise raises SIGSEGV inside the
  // library, after one nested call when calls > 0, so the signal reaches the
  // caller's handler with library frames on the stack; 0 when a handler
  // returns.
  static int32_t DummyAccessViolation(int32_t calls);

  pid_t ProcessId() const noexcept { return FProcessId; }

 private:
  pid_t FProcessId;
};

}  // namespace cloud
