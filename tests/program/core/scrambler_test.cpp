/*
 * Checks byte scrambling under a 16-bit key, where EncryptStr turns bytes into printable
 * characters and DecryptStr reverses it. The key is given either as a number or as a
 * TScramblerKeyUse, which looks up a key that SetScramblerKeys can replace. The cases pin the
 * output length for each input length, round trips over every byte value, fixed stored outputs,
 * and that a wrong key or foreign text yields bytes rather than an error.
 */
#include "core/scrambler.h"

#include <gtest/gtest.h>

namespace {

QByteArray AllBytes() {
  QByteArray b;
  for (int i = 0; i < 256; ++i) b.append(static_cast<char>(i));
  return b;
}

TEST(Scrambler, LengthOfEachGroupSize) {
  const struct {
    int bytes;
    int chars;
  } cases[] = {{0, 0}, {1, 2}, {2, 3}, {3, 4}, {4, 6}, {5, 7}, {6, 8}, {7, 10}};
  for (const auto& c : cases) {
    const QByteArray text(c.bytes, 'x');
    const QByteArray s = EncryptStr(text, 0x1234);
    EXPECT_EQ(s.size(), c.chars) << c.bytes;
    EXPECT_EQ(DecryptStr(s, 0x1234), text) << c.bytes;
  }
}

TEST(Scrambler, RoundTripsEveryByteUnderManyKeys) {
  // The texts cover all 256 byte values, a byte above 127 inside text, a lone zero byte and a long
  // run of 0xFF.
  const QByteArray texts[] = {AllBytes(), QByteArray("p@ssw\xF6rd"), QByteArray(1, '\0'), QByteArray(300, '\xFF')};
  // The keys include zero, all bits set, only the top bit, and only the low byte.
  for (uint16_t key : {0x0000, 0x0001, 0x00FF, 0x8000, 0xFFFF, 0x5A3C})
    for (const QByteArray& t : texts) {
      const QByteArray s = EncryptStr(t, key);
      // Every scrambled character must lie in 33..126, so the output holds no space, control or
      // non-ASCII byte.
      for (char ch : s) EXPECT_TRUE(ch > ' ' && ch < 127) << "not printable: " << int(ch);
      EXPECT_EQ(DecryptStr(s, key), t) << "key " << key;
    }
}

// The stored format: values scrambled by earlier runs must keep reading back.
TEST(Scrambler, KnownVectors) {
  const struct {
    const char* plain;
    uint16_t key;
    const char* scrambled;
  } cases[] = {
      {"", 0x1234, ""},
      {"A", 0x0000, "BB"},
      {"secret", 0x5A3C, "p4HIxTCN"},
      {"Volantis 10.76", 0x2E71, "4B6U3wtXxgBwg7mvMPB"},
  };
  // Both directions are checked, so changing the alphabet or the way the key mixes in fails here
  // even while round trips still pass.
  for (const auto& c : cases) {
    EXPECT_EQ(EncryptStr(c.plain, c.key), QByteArray(c.scrambled)) << c.plain;
    EXPECT_EQ(DecryptStr(c.scrambled, c.key), QByteArray(c.plain)) << c.plain;
  }
}

TEST(Scrambler, WrongKeyGivesOtherBytesOfTheSameLengthWithoutError) {
  const QByteArray plain = "correct horse";
  const QByteArray s = EncryptStr(plain, 100);
  // The key differs by one. The decoded length depends only on the scrambled length, so it matches
  // while the content does not.
  const QByteArray other = DecryptStr(s, 101);
  EXPECT_EQ(other.size(), plain.size());
  EXPECT_NE(other, plain);
}

TEST(Scrambler, ForeignTextNeverFails) {
  // Characters outside the alphabet and a trailing single character.
  const QByteArray weird[] = {"!", "~~~~~", "AB\x01\xFF", "ABCDE"};
  // A single trailing character decodes to nothing, so "ABCDE" gives 3 bytes from its one full
  // group of four.
  EXPECT_EQ(DecryptStr("!", 7).size(), 0);
  EXPECT_EQ(DecryptStr("ABCDE", 7).size(), 3);
  for (const QByteArray& w : weird) (void)DecryptStr(w, 7);
}

TEST(Scrambler, KeysAreSettingsWithBuiltInDefaults) {
  // A default-constructed TScramblerKeys holds the built-in keys, which ScramblerKey returns until
  // they are replaced.
  const TScramblerKeys builtIn;
  EXPECT_EQ(ScramblerKey(TScramblerKeyUse::StoredPassword), builtIn.StoredPassword);
  EXPECT_EQ(ScramblerKey(TScramblerKeyUse::LogValue), builtIn.LogValue);

  TScramblerKeys custom;
  custom.LogValue = 0x0102;
  SetScramblerKeys(custom);
  EXPECT_EQ(ScramblerKey(TScramblerKeyUse::LogValue), 0x0102);
  EXPECT_EQ(EncryptStr("x", TScramblerKeyUse::LogValue), EncryptStr("x", 0x0102));
  EXPECT_EQ(DecryptStr(EncryptStr("abc", TScramblerKeyUse::LogValue), TScramblerKeyUse::LogValue), "abc");
  // The keys are process-wide state, so the built-ins are put back for the tests that follow.
  SetScramblerKeys(builtIn);
  EXPECT_EQ(ScramblerKey(TScramblerKeyUse::LogValue), builtIn.LogValue);
}

}  // namespace
