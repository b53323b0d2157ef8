#include "core/coordinates.h"
#include "core/input_mask.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "core/app_error.h"
#include "core/units.h"

namespace {

constexpr double Deg = std::numbers::pi / 180;

double Dms(double d, double m, double s) { return d + m / 60 + s / 3600; }

}  // namespace

TEST(CoordinatesFormat, AllSixFormats) {
  const struct {
    double deg;
    bool lon;
    const char* texts[6];
  } cases[] = {
      {46.058333, false,
       {"N46°03'30\"", "N46°03.500'", "N46.0583°", "N46°03'30.00\"", "N46°03.49998'", "N46.058333°"}},
      {-14.5, true,
       {"W014°30'00\"", "W014°30.000'", "W014.5000°", "W014°30'00.00\"", "W014°30.00000'", "W014.500000°"}},
      {-0.000001, false, {"S00°00'00\"", "S00°00.000'", "S00.0000°", "S00°00'00.00\"", "S00°00.00006'", "S00.000001°"}},
      {179.5, true, {"E179°30'00\"", "E179°30.000'", "E179.5000°", "E179°30'00.00\"", "E179°30.00000'", "E179.500000°"}},
  };
  for (const auto& c : cases)
    for (int f = 0; f < 6; ++f)
      EXPECT_EQ(c.lon ? LonToStr(c.deg * Deg, f) : LatToStr(c.deg * Deg, f), c.texts[f]) << c.deg << " format " << f;
}

TEST(CoordinatesFormat, RoundingCarriesIntoMinutesAndDegrees) {
  // Each value lies just below the next whole degree in its format's unit.
  const struct {
    double deg;
    int format;
    const char* text;
  } cases[] = {
      {Dms(45, 59, 59.6), 0, "N46°00'00\""},    {45 + 59.9996 / 60, 1, "N46°00.000'"},
      {45.99999, 2, "N46.0000°"},               {Dms(45, 59, 59.996), 3, "N46°00'00.00\""},
      {45 + 59.999996 / 60, 4, "N46°00.00000'"}, {45.9999996, 5, "N46.000000°"},
      {Dms(46, 2, 59.7), 0, "N46°03'00\""},
  };
  for (const auto& c : cases) EXPECT_EQ(LatToStr(c.deg * Deg, c.format), c.text) << c.format;
  EXPECT_EQ(LonToStr(-Dms(179, 59, 59.7) * Deg, 0), "W180°00'00\"");
}

TEST(CoordinatesFormat, NoValueAndUnknownFormats) {
  const char* latPlaceholders[6] = {"N--°--'--\"", "N--°--.---'", "N--.----°", "N--°--'--\"", "N--°--'--\"",
                                    "N--°--'--\""};
  const char* lonPlaceholders[6] = {"E---°--'--\"", "E---°--.---'", "E---.----°", "E---°--'--\"", "E---°--'--\"",
                                    "E---°--'--\""};
  for (int f = 0; f < 6; ++f) {
    EXPECT_EQ(LatToStr(NoValue, f), latPlaceholders[f]);
    EXPECT_EQ(LonToStr(NoValue, f), lonPlaceholders[f]);
    EXPECT_EQ(LatToStr(std::nan(""), f), latPlaceholders[f]);
  }
  EXPECT_EQ(LatToStr(0.5, 9), "");
  EXPECT_EQ(LonToStr(-0.1, 9), "W");
}

TEST(CoordinatesFormat, TextsReadBackInEveryFormat) {
  const double resolutionDeg[6] = {1 / 3600.0, 1 / 60000.0, 1e-4, 1 / 360000.0, 1 / 6000000.0, 1e-6};
  for (int f = 0; f < 6; ++f)
    for (double deg : {0.0, 46.058333, -12.345678, 89.99999, -89.5}) {
      EXPECT_NEAR(StrToLatitude(LatToStr(deg * Deg, f)), deg * Deg, resolutionDeg[f] * Deg) << f << " " << deg;
      EXPECT_NEAR(StrToLongitude(LonToStr(2 * deg * Deg, f)), 2 * deg * Deg, resolutionDeg[f] * Deg) << f;
    }
}

TEST(CoordinatesFormat, DegreesAndMinutesOfFileFormats) {
  EXPECT_EQ(FormatLatDDMM(46.5 * Deg, true, true), "4630.000,N");
  EXPECT_EQ(FormatLatDDMM(46.5 * Deg, false, false), "4630000N");
  EXPECT_EQ(FormatLatDDMM(-0.5 * Deg, true, false), "0030.000S");
  EXPECT_EQ(FormatLatDDMM(46.9999999 * Deg, true, false), "4700.000N");
  EXPECT_EQ(FormatLonDDDMM(-14.5 * Deg, true, false), "01430.000W");
  EXPECT_EQ(FormatLonDDDMM(179.25 * Deg, false, true), "17915000,E");
  EXPECT_EQ(FormatLonDDDMM(std::nan(""), true, false).left(9), "00000.000");
}

