#include "mapdata/tile_container.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <cmath>
#include <numbers>
#include <random>

#include "binding/sqlite_database.h"
#include "binding/sqlite_statement.h"
#include "core/projection.h"
#include "loopback_http_server.h"
#include "write_faults.h"
#include "pump_until.h"

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kDeg = kPi / 180;

QByteArray Encoded(const QImage& image, const char* format, int quality = -1) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format, quality);
  return bytes;
}

// A tile picture of noise: large enough as a file to count as a tile.
QByteArray NoiseTile(const char* format, uint32_t seed) {
  QImage image(256, 256, QImage::Format_RGB32);
  std::mt19937 random(seed);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) image.setPixel(x, y, random() | 0xFF000000u);
  return Encoded(image, format, 90);
}

// A transform that shows exactly the tile (x, y, z) in a 256-pixel square.
TMercTransform TileView(int64_t x, int64_t y, int64_t z) {
  const TLoLaRect centre = TileBounds(2 * x + 1, 2 * y + 1, z + 1);
  return TMercTransform(std::ldexp(256.0, static_cast<int>(z)), centre.l, centre.t, 256, 256, 96);
}

TLoLaRect Inside(const TLoLaRect& b) {
  const float dx = (b.r - b.l) / 4, dy = (b.t - b.b) / 4;
  return LoLaRect(b.l + dx, b.t - dy, b.r - dx, b.b + dy);
}

class TileContainer : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    FPath = FDir.filePath(QStringLiteral("tiles.db"));
  }
  std::unique_ptr<TTileContainer> Open(int workers = 8) {
    auto c = std::make_unique<TTileContainer>(workers);
    c->LoadFromFile(FPath);
    return c;
  }
  static int64_t Count(TTileContainer& c, const QString& sql) {
    QString errors;
    auto st = c.Database()->Query(sql, errors);
    if (!st) return -1;
    st->SetOwnCObjPtr(true);
    return st->Execute() && st->HasData() ? st->ColumnAsInt64(0) : -1;
  }
  static bool Exec(TTileContainer& c, const QString& sql) {
    QString errors;
    return c.Database()->Execute(sql, errors);
  }
  static void Store(TTileContainer& c, TTileSource src, int64_t x, int64_t y, int64_t z, const QByteArray& data) {
    TRawTile raw(src, x, y, z);
    raw.Data = data;
    ASSERT_TRUE(c.StoreTile(raw));
  }

  QTemporaryDir FDir;
  QString FPath;
};

