#include "flightviews/color_scale.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "core/color_symbols.h"
#include "core/display_numbers.h"
#include "core/number_utils.h"
#include "core/units.h"
#include "flights/flight.h"

namespace {

QString Tr(const char* text) { return QCoreApplication::translate("TFlightWin", text); }

constexpr uint32_t kRed = 0x0000FF, kSilver = 0xC0C0C0, kBlack = 0;

// The value kind a colour mode shows: the value modes carry the kinds' numbers.
TFixValueKind KindOf(int mode) noexcept { return static_cast<TFixValueKind>(mode); }

// Bounds of a mode's value in a pair of bound records.
double BoundOf(const TFix& f, int mode) noexcept { return TColorScale::ModeValue(f, mode, 1); }

// Top-left text placement, as the legend's layout is given by text tops.
void TextAt(QPainter& p, int x, int top, const QString& text) {
  p.drawText(x, top + p.fontMetrics().ascent(), text);
}

}  // namespace

QStringList TColorScale::ModeNames() {
  return {Tr("Fixed"),        Tr("Multiple flights"),   Tr("Altitude"),           Tr("Gps altitude"),
          Tr("Vertical speed"), Tr("Ground speed"),     Tr("True airspeed"),      Tr("Netto vertical speed"),
          Tr("Task speed"),   Tr("Gps status"),         Tr("Fix accuracy"),       Tr("Engine noise level"),
          Tr("Means of propulsion"), Tr("Time"),        Tr("Airspace violation"), Tr("Task")};
}

double TColorScale::ModeValue(const TFix& fix, int mode, int timeIncSec) noexcept {
  if (mode == cmTime) {
    if (timeIncSec <= 0) return 0;
    const int64_t period = 2 * static_cast<int64_t>(timeIncSec);
    const int64_t t = ((static_cast<int64_t>(fix.tsec) % period) + period) % period;
    return t <= timeIncSec ? 1 : 0;
  }
  if (mode == cmMultiple || mode == cmGpsStatus || mode == cmAirspace || mode == cmTask || mode == cmSelection ||
      mode == cmFixed)
    return NoValue;
  return GetFixValue(fix, KindOf(mode));
}

bool TColorScale::AdaptiveApplies(int mode, const TFlightViewSettings& s) noexcept {
  return s.GraphAdaptiveColor && IsSmoothableValue(mode);
}

void TColorScale::SetColorScale(int mode, const TFlightViewState& state) {
  Offset = 0;
  const TFlightBounds& bounds = state.Bounds;
  const TFix& lowRec = Adaptive ? bounds.AdaptiveLow : bounds.Low;
  const TFix& highRec = Adaptive ? bounds.AdaptiveHigh : bounds.High;
  const double b = BoundOf(lowRec, mode), a = BoundOf(highRec, mode);
  const double d = a - b;
  const TFlightViewSettings& s = state.Settings;
  // A zero range (or one that cannot be used) keeps one hue: the mode's low end.
  auto usable = [](double x) { return x != 0 && std::isfinite(x); };
  switch (mode) {
    case cmMultiple:
      Factor = state.Count() > 0 ? 1.0 / state.Count() : 0;
      break;
    case cmAltitude:
    case cmGpsAltitude:
      Factor = usable(d) ? 2 / (3 * d) : 0;
      Offset = -b * Factor;
      Low = b;
      High = a;
      Unit = mode == cmAltitude ? s.UnitVal.aa : s.UnitVal.ga;
      LegendTitle = Tr("alt") + QStringLiteral(" [") + s.UnitStrAlt + QStringLiteral("]");
      break;
    case cmVario:
    case cmNetto: {
      // Both use the vertical speed range, never the adaptive one.
      const double m = bounds.High.w;
      Factor = usable(m) ? -1 / (6 * m) : 0;
      Offset = 1.0 / 3;
      Low = bounds.Low.w;
      High = bounds.High.w;
      Unit = s.UnitVal.w;
      LegendTitle = (mode == cmVario ? Tr("w") : Tr("net")) + QStringLiteral(" [") + s.UnitStrVar + QStringLiteral("]");
      break;
    }
    case cmGroundSpeed:
    case cmAirSpeed:
    case cmTaskSpeed:
      Factor = usable(d) ? -2 / (3 * d) : 0;
      Offset = 2.0 / 3 - b * Factor;
      Low = b;
      High = a;
      Unit = s.UnitVal.gsp;
      LegendTitle = (mode == cmGroundSpeed ? Tr("gs") : mode == cmAirSpeed ? Tr("TAS") : Tr("Vt")) +
                    QStringLiteral(" [") + s.UnitStrGsp + QStringLiteral("]");
      break;
    case cmFixAccuracy:
    case cmEnl:
    case cmMop:
      Factor = usable(a) ? -1 / (3 * a) : 0;
      Offset = 1.0 / 3;
      Low = b;
      High = a;
      if (mode == cmFixAccuracy) {
        Unit = s.UnitVal.fxa;
        LegendTitle = Tr("fxa") + QStringLiteral(" [") + s.UnitStrAlt + QStringLiteral("]");
      } else {
        Unit = 1;
        LegendTitle = (mode == cmEnl ? Tr("enl") : Tr("mop")) + QStringLiteral(" [-]");
      }
      break;
    case cmTime:
      Factor = -1.0 / 3;
      break;
    default:
      // The airspace mode's infringement list is the airspace container's
      // concern; nothing of the scale changes here.
      break;
  }
  Mode = mode;
}

