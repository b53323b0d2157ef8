// Contest result objects: the list the settings build, descriptions and
// scores per kind and state, the best and selected result, the task copy.
#include <gtest/gtest.h>

#include <QStringList>

#include "contests/contest_results.h"
#include "core/distance.h"
#include "core/unit_settings.h"
#include "../flights/paint_recorder.h"
#include "planning/task.h"
#include "planning/waypoint.h"
#include "planning/wp_container.h"

namespace {

// A result in a state with a distance (and legs that score).
template <class T>
std::unique_ptr<TOpt> With(uint8_t state, double distM) {
  std::unique_ptr<TOpt> r;
  // TOptOLCsix is the only kind here built from a TContestSettings; `if constexpr` drops the
  // branch that does not apply at compile time, so every other T needs only a default constructor.
  if constexpr (std::is_same_v<T, TOptOLCsix>)
    r = std::make_unique<T>(TContestSettings{});
  else
    r = std::make_unique<T>();
  // State and Distance are set after construction and replace whatever the constructor left there;
  // points, legs and score factor stay as constructed.
  r->State = state;
  r->Distance = distM;
  return r;
}

}  // namespace

TEST(ContestResults, DefaultListHasTheGroupsInTheSettingsOrder) {
  // CreateOptList makes one group per entry of the settings' OptGroups, in that order, so the
  // names and per-group result counts (1 + 4 + 3 + 3 + 1 = 12 results) pin both the order and the
  // contents.
  const auto list = CreateOptList(TContestSettings{});
  QStringList names;
  QList<int> counts;
  for (int g = 0; g < list->Count(); ++g) {
    names << list->GetItem(g)->Name();
    counts << list->GetItem(g)->Count();
  }
  EXPECT_EQ(names, (QStringList{"OLC - plus", "FAI - gliders", "OLC - HG/PG", "DMSt", "SIS - AT"}));
  EXPECT_EQ(counts, (QList<int>{1, 4, 3, 3, 1}));
  // Of the groups, only DMSt (index 3) is checked to carry a hidden result, and the first group to
  // carry none.
  EXPECT_NE(list->GetItem(3)->Hidden(), nullptr);
  EXPECT_EQ(list->GetItem(0)->Hidden(), nullptr);
  TContestSettings none;
  // With OptGroups emptied, nothing is created and the list has zero groups.
  none.OptGroups.clear();
  EXPECT_EQ(CreateOptList(none)->Count(), 0);
}

