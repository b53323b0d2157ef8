#include <QFile>
#include <QFileInfo>
#include <cstring>
#include <mutex>

#include "core/image_utils.h"
#include "mapdata/vm2_item.h"
#include "mapdata/vm2_labels.h"
#include "mapdata_fixture.h"

namespace {

std::vector<TIsoData> Points(int n, uint16_t start) {
  std::vector<TIsoData> p;
  for (int i = 0; i < n; ++i)
    p.push_back({0x01, static_cast<uint16_t>(start + i), static_cast<uint16_t>(start + 2 * i)});
  return p;
}

// An update file: the new version, 16 bytes nobody reads, then the payload.
QByteArray Update(int16_t version, const QByteArray& payload) {
  QByteArray b(18, '\0');
  std::memcpy(b.data(), &version, 2);
  return b + payload;
}
QByteArray Records(const std::vector<TIsoData>& points) {
  QByteArray b;
  for (const TIsoData& p : points) b.append(reinterpret_cast<const char*>(&p), 5);
  return b;
}

}  // namespace

// The cell (14, 92) of a container file, overlaid by a cache file that holds
// layers 3 and 4 at version 2.
class Vm2Update : public MapDataFolder {
 protected:
  void SetUp() override {
    MapDataFolder::SetUp();
    citwriter::File f;
    citwriter::Cell& cell = f.AddCell(14, 92);
    cell.Alt = std::vector<int16_t>(9, 100);
    cell.Layers[5] = Points(3, 10);
    ASSERT_TRUE(f.Write(Maps() + QStringLiteral("/base.cit")));
    citwriter::File cache;
    cache.Cache = true;
    cache.CacheLayers = 16;
    citwriter::Cell& cc = cache.AddCell(14, 92);
    cc.Layers[3] = Points(4, 100);
    cc.Versions[3] = 2;
    cc.Layers[4] = Points(5, 200);
    cc.Versions[4] = 2;
    ASSERT_TRUE(cache.Write(CachePath()));
  }
  QString CachePath() const { return Cache() + QStringLiteral("/base.ccc"); }
  std::unique_ptr<TVM2Container> Loaded() const {
    auto c = NewContainer();
    c->Load(true);
    return c;
  }
  static std::vector<TIsoData> LayerOf(TVM2Container& c, int layer) {
    auto cell = c.Cell(14, 92);
    if (!cell) return {};
    cell->EnsureLayer(layer);
    auto l = cell->Layer(layer);
    return l ? *l : std::vector<TIsoData>{};
  }
};

TEST_F(Vm2Update, AnUpdateThatFitsOverwritesItsSlotALargerOneIsAppended) {
  auto c = Loaded();
  ASSERT_EQ(LayerOf(*c, 4).size(), 5u);
  const qint64 size0 = QFileInfo(CachePath()).size();
  {
    std::unique_lock lock(c->Lock());
    EXPECT_TRUE(c->ApplyLayerUpdate(14, 92, Update(5, Records(Points(3, 500))), 4));
  }
  EXPECT_EQ(QFileInfo(CachePath()).size(), size0);  // fits: same file size
  std::vector<TIsoData> l4 = LayerOf(*c, 4);
  ASSERT_EQ(l4.size(), 3u);
  EXPECT_EQ(int{l4[2].X}, 502);
  EXPECT_EQ(c->Cell(14, 92)->Versions[4], 5);
  EXPECT_TRUE(c->TakeDataLoadedFlag());
  {
    std::unique_lock lock(c->Lock());
    EXPECT_TRUE(c->ApplyLayerUpdate(14, 92, Update(6, Records(Points(9, 900))), 3));
  }
  EXPECT_EQ(QFileInfo(CachePath()).size(), size0 + 9 * 5);  // larger: appended
  ASSERT_EQ(LayerOf(*c, 3).size(), 9u);
  // Layer 5 came from the container file and has no cache slot yet: appended too.
  {
    std::unique_lock lock(c->Lock());
    EXPECT_TRUE(c->ApplyLayerUpdate(14, 92, Update(3, Records(Points(2, 50))), 5));
  }
  EXPECT_EQ(LayerOf(*c, 5).size(), 2u);

  // A fresh load reads the rewritten record: versions and data stay.
  auto again = Loaded();
  const auto cell = again->Cell(14, 92);
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->Versions[3], 6);
  EXPECT_EQ(cell->Versions[4], 5);
  EXPECT_EQ(cell->Versions[5], 3);
  l4 = LayerOf(*again, 4);
  ASSERT_EQ(l4.size(), 3u);
  EXPECT_EQ(int{l4[0].Y}, 500);
  const std::vector<TIsoData> l3 = LayerOf(*again, 3);
  ASSERT_EQ(l3.size(), 9u);
  EXPECT_EQ(int{l3[8].X}, 908);
  ASSERT_EQ(LayerOf(*again, 5).size(), 2u);
  EXPECT_EQ(int{LayerOf(*again, 5)[1].X}, 51);
}

