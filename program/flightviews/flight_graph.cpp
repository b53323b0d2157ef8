#include "flightviews/flight_graph.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QLocale>
#include <QPainter>
#include <QPolygonF>
#include <algorithm>
#include <cmath>

#include "core/color_symbols.h"
#include "core/display_numbers.h"
#include "core/number_utils.h"
#include "core/units.h"
#include "flights/flight.h"
#include "flights/flight_container.h"
#include "planning/airspace_container.h"

namespace {

QString Tr(const char* text) { return QCoreApplication::translate("TFlightWin", text); }

// The widest picture the scroll box can hold, pixels.
constexpr double kMaxPictureWidth = 32767;
constexpr uint32_t kWhite = 0xFFFFFF, kRed = 0x0000FF;

Qt::PenStyle PenStyleOf(int32_t style) noexcept {
  static constexpr Qt::PenStyle styles[] = {Qt::SolidLine,      Qt::DashLine,          Qt::DotLine,
                                            Qt::DashDotLine,    Qt::DashDotDotLine,    Qt::NoPen};
  return style >= 0 && style < 6 ? styles[style] : Qt::SolidLine;
}

QPen GraphPen(int32_t color, int32_t style, int32_t width) {
  QPen pen(ToQColor(static_cast<uint32_t>(color)));
  pen.setStyle(PenStyleOf(style));
  pen.setWidth(std::max(1, width));
  return pen;
}

void TextAt(QPainter& p, double x, double top, const QString& text) {
  p.drawText(QPointF(x, top + p.fontMetrics().ascent()), text);
}

// Index of the first fix at or after a time (fixes are in time order).
int FirstFixAtOrAfter(const TFlight& f, double tsec) {
  const auto fixes = f.Fixes();
  const auto it = std::lower_bound(fixes.begin(), fixes.end(), tsec,
                                   [](const TFix& fix, double t) { return fix.tsec < t; });
  return static_cast<int>(it - fixes.begin());
}

int NearestByTime(const TFlight& f, double tsec) {
  const int n = f.Count();
  if (n == 0) return -1;
  const int i = FirstFixAtOrAfter(f, tsec);
  if (i >= n) return n - 1;
  if (i == 0) return 0;
  return tsec - f.Fix(i - 1).tsec <= f.Fix(i).tsec - tsec ? i - 1 : i;
}

double RoundToInt(double v) noexcept { return std::isfinite(v) ? std::round(v) : 0; }

}  // namespace

QStringList TFlightGraph::TypeNames() {
  return {Tr("&Altitude"),         Tr("G&ps altitude"),       Tr("&Vertical speed"),  Tr("&Netto vertical speed"),
          Tr("&Task speed"),       Tr("&Ground speed"),       Tr("&True airspeed"),   Tr("&Fix accuracy"),
          Tr("&Engine noise level"), Tr("&Means of propulsion"), Tr("G-force"),       Tr("Outside air temperature")};
}

double TFlightGraph::GetGraphValue(const TFix& fix) const {
  switch (TypeKind()) {
    case gtAltitude: return fix.aa;
    case gtGpsAltitude: return fix.ga;
    case gtVario: return fix.w;
    case gtNetto: return fix.net;
    case gtTaskSpeed: return fix.sot;
    case gtGroundSpeed: return fix.gsp;
    case gtAirSpeed: return fix.tas;
    case gtFixAccuracy: return fix.fxa;
    case gtEnl: return fix.enl;
    case gtMop: return fix.mop;
    case gtAcceleration: return fix.acz;
    case gtTemperature: return fix.oat;
    default: break;
  }
  const TFlight* active = FState.Active();
  if (!active) return 0;
  float v = 0;
  return active->ExtValues().Val(TypeKind() - gtExtension, fix, v) ? v : 1;
}

