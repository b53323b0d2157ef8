/*
 * Checks that label decluttering in the waypoint painter thins labels that crowd each other and
 * keeps labels that are far apart. LabelInk places waypoints at given pixel positions under one
 * fixed view and paints only their labels onto a white image. It then counts the dark pixels. The
 * test compares those counts for one label, two labels a pixel apart and two distant labels, with
 * decluttering on and off.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <memory>

#include "mapviews/waypoint_painter.h"
#include "planning/waypoint.h"
#include "planning/wp_container.h"

namespace {

// The image size; the view below centres on it, so the same pixel positions map to the same
// waypoints in every call.
constexpr int kW = 400, kH = 300;
// About 1:100,000 at 96 ppi.
const TMapTransformNumbers kView{2.3e5, -2.3e5, kW / 2.0 - 2.3e5 * 0.25, kH / 2.0 + 2.3e5 * 0.8};

// Black pixels of the waypoints given as pixel positions, labels only (style 6, symbols off).
int LabelInk(const std::vector<QPoint>& at, bool declutter) {
  TWpContainer wps;
  TDuplicateMode mode = dmAddAll;
  for (const QPoint& p : at) {
    auto wp = std::make_unique<TWp>();
    wp->Name = QStringLiteral("MMMM");
    // The view's Lon and Lat turn each pixel position back into map coordinates, so each label
    // lands at its requested pixel.
    wp->Lon = kView.Lon(p.x());
    wp->Lat = kView.Lat(p.y());
    wp->Style = 6;
    wps.AddWp(std::move(wp), mode);
  }
  TWaypointPainter painter;
  painter.Containers = [&] { return std::vector<const TWpContainer*>{&wps}; };
  painter.Settings = [declutter] {
    TWpDrawSettings s;
    s.WpDeclutter = declutter;
    // A symbol scale of 0 leaves only text, so the ink count measures labels alone.
    s.WpSymbolScale = 0;
    return s;
  };
  QImage image(kW, kH, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  TMapPaintContext c;
  c.Canvas = &p;
  c.Rect = image.rect();
  c.Numbers = kView;
  c.Scale = 100000;
  c.Box = LoLaRect(static_cast<float>(kView.Lon(0)), static_cast<float>(kView.Lat(0)),
                   static_cast<float>(kView.Lon(kW)), static_cast<float>(kView.Lat(kH)));
  painter.Paint(c);
  p.end();
  int ink = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) ink += qGray(image.pixel(x, y)) < 128;
  return ink;
}

}  // namespace

TEST(WaypointPainter, CrowdedLabelsAreThinnedOnlyWithDeclutter) {
  // One label gives the reference count; more than 10 dark pixels shows that text was drawn at
  // all.
  const int one = LabelInk({QPoint(110, 100)}, true);
  ASSERT_GT(one, 10);
  // A second label a pixel away shares the first one's cell.
  EXPECT_EQ(LabelInk({QPoint(110, 100), QPoint(111, 100)}, true), one);
  // Without declutter both overlapping labels are drawn, so the count rises, though it need not
  // double.
  EXPECT_GT(LabelInk({QPoint(110, 100), QPoint(111, 100)}, false), one);
  // Labels far apart are all written.
  EXPECT_EQ(LabelInk({QPoint(110, 100), QPoint(300, 220)}, true), 2 * one);
}
