/*
 * Implements the map view's drawing surface. A paint event does one of three things: it copies the
 * back buffer to the screen, it renders the owner's picture into the buffer through OnPaint, or it
 * carries out a pending scroll by shifting the buffer and rendering only the uncovered strips.
 * ScrollBy stores the amounts and repaints at once. The paint then asks OnScroll first for the
 * horizontal part and then for the vertical part, so the owner's view moves before each strip is
 * drawn. Resting on an edge arms a timer whose ticks scroll by a growing step, and dragging with
 * pan mode on scrolls by the mouse movement.
 */
#include "widgets/paint_win.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/rounding.h"

namespace {

// Moves the picture by dx or dy pixels (positive: right, down); the uncovered
// strip keeps its old pixels until it is redrawn.
void ShiftImage(QImage& img, int dx, int dy) {
  const int w = img.width(), h = img.height();
  constexpr int bpp = 4;  // Format_RGB32
  // A shift as wide as the image or wider leaves the pixels untouched, and the caller then redraws
  // everything. Each row overlaps itself, hence memmove: with w = 10 and dx = 3, pixels 0..6 move
  // to 3..9 and pixels 0..2 keep their old values.
  if (dx != 0 && std::abs(dx) < w) {
    for (int y = 0; y < h; ++y) {
      uchar* row = img.scanLine(y);
      if (dx > 0)
        std::memmove(row + size_t(dx) * bpp, row, size_t(w - dx) * bpp);
      else
        std::memmove(row, row + size_t(-dx) * bpp, size_t(w + dx) * bpp);
    }
  }
  // Vertical shifts move whole scan lines in one block, which relies on the lines lying one after
  // another, bytesPerLine apart.
  if (dy != 0 && std::abs(dy) < h) {
    const size_t bpl = static_cast<size_t>(img.bytesPerLine());
    uchar* bits = img.bits();
    if (dy > 0)
      std::memmove(bits + size_t(dy) * bpl, bits, size_t(h - dy) * bpl);
    else
      std::memmove(bits, bits + size_t(-dy) * bpl, size_t(h + dy) * bpl);
  }
}

// Points Canvas() at a painter for the duration of a handler.
class TCanvasScope {
 public:
  // Holds a reference to the control's FCanvas, so the destructor clears it even when the handler
  // throws.
  TCanvasScope(QPainter*& slot, QPainter* painter) : FSlot(slot) { FSlot = painter; }
  ~TCanvasScope() { FSlot = nullptr; }
  TCanvasScope(const TCanvasScope&) = delete;
  TCanvasScope& operator=(const TCanvasScope&) = delete;

 private:
  QPainter*& FSlot;
};

}  // namespace

// No system background and opaque painting, because every paint covers its area from the buffer.
// Mouse tracking delivers moves without a button, which edge detection needs.
TPaintWin::TPaintWin(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
  setMouseTracking(true);
  resize(100, 100);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  setPalette(pal);
  // The timer starts at the fast interval; TestEdges switches it to the long wait when the mouse
  // only rests on an edge.
  EdgeTimer = new QTimer(this);
  EdgeTimer->setInterval(static_cast<int>(EdgeRepeat));
  connect(EdgeTimer, &QTimer::timeout, this, &TPaintWin::EdgeTimerTick);
}

TPaintWin::~TPaintWin() = default;

void TPaintWin::SetPan(bool pan) {
  FPan = pan;
  UpdateCursor();
}

// repaint rather than update, so the stored amounts are used by a paint that runs now.
void TPaintWin::ScrollBy(int dx, int dy) {
  if (dx == 0 && dy == 0) return;
  ScrollPending = true;
  ScrollDX = dx;
  ScrollDY = dy;
  repaint();
}

// Queued, so event() clears IgnorePaint and the buffer only after the events already waiting have
// been handled.
void TPaintWin::PostRedraw() { QCoreApplication::postEvent(this, new QEvent(PaintWinRedrawEvent)); }

void TPaintWin::ClearScroll() noexcept {
  ScrollDX = 0;
  ScrollDY = 0;
  ScrollPending = false;
}

