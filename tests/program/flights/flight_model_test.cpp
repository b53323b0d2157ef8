/*
 * Unit tests for the flight model: which fixes a flight accepts, its fixed capacity and deletion,
 * empty-fix defaults and min/max folding, reading values by kind, the time cursor and its resumed
 * search, the soaring window and markers, bounds and track thinning, altitude offset, QNH and UTC,
 * and the phase shown at the cursor. The early tests build small flights from hand-made fixes
 * through MakeFix and FlightOf. The later tests parse a glider log from the shared IGC support.
 * Every test builds its own flight, so tests share no state and their order does not matter.
 */
#include <gtest/gtest.h>

#include "core/app_error.h"
#include "core/units.h"
#include "igc_test_support.h"

using namespace flight_test;

namespace {

// The float no-value marker that EmptyFix leaves in float fields such as tea and w, and that
// unknown value kinds read back as.
constexpr float NoVal = -16384.0f;

// Starts from EmptyFix so every field not set here keeps its no-value marker. Degrees are scaled
// by Deg into the model's angle unit, and aa and ga both get the same altitude.
TFix MakeFix(int tsec, double laDeg, double loDeg, float aa = 500, TFixStatus status = {fsOk}) {
  TFix f = EmptyFix();
  f.tsec = tsec;
  f.la = laDeg * Deg;
  f.lo = loDeg * Deg;
  f.aa = aa;
  f.ga = aa;
  f.status = status;
  return f;
}

// A flight holding the given fixes as they are (no recalculation).
std::unique_ptr<TFlight> FlightOf(const std::vector<TFix>& fixes, const TFlightSettings& settings = {}) {
  // SetCapacity must come first: AddFix throws once the capacity is full rather than growing, as
  // CapacityAndDeletion checks.
  auto flight = std::make_unique<TFlight>(settings, TFlightServices::None());
  flight->SetCapacity(static_cast<int>(fixes.size()));
  for (const TFix& f : fixes) flight->AddFix(f);
  return flight;
}

// Counts DiscardOptimisation calls through a caller-owned int, so the int must outlive the flight
// that owns this object.
class TCountingResults : public IFlightResults {
 public:
  explicit TCountingResults(int* discarded) : FDiscarded(discarded) {}
  void DiscardOptimisation() override { ++*FDiscarded; }

 private:
  int* FDiscarded;
};

}  // namespace

