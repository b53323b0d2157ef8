#include "planning/obs_zone.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QPainter>

#include "../core/data_root.h"
#include "core/app_paths.h"
#include "core/xml_writer.h"
#include "planning_fixtures.h"

using namespace planning_test;

namespace {

TUnitSettings Feet() {
  TUnitSettings s;
  s.UnitVal.aa = 3.28084f;
  s.UnitStrAlt = QStringLiteral("ft");
  return s;
}

TObsZone Cylinder(int r1, TObsZoneStyle style = ozSymmetric) {
  TObsZone z;
  z.Style = style;
  z.SpeedStyle = ssPoint;
  z.r1 = r1;
  z.a1 = Pi;
  return z;
}

TObsZone Read(const QString& text) {
  TObsZone z;
  z.LoadFromString(text, true);
  return z;
}

}  // namespace

TEST(ObsZoneText, WrittenForms) {
  const TUnitSettings metres;
  TObsZone z = Cylinder(500);
  EXPECT_EQ(z.OzText(metres), "Style=1,SpeedStyle=1,R1=500m,A1=180,R2=0m,A2=0,MaxAlt=0.0m");
  EXPECT_EQ(z.MakeSharedString(metres), "Style=1,SpeedStyle=1,R1=500m,A1=180,R2=0m,A2=0,Maxa=0.0m");

  // Fixed zones carry their direction; flags follow in a fixed order.
  TObsZone f;
  f.Style = ozFixed;
  f.SpeedStyle = ssStart;
  f.r1 = 3000;
  f.a1 = 45 * Deg;
  f.r2 = 500;
  f.a2 = 22.5 * Deg;
  f.a12 = 270 * Deg;
  f.MaxAlt = 457.2f;
  f.IsAAT = f.LineOnly = f.ReduceDist = f.MovePnt = true;
  EXPECT_EQ(f.OzText(Feet()),
            "Style=0,SpeedStyle=0,R1=3000m,A1=45,R2=500m,A2=22.5,A12=270,MaxAlt=1500.0ft,Move=1,Reduce=1,Line=1,AAT=1");
  // The assigned-area target is never written.
  f.AATLat = 0.8;
  EXPECT_FALSE(f.OzText(metres).contains("Lat"));
}

TEST(ObsZoneText, ReadTable) {
  struct TCase {
    const char* text;
    std::function<bool(const TObsZone&)> check;
  };
  const TCase cases[] = {
      {"Style=1,SpeedStyle=1,R1=500m,A1=180,R2=0m,A2=0,MaxAlt=0.0m",
       [](const TObsZone& z) {
         return z.Style == ozSymmetric && z.SpeedStyle == ssPoint && z.r1 == 500 && std::fabs(z.a1 - Pi) < 1e-12 &&
                z.r2 == 0 && z.a2 == 0 && z.MaxAlt == 0 && !z.MovePnt && !z.A12Explicit;
       }},
      {"MaxAlt=1500ft", [](const TObsZone& z) { return std::fabs(z.MaxAlt - 457.2f) < 1e-3f; }},
      {"Maxa=2km", [](const TObsZone& z) { return z.MaxAlt == 2000; }},
      {"R1=1.5km,R2=0.3nm", [](const TObsZone& z) { return z.r1 == 1500 && z.r2 == 556; }},
      {"SpeedStyle=7", [](const TObsZone& z) { return z.SpeedStyle == ssPoint; }},
      {"SpeedStyle=2", [](const TObsZone& z) { return z.SpeedStyle == ssFinish; }},
      {"SpeedStyle=x", [](const TObsZone& z) { return z.SpeedStyle == ssUnknown; }},
      {"Style=x,R1=abc,A1=?", [](const TObsZone& z) { return z.Style == ozUnknown && z.r1 == 10 && z.a1 == Pi; }},
      {"Move=0", [](const TObsZone& z) { return z.MovePnt; }},
      {"Reduce=no,Line=0,AAT", [](const TObsZone& z) { return z.ReduceDist && z.LineOnly && !z.IsAAT; }},
      {"AAT=1", [](const TObsZone& z) { return z.IsAAT; }},
      {"A12=90", [](const TObsZone& z) { return z.A12Explicit && std::fabs(z.a12 - Pi / 2) < 1e-12; }},
      {" \"R1=700m\" , unknown=5,=3,garbage", [](const TObsZone& z) { return z.r1 == 700; }},
      {"Lat=4630.000N,Lon=01415.500E",
       [](const TObsZone& z) {
         return std::fabs(z.AATLat - 46.5 * Deg) < 1e-9 && std::fabs(z.AATLon - (14 + 15.5 / 60) * Deg) < 1e-9;
       }},
      {"Lat=9530.000N", [](const TObsZone& z) { return z.AATLat == NoValue; }},
  };
  for (const TCase& c : cases) EXPECT_TRUE(c.check(Read(QString::fromUtf8(c.text)))) << c.text;
}

