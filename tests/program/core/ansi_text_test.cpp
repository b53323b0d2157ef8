#include "core/ansi_text.h"

#include <gtest/gtest.h>

namespace {

// The 32 codes 0x80-0x9F: the code page's characters, and for the five
// codes it leaves unassigned the control character of the same value.
constexpr char16_t High[32] = {
    u'\u20AC', 0x0081,    u'\u201A', u'\u0192', u'\u201E', u'\u2026', u'\u2020', u'\u2021',
    u'\u02C6', u'\u2030', u'\u0160', u'\u2039', u'\u0152', 0x008D,    u'\u017D', 0x008F,
    0x0090,    u'\u2018', u'\u2019', u'\u201C', u'\u201D', u'\u2022', u'\u2013', u'\u2014',
    u'\u02DC', u'\u2122', u'\u0161', u'\u203A', u'\u0153', 0x009D,    u'\u017E', u'\u0178',
};

TEST(Windows1252, EveryHighCodeReadsAndWritesAsTheTableSays) {
  for (int i = 0; i < 32; ++i) {
    const QByteArray byte(1, static_cast<char>(0x80 + i));
    const QString text = DecodeWindows1252(byte);
    ASSERT_EQ(text.size(), 1);
    EXPECT_EQ(text[0].unicode(), High[i]) << std::hex << 0x80 + i;
    EXPECT_EQ(EncodeWindows1252(text), byte) << std::hex << 0x80 + i;
  }
}

TEST(Windows1252, AllBytesRoundTripAndForeignCharactersBecomeQuestionMarks) {
  QByteArray all;
  for (int b = 0; b < 256; ++b) all.append(static_cast<char>(b));
  const QString text = DecodeWindows1252(all);
  EXPECT_EQ(text.mid(0xA0), QString::fromLatin1(all.mid(0xA0)));  // the rest is Latin-1
  EXPECT_EQ(EncodeWindows1252(text), all);
  // C1 controls without a code of their own, and characters outside the page.
  EXPECT_EQ(EncodeWindows1252(u"\u0080\u0085\u009F\u0100\u4E2D\U0001F600"), QByteArray(7, '?'));
}

TEST(TextSplitting, LinesAndItems) {
  EXPECT_EQ(SplitTextLines("a\r\nb\rc\n\nd"), (QStringList{"a", "b", "c", "", "d"}));
  EXPECT_EQ(SplitDelimited(R"( a ,"b,""c""" x,,)", u',', true), (QStringList{"a", R"(b,"c")", "", ""}));
  EXPECT_EQ(SplitDelimited(R"( a ,"b,""c""" x,,)", u',', false), (QStringList{"a", R"(b,"c")"}));
}

// Comma texts split at commas and, outside quotes, at blanks too.
TEST(TextSplitting, CommaText) {
  const struct {
    const char* text;
    QStringList items;
  } cases[] = {
      {"", {}},
      {"a,b", {"a", "b"}},
      {"a,,b,", {"a", "", "b", ""}},
      {"  Ann Marie , x", {"Ann", "Marie", "x"}},
      {R"("Ann Marie","Flug""gruppe")", {"Ann Marie", R"(Flug"gruppe)"}},
      {R"("ab"cd,e)", {"ab", "cd", "e"}},
      {R"("open)", {"open"}},
      {"a\tb,c", {"a", "b", "c"}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitCommaText(QString::fromUtf8(c.text)), c.items) << c.text;
}

// Folders with blanks, commas and quotes come back whole: written by
// JoinCommaText, read by SplitCommaText.
TEST(TextSplitting, CommaTextRoundTrip) {
  const QStringList items{"/home/ann/my flights", "C:\\Flüge, alt", R"(say "hi")", "", "plain", "tab\there"};
  EXPECT_EQ(JoinCommaText({"a", "b c"}), R"(a,"b c")");
  EXPECT_EQ(SplitCommaText(JoinCommaText(items)), items);
  EXPECT_EQ(SplitCommaText(JoinCommaText({})), QStringList());
}

}  // namespace
