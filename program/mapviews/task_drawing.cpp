/*
 * Paints a task on the map, then the weather plan's pennants. DrawTask draws each point's zone,
 * then each leg as a line in the route record's leg colour and width, with a direction arrow and a
 * distance and course label, then the closing side of a triangle started on a leg. It calls
 * DrawPlan when the record's weather byte is set and the map is zoomed in enough. LayoutPlanLabels
 * places one pennant box per plan row above its point, pushing each box up until it clears the
 * earlier ones, and DrawPlan paints the stems, the selected stretch and the pennants from that
 * layout.
 */
#include "mapviews/task_drawing.h"

#include <polyclipping/clipper.hpp>

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPolygon>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/color_symbols.h"
#include "core/distance.h"
#include "core/units.h"
#include "planning/task.h"
#include "planning/wx_task_plan.h"

namespace {

// Byte offsets into the route record: a colour or width is four bytes from its offset, and the
// weather switch is the single byte at kLayerWeather.
constexpr size_t kLegColor = 12, kZoneColor = 16, kLegWidth = 48, kZoneWidth = 52, kLayerWeather = 60;
// Positions this close (rad) are the same place: an out-and-return leg.
constexpr double kSamePlaceRad = 5e-11;
// Legs this long (pixels) and longer get full-size arrows.
constexpr double kFullArrowPx = 250;

int32_t RecordInt(const TRouteDrawRecord& r, size_t at) noexcept {
  // The low byte comes first: bytes 0x10 0x20 0x00 0x00 give 0x2010, which is 8208.
  return static_cast<int32_t>(static_cast<uint32_t>(r[at]) | static_cast<uint32_t>(r[at + 1]) << 8 |
                              static_cast<uint32_t>(r[at + 2]) << 16 | static_cast<uint32_t>(r[at + 3]) << 24);
}

// Colours of the record are 0x00BBGGRR.
QColor RecordColor(const TRouteDrawRecord& r, size_t at) {
  const auto c = static_cast<uint32_t>(RecordInt(r, at));
  // 0x000080FF gives red 255, green 128 and blue 0.
  return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

int Rnd(double x) noexcept { return static_cast<int>(std::lround(x)); }

QPoint Screen(const TMapTransformNumbers& v, double lat, double lon) { return QPoint(Rnd(v.X(lon)), Rnd(v.Y(lat))); }

QPoint LegPoint(const TMapTransformNumbers& v, const TTaskPoint& p, int kind, const TTaskContext& ctx) {
  return Screen(v, p.GetLegLat(kind, ctx), p.GetLegLon(kind, ctx));
}

// The visible part of a line: the first segment of its intersection with
// the clip polygon, empty when none of it is visible.
bool ClipLeg(const QPoint& a, const QPoint& b, const QRect& clip, QPoint& from, QPoint& to) {
  using namespace ClipperLib;
  Path subject{IntPoint(a.x(), a.y()), IntPoint(b.x(), b.y())};
  Path window{IntPoint(clip.left(), clip.top()), IntPoint(clip.left(), clip.bottom()),
              IntPoint(clip.right(), clip.bottom()), IntPoint(clip.right(), clip.top())};
  Clipper clipper;
  // The leg is added as an open path, so the intersection is a clipped segment rather than an
  // area.
  clipper.AddPath(subject, ptSubject, false);
  clipper.AddPath(window, ptClip, true);
  PolyTree tree;
  if (!clipper.Execute(ctIntersection, tree)) return false;
  Paths open;
  OpenPathsFromPolyTree(tree, open);
  // Only the first piece with two or more points is returned; a failed Execute also counts as
  // nothing visible.
  for (const Path& path : open)
    if (path.size() >= 2) {
      from = QPoint(static_cast<int>(path[0].X), static_cast<int>(path[0].Y));
      to = QPoint(static_cast<int>(path[1].X), static_cast<int>(path[1].Y));
      return true;
    }
  return false;
}

QColor Lighten70(const QColor& c) {
  // Each channel moves 70% of the way to white in integer steps: 100 becomes 100 + 155 * 70 / 100
  // = 208.
  const auto up = [](int v) { return v + (255 - v) * 70 / 100; };
  return QColor(up(c.red()), up(c.green()), up(c.blue()));
}

int WholeDegrees(double rad) {
  // The result is folded into 0..359: -0.1 rad rounds to -6 degrees and becomes 354.
  int deg = static_cast<int>(std::lround(rad * 180 / std::numbers::pi)) % 360;
  return deg < 0 ? deg + 360 : deg;
}

// Distance and course along a leg, turned to run with it.
void LegLabel(QPainter& canvas, QPoint at, double distM, double courseRad) {
  const QString text = FormatDistance(QStringLiteral(" %.1f"), true, static_cast<float>(distM)) +
                       QStringLiteral("   ") + FormatCourse(courseRad, false) + QLatin1Char(' ');
  canvas.save();
  QFont font = canvas.font();
  font.setPointSize(9);
  canvas.setFont(font);
  canvas.setPen(Qt::black);
  canvas.translate(at);
  // A course of 90 degrees gives no rotation and 0 or 180 give -90; courses 180 degrees apart turn
  // alike, so a label is never upside down.
  canvas.rotate(-(90 - WholeDegrees(courseRad) % 180));
  const QFontMetrics fm(font);
  canvas.drawText(QPoint(-fm.horizontalAdvance(text) / 2, fm.ascent() / 2), text);
  canvas.restore();
}

// Where the arrow of a leg sits: beside the middle of its visible part, kept on the leg.
QPoint ArrowAnchor(QPoint mid, QPoint a, QPoint b, double theta, bool returning) {
  const int dx = Rnd(25 * std::cos(theta)), dy = Rnd(25 * std::sin(theta));
  QPoint p = returning ? QPoint(mid.x() + dx, mid.y() + dy) : QPoint(mid.x() - dx, mid.y() - dy);
  // Gives the fraction of the way from v1 to v2 (0 at v1, 1 at v2), or the fallback when both ends
  // share that coordinate.
  const auto relative = [](int v, int v1, int v2, double other) {
    return v1 == v2 ? other : static_cast<double>(v - v1) / (v2 - v1);
  };
  const double rx = relative(p.x(), a.x(), b.x(), 0.0);
  const double ry = relative(p.y(), a.y(), b.y(), rx);
  const double rxx = a.x() == b.x() ? ry : rx;
  const bool outside = p.x() < std::min(a.x(), b.x()) || p.x() > std::max(a.x(), b.x());
  // When the fractions on the two axes differ by 1 or more, or the point lies outside the leg's x
  // range, the arrow moves to the end nearer in x.
  if (std::abs(rxx - ry) >= 1 || outside) p = std::abs(p.x() - a.x()) <= std::abs(p.x() - b.x()) ? a : b;
  return p;
}

}  // namespace

void DrawTask(QPainter& canvas, const TTask* task, const QRect& clip, const TMapTransformNumbers& view,
              const TRouteDrawRecord& layers, bool labels, const std::function<void()>& drawFai) {
  // Without a task or a valid transform nothing is drawn, not even the FAI callback.
  if (!task || !view.Valid()) return;
  canvas.save();
  canvas.setRenderHint(QPainter::Antialiasing, true);
  // The FAI drawing comes first, so the zones and legs paint over it.
  if (drawFai) drawFai();
  const TTaskContext ctx = TTaskContext::Current();
  const int n = task->Count();

  // Zones at the map's scale.
  QPen zonePen(RecordColor(layers, kZoneColor));
  zonePen.setWidth(std::max(RecordInt(layers, kZoneWidth), 0));
  const double pixelsPerMetre = view.Ky / -EarthRadiusM;
  for (int i = 0; i < n; ++i) {
    const TTaskPoint* p = task->Point(i);
    canvas.setPen(zonePen);
    canvas.setBrush(Qt::NoBrush);
    const QPoint at = Screen(view, p->Lat, p->Lon);
    p->Zone.Draw(at.x(), at.y(), pixelsPerMetre, QString(), canvas, true);
  }

  // Legs with their arrows and labels.
  const QColor legColor = RecordColor(layers, kLegColor);
  // A record width of 0 still gives a one-pixel leg; a negative width counts as 0.
  const int legWidth = std::max(RecordInt(layers, kLegWidth), 0) + 1;
  const int next = PlanNextTaskPointIndex(task->Plan.get());
  const TTaskSetting& s = task->Setting;
  // Legs BeforePts through n - AfterPts are the random-order part, drawn lighter and unlabelled:
  // with n = 6 and both counts 2, legs 2 to 4.
  const auto inRandom = [&](int i) { return s.RandomOrder && i >= s.BeforePts && i <= n - s.AfterPts; };
  bool returnArrowBefore = false;
  for (int i = 1; i < n; ++i) {
    const TTaskPoint& p0 = *task->Point(i - 1);
    const TTaskPoint& p1 = *task->Point(i);
    const QPoint a = LegPoint(view, p0, lkLeaving, ctx), b = LegPoint(view, p1, lkArriving, ctx);
    const QColor color = inRandom(i) ? Lighten70(legColor) : legColor;
    canvas.setBrush(Qt::NoBrush);
    canvas.setPen(QPen(color, legWidth));
    canvas.drawLine(a, b);
    bool clipped = false;
    QPoint mid;
    // With next 0 every visible leg gets an arrow; otherwise only leg next does.
    if (next == 0 || i == next) {
      QPoint from, to;
      if (ClipLeg(a, b, clip, from, to)) {
        clipped = true;
        mid = QPoint((from.x() + to.x()) / 2, (from.y() + to.y()) / 2);
        // The leg after a returning one gets no arrow, so an out-and-return shows a single circle
        // arrow.
        if (returnArrowBefore) {
          returnArrowBefore = false;
        } else {
          const TTaskPoint* after = task->Point(i + 1);
          const bool returning = after && std::abs(after->Lat - p0.Lat) <= kSamePlaceRad &&
                                 std::abs(after->Lon - p0.Lon) <= kSamePlaceRad;
          const double theta = std::atan2(b.x() - a.x(), b.y() - a.y());
          const QPoint anchor = ArrowAnchor(mid, a, b, theta, returning);
          // Shorter legs get smaller arrows: a 125-pixel leg gets half size.
          const double size = std::min(1.0, std::hypot(b.x() - a.x(), b.y() - a.y()) / kFullArrowPx);
          const int deg = WholeDegrees(p1.CrsIn);
          const bool mirrored = deg <= 90 || deg >= 270;
          const std::vector<QPoint> outline = returning
                                                  ? CircleArrowPoints(anchor.x(), anchor.y(), mirrored, size, theta)
                                                  : CurveArrowPoints(anchor.x(), anchor.y(), mirrored, size, theta);
          canvas.setPen(QPen(color, 1));
          canvas.setBrush(color);
          canvas.drawPolygon(outline.data(), static_cast<int>(outline.size()));
          canvas.setBrush(Qt::NoBrush);
          returnArrowBefore = returning;
        }
      }
    }
    if (labels && !inRandom(i)) {
      // A clipped leg is labelled at the middle of its visible part, any other at the middle of
      // the whole leg.
      const QPoint at = clipped ? mid : QPoint((a.x() + b.x()) / 2, (a.y() + b.y()) / 2);
      LegLabel(canvas, at, p1.LegDis, p1.CrsIn);
    }
  }

  // The closing side of a triangle started on a leg.
  if (task->IsTriangle && n == 5 && !s.RandomOrder) {
    const QPoint a = LegPoint(view, *task->Point(1), lkLeaving, ctx);
    const QPoint b = LegPoint(view, *task->Point(3), lkArriving, ctx);
    canvas.setPen(QPen(QColor::fromRgb(kClosingSideColor), legWidth));
    canvas.drawLine(a, b);
    if (labels) LegLabel(canvas, (a + b) / 2, task->ClosingLeg.LegDis, task->ClosingLeg.CrsIn);
  }
  canvas.restore();

  if (layers[kLayerWeather] != 0 && view.Kx > kPlanLabelsKx)
    DrawPlan(canvas, task->Plan.get(), view.Kx > kPlanManyLabelsKx, view.Kx > kPlanMoreLabelsKx, view, layers);
}

namespace {

QFont PlanFont() {
  QFont font(QStringLiteral("Verdana"));
  font.setPointSize(6);
  font.setBold(true);
  return font;
}

// Left, top, right, bottom with the right and bottom edges outside, as the boxes are measured.
QRect Box(int left, int top, int right, int bottom) { return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)); }

}  // namespace

