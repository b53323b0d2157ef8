// The standard date and time routines: encoding and decoding day serials,
// weekdays, the fixed English formats, and Now/Date/Time from the run's clock.
#include <gtest/gtest.h>

#include "pascalscript/date_time.h"
#include "script_helpers.h"

namespace pascalscript {
namespace {

using testing::program;
using testing::runForR;

// One table row. The name becomes the gtest name, decls go before the program's begin, and
// expected is compared with the final value of R.
struct Case {
  const char* name;
  const char* decls;
  const char* body;
  const char* expected;
};

const Case kCases[] = {
    {"TimeOfDay", "", "R := FormatDateTime('hh:nn', EncodeTime(10, 5, 0, 0));", "10:05"},
    {"SerialOfADate", "", "R := FloatToStr(EncodeDate(2021, 7, 24));", "44401"},
    {"FirstDay", "", "R := FloatToStr(EncodeDate(1899, 12, 30) + EncodeDate(1, 1, 1));", "-693593"},
    {"LeapDay", "", "R := DateToStr(EncodeDate(2024, 2, 29));", "2024-02-29"},
    {"NoLeapDay", "", "try R := DateToStr(EncodeDate(2023, 2, 29)); except R := ExceptionParam; end;",
     "Invalid argument to date encode"},
    {"BadTime", "", "try R := TimeToStr(EncodeTime(24, 0, 0, 0)); except R := ExceptionParam; end;",
     "Invalid argument to time encode"},
    {"DecodeDate", "var y, m, d: Word;",
     "DecodeDate(EncodeDate(2018, 5, 30) + 0.75, y, m, d); R := IntToStr(y) + ' ' + IntToStr(m) + ' ' + IntToStr(d);",
     "2018 5 30"},
    {"DecodeTimeRoundsToMilliseconds", "var h, n, s, z: Integer;",
     "DecodeTime(EncodeTime(23, 59, 59, 999) + 0.0000000001, h, n, s, z);"
     "R := IntToStr(h) + ':' + IntToStr(n) + ':' + IntToStr(s) + '.' + IntToStr(z);",
     "23:59:59.999"},
    {"BeforeTheEpochTheFractionStillAddsTime", "", "R := FormatDateTime('yyyy-mm-dd hh:nn', -1.25);",
     "1899-12-29 06:00"},
    {"DayOfWeek", "",
     "R := IntToStr(DayOfWeek(EncodeDate(2021, 7, 24))) + IntToStr(DayOfWeek(EncodeDate(2021, 7, 25))) + "
     "IntToStr(DayOfWeek(0));",
     "717"},
    {"Names", "", "R := FormatDateTime('ddd dddd mmm mmmm d/m/yy', EncodeDate(2021, 7, 4));",
     "Sun Sunday Jul July 4-7-21"},
    {"MinutesAfterHours", "", "R := FormatDateTime('h:m d/mm', EncodeDate(2021, 3, 1) + EncodeTime(7, 9, 0, 0));",
     "7:9 1-03"},
    {"TwelveHourClock", "",
     "R := FormatDateTime('h:nn am/pm', EncodeTime(0, 30, 0, 0)) + ' ' + FormatDateTime('hh:nn AMPM', "
     "EncodeTime(13, 5, 0, 0)) + ' ' + FormatDateTime('h a/p', EncodeTime(12, 0, 0, 0));",
     "12:30 am 01:05 PM 12 p"},
    {"QuotedTextAndMilliseconds", "", "R := FormatDateTime('\"at\" hh:nn:ss.zzz ''h''', EncodeTime(8, 0, 1, 20));",
     "at 08:00:01.020 h"},
    {"NamedFormats", "",
     "R := FormatDateTime('c', EncodeDate(2020, 1, 2)) + '|' + FormatDateTime('c', EncodeDate(2020, 1, 2) + 0.5) + "
     "'|' + FormatDateTime('dddddd', EncodeDate(2020, 1, 2)) + '|' + FormatDateTime('t', 0.5) + '|' + TimeToStr(0.5);",
     "2020-01-02|2020-01-02 12:00:00|Thursday, January 2, 2020|12:00|12:00:00"},
    {"ByteIsTooSmallForAYear", "var y, m, d: Byte;", "DecodeDate(0, y, m, d);", "ERROR: Word variable expected"},
};

// Parameterised over kCases; each row becomes its own test.
class DateTimeTest : public ::testing::TestWithParam<Case> {};

TEST_P(DateTimeTest, GivesExpectedResult) {
  const Case& c = GetParam();
  // runForR compiles and runs the program built from the row and returns R as text, or an "ERROR:
  // ..." string, as in ByteIsTooSmallForAYear.
  EXPECT_EQ(runForR(program(c.decls, c.body)), c.expected);
}

// The name generator uses each row's name, so the names in kCases must be unique and valid gtest
// identifiers.
INSTANTIATE_TEST_SUITE_P(Table, DateTimeTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DateTime, NowDateAndTimeComeFromTheRunsClock) {
  Interpreter ip;
  ASSERT_TRUE(ip.compile("var a, b, c: Double; s: string; begin a := Now; b := Date; c := Time(); s := DateToStr(Now); end."));
  RunOptions opt;
  // With the clock fixed at 44401.75 (2021-07-24 18:00), Now returns it unchanged, Date drops the
  // fraction to 44401 and Time keeps only 0.75.
  opt.clock = [] { return 44401.75; };
  ASSERT_TRUE(ip.run(opt)) << ip.error().dialogText();
  EXPECT_DOUBLE_EQ(ip.variable("a").asDouble(), 44401.75);
  EXPECT_DOUBLE_EQ(ip.variable("b").asDouble(), 44401.0);
  EXPECT_DOUBLE_EQ(ip.variable("c").asDouble(), 0.75);
  EXPECT_EQ(ip.variable("s").asString(), "2021-07-24");
  // Without a clock of the run: the computer's, in the years we live in.
  ASSERT_TRUE(ip.run()) << ip.error().dialogText();
  // 44000 is a serial in 2020, so any current clock exceeds it. This shows the run fell back to
  // the system clock instead of reusing the previous run's clock.
  EXPECT_GT(ip.variable("a").asDouble(), 44000.0);
}

TEST(DateTime, SerialsRoundTripOverTheWholeRange) {
  // The years include both ends of the range, 1 and 9999. Day 28 exists in every month, so each
  // encode must succeed before the round trip is checked.
  for (int year : {1, 1600, 1899, 1900, 2000, 2100, 9999})
    for (int month : {1, 2, 12}) {
      double serial = 0;
      ASSERT_TRUE(encodeDate(year, month, 28, serial));
      const DateParts back = decodeDate(serial);
      EXPECT_EQ(back.year, year);
      EXPECT_EQ(back.month, month);
      EXPECT_EQ(back.day, 28);
    }
  double serial = 0;
  // Year 10000 is past the range and April has 30 days, so both encodes return false.
  EXPECT_FALSE(encodeDate(10000, 1, 1, serial));
  EXPECT_FALSE(encodeDate(2021, 4, 31, serial));
  EXPECT_EQ(decodeDate(1e300).year, 1899);  // far outside the range: day 0, no overflow
}

}  // namespace
}  // namespace pascalscript