TEST(ObsZoneText, AnUnreadableCoordinateIsKeptAndLogged) {
  const TTestDataRoot root;
  TObsZone z;
  z.AATLat = 0.5;
  z.LoadFromString(QStringLiteral("Lat=9530.000N"), false);
  EXPECT_EQ(z.AATLat, 0.5);
  QFile log(GetLogsDir() + QStringLiteral("/error.log"));
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  EXPECT_TRUE(log.readAll().contains("9530.000N"));
}

TEST(ObsZoneText, ReadKeepsOrResets) {
  TObsZone z = Cylinder(500);
  z.MovePnt = true;
  z.LoadFromString("R2=100m", false);
  EXPECT_EQ(z.r1, 500);
  EXPECT_EQ(z.r2, 100);
  EXPECT_TRUE(z.MovePnt);
  z.SetOzText("R2=100m");
  EXPECT_EQ(z.r1, 10);
  EXPECT_FALSE(z.MovePnt);
}

TEST(ObsZoneText, RoundTripInFeet) {
  TObsZone z = Cylinder(2500, ozFixed);
  z.a12 = 123.4 * Deg;
  z.MaxAlt = 1000;
  z.ReduceDist = true;
  const TObsZone back = Read(z.OzText(Feet()));
  EXPECT_NEAR(back.MaxAlt, 1000, 0.02);
  EXPECT_EQ(back.r1, 2500);
  EXPECT_NEAR(back.a12, z.a12, 1e-9);
  EXPECT_TRUE(back.ReduceDist);
  EXPECT_EQ(back.Style, ozFixed);
}

TEST(ObsZoneOutline, PointCounts) {
  struct TCase {
    int r1, r2;
    double a1Deg, a2Deg;
    bool line;
    int points;
  };
  const TCase cases[] = {
      {1999, 0, 180, 0, false, 30},  {2000, 0, 180, 0, false, 60},   {6999, 0, 180, 0, false, 60},
      {7000, 0, 180, 0, false, 90},  {1999, 0, 45, 0, false, 32},    {7000, 0, 45, 0, false, 92},
      {10000, 500, 45, 180, false, 1 + 90 + 1 + 15 + 15},           {10000, 500, 45, 90, false, 1 + 90 + 1 + 15 + 1 + 15},
      {3000, 500, 180, 0, false, 60 + 15 + 15},                      {500, 0, 180, 0, true, 3},
  };
  for (const TCase& c : cases) {
    TObsZone z;
    z.r1 = c.r1;
    z.r2 = c.r2;
    z.a1 = c.a1Deg * Deg;
    z.a2 = c.a2Deg * Deg;
    z.LineOnly = c.line;
    EXPECT_EQ(z.CreatePoints(Home.lon, Home.lat), c.points) << c.r1 << " " << c.r2 << " " << c.a1Deg;
    EXPECT_EQ(z.OzPtsLen, c.points);
    EXPECT_LE(z.OzPtsLen, TObsZone::MaxOutlinePoints);
  }
}

