// Injected faults of file writes, for tests of the writers of a user's files.
//
// Full disk: the process's file-size limit (RLIMIT_FSIZE) is lowered for the
// scope, so every write past a few bytes fails as on a full disk (EFBIG),
// whichever library does it. Read-only folder and a file that vanishes
// mid-write: the binary that includes this header (once) takes the place of
// the C library's open, rename and link calls and refuses those aimed at the
// armed folder (EROFS), or lets the temporary file vanish before it is renamed
// into place (ENOENT). Root ignores folder permissions, so a chmod would
// prove nothing in a container.
//
// A second file of the same binary that needs only the full disk defines
// WRITE_FAULTS_SCOPE_ONLY before the include: a second copy of the C
// library's calls would clash with the first.
#pragma once

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace write_faults {

enum class TFault { None, DiskFull, ReadOnlyFolder, VanishBeforeRename };

struct TArmed {
  TFault fault = TFault::None;
  std::string folder;  // absolute, with a trailing "/"
};
inline TArmed& Armed() {
  static TArmed armed;
  return armed;
}

// True for a path inside the armed folder (relative paths are taken from the
// working folder; the tests use absolute ones).
inline bool InFolder(const char* path) {
  const std::string& f = Armed().folder;
  if (path == nullptr || f.empty()) return false;
  // The folder itself counts: a temporary file without a name opens it.
  return std::strncmp(path, f.c_str(), f.size()) == 0 || f.compare(0, f.size() - 1, path) == 0;
}
inline bool Refused(TFault fault, const char* path) { return Armed().fault == fault && InFolder(path); }

// Arms one fault for the folder while it lives.
class TScope {
 public:
  TScope(TFault fault, const std::string& folder) {
    Armed() = {fault, folder.back() == '/' ? folder : folder + '/'};
    if (fault == TFault::DiskFull) {
      FOldSignal = std::signal(SIGXFSZ, SIG_IGN);
      getrlimit(RLIMIT_FSIZE, &FOldLimit);
      rlimit small = FOldLimit;
      small.rlim_cur = 8;  // bytes: every writer under test writes more
      setrlimit(RLIMIT_FSIZE, &small);
    }
  }
  ~TScope() {
    if (Armed().fault == TFault::DiskFull) {
      setrlimit(RLIMIT_FSIZE, &FOldLimit);
      std::signal(SIGXFSZ, FOldSignal);
    }
    Armed() = {};
  }
  TScope(const TScope&) = delete;
  TScope& operator=(const TScope&) = delete;

 private:
  rlimit FOldLimit{};
  void (*FOldSignal)(int) = SIG_DFL;
};

template <class F>
F Next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

inline bool Writes(int flags) { return (flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC)) != 0; }

}  // namespace write_faults

#ifndef WRITE_FAULTS_SCOPE_ONLY

// --- The C library's calls, refused for the armed folder
//
// The sanitizers' own symbolizer opens files through these while it writes a
// report; instrumented, the thread checker would report inside its report and
// wait on itself. They are therefore left uninstrumented.
#if defined(__SANITIZE_THREAD__)
#define WRITE_FAULTS_PLAIN __attribute__((no_sanitize_thread))
#else
#define WRITE_FAULTS_PLAIN
#endif