void TColorScale::SetAdaptiveColor(bool on, const TFlightViewState& state) {
  Adaptive = on;
  SetColorScale(Mode, state);
}

uint32_t TColorScale::ValueColor(double value) const {
  const double h = Factor * value + Offset;
  return HueToColor(std::isfinite(h) ? h : 0);
}

double TColorScale::ColorValue(const TFix& fix, const TFlightViewState& state) const noexcept {
  double v = ModeValue(fix, Mode, state.Settings.TimeInc);
  if (IsSplitMode(Mode)) return v > 0 ? v + High : v + Low;
  if (Adaptive && IsSmoothableValue(Mode))
    v = ClampValue(KindOf(Mode), state.Bounds.AdaptiveLow, state.Bounds.AdaptiveHigh, static_cast<float>(v));
  return v;
}

bool TColorScale::LegendEnabled(int mode, int view) noexcept {
  const bool modeOk = (mode >= cmMultiple && mode <= cmMop) || mode == cmAirspace || mode == cmTask;
  return modeOk && (view == 4 || view == 5 || view == 7);
}

bool TColorScale::LabelledLegend(int mode) noexcept {
  return mode == cmMultiple || mode == cmGpsStatus || mode == cmAirspace || mode == cmTask;
}

int TColorScale::LegendWidth(int mode, const QFontMetrics& fm) {
  return fm.horizontalAdvance(LabelledLegend(mode) ? QStringLiteral("XXXXXXXXXXXX") : QStringLiteral("XXXXXXXX"));
}

bool TColorScale::HasLegendCursor(int mode) noexcept {
  return (mode >= cmAltitude && mode <= cmTaskSpeed) || mode == cmEnl || mode == cmMop;
}

