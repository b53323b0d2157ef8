#include "mapdata/vm2_download.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QtEndian>

#include "../core/wait_until.h"
#include "loopback_http_server.h"
#include "mapdata_fixture.h"

namespace {

// The content service on loopback: the files of a map, counting requests per path.
class Vm2Download : public MapDataFolder {
 protected:
  void SetUp() override {
    MapDataFolder::SetUp();
    FServer.SetHandler([this](const loopback::HttpRequest& r) {
      std::lock_guard lock(FMutex);
      ++FHits[r.path];
      const auto it = FFiles.find(r.path);
      if (it == FFiles.end()) return loopback::HttpResponse::Status(404);
      return loopback::HttpResponse::Status(200, std::string(it->second.constData(), size_t(it->second.size())));
    });
  }
  void Serve(const std::string& path, const QByteArray& bytes) {
    std::lock_guard lock(FMutex);
    FFiles["/" + path] = bytes;
  }
  int Hits(const std::string& path) {
    std::lock_guard lock(FMutex);
    return FHits["/" + path];
  }
  std::unique_ptr<TVM2Container> Container() {
    TVM2ContainerPlaces p = Places();
    p.CitCacheUrl = QString::fromStdString(FServer.Url("/"));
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
};

TEST_F(Vm2Download, MatchingHashListValidatesWithoutTheArchive) {
  const QByteArray a = CacheFile(10, 93), b = CacheFile(11, 93);
  ASSERT_TRUE(WriteBytes(Cached(QStringLiteral("B.ccc")), b));
  ASSERT_TRUE(WriteBytes(Cached(QStringLiteral("a.ccc")), a));
  Serve("eCC/contvald.md5", HashList({a, b}));  // a.ccc before B.ccc
  auto c = Container();
  c->Load(true);
  ASSERT_TRUE(WaitUntil([&] { return c->ContainersValid(); }));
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
  ASSERT_TRUE(WaitUntil([&] { return c->ContainersValid(); }));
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
  ASSERT_TRUE(WaitUntil([&] { return CitLog().contains(QStringLiteral("no further download")); }));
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
  ASSERT_TRUE(WaitUntil([&] { return c->ContainersValid(); }));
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
  ASSERT_TRUE(WaitUntil([&] { return d->GetOnlineVersion(179, 179, 15) == 13; }));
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
  ASSERT_TRUE(WaitUntil([&] { return CitLog().contains(QStringLiteral("Hashes match")); }));
  EXPECT_EQ(Hits("eCC/verdump.zip"), 1);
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