TEST(ContestResults, DescriptionsPerKindAndState) {
  // UnitSettings() returns a shared reference, so the test copies it first and writes it back at
  // the end; the checks are EXPECTs, not ASSERTs, so the restore runs even after a failed
  // comparison.
  TUnitSettings& units = UnitSettings();
  const TUnitSettings saved = units;
  units = TUnitSettings{};  // km
  const TContestSettings s;
  struct TCase {
    std::unique_ptr<TOpt> result;
    const char* expected;
  };
  // Found results give distance and name (the FAI goal and free kinds with two decimals, e.g.
  // 123456 m as 123.46 km; triangles and OLC kinds with one, so 123460 m becomes 123.5 km). osNone
  // gives "Calculating ...", and osNotFound gives a kind-specific "No ..." text.
  TCase cases[] = {
      {With<TOptFaiGoal>(osNotFound, 0), "No goal flight "},
      {With<TOptFaiGoal>(osNone, 0), "Goal flight - Calculating ..."},
      {With<TOptFaiGoal>(osFound, 123456), "123.46km - Goal flight"},
      {With<TOptFaiOutAndReturn>(osNotFound, 0), "No Out and return"},
      {With<TOptFaiFree>(osFound, 300000), "300.00km - 3 Turn Point Flight"},
      {With<TOptFaiTriangle>(osFound, 300000), "300.0km - FAI Triangle"},
      {With<TOptFaiTriangle>(osNotFound, 0), "No FAI Triangle"},
      {With<TOptOLCtriangle>(osFound, 100000), "100.0km - Triangle (120 pts)"},
      {With<TOptOLCtriangle>(osNotFound, 0), "No Triangle"},
      {With<TOptOLCtriangleFAI>(osFound, 100000), "100.0km - FAI Triangle (140 pts)"},
      {With<TOptOLCfree>(osFound, 123460), "123.5km - 3 Turn Point Flight (123.5 pts)"},
      {With<TOptOLCfree>(osNone, 0), "3 Turn Point Flight - Calculating ..."},
      {With<TOptDMSTdeclared>(osNotFound, 0), "Declared task not completed"},
      {With<TOptDMSTdeclared>(osNone, 0), "Declared flight - Calculating ..."},
      {With<TOptOLCsix>(osNotFound, 0), "No OLC Flight"},
      {With<TOptSis>(osNotFound, 0), "No optimization"},
      {With<TOptSis>(osNone, 0), "SIS-AT - Calculating ..."},
  };
  // Converted to std::string so a failed comparison prints readable text.
  for (const TCase& c : cases) EXPECT_EQ(c.result->GetDescription(s).toStdString(), c.expected);

  // OLC plus: the triangle on the second line; SIS-AT: G and R on the second line.
  TOptOLCplus plus;
  plus.State = osFound;
  plus.Distance = 200000;
  // Only entries 1 to 6 get leg distances; entry 0 keeps its constructed value.
  for (int p = 1; p <= 6; ++p) plus.Points[static_cast<size_t>(p)].legDist = 10000;  // 60 km of legs
  // Score factor per metre: 60000 m of legs × 0.001 gives the 60 pts expected below.
  plus.ScoreFactor = 0.001;
  plus.Triangle.State = osNotFound;
  // The triangle's state goes on a second line after a carriage return.
  EXPECT_EQ(plus.GetDescription(s).toStdString(), "200.00km - OLC Flight (60 pts)\rNo FAI Triangle");
  plus.Triangle.State = osFound;
  plus.Triangle.Distance = 100000;
  // A found 100 km triangle raises the flight's points from 60 to 90 at this factor. Not found or
  // still calculating leaves them at 60.
  EXPECT_EQ(plus.GetDescription(s).toStdString(), "200.00km - OLC Flight (90 pts)\r100.0km - FAI Triangle");
  plus.Triangle.State = osNone;
  EXPECT_EQ(plus.GetDescription(s).toStdString(), "200.00km - OLC Flight (60 pts)\rFAI Triangle - Calculating ...");

  TOptSis sis;
  sis.State = osFound;
  sis.Distance = 300000;
  sis.HullPerimeter = 250000;
  sis.ClosingDist = 2000;
  sis.ScoreFactor = 0.001;
  // 292.2 pts = (250000 − 2000) × 0.001 + 0.85 × (300000 − 248000) × 0.001, i.e. hull minus
  // closing distance at full weight and the remaining route at 0.85. The second line shows G as
  // the hull perimeter and R as the closing distance.
  EXPECT_EQ(sis.GetDescription(s).toStdString(), "300.0km - SIS-AT (292.2 pts)\rG=250.00km,  R=2.00km");
  // Restores the global units for later tests.
  units = saved;
}