// A rejected fix returns -1 and is not stored. Latitude beyond 90, longitude beyond 180, and a
// negative or no-value time are all refused, and a fsBad fix is kept only while ShowBadFixes is
// set.
TEST(FlightModel, AddFixChecks) {
  const struct {
    const char* name;
    TFix fix;
    bool showBad;
    bool kept;
  } cases[] = {
      {"plain", MakeFix(100, 46, 15), true, true},
      {"latitude 91", MakeFix(100, 91, 15), true, false},
      {"longitude beyond 180", MakeFix(100, 46, 181), true, false},
      {"negative time", MakeFix(-1, 46, 15), true, false},
      {"time no value", MakeFix(NoValue, 46, 15), true, false},
      {"bad fix shown", MakeFix(100, 46, 15, 500, {fsBad}), true, true},
      {"bad fix hidden", MakeFix(100, 46, 15, 500, {fsBad}), false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TFlightSettings settings;
    settings.ShowBadFixes = c.showBad;
    // A fresh flight with capacity 1 for each case, so a kept fix always comes back as index 0.
    TFlight flight(settings, TFlightServices::None());
    flight.SetCapacity(1);
    EXPECT_EQ(flight.AddFix(c.fix), c.kept ? 0 : -1);
    EXPECT_EQ(flight.Count(), c.kept ? 1 : 0);
  }
}

// With capacity 3, indices 0 to 2 are handed out in order, and a fourth AddFix throws instead of
// reallocating.
TEST(FlightModel, CapacityAndDeletion) {
  TFlight flight(TFlightSettings{}, TFlightServices::None());
  flight.SetCapacity(3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(flight.AddFix(MakeFix(100 + i, 46, 15)), i);
  try {
    flight.AddFix(MakeFix(200, 46, 15));
    FAIL();
  } catch (const EAppError& e) {
    EXPECT_EQ(e.Message(), "Rellocating is not working.");
  }
  // An RPM extension column holding 0, 10 and 20 at fixes 0, 1 and 2.
  flight.ExtValues().Add(QStringLiteral("RPM"), static_cast<TFixData>(29));
  for (int i = 0; i < 3; ++i) flight.ExtValues().AddVal(QStringLiteral("RPM"), 10.0f * i, i);
  // Deleting fix 1 shifts the fix at 102 s into slot 1, renumbers its index to 1, and carries its
  // RPM value 20 along with it.
  flight.DeleteFix(1);
  ASSERT_EQ(flight.Count(), 2);
  EXPECT_EQ(flight.Fix(1).tsec, 102);
  EXPECT_EQ(flight.Fix(1).index, 1);
  float v = 0;
  EXPECT_TRUE(flight.ExtValues().Val(QStringLiteral("RPM"), flight.Fix(1), v));
  EXPECT_EQ(v, 20);
  // A negative capacity throws, and it still leaves the flight with no fixes and capacity 0.
  try {
    flight.SetCapacity(-1);
    FAIL();
  } catch (const EAppError& e) {
    EXPECT_EQ(e.Message(), "Computer is running out of memory.");
  }
  EXPECT_EQ(flight.Count(), 0);
  EXPECT_EQ(flight.Capacity(), 0);
}

TEST(FlightModel, EmptyFixAndFoldingMinMax) {
  const TFix e = EmptyFix();
  EXPECT_EQ(e.index, -1);
  EXPECT_EQ(e.tsec, NoValue);
  EXPECT_EQ(e.la, NoValue);
  EXPECT_EQ(e.tea, NoVal);
  EXPECT_EQ(e.acz, 0);
  EXPECT_EQ(e.status, TFixStatus{fsNone});

  TFix a = MakeFix(100, 46, 15, 300);
  a.gsp = 20;
  TFix bad = MakeFix(50, 10, 5, 900, {fsBad});
  bad.gsp = 99;
  // Folding a fix against EmptyFix yields that fix's own values, because a no-value side is passed
  // over.
  TFix lo = MinFixValues(a, EmptyFix());
  TFix hi = MaxFixValues(a, EmptyFix());
  // The fsBad fix brings its time 50 and altitude 900 into the range, but not its position or gsp,
  // so la stays 46° and gsp stays 20.
  lo = MinFixValues(bad, lo);
  hi = MaxFixValues(bad, hi);
  EXPECT_EQ(lo.tsec, 50);  // time and altitude take bad fixes in
  EXPECT_EQ(hi.aa, 900);
  EXPECT_EQ(lo.la, 46 * Deg);  // position, GNSS altitude and ground speed do not
  EXPECT_EQ(hi.gsp, 20);
  EXPECT_EQ(lo.w, NoVal);  // no value on both sides stays no value
  EXPECT_TRUE(lo.status.Empty());
}

TEST(FlightModel, FixValuesByKind) {
  TFix f = EmptyFix();
  const struct {
    TFixValueKind kind;
    float set;
    float read;
  } cases[] = {
      {fvAltitude, 512.5f, 512.5f},
      {fvGpsAltitude, 560, 560},
      {fvVario, -1.5f, -1.5f},
      {fvGroundSpeed, 30, 30},
      {fvAirSpeed, 31, 31},
      {fvNetto, 0.5f, 0.5f},
      {fvTaskSpeed, 25, 25},
      {fvFixAccuracy, 34.6f, 35},
      {fvEnl, 2.5f, 2},
      {fvMop, 3.5f, 4},
      {static_cast<TFixValueKind>(9), 7, NoVal},  // numbers that name no kind
      {static_cast<TFixValueKind>(1), 7, NoVal},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    SetFixValue(f, c.kind, c.set);
    EXPECT_EQ(GetFixValue(f, c.kind), c.read);
  }
  // Of kinds 0 to 13, only 2, 3, 5, 6 and 8 count as smoothable.
  for (int kind = 0; kind < 14; ++kind)
    EXPECT_EQ(IsSmoothableValue(kind), kind == 2 || kind == 3 || kind == 5 || kind == 6 || kind == 8) << kind;
  TFix lo = EmptyFix(), hi = EmptyFix();
  lo.aa = 100;
  hi.aa = 200;
  // Clamping uses lo.aa and hi.aa as the limits, so 250 becomes 200 and 50 becomes 100, while 150
  // passes unchanged.
  EXPECT_EQ(ClampValue(fvAltitude, lo, hi, 250), 200);
  EXPECT_EQ(ClampValue(fvAltitude, lo, hi, 50), 100);
  f.aa = 150;
  EXPECT_EQ(GetFixValueClamped(f, fvAltitude, lo, hi), 150);
}

// Fixes lie at 100, 110 and 120 s. At 105 the cursor sits halfway past fix 0: d is 0.5, aa is 550
// and la is 46.005°, interpolated, while index stays 0.
TEST(FlightModel, CursorByTime) {
  auto flight = FlightOf({MakeFix(100, 46, 15, 500), MakeFix(110, 46.01, 15, 600), MakeFix(120, 46.02, 15, 700)});
  int events = 0;
  flight->SetOnChange([&](TFlight&, int code) { events += code == UM_FIXCHANGED; });
  EXPECT_TRUE(flight->SetCurrentTime(105));
  EXPECT_FLOAT_EQ(flight->CurrentFix().d, 0.5f);
  EXPECT_EQ(flight->CurrentFix().tsec, 105);
  EXPECT_FLOAT_EQ(flight->CurrentFix().aa, 550);
  EXPECT_NEAR(flight->CurrentFix().la, 46.005 * Deg, 1e-12);
  EXPECT_EQ(flight->CurrentFix().index, 0);
  // A time before the first fix clamps to that fix. A time at the last fix returns false and
  // leaves d at 2. Each of these three moves raises UM_FIXCHANGED.
  EXPECT_TRUE(flight->SetCurrentTime(50));  // before the first fix
  EXPECT_EQ(flight->CurrentFix().tsec, 100);
  EXPECT_FALSE(flight->SetCurrentTime(120));
  EXPECT_EQ(flight->CurrentFix().index, 2);
  EXPECT_EQ(flight->CurrentFix().d, 2);
  EXPECT_EQ(events, 3);
  // Setting the same fix twice raises only one event, and index 7 lies beyond the three fixes, so
  // it is ignored and the cursor stays at d 1.
  flight->SetCurrentFix(1);
  flight->SetCurrentFix(1);
  flight->SetCurrentFix(7);
  EXPECT_EQ(events, 4);
  EXPECT_EQ(flight->CurrentFix().d, 1);
  // A flight with default services and no fixes cannot place the cursor, and Validate reports 0.
  TFlight empty(TFlightSettings{}, TFlightServices{});  // missing services know nothing
  EXPECT_FALSE(empty.SetCurrentTime(100));
  EXPECT_EQ(empty.Validate(false), 0);
}

// The cursor search goes on from where the last one stopped; it must still
// give the plain rule's fix (the first from the second on that is later)
// when times go backwards, the replay steps back, or fixes are removed.
TEST(FlightModel, FixSearchByTimeKeepsThePlainRule) {
  // The times are deliberately out of order. Capacity 8 leaves one free slot for the later append.
  auto flight = std::make_unique<TFlight>(TFlightSettings{}, TFlightServices::None());
  flight->SetCapacity(8);
  for (int t : {100, 130, 110, 120, 150, 140, 160}) flight->AddFix(MakeFix(t, 46, 15));
  // The reference rule is a linear scan from index 1 for the first fix strictly later than t,
  // returning Count when no fix is later.
  const auto plain = [&flight](double t) {
    int i = 1;
    while (i < flight->Count() && !(flight->Fix(i).tsec > t)) ++i;
    return i;
  };
  std::vector<double> times;
  // Times rising in 2.5 s steps, then jumps both back and forward, so the resumed search is tried
  // in every direction.
  for (double t = 90; t <= 170; t += 2.5) times.push_back(t);
  for (double t : {135.0, 125.0, 105.0, 145.0, 141.0, 139.0, 175.0, 155.0, 99.0}) times.push_back(t);
  for (double t : times) EXPECT_EQ(flight->FirstFixAfter(t), plain(t)) << t;
  // For 135 the scan passes 130, 110 and 120 before reaching 150 at index 4.
  ASSERT_EQ(flight->FirstFixAfter(135), 4);
  // After the deletion the times are 100, 130, 110, 120, 140, 160, so 140 now stands at index 4.
  flight->DeleteFix(4);  // 150 goes: 140 is the first later fix now
  EXPECT_EQ(flight->FirstFixAfter(135), plain(135));
  EXPECT_EQ(flight->FirstFixAfter(135), 4);
  // With 170 appended at index 6, it is the first fix later than 165.
  flight->AddFix(MakeFix(170, 46, 15));  // appended while the search stood at the end
  EXPECT_EQ(flight->FirstFixAfter(165), plain(165));
  EXPECT_EQ(flight->FirstFixAfter(165), 6);
}

// Ten fixes 10 s apart, carrying no engine or launch status.
TEST(FlightModel, SoaringWindowSelectionAndMarkers) {
  std::vector<TFix> fixes;
  for (int i = 0; i < 10; ++i) fixes.push_back(MakeFix(100 + 10 * i, 46 + i * 0.01, 15));
  auto flight = FlightOf(fixes);
  int discarded = 0, events = 0;
  flight->SetResults(std::make_unique<TCountingResults>(&discarded));
  flight->SetOnChange([&](TFlight&, int code) { events += code == UM_MARKERSCHANGED; });
  // No engine or launch: the window is the whole flight.
  EXPECT_EQ(flight->GetSoaringBegin(), 0);
  EXPECT_EQ(flight->GetSoaringEnd(), 9);
  EXPECT_EQ(flight->GetSoaringLength(), 10);
  // Setting marker 1 alone puts marker 2 on the soaring end, giving the selection 3 to 9, which is
  // 7 fixes.
  flight->SetMarker1(3);
  EXPECT_EQ(flight->GetMarker2(), 9);  // the soaring end
  EXPECT_EQ(flight->GetSelectionStart(), 3);
  EXPECT_EQ(flight->GetSelectionLength(), 7);
  // The four marker calls raise three UM_MARKERSCHANGED events and three discards, so one of them
  // changes nothing.
  flight->SetMarker1(3);
  flight->SetMarker2(3);  // both on one fix: the soaring window
  EXPECT_EQ(flight->GetSelectionStart(), 0);
  EXPECT_EQ(flight->GetSelectionEnd(), 9);
  flight->ClearMarkers();
  EXPECT_EQ(flight->GetMarker1(), -1);
  EXPECT_EQ(events, 3);
  EXPECT_EQ(discarded, 3);

  // Everything from take-off to landing without soaring: one fix at take-off.
  auto noSoaring = FlightOf(fixes);
  // With every fix marked fsNoSoaring, the window shrinks to fix 0. The unknown mode 16 leaves
  // that result as it is.
  noSoaring->SetStatusBit(0, 9, fsNoSoaring);
  noSoaring->SetStatusBit(0, 9, static_cast<TFixMode>(16));  // ignored
  EXPECT_EQ(noSoaring->GetSoaringBegin(), 0);
  EXPECT_EQ(noSoaring->GetSoaringEnd(), 0);
  // The longest run wins.
  auto runs = FlightOf(fixes);
  // A no-soaring fix at 3 splits the flight into runs 0 to 2 (3 fixes) and 4 to 9 (6 fixes). The
  // longer run, 4 to 9, becomes the window.
  runs->SetStatusBit(3, 3, fsNoSoaring);
  EXPECT_EQ(runs->GetSoaringBegin(), 4);
  EXPECT_EQ(runs->GetSoaringEnd(), 9);
  // A window from a file that does not fit the flight is computed instead.
  runs->SetSoaringWindow(5, 40);
  EXPECT_EQ(runs->GetSoaringBegin(), 4);
}

TEST(FlightModel, BoundsAndThinning) {
  // Two fixes at one point give a zero-sized box, which is padded by 0.25° on each side.
  auto onePoint = FlightOf({MakeFix(100, 46, 15), MakeFix(110, 46, 15)});
  TLoLaRect r = onePoint->GetRangeBounds(0, 1);
  EXPECT_NEAR(r.b, (46 - 0.25) * Deg, 1e-6);
  EXPECT_NEAR(r.t, (46 + 0.25) * Deg, 1e-6);
  EXPECT_NEAR(r.l, (15 - 0.25) * Deg, 1e-6);
  TFlightSettings settings;
  // At latitude 0 the latitude bounds are built around settings.ZoomFixLat instead. The longitude
  // span of 15 to 15.5 is wide enough to keep without padding.
  auto equator = FlightOf({MakeFix(100, 0, 15), MakeFix(110, 0, 15.5)});
  r = equator->GetRangeBounds(0, 1);
  EXPECT_NEAR(r.b, settings.ZoomFixLat - 0.25 * Deg, 1e-6);
  EXPECT_NEAR(r.l, 15 * Deg, 1e-6);
  EXPECT_NEAR(r.r, 15.5 * Deg, 1e-6);

  std::vector<TFix> track;
  // Every fix whose index divides by 7 is fsBad. Among indices 0 to 999 that makes 143 fixes.
  for (int i = 0; i < 1000; ++i)
    track.push_back(
        MakeFix(i, 46 + 0.01 * std::sin(i / 10.0), 15 + i * 0.001, 500, i % 7 ? TFixStatus{fsOk} : TFixStatus{fsBad}));
  auto flight = FlightOf(track);
  TLoLaRect rect;
  // Asking for 5000 fixes from index 10 stops at the end, giving 990. The call also fills rect
  // with their bounds.
  const TFixArray all = flight->GetFixes(10, 5000, false, rect);
  EXPECT_EQ(all.size(), 990u);
  // A count of -1 takes every fix, and true drops the 143 bad ones, leaving 857.
  EXPECT_EQ(flight->GetFixes(0, -1, true, rect).size(), 1000u - 143u);
  EXPECT_TRUE(TFlight::SimplifyFixes(all, 0, true, rect).empty());
  EXPECT_LE(TFlight::SimplifyFixes(all, 100, true, rect).size(), 150u);
  // More wanted than there are: the track simplified at the finest tolerance.
  const double w = static_cast<double>(rect.r) - rect.l, h = static_cast<double>(rect.t) - rect.b;
  // The finest tolerance is the squared diagonal of rect divided by 1e7.
  const TFixArray fine = Simplify(all, false, static_cast<float>((w * w + h * h) / 1e7));
  const TFixArray got = TFlight::SimplifyFixes(all, 5000, false, rect);
  ASSERT_EQ(got.size(), fine.size());
  for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].tsec, fine[i].tsec);
}

