#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "core/units.h"
#include "flights/flight.h"

namespace {

constexpr double Deg = std::numbers::pi / 180;

// A flight of the given fixes (altitude, track), one a second, with its
// whole length as the soaring window.
std::unique_ptr<TFlight> FlightOf(const std::vector<std::pair<float, float>>& fixes, TFixStatus status = {fsOk}) {
  auto f = std::make_unique<TFlight>(TFlightSettings{}, TFlightServices::None());
  f->SetCapacity(static_cast<int>(fixes.size()) + 4);
  for (size_t i = 0; i < fixes.size(); ++i) {
    TFix fix = EmptyFix();
    fix.la = 46 * Deg + i * 1e-5;
    fix.lo = 15 * Deg;
    fix.tsec = 36000 + static_cast<int>(i);
    fix.aa = fixes[i].first;
    fix.trk = fixes[i].second;
    fix.hdg = NoValue;
    fix.index = static_cast<int>(i);
    fix.status = status;
    f->AddFix(fix);
  }
  f->SetSoaringWindow(0, f->Count() - 1);
  return f;
}

// The pair search the gain must agree with.
double OracleGain(TFlight& f, int& low, int& high) {
  double best = -99999.0;
  low = high = -1;
  for (int i = f.GetSoaringBegin(); i <= f.GetSoaringEnd(); ++i)
    for (int j = i; j <= f.GetSoaringEnd(); ++j) {
      const double g = static_cast<double>(f.Fix(j).aa) - f.Fix(i).aa;
      if (g > best) {
        best = g;
        low = i;
        high = j;
      }
    }
  return best;
}

TEST(FlightQueries, MaxAltitudeGainEqualsThePairSearch) {
  std::mt19937 rng(42);
  for (int run = 0; run < 1000; ++run) {
    const int n = 1 + static_cast<int>(rng() % 60);
    std::vector<std::pair<float, float>> fixes;
    // Coarse altitudes make ties, which decide the pair.
    for (int i = 0; i < n; ++i) fixes.push_back({static_cast<float>(rng() % 12) * 50.0f, 0.0f});
    auto f = FlightOf(fixes);
    if (run % 3 == 0 && n > 4) f->SetSoaringWindow(1, n - 2);
    int low = -1, high = -1, oLow = -1, oHigh = -1;
    const double gain = f->GetMaxAltitudeGain(&low, &high);
    ASSERT_EQ(gain, OracleGain(*f, oLow, oHigh)) << "run " << run;
    ASSERT_EQ(low, oLow) << "run " << run;
    ASSERT_EQ(high, oHigh) << "run " << run;
  }
  // The cache follows the window.
  auto f = FlightOf({{100, 0}, {300, 0}, {50, 0}, {200, 0}});
  EXPECT_EQ(f->GetMaxAltitudeGain(), 200);
  f->SetSoaringWindow(2, 3);
  EXPECT_EQ(f->GetMaxAltitudeGain(), 150);
}

TEST(FlightQueries, FixAtTimeInterpolatesTracksTheShortWay) {
  auto f = FlightOf({{100, static_cast<float>(350 * Deg)}, {200, static_cast<float>(10 * Deg)}});
  const TFix mid = f->GetFixAtTime(true, 36000.5);
  EXPECT_NEAR(std::remainder(mid.trk, 2 * std::numbers::pi), 0, 1e-6);
  EXPECT_FLOAT_EQ(mid.aa, 150);
  EXPECT_EQ(mid.tsec, 36000);
  EXPECT_FLOAT_EQ(mid.d, 0.5f);
  EXPECT_FLOAT_EQ(f->GetFixAtTime(false, 36000.5).aa, 100);
  EXPECT_FLOAT_EQ(f->GetFixAtTime(true, 30000).aa, 100);  // before the first fix: the first
  EXPECT_FLOAT_EQ(f->GetFixAtTime(true, 40000).aa, 200);  // after the last: the last
  TFlight empty(TFlightSettings{}, TFlightServices::None());
  EXPECT_EQ(empty.GetFixAtTime(true, 1).index, -1);
}

TEST(FlightQueries, NearestFixLimitAndFlags) {
  auto f = FlightOf({{100, 0}, {100, 0}, {100, 0}});
  const double lat = 46 * Deg + 1e-5, lon = 15 * Deg + 1e-4;  // some 400 m east of fix 1
  EXPECT_EQ(f->FindNearestFix({}, 100, lat, lon), -1);
  EXPECT_EQ(f->FindNearestFix({}, 0, lat, lon), 1);           // 0: no limit
  EXPECT_EQ(f->FindNearestFix({fsOk}, 100, lat, lon), 1);     // flags: no limit
  EXPECT_EQ(f->FindNearestFix({fsCircling}, 100, lat, lon), -1);
  // Equal distances: the later fix.
  auto same = FlightOf({{100, 0}});
  same->AddFix(same->Fix(0));
  EXPECT_EQ(same->FindNearestFix({}, 0, 46 * Deg, 15 * Deg), 1);
}

TEST(FlightQueries, FixDirectionPrefersHeading) {
  TFix fix = EmptyFix();
  EXPECT_EQ(GetFixDirection(fix), 0);
  fix.trk = 1;
  EXPECT_EQ(GetFixDirection(fix), 1);
  fix.hdg = 2;
  EXPECT_EQ(GetFixDirection(fix), 2);
}

}  // namespace