std::vector<TPlanLabel> LayoutPlanLabels(const IWxTaskPlan& plan, bool manyLabels, bool moreLabels,
                                         const TMapTransformNumbers& view, const QFontMetrics& metrics, int& q,
                                         int& u) {
  const int h = metrics.height();
  // q and u grow with the line height: at 20 pixels q is 8 and u is 29, so step is 44.
  q = Rnd(h * 4 / 9.7);
  u = Rnd(h * 14 / 9.7);
  // The step is at least one pixel, so the push-up loop below always moves the box.
  const int step = std::max(Rnd(1.5 * u), 1);
  moreLabels = moreLabels || manyLabels;
  std::vector<TPlanLabel> labels;
  const int rows = PlanRowCount(&plan, moreLabels, true, manyLabels);
  for (int row = 0; row < rows; ++row) {
    const int index = PlanRowIndex(&plan, row, moreLabels, manyLabels, true);
    if (index < 0) continue;
    const TWxPlanPoint point = plan.GetPlanPoint(index);
    TPlanLabel label;
    label.Point = index;
    label.Text = point.Desc;
    label.TextWidth = metrics.horizontalAdvance(point.Desc);
    label.At = Screen(view, point.SnapLatitude, point.SnapLongitude);
    const int px = label.At.x(), py = label.At.y();
    // For a point at (100, 200), q = 8, u = 29 and text 50 wide, the box covers x 92 to 165 and y
    // 142 to 170.
    label.Box = Box(px - q, py - 2 * u, px + label.TextWidth + 2 * q, py - u);
    const auto meets = [&] {
      return std::any_of(labels.begin(), labels.end(), [&](const TPlanLabel& l) { return l.Box.intersects(label.Box); });
    };
    while (meets()) label.Box.translate(0, -step);
    labels.push_back(std::move(label));
  }
  return labels;
}