TEST(FlightModel, AltitudeOffsetQnhAndUtc) {
  // A parsed glider log with all processing steps run, used here for real take-off and altitude
  // values.
  auto flight = MakeFlight(GliderFlight());
  flight->ParseIgc(AllSteps);
  int events = 0;
  flight->SetOnChange([&](TFlight&, int code) { events += code == UM_ALTITUDECHANGED; });
  const float raw = flight->Fix(0).aa;
  // Asking for the take-off altitude it already has changes nothing and raises no event.
  flight->SetAltitudeOffset(flight->TakeOff().aa);
  EXPECT_EQ(events, 0);
  // A wanted take-off altitude of 1000 against the raw 500 shifts every fix by 500. AltitudeOffset
  // and AppliedAltitudeOffset both report that shift.
  flight->SetAltitudeOffset(1000);
  EXPECT_EQ(events, 1);
  EXPECT_FLOAT_EQ(flight->TakeOff().aa, 1000);
  EXPECT_FLOAT_EQ(flight->Fix(0).aa, raw + 500);
  EXPECT_FLOAT_EQ(flight->AltitudeOffset(), 500);
  EXPECT_FLOAT_EQ(flight->AppliedAltitudeOffset(), 500);
  flight->Recalculate(AllButAltCorrection);  // keeps the wanted offset
  EXPECT_FLOAT_EQ(flight->Fix(0).aa, raw + 500);
  EXPECT_FLOAT_EQ(flight->TakeOff().aa, 1000);

  // A negative elevation is ignored, so FieldElevation stays NoValue. An elevation of 450 with QNH
  // 0 records the elevation only and leaves the altitudes alone.
  flight->ApplyQnh(-1, 1020);
  EXPECT_EQ(flight->Header().FieldElevation, NoValue);
  flight->ApplyQnh(450, 0);
  EXPECT_EQ(flight->Header().FieldElevation, 450);
  EXPECT_FLOAT_EQ(flight->Fix(0).aa, raw + 500);
  // A correction of about -50 turns the applied shift into about +450 on the fixes, while
  // AltitudeOffset reports about 550.
  flight->ApplyQnh(450, 1013.25);  // standard pressure: the field lies at 450 m pressure altitude
  EXPECT_NEAR(flight->QnhCorrection(), -50, 0.5);
  EXPECT_NEAR(flight->Fix(0).aa, raw + 450, 0.5);
  EXPECT_NEAR(flight->AltitudeOffset(), 550, 0.5);

  // Local time is UTC plus 3600, so FixUtcTime subtracts 3600. LocalToUtc wraps into one day: 1800
  // becomes 84600, 3600 becomes 86400 rather than 0, and 3601 becomes 1.
  flight->SetTimeZone(3600);
  flight->Recalculate(AllButAltCorrection);
  EXPECT_EQ(flight->FixUtcTime(0), flight->Fix(0).tsec - 3600);
  EXPECT_EQ(flight->LocalToUtc(1800), 84600);
  EXPECT_EQ(flight->LocalToUtc(3600), 86400);
  EXPECT_EQ(flight->LocalToUtc(3601), 1);
}

