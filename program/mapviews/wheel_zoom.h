// The smooth wheel zoom: the old map picture grows or shrinks about the
// pointer in a few frames before the map is drawn at the new scale.
#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <vector>

// Picture scale of one wheel step, percent of the old picture.
inline constexpr int kWheelOutPercent = 80, kWheelInPercent = 125;

// The picture scales (percent) of the frames of a step from 100 to
// targetPercent: small steps at both ends, up to 5 in the middle; the last
// is exactly the target. Empty for a target of 100.
std::vector<int> WheelZoomFrames(int targetPercent);

// The rectangles of a picture of the size that shrinking it to
// targetPercent about pivot uncovers (at most four strips: above, below,
// left, right). None when the picture grows.
std::vector<QRect> WheelZoomStrips(QSize size, QPoint pivot, int targetPercent);

// One frame into frame (resized to old's size): old scaled to percent about
// pivot, nearest-pixel unless smooth. Where a shrinking picture uncovers the
// frame, strips (drawn at the target scale, old's size) scaled by
// percent / targetPercent about pivot, or white when strips is null.
void ComposeWheelZoomFrame(QImage& frame, const QImage& old, QPoint pivot, int percent, int targetPercent,
                           const QImage* strips, bool smooth);
