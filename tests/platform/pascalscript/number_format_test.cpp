// Number formatting and parsing of the script library.
#include <gtest/gtest.h>

#include "pascalscript/number_format.h"

namespace pascalscript {
namespace {

// Each row holds a pattern, a value and the expected text. With 0.00, 9.995 rounds to 10.00, so
// the carry adds an integer digit. In 0.0;;"nil" the third section serves zero. An empty second
// section leaves negatives to the first section, which then prints the sign itself.
TEST(NumberFormat, FormatFloatPatterns) {
  struct Case {
    const char* fmt;
    double v;
    const char* expected;
  } cases[] = {
      {"0.00", 9.995, "10.00"},         // rounding carries into a new digit
      {"0.00", -0.004, "0.00"},         // no "-" on a value that rounds to zero
      {"#", 0, ""},
      {"#.##", 0.5, ".5"},
      {"0.###", 1.23456, "1.235"},
      {"0.0##", 2, "2.0"},
      {"#,##0.00", 1234567.891, "1,234,567.89"},
      {"#,##0", 999.5, "1,000"},
      {"0000", -42, "-0042"},
      {"\"EUR \"0.00", 3.5, "EUR 3.50"},
      {"0.0 'km'", 12.34, "12.3 km"},
      {"0.0;-0.0", -2.25, "-2.3"},
      {"0.0;;\"nil\"", 0, "nil"},
      {"0.0;;", -1.5, "-1.5"},           // empty negative section: the first one with a sign
      {"0.00E+00", 0.000123, "1.23E-04"},
      {"0.0E-0", 12345, "1.2E4"},
      {"00.0E+00", 12345, "12.3E+03"},
      {"0", 1e20, "100000000000000000000"},
      {"0.0", 1.0 / 0.0, "INF"},
  };
  for (const Case& c : cases) EXPECT_EQ(formatFloat(c.fmt, c.v), c.expected) << c.fmt << " " << c.v;
}

// parseInt64 accepts a sign before the $ hex prefix. It takes INT64_MIN but rejects the value one
// past INT64_MAX, so the negative range is one wider than the positive range.
TEST(NumberFormat, ParseNumbers) {
  double d = 0;
  EXPECT_TRUE(parseFloat(" -1.5e3 ", d));
  EXPECT_EQ(d, -1500);
  EXPECT_TRUE(parseFloat(".25", d));
  EXPECT_EQ(d, 0.25);
  for (const char* bad : {"", "1,5", "1.5x", "--1", "0x10"}) EXPECT_FALSE(parseFloat(bad, d)) << bad;
  int64_t i = 0;
  EXPECT_TRUE(parseInt64("-$FF", i));
  EXPECT_EQ(i, -255);
  EXPECT_TRUE(parseInt64("-9223372036854775808", i));
  EXPECT_EQ(i, INT64_MIN);
  for (const char* bad : {"9223372036854775808", "1.0", "", "$", "12a"}) EXPECT_FALSE(parseInt64(bad, i)) << bad;
}

TEST(NumberFormat, FormatDirectives) {
  std::string out, err;
  std::vector<FormatArg> args(2);
  args[0].kind = FormatArg::Float;
  args[0].f = -1234.5;
  args[1].kind = FormatArg::Int;
  args[1].i = 3;
  // Indexes move the argument pointer: %.2e takes arg 0, %1:d takes arg 1, and %0:g and %0:8.1f
  // take arg 0 again. The unindexed %-3d then takes arg 1 and left-aligns 3 in a width of 3.
  EXPECT_TRUE(formatString("%.2e|%1:d|%0:g|%0:8.1f|%-3d|", args, out, err));
  EXPECT_EQ(out, "-1.2E+003|3|-1234.5| -1234.5|3  |");
  out.clear();
  EXPECT_FALSE(formatString("%d", args, out, err));  // a float for %d
  EXPECT_EQ(err, "Format '%d' invalid or incompatible with argument");
  EXPECT_FALSE(formatString("%s %s %s", args, out, err));
}

}  // namespace
}  // namespace pascalscript
