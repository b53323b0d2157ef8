#include "core/date_utils.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "core/app_error.h"

namespace {

constexpr double Deg = M_PI / 180;

TDateTime Date(int y, int m, int d, int h = 0, int n = 0, int s = 0) {
  TDateTime t = 0;
  EXPECT_TRUE(TryEncodeDateTimeParts(y, m, d, h, n, s, 0, t));
  return t;
}

TEST(DateUtils, SerialsCountDaysFrom18991230) {
  EXPECT_EQ(Date(1899, 12, 30), 0);
  EXPECT_EQ(Date(1900, 1, 1), 2);
  EXPECT_DOUBLE_EQ(Date(1899, 12, 30, 12), 0.5);
  EXPECT_DOUBLE_EQ(Date(1899, 12, 29, 6), -1.25);  // before day 0 the time still adds
  const QDateTime dt = SerialToDateTime(-1.25, Qt::UTC);
  EXPECT_EQ(dt.date(), QDate(1899, 12, 29));
  EXPECT_EQ(dt.time(), QTime(6, 0));
  for (double s : {45000.75, -700.125, 1.0 / 86400})
    EXPECT_NEAR(DateTimeToSerial(SerialToDateTime(s, Qt::UTC)), s, 1e-8) << s;
  EXPECT_FALSE(SerialToDateTime(NAN).isValid());
  EXPECT_FALSE(SerialToDateTime(1e12).isValid());
}

TEST(DateUtils, EncodeRefusesInvalidParts) {
  TDateTime t = 123;
  EXPECT_FALSE(TryEncodeDateTimeParts(2021, 2, 29, 0, 0, 0, 0, t));
  EXPECT_FALSE(TryEncodeDateTimeParts(2021, 13, 1, 0, 0, 0, 0, t));
  EXPECT_FALSE(TryEncodeDateTimeParts(2021, 1, 1, 24, 0, 0, 0, t));
  EXPECT_FALSE(TryEncodeDateTimeParts(0, 1, 1, 0, 0, 0, 0, t));
  EXPECT_FALSE(TryEncodeDateTimeParts(2021, 1, 1, 0, 0, 0, 1000, t));
  EXPECT_EQ(t, 123);
  EXPECT_TRUE(TryEncodeDateTimeParts(2020, 2, 29, 23, 59, 59, 999, t));
}

TEST(DateUtils, DayOfYearAndYear) {
  EXPECT_EQ(DayOfYearNum(Date(2020, 12, 31, 18)), 366);
  EXPECT_EQ(DayOfYearNum(Date(2021, 12, 31)), 365);
  EXPECT_EQ(DayOfYearNum(Date(2021, 1, 1, 23, 59)), 1);
  EXPECT_EQ(YearOfDate(Date(2021, 7, 4, 12)), 2021);
}

TEST(DateUtils, SunriseAndSunset) {
  // Vienna-ish, 21 June: sunrise about 02:53 UTC, sunset about 19:00 UTC.
  const TDateTime midsummer = Date(2021, 6, 21);
  const int rise = SunriseSec(midsummer, 16.37 * Deg, 48.21 * Deg);
  const int set = SunsetSec(midsummer, 16.37 * Deg, 48.21 * Deg);
  EXPECT_NEAR(rise, 2 * 3600 + 53 * 60, 10 * 60);
  EXPECT_NEAR(set, 19 * 3600 + 0 * 60, 10 * 60);
  // Equator at the equinox: about 12 hours of day.
  const TDateTime equinox = Date(2021, 3, 20);
  EXPECT_NEAR(SunsetSec(equinox, 0, 0) - SunriseSec(equinox, 0, 0), 12 * 3600, 15 * 60);
  // 80° north in late June: the sun does not set; in December it does not rise.
  EXPECT_EQ(SunriseSec(Date(2021, 6, 25), 0, 80 * Deg), -1);
  EXPECT_EQ(SunsetSec(Date(2021, 6, 25), 0, 80 * Deg), -1);
  EXPECT_EQ(SunriseSec(Date(2021, 12, 21), 0, 80 * Deg), -1);
  EXPECT_EQ(SunriseSec(Date(2021, 6, 25), 0, 90 * Deg), -1);  // the pole: no division trouble
}

TEST(DateUtils, StrToDateTimeFmt) {
  const TFormatSettings en = GetInvariantFormatSettings();
  const int century = QDate::currentDate().year() / 100 * 100;
  const struct {
    const char* format;
    const char* text;
    TDateTime expected;
  } cases[] = {
      {"DD.MM.YYYY", "07.03.2021", Date(2021, 3, 7)},
      {"dd.mm.yyyy", "07.03.2021", Date(2021, 3, 7)},
      {"YYYY-MM-DD HH:NN:SS", "2021-03-07 13:45:09", Date(2021, 3, 7, 13, 45, 9)},
      {"DD.MM.YY", "07.03.21", Date(century + 21, 3, 7)},
      {"DD.MM.YY", "07.03.75", Date(century - 100 + 75, 3, 7)},
      {"DD-MMM-YYYY", "07-Mar-2021", Date(2021, 3, 7)},
      {"DD MMMM YYYY", "07 March 2021", Date(2021, 3, 7)},
      {"DDDD DD.MM.YYYY", "Sunday 07.03.2021", Date(2021, 3, 7)},
      {"HH:NN AMPM DD.MM.YYYY", "01:30 PM 07.03.2021", Date(2021, 3, 7, 13, 30)},
      {"HH:NN AMPM DD.MM.YYYY", "12:30 PM 07.03.2021", Date(2021, 3, 7, 12, 30)},  // noon
      {"HH:NN AMPM DD.MM.YYYY", "12:30 AM 07.03.2021", Date(2021, 3, 7, 0, 30)},   // midnight
      {"DD. MM.YYYY", " 7.03.2021", 0},                                               // field misaligned
      {"DD.MM.YYYY", " 7.03.2021", Date(2021, 3, 7)},                                 // day field trimmed
      {"DD.MM.YYYY", "07.13.2021", 0},                                                // month 13
      {"DD.MM.YYYY", "xx.03.2021", 0},                                                // day 0
      {"DD.MM.YYYY", "", Date(1, 1, 1)},                                              // nothing read: the start values
      {"YYYY", "2021", Date(2021, 1, 1)},
  };
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(StrToDateTimeFmt(c.format, c.text, en), c.expected) << c.format << " / " << c.text;
}

TEST(DateUtils, SecondsOfDay) {
  QString text = "123456rest";
  EXPECT_EQ(ParseHHMMSS(text), 12 * 3600 + 34 * 60 + 56);
  EXPECT_EQ(text, "rest");
  for (const char* bad : {"12a456", "1234", "", "12 456"}) {
    QString t = bad;
    EXPECT_THROW(ParseHHMMSS(t), EConvertError) << bad;
    EXPECT_EQ(t, bad);  // left as it was
  }
  EXPECT_EQ(SecToHHMMSSText2(3725), "010205");
  EXPECT_EQ(SecToHHMMSSText2(0), "000000");
  EXPECT_EQ(SecToHHMMSSText2(100 * 3600), "1000000");
  EXPECT_EQ(SecToHHMMSSText2(-16384), "");
  EXPECT_DOUBLE_EQ(SecToDateTime(43200), 0.5);
  EXPECT_EQ(SecToDateTime(-16384), DBL_MAX);
}

TEST(DateUtils, WeekdayNames) {
  const struct {
    int n;
    const char* name;
  } cases[] = {{1, "Sunday"}, {7, "Saturday"}, {8, "Sunday"}, {9, "Monday"}, {0, ""}, {-3, ""}};
  for (const auto& c : cases) EXPECT_EQ(DayNumberName(c.n), c.name) << c.n;
  EXPECT_EQ(DayOfWeekName(Date(2021, 3, 7)), "Sunday");
  EXPECT_EQ(ShortDayOfWeekName(Date(2021, 3, 7)), "Sun");
  EXPECT_EQ(ShortDayOfWeekName(0), "Sat");    // 1899-12-30
  EXPECT_EQ(ShortDayOfWeekName(-1), "Fri");   // 1899-12-29
  EXPECT_EQ(ShortDayOfWeekName(Date(2024, 2, 29)), "Thu");
}

TEST(DateUtils, FixedSeparatorSettings) {
  const TFormatSettings iso = GetIsoFormatSettings();
  EXPECT_EQ(iso.ShortDateFormat, "yyyy-mm-dd");
  EXPECT_EQ(iso.DateSeparator, '-');
  EXPECT_EQ(iso.LongTimeFormat, "hh:nn:ss");
  EXPECT_EQ(iso.TimeSeparator, ':');
  EXPECT_EQ(GetDotFormatSettings().DecimalSeparator, '.');  // also under de_DE
  EXPECT_EQ(GetInvariantFormatSettings().LongMonthNames[2], "March");
  EXPECT_EQ(GetInvariantFormatSettings().LongDayNames[0], "Sunday");
}

TEST(DateUtils, BuildStamp) {
  const QStringList parts = GetBuildStamp().split('_');
  ASSERT_EQ(parts.size(), 3);
  EXPECT_EQ(parts[0], QString("10.76"));
  EXPECT_EQ(parts[1].split('.').size(), 6);
  EXPECT_EQ(parts[2].split('.').size(), 6);
  EXPECT_GE(GetBuildYear(), 2020);  // the test binary was just written
  EXPECT_GE(GetBuildMonth(), 1);
  EXPECT_LE(GetBuildMonth(), 12);
  EXPECT_GT(GetCloudBuildDateTime(), 40000);
  EXPECT_DOUBLE_EQ(FileLinkTime("/no/such/file"), -1);
}

}  // namespace
