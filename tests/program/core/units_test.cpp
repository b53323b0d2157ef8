/*
 * Checks unit handling: texts for distances, altitudes, vario, speeds, wind, glide ratios, wing
 * loads, courses and compass points under a TUnitSettings; FormatValue, a printf-like formatter;
 * parsers that turn texts with optional unit suffixes into SI values, raising EConvertError or
 * returning a default on failure; duration parsers and texts; and date codes on a TDateTime
 * counted in days. The last test checks that none of this follows the Qt or C numeric locale.
 */
#include "core/units.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <clocale>
#include <functional>
#include <numbers>
#include <string>

#include "core/app_error.h"

namespace {

constexpr double Pi = std::numbers::pi;
constexpr double Deg = Pi / 180;

// The default TUnitSettings shows km, m, m/s and km/h, as the expected texts show.
TUnitSettings Metric() { return TUnitSettings{}; }

// Only the altitude factor and name change, so 1000 m shows as 3280.84 ft.
TUnitSettings Feet() {
  TUnitSettings s;
  s.UnitVal.aa = 3.28084f;
  s.UnitStrAlt = QStringLiteral("ft");
  return s;
}

// TDateTime counts days from 1899-12-30, with the fraction as time of day, so Serial(1899, 12, 31)
// is 1.0.
TDateTime Serial(int y, int m, int d) { return static_cast<double>(QDate(1899, 12, 30).daysTo(QDate(y, m, d))); }

struct TTextCase {
  const char* what;
  // Each text is produced inside CheckTexts, so a failure is reported with its label.
  std::function<QString()> produce;
  QString expected;
};

void CheckTexts(const std::vector<TTextCase>& cases) {
  for (const TTextCase& c : cases) EXPECT_EQ(c.produce(), c.expected) << c.what;
}

}  // namespace

TEST(UnitsFormat, QuantityTexts) {
  const TUnitSettings m = Metric(), ft = Feet();
  // Worked values: 12345 m times 0.001 prints as 12.3 km. 1000 m is 3280.84 ft, which rounds down
  // to 3280 when rounding to 5, else 3281. 25 m/s is 90 km/h. 1.5π rad is 270° and 10 m/s is 36
  // km/h. 5° and 2 m/s (7.2 km/h) pad to "005°/07". A glide ratio below 20 gets one decimal,
  // climbing shows a minus, and level flight shows 9999. 359.6° rounds to 360 and is not wrapped
  // to 0.
  CheckTexts({
      {"no value with unit", [&] { return FormatDistance("%.1f", true, NoValue, m); }, "---km"},
      {"no value without unit", [&] { return FormatDistance("%.1f", false, NoValue, m); }, "---"},
      {"distance km", [&] { return FormatDistance("%.1f", true, 12345, m); }, "12.3km"},
      {"caller width", [&] { return FormatDistance("%5.0f", false, 12345, m); }, "   12"},
      {"metres never rounded to 5", [&] { return FormatAltitude("%.0f", false, true, 1003, m); }, "1003"},
      {"feet rounded to 5", [&] { return FormatAltitude("%.0f", true, true, 1000, ft); }, "3280ft"},
      {"feet unrounded", [&] { return FormatAltitude("%.0f", false, false, 1000, ft); }, "3281"},
      {"altitude no value", [&] { return FormatAltitude("%.0f", true, true, NoValue, ft); }, "---ft"},
      {"vario", [&] { return FormatVario("%.1f", true, -1.26f, m); }, "-1.3m/s"},
      {"vario rounds to zero unsigned", [&] { return FormatVario("%.1f", false, -0.04f, m); }, "0.0"},
      {"speed", [&] { return FormatSpeed("%.0f", true, 25, m); }, "90km/h"},
      {"wind", [&] { return FormatWind(1.5 * Pi, 10, false, true, m); }, "270°/36km/h"},
      {"wind fixed width", [&] { return FormatWind(5 * Deg, 2, true, false, m); }, "005°/07"},
      {"wind no value", [&] { return FormatWind(NoValue, 5, false, true, m); }, "---°/---km/h"},
      {"glide ratio >= 20", [] { return FormatGlideRatio(30, -1); }, "30 "},
      {"glide ratio < 20", [] { return FormatGlideRatio(10, -1); }, "10.0 "},
      {"glide ratio climbing", [] { return FormatGlideRatio(25, 1); }, "-25 "},
      {"glide ratio level", [] { return FormatGlideRatio(10, 0); }, "9999"},
      {"glide ratio no value", [] { return FormatGlideRatio(NoValue, -1); }, "---"},
      {"wing load", [&] { return FormatWingLoad(true, 35.4, m); }, "35kg/m2"},
      {"wing load small", [&] { return FormatWingLoad(false, 9.94, m); }, "9.9"},
      {"wing load no value", [&] { return FormatWingLoad(true, NoValue, m); }, "---kg/m2"},
      {"course fixed", [] { return FormatCourse(-Pi / 2, true); }, "270°"},
      {"course rounds to 360", [] { return FormatCourse(359.6 * Deg, false); }, "360°"},
      {"course padded", [] { return FormatCourse(5.7 * Deg, true); }, "006°"},
      {"course no value", [] { return FormatCourse(NoValue, true); }, "---°"},
  });
}

