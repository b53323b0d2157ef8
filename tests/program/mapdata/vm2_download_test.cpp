#include "mapdata/vm2_download.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QtEndian>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <thread>

#include "binding/web_request.h"
#include "core/cthread.h"
#include "core/projection.h"
#include "mapdata/tile_types.h"
#include "mapdata/vm2_render.h"

#include "pump_until.h"
#include "loopback_http_server.h"
#include "mapdata_fixture.h"

namespace {

// The content service on loopback: the files of a map, counting requests per path.
class Vm2Download : public MapDataFolder {
 protected:
  void SetUp() override {
    MapDataFolder::SetUp();
    FServer.SetHandler([this](const loopback::HttpRequest& r) {
      std::unique_lock lock(FMutex);
      ++FHits[r.path];
      // A held path answers only once the test lets it go.
      FGateChanged.notify_all();
      FGateChanged.wait(lock, [&] { return r.path != FHeld; });
      const auto it = FFiles.find(r.path);
      if (it == FFiles.end()) return loopback::HttpResponse::Status(404);
      return loopback::HttpResponse::Status(200, std::string(it->second.constData(), size_t(it->second.size())));
    });
  }
  void TearDown() override {
    Release();  // no answer stays held when a test failed half-way
    // Requests a test did not wait for end, and their threads are freed.
    EXPECT_TRUE(PumpUntil([] { return TCThread::LiveAnonymousThreads() == 0; }));
    MapDataFolder::TearDown();
  }
  void Serve(const std::string& path, const QByteArray& bytes) {
    std::lock_guard lock(FMutex);
    FFiles["/" + path] = bytes;
  }
  int Hits(const std::string& path) {
    std::lock_guard lock(FMutex);
    return FHits["/" + path];
  }
  int AllHits() {
    std::lock_guard lock(FMutex);
    int n = 0;
    for (const auto& [path, hits] : FHits) n += hits;
    return n;
  }
  void Hold(const std::string& path) {
    std::lock_guard lock(FMutex);
    FHeld = "/" + path;
  }
  void Release() {
    std::lock_guard lock(FMutex);
    FHeld.clear();
    FGateChanged.notify_all();
  }
  std::unique_ptr<TVM2Container> Container() {
    TVM2ContainerPlaces p = Places();
    p.CitCacheUrl = QString::fromStdString(FServer.Url("/"));
    p.ZippedCitCacheUrl = QString::fromStdString(FServer.Url("/zipped/"));
    auto c = std::make_unique<TVM2Container>(p);
    c->FoldersFromStore = false;
    c->SetFolders({Maps()});
    return c;
  }
  // A cache file of the cells; headers differ with the number of cells.
  static QByteArray CacheFile(int row, int col, int cells = 1) {
    citwriter::File f;
    f.Cache = true;
    for (int i = 0; i < cells; ++i) f.AddCell(row + i, col).Alt = {1, 2, 3, 4};
    QTemporaryDir d;
    f.Write(d.filePath(QStringLiteral("x.ccc")));
    QFile in(d.filePath(QStringLiteral("x.ccc")));
    in.open(QIODevice::ReadOnly);
    return in.readAll();
  }
  static QByteArray HashList(const std::vector<QByteArray>& sortedFiles) {
    QByteArray list;
    for (const QByteArray& f : sortedFiles) list += QCryptographicHash::hash(f.left(241), QCryptographicHash::Md5);
    return list;
  }
  QString Cached(const QString& name) const { return Cache() + u'/' + name; }

