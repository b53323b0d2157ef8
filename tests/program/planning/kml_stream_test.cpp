// The KML writer's pieces: colour texts and styles, coordinates, zone
// outlines, gx:Track placemarks, folder visibility, airspace styles and the
// KMZ archive's entries.
#include <gtest/gtest.h>

#include <QDate>
#include <QFile>
#include <QImage>
#include <QSettings>
#include <QTemporaryDir>
#include <cmath>
#include <numbers>

#include "core/image_utils.h"
#include "planning/airspace_container.h"
#include "planning/kml_stream.h"
#include "planning/obs_zone.h"
#include "planning/task.h"

namespace {

// Dist is the haversine great-circle distance in metres on a sphere of radius kR, with inputs in
// radians.
constexpr double kDeg = std::numbers::pi / 180;
constexpr double kR = 6370775.0198391363;

QString Text(const TKMLStream& kml) { return QString::fromUtf8(kml.ToBytes()); }

double Dist(const TLoLaPoint& a, const TLoLaPoint& b) {
  const double dla = double(b.la) - a.la, dlo = double(b.lo) - a.lo;
  const double h = std::sin(dla / 2) * std::sin(dla / 2) +
                   std::cos(double(a.la)) * std::cos(double(b.la)) * std::sin(dlo / 2) * std::sin(dlo / 2);
  return 2 * kR * std::asin(std::sqrt(h));
}

// Fix(i) is i seconds after 10:00:00 in tsec (36000 s). when counts days from the QDate epoch in
// the code plus the day fraction of 12:34:56 + i, so Fix(1) is written as 12:34:57. Each step
// moves 1e-5 rad north and adds 1 to the altitude.
TKmlFix Fix(int i) {
  TKmlFix f;
  f.tsec = 36000 + i;
  f.when = QDate(1899, 12, 30).daysTo(QDate(2023, 6, 1)) + (12 * 3600 + 34 * 60 + 56 + i) / 86400.0;
  f.alt = 1000 + i;
  f.lat = 46 * kDeg + i * 1e-5;
  f.lon = 15 * kDeg;
  return f;
}

}  // namespace

TEST(KmlStream, ColoursStylesAndCoordinates) {
  // ColorToKmlHex keeps the value's six hex digits in order: 255 gives 0000ff and 0x123456 gives
  // 123456.
  EXPECT_EQ(TKMLStream::ColorToKmlHex(255), "0000ff");
  EXPECT_EQ(TKMLStream::ColorToKmlHex(0x123456), "123456");

  TKMLStream kml;
  kml.BeginKml22Doc("/tmp/doc.kml", "d");
  // Adding the same colour twice still writes one style, as the counts below check.
  kml.AddLineStyle(255);
  kml.AddLineStyle(255);
  kml.AddEmptyLineStyle();
  TTask task;
  task.AddNewPoint("Here", 46 * kDeg, 15 * kDeg);
  task.AddNewPoint("There", 46.1 * kDeg, 15.1 * kDeg);
  // The altitude 1234.4 is written as 1234, and the point's position is written lon first after
  // twelve spaces.
  kml.WriteTask(task, 1234.4);
  kml.EndKmlDoc();
  const QString text = Text(kml);
  EXPECT_EQ(text.count("<Style id=\"ff0000ff\">"), 1);
  EXPECT_EQ(text.count("<color>ff0000ff</color>"), 1);
  EXPECT_TRUE(text.contains("<Style id=\"00000000\">"));
  EXPECT_TRUE(text.contains("<color>00000000</color>"));
  EXPECT_TRUE(text.contains("<coordinates>            15.00000,46.00000,0</coordinates>"));
  EXPECT_TRUE(text.contains("15.00000,46.00000,1234"));
}

