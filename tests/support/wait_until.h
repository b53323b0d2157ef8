// Waits for what another thread does: the condition is checked every
// millisecond until it holds. The bound is only reached by a test that hangs;
// a test never asserts how long the wait took.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

inline constexpr int kWaitLimitMs = 120000;

inline bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = kWaitLimitMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return condition();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}
