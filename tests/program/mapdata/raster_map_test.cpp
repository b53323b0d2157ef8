#include "mapdata/raster_map.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QSettings>

#include "core/app_error.h"
#include "core/prompt.h"
#include "raster_fixture.h"

using namespace rasterfix;

namespace {

class RasterCatalogue : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(FTemp.isValid()); }
  void TearDown() override {
    RasterMemList().Budget = 512ll * 1048576;
    EndImageThreads();
  }
  QString Path(const QString& name) const { return FTemp.filePath(name); }
  QString Touch(const QString& name) const {
    WriteBytes(Path(name), "x");
    return Path(name);
  }
  QTemporaryDir FTemp;
};

TEST_F(RasterCatalogue, UserCatalogueColumns) {
  Touch(QStringLiteral("only.bmp"));
  Touch(QStringLiteral("off.bmp"));
  Touch(QStringLiteral("bad.jpg"));
  Touch(QStringLiteral("full.bmp"));
  WriteBytes(Path(QStringLiteral("user.mds")),
             "only.bmp\r\n"
             "off.bmp,,,,,5,\r\n"
             "bad.jpg,11.5,47.25,12.5,46.75,high,TRUE,\"r,1\",Named,9\r\n"
             "missing.bmp,1,2,3,4,1,True,,,\r\n"
             "full.bmp,1,2,3,4,7,1,,,3\r\n");
  TMapContainer maps;
  TScriptedPrompt prompt({mrNo});
  TPromptScope scope(&prompt);
  maps.AddMaps(Path(QStringLiteral("user.mds")), false);
  ASSERT_EQ(maps.Count(), 4);  // the missing file is skipped
  const TMapItem& only = *maps.GetMapItem(0);
  EXPECT_EQ(only.FileName, Path(QStringLiteral("only.bmp")));
  EXPECT_TRUE(only.Active);
  EXPECT_FALSE(only.IsCalibrated());
  EXPECT_EQ(only.Bounds.l, kRasterNoBound);
  EXPECT_EQ(only.Priority, 1);
  EXPECT_EQ(only.Caption, QStringLiteral("only"));
  EXPECT_EQ(only.Kind, rkBmp);
  EXPECT_FALSE(maps.GetMapItem(1)->Active);  // empty active column
  EXPECT_EQ(maps.GetMapItem(1)->Priority, 5);
  const TMapItem& bad = *maps.GetMapItem(2);
  EXPECT_EQ(bad.Priority, 1);  // "high" is no number
  EXPECT_NEAR(bad.Bounds.l / kDeg, 11.5, 1e-5);
  EXPECT_NEAR(bad.Bounds.t / kDeg, 47.25, 1e-5);
  EXPECT_EQ(bad.ReservedText, QStringLiteral("r,1"));
  EXPECT_EQ(bad.Caption, QStringLiteral("Named"));
  EXPECT_EQ(bad.Group, 9);
  EXPECT_EQ(maps.GetMapItem(3)->Group, 3);
  // Pictures were offered for conversion.
  ASSERT_EQ(prompt.Questions.size(), 1u);
  EXPECT_TRUE(prompt.Questions[0].startsWith(QStringLiteral("Some of raster maps")));
  EXPECT_EQ(maps.CountNeedingConversion(), 4);
}