TEST_F(TileContainer, DatabaseHasOneTablePerCachedSourceAndKeepsTilesButCustom) {
  {
    auto c = Open(0);
    ASSERT_TRUE(c->HasDatabase());
    QString errors;
    for (TTileSource src : {tsShades, tsSatellite, tsNight, tsCustom}) {
      auto st = c->Database()->Query(
          QStringLiteral("SELECT sql FROM sqlite_master WHERE type='table' AND name='%1'").arg(GetTableName(src)),
          errors);
      ASSERT_TRUE(st);
      st->SetOwnCObjPtr(true);
      ASSERT_TRUE(st->Execute() && st->HasData()) << GetTableName(src).toStdString();
      EXPECT_EQ(st->FieldAsString(QStringLiteral("sql")),
                QStringLiteral("CREATE TABLE %1 (x INTEGER, y INTEGER, z INTEGER, tile BLOB, date REAL, "
                               "PRIMARY KEY(x, y, z))")
                    .arg(GetTableName(src)));
    }
    EXPECT_EQ(Count(*c, QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type='table'")), 4);
    Store(*c, tsSatellite, 1, 2, 3, NoiseTile("JPEG", 1));
    Store(*c, tsCustom, 1, 2, 3, NoiseTile("PNG", 2));
    Store(*c, tsShades, 4, 5, 6, QByteArray());
  }
  auto c = Open(0);
  double date = 0;
  bool ok = false, found = false;
  auto satellite = c->LoadTileFromDatabase(tsSatellite, date, ok, found, 1, 2, 3);
  ASSERT_TRUE(satellite);
  EXPECT_TRUE(ok && found);
  EXPECT_EQ(satellite->Bitmap.size(), QSize(256, 256));
  EXPECT_GT(date, 40000);  // a day count of this century
  EXPECT_FALSE(c->LoadTileFromDatabase(tsCustom, date, ok, found, 1, 2, 3));
  EXPECT_FALSE(found);
  // An empty blob is found and gives an empty tile.
  auto empty = c->LoadTileFromDatabase(tsShades, date, ok, found, 4, 5, 6);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(found);
  EXPECT_TRUE(empty->Bitmap.isNull());
  // Sources without a table find nothing.
  EXPECT_FALSE(c->LoadTileFromDatabase(tsVectorMap, date, ok, found, 1, 2, 3));
}

TEST_F(TileContainer, AnUnopenableDatabaseLeavesAWorkingContainer) {
  TTileContainer c(0);
  EXPECT_FALSE(c.LoadFromFile(FDir.filePath(QStringLiteral("missing/folder/tiles.db"))));
  TRawTile raw(tsSatellite, 1, 1, 1);
  raw.Data = "x";
  EXPECT_FALSE(c.StoreTile(raw));
  double date = 0;
  bool ok = false, found = true;
  EXPECT_FALSE(c.LoadTileFromDatabase(tsSatellite, date, ok, found, 1, 1, 1));
  EXPECT_FALSE(found);
  c.LimitDigiGlobeCache(100);
  c.ClearDatabase();
}

TEST_F(TileContainer, SatelliteTableIsPrunedAtOpenOldestOfTheDeepestZoomFirst) {
  {
    auto c = Open(0);
    // 96 MiB + a little: 700 tiles at zoom 10, 284 at zoom 12, 100 KiB each,
    // zoom 12 dated 1.0, 2.0, ... so that the oldest are known.
    ASSERT_TRUE(Exec(*c, QStringLiteral("BEGIN")));
    for (int i = 0; i < 700; ++i)
      ASSERT_TRUE(Exec(*c, QStringLiteral("INSERT INTO digitalglobevivid VALUES(%1,0,10,zeroblob(102400),%2)")
                               .arg(i)
                               .arg(50000 + i)));
    for (int i = 0; i < 284; ++i)
      ASSERT_TRUE(Exec(*c, QStringLiteral("INSERT INTO digitalglobevivid VALUES(%1,0,12,zeroblob(102400),%2)")
                               .arg(i)
                               .arg(40000.5 + i * 0.25)));
    ASSERT_TRUE(Exec(*c, QStringLiteral("COMMIT")));
    ASSERT_GT(Count(*c, QStringLiteral("SELECT SUM(LENGTH(tile)) FROM digitalglobevivid")), 96 * 1048576);
  }
  auto c = Open(0);
  EXPECT_LE(Count(*c, QStringLiteral("SELECT SUM(LENGTH(tile)) FROM digitalglobevivid")), 95 * 1048576);
  EXPECT_EQ(Count(*c, QStringLiteral("SELECT COUNT(*) FROM digitalglobevivid WHERE z=10")), 700);
  // One batch: the 199 oldest of zoom 12 went, the newest stayed.
  EXPECT_EQ(Count(*c, QStringLiteral("SELECT COUNT(*) FROM digitalglobevivid WHERE z=12")), 284 - 199);
  EXPECT_EQ(Count(*c, QStringLiteral("SELECT MIN(x) FROM digitalglobevivid WHERE z=12")), 199);
}

TEST_F(TileContainer, PruningEndsWhenABatchDeletesNothing) {
  auto c = Open(0);
  // Equal dates: nothing is older than the 200th oldest.
  ASSERT_TRUE(Exec(*c, QStringLiteral("BEGIN")));
  for (int i = 0; i < 300; ++i)
    ASSERT_TRUE(
        Exec(*c, QStringLiteral("INSERT INTO digitalglobevivid VALUES(%1,0,9,zeroblob(10240),45000.125)").arg(i)));
  ASSERT_TRUE(Exec(*c, QStringLiteral("COMMIT")));
  c->LimitDigiGlobeCache(6);  // 1 MiB, below the 3 MiB stored
  EXPECT_EQ(Count(*c, QStringLiteral("SELECT COUNT(*) FROM digitalglobevivid")), 300);
  // Fewer than 200 at the deepest zoom: that whole level goes, then the next.
  ASSERT_TRUE(Exec(*c, QStringLiteral("INSERT INTO digitalglobevivid VALUES(0,0,11,zeroblob(10240),45000.5)")));
  c->LimitDigiGlobeCache(6);
  EXPECT_EQ(Count(*c, QStringLiteral("SELECT COUNT(*) FROM digitalglobevivid WHERE z=11")), 0);
}

TEST(TileCoverage, ShadingExistsAtZoom12And13OnlyInTheBoxes) {
  const auto at = [](double lonDeg, double latDeg, int64_t z) {
    return TTileContainer::IsTileAvailable(tsShades, TileXAt(lonDeg * kDeg, z), TileYAt(latDeg * kDeg, z), z);
  };
  const struct {
    double lon, lat;
    int64_t z;
    bool available;
  } cases[] = {
      {30, 30, 11, true},  {30, 30, 12, false}, {11, 46, 12, true},  {11, 46, 13, true},  {11, 46, 14, false},
      {-100, 40, 13, true}, {20, 52, 13, false}, {140, -30, 12, false}, {0, 0, 5, true},
  };
  for (const auto& c : cases) EXPECT_EQ(at(c.lon, c.lat, c.z), c.available) << c.lon << " " << c.lat << " " << c.z;
  EXPECT_FALSE(TTileContainer::IsTileAvailable(tsSatellite, 16, 0, 4));  // X = 2^Z
  EXPECT_FALSE(TTileContainer::IsTileAvailable(tsSatellite, 0, 0, 20));
  EXPECT_TRUE(TTileContainer::IsTileAvailable(tsWeather, 0, 0, 22));
  EXPECT_TRUE(TTileContainer::IsTileAvailable(tsVectorMap, 0, 0, 100));
}

TEST(TileQueue, WorkersPickFromTheNewestQuarter) {
  EXPECT_EQ(TTileContainer::PickQueueIndex(3, 12345), 2u);
  EXPECT_EQ(TTileContainer::PickQueueIndex(1, 7), 0u);
  std::mt19937 random(5);
  for (size_t n = 1; n < 200; ++n)
    for (int i = 0; i < 50; ++i) {
      const size_t pick = TTileContainer::PickQueueIndex(n, static_cast<uint32_t>(random()));
      EXPECT_LT(pick, n);
      EXPECT_GE(pick, n - std::max<size_t>(1, n / 4)) << n;
    }
}

// --- Shading and substitutes

TEST(TileShading, WeightsByZoomInAndOutOfTheBoxes) {
  const struct {
    int64_t zoom;
    int out, in;
  } cases[] = {{8, 40, 40},  {9, 60, 60},  {10, 70, 70},  {11, 80, 80}, {12, 90, 90}, {13, 80, 90},
               {14, 65, 90}, {15, 20, 80}, {16, 5, 65},   {17, 5, 20},  {18, 5, 5}};
  for (const auto& c : cases) {
    EXPECT_EQ(TTileContainer::ShadeWeight(c.zoom, false), c.out) << c.zoom;
    EXPECT_EQ(TTileContainer::ShadeWeight(c.zoom, true), c.in) << c.zoom;
  }
  // The Alps (box B) and the plains north of it.
  EXPECT_TRUE(TTileContainer::InShadeBox(TileBounds(TileXAt(11 * kDeg, 14), TileYAt(46 * kDeg, 14), 14)));
  EXPECT_FALSE(TTileContainer::InShadeBox(TileBounds(TileXAt(11 * kDeg, 14), TileYAt(52 * kDeg, 14), 14)));
}

TEST(TileShading, BlendLeavesWaterAndLowZoomsAlone) {
  QImage shade(256, 256, QImage::Format_ARGB32);
  shade.fill(qRgb(0, 0, 246));  // H = +100
  const auto shaded = [&](int64_t z, QRgb colour) {
    TBitmapTile tile(tsVectorMap, TileXAt(30 * kDeg, z), TileYAt(30 * kDeg, z), z);  // outside the boxes
    tile.Bitmap = QImage(256, 256, QImage::Format_ARGB32);
    tile.Bitmap.fill(colour);
    TTileContainer::ShadeTile(tile, shade);
    EXPECT_TRUE(tile.Shaded);
    return tile.Bitmap.pixel(17, 200);
  };
  EXPECT_EQ(shaded(9, qRgb(100, 100, 100)), qRgb(160, 160, 160));
  EXPECT_EQ(shaded(14, qRgb(200, 10, 0)), qRgb(255, 75, 65));   // clipped at 255
  EXPECT_EQ(shaded(9, 0xFF3783B5), 0xFF3783B5u);                 // water
  EXPECT_EQ(shaded(7, qRgb(100, 100, 100)), qRgb(100, 100, 100));  // below zoom 8
  shade.fill(qRgb(0, 0, 0));  // H = -146, truncated toward zero
  EXPECT_EQ(shaded(8, qRgb(100, 100, 100)), qRgb(42, 42, 42));
}

TEST(TileSubstitute, AncestorSquaresArePixelExact) {
  QImage ancestor(256, 256, QImage::Format_ARGB32);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) ancestor.setPixel(x, y, qRgb(x, y, (x * 7 + y * 13) & 255));
  for (int k = 1; k <= 3; ++k) {
    const int parts = 1 << k, side = 256 / parts;
    for (int64_t tx : {int64_t{0}, int64_t{parts - 1}}) {
      const int64_t x = 40 * parts + tx, y = 40 * parts + parts / 2;
      const QImage out = TTileContainer::StretchSquare(ancestor, k, x, y, false);
      ASSERT_EQ(out.size(), QSize(256, 256));
      const int ox = static_cast<int>(tx) * side, oy = (parts / 2) * side;
      bool exact = true;
      for (int j = 0; j < 256 && exact; ++j)
        for (int i = 0; i < 256 && exact; ++i)
          exact = out.pixel(i, j) == ancestor.pixel(ox + i * side / 256, oy + j * side / 256);
      EXPECT_TRUE(exact) << "K " << k << " x " << tx;
    }
  }
}

// --- Painting through the caches and the workers

class TilePainting : public TileContainer {
 protected:
  static QImage Plain(QRgb colour) {
    QImage image(256, 256, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
  }
};

TEST_F(TilePainting, MissingShadingBlendsAsNeutralGrey) {
  loopback::LoopbackHttpServer server;
  server.SetHandler([](const loopback::HttpRequest&) { return loopback::HttpResponse::Status(404); });
  auto c = Open();
  const std::string templ = server.Url("/shade/%d/%d/%d.png");
  c->UpdateSnapshot([&](TTileWorkerSnapshot& s) {
    s.Generate = [](QImage& bitmap, const ITransform&, bool, void*&) {
      bitmap.fill(qRgb(100, 100, 100));
      return true;
    };
    s.Urls[SourceSlot(tsShades)] = QStringList{QString::fromStdString(templ)};
  });
  const int64_t x = TileXAt(30 * kDeg, 9), y = TileYAt(30 * kDeg, 9);
  const TMercTransform view = TileView(x, y, 9);
  TBitmapTile* tile = nullptr;
  ASSERT_TRUE(PumpUntil([&] {
    int count = 0;
    for (TTile* t : c->GetPaintList(Inside(TileBounds(x, y, 9)), view, tsVectorMap, true, true, false, true, false,
                                    count))
      if (auto* b = dynamic_cast<TBitmapTile*>(t); b && !b->Stretched && b->Shaded) tile = b;
    return tile != nullptr;
  }));
  EXPECT_GE(server.RequestCount(), 1u);
  EXPECT_EQ(tile->Bitmap.pixel(128, 128), qRgb(101, 101, 101));  // H = 2 at 60 %
  EXPECT_TRUE(c->InNotFound(TTile(tsShades, x, y, 9)));
}

TEST_F(TilePainting, CustomTemplateGetsZoomColumnRowAndIsFetchedOnce) {
  loopback::LoopbackHttpServer server;
  const QByteArray body = NoiseTile("PNG", 3);
  server.SetHandler([&](const loopback::HttpRequest&) {
    return loopback::HttpResponse::Status(200, std::string(body.constData(), body.size()));
  });
  auto c = Open();
  std::atomic<int> refreshes{0};
  c->UpdateSnapshot([&](TTileWorkerSnapshot& s) {
    s.CustomTileUrl = QString::fromStdString(server.Url("/t/%d/%d/%d.png"));
    s.Refresh = [&](bool) { ++refreshes; };
  });
  const TMercTransform view = TileView(5, 7, 4);
  int count = 0;
  EXPECT_TRUE(c->GetPaintList(Inside(TileBounds(5, 7, 4)), view, tsCustom, false, true, false, true, false, count)
                  .empty());
  EXPECT_EQ(count, 1);
  ASSERT_TRUE(PumpUntil([&] { return refreshes.load() > 0; }));
  ASSERT_EQ(server.RequestCount(), 1u);
  EXPECT_EQ(server.Requests()[0].path, "/t/4/5/7.png");
  const std::vector<TTile*> list =
      c->GetPaintList(Inside(TileBounds(5, 7, 4)), view, tsCustom, false, true, false, true, false, count);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_FALSE(list[0]->Stretched);
  EXPECT_EQ(server.RequestCount(), 1u);
}

TEST_F(TilePainting, BadTemplatesSendNothing) {
  loopback::LoopbackHttpServer server;
  auto c = Open();
  for (const char* path : {"/t/%s/%d/%d", "/t/%d/%d/%d/%d"}) {
    c->UpdateSnapshot([&](TTileWorkerSnapshot& s) { s.CustomTileUrl = QString::fromStdString(server.Url(path)); });
    c->ClearCache(tsCustom);
    int count = 0;
    c->GetPaintList(Inside(TileBounds(5, 7, 4)), TileView(5, 7, 4), tsCustom, false, true, false, true, false, count);
    EXPECT_TRUE(PumpUntil([&] { return c->QueuedCount() == 0; }));
  }
  QThread::msleep(300);
  EXPECT_EQ(server.RequestCount(), 0u);
}

TEST_F(TilePainting, SmallSatelliteReplyIsNeitherStoredNorAskedAgainUntilCleared) {
  loopback::LoopbackHttpServer server;
  server.SetHandler([](const loopback::HttpRequest&) { return loopback::HttpResponse::Status(200, std::string(900, 'j')); });
  auto c = Open();
  c->UpdateSnapshot([&](TTileWorkerSnapshot& s) {
    s.SatelliteHost = QString::fromStdString(server.Url(""));
    s.SatelliteToken = QStringLiteral("tok");
  });
  const auto paint = [&] {
    int count = 0;
    c->GetPaintList(Inside(TileBounds(3, 2, 5)), TileView(3, 2, 5), tsSatellite, false, true, false, true, false,
                    count);
  };
  paint();
  ASSERT_TRUE(PumpUntil([&] { return server.RequestCount() == 1 && c->QueuedCount() == 0; }));
  EXPECT_EQ(server.Requests()[0].target, "/v4/mapbox.satellite/5/3/2.jpeg70?access_token=tok");
  QThread::msleep(200);
  paint();
  QThread::msleep(400);
  EXPECT_EQ(server.RequestCount(), 1u);
  EXPECT_EQ(Count(*c, QStringLiteral("SELECT COUNT(*) FROM digitalglobevivid")), 0);
  c->ClearCache(tsSatellite);
  paint();
  EXPECT_TRUE(PumpUntil([&] { return server.RequestCount() == 2; }));
}

TEST_F(TilePainting, TakeChildrenRangeComposesZoom18FromZoom19Only) {
  auto c = Open(0);
  const int64_t x = 100000, y = 90000;
  int errorLine = 0;
  ASSERT_TRUE(c->LoadUnwantedListFromBytes(
      QStringLiteral("IGNLSTQZW\nts=Digital Globe Vivid\n%1-%2,%3,18+\n").arg(x).arg(x + 1).arg(y).toUtf8(),
      errorLine));
  const QRgb colours[4] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(255, 255, 0)};
  for (int j = 0; j < 2; ++j)
    for (int i = 0; i < 2; ++i)
      Store(*c, tsSatellite, 2 * x + i, 2 * y + j, 19, Encoded(Plain(colours[j * 2 + i]), "PNG"));
  // The next tile has all sixteen zoom-20 grandchildren but no zoom-19 children.
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 4; ++i) Store(*c, tsSatellite, 4 * (x + 1) + i, 4 * y + j, 20, Encoded(Plain(qRgb(1, 2, 3)), "PNG"));
  int count = 0;
  const std::vector<TTile*> list =
      c->GetPaintList(Inside(TileBounds(x, y, 18)), TileView(x, y, 18), tsSatellite, false, false, false, true, false,
                      count);
  ASSERT_EQ(list.size(), 1u);
  ASSERT_TRUE(list[0]->Stretched);
  const QImage& picture = static_cast<TBitmapTile*>(list[0])->Bitmap;
  EXPECT_EQ(picture.pixel(64, 64), colours[0]);
  EXPECT_EQ(picture.pixel(192, 64), colours[1]);
  EXPECT_EQ(picture.pixel(64, 192), colours[2]);
  EXPECT_EQ(picture.pixel(192, 192), colours[3]);
  EXPECT_TRUE(c->GetPaintList(Inside(TileBounds(x + 1, y, 18)), TileView(x + 1, y, 18), tsSatellite, false, false,
                              false, true, false, count)
                  .empty());
}

