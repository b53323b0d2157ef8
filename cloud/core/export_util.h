// Helpers shared by every export: handles, texts at the boundary, guards.
#pragma once

#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>

#include "cloud/cloud.h"
#include "core/applog.h"
#include "core/cstring.h"
#include "core/nbase.h"

// Definitions of exports: C linkage, visible (the declaration in cloud.h
// carries the visibility; this keeps the definitions honest too).
#define HOST_EXPORT extern "C" __attribute__((visibility("default")))

namespace cloud {

// A counted object crosses the boundary as the address of its CNBase part,
// whatever its place in a class hierarchy.
inline HostObj ToHandle(CNBase* object) noexcept { return static_cast<void*>(object); }
template <class T>
inline T* FromHandle(HostObj handle) noexcept {
  return static_cast<T*>(static_cast<CNBase*>(handle));
}

// A text argument: null and "" both give the empty string.
inline CString InText(const char* text) { return CString(text); }

// A text result: a heap copy the caller frees with Host_NStr_Free.
inline char* OutText(const CString& value) noexcept { return ::strdup(value.c_str()); }

// An in/out text: read on entry; on exit the old copy is freed and replaced
// by a new heap copy of the final value, also when it did not change.
class InOutText {
 public:
  explicit InOutText(char** slot) : FSlot(slot), FValue(slot ? *slot : nullptr) {}
  ~InOutText() {
    if (!FSlot) return;
    std::free(*FSlot);
    *FSlot = ::strdup(FValue.c_str());
  }
  InOutText(const InOutText&) = delete;
  InOutText& operator=(const InOutText&) = delete;
  CString& value() noexcept { return FValue; }

 private:
  char** FSlot;
  CString FValue;
};

// The guard of exports that check their object argument: a null pointer or
// one below 0x10000 is refused with one line in orphan.log.
inline bool GuardObjectArg(const char* exportName, const void* object) noexcept {
  if (reinterpret_cast<uintptr_t>(object) >= 0x10000u) return true;
  try {
    CString line(exportName);
    line += ": arg1 rejected (NULL or low addr)";
    LogOrphan(line.c_str());
  } catch (...) {
    // Out of memory for the line: the refusal still stands.
  }
  return false;
}

// One orphan.log line for an exception that reached a guarded export:
// "<export>: C++ exception caught", with the exception's text when it has one.
inline void LogCaughtException(const char* exportName, const char* what) noexcept {
  try {
    CString line(exportName);
    line += ": C++ exception caught";
    if (what && *what) {
      line += " (";
      line += what;
      line += ")";
    }
    LogOrphan(line.c_str());
  } catch (...) {
    // Nothing is left to report with: the export's failure result is what remains.
  }
}

// Runs the body of a guarded export: an exception of the operation is logged
// under the export's name and gives onFailure.
template <class R, class F>
inline R GuardedCall(const char* exportName, R onFailure, F&& body) noexcept {
  try {
    return body();
  } catch (const std::exception& e) {
    LogCaughtException(exportName, e.what());
  } catch (...) {
    LogCaughtException(exportName, nullptr);
  }
  return onFailure;
}

// Runs an export body; no exception ever crosses the boundary.
template <class R, class F>
inline R Shielded(R onFailure, F&& body) noexcept {
  try {
    return body();
  } catch (...) {
    return onFailure;
  }
}
template <class F>
inline void Shielded(F&& body) noexcept {
  try {
    body();
  } catch (...) {
    // A void export has no failure result; it must not let the exception out.
  }
}

}  // namespace cloud
