// Routes and the route container: slots and use counts, compaction, zones,
// the conversions to and from TTask, copies between files and sorting.
#include "planning/route.h"

#include <gtest/gtest.h>

#include "core/prompt.h"
#include "planning/task.h"
#include "planning/wp_events.h"
#include "wp_fixtures.h"

using namespace wp_test;

namespace {

struct TWindow final : IWpTaskWin {
  int modified = 0;
  void SetModified() override { ++modified; }
};

TTaskContext Context() {
  TTaskContext c;
  c.DistFormula = dfWgs84;
  return c;
}

// A file of five waypoints 20 km apart along a meridian.
void FillLine(TWpFile& f) {
  for (int i = 0; i < 5; ++i) Add(f.wps, QStringLiteral("W%1").arg(i), 46 + i * 0.18, 14);
}

TEST(Route, SlotsAndUseCounts) {
  TWpFile f;
  FillLine(f);
  TWp* a = f.wps.GetWp(0);
  TWp* b = f.wps.GetWp(1);
  {
    TRte r(&f.rtes, 4);
    r.PutPts(1, a);
    r.PutPts(1, a);  // the same waypoint again: no change
    r.PutPts(2, a);
    EXPECT_EQ(a->TaskUseCount, 2);
    r.PutPts(2, b);
    EXPECT_EQ(a->TaskUseCount, 1);
    EXPECT_EQ(b->TaskUseCount, 1);
    r.SetSelected(true);
    r.SetSelected(true);  // already selected: nothing
    EXPECT_EQ(a->SelTaskUseCount, 1);
    r.PutPts(1, nullptr);
    EXPECT_EQ(a->TaskUseCount, 0);
    EXPECT_EQ(a->SelTaskUseCount, 1);  // PutPts leaves the selected counts alone
    r.SetSelected(false);
    EXPECT_EQ(b->SelTaskUseCount, 0);
    r.ResetPoints(3);
    EXPECT_EQ(b->TaskUseCount, 0);
    EXPECT_EQ(r.Count(), 3);
    r.PutPts(1, b);
  }
  EXPECT_EQ(b->TaskUseCount, 0);  // the destructor gives the counts back
  EXPECT_EQ(TRte(&f.rtes, 2).GetPts(5), nullptr);
}

TEST(Route, AddRemovesEmptyInnerSlotsOnly) {
  TWpFile f;
  FillLine(f);
  TWindow win;
  f.rtes.Windows.push_back(&win);
  TRte* r = AddRoute(f, "T", {"", "W1", "", "W2", "", "W3", ""});
  EXPECT_EQ(r->Count(), 5);
  EXPECT_EQ(r->ZoneCount(), 7);
  EXPECT_EQ(r->GetPts(0), nullptr);
  EXPECT_EQ(r->GetPts(2)->Name, "W2");
  EXPECT_EQ(r->GetPts(4), nullptr);
  EXPECT_EQ(r->Owner, &f.rtes);
  EXPECT_EQ(win.modified, 1);
  EXPECT_EQ(AddRoute(f, "U", {"W0", "W1"})->Id, 1u);
  f.rtes.Clear();
  EXPECT_EQ(AddRoute(f, "V", {"W0", "W1"})->Id, 0u);
}

TEST(Route, ZonesTextsAndStarts) {
  TWpFile f;
  FillLine(f);
  TRte* r = AddRoute(f, "T", {"", "W1", "W2", "W3", ""});
  TObsZone z;
  z.r1 = 777;
  r->PutOz(0, &z);
  r->PutOz(4, &z);
  EXPECT_EQ(r->GetOz(0), nullptr);
  EXPECT_EQ(r->GetOz(4), nullptr);
  r->PutOz(2, &z);
  z.r1 = 1;  // the route keeps its own copy
  EXPECT_EQ(r->GetOz(2)->r1, 777);
  r->PutOz(2, nullptr);
  EXPECT_EQ(r->GetOz(2), nullptr);

  EXPECT_EQ(S(r->GetTurnpointNames()), "W1, W2, W3");
  r->PutPts(1, nullptr);
  EXPECT_EQ(S(r->GetTurnpointNames()), ", W2, W3");
  EXPECT_EQ(S(TRte(&f.rtes, 2).GetTurnpointNames()), "");

  const struct {
    const char* line;
    const char* kept;
  } starts[] = {{"STARTS=\"A\",\"B\"", "\"A\",\"B\""}, {"STARTS=", "STARTS="}, {"plain", "plain"}, {"a=b=c", "b=c"}};
  for (const auto& s : starts) {
    r->SetStartsText(s.line);
    EXPECT_EQ(S(r->StartsText), s.kept);
  }
}

TEST(RouteTask, GetAndSetTask) {
  TWpFile f;
  FillLine(f);
  TWindow win;
  f.rtes.Windows.push_back(&win);
  TRte* r = AddRoute(f, "Out and back", {"W0", "W1", "W3", "W1", "W0"});
  TObsZone big;
  big.CopyScheme(zrPoint);
  big.SpeedStyle = ssPoint;
  big.r1 = 9000;
  r->PutOz(2, &big);
  r->Options.TaskTime = 7200;
  TTask task;
  f.rtes.GetTask(0, &task, false, Context());
  ASSERT_EQ(task.Count(), 3);
  EXPECT_EQ(S(task.Point(1)->Name), "W3");
  EXPECT_EQ(task.Point(1)->Zone.r1, 9000);
  EXPECT_EQ(task.Setting.TaskTime, 7200);
  EXPECT_EQ(S(task.Name), "Out and back");
  EXPECT_EQ(r->TypeText, task.TypeText);
  EXPECT_FALSE(r->DistanceText.isEmpty());
  EXPECT_LT(r->South, r->North);
  // Stored back unchanged: the windows are not told.
  win.modified = 0;
  f.rtes.SetTask(0, &task, false, Context());
  EXPECT_EQ(win.modified, 0);
  EXPECT_EQ(r->GetOz(2)->r1, 9000);
  EXPECT_EQ(r->GetOz(1), nullptr);  // default zones are not stored
  EXPECT_EQ(r->GetPts(0), nullptr);  // no takeoff or landing after a store
  task.Point(0)->Lat += 0.001;
  f.rtes.SetTask(0, &task, false, Context());
  EXPECT_EQ(win.modified, 1);

  // A name equal to the kind of task is no name.
  r->Name = r->TypeText;
  TTask again;
  f.rtes.GetTask(0, &again, true, Context());
  EXPECT_TRUE(again.Name.isEmpty());
  EXPECT_EQ(S(again.Point(0)->Name), "W1");  // codes: the abbreviated name
  TTask none;
  none.Name = "x";
  f.rtes.GetTask(5, &none, false, Context());
  EXPECT_EQ(none.Count(), 0);
}

TEST(RouteTask, StoringNewPointsNamesThem) {
  struct TEvents final : IWpEvents {
    std::vector<TWp*> changed;
    void WaypointsChanged(TWp* wp) override { changed.push_back(wp); }
    void WaypointDeleting(TWp*) override {}
  } events;
  IWpEvents* previous = SetCurrentWpEvents(&events);
  for (bool keepNames : {false, true}) {
    SCOPED_TRACE(keepNames);
    TWpFile f;
    FillLine(f);
    f.rtes.Add(std::make_unique<TRte>(&f.rtes, 0));
    TTask task;
    task.AddNewPoint("W0", 46 * Deg, 14 * Deg);
    task.AddNewPoint("Elsewhere", 45 * Deg, 13 * Deg);
    task.AddNewPoint("Another", 45 * Deg, 12 * Deg);
    task.AddNewPoint("", 45 * Deg, 11 * Deg);
    task.Recalc(Context());
    events.changed.clear();
    f.rtes.SetTask(0, &task, keepNames, Context());
    const TRte& r = *f.rtes.GetRte(0);
    ASSERT_EQ(r.Count(), 6);
    EXPECT_EQ(r.GetPts(1), f.wps.GetWp(0));
    EXPECT_EQ(r.GetPts(4), nullptr);
    const QString second = keepNames ? "Elsewhere" : "_Point_5";
    const QString third = keepNames ? "Another" : "_Point_6";
    EXPECT_EQ(S(r.GetPts(2)->Name), S(second));
    EXPECT_EQ(S(r.GetPts(3)->Name), S(third));
    EXPECT_EQ(S(task.Point(1)->Name), S(second));
    EXPECT_EQ(r.GetPts(3)->Style, wsUnknown);
    EXPECT_EQ(f.wps.Count(), 7);
    EXPECT_EQ(events.changed, (std::vector<TWp*>{r.GetPts(2), r.GetPts(3)}));
  }
  SetCurrentWpEvents(previous);
}

TEST(RouteContainer, AddCopyFromAnotherFile) {
  TWpFile a;
  FillLine(a);
  TRte* src = AddRoute(a, "T", {"", "W1", "W2", "W3", ""});
  TObsZone z;
  z.r1 = 1234;
  src->PutOz(2, &z);
  TWpFile b;
  FillLine(b);
  TScriptedPrompt prompt;
  TPromptScope scope(&prompt);
  bool added = true;
  EXPECT_EQ(b.rtes.AddCopy(*src, added), 0);  // all waypoints known, the route is new
  EXPECT_TRUE(added);
  EXPECT_EQ(b.rtes.GetRte(0)->GetPts(2), b.wps.GetWp(2));
  EXPECT_EQ(b.rtes.GetRte(0)->GetOz(2)->r1, 1234);
  EXPECT_EQ(b.rtes.AddCopy(*src, added), -1);  // an equal one is there
  EXPECT_FALSE(added);
  // A waypoint the file lacks is copied, and the route with it.
  a.wps.GetWp(2)->Name = "Fresh";
  a.wps.GetWp(2)->Lat += 0.5 * Deg;
  EXPECT_EQ(b.rtes.AddCopy(*src, added), 1);
  EXPECT_TRUE(added);
  EXPECT_EQ(b.wps.Count(), 6);
  EXPECT_TRUE(prompt.Questions.empty());
}

TEST(RouteContainer, SortKinds) {
  TWpFile f;
  FillLine(f);
  const struct {
    const char* name;
    const char* distance;
    const char* takeoff;
  } rows[] = {{"beta", "120.0km", "W3"}, {"", "---", "W1"}, {"Alpha", "250.0km/350.0km (300.0km)", ""},
              {"gamma", "99.5km", "W2"}};
  for (const auto& row : rows) {
    TRte* r = AddRoute(f, row.name, {row.takeoff, "W4", "W4"});
    r->DistanceText = row.distance;
    r->TypeText = "Zed";
  }
  const auto order = [&f]() {
    std::string s;
    for (int i = 0; i < f.rtes.Count(); ++i) s += std::to_string(f.rtes.GetRte(i)->Id);
    return s;
  };
  f.rtes.SortBy(0, 1);
  EXPECT_EQ(order(), "2031");  // the unnamed one by its kind of task
  f.rtes.SortBy(1, 1);
  EXPECT_EQ(order(), "3021");  // no number last; an area task by its minimum
  f.rtes.SortBy(1, -1);
  EXPECT_EQ(order(), "1203");
  f.rtes.SortBy(2, 1);
  EXPECT_EQ(order(), "1302");  // no takeoff: the first task point
  f.rtes.SortBy(3, -1);
  EXPECT_EQ(order(), "3210");
  const TRte* longer = f.rtes.GetRte(1);
  const TRte* shorter = f.rtes.GetRte(3);
  TRteContainer::SortDirection() = 1;
  EXPECT_LT(TRteContainer::CompareDistanceDescending(*longer, *shorter), 0);
}

TEST(RouteContainer, SelectionAndOverlap) {
  TWpFile f;
  FillLine(f);
  TRte* near = AddRoute(f, "near", {"", "W0", "W1", ""});
  TRte* far = AddRoute(f, "far", {"", "W3", "W4", ""});
  TTask t;
  for (int i = 0; i < 2; ++i) {
    f.rtes.GetTask(i, &t, false, Context());
  }
  const TLoLaRect box = LoLaRect(13.9 * Deg, 46.1 * Deg, 14.1 * Deg, 45.9 * Deg);
  f.rtes.SelectInRect(box);
  EXPECT_TRUE(near->Selected());
  EXPECT_FALSE(far->Selected());
  EXPECT_TRUE(f.wps.GetWp(1)->Selected);
  EXPECT_FALSE(f.wps.GetWp(3)->Selected);
  EXPECT_EQ(f.rtes.SelectedCount(), 1);
  f.rtes.RateOverlap(box);
  EXPECT_GT(near->OverlapRating, 0);
  EXPECT_EQ(far->OverlapRating, 0);
  f.rtes.SelectAll();
  EXPECT_EQ(f.rtes.SelectedCount(), 2);
  f.rtes.DeleteRoutesWithWp(f.wps.GetWp(4));
  EXPECT_EQ(f.rtes.Count(), 1);
  EXPECT_TRUE(f.rtes.ContainsEqual(near));
}

}  // namespace
