// Synthetic flights for the contest search tests: the samples of a flight
// built leg by leg, turned straight into the search's fix table.
#pragma once

#include <vector>

#include "../planning/task_eval_fixtures.h"
#include "contests/optimise_search.h"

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
