// The clock, sleep and random source of the online-service clients. Every
// client reads time, waits and draws nonces through one of these, so tests
// can run a 30-second wait in microseconds and sign with known bytes.
#pragma once

#include <cstdint>

namespace cloud {

class CServiceEnv {
 public:
  virtual ~CServiceEnv() = default;

  // A millisecond tick that wraps at 2^32 (a steady clock, not wall time).
  virtual uint32_t TickMs() noexcept;
  virtual void SleepMs(uint32_t ms) noexcept;
  // The current UTC time as a date serial (days since 1899-12-30).
  virtual double NowUtc() noexcept;
  // The C library's pseudo-random generator (only chooses nonce lengths).
  virtual int32_t RandomInt() noexcept;
  // Cryptographic random bytes; false when the generator fails.
  virtual bool RandomBytes(uint8_t* out, int32_t n) noexcept;

  // The real clock, sleep and generators, shared by every client.
  static CServiceEnv& System() noexcept;
};

}  // namespace cloud
