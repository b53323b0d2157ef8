// The home screen's tiles: titles that fit, list slots, groups of tiles and
// recent files that open by type.
#include <gtest/gtest.h>

#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QWidget>

#include "manual_timers.h"
#include "shell/home_screen.h"

namespace {

// With a limit of eight slots, ten lines keep the first six, then an ellipsis slot, then the last
// line, which makes exactly eight entries. Three lines fit and pass through unchanged, and an
// empty list stays empty. In the ShortenWithEllipsis checks, "abcdef" keeps its length as
// "abc...", while a text that already ends in an ellipsis loses one more character.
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
  // The open callback collects the paths that the tiles hand over. The screen's timer comes from
  // the manual factory, so fades move only when the test calls Advance.
  THomeScreen screen(&host, [&](const QString& path) { opened << path; }, timers.Factory()());
  // A sixty-character title does not fit a tile on an 800 by 600 host. It comes back shorter, with
  // a trailing ellipsis.
  THomeScreenItem* wide = screen.AddItem(QString(60, QChar('W')), {}, "HOMEOPENJPG", 0);
  EXPECT_TRUE(wide->Title.endsWith("...")) << wide->Title.toStdString();
  EXPECT_LT(wide->Title.size(), 60);

  QImage plain, listed;
  THomeScreenItem* item = screen.AddItem("Plan", {}, "HOMEPTMJPG", 1);
  // The test reads RenderTile's result only as zero or positive: zero with no slot lines, above
  // zero with one line.
  EXPECT_EQ(item->RenderTile(plain, "HOMEPTMJPG", {}), 0);
  EXPECT_GT(item->RenderTile(listed, "HOMEPTMJPG", {"one"}), 0);
  // Rules and circles appear only on the tile with lines.
  EXPECT_NE(plain, listed);

  int ran = 0;
  // This tile starts below full opacity, as the next check shows. Its callback counts the clicks
  // it receives.
  screen.AddItem("Forecast", {}, "HOMEPSSJPG", 1, [&](void*) { ++ran; }, nullptr, {"a", "b"}, true);
  EXPECT_LT(screen.Items().back()->Alpha(), 255);
  screen.FadeInItems();
  // Twenty-one ticks of five milliseconds bring the new tile from its starting alpha to 255.
  timers.Advance(21 * 5);
  EXPECT_EQ(screen.Items().back()->Alpha(), 255);
  screen.Items().back()->Click();
  EXPECT_EQ(ran, 1);

  // RemoveItems(1) drops the two tiles added with 1 as the fourth argument. Only the wide tile,
  // added with 0, remains.
  screen.RemoveItems(1);
  ASSERT_EQ(screen.Items().size(), 1u);
  EXPECT_EQ(screen.Items()[0], wide);
}

// The screen's picture fades to grey when it hides and back when it shows,
// frame by frame on its timer: no frame is drawn by waiting in place.
TEST(HomeScreen, HidingAndShowingFadeOverTwentyOneFramesOnTheTimer) {
  QWidget window;
  window.resize(600, 400);
  auto* host = new QWidget(&window);
  host->setGeometry(0, 0, 600, 400);
  TManualTimers timers;
  // In this test the screen gets two timers from the same manual factory, so both advance
  // together.
  THomeScreen screen(host, {}, timers.Factory()(), timers.Factory()());
  screen.AddItem("Open", {}, "HOMEOPENJPG", 0);
  window.show();

  // Hiding takes effect on the host at once. A full-alpha overlay then covers the host's geometry,
  // and FadeState 2 marks the fade-out.
  screen.HideWithFade();
  EXPECT_TRUE(host->isHidden());
  EXPECT_EQ(screen.FadeState(), 2);
  ASSERT_NE(screen.FadeOverlay(), nullptr);
  EXPECT_TRUE(screen.FadeOverlay()->isVisible());
  EXPECT_EQ(screen.FadeOverlay()->geometry(), host->geometry());
  EXPECT_EQ(screen.FadeAlpha(), 255);
  QImage frame(60, 40, QImage::Format_RGB32);
  QPainter(&frame).fillRect(frame.rect(), Qt::black);
  // After ten ticks the alpha is 10 * 255 / 20 = 127, so each tick removes a twentieth. The
  // twentieth tick reaches 0, and the twenty-first ends the fade.
  timers.Advance(10 * 5);
  EXPECT_EQ(screen.FadeAlpha(), 10 * 255 / 20);
  timers.Advance(10 * 5);
  EXPECT_EQ(screen.FadeAlpha(), 0);
  {
    // The last frame is the plain grey of the empty place.
    QPainter p(&frame);
    screen.PaintFade(p, frame.rect());
  }
  // The frame was filled with black beforehand. An even grey at its centre therefore shows that
  // PaintFade covered the whole rect at alpha 0.
  EXPECT_EQ(frame.pixel(30, 20), qRgb(171, 171, 171));
  timers.Advance(5);
  EXPECT_EQ(screen.FadeState(), 0);
  EXPECT_FALSE(screen.FadeOverlay()->isVisible());

  // Showing reverses the fade. The host is visible at once, FadeState is 1, and the alpha climbs
  // from 0 to 255 over twenty ticks, with one more tick to end it.
  screen.ShowWithFade();
  EXPECT_FALSE(host->isHidden());
  EXPECT_EQ(screen.FadeState(), 1);
  EXPECT_EQ(screen.FadeAlpha(), 0);
  timers.Advance(20 * 5);
  EXPECT_EQ(screen.FadeAlpha(), 255);
  timers.Advance(5);
  EXPECT_EQ(screen.FadeState(), 0);
  EXPECT_FALSE(screen.FadeOverlay()->isVisible());
}

TEST(HomeScreen, ARecentFileTileOpensItsFileWhileItExists) {
  QTemporaryDir dir;
  const QString path = dir.filePath("flight.igc");
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();
  QWidget host;
  QStringList opened;
  // This screen is built without timers; the test only needs its click handling.
  THomeScreen screen(&host, [&](const QString& p) { opened << p; });
  THomeScreenItem* tile = screen.AddItem("flight.igc", path, "HOMEFLTJPG", 0);
  tile->Click();
  EXPECT_EQ(opened, QStringList{path});
  QFile::remove(path);
  // The file was removed before this click, so no second path reaches the callback.
  tile->Click();
  EXPECT_EQ(opened, QStringList{path});
}

}  // namespace