bool TPaintWin::event(QEvent* e) {
  if (e->type() == PaintWinRedrawEvent) {
    IgnorePaint = false;
    BufferValid = false;
    update();
    return true;
  }
  return QWidget::event(e);
}

// Only pixels inside clip change, because both the fill and the owner's drawing are clipped to it.
void TPaintWin::Render(const QRect& clip) {
  QPainter p(&FImage);
  p.setClipRect(clip);
  p.fillRect(clip, palette().color(QPalette::Window));
  p.setFont(font());
  p.setPen(palette().color(QPalette::WindowText));
  p.setBrush(palette().color(QPalette::Window));
  TCanvasScope scope(FCanvas, &p);
  if (OnPaint) OnPaint(this);
}

void TPaintWin::Present(QPainter& screen, const QRect& area) {
  screen.drawImage(area, FImage, area);
  screen.setFont(font());
  TCanvasScope scope(FCanvas, &screen);
  if (OnPaintAfter) OnPaintAfter(this);
}

void TPaintWin::paintEvent(QPaintEvent* e) {
  if (IgnorePaint) return;
  FClipPos = e->rect();
  const int w = width(), h = height();
  // A new size reallocates the buffer and loses its contents, so it has to be rendered again.
  if (w != LastWidth || h != LastHeight) {
    BufferValid = false;
    LastWidth = w;
    LastHeight = h;
    FImage = QImage(std::max(w, 1), std::max(h, 1), QImage::Format_RGB32);
  }
  QPainter screen(this);
  if (!ScrollPending) {
    if (BufferValid && !ForceRenew) {
      Present(screen, FClipPos);
      return;
    }
    // A partial render into an invalid buffer would keep stale pixels around it.
    if (!BufferValid) FClipPos = rect();
    Render(FClipPos);
    BufferValid = true;
    // Only the exposed area is copied to the screen, even after a full render.
    Present(screen, e->rect());
    return;
  }

  // OnScroll gets the horizontal part alone here and the vertical part alone further down, so the
  // owner moves its view one axis at a time and may cut or cancel each amount.
  int dx = ScrollDX, dy = ScrollDY, none = 0;
  if (OnScroll) OnScroll(this, dx, none);
  ScrollDX = dx;
  // Without a valid buffer there is nothing to shift: redraw it all.
  if (FullRedrawOnScroll || !BufferValid || std::abs(ScrollDX) > w || std::abs(ScrollDY) > h) {
    none = 0;
    if (OnScroll) OnScroll(this, none, dy);
    FullRedrawOnScroll = false;
    FClipPos = rect();
    Render(FClipPos);
  } else {
    if (ScrollDX != 0) {
      // A positive dx moves the picture right and uncovers a strip on the left. With w = 800, dx =
      // 30 gives the strip x 0..29 and dx = -30 gives x 770..799.
      FClipPos = ScrollDX > 0 ? QRect(0, 0, ScrollDX, h) : QRect(w + ScrollDX, 0, -ScrollDX, h);
      ShiftImage(FImage, ScrollDX, 0);
      Render(FClipPos);
      BufferValid = true;
      ScrollDX = 0;
    }
    none = 0;
    if (OnScroll) OnScroll(this, none, dy);
    ScrollDY = dy;
    // When the owner cancels the vertical part, the horizontally shifted buffer is shown as it is.
    if (ScrollDY == 0) {
      ClearScroll();
      Present(screen, rect());
      return;
    }
    FClipPos = ScrollDY > 0 ? QRect(0, 0, w, ScrollDY) : QRect(0, h + ScrollDY, w, -ScrollDY);
    ShiftImage(FImage, 0, ScrollDY);
    Render(FClipPos);
  }
  ClearScroll();
  BufferValid = true;
  Present(screen, rect());
}