TEST(ObsZoneOutline, Geometry) {
  // A 90° sector pointing south (a12 north): centre, arc at r1 from 135° to 225°, centre.
  TObsZone z;
  z.r1 = 3000;
  z.a1 = 45 * Deg;
  z.a12 = 0;
  const int n = z.CreatePoints(Home.lon, Home.lat);
  ASSERT_EQ(n, 62);
  const auto pos = [&](int i) { return TPos{z.OzPts[i].la, z.OzPts[i].lo}; };
  EXPECT_LT(Dist(Home, pos(0)), 1);
  EXPECT_LT(Dist(Home, pos(n - 1)), 1);
  EXPECT_NEAR(Dist(Home, pos(1)), 3000, 1);
  EXPECT_NEAR(Course(Home, pos(1)) / Deg, 135, 0.01);
  EXPECT_NEAR(Course(Home, pos(n - 2)) / Deg, 225, 0.01);
  // A line across a12 = 90°: ends north and south, the last repeating the first.
  TObsZone line;
  line.LineOnly = true;
  line.r1 = 1000;
  line.a12 = 90 * Deg;
  ASSERT_EQ(line.CreatePoints(Home.lon, Home.lat), 3);
  EXPECT_NEAR(Course(Home, {line.OzPts[0].la, line.OzPts[0].lo}) / Deg, 180, 0.01);
  EXPECT_NEAR(Course(Home, {line.OzPts[1].la, line.OzPts[1].lo}), 0, 0.0002);
  EXPECT_EQ(line.OzPts[0].la, line.OzPts[2].la);
}

TEST(ObsZone, CopyCompareAndSchemes) {
  const TObsZoneScheme scheme = BuiltInObsZoneSchemes()[2].second;  // FAI sectors with start/finish line
  TObsZone z;
  z.SpeedStyle = ssFinish;
  z.IsAAT = true;
  z.A12Explicit = true;
  z.CopyScheme(zrFinish, scheme);
  EXPECT_EQ(z.r1, 500);
  EXPECT_TRUE(z.LineOnly);
  EXPECT_EQ(z.Style, ozPrev);
  EXPECT_EQ(z.SpeedStyle, ssFinish);
  EXPECT_FALSE(z.IsAAT);
  EXPECT_FALSE(z.A12Explicit);
  EXPECT_EQ(z.AATLat, NoValue);
  // A line zone never counts as the default, even where the default is a line.
  EXPECT_FALSE(z.IsEqualScheme(zrFinish, scheme));
  TObsZone tp;
  tp.CopyScheme(zrPoint, scheme);
  EXPECT_TRUE(tp.IsEqualScheme(zrPoint, scheme));
  tp.MaxAlt = 1;
  EXPECT_FALSE(tp.IsEqualScheme(zrPoint, scheme));

  TObsZone copy;
  copy.CopyZone(z);
  EXPECT_TRUE(copy.IsEqual(&z));
  EXPECT_TRUE(copy.IsEqual(nullptr));
  EXPECT_TRUE(copy.A12Explicit == z.A12Explicit);
  // a12 counts only for fixed zones.
  copy.a12 = z.a12 + 1;
  EXPECT_TRUE(copy.IsEqual(&z));
  copy.Style = z.Style = ozFixed;
  EXPECT_FALSE(copy.IsEqual(&z));
  // Reset keeps a12.
  z.a12 = 1.25;
  z.Reset();
  EXPECT_EQ(z.a12, 1.25);
  EXPECT_EQ(z.r1, 10);
  EXPECT_EQ(z.a1, Pi);
  EXPECT_EQ(z.Style, ozUnknown);
}

