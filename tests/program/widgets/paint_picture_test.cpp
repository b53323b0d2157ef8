/*
 * Checks that the painted picture keeps a saved image of what OnPaint drew and repaints from it.
 * OnPaint runs again only when the picture is renewed, forced, or resized. The owner records each
 * clip rectangle that OnPaint receives and fills a fixed rectangle with its current ink.
 * IgnorePaint suppresses drawing until Renew, and OnPaintAfter follows each drawing.
 */
#include "widgets/paint_picture.h"
#include "show_exposed.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPainter>
#include <QWindow>

namespace {

struct TPicOwner {
  std::vector<QRect> Clips;
  QColor Ink = Qt::darkBlue;
  void Hook(TPaintPic& pic) {
    // Each call records the clip rectangle, so a test can count the calls and see which area was
    // redrawn.
    pic.OnPaint = [this](TPaintPic* p) {
      Clips.push_back(p->ClipPos());
      p->Canvas()->fillRect(QRect(10, 10, 30, 20), Ink);
    };
  }
};

class PaintPicTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Pic.resize(80, 60);
    Owner.Hook(Pic);
    ShowExposed(Pic);
    // The clips from showing and renewing are cleared next, so each test counts only its own
    // calls.
    Pic.Renew();
    Owner.Clips.clear();
  }
  TPaintPic Pic;
  TPicOwner Owner;
};

TEST_F(PaintPicTest, RepaintsComeFromTheSavedImage) {
  Pic.repaint();
  ASSERT_EQ(Owner.Clips, std::vector<QRect>{Pic.rect()});
  EXPECT_EQ(Pic.SavedImageRect(), Pic.rect());
  EXPECT_EQ(Pic.Image().pixelColor(20, 20), QColor(Qt::darkBlue));
  Owner.Ink = Qt::red;  // not seen until the picture is renewed
  // The owner's red ink is not used here because the repaint is served from the saved image, which
  // is still dark blue.
  Pic.repaint(QRect(15, 15, 10, 10));
  EXPECT_EQ(Owner.Clips.size(), 1u);
  EXPECT_EQ(Pic.grab().toImage().pixelColor(20, 20), QColor(Qt::darkBlue));

  // ForceRenew sends even a partial repaint through OnPaint with that clip, and the image is
  // updated only inside it: (20, 20) turns red while (12, 12) stays blue.
  Pic.ForceRenew = true;
  Pic.repaint(QRect(15, 15, 10, 10));
  ASSERT_EQ(Owner.Clips.size(), 2u);
  EXPECT_EQ(Owner.Clips[1], QRect(15, 15, 10, 10));
  EXPECT_EQ(Pic.Image().pixelColor(20, 20), QColor(Qt::red));
  EXPECT_EQ(Pic.Image().pixelColor(12, 12), QColor(Qt::darkBlue));  // outside the clip: kept
}

TEST_F(PaintPicTest, IgnorePaintUntilRenew) {
  Pic.IgnorePaint = true;
  Pic.repaint();
  EXPECT_TRUE(Owner.Clips.empty());
  int after = 0;
  Pic.OnPaintAfter = [&](TPaintPic*) { ++after; };
  // Renew clears IgnorePaint, so the next repaint reaches OnPaint and then OnPaintAfter, once
  // each.
  Pic.Renew();
  EXPECT_FALSE(Pic.IgnorePaint);
  Pic.repaint();
  EXPECT_EQ(Owner.Clips.size(), 1u);
  EXPECT_EQ(after, 1);
}

TEST_F(PaintPicTest, ResizingSendsTheNextPaintThroughOnPaint) {
  Pic.repaint();
  // The second repaint comes from the saved image, so the count stays at one.
  Pic.repaint();
  EXPECT_EQ(Owner.Clips.size(), 1u);
  Pic.resize(100, 70);
  // The size no longer matches the saved image, so even a 5 x 5 repaint redraws the whole 100 x 70
  // area.
  Pic.repaint(QRect(0, 0, 5, 5));
  ASSERT_EQ(Owner.Clips.size(), 2u);
  EXPECT_EQ(Owner.Clips[1], QRect(0, 0, 100, 70));  // a new saved image holds it all
  EXPECT_EQ(Pic.SavedImageRect(), QRect(0, 0, 100, 70));
}

}  // namespace