TEST(ContestResults, ScoresPerKind) {
  const TContestSettings s;
  // The OLC six-leg result takes the settings in its constructor; six legs of 10 km each.
  TOptOLCsix six(s);
  six.State = osFound;
  for (int p = 1; p <= 6; ++p) six.Points[static_cast<size_t>(p)].legDist = 10000;
  six.ScoreFactor = 0.1 / 100;  // handicap index 100
  // Factors 1.0 on legs 1-4, 0.8 on leg 5, 0.6 on leg 6.
  EXPECT_NEAR(six.GetScore(s), (40000 + 8000 + 6000) * 0.001, 1e-9);

  struct TCase {
    std::unique_ptr<TOpt> result;
    double expected;  // distance 100 km, score factor 0.001
  };
  // At 100 km and factor 0.001: OLC triangle 120, OLC FAI triangle 140, free kinds 100, DMSt FAI
  // triangle 120, DMSt declared 110. The FAI triangle kind scores 0 even when found, and a
  // not-found result scores 0 whatever its distance.
  TCase cases[] = {
      {With<TOptOLCtriangle>(osFound, 100000), 120},      {With<TOptOLCtriangleFAI>(osFound, 100000), 140},
      {With<TOptOLCfree>(osFound, 100000), 100},          {With<TOptDMSTfree>(osFound, 100000), 100},
      {With<TOptDMSTtriangleFAI>(osFound, 100000), 120},  {With<TOptDMSTdeclared>(osFound, 100000), 110},
      {With<TOptFaiTriangle>(osFound, 100000), 0},        {With<TOptDMSTfree>(osNotFound, 100000), 0},
      {With<TOptOLCtriangle>(osNotFound, 100000), 0},
  };
  for (TCase& c : cases) {
    c.result->ScoreFactor = 0.001;
    // The description is streamed so a failing case can be told apart.
    EXPECT_NEAR(c.result->GetScore(s), c.expected, 1e-9) << c.result->GetDescription(s).toStdString();
  }
  TOptDMSTdeclared fai;
  fai.State = osFound;
  fai.Distance = 100000;
  fai.FaiTriangle = true;
  fai.ScoreFactor = 0.001;
  // A declared task that is an FAI triangle scores 130 instead of 110 at the same distance.
  EXPECT_NEAR(fai.GetScore(s), 130, 1e-9);
  // SIS-AT scores in every state.
  TOptSis sis;
  sis.Distance = 300000;
  sis.HullPerimeter = 250000;
  sis.ClosingDist = 2000;
  sis.ScoreFactor = 0.001;
  // State stays at its default, yet the score comes from the same formula as the description: 248
  // + 44.2 = 292.2.
  EXPECT_NEAR(sis.GetScore(s), (248000 + 0.85 * 52000) * 0.001, 1e-9);
}

TEST(ContestResults, BestAndSelectedResult) {
  const TContestSettings s;
  TOptGroup fai(TOptGroupKind::FAI, s);
  // An empty group has nothing to select.
  EXPECT_EQ(fai.GetSelectedIndex(s), -1);
  fai.Add(With<TOptFaiGoal>(osFound, 1000));
  fai.Add(With<TOptFaiFree>(osFound, 5000));
  EXPECT_EQ(fai.GetSelectedIndex(s), 0);  // all score 0: the first

  TOptGroup olc(TOptGroupKind::OLCHGPG, s);
  olc.Add(With<TOptOLCtriangle>(osFound, 100000));     // 120
  olc.Add(With<TOptOLCtriangleFAI>(osFound, 100000));  // 140
  olc.Add(With<TOptOLCfree>(osFound, 140000));         // 140: not strictly higher
  // Selection takes the strictly highest score, so on a tie the earlier one wins: FAI triangle 140
  // at index 1, not free flight 140 at index 2.
  EXPECT_EQ(olc.GetSelectedIndex(s), 1);
  // A chosen index holds even when another result scores higher.
  olc.SetSelectedIndex(0);
  EXPECT_EQ(olc.GetSelectedIndex(s), 0);  // kept though another scores higher
  olc.SetSelectedIndex(3);                 // the count: nothing changes
  EXPECT_EQ(olc.GetSelectedIndex(s), 0);
  olc.SetSelectedIndex(-1);  // back to the best
  EXPECT_EQ(olc.GetSelectedIndex(s), 1);

  auto list = CreateOptList(s);
  // A fresh default list selects the first result of its first group.
  EXPECT_EQ(list->GetSelected(s), list->GetItem(0)->GetItem(0));
  TOpt* dmstDeclared = list->GetItem(3)->GetItem(2);
  // Selecting a result inside the list also moves the selected group to the one that owns it.
  list->Select(dmstDeclared);
  EXPECT_EQ(list->SelectedGroup(), 3);
  EXPECT_EQ(list->GetSelected(s), dmstDeclared);
  TOptFaiGoal stray;
  // A result that is not in the list leaves the selection as it was.
  list->Select(&stray);
  EXPECT_EQ(list->SelectedGroup(), 3);
  TOptList empty;
  // A list without groups yields nullptr.
  EXPECT_EQ(empty.GetSelected(s), nullptr);
}

