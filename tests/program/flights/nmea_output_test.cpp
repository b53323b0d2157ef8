// The replay output's golden NMEA and FLARM sentences.
#include <gtest/gtest.h>

#include <QStringList>
#include <cmath>
#include <numbers>

#include "flights/nmea_output.h"
#include "nmea_golden.h"

using namespace nmea_golden;

namespace {


}  // namespace

TEST(NmeaSentences, GoldenFixWithAndWithoutFixQuality) {
  TFix f = GoldenFix();
  EXPECT_EQ(BuildNmeaSentences(f), kGga + kRmc + kLx);
  f.status = TFixStatus{};
  const QStringList lines = BuildNmeaSentences(f).split("\r\n", Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 3);
  EXPECT_EQ(lines[0], "$GPGGA,123456.00,5130.123,N,01045.678,E,0,6,1.0,512,M,,M,,*55");
  EXPECT_EQ(lines[1], "$GPRMC,123456.00,V,5130.123,N,01045.678,E,38.9,90.0,270272,,*24");
}

TEST(NmeaSentences, LxSpeedFallsBackFromAirspeedToGroundSpeedToNothing) {
  TFix f = GoldenFix();
  f.tas = 25;
  EXPECT_TRUE(BuildNmeaSentences(f).contains("$LXWP0,Y,90.0,512.0,1.50,"));
  f.tas = f.gsp = f.w = -16384;
  EXPECT_TRUE(BuildNmeaSentences(f).contains("$LXWP0,Y,,512.0,,,,,,,90.0,,,,,*"));
}

TEST(NmeaSentences, ChecksumIsUpperCaseWithLeadingZero) {
  // "A" ^ "K" = 0x0A; "a" = 0x61 ^ "A" = 0x20; "+" = 0x2B has a letter digit.
  EXPECT_EQ(NmeaSentence("AK"), "$AK*0A\r\n");
  EXPECT_EQ(NmeaSentence("+"), "$+*2B\r\n");
  EXPECT_EQ(NmeaSentence(""), "$*00\r\n");
}

TEST(FlarmTraffic, NearTrafficGetsASentenceFarTrafficOnlyBecomesNearest) {
  const TFix own = GoldenFix();
  TFix near = own;
  near.la += 1000.0 / 6370775.0198391363;  // 1000 m north
  near.aa = own.aa + 100;
  near.trk = static_cast<float>(180 * kDeg);
  near.gsp = 25;
  near.w = -0.5f;
  TFlarmNearest nearest;
  const QString s = BuildFlarmTraffic(near, 0xABC12, own, nearest);
  EXPECT_TRUE(s.startsWith("$PFLAA,0,1000,0,100,2,ABC12,180,,25.0,-0.5,1*")) << s.toStdString();
  EXPECT_EQ(nearest.Id, "ABC12");
  EXPECT_NEAR(nearest.DistM, std::sqrt(1000.0 * 1000 + 100 * 100), 1e-9);
  EXPECT_NEAR(nearest.BearingDeg, 0, 1e-9);

  // 6 km east: out of range, but the nearest when nothing closer was seen.
  TFix far = own;
  far.lo += 6000.0 / (6370775.0198391363 * std::cos(own.la));
  TFlarmNearest fresh;
  EXPECT_TRUE(BuildFlarmTraffic(far, 7, own, fresh).isEmpty());
  EXPECT_EQ(fresh.Id, "7");
  EXPECT_NEAR(fresh.BearingDeg, 90, 1e-9);
  // It does not replace a nearer one.
  EXPECT_TRUE(BuildFlarmTraffic(far, 7, own, nearest).isEmpty());
  EXPECT_EQ(nearest.Id, "ABC12");
}