TEST_F(TilePainting, LowZoomViewIsFilledGreyFirst) {
  auto c = Open(0);
  QImage canvas(300, 300, QImage::Format_ARGB32);
  canvas.fill(Qt::white);
  const TMercTransform view(std::ldexp(256.0, 3), 0, 0, 300, 300, 96);  // zoom 3
  QPainter painter(&canvas);
  c->Paint(painter, QRect(0, 0, 300, 300), view, tsSatellite, false, false, false, false);
  painter.end();
  EXPECT_EQ(canvas.pixel(150, 150), TTileContainer::kBackground);
  EXPECT_EQ(c->LastZoom(), 3);
  // Custom tiles lie over other layers: no background for them.
  canvas.fill(Qt::white);
  QPainter again(&canvas);
  c->Paint(again, QRect(0, 0, 300, 300), view, tsCustom, false, false, false, false);
  again.end();
  EXPECT_EQ(canvas.pixel(150, 150), qRgb(255, 255, 255));
}

// Counts paint work delivered to it, and whether any came while painting.
class TPaintProbe : public QObject {
 public:
  bool event(QEvent* e) override {
    if (e->type() == QEvent::UpdateRequest) {
      ++Delivered;
      if (Painting) ++DuringPaint;
      return true;
    }
    return QObject::event(e);
  }
  bool Painting = false;
  int Delivered = 0, DuringPaint = 0;
};

