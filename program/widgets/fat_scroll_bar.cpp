/*
 * Lays out, paints and hit-tests its own five areas. Recalc sizes the arrows, the scroller and the
 * triangles from the bar's length and the widths asked for. PlaceScroller then puts the scroller
 * from Min, Max and Position and splits the track around it. The mouse handlers give each area a
 * cold, hot or down state, and either start a drag of the scroller or start the repeat timer,
 * whose Tick steps Position while the pointer stays on the pressed area. Painting picks each
 * area's brushes from its style by that state.
 */
#include "widgets/fat_scroll_bar.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace {

// v / 100 * p, rounded to the nearest integer, halves to even.
int Pct(int v, int p) { return int(std::nearbyint(v / 100.0 * p)); }

// Painting and every mouse handler walk the areas in this order, so the scroller is painted last.
constexpr TScrollbarArea kHitOrder[] = {saArrowDown, saArrowUp, saTrackDown, saTrackUp, saScroller};

}  // namespace

// The three colours change together and OnChange fires once.
void TStateStyleProperty::Set(QColor cold, QColor hot, QColor down) {
  ColorCold = cold;
  ColorHot = hot;
  ColorDown = down;
  Changed();
}

TStyleProperty::TStyleProperty() {
  // Both parts forward their change to the style's OnChange; the lambda captures this, so the
  // object must stay where it was built.
  Border.OnChange = [this](TStateStyleProperty*) {
    if (OnChange) OnChange(this);
  };
  Fill.OnChange = Border.OnChange;
}

// A pattern for the state wins; only without one do the colour and brush style of that state make
// the brush.
QBrush TStyleProperty::BrushOf(const TStateStyleProperty& p, TAreaState state) {
  const QPixmap& pattern = state == asDown ? p.PatternDown : state == asHot ? p.PatternHot : p.PatternCold;
  if (!pattern.isNull()) return QBrush(pattern);
  const QColor& c = state == asDown ? p.ColorDown : state == asHot ? p.ColorHot : p.ColorCold;
  const Qt::BrushStyle s = state == asDown ? p.StyleDown : state == asHot ? p.StyleHot : p.StyleCold;
  return QBrush(c, s);
}

// The default colours come from the application palette; every style change repaints the whole
// bar.
TFatScrollBar::TFatScrollBar(QWidget* parent) : QWidget(parent), FTimer(std::make_unique<TQtIntervalTimer>()) {
  const QPalette& pal = QApplication::palette();
  const QColor text = pal.color(QPalette::WindowText), window = pal.color(QPalette::Base);
  const QColor face = pal.color(QPalette::Button), shadow = pal.color(QPalette::Dark);
  StyleArrow.Border.Set(text, window, window);
  StyleArrow.Fill.Set(text, window, window);
  StyleArrowButton.Border.Set(shadow, shadow, window);
  StyleArrowButton.Fill.Set(face, shadow, text);
  StyleTrack.Border.Set(shadow, shadow, window);
  StyleTrack.Fill.Set(window, shadow, text);
  StyleScroller.Border.Set(shadow, shadow, window);
  StyleScroller.Fill.Set(face, shadow, text);
  for (TStyleProperty* s : {&StyleArrow, &StyleArrowButton, &StyleTrack, &StyleScroller})
    s->OnChange = [this](TStyleProperty*) { update(); };
  FStates.fill(asCold);
  // Tracking without a button lets MouseMove show the hot state on hover.
  setMouseTracking(true);
  // Wires the new timer's OnTimer to Tick, which the timer made in the initialiser list never
  // gets.
  SetRepeatTimer(std::make_unique<TQtIntervalTimer>());
  // A horizontal bar 150 by 18 pixels; Recalc is called directly rather than waiting for a resize
  // event.
  resize(150, FArrowWidth);
  Recalc();
}

TFatScrollBar::~TFatScrollBar() = default;

void TFatScrollBar::SetRepeatTimer(std::unique_ptr<IIntervalTimer> timer) {
  FTimer = std::move(timer);
  // The new timer starts off and takes the current interval, so a running repeat does not carry
  // over.
  FTimer->SetEnabled(false);
  FTimer->SetInterval(FScrollInterval);
  FTimer->OnTimer = [this] { Tick(); };
}

