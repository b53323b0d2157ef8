// A ten-hour synthetic flight for the drawing benchmarks: 60 climbs and
// glides, one fix per second; variants are shifted in time and place.
#pragma once

#include <memory>

#include "../tests/program/flights/igc_test_support.h"

// Shorter flights alternate fewer climbs and glides (phases), climbing first.
inline std::unique_ptr<TFlight> LongBenchFlight(int variant, int phases = 120) {
  flight_test::TTrackWriter w(28800 + 60 * variant, 46.5, 15.0 + 0.1 * variant, 600);
  for (int phase = 0; phase < phases; ++phase) {
    const int leg = phase / 2;
    if (phase % 2 == 0) w.Fly(300, 22, 0, 1.5 + 0.1 * variant, 12);
    else w.Fly(300, 38, 90 + leg * 7, -1.5);
  }
  auto f = flight_test::MakeFlight(w.Lines);
  f->ParseIgc(flight_test::AllSteps);
  return f;
}
