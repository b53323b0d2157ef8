// Waypoints on a map: a symbol per style, a circle around the landable and
// plain points, and labels; and the labels offered to a map label tile.
#include <QFontMetrics>
#include <QPaintDevice>
#include <QPainter>
#include <QPolygon>
#include <QTextLayout>
#include <QHash>
#include <cmath>
#include <mutex>
#include <unordered_map>

#include "core/rounding.h"
#include "core/setting.h"
#include "planning/wp_container.h"

namespace {

int Round(double v) { return static_cast<int>(RoundToInt64(v)); }

// The quadrilateral of a runway (or outlanding field) of half length k along direction t.
QPolygon Runway(int x, int y, double k, double t) {
  const int a = Round(k * std::sin(t - 0.17)), b = Round(k * std::sin(t + 0.17));
  const int c = Round(k * std::cos(t - 0.17)), d = Round(k * std::cos(t + 0.17));
  return QPolygon({QPoint(x + a, y - c), QPoint(x + b, y - d), QPoint(x - a, y + c), QPoint(x - b, y + d)});
}

// The glyphs of a one-line label with their origin on the baseline, as the
// painter's own text drawing places them; empty when the text needs more
// than one line (it is then drawn as text).
QList<QGlyphRun> ShapeLabel(const QString& text, const QFont& font, const QPaintDevice* device,
                            Qt::LayoutDirection direction) {
  for (const QChar c : text)
    if (c == u'\n' || c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator) return {};
  QTextLayout layout(text, font, device);
  QTextOption option = layout.textOption();
  option.setTextDirection(direction);
  layout.setTextOption(option);
  layout.beginLayout();
  QTextLine line = layout.createLine();
  layout.endLayout();
  if (!line.isValid() || line.textLength() != text.size()) return {};
  QList<QGlyphRun> runs = layout.glyphRuns();
  for (QGlyphRun& run : runs) {
    QList<QPointF> positions = run.positions();
    for (QPointF& p : positions) p.ry() -= line.ascent();
    run.setPositions(positions);
  }
  return runs;
}

// Labels shaped by paints on pixel pictures, kept for the next paint: map
// windows draw the same names again and again, and shaping costs more than
// drawing the glyphs. One font at a time; kept until the program ends
// (fonts must outlive it).
struct TLabelRuns {
  std::mutex Lock;
  QString FontKey;  // with the resolution and direction the runs were shaped for
  QHash<QString, QList<QGlyphRun>> Runs;  // an empty list: drawn as plain text
};

TLabelRuns& LabelRuns() {
  static TLabelRuns* const runs = new TLabelRuns;
  return *runs;
}

}  // namespace

TWpDrawSettings TWpDrawSettings::From(const TSettingValues& s) {
  TWpDrawSettings d;
  d.WpVisStyles = s.WpVisStyles;
  d.WpLabelScale = s.WpLabelScale;
  d.WpSymbolScale = s.WpSymbolScale;
  d.WpFontSize = s.WpFontSize;
  d.WpShowName = s.WpShowName;
  d.WpDeclutter = s.WpDeclutter;
  return d;
}

int TWpContainer::GetSymbolSize(double factor, double yScale, double dpi) {
  if (factor == 0) factor = dpi / 96;
  int s = Round(std::fabs(yScale) / 4000);
  s = std::max(s, Round(2.5 * factor));
  s = std::min(s, Round(8 * factor));
  return s;
}

