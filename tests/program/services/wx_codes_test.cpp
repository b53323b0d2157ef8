/*
 * Checks the free weather helpers on their own: region keys to areas and display names, continents
 * and child areas, provider names, the quoted list format, region and password parsing, link
 * status, user area flags, the night ramp and the forecast texts. The helpers need no manager or
 * fakes, only fixed input and in one case a seeded random engine. Serial gives UTC serial day
 * numbers, where one hour is 1/24.
 */
#include "services/wx_codes.h"

#include <gtest/gtest.h>

#include <QSet>

namespace {

// UTC calendar fields as a serial day number.
double Serial(int y, int mo, int d, int h, int mi = 0, int s = 0) {
  return DateTimeToSerial(QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC));
}

}  // namespace

TEST(WxCodes, RegionKeysMapToAreasByPrefixTable) {
  const struct {
    const char* Key;
    int Area;
  } cases[] = {{"eu_all", 0},  {"na_all", 1},     {"usa_all", 2},  {"WA", 5},        {"WEST_US", 4},
               {"EUROPE_x", 0}, {"SA_north", 1},  {"EAST_US", 2},  {"EAST_AUS", 3},  {"ARGENTINA", 6},
               {"EU_all", kWxNone}, {"unknown", kWxNone}, {"", kWxNone}};
  // Matching goes by prefix and is case sensitive, so EUROPE_x gives area 0 while EU_all gives
  // kWxNone; an empty key matches nothing.
  for (const auto& c : cases) EXPECT_EQ(AreaOfRegionKey(QString::fromLatin1(c.Key)), c.Area) << c.Key;
  // The same key names a different area per provider; an unknown key is returned unchanged.
  EXPECT_EQ(AreaDisplayName(1, QStringLiteral("usa_all")), QStringLiteral("East USA"));
  EXPECT_EQ(AreaDisplayName(0, QStringLiteral("usa_all")), QStringLiteral("USA"));
  EXPECT_EQ(AreaDisplayName(0, QStringLiteral("zz")), QStringLiteral("zz"));
}

TEST(WxCodes, ContinentsAndChildAreas) {
  // For provider 1 a continent expands to its child areas; provider 0 and the childless area 12
  // give only the area itself.
  EXPECT_EQ(ChildAreas(1, 2), (std::vector<int>{2, 4, 6, 7, 8}));
  EXPECT_EQ(ChildAreas(1, 3), (std::vector<int>{3, 5, 9, 10}));
  EXPECT_EQ(ChildAreas(0, 2), (std::vector<int>{2}));
  EXPECT_EQ(ChildAreas(1, 12), (std::vector<int>{12}));
  EXPECT_EQ(ContinentOfArea(12), 12);
  EXPECT_EQ(WeatherProviderName(0), QStringLiteral("Top Meteo"));
  EXPECT_EQ(WeatherProviderName(1), QStringLiteral("SkySight"));
  // Only providers 0 and 1 have names, and OtherProvider swaps them.
  EXPECT_TRUE(WeatherProviderName(2).isEmpty());
  EXPECT_EQ(OtherProvider(0), 1);
  EXPECT_EQ(OtherProvider(1), 0);
}

TEST(WxCodes, JoinedListRoundTripsQuotesCommasAndEmpty) {
  const QStringList items = {QStringLiteral("a"), QStringLiteral("b,c"), QStringLiteral("say \"hi\""), QString()};
  // Commas, quotes and an empty item survive joining and splitting.
  EXPECT_EQ(SplitList(JoinList(items)), items);
  // An empty list joins to a pair of quotes, which splits back to an empty list.
  EXPECT_EQ(JoinList({}), QStringLiteral("\"\""));
  EXPECT_TRUE(SplitList(QStringLiteral("\"\"")).isEmpty());
  EXPECT_EQ(SplitList(QStringLiteral("eu_all,WA")), (QStringList{QStringLiteral("eu_all"), QStringLiteral("WA")}));
}

