// Counts malloc calls of the whole process (glibc, no sanitizer), so a
// benchmark can report allocations per operation, and the heap bytes in use
// with their peak, so it can report the memory an operation holds at its
// highest. Include from one file only.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define COUNT_MALLOC 1
#include <malloc.h>

namespace {
std::atomic<int64_t> g_mallocs{0};
std::atomic<int64_t> g_heapLive{0};
std::atomic<int64_t> g_heapPeak{0};

void NoteAllocated(void* p) noexcept {
  if (!p) return;
  const int64_t now = g_heapLive.fetch_add(static_cast<int64_t>(malloc_usable_size(p))) +
                      static_cast<int64_t>(malloc_usable_size(p));
  int64_t peak = g_heapPeak.load(std::memory_order_relaxed);
  while (now > peak && !g_heapPeak.compare_exchange_weak(peak, now)) {
  }
}
void NoteFreed(void* p) noexcept {
  if (p) g_heapLive.fetch_sub(static_cast<int64_t>(malloc_usable_size(p)));
}
}  // namespace

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t n, size_t size);
void* __libc_realloc(void* p, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* p);

void* malloc(size_t size) {
  g_mallocs.fetch_add(1, std::memory_order_relaxed);
  void* p = __libc_malloc(size);
  NoteAllocated(p);
  return p;
}
void* calloc(size_t n, size_t size) {
  void* p = __libc_calloc(n, size);
  NoteAllocated(p);
  return p;
}
void* realloc(void* p, size_t size) {
  const int64_t old = p ? static_cast<int64_t>(malloc_usable_size(p)) : 0;
  void* q = __libc_realloc(p, size);
  if (q || size == 0) g_heapLive.fetch_sub(old);  // moved, grown in place or freed
  NoteAllocated(q);
  return q;
}
void* memalign(size_t alignment, size_t size) {
  void* p = __libc_memalign(alignment, size);
  NoteAllocated(p);
  return p;
}
void* aligned_alloc(size_t alignment, size_t size) { return memalign(alignment, size); }
int posix_memalign(void** out, size_t alignment, size_t size) {
  void* p = __libc_memalign(alignment, size);
  if (!p) return 12;  // ENOMEM
  NoteAllocated(p);
  *out = p;
  return 0;
}
void free(void* p) {
  NoteFreed(p);
  __libc_free(p);
}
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

// Heap bytes in use now (0 where they cannot be counted).
inline int64_t HeapInUse() {
#ifdef COUNT_MALLOC
  return g_heapLive.load();
#else
  return 0;
#endif
}

// Starts a new peak at the bytes in use now; returns them.
inline int64_t ResetHeapPeak() {
#ifdef COUNT_MALLOC
  const int64_t now = g_heapLive.load();
  g_heapPeak.store(now);
  return now;
#else
  return 0;
#endif
}

// The most heap bytes in use since the last ResetHeapPeak.
inline int64_t HeapPeak() {
#ifdef COUNT_MALLOC
  return g_heapPeak.load();
#else
  return 0;
#endif
}

}  // namespace
