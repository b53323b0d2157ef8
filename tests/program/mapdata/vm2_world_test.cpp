#include <QFileInfo>
#include <QPainter>

#include "pump_until.h"
#include "core/projection.h"
#include "loopback_http_server.h"
#include "mapdata/vm2_world.h"
#include "mapdata_fixture.h"

using citwriter::Rad;

namespace {

struct TSegmentFile {
  const char* name;
  int w, h;
  std::function<uint8_t(int, int)> value;
};
// EuroAfrica: its column number; the others a constant each.
const TSegmentFile kFiles[] = {
    {"EuroAfrica.cim", 1739, 2375, [](int x, int) { return static_cast<uint8_t>(x % 256); }},
    {"SouthAmerica.cim", 1194, 1527, [](int, int) { return uint8_t{7}; }},
    {"NorthAmerica.cim", 3586, 1313, [](int, int) { return uint8_t{9}; }},
    {"Asia.cim", 2672, 1461, [](int, int) { return uint8_t{3}; }},
    {"Oceania.cim", 1914, 1186, [](int, int) { return uint8_t{1}; }},
};

double LonOfGx(double gx) { return Rad(gx * 360 / 8000 - 180); }
double LatOfGy(double gy) { return Rad(90 - gy * 180 / 4000); }

}  // namespace

class Vm2World : public MapDataFolder {
 protected:
  static TZipEntryList Segments() {
    static const TZipEntryList list = [] {
      TZipEntryList l;
      for (const TSegmentFile& f : kFiles) l.push_back({QLatin1String(f.name), citwriter::Bmp8(f.w, f.h, f.value)});
      return l;
    }();
    return list;
  }
  void WriteSegments() {
    for (const TZipEntry& e : Segments()) ASSERT_TRUE(WriteBytes(Data() + e.Name, e.Data));
  }
};

TEST_F(Vm2World, LookUpsTakeTheContainingCellOfTheFirstSegment) {
  WriteSegments();
  TVM2World world(nullptr, Data(), QString(), nullptr, false);
  ASSERT_TRUE(world.Loaded());
  struct TCase {
    const char* what;
    double gx, gy;
    bool interpolate;
    double expected;
  } cases[] = {
      {"255", 3589 + 255.5, 1000.5, false, 6500},
      {"1", 7333, 2666, false, 25.490196078431374},
      {"column 3600, not 3601", 3600.9, 1000, false, 11 * 6500.0 / 255},
      {"both Americas: South America", 3000, 1719.5, false, 7 * 6500.0 / 255},
      {"blended", 3589 + 20.25, 1000, true, 20.25 * 6500.0 / 255},
      {"80 degrees north", 4000, 222, false, -16384},
      {"west of column 1", 0.5, 1000, false, -16384},
  };
  for (const TCase& t : cases)
    EXPECT_NEAR(world.GetAltAt(t.interpolate, LonOfGx(t.gx), LatOfGy(t.gy)), t.expected, 1e-6) << t.what;
}

TEST_F(Vm2World, StatisticsCountWholeMetres) {
  WriteSegments();
  TVM2World world(nullptr, Data(), QString(), nullptr, false);
  // A 20 x 20 pixel view over Oceania (grid value 1 everywhere).
  const double kx = 20 / Rad(1.0), ky = -kx;
  const double nx = -kx * Rad(150.0), ny = -ky * Rad(-30.0);
  const TLoLaRect box = LoLaRect(static_cast<float>(Rad(150.0)), static_cast<float>(Rad(-30.0)),
                                 static_cast<float>(Rad(151.0)), static_cast<float>(Rad(-31.0)));
  double lo, hi, avg;
  ASSERT_TRUE(world.GetStatistics(box, QRect(0, 0, 20, 20), kx, nx, ky, ny, lo, hi, avg));
  EXPECT_EQ(lo, 25);
  EXPECT_EQ(hi, 25);
  EXPECT_EQ(avg, 25);
  // A view wholly north of 72 degrees has no samples.
  const TLoLaRect north = LoLaRect(static_cast<float>(Rad(10.0)), static_cast<float>(Rad(80.0)),
                                   static_cast<float>(Rad(11.0)), static_cast<float>(Rad(73.0)));
  EXPECT_FALSE(world.GetStatistics(north, QRect(0, 0, 20, 20), kx, -kx * Rad(10.0), ky, -ky * Rad(80.0), lo, hi, avg));
  EXPECT_EQ(lo, -16384);
  EXPECT_EQ(hi, -16384);
  EXPECT_EQ(avg, -16384);
}

