// Corner texts over the map of the waypoints-and-tasks window: large outlined
// texts whose content is asked from a callback at every paint (the task's
// distance and kind, the forecast's validity), plus translucent boxes.
#pragma once

#include <QColor>
#include <QRect>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "mapviews/map_layers.h"

class QPainter;

// Outline value meaning "no outline".
inline constexpr int kNoOutline = -16384;

// What a corner text's callback fills in at each paint; colours are
// 0x00BBGGRR values (red lowest), the outline kNoOutline for none.
struct TOverlayText {
  QString Text;
  int Color = 0xFFFFFF;
  int Outline = 0;
};

// One corner text.
struct TOverlay {
  std::function<void(TOverlayText& text)> Callback;
  int VOffset = 0;  // pixels from the corner's top or bottom edge
  int HOffset = 0;  // pixels from the corner's left or right edge
  QString FontName;
  int FontSize = 10;  // points
  // 0 top-left, 1 bottom-left, 2 top-right, 3 bottom-right; any other value
  // puts the text at the rectangle's top-left corner without offsets.
  uint8_t Corner = 0;

  // The text's top-left point for a text of the size in the rectangle.
  QPointF Origin(const QRectF& rect, QSizeF text) const noexcept;
  // Paints the text with the fill's alpha (0..255).
  void Paint(QPainter& canvas, const QRect& rect, int alpha) const;
};

// A rectangle filled with its colour (0x00BBGGRR) at the container's opacity.
struct TOverlayBox {
  QRect Rect;
  int Color = 0;
};

class TOverlayContainer final : public IMapLayerPainter {
 public:
  void AddOverlay(int vOffset, int hOffset, uint8_t corner, int fontSize, const QString& fontName,
                  std::function<void(TOverlayText& text)> callback);
  void AddBox(const QRect& rect, int color) { FBoxes.push_back({rect, color}); }
  // Every box at the opacity, then every text with alpha 192.
  void Paint(QPainter& canvas, const QRect& rect) const;
  void Paint(const TMapPaintContext& context) override;

  const std::vector<TOverlay>& Overlays() const noexcept { return FOverlays; }
  uint8_t Opacity = 127;

 private:
  std::vector<TOverlay> FOverlays;
  std::vector<TOverlayBox> FBoxes;
};

// The kind names of task shapes (only the low 7 bits count).
QString TaskKindName(int kind);
