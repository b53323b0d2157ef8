// A paint device that keeps the shapes drawn on it: lines and polylines with
// their pen, filled polygons with their brush, and texts, in device
// coordinates (the painter's transform applied).
#pragma once

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPolygonF>
#include <QTextItem>
#include <vector>

namespace shape_test {

// One recorded drawing call, in device coordinates. For polygons, an invalid QColor in pen or
// brush means no pen or no brush was set; text and font are filled only for Text.
struct TShape {
  enum Kind { Line, Polyline, Polygon, Text } kind = Line;
  QPolygonF points;
  QColor pen, brush;
  QString text;
  QFont font;
};

class TShapeEngine : public QPaintEngine {
 public:
  // Claiming every feature makes QPainter hand primitives and untransformed coordinates straight
  // to this engine instead of emulating them, which is why the engine applies the transform
  // itself.
  TShapeEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
  bool begin(QPaintDevice*) override { return true; }
  bool end() override { return true; }
  // Keeps the latest pen, brush and transform, so each following draw call is recorded with the
  // state current at that moment.
  void updateState(const QPaintEngineState& s) override {
    if (s.state() & QPaintEngine::DirtyPen) FPen = s.pen();
    if (s.state() & QPaintEngine::DirtyBrush) FBrush = s.brush();
    if (s.state() & QPaintEngine::DirtyTransform) FTransform = s.transform();
  }
  void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
  // A text records only its mapped anchor point, its string, its font and its pen colour.
  void drawTextItem(const QPointF& p, const QTextItem& ti) override {
    TShape s;
    s.kind = TShape::Text;
    s.points << FTransform.map(p);
    s.text = ti.text();
    s.font = ti.font();
    s.pen = FPen.color();
    Shapes.push_back(s);
  }
  void drawPolygon(const QPointF* pts, int n, PolygonDrawMode mode) override {
    TShape s;
    s.kind = mode == PolylineMode ? TShape::Polyline : TShape::Polygon;
    for (int i = 0; i < n; ++i) s.points << FTransform.map(pts[i]);
    s.pen = FPen.style() == Qt::NoPen ? QColor() : FPen.color();
    s.brush = FBrush.style() == Qt::NoBrush ? QColor() : FBrush.color();
    Shapes.push_back(s);
  }
  // Each line becomes its own two-point Line shape.
  void drawLines(const QLineF* lines, int n) override {
    for (int i = 0; i < n; ++i) {
      TShape s;
      s.points << FTransform.map(lines[i].p1()) << FTransform.map(lines[i].p2());
      s.pen = FPen.color();
      Shapes.push_back(s);
    }
  }
  // Rectangles, ellipses, paths and pixmaps are dropped, so the tests can only see lines, polygons
  // and texts.
  void drawRects(const QRectF*, int) override {}
  void drawEllipse(const QRectF&) override {}
  void drawPath(const QPainterPath&) override {}
  Type type() const override { return QPaintEngine::User; }

  std::vector<TShape> Shapes;

 private:
  QPen FPen;
  QBrush FBrush;
  QTransform FTransform;
};

class TShapeDevice : public QPaintDevice {
 public:
  QPaintEngine* paintEngine() const override { return &Engine; }
  // Mutable because paintEngine is const, while QPainter draws through the engine it returns.
  mutable TShapeEngine Engine;

  // Filled polygons with this many corners.
  int Polygons(int corners) const {
    int n = 0;
    // The bool comparison adds 1 for each polygon with exactly that number of points.
    for (const TShape& s : Engine.Shapes) n += s.kind == TShape::Polygon && s.points.size() == corners;
    return n;
  }
  std::vector<TShape> Of(TShape::Kind kind) const {
    std::vector<TShape> found;
    for (const TShape& s : Engine.Shapes)
      if (s.kind == kind) found.push_back(s);
    return found;
  }

 protected:
  // A 1000 x 700 pixel device at 96 dpi with a pixel ratio of 1, so device coordinates are plain
  // pixels matching the test views centred at 500, 350.
  int metric(PaintDeviceMetric m) const override {
    switch (m) {
      case PdmWidth: return 1000;
      case PdmHeight: return 700;
      case PdmWidthMM: return 265;
      case PdmHeightMM: return 185;
      case PdmDpiX:
      case PdmDpiY:
      case PdmPhysicalDpiX:
      case PdmPhysicalDpiY: return 96;
      case PdmDepth: return 32;
      case PdmNumColors: return 0x7fffffff;
      case PdmDevicePixelRatio: return 1;
      case PdmDevicePixelRatioScaled: return static_cast<int>(devicePixelRatioFScale());
      default: return QPaintDevice::metric(m);
    }
  }
};

}  // namespace shape_test