TEST_F(TilePainting, BlockedPaintWaitsOnTheClockWithoutNestedRepaint) {
  loopback::LoopbackHttpServer server;
  server.SetHandler([](const loopback::HttpRequest&) { return loopback::HttpResponse::Status(503); });
  auto c = Open();
  c->UpdateSnapshot([&](TTileWorkerSnapshot& s) { s.SatelliteHost = QString::fromStdString(server.Url("")); });
  std::atomic<int> ticks{0};
  c->Now = [&] { return 46000.0 + ticks.fetch_add(1) / 86400.0; };  // one second a look
  TPaintProbe probe;
  QCoreApplication::postEvent(&probe, new QEvent(QEvent::UpdateRequest));
  c->BlockUntil(8);
  QImage canvas(256, 256, QImage::Format_ARGB32);
  QPainter painter(&canvas);
  probe.Painting = true;
  c->Paint(painter, QRect(0, 0, 256, 256), TileView(20, 20, 6), tsSatellite, false, true, false, false);
  probe.Painting = false;
  painter.end();
  EXPECT_GE(ticks.load(), 8);
  EXPECT_LT(ticks.load(), 20);
  EXPECT_EQ(probe.DuringPaint, 0);
  EXPECT_EQ(canvas.pixel(100, 100), TTileContainer::kBackground);
  // The paint held back is delivered afterwards.
  EXPECT_TRUE(PumpUntil([&] { return probe.Delivered == 1; }, 2000));
  // Unblocked, painting does not wait.
  c->Unblock();
  const int before = ticks.load();
  QPainter again(&canvas);
  c->Paint(again, QRect(0, 0, 256, 256), TileView(20, 20, 6), tsSatellite, false, true, false, false);
  again.end();
  EXPECT_LE(ticks.load() - before, 1);
}