TEST(WxCodes, RegionsSkipBadItemsAndKeepFirstOfDuplicateIds) {
  const QStringList items = {
      QStringLiteral("eu_all,Europe,60.5,-10,35,30"),
      QStringLiteral("na_all,Africa,40,-20,10"),          // five fields
      QStringLiteral("usa_all,USA,50,-120,x,-70"),         // not a number
      QStringLiteral("eu_all,Second,1,2,3,4"),             // duplicate
      QStringLiteral("WA,West Australia,-20,110,-35,125"),
  };
  // An item needs six fields with numeric coordinates; later items repeating an id are dropped, so
  // of five inputs only eu_all and WA remain.
  const std::vector<TTopMeteoRegion> regions = ParseRegions(JoinList(items));
  ASSERT_EQ(regions.size(), 2u);
  EXPECT_EQ(regions[0].Id, QStringLiteral("eu_all"));
  EXPECT_EQ(regions[0].Name, QStringLiteral("Europe"));
  EXPECT_DOUBLE_EQ(regions[0].LatTop, 60.5);
  EXPECT_DOUBLE_EQ(regions[0].LonLeft, -10);
  EXPECT_DOUBLE_EQ(regions[0].LatBottom, 35);
  EXPECT_DOUBLE_EQ(regions[0].LonRight, 30);
  EXPECT_EQ(regions[1].Id, QStringLiteral("WA"));
}

TEST(WxCodes, PasswordsFromTextTakesQuotedPairs) {
  const QString text = JoinList({QStringLiteral("\"eu_all-tod\":\"abc\""), QStringLiteral("ab:c"),
                                 QStringLiteral("\"k\":\"v\""), QStringLiteral("no colon")});
  // Only items shaped as quoted key, colon, quoted value are kept; the unquoted and colon-less
  // items are skipped, and joining the pairs again round-trips.
  const auto pairs = PasswordsFromText(text);
  ASSERT_EQ(pairs.size(), 2);
  EXPECT_EQ(pairs[0].first, QStringLiteral("eu_all-tod"));
  EXPECT_EQ(pairs[0].second, QStringLiteral("abc"));
  EXPECT_EQ(pairs[1].first, QStringLiteral("k"));
  EXPECT_EQ(pairs[1].second, QStringLiteral("v"));
  EXPECT_EQ(PasswordsFromText(JoinPasswords(pairs)), pairs);
}

TEST(WxCodes, LinkStatusNeedsRegions) {
  TTopMeteoQuery q;
  q.Status = 0;
  q.UserRegions = QStringLiteral("\"\"");
  // Status 0 with an empty region list still counts as not linked, -101.
  EXPECT_EQ(LinkStatus(q), -101);
  EXPECT_FALSE(IsLinked(q));
  q.UserRegions = QStringLiteral("eu_all");
  EXPECT_TRUE(IsLinked(q));
  q.Status = -100;
  // A status other than 0 is returned as it stands.
  EXPECT_EQ(LinkStatus(q), -100);
}

TEST(WxCodes, UserAreasComeFromKnownRegionKeys) {
  const QString regions = JoinList({QStringLiteral("eu_all,Europe,60,-10,35,30"), QStringLiteral("WA,W,1,2,3,4")});
  TTopMeteoQuery q;
  q.Status = 0;
  q.UserRegions = JoinList({QStringLiteral("eu_all"), QStringLiteral("WA"), QStringLiteral("usa_all")});
  // For provider 0 an area is flagged only when the user's key is also in the regions text;
  // usa_all is not, so area 2 stays false.
  const std::vector<bool> flags = UserAreaFlags(0, q, regions);
  EXPECT_TRUE(flags[0]);
  EXPECT_FALSE(flags[2]);  // usa_all is no known region
  EXPECT_TRUE(flags[5]);
  // Provider 1 flags every slot and provider 2 none.
  EXPECT_EQ(UserAreaFlags(1, q, regions), std::vector<bool>(kWxAreaSlots, true));
  EXPECT_EQ(UserAreaFlags(2, q, regions), std::vector<bool>(kWxAreaSlots, false));
}