double TFlightGraph::GetExtBound(bool max) const {
  const TFlight* active = FState.Active();
  if (TypeKind() < gtExtension || !active) return max ? 1 : 0;
  return active->ExtValues().ExtBound(TypeKind() - gtExtension, max);
}

double TFlightGraph::ValueLow() const {
  return TypeKind() >= gtExtension ? GetExtBound(false) : GetGraphValue(FState.Bounds.Low);
}

double TFlightGraph::ValueHigh() const {
  return TypeKind() >= gtExtension ? GetExtBound(true) : GetGraphValue(FState.Bounds.High);
}

double TFlightGraph::UnitFactor() const {
  const TFix& u = FState.Settings.UnitVal;
  if (TypeKind() == gtTaskSpeed) return u.gsp;
  return TypeKind() >= gtExtension ? 1 : GetGraphValue(u);
}

QString TFlightGraph::AxisTitle() const {
  const TFlightViewSettings& s = FState.Settings;
  auto withUnit = [](const QString& t, const QString& unit) -> QString { return t + QStringLiteral(" [") + unit + QStringLiteral("]"); };
  switch (TypeKind()) {
    case gtAltitude: return withUnit(Tr("alt"), s.UnitStrAlt);
    case gtGpsAltitude: return withUnit(Tr("hgt"), s.UnitStrAlt);
    case gtVario: return withUnit(Tr("w"), s.UnitStrVar);
    case gtNetto: return withUnit(Tr("net"), s.UnitStrVar);
    case gtTaskSpeed: return withUnit(Tr("Vt"), s.UnitStrGsp);
    case gtGroundSpeed: return withUnit(Tr("gs"), s.UnitStrGsp);
    case gtAirSpeed: return withUnit(Tr("TAS"), s.UnitStrGsp);
    case gtFixAccuracy: return withUnit(Tr("fxa"), s.UnitStrAlt);
    case gtEnl: return withUnit(Tr("enl"), QStringLiteral("-"));
    case gtMop: return withUnit(Tr("mop"), QStringLiteral("-"));
    case gtAcceleration: return withUnit(Tr("acz"), QStringLiteral("-"));
    case gtTemperature: return withUnit(Tr("oat"), QStringLiteral("-"));
    default: break;
  }
  const TFlight* active = FState.Active();
  const QString code = active ? active->ExtValues().GetCode(TypeKind() - gtExtension) : QString();
  return withUnit(code, QStringLiteral("-"));
}

TGraphZoomResult TFlightGraph::SetGraphType(int type, const TGraphViewport& vp) {
  GraphType = type;
  return SetGraphZoom(ZoomText, true, vp);
}