TEST_F(RasterCatalogue, BadCoordinateStopsAUserCatalogueButTheProgramsKeepsTheLine) {
  Touch(QStringLiteral("a.bmp"));
  Touch(QStringLiteral("c.bmp"));
  const QByteArray text = "a.bmp,1,2,3,4\r\nb.bmp,x,2,3,4\r\nc.bmp,1,2,3,4\r\n";
  WriteBytes(Path(QStringLiteral("user.mds")), text);
  TMapContainer user;
  EXPECT_THROW(user.AddMaps(Path(QStringLiteral("user.mds")), false), EAppError);
  EXPECT_EQ(user.Count(), 1);

  // The program's catalogue: names are full paths and missing files stay.
  const QString a = Path(QStringLiteral("a.bmp")), c = Path(QStringLiteral("c.bmp"));
  const QByteArray program = (a + ",1,2,3,4\r\n/gone/b.bmp,x,2,3,4\r\n/gone/old.cmr,1,2,3,4,2,True,,Old,\r\n").toUtf8();
  WriteBytes(Path(QStringLiteral("Volantis.mds")), program);
  {
    TMapContainer maps;
    maps.CatalogueFile = Path(QStringLiteral("Volantis.mds"));
    maps.Load();
    EXPECT_EQ(maps.Count(), 2);
  }  // saved when freed
  const QString saved = QString::fromUtf8(ReadBytes(Path(QStringLiteral("Volantis.mds"))));
  EXPECT_TRUE(saved.contains(QStringLiteral("/gone/b.bmp,x,2,3,4"))) << saved.toStdString();
  EXPECT_TRUE(saved.contains(QStringLiteral("/gone/old.cmr"))) << saved.toStdString();
  EXPECT_TRUE(saved.contains(a)) << saved.toStdString();
}

TEST_F(RasterCatalogue, SaveAndLoadRoundTrip) {
  const QString odd = Touch(QStringLiteral("with, comma \"q\".jpg"));
  const QString plain = Touch(QStringLiteral("plain.bmp"));
  TMapContainer maps;
  maps.CatalogueFile = Path(QStringLiteral("Volantis.mds"));
  auto a = PictureMap(odd, 11.25, 47.5, 12.125, 46.0625);
  a->Caption = QStringLiteral("A, \"quoted\" caption");
  a->Priority = 40;
  a->Group = 5;
  a->Active = false;
  maps.Add(std::move(a));
  auto b = std::make_unique<TMapItem>();
  b->FileName = plain;
  b->Caption = QStringLiteral("plain");
  b->Load();
  maps.Add(std::move(b));
  ASSERT_TRUE(maps.Save());
  const QString text = QString::fromUtf8(ReadBytes(maps.CatalogueFile));
  EXPECT_TRUE(text.contains(QStringLiteral(",11.25,47.5,12.125,46.0625,40,False,"))) << text.toStdString();

  TMapContainer back;
  back.CatalogueFile = maps.CatalogueFile;
  back.Load();
  ASSERT_EQ(back.Count(), 2);
  const TMapItem& p = *back.GetMapItem(0);  // priority 1 first
  EXPECT_EQ(p.FileName, plain);
  EXPECT_FALSE(p.IsCalibrated());
  const TMapItem& o = *back.GetMapItem(1);
  EXPECT_EQ(o.FileName, odd);
  EXPECT_EQ(o.Caption, QStringLiteral("A, \"quoted\" caption"));
  EXPECT_FALSE(o.Active);
  EXPECT_EQ(o.Priority, 40);
  EXPECT_EQ(o.Group, 5);
  EXPECT_NEAR(o.Bounds.b / kDeg, 46.0625, 1e-5);
  back.CatalogueFile.clear();  // not written again
}

TEST_F(RasterCatalogue, LegacyKeysAreImportedAndDeletedAtSave) {
  QSettings store(Path(QStringLiteral("store.ini")), QSettings::IniFormat);
  const QString pic = Touch(QStringLiteral("legacy.bmp"));
  QByteArray value(20, '\0');
  const float b[4] = {float(1 * kDeg), float(2 * kDeg), float(3 * kDeg), float(1 * kDeg)};
  std::memcpy(value.data(), b, 16);
  value[16] = 0;
  value[17] = 9;
  store.setValue(QStringLiteral("Maps/") + pic.mid(1), value);
  store.setValue(QStringLiteral("Other"), 1);
  TMapContainer maps;
  maps.CatalogueFile = Path(QStringLiteral("Volantis.mds"));
  maps.Store = &store;
  maps.Load();
  ASSERT_EQ(maps.Count(), 1);
  EXPECT_EQ(maps.GetMapItem(0)->FileName, pic);
  EXPECT_FALSE(maps.GetMapItem(0)->Active);
  EXPECT_EQ(maps.GetMapItem(0)->Priority, 9);
  EXPECT_NEAR(maps.GetMapItem(0)->Bounds.r / kDeg, 3, 1e-6);
  ASSERT_TRUE(maps.Save());
  EXPECT_FALSE(store.childGroups().contains(QStringLiteral("Maps")));
  EXPECT_TRUE(store.contains(QStringLiteral("Other")));
  maps.Store = nullptr;
}

