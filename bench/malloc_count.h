// Counts malloc calls of the whole process (glibc, no sanitizer), so a
// benchmark can report allocations per operation. Include from one file only.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
#define COUNT_MALLOC 1
namespace {
std::atomic<int64_t> g_mallocs{0};
}
extern "C" void* __libc_malloc(size_t size);
extern "C" void* malloc(size_t size) {
  g_mallocs.fetch_add(1, std::memory_order_relaxed);
  return __libc_malloc(size);
}
#endif

namespace {

// Calls to malloc so far (0 where they cannot be counted).
inline int64_t Mallocs() {
#ifdef COUNT_MALLOC
  return g_mallocs.load(std::memory_order_relaxed);
#else
  return 0;
#endif
}

}  // namespace