TEST(KmlStream, ZoneOutlines) {
  const double lat0 = 46 * kDeg, lon0 = 15 * kDeg;
  const TLoLaPoint centre{float(lon0), float(lat0)};
  const auto isCentre = [&](const TLoLaPoint& p) { return Dist(p, centre) < 1; };

  TObsZone line;
  line.LineOnly = true;
  line.r1 = 1000;
  line.a12 = 30 * kDeg;
  // A line zone gives its two ends, r1 on each side of the centre, so they are 2 × 1000 m apart.
  const auto ends = TKMLStream::ZoneOutline(lat0, lon0, line);
  ASSERT_EQ(ends.size(), 2u);
  EXPECT_NEAR(Dist(ends[0], ends[1]), 2000, 1);
  // Perpendicular to the zone direction: the line runs along 120°/300°.
  const double dx = (double(ends[0].lo) - ends[1].lo) * std::cos(lat0), dy = double(ends[0].la) - ends[1].la;
  EXPECT_NEAR(std::fabs(std::sin(30 * kDeg) * dx + std::cos(30 * kDeg) * dy) / std::hypot(dx, dy), 0, 1e-3);

  TObsZone cylinder;
  cylinder.r1 = 500;
  // a1 = π is a full circle, drawn as 100 points that each lie 500 m from the centre.
  cylinder.a1 = std::numbers::pi;
  const auto circle = TKMLStream::ZoneOutline(lat0, lon0, cylinder);
  ASSERT_EQ(circle.size(), 100u);
  for (const TLoLaPoint& p : circle) EXPECT_NEAR(Dist(p, centre), 500, 1);

  TObsZone sector;
  sector.r1 = 3000;
  sector.a1 = std::numbers::pi / 4;
  // With a1 = π/4 the sector has 103 points: 100 arc points, the arc end again, the centre, and
  // the arc start again to close the ring. None of the 100 arc points is at the centre.
  const auto pie = TKMLStream::ZoneOutline(lat0, lon0, sector);
  ASSERT_EQ(pie.size(), 103u);
  EXPECT_LT(Dist(pie[99], pie[100]), 1);   // the arc end
  EXPECT_TRUE(isCentre(pie[101]));
  EXPECT_LT(Dist(pie[102], pie[0]), 1);    // the arc start
  for (size_t i = 0; i < 100; ++i) EXPECT_FALSE(isCentre(pie[i]));
}

TEST(KmlStream, GxTrackSplitsOnlyAfterTenPoints) {
  struct TCase {
    int sameColourSteps;
    int placemarks;
  };
  // Five same-colour steps before the colour changes stay in one placemark; ten steps give two.
  for (const TCase c : {TCase{5, 1}, TCase{10, 2}}) {
    TKMLStream kml;
    kml.BeginOgcKmlDoc("/tmp/t.kml", "d");
    kml.BeginFlightsFolderPlain();
    for (int i = 1; i <= c.sameColourSteps; ++i) kml.WriteGxTrack(255, false, Fix(i), Fix(i - 1));
    kml.WriteGxTrack(0xFF0000, false, Fix(c.sameColourSteps + 1), Fix(c.sameColourSteps));
    kml.EndFolder();
    kml.EndKmlDoc();
    const QString text = Text(kml);
    EXPECT_EQ(text.count("<Placemark"), c.placemarks) << c.sameColourSteps;
    EXPECT_EQ(text.count("<gx:Track>"), c.placemarks);
    EXPECT_TRUE(text.contains("<when>2023-06-01T12:34:57.000Z</when>"));
  }
}

TEST(KmlStream, FolderVisibilityReachesItsPlacemarks) {
  TKMLStream kml;
  kml.BeginKml22Doc("/tmp/v.kml", "d");
  kml.BeginFlightsFolder();
  kml.BeginFolder("Altitude", true);
  kml.WriteTrackLine(Fix(1), Fix(0), false, 255);
  kml.EndFlight();
  kml.BeginFolder("Speed", false);
  kml.WriteTrackLine(Fix(1), Fix(0), false, 255);
  kml.EndFlight();
  kml.EndFolder();
  kml.EndKmlDoc();
  const QString text = Text(kml);
  const qsizetype alt = text.indexOf("<Folder id=\"Altitude\">"), speed = text.indexOf("<Folder id=\"Speed\">");
  ASSERT_GE(alt, 0);
  ASSERT_GT(speed, alt);
  const QString altPart = text.mid(alt, speed - alt), speedPart = text.mid(speed);
  // The visible folder and its placemark both carry visibility 1. The hidden folder passes 0 to
  // its placemark in the same way, giving two tags in each part.
  EXPECT_EQ(altPart.count("<visibility>1</visibility>"), 2);
  EXPECT_EQ(altPart.count("<visibility>0</visibility>"), 0);
  EXPECT_EQ(speedPart.count("<visibility>0</visibility>"), 2);
}

