#include "flightviews/legend_view.h"

#include <QFontMetrics>
#include <QPainter>

TLegendView::TLegendView(TFlightViewState& state, TColorScale& scale, QWidget* parent)
    : QWidget(parent), FState(state), FScale(scale) {
  setAttribute(Qt::WA_OpaquePaintEvent);
}

bool TLegendView::UpdateLegend(int view, bool wanted) {
  const bool enabled = TColorScale::LegendEnabled(FScale.Mode, view);
  setEnabled(enabled);
  setFixedWidth(TColorScale::LegendWidth(FScale.Mode, QFontMetrics(font())));
  const bool shown = enabled && wanted;
  setVisible(shown);
  update();
  return shown;
}

void TLegendView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette().color(QPalette::Window));
  p.setBackground(palette().color(QPalette::Window));
  FScale.DrawLegend(p, rect(), FState);
  FScale.DrawLegendCursor(p, height(), FState);
}