TEST(UnitsFormat, CompassPoints) {
  const struct {
    double rad;
    const char* point;
  } cases[] = {
      {0, "N"},           {Pi / 8 - 1e-6, "N"}, {Pi / 8, "NE"},          {Pi / 2, "E"},
      {Pi, "S"},          {-Pi / 2, "W"},       {15 * Pi / 8 - 1e-6, "NW"}, {15 * Pi / 8 + 1e-6, "N"},
      {5 * Pi / 4, "SW"}, {3 * Pi / 4, "SE"},
  };
  // The eight points are 45° sectors centred on each point. A boundary such as π/8 belongs to the
  // next point clockwise, and just past 15π/8 wraps back to N.
  for (const auto& c : cases) EXPECT_EQ(CourseToCompassPoint(c.rad), c.point) << c.rad;
}

TEST(UnitsFormat, FormatValueIsSafeAndLocaleFree) {
  const struct {
    const char* format;
    double value;
    const char* expected;
  } cases[] = {
      {"%.2f", 1.005, "1.00"},          {"%f", 1, "1.00"},            {"%5.1f|", 3.14159, "  3.1|"},
      {"%-5.0f|", 3, "3    |"},         {"%05.1f", -2.5, "-02.5"},    {"%d", 2.5, "2"},
      {"%3d", -7.6, " -8"},             {"%x", 255, "FF"},            {"%.3e", 12345, "1.23E+004"},
      {"%n", 1234567.891, "1,234,567.89"}, {"100%%", 1, "100%"},    {"%s", 1, "%s"},
      {"%.1f %.1f", 1.25, "1.2 %.1f"},  {"%", 1, "%"},                  };
  // 1.005 is just below 1.005 in binary, so it prints 1.00. A bare %f takes two decimals. %d
  // rounds to nearest (-7.6 gives -8, the tie 2.5 gives 2). %x and %e are upper case. %n groups
  // thousands. Only the first conversion is filled; %s and a lone % stay literal.
  for (const auto& c : cases) EXPECT_EQ(FormatValue(c.format, c.value), c.expected) << c.format;
  // A width from a damaged setting cannot blow up the text.
  EXPECT_EQ(FormatValue("%9999999.1f", 1), QString(61, u' ') + "1.0");
}

TEST(UnitsParse, Distances) {
  const struct {
    const char* text;
    double factor;
    double metres;
  } cases[] = {
      {"12 km", 0.001, 12000}, {"12 km", 1, 12000},       {"12KM", 3.28, 12000},    {"5", 0.001, 5000},
      {" 5 ", 1, 5},           {"", 0.001, 0},            {"3 nm", 1, 5556},        {"1000 ft", 1, 304.8},
      {"2 mi", 1, 3218.686},   {"1.5 ml", 1, 2414.0145},  {"10\"", 1, 0.254},       {"10 in", 1, 0.254},
      {"5 mm", 1, 0.005},      {"5 cm", 1, 0.05},         {"7 m", 0.001, 7},        {"1e3 m", 1, 1000},
      {"bis fit task", 1, NoValue}, {"Fit Task", 0.001, NoValue},
  };
  // A unit suffix (case ignored) sets the unit and the factor is then unused. A bare number is
  // divided by the factor, so "5" at 0.001 is 5000 m and at 1 is 5 m. An empty text is 0, and a
  // text containing "fit task" gives NoValue. 3 nm = 3 * 1852 m.
  for (const auto& c : cases) EXPECT_NEAR(StrToDistance(c.text, c.factor), c.metres, 1e-9) << c.text;
}

