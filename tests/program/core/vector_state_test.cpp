// The upper halves of the vector registers: the reader sees them in use after
// an AVX instruction wrote them and clean after clearing, and a thread of
// ours starts clean whatever its starter left. Skipped where the processor
// cannot report the state.
#include <gtest/gtest.h>

#include <optional>

#include "core/cthread.h"
#include "core/vector_state.h"
#include "vector_state_thread.h"

namespace {

bool Observable() { return UpperVectorStateInUse().has_value() && __builtin_cpu_supports("avx"); }

// Writes the upper half of a vector register, as Qt's AVX2 drawing does.
void UseUpperHalves() {
#if defined(__x86_64__) || defined(__i386__)
  __asm__ volatile("vpcmpeqd %%xmm0, %%xmm0, %%xmm0\n\tvinsertf128 $1, %%xmm0, %%ymm0, %%ymm0" ::: "xmm0");
#endif
}


}  // namespace

TEST(VectorState, ClearingLeavesTheUpperHalvesUnused) {
  if (!Observable()) GTEST_SKIP() << "the processor does not report the state in use";
  // Read first, assert afterwards: the checks themselves may clear the state.
  UseUpperHalves();
  const std::optional<bool> used = UpperVectorStateInUse();
  ClearUpperVectorState();
  const std::optional<bool> cleared = UpperVectorStateInUse();
  EXPECT_EQ(used, true);
  EXPECT_EQ(cleared, false);
}

TEST(VectorState, AThreadOfOursStartsCleanAfterItsStarterUsedThem) {
  if (!Observable()) GTEST_SKIP() << "the processor does not report the state in use";
  TVectorStateThread probe;
  UseUpperHalves();
  probe.start();
  probe.Join();
  ClearUpperVectorState();
  EXPECT_EQ(probe.Seen, false);
}
