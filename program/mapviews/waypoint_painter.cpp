#include "mapviews/waypoint_painter.h"

#include <QPainter>

void TWaypointPainter::Paint(const TMapPaintContext& c) {
  if (!c.Canvas || !Containers || !c.Numbers.Valid()) return;
  TWpDrawSettings settings = Settings ? Settings() : TWpDrawSettings{};
  if (!settings.Icon) settings.Icon = &TWaypointPainter::StyleIcon;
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
