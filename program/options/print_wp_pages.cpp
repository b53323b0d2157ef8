// Waypoint list pages: the chosen columns in side-by-side blocks, rows
// tinted in turn.
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <array>
#include <cmath>

#include "core/coordinates.h"
#include "core/setting.h"
#include "core/units.h"
#include "mapviews/wp_task_win.h"
#include "options/print_drawing.h"
#include "options/print_processor.h"
#include "planning/waypoint.h"
#include "planning/wp_container.h"

using namespace print_drawing;

namespace {

// Lays out printed pages of the waypoint table from the columns whose bits are set in the page's
// WpListSet, filling as many side-by-side blocks as fit across the printable width from top to
// bottom. Each column is sized from a sample text in the 8-point printer font; the name column is
// also sized from the widest waypoint name. WaypointRows picks the waypoints, and WpRowWidth and
// WpRowHeight give the unscaled layout. WpItemsPerPage turns that layout into a page capacity.
// DrawWpListPage draws one page from the same figures scaled to the canvas, opening each block
// with a bold header row.
constexpr int kWpColumns = 10;
constexpr double kRadToDeg = 180 / M_PI;

// The text each column is measured by (the name column also by the names).
const std::array<const char*, kWpColumns> kWidthSamples = {
    "WAYPOINTNAMEx", "XXXXXXXXx", "XXx", "Airport with Solid Runway", "XXXXxXXxXXx", "XXXXffx",
    "XXXX.Xxx - XXXxxx", "XXXX.XXXxxx", "XXXXx XX/XXx", "WWWWWWWWWWWWWWW"};

// Header for column index i, the same index as bit i of the column set; each starts with a space
// like most cell texts, and any index past 8 gives Description.
QString HeaderText(int column) {
  switch (column) {
    case 0: return QLatin1Char(' ') + Tr("Name");
    case 1: return QLatin1Char(' ') + Tr("Code");
    case 2: return QLatin1Char(' ') + Tr("Country");
    case 3: return QLatin1Char(' ') + Tr("Style");
    case 4: return QLatin1Char(' ') + Tr("Latitude/Longitude");
    case 5: return QLatin1Char(' ') + Tr("Elev.");
    case 6: return QLatin1Char(' ') + Tr("Dis.") + QLatin1Char('/') + Tr("Crs.");
    case 7: return QLatin1Char(' ') + Tr("Frequency");
    case 8: return QLatin1Char(' ') + Tr("Runway Info");
    default: return QLatin1Char(' ') + Tr("Description");
  }
}

// "09/27": designators 1 to 36, so a heading near north gives 18/36, not 00/18.
QString RunwayDesignators(double headingRad) {
  // Tens of degrees, rounded and folded into 0..17 so both ends of a runway give the same pair:
  // 270° gives 27 % 18 = 9, so "09/27"; 4° rounds to 0, becomes 18 and gives "18/36".
  int d = static_cast<int>(std::lrint(headingRad * kRadToDeg / 10)) % 18;
  // A negative heading leaves a negative remainder: -90° gives -9, then 9.
  if (d < 0) d += 18;
  if (d == 0) d = 18;
  return QStringLiteral("%1/%2").arg(d, 2, 10, QLatin1Char('0')).arg(d + 18, 2, 10, QLatin1Char('0'));
}

}  // namespace

// Name, elevation and description cells start without the leading blank the other cells carry; a
// non-landable waypoint gets an empty runway cell.
QString TPrintProcessor::WpCellText(const TWp& wp, int column) {
  const QString blank(QLatin1Char(' '));
  switch (column) {
    case 0: return wp.Name;
    case 1: return blank + wp.Code;
    case 2: return blank + wp.Country;
    case 3: return blank + WpStyleName(wp.Style);
    case 4: return blank + LatToStr(wp.Lat) + blank + LonToStr(wp.Lon);
    case 5: return FormatAltitude(QStringLiteral("%.0f"), true, false, static_cast<float>(wp.Elev));
    case 6:
      return FormatDistance(QStringLiteral(" %6.1f"), true, static_cast<float>(wp.DistFromHome)) +
             QString::asprintf("  %.0f\u00b0", wp.BearingFromHome * kRadToDeg);
    case 7: return blank + wp.Freq;
    case 8:
      if (!wp.IsLandable()) return {};
      return RunwayDesignators(wp.RwDir) + FormatAltitude(QStringLiteral("  %.0f"), true, false, static_cast<float>(wp.RwLen));
    case 9: return wp.Description;
    default: return {};
  }
}

// Two or more rows selected in the waypoint window are printed as chosen; with none or one, every
// waypoint prints in container order, and with no window or container nothing does.
std::vector<int> TPrintProcessor::WaypointRows() const {
  const TWpTaskWin* w = WpTaskWindow();
  if (!w || !w->WpContainer()) return {};
  std::vector<int> rows = w->SelectedWaypointRows();
  if (rows.size() >= 2) return rows;
  rows.resize(static_cast<size_t>(w->WpContainer()->Count()));
  for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<int>(i);
  return rows;
}

