#include "mapviews/wheel_zoom.h"

#include <QPainter>
#include <QWheelEvent>
#include <cmath>
#include <stdexcept>

#include "map_fixture.h"
#include "mapviews/map_layers.h"

namespace {

// --- The frame sequence and the frame picture

TEST(WheelZoomFramesTest, StepsAreSmallAtBothEndsAndEndExactlyOnTheTarget) {
  struct TCase {
    int target;
    std::vector<int> first;  // worked out by hand from the easing formula
  };
  for (const TCase& c : {TCase{125, {101, 103, 106}}, TCase{80, {99, 97, 94}}}) {
    SCOPED_TRACE(c.target);
    const std::vector<int> frames = WheelZoomFrames(c.target);
    ASSERT_GT(frames.size(), c.first.size());
    EXPECT_EQ(std::vector<int>(frames.begin(), frames.begin() + 3), c.first);
    EXPECT_EQ(frames.back(), c.target);
    int previous = 100, largest = 0;
    for (int p : frames) {
      const int step = std::abs(p - previous);
      EXPECT_GE(step, 1);
      EXPECT_LE(step, 5);
      largest = std::max(largest, step);
      previous = p;
    }
    EXPECT_EQ(largest, 5);  // the middle of the step moves fastest
    EXPECT_LT(std::abs(frames.end()[-1] - frames.end()[-2]), 5);
  }
  EXPECT_TRUE(WheelZoomFrames(100).empty());
}

// Pixels that carry their own coordinates: red = x, green = y, blue = tag.
QImage Coordinates(QSize size, int tag) {
  QImage image(size, QImage::Format_RGB32);
  for (int y = 0; y < size.height(); ++y)
    for (int x = 0; x < size.width(); ++x) image.setPixel(x, y, qRgb(x, y, tag));
  return image;
}

TEST(WheelZoomFramesTest, AFrameScalesAboutThePivotAndFillsWhatItUncovers) {
  const QSize size(200, 160);
  const QPoint pivot(60, 40);
  const QImage old = Coordinates(size, 10);
  const QImage strips = Coordinates(size, 200);
  struct TCase {
    int percent, target;
    bool withStrips;
  };
  for (const TCase& c : {TCase{125, 125, false}, TCase{90, 80, true}, TCase{80, 80, true}, TCase{85, 80, false}}) {
    SCOPED_TRACE(c.percent);
    QImage frame;
    ComposeWheelZoomFrame(frame, old, pivot, c.percent, c.target, c.withStrips ? &strips : nullptr, false);
    ASSERT_EQ(frame.size(), size);
    const double s = c.percent / 100.0;
    for (const QPoint q : {QPoint(60, 40), QPoint(0, 0), QPoint(199, 159), QPoint(150, 20), QPoint(10, 150)}) {
      // Where the point came from in the old picture.
      const QPointF from = pivot + QPointF(q - pivot) / s;
      const QRgb got = frame.pixel(q);
      if (QRectF(0, 0, size.width(), size.height()).contains(from)) {
        EXPECT_EQ(qBlue(got), 10) << q.x() << "," << q.y();
        EXPECT_NEAR(qRed(got), from.x(), 1.0);
        EXPECT_NEAR(qGreen(got), from.y(), 1.0);
      } else if (c.withStrips) {
        // The strips are at the target scale: scaled by percent / target.
        const QPointF stripFrom = pivot + QPointF(q - pivot) * c.target / c.percent;
        EXPECT_EQ(qBlue(got), 200);
        EXPECT_NEAR(qRed(got), stripFrom.x(), 1.0);
        EXPECT_NEAR(qGreen(got), stripFrom.y(), 1.0);
      } else {
        EXPECT_EQ(got, qRgb(255, 255, 255));
      }
    }
  }
}

TEST(WheelZoomFramesTest, StripsCoverExactlyWhatTheShrunkPictureLeaves) {
  const QSize size(1000, 700);
  for (const QPoint pivot : {QPoint(500, 350), QPoint(0, 0), QPoint(999, 10), QPoint(123, 456)}) {
    SCOPED_TRACE(pivot.x());
    const std::vector<QRect> strips = WheelZoomStrips(size, pivot, 80);
    const QRectF inner(pivot.x() * 0.2, pivot.y() * 0.2, 800, 560);
    QRegion covered;
    for (const QRect& r : strips) {
      EXPECT_TRUE(QRect(QPoint(0, 0), size).contains(r));
      covered += r;
    }
    // Every pixel outside the shrunk picture is in a strip; the strips reach at most a pixel into it.
    for (int y = 0; y < size.height(); y += 7)
      for (int x = 0; x < size.width(); x += 7) {
        const QRectF pixel(x, y, 1, 1);
        if (!inner.contains(pixel)) ASSERT_TRUE(covered.contains(QPoint(x, y))) << x << "," << y;
        if (inner.adjusted(2, 2, -2, -2).contains(pixel)) ASSERT_FALSE(covered.contains(QPoint(x, y)));
      }
  }
  EXPECT_TRUE(WheelZoomStrips(size, QPoint(500, 350), 125).empty());
}

// --- The wheel on the map window

// Fills what it is asked to draw with its colour and a dark bar at x 598..601.
class TBarPainter : public IMapLayerPainter {
 public:
  void Paint(const TMapPaintContext& ctx) override {
    Calls.push_back(ctx);
    if (Throw) throw std::runtime_error("painter failed");
    ctx.Canvas->fillRect(ctx.Rect, Colour);
    ctx.Canvas->fillRect(QRect(598, 0, 4, 700), Qt::red);
  }
  std::vector<TMapPaintContext> Calls;
  QColor Colour = Qt::blue;
  bool Throw = false;
};

bool Reddish(QRgb c) { return qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60; }

class WheelZoomTest : public TMapFormFixture {
 protected:
  void SetUp() override {
    TMapFormFixture::SetUp();
    Settings.DrawRouteV3.fill(0);
    Settings.DrawRouteV3[0] = 1;  // base map only
    Settings.ZoomStyle = 1;
    Settings.ZoomQuality = 0;
    Form->FOnWheelFrame = [this](int percent, const QImage& frame) {
      Percents.push_back(percent);
      LastFrame = frame;
    };
    Form->RedrawMap();
    Form->PaintWindow()->repaint();
    QCoreApplication::processEvents();
    ASSERT_TRUE(Form->PaintWindow()->BufferValid);
    Painter.Calls.clear();
  }
  void Wheel(QPoint p, int delta) {
    QWheelEvent e(QPointF(p), QPointF(Form->mapToGlobal(p)), QPoint(), QPoint(0, delta), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(Form.get(), &e);
  }

  TBarPainter Painter;
  TMapPainterScope Scope{mlBaseTiles, &Painter};
  std::vector<int> Percents;
  QImage LastFrame;
};

TEST_F(WheelZoomTest, AStepAnimatesFromTheScreenPictureAndThenDrawsTheMap) {
  const TMapTransformNumbers before = Form->Numbers();
  Wheel(QPoint(500, 350), 120);  // in, at the centre
  EXPECT_EQ(Percents, WheelZoomFrames(kWheelInPercent));
  EXPECT_TRUE(Painter.Calls.empty());  // growing needs no new drawing
  EXPECT_NEAR(Form->Numbers().Kx, before.Kx * 1.25, 1e-6);
  ASSERT_TRUE(Form->WheelZoomPending());
  // The bar grew away from the pointer: 598..602 -> 622.5..627.5.
  EXPECT_TRUE(Reddish(LastFrame.pixel(625, 300)));
  EXPECT_FALSE(Reddish(LastFrame.pixel(600, 300)));
  // The frame is what the window shows while it waits.
  const QImage shown = Form->PaintWindow()->grab().toImage();
  EXPECT_TRUE(Reddish(shown.pixel(625, 300)));
  EXPECT_FALSE(Reddish(shown.pixel(600, 300)));

  // A second step during the wait grows the frame, not the stale back buffer.
  Percents.clear();
  Wheel(QPoint(500, 350), 120);
  EXPECT_EQ(Percents.back(), kWheelInPercent);
  EXPECT_TRUE(Reddish(LastFrame.pixel(656, 300)));
  EXPECT_FALSE(Reddish(LastFrame.pixel(625, 300)));

  // The wait is over: the map is drawn once, whole, at the new view.
  Form->FinishWheelZoom();
  EXPECT_FALSE(Form->WheelZoomPending());
  QCoreApplication::processEvents();
  ASSERT_EQ(Painter.Calls.size(), 1u);
  EXPECT_EQ(Painter.Calls[0].Rect, QRect(0, 0, 1000, 700));
  EXPECT_EQ(Painter.Calls[0].Numbers, Form->Numbers());
  EXPECT_TRUE(Painter.Calls[0].TownLabels);
  EXPECT_TRUE(Reddish(Form->PaintWindow()->grab().toImage().pixel(600, 300)));
}

TEST_F(WheelZoomTest, ShrinkingDrawsTheUncoveredStripsAtTheNewScaleWithoutTownLabels) {
  struct TCase {
    int quality;
    bool stripsDrawn;
  };
  for (const TCase& c : {TCase{0, true}, TCase{1, false}}) {
    SCOPED_TRACE(c.quality);
    Settings.ZoomQuality = static_cast<uint8_t>(c.quality);
    Form->FinishWheelZoom();
    Painter.Colour = Qt::blue;
    Form->RedrawMap();
    Form->PaintWindow()->repaint();
    Painter.Calls.clear();
    Painter.Colour = Qt::green;  // what the new scale looks like
    const QPoint pivot(200, 150);
    Wheel(pivot, -120);
    EXPECT_EQ(Percents.back(), kWheelOutPercent);
    const std::vector<QRect> strips = WheelZoomStrips(QSize(1000, 700), pivot, kWheelOutPercent);
    ASSERT_EQ(Painter.Calls.size(), c.stripsDrawn ? strips.size() : 0u);
    for (size_t i = 0; i < Painter.Calls.size(); ++i) {
      EXPECT_EQ(Painter.Calls[i].Rect, strips[i]);
      EXPECT_FALSE(Painter.Calls[i].TownLabels);
      EXPECT_EQ(Painter.Calls[i].Numbers, Form->Numbers());
    }
    // The far corner was uncovered; the pointed place kept the old picture.
    EXPECT_EQ(LastFrame.pixel(990, 690), c.stripsDrawn ? QColor(Qt::green).rgb() : qRgb(255, 255, 255));
    EXPECT_EQ(LastFrame.pixel(pivot), QColor(Qt::blue).rgb());
    Percents.clear();
  }
}

TEST_F(WheelZoomTest, AFailureDuringTheAnimationLeavesAFullRedraw) {
  Painter.Throw = true;
  EXPECT_NO_THROW(Wheel(QPoint(300, 300), -120));
  EXPECT_FALSE(Form->WheelZoomPending());
  EXPECT_FALSE(Form->PaintWindow()->BufferValid);
  Painter.Throw = false;
  Painter.Calls.clear();
  Form->PaintWindow()->repaint();
  ASSERT_EQ(Painter.Calls.size(), 1u);
  EXPECT_EQ(Painter.Calls[0].Rect, QRect(0, 0, 1000, 700));
  EXPECT_TRUE(Painter.Calls[0].TownLabels);  // switched on again
}

TEST_F(WheelZoomTest, NoAnimationWhenSwitchedOffClampedOrPagingAHint) {
  // Discrete zoom.
  Settings.ZoomStyle = 0;
  Wheel(QPoint(500, 350), 120);
  EXPECT_TRUE(Percents.empty());
  EXPECT_FALSE(Form->WheelZoomPending());
  // The whole world shown: zooming out hits the clamp.
  Settings.ZoomStyle = 1;
  Form->SetZoom(QStringLiteral("1:1000000000"), false);
  Form->PaintWindow()->repaint();
  Wheel(QPoint(700, 350), -120);
  EXPECT_TRUE(Percents.empty());

  // A hint with several pages turns pages and the map stays.
  std::vector<bool> turned;
  bool pagedHint = true;
  Form->FOnHintPage = [&](bool next) {
    turned.push_back(next);
    return pagedHint;
  };
  Form->SetZoom(QStringLiteral("1:500000"), false);
  const TMapTransformNumbers before = Form->Numbers();
  const int entries = Form->ZoomHistory().Count();
  Wheel(QPoint(500, 350), -120);
  Wheel(QPoint(500, 350), 120);
  EXPECT_EQ(turned, (std::vector<bool>{true, false}));
  EXPECT_EQ(Form->Numbers(), before);
  EXPECT_EQ(Form->ZoomHistory().Count(), entries);
  pagedHint = false;  // no such hint showing: the wheel zooms
  Wheel(QPoint(500, 350), 120);
  EXPECT_NEAR(Form->Numbers().Kx, before.Kx * 1.25, 1e-6);
}

}  // namespace

TEST_F(WheelZoomTest, TheRedrawAfterAStepAdaptsTheAltitudeColoursAsSet) {
  std::vector<std::pair<bool, size_t>> adapted;  // the flag, and how many draws had happened by then
  MapPainters().AdaptAltColors = [&](bool adapt) { adapted.emplace_back(adapt, Painter.Calls.size()); };
  for (const bool on : {true, false}) {
    SCOPED_TRACE(on);
    Settings.AltColorsAdapt = on;
    adapted.clear();
    Painter.Calls.clear();
    Wheel(QPoint(500, 350), 120);
    ASSERT_TRUE(Form->WheelZoomPending());
    Form->FinishWheelZoom();
    QCoreApplication::processEvents();
    ASSERT_EQ(adapted.size(), 1u);
    EXPECT_EQ(adapted[0].first, on);
    EXPECT_EQ(adapted[0].second, 0u);  // before the one redraw
    EXPECT_EQ(Painter.Calls.size(), 1u);
  }
  MapPainters().AdaptAltColors = nullptr;
}
