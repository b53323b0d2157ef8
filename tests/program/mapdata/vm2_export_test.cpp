/*
 * Tests exporting a selected area of a vector-map container to a new CIT file. The fixture writes
 * a source map of three cells, each with seven point layers, a names block and a 4 x 3 altitude
 * grid, and loads it into FMap. Each test first calls SelectExportArea with a rectangle and a flag
 * mask, which returns a size estimate and marks the chosen cells. It then calls ExportToFile,
 * which writes what that selection set up. Results are checked either by reading header and
 * directory fields at fixed byte offsets with At, or by loading the output into a fresh container
 * with Reload.
 */
#include <zlib.h>

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <cstring>

#include "core/app_error.h"
#include "mapdata/vm2_labels.h"
#include "mapdata_fixture.h"
#include "raster_fixture.h"

namespace {

using citwriter::Rad;

// Builds one feature of n records. X and Y step by 10 and 20 from start, so start 1014 gives
// (1014, 1014), (1024, 1034) and so on.
std::vector<TIsoData> Points(int n, uint16_t start) {
  std::vector<TIsoData> p;
  for (int i = 0; i < n; ++i)
    p.push_back({0x61, static_cast<uint16_t>(start + 10 * i), static_cast<uint16_t>(start + 20 * i)});
  // n must be at least 1 because back() is taken; every count in kCells is 2 or more.
  p.back().Flags = 0xA0;  // one run
  return p;
}

// A names-block record: flags, x, y, length and the name.
QByteArray Name(uint8_t flags, const QByteArray& text) {
  // The record header is 6 bytes. x and y are copied in host byte order, and the length is one
  // byte, so the text can be at most 255 bytes.
  QByteArray b;
  b.append(static_cast<char>(flags));
  const uint16_t x = 100, y = 200;
  b.append(reinterpret_cast<const char*>(&x), 2);
  b.append(reinterpret_cast<const char*>(&y), 2);
  b.append(static_cast<char>(text.size()));
  return b + text;
}

// memcpy reads a value at any byte offset, including unaligned ones, without a cast through a
// pointer of type T.
template <class T>
T At(const QByteArray& b, int offset) {
  T v{};
  std::memcpy(&v, b.constData() + offset, sizeof v);
  return v;
}

QByteArray ReadAll(const QString& path) {
  QFile f(path);
  // A file that cannot be opened gives an empty array, so it shows up as a size mismatch in the
  // checks.
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct TExportCell {
  int Row, Col;
  int Counts[7];  // records of layers 0-6
};
// Two neighbouring cells and one far away; each with every point layer, a
// names block (flags 0, 4 and 16) and an altitude grid of 4 x 3 samples.
const TExportCell kCells[] = {{14, 92, {6, 3, 2, 5, 4, 3, 2}}, {15, 92, {4, 2, 3, 7, 3, 2, 3}}, {40, 20, {3, 3, 3, 3, 3, 3, 3}}};

class Vm2Export : public MapDataFolder {
 protected:
  void SetUp() override {
    MapDataFolder::SetUp();
    QDir().mkpath(FTemp.filePath(QStringLiteral("out")));
    citwriter::File f;
    // 4 columns by 3 rows: a step of a third of a degree makes four columns span one degree, and a
    // step of a quarter degree makes three rows span half a degree.
    f.AltWidth = 4;
    f.AltSize = 12;
    f.AltDx = Rad(1.0) / 3;
    f.AltDy = Rad(0.5) / 2;
    f.Compressed = true;  // the source's storage does not decide the export's
    for (const TExportCell& e : kCells) {
      citwriter::Cell& c = f.AddCell(e.Row, e.Col);
      // Layer l starts at 1000 * (l + 1) + Row, so layer 3 of row 15 starts at 4015. The last X
      // that the reload test compares therefore differs for every cell and layer.
      for (int l = 0; l < 7; ++l) c.Layers[size_t(l)] = Points(e.Counts[l], uint16_t(1000 * (l + 1) + e.Row));
      c.Names = Name(0, "Plain" + QByteArray::number(e.Row)) + Name(4, "Hidden" + QByteArray::number(e.Row)) +
                Name(16, "Marked" + QByteArray::number(e.Row));
      // Samples run from 100 * Row in steps of 37; row 14 gives 1400 up to 1807, so no two cells
      // share a grid.
      for (int i = 0; i < 12; ++i) c.Alt.push_back(int16_t(100 * e.Row + 37 * i));
    }
    ASSERT_TRUE(f.Write(Maps() + QStringLiteral("/map.cit")));
    FMap = NewContainer();
    FMap->Load(true);
    // Stops the test if any of the three cells was not loaded.
    ASSERT_EQ(FMap->CellCount(), 3);
  }
  // The two neighbours: a rectangle inside the second one's west and south edges.
  static TLoLaRect Neighbours() {
    return {float(Rad(15.5)), float(Rad(46.3)), float(Rad(16.0)), float(Rad(46.1))};
  }
  QString Out() const { return FTemp.filePath(QStringLiteral("out/mVolantis.cit")); }
  // A fresh container that scans only the out folder and has a cache folder of its own, so it does
  // not share FMap's cache.
  std::unique_ptr<TVM2Container> Reload() const {
    QDir().mkpath(FTemp.filePath(QStringLiteral("out")));
    TVM2ContainerPlaces p = Places();
    p.CacheDir = FTemp.filePath(QStringLiteral("nocache"));
    auto c = std::make_unique<TVM2Container>(p);
    c->FoldersFromStore = false;
    c->SetFolders({FTemp.filePath(QStringLiteral("out"))});
    c->Load(true);
    return c;
  }
  static QSet<QString> Names(TVM2Container& c) {
    QSet<QString> names;
    for (int i = 0; i < c.Labels().Count(); ++i) names << c.Labels().At(i).Name;
    return names;
  }

  std::unique_ptr<TVM2Container> FMap;
};

TEST_F(Vm2Export, NoFlagsNoCellsAndAnEmptyArea) {
  QDir().mkpath(FTemp.filePath(QStringLiteral("out")));
  // Flags 0: no estimate and a file of nothing.
  EXPECT_EQ(FMap->SelectExportArea(Neighbours(), 0), 0);
  FMap->ExportToFile(Out());
  EXPECT_TRUE(QFileInfo::exists(Out()));
  EXPECT_EQ(QFileInfo(Out()).size(), 0);

  // An area without cells: the header alone, no records, the box at its start.
  const TLoLaRect sea{float(Rad(-30.5)), float(Rad(10.4)), float(Rad(-30.2)), float(Rad(10.1))};
  // 241 is the header alone. The mask 0x17F asks for layers 0 to 6 plus bit 0x100, but the area
  // holds no cell.
  EXPECT_EQ(FMap->SelectExportArea(sea, 0x17F), 241);
  FMap->ExportToFile(Out());
  const QByteArray b = ReadAll(Out());
  ASSERT_EQ(b.size(), 241);
  EXPECT_EQ(b.left(4), QByteArray("\x1C" "CIT", 4));
  EXPECT_TRUE(b.mid(4, 128).startsWith("Volantis VectorMap2 "));
  EXPECT_EQ(At<int32_t>(b, 132), 0);
  // 88 is the same per-cell directory stride the other tests use (241 + 88 * r).
  EXPECT_EQ(At<int32_t>(b, 168), 88);
  EXPECT_EQ(At<int32_t>(b, 188), 0);
  // The box keeps inverted starting values (west 1000, east -1000) that the first cell written
  // would replace.
  EXPECT_EQ(At<float>(b, 148), 1000.0f);
  EXPECT_EQ(At<float>(b, 152), -1000.0f);
  EXPECT_EQ(At<float>(b, 156), -1000.0f);
  EXPECT_EQ(At<float>(b, 160), 1000.0f);

  // Without any cell in the grid the file stays empty.
  auto none = NewContainer();
  none->SetFolders({FTemp.filePath(QStringLiteral("nomaps"))});
  none->Load(true);
  // The estimate still counts the header, but with no cells ExportToFile writes 0 bytes, replacing
  // the 241-byte file from above.
  EXPECT_EQ(none->SelectExportArea(sea, 0x17F), 241);
  none->ExportToFile(Out());
  EXPECT_EQ(QFileInfo(Out()).size(), 0);
}

TEST_F(Vm2Export, EstimateCountsTheWidenedAreaAndTheUnfilteredNames) {
  // The rectangle lies inside cell (15, 92): the widening takes in (14, 92) to the west.
  const int32_t flags = 0x01 | 0x08 | 0x40 | 0x100;
  int64_t expected = 241;
  for (const TExportCell& e : {kCells[0], kCells[1]}) {
    const auto cell = FMap->Cell(e.Row, e.Col);
    ASSERT_NE(cell, nullptr);
    // Records are 5 bytes each; cell (14, 92) adds 176 + 5 * (6 + 5 + 2) = 241 plus its names
    // length and 24 altitude bytes. Entries[7].Count is the whole names block, including the
    // flag-4 names that the export later leaves out.
    expected += 176 + 5 * (e.Counts[0] + e.Counts[3] + e.Counts[6]) + cell->Entries[7].Count + 12 * 2;
  }
  EXPECT_EQ(FMap->SelectExportArea(Neighbours(), flags), expected);
  EXPECT_TRUE(FMap->Cell(14, 92)->Selected);
  EXPECT_TRUE(FMap->Cell(15, 92)->Selected);
  EXPECT_FALSE(FMap->Cell(40, 20)->Selected);
  EXPECT_EQ(FMap->ExportFlags(), flags);
  // Compressed: the stored length of each grid instead of the samples.
  int64_t stored = 0;
  for (int row : {14, 15}) stored += FMap->Cell(row, 92)->Entries[8].Count;
  // 0x10000 replaces each cell's 24 raw altitude bytes with the stored length Entries[8].Count.
  // The source was written compressed, so that length is the zlib length.
  EXPECT_EQ(FMap->SelectExportArea(Neighbours(), flags | 0x10000), expected - 2 * 24 + stored);
}

TEST_F(Vm2Export, ReloadedExportReproducesTheSelectedCells) {
  struct TCase {
    bool compressed;
  };
  for (const TCase& k : {TCase{false}, TCase{true}}) {
    SCOPED_TRACE(k.compressed ? "compressed" : "raw");
    const int32_t flags = 0x7F | 0x100 | (k.compressed ? 0x10000 : 0);
    ASSERT_GT(FMap->SelectExportArea(Neighbours(), flags), 241);
    std::vector<std::pair<int, QString>> progress;
    FMap->OnProgress = [&](int percent, const QString& text) { progress.emplace_back(percent, text); };
    FMap->ExportToFile(Out());
    FMap->OnProgress = nullptr;
    // Eight reports in this order, all with the same text.
    const std::vector<int> steps = {0, 35, 75, 80, 85, 90, 95, 100};
    ASSERT_EQ(progress.size(), steps.size());
    for (size_t i = 0; i < steps.size(); ++i) {
      EXPECT_EQ(progress[i].first, steps[i]);
      EXPECT_EQ(progress[i].second, QStringLiteral("Saving vector maps"));
    }

    const QByteArray b = ReadAll(Out());
    ASSERT_GT(b.size(), 241 + 2 * 88);
    EXPECT_EQ(At<int32_t>(b, 132), 2);
    EXPECT_EQ(At<uint8_t>(b, 216), k.compressed ? 1 : 0);
    // 7 is the largest record count among the written layers: layer 3 of cell (15, 92).
    EXPECT_EQ(At<int32_t>(b, 144), 7);  // the largest layer written
    EXPECT_GE(At<int32_t>(b, 136), 7);
    EXPECT_NE(At<int32_t>(b, 188), 0);
    EXPECT_FLOAT_EQ(At<float>(b, 148), float(FMap->Cell(14, 92)->OriginLon));
    // The box runs from cell 14's west edge to one degree east of cell 15's origin.
    EXPECT_FLOAT_EQ(At<float>(b, 156), float(FMap->Cell(15, 92)->OriginLon + Rad(1.0)));
    for (int r = 0; r < 2; ++r) {
      // The count field of directory slot 8 (altitude) of cell r.
      const int32_t count8 = At<int32_t>(b, 241 + 88 * r + 16 + 8 * 8 + 4);
      if (k.compressed) {
        const auto alt = FMap->Cell(14 + r, 92)->Alt();
        // The expected length comes from recompressing the 24 decoded bytes at zlib's default
        // level, so the export must produce the same stream length.
        uLongf length = compressBound(24);
        QByteArray packed(int(length), '\0');
        compress2(reinterpret_cast<Bytef*>(packed.data()), &length, reinterpret_cast<const Bytef*>(alt->data()), 24,
                  Z_DEFAULT_COMPRESSION);
        EXPECT_EQ(count8, int32_t(length));
      } else {
        EXPECT_EQ(count8, 24);
      }
    }

    auto again = Reload();
    EXPECT_EQ(again->CellCount(), 2);
    EXPECT_EQ(again->Cell(40, 20), nullptr);
    for (const TExportCell& e : {kCells[0], kCells[1]}) {
      const auto cell = again->Cell(e.Row, e.Col);
      ASSERT_NE(cell, nullptr) << e.Row;
      const auto source = FMap->Cell(e.Row, e.Col);
      for (int l = 0; l < 7; ++l) {
        // EnsureLayer loads the layer before Layer is read.
        cell->EnsureLayer(l);
        const auto records = cell->Layer(l);
        ASSERT_NE(records, nullptr) << l;
        EXPECT_EQ(int(records->size()), e.Counts[l]) << l;
        EXPECT_EQ(int{records->back().X}, int{source->Layer(l)->back().X}) << l;
      }
      // Six positions inside each cell compare interpolated elevations, which covers both raw and
      // compressed grids.
      for (double fx : {0.1, 0.45, 0.9})
        for (double fy : {0.2, 0.7}) {
          const double lon = source->OriginLon + fx * Rad(1.0), lat = source->OriginLat + fy * Rad(0.5);
          EXPECT_DOUBLE_EQ(again->GetElevation(false, false, lon, lat), FMap->GetElevation(false, false, lon, lat));
        }
    }
    const QSet<QString> names = Names(*again);
    EXPECT_TRUE(names.contains(QStringLiteral("Plain14")));
    EXPECT_TRUE(names.contains(QStringLiteral("Marked15")));
    // Names with flag 4 are left out of the export; Plain40 belongs to the unselected cell.
    EXPECT_FALSE(names.contains(QStringLiteral("Hidden14")));
    EXPECT_FALSE(names.contains(QStringLiteral("Hidden15")));
    EXPECT_FALSE(names.contains(QStringLiteral("Plain40")));
  }
}

TEST_F(Vm2Export, ANamesCountPastTheFileEndLeavesItsCellWithoutNames) {
  // The first cell's names entry claims 2 GB in a file of a few hundred
  // bytes (a damaged file): the export read from its offset to the end,
  // taking the bytes after it for names (and that much memory at once).
  QByteArray bytes = ReadAll(Maps() + QStringLiteral("/map.cit"));
  const int32_t huge = 0x7FFFFFFF;
  // Header, then the first cell's 16 directory bytes, then 8 bytes per slot; the extra 4 skips the
  // offset to reach the count.
  std::memcpy(bytes.data() + kVm2HeaderSize + 16 + 8 * kVm2NamesLayer + 4, &huge, 4);
  {
    QFile f(Maps() + QStringLiteral("/map.cit"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
  }
  FMap = NewContainer();
  FMap->Load(true);
  // Load keeps the bad count as stored.
  ASSERT_EQ(FMap->Cell(14, 92)->Entries[kVm2NamesLayer].Count, huge);
  ASSERT_GT(FMap->SelectExportArea(Neighbours(), 0x7F | 0x100), 241);
  FMap->ExportToFile(Out());
  auto again = Reload();
  ASSERT_EQ(again->CellCount(), 2);
  for (const int row : {14, 15}) again->Cell(row, 92)->EnsureLayer(kVm2TownLayer);  // which reads the names
  const QSet<QString> names = Names(*again);
  EXPECT_FALSE(names.contains(QStringLiteral("Plain14")));
  // Cell 15's names still come through, so only the damaged cell loses its names.
  EXPECT_TRUE(names.contains(QStringLiteral("Plain15")));
  EXPECT_TRUE(names.contains(QStringLiteral("Marked15")));
}

TEST_F(Vm2Export, OnlyTheLayersAskedForAreWritten) {
  ASSERT_GT(FMap->SelectExportArea(Neighbours(), 0x01 | 0x08), 241);
  FMap->ExportToFile(Out());
  const QByteArray b = ReadAll(Out());
  ASSERT_EQ(At<int32_t>(b, 132), 2);
  EXPECT_EQ(At<int32_t>(b, 188), 0);  // no altitude data
  for (int r = 0; r < 2; ++r)
    for (int l = 0; l < 9; ++l) {
      // For slot l, the offset is at +16 and the count at +20.
      const int32_t offset = At<int32_t>(b, 241 + 88 * r + 16 + 8 * l), count = At<int32_t>(b, 241 + 88 * r + 20 + 8 * l);
      if (l == 0 || l == 3) {
        EXPECT_EQ(count, kCells[r].Counts[l]) << r << "," << l;
        EXPECT_GE(offset, 0);
      } else {
        // Layers that were not asked for are marked with offset -1 and count 0.
        EXPECT_EQ(offset, -1) << r << "," << l;
        EXPECT_EQ(count, 0) << r << "," << l;
      }
    }
  // Layer 3's group follows layer 0's: its base is the end of the six and four records before it.
  EXPECT_EQ(At<int32_t>(b, 172), 241 + 2 * 88);
  EXPECT_EQ(At<int32_t>(b, 184), 241 + 2 * 88 + 5 * (6 + 4));
  // 241 + 176 + 5 * 22 = 527 bytes: layer 0's 6 + 4 records, then layer 3's 5 + 7.
  EXPECT_EQ(b.size(), 241 + 2 * 88 + 5 * (6 + 4 + 5 + 7));
}

TEST_F(Vm2Export, AFullDiskRaisesAndLeavesTheOldFile) {
  QDir().mkpath(FTemp.filePath(QStringLiteral("out")));
  ASSERT_TRUE(WriteBytes(Out(), "old"));
  ASSERT_GT(FMap->SelectExportArea(Neighbours(), 0x17F), 241);
  {
    rasterfix::TDiskFull full;
    // TDiskFull lasts only inside the braces, so the file is read back after it ends.
    EXPECT_THROW(FMap->ExportToFile(Out()), EAppError);
  }
  // The failed export must leave the earlier contents in place.
  EXPECT_EQ(ReadAll(Out()), QByteArray("old"));
}

}  // namespace
