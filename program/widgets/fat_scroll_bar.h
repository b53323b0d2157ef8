// A scroll bar drawn entirely by the program: two arrow buttons, two track
// areas and a scroller, each with colours, brush styles or patterns for the
// states cold, hot and down, and repeat scrolling on a timer.
#pragma once

#include <QColor>
#include <QPixmap>
#include <QPolygon>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>

#include "widgets/interval_timer.h"

// Colour, brush style and pattern of one part for the three states.
class TStateStyleProperty {
 public:
  QColor ColorCold, ColorHot, ColorDown;
  Qt::BrushStyle StyleCold = Qt::SolidPattern, StyleHot = Qt::SolidPattern, StyleDown = Qt::SolidPattern;
  QPixmap PatternCold, PatternHot, PatternDown;  // a non-empty pattern is the brush
  std::function<void(TStateStyleProperty*)> OnChange;

  void Set(QColor cold, QColor hot, QColor down);
  // Call after changing members directly.
  void Changed() {
    if (OnChange) OnChange(this);
  }
};

enum TAreaState { asCold, asHot, asDown };

class TStyleProperty {
 public:
  TStyleProperty();
  TStyleProperty(const TStyleProperty&) = delete;
  TStyleProperty& operator=(const TStyleProperty&) = delete;
  TStateStyleProperty Border, Fill;
  std::function<void(TStyleProperty*)> OnChange;

  static QBrush BrushOf(const TStateStyleProperty& p, TAreaState state);
};

enum TScrollbarArea { saArrowDown, saArrowUp, saTrackDown, saTrackUp, saScroller, saNone };

class TFatScrollBar : public QWidget {
  Q_OBJECT
 public:
  explicit TFatScrollBar(QWidget* parent = nullptr);
  ~TFatScrollBar() override;

  Qt::Orientation Kind() const noexcept { return FKind; }
  void SetKind(Qt::Orientation kind);
  int Min() const noexcept { return FMin; }
  int Max() const noexcept { return FMax; }
  int Position() const noexcept { return FPosition; }
  // Ignored when negative or below Min.
  void SetMax(int value);
  // Ignored when negative or above Max.
  void SetMin(int value);
  // Ignored outside Min..Max.
  void SetPosition(int value);
  int SmallChange() const noexcept { return FSmallChange; }
  int LargeChange() const noexcept { return FLargeChange; }
  // Taken only when positive and below LargeChange.
  void SetSmallChange(int value);
  // Taken only when positive and not below SmallChange.
  void SetLargeChange(int value);
  // The size in use: at least 2, at most half the bar.
  int ArrowWidth() const noexcept { return FArrowWidth; }
  void SetArrowWidth(int value);
  int ArrowStretch() const noexcept { return FArrowStretch; }
  void SetArrowStretch(int percent);
  int ScrollerWidth() const noexcept { return FScrollerWidth; }
  void SetScrollerWidth(int value);
  // ms; taken only when 0 < value < 10000.
  int ScrollInterval() const noexcept { return FScrollInterval; }
  void SetScrollInterval(int ms);

  TStyleProperty StyleArrow, StyleArrowButton, StyleTrack, StyleScroller;
  std::function<void(TFatScrollBar*)> OnChange, OnMouseIn, OnMouseOut;

  QRect AreaRect(TScrollbarArea area) const { return FRects[area]; }
  TAreaState AreaState(TScrollbarArea area) const { return FStates[area]; }
  TScrollbarArea DownAt() const noexcept { return FDownAt; }
  const QPolygon& ArrowPolygon(bool up) const noexcept { return FArrows[up ? 1 : 0]; }
  // Replaces the repeat timer (tests drive their own).
  void SetRepeatTimer(std::unique_ptr<IIntervalTimer> timer);
  IIntervalTimer& RepeatTimer() const noexcept { return *FTimer; }

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void enterEvent(QEnterEvent* e) override;
  void leaveEvent(QEvent* e) override;

 private:
  void Recalc();
  void PlaceScroller();
  void MouseMove(QPoint at, Qt::MouseButtons buttons);
  void Tick();
  void StartRepeat(TScrollbarArea area);
  int Length() const;
  int Along(QPoint p) const { return FKind == Qt::Horizontal ? p.x() : p.y(); }
  QRect Span(int from, int to) const;
  void PaintArea(QPainter& p, TScrollbarArea area) const;
  const TStyleProperty& StyleOf(TScrollbarArea area) const;

  Qt::Orientation FKind = Qt::Horizontal;
  int FMin = 0, FMax = 100, FPosition = 0;
  int FSmallChange = 1, FLargeChange = 5;
  int FArrowWidth = 18, FArrowStretch = 35, FScrollerWidth = 18, FScrollInterval = 50;
  int FArrowWidthSet = 18, FScrollerWidthSet = 18;  // as asked for, before the limits
  std::array<QRect, 6> FRects{};
  std::array<TAreaState, 6> FStates{};
  std::array<QPolygon, 2> FArrows;
  TScrollbarArea FDownAt = saNone, FRepeatArea = saNone;
  bool FDragging = false;
  int FDragOffset = 0;
  QPoint FLastPos{-1, -1};
  Qt::MouseButtons FLastButtons;
  std::unique_ptr<IIntervalTimer> FTimer;
};
