// The flight window's statistics page: five tabs for the active flight, the
// flight statistics, the statistics per task leg, the statistics between the
// two markers, the list of phases and the badge evaluation. The drawn tabs
// paint into one tall box in a scroll area.
#pragma once

#include <QRect>
#include <QWidget>
#include <functional>
#include <memory>

class QPainter;
class QScrollArea;
class QTabBar;
class TFlight;
class TPhaseListView;
class TStatistics;

// Draws the statistics between a flight's markers from the top of the
// canvas; height (from 0) comes back as the height used, width (from
// -client width) as -(the width used). Installed by the program; none draws
// nothing.
using TSelectionStatisticsPainter =
    std::function<void(TFlight& flight, QPainter& canvas, int& height, int& width)>;
void SetSelectionStatisticsPainter(TSelectionStatisticsPainter painter);
const TSelectionStatisticsPainter& SelectionStatisticsPainter();

// Tab indexes of the page.
enum TStatTab : int { stFlight = 0, stTask = 1, stSelection = 2, stPhases = 3, stBadges = 4 };

class TFlightStatView : public QWidget {
  Q_OBJECT
 public:
  // active: the flight the page shows (nullptr none).
  explicit TFlightStatView(std::function<TFlight*()> active, QWidget* parent = nullptr);
  ~TFlightStatView() override;
  // Draws the page again (after the flight changed).
  void Renew();
  // Refills the phase list from the active flight.
  void UpdatePhaseList();
  void SetTab(int tab);
  int Tab() const;
  QTabBar* Tabs() const noexcept { return FTabs; }
  TPhaseListView* PhaseList() const noexcept { return FPhases; }
  QScrollArea* StatPanel() const noexcept { return FScroll; }
  // The centred message the current tab shows instead of statistics; empty
  // when it draws them.
  QString CentredMessage() const;
  // The rectangle of the flight statistics' header as last drawn.
  QRect StatHeaderRect() const noexcept { return FHeaderRect; }
  // A double click on the drawn page: the selection dialog, for the
  // selection and badge tabs.
  std::function<void()> OnSelectionDialog;

 private:
  class TPage;
  friend class TPage;
  void Paint(QPainter& p, int clientWidth, int clientHeight, int& height, int& width);
  std::function<TFlight*()> FActive;
  QTabBar* FTabs;
  QScrollArea* FScroll;
  TPage* FPage;
  TPhaseListView* FPhases;
  std::unique_ptr<TStatistics> FStats;
  TFlight* FFlight = nullptr;
  TFlight* FBadgesOf = nullptr;
  QRect FHeaderRect;
};
