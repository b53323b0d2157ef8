#include "flightviews/flight_map_view.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPolygonF>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/color_symbols.h"
#include "core/number_utils.h"
#include "core/setting.h"
#include "core/units.h"
#include "flights/flight.h"
#include "flights/flight_pics.h"
#include "flights/wind.h"
#include "planning/declared_task.h"
#include "planning/task_point.h"

namespace {

constexpr int kFarPx = 8192;           // marks beyond this many pixels are not drawn
constexpr double kWindMarkSq = 201;    // squared pixels between two wind marks
constexpr int kBadFixPenPx = 12;
constexpr int kBadFixAlpha = 67;
constexpr int kMarkerRadius = 5;
constexpr int kFlagPx = 49;            // height of the flag at the highest altitude
constexpr int kWindBoxPx = 50;

int32_t RecordInt(const TRouteDrawRecord& r, size_t at) noexcept {
  return static_cast<int32_t>(static_cast<uint32_t>(r[at]) | (static_cast<uint32_t>(r[at + 1]) << 8) |
                              (static_cast<uint32_t>(r[at + 2]) << 16) | (static_cast<uint32_t>(r[at + 3]) << 24));
}

bool Far(const QPointF& p) noexcept { return std::abs(p.x()) > kFarPx || std::abs(p.y()) > kFarPx; }

QPointF PointOf(const TFix& f, const TMapTransformNumbers& v) noexcept { return {v.X(f.lo), v.Y(f.la)}; }

// Consecutive segments of one colour become short polylines: fewer pen
// changes than single lines, and far cheaper to stroke than one long
// self-crossing path. Round caps and joins only where they can be seen: on
// thin pens square caps and bevel joins look the same at a fraction of the cost.
class TRunPainter {
 public:
  TRunPainter(QPainter& canvas, int width) : FCanvas(canvas), FWidth(width) {}
  ~TRunPainter() { Flush(); }
  void Segment(const QPointF& from, const QPointF& to, uint32_t color) {
    if (FRun.isEmpty() || !Near(color, FColor) || FRun.last() != from || FRun.size() > kMaxRun) {
      Flush();
      FColor = color;
      FRun << from;
    }
    FRun << to;
  }
  void Flush() {
    if (FRun.size() > 1) {
      const bool round = FWidth > kThinPen;
      FCanvas.setPen(QPen(ToQColor(FColor), FWidth, Qt::SolidLine, round ? Qt::RoundCap : Qt::SquareCap,
                          round ? Qt::RoundJoin : Qt::BevelJoin));
      FCanvas.drawPolyline(FRun);
    }
    FRun.clear();
  }

 private:
  // Colours this close (per channel) continue a run: a smooth scale changes
  // its colour a little at nearly every fix, too little to see.
  static bool Near(uint32_t a, uint32_t b) noexcept {
    for (int shift = 0; shift < 24; shift += 8) {
      const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
      if (d > kColorTolerance || d < -kColorTolerance) return false;
    }
    return true;
  }
  static constexpr int kColorTolerance = 6;  // of 255
  static constexpr int kMaxRun = 32;   // points per polyline
  static constexpr int kThinPen = 2;   // pixels
  QPainter& FCanvas;
  int FWidth;
  uint32_t FColor = 0;
  QPolygonF FRun;
};

// The index range of a flight's fixes to draw.
std::pair<int, int> FixRange(const TFlight& flight, bool tail, int before, int after) {
  const int n = flight.Count();
  if (!tail) return {1, n - 1};
  const int t = flight.CurrentFix().tsec;
  const auto fixes = flight.Fixes();
  const auto byTime = [](const TFix& f, int tsec) { return f.tsec < tsec; };
  // The last fix at or before t - before, the first one after t + after.
  int first = static_cast<int>(std::lower_bound(fixes.begin(), fixes.end(), t - before + 1, byTime) - fixes.begin()) - 1;
  int last = static_cast<int>(std::lower_bound(fixes.begin(), fixes.end(), t + after + 1, byTime) - fixes.begin());
  return {std::max(first, 1), std::min(last, n - 1)};
}

constexpr std::array<QPoint, 18> kSym1 = {{{0, 60}, {10, 32}, {70, 0}, {70, -10}, {10, 0}, {10, -30},
                                           {30, -40}, {30, -50}, {-30, -50}, {-30, -40}, {-10, -30}, {-10, 0},
                                           {-70, -10}, {-70, 0}, {-10, 32}, {0, 60}, {0, 60}, {0, 60}}};
constexpr std::array<QPoint, 18> kSym2 = {{{2, 30}, {4, 5}, {50, 5}, {70, 0}, {70, -5}, {4, -5},
                                           {4, -40}, {20, -45}, {20, -50}, {-20, -50}, {-20, -45}, {-4, -40},
                                           {-4, -5}, {-70, -5}, {-70, 0}, {-50, 5}, {-4, 5}, {-2, 30}}};
constexpr std::array<QPoint, 18> kSym3 = {{{0, 40}, {40, -40}, {0, -30}, {-40, -40}, {0, 40}, {0, 40},
                                           {0, 40}, {0, 40}, {0, 40}, {0, 40}, {0, 40}, {0, 40},
                                           {0, 40}, {0, 40}, {0, 40}, {0, 40}, {0, 40}, {0, 40}}};
constexpr std::array<QPoint, 18> kSym4 = {{{0, 30}, {0, 0}, {70, 0}, {0, 0}, {0, -50}, {20, -50},
                                           {-20, -50}, {0, -50}, {0, 0}, {-70, 0}, {0, 0}, {0, 30},
                                           {0, 30}, {0, 30}, {0, 30}, {0, 30}, {0, 30}, {0, 30}}};

}  // namespace

