// Waypoints on a map: a symbol per style, a circle around the landable and
// plain points, and labels; and the labels offered to a map label tile.
#include <QFontMetrics>
#include <QPaintDevice>
#include <QPainter>
#include <QPolygon>
#include <cmath>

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
  for (const auto& item : FItems) {
    const TWp& wp = *item;
    if (wp.Style > 31 || !((settings.WpVisStyles >> wp.Style) & 1u)) continue;
    if (!(west < wp.Lon && wp.Lon < east && south < wp.Lat && wp.Lat < north)) continue;
    const int x = Round(xOffset + xScale * wp.Lon);
    const int y = Round(yOffset + yScale * wp.Lat);
    canvas.setPen(QPen(blue, 1));
    canvas.setBrush(Qt::NoBrush);
    if (drawLabels) {
      const QString text = settings.WpShowName ? wp.Name : wp.Code;
      canvas.setPen(Qt::black);
      canvas.drawText(x + s, y + fm.ascent(), text);
      canvas.setPen(QPen(blue, 1));
    }
    if (wp.Style <= 5 && x < 8192 && y < 8192) canvas.drawEllipse(QPoint(x, y), r, r);
    canvas.setPen(QPen(blue, penWidth));
    if (!drawSymbols) continue;
    switch (wp.Style) {
      case 0: {
        const QString q = QStringLiteral("?");
        canvas.setPen(nearBlack);
        canvas.drawText(x - fm.horizontalAdvance(q) / 2, y + fm.ascent() - fm.height() / 2, q);
        break;
      }
      case 1:
        canvas.drawPolyline(QPolygon({QPoint(x - 10 * s / 19, y - 6 * s / 19), QPoint(x - 6 * s / 19, y + 6 * s / 19),
                                      QPoint(x, y - 6 * s / 19), QPoint(x + 6 * s / 19, y + 6 * s / 19),
                                      QPoint(x + 10 * s / 19, y - 6 * s / 19)}));
        break;
      case 2:
      case 5:
        canvas.setBrush(wp.Style == 2 ? QColor(Qt::white) : blue);
        canvas.drawPolygon(Runway(x, y, 0.84 * s, wp.RwDir));
        break;
      case 3:
        canvas.setBrush(QColor(255, 0, 0));
        canvas.drawPolygon(Runway(x, y, r, wp.RwDir));
        break;
      case 4:
        canvas.drawPolyline(QPolygon({QPoint(x - s, y + 4 * s / 19), QPoint(x - 6 * s / 19, y - 6 * s / 19),
                                      QPoint(x, y + 4 * s / 19), QPoint(x + 6 * s / 19, y - 6 * s / 19),
                                      QPoint(x + s, y + 4 * s / 19)}));
        break;
      case 7: {
        const int h = Round(s / 2.0), v = Round(std::cos(3.14159265358979 / 6) * s / 2.0);
        canvas.setBrush(blue);
        canvas.drawPolygon(QPolygon({QPoint(x - h, y + v), QPoint(x, y - v), QPoint(x + h, y + v)}));
        break;
      }
      default:
        if (wp.Style <= 17 && settings.Icon) {
          const QImage icon = settings.Icon(wp.Style);
          if (!icon.isNull()) canvas.drawImage(QRect(x - s, y - s, 2 * s, 2 * s), icon);
        }
        break;
    }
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
