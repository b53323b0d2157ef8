#include <gtest/gtest.h>

#include "igc_test_support.h"

using namespace flight_test;

namespace {

constexpr float NoVal = -16384.0f;

// Fix with an altitude that tells fixes apart.
QString Fix(int tsec, int tag, char validity = 'A') {
  return BRecord(tsec, 46.5 + tsec * 1e-5, 15.0, tag, tag, validity);
}

std::unique_ptr<TFlight> Recalculated(const QStringList& lines, const TFlightSettings& settings = {},
                                      TFlightFlags flags = AllSteps) {
  auto flight = MakeFlight(lines, settings);
  flight->ParseIgc(flags);
  return flight;
}

int CountStatus(const TFlight& flight, TFixMode mode, int first = 0, int last = -1) {
  if (last < 0) last = flight.Count() - 1;
  int n = 0;
  for (int i = first; i <= last; ++i) n += flight.Fix(i).status.Contains(mode);
  return n;
}

// Index of the first fix at or after a time (time zone 0).
int IndexAt(const TFlight& flight, int tsec) {
  for (int i = 0; i < flight.Count(); ++i)
    if (flight.Fix(i).tsec >= tsec) return i;
  return flight.Count();
}

std::vector<TFix> Copy(const TFlight& flight) { return {flight.Fixes().begin(), flight.Fixes().end()}; }

void ExpectSameFixes(const std::vector<TFix>& a, const TFlight& b) {
  ASSERT_EQ(static_cast<int>(a.size()), b.Count());
  for (int i = 0; i < b.Count(); ++i) ASSERT_TRUE(SameFix(a[static_cast<size_t>(i)], b.Fix(i))) << "fix " << i;
}

}  // namespace

