// Badge legs and diplomas from the measured values.
#include <gtest/gtest.h>

#include <QStringList>

#include "flights/badge_eval.h"

namespace {

TBadgeRecords GoalsOf(std::initializer_list<std::pair<TBadgeGoal, double>> values) {
  TBadges b(nullptr);
  b.Eval(0, nullptr);  // every value 0
  for (const auto& [goal, value] : values) b.Goals()[goal] = value;
  TBadgeRecords r;
  b.GetGoals(r);
  return r;
}

}  // namespace

TEST(Badges, GoalsReachTheirHighestScope) {
  struct TCase {
    const char* name;
    std::initializer_list<std::pair<TBadgeGoal, double>> values;
    std::vector<std::pair<TBadgeGoal, TBadgeGoalScope>> expected;
  } const cases[] = {
      {"nothing measured", {}, {}},
      {"5 h, 1000 m, 49.9 km",
       {{bgReleaseToLanding, 5}, {bgAltGain, 1000}, {bgDisFromRelease, 49.9}},
       {{bgReleaseToLanding, bsGold}, {bgAltGain, bsSilver}}},
      {"4.99 h, 50 km", {{bgReleaseToLanding, 4.99}, {bgDisFromRelease, 50}}, {{bgDisFromRelease, bsSilver}}},
      {"gain 3000 m", {{bgAltGain, 3000}}, {{bgAltGain, bsGold}}},
      {"gain 5000 m: diamond once", {{bgAltGain, 5000}}, {{bgAltGain, bsDiamond}}},
      {"declared out and return 300 km", {{bgDeclOutReturn, 300}}, {{bgDeclOutReturn, bsDiamond}}},
      {"declared triangle 300 km", {{bgDecl3Turn, 300}}, {{bgDecl3Turn, bsGold}}},
      {"declared triangle 500 km", {{bgDecl3Turn, 500}}, {{bgDecl3Turn, bsDiamond}}},
      {"declared triangle 760 km", {{bgDecl3Turn, 760}}, {{bgDecl3Turn, bsDiploma}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TBadgeRecords r = GoalsOf(c.values);
    ASSERT_EQ(r.size(), c.expected.size());
    for (const auto& [goal, scope] : c.expected) {
      ASSERT_TRUE(r.count(goal));
      EXPECT_EQ(r.at(goal).GoodFor, scope);
    }
  }
}

TEST(Badges, GoodForTexts) {
  struct TCase {
    TBadgeGoalScope scope;
    double value;
    const char* text;
  } const cases[] = {
      {bsSilver, 1000, "Good for: Silver badge"},       {bsGold, 5, "Good for: Gold badge"},
      {bsDiamond, 5000, "Good for: Diamond on a badge"}, {bsDiploma, 760, "Good for: Diploma (750)"},
      {bsDiploma, 1000, "Good for: Diploma (1000)"},     {bsDiploma, -16384, "Good for: Diploma"},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(TBadges::GoodForText(TBadgeRecord{bgDecl3Turn, c.scope, c.value}).toStdString(), c.text);
}

TEST(Badges, NoFlightMeasuresNothing) {
  TBadges b(nullptr);
  b.Eval(2500, nullptr);
  EXPECT_EQ(b.Goals().at(bgReleaseToLanding), 0);
  EXPECT_EQ(b.Goals().at(bgDisFromRelease), 0);
  EXPECT_EQ(b.Goals().at(bgDecl3Turn), 0);
  EXPECT_TRUE(b.SummaryLines().isEmpty());
}
