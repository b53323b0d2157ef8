// The drawing surface of every map view: a widget with a back buffer that
// restores exposed areas from the buffer, scrolls by shifting it so that the
// owner redraws only the uncovered strip, pans with the left mouse button and
// scrolls by itself while the mouse rests on an edge.
#pragma once

#include <QCursor>
#include <QEvent>
#include <QImage>
#include <QRect>
#include <QWidget>
#include <functional>

#include "core/main_messages.h"

class QPainter;
class QTimer;

// Cursor wanted for the position of the mouse and the pan state.
enum class TCursorState {
  csNormal,
  csNormalPan,
  csPanning,
  csLeft,
  csLeftTop,
  csTop,
  csRightTop,
  csRight,
  csRightBottom,
  csBottom,
  csLeftBottom,
};

// Posted to the control itself: redraw once the queued events are handled.
inline constexpr QEvent::Type PaintWinRedrawEvent = static_cast<QEvent::Type>(QEvent::User + UM_PAINTWIN_REDRAW);

class TPaintWin : public QWidget {
  Q_OBJECT
 public:
  explicit TPaintWin(QWidget* parent = nullptr);
  ~TPaintWin() override;

  // --- Owner's handlers
  // Draw the picture, at least ClipPos(), on Canvas() (the back buffer, clipped).
  std::function<void(TPaintWin*)> OnPaint;
  // After every paint; Canvas() is then the screen, what is drawn is not buffered.
  std::function<void(TPaintWin*)> OnPaintAfter;
  // The view is about to move by dx, dy pixels; the handler moves its view and may change both.
  std::function<void(TPaintWin*, int& dx, int& dy)> OnScroll;
  // Choose the cursor for a state; newCursor holds the current one.
  std::function<void(TPaintWin*, TCursorState state, QCursor& newCursor)> OnCursorChange;
  // Mouse handlers, called after the control's own handling (a press that
  // starts edge scrolling is not passed on).
  std::function<void(TPaintWin*, QMouseEvent*)> OnMouseDown;
  std::function<void(TPaintWin*, QMouseEvent*)> OnMouseMove;
  std::function<void(TPaintWin*, QMouseEvent*)> OnMouseUp;

  // --- Properties
  bool Pan() const noexcept { return FPan; }
  void SetPan(bool pan);
  int EdgeWidth = 16;            // pixels, width of the four edge zones
  unsigned EdgeTimeout = 2000;   // ms, waiting time on an edge
  unsigned EdgeRepeat = 50;      // ms, between automatic scroll steps
  double EdgeIncrement = 1.2;    // growth of the step at each step
  bool IgnorePaint = false;      // painting does nothing (the owner paints later)
  bool ForceRenew = false;       // every paint goes through OnPaint
  QRect ClipPos() const noexcept { return FClipPos; }
  const QImage& Image() const noexcept { return FImage; }
  QPainter* Canvas() const noexcept { return FCanvas; }
  bool IsOnEdge() const noexcept { return OnLeft || OnRight || OnTop || OnBottom; }
  bool PostPanning() const noexcept { return FPostPanning; }

  // --- State other windows may set
  bool BufferValid = false;         // the buffer holds the current picture
  bool FullRedrawOnScroll = false;  // the next pending scroll redraws everything
  int ScrollDX = 0, ScrollDY = 0;   // pixels, the scroll waiting for the next paint
  bool ScrollPending = false;
  int LastWidth = 0, LastHeight = 0;
  bool Panning = false;
  int PanX = 0, PanY = 0;
  bool OnLeft = false, OnRight = false, OnTop = false, OnBottom = false;
  QTimer* EdgeTimer = nullptr;  // owned; interval in ms
  int EdgeStep = 0;             // pixels, the next automatic scroll step
  bool FirstTick = false;

  // Scrolls the picture by dx, dy pixels at once; a later call before the
  // paint replaces the amounts. (0, 0) does nothing.
  void ScrollBy(int dx, int dy);
  // Redraws everything after the events already queued.
  void PostRedraw();
  // Text turned by angleDeg (counter-clockwise) around (x, y), darkening the
  // picture under it. Only while painting.
  void TextOutRotated(int x, int y, const QString& text, double angleDeg);
  void UpdateCursor();
  void ClearScroll() noexcept;
  // Edge zones under (x, y); returns whether automatic scrolling was armed.
  bool TestEdges(Qt::MouseButtons buttons, int x, int y);
  // The edge timer's tick (public so that tests can drive the timer).
  void EdgeTimerTick();

 protected:
  // Whether the widget with the keyboard focus belongs to this control's window.
  virtual bool FormHasFocus() const;

  bool event(QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void leaveEvent(QEvent* e) override;

 private:
  void ButtonDown(QMouseEvent* e, bool doubleClick);
  // Fills clip with the control's colour and lets the owner draw it into the buffer.
  void Render(const QRect& clip);
  // Copies the buffer's area to the screen and runs OnPaintAfter.
  void Present(QPainter& screen, const QRect& area);
  void StopEdgeTimer();

  bool FPan = false;
  bool FPostPanning = false;
  QRect FClipPos;
  QImage FImage;
  QPainter* FCanvas = nullptr;
};