// A replay measures a phase once and reuses it while the cursor stays
// inside; what it shows must be what a fresh measure at that fix gives,
// wherever the cursor came from, and an edit of the fixes measures again.
TEST(FlightModel, PhaseOfTheCursorDoesNotDependOnTheWayThere) {
  auto flight = MakeFlight(GliderFlight());
  flight->ParseIgc(AllSteps);
  // Compares every field of the phase, including the formatted texts.
  const auto same = [](const TPhaseInfo& a, const TPhaseInfo& b) {
    return a.time == b.time && a.kind == b.kind && a.first == b.first && a.last == b.last &&
           a.duration == b.duration && a.altitudeDiff == b.altitudeDiff && a.vario == b.vario &&
           a.glideRatio == b.glideRatio && a.speed == b.speed && a.distance == b.distance && a.netto == b.netto &&
           a.airSpeed == b.airSpeed;
  };
  std::vector<int> order;
  // The visiting order is a full forward replay, then backward steps of 7, then 400 jumps spread
  // over the flight by multiplying by 7919 modulo Count.
  for (int p = 0; p < flight->Count(); ++p) order.push_back(p);  // a replay forward
  for (int p = flight->Count() - 1; p >= 0; p -= 7) order.push_back(p);  // and back in steps
  for (int p = 0; p < 400; ++p) order.push_back((p * 7919) % flight->Count());  // and jumps
  int kinds[5] = {};
  for (int p : order) {
    // The phase reached by walking to p is compared with a fresh measure at p taken after
    // ClearPhaseInfo.
    flight->UpdatePhaseAt(p);
    const TPhaseInfo walked = flight->PhaseInfo();
    flight->ClearPhaseInfo();
    flight->UpdatePhaseAt(p);
    ASSERT_TRUE(same(walked, flight->PhaseInfo())) << "fix " << p;
    // Counts the phase kinds seen. Kinds 3 and 4 are a thermal and a glide, as PhaseOfTheCursor
    // checks.
    ++kinds[walked.kind];
  }
  EXPECT_GT(kinds[3], 0);
  EXPECT_GT(kinds[4], 0);

  // A new time zone moves every fix time: the phase is measured again.
  const int glide = flight->FindNextThermal(0) - 5;
  flight->UpdatePhaseAt(glide);
  flight->UpdatePhaseAt(glide + 1);
  flight->SetTimeZone(3600);
  flight->Recalculate(AllButAltCorrection);
  // After the time zone change every fix time has moved, so a reused phase would carry the old
  // time. The phase time must equal the new tsec.
  flight->UpdatePhaseAt(glide + 2);
  const TPhaseInfo walked = flight->PhaseInfo();
  flight->ClearPhaseInfo();
  flight->UpdatePhaseAt(glide + 2);
  EXPECT_TRUE(same(walked, flight->PhaseInfo()));
  EXPECT_EQ(walked.time, flight->Fix(glide + 2).tsec);
}

