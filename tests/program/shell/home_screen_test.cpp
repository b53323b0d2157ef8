// The home screen's tiles: titles that fit, list slots, groups of tiles and
// recent files that open by type.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QWidget>

#include "manual_timers.h"
#include "shell/home_screen.h"

namespace {

TEST(HomeScreen, SlotTextsKeepTheFirstAndTheLastLine) {
  QStringList ten;
  for (int i = 1; i <= 10; ++i) ten << QString::number(i);
  EXPECT_EQ(TileSlotTexts(ten, 8), (QStringList{"1", "2", "3", "4", "5", "6", "...", "10"}));
  EXPECT_EQ(TileSlotTexts(ten.mid(0, 3), 8), (QStringList{"1", "2", "3"}));
  EXPECT_EQ(TileSlotTexts({}, 8), QStringList{});
  EXPECT_EQ(ShortenWithEllipsis("abcdef"), "abc...");
  EXPECT_EQ(ShortenWithEllipsis("abc..."), "ab...");
}

TEST(HomeScreen, TilesShortenTheirTitleDrawSlotsOnlyWithLinesAndGoByKind) {
  QWidget host;
  host.resize(800, 600);
  QStringList opened;
  TManualTimers timers;
  THomeScreen screen(&host, [&](const QString& path) { opened << path; }, timers.Factory()());
  THomeScreenItem* wide = screen.AddItem(QString(60, QChar('W')), {}, "HOMEOPENJPG", 0);
  EXPECT_TRUE(wide->Title.endsWith("...")) << wide->Title.toStdString();
  EXPECT_LT(wide->Title.size(), 60);

  QImage plain, listed;
  THomeScreenItem* item = screen.AddItem("Plan", {}, "HOMEPTMJPG", 1);
  EXPECT_EQ(item->RenderTile(plain, "HOMEPTMJPG", {}), 0);
  EXPECT_GT(item->RenderTile(listed, "HOMEPTMJPG", {"one"}), 0);
  // Rules and circles appear only on the tile with lines.
  EXPECT_NE(plain, listed);

  int ran = 0;
  screen.AddItem("Forecast", {}, "HOMEPSSJPG", 1, [&](void*) { ++ran; }, nullptr, {"a", "b"}, true);
  EXPECT_LT(screen.Items().back()->Alpha(), 255);
  screen.FadeInItems();
  timers.Advance(21 * 5);
  EXPECT_EQ(screen.Items().back()->Alpha(), 255);
  screen.Items().back()->Click();
  EXPECT_EQ(ran, 1);

  screen.RemoveItems(1);
  ASSERT_EQ(screen.Items().size(), 1u);
  EXPECT_EQ(screen.Items()[0], wide);
}

TEST(HomeScreen, ARecentFileTileOpensItsFileWhileItExists) {
  QTemporaryDir dir;
  const QString path = dir.filePath("flight.igc");
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();
  QWidget host;
  QStringList opened;
  THomeScreen screen(&host, [&](const QString& p) { opened << p; });
  THomeScreenItem* tile = screen.AddItem("flight.igc", path, "HOMEFLTJPG", 0);
  tile->Click();
  EXPECT_EQ(opened, QStringList{path});
  QFile::remove(path);
  tile->Click();
  EXPECT_EQ(opened, QStringList{path});
}

}  // namespace
