// The library's diagnostic log: time-stamped lines appended to named files in
// the log folder the program sets, gated by a process-wide level.
#pragma once

#include <cstdint>

#include "core/cstring.h"

namespace cloud {

class CAppLog {
 public:
  // Nothing is written at level 1 or below; writers test higher levels
  // themselves before detail (services and weather write detail above 3).
  static int32_t SetLevel(int32_t level) noexcept;
  static int32_t GetLevel() noexcept;
  // The folder is a plain prefix of every file path (give it with its
  // trailing "/"); empty stops all logging.
  static void SetLogFolder(const char* folder);
  static CString GetLogFolder();
  // Appends one line: open, append, close, so a deleted file is recreated.
  static void Write(const CString& fileName, const CString& message) noexcept;
  // "YYYY-MM-DD hh:mm:ss.mmm [tid=N] message\r\n" from the local clock.
  static CString FormatLine(const CString& message);
};

// Writes to "orphan.log": the self-repairing section and the export guards.
void LogOrphan(const char* message) noexcept;

}  // namespace cloud
