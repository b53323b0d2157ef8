#include "flightviews/flight_stat_view.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QVBoxLayout>
#include <cstdlib>

#include "contests/contest_flight_results.h"
#include "contests/flight_stat_page.h"
#include "flights/flight.h"
#include "flights/flight_stats.h"
#include "flightviews/phase_list.h"
#include "planning/stat_list.h"
#include "planning/task.h"

namespace {

TSelectionStatisticsPainter& SelectionPainterSlot() {
  // The statistics between the markers, from the top left corner.
  static TSelectionStatisticsPainter painter = [](TFlight& flight, QPainter& canvas, int& height, int& width) {
    constexpr int left = 8;
    int top = left;
    int w = -std::max(canvas.device() ? canvas.device()->width() : 0, 716);
    DrawSelectionStatistics(flight, canvas, left, w, top);
    height = top + left;
    width = w;
  };
  return painter;
}

}  // namespace

void SetSelectionStatisticsPainter(TSelectionStatisticsPainter painter) { SelectionPainterSlot() = std::move(painter); }
const TSelectionStatisticsPainter& SelectionStatisticsPainter() { return SelectionPainterSlot(); }

class TFlightStatView::TPage : public QWidget {
 public:
  TPage(TFlightStatView& owner, QWidget* parent) : QWidget(parent), FOwner(owner) {
    setObjectName(QStringLiteral("StatPB"));
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setPen(Qt::black);
    const QWidget* viewport = parentWidget();
    const int cw = viewport ? viewport->width() : width(), ch = viewport ? viewport->height() : height();
    int h = 0, w = -cw;
    FOwner.Paint(p, cw, ch, h, w);
    // The box grows to what was drawn, so the scroll area reaches all of it.
    const QSize wanted(std::max(std::abs(w), cw), std::max(h, ch));
    if (minimumSize() != wanted) setMinimumSize(wanted);
  }
  void mouseDoubleClickEvent(QMouseEvent* e) override {
    if (e->button() != Qt::LeftButton) return;
    const int tab = FOwner.Tab();
    if (tab != stFlight && tab != stTask && FOwner.OnSelectionDialog) FOwner.OnSelectionDialog();
  }

 private:
  TFlightStatView& FOwner;
};

TFlightStatView::TFlightStatView(std::function<TFlight*()> active, QWidget* parent)
    : QWidget(parent), FActive(std::move(active)), FStats(std::make_unique<TStatistics>()) {
  setObjectName(QStringLiteral("PageStat"));
  FTabs = new QTabBar(this);
  FTabs->setObjectName(QStringLiteral("StatTabs"));
  for (const QString& t : {tr("Flight"), tr("Task"), tr("Selection"), tr("Phases"), tr("Badges")}) FTabs->addTab(t);
  FScroll = new QScrollArea(this);
  FScroll->setObjectName(QStringLiteral("StatPanel"));
  FPage = new TPage(*this, FScroll);
  FScroll->setWidget(FPage);
  FScroll->setWidgetResizable(true);
  FScroll->setBackgroundRole(QPalette::Base);
  FPhases = new TPhaseListView(this);
  FPhases->hide();
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(FTabs);
  column->addWidget(FScroll, 1);
  column->addWidget(FPhases, 1);
  connect(FTabs, &QTabBar::currentChanged, this, [this](int tab) {
    FScroll->setVisible(tab != stPhases);
    FPhases->setVisible(tab == stPhases);
    FPage->update();
  });
}

TFlightStatView::~TFlightStatView() = default;

void TFlightStatView::SetTab(int tab) { FTabs->setCurrentIndex(tab); }
int TFlightStatView::Tab() const { return FTabs->currentIndex(); }

void TFlightStatView::Renew() {
  TFlight* flight = FActive ? FActive() : nullptr;
  if (flight != FFlight) {
    FFlight = flight;
    if (flight) flight->StatsStale = true;  // the statistics object served another flight
  }
  FPage->update();
}

void TFlightStatView::UpdatePhaseList() { FPhases->Fill(FActive ? FActive() : nullptr); }

QString TFlightStatView::CentredMessage() const {
  TFlight* flight = FActive ? FActive() : nullptr;
  if (!flight) return QString();
  switch (Tab()) {
    case stTask: {
      const TTask* task = FlightDeclaredTask(*flight);
      if (!task || task->Count() == 0) return tr("No task specified");
      if (task->Result && task->Result->Count() == 0) return tr("No valid start found");
      return QString();
    }
    case stSelection:
      return flight->GetMarker1() == flight->GetMarker2() ? tr("No selection defined") : QString();
    default:
      return QString();
  }
}

void TFlightStatView::Paint(QPainter& p, int clientWidth, int clientHeight, int& height, int& width) {
  TFlight* flight = FActive ? FActive() : nullptr;
  if (flight != FFlight) {
    FFlight = flight;
    if (flight) flight->StatsStale = true;
  }
  if (!flight) return;
  if (const QString text = CentredMessage(); !text.isEmpty()) {
    const QFontMetrics fm = p.fontMetrics();
    p.drawText((clientWidth - fm.horizontalAdvance(text)) / 2, clientHeight / 2, text);
    return;
  }
  constexpr int left = 8;
  switch (Tab()) {
    case stFlight: {
      int y = left;
      // The header bands span the visible width; the text needs about 700 pixels.
      int w = std::max(clientWidth, 716) - 2 * left;
      QRect taskRect;
      DrawStatistics(*flight, *FStats, p, left, w, y, TStatPageOptions{}, &taskRect);
      FHeaderRect = QRect(0, 0, std::abs(w), p.fontMetrics().height() * 2 + left);
      height = y + 2 * left;
      width = -(std::max(std::abs(w), 716) + left);
      break;
    }
    case stTask:
      if (TTask* task = FlightDeclaredTask(*flight)) {
        int top = left;
        int w = -std::max(clientWidth, 716);
        task->DrawLegStatistics(*flight, p, top, w, left, -1);
        height = top + left;
        width = w;
      }
      break;
    case stSelection:
      if (const auto& painter = SelectionStatisticsPainter()) painter(*flight, p, height, width);
      break;
    case stBadges:
      if (auto* results = dynamic_cast<TContestResults*>(&flight->Results())) {
        if (FBadgesOf != flight) {
          results->EvaluateBadges(*flight);
          FBadgesOf = flight;
        }
        int y = left;
        DrawBadgeLines(*flight, p, left, std::max(clientWidth, 600) - left, y);
        height = y + left;
      }
      break;
    default:
      break;
  }
}
