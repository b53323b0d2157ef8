/*
 * Plans and draws the frames of the animated wheel zoom. WheelZoomFrames gives each frame's
 * percent, and WheelZoomStrips gives the edge rectangles that a shrinking picture leaves bare.
 * ComposeWheelZoomFrame paints one frame from the old picture, with those strips underneath when
 * the picture shrinks. All three scale about the same pivot through Scaled, so the pivot pixel
 * stays put in every frame.
 */
#include "mapviews/wheel_zoom.h"

#include <QPainter>
#include <cmath>
#include <numbers>

namespace {

// The rectangle a picture of the size covers when scaled by factor about pivot.
QRectF Scaled(QSize size, QPointF pivot, double factor) {
  // The pivot maps onto itself: pivot·(1−f) + pivot·f = pivot. Example: 800×600, pivot (400,300),
  // f 0.8 gives (80,60) 640×480.
  return {pivot.x() * (1 - factor), pivot.y() * (1 - factor), size.width() * factor, size.height() * factor};
}

}  // namespace

std::vector<int> WheelZoomFrames(int targetPercent) {
  constexpr double kPi = std::numbers::pi;
  constexpr int kMaxFrames = 200;  // the steps are at least 1: a bound that is never reached
  std::vector<int> frames;
  const int t = targetPercent;
  int p = 100;
  while (p != t && static_cast<int>(frames.size()) < kMaxFrames) {
    // The sine step is small near 100 and near the target and largest midway. For 125 the frames
    // run 101, 103, 106, and so on.
    if (t > 100)
      p = p >= t - 1 ? t : static_cast<int>(std::ceil(p + 5 * std::sin((p + 1 - 100.0) / (t - 100) * kPi)));
    else
      p = p <= t + 1 ? t : static_cast<int>(std::floor(p - 5 * std::sin((100.0 - p + 1) / (100 - t) * kPi)));
    frames.push_back(p);
  }
  // Rounding can land the last step beside the target, so it is forced to the exact target.
  if (!frames.empty()) frames.back() = t;
  return frames;
}

std::vector<QRect> WheelZoomStrips(QSize size, QPoint pivot, int targetPercent) {
  if (targetPercent >= 100 || size.isEmpty()) return {};
  // Example: 800×600, pivot (400,300), 80% gives core 81..718 × 61..538 and the strips above
  // (0,0,800,61), below (0,539,800,61), left (0,61,81,478) and right (719,61,81,478).
  const QRect inner = Scaled(size, pivot, targetPercent / 100.0).toAlignedRect() & QRect(QPoint(0, 0), size);
  // Rounding outwards overlaps the shrunk picture by a pixel at most, so no gap stays white.
  const QRect core = inner.adjusted(1, 1, -1, -1);
  const int w = size.width(), h = size.height();
  std::vector<QRect> strips;
  const QRect candidates[] = {
      QRect(0, 0, w, core.top()),                                           // above
      QRect(0, core.bottom() + 1, w, h - core.bottom() - 1),                // below
      QRect(0, core.top(), core.left(), core.height()),                     // left
      QRect(core.right() + 1, core.top(), w - core.right() - 1, core.height()),  // right
  };
  for (const QRect& r : candidates)
    if (!r.isEmpty()) strips.push_back(r);
  return strips;
}

void ComposeWheelZoomFrame(QImage& frame, const QImage& old, QPoint pivot, int percent, int targetPercent,
                           const QImage* strips, bool smooth) {
  if (frame.size() != old.size() || frame.format() != QImage::Format_RGB32)
    frame = QImage(old.size(), QImage::Format_RGB32);
  QPainter p(&frame);
  p.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
  const QRectF target = Scaled(old.size(), pivot, percent / 100.0);
  // Only a shrinking picture leaves part of the frame uncovered. At percent == targetPercent the
  // strips are drawn at factor 1, exactly where they were rendered.
  if (!target.contains(QRectF(frame.rect()))) {
    if (strips && strips->size() == old.size() && targetPercent > 0)
      p.drawImage(Scaled(old.size(), pivot, static_cast<double>(percent) / targetPercent), *strips);
    else
      p.fillRect(frame.rect(), Qt::white);
  }
  p.drawImage(target, old);
}