  loopback::LoopbackHttpServer FServer;
  std::mutex FMutex;
  std::map<std::string, QByteArray> FFiles;
  std::map<std::string, int> FHits;
  std::string FHeld;
  std::condition_variable FGateChanged;
};

TEST_F(Vm2Download, MatchingHashListValidatesWithoutTheArchive) {
  const QByteArray a = CacheFile(10, 93), b = CacheFile(11, 93);
  ASSERT_TRUE(WriteBytes(Cached(QStringLiteral("B.ccc")), b));
  ASSERT_TRUE(WriteBytes(Cached(QStringLiteral("a.ccc")), a));
  Serve("eCC/contvald.md5", HashList({a, b}));  // a.ccc before B.ccc
  auto c = Container();
  c->Load(true);
  ASSERT_TRUE(PumpUntil([&] { return c->ContainersValid(); }));
  RunEventsFor(100);
  EXPECT_EQ(Hits("eCC/eCCCs.zip"), 0);
  EXPECT_TRUE(CitLog().contains(QStringLiteral("Hashes match and proceding to load")));
  EXPECT_EQ(c->CellCount(), 2);
}

TEST_F(Vm2Download, MismatchReplacesTheSetOnceAndRefusesPaths) {
  const QByteArray oldA = CacheFile(1, 1, 2), a = CacheFile(10, 93), b = CacheFile(11, 93);
  ASSERT_TRUE(WriteBytes(Cached(QStringLiteral("a.ccc")), oldA));
  ASSERT_TRUE(WriteBytes(Cached(QStringLiteral("stale.ccc")), oldA));
  Serve("eCC/contvald.md5", HashList({a, b}));
  Serve("eCC/eCCCs.zip", ZipListToStream({{QStringLiteral("a.ccc"), a},
                                          {QStringLiteral("b.ccc"), b},
                                          {QStringLiteral("../x.ccc"), a},
                                          {QStringLiteral("sub\\y.ccc"), a}}));
  auto c = Container();
  c->Load(true);
  ASSERT_TRUE(PumpUntil([&] { return c->ContainersValid(); }));
  EXPECT_EQ(Hits("eCC/eCCCs.zip"), 1);
  EXPECT_FALSE(QFileInfo::exists(Cached(QStringLiteral("stale.ccc"))));
  EXPECT_EQ(ReadText(Cached(QStringLiteral("b.ccc"))).size() > 0, true);
  EXPECT_FALSE(QFileInfo::exists(FTemp.filePath(QStringLiteral("x.ccc"))));
  EXPECT_TRUE(CitLog().contains(QStringLiteral("Refused archive entry ../x.ccc")));
  EXPECT_EQ(c->CellCount(), 2);

  // A service whose archive never matches its list: one download, then a log line.
  Serve("eCC/contvald.md5", HashList({oldA}));
  Serve("eCC/eCCCs.zip", ZipListToStream({{QStringLiteral("a.ccc"), a}}));
  auto again = Container();
  again->Load(true);
  ASSERT_TRUE(PumpUntil([&] { return CitLog().contains(QStringLiteral("no further download")); }));
  RunEventsFor(200);
  EXPECT_FALSE(again->ContainersValid());
  EXPECT_EQ(Hits("eCC/eCCCs.zip"), 2);
}

TEST_F(Vm2Download, NoCacheFilesAndAListDownloadsAll) {
  const QByteArray a = CacheFile(10, 93);
  Serve("eCC/contvald.md5", HashList({a}));
  Serve("eCC/eCCCs.zip", ZipListToStream({{QStringLiteral("a.ccc"), a}}));
  auto c = Container();
  c->Load(true);
  ASSERT_TRUE(PumpUntil([&] { return c->ContainersValid(); }));
  EXPECT_TRUE(CitLog().contains(QStringLiteral("Loaded Container Hash not correct size (should be 0 = 16 * 0)")));
  EXPECT_TRUE(QFileInfo::exists(Cached(QStringLiteral("a.ccc"))));
}

TEST_F(Vm2Download, VersionDumpIsReplacedOnMismatchAndRead) {
  QByteArray dump(360 * 361 * 30, '\0');
  const auto put = [&dump](int row, int col, int f, int16_t v) {
    qToLittleEndian<int16_t>(v, dump.data() + 1949400 + 10800 * row + 30 * col + 2 * f);
  };
  const int corners[][2] = {{-180, -180}, {-180, 179}, {179, -180}, {179, 179}};
  int16_t v = 10;
  for (const auto& rc : corners) put(rc[0], rc[1], 14, v++);  // layer 15 (f = 14)
  put(10, 92, 0, 1);  // IL0 of the cell at 10° E 46° N: online 1
  put(10, 92, 3, 3);  // WT1: online 3
  put(10, 92, 7, 2);  // ALT (f = 7): online 2
  ASSERT_TRUE(WriteBytes(Cached(QStringLiteral("verdump.vcit")), QByteArray(100, 'x')));
  ASSERT_TRUE(WriteBytes(Cached(QStringLiteral("left.ccit")), "x"));
  Serve("eCC/verdump.md5", QCryptographicHash::hash(dump, QCryptographicHash::Md5));
  Serve("eCC/verdump.zip", ZipListToStream({{QStringLiteral("verdump.vcit"), dump}}));
  citwriter::File f;
  auto& cell = f.AddCell(10, 92);
  cell.Alt = {1, 2, 3, 4};
  ASSERT_TRUE(f.Write(Maps() + QStringLiteral("/alps.cit")));
  auto c = Container();
  c->Load(true);
  TVM2DownloadManager* d = c->Downloads();
  ASSERT_NE(d, nullptr);
  EXPECT_FALSE(QFileInfo::exists(Cached(QStringLiteral("left.ccit"))));
  ASSERT_TRUE(PumpUntil([&] { return d->GetOnlineVersion(179, 179, 15) == 13; }));
  EXPECT_TRUE(CitLog().contains(QStringLiteral("Version dump hashes mismatch")));
  EXPECT_EQ(ReadText(Cached(QStringLiteral("verdump.vcit"))).size(), dump.size());
  v = 10;
  for (const auto& rc : corners) EXPECT_EQ(d->GetOnlineVersion(rc[0], rc[1], 15), v++);
  EXPECT_EQ(d->GetOnlineVersion(179, 180, 15), 0);  // column 180 has no place in the dump
  EXPECT_EQ(d->GetOnlineVersion(10, 92, 8), 2);
  EXPECT_EQ(d->GetOnlineVersion(10, 92, 7), 1);  // layer 7 reads IL0's slot
  // The container file's altitude grid has data at version 0: it counts as 2.
  EXPECT_EQ(d->GetLocalVersion(10, 92, 8), 2);
  const TLoLaRect cellRect{float(10.2 * citwriter::Rad(1)), float(46.2 * citwriter::Rad(1)),
                           float(10.3 * citwriter::Rad(1)), float(46.1 * citwriter::Rad(1))};
  EXPECT_EQ(d->CountOutdatedLayers(cellRect, 1u << 8), 0);
  EXPECT_TRUE(d->IsRectUpToDate(cellRect, 1u << 8));
  EXPECT_EQ(d->CountOutdatedLayers(cellRect, (1u << 3) | (1u << 8)), 1);
  EXPECT_FALSE(d->IsRectUpToDate(cellRect, 1u << 3));

  // A second start finds the dump current.
  c.reset();
  auto next = Container();
  next->Load(true);
  ASSERT_TRUE(PumpUntil([&] { return CitLog().contains(QStringLiteral("Hashes match")); }));
  EXPECT_EQ(Hits("eCC/verdump.zip"), 1);
}

namespace {

std::vector<TIsoData> Points(int n, uint16_t start) {
  std::vector<TIsoData> p;
  for (int i = 0; i < n; ++i)
    p.push_back({0x01, static_cast<uint16_t>(start + i), static_cast<uint16_t>(start + 2 * i)});
  return p;
}
// A cell update: the new version, 16 bytes nobody reads, then the point records.
QByteArray Update(int16_t version, const std::vector<TIsoData>& points) {
  QByteArray b(18, '\0');
  std::memcpy(b.data(), &version, 2);
  for (const TIsoData& p : points) b.append(reinterpret_cast<const char*>(&p), 5);
  return b;
}
QByteArray DumpWith(const std::vector<std::array<int, 4>>& entries) {  // row, column, f, version
  QByteArray dump(360 * 361 * 30, '\0');
  for (const auto& [row, col, f, v] : entries)
    qToLittleEndian<int16_t>(static_cast<int16_t>(v), dump.data() + 1949400 + 10800 * row + 30 * col + 2 * f);
  return dump;
}

}  // namespace

// Four cells (10..11 E, 92..93 half degrees N) of a container file with a
// cache file over them holding WT1 (4 points, version 2); the version dump
// knows newer layers of some of them.
class Vm2CellUpdates : public Vm2Download {
 protected:
  void SetUp() override {
    Vm2Download::SetUp();
    citwriter::File base, cache;
    cache.Cache = true;
    cache.CacheLayers = 16;
    for (int row = 10; row <= 11; ++row)
      for (int col = 92; col <= 93; ++col) {
        base.AddCell(row, col).Alt = std::vector<int16_t>(9, 100);  // data at version 0: counts as 2
        citwriter::Cell& c = cache.AddCell(row, col);
        c.Layers[3] = Points(4, 100);
        c.Versions[3] = 2;
      }
    ASSERT_TRUE(base.Write(Maps() + QStringLiteral("/base.cit")));
    ASSERT_TRUE(cache.Write(CachePath()));
  }
  QString CachePath() const { return Cached(QStringLiteral("base.ccc")); }
  // Loads the map and waits for the version dump.
  std::unique_ptr<TVM2Container> Started(const QByteArray& dump) {
    Serve("eCC/verdump.zip", ZipListToStream({{QStringLiteral("verdump.vcit"), dump}}));
    auto c = Container();
    c->Load(true);
    EXPECT_TRUE(PumpUntil([&] { return c->Downloads() && c->Downloads()->HasVersionDump(); }));
    return c;
  }
  // The four cells.
  static TLoLaRect Area() {
    return {float(citwriter::Rad(10.4)), float(citwriter::Rad(46.4)), float(citwriter::Rad(11.4)),
            float(citwriter::Rad(45.95))};
  }
};

TEST_F(Vm2CellUpdates, FetchesOutdatedLayersOfFourCellsOnceAndWritesThemIn) {
  auto c = Started(DumpWith({
      {10, 92, 3, 5},   // WT1 newer: the cell's archive (the update fits its slot)
      {10, 93, 3, 5},   // WT1 newer: the archive, written in lower case (larger: appended)
      {11, 92, 7, 2},   // ALT at 2, local data at version 0 counts as 2: nothing
      {11, 93, 7, 1},   // ALT at 1: nothing either
      {11, 93, 8, 4},   // FRT (layer 9) newer: one file
      {11, 93, 10, 4},  // WT2 (layer 11) newer but never served: three tries, then dropped
  }));
  TVM2DownloadManager& d = *c->Downloads();
  Serve("zipped/N092E010.zip", ZipListToStream({{QStringLiteral("WT1_N092E010.ccit"), Update(5, Points(3, 500))}}));
  Serve("zipped/N093E010.zip", ZipListToStream({{QStringLiteral("wt1_n093e010.ccit"), Update(5, Points(9, 900))}}));
  Serve("FRT/FRT_N093E011.ccit", Update(4, Points(2, 40)));
  const qint64 size0 = QFileInfo(CachePath()).size();

  TCWebRequest web;
  d.DownloadRect(Area(), 0xFFFF, web);
  EXPECT_EQ(d.TotalCells.load(), 4);
  EXPECT_EQ(Hits("zipped/N092E010.zip"), 1);
  EXPECT_EQ(Hits("zipped/N093E010.zip"), 1);
  EXPECT_EQ(Hits("zipped/N092E011.zip"), 0);
  EXPECT_EQ(Hits("zipped/N093E011.zip"), 0);
  EXPECT_EQ(Hits("FRT/FRT_N093E011.ccit"), 1);
  EXPECT_EQ(Hits("WT2/WT2_N093E011.ccit"), 3);
  EXPECT_EQ(d.Queued.load(), 4);
  EXPECT_EQ(d.Done.load(), 4);
  // The fitting update keeps the file's size; the larger one and the new layers go to its end.
  EXPECT_EQ(QFileInfo(CachePath()).size(), size0 + 9 * 5 + 2 * 5);
  for (int layer = 0; layer < 16; ++layer) EXPECT_FALSE(c->Cell(11, 93)->Downloading[size_t(layer)]) << layer;

  // A second call compares nothing again and fetches nothing.
  const int hits = AllHits();
  d.DownloadRect(Area(), 0xFFFF, web);
  EXPECT_EQ(AllHits(), hits);

  // A fresh load reads the rewritten index records.
  c.reset();
  auto again = Started(DumpWith({}));
  const auto layer = [&](int row, int col, int l) {
    const auto cell = again->Cell(row, col);
    cell->EnsureLayer(l);
    const auto records = cell->Layer(l);
    return records ? *records : std::vector<TIsoData>{};
  };
  ASSERT_EQ(layer(10, 92, 3).size(), 3u);
  EXPECT_EQ(int{layer(10, 92, 3)[0].X}, 500);
  EXPECT_EQ(again->Cell(10, 92)->Versions[3], 5);
  ASSERT_EQ(layer(10, 93, 3).size(), 9u);
  EXPECT_EQ(int{layer(10, 93, 3)[8].X}, 908);
  EXPECT_EQ(layer(11, 93, 9).size(), 2u);
  EXPECT_EQ(again->Cell(11, 93)->Versions[9], 4);
  EXPECT_EQ(layer(11, 92, 3).size(), 4u);  // untouched
}

TEST_F(Vm2CellUpdates, UpdateAddressesAndCellsWithoutCacheFile) {
  auto c = Started(DumpWith({}));
  const TVM2DownloadManager& d = *c->Downloads();
  const QString base = QString::fromStdString(FServer.Url("/"));
  EXPECT_EQ(d.GetUpdateUrl({10, 93, 0, {}, false, true}), QString::fromStdString(FServer.Url("/zipped/N093E010.zip")));
  EXPECT_EQ(d.GetUpdateUrl({10, 93, 3, {}, false, false}), base + QStringLiteral("NewWT1/WT1_N093E010.ccit"));
  EXPECT_EQ(d.GetUpdateUrl({-71, -26, 8, {}, false, false}), base + QStringLiteral("UALT/ALT_S026W071.ccit"));
  EXPECT_EQ(d.GetUpdateUrl({10, 93, 12, {}, false, false}), base + QStringLiteral("RD2/RD2_N093E010.ccit"));
  EXPECT_EQ(d.GetTileName(citwriter::Rad(10.5), citwriter::Rad(46.4)), QStringLiteral("N093E010"));

  // Cells that came without a cache file have no record to write into: never fetched.
  c.reset();
  QFile::remove(CachePath());
  QFile::remove(Cached(QStringLiteral("verdump.vcit")));
  auto bare = Started(DumpWith({{10, 92, 3, 5}, {10, 92, 7, 3}}));  // WT1 and ALT newer
  EXPECT_EQ(bare->Downloads()->CountOutdatedLayers(Area(), (1u << 3) | (1u << 8)), 2);
  TCWebRequest web;
  bare->Downloads()->DownloadRect(Area(), 0xFFFF, web);
  EXPECT_EQ(Hits("zipped/N092E010.zip"), 0);
  EXPECT_EQ(bare->Downloads()->Queued.load(), 0);
}

TEST_F(Vm2CellUpdates, TilesAskForTheirCellsAndWaitWhileLayersAreFetched) {
  auto c = Started(DumpWith({{10, 92, 3, 5}}));
  Serve("zipped/N092E010.zip", ZipListToStream({{QStringLiteral("WT1_N092E010.ccit"), Update(5, Points(3, 500))}}));
  Hold("zipped/N092E010.zip");
  const int z = 11;
  const double lon = citwriter::Rad(10.6), lat = citwriter::Rad(46.0);
  const TLoLaRect centre = TileBounds(2 * TileXAt(lon, z) + 1, 2 * TileYAt(lat, z) + 1, z + 1);
  const TMercTransform view(std::ldexp(256.0, z), centre.l, centre.t, 256, 256, 96);

  std::atomic<bool> fetcherDone{false}, painterDone{false};
  std::thread fetcher([&] {
    QImage tile;
    TVM2PaintFrame* frame = nullptr;
    c->PaintVectorTile(tile, view, frame, true);  // asks for the tile's cells
    TVM2Container::FreeFrame(frame);
    fetcherDone = true;
  });
  EXPECT_TRUE(PumpUntil([&] { return Hits("zipped/N092E010.zip") == 1; }));
  const auto cell = c->Cell(10, 92);
  EXPECT_TRUE(cell->Downloading[3]);
  EXPECT_TRUE(cell->Downloading[15]);  // the whole combined set
  EXPECT_FALSE(cell->Downloading[9]);
  std::thread painter([&] {
    QImage tile;
    TVM2PaintFrame* frame = nullptr;
    c->PaintVectorTile(tile, view, frame, false);
    TVM2Container::FreeFrame(frame);
    painterDone = true;
  });
  RunEventsFor(300);
  EXPECT_FALSE(painterDone);
  EXPECT_FALSE(fetcherDone);
  Release();
  fetcher.join();
  painter.join();
  EXPECT_FALSE(cell->Downloading[3]);
  EXPECT_EQ(cell->Versions[3], 5);
}

TEST(Vm2DownloadNames, CellsAndLayers) {
  EXPECT_EQ(TVM2DownloadManager::CellName(10, 93), QStringLiteral("N093E010"));
  EXPECT_EQ(TVM2DownloadManager::CellName(-71, -26), QStringLiteral("S026W071"));
  EXPECT_EQ(TVM2DownloadManager::GetLayerFolder(3), QStringLiteral("NewWT1"));
  EXPECT_EQ(TVM2DownloadManager::GetLayerFolder(8), QStringLiteral("UALT"));
  EXPECT_EQ(TVM2DownloadManager::GetLayerFolder(12), QStringLiteral("RD2"));
  EXPECT_EQ(TVM2DownloadManager::GetLayerCode(7), QString());
}

}  // namespace
