// The graph page of a flight window: the value axis box at the left, the
// buffered graph picture with its horizontal scroll bar, and the mouse on
// the graph (cursor, dragging, selection). The window owns the shared state
// and the colour scale; it hands cursor moves and status texts on through
// the callbacks.
#pragma once

#include <QWidget>
#include <functional>

#include "flightviews/flight_graph.h"

class QScrollBar;
class TPaintWin;
class TFlight;

class TFlightGraphView : public QWidget {
  Q_OBJECT
 public:
  TFlightGraphView(TFlightViewState& state, TColorScale& scale, QWidget* parent = nullptr);
  ~TFlightGraphView() override;

  TFlightGraph& Graph() noexcept { return FGraph; }
  TPaintWin* Picture() const noexcept { return FPicture; }
  QWidget* AxisBox() const noexcept { return FAxis; }
  QScrollBar* ScrollBar() const noexcept { return FScroll; }

  // --- Called by the window
  void SetGraphType(int type);
  // Applies a zoom text (the window's zoom box, resizes, changed flights).
  void SetGraphZoom(const QString& text, bool force);
  // The zoom text is applied again at the next paint (the legend's width changed).
  void SetRezoom() noexcept { FRezoom = true; }
  // The picture is drawn again (cursor moved, markers or colours changed).
  void Renew();
  // Scrolls so that a fix's time lies in the middle of the view.
  void ScrollToTime(int tsec);
  // Painting is held back (the window's splitter is being dragged).
  void SetPaintSuspended(bool suspended);

  // --- To the window
  // A cursor move by the user; without a handler the flight's cursor moves.
  std::function<void(TFlight& flight, int index)> OnCursorMove;
  // Text for status panel 1 ("" clears it).
  std::function<void(const QString& text)> OnStatusText;
  // The overlay of a frame has been painted (animation pacing).
  std::function<void()> OnFrameDrawn;
  // After a press: the window gives the focus back to its active control.
  std::function<void()> OnRefocus;

 protected:
  void resizeEvent(QResizeEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  TGraphViewport Viewport() const;
  double ScrolledNx() const;
  void PaintPicture();
  void PaintOverlay();
  void MouseDown(QMouseEvent* e);
  void MouseMove(QMouseEvent* e);
  void MouseUp(QMouseEvent* e);
  void MoveCursor(int index);

  TFlightViewState& FState;
  TColorScale& FScale;
  TFlightGraph FGraph;
  QWidget* FAxis = nullptr;
  TPaintWin* FPicture = nullptr;
  QScrollBar* FScroll = nullptr;
  bool FRezoom = false;
  bool FDragCursor = false;
  bool FSelecting = false;
  int FPointerX = 0;
};
