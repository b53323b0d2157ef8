// A flight's track against the airspaces: fix bits, entry and exit lines,
// the list of airspaces crossed.
#include <gtest/gtest.h>

#include "airspace_fixtures.h"
#include "flights/flight_container.h"
#include "task_eval_fixtures.h"

using namespace airspace_test;

namespace {

using eval_test::Base;
using eval_test::TSynth;

// East from Base: 2 min on the ground, 25 km of flight at 1000 m, landing.
std::unique_ptr<TFlight> EastFlight() {
  TSynth s(Base, 36000, 300, 1);
  s.Ground(120).Leg(2000, 90, 25, 600).Leg(20000, 90, 30, 1000).Leg(3000, 90, 25, 300).Ground(120);
  return s.Build();
}

// A box (rad) from a to b metres east of Base, 2 km either side of the track.
std::unique_ptr<TAirspaceItem> Box(double fromM, double toM, uint8_t type, uint8_t lowerKind = lkMsl, double lower = 0,
                                   uint8_t upperKind = lkMsl, double upper = 5000) {
  const TPos w = Offset(Base, fromM, 90), e = Offset(Base, toM, 90);
  const float south = static_cast<float>(Offset(Base, 2000, 180).lat), north = static_cast<float>(Offset(Base, 2000, 0).lat);
  auto item = std::make_unique<TAirspaceItem>();
  item->Name = QStringLiteral("Box %1").arg(fromM);
  item->AsType = type;
  item->SetDefaultClass();
  item->LowerKind = lowerKind;
  item->Lower = lower;
  item->UpperKind = upperKind;
  item->Upper = upper;
  const float wl = static_cast<float>(w.lon), el = static_cast<float>(e.lon);
  item->Points = {{wl, south}, {el, south}, {el, north}, {wl, north}, {wl, south}};
  return item;
}

int CountWith(const TFlight& f, TFixMode mode) {
  int n = 0;
  for (int i = 0; i < f.Count(); ++i) n += f.Fix(i).status.Contains(mode);
  return n;
}

TEST(AirspaceFlight, EntryAtTakeOffGivesOnlyTheLeavingLine) {
  auto flight = EastFlight();
  ASSERT_GT(flight->TakeOffIndex(), 0);
  TAirspaceContainer c(nullptr);
  c.AddItem(Box(-1000, 5000, atRestricted));
  QStringList lines;
  std::vector<int> objects;
  c.ListFlightInfringements(*flight, &lines, &objects);
  ASSERT_EQ(lines.size(), 2);
  EXPECT_TRUE(lines[0].contains(QStringLiteral("Leaving"))) << lines[0].toStdString();
  EXPECT_TRUE(lines[1].isEmpty());
  EXPECT_EQ(objects, (std::vector<int>{2, 0}));
  EXPECT_GT(CountWith(*flight, fsAir1), 0);
  // Fixes before the take-off are not looked at.
  EXPECT_FALSE(flight->Fix(0).status.Contains(fsAir1));
}

TEST(AirspaceFlight, AGliderSectorClearsTheBitsAndEndsTheStay) {
  auto flight = EastFlight();
  TAirspaceContainer c(nullptr);
  c.Styles.SetShownKinds(c.Styles.ShownKinds() | (1u << 11));
  c.AddItem(Box(5000, 15000, atRestricted));
  c.AddItem(Box(10000, 20000, atGliderSector));
  c.MarkGliderSectors();
  QStringList lines;
  std::vector<int> objects;
  c.ListFlightInfringements(*flight, &lines, &objects);
  ASSERT_EQ(objects, (std::vector<int>{1, 2, 0}));
  EXPECT_TRUE(lines[0].contains(QStringLiteral("Entering")));
  // Left where the glider sector begins: about 10 km out, at 30 m/s.
  const int inside = CountWith(*flight, fsAir1);
  EXPECT_NEAR(inside, 5000 / 30.0, 10);
}

TEST(AirspaceFlight, FlightLevelWithUnknownCorrectionIsUncertain) {
  auto flight = EastFlight();
  flight->SetElevationCorrection(NoValue);
  TAirspaceContainer c(nullptr);
  c.AddItem(Box(5000, 15000, atRestricted, lkMsl, 0, lkFlightLevel, 3048));
  c.ListFlightInfringements(*flight, nullptr);
  EXPECT_GT(CountWith(*flight, fsAir2), 300);
  EXPECT_EQ(CountWith(*flight, fsAir1), 0);
  flight->SetElevationCorrection(0);
  c.ListFlightInfringements(*flight, nullptr);
  EXPECT_EQ(CountWith(*flight, fsAir2), 0);
  EXPECT_GT(CountWith(*flight, fsAir1), 300);
}

TEST(AirspaceFlight, ExcludedAndHighAirspacesAreNeverReported) {
  auto flight = EastFlight();
  TAirspaceContainer c(nullptr);
  c.AddItem(Box(5000, 15000, atRestricted));
  c.AddItem(Box(5000, 15000, atDanger, lkMsl, 7000, lkMsl, 9000));  // above HideAbove
  c.SetExcludedNames({c.Item(0)->Name});
  QStringList lines;
  c.ListFlightInfringements(*flight, &lines);
  EXPECT_TRUE(lines.isEmpty());
  TAsList list;
  c.BuildFlightAirspaceList(*flight, list);
  EXPECT_EQ(list.Count(), 0);
}

TEST(AirspaceFlight, ShortCrossingsAreNotListedButTheLastFixCounts) {
  auto flight = EastFlight();
  TAirspaceContainer c(nullptr);
  c.AddItem(Box(10000, 10100, atRestricted));                            // about 4 s across
  c.AddItem(Box(12000, 16000, atDanger, lkGround, 300, lkFlightLevel, 3048));  // a real stay
  c.AddItem(Box(24000, 40000, atProhibited));                              // still inside at the end
  TAsList list;
  c.BuildFlightAirspaceList(*flight, list);
  ASSERT_EQ(list.Count(), 2);
  std::vector<uint8_t> styles;
  for (int i = 0; i < list.Count(); ++i) styles.push_back(list.GetItem(i)->Style);
  EXPECT_NE(std::find(styles.begin(), styles.end(), 10), styles.end());  // danger
  EXPECT_NE(std::find(styles.begin(), styles.end(), 9), styles.end());   // prohibited
  for (int i = 0; i < list.Count(); ++i) {
    const TAsListItem& item = *list.GetItem(i);
    if (item.Style != 10) continue;
    // Ground-based lower edge: one point per fix; a flat upper edge: two; closed.
    const int fixes = item.ExitTime - item.EntryTime + 1;
    EXPECT_EQ(item.Profile.size(), static_cast<size_t>(fixes + 2 + 1));
    EXPECT_EQ(item.Profile.front(), item.Profile.back());
  }
}

}  // namespace