TEST_F(Vm2World, TilesKeepTheNorthernSeaAndPaintingDropsGrids) {
  WriteSegments();
  TVM2World world(nullptr, Data(), QString(), nullptr, false);
  const double kx = 256 / Rad(1.0);
  auto tile = [&](double lonDeg, double latDeg) {
    return TQZTransform(kx, -kx, -kx * Rad(lonDeg), kx * Rad(latDeg), 96);
  };
  QImage bitmap(256, 256, QImage::Format_ARGB32);
  bitmap.fill(0x003783B5);
  bitmap.setPixel(20, 20, 0xFF00FF00);  // land the northern polygons drew
  world.PaintTile(bitmap, bitmap.rect(), tile(10.0, 65.5));
  EXPECT_EQ(bitmap.pixel(10, 10), 0x003783B5u);
  EXPECT_NE(bitmap.pixel(20, 20), 0xFF00FF00u);
  EXPECT_EQ(bitmap.pixel(20, 20) >> 24, 0xFFu);

  QImage south(256, 256, QImage::Format_ARGB32);
  south.fill(0x003783B5);
  world.PaintTile(south, south.rect(), tile(10.0, 50.5));
  EXPECT_NE(south.pixel(10, 10), 0x003783B5u);
  // The memory bound keeps one grid at large scales; a grid a reader holds stays valid.
  for (double gx : {7333.0, 3000.0, 6000.0}) world.GetAltAt(false, LonOfGx(gx), LatOfGy(gx == 7333 ? 2666 : 1000));
  const std::shared_ptr<const TWorldGrid> held = world.GetSegment(0)->Data();
  world.MemoryBound(4, 1000000);
  int loaded = 0;
  for (int i = 0; i < world.SegmentCount(); ++i) loaded += world.GetSegment(i)->HasData();
  EXPECT_EQ(loaded, 1);
  EXPECT_TRUE(world.GetSegment(4)->HasData());  // the last in list order stays
  ASSERT_NE(held, nullptr);
  EXPECT_EQ((*held)[255], 255);

  // A screen paint without a transform draws nothing.
  QImage canvas(50, 50, QImage::Format_ARGB32);
  canvas.fill(0xFF123456);
  QPainter painter(&canvas);
  world.Paint(painter, LoLaRect(0, 1, 1, 0), QRect(0, 0, 50, 50), 0, 0, -100, 0, 1000000, false);
  painter.end();
  EXPECT_TRUE(world.Bitmap().isNull());
  EXPECT_EQ(canvas.pixel(25, 25), 0xFF123456u);
}

TEST_F(Vm2World, DamagedOrWrongSizedSegmentsAnswerNoValue) {
  WriteSegments();
  ASSERT_TRUE(WriteBytes(Data() + QStringLiteral("Oceania.cim"), citwriter::Bmp8(10, 10, [](int, int) { return 5; })));
  ASSERT_TRUE(WriteBytes(Data() + QStringLiteral("Asia.cim"), "BM broken"));
  TVM2World world(nullptr, Data(), QString(), nullptr, false);
  EXPECT_EQ(world.GetAltAt(true, LonOfGx(7333), LatOfGy(2666)), -16384);
  EXPECT_EQ(world.GetAltAt(false, LonOfGx(6000), LatOfGy(1000)), -16384);
  // A file that vanished after the segments were made.
  QFile::remove(Data() + QStringLiteral("SouthAmerica.cim"));
  EXPECT_EQ(world.GetAltAt(false, LonOfGx(3000), LatOfGy(1719.5)), -16384);
}

TEST_F(Vm2World, StartUpGoesOnWithoutFilesOrServer) {
  int port;
  {
    loopback::LoopbackHttpServer gone;
    port = gone.Port();
  }
  bool refreshDue = true;
  TVM2ContainerPlaces places = Places();
  places.NoWorldDownload = false;
  places.WorldRefreshDue = &refreshDue;
  places.CimUrl = QStringLiteral("http://127.0.0.1:%1/world.zip").arg(port);
  TVM2Container container(places);
  RunEventsFor(300);
  EXPECT_FALSE(container.World().Loaded());
  EXPECT_FALSE(refreshDue);  // only the missing files count
  EXPECT_EQ(container.World().GetAltAt(false, Rad(10.0), Rad(45.0)), -16384);
  EXPECT_FALSE(QFileInfo::exists(Data() + QStringLiteral("world.zip")));
}

TEST_F(Vm2World, AServedArchiveIsUnpackedAndLoaded) {
  TZipEntryList entries = Segments();
  entries.push_back({QStringLiteral("../x.cim"), QByteArray("outside")});
  entries.push_back({QStringLiteral("sub/y.cim"), QByteArray("elsewhere")});
  const QByteArray zip = ZipListToStream(entries);
  loopback::LoopbackHttpServer server;
  server.SetHandler([&](const loopback::HttpRequest&) {
    return loopback::HttpResponse::Status(200, std::string(zip.constData(), static_cast<size_t>(zip.size())));
  });
  WriteSegments();  // all present, but a refresh is due
  bool refreshDue = true;
  TVM2ContainerPlaces places = Places();
  places.NoWorldDownload = false;
  places.WorldRefreshDue = &refreshDue;
  places.CimUrl = QString::fromStdString(server.Url("/world.zip"));
  ASSERT_TRUE(WriteBytes(Data() + QStringLiteral("Oceania.cim"), citwriter::Bmp8(10, 10, [](int, int) { return 5; })));
  TVM2Container container(places);
  ASSERT_TRUE(PumpUntil([&] { return !refreshDue; }));
  EXPECT_TRUE(container.World().Loaded());
  EXPECT_FALSE(QFileInfo::exists(Data() + QStringLiteral("world.zip")));
  EXPECT_FALSE(QFileInfo::exists(FTemp.filePath(QStringLiteral("data/../x.cim"))));
  EXPECT_FALSE(QFileInfo::exists(FTemp.filePath(QStringLiteral("x.cim"))));
  EXPECT_FALSE(QFileInfo::exists(Data() + QStringLiteral("sub/y.cim")));
  EXPECT_NEAR(container.World().GetAltAt(false, LonOfGx(7333), LatOfGy(2666)), 25.490196078431374, 1e-9);
  EXPECT_EQ(server.RequestCount(), 1);
}