TGraphZoomResult TFlightGraph::SetGraphZoom(const QString& text, bool force, const TGraphViewport& vp) {
  TGraphZoomResult result;
  if (FState.Flights.empty()) return result;
  result.Applied = true;
  // A one-fix flight has no time span: one second stands in for it.
  double t = static_cast<double>(FState.Bounds.High.tsec) - FState.Bounds.Low.tsec;
  if (!(t > 0)) t = 1;
  const double w = std::max(1, vp.Width);
  QString zoom = text.toLower().trimmed();
  double m = w;
  if (const qsizetype xAt = zoom.indexOf(QLatin1Char('x')); xAt >= 0) {
    const QString number = zoom.left(xAt).trimmed();
    bool ok = false;
    double factor = QLocale().toDouble(number, &ok);
    if (!ok && !TryTextToFloat(number, factor)) factor = 1;
    m = std::max(factor * t * Kx, w);
    if (!std::isfinite(m)) m = w;
    zoom = QString::number(std::lround(w * 100 / m)) + QStringLiteral("%");
  } else if (const qsizetype pAt = zoom.indexOf(QLatin1Char('%')); pAt >= 0) {
    bool ok = false;
    int share = zoom.left(pAt).trimmed().toInt(&ok);
    if (!ok || share <= 0) share = 100;
    m = w * 100 / share;
  } else {
    int duration = StrToTimeSecDef(zoom, static_cast<int>(t));
    if (duration <= 0) duration = static_cast<int>(t);
    m = w * t / duration;
  }
  if (m > kMaxPictureWidth) {
    m = kMaxPictureWidth;
    zoom = QString::number(std::lround(w * 100 / kMaxPictureWidth)) + QStringLiteral("%");
  }
  const double kx = m / t;
  const double nx = -kx * FState.Bounds.Low.tsec;
  const double v1 = ValueHigh(), v0 = ValueLow();
  double d = v1 - v0;
  if (d == 0 || !std::isfinite(d)) d = 1;
  const double h = vp.Height;
  const double margin = std::round(2.4 * std::abs(vp.FontHeight));
  const double ky = (margin - h) / d;
  const double ny = (h - (v0 + v1) * ky) / 2;
  result.AxisChanged = force || ky != Ky || ny != Ny;
  result.PictureChanged = result.AxisChanged || kx != Kx || nx != Nx;
  Kx = kx;
  Nx = nx;
  Ky = ky;
  Ny = ny;
  result.ScrollRange = static_cast<int>(std::lround(m));
  const double pos = RoundToInt(Nx + Kx * MouseTime - vp.PointerX);
  result.ScrollPos = static_cast<int>(std::clamp(pos, 0.0, std::max(0.0, result.ScrollRange - w)));
  ZoomText = zoom;
  return result;
}

void TFlightGraph::DrawGraph(QPainter& canvas, const QRect& rect, const std::array<int32_t, 8>& pens, double ny,
                             double ky, double nx, double kx) {
  if (kx == 0 || ky == 0 || FState.Flights.empty()) return;
  canvas.save();
  canvas.setRenderHint(QPainter::Antialiasing, true);
  const QFontMetrics fm = canvas.fontMetrics();
  double g = FState.Bounds.MaxStep.tsec;
  if (!(g > 0) || g == NoValue) g = 1;
  const int left = rect.x(), right = rect.x() + rect.width();
  const int t0 = static_cast<int>(RoundToInt((left - nx) / kx - g));
  const int t1 = static_cast<int>(RoundToInt((right - nx) / kx + g));
  const int step = std::max(1, static_cast<int>(RoundToInt(1 / (g * kx))));
  const double v0 = ValueLow(), v1 = ValueHigh();
  const double y0 = ny + ky * v0, y1 = ny + ky * v1;
  const bool single = FState.Count() == 1;
  const int kind = TypeKind();

  if (single && (kind == gtAltitude || kind == gtGpsAltitude) && FState.Settings.GraphTerrain)
    DrawTerrain(canvas, ny, ky, nx, kx, t0, t1, step);

  // Value grid; the zero line twice as wide.
  if (kind < gtExtension) {
    double gridStep = GetGraphValue(FState.Settings.GridInc);
    if (gridStep != 0) {
      if (gridStep < 0) gridStep = CalcGridStep(canvas, GetGraphValue(FState.Settings.UnitVal), ky);
      if (gridStep > 0 && std::isfinite(gridStep)) {
        QPen pen = GraphPen(pens[1], pens[4], pens[7]);
        double v = std::floor(v1 / gridStep) * gridStep;
        for (int i = 0; i < 1000 && v >= v0; ++i, v -= gridStep) {
          const double y = ny + ky * v;
          QPen p = pen;
          if (std::abs(v) < gridStep * 1e-9) p.setWidth(pen.width() * 2);
          canvas.setPen(p);
          canvas.drawLine(QPointF(left, y), QPointF(right, y));
        }
      }
    }
  }

  // Task points reached, with their names under the curves.
  if (single) {
    const std::vector<TReachedPoint> points = ReachedTaskPoints(*FState.Flights.front());
    QPen pen(ToQColor(FState.Settings.TaskLineColor));
    pen.setStyle(Qt::DotLine);
    pen.setWidth(std::max(1, pens[6]));
    for (const TReachedPoint& p : points) {
      const double x = nx + kx * p.Time;
      canvas.setPen(pen);
      canvas.drawLine(QPointF(x, y0), QPointF(x, y1));
      TextAt(canvas, x + 3, y0 - fm.height() - 1, p.Name);
    }
  }

  const bool airspace = single && (kind == gtAltitude || kind == gtGpsAltitude) && FState.Settings.GraphAirspace;
  if (airspace) DrawAirspace(canvas, ny, ky, nx, kx, t0, t1, true);

  const bool adaptive = TColorScale::AdaptiveApplies(FScale.Mode, FState.Settings);
  FScale.SetAdaptiveColor(adaptive, FState);
  DrawCurves(canvas, pens, ny, ky, nx, kx, t0, t1, step);
  FScale.SetAdaptiveColor(false, FState);

  // Time grid with the times under the curves and over them.
  if (FState.Settings.GridInc.tsec != 0) {
    int gridStep = FState.Settings.GridInc.tsec;
    if (gridStep < 0) gridStep = CalcTimeGridStep(canvas, kx);
    if (gridStep > 0) {
      canvas.setPen(GraphPen(pens[0], pens[3], pens[6]));
      int64_t t = static_cast<int64_t>(std::floor(FState.Bounds.Low.tsec / 3600.0)) * 3600;
      if (t <= t0) t += ((t0 - t) / gridStep + 1) * gridStep;
      t -= gridStep;
      for (int i = 0; i < 10000 && t < t1; ++i, t += gridStep) {
        const double x = nx + kx * static_cast<double>(t);
        canvas.drawLine(QPointF(x, rect.y()), QPointF(x, rect.y() + rect.height()));
        const QString label = SecToTimeStr(static_cast<int>(t), QStringLiteral("hh:nn:ss"));
        TextAt(canvas, x + 2, y0 + 1, label);
        TextAt(canvas, x + 2, y1 - 1.2 * fm.height(), label);
      }
    }
  }
  // The airspace outlines once more, over the curves.
  if (airspace) DrawAirspace(canvas, ny, ky, nx, kx, t0, t1, false);
  canvas.restore();
}

