/*
 * Checks TPaintWin, a widget that keeps its picture in a buffer: the owner draws through OnPaint
 * and moves its view in OnScroll, and after a scroll only the uncovered strips are handed back to
 * the owner. TOwner draws a world of coloured 10-pixel cells as seen from View and records every
 * clip rectangle, scroll and after-paint call. It can also render the same view into a fresh
 * image, so comparing Win.Image() with Expected() checks that reused and redrawn parts line up.
 * The fixture shows a 200 x 120 window, waits for its first paint and clears the records. The
 * tests then drive scrolling, edge scrolling (mouse moves plus timer ticks), panning and cursor
 * changes.
 */
#include "widgets/paint_win.h"
#include "show_exposed.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>
#include <QTimer>

namespace {

// The window's owner keeps focus unless a test takes it away.
class TTestPaintWin : public TPaintWin {
 public:
  // Returned by FormHasFocus; setting it to false makes the next edge-timer tick stop edge
  // scrolling.
  bool Focused = true;

 protected:
  bool FormHasFocus() const override { return Focused; }
};

// A world of 10-pixel cells, each with its own colour.
QRgb CellColour(int cx, int cy) { return qRgb((cx * 37) & 0xFF, (cy * 59) & 0xFF, ((cx + cy) * 23) & 0xFF); }

// Fills every cell that touches area, widened by one cell on each side because cells are offset by
// view. With view (3, 7), cell (0, 0) starts at control pixel (-3, -7).
void DrawWorld(QPainter& p, QPoint view, const QRect& area) {
  for (int y = area.top() - 10; y <= area.bottom() + 10; y += 10)
    for (int x = area.left() - 10; x <= area.right() + 10; x += 10) {
      const int wx = x + view.x(), wy = y + view.y();
      // Floor division for negative world pixels: wx = -1 gives (-10) / 10 = -1 and wx = -11 gives
      // -2, where plain truncation would give 0 and -1.
      const int cx = (wx >= 0 ? wx : wx - 9) / 10, cy = (wy >= 0 ? wy : wy - 9) / 10;
      p.fillRect(QRect(cx * 10 - view.x(), cy * 10 - view.y(), 10, 10), CellColour(cx, cy));
    }
}

// The owner: draws the world seen from View and moves View when scrolled.
struct TOwner {
  QPoint View{3, 7};  // world pixel at the control's corner
  std::vector<QRect> Clips;
  std::vector<QPoint> Scrolls;
  int After = 0;

  void Hook(TPaintWin& w) {
    w.OnPaint = [this](TPaintWin* s) {
      // One entry per OnPaint call, so an empty Clips after a repaint means the widget served it
      // from its buffer.
      Clips.push_back(s->ClipPos());
      DrawWorld(*s->Canvas(), View, s->rect());  // all of it: the buffer keeps what lies outside the clip
    };
    w.OnScroll = [this](TPaintWin*, int& dx, int& dy) {
      Scrolls.push_back({dx, dy});
      // A positive dx moves the picture right, so the view moves left: scrolling (30, 0) from (3,
      // 7) leaves View at (-27, 7).
      View -= QPoint(dx, dy);
    };
    // Counts every paint, including those served from the buffer.
    w.OnPaintAfter = [this](TPaintWin*) { ++After; };
  }
  // Renders View from scratch at the control's size, as the reference for the buffered picture.
  QImage Expected(QSize size) const {
    QImage img(size, QImage::Format_RGB32);
    QPainter p(&img);
    DrawWorld(p, View, img.rect());
    return img;
  }
};

class PaintWinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Win.resize(200, 120);
    Owner.Hook(Win);
    ShowExposed(Win);
    // If showing delivered no paint, force one so the buffer holds the world before any test runs.
    if (Owner.Clips.empty()) Win.repaint();
    ASSERT_EQ(Owner.Clips.size(), 1u);
    // Every test counts clips, scrolls and after-paints from zero.
    Owner.Clips.clear();
    Owner.Scrolls.clear();
    Owner.After = 0;
  }
  void Mouse(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons,
             Qt::KeyboardModifiers mods = Qt::NoModifier) {
    // The global position is derived from the local one so both agree for the widget.
    QMouseEvent e(type, QPointF(at), QPointF(Win.mapToGlobal(at)), button, buttons, mods);
    QCoreApplication::sendEvent(&Win, &e);
  }
  // Keeps only the horizontal, non-zero deltas, dropping the vertical half of a pan and zero
  // calls.
  std::vector<int> ScrolledDX() const {
    std::vector<int> dx;
    for (const QPoint& s : Owner.Scrolls)
      if (s.x() != 0) dx.push_back(s.x());
    return dx;
  }

  TTestPaintWin Win;
  TOwner Owner;
};

