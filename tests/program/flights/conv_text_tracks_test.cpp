// CouTraCi binary tracks and Garmin text tracks to IGC lines.
#include <gtest/gtest.h>

#include "lines_support.h"

#include <cmath>

#include "core/app_error.h"
#include "flights/conv_text_tracks.h"
#include "igc_test_support.h"

using flight_test::Deg;

namespace {

QByteArray Record(int type, QByteArray payload) {
  payload.resize(15, '\0');
  return QByteArray(1, static_cast<char>(type)) + payload;
}

QByteArray Le(int64_t v, int bytes) {
  QByteArray b;
  for (int i = 0; i < bytes; ++i) b.append(static_cast<char>(v >> (8 * i)));
  return b;
}

QByteArray Fix(double latDeg, double lonDeg, uint32_t t1990, int altM) {
  auto semi = [](double deg) { return -std::llround(deg / 180 * 2147483648.0); };  // stored negated
  return Record(0x88, Le(semi(latDeg), 4) + Le(semi(lonDeg), 4) + Le(t1990, 4) + Le(altM, 2));
}

}  // namespace

TEST(CouTraCi, HeaderAtTheFirstFixAndStopAtABadSignature) {
  const QByteArray data = Record(0, "CouTraCi") + Record(0x44, "PILOT NAME     ") + Record(0x45, "ASW 20") +
                          Record(0x46, "D-KXYZ") + Record(0x10, "skipped") + Fix(46.5, 15.25, 0, 500) +
                          Fix(-33.25, -70.5, 365 * 86400 + 3661, -12) + Record(0, "Other") +
                          Fix(1, 1, 100, 100) + QByteArray("tail");
  QStringList lines = {QStringLiteral("old line")};
  ConvertCouTraCiData(data, lines);
  const QStringList expected = {
      "HFDTE010190",  // time 0 is 1 January 1990
      "HFPLTPILOT:PILOT NAME",
      "HFGTYGLIDERTYPE:ASW 20",
      "HFGIDGLIDERID:D-KXYZ",
      "B0000004630000N01515000EA0050000500",
      "B0101013315000S07030000WA-0012-0012",
  };
  EXPECT_EQ(Joined(lines), Joined(expected));
}

TEST(GarminTrack, CoordinateTexts) {
  struct TCase {
    const char* text;
    int mode;
    double deg;
  };
  const TCase cases[] = {
      {"N4612.345", 2, 46 + 12.345 / 60},
      {"S4612.345", 2, -(46 + 12.345 / 60)},
      {"W01512.000", 2, -15.2},
      {"46.5", 1, 46.5},
      {"E-12.5", 1, -12.5},
      {"N461230.5", 3, 46 + 12.0 / 60 + 30.5 / 3600},
      {"", 2, 0},
      {"N4612", 2, 0},    // no decimal point
      {"N12.5", 2, 0},    // no degrees before the minutes
      {"4612.345", 0, 0}, // mode unknown
      {"abc.de", 1, 0},
  };
  for (const TCase& c : cases)
    EXPECT_NEAR(GarminCoordToRad(QString::fromLatin1(c.text), c.mode), c.deg * Deg, 1e-12) << c.text;
}

TEST(GarminTrack, PointsBecomeFixesWithTheirHeader) {
  const QStringList text = {
      "H  SOFTWARE NAME & VERSION",
      "M  G  WGS 84               121 +0.000000e+00",
      "U  LAT LON DM",
      "T  N4612.345 E01512.000 12-MAY-09 12:34:56 -9999",
      "T  N4612.400 W01512.100 12-MAY-09 12:35:00 1234.6",
      "T  S0012.400 E00012.100 12-MAY-09 12:35:04 abc",
  };
  QStringList lines;
  ConvertGarminText(text, QStringLiteral("a.trk"), lines);
  const QStringList expected = {
      "AGARUNKNOWN",
      "HFDTE120509",
      "HFFXA100",
      "HFDTM100DATUM:WGS 84",
      "HFGPSGPS:GARMIN",
      "HFFTYFRTYPE:GARMIN,UNKNOWN",
      "B1234564612345N01512000EA0000000000",
      "B1235004612400N01512100WA0123501235",
      "B1235040012400S00012100EA0000000000",
  };
  EXPECT_EQ(Joined(lines), Joined(expected));

  // Months: any name that is not JAN..NOV counts as December.
  QStringList other;
  ConvertGarminText({"U  LAT LON DEG", "T  46.5 15.25 01-XYZ-21 10:00:00 0"}, QStringLiteral("b.trk"), other);
  EXPECT_EQ(other.value(1), "HFDTE011221");
  EXPECT_EQ(other.value(6), "B1000004630000N01515000EA0000000000");
}

TEST(GarminTrack, OtherCoordinateSystemsAreRefused) {
  QStringList lines;
  try {
    ConvertGarminText({"U  UTM UPS"}, QStringLiteral("grid.trk"), lines);
    FAIL() << "no error";
  } catch (const EAppError& e) {
    EXPECT_EQ(e.Message(),
              "Flight grid.trk is written in coordinate system\nwhich is not recoginized by Volantis!");
  }
}