TEST(UnitsParse, MalformedNumbersRaiseOrGiveTheDefault) {
  // A comma decimal, an unknown suffix, a suffix with no number, inf, nan and two dots all raise.
  // The Def variants return the given default instead.
  for (const char* text : {"12,5 km", "5 nmi", "abc", "km", "inf", "nan m", "1.2.3"}) {
    EXPECT_THROW(StrToDistance(text, 1), EConvertError) << text;
    EXPECT_EQ(StrToDistanceDef(text, 1, -1), -1) << text;
  }
  EXPECT_THROW(StrToSpeed("fast kts", 1), EConvertError);
  EXPECT_EQ(StrToSpeedDef("fast", 1, 3), 3);
  EXPECT_EQ(StrToWingLoadDef("x lb/ft2", 1, 4), 4);
  EXPECT_EQ(StrToFloatDefault("1.5", 0), 1.5);
  EXPECT_EQ(StrToFloatDefault("1,5", -1), -1);
}

TEST(UnitsParse, SpeedsAndWingLoads) {
  const struct {
    const char* text;
    double factor;
    double mps;
  } speeds[] = {
      {"100 kts", 1, 51.47724242}, {"100 nm/h", 1, 51.47724242}, {"36 km/h", 1, 9.999999997},
      {"36 kph", 1, 9.999999997},  {"10 m/s", 3.6, 10},          {"60 mph", 1, 26.822383332},
      {"60 ml/h", 1, 26.822383332}, {"200 fpm", 1, 1.01599998},  {"200 ft/min", 1, 1.01599998},
      {"90", 3.6, 25},             {"", 1, 0},
  };
  // Suffix pairs name one unit: kts and nm/h, km/h and kph, mph and ml/h, fpm and ft/min. A bare
  // "90" at factor 3.6 is 25 m/s.
  for (const auto& c : speeds) EXPECT_NEAR(StrToSpeed(c.text, c.factor), c.mps, 1e-9) << c.text;
  EXPECT_NEAR(StrToWingLoad("10 lb/ft2", 1), 48.824276, 1e-9);
  // With a suffix the factor is ignored, so 35 kg/m2 stays 35. A bare 7 at factor 0.5 gives 14.
  EXPECT_NEAR(StrToWingLoad("35 kg/m2", 0.2), 35, 1e-12);
  EXPECT_NEAR(StrToWingLoad("7", 0.5), 14, 1e-12);
}

TEST(UnitsDurations, Parsing) {
  const struct {
    const char* text;
    int seconds;
  } cases[] = {
      {"1:02:03", 3723}, {"1:30", 5400},   {" 0:00:01 ", 1}, {"90 min", 5400}, {"2h", 7200},
      {"1.5h", 5400},    {"45s", 45},      {"45 sec", 45},   {"3600", 3600},   {"0:90:00", 5400},
  };
  // All three parsers must agree on well-formed input. Minutes may exceed 59, so 0:90:00 is 5400.
  for (const auto& c : cases) {
    EXPECT_EQ(StrToTimeSec(c.text), c.seconds) << c.text;
    EXPECT_EQ(StrToTimeSecStrict(c.text), c.seconds) << c.text;
    EXPECT_EQ(StrToTimeSecDef(c.text, -5), c.seconds) << c.text;
  }
  // Unreadable fields count 0 only in the lenient parse.
  EXPECT_EQ(StrToTimeSec("1:xx:03"), 3603);
  EXPECT_THROW(StrToTimeSecStrict("1:xx:03"), EConvertError);
  EXPECT_EQ(StrToTimeSecDef("1:xx:03", -5), -5);
  EXPECT_THROW(StrToTimeSec("abc"), EConvertError);
  // A value too large for the seconds result raises rather than wrapping.
  EXPECT_THROW(StrToTimeSec("99999999999 h"), EConvertError);
  EXPECT_EQ(StrToTimeSecDef("", 7), 7);
}

