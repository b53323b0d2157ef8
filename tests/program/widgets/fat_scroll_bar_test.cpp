// The program-drawn scroll bar: geometry, value rules, repeat scrolling.
#include "widgets/fat_scroll_bar.h"

#include <gtest/gtest.h>

#include <QTest>
#include <memory>

#include "manual_timer.h"

namespace {

class FatScrollBar : public ::testing::Test {
 protected:
  void SetUp() override {
    // The bar takes ownership of the timer; the raw pointer stays usable for as long as the
    // fixture's bar exists, and it lets tests step time by hand with Advance.
    auto t = std::make_unique<TManualTimer>();
    timer = t.get();
    bar.SetRepeatTimer(std::move(t));
    bar.show();
  }
  // Clicks at the middle of an area so they land inside it whatever its exact edges.
  QPoint Center(TScrollbarArea a) const { return bar.AreaRect(a).center(); }
  TFatScrollBar bar;
  TManualTimer* timer = nullptr;
};

TEST_F(FatScrollBar, Defaults) {
  EXPECT_EQ(bar.size(), QSize(150, 18));
  // At position 0 the left arrow covers x 0..17, the right arrow starts at 150 - 18 = 132, and the
  // scroller sits right after the left arrow at 18.
  EXPECT_EQ(bar.AreaRect(saArrowDown), QRect(0, 0, 18, 18));
  EXPECT_EQ(bar.AreaRect(saArrowUp), QRect(132, 0, 18, 18));
  EXPECT_EQ(bar.AreaRect(saScroller), QRect(18, 0, 18, 18));
  EXPECT_EQ(bar.ScrollInterval(), 50);
  EXPECT_EQ(timer->Interval(), 50);
}

TEST_F(FatScrollBar, HoldingTheRightArrowRepeatsUntilMax) {
  bar.SetMax(10);
  int changes = 0;
  bar.OnChange = [&](TFatScrollBar*) { ++changes; };
  QTest::mousePress(&bar, Qt::LeftButton, {}, Center(saArrowUp));
  EXPECT_EQ(bar.AreaState(saArrowUp), asDown);
  // No step is taken at 49 ms; the 50th ms completes the first interval and gives position 1.
  timer->Advance(49);
  EXPECT_EQ(bar.Position(), 0);  // the first step comes after one interval
  timer->Advance(1);
  EXPECT_EQ(bar.Position(), 1);
  timer->Advance(50 * 4);
  EXPECT_EQ(bar.Position(), 5);
  // Twenty more intervals would reach 25, but the position stops at Max 10, and OnChange counts
  // only the ten real steps.
  timer->Advance(50 * 20);
  EXPECT_EQ(bar.Position(), 10);
  EXPECT_EQ(changes, 10);
  QTest::mouseRelease(&bar, Qt::LeftButton, {}, Center(saArrowUp));
  EXPECT_FALSE(timer->Enabled());
  // After release the mouse is still over the arrow, so it shows hot instead of down.
  EXPECT_EQ(bar.AreaState(saArrowUp), asHot);
}

TEST_F(FatScrollBar, RepeatingStopsWhenTheMouseLeavesTheArrow) {
  bar.SetMax(10);
  QTest::mousePress(&bar, Qt::LeftButton, {}, Center(saArrowUp));
  // 100 ms is two intervals of 50, hence position 2.
  timer->Advance(100);
  EXPECT_EQ(bar.Position(), 2);
  // Moved onto the track with the button still held.
  QMouseEvent move(QEvent::MouseMove, QPointF(Center(saTrackUp)), bar.mapToGlobal(QPointF(Center(saTrackUp))),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&bar, &move);
  // Once the mouse is off the arrow the timer is off, so the next 500 ms add no steps and the
  // arrow goes cold.
  timer->Advance(500);
  EXPECT_EQ(bar.Position(), 2);
  EXPECT_FALSE(timer->Enabled());
  EXPECT_EQ(bar.AreaState(saArrowUp), asCold);
}

TEST_F(FatScrollBar, DraggingPastTheEndKeepsTheLastValue) {
  bar.SetMax(10);
  const QPoint start = Center(saScroller);
  QTest::mousePress(&bar, Qt::LeftButton, {}, start);
  auto move = [&](int x) {
    QMouseEvent e(QEvent::MouseMove, QPointF(x, start.y()), bar.mapToGlobal(QPointF(x, start.y())), Qt::NoButton,
                  Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&bar, &e);
  };
  // The way is 150 - 2 x 18 - 18 = 96 pixels for 10 steps.
  move(start.x() + 48);
  // 48 of the 96 pixels is half the way: 48 * 10 / 96 = 5.
  EXPECT_EQ(bar.Position(), 5);
  // 91 * 10 / 96 is about 9.5, and the bar reports 9.
  move(start.x() + 91);
  EXPECT_EQ(bar.Position(), 9);
  // Dragging beyond either end leaves the value that was last reached, 9, rather than jumping to
  // Max or Min.
  move(start.x() + 400);
  EXPECT_EQ(bar.Position(), 9);
  move(start.x() - 400);
  EXPECT_EQ(bar.Position(), 9);
  QTest::mouseRelease(&bar, Qt::LeftButton, {}, start);
  EXPECT_EQ(bar.DownAt(), saNone);
}

TEST_F(FatScrollBar, LimitsOfTheGeometry) {
  bar.SetArrowWidth(100);
  // Arrow width is held between 2 and 75 pixels.
  EXPECT_EQ(bar.ArrowWidth(), 75);
  bar.SetArrowWidth(1);
  EXPECT_EQ(bar.ArrowWidth(), 2);
  bar.SetArrowWidth(18);
  bar.SetScrollerWidth(500);
  // The scroller may grow to the length minus both arrows minus one pixel: 150 - 36 - 1 = 113.
  EXPECT_EQ(bar.ScrollerWidth(), 150 - 36 - 1);
  bar.SetArrowStretch(0);
  EXPECT_EQ(bar.ArrowStretch(), 1);
  bar.SetArrowStretch(300);
  EXPECT_EQ(bar.ArrowStretch(), 100);
}

// Each case starts from a fresh bar with Min 0, Max 100, Position 0, SmallChange 1, LargeChange 5
// and interval 50; a rejected setter leaves the value as it was.
TEST_F(FatScrollBar, ValueRules) {
  const struct {
    const char* name;
    std::function<void(TFatScrollBar&)> change;
    int min, max, position, small, large, interval;
  } cases[] = {
      {"Max below Min ignored", [](TFatScrollBar& b) { b.SetMin(20); b.SetMax(10); }, 20, 100, 0, 1, 5, 50},
      {"negative Max ignored", [](TFatScrollBar& b) { b.SetMax(-1); }, 0, 100, 0, 1, 5, 50},
      {"Min above Max ignored", [](TFatScrollBar& b) { b.SetMax(50); b.SetMin(60); }, 0, 50, 0, 1, 5, 50},
      {"Position outside ignored", [](TFatScrollBar& b) { b.SetPosition(101); b.SetPosition(-1); }, 0, 100, 0, 1, 5, 50},
      {"LargeChange below SmallChange ignored", [](TFatScrollBar& b) { b.SetSmallChange(3); b.SetLargeChange(2); }, 0, 100, 0, 3, 5, 50},
      {"LargeChange equal to SmallChange taken", [](TFatScrollBar& b) { b.SetSmallChange(3); b.SetLargeChange(3); }, 0, 100, 0, 3, 3, 50},
      {"SmallChange not below LargeChange ignored", [](TFatScrollBar& b) { b.SetSmallChange(5); }, 0, 100, 0, 1, 5, 50},
      {"ScrollInterval 10000 ignored", [](TFatScrollBar& b) { b.SetScrollInterval(10000); b.SetScrollInterval(0); }, 0, 100, 0, 1, 5, 50},
      {"ScrollInterval 9999 taken", [](TFatScrollBar& b) { b.SetScrollInterval(9999); }, 0, 100, 0, 1, 5, 9999},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TFatScrollBar b;
    c.change(b);
    EXPECT_EQ(b.Min(), c.min);
    EXPECT_EQ(b.Max(), c.max);
    EXPECT_EQ(b.Position(), c.position);
    EXPECT_EQ(b.SmallChange(), c.small);
    EXPECT_EQ(b.LargeChange(), c.large);
    EXPECT_EQ(b.ScrollInterval(), c.interval);
  }
}

// The scroller's left edge is 18 plus its share of the 96-pixel way: position 50 in 0..100 gives
// 18 + 48 = 66, and the end gives 18 + 96 = 114.
TEST_F(FatScrollBar, ScrollerStandsAtItsShareOfTheRange) {
  const struct {
    int min, max, position;
    int left;  // of the scroller
  } cases[] = {
      {0, 100, 0, 18}, {0, 100, 100, 114}, {0, 100, 50, 66}, {20, 100, 20, 18}, {20, 100, 100, 114},
      {20, 20, 20, 18},  // an empty range stands at the start
  };
  for (const auto& c : cases) {
    TFatScrollBar b;
    // Max is set before Min so that neither call is refused by the rule that Min may not exceed
    // Max.
    b.SetMax(c.max);
    b.SetMin(c.min);
    b.SetPosition(c.position);
    EXPECT_EQ(b.AreaRect(saScroller).left(), c.left) << c.min << ".." << c.max << " at " << c.position;
    // The lower track ends exactly where the scroller begins.
    EXPECT_EQ(b.AreaRect(saTrackDown).right() + 1, c.left);
  }
}

TEST_F(FatScrollBar, TrackRepeatsWithLargeChangeAndVerticalBarsExchangeAxes) {
  bar.SetMax(20);
  // x = 120 lies between the scroller and the right arrow, so one interval moves the position by
  // LargeChange, from 0 to 5.
  QTest::mousePress(&bar, Qt::LeftButton, {}, QPoint(120, 9));
  timer->Advance(50);
  EXPECT_EQ(bar.Position(), 5);
  QTest::mouseRelease(&bar, Qt::LeftButton, {}, QPoint(120, 9));

  TFatScrollBar v;
  v.SetKind(Qt::Vertical);
  v.resize(18, 150);  // the arrows get their 18 pixels back
  v.show();
  EXPECT_EQ(v.AreaRect(saArrowDown), QRect(0, 0, 18, 18));
  EXPECT_EQ(v.AreaRect(saArrowUp), QRect(0, 132, 18, 18));
  EXPECT_EQ(v.ArrowPolygon(false)[0], QPoint(9, 6));  // the top arrow's tip
}

}  // namespace
