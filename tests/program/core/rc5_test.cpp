/*
 * Checks the block cipher TRC5, built from a 16-byte key and an optional count of mixing steps,
 * against published vectors and against fixed vectors for its default count. It also checks that
 * decryption undoes encryption for generated keys, that the process-wide key and block functions
 * match a TRC5 built from the same key, and that the wizard key can be changed and restored.
 */
#include "core/rc5.h"

#include <gtest/gtest.h>

#include <QByteArray>

namespace {

TRC5Key KeyFromHex(const char* hex) {
  // The key starts zeroed and the decoded bytes fill it from the front.
  TRC5Key k{};
  const QByteArray bytes = QByteArray::fromHex(hex);
  std::copy(bytes.begin(), bytes.end(), k.begin());
  return k;
}

// Bytes of a block as printed in the published vectors, as two little-endian words.
void WordsFromHex(const char* hex, uint32_t& a, uint32_t& b) {
  const QByteArray x = QByteArray::fromHex(hex);
  // Assembles four bytes with the first as lowest: bytes 01 02 03 04 give 0x04030201.
  auto word = [&](int at) {
    return uint32_t(uint8_t(x[at])) | uint32_t(uint8_t(x[at + 1])) << 8 | uint32_t(uint8_t(x[at + 2])) << 16 |
           uint32_t(uint8_t(x[at + 3])) << 24;
  };
  // The first four bytes form a, the next four b.
  a = word(0);
  b = word(4);
}

// With the published schedule (78 mixing steps) the cipher core must give the
// published RC5-32/12/16 vectors.
TEST(RC5, PublishedVectorsWithTheStandardSchedule) {
  const struct {
    const char* key;
    const char* plain;
    const char* cipher;
  } cases[] = {
      {"00000000000000000000000000000000", "0000000000000000", "21a5dbee154b8f6d"},
      {"915f4619be41b2516355a50110a9ce91", "21a5dbee154b8f6d", "f7c013ac5b2b8952"},
      {"783348e75aeb0f2fd7b169bb8dc16787", "f7c013ac5b2b8952", "2f42b3b70369fc92"},
      {"dc49db1375a5584f6485b413b5f12baf", "2f42b3b70369fc92", "65c178b284d197cc"},
      {"5269f149d41ba0152497574d7f153125", "65c178b284d197cc", "eb44e415da319824"},
  };
  // Each row's plain block is the previous row's cipher block, so the rows form a chain.
  for (const auto& c : cases) {
    const TRC5 rc5(KeyFromHex(c.key), 78);
    uint32_t a, b, ea, eb;
    WordsFromHex(c.plain, a, b);
    WordsFromHex(c.cipher, ea, eb);
    rc5.EncryptBlock(a, b);
    EXPECT_EQ(a, ea) << c.key;
    EXPECT_EQ(b, eb) << c.key;
    // Decrypting in place must give back the plain block.
    rc5.DecryptBlock(a, b);
    uint32_t pa, pb;
    WordsFromHex(c.plain, pa, pb);
    EXPECT_EQ(a, pa);
    EXPECT_EQ(b, pb);
  }
}

// The program's schedule mixes 79 times: a different, fixed cipher.
TEST(RC5, ProgramScheduleKnownVectors) {
  const struct {
    const char* key;
    uint32_t a, b, ca, cb;
  } cases[] = {
      {"00000000000000000000000000000000", 0, 0, 0x3D66E044, 0xFB8F4A87},
      {"000102030405060708090a0b0c0d0e0f", 0x03020100, 0x07060504, 0xB95F9647, 0x3F75FC9E},
  };
  for (const auto& c : cases) {
    // Built without a count, so the default schedule is used.
    const TRC5 rc5(KeyFromHex(c.key));
    uint32_t a = c.a, b = c.b;
    rc5.EncryptBlock(a, b);
    EXPECT_EQ(a, c.ca) << std::hex << a;
    EXPECT_EQ(b, c.cb) << std::hex << b;
  }
  uint32_t a = 0, b = 0, sa = 0, sb = 0;
  // The same zero key under the default count and under 78 must give different blocks.
  TRC5(TRC5Key{}).EncryptBlock(a, b);
  TRC5(TRC5Key{}, 78).EncryptBlock(sa, sb);
  EXPECT_FALSE(a == sa && b == sb);
}

TEST(RC5, DecryptUndoesEncryptForAnyKey) {
  uint32_t seed = 12345;
  // A linear congruential generator; uint32_t arithmetic wraps modulo 2^32, so runs repeat
  // exactly.
  auto next = [&] { return seed = seed * 1103515245u + 12345u; };
  for (int k = 0; k < 20; ++k) {
    TRC5Key key;
    for (auto& byte : key) byte = uint8_t(next() >> 24);
    const TRC5 rc5(key);
    for (int i = 0; i < 20; ++i) {
      const uint32_t pa = next(), pb = next();
      uint32_t a = pa, b = pb;
      rc5.EncryptBlock(a, b);
      // Each sampled block must change when encrypted.
      EXPECT_FALSE(a == pa && b == pb);
      rc5.DecryptBlock(a, b);
      EXPECT_EQ(a, pa);
      EXPECT_EQ(b, pb);
    }
  }
}

TEST(RC5, ProcessWideScheduleMatchesOwnSchedule) {
  const TRC5Key key = RC5WizardKey();
  // Installs the schedule that RC5EncryptBlock and RC5DecryptBlock use, so it must come before
  // them.
  RC5SetKey(key);
  uint32_t a = 0x11223344, b = 0x55667788, ea = a, eb = b;
  RC5EncryptBlock(a, b);
  TRC5(key).EncryptBlock(ea, eb);
  EXPECT_EQ(a, ea);
  EXPECT_EQ(b, eb);
  RC5DecryptBlock(a, b);
  EXPECT_EQ(a, 0x11223344u);
  EXPECT_EQ(b, 0x55667788u);
}

TEST(RC5, WizardKeyIsASettingWithBuiltInDefault) {
  const TRC5Key builtIn = RC5WizardKey();
  TRC5Key other{};
  other[0] = 1;
  SetRC5WizardKey(other);
  EXPECT_EQ(RC5WizardKey(), other);
  // Restores the built-in key so other tests that read it are unaffected.
  SetRC5WizardKey(builtIn);
  EXPECT_EQ(RC5WizardKey(), builtIn);
}

}  // namespace