void DrawPlan(QPainter& canvas, const IWxTaskPlan* plan, bool manyLabels, bool moreLabels,
              const TMapTransformNumbers& view, const TRouteDrawRecord& layers) {
  if (!plan || !view.Valid()) return;
  canvas.save();
  canvas.setRenderHint(QPainter::Antialiasing, true);
  canvas.setRenderHint(QPainter::TextAntialiasing, true);
  const QFont font = PlanFont();
  canvas.setFont(font);
  const QFontMetrics fm(font);
  int q = 0, u = 0;
  const std::vector<TPlanLabel> labels = LayoutPlanLabels(*plan, manyLabels, moreLabels, view, fm, q, u);
  canvas.setPen(QPen(Qt::black, 2));
  // Each stem runs from the plan point up to the bottom of its box, wherever the box was pushed.
  for (const TPlanLabel& l : labels) canvas.drawLine(l.At, QPoint(l.At.x(), l.Box.bottom() + 1));

  const int selStart = plan->GetSelStart(), selEnd = plan->GetSelEnd(), count = plan->GetPlanPointCount();
  // The quarter-opaque band is drawn only when both selection ends are existing plan points.
  if (selStart >= 0 && selEnd >= 0 && selStart < count && selEnd < count) {
    const TWxPlanPoint a = plan->GetPlanPoint(selStart), b = plan->GetPlanPoint(selEnd);
    QColor c = RecordColor(layers, kLegColor);
    c.setAlpha(64);
    QPen pen(c, 20);
    pen.setCapStyle(Qt::RoundCap);
    canvas.setPen(pen);
    canvas.drawLine(Screen(view, a.SnapLatitude, a.SnapLongitude), Screen(view, b.SnapLatitude, b.SnapLongitude));
  }

  const int last = static_cast<int>(labels.size()) - 1;
  for (int row = 0; row <= last; ++row) {
    const TPlanLabel& l = labels[static_cast<size_t>(row)];
    const int left = l.Box.left(), top = l.Box.top(), w = l.TextWidth + 2 * q;
    // With u = 29 the notch in the flag's right side lies 14 pixels below its top, about halfway
    // down the 29-pixel flag.
    const int notch = top + 2 * u - Rnd(1.5 * u);
    const QPoint pennant[5] = {{left, top + u}, {left + w + q, top + u}, {left + w, notch}, {left + w + q, top},
                               {left, top}};
    QColor fill, outline;
    // The last row is green when the plan is possible and red when not, the first row grey, the
    // others yellow; a single row counts as the last.
    if (row == last && plan->GetPossible()) {
      fill = QColor(139, 208, 108), outline = QColor(32, 100, 2);
    } else if (row == last) {
      fill = QColor(255, 84, 84), outline = QColor(142, 9, 21);
    } else if (row == 0) {
      fill = QColor(211, 211, 211), outline = QColor(111, 111, 111);
    } else {
      fill = QColor(224, 210, 91), outline = QColor(142, 128, 9);
    }
    canvas.setPen(QPen(outline, 1));
    canvas.setBrush(fill);
    canvas.drawPolygon(pennant, 5);
    canvas.setPen(Qt::black);
    // The line of text is centred on the notch height, q pixels in from the left edge.
    canvas.drawText(QPoint(left + q, top + 2 * u - Rnd(1.5 * u + fm.height() / 2.0) + fm.ascent()), l.Text);
  }
  canvas.restore();
}
