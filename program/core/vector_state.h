// The upper halves of the processor's vector registers. Qt's AVX2 drawing
// (image fills, rectangles, lines, anti-aliased shapes) and the GUI
// application's start-up leave them in use; from then on every SSE-encoded
// instruction on that thread pays for mixing the two encodings, and a thread
// started afterwards inherits the state. The engine's code is SSE-encoded, so
// the state is cleared where it enters ours: after each event the program's
// application object delivers, at the start of each thread of ours, and after
// each picture a worker paints. Header only: the test programs of every
// folder call it too.
#pragma once

#include <optional>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>

namespace vector_state_detail {

inline bool HasAvx() noexcept {
  // True only when the system saves the upper halves too (the compiler's
  // check reads the enabled state components).
  static const bool has = __builtin_cpu_supports("avx");
  return has;
}

__attribute__((target("avx"))) inline void ZeroUpper() noexcept { _mm256_zeroupper(); }

// XGETBV with ECX = 1 reports the components in use: CPUID leaf 0Dh,
// sub-leaf 1, EAX bit 2, on a system that enabled XSAVE.
inline bool HasInUseQuery() noexcept {
  static const bool has = [] {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & bit_OSXSAVE)) return false;
    if (__get_cpuid_max(0, nullptr) < 0xD) return false;
    __cpuid_count(0xD, 1, a, b, c, d);
    return (a & (1u << 2)) != 0;
  }();
  return has;
}

}  // namespace vector_state_detail

// Clears the upper halves (vzeroupper) where the processor has AVX; nothing
// elsewhere. Cheap enough for every event.
inline void ClearUpperVectorState() noexcept {
  if (vector_state_detail::HasAvx()) vector_state_detail::ZeroUpper();
}

// Whether the upper halves of this thread's vector registers are in use
// (XGETBV with ECX = 1, bit 2); no value where the processor cannot tell.
inline std::optional<bool> UpperVectorStateInUse() noexcept {
  if (!vector_state_detail::HasInUseQuery()) return std::nullopt;
  unsigned lo = 0, hi = 0;
  __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(1u));
  (void)hi;
  constexpr unsigned AvxUpperHalves = 1u << 2;
  return (lo & AvxUpperHalves) != 0;
}

#else

inline void ClearUpperVectorState() noexcept {}
inline std::optional<bool> UpperVectorStateInUse() noexcept { return std::nullopt; }

#endif
