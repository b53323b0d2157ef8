// The altitude rule of the searches over the altitude window: a route's own
// finish lies less than the allowed drop below its own start, and the route
// is still the best one that does so (against an exhaustive search on small
// flights); the real competition logs whose best routes broke the rule.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <limits>
#include <random>

#include "contests/contest_flight_results.h"
#include "core/app_error.h"
#include "flights/flight.h"
#include "optimise_test_support.h"

using namespace optimise_test;

namespace {

const TPos A{50 * Deg, 10 * Deg};

TOptRunInput RandomFlight(std::mt19937& rng, int n) { return RandomSinkingFlight(rng, n); }

// Weighted length of a route of fix-table entries, measured anew.
double Weighted(const TOptFixes& F, const std::vector<int>& route, const std::vector<double>& factors) {
  double v = 0;
  for (size_t p = 1; p < route.size(); ++p)
    v += factors[p] * SphereDistance(F[route[p - 1]].lat, F[route[p - 1]].lon, F[route[p]].lat, F[route[p]].lon);
  return v;
}

// The best weighted route of factors.size() points in time order whose finish
// lies less than maxDrop below its start: every start and finish pair, the
// turnpoints between them by exhaustive best-path tables.
double BestLegal(const TOptFixes& F, const std::vector<double>& factors, double maxDrop) {
  const int n = static_cast<int>(F.size());
  const int L = static_cast<int>(factors.size());
  auto d = [&](int a, int b) { return SphereDistance(F[a].lat, F[a].lon, F[b].lat, F[b].lon); };
  constexpr double No = -std::numeric_limits<double>::infinity();
  double best = 0;
  for (int s = 0; s < n; ++s) {
    // value[j]: best weighted path from s to j with p legs.
    std::vector<double> value(n, No);
    value[s] = 0;
    for (int p = 1; p < L; ++p) {
      std::vector<double> next(n, No);
      for (int j = s; j < n; ++j)
        for (int k = s; k <= j; ++k)
          if (value[k] != No) next[j] = std::max(next[j], value[k] + factors[p] * d(k, j));
      value = next;
    }
    for (int f = s; f < n; ++f)
      if (F[s].alt - F[f].alt < maxDrop) best = std::max(best, value[f]);
  }
  return best;
}

// Fix-table entries of a result's points, by time.
std::vector<int> EntriesOf(const TOptFixes& F, const TOpt& r, int32_t origin) {
  std::vector<int> out;
  for (const TOptPt& p : r.Points) {
    int e = 0;
    while (e < static_cast<int>(F.size()) && F[e].tsec - origin != p.time) ++e;
    out.push_back(e);
  }
  return out;
}

std::unique_ptr<TOpt> Make(TOptKind kind) {
  switch (kind) {
    case TOptKind::OLCplus: return std::make_unique<TOptOLCplus>();
    case TOptKind::FaiFree: return std::make_unique<TOptFaiFree>();
    case TOptKind::DMSTfree: return std::make_unique<TOptDMSTfree>();
    case TOptKind::Sis: return std::make_unique<TOptSis>();
    default: return std::make_unique<TOptOLCsix>(TContestSettings{});
  }
}

QString SharedData() {
  const QByteArray env = qgetenv("VOLANTIS_SHARED_DATA");
  return env.isEmpty() ? QStringLiteral(VOLANTIS_SHARED_DATA) : QString::fromLocal8Bit(env);
}

}  // namespace

TEST(AltitudeRule, FreeRouteIsTheBestRouteThatKeepsTheDrop) {
  std::mt19937 rng(11);
  const std::vector<double> factors = {0, 1.0, 1.0, 1.0, 1.0, 0.8, 0.6};  // the six-leg result's defaults
  int broken = 0;
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    TOptRunInput in = RandomFlight(rng, 28);
    int wf = -1, wl = -1;
    TOptimizeSearch(in, {}).FindAltitudeWindow(wf, wl);
    ASSERT_EQ(wf, 0);
    ASSERT_EQ(wl, 27);

    // Without the rule the best route may well end far below its start.
    in.Settings.AltDifEnable = false;
    TOptOLCsix free(TContestSettings{});
    TOptimizeSearch(in, {}).Optimize(free);
    ASSERT_EQ(free.State, osFound);
    const std::vector<int> freeRoute = EntriesOf(in.Fixes, free, 0);
    const double unconstrained = BestLegal(in.Fixes, factors, std::numeric_limits<double>::infinity());
    EXPECT_NEAR(Weighted(in.Fixes, freeRoute, factors), unconstrained, 2.0);
    if (free.Points.front().alt - free.Points.back().alt >= 1000) ++broken;

    in.Settings.AltDifEnable = true;
    TOptOLCsix r(TContestSettings{});
    TOptimizeSearch(in, {}).Optimize(r);
    ASSERT_EQ(r.State, osFound);
    const std::vector<int> route = EntriesOf(in.Fixes, r, 0);
    EXPECT_LT(in.Fixes[route.front()].alt - in.Fixes[route.back()].alt, 1000);
    EXPECT_LT(r.Points.front().alt - r.Points.back().alt, 1000);
    EXPECT_NEAR(Weighted(in.Fixes, route, factors), BestLegal(in.Fixes, factors, 1000), 2.0);
  }
  EXPECT_GE(broken, 3) << broken;  // the flights put the rule to work
}

