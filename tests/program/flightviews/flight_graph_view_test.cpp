#include "flightviews/flight_graph_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>

#include "flightviews_fixtures.h"
#include "widgets/paint_win.h"

using namespace flightviews_test;

namespace {

class GraphViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    flight = GliderFlight();
    state = StateOf({flight.get()});
    view = std::make_unique<TFlightGraphView>(state, scale);
    view->OnStatusText = [this](const QString& t) { status << t; };
    view->resize(700, 260);
    view->show();
    QApplication::processEvents();
    view->SetGraphZoom(QStringLiteral("100%"), true);
  }
  // x in the picture of a fix's time.
  double XOf(int index) const {
    const TFlightGraph& g = view->Graph();
    return g.Nx - view->ScrollBar()->value() + g.Kx * flight->Fix(index).tsec;
  }
  void Mouse(QEvent::Type type, double x, Qt::KeyboardModifiers mods, Qt::MouseButtons buttons) {
    const QPointF local(x, 50);
    QMouseEvent e(type, local, view->Picture()->mapToGlobal(local), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                  buttons, mods);
    QApplication::sendEvent(view->Picture(), &e);
  }

  std::unique_ptr<TFlight> flight;
  TFlightViewState state;
  TColorScale scale;
  std::unique_ptr<TFlightGraphView> view;
  QStringList status;
};

TEST_F(GraphViewTest, ZoomSetsTheScrollRange) {
  const int w = view->Picture()->width();
  ASSERT_GT(w, 100);
  EXPECT_EQ(view->ScrollBar()->maximum(), 0);
  view->SetGraphZoom(QStringLiteral("2x"), false);
  EXPECT_EQ(view->Graph().ZoomText, QStringLiteral("50%"));
  EXPECT_EQ(view->ScrollBar()->maximum(), w);
  view->ScrollToTime(flight->Fix(flight->Count() - 1).tsec);
  EXPECT_EQ(view->ScrollBar()->value(), w);  // clamped at the end
  // A paint after a rezoom request keeps the zoom text and the picture is drawn.
  view->SetRezoom();
  const QImage shot = view->Picture()->grab().toImage();
  EXPECT_EQ(view->Graph().ZoomText, QStringLiteral("50%"));
  EXPECT_FALSE(shot.isNull());
}

TEST_F(GraphViewTest, ShiftDragSelectsAndReportsTheTimes) {
  Mouse(QEvent::MouseMove, XOf(500), Qt::NoModifier, Qt::NoButton);
  Mouse(QEvent::MouseButtonPress, XOf(500), Qt::ShiftModifier, Qt::LeftButton);
  Mouse(QEvent::MouseMove, XOf(800), Qt::ShiftModifier, Qt::LeftButton);
  EXPECT_NEAR(flight->GetMarker1(), 500, 2);
  EXPECT_NEAR(flight->GetMarker2(), 800, 2);
  ASSERT_FALSE(status.isEmpty());
  EXPECT_TRUE(status.back().startsWith(QStringLiteral("[ 10:08:")));
  Mouse(QEvent::MouseButtonRelease, XOf(800), Qt::NoModifier, Qt::NoButton);
  EXPECT_EQ(status.back(), QString());  // the status panel is cleared
  EXPECT_NEAR(flight->GetMarker2(), 800, 2);
}

TEST_F(GraphViewTest, CursorFollowsDoubleClickAndDrag) {
  std::vector<int> moves;
  view->OnCursorMove = [&](TFlight& f, int index) {
    moves.push_back(index);
    f.SetCurrentFix(index);
  };
  Mouse(QEvent::MouseMove, XOf(1000), Qt::NoModifier, Qt::NoButton);
  Mouse(QEvent::MouseButtonDblClick, XOf(1000), Qt::NoModifier, Qt::LeftButton);
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_NEAR(moves.back(), 1000, 2);
  // A press on the cursor grabs it; dragging moves it.
  Mouse(QEvent::MouseButtonPress, XOf(moves.back()), Qt::NoModifier, Qt::LeftButton);
  Mouse(QEvent::MouseMove, XOf(1400), Qt::NoModifier, Qt::LeftButton);
  EXPECT_NEAR(flight->CurrentFix().index, 1400, 2);
  Mouse(QEvent::MouseButtonRelease, XOf(1400), Qt::NoModifier, Qt::NoButton);
  // A press far from the cursor does not grab it.
  const size_t before = moves.size();
  Mouse(QEvent::MouseButtonPress, XOf(200), Qt::NoModifier, Qt::LeftButton);
  Mouse(QEvent::MouseMove, XOf(300), Qt::NoModifier, Qt::LeftButton);
  EXPECT_EQ(moves.size(), before);
}

}  // namespace