std::vector<TLegendBox> TColorScale::LegendBoxes(const TFlightViewState& state) const {
  std::vector<TLegendBox> boxes;
  switch (Mode) {
    case cmMultiple:
      for (int i = 0; i < state.Count(); ++i) {
        const TFlight* f = state.Flights[static_cast<size_t>(i)];
        boxes.push_back({ValueColor(i), f ? CompIdOrRegistration(*f) : QStringLiteral("?")});
      }
      break;
    case cmGpsStatus:
      boxes = {{FixStatusColor({fsBad}), Tr("GPS Bad")},
               {FixStatusColor({fsNoSoaring}), Tr("Engine/Tow")},
               {FixStatusColor({fsOk}), Tr("GPS Ok")},
               {FixStatusColor({fsLeft}), Tr("Circ.Left")},
               {FixStatusColor({fsRight}), Tr("Circ.Right")}};
      break;
    case cmAirspace:
      boxes = {{FixAirspaceColor({fsOk}), Tr("OK")},
               {FixAirspaceColor({fsAir1}), Tr("Inside")},
               {FixAirspaceColor({fsAir2}), Tr("No Alt.")},
               {FixAirspaceColor({fsAir3}), Tr("Notam")}};
      break;
    case cmTask: {
      boxes.push_back({state.Settings.OutsideTaskColor, Tr("Before")});
      if (TFlight* active = state.Active()) {
        const int n = static_cast<int>(ReachedTaskPoints(*active).size());
        for (int k = 1; k < n; ++k)
          boxes.push_back({RainbowColor(k - 1, n), QString::number(k) + QStringLiteral(".") + Tr("Leg")});
      }
      break;
    }
    default:
      break;
  }
  return boxes;
}

void TColorScale::DrawLegend(QPainter& canvas, const QRect& r, const TFlightViewState& state) {
  if (!LabelledLegend(Mode)) {
    DrawValueScale(canvas, r, state);
    return;
  }
  const QFontMetrics fm = canvas.fontMetrics();
  const int h = fm.height(), s = fm.horizontalAdvance(QLatin1Char(' '));
  const std::vector<TLegendBox> boxes = LegendBoxes(state);
  const int right = r.x() + r.width();
  for (size_t k = 0; k < boxes.size(); ++k) {
    const int top = r.y() + h + 2 * h * static_cast<int>(k);
    const QRect box(r.x(), top, h, h);
    canvas.fillRect(box, ToQColor(boxes[k].Color));
    canvas.setPen(Qt::black);
    canvas.setBrush(Qt::NoBrush);
    canvas.drawRect(box.adjusted(0, 0, -1, -1));
    const QRect textRect(box.right() + 1 + s, top, std::max(0, right - s - (box.right() + 1 + s)), h);
    canvas.fillRect(textRect, canvas.background());
    canvas.setPen(Qt::gray);
    canvas.save();
    canvas.setClipRect(textRect);
    TextAt(canvas, textRect.x(), top, boxes[k].Text);
    canvas.restore();
  }
}

void TColorScale::DrawValueScale(QPainter& canvas, const QRect& r, const TFlightViewState& state) {
  const QFontMetrics fm = canvas.fontMetrics();
  const int h = fm.height(), s = fm.horizontalAdvance(QLatin1Char(' '));
  const int bottom = r.y() + r.height();
  const bool adaptive = !IsSplitMode(Mode) && AdaptiveApplies(Mode, state.Settings);
  if (adaptive) {
    // The bar spans the whole range; colours saturate at the adaptive bounds.
    SetAdaptiveColor(true, state);
    Low = BoundOf(state.Bounds.Low, Mode);
    High = BoundOf(state.Bounds.High, Mode);
  }
  const int w = std::max(fm.horizontalAdvance(FormatValue(QStringLiteral("%.0f "), Low * Unit)),
                         fm.horizontalAdvance(FormatValue(QStringLiteral("%.0f "), High * Unit)));
  const int barRight = r.x() + std::max(1, std::min(r.width() - w - 2 * s, 4 * s));
  canvas.setPen(Qt::black);
  TextAt(canvas, r.x(), bottom - h * 3 / 2, LegendTitle);
  const int rows = r.height() - 3 * h;
  LegendStep = rows > 0 ? (High - Low) / rows : 0;
  for (int y = r.y() + h; y <= bottom - 2 * h; ++y) {
    double v = (bottom - 2 * h - y) * LegendStep + Low;
    if (IsSplitMode(Mode))
      v = v > 0 ? v + High : v + Low;
    else if (adaptive)
      v = ClampValue(KindOf(Mode), state.Bounds.AdaptiveLow, state.Bounds.AdaptiveHigh, static_cast<float>(v));
    canvas.setPen(ToQColor(ValueColor(v)));
    canvas.drawLine(r.x(), y, barRight - 1, y);
  }
  if (adaptive) SetAdaptiveColor(false, state);
  // Labels only where the range has a height: a flat range shows its one colour.
  if (!(LegendStep > 0) || !std::isfinite(LegendStep)) return;
  double step = CalcGridStep(canvas, Unit, 1 / LegendStep);
  if (!(step > 0)) step = 1;
  double v = std::floor(High / step) * step;
  for (int i = 0; i < 256 && v >= Low; ++i, v -= step) {
    const int y = bottom - static_cast<int>(std::lround((v - Low) / LegendStep + 2 * h));
    canvas.setPen(Qt::black);
    TextAt(canvas, barRight + 2 * s, y - h / 2, ToDisplayNumber(FormatValue(QStringLiteral("%.0f"), v * Unit)));
    canvas.setPen(Qt::gray);
    canvas.drawLine(r.x(), y, barRight + s, y);
  }
}