TEST(FlightRecalc, TimeOrderTable) {
  struct TIn {
    int tsec;
    int tag;
    char validity;
  };
  const struct {
    const char* name;
    std::vector<TIn> in;
    std::vector<std::pair<int, int>> out;  // time, tag
  } cases[] = {
      {"midnight crossing", {{86390, 1, 'A'}, {5, 2, 'A'}, {20, 3, 'A'}}, {{86390, 1}, {86405, 2}, {86420, 3}}},
      {"gap across midnight too long", {{85000, 1, 'A'}, {100, 2, 'A'}}, {{85000, 1}}},
      {"same time: the later goes after a valid fix",
       {{100, 1, 'A'}, {100, 2, 'A'}, {101, 3, 'A'}},
       {{100, 1}, {101, 3}}},
      {"same time: an invalid earlier fix goes", {{100, 1, 'V'}, {100, 2, 'A'}, {101, 3, 'A'}}, {{100, 2}, {101, 3}}},
      {"a step back removes invalid fixes before it",
       {{98, 1, 'A'}, {100, 2, 'V'}, {101, 3, 'V'}, {99, 4, 'A'}},
       {{98, 1}, {99, 4}}},
      {"a step back behind a valid fix goes",
       {{100, 1, 'A'}, {101, 2, 'A'}, {99, 3, 'A'}, {102, 4, 'A'}},
       {{100, 1}, {101, 2}, {102, 4}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QStringList lines;
    for (const TIn& f : c.in) lines.append(Fix(f.tsec, f.tag, f.validity));
    auto flight = Recalculated(lines, {}, {});
    std::vector<std::pair<int, int>> out;
    for (const TFix& f : flight->Fixes()) out.emplace_back(f.tsec, static_cast<int>(f.ga));
    EXPECT_EQ(out, c.out);
    for (int i = 0; i < flight->Count(); ++i) EXPECT_EQ(flight->Fix(i).index, i);
  }
}

TEST(FlightRecalc, PositionGapsAndMarkersAcrossMidnight) {
  auto flight = Recalculated({
      QStringLiteral("B2359500000000N00000000EA0050000500"),  // no position yet: dropped
      Fix(86395, 1),
      QStringLiteral("B2359580000000N00000000EA0050000500"),  // takes the last position
      QStringLiteral("E000010PEVafter midnight"),
      Fix(20, 2),
      QStringLiteral("E235959PEVbefore"),
  });
  ASSERT_EQ(flight->Count(), 3);
  EXPECT_EQ(flight->Fix(1).tsec, 86398);
  EXPECT_EQ(flight->Fix(1).la, flight->Fix(0).la);
  EXPECT_EQ(flight->Fix(2).tsec, 86420);
  ASSERT_EQ(flight->Markers().size(), 2u);
  EXPECT_EQ(flight->Markers()[0].time, 10);  // the midnight rule looks at the markers only
  EXPECT_EQ(flight->Markers()[1].time, 86399);
}

TEST(FlightRecalc, TimeZoneAndRecalculatingAgain) {
  auto flight = Recalculated(GliderFlight());
  const std::vector<TFix> first = Copy(*flight);
  const int takeOff = flight->TakeOff().tsec;
  flight->Recalculate(AllButAltCorrection);
  ExpectSameFixes(first, *flight);
  flight->Recalculate(AllSteps);
  ExpectSameFixes(first, *flight);

  int changes = 0;
  flight->SetOnChange([&](TFlight&, int code) { changes += code == UM_TIMEZONECHANGED; });
  flight->SetTimeZone(-3600);
  flight->SetTimeZone(-3600);
  EXPECT_EQ(changes, 1);
  flight->Recalculate(AllButAltCorrection);
  EXPECT_EQ(flight->Fix(0).tsec, first[0].tsec - 3600);
  EXPECT_EQ(flight->TakeOff().tsec, takeOff - 3600);
  flight->SetTimeZone(0);
  flight->Recalculate(AllButAltCorrection);
  ExpectSameFixes(first, *flight);
}

TEST(FlightRecalc, DerivedValuesOfAGliderFlight) {
  auto flight = Recalculated(GliderFlight());
  const TFlight& f = *flight;
  // Ground until 10:02, aerotow to 10:07, first thermal to 10:17.
  EXPECT_NEAR(f.TakeOffIndex(), 120, 3);
  EXPECT_NEAR(f.TakeOff().aa, 500, 1);
  EXPECT_NEAR(f.LandingIndex(), IndexAt(f, 36000 + 2520), 5);
  EXPECT_NEAR(f.MeanStraightSpeed(), 27, 3);  // ground fixes count as straight
  const TFix& tow = f.Fix(IndexAt(f, 36000 + 300));
  EXPECT_NEAR(tow.gsp, 30, 1);
  EXPECT_NEAR(tow.d, 30, 1);
  EXPECT_NEAR(tow.trk, 90 * Deg, 0.01);
  EXPECT_NEAR(tow.w, 2, 0.01);
  EXPECT_TRUE(tow.status.Contains(fsStraight));
  EXPECT_TRUE(tow.status.Contains(fsNoSoaring));  // launch
  EXPECT_TRUE(tow.status.Contains(fsFlying));
  const TFix& left = f.Fix(IndexAt(f, 36000 + 700));
  EXPECT_TRUE(left.status.Contains(fsCircling));
  EXPECT_TRUE(left.status.Contains(fsRight) || left.status.Contains(fsLeft));
  const TFix& right = f.Fix(IndexAt(f, 36000 + 1800));
  EXPECT_TRUE(right.status.Contains(fsCircling));
  EXPECT_NE(left.status.Contains(fsLeft), right.status.Contains(fsLeft));
  EXPECT_FALSE(left.status.Contains(fsNoSoaring));
  EXPECT_EQ(f.EngineTime(), 0);
  // The soaring window starts after the launch and ends at the landing.
  EXPECT_GT(f.Fix(flight->GetSoaringBegin()).tsec, 36000 + 400);
  EXPECT_EQ(flight->GetSoaringEnd(), f.LandingIndex());
  // Bounds and display ranges.
  EXPECT_NEAR(f.MinFix().ga, 520, 1);
  EXPECT_GE(f.MaxFix().aa, 1990);
  EXPECT_EQ(f.MinFix().gsp, 0);
  EXPECT_EQ(f.MinFix().enl, 0);
  EXPECT_EQ(f.MaxFix().enl, 100);
  EXPECT_NEAR(f.MaxFix().w, -f.MinFix().w, 1e-6);
  EXPECT_TRUE(f.ValuesVary() & 1);
  EXPECT_FALSE(f.ValuesVary() & 256);
  EXPECT_GT(f.AdaptiveUpper().aa, f.AdaptiveLower().aa);
  // Sunrise and sunset need the flight date: none here.
  EXPECT_EQ(f.Sunrise(), -1);
  // No air speed: no netto, energy altitude is the altitude.
  EXPECT_EQ(tow.net, NoVal);
  EXPECT_EQ(tow.tea, tow.aa);
}

TEST(FlightRecalc, SunTimesOnTheFlightDate) {
  QStringList lines = GliderFlight();
  lines.prepend(QStringLiteral("HFTZNTIMEZONE:2"));
  lines.prepend(QStringLiteral("HFDTE210619"));
  auto flight = Recalculated(lines);
  // Midsummer at 46.5° N, 15° E: sunrise about 03:10 UTC, sunset about 19:00 UTC.
  EXPECT_NEAR(flight->Sunrise(), 3 * 3600 + 10 * 60 + 7200, 15 * 60);
  EXPECT_NEAR(flight->Sunset(), 19 * 3600 + 7200, 15 * 60);
}

// Sunrise and sunset of the day of the take-off, as times of that day in the
// flight's time zone, wherever the sun rises on the UTC day before.
TEST(FlightRecalc, SunTimesOfTheLocalDay) {
  struct TCase {
    const char* name;
    const char* date;
    double latDeg, lonDeg;
    int startUtc;
    int zoneHours;
    int rise, set;  // expected, s of the day in the flight's zone
  };
  constexpr int H = 3600, M = 60;
  const TCase cases[] = {
      // Corowa in January: sunrise 19:19.5 UTC the evening before, sunset 09:31 UTC.
      {"Australian morning in UTC", "HFDTE210110", -35.9936, 146.3533, 26 * M, 0, 19 * H + 19 * M, 9 * H + 31 * M},
      {"Australian morning, UTC+11", "HFDTE210110", -35.9936, 146.3533, 26 * M, 11, 6 * H + 19 * M, 20 * H + 31 * M},
      // Taken off at 23:30 UTC on the 20th: 10:30 on the 21st at home.
      {"UTC+11 past local midnight", "HFDTE200110", -35.9936, 146.3533, 23 * H + 30 * M, 11, 6 * H + 19 * M,
       20 * H + 31 * M},
      // Midsummer at 46.5° N, 15° E: about 03:10 and 19:00 UTC.
      {"European summer, UTC+2", "HFDTE210619", 46.5, 15.0, 10 * H, 2, 5 * H + 10 * M, 21 * H},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TTrackWriter w(c.startUtc, c.latDeg, c.lonDeg, 170);
    w.Fly(120, 0, 90, 0);
    w.Fly(900, 30, 0, 1);
    w.Fly(900, 30, 180, -1);
    w.Fly(120, 0, 180, 0);
    QStringList lines = w.Lines;
    lines.prepend(QStringLiteral("HFTZNTIMEZONE:%1").arg(c.zoneHours));
    lines.prepend(QLatin1String(c.date));
    auto flight = Recalculated(lines);
    EXPECT_NEAR(flight->Sunrise(), c.rise, 10 * M);
    EXPECT_NEAR(flight->Sunset(), c.set, 10 * M);
  }
}

TEST(FlightRecalc, BeginEqualTakeOffHasNoLaunch) {
  TFlightSettings settings;
  settings.BeginEqualTakeOff = true;
  auto flight = Recalculated(GliderFlight(), settings);
  EXPECT_EQ(CountStatus(*flight, fsNoSoaring), 0);
  EXPECT_EQ(flight->ReleaseIndex(), flight->TakeOffIndex());
  EXPECT_EQ(flight->GetSoaringBegin(), flight->TakeOffIndex());
}

TEST(FlightRecalc, ShortStraightJoinsTheCircling) {
  auto track = [](double glideSpeed, int glideSec) {
    TTrackWriter w(36000, 46.5, 15.0, 1000);
    w.Fly(120, 30, 0, -1);       // straight
    w.Fly(120, 20, 0, 1.5, 12);  // circling
    w.Fly(glideSec, glideSpeed, w.Course(), -1);
    w.Fly(120, 20, w.Course(), 1.5, 12);  // circling again
    w.Fly(120, 30, 0, -1);
    return w.Lines;
  };
  auto straightBetween = [](const TFlight& f) {
    return CountStatus(f, fsStraight, IndexAt(f, 36000 + 240 - 30), IndexAt(f, 36000 + 250 + 30));
  };
  TFlightSettings noMerge;
  noMerge.StatMinDist = 0;
  TFlightSettings merge;  // 200 m
  EXPECT_GT(straightBetween(*Recalculated(track(15, 6), noMerge)), 0);
  EXPECT_EQ(straightBetween(*Recalculated(track(15, 6), merge)), 0);
  EXPECT_GT(straightBetween(*Recalculated(track(30, 20), merge)), 0);
}

TEST(FlightRecalc, ShortCirclingBecomesStraight) {
  auto track = [](int circleSec) {
    TTrackWriter w(36000, 46.5, 15.0, 1000);
    w.Fly(120, 30, 0, -1);
    w.Fly(circleSec, 20, 0, 1, 12);
    w.Fly(120, 30, 0, -1);
    return w.Lines;
  };
  TFlightSettings keep;
  keep.StatMinCirc = 0;
  TFlightSettings merge;  // 45 s
  EXPECT_GT(CountStatus(*Recalculated(track(30), keep), fsCircling), 20);
  EXPECT_EQ(CountStatus(*Recalculated(track(30), merge), fsCircling), 0);
  EXPECT_GT(CountStatus(*Recalculated(track(90), merge), fsCircling), 80);
}

TEST(FlightRecalc, RecorderVarioInDecimetresIsRescaled) {
  QStringList lines = {QStringLiteral("I013638VAR")};
  // The recorder's vario in dm/s: ten times the climb.
  TTrackWriter w(36000, 46.5, 15.0, 500);
  double climb = 0;
  w.Extension = [&](int) { return QStringLiteral("%1").arg(static_cast<int>(climb * 10), 3, 10, QLatin1Char('0')); };
  climb = 0;
  w.Fly(60, 0, 0, 0);
  climb = 2;
  w.Fly(300, 30, 90, 2);
  climb = 1;
  w.Fly(300, 25, 0, 1, 12);
  lines += w.Lines;
  auto flight = Recalculated(lines);
  EXPECT_NEAR(flight->Fix(IndexAt(*flight, 36000 + 200)).w, 2, 1e-5);
  EXPECT_NEAR(flight->Fix(IndexAt(*flight, 36000 + 500)).w, 1, 1e-5);
}

TEST(FlightRecalc, GnssAltitudeStandsInForMissingPressureAltitude) {
  QStringList lines;
  for (const QString& b : GliderFlight()) lines.append(b.left(25) + QStringLiteral("00000") + b.mid(30));
  for (int autoAlt : {1, 2}) {
    SCOPED_TRACE(autoAlt);
    TFlightSettings settings;
    settings.FlightAutoAlt = autoAlt;
    lines.prepend(QStringLiteral("HFELVELEVATION:450"));
    auto flight = Recalculated(lines, settings);
    const std::vector<TFix> first = Copy(*flight);
    const TFix& f = flight->Fix(10);
    // Only "above the airfield" moves GNSS altitudes.
    if (autoAlt == 1)
      EXPECT_EQ(f.aa, f.ga);
    else
      EXPECT_NEAR(f.aa, 0, 1);
    flight->Recalculate(AllSteps);
    ExpectSameFixes(first, *flight);
    lines.removeFirst();
  }
}

TEST(FlightRecalc, FieldElevationSetsTheTakeOffAltitude) {
  QStringList lines = GliderFlight();
  lines.prepend(QStringLiteral("HFELVELEVATION:450"));
  auto flight = Recalculated(lines);
  EXPECT_NEAR(flight->TakeOff().aa, 450, 0.01);
  EXPECT_NEAR(flight->Fix(0).aa, 450, 0.01);
  EXPECT_NEAR(flight->AltitudeOffset(), -50, 0.01);
  const std::vector<TFix> first = Copy(*flight);
  flight->Recalculate(AllSteps);
  ExpectSameFixes(first, *flight);
}

TEST(FlightRecalc, WindFromTheLogsOwnRecords) {
  TFlightSettings settings;
  settings.WindMode = 1;
  QStringList lines;
  lines << Fix(36000, 500) << QStringLiteral("LXMQZ::W:09010240") << Fix(36001, 500) << Fix(36002, 500)
        << QStringLiteral("LXMQZ::W:18020480") << Fix(36003, 500) << QStringLiteral("LXMQZ::W:18X20480");
  auto flight = Recalculated(lines, settings);
  ASSERT_EQ(flight->Count(), 4);
  EXPECT_NEAR(flight->Fix(0).wx, 10 / 3.6, 1e-4);  // 10 km/h from the east
  EXPECT_NEAR(flight->Fix(1).wx, 10 / 3.6, 1e-4);  // carried forward
  EXPECT_NEAR(flight->Fix(2).wy, -20 / 3.6, 1e-4);
  EXPECT_TRUE(flight->Fix(0).status.Contains(fsWind));
  EXPECT_FALSE(flight->Fix(1).status.Contains(fsWind));
  EXPECT_TRUE(flight->Fix(2).status.Contains(fsWind));
  EXPECT_EQ(flight->Fix(3).wx, flight->Fix(2).wx);  // the damaged record is skipped
}

// --- Launch and release ----------------------------------------------------------------

namespace {

// A launch of a glider flight: its IGC lines and the time (s of the day) the
// release is promised at, within a tolerance.
struct TLaunch {
  QStringList lines;
  int releaseSec = 0;
  int toleranceSec = 3;
};

constexpr int LaunchStart = 36000;
constexpr int GroundSec = 120;

// Ground run before, and after the release a glide, a thermal and a landing.
TTrackWriter OnGround(int interval = 1) {
  TTrackWriter w(LaunchStart, 46.5, 15.0, 500);
  w.Interval = interval;
  w.Fly(GroundSec, 0, 90, 0);
  return w;
}
QStringList FreeFlight(TTrackWriter& w, const QStringList& header = {}) {
  w.Fly(200, 30, 90, -1);
  w.Fly(300, 22, 0, 1.5, 12);
  w.Fly(300, 35, 200, -1);
  w.Fly(300, 0, 200, 0);
  return header + w.Lines;
}

// Aerotow: a straight climb behind the tow plane.
void Tow(TTrackWriter& w, int seconds) { w.Fly(seconds, 30, 90, 2); }
// The pull-up after the release and the dive that regains speed; returns the
// time of its top.
int PullUp(TTrackWriter& w) {
  w.Fly(6, 25, 90, 4);
  const int top = w.Time();
  w.Fly(6, 30, 90, -3);
  return top;
}

TLaunch AerotowWithOneSinkingSample() {
  TTrackWriter w = OnGround();
  Tow(w, 100);
  w.Fly(2, 30, 90, -3);  // a gust on tow: one fix sinks at 3 m/s
  Tow(w, 150);
  const int top = PullUp(w);
  return {FreeFlight(w), top};
}

TLaunch AerotowIntoAThermal() {
  TTrackWriter w = OnGround();
  Tow(w, 300);
  const int release = w.Time() - 1;  // the last straight fix
  w.Fly(300, 22, 0, 1.5, 12);
  return {FreeFlight(w), release};
}

TLaunch WinchLaunch() {
  TTrackWriter w = OnGround();
  w.Fly(40, 25, 90, 10);
  const int top = w.Time();
  return {FreeFlight(w), top};
}

// Engine climb with a noisy engine level; the engine is stowed in a short
// sinking glide.
TLaunch SelfLaunch() {
  const int engineOn = LaunchStart + GroundSec, engineOff = engineOn + 300;
  TTrackWriter w = OnGround();
  w.Extension = [&](int t) {
    const int level = t >= engineOn && t < engineOff ? 880 + t * 37 % 110 : t * 13 % 45;
    return QStringLiteral("%1").arg(level, 3, 10, QLatin1Char('0'));
  };
  w.Fly(300, 25, 90, 2.5);
  const int top = w.Time();
  w.Fly(20, 28, 90, -1.5);
  return {FreeFlight(w, {QStringLiteral("I013638ENL")}), top};
}

TLaunch SparseAerotow() {
  TTrackWriter w = OnGround(4);
  Tow(w, 100);
  w.Fly(4, 30, 90, -4);  // one logged fix sinks
  Tow(w, 150);
  const int top = PullUp(w);
  return {FreeFlight(w), top, 5};
}

TLaunch TenSecondAerotowIntoAGlide() {
  TTrackWriter w = OnGround(10);
  Tow(w, 300);
  const int release = w.Time();
  w.Fly(60, 30, 90, -1.5);
  return {FreeFlight(w), release, 10};
}

}  // namespace

TEST(FlightRecalc, ReleaseOfTheLaunchTable) {
  const struct {
    const char* name;
    TLaunch (*make)();
  } cases[] = {
      {"aerotow with one sinking sample", AerotowWithOneSinkingSample},
      {"aerotow released into a thermal", AerotowIntoAThermal},
      {"winch launch", WinchLaunch},
      {"self-launch with engine noise", SelfLaunch},
      {"aerotow logged every 4 s", SparseAerotow},
      {"aerotow logged every 10 s", TenSecondAerotowIntoAGlide},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TLaunch launch = c.make();
    auto flight = Recalculated(launch.lines);
    const int release = flight->ReleaseIndex();
    ASSERT_GT(release, flight->TakeOffIndex());
    ASSERT_LT(release, flight->LandingIndex());
    EXPECT_NEAR(flight->Fix(release).tsec, launch.releaseSec, launch.toleranceSec);
    // Free flight, as the soaring window and the contests see it, starts there.
    int firstFree = flight->TakeOffIndex();
    while (flight->Fix(firstFree).status.Contains(fsNoSoaring)) ++firstFree;
    EXPECT_EQ(firstFree, release);
    EXPECT_EQ(flight->GetSoaringBegin(), release);
  }
}

// --- Engine runs -----------------------------------------------------------------------

namespace {

// The glider flight with a level extension: `level(t)` gives the level at a time.
QStringList WithLevel(const char* code, const std::function<int(int)>& level, bool fast = false) {
  QStringList lines = {QStringLiteral("I013638") + QLatin1String(code)};
  auto ext = [&](int t) { return QStringLiteral("%1").arg(level(t), 3, 10, QLatin1Char('0')); };
  if (!fast) return lines + GliderFlight(ext);
  TTrackWriter w(36000, 46.5, 15.0, 500);
  w.Extension = ext;
  w.Fly(120, 0, 90, 0);
  w.Fly(300, 30, 90, 2);
  w.Fly(600, 22, 0, 1.5, 12);
  w.Fly(120, 50, 180, 0);  // fast, engine on
  w.Fly(600, 35, 200, -1);
  w.Fly(300, 0, 0, 0);
  return lines + w.Lines;
}

constexpr int TowStart = 36000 + 120;

}  // namespace

TEST(EngineDetection, SelfLaunchIsAnEngineRun) {
  auto flight = Recalculated(WithLevel("ENL", [](int t) { return t >= TowStart && t < TowStart + 300 ? 950 : 15; }));
  const int first = IndexAt(*flight, TowStart + 5), last = IndexAt(*flight, TowStart + 295);
  EXPECT_EQ(CountStatus(*flight, fsEngineOn, first, last), last - first + 1);
  EXPECT_EQ(CountStatus(*flight, fsEngineOn, last + 10), 0);
  EXPECT_EQ(CountStatus(*flight, fsNoSoaring, last + 10), 0);
  EXPECT_NEAR(flight->EngineTime(), 300, 10);
  EXPECT_GT(flight->Fix(flight->GetSoaringBegin()).tsec, TowStart + 290);
  const std::vector<TFix> first1 = Copy(*flight);
  flight->Recalculate(AllButAltCorrection);
  ExpectSameFixes(first1, *flight);
}

TEST(EngineDetection, SustainedHighLevelIsMarkedWithoutARun) {
  const int burst = 36000 + 1500;  // in the first glide
  auto flight = Recalculated(WithLevel("ENL", [&](int t) { return t >= burst && t < burst + 12 ? 900 : 20; }));
  const int first = IndexAt(*flight, burst);
  EXPECT_EQ(CountStatus(*flight, fsEngineOn), 12);
  EXPECT_EQ(CountStatus(*flight, fsEngineOn, first, first + 11), 12);
  EXPECT_EQ(flight->EngineTime(), 13);
}

TEST(EngineDetection, NothingForPureGlidersOrConstantLevels) {
  QStringList pure = WithLevel("ENL", [](int t) { return t >= TowStart && t < TowStart + 300 ? 950 : 15; });
  pure.prepend(QStringLiteral("LVOLANTIS PureGlider=True"));
  auto flight = Recalculated(pure);
  EXPECT_EQ(CountStatus(*flight, fsEngineOn), 0);
  EXPECT_EQ(flight->EngineTime(), 0);
  auto constant = Recalculated(WithLevel("ENL", [](int) { return 900; }));
  EXPECT_EQ(CountStatus(*constant, fsEngineOn), 0);
  EXPECT_EQ(constant->EngineTime(), 0);
}

TEST(EngineDetection, MopRunsOnlyBelow45MetresPerSecond) {
  TFlightSettings mop;
  mop.EngineCalc = 1;
  const int fastStart = 36000 + 1020;
  auto fast =
      Recalculated(WithLevel(
                       "MOP", [&](int t) { return t >= fastStart + 2 && t < fastStart + 110 ? 950 : 10; }, true),
                   mop);
  EXPECT_EQ(CountStatus(*fast, fsEngineOn), 0);
  auto launch =
      Recalculated(WithLevel("MOP", [](int t) { return t >= TowStart && t < TowStart + 300 ? 950 : 10; }), mop);
  EXPECT_GT(CountStatus(*launch, fsEngineOn), 280);
  const std::vector<TFix> first = Copy(*launch);
  launch->Recalculate(AllButAltCorrection);
  ExpectSameFixes(first, *launch);
  // ENL settings ignore the MOP sensor.
  EXPECT_EQ(
      CountStatus(*Recalculated(WithLevel("MOP", [](int t) { return t >= TowStart && t < TowStart + 300 ? 950 : 10; })),
                  fsEngineOn),
      0);
}