struct TFlightGraph::TAirspaceCache {
  const TFlight* Flight = nullptr;
  const TAirspaceContainer* Container = nullptr;
  uint64_t Generation = 0;
  // What tells a changed flight: its fixes and altitude correction.
  int Count = 0, FirstTime = 0, LastTime = 0;
  float Correction = 0;
  TAsList List;
};

const TAsList* TFlightGraph::FlightAirspaces() {
  TAirspaceContainer* container = ActiveAirspaceContainer();
  if (!container || FState.Flights.empty()) return nullptr;
  const TFlight& f = *FState.Flights.front();
  if (f.Count() == 0) return nullptr;
  if (!FAirspace) FAirspace = std::make_shared<TAirspaceCache>();
  TAirspaceCache& c = *FAirspace;
  if (c.Flight != &f || c.Container != container || c.Generation != container->Generation() || c.Count != f.Count() ||
      c.FirstTime != f.Fix(0).tsec || c.LastTime != f.Fix(f.Count() - 1).tsec ||
      c.Correction != f.ElevationCorrection()) {
    container->BuildFlightAirspaceList(f, c.List);
    c.Flight = &f;
    c.Container = container;
    c.Generation = container->Generation();
    c.Count = f.Count();
    c.FirstTime = f.Fix(0).tsec;
    c.LastTime = f.Fix(f.Count() - 1).tsec;
    c.Correction = f.ElevationCorrection();
  }
  return &c.List;
}

