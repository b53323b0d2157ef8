#include "flightviews/flight_graph_view.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>
#include <cmath>

#include "flights/flight.h"
#include "widgets/paint_win.h"

namespace {

constexpr int kAxisWidth = 50;   // pixels
constexpr int kScrollStep = 8;   // pixels per scroll-bar step
constexpr int kGrabDistance = 5; // pixels around the cursor that grab it

}  // namespace

TFlightGraphView::TFlightGraphView(TFlightViewState& state, TColorScale& scale, QWidget* parent)
    : QWidget(parent), FState(state), FScale(scale), FGraph(state, scale) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  FAxis = new QWidget(this);
  FAxis->setFixedWidth(kAxisWidth);
  FAxis->installEventFilter(this);
  row->addWidget(FAxis);
  auto* column = new QVBoxLayout;
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  FPicture = new TPaintWin(this);
  FPicture->EdgeWidth = 0;  // the graph never scrolls from its edges
  FPicture->setFont(FAxis->font());
  FPicture->setMouseTracking(true);
  FScroll = new QScrollBar(Qt::Horizontal, this);
  FScroll->setSingleStep(kScrollStep);
  FScroll->setTracking(true);
  column->addWidget(FPicture, 1);
  column->addWidget(FScroll);
  row->addLayout(column, 1);

  FPicture->OnPaint = [this](TPaintWin*) { PaintPicture(); };
  FPicture->OnPaintAfter = [this](TPaintWin*) { PaintOverlay(); };
  FPicture->OnMouseDown = [this](TPaintWin*, QMouseEvent* e) { MouseDown(e); };
  FPicture->OnMouseMove = [this](TPaintWin*, QMouseEvent* e) { MouseMove(e); };
  FPicture->OnMouseUp = [this](TPaintWin*, QMouseEvent* e) { MouseUp(e); };
  connect(FScroll, &QScrollBar::valueChanged, this, [this](int) { Renew(); });
}

TFlightGraphView::~TFlightGraphView() = default;

TGraphViewport TFlightGraphView::Viewport() const {
  return {FPicture->width(), FPicture->height(), QFontMetrics(FAxis->font()).height(), FPointerX};
}

double TFlightGraphView::ScrolledNx() const { return FGraph.Nx - FScroll->value(); }

void TFlightGraphView::SetGraphType(int type) {
  FGraph.GraphType = type;
  SetGraphZoom(FGraph.ZoomText, true);
}

void TFlightGraphView::SetGraphZoom(const QString& text, bool force) {
  const TGraphZoomResult r = FGraph.SetGraphZoom(text, force, Viewport());
  if (!r.Applied) return;
  const QSignalBlocker block(FScroll);
  FScroll->setRange(0, std::max(0, r.ScrollRange - FPicture->width()));
  FScroll->setPageStep(std::max(1, FPicture->width()));
  FScroll->setValue(r.ScrollPos);
  FScroll->setVisible(true);
  FPicture->setFont(FAxis->font());
  if (r.AxisChanged) FAxis->update();
  if (r.PictureChanged || force) Renew();
}

void TFlightGraphView::Renew() {
  FPicture->BufferValid = false;
  FPicture->update();
}

void TFlightGraphView::ScrollToTime(int tsec) {
  FScroll->setValue(FGraph.ScrollPosForTime(tsec, FPicture->width(), FScroll->maximum() + FPicture->width()));
}

void TFlightGraphView::SetPaintSuspended(bool suspended) {
  FPicture->IgnorePaint = suspended;
  if (!suspended) Renew();
}

void TFlightGraphView::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // The new size is known to the children only after the layout ran.
  FRezoom = true;
  Renew();
}

bool TFlightGraphView::eventFilter(QObject* watched, QEvent* e) {
  if (watched == FAxis && e->type() == QEvent::Paint) {
    QPainter p(FAxis);
    p.fillRect(FAxis->rect(), FAxis->palette().color(QPalette::Window));
    // The axis' y scale must match the picture's, which lies beside it.
    const QRect r = FAxis->rect().adjusted(0, 0, -1, -1);
    FGraph.DrawGraphAxe(p, QRect(r.x(), r.y(), r.width(), std::min(r.height(), FPicture->height())),
                        FState.Settings.DrawGraph, FGraph.Ny, FGraph.Ky);
    return true;
  }
  return QWidget::eventFilter(watched, e);
}

void TFlightGraphView::PaintPicture() {
  if (FRezoom) {
    FRezoom = false;
    const TGraphZoomResult r = FGraph.SetGraphZoom(FGraph.ZoomText, false, Viewport());
    if (r.Applied) {
      const QSignalBlocker block(FScroll);
      FScroll->setRange(0, std::max(0, r.ScrollRange - FPicture->width()));
      FScroll->setPageStep(std::max(1, FPicture->width()));
      FScroll->setValue(r.ScrollPos);
      FAxis->update();
    }
  }
  QPainter* canvas = FPicture->Canvas();
  if (!canvas) return;
  FGraph.DrawGraph(*canvas, FPicture->ClipPos(), FState.Settings.DrawGraph, FGraph.Ny, FGraph.Ky, ScrolledNx(),
                   FGraph.Kx);
}

void TFlightGraphView::PaintOverlay() {
  QPainter* canvas = FPicture->Canvas();
  if (!canvas) return;
  FGraph.DrawOverlay(*canvas, FPicture->size(), ScrolledNx());
  if (OnFrameDrawn) OnFrameDrawn();
}

void TFlightGraphView::MoveCursor(int index) {
  TFlight* active = FState.Active();
  if (!active || index < 0) return;
  if (OnCursorMove)
    OnCursorMove(*active, index);
  else
    active->SetCurrentFix(index);
}

void TFlightGraphView::MouseDown(QMouseEvent* e) {
  TFlight* active = FState.Active();
  const bool ctrl = e->modifiers() & Qt::ControlModifier;
  if (e->type() == QEvent::MouseButtonDblClick) {
    MoveCursor(FGraph.NearestFix(FGraph.MouseTime, ctrl));
    return;
  }
  if (e->button() != Qt::LeftButton || !active) return;
  if (e->modifiers() & Qt::ShiftModifier) {
    FSelecting = true;
    FGraph.BeginSelection(FGraph.NearestFix(FGraph.MouseTime, ctrl));
  } else if (active->Count() > 0) {
    const double cursorX = ScrolledNx() + FGraph.Kx * active->CurrentFix().tsec;
    FDragCursor = std::abs(e->position().x() - cursorX) <= kGrabDistance;
  }
  if (OnRefocus) OnRefocus();
}

void TFlightGraphView::MouseMove(QMouseEvent* e) {
  FPointerX = static_cast<int>(e->position().x());
  FGraph.MouseTime = FGraph.TimeAtX(e->position().x(), ScrolledNx());
  const bool ctrl = e->modifiers() & Qt::ControlModifier;
  if (FSelecting && FState.Active()) {
    const QString text = FGraph.MoveSelectionEnd(FGraph.NearestFix(FGraph.MouseTime, ctrl));
    if (OnStatusText) OnStatusText(text);
  } else if ((e->buttons() & Qt::LeftButton) && FDragCursor) {
    MoveCursor(FGraph.NearestFix(FGraph.MouseTime, false));
  }
}

void TFlightGraphView::MouseUp(QMouseEvent*) {
  FDragCursor = false;
  FSelecting = false;
  if (OnStatusText) OnStatusText(QString());
}
