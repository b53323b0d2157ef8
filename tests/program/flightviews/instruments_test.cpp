#include "flightviews/instruments.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <cmath>
#include <numbers>

#include "../core/golden_image.h"
#include "core/atmosphere.h"
#include "flights/flight.h"

namespace {

constexpr double Pi = std::numbers::pi;
constexpr double Ft = 3.2808399, Kt = 1.942606, Mph = 2.236937682;

TFix FixOf(double altM, double varioMps, double gspMps, double tasMps = -16384) {
  TFix f = EmptyFix();
  f.aa = static_cast<float>(altM);
  f.w = static_cast<float>(varioMps);
  f.gsp = static_cast<float>(gspMps);
  f.tas = static_cast<float>(tasMps);
  return f;
}

double Angle(int kind, const TDialUnits& u, const TFix& f) {
  double a = -999;
  EXPECT_TRUE(NeedleAngle(kind, u, f, a)) << "kind " << kind;
  return a;
}

const TDialUnits Metric = TDialUnits::Of(1, 1, 3.6);
const TDialUnits Imperial = TDialUnits::Of(Ft, Kt, Kt);

}  // namespace

TEST(InstrumentsTest, UnitFactorsChooseFacesWithinOneThousandth) {
  const struct {
    double alt, vario, speed;
    const char *altFace, *varioFace, *speedFace;
  } cases[] = {
      {1, 1, 3.6, "ALTMETERKM", "VARIOMPS", "AIRSPEEDKPH"},
      {1.0009, 0.9991, 1, "ALTMETERKM", "VARIOMPS", "AIRSPEEDKPH"},
      {Ft, Kt, Kt, "ALTMETERFT", "VARIOKT", "AIRSPEEDKT"},
      {Ft, 196.850394, Mph, "ALTMETERFT", "VARIOKT", "AIRSPEEDMPH"},
      {Ft, 2, 5, "ALTMETERFT", "BAD", "BAD"},
  };
  for (const auto& c : cases) {
    const TDialUnits u = TDialUnits::Of(c.alt, c.vario, c.speed);
    EXPECT_EQ(u.AltimeterFace(), QString::fromLatin1(c.altFace));
    EXPECT_EQ(u.VarioFace(), QString::fromLatin1(c.varioFace));
    EXPECT_EQ(u.AirspeedFace(), QString::fromLatin1(c.speedFace));
  }
}

TEST(InstrumentsTest, NeedleAnglesFollowTheDialFormulas) {
  // 2,500 m: slow hand at 9 o'clock, fast hand at 12.
  EXPECT_NEAR(Angle(ikAltSlow, Metric, FixOf(2500, 0, 0)), Pi, 1e-9);
  EXPECT_NEAR(Angle(ikAltFast, Metric, FixOf(2500, 0, 0)), 3 * Pi / 2, 1e-9);
  // Ties round to even: 1500.5 m counts 1500, 1501.5 m counts 1502.
  EXPECT_NEAR(Angle(ikAltFast, Metric, FixOf(1500.5, 0, 0)), 0.5 * 2 * Pi + Pi / 2, 1e-9);
  EXPECT_NEAR(Angle(ikAltFast, Metric, FixOf(1501.5, 0, 0)), 0.502 * 2 * Pi + Pi / 2, 1e-9);
  // Metres draw two hands, feet three; 0 ft points to 12 o'clock.
  double a = 0;
  EXPECT_FALSE(NeedleAngle(ikAltThird, Metric, FixOf(1000, 0, 0), a));
  EXPECT_NEAR(Angle(ikAltThird, Imperial, FixOf(0, 0, 0)), -Pi / 2, 1e-9);
  EXPECT_NEAR(Angle(ikAltSlow, Imperial, FixOf(10000 / Ft, 0, 0)), 2 * Pi - Pi / 2, 1e-6);  // float altitude
  // Vario stops at 5.6 m/s and at 11 kt; 0 points to 9 o'clock.
  EXPECT_NEAR(Angle(ikVario, Metric, FixOf(0, 0, 0)), Pi, 1e-9);
  EXPECT_NEAR(Angle(ikVario, Metric, FixOf(0, 8, 0)), 5.6 / 3.3 * Pi / 2 + Pi, 1e-9);
  EXPECT_NEAR(Angle(ikVario, Metric, FixOf(0, -8, 0)), -5.6 / 3.3 * Pi / 2 + Pi, 1e-9);
  EXPECT_NEAR(Angle(ikVario, Imperial, FixOf(0, 30 / Kt, 0)), 11 / 3.3 * Pi / 4 + Pi, 1e-9);
  // Airspeed: 0 km/h at 90°, 0 kt at 270°.
  EXPECT_NEAR(Angle(ikAirspeed, Metric, FixOf(0, 0, 0)), Pi / 2, 1e-9);
  EXPECT_NEAR(Angle(ikAirspeed, Imperial, FixOf(0, 0, 0)), 3 * Pi / 2, 1e-9);
  const double b = 100;  // km/h, middle band
  EXPECT_NEAR(Angle(ikAirspeed, Metric, FixOf(0, 0, b / 3.6)),
              (b * 3.6103503996004043 - 19.431585914086206 - b * b * 0.006600574425574446) * Pi / 180, 1e-6);
}