TEST_F(Vm2Update, RefusedUpdatesWriteNothing) {
  auto c = Loaded();
  const QByteArray before = [&] {
    QFile f(CachePath());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }();
  {
    std::unique_lock lock(c->Lock());
    EXPECT_FALSE(c->ApplyLayerUpdate(15, 92, Update(5, Records(Points(3, 1))), 3));  // no cell
    EXPECT_FALSE(c->ApplyLayerUpdate(14, 92, QByteArray(10, '\0'), 3));             // short header
    EXPECT_FALSE(c->ApplyLayerUpdate(14, 92, Update(5, QByteArray()), 3));          // no data
    EXPECT_FALSE(c->ApplyLayerUpdate(14, 92, Update(5, Records(Points(3, 1))), 7));  // names only with towns
    QByteArray badTown = Update(5, QByteArray("\xFF\xFF\x00\x00", 4));               // length past the end
    EXPECT_FALSE(c->ApplyLayerUpdate(14, 92, badTown, 6));
  }
  QFile f(CachePath());
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), before);
}

TEST_F(Vm2Update, CellsWithoutACacheFileAreNotUpdated) {
  QFile::remove(CachePath());
  auto c = Loaded();
  ASSERT_NE(c->Cell(14, 92), nullptr);
  std::unique_lock lock(c->Lock());
  EXPECT_FALSE(c->ApplyLayerUpdate(14, 92, Update(5, Records(Points(3, 1))), 3));
}

TEST_F(Vm2Update, TownUpdateCarriesItsNamesBlock) {
  auto c = Loaded();
  QByteArray town = Records(Points(2, 70));
  QByteArray names;
  names.append('\x10');
  const uint16_t x = 7, y = 9;
  names.append(reinterpret_cast<const char*>(&x), 2);
  names.append(reinterpret_cast<const char*>(&y), 2);
  names.append('\x04');
  names.append("Brda");
  const int32_t length = static_cast<int32_t>(town.size());
  QByteArray payload(reinterpret_cast<const char*>(&length), 4);
  {
    std::unique_lock lock(c->Lock());
    EXPECT_TRUE(c->ApplyLayerUpdate(14, 92, Update(4, payload + town + names), 6));
  }
  const auto cell = c->Cell(14, 92);
  EXPECT_EQ(cell->Versions[6], 4);
  EXPECT_EQ(cell->Versions[7], 4);
  EXPECT_EQ(LayerOf(*c, 6).size(), 2u);
  bool found = false;
  for (int i = 0; i < c->Labels().Count(); ++i) found |= c->Labels().At(i).Name == QStringLiteral("Brda");
  EXPECT_TRUE(found);
}

TEST_F(Vm2Update, CombinedArchiveAppliesTheEntriesOfItsCellInAnyCase) {
  auto c = Loaded();
  const TZipEntryList entries = {
      {QStringLiteral("WT1_N092E014.ccit"), Update(7, Records(Points(2, 300)))},
      {QStringLiteral("rd1_n092e014.ccit"), Update(7, Records(Points(1, 400)))},  // lower case applies
      {QStringLiteral("RRD_N092E015.ccit"), Update(7, Records(Points(6, 1)))},    // another cell
      {QStringLiteral("XYZ_N092E014.ccit"), Update(7, Records(Points(6, 1)))},    // no such layer
      {QStringLiteral("../RRD_N092E01.ccit"), Update(7, Records(Points(6, 1)))},
  };
  {
    std::unique_lock lock(c->Lock());
    EXPECT_EQ(c->ApplyCombinedUpdate(14, 92, ZipListToStream(entries)), 2);
    EXPECT_EQ(c->ApplyCombinedUpdate(14, 92, QByteArray("not a zip")), 0);
  }
  EXPECT_EQ(LayerOf(*c, 3).size(), 2u);
  EXPECT_EQ(LayerOf(*c, 4).size(), 1u);
  EXPECT_EQ(LayerOf(*c, 5).size(), 3u);  // untouched
}
