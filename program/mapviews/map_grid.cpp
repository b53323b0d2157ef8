#include "mapviews/map_grid.h"

#include <QFontMetrics>
#include <QPainter>
#include <cmath>
#include <cstring>
#include <numbers>

#include "core/binary_record.h"
#include "core/coordinates.h"
#include "core/display_numbers.h"
#include "core/distance.h"
#include "core/units.h"

namespace {

constexpr double kAutoAngleStartRad = 0.004363323129985824;  // 0.25 degrees
// More lines than this would take long and show nothing but grid.
constexpr double kMaxLines = 4000;

int32_t RecordInt(const TRouteDrawRecord& r, size_t at) noexcept {
  return TRecordReader(r).Get<int32_t>(static_cast<qsizetype>(at));
}

// A colour value of the record (0x00BBGGRR).
QColor RecordColour(const TRouteDrawRecord& r, size_t at) noexcept {
  const auto v = static_cast<uint32_t>(RecordInt(r, at));
  return QColor(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF);
}

// The pen styles of the record: solid, dash, dot, dash-dot, dash-dot-dot, clear.
Qt::PenStyle RecordPenStyle(uint8_t style) noexcept {
  static constexpr Qt::PenStyle kStyles[] = {Qt::SolidLine,      Qt::DashLine, Qt::DotLine, Qt::DashDotLine,
                                             Qt::DashDotDotLine, Qt::NoPen,    Qt::SolidLine};
  return style < std::size(kStyles) ? kStyles[style] : Qt::SolidLine;
}

// Multiples of step from the first at or after lo up to hi.
template <class F>
void ForMultiples(double step, double lo, double hi, F&& draw) {
  if (step <= 0 || !std::isfinite(step) || (hi - lo) / step > kMaxLines) return;
  for (double k = std::ceil(lo / step); k * step <= hi; k += 1) draw(k * step);
}

}  // namespace

double AutoDistanceStepM(double pxPerM, double minPx, double unitFactor) noexcept {
  if (!(pxPerM > 0) || !(unitFactor > 0)) return 0;
  double step = 0.1 / unitFactor;
  for (int k = 0; step * pxPerM < minPx && k < 200; ++k) step *= (k % 3 == 1) ? 2.5 : 2.0;
  return step;
}

double GridStepRad(double stepValue, bool longitude, double kx, double ky, double minPx, double unitFactor) noexcept {
  if (stepValue == 0 || kx == 0 || ky == 0) return 0;
  const double pxPerRad = longitude ? std::abs(kx) : std::abs(ky);
  // Metres per radian of this kind of line.
  const double mPerRad = longitude ? EarthRadiusM * std::abs(kx / ky) : EarthRadiusM;
  if (stepValue == kGridAutoAngle) {
    double step = kAutoAngleStartRad;
    for (int k = 0; step * pxPerRad < minPx && k < 64; ++k) step *= 2;
    return step;
  }
  if (stepValue == kGridAutoDistance) return AutoDistanceStepM(pxPerRad / mPerRad, minPx, unitFactor) / mPerRad;
  if (stepValue < 0) return -stepValue / mPerRad;
  return stepValue;
}

void DrawMapGrid(QPainter& canvas, const QRect& rect, const TRouteDrawRecord& layers, const TMapTransformNumbers& view,
                 const TFix& gridInc, const TUnitSettings& units, const QRect& keepClear) {
  if (!view.Valid()) return;
  const int left = rect.left(), top = rect.top();
  const int right = rect.left() + rect.width(), bottom = rect.top() + rect.height();
  const double west = std::max(view.Lon(left), -std::numbers::pi);
  const double east = std::min(view.Lon(right), std::numbers::pi);
  const double north = std::min(view.Lat(top), std::numbers::pi / 2);
  const double south = std::max(view.Lat(bottom), -std::numbers::pi / 2);

  canvas.save();
  canvas.setBrush(Qt::NoBrush);
  QPen pen(RecordColour(layers, 20));
  pen.setStyle(RecordPenStyle(layers[32]));
  pen.setWidth(std::max(RecordInt(layers, 44), 0));
  canvas.setPen(pen);
  QFont font = canvas.font();
  if (font.pointSizeF() > 0)
    font.setPointSize(static_cast<int>(std::lround(font.pointSizeF() * 0.9)));
  else
    font.setPixelSize(static_cast<int>(std::lround(font.pixelSize() * 0.9)));
  canvas.setFont(font);
  const QFontMetrics metrics(font);
  const double minPx = 8.0 * metrics.horizontalAdvance(QLatin1Char('W'));
  const double unitFactor = units.UnitVal.d;
  const bool labels = (gridInc.index & 1) != 0;
  const bool scaleBar = (gridInc.index & 2) != 0;
  const QColor black(Qt::black);

  const double lonStep = GridStepRad(gridInc.lo, true, view.Kx, view.Ky, minPx, unitFactor);
  ForMultiples(lonStep, west, east, [&](double lon) {
    const int x = static_cast<int>(std::lround(view.X(lon)));
    canvas.setPen(pen);
    canvas.drawLine(x, top, x, bottom);
    if (!labels) return;
    const QString text = ToDisplayNumber(LonToStr(lon, units.LatLonFormat));
    if (QRect(x + 2, top, metrics.horizontalAdvance(text), metrics.height()).intersects(keepClear)) return;
    canvas.setPen(black);
    canvas.drawText(QPoint(x + 2, top + metrics.ascent()), text);
  });
  const double latStep = GridStepRad(gridInc.la, false, view.Kx, view.Ky, minPx, unitFactor);
  const int zHeight = metrics.boundingRect(QLatin1Char('Z')).height();
  ForMultiples(latStep, south, north, [&](double lat) {
    const int y = static_cast<int>(std::lround(view.Y(lat)));
    canvas.setPen(pen);
    canvas.drawLine(left, y, right, y);
    if (!labels) return;
    const QString text = ToDisplayNumber(LatToStr(lat, units.LatLonFormat));
    if (QRect(left + 1, y - zHeight, metrics.horizontalAdvance(text), metrics.height()).intersects(keepClear)) return;
    canvas.setPen(black);
    canvas.drawText(QPoint(left + 1, y - zHeight + metrics.ascent()), text);
  });

  if (scaleBar) {
    // Along the parallel: pixels per metre are |Ky| / R.
    const double stepM = AutoDistanceStepM(std::abs(view.Ky) / EarthRadiusM, minPx, unitFactor);
    const int m = static_cast<int>(std::lround(stepM * std::abs(view.Ky) / EarthRadiusM));
    const int h = ((metrics.height() + 1) / 2) * 2;
    const QString text = FormatDistance(QStringLiteral("%.1f"), true, static_cast<float>(stepM), units);
    canvas.setPen(black);
    canvas.drawText(QPoint(right - 1 - m - 2 - metrics.horizontalAdvance(text), bottom - (h + 1) + metrics.ascent()),
                    text);
    canvas.fillRect(QRect(right - 1 - m, bottom - 1 - h, m, h), Qt::white);
    for (int n = 10; n >= 1; --n) {
      const int x = right - static_cast<int>(std::lround(n * m / 10.0)) - 1;
      const int y = (n % 2 == 1) ? bottom - 1 - h : bottom - 1 - h + h / 2;
      canvas.fillRect(QRect(x, y, m / 10, h / 2), Qt::black);
    }
  }
  canvas.restore();
}
