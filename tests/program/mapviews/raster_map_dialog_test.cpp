/*
 * Tests for the raster map dialogs: the map list TRasterMapDialog, the converter TMapConvertDlg
 * and the calibration editor TMapEditDlg. The fixture provides a temporary folder, an INI settings
 * store inside it and program settings. Tests build a TMapContainer, hand it to a dialog, call the
 * dialog's actions directly and check the container, the files and the store. TearDown calls
 * EndImageThreads before the members, and with them the temporary folder, are destroyed.
 */
#include "mapviews/raster_map_dialog.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTreeWidget>

#include "../mapdata/raster_fixture.h"
#include "core/coordinates.h"
#include "core/prompt.h"
#include "core/setting.h"
#include "mapdata/raster_map.h"

using namespace rasterfix;

namespace {

class RasterDialogs : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(FTemp.isValid()); }
  void TearDown() override { EndImageThreads(); }
  QString Path(const QString& name) const { return FTemp.filePath(name); }
  QTemporaryDir FTemp;
  // Declared after FTemp so the folder it lives in already exists.
  QSettings FStore{FTemp.filePath(QStringLiteral("store.ini")), QSettings::IniFormat};
  TSettingValues FSettings;
};

TEST_F(RasterDialogs, RemoveAfterSortingRemovesExactlyTheSelectedMap) {
  TMapContainer maps;
  const char* names[] = {"c.bmp", "a.bmp", "b.bmp"};
  const int priorities[] = {1, 30, 20};
  // Three maps with captions Z, Y, X and priorities 1, 30, 20. Their file names are listed here by
  // name, so the list's default order is X, Y, Z.
  for (int i = 0; i < 3; ++i) {
    auto m = std::make_unique<TMapItem>();
    m->FileName = Path(QString::fromLatin1(names[i]));
    m->Caption = QStringLiteral("Map %1").arg(QChar(u'Z' - i));  // Z, Y, X
    m->Priority = static_cast<uint8_t>(priorities[i]);
    m->Load();
    maps.Add(std::move(m));
  }
  TRasterMapDialog dialog(maps, FSettings, FStore);
  // By name: X, Y, Z; all three uncalibrated pictures.
  ASSERT_EQ(dialog.List()->topLevelItemCount(), 3);
  EXPECT_EQ(dialog.List()->topLevelItem(0)->text(2), QStringLiteral("Map X"));
  EXPECT_EQ(dialog.List()->topLevelItem(0)->text(5), QStringLiteral("No calibration"));
  // The first SortBy on a column sorts ascending and the second reverses it.
  dialog.SortBy(1);  // priority ascending: Z (1), X (20), Y (30)
  dialog.SortBy(1);  // descending: Y, X, Z
  ASSERT_EQ(dialog.RowMaps()[1]->Caption, QStringLiteral("Map X"));
  dialog.SelectRows({1});
  // Scripted answers: Cancel for the first removal, OK for the second.
  TScriptedPrompt prompt({mrCancel, mrOk});
  TPromptScope scope(&prompt);
  dialog.RemoveSelected();
  EXPECT_EQ(maps.Count(), 3);  // Cancel keeps it
  dialog.RemoveSelected();
  ASSERT_EQ(prompt.Questions.size(), 2u);
  // A single selection names the map's caption in the question.
  EXPECT_EQ(prompt.Questions[1], QStringLiteral("Do you really want to remove\nMap X file?"));
  ASSERT_EQ(maps.Count(), 2);
  for (int i = 0; i < 2; ++i) EXPECT_NE(maps.GetMapItem(i)->Caption, QStringLiteral("Map X"));
  EXPECT_EQ(dialog.List()->topLevelItemCount(), 2);
  // Several rows: one question for all, the caption edit off.
  dialog.SelectRows({0, 1});
  EXPECT_FALSE(dialog.CaptionEdit()->isEnabled());
  EXPECT_TRUE(dialog.ConvertButton()->isEnabled());
  dialog.PriorityBar()->setValue(77);
  EXPECT_EQ(maps.GetMapItem(0)->Priority, 77);
  EXPECT_EQ(maps.GetMapItem(1)->Priority, 77);
  prompt.Push(mrOk);
  dialog.RemoveSelected();
  EXPECT_EQ(prompt.Questions.back(), QStringLiteral("Do you really want to remove\nselected maps?"));
  EXPECT_EQ(maps.Count(), 0);
}

