// A ten-hour synthetic flight for the drawing benchmarks: 60 climbs and
// glides, one fix per second; variants are shifted in time and place.
#pragma once

#include <memory>

#include "../tests/program/flights/igc_test_support.h"

inline std::unique_ptr<TFlight> LongBenchFlight(int variant) {
  flight_test::TTrackWriter w(28800 + 60 * variant, 46.5, 15.0 + 0.1 * variant, 600);
  for (int leg = 0; leg < 60; ++leg) {
    w.Fly(300, 22, 0, 1.5 + 0.1 * variant, 12);
    w.Fly(300, 38, 90 + leg * 7, -1.5);
  }
  auto f = flight_test::MakeFlight(w.Lines);
  f->ParseIgc(flight_test::AllSteps);
  return f;
}
