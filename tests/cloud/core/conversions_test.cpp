#include "core/conversions.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace cloud {
namespace {

constexpr double kDeg = 3.14159265358979323846 / 180.0;

double Serial(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
  double date = 0.0;
  EXPECT_TRUE(EncodeDate(y, mo, d, date)) << y << "-" << mo << "-" << d;
  return date + EncodeTime(h, mi, s, ms);
}

std::u16string Units(const CWString& w) { return std::u16string(w.view()); }
std::string Bytes(const CString& s) { return std::string(s.view()); }

// ---------------- rounding ----------------

TEST(ConversionsRounding, HalfAwayFromZeroAndFloor) {
  const struct {
    double x, expected;
  } cases[] = {
      {2.5, 3.0},   {-2.5, -3.0}, {1.4999, 1.0}, {-1.5001, -2.0}, {0.0, 0.0},
      {0.49999999999999994, 0.0},                           // floor(x + 0.5) would give 1
      {4503599627370497.0, 4503599627370497.0},             // odd integer beyond 2^52
  };
  for (const auto& c : cases) EXPECT_EQ(RoundHalfAway(c.x), c.expected) << c.x;
  EXPECT_EQ(Floor(-0.5), -1.0);
  EXPECT_EQ(Floor(2.999), 2.0);
}

// ---------------- integers and decimals ----------------

TEST(ConversionsNumbers, ParseIntTable) {
  const struct {
    const char* text;
    int32_t start, count, def;
    int32_t expected;
    bool flagged;
  } cases[] = {
      {" -0042 ", 0, -1, 9, -42, false},
      {"12a", 0, -1, 9, 9, true},
      {"---", 0, -1, 9, -16384, false},
      {"-", 0, -1, 9, -16384, false},
      {"+7", 0, -1, 9, 7, false},
      {"- -5", 0, -1, 9, 5, false},  // two signs cancel
      {"0", 0, -1, 9, 0, false},
      {"", 0, -1, 9, 9, false},
      {nullptr, 0, -1, 9, 9, false},
      {"1 2", 0, -1, 9, 9, true},
      {"4605.500S", 0, 2, 9, 46, false},
      {"4605.500S", 2, 2, 9, 5, false},
      {"4605.500S", 5, 3, 9, 500, false},
      {"4605.500S", 5, 100, 9, 9, true},  // "500S"
      {"abc", 3, 2, 9, 9, false},         // start at the end: the default
      {"abc", -1, 2, 9, 9, false},
      // Out of the 32-bit range: junk, never an overflow.
      {"2147483647", 0, -1, 9, 2147483647, false},
      {"-2147483648", 0, -1, 9, std::numeric_limits<int32_t>::min(), false},
      {"2147483648", 0, -1, 9, 9, true},
      {"1234567890123456789012345", 0, -1, 9, 9, true},
      {"-99999999999999999999999999999", 0, -1, 9, 9, true},
  };
  for (const auto& c : cases) {
    int16_t flag = 0;
    EXPECT_EQ(ParseInt(c.text, c.start, c.count, &flag, c.def), c.expected) << (c.text ? c.text : "(null)");
    EXPECT_EQ(flag != 0, c.flagged) << (c.text ? c.text : "(null)");
  }
  EXPECT_EQ(ParseInt("12a", 0, -1, nullptr, 4), 4);  // the flag may be absent
}

TEST(ConversionsNumbers, ParseDoubleTable) {
  const struct {
    const char* text;
    int32_t count;
    double expected;
    bool flagged;
  } cases[] = {
      {"-.5", -1, -0.5, false},
      {"3,5", -1, 7.0, true},
      {" 0.1 ", -1, 0.1, false},
      {"457.2", -1, 457.2, false},
      {"5.", -1, 5.0, false},
      {"---", -1, -16384.0, false},
      {"-16384", -1, -16384.0, false},
      {"1.2.3", -1, 7.0, true},
      {"1e5", -1, 7.0, true},
      {"12.5xyz", 4, 12.5, false},
      {"", -1, 7.0, false},
      // 18 digits are read exactly rounded; more are junk.
      {"123456789012345678", -1, 123456789012345678.0, false},
      {"0.123456789012345678", -1, 0.123456789012345678, false},
      {"1234567890123456789", -1, 7.0, true},
      {"0.1234567890123456789", -1, 7.0, true},
      {"99999999999999999999999999999.5", -1, 7.0, true},
  };
  for (const auto& c : cases) {
    int16_t flag = 0;
    EXPECT_EQ(ParseDouble(c.text, c.count, &flag, 7.0), c.expected) << c.text;
    EXPECT_EQ(flag != 0, c.flagged) << c.text;
  }
  EXPECT_FALSE(std::signbit(ParseDouble("-0.0")));
}

TEST(ConversionsNumbers, BoolAndDash) {
  const struct {
    const char* text;
    bool expected;
  } cases[] = {{"1", true},   {"0", false},  {"2.5", true},   {"0.0", false}, {"TRUE", true}, {"true", true},
               {"yes", false}, {"", false},  {nullptr, false}, {"---", false}};
  for (const auto& c : cases) EXPECT_EQ(ParseBool(c.text), c.expected) << (c.text ? c.text : "(null)");

  EXPECT_EQ(FormatIntOrDash(-16384), "---");
  EXPECT_EQ(FormatIntOrDash(42), "42");
  EXPECT_EQ(FormatIntOrDash(std::numeric_limits<int32_t>::min()), "-2147483648");
}

// ---------------- units ----------------

enum class Family { Length, Speed, Duration, TimeOfDay };

TEST(ConversionsUnits, ScaledParsersTable) {
  const struct {
    Family family;
    const char* text;
    double units;  // per metre or per m/s for a bare number
    double expected;
    bool flagged;
  } cases[] = {
      {Family::Length, "1500FT", 1, 457.2, false},
      {Family::Length, "2 km", 1, 2000, false},
      {Family::Length, "100", 1, 100, false},
      {Family::Length, "100", 3.2808398950131235, 30.48, false},
      {Family::Length, "10 NM", 1, 18531.81, false},
      {Family::Length, "5 MM", 1, 0.005, false},
      {Family::Length, "5 CM", 1, 0.05, false},
      {Family::Length, "12\"", 1, 0.3048, false},
      {Family::Length, "3 mi", 1, 4828.029, false},
      {Family::Length, "-16384", 3.28, -16384, false},
      {Family::Length, "-16384 KM", 1, -16384, false},
      {Family::Length, "---", 1, -16384, false},
      {Family::Length, "abc", 1, -16384, true},
      {Family::Length, "", 1, -16384, true},
      {Family::Length, "KM", 1, -16384, true},
      {Family::Speed, "100 KM/H", 1, 27.77777777, false},
      {Family::Speed, "10 kts", 1, 5.147724242, false},
      {Family::Speed, "200 FPM", 1, 1.01599998, false},
      {Family::Speed, "36", 3.6, 10, false},
      {Family::Speed, "-16384", 3.6, -16384, false},
      {Family::Speed, "fast", 1, -16384, true},
      {Family::Duration, "1:30", 0, 5400, false},  // hours and minutes
      {Family::Duration, "1:02:03", 0, 3723, false},
      {Family::Duration, "90 min", 0, 5400, false},
      {Family::Duration, "2h", 0, 7200, false},
      {Family::Duration, "1.5 H", 0, 5400, false},
      {Family::Duration, "30 sec", 0, 30, false},
      {Family::Duration, "45", 0, 45, false},
      {Family::Duration, "0.5", 0, 1, false},  // rounded half away from zero
      {Family::Duration, "-16384", 0, -16384, false},
      {Family::Duration, "---", 0, -16384, false},
      {Family::Duration, "--:--", 0, -16384, false},
      {Family::Duration, "soon", 0, -16384, true},
      {Family::Duration, "1:2:3:4", 0, 3720, true},
      {Family::Duration, "99999999999", 0, -16384, true},
      {Family::TimeOfDay, "12:30", 0, 12.5 / 24, false},
      {Family::TimeOfDay, " 8h15 ", 0, 8.25 / 24, false},
      {Family::TimeOfDay, "90", 0, 1.5 / 24, false},
      {Family::TimeOfDay, "12:", 0, 0.5, false},
      {Family::TimeOfDay, "---", 0, -16384, false},
      {Family::TimeOfDay, "  ", 0, -16384, false},
      {Family::TimeOfDay, "12:3x", 0, 0.5, true},
  };
  for (const auto& c : cases) {
    int16_t flag = 0;
    double got = 0;
    switch (c.family) {
      case Family::Length: got = ParseLength(c.text, &flag, c.units); break;
      case Family::Speed: got = ParseSpeed(c.text, &flag, c.units); break;
      case Family::Duration: got = ParseDuration(c.text, &flag); break;
      case Family::TimeOfDay: got = ParseTimeOfDay(c.text, &flag); break;
    }
    EXPECT_NEAR(got, c.expected, 1e-9 * std::max(1.0, std::fabs(c.expected))) << c.text;
    EXPECT_EQ(flag != 0, c.flagged) << c.text;
  }
}

TEST(ConversionsUnits, DefaultTwinsTakeTheDefaultOnlyOnJunk) {
  EXPECT_EQ(ParseLengthDef("abc", 500.0, 1.0), 500.0);
  EXPECT_EQ(ParseLengthDef("", 500.0, 1.0), 500.0);
  EXPECT_EQ(ParseLengthDef("1 km", 500.0, 1.0), 1000.0);
  EXPECT_EQ(ParseLengthDef("---", 500.0, 1.0), -16384.0);  // no value is a value
  EXPECT_EQ(ParseLengthDef("5", 500.0, 0.0), 500.0);       // no scale for a bare number
  EXPECT_EQ(ParseSpeedDef("x", -16384.0, 1.0), -16384.0);
  EXPECT_EQ(ParseSpeedDef("2 m/s", -16384.0, 1.0), 2.0);
}

TEST(ConversionsUnits, WaypointCoordinates) {
  const struct {
    bool latitude;
    const char* text;
    double expectedDeg;
    bool flagged;
  } cases[] = {
      {true, "4605.500S", -(46 + 5.5 / 60), false},
      {true, "4605.500N", 46 + 5.5 / 60, false},
      {true, "0000.001N", 0.001 / 60, false},
      {true, "9000.000S", -90, false},
      {true, "9100.000N", 91, true},
      {true, "46", 46, true},  // too short
      {true, "", 0, true},
      {true, "4605x500N", 46 + 5.5 / 60, false},  // the point position is not read
      {true, "4605.5O0N", 46 + 5 / 60.0, true},
      {false, "01234.567W", -(12 + 34.567 / 60), false},
      {false, "18000.000E", 180, false},
      {false, "18000.000W", -180, true},
      {false, "18100.000E", 181, true},
  };
  for (const auto& c : cases) {
    int16_t flag = 0;
    const double rad = c.latitude ? ParseQzpLatitude(c.text, &flag) : ParseQzpLongitude(c.text, &flag);
    EXPECT_NEAR(rad, c.expectedDeg * kDeg, 1e-12) << c.text;
    EXPECT_EQ(flag != 0, c.flagged) << c.text;
  }
  EXPECT_EQ(ParseQzpLatitude("N/A", nullptr), -16384.0);
  EXPECT_EQ(ParseQzpLongitude("n/a   ", nullptr), -16384.0);
}

// ---------------- dates and times ----------------

TEST(ConversionsDates, EncodeDateTable) {
  const struct {
    int y, m, d;
    bool ok;
    double serial;
  } cases[] = {
      {2023, 2, 29, false, 0},     {2000, 2, 29, true, 36585},    {1899, 12, 30, true, 0},
      {1900, 2, 29, false, 0},     {2024, 3, 1, true, 45352},     {2024, 4, 31, false, 0},
      {2024, 13, 1, false, 0},     {2024, 0, 1, false, 0},        {2024, 1, 0, false, 0},
      {0, 12, 31, false, 0},       {10000, 1, 1, false, 0},       {1, 1, 1, true, -693593},
      {9999, 12, 31, true, 2958465}, {1855, 2, 20, true, -16384},
  };
  for (const auto& c : cases) {
    double serial = 123.0;
    EXPECT_EQ(EncodeDate(c.y, c.m, c.d, serial), c.ok) << c.y << "-" << c.m << "-" << c.d;
    EXPECT_EQ(serial, c.ok ? c.serial : 123.0) << c.y << "-" << c.m << "-" << c.d;
  }
}

TEST(ConversionsDates, RoundTripEveryYear) {
  int32_t prevDow = -1;
  double prevDec31 = 0.0;
  for (int y = 1; y <= 9999; ++y) {
    const bool leap = y % 4 == 0 && (y % 100 != 0 || y % 400 == 0);
    const int days[][2] = {{1, 1}, {2, 28}, {2, leap ? 29 : 28}, {3, 1}, {7, 15}, {12, 31}};
    for (const auto& md : days) {
      double serial = 0.0;
      ASSERT_TRUE(EncodeDate(y, md[0], md[1], serial)) << y;
      int32_t yy, mm, dd, dow;
      ASSERT_TRUE(DecodeDateFully(serial + 0.5, yy, mm, dd, dow)) << serial;
      ASSERT_EQ(yy * 10000 + mm * 100 + dd, y * 10000 + md[0] * 100 + md[1]) << serial;
      if (md[0] == 1) {
        if (y > 1) {
          ASSERT_EQ(serial, prevDec31 + 1) << y;
          ASSERT_EQ(dow, (prevDow + 1) % 7) << y;
        } else {
          ASSERT_EQ(dow, 1);  // 0001-01-01 was a Monday
        }
      }
      if (md[0] == 12) {
        prevDec31 = serial;
        prevDow = dow;
      }
    }
    double leapDay = 0.0;
    ASSERT_EQ(EncodeDate(y, 2, 29, leapDay), leap) << y;
  }
}

TEST(ConversionsDates, DecodeEdges) {
  int32_t y, m, d, dow;
  ASSERT_TRUE(DecodeDateFully(45352.75, y, m, d, dow));
  EXPECT_EQ(y * 10000 + m * 100 + d, 20240301);
  EXPECT_EQ(dow, 5);  // Friday
  ASSERT_TRUE(DecodeDateFully(0.0, y, m, d, dow));
  EXPECT_EQ(dow, 6);  // 1899-12-30 was a Saturday

  // Before day 0 the fraction still counts forward: -1.25 is 1899-12-28 18:00.
  ASSERT_TRUE(DecodeDate(-1.25, y, m, d));
  EXPECT_EQ(y * 10000 + m * 100 + d, 18991228);
  int32_t h, mi, s, ms;
  DecodeTime(-1.25, h, mi, s, ms);
  EXPECT_EQ(h, 18);

  // A time that rounds up to midnight moves the date with it.
  const double almost = 45352.0 + 1.0 - 1e-10;
  ASSERT_TRUE(DecodeDate(almost, y, m, d));
  DecodeTime(almost, h, mi, s, ms);
  EXPECT_EQ(y * 10000 + m * 100 + d, 20240302);
  EXPECT_EQ(h * 10000000 + mi * 100000 + s * 1000 + ms, 0);

  for (const double bad : {-693594.0, 2958466.0, std::nan(""), std::numeric_limits<double>::infinity(), 1e300}) {
    EXPECT_FALSE(DecodeDate(bad, y, m, d)) << bad;
    EXPECT_EQ(y + m + d, 0);
  }
}

TEST(ConversionsDates, TimeOfDay) {
  EXPECT_EQ(EncodeTime(18, 0, 0, 0), 0.75);
  int32_t h, mi, s, ms;
  const struct {
    double serial;
    bool toSecond;
    int h, mi, s, ms;
  } cases[] = {
      {45352.75, false, 18, 0, 0, 0},
      {EncodeTime(12, 34, 56, 789), false, 12, 34, 56, 789},
      {45352 + EncodeTime(23, 59, 59, 999), false, 23, 59, 59, 999},
      {-0.25, false, 18, 0, 0, 0},  // negative fractions count from the day before
      {EncodeTime(12, 34, 56, 501), true, 12, 34, 57, 0},
      {EncodeTime(12, 34, 56, 499), true, 12, 34, 56, 0},
      {std::nan(""), false, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    if (c.toSecond) {
      DecodeTimeToSecond(c.serial, h, mi, s, ms);
    } else {
      DecodeTime(c.serial, h, mi, s, ms);
    }
    EXPECT_EQ((std::vector<int>{h, mi, s, ms}), (std::vector<int>{c.h, c.mi, c.s, c.ms})) << c.serial;
  }
}

TEST(ConversionsDates, Clocks) {
  const double utc = NowUtc();
  const double local = NowLocal();
  EXPECT_GT(utc, 45000.0);  // after 2023
  EXPECT_LT(std::fabs(local - utc), 15.0 / 24.0);
  const CString stamp = GetUtcTimestamp();
  ASSERT_EQ(stamp.GetLength(), 20) << stamp.c_str();
  EXPECT_EQ(stamp[19], 'Z');
  EXPECT_NEAR(ParseIsoDateTime(stamp), utc, 10.0 / 86400.0);
}

// ---------------- ISO 8601 ----------------

TEST(ConversionsIso, ParseTable) {
  const struct {
    const char* text;
    bool keepLocal;
    double expected;
  } cases[] = {
      {"2024-03-01T12:00:00+02:00", false, Serial(2024, 3, 1, 10)},
      {"2024-03-01T12:00:00+02:00", true, Serial(2024, 3, 1, 12)},
      {"2024-03-01T12:00:00+0200", false, Serial(2024, 3, 1, 10)},
      {"2024-03-01T12:00:00+02", false, Serial(2024, 3, 1, 10)},
      {"2024-03-01T23:30:00-01:00", false, Serial(2024, 3, 2, 0, 30)},
      {"2024-03-01T12:00:00Z", false, Serial(2024, 3, 1, 12)},
      {"2024-03-01T12:00:00.5Z", false, Serial(2024, 3, 1, 12, 0, 0, 500)},
      {"2024-03-01T12:00+05:30", false, Serial(2024, 3, 1, 6, 30)},  // seconds left out
      {"2024-03-01T24:00:00", false, Serial(2024, 3, 2)},
      {"24-03-01", false, Serial(2024, 3, 1)},
      {"99-12-31", false, Serial(1999, 12, 31)},
      {"71-01-01", false, Serial(2071, 1, 1)},
      {"72-01-01", false, Serial(1972, 1, 1)},
      {"0001-01-01", false, Serial(1, 1, 1)},  // four digits are never widened
      {"T18:00:00", false, 0.75},
      {"2024-02-30T06:00:00", false, 0.25},  // an invalid date contributes 0
      {"20240301", false, 0.0},
      {"", false, 0.0},
      {nullptr, false, 0.0},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(ParseIsoDateTime(c.text, c.keepLocal), c.expected, 1e-9) << (c.text ? c.text : "(null)");
  }
}

TEST(ConversionsIso, FormatTable) {
  const struct {
    double serial;
    const char* expected;
  } cases[] = {
      {0.75, "T18:00:00"},
      {0.0, "T00:00:00"},
      {Serial(2024, 3, 1, 12), "2024-03-01T12:00:00"},
      {Serial(2024, 3, 1, 12, 0, 0, 999), "2024-03-01T12:00:00"},  // milliseconds dropped
      {-16384.0, "1855-02-20T00:00:00"},
      {Serial(1, 1, 1), "0001-01-01T00:00:00"},
      {Serial(9999, 12, 31, 23, 59, 59), "9999-12-31T23:59:59"},
      {1e7, ""},
      {std::nan(""), ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Bytes(FormatIsoDateTime(c.serial)), c.expected) << c.serial;
    if (*c.expected) {
      EXPECT_NEAR(ParseIsoDateTime(c.expected), std::floor(c.serial * 86400 + 1e-6) / 86400, 1e-9);
    }
  }
}

// ---------------- sun ----------------

TEST(ConversionsSun, Sunset) {
  const double midJune = Serial(2024, 6, 15);
  EXPECT_EQ(SunsetUtc(80 * kDeg, 0, midJune), -1);   // midnight sun
  EXPECT_EQ(SunsetUtc(-80 * kDeg, 0, midJune), -1);  // polar night
  EXPECT_EQ(SunsetUtc(90 * kDeg, 0, midJune), -1);
  // Greenwich, 21 June 2024: the almanac gives 20:21 UTC.
  const int32_t greenwich = SunsetUtc(51.4779 * kDeg, 0, Serial(2024, 6, 21, 13));
  EXPECT_NEAR(greenwich, 20 * 3600 + 21 * 60, 180);
  // 15 degrees east sets an hour earlier.
  EXPECT_NEAR(SunsetUtc(51.4779 * kDeg, 15 * kDeg, Serial(2024, 6, 21)), greenwich - 3600, 1);
  EXPECT_EQ(SunsetUtc(0, 0, std::nan("")), -1);
}

// ---------------- text encodings ----------------

TEST(ConversionsText, EncodingTable) {
  EXPECT_EQ(Units(AnsiToWide(CString("\xE9" "a"))), u"\u00E9a");
  EXPECT_EQ(Bytes(WideToAnsi(CWString(u"\u00E9a"))), "\xE9" "a");
  EXPECT_EQ(Bytes(WideToAnsi(CWString(u"a\u20AC"))), "");  // not 8-bit text
  EXPECT_EQ(Bytes(AnsiToUtf8(CString("\xE9"))), "\xC3\xA9");
  EXPECT_EQ(Bytes(Utf8ToAnsi(CString("\xC3\xA9"))), "\xE9");
  EXPECT_EQ(Bytes(Utf8ToAnsi(CString("\xE2\x82\xAC"))), "");
  EXPECT_EQ(Bytes(Utf8ToAnsi(CString("\xE9"))), "");  // malformed is not 8-bit text either
  EXPECT_EQ(Units(Utf8ToWide(CString::Null())), u"");
  EXPECT_EQ(Bytes(WideToUtf8(CWString())), "");
  EXPECT_EQ(Units(Utf8ToWide(CString("a\0b", 3))), std::u16string(u"a\0b", 3));

  const struct {
    const char* utf8;
    std::u16string wide;
  } malformed[] = {
      {"\xE9" "ab", u"\uFFFDab"},  // nothing after the bad byte is swallowed
      {"\xC0\x80", u"\uFFFD\uFFFD"},  // overlong NUL never becomes a NUL unit
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // an encoded surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // beyond U+10FFFF
      {"x\xE2\x82", u"x\uFFFD"},  // cut at the end
      {"\xE2\x82x", u"\uFFFDx"},
      {"\xEF\xBF\xBF", u"\uFFFF"},
  };
  for (const auto& c : malformed) EXPECT_EQ(Units(Utf8ToWide(CString(c.utf8))), c.wide) << c.utf8;

  const struct {
    std::u16string wide;
    const char* utf8;
  } unpaired[] = {
      {u"\xD800" u"a", "\xEF\xBF\xBD" "a"},
      {u"a\xDC00", "a\xEF\xBF\xBD"},
      {u"\xDC00\xD800", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // low before high is no pair
      {u"\xD83D", "\xEF\xBF\xBD"},
  };
  for (const auto& c : unpaired) {
    EXPECT_EQ(Bytes(WideToUtf8(CWString(c.wide.data(), static_cast<int32_t>(c.wide.size())))), c.utf8);
  }
}

TEST(ConversionsText, SurrogatePairsSurviveRoundTrip) {
  const CString emoji("\xF0\x9F\x98\x80");  // U+1F600
  const CWString wide = Utf8ToWide(emoji);
  EXPECT_EQ(Units(wide), u"\U0001F600");
  EXPECT_EQ(Bytes(WideToUtf8(wide)), Bytes(emoji));

  // Every scalar value from U+0001 to U+10FFFF in one text, both ways.
  std::u16string all;
  for (uint32_t cp = 1; cp <= 0x10FFFF; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    if (cp < 0x10000) {
      all += static_cast<char16_t>(cp);
    } else {
      all += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
      all += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    }
  }
  const CWString w(all.data(), static_cast<int32_t>(all.size()));
  const CString utf8 = WideToUtf8(w);
  EXPECT_EQ(utf8.GetLength(), 0x7F * 1 + (0x800 - 0x80) * 2 + (0x10000 - 0x800 - 0x800) * 3 + 0x100000 * 4);
  EXPECT_EQ(Units(Utf8ToWide(utf8)), all);
}

TEST(ConversionsText, AnsiToUtf8MatchesTheWideRoute) {
  std::string every;
  for (int b = 1; b < 256; ++b) every += static_cast<char>(b);
  const CString ansi(every.data(), static_cast<int32_t>(every.size()));
  const CString direct = AnsiToUtf8(ansi);
  EXPECT_EQ(Bytes(direct), Bytes(WideToUtf8(AnsiToWide(ansi))));
  EXPECT_EQ(Bytes(Utf8ToAnsi(direct)), every);
  EXPECT_EQ(Bytes(WideToAnsi(Utf8ToWide(direct))), every);
}

// The Windows-1252 codec of the legacy 8-bit formats: the cases of the
// program's own codec (program/core/ansi_text.h), byte for byte.
TEST(ConversionsText, Windows1252LikeTheProgramsCodec) {
  // 0x80-0x9F: the code page's characters; the five codes it leaves
  // unassigned stand for the control characters of the same value.
  constexpr char16_t kHigh[32] = {
      u'\u20AC', 0x0081,    u'\u201A', u'\u0192', u'\u201E', u'\u2026', u'\u2020', u'\u2021',
      u'\u02C6', u'\u2030', u'\u0160', u'\u2039', u'\u0152', 0x008D,    u'\u017D', 0x008F,
      0x0090,    u'\u2018', u'\u2019', u'\u201C', u'\u201D', u'\u2022', u'\u2013', u'\u2014',
      u'\u02DC', u'\u2122', u'\u0161', u'\u203A', u'\u0153', 0x009D,    u'\u017E', u'\u0178',
  };
  for (int i = 0; i < 32; ++i) {
    const CString byte(std::string(1, static_cast<char>(0x80 + i)));
    const CString utf8 = WideToUtf8(CWString(&kHigh[i], 1));
    EXPECT_EQ(Bytes(Windows1252ToUtf8(byte)), Bytes(utf8)) << std::hex << 0x80 + i;
    EXPECT_EQ(Bytes(Utf8ToWindows1252(utf8)), Bytes(byte)) << std::hex << 0x80 + i;
  }
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  const CString every(all.data(), 256);
  EXPECT_EQ(Bytes(Windows1252ToUtf8(every)).substr(Bytes(Windows1252ToUtf8(every)).size() - 96 * 2),
            Bytes(AnsiToUtf8(CString(all.data() + 0xA0, 96))))
      << "the rest is Latin-1";
  EXPECT_EQ(Bytes(Utf8ToWindows1252(Windows1252ToUtf8(every))), all);
  // C1 controls without a code of their own, and characters outside the page
  // (one "?" per UTF-16 unit, as the program writes them).
  EXPECT_EQ(Bytes(Utf8ToWindows1252(WideToUtf8(CWString(u"\u0080\u0085\u009F\u0100\u4E2D\U0001F600")))),
            std::string(7, '?'));
  // The names of the OpenAir writer.
  EXPECT_EQ(Bytes(Utf8ToWindows1252(CString("Z\xC3\xBCrich"))), "Z\xFCrich");
  EXPECT_EQ(Bytes(Utf8ToWindows1252(CString("\xC5\x81\xC3\xB3" "d\xC5\xBA"))), "?\xF3" "d?");
  EXPECT_EQ(Bytes(Utf8ToWindows1252(CString("\xE2\x82\xAC"))), "\x80");
  EXPECT_EQ(Bytes(Utf8ToWindows1252(CString::Null())), "");
}

// ---------------- Base64 ----------------

TEST(ConversionsBase64, EncodeAndDecodeTable) {
  const struct {
    const char* plain;
    const char* encoded;
  } cases[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
               {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"\xFF\xFE", "//4="}};
  for (const auto& c : cases) {
    CString out("stale");
    const auto n = static_cast<int32_t>(std::strlen(c.plain));
    EXPECT_TRUE(Base64Encode(c.plain, n, out));
    EXPECT_EQ(Bytes(out), c.encoded);
    std::vector<uint8_t> buf(static_cast<size_t>(Base64DecodedMax(out.GetLength())) + 1);
    int32_t len = -1;
    EXPECT_TRUE(Base64Decode(c.encoded, buf.data(), static_cast<int32_t>(buf.size()), &len));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buf.data()), static_cast<size_t>(len)), c.plain);
  }