TEST(AltitudeRule, EveryKindOverTheWindowKeepsTheDrop) {
  std::mt19937 rng(5);
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    const TOptRunInput in = RandomFlight(rng, 40);
    for (const TOptKind kind : {TOptKind::OLCsix, TOptKind::OLCplus, TOptKind::FaiFree, TOptKind::DMSTfree,
                                TOptKind::Sis}) {
      SCOPED_TRACE(static_cast<int>(kind));
      auto r = Make(kind);
      TOptimizeSearch(in, {}).Optimize(*r);
      if (r->State != osFound) continue;
      EXPECT_LT(r->Points.front().alt - r->Points.back().alt, 1000);
      if (auto* plus = dynamic_cast<TOptOLCplus*>(r.get()); plus && plus->Triangle.State == osFound) {
        EXPECT_LT(plus->Triangle.Points.front().alt - plus->Triangle.Points.back().alt, 1000);
      }
    }
  }
}

TEST(AltitudeRule, ClosuresTakeOnlyPairsThatKeepTheDrop) {
  // Out and back along one line: fix k sits k km out for k < 10; on the way
  // back fix k sits 200 + 20 (k - 10) m beyond fix 19 - k. The nearest pair
  // is (9, 10); with fix 9 high above the rest it no longer counts.
  TOptRunInput in;
  for (int k = 0; k < 20; ++k) {
    const TPos p = Offset(A, k < 10 ? 1000.0 * k : 1000.0 * (19 - k) + 200 + 20 * (k - 10), 90);
    TOptFix f;
    f.index = k;
    f.tsec = 36000 + k;
    f.lat = p.lat;
    f.lon = p.lon;
    f.alt = k == 9 ? 2600 : 1500;
    in.Fixes.push_back(f);
  }
  TOptimizeSearch s(in, {});
  int start = -1, finish = -1;
  s.FindClosureNearest(0, 9, 10, 19, start, finish);
  EXPECT_EQ(start, 9);
  EXPECT_EQ(finish, 10);
  s.FindClosureNearest(0, 9, 10, 19, start, finish, 1000);
  EXPECT_EQ(start, 8);
  EXPECT_EQ(finish, 11);
  // Longest span within 1.5 km: (0, 19); with a high first fix (1, 19).
  in.Fixes[0].alt = 2600;
  TOptimizeSearch high(in, {});
  high.FindClosureLongest(0, 19, 0, 19, 1500, start, finish);
  EXPECT_EQ(start, 0);
  EXPECT_EQ(finish, 19);
  high.FindClosureLongest(0, 19, 0, 19, 1500, start, finish, 1000);
  EXPECT_EQ(start, 1);
  EXPECT_EQ(finish, 19);
}

// The competition logs whose routes used to finish more than 1000 m below
// their start.
TEST(AltitudeRule, CompetitionLogsKeepTheDrop) {
  const QDir day(SharedData() + QStringLiteral("/competition/2018-05-30-open"));
  if (!day.exists()) GTEST_SKIP() << "no shared competition day";
  for (const char* pattern : {"ET_*", "RB_*", "TOY_*"}) {
    const QStringList files = day.entryList({QLatin1String(pattern)}, QDir::Files);
    ASSERT_EQ(files.size(), 1) << pattern;
    const QString path = day.filePath(files.front());
    SCOPED_TRACE(path.toStdString());
    TFlight flight(TFlightSettings{}, TFlightServices::None());
    flight.SetFilePath(path);
    flight.Lines().LoadIgcFile(path);
    ASSERT_NO_THROW(flight.ParseIgc(ffMaxGain | ffTask));
    const TContestSettings settings;
    auto list = CreateOptList(settings);
    const auto input = MakeOptRunInput(flight, settings, true);
    TOptimizeSearch search(*input, {});
    ASSERT_TRUE(search.Run(*list, {}));
    auto check = [](const TOpt& r, const char* what) {
      ASSERT_EQ(r.State, osFound) << what;
      EXPECT_LT(r.Points.front().alt - r.Points.back().alt, 1000) << what;
    };
    int checked = 0;
    for (int g = 0; g < list->Count(); ++g) {
      const TOptGroup* group = list->GetItem(g);
      if (group->Hidden()) check(*group->Hidden(), "DMSt OLC");
      for (int i = 0; i < group->Count(); ++i) {
        const TOpt& r = *group->GetItem(i);
        switch (r.Kind()) {
          case TOptKind::OLCplus:
            check(r, "OLC plus");
            if (static_cast<const TOptOLCplus&>(r).Triangle.State == osFound)
              check(static_cast<const TOptOLCplus&>(r).Triangle, "OLC plus triangle");
            ++checked;
            break;
          case TOptKind::OLCsix:
          case TOptKind::FaiFree:
          case TOptKind::DMSTfree:
          case TOptKind::Sis:
            check(r, "free route over the window");
            ++checked;
            break;
          default:
            break;
        }
      }
    }
    EXPECT_EQ(checked, 4);
  }
}
