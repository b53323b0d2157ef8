// The flight window's statistics page: the statistics text page of the
// active flight, scrollable.
#pragma once

#include <QScrollArea>
#include <functional>
#include <memory>

class TFlight;
class TStatistics;

class TFlightStatView : public QScrollArea {
  Q_OBJECT
 public:
  // active: the flight the page shows (nullptr none).
  explicit TFlightStatView(std::function<TFlight*()> active, QWidget* parent = nullptr);
  ~TFlightStatView() override;
  // Draws the page again (after the flight changed).
  void Renew();

 private:
  class TPage;
  TPage* FPage;
};