void TFlightGraph::DrawAirspace(QPainter& canvas, double ny, double ky, double nx, double kx, int t0, int t1,
                                bool fill) {
  const TAsList* list = FlightAirspaces();
  if (!list) return;
  const TAirspaceStyles styles(FState.Settings.AsStyles);
  for (int i = 0; i < list->Count(); ++i) {
    const TAsListItem& item = *list->GetItem(i);
    if (item.ExitTime < t0 || item.EntryTime > t1 || item.Profile.size() < 2) continue;
    QPolygonF polygon;
    for (const auto& [tsec, altM] : item.Profile) polygon << QPointF(nx + kx * tsec, ny + ky * altM);
    const TAirspaceStyleEntry style = styles.Entry(item.Style);
    if (fill && style.Fill) {
      const QColor light = ToQColor(LightenColor(style.Color, 70));
      canvas.setPen(light);
      canvas.setBrush(light);
      canvas.drawPolygon(polygon);
      canvas.setBrush(Qt::NoBrush);
    }
    canvas.setPen(ToQColor(style.Color));
    canvas.drawPolyline(polygon);
  }
}

void TFlightGraph::DrawTerrain(QPainter& canvas, double ny, double ky, double nx, double kx, int t0, int t1,
                               int step) {
  TFlight& f = *FState.Flights.front();
  if (f.Count() == 0) return;
  const int first = std::max(0, NearestByTime(f, t0) - 1);
  const int last = std::min(f.Count() - 1, NearestByTime(f, t1) + 1);
  const double shift = f.AppliedAltitudeOffset() - f.ElevationCorrection();
  QPolygonF profile;
  for (int i = first; i <= last; i += step) {
    const TFix& fix = f.Fix(i);
    if (fix.gnd == NoValue) continue;
    profile << QPointF(nx + kx * fix.tsec, ny + ky * (fix.gnd + shift));
  }
  if (profile.size() < 2) return;
  const int32_t fill = FState.Settings.GraphTerrainColor, line = FState.Settings.GraphTerrainPen;
  if (fill != -1) {
    QPolygonF area = profile;
    area << QPointF(profile.back().x(), ny) << QPointF(profile.front().x(), ny) << profile.front();
    canvas.setPen(Qt::NoPen);
    canvas.setBrush(ToQColor(static_cast<uint32_t>(fill)));
    canvas.drawPolygon(area);
    canvas.setBrush(Qt::NoBrush);
  }
  if (line != -1) {
    canvas.setPen(ToQColor(static_cast<uint32_t>(line)));
    canvas.drawPolyline(profile);
  }
}

void TFlightGraph::DrawCurves(QPainter& canvas, const std::array<int32_t, 8>& pens, double ny, double ky, double nx,
                              double kx, int t0, int t1, int step) {
  const bool marks = FState.Settings.ColorizeBadFixes;
  const QBrush badBrush(QColor(255, 0, 0, 80));
  QPen pen;
  pen.setWidth(std::max(1, pens[5]));
  pen.setStyle(Qt::SolidLine);
  for (int pos = FState.Count() - 1; pos >= 0; --pos) {
    TFlight& f = *FState.Flights[static_cast<size_t>(pos)];
    const int n = f.Count();
    if (n < 2) continue;
    const TTrackColorer colorer(FScale, FState, f, pos, static_cast<uint32_t>(pens[2]));
    // Start one step before the window, on the grid 1 + k * step so that the
    // fixes drawn do not change while scrolling.
    const int firstVisible = FirstFixAtOrAfter(f, t0);
    int r = 1 + std::max(0, (firstVisible - 1) / step - 1) * step;
    bool prevVisible = false;
    QPointF prev;
    uint32_t penColor = 0xFFFFFFFFu;
    QPointF lastMark(-1e9, -1e9);
    for (; r < n; r += step) {
      const TFix& fix = f.Fix(r);
      const bool visible = t0 < fix.tsec && fix.tsec < t1;
      if (!visible && !prevVisible) {
        if (fix.tsec >= t1) break;
        continue;
      }
      uint32_t color = colorer.FixColor(r);
      if (FScale.Adaptive && color == kWhite) color = kRed;
      if (color != penColor) {
        penColor = color;
        pen.setColor(ToQColor(color));
        canvas.setPen(pen);
      }
      const QPointF pt(nx + kx * fix.tsec, ny + ky * GetGraphValue(fix));
      const QPointF from = prevVisible ? prev
                                       : QPointF(nx + kx * f.Fix(r - 1).tsec, ny + ky * GetGraphValue(f.Fix(r - 1)));
      canvas.drawLine(from, pt);
      if (marks && (fix.status.Contains(fsBad) || f.Fix(r - 1).status.Contains(fsBad)) &&
          !(std::abs(pt.x() - lastMark.x()) <= 5 && std::abs(pt.y() - lastMark.y()) <= 2)) {
        canvas.save();
        canvas.setPen(Qt::NoPen);
        canvas.setBrush(badBrush);
        canvas.drawEllipse(pt, 5, 5);
        canvas.restore();
        lastMark = pt;
      }
      prev = pt;
      prevVisible = visible;
    }
  }
}

