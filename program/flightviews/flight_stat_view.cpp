#include "flightviews/flight_stat_view.h"

#include <QPaintEvent>
#include <QPainter>

#include "contests/flight_stat_page.h"
#include "flights/flight.h"
#include "flights/flight_stats.h"

class TFlightStatView::TPage : public QWidget {
 public:
  TPage(std::function<TFlight*()> active, QWidget* parent)
      : QWidget(parent), FActive(std::move(active)), FStats(std::make_unique<TStatistics>()) {
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
  }

  void Renew() {
    TFlight* flight = FActive ? FActive() : nullptr;
    if (flight != FFlight) {
      FFlight = flight;
      if (flight) flight->StatsStale = true;  // the statistics object served another flight
    }
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    TFlight* flight = FActive ? FActive() : nullptr;
    if (flight != FFlight) {
      FFlight = flight;
      if (flight) flight->StatsStale = true;
    }
    if (!flight) return;
    QPainter p(this);
    p.setPen(Qt::black);
    int y = 8;
    // The header bands span the visible width; the text needs at least 700 pixels.
    int width = std::max(parentWidget() ? parentWidget()->width() : this->width(), 716) - 16;
    TStatPageOptions options;
    DrawStatistics(*flight, *FStats, p, 8, width, y, options);
    DrawBadgeLines(*flight, p, 8, std::abs(width), y);
    // The page grows to what it drew, so the scroll area can reach all of it.
    const QSize wanted(716, y + 16);
    if (minimumSize() != wanted) setMinimumSize(wanted);
  }

 private:
  std::function<TFlight*()> FActive;
  std::unique_ptr<TStatistics> FStats;
  TFlight* FFlight = nullptr;
};

TFlightStatView::TFlightStatView(std::function<TFlight*()> active, QWidget* parent)
    : QScrollArea(parent), FPage(new TPage(std::move(active), this)) {
  setObjectName(QStringLiteral("PageStat"));
  setWidget(FPage);
  setWidgetResizable(true);
  setBackgroundRole(QPalette::Base);
}

TFlightStatView::~TFlightStatView() = default;

void TFlightStatView::Renew() { FPage->Renew(); }
