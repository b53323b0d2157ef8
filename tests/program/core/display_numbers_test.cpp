// Numbers as the user reads and types them: the user's decimal separator in
// what is shown and typed, "." in everything the engine writes.
#include "core/display_numbers.h"

#include <gtest/gtest.h>

#include "../../support/scoped_locale.h"
#include "core/coordinates.h"
#include "core/units.h"

namespace {

TEST(DisplayNumbers, TheUsersSeparatorOnlyBetweenDigits) {
  const TScopedLocale german(TScopedLocale::German());
  EXPECT_EQ(DisplayDecimalPoint(), QStringLiteral(","));
  const struct {
    const char* engine;
    const char* shown;
  } cases[] = {
      {"12.5km", "12,5km"},
      {"-0.75m/s", "-0,75m/s"},
      {"N46°03.500'", "N46°03,500'"},
      {"L99°99.999';1;_", "L99°99,999';1;_"},  // an edit mask
      {"Dis.: 3.25km Brg.: 270° ", "Dis.: 3,25km Brg.: 270° "},
      {"1. Point", "1. Point"},
      {"12:34:56", "12:34:56"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ToDisplayNumber(QString::fromUtf8(c.engine)), QString::fromUtf8(c.shown)) << c.engine;
    EXPECT_EQ(FromDisplayNumber(QString::fromUtf8(c.shown)), QString::fromUtf8(c.engine)) << c.shown;
  }
  // A typed "." is understood as well.
  EXPECT_EQ(FromDisplayNumber(QStringLiteral("12.5km")), QStringLiteral("12.5km"));
}

TEST(DisplayNumbers, ADotLocaleLeavesTextsAsTheyAre) {
  const TScopedLocale english(QLocale(QLocale::English, QLocale::UnitedKingdom));
  for (const char* text : {"12.5km", "N46°03.500'", "1,500"}) {
    EXPECT_EQ(ToDisplayNumber(QString::fromUtf8(text)), QString::fromUtf8(text));
    EXPECT_EQ(FromDisplayNumber(QString::fromUtf8(text)), QString::fromUtf8(text));
  }
}

// What a German user sees and types goes back to the same value; the engine's
// own text, as files hold it, keeps ".".
TEST(DisplayNumbers, ShownValuesReadBackAndEngineTextsKeepTheDot) {
  const TScopedLocale german(TScopedLocale::German());
  TUnitSettings units;
  units.LatLonFormat = llfDegMin3;
  const QString engine = FormatDistance(QStringLiteral("%.1f"), true, 12345.0f, units);
  EXPECT_EQ(engine, QStringLiteral("12.3km"));
  EXPECT_EQ(ToDisplayNumber(engine), QStringLiteral("12,3km"));
  EXPECT_DOUBLE_EQ(StrToDistance(FromDisplayNumber(QStringLiteral("12,3km")), units.UnitVal.d), 12300);
  const double lat = 46.058333 * M_PI / 180;
  const QString shown = ToDisplayNumber(LatToStr(lat, llfDegMin3));
  EXPECT_EQ(shown, QStringLiteral("N46°03,500'"));
  EXPECT_NEAR(StrToLatitude(FromDisplayNumber(shown)), lat, 1e-6);
  EXPECT_EQ(FormatLatDDMM(lat, true, false), QStringLiteral("4603.500N"));
  // The coordinate masks take the same separator as the texts they hold.
  units.IsMasked = true;
  EXPECT_EQ(ToDisplayNumber(GetLatEditMask(units)), QStringLiteral("L99°99,999';1;_"));
}

}  // namespace