void TFlightGraph::DrawGraphAxe(QPainter& canvas, const QRect& rect, const std::array<int32_t, 8>& pens, double ny,
                                double ky) {
  (void)pens;
  if (std::abs(ky) < 1e-30) return;
  const QFontMetrics fm = canvas.fontMetrics();
  const int h = fm.height();
  const int right = rect.x() + rect.width(), bottom = rect.y() + rect.height();
  const int dash = fm.horizontalAdvance(QStringLiteral("-")), dashes = fm.horizontalAdvance(QStringLiteral("--"));
  canvas.save();
  canvas.setPen(Qt::black);
  TextAt(canvas, rect.x() + dash, bottom - h, AxisTitle());
  canvas.drawLine(right, rect.y(), right, bottom);
  const double u = UnitFactor();
  double step = 0;
  if (TypeKind() >= gtExtension) {
    step = CalcGridStep(canvas, 1, ky);
  } else {
    step = GetGraphValue(FState.Settings.GridInc);
    if (!(step > 0)) step = CalcGridStep(canvas, GetGraphValue(FState.Settings.UnitVal), ky);
  }
  if (!(step > 0) || !std::isfinite(step)) step = 1;
  double v0 = ValueLow(), v1 = ValueHigh();
  if (v1 < v0) std::swap(v0, v1);
  if (std::abs(v1 - v0) <= 1e30) {
    double v = std::floor(v1 / step) * step;
    for (int i = 0; i < 256 && v >= v0; ++i, v -= step) {
      const double y = ny + ky * v;
      const QString label = ToDisplayNumber(FormatValue(QStringLiteral("%.0f"), v * u));
      TextAt(canvas, right - dashes - fm.horizontalAdvance(label), y - 0.75 * h, label);
      canvas.drawLine(QPointF(right - dash, y), QPointF(right, y));
    }
  }
  canvas.restore();
}