TEST_F(PaintWinTest, ExposedAreasComeFromTheBuffer) {
  EXPECT_EQ(Win.Image(), Owner.Expected(Win.size()));
  // The buffer is valid, so this repaint must not reach OnPaint.
  Win.repaint(QRect(10, 10, 30, 20));
  EXPECT_TRUE(Owner.Clips.empty());
  // ForceRenew makes the same repaint call OnPaint with exactly the requested rectangle as its
  // clip.
  Win.ForceRenew = true;
  Win.repaint(QRect(10, 10, 30, 20));
  ASSERT_EQ(Owner.Clips.size(), 1u);
  EXPECT_EQ(Owner.Clips[0], QRect(10, 10, 30, 20));
  // OnPaintAfter ran for both repaints, the buffered one as well.
  EXPECT_EQ(Owner.After, 2);
}

TEST_F(PaintWinTest, ZeroScrollRepaintsNothing) {
  const int after = Owner.After;
  // A zero scroll must leave no scroll pending and call neither OnScroll, OnPaint nor
  // OnPaintAfter.
  Win.ScrollBy(0, 0);
  EXPECT_TRUE(Owner.Clips.empty());
  EXPECT_TRUE(Owner.Scrolls.empty());
  EXPECT_EQ(Owner.After, after);
  EXPECT_FALSE(Win.ScrollPending);
}

TEST_F(PaintWinTest, ScrollWiderThanTheControlRepaintsAllOnce) {
  // 250 exceeds the width of 200, so nothing can be reused: a single full-rect paint. The test
  // expects OnScroll twice, the second time with (0, 0).
  Win.ScrollBy(250, 0);
  ASSERT_EQ(Owner.Clips.size(), 1u);
  EXPECT_EQ(Owner.Clips[0], Win.rect());
  EXPECT_EQ(Owner.Scrolls, (std::vector<QPoint>{{250, 0}, {0, 0}}));
  EXPECT_EQ(Win.Image(), Owner.Expected(Win.size()));
  EXPECT_FALSE(Win.ScrollPending);
}

