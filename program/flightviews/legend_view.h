// The legend panel at the right of a flight window: draws the colour
// legend of the current colouring mode and the active flight's cursor mark.
#pragma once

#include <QWidget>

#include "flightviews/color_scale.h"

class TLegendView : public QWidget {
  Q_OBJECT
 public:
  TLegendView(TFlightViewState& state, TColorScale& scale, QWidget* parent = nullptr);

  // Lays the panel out for the scale's mode in a view (4 map, 5 graph, 7 3D):
  // width by the kind of legend, shown when the mode and view allow it and
  // the user wants it. Returns whether it is shown; the caller re-applies
  // its zoom texts, as the width of map and graph changed.
  bool UpdateLegend(int view, bool wanted);
  // The legend's picture is drawn again (mode or bounds changed).
  void Renew() { update(); }

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  TFlightViewState& FState;
  TColorScale& FScale;
};
