#include "flights/histogram.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "core/display_numbers.h"
#include "core/large_text.h"
#include "core/number_utils.h"
#include "core/rounding.h"
#include "core/units.h"
#include "flights/wind.h"

namespace {

int TextHeight(QPainter& cnv, const QString& text) { return cnv.fontMetrics().boundingRect(text).height(); }
int LineHeight(QPainter& cnv) { return cnv.fontMetrics().height(); }
int TextWidth(QPainter& cnv, const QString& text) { return cnv.fontMetrics().horizontalAdvance(text); }

void Cell(QPainter& cnv, const QRect& r, const QString& text) {
  DrawLargeText(cnv, r, Qt::AlignHCenter | Qt::AlignTop | Qt::TextDontClip, ToDisplayNumber(text));
}

// Pen width of the legend squares and arrows: a quarter of the width of ".".
int QuarterDot(QPainter& cnv) { return std::max(1, TextWidth(cnv, QStringLiteral(".")) / 4); }

QString Unit(const QString& unit) { return QLatin1Char('[') + unit + QLatin1Char(']'); }

// Legend rows from the top of rect, one line each, left at rect.left() + offset.
void LegendRows(QPainter& cnv, const QRect& rect, int offset, std::initializer_list<QString> rows) {
  const int h = LineHeight(cnv);
  int y = rect.top();
  for (const QString& r : rows) {
    DrawLargeText(cnv, QRect(rect.left() + offset, y, std::max(rect.width() - offset, 1), h),
                 Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, r);
    y += h;
  }
}

}  // namespace

TStatisticsSettings& StatisticsSettings() noexcept {
  static TStatisticsSettings settings;
  return settings;
}

// --- THistogram ------------------------------------------------------------------

void THistogram::Initialize(int32_t minIndex, int32_t maxIndex, float k, float width) noexcept {
  FGroupMin = minIndex;
  FGroupMax = maxIndex;
  FValK = k;
  FGroupWidth = width;
}

int THistogram::Add(float val, float t, float y1, float y2) {
  const double q = FGroupWidth != 0 ? static_cast<double>(val) / FGroupWidth : 0.0;
  const int64_t r = RoundToInt64(q);
  const int32_t index = r == IntegerIndefinite64 ? 0 : static_cast<int32_t>(std::clamp<int64_t>(r, INT32_MIN, INT32_MAX));
  for (size_t i = 0; i < FGroups.size(); ++i) {
    THistogramGroup& g = FGroups[i];
    if (g.Val != index) continue;
    g.t += t;
    g.y1 += y1;
    g.y2 += y2;
    return static_cast<int>(i);
  }
  FGroups.push_back({index, t, y1, y2});
  return Count() - 1;
}

void THistogram::Delete(int index) {
  if (index >= 0 && index < Count()) FGroups.erase(FGroups.begin() + index);
}

void THistogram::Sort() {
  std::stable_sort(FGroups.begin(), FGroups.end(),
                   [](const THistogramGroup& a, const THistogramGroup& b) { return a.Val < b.Val; });
}

THistogramGroup* THistogram::GetGroup(int index) noexcept {
  return index >= 0 && index < Count() ? &FGroups[static_cast<size_t>(index)] : nullptr;
}

const THistogramGroup* THistogram::GetGroup(int index) const noexcept {
  return index >= 0 && index < Count() ? &FGroups[static_cast<size_t>(index)] : nullptr;
}

void THistogram::Finish() {
  double total = 0;
  for (const THistogramGroup& g : FGroups) total += g.t;
  const double threshold = FMinPercent * total / 100;
  Sort();
  const int n = Count();
  const auto fold = [this](int from, int to) {
    THistogramGroup& a = FGroups[static_cast<size_t>(from)];
    THistogramGroup& b = FGroups[static_cast<size_t>(to)];
    b.y1 += a.y1;
    b.y2 += a.y2;
    b.t += a.t;
    a.t = 0;
  };
  int i = 0;
  for (int step = 0; step < n / 2; ++step, ++i) {
    const THistogramGroup& g = FGroups[static_cast<size_t>(i)];
    if ((g.t >= threshold && g.Val > FGroupMin) || i == n - 1) break;
    fold(i, i + 1);
  }
  i = n - 1;
  for (int step = 0; step < n - n / 2; ++step, --i) {
    const THistogramGroup& g = FGroups[static_cast<size_t>(i)];
    if ((g.t >= threshold && g.Val <= FGroupMax) || i == 0) break;
    fold(i, i - 1);
  }
  std::erase_if(FGroups, [](const THistogramGroup& g) { return g.t == 0; });

  Y1min = Y1max = Y2min = Y2max = tmin = tmax = tcum = 0;
  for (size_t k = 0; k < FGroups.size(); ++k) {
    const THistogramGroup& g = FGroups[k];
    if (k == 0) {
      Y1min = Y1max = g.y1;
      Y2min = Y2max = g.y2;
      tmin = tmax = g.t;
    } else {
      Y1min = std::min<double>(Y1min, g.y1);
      Y1max = std::max<double>(Y1max, g.y1);
      Y2min = std::min<double>(Y2min, g.y2);
      Y2max = std::max<double>(Y2max, g.y2);
      tmin = std::min<double>(tmin, g.t);
      tmax = std::max<double>(tmax, g.t);
    }
    tcum += g.t;
  }
}