TFlightMapOptions TFlightMapOptions::From(const TSettingValues& s, const TRouteDrawRecord& layers) {
  TFlightMapOptions o;
  o.DrawTask = layers[4] != 0;
  o.FixedColor = static_cast<uint32_t>(RecordInt(layers, 8));
  o.PixelSpacing = RecordInt(layers, 36);
  o.TrackWidth = RecordInt(layers, 40);
  o.Photos = layers[56] != 0;
  o.RteSym = s.RteSym;
  o.SymSize = s.SymSize;
  o.RouteTick = s.RouteTick;
  o.RouteTickInc = s.RouteTickInc;
  o.WindDrawing = s.WindDrawing;
  o.RouteWind = s.RouteWind;
  o.AniBefore = s.AniBefore;
  o.AniAfter = s.AniAfter;
  return o;
}

int TFlightMapView::FixStep(int pixelSpacing, const TFix& maxStep, const TMapTransformNumbers& view) noexcept {
  const double px = maxStep.lo * view.Kx;   // pixels of the largest longitude step
  const double py = -maxStep.la * view.Ky;  // pixels of the largest latitude step
  double s = 1e9;
  if (px > 0) s = std::min(s, std::round(pixelSpacing / px));
  if (py > 0) s = std::min(s, std::round(pixelSpacing / py));
  if (!(s >= 1) || s >= 1e9) return 1;
  return static_cast<int>(std::min(s, 1e6));
}

TGeoBox TFlightMapView::VisibleBox(const QRect& rect, const TMapTransformNumbers& view) const noexcept {
  const TFix& step = FState.Bounds.MaxStep;
  TGeoBox b;
  b.West = view.Lon(rect.left()) - step.lo;
  b.East = view.Lon(rect.left() + rect.width()) + step.lo;
  b.North = view.Lat(rect.top()) + step.la;
  b.South = view.Lat(rect.top() + rect.height()) - step.la;
  return b;
}

TGeoBox TFlightMapView::World() noexcept {
  constexpr double pi = std::numbers::pi;
  return {-pi - 1, pi / 2 + 1, pi + 1, -pi / 2 - 1};
}