  const struct {
    const char* text;
    const char* bytes;
  } tolerant[] = {
      {"Zg", "f"},             // padded to four characters
      {"Zm8", "fo"},
      {"Z===", ""},            // "=" in second place yields nothing
      {"Zm9v!mFy", "foo"},     // a foreign character ends its group
      {"Zm!vYmFy", "f" "ba" "r"},
      {"Zg==Zm8=", "ffo"},
  };
  for (const auto& c : tolerant) {
    uint8_t buf[16];
    int32_t len = -1;
    EXPECT_TRUE(Base64Decode(c.text, buf, sizeof buf, &len)) << c.text;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buf), static_cast<size_t>(len)), c.bytes) << c.text;
  }
}

TEST(ConversionsBase64, BoundsAndFailures) {
  uint8_t all[256];
  for (int i = 0; i < 256; ++i) all[i] = static_cast<uint8_t>(i);
  CString text;
  ASSERT_TRUE(Base64Encode(all, 256, text));
  std::vector<uint8_t> back(static_cast<size_t>(Base64DecodedMax(text.GetLength())));
  int32_t len = 0;
  ASSERT_TRUE(Base64Decode(text, back.data(), static_cast<int32_t>(back.size()), &len));
  ASSERT_EQ(len, 256);
  EXPECT_EQ(std::memcmp(back.data(), all, 256), 0);

  // A short buffer is filled, never overrun (ASan guards the heap copy).
  std::vector<uint8_t> small(4);
  EXPECT_FALSE(Base64Decode("Zm9vYmFy", small.data(), 4, &len));
  EXPECT_EQ(len, 4);
  EXPECT_EQ(std::memcmp(small.data(), "foob", 4), 0);

  EXPECT_FALSE(Base64Decode("Zm9v", small.data(), 4, nullptr));
  CString out;
  EXPECT_TRUE(Base64Encode(nullptr, 0, out));
  EXPECT_FALSE(Base64Encode(nullptr, 3, out));
  EXPECT_EQ(Base64DecodedMax(2), 3);
}

// ---------------- locale ----------------

TEST(ConversionsLocale, DecimalCommaLocaleChangesNothing) {
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "de_DE.UTF-8 not installed";
  int16_t flag = 0;
  const double half = ParseDouble("0.5", -1, &flag, 7.0);
  const double comma = ParseDouble("0,5", -1, &flag, 7.0);
  const double length = ParseLength("1500FT", nullptr, 1.0);
  const CString iso = FormatIsoDateTime(Serial(2024, 3, 1, 12, 0, 0, 500));
  const int32_t duration = ParseDuration("1.5h", nullptr);
  std::setlocale(LC_ALL, saved.c_str());
  EXPECT_EQ(half, 0.5);
  EXPECT_EQ(comma, 7.0);
  EXPECT_EQ(flag, 1);
  EXPECT_DOUBLE_EQ(length, 457.2);
  EXPECT_EQ(Bytes(iso), "2024-03-01T12:00:00");
  EXPECT_EQ(duration, 5400);
}

}  // namespace
}  // namespace cloud