// --- The unwanted-tile list

TEST_F(TileContainer, UnwantedRangesDecideByBoundsAndZoom) {
  auto c = Open(0);
  int errorLine = 0;
  ASSERT_TRUE(c->LoadUnwantedListFromBytes("ignlstqzw\n10-12,20-21,8-9\n10,20,8*30\n", errorLine));
  const TTileRange* range = nullptr;
  EXPECT_FALSE(c->IsWanted(TTile(tsVectorMap, 11, 20, 8), &range));
  ASSERT_TRUE(range);
  EXPECT_EQ(range->Status, trsTakeParent);
  EXPECT_FALSE(c->IsWanted(TTile(tsVectorMap, 25, 41, 9), &range));  // zoom 9 inside the area
  EXPECT_TRUE(c->IsWanted(TTile(tsVectorMap, 26, 41, 9), &range));   // east of it
  EXPECT_TRUE(c->IsWanted(TTile(tsVectorMap, 11, 20, 10), &range));  // past EZ
  EXPECT_TRUE(c->IsWanted(TTile(tsSatellite, 11, 20, 8), &range));   // another source
  ASSERT_TRUE(c->LoadUnwantedListFromBytes("IGNLSTQZW\n10,20,8*30\n", errorLine));
  EXPECT_TRUE(c->IsWanted(TTile(tsVectorMap, 10, 20, 8), &range));
  ASSERT_TRUE(range);
  EXPECT_EQ(range->ValidDays, 30);
}