TEST(FlightModel, PhaseOfTheCursor) {
  auto flight = MakeFlight(GliderFlight());
  flight->ParseIgc(AllSteps);
  EXPECT_EQ(flight->CurrentFix().index, 0);
  // Returns the first fix at or after t, or Count if there is none. Here 36000 s is 10:00.
  auto indexAt = [&](int t) {
    int i = 0;
    while (i < flight->Count() && flight->Fix(i).tsec < t) ++i;
    return i;
  };
  flight->SetCurrentFix(indexAt(36000 + 700));  // first thermal, 10:07 to 10:17
  const TPhaseInfo& thermal = flight->PhaseInfo();
  // The thermal's bounds must fall within 10 s of 10:07 and 10:17, and its vario text must read
  // about 1.5.
  EXPECT_EQ(thermal.kind, 3);
  EXPECT_NEAR(flight->Fix(thermal.first).tsec, 36000 + 420, 10);
  EXPECT_NEAR(flight->Fix(thermal.last).tsec, 36000 + 1020, 10);
  EXPECT_TRUE(thermal.duration.startsWith(QLatin1String("00:09")) ||
              thermal.duration.startsWith(QLatin1String("00:10")))
      << thermal.duration.toStdString();
  EXPECT_NEAR(thermal.vario.trimmed().toDouble(), 1.5, 0.1);
  EXPECT_TRUE(thermal.distance.isEmpty());
  EXPECT_TRUE(thermal.airSpeed.isEmpty());  // no air speed in this log

  flight->SetCurrentFix(indexAt(36000 + 1300));  // glide
  const TPhaseInfo& glide = flight->PhaseInfo();
  EXPECT_EQ(glide.kind, 4);
  // A glide ratio of about 35 at about 35 m/s, which is shown in km/h as about 126.
  EXPECT_NEAR(glide.glideRatio.trimmed().toDouble(), 35, 2);
  EXPECT_NEAR(glide.speed.trimmed().toDouble(), 35 * 3.6, 5);  // km/h
  EXPECT_FALSE(glide.distance.isEmpty());

  // After landing no phase applies: kind 0 and time -1.
  flight->SetCurrentFix(flight->Count() - 1);  // after landing
  EXPECT_EQ(flight->PhaseInfo().kind, 0);
  EXPECT_EQ(flight->PhaseInfo().time, -1);
}
