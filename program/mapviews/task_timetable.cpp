/*
 * Turns a task's weather plan into text blocks, paints them with hit testing, and computes a map
 * view that frames one leg. TimetableBlocks reads the plan's rows through PlanRowIndex, plus
 * optional per-point details. PaintTimetable rebuilds the blocks on every call and moves the
 * caller's y down past them, so later content follows below. Through TTimetableHit it reports
 * which block lies under the pointer and which plan point came before it. LegZoomNumbers stands on
 * its own: it fills transform numbers from two coordinates in radians.
 */
#include "mapviews/task_timetable.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QPainter>
#include <cmath>
#include <numbers>

#include "core/number_utils.h"
#include "core/unit_settings.h"
#include "core/units.h"
#include "planning/task.h"
#include "planning/task_point.h"
#include "planning/wx_plan_details.h"
#include "planning/wx_task_plan.h"

namespace {

// Plan points whose NextTaskPointIndex equals this have no task point ahead, so their block reads
// Completed or Aborted, depending on whether the plan is possible.
constexpr int kNoNextPoint = -16384;
// Both leg spans are multiplied by this, so the leg fills about 1/1.3 of the limiting axis.
constexpr double kLegMargin = 1.3;

QString Tr(const char* text) { return QCoreApplication::translate("TWpTaskWin", text); }

QString Dist(double metres, const TUnitSettings& u) {
  return FormatDistance(QStringLiteral("%.1f"), true, static_cast<float>(metres), u);
}

}  // namespace

std::vector<TTimetableBlock> TimetableBlocks(const TTask& task, const TUnitSettings& units) {
  std::vector<TTimetableBlock> blocks;
  const IWxTaskPlan* plan = task.Plan.get();
  if (!plan) return blocks;
  // Row 0 is the start. Later rows map to plan points through PlanRowIndex, which can return a
  // negative index; such rows are skipped below.
  const int rows = PlanRowCount(plan, true, true, false);
  const int last = plan->GetPlanPointCount() - 1;
  const QString lastName = task.Count() > 0 ? task.Point(task.Count() - 1)->Name : QString();
  // The plan's speeds are in the user's units already.
  const double gsp = units.UnitVal.gsp != 0 ? units.UnitVal.gsp : 1;
  // A zero unit factor falls back to 1, so the divisions below never divide by zero.
  const double wx = units.UnitVal.wx != 0 ? units.UnitVal.wx : 1;
  // Details are optional. A plan without IWxPlanDetails gets default-constructed details, and
  // their empty NearPoint drops the nearest-waypoint line.
  const auto* details = dynamic_cast<const IWxPlanDetails*>(plan);
  for (int r = 0; r < rows; ++r) {
    const int m = r == 0 ? 0 : PlanRowIndex(plan, r, true, false, true);
    if (m < 0) continue;
    const TWxPlanPoint p = plan->GetPlanPoint(m);
    const TWxPointDetails d = details ? details->GetPointDetails(m) : TWxPointDetails();
    TTimetableBlock block;
    block.Point = m;
    QStringList& lines = block.Lines;
    if (r == 0) {
      lines << Tr("Start in ") + p.Desc;
    } else {
      QString prefix;
      // On the last point the title reads Final Glide when the plan is possible, and Abort when it
      // is not and sunset time remains; otherwise it has no prefix.
      if (m == last && plan->GetPossible())
        prefix = Tr("Final Glide to ");
      else if (m == last && !FloatEqual(p.Sunset, 0))
        prefix = Tr("Abort ");
      lines << prefix + p.Desc + QStringLiteral(" (") + Dist(p.DistanceMade, units) + QLatin1Char(')');
    }
    // Remaining distance is the plan's total minus the distance made at this point; with 300 km in
    // all and 120 km made it shows 180 km.
    lines << Tr("Remaining distance: %1").arg(Dist(plan->GetDistance() - p.DistanceMade, units));
    lines << Tr("Speed last hour%1: %2")
                 .arg(QString(),
                      FormatSpeed(QStringLiteral("%.1f"), true, static_cast<float>(p.SpeedLastHour / gsp), units));
    // The start row shows the sunset time at the task's last point. Later rows show the time left,
    // or that sunset is reached when it is zero.
    if (r == 0)
      lines << Tr("Sunset at %1: %2").arg(lastName, FormatDurationHM(p.Sunset));
    else if (FloatEqual(p.Sunset, 0))
      lines << Tr("Sunset reached");
    else
      lines << Tr("Time to sunset: %1").arg(FormatDurationHM(p.Sunset));
    // The last row ends the flight: no place, task or wind lines.
    if (r == 0 || r < rows - 1) {
      if (!d.NearPoint.isEmpty())
        lines << Tr("%1 %2 from %3").arg(Dist(d.NearDistance, units), CourseToCompassPoint(d.NearCourse), d.NearPoint);
      if (p.NextTaskPointIndex == kNoNextPoint)
        lines << (plan->GetPossible() ? Tr("Task: Completed") : Tr("Task: Aborted"));
      else
        lines << QStringLiteral("Task:  ") + Tr("%1 %2 to %3").arg(Dist(d.NextTaskPointDistance, units),
                                                                   CourseToCompassPoint(d.NextTaskPointCourse),
                                                                   Tr("Next task point"));
      // The wind direction goes from degrees to radians, and the speed is divided by the unit
      // factor before formatting.
      lines << QStringLiteral("Wind:  ") +
                   FormatWind(p.ConvWindDir * std::numbers::pi / 180, p.ConvWindSpeed / wx, true, true, units);
    }
    blocks.push_back(std::move(block));
  }
  return blocks;
}