QString THistogram::LabelText(double v) {
  QString s = FormatValue(QStringLiteral("%.1f"), v);
  if (s.endsWith(QLatin1String(".0"))) s.chop(2);
  if (s == QLatin1String("-0")) s = QStringLiteral("0");
  return s;
}

int THistogram::GetColumnWidth(QPainter& cnv) const { return TextWidth(cnv, QStringLiteral("XXXXX  ")); }

void THistogram::DrawGraph(QPainter& cnv, int x, int& y, int cw) const {
  const double mins[3] = {tmin, Y1min, Y2min};
  const double maxs[3] = {tmax, Y1max, Y2max};
  double r[3];
  for (int s = 0; s < 3; ++s) r[s] = maxs[s] == mins[s] ? 0 : -mins[s] / (maxs[s] - mins[s]);
  const double top = std::max({r[0], r[1], r[2]});
  const double bottom = std::min({r[0], r[1], r[2]});
  const int H = 5 * TextHeight(cnv, QStringLiteral("Hg"));
  y += H;
  const double S = H / (top + 1 - bottom);
  const int zero = static_cast<int>(RoundToInt64(y - top * S));
  cnv.save();
  cnv.setPen(QPen(Qt::gray, 1));
  cnv.drawLine(x, zero, x + Count() * cw, zero);
  const int bw = TextWidth(cnv, QStringLiteral("M"));
  const int offset = (cw - 3 * bw) / 2;
  const QColor colors[3] = {Qt::red, Qt::blue, Qt::green};
  for (int i = 0; i < Count(); ++i) {
    const THistogramGroup& g = FGroups[static_cast<size_t>(i)];
    const double vals[3] = {g.t, g.y1, g.y2};
    for (int s = 0; s < 3; ++s) {
      if (s == 2 && Y2max == Y2min) continue;
      const double span = maxs[s] - mins[s];
      int h = span == 0 ? 0 : static_cast<int>(RoundToInt64(S * vals[s] / span));
      if (s == 1 && h == 0) h = vals[s] < 0 ? -1 : 1;
      const int left = x + i * cw + offset + s * bw;
      QRect bar(left, h >= 0 ? zero - h : zero, bw, std::abs(h));
      cnv.fillRect(bar, colors[s]);
    }
  }
  cnv.restore();
}

void THistogram::DrawLegendColor(QPainter& cnv, const QRect& rect, int cnt) const {
  const int p = QuarterDot(cnv);
  const int h = LineHeight(cnv);
  const int side = 8 * p;
  const QColor colors[3] = {Qt::red, Qt::blue, Qt::green};
  cnv.save();
  cnv.setPen(QPen(Qt::black, p));
  for (int i = 0; i < std::min(cnt, 3); ++i) {
    // Beside the time row and the data rows (row 0 holds the label unit).
    const int top = rect.top() + (i + 1) * h + (h - side) / 2;
    const QRect sq(rect.left(), top, side, side);
    cnv.fillRect(sq, colors[i]);
    cnv.drawRect(sq);
  }
  cnv.restore();
}

void THistogram::Draw(QPainter& cnv, const QString& title, int& y, int& width, int x) const {
  if (Count() == 0) return;
  const int h = TextHeight(cnv, QStringLiteral("X"));
  int cw = GetColumnWidth(cnv);
  const int needed = (Count() + 1) * cw;
  if (width < 0) {
    width = -std::max(needed, -width);
  } else if (width < needed && needed > 0) {
    cw = width * cw / needed;
  }
  y += h;
  cnv.save();
  QFont bold = cnv.font();
  bold.setBold(true);
  cnv.setFont(bold);
  DrawLargeText(cnv, QRect(x, y, std::max(TextWidth(cnv, title), 1), h),
                Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, title);
  cnv.restore();
  y += h;
  DrawGraph(cnv, x, y, cw);

  const double unitWidth = static_cast<double>(FGroupWidth) * FValK;
  const int rows = 2 + DataRows();
  for (int i = 0; i < Count(); ++i) {
    const THistogramGroup& g = FGroups[static_cast<size_t>(i)];
    const double v = static_cast<double>(RoundToInt64(g.Val * static_cast<double>(FGroupWidth) * FValK * 10)) / 10;
    QString label;
    if (i == 0)
      label = QLatin1Char('<') + LabelText(v + unitWidth / 2);
    else if (i == Count() - 1)
      label = LabelText(v - unitWidth / 2) + QLatin1Char('>');
    else
      label = LabelText(v);
    const int left = x + i * cw;
    Cell(cnv, QRect(left, y, cw, h), label);
    Cell(cnv, QRect(left, y + h, cw, h), FormatValue(QStringLiteral("%.1f"), g.t / 60.0));
    DrawData(cnv, QRect(left, y + 2 * h, cw, h), g.y1, g.y2, g.t);
  }
  DrawLegend(cnv, QRect(x + Count() * cw, y, std::max(cw, 1), rows * h));
  y += rows * h;
}

