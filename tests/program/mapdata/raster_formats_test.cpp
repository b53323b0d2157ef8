#include "mapdata/raster_formats.h"

#include <gtest/gtest.h>

#include <QDir>
#include <algorithm>
#include <bit>
#include <QFileInfo>

#include "core/app_error.h"
#include "raster_fixture.h"

using namespace rasterfix;

namespace {

class RasterFormats : public ::testing::Test {
 protected:
  void TearDown() override { EndImageThreads(); }
  QString Path(const QString& name) const { return FTemp.filePath(name); }
  QTemporaryDir FTemp;
};

TEST_F(RasterFormats, ConvertWritesAPyramidThatReadsBack) {
  const QString jpg = SavePicture(Path(QStringLiteral("chart.jpg")), Picture(2000, 1500));
  auto map = PictureMap(jpg, 11, 47, 13, 46);
  map->Caption = QStringLiteral("Alpenvorland Süd");
  map->Group = 4;
  std::vector<int> progress;
  ConvertToCmr(*map, Path(QStringLiteral("chart.cmr")), InitMapConvOptions(), [&](int p) { progress.push_back(p); });

  const QByteArray f = ReadBytes(Path(QStringLiteral("chart.cmr")));
  ASSERT_GT(f.size(), 630);
  EXPECT_TRUE(f.startsWith("QZMAP"));
  EXPECT_EQ(Get<int32_t>(f, 165), 3);
  // Layer records in the file: full resolution first, 12 + 4 + 1 tiles.
  const int expectedTiles[] = {12, 4, 1};
  qsizetype pos = 169;
  double lastScale = 1e300;
  for (int k = 0; k < 3; ++k) {
    const double scale = Get<double>(f, pos);
    EXPECT_LT(scale, lastScale);
    lastScale = scale;
    EXPECT_EQ(Get<int32_t>(f, pos + 8), expectedTiles[k]);
    pos += 12 + 25 * expectedTiles[k];
  }
  EXPECT_EQ(pos, 630);
  EXPECT_EQ(Get<int32_t>(f, 169 + 12 + 16), 630);  // the first tile's data follow the tables

  // The map now is the CMR map.
  EXPECT_EQ(map->Kind, rkCmr);
  EXPECT_EQ(map->FileName, Path(QStringLiteral("chart.cmr")));
  EXPECT_EQ(map->Caption, QStringLiteral("Alpenvorland Süd"));
  EXPECT_EQ(map->Group, 4);
  ASSERT_EQ(map->LayerCount(), 3);
  EXPECT_LT(map->GetLayer(0)->Scale, map->GetLayer(1)->Scale);
  EXPECT_LT(map->GetLayer(1)->Scale, map->GetLayer(2)->Scale);
  EXPECT_NEAR(map->GetLayer(2)->Scale, 1500 / (1 * kDeg), 1);
  for (int k = 0; k < 3; ++k) {
    for (const auto& tile : map->GetLayer(k)->Tiles) {
      tile->Load();
      ASSERT_EQ(tile->State, 2);
      EXPECT_LE(tile->Bitmap.width(), 512);
      tile->Unload();
    }
    EXPECT_TRUE(map->GetLayer(k)->Tiles.front()->Bitmap.isNull());
  }
  // Edge tiles follow their real size: the last column of the full layer is 464 px wide.
  const TMapTile& last = *map->GetLayer(2)->Tiles.back();
  EXPECT_NEAR((last.Bounds.r - last.Bounds.l) / kDeg, 2.0 * 464 / 2000, 1e-5);
  EXPECT_NEAR(last.Bounds.b / kDeg, 46, 1e-5);
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.front(), 0);
  EXPECT_EQ(progress.back(), 100);
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
}