extern "C" {

#define WRITE_FAULTS_OPEN(name)                                                            \
  WRITE_FAULTS_PLAIN int name(const char* path, int flags, ...) {                                             \
    mode_t mode = 0;                                                                       \
    if ((flags & O_CREAT) || (flags & __O_TMPFILE) == __O_TMPFILE) {                                                 \
      va_list ap;                                                                          \
      va_start(ap, flags);                                                                 \
      mode = va_arg(ap, mode_t);                                                           \
      va_end(ap);                                                                          \
    }                                                                                      \
    if (write_faults::Writes(flags) &&                                                     \
        write_faults::Refused(write_faults::TFault::ReadOnlyFolder, path)) {               \
      errno = EROFS;                                                                       \
      return -1;                                                                           \
    }                                                                                      \
    static auto next = write_faults::Next<int (*)(const char*, int, ...)>(#name);          \
    return next(path, flags, mode);                                                        \
  }
WRITE_FAULTS_OPEN(open)
WRITE_FAULTS_OPEN(open64)
#undef WRITE_FAULTS_OPEN

#define WRITE_FAULTS_OPENAT(name)                                                          \
  WRITE_FAULTS_PLAIN int name(int dirfd, const char* path, int flags, ...) {                                  \
    mode_t mode = 0;                                                                       \
    if ((flags & O_CREAT) || (flags & __O_TMPFILE) == __O_TMPFILE) {                                                 \
      va_list ap;                                                                          \
      va_start(ap, flags);                                                                 \
      mode = va_arg(ap, mode_t);                                                           \
      va_end(ap);                                                                          \
    }                                                                                      \
    if (write_faults::Writes(flags) &&                                                     \
        write_faults::Refused(write_faults::TFault::ReadOnlyFolder, path)) {               \
      errno = EROFS;                                                                       \
      return -1;                                                                           \
    }                                                                                      \
    static auto next = write_faults::Next<int (*)(int, const char*, int, ...)>(#name);     \
    return next(dirfd, path, flags, mode);                                                 \
  }
WRITE_FAULTS_OPENAT(openat)
WRITE_FAULTS_OPENAT(openat64)
#undef WRITE_FAULTS_OPENAT

#define WRITE_FAULTS_OPEN2(name)                                                           \
  WRITE_FAULTS_PLAIN int name(const char* path, int flags) {                                                  \
    if (write_faults::Writes(flags) &&                                                     \
        write_faults::Refused(write_faults::TFault::ReadOnlyFolder, path)) {               \
      errno = EROFS;                                                                       \
      return -1;                                                                           \
    }                                                                                      \
    static auto next = write_faults::Next<int (*)(const char*, int)>(#name);               \
    return next(path, flags);                                                              \
  }
WRITE_FAULTS_OPEN2(__open_2)
WRITE_FAULTS_OPEN2(__open64_2)
#undef WRITE_FAULTS_OPEN2

#define WRITE_FAULTS_MKSTEMP(name)                                                         \
  int name(char* templ) {                                                                  \
    if (write_faults::Refused(write_faults::TFault::ReadOnlyFolder, templ)) {              \
      errno = EROFS;                                                                       \
      return -1;                                                                           \
    }                                                                                      \
    static auto next = write_faults::Next<int (*)(char*)>(#name);                          \
    return next(templ);                                                                    \
  }
WRITE_FAULTS_MKSTEMP(mkstemp)
WRITE_FAULTS_MKSTEMP(mkstemp64)
#undef WRITE_FAULTS_MKSTEMP

// A rename or link into the folder: refused there, or the source has vanished.
static int WriteFaultsRefuseInto(const char* target) {
  if (write_faults::Refused(write_faults::TFault::ReadOnlyFolder, target)) return EROFS;
  if (write_faults::Refused(write_faults::TFault::VanishBeforeRename, target)) return ENOENT;
  return 0;
}

int rename(const char* from, const char* to) noexcept {
  if (const int e = WriteFaultsRefuseInto(to)) {
    errno = e;
    return -1;
  }
  static auto next = write_faults::Next<int (*)(const char*, const char*)>("rename");
  return next(from, to);
}

int renameat(int fromDir, const char* from, int toDir, const char* to) noexcept {
  if (const int e = WriteFaultsRefuseInto(to)) {
    errno = e;
    return -1;
  }
  static auto next = write_faults::Next<int (*)(int, const char*, int, const char*)>("renameat");
  return next(fromDir, from, toDir, to);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) noexcept {
  if (const int e = WriteFaultsRefuseInto(to)) {
    errno = e;
    return -1;
  }
  static auto next = write_faults::Next<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
  return next(fromDir, from, toDir, to, flags);
}

int link(const char* from, const char* to) noexcept {
  if (const int e = WriteFaultsRefuseInto(to)) {
    errno = e;
    return -1;
  }
  static auto next = write_faults::Next<int (*)(const char*, const char*)>("link");
  return next(from, to);
}

int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) noexcept {
  if (const int e = WriteFaultsRefuseInto(to)) {
    errno = e;
    return -1;
  }
  static auto next = write_faults::Next<int (*)(int, const char*, int, const char*, int)>("linkat");
  return next(fromDir, from, toDir, to, flags);
}

}  // extern "C"

#endif  // WRITE_FAULTS_SCOPE_ONLY