TEST_F(TileContainer, BadListLinesKeepTheOldRanges) {
  auto c = Open(0);
  int errorLine = 0;
  ASSERT_TRUE(c->LoadUnwantedListFromBytes("IGNLSTQZW\n1,2,3\n", errorLine));
  EXPECT_FALSE(c->LoadUnwantedListFromBytes("IGNLSTQZW\n4,5,6\n7,8\n", errorLine));
  EXPECT_EQ(errorLine, 3);
  ASSERT_EQ(c->UnwantedList().size(), 1u);
  EXPECT_EQ(c->UnwantedList()[0].SX, 1);
  EXPECT_FALSE(c->LoadUnwantedListFromBytes("NOTTHELIST\n4,5,6\n", errorLine));
  EXPECT_EQ(c->UnwantedList().size(), 1u);
  EXPECT_FALSE(c->LoadUnwantedListFromBytes("", errorLine));
}

TEST_F(TileContainer, SavedListReadsBackWithRangesAndTemplatesUnderTheirSources) {
  auto c = Open(0);
  c->UpdateSnapshot([](TTileWorkerSnapshot& s) {
    s.Urls[SourceSlot(tsShades)] = QStringList{QStringLiteral("https://s.example/%d/%d/%d.png"),
                                               QStringLiteral("https://t.example/é/%d/%d/%d.png")};
    s.Urls[SourceSlot(tsVectorMap)] = QStringList{QStringLiteral("http://v.example/%d/%d/%d")};
    s.Urls[SourceSlot(tsSatellite)] = QStringList{QStringLiteral("HTTPS://sat.example/%d/%d/%d")};
  });
  int errorLine = 0;
  // Ranges are loaded from text so that the templates above are kept.
  c->Devel_AddSingle(0, 0);  // no paint list yet: nothing happens
  EXPECT_TRUE(c->UnwantedList().empty());
  QByteArray text = "IGNLSTQZW\nts=shades\n1,2,3\nts=Digital Globe Vivid\n4-5,6,7+\nts=qz\n9,9,9*3\n";
  QStringList urls[3] = {c->TileUrls(tsShades), c->TileUrls(tsVectorMap), c->TileUrls(tsSatellite)};
  ASSERT_TRUE(c->LoadUnwantedListFromBytes(text, errorLine));  // empties the URL lists
  c->UpdateSnapshot([&](TTileWorkerSnapshot& s) {
    s.Urls[SourceSlot(tsShades)] = urls[0];
    s.Urls[SourceSlot(tsVectorMap)] = urls[1];
    s.Urls[SourceSlot(tsSatellite)] = urls[2];
  });
  const QString path = FDir.filePath(QStringLiteral("tilelist.txt"));
  ASSERT_TRUE(c->SaveUnwantedListToFile(path));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray saved = file.readAll();
  EXPECT_TRUE(saved.startsWith("\xEF\xBB\xBFIGNLSTQZW\r\n#this is a comment and the upper line is the ident\r\n"));
  EXPECT_FALSE(saved.contains("example"));  // templates are scrambled
  auto d = Open(0);
  ASSERT_TRUE(d->LoadUnwantedListFromBytes(saved, errorLine));
  EXPECT_EQ(d->TileUrls(tsShades), urls[0]);
  EXPECT_EQ(d->TileUrls(tsVectorMap), urls[1]);
  EXPECT_EQ(d->TileUrls(tsSatellite), urls[2]);
  ASSERT_EQ(d->UnwantedList().size(), 3u);
  const struct {
    TTileSource src;
    const char* text;
  } expected[] = {{tsShades, "1,2,3"}, {tsVectorMap, "9,9,9*3"}, {tsSatellite, "4-5,6,7+"}};
  for (size_t i = 0; i < 3; ++i) {
    TTileRange r = d->UnwantedList()[i];
    EXPECT_EQ(r.Src, expected[i].src);
    EXPECT_EQ(r.SaveToString(), QString::fromLatin1(expected[i].text));
  }
}

