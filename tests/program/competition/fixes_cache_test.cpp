// The fixes cache: its file as written byte for byte, what a load accepts
// and rejects, the items made from flights, and the class's file beside the
// competition.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>

#include "competition/comp_cache.h"
#include "competition/contest.h"
#include "competition_fixture.h"
#include "flights/flight.h"

namespace {

QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteAll(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

// A flight of fixes at the positions (longitude, latitude in radians).
std::unique_ptr<TFlight> FlightAt(std::initializer_list<std::pair<double, double>> positions) {
  auto flight = std::make_unique<TFlight>(TFlightSettings{}, TFlightServices::None());
  flight->SetCapacity(static_cast<int>(positions.size()));
  int t = 36000;
  for (const auto& [lon, lat] : positions) {
    TFix f;
    f.lo = lon;
    f.la = lat;
    f.tsec = t++;
    f.aa = 1000;
    f.mop = t % 2 ? 0 : 5;
    flight->AddFix(f);
  }
  return flight;
}

TEST(FixesCache, ANewFileHoldsOnlyTheMarker) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("fixes.cache"));
  TCompCache cache;
  ASSERT_TRUE(cache.CreateFile(path));
  const QByteArray bytes = ReadAll(path);
  EXPECT_EQ(bytes.size(), 89);
  EXPECT_EQ(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex(),
            QByteArray("6660db329220f4e43fe4c2fc1826dada7c23c3a82020175f5684800116af5f70"));
  TCompCache again;
  ASSERT_TRUE(again.LoadFromFile(path));
  const TCompCacheItem* marker = nullptr;
  ASSERT_TRUE(again.TryGet(QStringLiteral("CompetitionCache1"), marker));
  EXPECT_EQ(marker->Meta, (std::vector<float>{4, 5, 6, 7}));
}

TEST(FixesCache, ItemsOfFlights) {
  const auto flight = FlightAt({{0.2, 0.8}, {0.21, 0.81}});
  TCompCache cache;
  ASSERT_TRUE(cache.Put(QStringLiteral("a.igc"), flight.get()));
  const TCompCacheItem* item = nullptr;
  ASSERT_TRUE(cache.TryGet(QStringLiteral("a.igc"), item));
  EXPECT_EQ(item->Hash, QStringLiteral("8C38AE6FF1C25A92FE2D500946003502"));
  EXPECT_EQ(item->FixCount(), 2);
  EXPECT_EQ(item->Value(1, TCompCacheItem::fTime), 36001.0f);
  EXPECT_EQ(item->Value(0, TCompCacheItem::fCur), -16384.0f);
  EXPECT_EQ(item->Meta, (std::vector<float>{0, 0, 0, 1}));
  // Another flight under the key replaces the item; a flight without fixes is not cached.
  ASSERT_TRUE(cache.Put(QStringLiteral("a.igc"), FlightAt({{0.1, 0.1}}).get()));
  ASSERT_TRUE(cache.TryGet(QStringLiteral("a.igc"), item));
  EXPECT_EQ(item->FixCount(), 1);
  EXPECT_FALSE(cache.Put(QStringLiteral("b.igc"), FlightAt({}).get()));
  EXPECT_FALSE(cache.Put(QStringLiteral("b.igc"), nullptr));
  EXPECT_FALSE(cache.TryGet(QStringLiteral("b.igc"), item));
}

TEST(FixesCache, WhatALoadRejects) {
  TCompCache source;
  QTemporaryDir dir;
  ASSERT_TRUE(source.CreateFile(dir.filePath(QStringLiteral("ok.cache"))));
  // Keys are plain keys, whatever they hold.
  source.Put(QStringLiteral("../x\\m.igc"), FlightAt({{0.1, 0.2}}).get());
  const QByteArray good = source.Encode();

  TCompCache cache;
  EXPECT_FALSE(cache.Decode(QByteArray()));
  EXPECT_FALSE(cache.Decode(QByteArray("\x90", 1)));            // an array, no map
  EXPECT_FALSE(cache.Decode(QByteArray("\xdd\xff\xff\xff\xff", 5)));  // asks for gigabytes
  EXPECT_FALSE(cache.Decode(good.left(good.size() - 3)));
  // Fixes of one byte, less than a number: taken as none, they were written
  // back empty, and that file was then refused whole.
  EXPECT_FALSE(cache.Decode(QByteArray::fromHex(
      "81b1436f6d7065746974696f6e43616368653183a468617368b031323334353637383930616263646566a56669786573c40100a46d6574"
      "61c4040000803f")));
  ASSERT_TRUE(cache.Decode(good));
  EXPECT_EQ(cache.Count(), 2);
  const TCompCacheItem* item = nullptr;
  ASSERT_TRUE(cache.TryGet(QStringLiteral("../x\\m.igc"), item));
  EXPECT_EQ(item->Fixes.size(), 10u);

  // An entry without "meta" (the last in the file) ends the load; the entry
  // before it stays.
  QByteArray broken = good;
  broken.replace(broken.lastIndexOf("\xa4meta"), 5, "\xa4mexa", 5);
  TCompCache partial;
  EXPECT_FALSE(partial.Decode(broken));
  EXPECT_EQ(partial.Count(), 1);

  // A marker with another hash rejects the whole file.
  source.Put(TCompCache::MarkerKey, FlightAt({{0, 0}}).get());
  EXPECT_FALSE(cache.Decode(source.Encode()));
}

// The class keeps its cache in "Ridgepost Files" beside the competition
// file; a zero-byte or foreign file is replaced by a new one.
TEST(FixesCache, TheClassReplacesAFileItCannotRead) {
  for (const QByteArray& content : {QByteArray(), QByteArray("not a cache at all")}) {
    QTemporaryDir dir;
    TRPDB db;
    db.FFileName = dir.filePath(QStringLiteral("c.qzcx"));
    auto* contest = new TContest(&db);
    const QString path = dir.filePath(QStringLiteral("Ridgepost Files/fixes.cache"));
    contest->LoadFixesCache();
    EXPECT_FALSE(QFile::exists(path)) << "off: the disk is not touched";
    contest->UseCache = true;
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("Ridgepost Files"))));
    WriteAll(path, content);
    contest->LoadFixesCache();
    EXPECT_EQ(ReadAll(path).size(), 89);
    EXPECT_EQ(contest->FixesCache().Count(), 1);
    contest->FixesCache().Put(QStringLiteral("f.igc"), FlightAt({{0.3, 0.4}}).get());
    contest->SaveFixesCache();
    TCompCache reread;
    ASSERT_TRUE(reread.LoadFromFile(path));
    EXPECT_EQ(reread.Count(), 2);
  }
}

}  // namespace