TEST(WxNight, RampAndDayBoundaries) {
  const int s = 5 * 3600, e = 19 * 3600;
  const struct {
    int T, Level;
  } cases[] = {{5 * 3600 + 900, 128}, {12 * 3600, 255}, {22 * 3600, 0}, {19 * 3600 - 900, 128}, {4 * 3600, 0}};
  for (const auto& c : cases) EXPECT_EQ(NightLevel(s, e, 0.8, c.T), c.Level) << c.T;
  EXPECT_EQ(NightLevel(-3600, 50000, 0.8, 82000), 0);
  // With -1 for both sun times the third argument alone sets the level: 1.2 gives 0, 0.9 gives
  // 127, -1.2 gives 255.
  EXPECT_EQ(NightLevel(-1, -1, 1.2, 40000), 0);
  EXPECT_EQ(NightLevel(-1, -1, 0.9, 40000), 127);
  EXPECT_EQ(NightLevel(-1, -1, -1.2, 40000), 255);
  // A sun day that ends after the next UTC midnight.
  EXPECT_EQ(NightLevel(70000, 90000, 0.5, 1000), 255);
}

TEST(WxTexts, ForecastDayWordsAndHours) {
  const double saturday = Serial(2024, 6, 1, 10);  // a Saturday
  // Ten o'clock plus 0.6 day is 00:24 on Sunday, so Tomorrow; plus 0.2 is 14:48, still Today; two
  // days ahead gives a day name.
  EXPECT_EQ(ForecastDayWord(saturday + 0.6, saturday), QStringLiteral("Tomorrow"));
  EXPECT_EQ(ForecastDayWord(saturday + 0.2, saturday), QStringLiteral("Today"));
  EXPECT_EQ(ForecastDayWord(saturday + 2, saturday), DayNumberName(2));
  EXPECT_EQ(FormatHour2(Serial(2024, 6, 1, 7, 40)), QStringLiteral("07"));
  // Minutes are dropped, so 07:40 prints as 07:00.
  EXPECT_EQ(FormatHourMinute(Serial(2024, 6, 1, 7, 40)), QStringLiteral("07:00"));
}

TEST(WxTexts, OverlayLineNamesShownAndGeneratedHours) {
  const double now = Serial(2024, 6, 1, 10);
  // 10 UTC plus hour 3 gives 13 UTC, and a run from the previous evening is accepted.
  EXPECT_EQ(ForecastOverlayLine(now, 3, Serial(2024, 5, 31, 18)),
            QStringLiteral("Forecast valid for 2024-06-01 13 UTC, generated at 2024-05-31 18 UTC"));
  // A generation time six days away in either direction yields no line.
  EXPECT_TRUE(ForecastOverlayLine(now, 3, now - 6).isEmpty());
  EXPECT_TRUE(ForecastOverlayLine(now, 3, now + 6).isEmpty());
}

TEST(WxTexts, NoFlyingSuggestionsAreDifferent) {
  // A fixed seed keeps the twenty rounds repeatable; each round must give three different
  // suggestions.
  std::mt19937 random(7);
  for (int round = 0; round < 20; ++round) {
    const QStringList three = NoFlyingSuggestions(3, random);
    ASSERT_EQ(three.size(), 3);
    EXPECT_EQ(QSet<QString>(three.begin(), three.end()).size(), 3);
  }
  // Eight is the most that can be asked for; nine gives an empty list.
  EXPECT_EQ(NoFlyingSuggestions(8, random).size(), 8);
  EXPECT_TRUE(NoFlyingSuggestions(9, random).isEmpty());
}