// Draws the text black on a white square centred on (x, y) and then multiplies the square onto the
// canvas, so the picture shows through wherever the square is white.
void TPaintWin::TextOutRotated(int x, int y, const QString& text, double angleDeg) {
  if (FCanvas == nullptr) return;
  QFont f = font();
  f.setPointSize(9);
  const QFontMetrics bmpMetrics(f);
  // w is half the square's side. For text 80 pixels wide and a line height of 14, w = 48 and the
  // square is 96 by 96.
  const int w = (bmpMetrics.horizontalAdvance(text) + QFontMetrics(FCanvas->font()).height()) / 2 + 1;
  QImage bmp(2 * w, 2 * w, QImage::Format_RGB32);
  bmp.fill(Qt::white);
  {
    QPainter p(&bmp);
    p.setFont(f);
    p.setPen(Qt::black);
    p.translate(w, w);
    p.rotate(-angleDeg);  // screen y grows downwards
    // Bottom-centre of the text at the turning point.
    p.drawText(QPointF(-bmpMetrics.horizontalAdvance(text) / 2.0, -bmpMetrics.descent()), text);
  }
  // White leaves the picture, black text darkens it.
  const QPainter::CompositionMode mode = FCanvas->compositionMode();
  FCanvas->setCompositionMode(QPainter::CompositionMode_Multiply);
  FCanvas->drawImage(QRect(x - w, y - w, 2 * w, 2 * w), bmp);
  // The previous mode is restored so the handler's later drawing is not multiplied.
  FCanvas->setCompositionMode(mode);
}

// Corners win over sides, and sides win over panning; without OnCursorChange nothing changes. The
// handler edits a copy of the current cursor. The copy is applied when its shape differs, and
// always for bitmap cursors, because two bitmap cursors have the same shape.
void TPaintWin::UpdateCursor() {
  if (!OnCursorChange) return;
  TCursorState state;
  if (OnLeft)
    state = OnBottom ? TCursorState::csLeftBottom : OnTop ? TCursorState::csLeftTop : TCursorState::csLeft;
  else if (OnRight)
    state = OnBottom ? TCursorState::csRightBottom : OnTop ? TCursorState::csRightTop : TCursorState::csRight;
  else if (OnTop)
    state = TCursorState::csTop;
  else if (OnBottom)
    state = TCursorState::csBottom;
  else if (Panning)
    state = TCursorState::csPanning;
  else
    state = FPan ? TCursorState::csNormalPan : TCursorState::csNormal;
  QCursor c = cursor();
  OnCursorChange(this, state, c);
  if (c.shape() != cursor().shape() || c.shape() == Qt::BitmapCursor) setCursor(c);
}

// The right and bottom zones are measured from the far side: with width 400 and EdgeWidth 16, any
// x from 385 on counts as right. The early return while the zones stay the same keeps each move
// from restarting a running timer.
bool TPaintWin::TestEdges(Qt::MouseButtons buttons, int x, int y) {
  const bool left = x < EdgeWidth, right = x > width() - EdgeWidth;
  const bool top = y < EdgeWidth, bottom = y > height() - EdgeWidth;
  if (left == OnLeft && right == OnRight && top == OnTop && bottom == OnBottom) return false;
  const bool wasOnEdge = IsOnEdge();
  OnLeft = left;
  OnRight = right;
  OnTop = top;
  OnBottom = bottom;
  UpdateCursor();
  // Any change of zone stops the timer and drops a pending scroll before arming again.
  EdgeTimer->stop();
  ClearScroll();
  if (!IsOnEdge()) return false;
  EdgeStep = EdgeWidth;
  // Arriving on an edge from inside without the left button waits EdgeTimeout. Moving between
  // zones or holding the button keeps the current interval.
  if (!wasOnEdge && !(buttons & Qt::LeftButton)) EdgeTimer->setInterval(static_cast<int>(EdgeTimeout));
  FirstTick = true;
  EdgeTimer->start();
  return true;
}

void TPaintWin::StopEdgeTimer() {
  EdgeTimer->setInterval(static_cast<int>(EdgeTimeout));
  EdgeTimer->stop();
  ClearScroll();
}

