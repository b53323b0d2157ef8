/*
 * Appends time-stamped diagnostic lines to files in a process-wide log folder, gated by an atomic
 * level. SetLogFolder, GetLogFolder and Write share one state object under one lock. Each Write
 * opens its file, appends the line and closes it again. Any failure, whether opening the file or
 * allocating, drops the line instead of throwing.
 */
#include "core/applog.h"

#include <fcntl.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <ctime>

#include "core/nbase.h"

namespace cloud {

namespace {

// Starts at 2, so writing is on until SetLevel lowers it to 1 or below. Relaxed order is enough
// because no other data is published through the level.
std::atomic<int32_t> g_level{2};

struct LogState {
  CCS lock;
  CString folder;
};

LogState& State() {
  static LogState* s = new LogState();  // threads may log during exit
  return *s;
}

}  // namespace

int32_t CAppLog::SetLevel(int32_t level) noexcept {
  g_level.store(level, std::memory_order_relaxed);
  return level;
}

int32_t CAppLog::GetLevel() noexcept { return g_level.load(std::memory_order_relaxed); }

void CAppLog::SetLogFolder(const char* folder) {
  LogState& s = State();
  CCSLock lock(&s.lock);
  s.folder = CString(folder);
}

CString CAppLog::GetLogFolder() {
  LogState& s = State();
  CCSLock lock(&s.lock);
  return s.folder;
}

CString CAppLog::FormatLine(const CString& message) {
  timeval tv{};
  gettimeofday(&tv, nullptr);
  tm local{};
  localtime_r(&tv.tv_sec, &local);
  // Milliseconds are truncated from microseconds, so 123999 µs prints as 123.
  return CString::Formatted("%04d-%02d-%02d %02d:%02d:%02d.%03d [tid=%u] %s\r\n", local.tm_year + 1900,
                            local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                            static_cast<int>(tv.tv_usec / 1000), CurrentThreadId(), message.c_str());
}

void CAppLog::Write(const CString& fileName, const CString& message) noexcept {
  if (GetLevel() <= 1) return;
  try {
    LogState& s = State();
    // The lock is held through the whole open, write and close, so lines from concurrent threads
    // never interleave inside a file and the folder cannot change mid-write.
    CCSLock lock(&s.lock);
    if (s.folder.IsEmpty()) return;
    const CString path = s.folder + fileName;
    const CString line = FormatLine(message);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;  // a line that cannot be written is lost silently
    const char* p = line.c_str();
    size_t left = static_cast<size_t>(line.Size());
    // write may accept only part of the line, so the loop sends the rest; a failed or zero-length
    // write drops whatever remains.
    while (left > 0) {
      const ssize_t n = ::write(fd, p, left);
      if (n <= 0) break;
      p += n;
      left -= static_cast<size_t>(n);
    }
    ::close(fd);
  } catch (...) {
  }
}

void LogOrphan(const char* message) noexcept {
  try {
    CAppLog::Write(CString("orphan.log"), CString(message));
  } catch (...) {
  }
}

}  // namespace cloud
