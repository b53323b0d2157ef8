#include "mapviews/waypoint_painter.h"

#include <limits>
#include <memory>

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "mapdata/tile_types.h"
#include "planning/waypoint.h"

namespace {
// A label cell is this many average characters wide and one line high.
constexpr int kLabelCellChars = 8;
}  // namespace

void TWaypointPainter::Paint(const TMapPaintContext& c) {
  if (!c.Canvas || !Containers || !c.Numbers.Valid()) return;
  TWpDrawSettings settings = Settings ? Settings() : TWpDrawSettings{};
  if (!settings.Icon) settings.Icon = &TWaypointPainter::StyleIcon;
  // Crowded labels are thinned out: a table of label-sized cells over the
  // view keeps the first label of every cell (in drawing order).
  std::vector<uint8_t> taken;
  if (settings.WpDeclutter && !settings.PlaceLabel && c.Rect.width() > 0 && c.Rect.height() > 0) {
    QFont font = c.Canvas->font();
    if (settings.WpFontSize > 0)
      font.setPointSize(settings.WpFontSize);
    else if (font.pointSizeF() > 0)
      font.setPointSizeF(std::max(1.0, std::round(font.pointSizeF() * 0.9)));
    const QFontMetrics fm(font);
    const int cellW = std::max(8, kLabelCellChars * fm.averageCharWidth());
    const int cellH = std::max(4, fm.height());
    const int columns = (c.Rect.width() + cellW - 1) / cellW, rows = (c.Rect.height() + cellH - 1) / cellH;
    double kx = 0, ky = 0, nx = 0, ny = 0;
    // The table spans whole cells from the view's top left corner.
    const TLoLaRect table = LoLaRect(static_cast<float>(c.Numbers.Lon(c.Rect.left())),
                                     static_cast<float>(c.Numbers.Lat(c.Rect.top())),
                                     static_cast<float>(c.Numbers.Lon(c.Rect.left() + columns * cellW)),
                                     static_cast<float>(c.Numbers.Lat(c.Rect.top() + rows * cellH)));
    DeclutterParams(table, columns, rows, kx, ky, nx, ny);
    taken.assign(static_cast<size_t>(columns) * static_cast<size_t>(rows), 0);
    settings.PlaceLabel = [&taken, kx, ky, nx, ny, columns, rows](const TWp& wp) {
      const int cx = std::clamp(static_cast<int>(std::floor(nx + kx * wp.Lon)), 0, columns - 1);
      const int cy = std::clamp(static_cast<int>(std::floor(ny + ky * wp.Lat)), 0, rows - 1);
      uint8_t& cell = taken[static_cast<size_t>(cy) * static_cast<size_t>(columns) + static_cast<size_t>(cx)];
      if (cell) return false;
      cell = 1;
      return true;
    };
  }
  for (const TWpContainer* wps : Containers())
    if (wps)
      wps->Paint(*c.Canvas, c.Box, true, c.Scale, c.Numbers.Ny, c.Numbers.Ky, c.Numbers.Nx, c.Numbers.Kx, settings);
}

QImage TWaypointPainter::StyleIcon(int style) {
  // Mountain pass, sender, VOR, NDB, cooling tower, dam, tunnel, bridge,
  // power plant, castle, road intersection.
  static const char* const letters[] = {"P", "", "S", "V", "N", "C", "D", "T", "B", "E", "K", "X"};
  if (style != 6 && (style < 8 || style > 17)) return {};
  QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(0, 0, 160), 2));
  p.setBrush(QColor(235, 235, 255));
  p.drawEllipse(QRectF(2, 2, 28, 28));
  QFont f = p.font();
  f.setPixelSize(18);
  f.setBold(true);
  p.setFont(f);
  p.drawText(QRect(0, 0, 32, 32), Qt::AlignCenter, QLatin1String(letters[style - 6]));
  return image;
}

QImage TWaypointPainter::StyleImage(int style, int sizePx) {
  QImage image(std::max(sizePx, 4), std::max(sizePx, 4), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  if (style < 0 || style > 17) return image;
  // One waypoint at 0, 0 drawn by the map's own symbol code at a scale whose
  // symbol fills about 0.4 of the picture on either side of the centre.
  TWpContainer one;
  auto wp = std::make_unique<TWp>();
  wp->Style = static_cast<uint8_t>(style);
  TDuplicateMode mode = dmAddAll;
  one.AddWp(std::move(wp), mode);
  const double symbol = std::max(2.0, image.width() * 0.4);
  const double yScale = -4000 * symbol;
  const int mapScale = static_cast<int>(1 / (16000 * 4.15307921735422e-11));
  TWpDrawSettings settings;
  settings.WpSymbolScale = std::numeric_limits<int>::max();
  settings.WpLabelScale = 0;
  settings.Icon = &TWaypointPainter::StyleIcon;
  QPainter p(&image);
  one.Paint(p, TLoLaRect{-1, 1, 1, -1}, false, mapScale, image.height() / 2.0, yScale, image.width() / 2.0, -yScale,
            settings);
  return image;
}