TEST_F(RasterDialogs, ConversionListsWhatFailsAndConvertsTheRest) {
  TMapContainer maps;
  // Two picture maps calibrated by bounds, and a .qmp item the converter does not support.
  maps.Add(PictureMap(SavePicture(Path(QStringLiteral("one.jpg")), Picture(700, 600)), 11, 47, 12, 46));
  maps.Add(PictureMap(SavePicture(Path(QStringLiteral("two.bmp")), Picture(300, 200)), 12, 47, 13, 46));
  auto cmr = std::make_unique<TMapItem>();
  cmr->FileName = Path(QStringLiteral("other.qmp"));
  cmr->Load();
  maps.Add(std::move(cmr));
  for (int i = 0; i < 3; ++i) maps.GetMapItem(i)->NeedsConversion = true;
  QDir().mkpath(Path(QStringLiteral("out")));
  TMapConvertDlg dialog(FStore);
  dialog.SetContainer(&maps);
  // The save folder starts as the folder the maps are in.
  EXPECT_EQ(dialog.SaveAsEdit()->text(), FTemp.path());
  dialog.SaveAsEdit()->setText(Path(QStringLiteral("out")));
  dialog.Start();
  // Only the unsupported item is listed as an error. The other two are converted into out as .cmr
  // files of kind rkCmr.
  EXPECT_EQ(dialog.Errors(), QStringList{QStringLiteral("other.qmp: Not supported file.")});
  EXPECT_EQ(dialog.ProgressText(), QStringLiteral("Finished with errors."));
  EXPECT_TRUE(dialog.OptionsShown());
  EXPECT_EQ(maps.GetMapItem(0)->FileName, Path(QStringLiteral("out/one.cmr")));
  EXPECT_EQ(maps.GetMapItem(0)->Kind, rkCmr);
  EXPECT_EQ(maps.GetMapItem(1)->FileName, Path(QStringLiteral("out/two.cmr")));
  dialog.done(QDialog::Accepted);
  FStore.sync();
  // Accepting stores the options as a 28-byte record.
  EXPECT_EQ(FStore.value(QStringLiteral("Mapconv/MapConvOptions")).toByteArray().size(), 28);
}

TEST_F(RasterDialogs, DeletedOriginalGoesOnlyWithTheSavedCatalogue) {
  const QString jpg = SavePicture(Path(QStringLiteral("pic.jpg")), Picture(200, 200));
  const QString catalogue = Path(QStringLiteral("Volantis.mds"));
  {
    TMapContainer maps;
    maps.CatalogueFile = catalogue;
    maps.Add(PictureMap(jpg, 11, 47, 12, 46));
    ASSERT_TRUE(maps.Save());
  }
  TMapContainer maps;
  maps.CatalogueFile = catalogue;
  maps.Load();
  ASSERT_EQ(maps.Count(), 1);
  TMapConvOptions o;
  o.DeleteSource = true;
  // Stored before the dialog is built, so the dialog reads DeleteSource from the store.
  FStore.setValue(QStringLiteral("Mapconv/MapConvOptions"), o.ToRecord());
  maps.GetMapItem(0)->NeedsConversion = true;
  {
    TMapConvertDlg dialog(FStore);
    dialog.SetContainer(&maps);
    dialog.Start();
    EXPECT_EQ(dialog.ProgressText(), QStringLiteral("Finished."));
  }
  // Cancel of the catalogue dialog: the picture stays, as the catalogue names it.
  maps.Load();
  EXPECT_TRUE(QFileInfo::exists(jpg));
  EXPECT_TRUE(QFileInfo::exists(Path(QStringLiteral("pic.cmr"))));
  EXPECT_EQ(maps.GetMapItem(0)->FileName, jpg);
  // Converted again (the CMR is removed first) and saved: now it goes.
  QFile::remove(Path(QStringLiteral("pic.cmr")));
  maps.GetMapItem(0)->NeedsConversion = true;
  {
    TMapConvertDlg dialog(FStore);
    dialog.SetContainer(&maps);
    dialog.Start();
  }
  // The original is deleted only when the catalogue is saved.
  EXPECT_TRUE(QFileInfo::exists(jpg));
  ASSERT_TRUE(maps.Save());
  EXPECT_FALSE(QFileInfo::exists(jpg));
  maps.CatalogueFile.clear();
}