int TFatScrollBar::Length() const { return FKind == Qt::Horizontal ? width() : height(); }

QRect TFatScrollBar::Span(int from, int to) const {
  return FKind == Qt::Horizontal ? QRect(from, 0, to - from, height()) : QRect(0, from, width(), to - from);
}

void TFatScrollBar::Recalc() {
  const int len = Length();
  // The limits apply to the sizes in use; the values asked for stay, so a
  // bar that grows again gets them back.
  FArrowWidth = std::max(2, std::min(FArrowWidthSet, len / 2));
  // Example: length 150 gives arrows of min(18, 75) = 18 and a scroller of min(18, 150 - 36 - 1) =
  // 18. Length 20 gives arrows of 10 and a scroller of max(2, -1) = 2.
  FScrollerWidth = std::max(2, std::min(FScrollerWidthSet, len - 2 * FArrowWidth - 1));
  FArrowStretch = std::clamp(FArrowStretch, 1, 100);
  const int w = FArrowWidth, s = FArrowStretch;
  FRects[saArrowDown] = Span(0, w);
  FRects[saArrowUp] = Span(len - w, len);
  // The triangles, pointing away from the track.
  if (FKind == Qt::Horizontal) {
    const int h = height();
    // Example, w = h = 18, s = 35: the tip is at (6, 9) and the base runs from (12, 6) to (12,
    // 12), pointing left. The second triangle mirrors it and is moved to the far end.
    FArrows[0] = QPolygon({QPoint(Pct(w, s), Pct(h, 50)), QPoint(Pct(w, 100 - s), Pct(h, s)),
                           QPoint(Pct(w, 100 - s), Pct(h, 100 - s))});
    FArrows[1] = QPolygon({QPoint(Pct(w, 100 - s), Pct(h, 50)), QPoint(Pct(w, s), Pct(h, s)),
                           QPoint(Pct(w, s), Pct(h, 100 - s))})
                     .translated(len - w, 0);
  } else {
    const int t = width();
    FArrows[0] = QPolygon({QPoint(Pct(t, 50), Pct(w, s)), QPoint(Pct(t, s), Pct(w, 100 - s)),
                           QPoint(Pct(t, 100 - s), Pct(w, 100 - s))});
    FArrows[1] = QPolygon({QPoint(Pct(t, 50), Pct(w, 100 - s)), QPoint(Pct(t, s), Pct(w, s)),
                           QPoint(Pct(t, 100 - s), Pct(w, s))})
                     .translated(0, len - w);
  }
  PlaceScroller();
}

void TFatScrollBar::PlaceScroller() {
  const int trackStart = FArrowWidth, trackEnd = Length() - FArrowWidth;
  // The scroller stands at (Position - Min) / (Max - Min) of its way.
  const double fraction = FMax > FMin ? double(FPosition - FMin) / (FMax - FMin) : 0.0;
  // Example: length 150, arrows 18, scroller 18 and Position 50 of 0..100 give 96 pixels of travel
  // and a start of 18 + 48 = 66. The scroller spans 66..84, the lower track 18..66 and the upper
  // 84..132. With Max equal to Min the scroller sits at the track's start.
  const int start = trackStart + int(std::nearbyint((trackEnd - trackStart - FScrollerWidth) * fraction));
  FRects[saScroller] = Span(start, start + FScrollerWidth);
  FRects[saTrackDown] = Span(trackStart, start);
  FRects[saTrackUp] = Span(start + FScrollerWidth, trackEnd);
}

void TFatScrollBar::SetKind(Qt::Orientation kind) {
  if (kind == FKind) return;
  FKind = kind;
  // Length switches axis, so every rectangle and triangle must be rebuilt.
  Recalc();
  update();
}

void TFatScrollBar::SetMax(int value) {
  if (value < 0 || value < FMin || value == FMax) return;
  FMax = value;
  PlaceScroller();
  update();
}

void TFatScrollBar::SetMin(int value) {
  if (value < 0 || value > FMax || value == FMin) return;
  FMin = value;
  PlaceScroller();
  update();
}

void TFatScrollBar::SetPosition(int value) {
  if (value < FMin || value > FMax || value == FPosition) return;
  FPosition = value;
  PlaceScroller();
  update();
  // OnChange fires only for an accepted, different value, so a refused or repeated step never
  // signals.
  if (OnChange) OnChange(this);
}