TEST(ObsZone, ReadableTexts) {
  const TUnitSettings u;
  struct TCase {
    std::function<TObsZone()> make;
    const char* description;
  };
  const TCase cases[] = {
      {[] { return Cylinder(500); }, "Cylinder R=500m"},
      {[] { return Cylinder(5000); }, "Cylinder R=5.0km"},
      {[] {
         TObsZone z = Cylinder(3000);
         z.a1 = 45 * Deg;
         return z;
       },
       "Symmetrical, R=3.0km, Angle=90°"},
      {[] {
         TObsZone z = Cylinder(3000, ozFixed);
         z.a1 = 45 * Deg;
         z.a12 = 0;
         return z;
       },
       "R=3.0km, Rad1=225°, Rad2=135°"},
      {[] {
         TObsZone z = Cylinder(10000, ozNext);
         z.a1 = 45 * Deg;
         z.r2 = 500;
         z.a2 = Pi;
         z.MaxAlt = 2000;
         return z;
       },
       "To Next Point, Rmin=500m, Rmax=10.0km, Angle=90°, Cylinder R=500m, Max.alt. is 2000m"},
      {[] {
         TObsZone z = Cylinder(1000, ozNext);
         z.LineOnly = true;
         return z;
       },
       "To Next Point, Line 2.0km"},
      {[] {
         TObsZone z = Cylinder(400, ozFixed);
         z.LineOnly = true;
         z.a12 = 90 * Deg;
         return z;
       },
       "Line 800m, Angle=270°"},
  };
  for (const TCase& c : cases) EXPECT_EQ(c.make().Description(u), QString::fromUtf8(c.description));
  TObsZone z = Cylinder(500);
  EXPECT_EQ(z.Description2(u), QString::fromUtf8("Style=Symmetrical, A12=Auto, R1=0.5km, A1=180°, R2=0.0km, A2=0°"));
  z.Style = ozFixed;
  z.a12 = 12.5 * Deg;
  z.LineOnly = true;
  EXPECT_EQ(z.Description2(u),
            QString::fromUtf8("Style=Fixed Value, A12=12.5°, R1=0.5km, A1=180°, R2=0.0km, A2=0°, LineOnly"));
  EXPECT_EQ(ObsZoneStyleName(static_cast<TObsZoneStyle>(9)), "Unknown");
  EXPECT_EQ(SpeedStyleName(ssUnknown), "None");
  EXPECT_DOUBLE_EQ(TObsZone::GetAngDeg(-Pi / 2), 270);
  EXPECT_DOUBLE_EQ(TObsZone::GetAngDeg(2.5 * Pi), 90);
}

TEST(ObsZone, XmlElement) {
  TXMLStream x;
  TObsZone z = Cylinder(500, ozFixed);
  z.a12 = Pi / 2;
  z.MaxAlt = 1200;
  z.ReduceDist = true;
  z.SaveToXMLStream(x, TUnitSettings{});
  const QString text = x.Strings.join('\n');
  EXPECT_EQ(text,
            "<oz>\n  <desc>Cylinder R=500m, Max.alt. is 1200m</desc>\n  <style>0</style>\n  <speedstyle>1</speedstyle>\n"
            "  <r1>500</r1>\n  <a1>180</a1>\n  <a12>90</a12>\n  <maxalt>1200</maxalt>\n  <reduce>1</reduce>\n</oz>");
}

TEST(ObsZone, DrawsSomething) {
  QImage img(200, 200, QImage::Format_ARGB32);
  img.fill(Qt::white);
  {
    QPainter p(&img);
    p.setPen(QPen(Qt::black, 1));
    TObsZone z = Cylinder(10000, ozNext);
    z.a1 = 45 * Deg;
    z.r2 = 500;
    z.a2 = Pi;
    z.Draw(100, 100, 0.005, QStringLiteral("TP1"), p, true);
    // A zone centred in the view at 1 pixel per 100 m.
    const double k = EarthRadiusM / 100;
    TObsZone c = Cylinder(5000);
    const double kx = k * std::cos(Home.lat);
    c.DrawGeo(p, false, Home.lon, Home.lat, kx, -k, 100 - Home.lon * kx, 100 + Home.lat * k);
    EXPECT_GT(c.OzPtsLen, 0);
  }
  int dark = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) dark += qGray(img.pixel(x, y)) < 128;
  EXPECT_GT(dark, 100);
  // The cylinder of 50 px radius passes through (150, 100).
  EXPECT_LT(qGray(img.pixel(150, 100)) + qGray(img.pixel(149, 100)) + qGray(img.pixel(151, 100)), 3 * 200);
}