void TWpContainer::Paint(QPainter& canvas, const TLoLaRect& visible, bool labels, int mapScale, double yOffset,
                         double yScale, double xOffset, double xScale, const TWpDrawSettings& settings) const {
  if (xScale == 0 || yScale == 0) return;
  canvas.save();
  canvas.setRenderHint(QPainter::Antialiasing, true);
  const double f = std::fabs(yScale) * mapScale * 4.15307921735422e-11;
  const double dpi = canvas.device() ? canvas.device()->logicalDpiY() : 96;
  const int s = GetSymbolSize(f, yScale, dpi);
  const int r = s * 12 / 19;
  QFont font = canvas.font();
  if (settings.WpFontSize > 0)
    font.setPointSize(settings.WpFontSize);
  else if (font.pointSizeF() > 0)
    font.setPointSizeF(std::max(1.0, std::round(font.pointSizeF() * 0.9)));
  canvas.setFont(font);
  const QFontMetrics fm(font);
  // Labels and symbols at the edges: names run east from their point.
  const double north = visible.t + fm.height() / std::fabs(yScale);
  const double south = visible.b - r / std::fabs(yScale);
  const double west = visible.l - 50.0 * fm.horizontalAdvance(u'M') / std::fabs(xScale);
  const double east = visible.r + r / std::fabs(xScale);
  const bool drawLabels = labels && settings.WpLabelScale > mapScale;
  const bool drawSymbols = settings.WpSymbolScale > mapScale;
  const QColor blue(0, 0, 255);
  const QColor nearBlack(0x0D, 0x0D, 0x0D);
  const int penWidth = std::max(Round(f), 1);
  const QString question = QStringLiteral("?");
  const int questionX = fm.horizontalAdvance(question) / 2, questionY = fm.ascent() - fm.height() / 2;
  // The circle and symbol of a waypoint around (x, y); the symbol only when drawn at this scale.
  const auto drawShape = [&](QPainter& p, int x, int y, const TWp& wp, bool circle, bool symbol) {
    p.setPen(QPen(blue, 1));
    p.setBrush(Qt::NoBrush);
    if (circle) p.drawEllipse(QPoint(x, y), r, r);
    p.setPen(QPen(blue, penWidth));
    if (!symbol) return;
    switch (wp.Style) {
      case 0:
        p.setPen(nearBlack);
        p.drawText(x - questionX, y + questionY, question);
        break;
      case 1:
        p.drawPolyline(QPolygon({QPoint(x - 10 * s / 19, y - 6 * s / 19), QPoint(x - 6 * s / 19, y + 6 * s / 19),
                                 QPoint(x, y - 6 * s / 19), QPoint(x + 6 * s / 19, y + 6 * s / 19),
                                 QPoint(x + 10 * s / 19, y - 6 * s / 19)}));
        break;
      case 2:
      case 5:
        p.setBrush(wp.Style == 2 ? QColor(Qt::white) : blue);
        p.drawPolygon(Runway(x, y, 0.84 * s, wp.RwDir));
        break;
      case 3:
        p.setBrush(QColor(255, 0, 0));
        p.drawPolygon(Runway(x, y, r, wp.RwDir));
        break;
      case 4:
        p.drawPolyline(QPolygon({QPoint(x - s, y + 4 * s / 19), QPoint(x - 6 * s / 19, y - 6 * s / 19),
                                 QPoint(x, y + 4 * s / 19), QPoint(x + 6 * s / 19, y - 6 * s / 19),
                                 QPoint(x + s, y + 4 * s / 19)}));
        break;
      case 7: {
        const int h = Round(s / 2.0), v = Round(std::cos(3.14159265358979 / 6) * s / 2.0);
        p.setBrush(blue);
        p.drawPolygon(QPolygon({QPoint(x - h, y + v), QPoint(x, y - v), QPoint(x + h, y + v)}));
        break;
      }
      default:
        if (wp.Style <= 17 && settings.Icon) {
          const QImage icon = settings.Icon(wp.Style);
          if (!icon.isNull()) p.drawImage(QRect(x - s, y - s, 2 * s, 2 * s), icon);
        }
        break;
    }
  };
  // On pixel pictures every distinct shape is drawn once into a small
  // picture and then copied: large files repeat a handful of shapes.
  const QPaintDevice* device = canvas.device();
  const bool sprites = device &&
                       (device->devType() == QInternal::Image || device->devType() == QInternal::Pixmap ||
                        device->devType() == QInternal::Widget) &&
                       canvas.transform().type() <= QTransform::TxTranslate;
  const int margin = std::max(s + penWidth + 2, fm.height() + 2 * questionX + 2);
  struct TShape {
    QImage Picture;  // only the inked part
    QPoint Offset;   // of its top left corner from the waypoint
  };
  std::unordered_map<uint64_t, TShape> shapes;
  // On pixel pictures labels are drawn from their shaped glyphs, kept for
  // the next paint as long as the font stays.
  TLabelRuns& labelRuns = LabelRuns();
  std::unique_lock<std::mutex> labelLock;
  if (drawLabels && sprites) {
    labelLock = std::unique_lock<std::mutex>(labelRuns.Lock);
    const QString key = font.key() + u'/' + QString::number(device->logicalDpiX()) + u'/' +
                        QString::number(device->logicalDpiY()) + u'/' + QString::number(canvas.layoutDirection());
    // Names come and go with edits and files; a full table starts again.
    if (labelRuns.FontKey != key || labelRuns.Runs.size() > 200000) {
      labelRuns.Runs.clear();
      labelRuns.FontKey = key;
    }
  }
  const auto shapeKey = [&](const TWp& wp, bool circle, bool symbol) -> uint64_t {
    uint64_t key = (circle ? 1u : 0u) | (symbol ? 2u : 0u) | static_cast<uint64_t>(symbol ? wp.Style : 0) << 2;
    if (symbol && (wp.Style == 2 || wp.Style == 3 || wp.Style == 5)) {
      // The runway's corners are whole pixels: they make the shape.
      const QPolygon q = Runway(0, 0, wp.Style == 3 ? r : 0.84 * s, wp.RwDir);
      for (int i = 0; i < 2; ++i) {
        key = key << 8 | static_cast<uint8_t>(q[i].x());
        key = key << 8 | static_cast<uint8_t>(q[i].y());
      }
    }
    return key;
  };
  for (const auto& item : FItems) {
    const TWp& wp = *item;
    if (wp.Style > 31 || !((settings.WpVisStyles >> wp.Style) & 1u)) continue;
    if (!(west < wp.Lon && wp.Lon < east && south < wp.Lat && wp.Lat < north)) continue;
    const int x = Round(xOffset + xScale * wp.Lon);
    const int y = Round(yOffset + yScale * wp.Lat);
    if (drawLabels && (!settings.PlaceLabel || settings.PlaceLabel(wp))) {
      const QString& text = settings.WpShowName ? wp.Name : wp.Code;
      canvas.setPen(Qt::black);
      if (labelLock.owns_lock()) {
        auto run = labelRuns.Runs.constFind(text);
        if (run == labelRuns.Runs.cend())
          run = labelRuns.Runs.insert(text, ShapeLabel(text, font, device, canvas.layoutDirection()));
        if (!run->isEmpty() || text.isEmpty()) {
          for (const QGlyphRun& glyphs : *run) canvas.drawGlyphRun(QPointF(x + s, y + fm.ascent()), glyphs);
        } else {
          canvas.drawText(x + s, y + fm.ascent(), text);
        }
      } else {
        canvas.drawText(x + s, y + fm.ascent(), text);
      }
    }
    const bool circle = wp.Style <= 5 && x < 8192 && y < 8192;
    // The question mark is text: written directly, except into a picture of
    // its own on pixel pictures.
    const bool symbol = drawSymbols && (wp.Style != 0 || sprites);
    if (sprites && (circle || symbol)) {
      TShape& shape = shapes[shapeKey(wp, circle, symbol)];
      if (shape.Picture.isNull()) {
        QImage full(2 * margin + 1, 2 * margin + 1, QImage::Format_ARGB32_Premultiplied);
        full.fill(Qt::transparent);
        {
          QPainter p(&full);
          p.setRenderHint(QPainter::Antialiasing, true);
          p.setFont(font);
          drawShape(p, margin, margin, wp, circle, symbol);
        }
        QRect inked;
        for (int py = 0; py < full.height(); ++py) {
          const auto* line = reinterpret_cast<const QRgb*>(full.constScanLine(py));
          for (int px = 0; px < full.width(); ++px)
            if (qAlpha(line[px]) != 0) inked |= QRect(px, py, 1, 1);
        }
        if (inked.isEmpty()) inked = QRect(0, 0, 1, 1);
        shape.Picture = full.copy(inked);
        shape.Offset = inked.topLeft() - QPoint(margin, margin);
      }
      canvas.drawImage(QPoint(x, y) + shape.Offset, shape.Picture);
    } else if (circle || symbol) {
      drawShape(canvas, x, y, wp, circle, symbol);
    }
    if (drawSymbols && wp.Style == 0 && !sprites) drawShape(canvas, x, y, wp, false, true);
  }
  canvas.restore();
}

void TWpContainer::AddTileLabels(TLabelGrid& grid, const TLabelDecision& decide, void* owner,
                                 std::vector<TTileLabel>& placed, const TWpDrawSettings& settings) const {
  for (const auto& item : FItems) {
    const TWp& wp = *item;
    if (wp.Style > 31 || !((settings.WpVisStyles >> wp.Style) & 1u)) continue;
    if (!(grid.Bounds.l < wp.Lon && wp.Lon < grid.Bounds.r && grid.Bounds.b < wp.Lat && wp.Lat < grid.Bounds.t))
      continue;
    TTileLabel* cell = grid.Cell(static_cast<int>(std::floor(wp.Lon * grid.Kx + grid.Nx)),
                                 static_cast<int>(std::floor(wp.Lat * grid.Ky + grid.Ny)));
    if (!cell) continue;
    const TTileLabel candidate{&wp, nullptr};
    bool remove = false, place = false;
    if (decide) decide(owner, candidate, *cell, grid.Zoom, grid.Kind, remove, place);
    if (!settings.WpDeclutter) place = true;
    if (remove && !cell->Empty()) std::erase(placed, *cell);
    if (place) {
      placed.push_back(candidate);
      *cell = candidate;
    }
  }
}