TEST_F(RasterCatalogue, GuessGroupFromCaption) {
  const struct {
    const char* caption;
    int def, want;
  } cases[] = {{"ICAO Bayern", 1, 5}, {"us sectional", 2, 4}, {"N46E014", 1, 3}, {"s12w071 sat", 1, 3},
               {"N46", 7, 7},         {"Nord", 6, 6},          {"", 6, 1}};
  for (const auto& c : cases) {
    TMapItem m;
    m.Caption = QString::fromLatin1(c.caption);
    EXPECT_EQ(m.GuessGroup(c.def), c.want) << c.caption;
  }
}

// --- Painting

class RasterPaint : public RasterCatalogue {
 protected:
  // A view of 200 x 200 pixels over 46..47 N, 11..12 E (ky pixels per radian).
  QImage Draw(TMapContainer& maps, double pxPerDeg = 200) {
    QImage canvas(200, 200, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    QPainter p(&canvas);
    const double k = pxPerDeg / kDeg;
    maps.Paint(p, canvas.rect(), k, -11 * kDeg * k, -k, 47 * kDeg * k);
    return canvas;
  }
  static int LoadedTiles(const TLayer& layer) {
    return static_cast<int>(std::count_if(layer.Tiles.begin(), layer.Tiles.end(), [](auto& t) { return t->State == 2; }));
  }
};

TEST_F(RasterPaint, LayerFollowsTheViewScale) {
  auto map = PictureMap(SavePicture(Path(QStringLiteral("big.jpg")), Picture(2000, 1500)), 11, 47, 13, 46);
  ConvertToCmr(*map, Path(QStringLiteral("big.cmr")), InitMapConvOptions(), nullptr);
  TMapItem* m = map.get();
  m->Group = 2;
  TMapContainer maps;
  maps.Add(std::move(map));
  ASSERT_EQ(m->LayerCount(), 3);  // scales 375, 750, 1500 px per degree
  const struct {
    double pxPerDeg;
    int layer;
  } cases[] = {{100, 0}, {374, 0}, {375, 1}, {700, 1}, {1499, 2}, {3000, 2}};
  for (const auto& c : cases) {
    for (auto& layer : m->Layers)
      for (auto& t : layer->Tiles) t->Unload();
    Draw(maps, c.pxPerDeg);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(LoadedTiles(*m->GetLayer(k)) > 0, k == c.layer) << c.pxPerDeg << " " << k;
  }
  // Removing the map leaves no tile behind.
  maps.Delete(0);
  EXPECT_EQ(RasterMemList().Count(), 0);
  EXPECT_EQ(RasterMemList().TotalBytes, 0);
}

TEST_F(RasterPaint, PriorityFileNameGroupAndCalibrationDecide) {
  QImage red(50, 50, QImage::Format_RGB32), blue(50, 50, QImage::Format_RGB32);
  red.fill(Qt::red);
  blue.fill(Qt::blue);
  TMapContainer maps;
  maps.Add(PictureMap(SavePicture(Path(QStringLiteral("b.bmp")), red), 11, 47, 12, 46));
  maps.Add(PictureMap(SavePicture(Path(QStringLiteral("a.bmp")), blue), 11, 47, 12, 46));
  for (int i = 0; i < 2; ++i) maps.GetMapItem(i)->Group = 2;
  maps.Sort();
  EXPECT_EQ(Draw(maps).pixel(100, 100), qRgb(255, 0, 0));  // b.bmp drawn last
  maps.GetMapItem(1)->Priority = 0;
  maps.Sort();
  EXPECT_EQ(Draw(maps).pixel(100, 100), qRgb(0, 0, 255));
  const struct {
    int group;
    bool calibrated, active;
    bool drawn;
  } cases[] = {{2, true, true, true}, {1, true, true, false}, {9, true, true, false},
               {3, false, true, false}, {5, true, false, false}};
  for (const auto& c : cases) {
    TMapContainer one;
    auto m = PictureMap(Path(QStringLiteral("a.bmp")), 11, 47, 12, 46);
    m->Group = static_cast<uint8_t>(c.group);
    m->Active = c.active;
    if (!c.calibrated) m->Bounds.l = kRasterNoBound;
    one.Add(std::move(m));
    EXPECT_EQ(Draw(one).pixel(100, 100) == qRgb(0, 0, 255), c.drawn) << c.group;
  }
  // A group switched on draws.
  RasterGroupsVisible() |= 1u << 1;
  TMapContainer one;
  one.Add(PictureMap(Path(QStringLiteral("a.bmp")), 11, 47, 12, 46));
  EXPECT_EQ(Draw(one).pixel(100, 100), qRgb(0, 0, 255));
  RasterGroupsVisible() &= ~(1u << 1);
  // The picture is mapped over its bounds: the lower half is another map.
  TMapContainer half;
  half.Add(PictureMap(Path(QStringLiteral("b.bmp")), 11, 46.5, 12, 46));
  half.GetMapItem(0)->Group = 2;
  const QImage drawn = Draw(half);
  EXPECT_EQ(drawn.pixel(100, 50), qRgb(255, 255, 255));
  EXPECT_EQ(drawn.pixel(100, 150), qRgb(255, 0, 0));
}

TEST_F(RasterPaint, BudgetBelowOneTileKeepsTheTwoNewest) {
  RasterMemList().Budget = 100;
  TMapContainer maps;
  for (int i = 0; i < 4; ++i) {
    auto m = PictureMap(SavePicture(Path(QStringLiteral("m%1.bmp").arg(i)), Picture(40, 40)), 11, 47, 12, 46);
    m->Group = 2;
    maps.Add(std::move(m));
  }
  Draw(maps);
  EXPECT_EQ(RasterMemList().Count(), 2);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(maps.GetMapItem(i)->GetLayer(0)->Tiles[0]->State, i >= 2 ? 2 : 1) << i;
  EXPECT_EQ(RasterMemList().TotalBytes, 2 * 40 * 40 * 3);
  // Reloading a map drops its tiles from the list.
  maps.GetMapItem(3)->Load();
  EXPECT_EQ(RasterMemList().Count(), 1);
  maps.Clear();
  EXPECT_EQ(RasterMemList().Count(), 0);
  EXPECT_EQ(RasterMemList().TotalBytes, 0);
}

TEST_F(RasterPaint, ATileThatFailsIsLoggedAndTriedAgain) {
  QStringList log;
  SetRasterTileErrorLog([&log](const QString& s) { log << s; });
  const QString path = Path(QStringLiteral("late.jpg"));
  TMapContainer maps;
  maps.Add(PictureMap(path, 11, 47, 12, 46));
  maps.GetMapItem(0)->Group = 2;
  Draw(maps);
  EXPECT_EQ(log.size(), 1);
  SavePicture(path, Picture(30, 30, Qt::red));
  const QImage drawn = Draw(maps);
  EXPECT_EQ(maps.GetMapItem(0)->GetLayer(0)->Tiles[0]->State, 2);
  EXPECT_EQ(log.size(), 1);
  SetRasterTileErrorLog(nullptr);
}

}  // namespace
