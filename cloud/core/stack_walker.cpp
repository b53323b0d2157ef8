/*
 * Builds crash-report call stacks from the C library's backtrace, naming each frame's module and
 * symbol through the dynamic loader, and raises a deliberate SIGSEGV to test crash handling.
 * GetCallstack puts the faulting program counter from a signal context first, then the return
 * addresses above itself, each formatted by FrameLine.
 */
#include "core/stack_walker.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <signal.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstdlib>

namespace cloud {

namespace {

constexpr int kMaxFrames = 128;

// "#03 0x00007f... /path/libcloud.so(Host_X+0x1c)"
CString FrameLine(int index, void* address) {
  Dl_info info{};
  CString line = CString::Formatted("#%02d %p", index, address);
  // When the loader finds no module, the line stays the index and address alone.
  if (!dladdr(address, &info) || !info.dli_fname) return line;
  line += " ";
  line += info.dli_fname;
  if (info.dli_sname) {
    int status = -1;
    // __cxa_demangle returns a malloc'd name or null; when it fails (status not 0) the raw symbol
    // is printed, and std::free on null does nothing.
    char* demangled = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
    const auto offset =
        static_cast<unsigned long>(static_cast<const char*>(address) - static_cast<const char*>(info.dli_saddr));
    line += CString::Formatted("(%s+0x%lx)", status == 0 && demangled ? demangled : info.dli_sname, offset);
    std::free(demangled);
  } else if (info.dli_fbase) {
    const auto offset =
        static_cast<unsigned long>(static_cast<const char*>(address) - static_cast<const char*>(info.dli_fbase));
    line += CString::Formatted("(+0x%lx)", offset);
  }
  return line;
}

// Reads the program counter saved in a signal context, on x86-64 and AArch64 only; elsewhere it
// gives null, so no fault frame is listed.
void* FaultAddress(const void* context) noexcept {
  if (!context) return nullptr;
  const auto* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
  return reinterpret_cast<void*>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
  return reinterpret_cast<void*>(uc->uc_mcontext.pc);
#else
  (void)uc;
  return nullptr;
#endif
}

[[gnu::noinline]] void RaiseAccessViolation() {
  ::raise(SIGSEGV);
  asm volatile("");  // keeps this frame on the stack
}

[[gnu::noinline]] int32_t NestedViolation(int32_t calls) {
  RaiseAccessViolation();
  // Code after the call keeps it from becoming a tail call, so this frame stays on the stack below
  // RaiseAccessViolation's.
  asm volatile("");
  return calls < 0 ? 1 : 0;
}

}  // namespace

StackWalker::StackWalker() noexcept : FProcessId(::getpid()) {}

// noinline keeps this function as its own frame 0, the one the loop skips.
[[gnu::noinline]] bool StackWalker::GetCallstack(const CString&, const void*, const void* context, CString& callStack) {
  void* frames[kMaxFrames];
  const int count = ::backtrace(frames, kMaxFrames);
  callStack.Empty();
  int index = 0;
  if (void* fault = FaultAddress(context)) {
    callStack += FrameLine(index++, fault);
    callStack += "\n";
  }
  for (int i = 1; i < count; ++i) {  // frame 0 is this function
    callStack += FrameLine(index++, frames[i]);
    callStack += "\n";
  }
  return index > 0;
}

int32_t StackWalker::DummyAccessViolation(int32_t calls) {
  if (calls < 0) return 1;
  // Any positive count adds exactly one nested frame, because NestedViolation does not recurse: 5
  // and 1 give the same stack.
  if (calls > 0) return NestedViolation(calls - 1);
  RaiseAccessViolation();
  return 0;
}

}  // namespace cloud
