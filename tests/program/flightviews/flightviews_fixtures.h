// Small flights and window states for the flight view tests.
#pragma once

#include <QFont>
#include <memory>
#include <vector>

#include "../../support/test_font.h"
#include "../flights/igc_test_support.h"
#include "flightviews/flight_view_state.h"
#include "planning/declared_task.h"
#include "planning/stat_list.h"
#include "planning/task_point.h"

namespace flightviews_test {

// The glider flight of the flight tests, recalculated.
inline std::unique_ptr<TFlight> GliderFlight(int startSec = 36000) {
  auto f = flight_test::MakeFlight(flight_test::GliderFlight({}, startSec));
  f->ParseIgc(flight_test::AllSteps);
  return f;
}

// A flight of `fixes` fixes, one per `stepSec` seconds, altitude and speed
// given per fix.
inline std::unique_ptr<TFlight> LineFlight(int fixes, int startSec = 36000, int stepSec = 1, int alt = 800) {
  QStringList lines;
  for (int i = 0; i < fixes; ++i)
    lines << flight_test::BRecord(startSec + i * stepSec, 46.5 + i * 1e-4, 15.0, alt, alt);
  auto f = flight_test::MakeFlight(lines);
  f->ParseIgc(flight_test::AllSteps);
  return f;
}

// Gives the flight an evaluated task whose points were reached at the times.
inline void SetReachedPoints(TFlight& flight, const std::vector<std::pair<int, QString>>& points) {
  auto declared = std::make_unique<TDeclaredTask>();
  TTask& task = declared->Task();
  task.Result = std::make_unique<TStatList>();
  for (const auto& [time, name] : points) {
    auto tp = std::make_unique<TTaskPoint>();
    tp->Name = name;
    TStatPoint* row = task.Result->Add();
    row->TaskPoint = tp.get();
    row->Time = time;
    task.AddPoint(std::move(tp));
  }
  flight.SetDeclaredTask(std::move(declared));
}

// A window state over flights that the caller keeps.
inline TFlightViewState StateOf(const std::vector<TFlight*>& flights) {
  TFlightViewState s;
  s.Flights = flights;
  s.ActiveIndex = flights.empty() ? -1 : 0;
  s.UpdateBounds();
  return s;
}

// The font of the pictures compared with golden files.
inline QFont TestFont() {
  QFont f(TestFontFamily());
  f.setPixelSize(10);
  f.setHintingPreference(QFont::PreferNoHinting);
  return f;
}

}  // namespace flightviews_test