// Sum, in unscaled printer units, of the widths of the columns whose bits are set; called with a
// single bit it gives that column alone. The latitude/longitude sample counts twice since that
// cell holds two coordinates.
int TPrintProcessor::WpRowWidth(uint16_t columns) const {
  const QFontMetrics fm(PrinterFont(8));
  int width = 0;
  for (int i = 0; i < kWpColumns; ++i) {
    if (!(columns & (1u << i))) continue;
    int w = fm.horizontalAdvance(QLatin1String(kWidthSamples[static_cast<size_t>(i)]));
    if (i == 4) w *= 2;
    if (i == 0) {
      // The widest name is measured once over the whole container and kept in FWpNameWidth; a
      // negative value means not yet measured.
      if (FWpNameWidth < 0) {
        FWpNameWidth = 0;
        const TWpTaskWin* win = WpTaskWindow();
        if (const TWpContainer* c = win ? win->WpContainer() : nullptr)
          for (int k = 0; k < c->Count(); ++k) FWpNameWidth = std::max(FWpNameWidth, fm.horizontalAdvance(c->GetWp(k)->Name));
      }
      w = std::max(w, FWpNameWidth);
    }
    width += w;
  }
  return width;
}

// 1.3 line heights of the 8-point font, at least 1 since callers divide by it.
int TPrintProcessor::WpRowHeight() const { return std::max(1, Round(QFontMetrics(PrinterFont(8)).height() * 1.3)); }

// Blocks across times rows per block, one row of each block being its header: printable 2000×1000
// with a 900-wide set and 20-high rows gives 2 × (50 − 1) = 98 waypoints.
int TPrintProcessor::WpItemsPerPage() const {
  const int across = std::max(1, FPrintable.width() / std::max(1, WpRowWidth(FPage.WpListSet)));
  return across * std::max(1, FPrintable.height() / WpRowHeight() - 1);
}

void TPrintProcessor::DrawWpListPage(QPainter& canvas, const QRect& rect, int page, double, double, double scale) {
  const TWpTaskWin* w = WpTaskWindow();
  if (!w || !w->WpContainer()) return;
  const TWpContainer& wps = *w->WpContainer();
  canvas.save();
  if (FPage.Header) DrawHeader(canvas, rect, scale, Tr("Waypoint List"), FPage.HeaderRight);
  if (FPage.Footer) DrawFooter(canvas, rect, scale, FPage.FooterLeft, PageText(page));
  canvas.setPen(QPen(Qt::black, FThinPen));
  canvas.drawLine(rect.left(), BottomOf(rect), RightOf(rect), BottomOf(rect));
  QFont font;
  ScaleFont(font, 8, scale);
  canvas.setFont(font);

  const uint16_t set = FPage.WpListSet;
  const int rowWidth = std::max(1, WpRowWidth(set));
  const int W = FPrintable.width(), H = FPrintable.height();
  // Each column measured alone, so it can be scaled by the same factor below.
  WpColumnWidths.assign(kWpColumns, 0);
  for (int i = 0; i < kWpColumns; ++i) WpColumnWidths[static_cast<size_t>(i)] = WpRowWidth(uint16_t(1u << i));
  WpBlocks = std::max(1, W / rowWidth);
  // Blocks share the width equally and a row fills 98% of its block; g below is half the leftover,
  // in canvas units.
  const int bw = Round(double(W) / WpBlocks);
  const int iw = Round(bw * 0.98);
  // Narrow sets stretch a little, wide ones shrink to the block.
  const double f = std::min(1.2, double(iw) / rowWidth);
  // Width 2000 with a 900-wide set gives 2 blocks of 1000, inner width 980, f ≈ 1.089; a 2500-wide
  // set gets one block and f = 1960 / 2500 = 0.784.
  for (int& wi : WpColumnWidths) wi = Round(wi * f);
  const int rowH = WpRowHeight();
  const int r = std::max(1, H / rowH - 1);
  const int m = WpItemsPerPage();
  const std::vector<int> rows = WaypointRows();
  // Pages count from 1; page n starts at item (n − 1) × m of the row list.
  size_t next = static_cast<size_t>(std::max(0, page - 1)) * static_cast<size_t>(m);

  const int g = Round(scale * (bw - iw) / 2);
  int x = rect.left() + g;
  const int rh = Round(scale * rowH);
  const QColor header = Bgr(static_cast<uint32_t>(FSettings.StatHeaderColor));
  const QColor tint = Lightened(header, 0.8);
  const auto drawRow = [&](int top, const std::function<QString(int column)>& text, const QColor& fill) {
    int cx = x;
    for (int i = 0; i < kWpColumns; ++i) {
      if (!(set & (1u << i))) continue;
      const int cw = Round(scale * WpColumnWidths[static_cast<size_t>(i)]);
      TextCell(canvas, QRect(cx, top, cw, rh), text(i), fill);
      cx += cw;
    }
  };
  int lastBottom = rect.top();
  for (int k = 0; k < m && next < rows.size(); ++k, ++next) {
    // Every r items start a new block: past the first, x moves one block right and a grey
    // separator goes in the gap down to the lowest row drawn; then the bold header row is drawn at
    // the top.
    if (k % r == 0) {
      if (k > 0) {
        x += Round(scale * bw);
        canvas.setPen(QPen(Qt::gray, 1));
        canvas.drawLine(x - g, rect.top(), x - g, lastBottom);
        canvas.setPen(Qt::black);
      }
      font.setBold(true);
      canvas.setFont(font);
      drawRow(rect.top(), HeaderText, header);
      font.setBold(false);
      canvas.setFont(font);
    }
    // Slot k % r + 1, since slot 0 of each block holds the header.
    const int top = rect.top() + Round(scale * rowH * (k % r + 1));
    const TWp* wp = wps.GetWp(rows[next]);
    // A missing waypoint leaves its slot blank but still uses a place.
    if (!wp) continue;
    // Odd items get the lightened header colour, even ones a default-constructed QColor.
    drawRow(top, [wp](int column) { return WpCellText(*wp, column); }, k % 2 ? tint : QColor());
    lastBottom = std::max(lastBottom, top + rh);
  }
  canvas.restore();
}