TEST_F(TileContainer, ListFileSurvivesAFullDisk) {
  auto c = Open(0);
  int errorLine = 0;
  ASSERT_TRUE(c->LoadUnwantedListFromBytes("IGNLSTQZW\n1,2,3\n", errorLine));
  const QString path = FDir.filePath(QStringLiteral("tilelist.txt"));
  ASSERT_TRUE(c->SaveUnwantedListToFile(path));
  ASSERT_TRUE(c->LoadUnwantedListFromBytes("IGNLSTQZW\n4,5,6\n7,8,9\n", errorLine));
  {
    write_faults::TScope full(write_faults::TFault::DiskFull, FDir.path().toStdString());
    EXPECT_FALSE(c->SaveUnwantedListToFile(path));
  }
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_TRUE(file.readAll().endsWith("\r\n1,2,3\r\n"));
}

TEST_F(TileContainer, DeveloperMarksAddRangesAtTheLastPaintZoom) {
  auto c = Open(0);
  int count = 0;
  const int64_t x = 300, y = 200;
  c->GetPaintList(Inside(TileBounds(x, y, 9)), TileView(x, y, 9), tsSatellite, false, false, false, false, false, count);
  ASSERT_EQ(c->LastZoom(), 9);
  const TLoLaRect b = TileBounds(x, y, 9), far = TileBounds(x + 2, y + 1, 9);
  c->Devel_AddSingle((b.l + b.r) / 2, (b.t + b.b) / 2);
  ASSERT_EQ(c->UnwantedList().size(), 1u);
  TTileRange single = c->UnwantedList()[0];
  EXPECT_EQ(single.SaveToString(), QStringLiteral("300,200,9"));
  EXPECT_EQ(single.Src, tsSatellite);
  EXPECT_FALSE(c->Devel_HasRange());
  c->Devel_SetRangeStart((far.l + far.r) / 2, (far.t + far.b) / 2);
  c->Devel_SetRangeEnd((b.l + b.r) / 2, (b.t + b.b) / 2);
  ASSERT_TRUE(c->Devel_HasRange());
  c->Devel_AddRange(2);
  EXPECT_FALSE(c->Devel_HasRange());
  TTileRange range = c->UnwantedList()[1];
  EXPECT_EQ(range.SaveToString(), QStringLiteral("300-302,200-201,9-11"));
  // A new zoom discards marks.
  c->Devel_SetRangeStart((b.l + b.r) / 2, (b.t + b.b) / 2);
  c->Devel_SetRangeEnd((b.l + b.r) / 2, (b.t + b.b) / 2);
  c->GetPaintList(Inside(TileBounds(x, y, 9)), TileView(x / 2, y / 2, 8), tsSatellite, false, false, false, false,
                  false, count);
  EXPECT_FALSE(c->Devel_HasRange());
}

