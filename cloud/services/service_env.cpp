#include "services/service_env.h"

#include <openssl/rand.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "core/conversions.h"

namespace cloud {

uint32_t CServiceEnv::TickMs() noexcept {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
  return static_cast<uint32_t>(ms.count());
}

void CServiceEnv::SleepMs(uint32_t ms) noexcept { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

double CServiceEnv::NowUtc() noexcept { return cloud::NowUtc(); }

int32_t CServiceEnv::RandomInt() noexcept { return std::rand(); }

bool CServiceEnv::RandomBytes(uint8_t* out, int32_t n) noexcept {
  return n >= 0 && RAND_bytes(out, n) == 1;
}

CServiceEnv& CServiceEnv::System() noexcept {
  static CServiceEnv system;
  return system;
}

}  // namespace cloud