void TFlightGraph::DrawOverlay(QPainter& canvas, const QSize& client, double nx) {
  if (Kx == 0 || FState.Flights.empty()) return;
  const QFontMetrics fm = canvas.fontMetrics();
  canvas.save();
  const double y0 = Ny + Ky * ValueLow();
  if (TFlight* active = FState.Active()) {
    const int m1 = active->GetMarker1(), m2 = active->GetMarker2(), n = active->Count();
    if (m1 >= 0 && m2 >= 0 && m1 < n && m2 < n && m1 != m2) {
      Mark1 = m1;
      Mark2 = m2;
      const double xa = nx + Kx * active->Fix(m1).tsec, xb = nx + Kx * active->Fix(m2).tsec;
      const QRectF band(QPointF(std::min(xa, xb), y0 + 1), QPointF(std::max(xa, xb), y0 + 1 + 1.2 * fm.height()));
      canvas.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
      canvas.fillRect(band, QColor(255, 255, 0));
      canvas.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
  }
  const int count = FState.Count();
  for (int pos = 0; pos < count; ++pos) {
    const TFlight& f = *FState.Flights[static_cast<size_t>(pos)];
    if (f.Count() == 0) continue;
    const TFix& cur = f.CurrentFix();
    const double x = nx + Kx * cur.tsec, y = Ny + Ky * GetGraphValue(cur);
    canvas.setPen(ToQColor(count == 1 ? FState.Settings.SelFixColor : HueToColor(static_cast<double>(pos) / count)));
    canvas.drawLine(QPointF(x, 0), QPointF(x, client.height()));
    canvas.drawLine(QPointF(x - 4, y), QPointF(x + 4, y));
  }
  canvas.restore();
  CenterTime = TimeAtX(client.width() / 2.0, nx);
}

int TFlightGraph::TimeAtX(double x, double nx) const noexcept {
  if (Kx == 0) return 0;
  const double t = (x - nx) / Kx;
  return std::isfinite(t) ? static_cast<int>(std::lround(std::clamp(t, -2e9, 2e9))) : 0;
}

int TFlightGraph::NearestFix(int tsec, bool circlingOnly) const {
  const TFlight* f = FState.Active();
  if (!f || f->Count() == 0) return -1;
  if (!circlingOnly) return NearestByTime(*f, tsec);
  int best = -1;
  int64_t bestDist = INT64_MAX;
  for (int i = 0; i < f->Count(); ++i) {
    if (!f->Fix(i).status.Contains(fsCircling)) continue;
    const int64_t d = std::abs(static_cast<int64_t>(f->Fix(i).tsec) - tsec);
    if (d < bestDist) {
      bestDist = d;
      best = i;
    }
  }
  return best;
}

void TFlightGraph::BeginSelection(int index) {
  TFlight* f = FState.Active();
  if (!f || f->Count() == 0) return;
  index = std::clamp(index, 0, f->Count() - 1);
  const int m1 = f->GetMarker1(), m2 = f->GetMarker2(), n = f->Count();
  int first = index;
  if (m1 >= 0 && m2 >= 0 && m1 < n && m2 < n) {
    auto px = [&](int a, int b) { return std::abs(static_cast<double>(f->Fix(a).tsec) - f->Fix(b).tsec) * Kx; };
    if (px(index, m1) >= 10)
      first = px(index, m2) > 10 ? index : m1;
    else
      first = m2;
  }
  f->SetMarker1(first);
  f->SetMarker2(index);
}

QString TFlightGraph::MoveSelectionEnd(int index) {
  TFlight* f = FState.Active();
  if (!f || f->Count() == 0) return QString();
  index = std::clamp(index, 0, f->Count() - 1);
  f->SetMarker2(index);
  f->UpdatePhaseAt(index);
  return SelectionStatusText(*f);
}

int TFlightGraph::ScrollPosForTime(int tsec, int viewWidth, int scrollRange) const noexcept {
  const double pos = RoundToInt(Nx + Kx * tsec - viewWidth / 2.0);
  return static_cast<int>(std::clamp(pos, 0.0, std::max(0.0, static_cast<double>(scrollRange - viewWidth))));
}

QString SelectionStatusText(const TFlight& flight) {
  const int m1 = flight.GetMarker1(), m2 = flight.GetMarker2(), n = flight.Count();
  if (m1 < 0 || m2 < 0 || m1 >= n || m2 >= n) return QString();
  const int ta = std::min(flight.Fix(m1).tsec, flight.Fix(m2).tsec);
  const int tb = std::max(flight.Fix(m1).tsec, flight.Fix(m2).tsec);
  const QString pic = QStringLiteral("hh:nn:ss");
  return QStringLiteral("[ ") + SecToTimeStr(ta, pic) + QStringLiteral(" - ") + SecToTimeStr(tb, pic) +
         QStringLiteral(" ]");
}
