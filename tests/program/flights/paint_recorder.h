// A paint device that keeps what is drawn on it: texts with their font
// weight and position, and lines and polylines with their pen, in the
// painter's device coordinates.
#pragma once

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPen>
#include <QPolygonF>
#include <QTextItem>
#include <vector>

namespace paint_test {

// One drawn text item, in device coordinates, with whether its font was bold.
struct TDrawnText {
  QString text;
  bool bold = false;
  QPointF at;
};

struct TDrawnLine {
  QPolygonF points;  // two for a line
  QColor color;
  qreal width = 0;
};

// A paint engine that draws nothing and only records texts and lines. It reports all features, so
// QPainter hands every call to it directly instead of emulating them.
class TRecordingEngine : public QPaintEngine {
 public:
  TRecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
  bool begin(QPaintDevice*) override { return true; }
  bool end() override { return true; }
  void updateState(const QPaintEngineState& s) override {
    // Only pen changes are kept, so each recorded line gets the colour and width of the pen in
    // force when it was drawn.
    if (s.state() & QPaintEngine::DirtyPen) FPen = s.pen();
  }
  void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
  void drawTextItem(const QPointF& p, const QTextItem& ti) override {
    Texts.push_back({ti.text(), ti.font().bold(), p});
  }
  void drawPolygon(const QPointF* pts, int n, PolygonDrawMode mode) override {
    // Filled polygons are ignored; only polylines are recorded.
    if (mode != PolylineMode) return;
    QPolygonF poly;
    for (int i = 0; i < n; ++i) poly << pts[i];
    Lines.push_back({poly, FPen.color(), FPen.widthF()});
  }
  void drawLines(const QLineF* lines, int n) override {
    // Each line is stored as a two-point polygon, so lines and polylines fit the same list.
    for (int i = 0; i < n; ++i) Lines.push_back({QPolygonF({lines[i].p1(), lines[i].p2()}), FPen.color(), FPen.widthF()});
  }
  void drawRects(const QRectF*, int) override {}
  Type type() const override { return QPaintEngine::User; }

  std::vector<TDrawnText> Texts;
  std::vector<TDrawnLine> Lines;

 private:
  QPen FPen;
};

class TRecordingDevice : public QPaintDevice {
 public:
  // The engine is mutable because paintEngine is const.
  QPaintEngine* paintEngine() const override { return &Engine; }
  mutable TRecordingEngine Engine;

 protected:
  int metric(PaintDeviceMetric m) const override {
    // A 4000 × 4000 pixel device at 96 dpi, so drawing in tests is not clipped by a small area.
    switch (m) {
      case PdmWidth:
      case PdmHeight:
        return 4000;
      case PdmWidthMM:
      case PdmHeightMM:
        return 1000;
      case PdmDpiX:
      case PdmDpiY:
      case PdmPhysicalDpiX:
      case PdmPhysicalDpiY:
        return 96;
      case PdmDepth:
        return 32;
      case PdmNumColors:
        return 0x7fffffff;
      case PdmDevicePixelRatio:
        return 1;
      case PdmDevicePixelRatioScaled:
        return static_cast<int>(devicePixelRatioFScale());
      default:
        return QPaintDevice::metric(m);
    }
  }
};

}  // namespace paint_test