TEST(InstrumentsTest, MissingValuesCountZeroAndAirspeedFallsBackToGroundSpeed) {
  // No pressure altitude: the altimeter at 0.
  EXPECT_NEAR(Angle(ikAltSlow, Metric, FixOf(-16384, 0, 0)), Pi / 2, 1e-9);
  // Without TAS the ground speed shows; with TAS the IAS at the altitude.
  const double gsp = 30;
  EXPECT_NEAR(Angle(ikAirspeed, Metric, FixOf(1000, 0, gsp)),
              (gsp * 3.6 * 3.6103503996004043 - 19.431585914086206 - std::pow(gsp * 3.6, 2) * 0.006600574425574446) *
                  Pi / 180,
              1e-9);
  const double ias = TasToIas(2000, 40);
  double withTas = 0, fromIas = 0;
  ASSERT_TRUE(NeedleAngle(ikAirspeed, Metric, FixOf(2000, 0, 10, 40), withTas));
  ASSERT_TRUE(NeedleAngleOf(ikAirspeed, Metric, 0, 0, ias, fromIas));
  EXPECT_DOUBLE_EQ(withTas, fromIas);
}

TEST(InstrumentsTest, AnUnsupportedUnitShowsTheBadFaceAndNoNeedle) {
  TCockpitPanel panel;
  panel.Instruments().SetUnits(1, 2, 3.6);  // a vario factor of 2 matches nothing
  const QImage bad = DialFace(QStringLiteral("BAD"));
  ASSERT_FALSE(bad.isNull());
  panel.Instruments().Draw(FixOf(1000, 3, 20));
  EXPECT_EQ(panel.Variometer()->pixmap().toImage().convertToFormat(QImage::Format_RGB32), bad);
  // The metric altimeter did get its needles.
  EXPECT_NE(panel.Altimeter()->pixmap().toImage().convertToFormat(QImage::Format_RGB32),
            DialFace(QStringLiteral("ALTMETERKM")));
}

TEST(InstrumentsTest, DialsMatchTheirGoldenPictures) {
  const struct {
    double alt, vario, speed;
    const char* name;
  } cases[] = {{1, 1, 3.6, "cockpit_metric.png"}, {Ft, Kt, Kt, "cockpit_ft_kt.png"}};
  for (const auto& c : cases) {
    TCockpitPanel panel;
    panel.Instruments().SetUnits(c.alt, c.vario, c.speed);
    panel.Instruments().Draw(FixOf(1234, 2.4, 25, 30));
    const QImage a = panel.Altimeter()->pixmap().toImage(), v = panel.Variometer()->pixmap().toImage(),
                 s = panel.Airspeed()->pixmap().toImage();
    QImage all(a.width() + v.width() + s.width(), a.height(), QImage::Format_RGB32);
    QPainter p(&all);
    p.drawImage(0, 0, a);
    p.drawImage(a.width(), 0, v);
    p.drawImage(a.width() + v.width(), 0, s);
    p.end();
    // JPEG decoders may differ by a step or two per channel.
    EXPECT_TRUE(MatchesGolden(all, QString::fromLatin1(c.name), 6));
  }
}
