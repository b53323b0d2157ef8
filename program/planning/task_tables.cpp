// The task sheet and the weather plan sheet as tables on a page, and the
// task's labels on the map's label tiles.
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <array>
#include <cmath>

#include "core/color_symbols.h"
#include "core/coordinates.h"
#include "core/display_numbers.h"
#include "core/rounding.h"
#include "core/units.h"
#include "planning/header_band.h"
#include "planning/task.h"
#include "planning/wp_container.h"

namespace {

QString Tr(const char* text) { return QCoreApplication::translate("TTask", text); }
QColor Bgr(uint32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
int Round(double v) { return static_cast<int>(RoundToInt64(v)); }
uint32_t HeaderColor() { return StatHeaderColor(); }
constexpr int kColumns = 8;

// "h:mm" of a duration in days.
QString DurationHM(double days) {
  const int minutes = Round(days * 1440);
  return QString::asprintf("%d:%02d", minutes / 60, std::abs(minutes % 60));
}
// "hh:nn" of a time of day in days.
QString Clock(double days) {
  const double frac = days - std::floor(days);
  return SecToTimeStr(Round(frac * 86400) % 86400, QStringLiteral("hh:nn"));
}

struct TColumn {
  QString header;
  QString sample;
  bool shown;
};

// Table geometry in device units of the canvas.
struct TTableLayout {
  double f = 1;          // size / 100
  double rowHeight = 0;  // device units
  int padX = 0, padY = 0;
  std::array<double, kColumns> widths{};
  QFont big, small;      // the fonts of the columns (height s and, with bit 32, 0.8 s)
  int smallFrom = 99;    // first column in the smaller font

  double Width() const {
    double w = 0;
    for (double c : widths) w += c;
    return w;
  }
};

TTableLayout Measure(QPainter& canvas, float s, uint16_t options, const std::array<TColumn, kColumns>& cols,
                     int tableWidth) {
  TTableLayout t;
  t.f = s / 100.0;
  QFont f100 = canvas.font();
  f100.setPixelSize(100);
  QFont f80 = f100;
  f80.setPixelSize(80);
  const QFontMetricsF m100(f100, canvas.device());
  const QFontMetricsF m80(f80, canvas.device());
  const double hx = m100.height() * t.f;
  t.rowHeight = hx * 1.15;
  t.padX = Round(m100.horizontalAdvance(u'X') * t.f / 2);
  t.padY = Round((t.rowHeight - hx) / 4);
  t.smallFrom = (options & 32) ? 3 : 99;
  for (int c = 0; c < kColumns; ++c) {
    if (!cols[c].shown || cols[c].sample.isEmpty()) continue;
    const QFontMetricsF& m = c >= t.smallFrom ? m80 : m100;
    t.widths[c] = std::max(m.horizontalAdvance(cols[c].sample), m.horizontalAdvance(cols[c].header)) * t.f;
  }
  const double sum = t.Width();
  if (tableWidth > 0 && sum > 0)
    for (double& w : t.widths) w *= tableWidth / sum;
  t.big = canvas.font();
  t.big.setPixelSize(std::max(1, Round(s)));
  t.small = t.big;
  t.small.setPixelSize(std::max(1, Round(0.8 * s)));
  return t;
}

void DrawHeaderRow(QPainter& canvas, const TTableLayout& t, const std::array<TColumn, kColumns>& cols, int left,
                   double top, uint16_t options) {
  double x = left;
  canvas.setFont(t.big);
  for (int c = 0; c < kColumns; ++c) {
    if (t.widths[c] <= 0) continue;
    const QRectF box(x, top, t.widths[c], t.rowHeight);
    if (options & 2) canvas.fillRect(box, Bgr(HeaderColor()));
    canvas.save();
    canvas.setClipRect(box);
    canvas.drawText(QPointF(x, top + t.padY + QFontMetricsF(t.big).ascent()),
                    QStringLiteral(" ") + cols[c].header + QString(24, u' '));
    canvas.restore();
    x += t.widths[c];
  }
}

void DrawRow(QPainter& canvas, const TTableLayout& t, const QStringList& cells, int left, double top) {
  double x = left + t.padX;
  for (int c = 0; c < kColumns && c < cells.size(); ++c) {
    if (t.widths[c] <= 0) continue;
    canvas.setFont(c >= t.smallFrom ? t.small : t.big);
    // The first three columns hold labels, codes, times and names; the rest numbers.
    if (!cells[c].isEmpty())
      canvas.drawText(QPointF(x, top + t.padY + QFontMetricsF(canvas.font()).ascent()),
                      c >= 3 ? ToDisplayNumber(cells[c]) : cells[c]);
    x += t.widths[c];
  }
  canvas.setFont(t.big);
}

void DrawGrid(QPainter& canvas, const TTableLayout& t, int left, double top, int rows, int inner, int outer) {
  const double right = left + t.Width();
  for (int i = 0; i <= rows; ++i) {
    const bool strong = i <= 1 || i == rows;
    canvas.setPen(QPen(strong ? Qt::black : Qt::gray, strong ? outer : inner));
    const double y = top + i * t.rowHeight;
    canvas.drawLine(QPointF(left, y), QPointF(right, y));
  }
  double x = left;
  const double bottom = top + rows * t.rowHeight;
  for (int c = 0; c <= kColumns; ++c) {
    canvas.setPen(QPen(c == 0 ? Qt::black : Qt::gray, c == 0 ? outer : inner));
    canvas.drawLine(QPointF(x, top), QPointF(x, bottom));
    if (c < kColumns) x += t.widths[c];
  }
  canvas.setPen(QPen(Qt::black, outer));
  canvas.drawLine(QPointF(right, top), QPointF(right, bottom));
  canvas.setPen(Qt::black);
}

}  // namespace

void TTask::DrawTaskTable(QPainter& canvas, QRect& rect, int innerWidth, int outerWidth, float fontSize,
                          uint16_t options, double& rowHeight, TWpContainer* wps) const {
  const std::array<TColumn, kColumns> cols{{
      {Tr("Style"), QStringLiteral("XTAKEOFF"), true},
      {Tr("Code"), QStringLiteral("XXXXXXXXX"), (options & 4) != 0},
      {Tr("Points"), QStringLiteral("XLONGPOINTNAME"), true},
      {Tr("Latitude"), QStringLiteral("XXXXXxXXxXXXx"), (options & 8) != 0},
      {Tr("Longitude"), QStringLiteral("XXXXXxXXxXXXx"), (options & 8) != 0},
      {Tr("Dis."), QStringLiteral("XXXXX.Xxx"), true},
      {Tr("Crs."), QStringLiteral("XXXXx"), true},
      {QString(), QString(), false},
  }};
  const int tableWidth = std::abs(rect.right() + 1 - rect.left());
  const TTableLayout t = Measure(canvas, fontSize, options, cols, tableWidth);
  rowHeight = t.rowHeight;
  canvas.save();
  canvas.setFont(t.big);
  canvas.setPen(Qt::black);
  canvas.setBrush(Qt::NoBrush);
  const QFontMetricsF fm(t.big);
  double top = rect.top();
  auto line = [&](const QString& text) {
    canvas.drawText(QPointF(rect.left(), top + fm.ascent()), text);
    top += Round(t.rowHeight);
  };
  canvas.drawText(QPointF(rect.right() - fm.horizontalAdvance(Name), top + fm.ascent()), Name);
  line(Tr("Type") + QStringLiteral(": ") + ToDisplayNumber(TypeText));
  if (Setting.TaskTime > 0) line(Tr("Task time") + QStringLiteral(": ") + SecToTimeStr(Setting.TaskTime, QStringLiteral("hh:nn:ss")));
  bool table = false;
  if (Setting.RandomOrder) {
    auto names = [&](int from, int to) {
      QStringList n;
      for (int i = from; i < to; ++i)
        if (const TTaskPoint* p = Point(i)) n << p->Name;
      return n;
    };
    const QString before = names(0, Setting.BeforePts).join(QStringLiteral(", "));
    if (!before.isEmpty()) line(Tr("Mandatory points at the beginning:") + QStringLiteral(" ") + before);
    QString current = Tr("Random points (Maximum: %1):").arg(Setting.MaxPts - Setting.BeforePts - Setting.AfterPts);
    bool first = true;
    for (const QString& n : names(Setting.BeforePts, Count() - Setting.AfterPts)) {
      const QString next = current + (first ? QStringLiteral(" ") : QStringLiteral(", ")) + n;
      if (fm.horizontalAdvance(next) > tableWidth && !current.isEmpty()) {
        line(current);
        current = n;
      } else {
        current = next;
      }
      first = false;
    }
    line(current);
    const QString after = names(Count() - Setting.AfterPts, Count()).join(QStringLiteral(", "));
    if (!after.isEmpty()) line(Tr("Mandatory points at the end:") + QStringLiteral(" ") + after);
    top += Round(t.rowHeight);
  } else {
    line(Tr("Task distance") + QStringLiteral(": ") + ToDisplayNumber(GetDistanceText()));
    const double tableTop = top;
    DrawHeaderRow(canvas, t, cols, rect.left(), top, options);
    top += t.rowHeight;
    for (int i = 0; i < Count(); ++i) {
      const TTaskPoint& p = *Point(i);
      QString label;
      if (p.Role == 0)
        label = Tr("_Start");
      else if (p.Role == 2)
        label = Tr("_Finish");
      else
        label = QString::number(i) + u'.' + Tr("Point").remove(u' ');
      const TWp* wp = wps ? wps->FindByName(p.Name) : nullptr;
      const bool legs = i > 0;
      DrawRow(canvas, t,
              {label, wp ? wp->Code : QString(), p.Name, LatToStr(p.Lat), LonToStr(p.Lon),
               legs ? FormatDistance(QStringLiteral("%.1f"), true, static_cast<float>(p.LegDis)) : QString(),
               legs ? FormatCourse(p.CrsIn, false) : QString()},
              rect.left(), top);
      top += t.rowHeight;
    }
    if (options & 1) DrawGrid(canvas, t, rect.left(), tableTop, Count() + 1, innerWidth, outerWidth);
    table = true;
    if (options & (16 | 256)) {
      canvas.setFont(t.small);
      const QFontMetricsF sm(t.small);
      const double small = 0.8 * t.rowHeight;
      top += small;
      canvas.drawText(QPointF(rect.left(), top + sm.ascent()), Tr("Observation zone description:"));
      top += small;
      for (int i = 0; i < Count(); ++i) {
        const TTaskPoint& p = *Point(i);
        const QString head = PointLabel(i) + QStringLiteral(" ") + p.Name + QStringLiteral(": ");
        QString summary = QStringLiteral("[ ") + p.Zone.Description2();
        if (!Setting.WpDis && !p.Zone.LineOnly) summary += QStringLiteral(", ") + Tr("Assigned area");
        summary += QStringLiteral(" ]");
        QStringList lines;
        if (options & 16) lines << head + p.Zone.Description();
        if (options & 256) lines << ((options & 16) ? QStringLiteral("    ") + summary : head + summary);
        for (int k = 0; k < lines.size(); ++k) {
          if (i % 2 == 0)
            canvas.fillRect(QRectF(rect.left(), top, t.Width(), small), Bgr(LightenColor(HeaderColor(), 80)));
          QFont lf = t.small;
          lf.setItalic(k > 0);
          canvas.setFont(lf);
          canvas.drawText(QPointF(rect.left(), top + sm.ascent()), lines[k]);
          top += small;
        }
      }
      canvas.setFont(t.big);
    }
  }
  canvas.restore();
  rect.setTop(Round(top) + Round(t.rowHeight));
  if (table) rect.setRight(rect.left() + Round(t.Width()));
}

void TTask::DrawPlanTable(QPainter& canvas, QRect& rect, int innerWidth, int outerWidth, float fontSize,
                          uint16_t options, double& rowHeight, double localNow) const {
  options &= 0xFF;
  const std::array<TColumn, kColumns> cols{{
      {Tr("Point"), QStringLiteral("XTAKEOFF"), true},
      {Tr("Time"), QStringLiteral("XXXXXX"), true},
      {Tr("Name"), QStringLiteral("XLONGPOINTNAME"), true},
      {Tr("Dis."), QStringLiteral("XXXXXXx"), true},
      {Tr("Avg. spd."), QStringLiteral("XXXXXXxxx"), true},
      {Tr("Wind"), QStringLiteral("XXXXX.Xxxxx"), true},
      {Tr("Sunset"), QStringLiteral("XXXXxxx"), true},
      {QString(), QString(), false},
  }};
  const int tableWidth = std::abs(rect.right() + 1 - rect.left());
  const TTableLayout t = Measure(canvas, fontSize, options, cols, tableWidth);
  rowHeight = t.rowHeight;
  if (!Plan) return;
  const TUnitSettings& u = UnitSettings();
  canvas.save();
  canvas.setFont(t.big);
  canvas.setPen(Qt::black);
  const QFontMetricsF fm(t.big);
  const double hours = Plan->GetFinish() - Plan->GetStart();
  double top = rect.top();
  const QString left[] = {
      Tr("Type") + QStringLiteral(": ") + ToDisplayNumber(TypeText),
      Tr("Task distance") + QStringLiteral(": ") + ToDisplayNumber(GetDistanceText()),
      Tr("Duration") + QStringLiteral(": ") + DurationHM(hours / 24),
      Tr("Expected speed") + QStringLiteral(": ") +
          ToDisplayNumber(FormatSpeed(
              QStringLiteral("%.1f"), true,
              hours > 0 ? static_cast<float>(Plan->GetDistance() / 1000 / hours / (u.UnitVal.gsp / 3.6)) : 0)),
  };
  const QString right[] = {
      Tr("Min altitude") + QStringLiteral(": ") +
          FormatAltitude(QStringLiteral("%.0f"), true, false, static_cast<float>(Plan->GetMinAlt() * 100)),
      Tr("Max altitude") + QStringLiteral(": ") +
          FormatAltitude(QStringLiteral("%.0f"), true, false, static_cast<float>(Plan->GetMaxAlt() * 100)),
      Tr("Thermals begin") + QStringLiteral(": ") + Clock(Plan->GetStart() / 24 + localNow),
      Tr("Sunset") + QStringLiteral(": ") + Clock(Plan->GetSunset()),
  };
  for (int i = 0; i < 4; ++i) {
    canvas.drawText(QPointF(rect.left(), top + i * Round(t.rowHeight) + fm.ascent()), left[i]);
    canvas.drawText(QPointF(rect.right() - fm.horizontalAdvance(right[i]), top + i * Round(t.rowHeight) + fm.ascent()),
                      right[i]);
  }
  top += 4 * Round(t.rowHeight);
  const double tableTop = top;
  DrawHeaderRow(canvas, t, cols, rect.left(), top, options);
  top += t.rowHeight;
  const int rows = PlanRowCount(Plan.get(), true, true, false);
  for (int r = 0; r < rows; ++r) {
    const int index = PlanRowIndex(Plan.get(), r, true, false, true);
    if (index < 0) continue;
    const TWxPlanPoint pp = Plan->GetPlanPoint(index);
    const TTaskPoint* tp = Point(pp.NextTaskPointIndex);
    QString label;
    if (pp.IsAtTaskPoint) label = r == 0 ? Tr("_Start") : (r == rows - 1 ? Tr("_Finish") : QString::number(r) + u'.' + Tr("Point").remove(u' '));
    const double remaining = Plan->GetDistance() - pp.DistanceMade;
    DrawRow(canvas, t,
            {label, Clock(pp.Hour / 24 + localNow), tp ? tp->Name : QString(),
             remaining > 0 ? FormatDistance(QStringLiteral("%.1f"), true, static_cast<float>(remaining)) : QString(),
             pp.SpeedLastHour > 0 ? FormatSpeed(QStringLiteral("%.1f"), true,
                                                static_cast<float>(pp.SpeedLastHour / (u.UnitVal.gsp / 3.6)))
                                  : QString(),
             FormatWind(pp.ConvWindDir * 3.14159265358979 / 180, pp.ConvWindSpeed / (u.UnitVal.wx / 3.6), false, true),
             DurationHM(pp.Sunset)},
            rect.left(), top);
    top += t.rowHeight;
  }
  if (options & 1) DrawGrid(canvas, t, rect.left(), tableTop, rows + 1, innerWidth, outerWidth);
  canvas.restore();
  rect.setTop(Round(top) + Round(t.rowHeight));
  rect.setRight(rect.left() + Round(t.Width()));
}

void TTask::AddTileLabels(TLabelGrid& grid, const TLabelDecision& decide, void* owner,
                          std::vector<TTileLabel>& placed) const {
  for (int i = 0; i < Count(); ++i) {
    const TTaskPoint& p = *Point(i);
    if (i == Count() - 1 && i > 0 && std::fabs(p.Lat - Point(0)->Lat) < 1e-12 && std::fabs(p.Lon - Point(0)->Lon) < 1e-12)
      continue;
    TTileLabel* cell = grid.Cell(static_cast<int>(std::floor(p.Lon * grid.Kx + grid.Nx)),
                                 static_cast<int>(std::floor(p.Lat * grid.Ky + grid.Ny)));
    if (!cell || !decide) continue;
    const TTileLabel candidate{nullptr, &p};
    bool remove = false, place = false;
    decide(owner, candidate, *cell, grid.Zoom, grid.Kind, remove, place);
    if (remove && !cell->Empty()) std::erase(placed, *cell);
    if (place) {
      placed.push_back(candidate);
      *cell = candidate;
    }
  }
}

uint32_t& StatHeaderColor() noexcept {
  static uint32_t colour = 0x00FFFF;
  return colour;
}
