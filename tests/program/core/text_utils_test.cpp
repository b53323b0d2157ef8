/*
 * Checks the free-text helpers: folding names to plain ASCII, abbreviating, splitting and joining,
 * e-mail checks, NMEA checksums, dotted bytes, base-36 codes, IGC log completeness, similarity
 * scores, phonetic codes, and fixed names for result codes, airspace and glider classes. Most
 * tests are tables that print the input when a check fails.
 */
#include "core/text_utils.h"

#include <gtest/gtest.h>

namespace {

TEST(TextUtils, PlainAsciiName) {
  const struct {
    const char16_t* in;
    const char* out;
  } cases[] = {
      {u"Müller-Lüdenscheidt", "MullerLudenscheidt"},
      {u"Ça va, garçon?", "Ca va garcon"},
      {u"Øresund", "_resund"},           // no counterpart in code page 437
      {u"ß µ Σ", "s m S"},               // Greek row of code page 437
      {u"£5 ½", "5 "},                   // in code page 437, but not a letter: dropped
      {u"AÄÅÉÑÖÜ_09", "AAAENOU_09"},
      {u"tab\there", "tabhere"},
      {u"", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ToPlainAsciiName(QString::fromUtf16(c.in)), QByteArray(c.out)) << QString::fromUtf16(c.in).toStdString();
}

TEST(TextUtils, AbbreviateText) {
  const struct {
    const char* in;
    int limit;
    const char* out;
  } cases[] = {
      {"A  B  C", 4, "ABBC"},  // blank-free text is cut even though it would fit
      {"ABC", 3, "ABC"},
      {"Hello World", 20, "Hello World"},
      {"Hello World", 6, "Hellld"},
      {"Hello World", 7, "Hellrld"},
  };
  // At limit 6 the result is "Hell" plus "ld", and at limit 7 it is "Hell" plus "rld". In these
  // cases the extra room goes to the tail.
  for (const auto& c : cases) EXPECT_EQ(AbbreviateText(c.in, c.limit), QString(c.out)) << c.in;
}

TEST(TextUtils, SplitAndJoin) {
  // A trailing separator leaves an empty last piece. With no separator the whole text is one
  // piece.
  EXPECT_EQ(SplitByString("a--b--", "--"), (QStringList{"a", "b", ""}));
  EXPECT_EQ(SplitByString("abc", "--"), (QStringList{"abc"}));
  QStringList list{"x"};
  // Given a list, SplitByString appends to what it already holds.
  SplitByString("1;2", ";", &list);
  EXPECT_EQ(list, (QStringList{"x", "1", "2"}));

  EXPECT_EQ(IncludeTrailingSlash("http://h/a"), "http://h/a/");
  EXPECT_EQ(IncludeTrailingSlash("http://h/a/"), "http://h/a/");

  // Commas go between all items but the last two, which take "and". Only the first item is
  // capitalised.
  EXPECT_EQ(JoinListWithAnd({}), "");
  EXPECT_EQ(JoinListWithAnd({"one"}), "One");
  EXPECT_EQ(JoinListWithAnd({"apples", "pears"}), "Apples and pears");
  EXPECT_EQ(JoinListWithAnd({"a", "b", "c"}), "A, b and c");
  EXPECT_EQ(JoinListWithAnd({"élan", "b"}), "élan and b");  // only ASCII is capitalised

  // Every character of the first text must occur in the second, so an empty first text is always
  // contained.
  EXPECT_TRUE(ContainsAllChars("", "abc"));
  EXPECT_TRUE(ContainsAllChars("ca", "abc"));
  EXPECT_FALSE(ContainsAllChars("cd", "abc"));
}

TEST(TextUtils, EmailAddresses) {
  const struct {
    const char* text;
    bool valid;
  } cases[] = {
      {"pilot@example.org", true},
      {"first.last+tag@mail.example.co", true},
      {"\"odd name\"@example.org", true},   // quoted local part
      {"\"a\\\"b\"@example.org", true},     // escaped quote inside
      {"x@my-club.example.org", true},
      {"pilot@localhost", false},           // domain without a dot
      {"pilot@9club.org", false},           // label starting with a digit
      {"pilot@example.org.", false},
      {"pilot@example..org", false},
      {".pilot@example.org", false},
      {"pilot.@example.org", false},
      {"pilot@@example.org", false},
      {"pi lot@example.org", false},
      {"", false},
      {"pilot@exa_mple.org", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsValidEmailAddress(QString::fromUtf8(c.text)), c.valid) << c.text;
}

TEST(TextUtils, NmeaChecksumAndDottedBytes) {
  // 'a' ^ 'k' = 0x0a
  EXPECT_EQ(NmeaChecksumSuffix("ak"), "*0a\r\n");
  EXPECT_EQ(NmeaChecksumSuffix("GPRMC,1"), QString("*%1\r\n").arg(int('G' ^ 'P' ^ 'R' ^ 'M' ^ 'C' ^ ',' ^ '1'), 2, 16, QChar('0')));
  // The XOR starts at zero, so an empty sentence gives "00". Digits are two-place lower-case hex.
  EXPECT_EQ(NmeaChecksumSuffix(""), "*00\r\n");
  // Each byte is read as unsigned, so 0xFF gives 255 rather than -1.
  EXPECT_EQ(ByteArrayToDotted(QByteArray("\x01\x02\xFF", 3)), "1.2.255");
  EXPECT_EQ(ByteArrayToDotted({}), "");
}

TEST(TextUtils, Base36) {
  const struct {
    int64_t value;
    const char* text;
  } cases[] = {{0, "000"}, {-5, "000"}, {1, "001"}, {35, "00Z"}, {36, "010"}, {1295, "0ZZ"}, {46655, "ZZZ"}, {46656, "1000"}};
  for (const auto& c : cases) EXPECT_EQ(IntToBase36(c.value), c.text) << c.value;

  EXPECT_EQ(Base36ToInt("10"), 36);
  EXPECT_EQ(Base36ToInt("zz"), 1295);  // lower case counts as upper case
  // Worked example: the places count 1 * 36 + (-1) = 35.
  EXPECT_EQ(Base36ToInt("1-"), 35);    // a non-digit counts -1 at its place
  EXPECT_EQ(Base36DigitValue('Z'), 35);
  // Base36DigitValue accepts upper case only. Base36ToInt upper-cases first, which is why "zz"
  // parses there.
  EXPECT_EQ(Base36DigitValue('z'), -1);
  EXPECT_EQ(Base36DigitValue('#'), -1);
  for (int64_t v : {1, 36, 4711, 99999}) EXPECT_EQ(Base36ToInt(IntToBase36(v)), v);
}

TEST(TextUtils, IgcLogCompleteness) {
  const struct {
    QStringList lines;
    bool complete;
  } cases[] = {
      {{}, false},
      {{"AXXX", "B1234", "G1234", ""}, true},
      {{"AXXX", "B1234", "LXXX", "", ""}, false},  // last non-empty record is a fix
      {{"AXXX", "G123", "B1234"}, false},
      {{"AXXX", "LCMT"}, false},
      {{"ACAMxyz", "B1", "LBIN end"}, true},
      {{"acam", "B1", "LBIN"}, true},
      {{"AXXX", "B1", "LBIN"}, false},
      {{"AXXX", "b1", "g1"}, true},
  };
  for (const auto& c : cases) EXPECT_EQ(IsIgcLogComplete(c.lines), c.complete) << c.lines.join('|').toStdString();
}

TEST(TextUtils, Similarities) {
  // The score is 1 minus the edit distance over the longer length. "ASK21" to "ASK 21" is one
  // insertion over 6. "kitten" to "sitting" is 3 over 7. Two empty texts score 0.
  EXPECT_DOUBLE_EQ(EditDistanceSimilarity("ASK21", "ASK 21"), 1 - 1.0 / 6);
  EXPECT_DOUBLE_EQ(EditDistanceSimilarity("", ""), 0);
  EXPECT_DOUBLE_EQ(EditDistanceSimilarity("LS8", "LS8"), 1);
  EXPECT_DOUBLE_EQ(EditDistanceSimilarity("abc", ""), 0);
  EXPECT_DOUBLE_EQ(EditDistanceSimilarity("kitten", "sitting"), 1 - 3.0 / 7);

  // Each text is padded with two spaces on each side and cut into 3-character windows. The score
  // is twice the shared windows over the total windows.
  EXPECT_DOUBLE_EQ(TrigramSimilarity("a", "a"), 1);
  EXPECT_DOUBLE_EQ(TrigramSimilarity("aaaa", "aaaa"), 1);  // repeated windows never exceed 1
  EXPECT_DOUBLE_EQ(TrigramSimilarity("", "a"), 0);
  EXPECT_DOUBLE_EQ(TrigramSimilarity("ab", "xy"), 0);
  // "  ab  " vs "  ac  ": shared windows "  a" only.
  EXPECT_DOUBLE_EQ(TrigramSimilarity("ab", "ac"), 2.0 * 1 / 8);

  // Both fractions are taken over the longer text's length: 8 for "Discus 2" and 6 for "axbycz".
  EXPECT_DOUBLE_EQ(CommonSubstringSimilarity("Discus", "Discus 2"), 6.0 / 8);
  EXPECT_DOUBLE_EQ(CommonSubstringSimilarity("abc", ""), 0);
  EXPECT_DOUBLE_EQ(CommonSubstringSimilarity(QString(25, 'a'), QString(25, 'a')), 0);  // too long
  EXPECT_DOUBLE_EQ(CommonSubstringSimilarity("axbycz", "abc"), 3.0 / 6);

  const struct {
    const char16_t* in;
    const char* code;
  } codes[] = {{u"ROBERT", "6163"}, {u"RUPERT", "6163"}, {u"", ""}, {u"MÜLLER", "546"},
               {u"AMBER", "0516"},  {u"SCHMIDT", "253"}};
  for (const auto& c : codes) EXPECT_EQ(PhoneticCode(QString::fromUtf16(c.in)), c.code) << QString::fromUtf16(c.in).toStdString();
  EXPECT_DOUBLE_EQ(NormalizedEditSimilarity("ROBERT", "RUPERT"), 1);
}

TEST(TextUtils, Vocabulary) {
  EXPECT_EQ(ValidationResultName(1), "OK");
  EXPECT_EQ(ValidationResultName(2), "FAILED!");
  EXPECT_EQ(ValidationResultName(3), "Not checked.");
  EXPECT_EQ(ValidationResultName(0), "Unknown?");
  // Only the low 7 bits are used, so 0x81 reads as 1.
  EXPECT_EQ(ValidationResultName(0x81), "OK");  // low 7 bits
  EXPECT_EQ(AirspaceClassName(1), "Class A");
  EXPECT_EQ(AirspaceClassName(7), "Class G");
  EXPECT_EQ(AirspaceClassName(8), "Unknown");
  EXPECT_EQ(AirspaceStyleName(0), "Unknown zone");
  EXPECT_EQ(AirspaceStyleName(6), "Class F");
  EXPECT_EQ(AirspaceStyleName(15), "Radio mandatory zone");
  EXPECT_EQ(AirspaceStyleName(16), "Other");
  const struct {
    int code;
    const char* name;
  } types[] = {{0, "Unknown zone"}, {1, "Other"},  {14, "Radio mandatory zone"}, {15, "Other"},
               {16, "NOTAM"},       {25, "Flight information service area"}, {26, "Other"},
               {27, "Aerial sporting and recreational area"}, {42, "VFR sector"}, {43, "Other"}, {127, "Other"}};
  // AirspaceTypeName falls back to "Other" both inside the table (15, 26) and past its end (43,
  // 127).
  for (const auto& t : types) EXPECT_EQ(AirspaceTypeName(uint8_t(t.code)), t.name) << t.code;
  EXPECT_EQ(GliderClassName(3), "15-meter class");
  EXPECT_EQ(GliderClassName(12), "Paraglider Tandem");
  EXPECT_EQ(GliderClassName(13), "Unknown");
  QStringList names{"stale"};
  // The list is replaced rather than appended to, so the stale entry is gone and exactly 13 names
  // remain.
  FillGliderClassNames(names);
  ASSERT_EQ(names.size(), 13);
  EXPECT_EQ(names.first(), "World class");
}

TEST(TextUtils, LanguageNamesUseTheTranslationSeam) {
  // Each language's text goes through the given callback together with a code. Appending the code
  // exposes the codes used: 1 for the first and 20 for the last.
  const QStringList names =
      GetLanguageNames("English", [](int code, const QString& text) -> QString { return text + QString::number(code); });
  ASSERT_EQ(names.size(), UserInterfaceLanguageCount);
  EXPECT_EQ(names.first(), "English1");
  EXPECT_EQ(names.last(), "English20");
}

// "ü" becomes the two UTF-8 bytes C3 BC.
TEST(TextUtils, StrToUtf8) { EXPECT_EQ(StrToUtf8(QString::fromUtf16(u"Zürich")), QByteArray("Z\xC3\xBCrich")); }

}  // namespace
