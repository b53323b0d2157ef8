// Drawing of a task on a map or page, and the statistics of a flight per leg.
#include <QCoreApplication>
#include <QFontMetrics>
#include <QPainter>
#include <cmath>

#include "core/color_symbols.h"
#include "core/display_numbers.h"
#include "core/large_text.h"
#include "core/rounding.h"
#include "core/units.h"
#include "flights/flight.h"
#include "flights/flight_stats.h"
#include "planning/header_band.h"
#include "planning/task.h"

namespace {

// Translates within the "TTask" context, so these texts share their translations with the other
// task files.
QString Tr(const char* text) { return QCoreApplication::translate("TTask", text); }
// Unpacks a colour with red in the low byte, green in the next and blue in the third; for example
// 0x0000FF gives red 255, green 0, blue 0.
QColor Bgr(uint32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
// Formats a count of seconds as hours, minutes and seconds through SecToTimeStr.
QString Hms(int sec) { return SecToTimeStr(sec, QStringLiteral("hh:nn:ss")); }

// The earth radius the schematic zones are scaled with (metres).
constexpr double kEarthRadiusM = 6370775.0198391363;

// Linear map from geographic to device coordinates: x = nx + kx * lon and y = ny + ky * lat, each
// passed through RoundToInt64 and narrowed to int. For example, nx 100, kx 2 and lon 10.4 give
// 120.8 before rounding.
struct TMapping {
  double ny, ky, nx, kx;
  QPoint At(double lat, double lon) const {
    return QPoint(static_cast<int>(RoundToInt64(nx + kx * lon)), static_cast<int>(RoundToInt64(ny + ky * lat)));
  }
};

}  // namespace

// Gives each result row a new statistics object built from the current statistics settings, which
// are read once per row. StatsDirty makes the next DrawLegStatistics call recalculate before it
// draws anything.
void TTask::ResetStatistics() {
  if (Result)
    for (auto& row : Result->Rows) {
      TStatisticsSettings settings = StatisticsSettings();
      row->Stat = std::make_unique<TStatistics>(settings);
    }
  StatsDirty = true;
}

// Start (role 0) gives "S." and finish (role 2) gives "F."; any other role, or an index with no
// point, gives the index and a dot, such as "3.".
QString TTask::PointLabel(int index) const {
  const TTaskPoint* p = Point(index);
  if (p && p->Role == 0) return QStringLiteral("S.");
  if (p && p->Role == 2) return QStringLiteral("F.");
  return QString::number(index) + u'.';
}

// Returns one entry per task point and reads labelled[0..Count()-1]. An entry is empty when its
// point is unlabelled or has been merged into an earlier point at the same place.
std::vector<QString> TTask::ZoneLabels(const std::vector<bool>& labelled) const {
  std::vector<QString> labels(static_cast<size_t>(Count()));
  std::vector<int> owner(static_cast<size_t>(Count()), -1);
  std::vector<QStringList> marks(static_cast<size_t>(Count()));
  std::vector<QStringList> names(static_cast<size_t>(Count()));
  for (int i = 0; i < Count(); ++i) {
    if (!labelled[static_cast<size_t>(i)]) continue;
    const TTaskPoint* p = Point(i);
    // Points at one place (a start that is also the finish) share the first one's label.
    int first = i;
    // Only earlier points that head their own group (owner[k] == k) can take in point i, so chains
    // of merges never form. The loop stops at the first match.
    for (int k = 0; k < i && first == i; ++k)
      if (owner[static_cast<size_t>(k)] == k && std::fabs(Point(k)->Lat - p->Lat) < 1e-9 &&
          std::fabs(Point(k)->Lon - p->Lon) < 1e-9)
        first = k;
    owner[static_cast<size_t>(i)] = first;
    marks[static_cast<size_t>(first)] << PointLabel(i);
    names[static_cast<size_t>(first)] << p->Name;
  }
  // Second pass: turns each group head's collected marks and names into one label.
  for (int i = 0; i < Count(); ++i) {
    const QStringList& m = marks[static_cast<size_t>(i)];
    if (m.isEmpty()) continue;
    QStringList n = names[static_cast<size_t>(i)];
    n.removeDuplicates();
    // When every point in the group has the same name, the marks are joined: a start and finish
    // both named "Home" give "S./F. Home". Different names give "S. Home, F. Field".
    if (n.size() == 1) {
      labels[static_cast<size_t>(i)] = m.join(u'/') + u' ' + n.front();
    } else {
      QStringList parts;
      // Pairs marks with the unshortened names list, which still runs parallel to the marks; n is
      // only a deduplicated copy.
      for (qsizetype k = 0; k < m.size(); ++k) parts << m[k] + u' ' + names[static_cast<size_t>(i)][k];
      labels[static_cast<size_t>(i)] = parts.join(QStringLiteral(", "));
    }
  }
  return labels;
}

// With result rows, every zone is drawn bare, then only reached zones are drawn again with their
// labels. Planned legs are drawn faint, the flown route follows the rows' leg positions, and an
// end marker is added when the task is unfinished. Without results, all zones get labels and the
// planned legs are drawn, with the free-order legs light.
void TTask::Draw(QPainter& canvas, const TTaskDrawStyle& style, bool bResult, double ny, double ky, double nx,
                 double kx, const TTaskContext& ctx) const {
  const TMapping map{ny, ky, nx, kx};
  // Schematic zones are sized with -ky divided by the earth radius, so their size follows the
  // vertical map factor.
  const double scale = -ky / kEarthRadiusM;
  const QColor legColor = Bgr(style.LegColor);
  const QColor lightLeg = Bgr(LightenColor(style.LegColor, 70));
  // Saving and restoring around all drawing keeps the pen, brush, font and render hint changes
  // below from leaking to the caller's painter.
  canvas.save();
  canvas.setRenderHint(QPainter::Antialiasing, style.Antialias);
  canvas.setBrush(Qt::NoBrush);
  // A leg runs from the leaving position of point i-1 to the arriving position of point i.
  // GetLegPos gives both positions under ctx, so they need not be the point centres.
  auto legLine = [&](int i) {
    const TTaskPoint* a = Point(i - 1);
    const TTaskPoint* b = Point(i);
    if (!a || !b) return;
    float la1, lo1, la2, lo2;
    a->GetLegPos(lkLeaving, ctx, la1, lo1);
    b->GetLegPos(lkArriving, ctx, la2, lo2);
    canvas.drawLine(map.At(la1, lo1), map.At(la2, lo2));
  };
  auto zone = [&](int i, const QString& label) {
    TTaskPoint* p = Point(i);
    if (!p) return;
    // In Short mode the zone is drawn in geographic form with the full mapping and distance
    // formula; DrawGeo is reached through a const_cast because Draw is const. Otherwise a symbol
    // is drawn at the mapped centre, scaled and labelled.
    if (Setting.Short) {
      const_cast<TObsZone&>(p->Zone).DrawGeo(canvas, style.Antialias, p->Lon, p->Lat, kx, ky, nx, ny,
                                             ctx.DistFormula);
    } else {
      const QPoint at = map.At(p->Lat, p->Lon);
      p->Zone.Draw(at.x(), at.y(), scale, label, canvas, style.Antialias);
    }
  };
  // The result view needs bResult, an existing Result and at least one row; any other case falls
  // back to the planned view.
  const bool withResult = bResult && Result && Result->Count() > 0;
  if (withResult) {
    canvas.setPen(QPen(Bgr(style.ZoneColor), style.ZoneWidth));
    for (int i = 0; i < Count(); ++i) zone(i, QString());
    // A point counts as reached when a result row points at the same TTaskPoint object; matching
    // is by identity, not by position.
    std::vector<bool> reached(static_cast<size_t>(Count()), false);
    for (const auto& row : Result->Rows)
      for (int i = 0; i < Count(); ++i)
        if (Point(i) == row->TaskPoint) reached[static_cast<size_t>(i)] = true;
    const std::vector<QString> labels = ZoneLabels(reached);
    for (int i = 0; i < Count(); ++i)
      if (!labels[static_cast<size_t>(i)].isEmpty()) zone(i, labels[static_cast<size_t>(i)]);
    // Faint planned legs are drawn under the flown route only for tasks in fixed order.
    if (!Setting.RandomOrder) {
      canvas.setPen(QPen(lightLeg, style.ZoneWidth));
      for (int i = 1; i < Count(); ++i) legLine(i);
    }
    canvas.setPen(QPen(legColor, style.LegWidth));
    // The flown route links the leg positions of consecutive result rows, not the task points
    // themselves.
    for (int k = 1; k < Result->Count(); ++k) {
      const TStatPoint& a = *Result->Row(k - 1);
      const TStatPoint& b = *Result->Row(k);
      canvas.drawLine(map.At(a.LegLat, a.LegLon), map.At(b.LegLat, b.LegLon));
    }
    // The end marker is a filled circle at EndPoint whose radius is half the font height.
    if (!IsFinished()) {
      const QPoint e = map.At(EndPoint.Lat, EndPoint.Lon);
      // Far outside the device a painter's coordinates overflow.
      if (e.x() >= -1000 && e.x() <= 8191 && e.y() >= -1000 && e.y() <= 8191) {
        const int r = std::abs(canvas.fontMetrics().height()) / 2;
        canvas.setBrush(Bgr(style.MarkerColor));
        canvas.setPen(QPen(canvas.pen().color(), 1));
        canvas.drawEllipse(e, r, r);
        canvas.setBrush(Qt::NoBrush);
      }
    }
  } else {
    canvas.setPen(QPen(Bgr(style.ZoneColor), style.ZoneWidth));
    const std::vector<QString> labels = ZoneLabels(std::vector<bool>(static_cast<size_t>(Count()), true));
    for (int i = 0; i < Count(); ++i) zone(i, labels[static_cast<size_t>(i)]);
    for (int i = 1; i < Count(); ++i) {
      // Legs inside the random-order middle part are drawn light. For example, with Count 6,
      // BeforePts 2 and AfterPts 2, legs i = 2, 3 and 4 satisfy 2 <= i <= 4.
      const bool free = Setting.RandomOrder && i >= Setting.BeforePts && i <= Count() - Setting.AfterPts;
      canvas.setPen(QPen(free ? lightLeg : legColor, style.LegWidth));
      legLine(i);
    }
  }
  // For a five-point triangle in fixed order, a light closing line runs from the leaving position
  // of point 1 to the arriving position of point 3.
  if (IsTriangle && Count() == 5 && !Setting.RandomOrder) {
    canvas.setPen(QPen(lightLeg, style.LegWidth));
    float la1, lo1, la2, lo2;
    Point(1)->GetLegPos(lkLeaving, ctx, la1, lo1);
    Point(3)->GetLegPos(lkArriving, ctx, la2, lo2);
    canvas.drawLine(map.At(la1, lo1), map.At(la2, lo2));
  }
  // Each plan point's index is drawn in black at its snapped position.
  if (Plan) {
    canvas.setPen(Qt::black);
    for (int i = 0; i < Plan->GetPlanPointCount(); ++i) {
      const TWxPlanPoint pp = Plan->GetPlanPoint(i);
      canvas.drawText(map.At(pp.SnapLatitude, pp.SnapLongitude), QString::number(i));
    }
  }
  canvas.restore();
}

// startRow supplies the start time and altitude, endRow the finish time and altitude, and
// valuesRow the distance and speeds. If any of the three rows is missing, nothing is drawn and top
// is unchanged. Each line advances top by one font height, and one blank line follows the five
// lines.
void TTask::DrawLegHeader(QPainter& canvas, int startRow, int& top, int x, int valuesRow, int endRow) const {
  const TStatPoint* s = Result ? Result->Row(startRow) : nullptr;
  const TStatPoint* v = Result ? Result->Row(valuesRow) : nullptr;
  const TStatPoint* e = Result ? Result->Row(endRow) : nullptr;
  if (!s || !v || !e) return;
  const QFontMetrics fm = canvas.fontMetrics();
  const int h = fm.height();
  auto line = [&](const QString& t) {
    DrawLargeText(canvas, QPointF(x, top + fm.ascent()), ToDisplayNumber(t));
    top += h;
  };
  auto alt = [](float m) { return FormatAltitude(QStringLiteral("%.0f"), true, false, m); };
  line(Tr("Distance") + FormatDistance(QStringLiteral(": %.1f"), true, v->Dis));
  line(Tr("Start:  %1 at %2").arg(Hms(std::abs(s->Time)), alt(s->Alt)));
  line(Tr("Finish:  %1 at %2").arg(Hms(std::abs(e->Time)), alt(e->Alt)));
  // Times are taken as absolute values, so the duration is |finish - start| even when the stored
  // times are negative.
  line(Tr("Duration") + QStringLiteral(": ") + Hms(std::abs(e->Time - s->Time)));
  line(Tr("Speed") + FormatSpeed(QStringLiteral(": %.2f"), true, v->Speed) + QStringLiteral(",  ") + Tr("XC Speed") +
       FormatSpeed(QStringLiteral(": %.2f"), true, v->XCSpeed));
  top += h;
}

// Statistics are recalculated lazily while StatsDirty is set: row i (i >= 1) covers the times of
// rows i-1 to i, and row 0 covers the first to the last row. leg < 0 draws the overall block and
// every leg, leg 0 only the overall block, and leg k >= 1 only leg k.
void TTask::DrawLegStatistics(TFlight& flight, QPainter& canvas, int& top, int& width, int left, int leg) {
  if (Count() < 2 || !Result || Result->Count() == 0) return;
  const int rows = Result->Count();
  if (StatsDirty) {
    for (int i = 1; i < rows; ++i)
      Result->Row(i)->Stat->Calculate(&flight, Result->Row(i - 1)->Time, Result->Row(i)->Time);
    Result->Row(0)->Stat->Calculate(&flight, Result->Row(0)->Time, Result->Row(rows - 1)->Time);
    Result->CalcSpeeds(Setting.TaskTime);
    Result->CalcCorrectedSpeeds();
    StatsDirty = false;
  }
  const QFontMetrics fm = canvas.fontMetrics();
  const int h = fm.height();
  // After the overall block, width is written back negative. Taking its absolute value keeps w the
  // same on later calls.
  const int w = std::abs(width) - left;
  const int x = left + fm.horizontalAdvance(QStringLiteral("  "));
  const uint32_t bgr = StatHeaderColor();
  // Unpacks the header colour with the same byte order as Bgr.
  const QColor band = QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
  // Fills a band of bandWidth pixels, writes the text in bold, turns bold off again and moves top
  // down one line.
  auto heading = [&](const QString& text, int bandWidth) {
    canvas.fillRect(QRect(left, top, bandWidth, h), band);
    QFont f = canvas.font();
    f.setBold(true);
    canvas.setFont(f);
    DrawLargeText(canvas, QPointF(x, top + fm.ascent()), text);
    f.setBold(false);
    canvas.setFont(f);
    top += h;
  };
  auto name = [&](int row) {
    const TTaskPoint* p = Result->Row(row)->TaskPoint;
    return p ? p->Name : QString();
  };
  auto block = [&](int row) {
    int statWidth = width;
    // DrawStat gets a copy of width, so whatever it writes there does not reach the caller's
    // width.
    Result->Row(row)->Stat->DrawStat(canvas, x, 63, top, statWidth);
    top += h;
  };
  if (leg < 1) {
    QStringList names;
    for (int i = 0; i < rows; ++i) names << name(i);
    // The overall heading lists every row's point name joined with " - " and spans four times the
    // usable width.
    heading(names.join(QStringLiteral(" - ")), 4 * w);
    DrawLegHeader(canvas, 0, top, x, 0, rows - 1);
    block(0);
    width = -std::abs(w) - left;
  }
  // Per-leg blocks need more than two rows; with exactly two rows, the single leg would repeat the
  // overall block.
  if (rows > 2)
    for (int i = 1; i < rows; ++i) {
      if (leg >= 0 && leg != i) continue;
      heading(name(i - 1) + QStringLiteral(" - ") + name(i), w);
      DrawLegHeader(canvas, i - 1, top, x, i, i);
      block(i);
    }
}
