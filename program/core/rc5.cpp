#include "core/rc5.h"

#include <bit>
#include <mutex>

namespace {

constexpr uint32_t P32 = 0xB7E15163u;
constexpr uint32_t Q32 = 0x9E3779B9u;


std::mutex Mutex;
TRC5Key WizardKey = kBuiltInWizardKey;
TRC5 Global;

}  // namespace

TRC5Key RC5WizardKey() {
  std::lock_guard lock(Mutex);
  return WizardKey;
}

void SetRC5WizardKey(const TRC5Key& key) {
  std::lock_guard lock(Mutex);
  WizardKey = key;
}

TRC5::TRC5() noexcept { SetKey(TRC5Key{}); }

TRC5::TRC5(const TRC5Key& key, int mixSteps) noexcept { SetKey(key, mixSteps); }

void TRC5::SetKey(const TRC5Key& key, int mixSteps) noexcept {
  std::array<uint32_t, 4> L{};
  for (int i = 0; i < 16; ++i) L[i / 4] |= static_cast<uint32_t>(key[i]) << (8 * (i % 4));
  S[0] = P32;
  for (int i = 1; i < ScheduleWords; ++i) S[i] = S[i - 1] + Q32;
  uint32_t A = 0, B = 0;
  int i = 0, j = 0;
  for (int step = 0; step < mixSteps; ++step) {
    A = S[i] = std::rotl(S[i] + A + B, 3);
    B = L[j] = std::rotl(L[j] + A + B, static_cast<int>((A + B) & 31));
    i = (i + 1) % ScheduleWords;
    j = (j + 1) % 4;
  }
}

void TRC5::EncryptBlock(uint32_t& a, uint32_t& b) const noexcept {
  uint32_t A = a + S[0], B = b + S[1];
  for (int r = 1; r <= Rounds; ++r) {
    A = std::rotl(A ^ B, static_cast<int>(B & 31)) + S[2 * r];
    B = std::rotl(B ^ A, static_cast<int>(A & 31)) + S[2 * r + 1];
  }
  a = A;
  b = B;
}

void TRC5::DecryptBlock(uint32_t& a, uint32_t& b) const noexcept {
  uint32_t A = a, B = b;
  for (int r = Rounds; r >= 1; --r) {
    B = std::rotr(B - S[2 * r + 1], static_cast<int>(A & 31)) ^ A;
    A = std::rotr(A - S[2 * r], static_cast<int>(B & 31)) ^ B;
  }
  a = A - S[0];
  b = B - S[1];
}

void RC5SetKey(const TRC5Key& key) {
  std::lock_guard lock(Mutex);
  Global.SetKey(key);
}

void RC5EncryptBlock(uint32_t& a, uint32_t& b) {
  std::lock_guard lock(Mutex);
  Global.EncryptBlock(a, b);
}

void RC5DecryptBlock(uint32_t& a, uint32_t& b) {
  std::lock_guard lock(Mutex);
  Global.DecryptBlock(a, b);
}