// Clears the client rectangle and draws each block in turn. The painter's state is saved and
// restored around the drawing, so font and pen changes do not leak to the caller.
bool PaintTimetable(QPainter& canvas, const TTask& task, const QRect& client, TTimetableHit& hit, QPoint pointer,
                    int& y, int width, const TUnitSettings& units) {
  hit = TTimetableHit();
  if (!task.Plan) return false;
  const std::vector<TTimetableBlock> blocks = TimetableBlocks(task, units);
  canvas.save();
  canvas.fillRect(client, Qt::white);
  canvas.setPen(Qt::black);
  const QFont normal = canvas.font();
  QFont bold = normal;
  bold.setBold(true);
  const QFontMetrics fm(normal);
  const int h = fm.height();
  // s, the width of two spaces, is both the top gap and half the left indent.
  const int s = fm.horizontalAdvance(QStringLiteral("  "));
  const int x = 2 * s;
  y += s;
  int prev = -1;
  for (const TTimetableBlock& block : blocks) {
    // A block is hit when the pointer lies within the width and between half a line above the
    // block's top and seven and a half lines below it; with h = 16 and y = 40 that is pointer y
    // from 32 to 160.
    const bool blockHit = pointer.x() >= 0 && pointer.x() < width && pointer.y() >= y - h / 2 &&
                          pointer.y() <= y + 7 * h + h / 2;
    if (blockHit) {
      hit.Row = block.Point;
      // Prev is the plan point of the block drawn before this one, or -1 for the first block.
      hit.Prev = prev;
      hit.Rect.setTopLeft(QPoint(0, y - h / 2));
    }
    for (qsizetype i = 0; i < block.Lines.size(); ++i) {
      canvas.setFont(i == 0 ? bold : normal);
      canvas.drawText(QRect(x, y, std::max(width - x, 1), h), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                      block.Lines[i]);
      y += h;
    }
    canvas.setFont(normal);
    canvas.setPen(QColor(192, 192, 192));
    // Each block ends with a light grey separator a quarter line below its last text line,
    // followed by one line of gap.
    canvas.drawLine(0, y + h / 4, width, y + h / 4);
    canvas.setPen(Qt::black);
    y += h;
    // The hit rectangle ends half a line above the next block's top and reaches x beyond the
    // width.
    if (blockHit) hit.Rect.setBottomRight(QPoint(width + x, y - h / 2));
    prev = block.Point;
  }
  // The translucent highlight is painted after all the text, so it covers the whole hit block.
  if (hit.Row >= 0) canvas.fillRect(hit.Rect, QColor(127, 127, 127, 32));
  canvas.restore();
  return true;
}

// The negated tests also reject NaN spans, and an empty client is refused as well; in each case
// nothing is written.
bool LegZoomNumbers(double lat1, double lon1, double lat2, double lon2, QSize client, TMapTransformNumbers& view) {
  const double dLat = std::abs(lat2 - lat1), dLon = std::abs(lon2 - lon1);
  if (!(dLat > 0) || !(dLon > 0) || client.width() <= 0 || client.height() <= 0) return false;
  const double midLat = (lat1 + lat2) / 2, midLon = (lon1 + lon2) / 2;
  // Longitude spans are shrunk by the cosine of the middle latitude, so east-west and north-south
  // distances share one scale.
  const double c = std::cos(midLat);
  // Extent is the larger of the leg's width and its height stretched to the client's aspect. For
  // example, dLat 0.01, dLon 0.02, midLat 0.8 rad and an 800×600 client give 0.0181 against
  // 0.0173, so the width wins.
  const double extent =
      std::max(dLon * c * kLegMargin, client.width() * dLat * kLegMargin / client.height());
  // Ky is negative so north lies up. Nx and Ny then put the leg's middle at the client's centre
  // under x = Nx + Kx·lon and y = Ny + Ky·lat.
  view.Ky = -client.width() / extent;
  view.Kx = -view.Ky * c;
  view.Nx = client.width() / 2.0 - view.Kx * midLon;
  view.Ny = client.height() / 2.0 - view.Ky * midLat;
  return true;
}