TEST(KmlStream, AirspaceWithoutItsOwnWidthWritesNone) {
  QTemporaryDir dir;
  QSettings store(dir.filePath("s.ini"), QSettings::IniFormat);
  TAirspaceContainer airspace(&store);
  const float la = float(46 * kDeg), lo = float(15 * kDeg), h = float(0.05 * kDeg);
  // Width -1 writes a style with no width element and width 3 writes width 3. The styles are
  // numbered ASS1 and ASS2 in the order the items were added. The box passed to WriteAirspaces
  // reaches 2h past the centre on every side, so both squares lie inside it.
  for (const int width : {-1, 3}) {
    auto item = std::make_unique<TAirspaceItem>();
    item->Name = width < 0 ? "Plain" : "Wide";
    item->AsClass = 4;
    item->LineWidth = width;
    item->Points = {{lo - h, la - h}, {lo + h, la - h}, {lo + h, la + h}, {lo - h, la + h}};
    item->Lower = 300;
    item->Upper = 2000;
    airspace.AddItem(std::move(item));
  }
  TKMLStream kml;
  kml.BeginKml22Doc("/tmp/a.kml", "d");
  kml.WriteAirspaces(&airspace, la + 2 * h, lo + 2 * h, la - 2 * h, lo - 2 * h);
  kml.EndKmlDoc();
  const QString text = Text(kml);
  const qsizetype plain = text.indexOf("<Style id=\"ASS1\">"), wide = text.indexOf("<Style id=\"ASS2\">");
  ASSERT_GE(plain, 0);
  ASSERT_GE(wide, 0);
  EXPECT_FALSE(text.mid(plain, text.indexOf("</Style>", plain) - plain).contains("<width>"));
  EXPECT_TRUE(text.mid(wide, text.indexOf("</Style>", wide) - wide).contains("<width>3</width>"));
}

TEST(KmlStream, KmzPacksPhotosAndTheirIconOnlyWithPhotos) {
  QTemporaryDir dir;
  QStringList photos;
  for (const char* name : {"one.jpg", "two.jpg"}) {
    QFile f(dir.filePath(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray("photo ") + name);
    photos << f.fileName();
  }
  QImage icon(8, 8, QImage::Format_ARGB32);
  icon.fill(Qt::red);
  TKMLStream kml;
  kml.BeginKml22Doc(dir.filePath("f.kml"), "d");
  kml.EndKmlDoc();
  struct TCase {
    QStringList photos;
    QStringList names;
  };
  // The same document is saved twice to one path. Without photos the archive holds only the KML,
  // not even the icon. With photos, they follow the KML in the given order, their bytes unchanged,
  // and the icon comes last.
  for (const TCase& c : {TCase{{}, {"f.kml"}}, TCase{photos, {"f.kml", "one.jpg", "two.jpg", "photoicon.png"}}}) {
    QString error;
    ASSERT_TRUE(kml.SaveKmz(dir.filePath("f.kmz"), c.photos, icon, &error)) << error.toStdString();
    QFile zip(dir.filePath("f.kmz"));
    ASSERT_TRUE(zip.open(QIODevice::ReadOnly));
    QStringList names;
    for (const auto& e : UnzipStreamToList(zip.readAll())) {
      names << e.Name;
      if (e.Name == "photoicon.png") {
        EXPECT_EQ(QImage::fromData(e.Data).size(), QSize(8, 8));
      }
      if (e.Name == "two.jpg") {
        EXPECT_EQ(e.Data, "photo two.jpg");
      }
    }
    EXPECT_EQ(names, c.names);
  }
  // A photo that cannot be read fails the archive and says which.
  QString error;
  // A missing photo makes SaveKmz return false, names the file in the error, and leaves no archive
  // behind.
  EXPECT_FALSE(kml.SaveKmz(dir.filePath("g.kmz"), {dir.filePath("gone.jpg")}, icon, &error));
  EXPECT_TRUE(error.contains("gone.jpg"));
  EXPECT_FALSE(QFile::exists(dir.filePath("g.kmz")));
}