TEST_F(PaintWinTest, ScrollRedrawsOnlyTheUncoveredStrips) {
  // dx > 0 uncovers a strip dx wide on the left, dx < 0 one on the right at 200 - 30 = 170. dy
  // works likewise for the top and the bottom (120 - 20 = 100). For (25, -15) the left strip comes
  // first, then the bottom one at 120 - 15 = 105. A dy of 121 exceeds the height and repaints all.
  const struct {
    QPoint d;
    std::vector<QRect> clips;
  } cases[] = {
      {{30, 0}, {QRect(0, 0, 30, 120)}},
      {{-30, 0}, {QRect(170, 0, 30, 120)}},
      {{0, 20}, {QRect(0, 0, 200, 20)}},
      {{0, -20}, {QRect(0, 100, 200, 20)}},
      {{25, -15}, {QRect(0, 0, 25, 120), QRect(0, 105, 200, 15)}},
      {{0, 121}, {QRect(0, 0, 200, 120)}},
  };
  for (const auto& c : cases) {
    Owner.Clips.clear();
    Win.ScrollBy(c.d.x(), c.d.y());
    EXPECT_EQ(Owner.Clips, c.clips) << c.d.x() << "," << c.d.y();
    // View accumulates over the cases, so each picture is compared with the sum of all scrolls so
    // far.
    EXPECT_EQ(Win.Image(), Owner.Expected(Win.size())) << c.d.x() << "," << c.d.y();
  }
  Owner.Clips.clear();
  // FullRedrawOnScroll forces a whole repaint even for a 5-pixel scroll and is cleared by that
  // scroll.
  Win.FullRedrawOnScroll = true;
  Win.ScrollBy(5, 0);
  EXPECT_EQ(Owner.Clips, std::vector<QRect>{Win.rect()});
  EXPECT_FALSE(Win.FullRedrawOnScroll);
  EXPECT_EQ(Win.Image(), Owner.Expected(Win.size()));
}

TEST_F(PaintWinTest, AScrollBeforeThePaintReplacesTheFirst) {
  // Hidden, no paint runs to consume the scroll, so it stays pending.
  Win.hide();
  Win.ScrollBy(10, 4);
  Win.ScrollBy(-3, 0);
  EXPECT_TRUE(Win.ScrollPending);
  // The later scroll replaces the earlier one; summing would have given (7, 4).
  EXPECT_EQ(QPoint(Win.ScrollDX, Win.ScrollDY), QPoint(-3, 0));
  Win.ClearScroll();
  EXPECT_FALSE(Win.ScrollPending);
}

TEST_F(PaintWinTest, PostRedrawRedrawsAfterTheQueue) {
  // With IgnorePaint set, repaint does not call OnPaint.
  Win.IgnorePaint = true;
  Win.repaint();
  EXPECT_TRUE(Owner.Clips.empty());
  // PostRedraw acts through a posted event, so nothing changes until the event queue is processed.
  Win.PostRedraw();
  EXPECT_TRUE(Win.IgnorePaint);  // posted, not yet handled
  QCoreApplication::sendPostedEvents(&Win);
  EXPECT_FALSE(Win.IgnorePaint);
  // Handling the posted event clears IgnorePaint and invalidates the buffer.
  EXPECT_FALSE(Win.BufferValid);
  Win.repaint(QRect(5, 5, 10, 10));
  EXPECT_EQ(Owner.Clips, std::vector<QRect>{Win.rect()});  // an invalid buffer is drawn whole
}

TEST_F(PaintWinTest, EdgeScrollingGrowsItsStepUpToTwoThirds) {
  // x = 5 lies on the left edge band, so the edge timer starts with a long 2000 ms first interval.
  Mouse(QEvent::MouseMove, {5, 60}, Qt::NoButton, Qt::NoButton);
  EXPECT_TRUE(Win.OnLeft);
  EXPECT_TRUE(Win.IsOnEdge());
  EXPECT_TRUE(Win.EdgeTimer->isActive());
  EXPECT_EQ(Win.EdgeTimer->interval(), 2000);
  Win.EdgeTimerTick();  // the first long tick only waits
  EXPECT_TRUE(ScrolledDX().empty());
  // After the waiting tick the interval drops to 50 ms. Each tick scrolls the step, then grows it
  // by 1.2: 16, 19.2 -> 19, 22.8 -> 23 ... 71 * 1.2 = 85.2, which the cap of 2/3 * 120 = 80 cuts
  // down.
  for (int i = 0; i < 11; ++i) Win.EdgeTimerTick();
  EXPECT_EQ(Win.EdgeTimer->interval(), 50);
  // 16 x 1.2 per step, rounded; capped at 2/3 of the height of 120.
  EXPECT_EQ(ScrolledDX(), (std::vector<int>{16, 19, 23, 28, 34, 41, 49, 59, 71, 80, 80}));
  // Eleven edge scrolls by buffer copy still give the same picture as drawing from scratch.
  EXPECT_EQ(Win.Image(), Owner.Expected(Win.size()));

  // Another application takes the focus: the next tick stops it all.
  Win.Focused = false;
  Owner.Scrolls.clear();
  // The tick checks FormHasFocus first and, without focus, stops the timer and clears the edge
  // without scrolling.
  Win.EdgeTimerTick();
  EXPECT_TRUE(Owner.Scrolls.empty());
  EXPECT_FALSE(Win.EdgeTimer->isActive());
  EXPECT_FALSE(Win.IsOnEdge());
}