TEST(ContestResults, AssignToTaskNamesAndSkipsRepeatedPoints) {
  TContestSettings s;
  // With user names off, task points take default names instead of nearby waypoint names.
  s.OptUserName = false;
  // Degrees become radians, filling Points from index 0.
  auto route = [](std::initializer_list<std::pair<double, double>> pts) {
    TOptFaiFree r;
    r.State = osFound;
    size_t i = 0;
    for (const auto& [latDeg, lonDeg] : pts) {
      r.Points[i].lat = latDeg * std::numbers::pi / 180;
      r.Points[i].lon = lonDeg * std::numbers::pi / 180;
      ++i;
    }
    return r;
  };
  // Start, three turn points and a finish 0.01° north of the start: five distinct points.
  const TOptFaiFree five = route({{50, 10}, {50.5, 10}, {50.5, 10.5}, {50, 10.5}, {50.01, 10}});
  TTask task;
  five.AssignToTask(&task, s);
  QStringList names;
  for (int i = 0; i < task.Count(); ++i) names << task.Point(i)->Name;
  EXPECT_EQ(names, (QStringList{"_Start", "Point_1", "Point_2", "Point_3", "_Finish"}));
  for (int i = 0; i < task.Count(); ++i) {
    // FAI kinds use cylinders without a line.
    EXPECT_EQ(task.Point(i)->Zone.r1, 500);  // FAI kinds: 500 m cylinders
    EXPECT_FALSE(task.Point(i)->Zone.LineOnly);
  }

  // The third point repeats the second, so it is skipped and the task keeps four points.
  const TOptFaiFree repeated = route({{50, 10}, {50.5, 10}, {50.5, 10}, {50, 10.5}, {50.01, 10}});
  repeated.AssignToTask(&task, s);
  EXPECT_EQ(task.Count(), 4);

  TOptDMSTfree dmst;
  // Copies all points to check DMSt zones: start with r2 1000, turn points with r1 10000 and r2 0.
  dmst.Points = five.Points;
  dmst.AssignToTask(&task, s);
  EXPECT_EQ(task.Point(0)->Zone.r2, 1000);
  EXPECT_EQ(task.Point(2)->Zone.r1, 10000);
  EXPECT_EQ(task.Point(2)->Zone.r2, 0);

  TOptFaiGoal none;
  none.Points.clear();
  // An empty point list leaves the task with the five points of the DMSt copy.
  none.AssignToTask(&task, s);  // nothing to copy: the task stays
  EXPECT_EQ(task.Count(), 5);
  // A null task is accepted; the test only requires the call to return.
  five.AssignToTask(nullptr, s);
}

TEST(ContestResults, ClonesCarryOwnFieldsAndDropTheGroup) {
  const auto list = CreateOptList(TContestSettings{});
  // The cast relies on the default list putting the OLC plus result first in the first group.
  auto* plus = static_cast<TOptOLCplus*>(list->GetItem(0)->GetItem(0));
  plus->Triangle.State = osFound;
  plus->Triangle.Distance = 4321;
  // Clone copies the whole list, groups and results.
  const auto copy = list->Clone();
  auto* plusCopy = static_cast<TOptOLCplus*>(copy->GetItem(0)->GetItem(0));
  // The copy is a distinct object that still carries the Triangle fields, and its Group points at
  // the copy's group, not the original's.
  EXPECT_NE(plusCopy, plus);
  EXPECT_EQ(plusCopy->Triangle.Distance, 4321);
  EXPECT_EQ(plusCopy->Group, copy->GetItem(0));
  // Hidden results are copied too, not shared.
  EXPECT_NE(copy->GetItem(3)->Hidden(), list->GetItem(3)->Hidden());
}

