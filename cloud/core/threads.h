// The library's thread table and host-thread registration.
#pragma once

#include <cstdint>
#include <string>

#include "core/nbase.h"

namespace cloud {

class CVoidArray;

// A thread known to the library. Host threads register with CHostThrd.
class CThrd : public CNBase {
 public:
  explicit CThrd(const char* name);
  ~CThrd() override;

  const std::string& Name() const noexcept { return FName; }
  uint32_t ThreadId() const noexcept { return FThreadId; }

 protected:
  uint32_t FThreadId = 0;
  int32_t FSlot = -1;  // slot asked for (-1 = any)
  std::string FName;
};

// Registers the creating thread for the object's life. Its name is the
// thread id as a signed decimal number.
class CHostThrd : public CThrd {
 public:
  CHostThrd();
  ~CHostThrd() override;
};

// Table operations; all run under the thread-table lock. The table exists
// from the first registration until the last entry is cleared.
int32_t RegisterThread(CThrd* thread, int32_t askedSlot) noexcept;
int32_t UnregisterThread(CThrd* thread) noexcept;
// The caller's slot; 0 when no table exists; -1 when it exists but the caller
// is not registered.
int32_t GetCurrentThreadIndex() noexcept;
// Entries in the table (0 when it does not exist); for tests.
int32_t ThreadTableSize() noexcept;

}  // namespace cloud