TEST(UnitsDurations, HoursMinutesTexts) {
  const struct {
    const char* text;
    int seconds;
  } cases[] = {{"1:30", 5400}, {"90", 5400}, {"x:30", 1800}, {"1:x", 60}, {"1:2:3", 0}, {"", 0}};
  // A bare number is minutes (90 gives 5400), an unreadable hour counts 0 ("x:30" gives 1800), and
  // three fields give 0.
  for (const auto& c : cases) EXPECT_EQ(HhMmToSec(c.text), c.seconds) << c.text;
}

TEST(UnitsDurations, Texts) {
  CheckTexts({
      {"hours not wrapped", [] { return SecToHHMMSSText(90061); }, "250101"},
      {"short", [] { return SecToHHMMSSText(59); }, "000059"},
      {"no value", [] { return SecToHHMMSSText(NoValue); }, ""},
      {"negative", [] { return SecToHHMMSS(-3661); }, "-010101"},
      {"hours wrapped", [] { return SecToHHMMSS(90061); }, "010101"},
      {"picture", [] { return SecToTimeStr(3723, "hh:nn:ss"); }, "01:02:03"},
      {"short picture negative", [] { return SecToTimeStr(-3723, "h:nn"); }, "-1:02"},
      {"quoted literal", [] { return SecToTimeStr(45296, "hh'h'mm"); }, "12h34"},
  });
  // The result is (second - first) brought into 0..86399. For example, 400 - 86000 = -85600, plus
  // 86400 gives 800, and 0 - (-86500) = 86500 wraps to 86300.
  EXPECT_EQ(SecDiff24h(86000, 400), 800);
  EXPECT_EQ(SecDiff24h(400, 86000), 85600);
  EXPECT_EQ(SecDiff24h(100, 100), 0);
  EXPECT_EQ(SecDiff24h(0, -86500), 86300);
}

TEST(UnitsDates, CodesAndTexts) {
  // 0.75 of a day puts the time at 18:00, which the date texts must ignore.
  const TDateTime day = Serial(2025, 10, 12) + 0.75;
  CheckTexts({
      {"igc code", [&] { return IgcDateCode(day); }, "5AC"},
      {"igc code end of year", [] { return IgcDateCode(Serial(2009, 12, 31)); }, "9CV"},
      {"igc code invalid", [] { return IgcDateCode(std::nan("")); }, "UUU"},
      {"iso date", [&] { return FormatIsoDate(day); }, "2025-10-12"},
      {"iso date invalid", [] { return FormatIsoDate(1e12); }, "0000-00-00"},
      {"compact date", [&] { return FormatDateCompact(day); }, "20251012"},
      {"compact date invalid", [] { return FormatDateCompact(-1e9); }, "00000000"},
  });
  const QDateTime now = QDateTime::currentDateTimeUtc();
  const double expected = static_cast<double>(QDate(1899, 12, 30).daysTo(now.date())) +
                          now.time().msecsSinceStartOfDay() / 86400000.0;
  // NowUTC is compared against a value built the same way from Qt's clock, allowing five seconds.
  EXPECT_NEAR(NowUTC(), expected, 5.0 / 86400);
}

TEST(UnitsLocale, NumbersIgnoreTheLocale) {
  const QLocale oldLocale;
  // The C locale name is copied into a std::string because setlocale's returned pointer may be
  // overwritten by the next call.
  const std::string oldNumeric = std::setlocale(LC_NUMERIC, nullptr);
  // German uses a decimal comma, so any use of the locale would change these texts or reject
  // "1.5".
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  std::setlocale(LC_NUMERIC, "de_DE.UTF-8");  // stays "C" when not installed
  EXPECT_EQ(FormatDistance("%.1f", true, 12345, Metric()), "12.3km");
  EXPECT_EQ(FormatValue("%.3f", 0.5), "0.500");
  EXPECT_DOUBLE_EQ(StrToDistance("1.5 km", 1), 1500);
  EXPECT_THROW(StrToDistance("1,5 km", 1), EConvertError);
  EXPECT_EQ(StrToTimeSec("1.5h"), 5400);
  // Both locales are restored so the tests that follow are unaffected.
  std::setlocale(LC_NUMERIC, oldNumeric.c_str());
  QLocale::setDefault(oldLocale);
}