// Eight workers store downloaded tiles while the main thread paints.
TEST_F(TilePainting, WorkersStoreWhileTheMainThreadPaints) {
  loopback::LoopbackHttpServer server;
  const QByteArray body = NoiseTile("JPEG", 9);
  server.SetHandler([&](const loopback::HttpRequest&) {
    return loopback::HttpResponse::Status(200, std::string(body.constData(), body.size()));
  });
  auto c = Open();
  std::atomic<int> refreshes{0};
  c->UpdateSnapshot([&](TTileWorkerSnapshot& s) {
    s.SatelliteHost = QString::fromStdString(server.Url(""));
    s.Refresh = [&](bool) { ++refreshes; };
  });
  // A 4 x 3 tile view at zoom 7.
  const TMercTransform view(std::ldexp(256.0, 7), 10 * kDeg, 47 * kDeg, 1000, 700, 96);
  QImage canvas(1000, 700, QImage::Format_ARGB32);
  int complete = 0;
  ASSERT_TRUE(PumpUntil([&] {
    QPainter painter(&canvas);
    c->Paint(painter, canvas.rect(), view, tsSatellite, false, true, false, false);
    painter.end();
    int count = 0;
    const auto list = c->GetPaintList(LoLaRect(static_cast<float>(view.ScreenToLo(0)),
                                               static_cast<float>(view.ScreenToLa(0)),
                                               static_cast<float>(view.ScreenToLo(1000)),
                                               static_cast<float>(view.ScreenToLa(700))),
                                      view, tsSatellite, false, true, false, false, false, count);
    complete = count;
    return static_cast<int>(list.size()) == count;
  }, 20000));
  EXPECT_GE(refreshes.load(), complete);
  // A tile is shown as soon as a worker holds it; its row may follow a moment later.
  EXPECT_TRUE(PumpUntil([&] { return Count(*c, QStringLiteral("SELECT COUNT(*) FROM digitalglobevivid")) == complete; },
                      5000));
  c->StopWorkers();
}

}  // namespace