TEST_F(RasterFormats, ConvertRefusesWhatItCannotConvert) {
  const QString bmp = SavePicture(Path(QStringLiteral("a.bmp")), Picture(64, 64));
  const QString exists = Path(QStringLiteral("exists.cmr"));
  WriteBytes(exists, "x");
  auto uncalibrated = std::make_unique<TMapItem>();
  uncalibrated->FileName = bmp;
  uncalibrated->Load();
  auto qmp = std::make_unique<TMapItem>();
  qmp->FileName = Path(QStringLiteral("x.qmp"));
  qmp->Load();
  auto noLayers = PictureMap(bmp, 1, 2, 2, 1);
  noLayers->Clear();
  auto noTile = PictureMap(bmp, 1, 2, 2, 1);
  noTile->GetLayer(0)->Tiles.clear();
  auto fine = PictureMap(bmp, 1, 2, 2, 1);
  const struct {
    TMapItem* map;
    QString target;
    QString message;
  } cases[] = {
      {qmp.get(), Path(QStringLiteral("1.cmr")), QStringLiteral("Not supported file.")},
      {noLayers.get(), Path(QStringLiteral("2.cmr")), QStringLiteral("No data found in file.")},
      {noTile.get(), Path(QStringLiteral("3.cmr")), QStringLiteral("No picture found in file.")},
      {uncalibrated.get(), Path(QStringLiteral("4.cmr")), QStringLiteral("Picture not calibrated.")},
      {fine.get(), exists, QStringLiteral("File exists.cmr already exists.")},
  };
  for (const auto& c : cases) {
    try {
      ConvertToCmr(*c.map, c.target, InitMapConvOptions(), nullptr);
      ADD_FAILURE() << c.message.toStdString();
    } catch (const EAppError& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
  }
}

TEST_F(RasterFormats, SmallPictureGivesOneLayerOfBmpThenJpegTiles) {
  const QString bmp = SavePicture(Path(QStringLiteral("small.bmp")), Picture(700, 300));
  auto map = PictureMap(bmp, 0, 1, 1, 0);
  TMapConvOptions options;
  options.DeleteSource = true;
  QStringList later;
  ConvertToCmr(*map, Path(QStringLiteral("small.cmr")), options, nullptr, &later);
  ASSERT_EQ(map->LayerCount(), 1);
  EXPECT_EQ(map->GetLayer(0)->Tiles.size(), 2u);
  EXPECT_EQ(map->GetLayer(0)->Tiles[0]->Format, tfBmp);  // "BMP then JPG": the first layer is BMP
  // The source goes only when the caller says so.
  EXPECT_EQ(later, QStringList{bmp});
  EXPECT_TRUE(QFileInfo::exists(bmp));
}

TEST_F(RasterFormats, FullDiskLeavesNoTargetAndTheMapOnItsPicture) {
  const QString jpg = SavePicture(Path(QStringLiteral("p.jpg")), Picture(250, 250));
  auto map = PictureMap(jpg, 0, 1, 1, 0);
  QDir().mkpath(Path(QStringLiteral("out")));
  const QString target = Path(QStringLiteral("out/p.cmr"));
  {
    TDiskFull full;
    EXPECT_THROW(ConvertToCmr(*map, target, InitMapConvOptions(), nullptr), EAppError);
  }
  EXPECT_FALSE(QFileInfo::exists(target));
  EXPECT_EQ(map->FileName, jpg);
  EXPECT_EQ(map->Kind, rkJpeg);
}

TEST_F(RasterFormats, FullDiskKeepsTheOldCatalogue) {
  QDir().mkpath(Path(QStringLiteral("d")));
  const QString file = Path(QStringLiteral("d/Volantis.mds"));
  WriteBytes(file, "old line\r\n");
  TMapContainer maps;
  maps.Add(PictureMap(SavePicture(Path(QStringLiteral("x.bmp")), Picture(4, 4)), 1, 2, 3, 1));
  TDiskFull full;
  EXPECT_FALSE(maps.SaveToFile(file));
  EXPECT_EQ(ReadBytes(file), QByteArray("old line\r\n"));
}

TEST_F(RasterFormats, SplitCmrReadsItsLayerFiles) {
  const QString jpg = SavePicture(Path(QStringLiteral("s.jpg")), Picture(1100, 1100));
  auto map = PictureMap(jpg, 10, 50, 12, 49);
  ConvertToCmr(*map, Path(QStringLiteral("whole.cmr")), InitMapConvOptions(), nullptr);
  // Hand-split: the data of the first two layers in file order go to .l00 and .l01.
  QByteArray f = ReadBytes(Path(QStringLiteral("whole.cmr")));
  ASSERT_EQ(Get<int32_t>(f, 165), 3);
  std::memcpy(f.data(), "QZMAS", 5);
  qsizetype pos = 169;
  QByteArray parts[2];
  for (int k = 0; k < 3; ++k) {
    const int tiles = Get<int32_t>(f, pos + 8);
    pos += 12;
    for (int i = 0; i < tiles; ++i, pos += 25) {
      if (k == 2) continue;
      const int32_t at = Get<int32_t>(f, pos + 16), len = Get<int32_t>(f, pos + 20);
      Put<int32_t>(f, pos + 16, int32_t(parts[k].size()));
      parts[k] += f.mid(at, len);
    }
  }
  WriteBytes(Path(QStringLiteral("split.l00")), parts[0]);
  WriteBytes(Path(QStringLiteral("split.l01")), parts[1]);
  WriteBytes(Path(QStringLiteral("split.cmr")), f);
  TMapItem split;
  split.FileName = Path(QStringLiteral("split.cmr"));
  split.Load();
  ASSERT_EQ(split.LayerCount(), 3);
  // Ascending scale: the coarsest layer (last in the file) lies in the map file.
  EXPECT_EQ(split.GetLayer(0)->FileName, split.FileName);
  EXPECT_EQ(split.GetLayer(1)->FileName, Path(QStringLiteral("split.l01")));
  EXPECT_EQ(split.GetLayer(2)->FileName, Path(QStringLiteral("split.l00")));
  for (const auto& layer : split.Layers)
    for (const auto& tile : layer->Tiles) {
      tile->Load();
      EXPECT_EQ(tile->State, 2) << layer->FileName.toStdString();
    }
}

TEST_F(RasterFormats, QmpIndexZeroHasOneLayerWithBoundsFromArcSeconds) {
  const QString path = Path(QStringLiteral("Sectional Test.qmp"));
  // 47°N 11°E, 400 x 300 pixels of 3 arc seconds.
  WriteBytes(path, Qmp(QStringLiteral("Sectional Test"), 47 * 3600.0, 11 * 3600.0, 400, 300, 3, {1}, 256, 256));
  TMapItem map;
  map.FileName = path;
  map.Load();
  EXPECT_EQ(map.Kind, rkQmp);
  EXPECT_EQ(map.Caption, QStringLiteral("Sectional Test"));
  EXPECT_EQ(map.Group, 4);
  EXPECT_NEAR(map.Bounds.t / kDeg, 47, 1e-5);
  EXPECT_NEAR(map.Bounds.l / kDeg, 11, 1e-5);
  EXPECT_NEAR(map.Bounds.b / kDeg, 47 - 300 * 3 / 3600.0, 1e-5);
  EXPECT_NEAR(map.Bounds.r / kDeg, 11 + 400 * 3 / 3600.0, 1e-5);
  ASSERT_EQ(map.LayerCount(), 1);
  ASSERT_EQ(map.GetLayer(0)->Tiles.size(), 4u);
  const TMapTile& second = *map.GetLayer(0)->Tiles[1];  // row 1, column 2
  EXPECT_NEAR(second.Bounds.l / kDeg, 11 + 256 * 3 / 3600.0, 1e-5);
  second.Layer->Tiles[1]->Load();
  EXPECT_EQ(second.State, 2);

  WriteBytes(path, Qmp(QStringLiteral("N46E014"), 47 * 3600.0, 11 * 3600.0, 400, 300, 3, {1, 2}, 256, 256));
  map.Load();
  ASSERT_EQ(map.LayerCount(), 2);
  EXPECT_EQ(map.Group, 3);
  EXPECT_NEAR(map.GetLayer(1)->Scale, 2 * map.GetLayer(0)->Scale, 1e-6 * map.GetLayer(1)->Scale);
}

// Cut and mutated files give maps without layers or with tiles that fail to
// load quietly, never a crash or a read outside the file.
TEST_F(RasterFormats, BrokenFilesNeverCrash) {
  const QString jpg = SavePicture(Path(QStringLiteral("b.jpg")), Picture(600, 520));
  auto source = PictureMap(jpg, 10, 50, 12, 49);
  ConvertToCmr(*source, Path(QStringLiteral("good.cmr")), InitMapConvOptions(), nullptr);
  const QByteArray cmr = ReadBytes(Path(QStringLiteral("good.cmr")));
  const QByteArray qmp = Qmp(QStringLiteral("q"), 1000, 1000, 300, 300, 3, {1, 2}, 128, 128);
  for (const auto& [ext, good] : {std::pair{QStringLiteral("cmr"), cmr}, std::pair{QStringLiteral("qmp"), qmp}}) {
    const QString path = Path(QStringLiteral("broken.") + ext);
    uint32_t seed = 7;
    for (int round = 0; round < 120; ++round) {
      QByteArray f = good;
      if (round < 40) {
        f.truncate(f.size() * round / 40);
      } else {
        for (int k = 0; k < 4; ++k) {
          seed = seed * 1103515245u + 12345u;
          f[qsizetype(seed % uint32_t(std::min<qsizetype>(f.size(), 4000)))] = char(seed >> 24);
        }
      }
      ASSERT_TRUE(WriteBytes(path, f));
      TMapItem map;
      map.FileName = path;
      map.Load();
      for (const auto& layer : map.Layers)
        for (const auto& tile : layer->Tiles) tile->Load();
      if (round == 0) EXPECT_EQ(map.LayerCount(), 0);
    }
  }
  EXPECT_EQ(RasterMemList().TotalBytes >= 0, true);
}

TEST(RasterBmp, ReadsThirtyTwoBitTilesOfEveryLayout) {
  // 2 x 2 pixels: red, green / blue, white (top row first).
  const QRgb want[2][2] = {{qRgb(255, 0, 0), qRgb(0, 255, 0)}, {qRgb(0, 0, 255), qRgb(255, 255, 255)}};
  const struct {
    uint32_t compression, r, g, b;
    bool topDown;
  } cases[] = {{0, 0xFF0000, 0xFF00, 0xFF, false},
               {3, 0xFF0000, 0xFF00, 0xFF, true},
               {3, 0xFF000000u, 0xFF0000, 0xFF00, false},  // RGBX
               {3, 0x7C00, 0x03E0, 0x001F, false}};         // 5-5-5 in 32 bits
  for (const auto& c : cases) {
    QByteArray f(14 + 40 + 12, '\0');
    f[0] = 'B', f[1] = 'M';
    Put<uint32_t>(f, 10, 14 + 40 + 12);
    Put<uint32_t>(f, 14, 40);
    Put<int32_t>(f, 18, 2);
    Put<int32_t>(f, 22, c.topDown ? -2 : 2);
    Put<uint16_t>(f, 26, 1);
    Put<uint16_t>(f, 28, 32);
    Put<uint32_t>(f, 30, c.compression);
    Put<uint32_t>(f, 54, c.r);
    Put<uint32_t>(f, 58, c.g);
    Put<uint32_t>(f, 62, c.b);
    for (int row = 0; row < 2; ++row) {
      const int y = c.topDown ? row : 1 - row;
      for (int x = 0; x < 2; ++x) {
        const QRgb p = want[y][x];
        const auto scale = [](int v, uint32_t mask) {
          const int shift = std::countr_zero(mask), bits = std::popcount(mask);
          return (uint32_t(v * ((1u << bits) - 1) / 255) << shift) & mask;
        };
        const uint32_t px = scale(qRed(p), c.r) | scale(qGreen(p), c.g) | scale(qBlue(p), c.b);
        Put<uint32_t>(f, f.size(), px);
      }
    }
    const QImage image = DecodeBmp(f);
    ASSERT_EQ(image.size(), QSize(2, 2)) << c.compression;
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 2; ++x) EXPECT_EQ(image.pixel(x, y), want[y][x]) << c.r << " " << x << "," << y;
  }
  // Pixels beyond the data are refused.
  QByteArray cut = EncodeBmp32(Picture(10, 10));
  cut.chop(4);
  EXPECT_TRUE(DecodeBmp(cut).isNull());
}

TEST(RasterConvOptions, RecordRoundTripsAndKeepsOptionsOnWrongSize) {
  TMapConvOptions o;
  o.MaxTileWidth = 300;
  o.Format = 1;
  o.Quality = 77;
  o.DeleteSource = true;
  o.Factor = 3;
  const QByteArray r = o.ToRecord();
  ASSERT_EQ(r.size(), 28);
  TMapConvOptions back;
  ASSERT_TRUE(back.FromRecord(r));
  EXPECT_EQ(back.MaxTileWidth, 300);
  EXPECT_EQ(back.Format, 1);
  EXPECT_EQ(back.Quality, 77);
  EXPECT_TRUE(back.DeleteSource);
  EXPECT_EQ(back.Factor, 3);
  TMapConvOptions same;
  EXPECT_FALSE(same.FromRecord(r.left(20)));
  EXPECT_EQ(same.MaxTileWidth, 512);
}

}  // namespace