namespace {

constexpr double kEarthM = 6371000;  // sphere radius of the distance formula, m
constexpr double kDeg = std::numbers::pi / 180;

// Recorded polylines and lines as "r,g,b/width:x,y x,y ...".
QStringList Drawn(const TOpt& r, double x0, double kx, double y0, double ky) {
  paint_test::TRecordingDevice device;
  {
    // The painter lives in its own scope so painting ends before the recorded lines are read.
    QPainter p(&device);
    r.Draw(p, x0, kx, y0, ky);
  }
  QStringList out;
  for (const auto& l : device.Engine.Lines) {
    // Each recorded line becomes "r,g,b/width:" followed by its points.
    QString t = QStringLiteral("%1,%2,%3/%4:").arg(l.color.red()).arg(l.color.green()).arg(l.color.blue()).arg(l.width);
    QStringList pts;
    for (const QPointF& q : l.points) pts << QStringLiteral("%1,%2").arg(q.x()).arg(q.y());
    out << t + pts.join(u' ');
  }
  return out;
}

// Points at lon = 0.2 + i·0.001 and lat = 0.8 + i·0.0004, mapped with
// x0 = -100, kx = 1000, y0 = 900, ky = -1000: x = 100 + i, y = 100 - 0.4·i
// rounded to nearest (100 100 99 99 98 98 98), never truncated.
template <class T>
void Place(T& r, int count) {
  // Resizing replaces any points the result was constructed with.
  r.Points.resize(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    r.Points[static_cast<size_t>(i)].lon = 0.2 + i * 0.001;
    r.Points[static_cast<size_t>(i)].lat = 0.8 + i * 0.0004;
  }
}

}  // namespace

