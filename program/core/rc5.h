// RC5-32/12 with a 16-byte key, as used for the security record of IGC files
// written by the recorder wizard. The key schedule mixes 79 times instead of
// the published 78: blocks written with it must be read with it.
#pragma once

#include <array>
#include <cstdint>

using TRC5Key = std::array<uint8_t, 16>;

// The built-in key of the recorder wizard and the byte offsets of its
// signature: the defaults of the settings that may replace them.
inline constexpr TRC5Key kBuiltInWizardKey = {0x3A, 0x91, 0x5C, 0x07, 0xE4, 0x22, 0x8B, 0x6F,
                                              0xD0, 0x13, 0x7E, 0xA5, 0x48, 0xC9, 0x36, 0xF2};
inline constexpr std::array<uint8_t, 3> kBuiltInSignOffsets = {0x5B, 0xA7, 0x3D};

// The key in use (the built-in one unless a setting replaced it through
// SetRC5WizardKey); never log it.
TRC5Key RC5WizardKey();
void SetRC5WizardKey(const TRC5Key& key);

// One key schedule; a value type, so each user can keep its own.
class TRC5 {
 public:
  static constexpr int Rounds = 12;
  static constexpr int ScheduleWords = 2 * Rounds + 2;  // 26
  static constexpr int MixSteps = 79;

  TRC5() noexcept;  // schedule of an all-zero key
  // mixSteps other than 79 only to check against published vectors.
  explicit TRC5(const TRC5Key& key, int mixSteps = MixSteps) noexcept;

  void SetKey(const TRC5Key& key, int mixSteps = MixSteps) noexcept;
  // One 64-bit block as two little-endian 32-bit words, changed in place.
  void EncryptBlock(uint32_t& a, uint32_t& b) const noexcept;
  void DecryptBlock(uint32_t& a, uint32_t& b) const noexcept;

 private:
  std::array<uint32_t, ScheduleWords> S{};
};

// The process-wide schedule. Each call is atomic; a caller that sets a key
// and then uses it while other threads may set theirs should keep a TRC5.
void RC5SetKey(const TRC5Key& key);
void RC5EncryptBlock(uint32_t& a, uint32_t& b);
void RC5DecryptBlock(uint32_t& a, uint32_t& b);
