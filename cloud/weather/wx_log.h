// The weather code's lines in "wx.log": each written only when the
// library's log level reaches the line's level (2 failures and requests,
// 4 BEGIN/END and lock traces).
#pragma once

#include <cstdint>

#include "core/applog.h"
#include "core/cstring.h"

namespace cloud {

inline bool WxLogAt(int32_t level) noexcept { return CAppLog::GetLevel() >= level; }

inline void WxLog(int32_t level, const CString& line) noexcept {
  if (WxLogAt(level)) CAppLog::Write(CString("wx.log"), line);
}

// Formats only when the line will be written.
template <class... Args>
void WxLogf(int32_t level, const char* format, Args... args) noexcept {
  if (!WxLogAt(level)) return;
  try {
    CAppLog::Write(CString("wx.log"), CString::Formatted(format, args...));
  } catch (...) {
    // A log line that cannot be built (no memory) is dropped, never the operation.
  }
}

}  // namespace cloud