void TFatScrollBar::SetSmallChange(int value) {
  // Example: with SmallChange 1 and LargeChange 5, SetSmallChange(5) is refused but
  // SetLargeChange(1) is taken.
  if (value > 0 && value < FLargeChange) FSmallChange = value;
}

void TFatScrollBar::SetLargeChange(int value) {
  if (value > 0 && value >= FSmallChange) FLargeChange = value;
}

void TFatScrollBar::SetArrowWidth(int value) {
  // The value asked for is kept; Recalc applies the limits for the current length.
  FArrowWidthSet = value;
  Recalc();
  update();
}

void TFatScrollBar::SetArrowStretch(int percent) {
  // Values above 100 are cut back by Recalc.
  FArrowStretch = percent <= 0 ? 1 : percent;
  Recalc();
  update();
}

void TFatScrollBar::SetScrollerWidth(int value) {
  FScrollerWidthSet = value;
  Recalc();
  update();
}

void TFatScrollBar::SetScrollInterval(int ms) {
  if (ms <= 0 || ms >= 10000) return;
  FScrollInterval = ms;
  // The running timer takes the new interval at once.
  FTimer->SetInterval(ms);
}

void TFatScrollBar::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  Recalc();
}

const TStyleProperty& TFatScrollBar::StyleOf(TScrollbarArea area) const {
  switch (area) {
    case saArrowDown:
    case saArrowUp: return StyleArrowButton;
    case saTrackDown:
    case saTrackUp: return StyleTrack;
    default: return StyleScroller;
  }
}

void TFatScrollBar::PaintArea(QPainter& p, TScrollbarArea area) const {
  const QRect r = FRects[area];
  // A track squeezed to nothing by a scroller at its end is not drawn.
  if (r.isEmpty()) return;
  const TStyleProperty& style = StyleOf(area);
  const TAreaState state = FStates[area];
  p.fillRect(r, TStyleProperty::BrushOf(style.Fill, state));
  // A one-pixel frame in the border brush.
  const QBrush border = TStyleProperty::BrushOf(style.Border, state);
  // Four one-pixel strips drawn inside r, because bottom() and right() are the last pixels inside
  // it.
  p.fillRect(QRect(r.left(), r.top(), r.width(), 1), border);
  p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), border);
  p.fillRect(QRect(r.left(), r.top(), 1, r.height()), border);
  p.fillRect(QRect(r.right(), r.top(), 1, r.height()), border);
  if (area == saArrowDown || area == saArrowUp) {
    p.setBrush(TStyleProperty::BrushOf(StyleArrow.Fill, state));
    // The triangle's outline uses only the border colours; a border pattern or brush style is not
    // applied to it.
    const QColor& pen = state == asDown ? StyleArrow.Border.ColorDown
                        : state == asHot ? StyleArrow.Border.ColorHot
                                         : StyleArrow.Border.ColorCold;
    p.setPen(pen);
    // The antialiasing hint is undone before the next area's rectangles are filled.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.drawPolygon(FArrows[area == saArrowUp ? 1 : 0]);
    p.restore();
  }
}

void TFatScrollBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  for (TScrollbarArea a : kHitOrder) PaintArea(p, a);
}

void TFatScrollBar::StartRepeat(TScrollbarArea area) {
  if (area == saScroller) return;
  FRepeatArea = area;
  // The first step comes only after one interval, since the press itself does not move Position.
  if (!FTimer->Enabled()) FTimer->SetEnabled(true);
}

void TFatScrollBar::mousePressEvent(QMouseEvent* e) {
  QWidget::mousePressEvent(e);
  const QPoint at = e->position().toPoint();
  // Tick reuses the last position and buttons to check that the pointer is still on the pressed
  // area.
  FLastPos = at;
  FLastButtons = e->buttons();
  const bool left = e->button() == Qt::LeftButton;
  for (TScrollbarArea a : kHitOrder) {
    TAreaState s = asCold;
    if (FRects[a].contains(at)) {
      if (left) {
        s = asDown;
        FDownAt = a;
        if (a == saScroller) {
          FDragging = true;
          // The offset from the scroller's leading edge to the mouse keeps the scroller from
          // jumping under the pointer.
          FDragOffset = Along(at) - Along(FRects[saScroller].topLeft());
        } else {
          StartRepeat(a);
        }
      } else {
        // A press with another button only marks the area hot; every area the mouse is not over
        // turns cold.
        s = asHot;
      }
    }
    if (s != FStates[a]) {
      FStates[a] = s;
      update(FRects[a]);
    }
  }
}