int TFlightMapView::DrawTracks(QPainter& canvas, const TGeoBox& box, bool tail, const TMapTransformNumbers& view) {
  if (Options.TrackWidth <= 0 || !view.Valid() || FState.Flights.empty()) return 0;
  canvas.save();
  canvas.setRenderHint(QPainter::Antialiasing, true);
  const int s = FixStep(std::max(Options.PixelSpacing, 1), FState.Bounds.MaxStep, view);
  const int width = Options.TrackWidth;
  const int count = FState.Count();

  if (FState.Settings.ColorizeBadFixes) {
    QPen bad(QColor(255, 0, 0, kBadFixAlpha), kBadFixPenPx, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    canvas.setPen(bad);
    for (int pos = count - 1; pos >= 0; --pos) {
      const TFlight& f = *FState.Flights[static_cast<size_t>(pos)];
      const auto [first, last] = FixRange(f, tail, Options.AniBefore, Options.AniAfter);
      for (int r = first; r <= last; ++r) {
        const TFix &a = f.Fix(r - 1), &b = f.Fix(r);
        if ((a.status.Contains(fsBad) || b.status.Contains(fsBad)) && (box.Inside(a) || box.Inside(b)))
          canvas.drawLine(PointOf(a, view), PointOf(b, view));
      }
    }
  }

  const bool adaptive = TColorScale::AdaptiveApplies(FScale.Mode, FState.Settings);
  const bool wasAdaptive = FScale.Adaptive;
  if (adaptive != wasAdaptive) FScale.SetAdaptiveColor(adaptive, FState);
  const bool ticks = Options.RouteTick && Options.RouteTickInc > 0;
  const int inc = Options.RouteTickInc;
  const QColor tickColor = ToQColor(Options.FixedColor);
  const double pevRadius = QFontMetrics(canvas.font()).height() / 2.0;
  int drawn = 0;

  for (int pos = count - 1; pos >= 0; --pos) {
    TFlight& f = *FState.Flights[static_cast<size_t>(pos)];
    if (f.Count() < 2) continue;
    const TTrackColorer colorer(FScale, FState, f, pos, Options.FixedColor);
    const auto [first, last] = FixRange(f, tail, Options.AniBefore, Options.AniAfter);
    TRunPainter runs(canvas, width);
    bool prevInside = false;
    bool prevTick = false;
    QPointF lastPt, lastWind(1e9, 1e9);
    for (int r = first; r <= last; r += s) {
      const TFix& fix = f.Fix(r);
      const bool inside = box.Inside(fix);
      const bool tickState = ticks && (fix.tsec % (2 * inc)) > inc;
      if (inside || prevInside) {
        const QPointF p = PointOf(fix, view);
        const QPointF from = prevInside ? lastPt : PointOf(f.Fix(r - 1), view);
        runs.Segment(from, p, colorer.FixColor(r));
        ++drawn;
        if (Options.WindDrawing && fix.wx != NoValue && fix.wy != NoValue) {
          const QPointF d = p - lastWind;
          if (d.x() * d.x() + d.y() * d.y() >= kWindMarkSq) {
            runs.Flush();
            canvas.setPen(QPen(Qt::black, 2));
            canvas.drawLine(p, QPointF(p.x() - 3 * fix.wx, p.y() + 3 * fix.wy));
            lastWind = p;
          }
        }
        if (ticks && prevInside && tickState != prevTick) {
          const QPointF seg = p - from;
          const double len = std::hypot(seg.x(), seg.y());
          if (len > 0) {
            const QPointF n(-seg.y() / len * 2 * width, seg.x() / len * 2 * width);
            runs.Flush();
            canvas.setPen(QPen(tickColor, width, Qt::SolidLine, Qt::FlatCap));
            canvas.drawLine(p - n, p + n);
          }
        }
        if (fix.status.Contains(fsPev) && !Far(p)) {
          runs.Flush();
          canvas.setPen(QPen(Qt::blue, 1));
          canvas.setBrush(QColor(192, 192, 192));
          canvas.drawEllipse(p, pevRadius, pevRadius);
          canvas.setBrush(Qt::NoBrush);
        }
        lastPt = p;
      }
      prevInside = inside;
      prevTick = tickState;
    }
  }
  if (adaptive != wasAdaptive) FScale.SetAdaptiveColor(wasAdaptive, FState);
  canvas.restore();
  return drawn;
}

void TFlightMapView::DrawTask(QPainter& canvas, const TMapTransformNumbers& view) const {
  TFlight* active = FState.Active();
  if (!active || !view.Valid()) return;
  auto* declared = dynamic_cast<TDeclaredTask*>(&active->DeclaredTask());
  if (!declared || declared->Task().Count() == 0) return;
  const TTask& task = declared->Task();
  // The declared task with the route the flight scored over it.
  TTaskDrawStyle style;
  style.LegColor = FState.Settings.TaskLineColor;
  task.Draw(canvas, style, true, view.Ny, view.Ky, view.Nx, view.Kx, declared->Context().Task);
}

bool TFlightMapView::DrawMarkerCircles(QPainter& canvas, const TMapTransformNumbers& view, int& mark1,
                                       int& mark2) const {
  TFlight* active = FState.Active();
  if (!active || !view.Valid()) return false;
  const int m1 = active->GetMarker1(), m2 = active->GetMarker2();
  const int n = active->Count();
  if (m1 < 0 || m2 < 0 || m1 == m2 || m1 >= n || m2 >= n) return false;
  mark1 = m1;
  mark2 = m2;
  canvas.save();
  canvas.setRenderHint(QPainter::Antialiasing, true);
  canvas.setPen(QPen(Qt::gray, 1));
  const std::pair<int, QColor> marks[] = {{m1, Qt::blue}, {m2, Qt::red}};
  for (const auto& [index, fill] : marks) {
    const QPointF p = PointOf(active->Fix(index), view);
    if (Far(p)) continue;
    canvas.setBrush(fill);
    canvas.drawEllipse(p, kMarkerRadius, kMarkerRadius);
  }
  canvas.restore();
  return true;
}

const std::array<QPoint, 18>* TFlightMapView::SymbolPoints(int rteSym) noexcept {
  switch (rteSym) {
    case 1: return &kSym1;
    case 2: return &kSym2;
    case 3: return &kSym3;
    case 4: return &kSym4;
    default: return nullptr;
  }
}

uint32_t TFlightMapView::CursorColor(int position) const {
  const int n = FState.Count();
  if (n <= 1) return FState.Settings.SelFixColor;
  return HueToColor(static_cast<double>(position) / n);
}

int TFlightMapView::FlagHeight(double altM, double highestAltM) noexcept {
  if (!(highestAltM > 0) || altM == NoValue) return 0;
  return static_cast<int>(std::lround(std::clamp(altM, 0.0, highestAltM) * kFlagPx / highestAltM));
}

void TFlightMapView::DrawPositionMarker(QPainter& canvas, int position, const TMapTransformNumbers& view) const {
  if (position < 0 || position >= FState.Count() || !view.Valid()) return;
  const TFlight& f = *FState.Flights[static_cast<size_t>(position)];
  if (f.Count() == 0) return;
  const TFix& fix = f.CurrentFix();
  const QPointF p = PointOf(fix, view);
  if (Far(p)) return;
  const QColor color = ToQColor(CursorColor(position));
  canvas.save();
  canvas.setRenderHint(QPainter::Antialiasing, true);
  if (Options.RteSym == 0) {
    const int h = FlagHeight(fix.aa, f.MaxFix().aa);
    const QPoint base = p.toPoint();
    canvas.setPen(QPen(color, 1));
    canvas.drawLine(base, base - QPoint(0, h));
    const QString text = CompIdOrRegistration(f);
    const QFontMetrics fm(canvas.font());
    QRect r = fm.boundingRect(text);
    r.moveCenter(QPoint(base.x(), base.y() - h - r.height() / 2));
    canvas.fillRect(r, Qt::white);
    canvas.drawRect(r.adjusted(-1, -1, 0, 0));
    canvas.setPen(Qt::black);
    canvas.drawText(r, Qt::AlignCenter, text);
  } else if (const std::array<QPoint, 18>* sym = SymbolPoints(Options.RteSym)) {
    std::array<QPoint, 18> pts = *sym;
    RotateSymbolPoints(pts, GetFixDirection(fix), p.toPoint().x(), p.toPoint().y(), Options.SymSize);
    canvas.setPen(QPen(color, 1));
    canvas.setBrush(color);
    canvas.drawPolygon(pts.data(), static_cast<int>(pts.size()));
  }
  canvas.restore();
}

QRect TFlightMapView::WindArrowArea(const QFontMetrics& fm, const QSize& client) const {
  TFlight* active = FState.Active();
  if (!Options.RouteWind || !active || active->Count() == 0) return {};
  const int th = fm.height();
  if (client.width() <= kWindBoxPx || client.height() <= th + 52) return {};
  // The arrow's square and the text row below it.
  return QRect(0, client.height() - th - 52, kWindBoxPx, th + 52);
}

void TFlightMapView::DrawWindArrowBox(QPainter& canvas, const QSize& client) const {
  TFlight* active = FState.Active();
  if (!Options.RouteWind || !active || active->Count() == 0) return;
  const QFontMetrics fm(canvas.font());
  const int th = fm.height();
  if (client.width() <= kWindBoxPx || client.height() <= th + 52) return;
  const TFix& fix = active->CurrentFix();
  double dir = NoValue, speed = NoValue;
  WindToShow(dir, speed, fix.wx, fix.wy);
  const QRect box(0, client.height() - th - 52, kWindBoxPx, kWindBoxPx);
  canvas.save();
  canvas.setRenderHint(QPainter::Antialiasing, true);
  DrawWindArrow(canvas, box, dir, speed == NoValue ? speed : 5 * speed);
  if (dir != NoValue) {
    const QString text = FormatWind(dir, speed, false, true);
    const QRect tr(1, client.height() - th - 1, fm.horizontalAdvance(text) + 2, th);
    canvas.fillRect(tr, Qt::white);
    canvas.setPen(Qt::black);
    canvas.drawText(tr, Qt::AlignLeft | Qt::AlignVCenter, text);
  }
  canvas.restore();
}

// --- Photos

const QImage& TFlightMapView::PhotoIcon(bool highlighted) {
  static const auto make = [](bool hi) {
    QImage icon(24, 24, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    QPainter p(&icon);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QColor body = hi ? QColor(255, 200, 0) : QColor(60, 60, 60);
    p.setPen(QPen(hi ? QColor(160, 60, 0) : Qt::white, 1.5));
    p.setBrush(body);
    p.drawRoundedRect(QRectF(2.5, 7.5, 19, 13), 2.5, 2.5);
    p.drawRect(QRectF(8.5, 4.5, 7, 3));
    p.setBrush(hi ? QColor(160, 60, 0) : Qt::white);
    p.drawEllipse(QPointF(12, 14), 3.8, 3.8);
    return icon;
  };
  static const QImage ordinary = make(false), bright = make(true);
  return highlighted ? bright : ordinary;
}

namespace {

// Draws the icon centred on the photo's fix; nothing for a fix outside the
// flight or the box.
void DrawPhotoAt(QPainter& canvas, const TFlight& flight, const TFlightPics& pics, int index, bool highlighted,
                 const TGeoBox& box, const TMapTransformNumbers& view) {
  if (index < 0 || index >= static_cast<int>(pics.Items().size())) return;
  const int fix = pics.Items()[static_cast<size_t>(index)]->FixIndex;
  if (fix < 0 || fix >= flight.Count()) return;
  const TFix& f = flight.Fix(fix);
  if (!box.Inside(f)) return;
  const QPointF p = PointOf(f, view);
  if (Far(p)) return;
  const QImage& icon = TFlightMapView::PhotoIcon(highlighted);
  canvas.drawImage(QPointF(p.x() - icon.width() / 2.0, p.y() - icon.height() / 2.0), icon);
}

}  // namespace

void TFlightMapView::DrawPhotoIcons(QPainter& canvas, const TGeoBox& box, bool selectedOnly,
                                    const TMapTransformNumbers& view) const {
  if (!view.Valid()) return;
  for (int k = FState.Count() - 1; k >= 0; --k) {
    const TFlight& flight = *FState.Flights[static_cast<size_t>(k)];
    const auto* pics = dynamic_cast<const TFlightPics*>(&flight.Photos());
    if (!pics) continue;
    QMutexLocker lock(&pics->Lock());
    if (selectedOnly) {
      DrawPhotoAt(canvas, flight, *pics, pics->Selected, true, box, view);
      continue;
    }
    const int n = static_cast<int>(pics->Items().size());
    for (int i = 0; i < n; ++i)
      if (i != pics->LastHit() && i != pics->Selected) DrawPhotoAt(canvas, flight, *pics, i, false, box, view);
    DrawPhotoAt(canvas, flight, *pics, pics->LastHit(), false, box, view);
    DrawPhotoAt(canvas, flight, *pics, pics->Selected, false, box, view);
  }
}

void TFlightMapView::DrawPhotoHighlights(QPainter& canvas, const TGeoBox& box, const TMapTransformNumbers& view) const {
  if (!view.Valid()) return;
  for (int k = 0; k < FState.Count(); ++k) {
    const TFlight& flight = *FState.Flights[static_cast<size_t>(k)];
    const auto* pics = dynamic_cast<const TFlightPics*>(&flight.Photos());
    if (!pics) continue;
    QMutexLocker lock(&pics->Lock());
    DrawPhotoAt(canvas, flight, *pics, pics->PreviousHit(), false, box, view);
    DrawPhotoAt(canvas, flight, *pics, pics->LastHit(), true, box, view);
    DrawPhotoAt(canvas, flight, *pics, pics->Selected, true, box, view);
  }
}