TEST_F(RasterDialogs, EditorCalibratesByTwoPoints) {
  const QString jpg = SavePicture(Path(QStringLiteral("cal.jpg")), Picture(1000, 800));
  TMapItem map;
  map.FileName = jpg;
  map.Load();
  TMapEditDlg editor(FSettings);
  editor.SetMap(&map);
  // Pixel (100,100) is at 11°E 47°N and (900,700) at 13°E 46°N. That gives 800 px per 2° of
  // longitude and 600 px per 1° of latitude. The edges are therefore 11 − 100·0.0025 = 10.75 and
  // 13 + 0.0025·100 = 13.25, and 47 + 100/600 = 47.1667 and 46 − 100/600 = 45.8333.
  editor.SetPoint(0, QPoint(100, 100), 11 * kDeg, 47 * kDeg);
  editor.SetPoint(1, QPoint(900, 700), 13 * kDeg, 46 * kDeg);
  EXPECT_NEAR(map.Bounds.t / kDeg, 47.1667, 1e-4);
  EXPECT_NEAR(map.Bounds.b / kDeg, 45.8333, 1e-4);
  EXPECT_NEAR(map.Bounds.l / kDeg, 10.75, 1e-4);
  EXPECT_NEAR(map.Bounds.r / kDeg, 13.25, 1e-4);

  TScriptedPrompt prompt;
  TPromptScope scope(&prompt);
  // x is 49 px from P2's 900 and refused. The next click has y 49 px from P2's 700 and is also
  // refused. Each refusal adds one message and the accepted click at 50 px on both axes adds none,
  // leaving two messages.
  EXPECT_FALSE(editor.Click(QPoint(851, 300), Qt::LeftButton));  // 49 px from P2
  ASSERT_EQ(prompt.Messages.size(), 1u);
  EXPECT_EQ(prompt.Messages[0], QStringLiteral("Points are too close."));
  EXPECT_FALSE(editor.Click(QPoint(300, 651), Qt::LeftButton));
  const TLoLaRect before = map.Bounds;
  EXPECT_TRUE(editor.Click(QPoint(850, 650), Qt::LeftButton));  // 50 px: accepted
  // P1 took the position under the click: the calibration is unchanged.
  EXPECT_NEAR(map.Bounds.t, before.t, 1e-6);
  EXPECT_NEAR(map.Bounds.l, before.l, 1e-6);
  EXPECT_EQ(prompt.Messages.size(), 2u);

  // A point on the equator and the prime meridian still moves.
  editor.SetPoint(0, QPoint(0, 0), 0, 0);
  editor.SetPoint(1, QPoint(1000, 800), 2 * kDeg, -1 * kDeg);
  // The click is halfway along both axes, so the moved point takes lon 1° and lat -0.5°. The
  // bounds' top-left stays at 0.
  ASSERT_TRUE(editor.Click(QPoint(500, 400), Qt::LeftButton));
  EXPECT_NEAR(map.Bounds.t, 0, 1e-6);
  EXPECT_NEAR(map.Bounds.l, 0, 1e-6);
  EXPECT_EQ(editor.CoordinateEdit(0, true)->text(), LonToStr(1 * kDeg));
  EXPECT_EQ(editor.CoordinateEdit(0, false)->text(), LatToStr(-0.5 * kDeg));

  editor.MoveTo(QPoint(500, 400));
  EXPECT_EQ(editor.StatusText(0), QStringLiteral("X:500 Y:400"));
  EXPECT_TRUE(editor.StatusText(1).startsWith(QStringLiteral("Latitude: ")));
  const QImage m = editor.Magnifier();
  ASSERT_FALSE(m.isNull());
  // The pixel at the horizontal middle, row 3, is pure red.
  EXPECT_EQ(m.pixel(m.width() / 2, 3), qRgb(255, 0, 0));
}

}  // namespace