void TFatScrollBar::MouseMove(QPoint at, Qt::MouseButtons buttons) {
  FLastPos = at;
  FLastButtons = buttons;
  const bool left = buttons & Qt::LeftButton;
  if (left && FDownAt == saScroller && FDragging) {
    const int way = Length() - 2 * FArrowWidth - FScrollerWidth;
    if (way > 0) {
      // Example: travel 96, offset 5 and the mouse at 71 give (71 - 18 - 5) / 96 = 50 %, so
      // Position 50 of 0..100.
      const double fraction = double(Along(at) - FArrowWidth - FDragOffset) / way * 100;
      // Outside Min..Max the value is refused, so the scroller stops at the ends.
      SetPosition(FMin + int(std::nearbyint((FMax - FMin) * fraction / 100)));
    }
    return;
  }
  for (TScrollbarArea a : kHitOrder) {
    TAreaState s = asCold;
    if (FRects[a].contains(at)) {
      s = asHot;
      if (left && a == FDownAt) {
        s = asDown;
        // Coming back onto the pressed area with the left button held restarts the repeat that
        // Tick stopped when the pointer left.
        StartRepeat(a);
      }
    }
    if (s != FStates[a]) {
      FStates[a] = s;
      update(FRects[a]);
    }
  }
}

void TFatScrollBar::mouseMoveEvent(QMouseEvent* e) {
  QWidget::mouseMoveEvent(e);
  MouseMove(e->position().toPoint(), e->buttons());
}

void TFatScrollBar::mouseReleaseEvent(QMouseEvent* e) {
  QWidget::mouseReleaseEvent(e);
  const QPoint at = e->position().toPoint();
  FLastPos = at;
  FLastButtons = e->buttons();
  // Stopping the timer on any left release ends a repeat even if the pointer is off the bar.
  if (e->button() == Qt::LeftButton) FTimer->SetEnabled(false);
  for (TScrollbarArea a : kHitOrder) {
    TAreaState s = asCold;
    if (FRects[a].contains(at)) {
      s = asHot;
      // A release of any button over the pressed area ends the press.
      if (a == FDownAt) {
        FDragging = false;
        FRepeatArea = saNone;
        FDownAt = saNone;
      }
    }
    if (s != FStates[a]) {
      FStates[a] = s;
      update(FRects[a]);
    }
  }
  if (e->button() == Qt::LeftButton) {
    // Released elsewhere: the press is over all the same.
    FDragging = false;
    FDownAt = saNone;
    FRepeatArea = saNone;
  }
}

void TFatScrollBar::Tick() {
  // The track rectangles follow the scroller, so a track press stops once the scroller reaches the
  // pointer. MouseMove then sets the areas to hot or cold for where the pointer now is.
  if (FRepeatArea == saNone || !FRects[FRepeatArea].contains(FLastPos) || FRepeatArea != FDownAt) {
    FTimer->SetEnabled(false);
    MouseMove(FLastPos, FLastButtons);
    return;
  }
  switch (FRepeatArea) {
    // At Min or Max SetPosition gets an unchanged value, returns early and fires no OnChange.
    case saArrowDown: SetPosition(std::max(FPosition - FSmallChange, FMin)); break;
    case saArrowUp: SetPosition(std::min(FPosition + FSmallChange, FMax)); break;
    case saTrackDown: SetPosition(std::max(FPosition - FLargeChange, FMin)); break;
    case saTrackUp: SetPosition(std::min(FPosition + FLargeChange, FMax)); break;
    default: break;
  }
}

void TFatScrollBar::enterEvent(QEnterEvent* e) {
  QWidget::enterEvent(e);
  if (OnMouseIn) OnMouseIn(this);
}

void TFatScrollBar::leaveEvent(QEvent* e) {
  QWidget::leaveEvent(e);
  // (-1, -1) lies in no area and no button is given, so every area goes cold without touching a
  // drag.
  MouseMove(QPoint(-1, -1), Qt::NoButton);
  if (OnMouseOut) OnMouseOut(this);
}