TEST_F(PaintWinTest, LeavingTheEdgeOrTheControlStopsScrolling) {
  Mouse(QEvent::MouseMove, {5, 60}, Qt::NoButton, Qt::NoButton);
  // Moving to the middle leaves the edge band and stops the timer.
  Mouse(QEvent::MouseMove, {100, 60}, Qt::NoButton, Qt::NoButton);
  EXPECT_FALSE(Win.EdgeTimer->isActive());
  // y = 115 is within the bottom band of the 120-pixel height.
  Mouse(QEvent::MouseMove, {100, 115}, Qt::NoButton, Qt::NoButton);
  EXPECT_TRUE(Win.OnBottom);
  QEvent leave(QEvent::Leave);
  // Leaving the control stops the timer, clears the edge and resets the interval to its long first
  // value.
  QCoreApplication::sendEvent(&Win, &leave);
  EXPECT_FALSE(Win.EdgeTimer->isActive());
  EXPECT_FALSE(Win.IsOnEdge());
  EXPECT_EQ(Win.EdgeTimer->interval(), 2000);
}

TEST_F(PaintWinTest, PressOnAnEdgeScrollsAtOnceAndIsNotPassedOn) {
  int downs = 0;
  Win.OnMouseDown = [&](TPaintWin*, QMouseEvent*) { ++downs; };
  // x = 195 of 200 is on the right edge: the press starts edge scrolling with no initial wait and
  // is kept from OnMouseDown.
  Mouse(QEvent::MouseButtonPress, {195, 60}, Qt::LeftButton, Qt::LeftButton);
  EXPECT_EQ(downs, 0);
  EXPECT_TRUE(Win.OnRight);
  EXPECT_EQ(Win.EdgeTimer->interval(), 50);
  Win.EdgeTimerTick();
  // The right edge scrolls with a negative dx, one step of 16.
  EXPECT_EQ(ScrolledDX(), std::vector<int>{-16});
  // Releasing the button stops edge scrolling.
  Mouse(QEvent::MouseButtonRelease, {195, 60}, Qt::LeftButton, Qt::NoButton);
  EXPECT_FALSE(Win.EdgeTimer->isActive());
  // A press away from the edges reaches OnMouseDown as usual.
  Mouse(QEvent::MouseButtonPress, {100, 60}, Qt::LeftButton, Qt::LeftButton);
  EXPECT_EQ(downs, 1);
}