TEST(ContestResults, DrawsTheRouteAtTheMappedPoints) {
  TOptFaiOutAndReturn outReturn;
  Place(outReturn, 3);
  outReturn.State = osFound;
  TOptFaiOutAndReturn notFound;
  Place(notFound, 3);
  notFound.State = osNotFound;
  TOptOLCtriangleFAI fai;
  Place(fai, 5);
  fai.State = osFound;
  TOptOLCtriangle tri;
  Place(tri, 5);
  tri.State = osFound;
  TOptDMSTdeclared declTri;
  Place(declTri, 5);
  declTri.State = osFound;
  declTri.FaiTriangle = true;
  TOptDMSTdeclared declFree;
  Place(declFree, 5);
  declFree.State = osFound;
  TOptOLCplus plus;
  Place(plus, 7);
  plus.State = osFound;
  Place(plus.Triangle, 5);
  plus.Triangle.State = osFound;
  TOptSis sis;  // drawn in every state
  Place(sis, 3);
  // Hull equals the route here, and start equals finish, so the start-finish line is drawn from
  // one point to itself.
  sis.HullPoints = sis.Points;
  sis.StartLon = 0.2f;
  sis.StartLat = 0.8f;
  sis.FinishLon = 0.2f;
  sis.FinishLat = 0.8f;

  // Start and finish legs of triangles are grey, width 2.
  const QString grey = u"128,128,128/2:"_qs;
  struct TCase {
    const char* name;
    const TOpt& result;
    QStringList expected;
  } const cases[] = {
      {"out and return: teal route", outReturn, {"0,128,128/2:100,100 101,100 102,99"}},
      {"not found: nothing", notFound, {}},
      {"FAI triangle: red, grey start and finish legs",
       fai,
       {"255,0,0/2:101,100 102,99 103,99 101,100", grey + "100,100 101,100", grey + "103,99 104,98"}},
      {"OLC triangle: blue", tri, {"0,0,255/2:101,100 102,99 103,99 101,100", grey + "100,100 101,100", grey + "103,99 104,98"}},
      {"declared FAI triangle: olive triangle",
       declTri,
       {"128,128,0/2:101,100 102,99 103,99 101,100", grey + "100,100 101,100", grey + "103,99 104,98"}},
      {"declared free flight: olive route", declFree, {"128,128,0/2:100,100 101,100 102,99 103,99 104,98"}},
      {"OLC plus: red triangle, then green route",
       plus,
       {"255,0,0/2:101,100 102,99 103,99 101,100", grey + "100,100 101,100", grey + "103,99 104,98",
        "0,128,0/2:100,100 101,100 102,99 103,99 104,98 105,98 106,98"}},
      {"SIS-AT in state none: route, hull, start-finish",
       sis,
       {"100,0,255/3:100,100 101,100 102,99", "0,251,0/2:100,100 101,100 102,99", "255,0,0/3:100,100 100,100"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Lines are joined with '|' so the whole drawing is compared at once and a mismatch shows the
    // full list.
    EXPECT_EQ(Drawn(c.result, -100, 1000, 900, -1000).join(u'|').toStdString(), c.expected.join(u'|').toStdString());
  }
}

TEST(ContestResults, PointNameFromTheNearestWaypointWithin20km) {
  TWpContainer wps;
  // dmAddAll keeps both waypoints without any duplicate handling.
  TDuplicateMode mode = dmAddAll;
  const auto add = [&](const char* name, double latDeg, double lonDeg) {
    auto wp = std::make_unique<TWp>();
    wp->Name = QString::fromLatin1(name);
    wp->Lat = latDeg * kDeg;
    wp->Lon = lonDeg * kDeg;
    wps.AddWp(std::move(wp), mode);
  };
  add("Alpha", 50, 10);
  add("Beta", 50.3, 10);
  ASSERT_EQ(wps.Count(), 2);
  TContestSettings s;
  // Sphere distances match the offsets built by `from` below.
  s.DistFormula = dfSphere;
  // A point distM from Alpha along courseRad (sphere, small offsets).
  const auto from = [](double distM, double courseRad) {
    TOptPt p;
    p.lat = 50 * kDeg + distM * std::cos(courseRad) / kEarthM;
    p.lon = 10 * kDeg + distM * std::sin(courseRad) / (kEarthM * std::cos(50 * kDeg));
    return p;
  };
  struct TCase {
    const char* name;
    TOptPt point;
    bool userNames;
    QString expected;
  } const cases[] = {
      {"12.3 km north-east of Alpha", from(12300, std::numbers::pi / 4), true, "12.3km NE from Alpha"},
      {"nearer to Beta", from(19000, 0), true, "14.4km S from Beta"},
      {"south, 19.9 km", from(19900, std::numbers::pi), true, "19.9km S from Alpha"},
      {"below 1000 m: the waypoint's name", from(999, 1), true, "Alpha"},
      {"1000 m: with distance", from(1000.5, std::numbers::pi / 2), true, "1.0km E from Alpha"},
      {"none within 20 km", from(20100, std::numbers::pi), true, "Default"},
      {"user names off", from(500, 0), false, "Default"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TOptFaiGoal r;
    // Only point 1 is set. The goal result has points 0 and 1, since index 2 is out of range
    // below.
    r.Points[1] = c.point;
    s.OptUserName = c.userNames;
    EXPECT_EQ(r.PointName(1, u"Default"_qs, s, &wps).toStdString(), c.expected.toStdString());
  }
  TOptFaiGoal r;
  r.Points[0] = from(500, 0);
  s.OptUserName = true;
  // Without a waypoint container the default name is returned.
  EXPECT_EQ(r.PointName(0, u"Default"_qs, s, nullptr), u"Default"_qs);
  EXPECT_EQ(r.PointName(2, u"Default"_qs, s, &wps), u"Default"_qs);  // no such point
  TWpContainer empty;
  // An empty container finds no waypoint, so the default name is returned.
  EXPECT_EQ(r.PointName(0, u"Default"_qs, s, &empty), u"Default"_qs);
}
