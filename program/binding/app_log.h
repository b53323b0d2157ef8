// The library's log writer (CAppLog, a stateless facade: class-level only).
#pragma once

#include <QString>
#include <cstdint>

class TCAppLog {
 public:
  TCAppLog() = delete;

  // The folder of the library's log files.
  static void SetLogFolder(const QString& csFolder);
  // The library's log level; returns what the library answers.
  static int32_t SetLevel(int32_t iLevel) noexcept;
  static int32_t GetLevel() noexcept;
};
