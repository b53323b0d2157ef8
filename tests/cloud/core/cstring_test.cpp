#include "core/cstring.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace cloud;

namespace {
// Texts in the tables: "<null>" stands for the null string.
CString S(const char* t) { return std::string(t) == "<null>" ? CString::Null() : CString(t); }
std::string Show(const CString& s) { return s.IsNull() ? "<null>" : std::string(s.view()); }
}  // namespace

TEST(CString, ConcatenationPropagatesNull) {
  struct Case {
    const char* a;
    const char* b;
    const char* expect;
  } cases[] = {
      {"abc", "<null>", "<null>"}, {"<null>", "", "<null>"}, {"", "", ""}, {"ab", "cd", "abcd"},
  };
  for (const auto& c : cases) EXPECT_EQ(Show(S(c.a) + S(c.b)), c.expect) << c.a << "+" << c.b;
  EXPECT_EQ(Show(CString::Null() + "x"), "<null>");
  EXPECT_EQ(Show("x" + CString::Null()), "<null>");
  EXPECT_EQ(Show(CString("x") + static_cast<const char*>(nullptr)), "x");
  // Both empty operands give the one static empty buffer.
  EXPECT_EQ((CString("") + CString("")).RefCount(), -1);
}

TEST(CString, Slices) {
  struct Case {
    const char* what;
    CString got;
    const char* expect;
  } cases[] = {
      {"Mid(-3,2)", CString("hello").Mid(-3, 2), "he"},
      {"Mid(7,2)", CString("hello").Mid(7, 2), ""},
      {"Mid(1,100)", CString("hello").Mid(1, 100), "ello"},
      {"Mid(1,0)", CString("hello").Mid(1, 0), ""},
      {"Mid(2)", CString("hello").Mid(2), "llo"},
      {"Right(0)", CString("abc").Right(0), ""},
      {"Right(2)", CString("abc").Right(2), "bc"},
      {"Left(10)", CString("abc").Left(10), "abc"},
      {"Left(-1)", CString("abc").Left(-1), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Show(c.got), c.expect) << c.what;

  const CString hello("hello");
  EXPECT_TRUE(hello.Mid(0, 5).SharesBufferWith(hello));
  EXPECT_TRUE(hello.Mid(-2, 9).SharesBufferWith(hello));
  EXPECT_TRUE(hello.Left(10).SharesBufferWith(hello));
}

TEST(CString, EditsAndSearches) {
  CString banana("banana");
  EXPECT_EQ(banana.Replace("a", "xy"), 3);
  EXPECT_EQ(Show(banana), "bxynxynxy");
  EXPECT_EQ(banana.Replace("", "q"), 0);
  EXPECT_EQ(banana.Replace("zz", "q"), 0);
  CString shrink("a--b--c");
  EXPECT_EQ(shrink.Replace("--", nullptr), 2);
  EXPECT_EQ(Show(shrink), "abc");

  CString t("  a b \t ");
  t.Trim();
  EXPECT_EQ(Show(t), "a b \t");  // only spaces go, the tab stays

  EXPECT_EQ(CString("").Find('a'), -1);
  EXPECT_EQ(CString::Null().Find('a'), -1);
  EXPECT_EQ(CString("abc").Find(""), 0);
  EXPECT_EQ(CString("abcabc").Find("ca"), 2);
  EXPECT_EQ(CString::Null().Find("a"), -1);

  CString q("a=1");
  EXPECT_EQ(q.Insert(0, '?'), 4);
  EXPECT_EQ(Show(q), "?a=1");

  EXPECT_EQ(CString("b").Compare("a"), 1);
  EXPECT_EQ(CString("a").Compare("\xE9"), -1);  // unsigned bytes
  EXPECT_EQ(CString("a").Compare("a"), 0);
}

TEST(CString, AppendAndCopyOnWrite) {
  CString n = CString::Null();
  n.Append("abc", 3);
  EXPECT_TRUE(n.IsNull());
  n += "x";
  EXPECT_TRUE(n.IsNull());

  CString a("abc");
  CString b = a;
  EXPECT_TRUE(a.SharesBufferWith(b));
  EXPECT_EQ(a.RefCount(), 2);
  b += "d";
  EXPECT_EQ(Show(a), "abc");
  EXPECT_EQ(Show(b), "abcd");
  EXPECT_EQ(b.Capacity(), 4);  // exact size, no reserve
  b.Append("e", -1);
  EXPECT_TRUE(b.IsNull());
  b = "";
  EXPECT_EQ(b.RefCount(), -1);  // the static empty buffer

  CString self("ab");
  self += self;
  EXPECT_EQ(Show(self), "abab");

  CString f;
  f.Format("%s-%04d", "x", 42);
  EXPECT_EQ(Show(f), "x-0042");
  const std::string big(5000, 'z');
  f.Format("%s", big.c_str());
  EXPECT_EQ(f.GetLength(), 5000);
}

TEST(CString, BufferAccess) {
  CString s("abc");
  CString shared = s;
  char* p = s.GetBuffer(10);
  EXPECT_STREQ(p, "abc");
  std::strcpy(p + 3, "defg");
  s.ReleaseBuffer();
  EXPECT_EQ(Show(s), "abcdefg");
  EXPECT_EQ(Show(shared), "abc");
  char* w = s.PrepareWrite(2);
  w[0] = 'x';
  w[1] = 'y';
  EXPECT_EQ(Show(s), "xy");
  s.PrepareWrite(-1);
  EXPECT_TRUE(s.IsNull());
}

TEST(Utf8, Validity) {
  struct Case {
    const char* bytes;
    bool valid;
  } cases[] = {
      {"plain", true},
      {"\xC3\xA9", true},
      {"\xF4\x8F\xBF\xBF", true},          // U+10FFFF
      {"\xF0\x9F\x98\x80", true},          // U+1F600
      {"\xC0\x80", false},                 // overlong
      {"\xE0\x80\x80", false},             // overlong
      {"\xED\xA0\x80", false},             // surrogate
      {"\xEF\xBF\xBF", false},             // U+FFFF
      {"\xEF\xBF\xBE", false},             // U+FFFE
      {"\xF4\x90\x80\x80", false},         // beyond U+10FFFF
      {"\xF0\x8F\xBF\xBF", false},         // overlong
      {"\xC3", false},                     // cut short
      {"\x80", false},                     // lone continuation
      {"\xF5\x80\x80\x80", false},         // no such lead byte
  };
  for (const auto& c : cases) EXPECT_EQ(FindInvalidUtf8(c.bytes) == nullptr, c.valid) << c.bytes;
  const char* bad = "ab\xC0\x80";
  EXPECT_EQ(FindInvalidUtf8(bad), bad + 2);
}

TEST(Utf8, RepairAndDecode) {
  CString latin("\xE9t\xE9");
  latin.RepairUtf8();
  EXPECT_EQ(Show(latin), "\xC3\xA9t\xC3\xA9");
  CString ok("\xC3\xA9");
  CString keep = ok;
  ok.RepairUtf8();
  EXPECT_TRUE(ok.SharesBufferWith(keep));

  const char* euro = "\xE2\x82\xAC";
  EXPECT_EQ(DecodeUtf8Char(euro, euro + 3), 0x20ACu);
  EXPECT_EQ(DecodeUtf8Char(euro, euro + 2), 0u);  // runs past the end
  EXPECT_EQ(DecodeUtf8Char("\x80", nullptr), 0u);
  EXPECT_EQ(DecodeUtf8Char("A", nullptr), 0x41u);
  EXPECT_EQ(DecodeUtf8Char("\xF0\x9F\x98\x80", nullptr), 0x1F600u);
}

TEST(Quoting, ReadQuotedItemAndQuoteString) {
  const char* text = "\"a\"\"b\",x";
  const char* cursor = text;
  EXPECT_EQ(Show(ReadQuotedItem(cursor, '"')), "a\"b");
  EXPECT_EQ(*cursor, ',');
  const char* open = "\"abc";
  cursor = open;
  EXPECT_EQ(Show(ReadQuotedItem(cursor, '"')), "abc");
  EXPECT_EQ(*cursor, '\0');
  const char* plain = "abc";
  cursor = plain;
  EXPECT_EQ(Show(ReadQuotedItem(cursor, '"')), "");
  EXPECT_EQ(cursor, plain);
  EXPECT_EQ(Show(QuoteString(CString("b\"c"), "\"", "\"\"")), "\"b\"\"c\"");
}