TEST(CoordinatesFormat, EditMasks) {
  const struct {
    const char* lat;
    const char* lon;
  } masks[6] = {
      {"L99°99'99\";1;_", "L999°99'99\";1;_"},     {"L99°99.999';1;_", "L999°99.999';1;_"},
      {"L99.9999°;1;_", "L999.9999°;1;_"},         {"L99°99'99.99\";1;_", "L999°99'99.99\";1;_"},
      {"L99°99.99999';1;_", "L999°99.99999';1;_"}, {"L99.999999°;1;_", "L999.999999°;1;_"},
  };
  TUnitSettings s;
  for (int f = 0; f < 6; ++f) {
    s.LatLonFormat = f;
    s.IsMasked = true;
    EXPECT_EQ(GetLatEditMask(s), masks[f].lat);
    EXPECT_EQ(GetLonEditMask(s), masks[f].lon);
    s.IsMasked = false;
    EXPECT_EQ(GetLatEditMask(s), "");
    EXPECT_EQ(GetLonEditMask(s), "");
  }
  s.IsMasked = true;
  s.LatLonFormat = 7;
  EXPECT_EQ(GetLatEditMask(s), "");
  EXPECT_EQ(GetTimeEditMask(), "99:99:99;1;");
}

TEST(CoordinatesParse, LatitudesAndLongitudes) {
  const struct {
    const char* text;
    bool lon;
    double deg;
  } cases[] = {
      {"s45°30'", false, -45.5},          {"S45°30'", false, -45.5},     {"N46°03'30\"", false, Dms(46, 3, 30)},
      {"n46°03.5'", false, Dms(46, 3, 30)}, {" N46.5° ", false, 46.5},  {"n46.5", false, 46.5},
      {"n45°30", false, 45.5},            {"46.5", false, 46.5},         {"-12.25", false, -12.25},
      {"90", false, 90},                  {"-180", true, -180},          {"e180", true, 180},
      {"W014°30'00\"", true, -14.5},      {"w14°30'00.5\"", true, -Dms(14, 30, 0.5)}, {"E8", true, 8},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(c.lon ? StrToLongitude(c.text) : StrToLatitude(c.text), c.deg * Deg, 1e-12) << c.text;
}

TEST(CoordinatesParse, RangeAndFormatErrors) {
  const struct {
    const char* text;
    bool lon;
    const char* message;
  } ranges[] = {
      {"91", false, "Latitude value out of range."},   {"", false, "Latitude value out of range."},
      {"n91", false, "Latitude value out of range."},  {"-90.0001", false, "Latitude value out of range."},
      {"181", true, "Longitude value out of range."},  {"", true, "Longitude value out of range."},
  };
  for (const auto& c : ranges) {
    try {
      c.lon ? StrToLongitude(c.text) : StrToLatitude(c.text);
      ADD_FAILURE() << c.text << " accepted";
    } catch (const EConvertError&) {
      ADD_FAILURE() << c.text << " raised a conversion error";
    } catch (const EAppError& e) {
      EXPECT_EQ(e.Message(), c.message) << c.text;
    }
  }
  for (const char* text : {"12,5", "n45°x'", "abc", "n10°20'30\" 4"}) EXPECT_THROW(StrToLatitude(text), EConvertError) << text;
  EXPECT_EQ(StrToLatitudeDef("91", 7), 7);
  EXPECT_EQ(StrToLongitudeDef("x", -3), -3);
  EXPECT_NEAR(StrToLongitudeDef("E8", 0), 8 * Deg, 1e-15);
}

TEST(CoordinatesParse, DmsTexts) {
  EXPECT_NEAR(DmsTextToDeg("46°30'15\""), Dms(46, 30, 15), 1e-12);
  EXPECT_NEAR(DmsTextToDeg("30'"), 0.5, 1e-12);
  EXPECT_NEAR(DmsTextToDeg("45°30"), 45.5, 1e-12);
  const struct {
    const char* text;
    double deg;
  } colon[] = {
      {"46:30:00N", 46.5}, {"46:30:00S", -46.5}, {"14:30:00 w", -14.5}, {"46:30:36", 46.51}, {"46:30", 46.5},
  };
  for (const auto& c : colon) EXPECT_NEAR(DmsStrToRad(c.text), c.deg * Deg, 1e-12) << c.text;
  EXPECT_THROW(DmsStrToRad("1:2:3:4N"), EConvertError);
}

TEST(CoordinatesParse, IgcTexts) {
  EXPECT_NEAR(IgcStrToLat("4630.000N"), 46.5 * Deg, 1e-12);
  EXPECT_NEAR(IgcStrToLat("4630.500S"), -(46 + 30.5 / 60) * Deg, 1e-12);
  EXPECT_NEAR(IgcStrToLat("4630.500s"), -(46 + 30.5 / 60) * Deg, 1e-12);
  EXPECT_NEAR(IgcStrToLon("01430.000W"), -14.5 * Deg, 1e-12);
  EXPECT_NEAR(IgcStrToLon("18000.000E"), std::numbers::pi, 1e-12);
  EXPECT_NEAR(IgcStrToLat("46"), 46 * Deg, 1e-12);  // missing fields count 0
  EXPECT_THROW(IgcStrToLat("9100.000N"), EAppError);
  EXPECT_THROW(IgcStrToLon("18000.000W"), EAppError);
  EXPECT_THROW(IgcStrToLon("18000.001E"), EAppError);
}

// The masks in the form a line edit takes: letters and optional digits
// renamed, the keep-literals field dropped, the blank character kept.
TEST(CoordinatesFormat, InputMasksOfEditMasks) {
  const struct {
    const char* edit;
    const char* input;
  } cases[] = {
      {"L99°99'99\";1;_", "A00°00'00\";_"},
      {"L999.999999°;1;_", "A000.000000°;_"},
      {"99:99:99;1;", "00:00:00; "},
      {"00\\;0;0;*", "99\\;9;*"},
      {"Day D;1;_", "\\Dny \\D;_"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ToInputMask(QString::fromUtf8(c.edit)), QString::fromUtf8(c.input)) << c.edit;
}