void TColorScale::DrawLegendCursor(QPainter& canvas, int clientHeight, const TFlightViewState& state) const {
  const TFlight* active = state.Active();
  if (!active || !HasLegendCursor(Mode) || !(LegendStep > 0) || !std::isfinite(LegendStep)) return;
  const double v = ModeValue(active->CurrentFix(), Mode, state.Settings.TimeInc);
  if (IsNoValue(v)) return;
  const QFontMetrics fm = canvas.fontMetrics();
  const int h = fm.height(), s = fm.horizontalAdvance(QLatin1Char(' '));
  const int y = clientHeight - static_cast<int>(std::lround((v - Low) / LegendStep + 2 * h));
  canvas.setPen(ToQColor(kBlack));
  canvas.drawLine(0, y, 5 * s, y);
  canvas.drawLine(0, y + 1, 5 * s, y + 1);
}

TTrackColorer::TTrackColorer(const TColorScale& scale, const TFlightViewState& state, TFlight& flight, int position,
                             uint32_t fixedColor)
    : FScale(scale), FState(state), FFlight(flight), FFixedColor(fixedColor), FFlightColor(scale.ValueColor(position)) {
  if (scale.Mode == cmTask || state.Settings.ColorizeOnlyTask)
    for (const TReachedPoint& p : ReachedTaskPoints(flight)) FTaskTimes.push_back(p.Time);
  FOnlyTask = state.Settings.ColorizeOnlyTask && !FTaskTimes.empty();
  if (scale.Mode == cmSelection && flight.Count() > 0) {
    FSelStart = flight.GetSelectionStart();
    FSelEnd = flight.GetSelectionEnd();
  }
}

uint32_t TTrackColorer::FixColor(int index) const {
  const TFix& fix = FFlight.Fix(index);
  const uint32_t outside = FState.Settings.OutsideTaskColor;
  if (FOnlyTask && (fix.tsec < FTaskTimes.front() || fix.tsec > FTaskTimes.back())) return outside;
  switch (FScale.Mode) {
    case cmFixed:
      return FFixedColor;
    case cmMultiple:
      return FFlightColor;
    case cmGpsStatus:
      return FixStatusColor(fix.status);
    case cmAirspace:
      return FixAirspaceColor(fix.status);
    case cmTask: {
      const int n = static_cast<int>(FTaskTimes.size());
      for (int k = n - 1; k >= 0; --k)
        if (FTaskTimes[size_t(k)] < fix.tsec) return k < n - 1 ? RainbowColor(k, n) : outside;
      return outside;
    }
    case cmSelection:
      return index >= FSelStart && index <= FSelEnd ? kRed : kSilver;
    default:
      return FScale.ValueColor(FScale.ColorValue(fix, FState));
  }
}

QString CompIdOrRegistration(const TFlight& flight) {
  const TFlightHeader& h = flight.Header();
  if (!h.CompetitionId.trimmed().isEmpty()) return h.CompetitionId;
  if (!h.GliderId.isEmpty() && h.GliderId != QStringLiteral("Unknown")) return h.GliderId;
  return QStringLiteral("?");
}