void TPaintWin::EdgeTimerTick() {
  // When this control's window is not the active one, the edges are cleared and scrolling stops.
  if (!FormHasFocus()) {
    OnLeft = OnRight = OnTop = OnBottom = false;
    StopEdgeTimer();
    UpdateCursor();
    return;
  }
  // The first long wait is skipped once: scrolling starts two timeouts after reaching the edge.
  if (FirstTick && EdgeTimer->interval() > static_cast<int>(EdgeRepeat)) {
    FirstTick = false;
    return;
  }
  EdgeTimer->setInterval(static_cast<int>(EdgeRepeat));
  // Resting on the left edge scrolls the picture right (positive dx), bringing in what lies left
  // of the view.
  const int dx = OnLeft ? EdgeStep : OnRight ? -EdgeStep : 0;
  const int dy = OnTop ? EdgeStep : OnBottom ? -EdgeStep : 0;
  ScrollBy(dx, dy);
  // The step grows by EdgeIncrement each tick, 16, 19, 23, 28 with the defaults. It is held below
  // 2^28 and then to two thirds of the control's height and width.
  const int64_t grown = RoundToInt64(EdgeStep * EdgeIncrement);
  EdgeStep = static_cast<int>(std::clamp<int64_t>(grown, 0, 1 << 28));
  if (3 * EdgeStep > 2 * height()) EdgeStep = 2 * height() / 3;
  if (3 * EdgeStep > 2 * width()) EdgeStep = 2 * width() / 3;
}

// Compares the application's active window with this control's top-level window.
bool TPaintWin::FormHasFocus() const { return QApplication::activeWindow() == window(); }

void TPaintWin::ButtonDown(QMouseEvent* e, bool doubleClick) {
  // Clearing the flags first makes TestEdges see a change, so a press inside a zone always arms
  // the timer.
  OnLeft = OnRight = OnTop = OnBottom = false;
  FPostPanning = false;
  const QPoint p = e->position().toPoint();
  const bool leftButton = e->button() == Qt::LeftButton;
  if (leftButton && TestEdges(e->buttons(), p.x(), p.y())) {
    // Pressing on an edge scrolls at the fast rate and is not passed on.
    EdgeTimer->setInterval(static_cast<int>(EdgeRepeat));
    return;
  }
  // Alt or Shift with the left button leaves panning off. A double click records the position but
  // does not start panning.
  if (FPan && leftButton && !(e->modifiers() & (Qt::AltModifier | Qt::ShiftModifier))) {
    Panning = !doubleClick;
    PanX = p.x();
    PanY = p.y();
    UpdateCursor();
  }
  if (OnMouseDown) OnMouseDown(this, e);
}

void TPaintWin::mousePressEvent(QMouseEvent* e) { ButtonDown(e, false); }

void TPaintWin::mouseDoubleClickEvent(QMouseEvent* e) { ButtonDown(e, true); }

void TPaintWin::mouseMoveEvent(QMouseEvent* e) {
  if (FormHasFocus()) {
    const QPoint p = e->position().toPoint();
    // PanX and PanY follow the mouse, so each move scrolls by the distance since the previous one.
    if (Panning) {
      ScrollBy(p.x() - PanX, p.y() - PanY);
      FPostPanning = true;
      PanX = p.x();
      PanY = p.y();
    } else {
      TestEdges(e->buttons(), p.x(), p.y());
    }
  }
  if (OnMouseMove) OnMouseMove(this, e);
}

void TPaintWin::mouseReleaseEvent(QMouseEvent* e) {
  // PostPanning stays set while OnMouseUp runs, so the owner can tell a drag from a click, and is
  // cleared afterwards.
  Panning = false;
  if (EdgeTimer->isActive()) StopEdgeTimer();
  if (OnMouseUp) OnMouseUp(this, e);  // still sees PostPanning
  FPostPanning = false;
  UpdateCursor();
}

void TPaintWin::leaveEvent(QEvent* e) {
  QWidget::leaveEvent(e);
  OnLeft = OnRight = OnTop = OnBottom = false;
  if (EdgeTimer->isActive()) StopEdgeTimer();
  UpdateCursor();
}