// --- Kinds ------------------------------------------------------------------------

void TVarHistogram::DrawData(QPainter& cnv, const QRect& rect, float y1, float, float) const {
  Cell(cnv, rect, FormatAltitude(QStringLiteral("%.0f"), false, false, y1));
}

void TVarHistogram::DrawLegend(QPainter& cnv, const QRect& rect) const {
  const TUnitSettings& u = UnitSettings();
  DrawLegendColor(cnv, rect, 2);
  LegendRows(cnv, rect, 10 * QuarterDot(cnv), {Unit(u.UnitStrVar), QStringLiteral("[min]"), Unit(u.UnitStrAlt)});
}

void TAltHistogram::DrawData(QPainter& cnv, const QRect& rect, float y1, float, float) const {
  Cell(cnv, rect, FormatVario(QStringLiteral("%.1f"), false, y1));
}

void TAltHistogram::DrawLegend(QPainter& cnv, const QRect& rect) const {
  const TUnitSettings& u = UnitSettings();
  DrawLegendColor(cnv, rect, 2);
  LegendRows(cnv, rect, 10 * QuarterDot(cnv), {Unit(u.UnitStrAlt), QStringLiteral("[min]"), Unit(u.UnitStrVar)});
}

void TSpeHistogram::DrawData(QPainter& cnv, const QRect& rect, float y1, float y2, float) const {
  Cell(cnv, rect, FormatDistance(QStringLiteral("%.1f"), false, y1));
  Cell(cnv, rect.translated(0, rect.height()), FormatAltitude(QStringLiteral("%.0f"), false, false, y2));
}

void TSpeHistogram::DrawLegend(QPainter& cnv, const QRect& rect) const {
  const TUnitSettings& u = UnitSettings();
  DrawLegendColor(cnv, rect, 3);
  LegendRows(cnv, rect, 10 * QuarterDot(cnv),
             {Unit(u.UnitStrGsp), QStringLiteral("[min]"), Unit(u.UnitStrDis), Unit(u.UnitStrAlt)});
}

namespace {

// Mean wind of a class: direction (rad) and speed (m/s).
void MeanWind(float y1, float y2, float t, double& dir, double& speed) {
  if (t == 0) {
    dir = speed = NoValue;
    return;
  }
  const double x = y1 / t, yy = y2 / t;
  speed = std::sqrt(x * x + yy * yy);
  dir = std::atan2(x, yy);
}

}  // namespace

int TWindHistogram::GetColumnWidth(QPainter& cnv) const { return TextWidth(cnv, QStringLiteral("XXX/XXX  ")); }

void TWindHistogram::DrawData(QPainter& cnv, const QRect& rect, float y1, float y2, float t) const {
  double dir = 0, speed = 0;
  MeanWind(y1, y2, t, dir, speed);
  Cell(cnv, rect, IsWindShown(dir, speed) ? FormatWind(dir, speed, false, false) : QStringLiteral("-"));
}

void TWindHistogram::DrawLegend(QPainter& cnv, const QRect& rect) const {
  const TUnitSettings& u = UnitSettings();
  LegendRows(cnv, rect, 0, {Unit(u.UnitStrAlt), QStringLiteral("[min]"), QStringLiteral("[°/") + u.UnitStrWind + ']'});
}

void TWindHistogram::DrawGraph(QPainter& cnv, int x, int& y, int cw) const {
  const int a = static_cast<int>(RoundToInt64(1.2 * cw));
  const int b = static_cast<int>(RoundToInt64(0.1 * cw));
  y += a;
  for (int i = 0; i < Count(); ++i) {
    const THistogramGroup& g = FGroups[static_cast<size_t>(i)];
    double dir = 0, speed = 0;
    MeanWind(g.y1, g.y2, g.t, dir, speed);
    DrawWindArrow(cnv, QRect(QPoint(x + i * cw - b, y - a), QPoint(x + (i + 1) * cw + b, y)), dir, speed);
  }
}
