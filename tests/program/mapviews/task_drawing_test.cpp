/*
 * Paints tasks with DrawTask onto the shape-recording device and checks the result by counting
 * shapes. It counts arrow polygons per leg, the grey closing side of a triangle, and weather-plan
 * labels as the zoom grows. LayoutPlanLabels is also called directly on crowded random plans, to
 * check that no two label boxes overlap. The fixtures build tasks and plans from degrees, and
 * views of 1000 x 700 pixels that match the device.
 */
#include "mapviews/task_drawing.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QPainter>
#include <random>

#include "shape_recorder.h"
#include "task_fixtures.h"

namespace {

using shape_test::TShape;
using shape_test::TShapeDevice;
using namespace task_test;

// Corner counts that tell the two arrow shapes apart among the recorded polygons.
constexpr int kDoubleArrow = 29, kSingleArrow = 14;
// Passed as DrawTask's clip rectangle, starting one pixel left of and above the device.
const QRect kClip(-1, -1, 1001, 701);

void Draw(TShapeDevice& device, const TTask& task, const TMapTransformNumbers& view, bool weather = false,
          bool labels = false) {
  // The painter ends when Draw returns, so every shape is recorded before the counts are taken.
  QPainter painter(&device);
  DrawTask(painter, &task, kClip, view, Layers(weather), labels);
}

int TextsOf(const TShapeDevice& device) { return static_cast<int>(device.Of(TShape::Text).size()); }

TEST(TaskDrawing, ArrowsFollowTheLegs) {
  struct TCase {
    const char* name;
    std::vector<std::pair<double, double>> points;
    double viewLat, viewLon;
    int doubleArrows, singleArrows;
  };
  const TCase cases[] = {
      // The return leg gets no arrow of its own: the double arrow stands for both.
      {"out and return", {{46.0, 14.0}, {46.0, 14.3}, {46.0, 14.0}}, 46.0, 14.15, 1, 0},
      {"straight", {{46.0, 14.0}, {46.0, 14.3}}, 46.0, 14.15, 0, 1},
      {"triangle", {{46.0, 14.0}, {46.2, 14.3}, {45.9, 14.3}, {46.0, 14.0}}, 46.0, 14.15, 0, 3},
      // Far away from the view: no part of the leg is visible.
      {"leg outside the view", {{46.0, 14.0}, {46.0, 14.3}}, 40.0, 2.0, 0, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto task = TaskThrough(c.points);
    TShapeDevice device;
    // At 100000 pixels per radian, the 0.3 degree leg spans about 0.3 * 0.01745 * 100000 ≈ 524
    // pixels, inside the 1000 pixel width centred on 14.15.
    Draw(device, *task, ViewAt(c.viewLat, c.viewLon, 100000));
    EXPECT_EQ(device.Polygons(kDoubleArrow), c.doubleArrows);
    EXPECT_EQ(device.Polygons(kSingleArrow), c.singleArrows);
  }
}

TEST(TaskDrawing, ClosedTriangleDrawsItsGreyClosingSideUnlessRandom) {
  const auto task =
      TaskThrough({{46.0, 14.05}, {46.0, 14.0}, {46.2, 14.3}, {45.9, 14.3}, {46.0, 14.05}});
  task->IsTriangle = true;  // the closing side belongs to a triangle started on a leg
  const TMapTransformNumbers view = ViewAt(46.0, 14.15, 100000);
  const auto greyLines = [](const TShapeDevice& d) {
    int n = 0;
    // Only the closing side is drawn in this grey, and random order drops it.
    for (const TShape& s : d.Of(TShape::Line)) n += s.pen == QColor(120, 120, 120);
    return n;
  };
  TShapeDevice closed;
  Draw(closed, *task, view);
  EXPECT_EQ(greyLines(closed), 1);

  task->Setting.RandomOrder = true;
  TShapeDevice random;
  Draw(random, *task, view);
  EXPECT_EQ(greyLines(random), 0);
}

TEST(TaskDrawing, PlanLabelsShowFromTheirZooms) {
  auto task = TaskThrough({{46.0, 14.0}, {46.0, 14.3}});
  task->Plan = LinePlan(12, 46.0, 14.0, 46.0, 14.3);
  struct TCase {
    double kx;
    bool weather;
  };
  std::vector<int> counts;
  // Scales run from 2400 to 6000 pixels per radian with the weather layer on, then 6000 again with
  // it off.
  for (const TCase& c : {TCase{2400, true}, TCase{3000, true}, TCase{4500, true}, TCase{6000, true},
                         TCase{6000, false}}) {
    TShapeDevice device;
    Draw(device, *task, ViewAt(46.0, 14.15, c.kx), c.weather);
    counts.push_back(TextsOf(device));
  }
  EXPECT_EQ(counts[0], 0);
  EXPECT_GT(counts[1], 0);
  EXPECT_GT(counts[2], counts[1]);
  EXPECT_EQ(counts[3], 12);
  EXPECT_GT(counts[3], counts[2]);
  EXPECT_EQ(counts[4], 0);  // weather layers off
}

TEST(TaskDrawing, PlanLabelBoxesNeverOverlap) {
  // A fixed seed keeps the 30 trials repeatable.
  std::mt19937 random(7);
  // 0.02 degree at 8000 pixels per radian is about 2.8 pixels, so the 40 points crowd into a few
  // pixels and the boxes must be moved apart.
  std::uniform_real_distribution<double> spread(-0.02, 0.02);
  QFont font(QStringLiteral("Verdana"));
  font.setPointSize(6);
  font.setBold(true);
  const QFontMetrics metrics(font);
  for (int trial = 0; trial < 30; ++trial) {
    std::vector<TWxPlanPoint> points;
    for (int i = 0; i < 40; ++i) {
      TWxPlanPoint p;
      p.SnapLatitude = (46.0 + spread(random)) * kDeg;
      p.SnapLongitude = (14.0 + spread(random)) * kDeg;
      // Descriptions of 1 to 7 letters give boxes of different widths.
      p.Desc = QString(1 + i % 7, QLatin1Char('W'));
      points.push_back(p);
    }
    const TFakePlan plan(points);
    int q = 0, u = 0;
    const std::vector<TPlanLabel> labels = LayoutPlanLabels(plan, true, true, ViewAt(46.0, 14.0, 8000), metrics, q, u);
    // Every point keeps a label, however crowded.
    ASSERT_EQ(labels.size(), points.size());
    for (size_t i = 0; i < labels.size(); ++i) {
      // y grows downwards, so a bottom at or above the point's y puts the box over the point.
      EXPECT_LE(labels[i].Box.bottom(), labels[i].At.y()) << "a box stands above its point";
      for (size_t j = 0; j < i; ++j)
        ASSERT_FALSE(labels[i].Box.intersects(labels[j].Box)) << "trial " << trial << ": " << i << " meets " << j;
    }
  }
}

}  // namespace