TEST_F(PaintWinTest, PanningDragsThePicture) {
  bool postPanningAtUp = false;
  Win.OnMouseUp = [&](TPaintWin* w, QMouseEvent*) { postPanningAtUp = w->PostPanning(); };
  // Pan mode: a left press starts a pan, and moves scroll the picture along with the mouse.
  Win.SetPan(true);
  Mouse(QEvent::MouseButtonPress, {100, 60}, Qt::LeftButton, Qt::LeftButton);
  EXPECT_TRUE(Win.Panning);
  Mouse(QEvent::MouseMove, {112, 55}, Qt::NoButton, Qt::LeftButton);
  // The move of (+12, -5) is passed to OnScroll as two calls, horizontal first.
  EXPECT_EQ(Owner.Scrolls, (std::vector<QPoint>{{12, 0}, {0, -5}}));
  EXPECT_TRUE(Win.PostPanning());
  EXPECT_EQ(Win.Image(), Owner.Expected(Win.size()));
  // PostPanning still reads true inside OnMouseUp, so the owner can tell a pan's release from a
  // click; it is cleared only afterwards.
  Mouse(QEvent::MouseButtonRelease, {112, 55}, Qt::LeftButton, Qt::NoButton);
  EXPECT_TRUE(postPanningAtUp);
  EXPECT_FALSE(Win.PostPanning());
  EXPECT_FALSE(Win.Panning);

  // Neither a double click nor a press with Shift starts a pan.
  Mouse(QEvent::MouseButtonDblClick, {100, 60}, Qt::LeftButton, Qt::LeftButton);
  EXPECT_FALSE(Win.Panning);
  Mouse(QEvent::MouseButtonRelease, {100, 60}, Qt::LeftButton, Qt::NoButton);
  // Shift with the press keeps pan mode from starting a pan.
  Mouse(QEvent::MouseButtonPress, {100, 60}, Qt::LeftButton, Qt::LeftButton, Qt::ShiftModifier);
  EXPECT_FALSE(Win.Panning);
}

TEST_F(PaintWinTest, CursorFollowsEdgesAndPanMode) {
  std::vector<TCursorState> states;
  Win.OnCursorChange = [&](TPaintWin*, TCursorState s, QCursor& c) {
    states.push_back(s);
    c = QCursor(s == TCursorState::csNormal ? Qt::ArrowCursor : Qt::SizeAllCursor);
  };
  // Each move enters a new band, so OnCursorChange fires once per move. Corners combine two edges:
  // (5, 5) is left-top and (195, 115) is right-bottom.
  Mouse(QEvent::MouseMove, {5, 60}, Qt::NoButton, Qt::NoButton);
  Mouse(QEvent::MouseMove, {5, 5}, Qt::NoButton, Qt::NoButton);
  Mouse(QEvent::MouseMove, {195, 115}, Qt::NoButton, Qt::NoButton);
  Mouse(QEvent::MouseMove, {100, 5}, Qt::NoButton, Qt::NoButton);
  Mouse(QEvent::MouseMove, {100, 60}, Qt::NoButton, Qt::NoButton);
  // Turning pan mode on while outside the bands reports csNormalPan.
  Win.SetPan(true);
  using enum TCursorState;
  EXPECT_EQ(states, (std::vector<TCursorState>{csLeft, csLeftTop, csRightBottom, csTop, csNormal, csNormalPan}));
  // The last state, csNormalPan, is not csNormal, so the callback chose SizeAllCursor and the
  // widget applied it.
  EXPECT_EQ(Win.cursor().shape(), Qt::SizeAllCursor);
}

TEST(PaintWin, TextOutRotatedDarkensOnlyUnderTheText) {
  TPaintWin win;
  win.resize(120, 120);
  // Draws the text centred at (60, 60), turned by 90 degrees.
  win.OnPaint = [](TPaintWin* w) { w->TextOutRotated(60, 60, QStringLiteral("Rotated"), 90); };
  ShowExposed(win);
  const QImage& img = win.Image();
  int dark = 0, darkOutsideColumn = 0;
  for (int y = 0; y < 120; ++y)
    for (int x = 0; x < 120; ++x)
      if (qGray(img.pixel(x, y)) < 128) {
        ++dark;
        // Turned by 90 degrees, the text stands upright, so every dark pixel lies within 16 pixels
        // of x = 60.
        darkOutsideColumn += std::abs(x - 60) > 16;  // turned upright: a narrow column
      }
  EXPECT_GT(dark, 20);
  EXPECT_EQ(darkOutsideColumn, 0);
  // A corner far from the text keeps the white background.
  EXPECT_EQ(img.pixel(5, 5), qRgb(255, 255, 255));
}

}  // namespace
