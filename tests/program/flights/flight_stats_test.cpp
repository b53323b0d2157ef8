// Statistics of a stretch of flight: circling rows, tries, the straight
// summary, histogram classes and their folding, and the tables' widths.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <initializer_list>

#include "core/units.h"
#include "flights/flight.h"
#include "flights/flight_stats.h"

namespace {

constexpr float NoVal = -16384.0f;

struct TStep {
  TFixStatus status;
  float dh = 0;       // m since the fix before
  float w = NoVal;    // m/s
  float gsp = NoVal;  // m/s
  float d = NoVal;    // m since the fix before
  float net = NoVal;  // m/s
  float wx = NoVal, wy = NoVal;
  int dt = 1;  // s
};

const TFixStatus CL{fsCircling, fsLeft};
const TFixStatus CR{fsCircling, fsRight};
const TFixStatus ST{fsStraight};
const TFixStatus STL{fsStraight, fsLeft};

std::vector<TStep> Repeat(int n, const TStep& s) { return std::vector<TStep>(static_cast<size_t>(n), s); }

std::vector<TStep> Join(std::initializer_list<std::vector<TStep>> parts) {
  std::vector<TStep> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// A flight of the steps after a first fix of the first step's phase, with a
// last fix of no phase (the end of the stretch is only looked at).
std::unique_ptr<TFlight> Flight(const std::vector<TStep>& steps, int t0 = 40000) {
  auto f = std::make_unique<TFlight>(TFlightSettings{}, TFlightServices::None());
  f->SetCapacity(static_cast<int>(steps.size()) + 2);
  TFix fix = EmptyFix();
  fix.la = 0.8;
  fix.lo = 0.2;
  fix.tsec = t0;
  fix.aa = 1000;
  fix.status = steps.empty() ? TFixStatus{} : steps.front().status;
  f->AddFix(fix);
  for (const TStep& s : steps) {
    fix = EmptyFix();
    fix.la = 0.8;
    fix.lo = 0.2;
    fix.tsec = f->Fix(f->Count() - 1).tsec + s.dt;
    fix.aa = f->Fix(f->Count() - 1).aa + s.dh;
    fix.status = s.status;
    fix.w = s.w;
    fix.gsp = s.gsp;
    fix.d = s.d;
    fix.net = s.net;
    fix.wx = s.wx;
    fix.wy = s.wy;
    f->AddFix(fix);
  }
  fix.tsec += 1;
  fix.status = TFixStatus{};
  f->AddFix(fix);
  return f;
}

std::unique_ptr<TStatistics> Calculated(TFlight& f) {
  TStatisticsSettings settings;
  auto s = std::make_unique<TStatistics>(settings);
  s->Calculate(&f, f.Fix(0).tsec, f.Fix(f.Count() - 1).tsec);
  return s;
}

struct TCirclingCase {
  const char* name;
  std::vector<TStep> steps;
  std::array<int, 5> num;   // Num of Total, Left, Right, Mixed, Tries
  std::array<int, 5> time;  // Time of the same rows
  int straightNum;
};

const TStep L{CL, 1, 1}, R{CR, 1, 1};

const TCirclingCase CirclingCases[] = {
    {"10 left and 4 right turning fixes: left", Join({Repeat(10, L), Repeat(4, R)}), {1, 1, 0, 0, 0},
     {14, 14, 0, 0, 0}, 0},
    {"6 left and 4 right: mixed", Join({Repeat(6, L), Repeat(4, R)}), {1, 0, 0, 1, 0}, {10, 0, 0, 10, 0}, 0},
    {"3 left and 8 right: right", Join({Repeat(3, L), Repeat(8, R)}), {1, 0, 1, 0, 0}, {11, 0, 11, 0, 0}, 0},
    {"a short turn marked straight: a try, not a thermal", Join({Repeat(5, TStep{ST}), Repeat(20, TStep{STL})}),
     {0, 0, 0, 0, 1}, {0, 0, 0, 0, 20}, 1},
    {"two thermals with a glide between", Join({Repeat(30, L), Repeat(10, TStep{ST}), Repeat(30, L)}),
     {2, 2, 0, 0, 0}, {60, 60, 0, 0, 0}, 1},
};

class Circling : public testing::TestWithParam<TCirclingCase> {};

TEST_P(Circling, Rows) {
  const TCirclingCase& c = GetParam();
  auto f = Flight(c.steps);
  const auto stats = Calculated(*f);
  const TStatistics& s = *stats;
  for (int r = 0; r < 5; ++r) {
    EXPECT_EQ(s.Circling[static_cast<size_t>(r)].Num, c.num[static_cast<size_t>(r)]) << "row " << r;
    EXPECT_EQ(s.Circling[static_cast<size_t>(r)].Time, c.time[static_cast<size_t>(r)]) << "row " << r;
  }
  EXPECT_EQ(s.Straight.Num, c.straightNum);
  const TCirStat& total = s.Circling[TStatistics::csTotal];
  if (total.Time > 0) {
    // Every turning circling fix climbed 1 m in 1 s at 1 m/s.
    EXPECT_FLOAT_EQ(total.AClimb, 1);
    EXPECT_FLOAT_EQ(total.AVario, 1);
  }
}

void PrintTo(const TCirclingCase& c, std::ostream* os) { *os << c.name; }

INSTANTIATE_TEST_SUITE_P(Phases, Circling, testing::ValuesIn(CirclingCases),
                         [](const testing::TestParamInfo<TCirclingCase>& info) {
                           std::string n;
                           for (const char* p = info.param.name; *p; ++p)
                             n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return n;
                         });

TEST(Straight, SummaryAndMeans) {
  // 10 s gaining 1 m/s with positive netto, 20 s sinking 1 m/s, 30 m per second.
  auto f = Flight(Join({Repeat(10, TStep{ST, 1, NoVal, 30, 30, 2}), Repeat(20, TStep{ST, -1, NoVal, 30, 30, -0.5})}));
  const auto stats = Calculated(*f);
  const TStatistics& s = *stats;
  const TStrStat& st = s.Straight;
  EXPECT_EQ(st.Num, 1);
  EXPECT_EQ(st.Time, 30);
  EXPECT_EQ(st.TimeRise, 10);
  EXPECT_EQ(st.TimeSink, 20);
  EXPECT_EQ(st.TimeNetto, 10);
  EXPECT_FLOAT_EQ(st.AltGain, 10);
  EXPECT_FLOAT_EQ(st.AltLoss, -20);
  EXPECT_FLOAT_EQ(st.DisDone, 900);
  EXPECT_FLOAT_EQ(st.ASpeed, 30);
  EXPECT_FLOAT_EQ(st.AIas, 30);  // no airspeed: the ground speed
  EXPECT_FLOAT_EQ(st.GainVarNetto, 2);
  EXPECT_FLOAT_EQ(st.SinkVarNetto, -0.5);
  EXPECT_FLOAT_EQ(st.TotalVarNetto, (20 - 10) / 30.0f);
  EXPECT_FLOAT_EQ(st.ARatio, 90);
  // Ground-speed classes of 20 km/h: 30 m/s is class 5.
  ASSERT_EQ(s.HisSpeed.Count(), 1);
  EXPECT_EQ(s.HisSpeed.GetGroup(0)->Val, 5);
  EXPECT_FLOAT_EQ(s.HisSpeed.GetGroup(0)->y1, 900);
}

TEST(Straight, NoHeightChangeGives9999) {
  auto f = Flight(Join({Repeat(10, TStep{ST, 1, NoVal, 30, 30}), Repeat(10, TStep{ST, -1, NoVal, 30, 30})}));
  const auto stats = Calculated(*f);
  const TStatistics& s = *stats;
  EXPECT_FLOAT_EQ(s.Straight.ARatio, 9999);
  EXPECT_EQ(FormatGlideRatio(s.Straight.DisDone, s.Straight.AltGain + s.Straight.AltLoss), QStringLiteral("9999"));
  // Without straight flight the means are unset.
  auto c = Flight(Repeat(10, L));
  const auto stats2 = Calculated(*c);
  const TStatistics& t = *stats2;
  EXPECT_EQ(t.Straight.AIas, -1);
  EXPECT_EQ(t.Straight.ASpeed, -1);
  EXPECT_EQ(t.Straight.TotalVarNetto, NoVal);
  EXPECT_EQ(t.Straight.GainVarNetto, NoVal);
}

// --- Histograms --------------------------------------------------------------------------------

TEST(Histogram, ClassOfAValueRoundsHalfToEven) {
  const std::pair<float, int> cases[] = {{0.74f, 1}, {0.75f, 2}, {0.25f, 0}, {-0.25f, 0}, {1.25f, 2}, {-3, -6}};
  for (const auto& [val, index] : cases) {
    TVarHistogram h;
    h.Initialize(-2, 20, 1, 0.5f);
    h.Add(val, 1, 0, 0);
    EXPECT_EQ(h.GetGroup(0)->Val, index) << val;
  }
}

TEST(Histogram, FinishFoldsThinAndOutOfRangeTails) {
  TVarHistogram h;
  h.Initialize(-2, 20, 1, 0.5f);  // the default vario limits -1 .. 10 m/s
  h.Add(10, 100, 1, 0);           // class 20
  h.Add(-3, 1, 2, 0);             // class -6, thin
  h.Add(0, 1000, 4, 0);           // class 0
  h.Add(-1, 100, 8, 0);           // class -2, the lower limit itself
  h.Add(11, 50, 16, 0);           // class 22, above the limit
  h.Finish();
  ASSERT_EQ(h.Count(), 2);
  // -6 and -2 went up into 0; 22 went down into 20, which stands alone.
  EXPECT_EQ(h.GetGroup(0)->Val, 0);
  EXPECT_FLOAT_EQ(h.GetGroup(0)->t, 1101);
  EXPECT_FLOAT_EQ(h.GetGroup(0)->y1, 14);
  EXPECT_EQ(h.GetGroup(1)->Val, 20);
  EXPECT_FLOAT_EQ(h.GetGroup(1)->t, 150);
  EXPECT_DOUBLE_EQ(h.tcum, 1251);
  EXPECT_DOUBLE_EQ(h.tmin, 150);
  EXPECT_DOUBLE_EQ(h.Y1max, 17);
}

TEST(Histogram, DefaultsAndZeroWidth) {
  TStatisticsSettings settings;
  TStatistics s(settings);
  EXPECT_EQ(s.HisAlt.FGroupMin, 0);
  EXPECT_EQ(s.HisAlt.FGroupMax, 150);
  EXPECT_FLOAT_EQ(s.HisAlt.FGroupWidth, 200);
  EXPECT_EQ(s.HisVario.FGroupMin, -2);
  EXPECT_EQ(s.HisVario.FGroupMax, 20);
  EXPECT_EQ(s.HisSpeed.FGroupMin, 4);
  EXPECT_EQ(s.HisSpeed.FGroupMax, 15);
  settings.HisVarWdt = 0;
  settings.HisAltMin = 5000;
  s.Initialize(settings);
  EXPECT_FLOAT_EQ(settings.HisVarWdt, 0.5f);
  EXPECT_FLOAT_EQ(settings.HisAltMin, 30000);  // all statistics defaults came back
}

TEST(Histogram, CirclingAltitudeAndWindClasses) {
  auto f = Flight(Repeat(10, TStep{CL, 20, 2, NoVal, NoVal, NoVal, -3, 4}));
  const auto stats = Calculated(*f);
  const TStatistics& s = *stats;
  // Altitudes 1020 .. 1200: classes 5 and 6; the mean vertical speed of each.
  ASSERT_EQ(s.HisAlt.Count(), 2);
  EXPECT_FLOAT_EQ(s.HisAlt.GetGroup(0)->y1, 2);
  ASSERT_EQ(s.HisVario.Count(), 1);
  EXPECT_EQ(s.HisVario.GetGroup(0)->Val, 4);
  ASSERT_EQ(s.HisWind.Count(), 2);
  const THistogramGroup& w = *s.HisWind.GetGroup(0);
  EXPECT_FLOAT_EQ(w.y1 / w.t, -3);
  EXPECT_FLOAT_EQ(w.y2 / w.t, 4);
}

// --- Edges -------------------------------------------------------------------------------------

TEST(StatisticsEdges, SingleStepStretchAndProgress) {
  auto f = Flight(Repeat(3, L));
  TStatisticsSettings settings;
  TStatistics s(settings);
  std::vector<int> percents;
  s.FOnProgress = [&](TStatistics&, uint8_t p, const QString&) { percents.push_back(p); };
  s.Calculate(f.get(), f->Fix(1).tsec, f->Fix(1).tsec);
  ASSERT_FALSE(percents.empty());
  EXPECT_EQ(percents.back(), 0);
  s.Calculate(nullptr, 0, 1);  // nothing
  // A stretch of no length draws shares without dividing by it.
  QImage img(400, 400, QImage::Format_ARGB32);
  QPainter p(&img);
  int y = 0, width = -1;
  s.DrawStat(p, 0, 63, y, width);
  EXPECT_LT(width, 0);
}

TEST(StatisticsEdges, NegativeWidthReturnsTheWidthNeeded) {
  auto f = Flight(Join({Repeat(60, L), Repeat(60, TStep{ST, -1, -1, 30, 30, 0.5, 2, 2})}));
  const auto stats = Calculated(*f);
  const TStatistics& s = *stats;
  QImage img(1000, 1000, QImage::Format_ARGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  int y = 0, width = -1;
  s.DrawStat(p, 0, 63, y, width);
  EXPECT_LT(width, -100);
  EXPECT_GT(y, 100);
  int wide = -100000;
  y = 0;
  s.DrawStat(p, 0, 63, y, wide);
  EXPECT_EQ(wide, -100000);
  // A positive width narrower than needed still draws.
  int narrow = 200;
  y = 0;
  s.DrawStat(p, 0, 63, y, narrow);
  EXPECT_EQ(narrow, 200);
}

}  // namespace
