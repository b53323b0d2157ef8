// Synthetic flights for the contest search tests: the samples of a flight
// built leg by leg, turned straight into the search's fix table.
#pragma once

#include <QString>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "../planning/task_eval_fixtures.h"
#include "contests/optimise_search.h"
#include "contests/optimise_thread.h"
#include "flights/flight.h"

namespace optimise_test {

using eval_test::TSynth;
using planning_test::Deg;
using planning_test::Offset;
using planning_test::TPos;

// Every sample as a usable fix; the track is the path length so far.
inline TOptFixes FixesOf(const TSynth& synth) {
  TOptFixes out;
  const auto& s = synth.Samples();
  for (size_t k = 0; k < s.size(); ++k) {
    TOptFix f;
    f.index = static_cast<int>(k);
    f.tsec = s[k].tsec;
    f.lat = s[k].pos.lat;
    f.lon = s[k].pos.lon;
    f.alt = s[k].altM;
    f.track = k == 0 ? 0 : out.back().track + SphereDistance(s[k - 1].pos.lat, s[k - 1].pos.lon, f.lat, f.lon);
    out.push_back(f);
  }
  return out;
}

// Contest options of the tests: sphere distances throughout.
inline TContestSettings SphereSettings() {
  TContestSettings s;
  s.DistFormula = dfSphere;
  return s;
}

inline TOptRunInput InputOf(const TSynth& synth, const TContestSettings& settings = SphereSettings()) {
  TOptRunInput in;
  in.Fixes = FixesOf(synth);
  in.Settings = settings;
  return in;
}

// Random fixes in a 60 km square around (50°N, 10°E), one a minute, sinking
// from about 2700 m to 300 m, with the first and the last at 1500 m so that
// the altitude window is the whole table.
inline TOptRunInput RandomSinkingFlight(std::mt19937& rng, int n) {
  const TPos a{50 * Deg, 10 * Deg};
  std::uniform_real_distribution<double> km(-30, 30), noise(-300, 300);
  TOptRunInput in;
  in.Settings = SphereSettings();
  for (int k = 0; k < n; ++k) {
    const TPos p = Offset(Offset(a, std::fabs(km(rng)) * 1000, km(rng) > 0 ? 0 : 180), std::fabs(km(rng)) * 1000,
                          km(rng) > 0 ? 90 : 270);
    TOptFix f;
    f.index = k;
    f.tsec = 36000 + 60 * k;
    f.lat = p.lat;
    f.lon = p.lon;
    f.alt = k == 0 || k == n - 1 ? 1500 : 2700 - 2400.0 * k / n + noise(rng);
    f.track = k == 0 ? 0 : in.Fixes.back().track + SphereDistance(in.Fixes.back().lat, in.Fixes.back().lon, p.lat, p.lon);
    in.Fixes.push_back(f);
  }
  return in;
}

// The search's input of a flight log, loaded as the program opens it
// (default contest options).
inline std::shared_ptr<TOptRunInput> InputOfLog(const QString& path) {
  TFlight flight(TFlightSettings{}, TFlightServices::None());
  flight.SetFilePath(path);
  flight.Lines().LoadIgcFile(path);
  flight.ParseIgc(ffMaxGain | ffTask);
  return MakeOptRunInput(flight, TContestSettings{}, false);
}

inline double SphereM(const TPos& a, const TPos& b) { return SphereDistance(a.lat, a.lon, b.lat, b.lon); }

// Progress values as posted.
struct TProgressLog {
  std::vector<int> values;
  TOptimizeSearch::TProgress Sink() {
    return [this](int v) {
      values.push_back(v);
      return true;
    };
  }
};

}  // namespace optimise_test
