// The waypoint container: the single entry AddWp with its duplicate and
// proximity rules and the user's answers, look-up by name, home and
// distances, selection, sorting, the export name check and the interactive
// editing operations.
#include "planning/wp_container.h"

#include <gtest/gtest.h>

#include "core/distance.h"
#include "core/prompt.h"
#include "planning/planning_settings.h"
#include "planning/task.h"
#include "planning/wp_events.h"
#include "wp_fixtures.h"

using namespace wp_test;

namespace {

// A point distM north of (latDeg, lonDeg), in degrees.
double NorthDeg(double latDeg, double distM) { return latDeg + distM / EarthRadiusM / Deg; }

// Each callback appends the pointer it got, so a test can compare the whole sequence of events and
// the exact pointers, including a null one.
struct TEvents final : IWpEvents {
  std::vector<TWp*> changed;
  std::vector<TWp*> deleting;
  void WaypointsChanged(TWp* wp) override { changed.push_back(wp); }
  void WaypointDeleting(TWp* wp) override { deleting.push_back(wp); }
};

// The members must stay in this order: events is built before previous, so its address is already
// valid when SetCurrentWpEvents installs it. The destructor puts the earlier sink back, so the
// next test does not get this one.
struct TEventsScope {
  TEvents events;
  IWpEvents* previous = SetCurrentWpEvents(&events);
  ~TEventsScope() { SetCurrentWpEvents(previous); }
};

// Counts SetModified calls. Tests reset modified to 0 just before the action they check, so
// earlier setup does not count.
struct TWindow final : IWpTaskWin {
  int modified = 0;
  void SetModified() override { ++modified; }
};

// A name that is empty, blank or only question marks (trimmed or not) is refused. So is a latitude
// beyond ±90 or a longitude beyond ±180. AddWp returns nullptr for these under dmAsk and
// dmYesToAll alike, and AddedCount stays 0.
TEST(WpContainerAdd, RefusedCandidates) {
  TWpContainer c;
  const struct {
    const char* name;
    double lat, lon;
  } refused[] = {{"", 46, 14}, {"   ", 46, 14}, {"???", 46, 14}, {" ??? ", 46, 14}, {"N", 90.001, 14}, {"E", 46, 180.001},
                 {"W", 46, -180.001}};
  // Each candidate is offered twice, once per mode, because a refusal must not depend on how
  // duplicates are handled.
  for (const auto& r : refused) {
    TDuplicateMode mode = dmAsk;
    EXPECT_EQ(c.AddWp(MakeWp(r.name, r.lat, r.lon), mode), nullptr) << r.name;
    mode = dmYesToAll;
    EXPECT_EQ(c.AddWp(MakeWp(r.name, r.lat, r.lon), mode), nullptr) << r.name;
  }
  EXPECT_EQ(c.Count(), 0);
  EXPECT_EQ(c.AddedCount(), 0);
  // Without checks everything goes in as it is.
  TDuplicateMode mode = dmAddAll;
  TWp* raw = c.AddWp(MakeWp("  padded  ", 46, 14), mode);
  ASSERT_NE(raw, nullptr);
  EXPECT_EQ(raw->Name, "  padded  ");
  EXPECT_EQ(raw->Owner, &c);
  // Under dmAsk the name is trimmed before it is stored. AddedCount then counts both accepted
  // waypoints: 2.
  mode = dmAsk;
  EXPECT_EQ(c.AddWp(MakeWp("  trimmed ", 10, 10), mode)->Name, "trimmed");
  EXPECT_EQ(c.AddedCount(), 2);
}

// A candidate whose name matches ignoring case, 9 km away, is returned as the existing waypoint.
// At 11 km it becomes a new waypoint. The same-name match happens silently, without a question.
TEST(WpContainerAdd, SameNameNearbyIsTheSameWaypoint) {
  TWpFile f;
  TWp* a = Add(f.wps, "Alpha", 46, 14);
  TScriptedPrompt prompt;
  TPromptScope scope(&prompt);
  TDuplicateMode mode = dmAsk;
  EXPECT_EQ(f.wps.AddWp(MakeWp("ALPHA", NorthDeg(46, 9000), 14), mode), a);
  EXPECT_NE(f.wps.AddWp(MakeWp("Alpha", NorthDeg(46, 11000), 14), mode), a);  // too far: another waypoint
  EXPECT_EQ(f.wps.Count(), 2);
  EXPECT_TRUE(prompt.Questions.empty());

  // Loading the same file twice adds nothing the second time.
  QStringList lines;
  // Saving to text and loading that text back shows that each reloaded point is matched onto
  // itself by name and position. Even the two "Alpha" waypoints 11 km apart find their own twin,
  // so the count stays 2 and no one is asked.
  const QString text = f.wps.SaveToStrings(lines, QString(), false, false);
  f.wps.LoadFromStrings(Lines(text), mode);
  EXPECT_EQ(f.wps.Count(), 2);
  EXPECT_TRUE(prompt.Questions.empty());
}

// Four waypoints within a kilometre of the first, named apart, added in one
// load with the answers given.
struct TNeighbourCase {
  // Each row lists the scripted answers in order. Answers left over are never used; for example,
  // the to-all rows give just one.
  const char* what;
  std::vector<int> answers;
  int questions;     // how many times the user is asked
  int added;         // waypoints in the container afterwards
  TDuplicateMode modeAfter;
};

// P1 to P3 lie 300, 600 and 900 m north of P0, so each is within a kilometre of P0 and triggers a
// question while the mode is still dmAsk. For example, mrNoToAll answers the first question and
// switches the mode to dmNoToAll. P2 and P3 are then refused unasked, which leaves the count at 1.
// mrNone and mrCancel act like mrNo and leave the mode at dmAsk.
TEST(WpContainerAdd, NeighboursAskWithScriptedAnswers) {
  const std::vector<TNeighbourCase> cases = {
      {"yes each time", {mrYes, mrYes, mrYes}, 3, 4, dmAsk},
      {"no keeps the first and asks again", {mrNo, mrNo, mrNo}, 3, 1, dmAsk},
      {"no to all: asked once, nothing near is added", {mrNoToAll}, 1, 1, dmNoToAll},
      {"yes to all: asked once, all added", {mrYesToAll}, 1, 4, dmYesToAll},
      {"dialog closed counts as no", {mrNone, mrCancel, mrNo}, 3, 1, dmAsk},
  };
  for (const TNeighbourCase& c : cases) {
    SCOPED_TRACE(c.what);
    TWpFile f;
    TScriptedPrompt prompt(c.answers);
    TPromptScope scope(&prompt);
    TDuplicateMode mode = dmAsk;
    TWp* first = f.wps.AddWp(MakeWp("P0", 46, 14), mode);
    for (int i = 1; i < 4; ++i) {
      TWp* got = f.wps.AddWp(MakeWp(QStringLiteral("P%1").arg(i), NorthDeg(46, 300 * i), 14), mode);
      ASSERT_NE(got, nullptr);
      // Refused neighbours are mapped onto the waypoint already there.
      if (f.wps.Count() == 1) {
        EXPECT_EQ(got, first);
      }
    }
    EXPECT_EQ(static_cast<int>(prompt.Questions.size()), c.questions);
    EXPECT_EQ(f.wps.Count(), c.added);
    // mode is passed by reference, and a to-all answer is written back into it. That way later
    // calls in the same load are not asked again.
    EXPECT_EQ(mode, c.modeAfter);
  }
}

// The question uses \r as its line break. It offers Yes, No, No to all and Yes to all.
TEST(WpContainerAdd, QuestionTextAndFarWaypoints) {
  TWpFile f;
  TScriptedPrompt prompt({mrNoToAll});
  TPromptScope scope(&prompt);
  TDuplicateMode mode = dmAsk;
  f.wps.AddWp(MakeWp("A", 46, 14), mode);
  f.wps.AddWp(MakeWp("B", NorthDeg(46, 800), 14), mode);
  ASSERT_EQ(prompt.Questions.size(), 1u);
  EXPECT_EQ(prompt.Questions[0], "Waypoint B is close to A\rDo you want to add it?");
  EXPECT_EQ(prompt.Buttons[0], pbYes | pbNo | pbNoToAll | pbYesToAll);
  // No to all still adds what has no neighbour within a kilometre.
  EXPECT_NE(f.wps.AddWp(MakeWp("Far", NorthDeg(46, 1200), 14), mode), nullptr);
  EXPECT_EQ(f.wps.Count(), 2);
  // Yes to all skips the neighbour search: even a same-named one nearby is added.
  mode = dmYesToAll;
  f.wps.AddWp(MakeWp("A", 46, 14), mode);
  EXPECT_EQ(f.wps.Count(), 3);
  EXPECT_EQ(prompt.Questions.size(), 1u);
}

// The filter rectangle runs west 13°, north 47°, east 15°, south 45°. Countries are matched
// against a list with a comma on each side, and styles against a bit mask. Row by row: longitude
// 16 is outside the box, IT is not in the list, and wsGliderSite is not in the mask. The point at
// 47°N 15°E lies on the box corner and still passes, so the edges count as inside.
TEST(WpContainerAdd, FilterOnAdd) {
  TWpContainer c;
  c.FilterOnAdd = true;
  c.FilterBox = LoLaRect(13 * Deg, 47 * Deg, 15 * Deg, 45 * Deg);
  c.CountryFilter = ",SI,AT,";
  c.StyleFilter = 1u << wsWaypoint;
  const struct {
    double lat, lon;
    const char* country;
    uint8_t style;
    bool passes;
  } rows[] = {{46, 14, "SI", wsWaypoint, true},   {46, 16, "SI", wsWaypoint, false}, {46, 14, "IT", wsWaypoint, false},
              {46, 14, "AT", wsGliderSite, false}, {47, 15, "AT", wsWaypoint, true}};
  int n = 0;
  for (const auto& r : rows) {
    auto wp = MakeWp(QStringLiteral("W%1").arg(n++), r.lat, r.lon, r.style);
    wp->Country = r.country;
    EXPECT_EQ(c.PassesFilter(*wp), r.passes);
    TDuplicateMode mode = dmYesToAll;
    // dmYesToAll keeps the neighbour check out of the way: every row sits at 46,14, so only the
    // filter decides.
    EXPECT_EQ(c.AddWp(std::move(wp), mode) != nullptr, r.passes);
  }
}

// Names are compared ignoring case, also for non-ASCII letters such as Ž. A prefix or an empty
// string never matches. Among equal names, the one earlier in the list is found.
TEST(WpContainerFind, ByNameWithoutCaseFirstInListOrder) {
  TWpContainer c;
  EXPECT_EQ(c.FindByName("x"), nullptr);
  TWp* lower = Add(c, "lesce", 46, 14);
  TWp* upper = Add(c, "STOL", 46.1, 14);
  TWp* again = Add(c, "Lesce", 20, 20);
  Add(c, QString::fromUtf8("Žiri"), 46.05, 14.1);
  EXPECT_EQ(c.FindByName("LESCE"), lower);
  EXPECT_EQ(c.FindByName("stol"), upper);
  EXPECT_EQ(c.FindByName(QString::fromUtf8("žIRI"))->Lat, 46.05 * Deg);
  EXPECT_EQ(c.FindByName("Lesc"), nullptr);
  EXPECT_EQ(c.FindByName(""), nullptr);
  // The order of the list decides which of equal names is found.
  c.SortBy(1, -1);  // latitude descending puts the other "Lesce" last
  EXPECT_EQ(c.FindByName("Lesce"), lower);
  c.SortBy(1, 1);
  EXPECT_EQ(c.FindByName("Lesce"), again);
  // Once "again" is deleted, the look-up falls back to the other "Lesce".
  c.Delete(c.IndexOf(again));
  EXPECT_EQ(c.FindByName("Lesce"), lower);
}

// The sort's collation keys order names as the locale compares them, with
// case ignored and equal keys kept in their old order.
TEST(WpContainerSort, TextKindsFollowTheLocaleComparison) {
  // Each name is added three times, at 46, 46.01 and 46.02°N. Its Code is the upper-cased name
  // plus the copy number, so both the name sort and the code sort meet case pairs, accents,
  // punctuation, an empty key and digits.
  TWpContainer c;
  const char* names[] = {"Zell", "\u00c4sch", "asch", "Bled", "bled", "\u00e9toile", "Etoile", "ab", "Ab", "a-b", "a b", "", "10", "9"};
  for (int i = 0; i < 3; ++i)
    for (const char* n : names) Add(c, n, 46 + i * 0.01, 14)->Code = QString::fromUtf8(n).toUpper() + QString::number(i);
  for (int kind : {0, 4})
    for (int dir : {1, -1}) {
      c.SortBy(kind, dir);
      // Each adjacent pair is checked with the lower-cased keys. Multiplying the locale comparison
      // by dir requires ascending order for 1 and descending order for -1.
      for (int i = 1; i < c.Count(); ++i) {
        const TWp* a = c.GetWp(i - 1);
        const TWp* b = c.GetWp(i);
        const QString x = (kind == 0 ? a->Name : a->Code).toLower(), y = (kind == 0 ? b->Name : b->Code).toLower();
        EXPECT_LE(QString::localeAwareCompare(x, y) * dir, 0) << kind << " " << x.toStdString() << " " << y.toStdString();
      }
    }
  // Stable: equal names keep the latitude order of the sort before.
  c.SortBy(1, 1);
  c.SortBy(0, 1);
  for (int i = 1; i < c.Count(); ++i)
    if (c.GetWp(i - 1)->Name == c.GetWp(i)->Name) EXPECT_LT(c.GetWp(i - 1)->Lat, c.GetWp(i)->Lat);
}

TEST(WpContainerSort, KindsToggleAndHome) {
  TWpContainer c;
  Add(c, "b", 46.2, 14.0)->Country = "SI";
  Add(c, "a", 46.0, 14.2)->Country = "SI";
  Add(c, "C", 46.1, 14.1)->Country = "AT";
  // Joins the names in list order, so each expected string reads as the current order.
  const auto names = [&c]() {
    QString s;
    for (int i = 0; i < c.Count(); ++i) s += c.GetWp(i)->Name;
    return s.toStdString();
  };
  // Case is ignored, so "a" and "b" come before "C". ToggleSort on the kind already in use
  // reverses the order.
  c.SortBy(0, 1);
  EXPECT_EQ(names(), "abC");
  c.ToggleSort(0);
  EXPECT_EQ(names(), "Cba");
  // Switching to latitude sorts ascending: a at 46.0, C at 46.1, b at 46.2. The shared
  // SortDirection stays 1.
  c.ToggleSort(1);
  EXPECT_EQ(names(), "aCb");
  EXPECT_EQ(TWpContainer::SortDirection(), 1);
  // Sorting by country puts AT before SI. "a" and "b" keep their order from the previous sort.
  c.SortBy(3, 1);
  EXPECT_EQ(names(), "Cab");
  c.SortBy(2, 0);  // no direction: the order stays
  EXPECT_EQ(names(), "Cab");

  // The home name from the settings is matched ignoring case, so "A" finds "a". UpdateHome then
  // measures every distance from it. b lies 0.2° of latitude from a, which is already about 22 km,
  // hence the check against more than 20000 m.
  PlanningSettings().WpHomeName = "A";
  c.UpdateHome();
  EXPECT_EQ(c.Home()->Name, "a");
  EXPECT_EQ(c.SortKind(), 4);
  EXPECT_EQ(names(), "Cab");  // kind 4 is noted, not applied
  EXPECT_EQ(c.Home()->DistFromHome, 0);
  EXPECT_GT(c.FindByName("b")->DistFromHome, 20000);
  // Kind 5 orders by DistFromHome: a at 0, then C about 0.1° off in each direction, then b.
  c.SortBy(5, 1);
  EXPECT_EQ(names(), "aCb");
  // The nearest below a limit.
  EXPECT_EQ(c.UpdateDistances(false, 14.1 * Deg, 46.1 * Deg, 1000), c.IndexOf(c.FindByName("C")));
  EXPECT_EQ(c.UpdateDistances(false, 10 * Deg, 40 * Deg, 1000), -1);
  // PlanningSettings is shared, so the home name is cleared to keep it out of later tests.
  PlanningSettings().WpHomeName.clear();
}

// SelectInRect sets the selection to exactly the waypoints inside. Edge at 47°N is north of 46.5°,
// and the previously selected Out is unselected.
TEST(WpContainerSelect, RectUsedAndAll) {
  TWpFile f;
  Add(f.wps, "In", 46, 14)->Selected = true;
  Add(f.wps, "Edge", 47, 14);
  Add(f.wps, "Out", 48, 14)->Selected = true;
  f.wps.SelectInRect(LoLaRect(13 * Deg, 46.5f * Deg, 15 * Deg, 45 * Deg));
  EXPECT_TRUE(f.wps.FindByName("In")->Selected);
  EXPECT_FALSE(f.wps.FindByName("Out")->Selected);  // exactly the ones inside
  EXPECT_EQ(f.wps.SelectedCount(), 1);
  f.wps.UnselectAll();
  TRte* r = AddRoute(f, "T", {"", "Out", "Edge", ""});
  // SelectUsed picks the waypoints of selected routes only. With the route unselected nothing is
  // picked; once it is selected, Out and Edge are picked, and the empty slots add none.
  f.wps.SelectUsed(true);
  EXPECT_EQ(f.wps.SelectedCount(), 0);
  r->SetSelected(true);
  f.wps.SelectUsed(true);
  EXPECT_EQ(f.wps.SelectedCount(), 2);
  f.wps.SelectAll();
  EXPECT_EQ(f.wps.SelectedCount(), 3);
}

// For example, the 10-letter "abcdefghij" becomes "abcdef" plus "hij", upper-cased to "ABCDEFHIJ".
// "OK" already fits and is never asked about. Yes to all fixes the remaining names unasked, and No
// to all stops asking but still returns true. Cancel, or a closed dialog, returns false but keeps
// any change made before it.
TEST(WpContainerNames, CheckNamesWithAnswers) {
  const struct {
    const char* what;
    std::vector<int> answers;
    bool result;
    int questions;
    const char* names;  // afterwards, in list order
  } cases[] = {
      // Upper case and at most 9 characters: the first six and the last three.
      {"yes, then no", {mrYes, mrNo, mrNo}, true, 3, "ABCDEFHIJ|bad two|bad three|OK"},
      {"yes to all corrects the rest unasked", {mrNo, mrYesToAll}, true, 2, "abcdefghij|BAD TWO|BAD THREE|OK"},
      {"no to all stops", {mrNoToAll}, true, 1, "abcdefghij|bad two|bad three|OK"},
      {"cancel", {mrYes, mrCancel}, false, 2, "ABCDEFHIJ|bad two|bad three|OK"},
      {"closed is cancel", {mrNone}, false, 1, "abcdefghij|bad two|bad three|OK"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TWpContainer w;
    for (const char* n : {"abcdefghij", "bad two", "bad three", "OK"}) Add(w, n, 46, 14)->Selected = true;
    w.FileFormat.UpperCaseOnly = true;
    w.FileFormat.MaxNameLength = 9;
    TScriptedPrompt prompt(c.answers);
    TPromptScope scope(&prompt);
    EXPECT_EQ(w.CheckNames(), c.result);
    EXPECT_EQ(static_cast<int>(prompt.Questions.size()), c.questions);
    QStringList names;
    for (int i = 0; i < w.Count(); ++i) names << w.GetWp(i)->Name;
    EXPECT_EQ(S(names.join('|')), c.names);
  }
  // A character outside AllowedChars is dropped, so "A&B" is proposed as "AB". In the question
  // text the ampersand appears doubled.
  TWpContainer w;
  Add(w, "A&B", 46, 14)->Selected = true;
  w.FileFormat.AllowedChars = "AB";
  TScriptedPrompt prompt({mrNo});
  TPromptScope scope(&prompt);
  w.CheckNames();
  ASSERT_EQ(prompt.Questions.size(), 1u);
  EXPECT_EQ(prompt.Questions[0], "Waypoint name 'A&&B' doesn't meet required format\rWould you like to change it to 'AB' ?");
}

// Deleting asks twice: first whether to delete, then whether to delete the tasks using the
// waypoint. Answering No the second time abandons the whole deletion. Nothing is removed, no event
// fires and no window is marked modified.
TEST(WpContainerEdit, DeleteAskedTwice) {
  TEventsScope ev;
  TWpFile f;
  TWindow win;
  f.wps.Windows.push_back(&win);
  Add(f.wps, "A", 46, 14);
  Add(f.wps, "B", 46.2, 14);
  AddRoute(f, "T", {"", "A", "B", ""});
  // The index is taken once and stays valid, because the first attempt removes nothing.
  const int index = f.wps.IndexOf(f.wps.FindByName("A"));
  {
    TScriptedPrompt prompt({mrYes, mrNo});
    TPromptScope scope(&prompt);
    win.modified = 0;
    f.wps.DeleteWpAsk(index);
    EXPECT_EQ(prompt.Questions.size(), 2u);
    EXPECT_EQ(prompt.Questions[1], "Waypoint A is used in tasks.\rDelete all associated tasks?");
    EXPECT_EQ(f.wps.Count(), 2);
    EXPECT_EQ(f.rtes.Count(), 1);
    EXPECT_TRUE(ev.events.changed.empty());
    EXPECT_EQ(win.modified, 0);
  }
  {
    TScriptedPrompt prompt({mrYes, mrYes});
    TPromptScope scope(&prompt);
    // The pointer is kept before deletion only so its address can be compared with the deleting
    // event.
    TWp* a = f.wps.GetWp(index);
    f.wps.DeleteWpAsk(index);
    // After two Yes answers, the route goes with the waypoint and B's TaskUseCount drops back to
    // 0. A deleting event carries the waypoint and a changed event carries nullptr.
    EXPECT_EQ(f.wps.Count(), 1);
    EXPECT_EQ(f.rtes.Count(), 0);
    EXPECT_EQ(f.wps.FindByName("B")->TaskUseCount, 0);
    EXPECT_EQ(ev.events.deleting, std::vector<TWp*>{a});
    EXPECT_EQ(ev.events.changed, std::vector<TWp*>{nullptr});
    EXPECT_GT(win.modified, 0);
  }
  TScriptedPrompt no({mrNo});
  TPromptScope scope(&no);
  // A No answer and an index past the end both leave B in place.
  f.wps.DeleteWpAsk(0);
  f.wps.DeleteWpAsk(5);
  EXPECT_EQ(f.wps.Count(), 1);
}

// Stands in for the edit dialog. It renames the waypoint when rename is set and returns whatever
// result holds.
struct TEditor final : IWpEditor {
  int result = mrOk;
  QString rename;
  int calls = 0;
  int EditWaypoint(TWp& wp) override {
    ++calls;
    if (!rename.isEmpty()) wp.Name = rename;
    return result;
  }
};

// EditWp with an index out of range returns mrCancel. Each OK edit sends a changed event even when
// nothing changed, hence {a, a}. The window is marked modified only by the real rename.
TEST(WpContainerEdit, EditAndInsertThroughTheEditor) {
  TEventsScope ev;
  TEditor editor;
  IWpEditor* previous = SetCurrentWpEditor(&editor);
  TWpContainer c;
  TWindow win;
  c.Windows.push_back(&win);
  TWp* a = Add(c, "A", 46, 14);
  // A home is needed so that the inserted waypoint gets a DistFromHome.
  c.SetHome(a);
  EXPECT_EQ(c.EditWp(7), mrCancel);
  win.modified = 0;
  EXPECT_EQ(c.EditWp(0), mrOk);
  EXPECT_EQ(win.modified, 0);  // unchanged
  editor.rename = "Renamed";
  c.EditWp(0);
  EXPECT_EQ(win.modified, 1);
  EXPECT_EQ(c.FindByName("renamed"), a);
  EXPECT_EQ(ev.events.changed, (std::vector<TWp*>{a, a}));

  editor.rename = "New";
  // Here latitude comes first. The new point lies 0.5° north of home: 0.5 × about 111195 m per
  // degree gives 55597 m. An elevation of NoValue is stored as 0, and the style defaults to
  // wsWaypoint.
  c.InsertWpAt(46.5 * Deg, 14 * Deg, NoValue);
  TWp* n = c.FindByName("New");
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->Elev, 0);
  EXPECT_EQ(n->Style, wsWaypoint);
  EXPECT_NEAR(n->DistFromHome, 55597, 200);
  // When the editor returns mrCancel, the new waypoint is not kept. Without an editor, InsertWpAt
  // adds nothing, so A and New remain.
  editor.result = mrCancel;
  editor.rename = "Never";
  c.InsertWpAt(40 * Deg, 14 * Deg, 100);
  EXPECT_EQ(c.FindByName("Never"), nullptr);
  SetCurrentWpEditor(previous);
  c.InsertWpAt(40 * Deg, 14 * Deg, 100);  // without an editor nothing happens
  EXPECT_EQ(c.Count(), 2);
}

// With true, CopyFrom appends. A matches the existing A silently. B lies 300 m from "Near B" under
// another name, which causes the one question; it is answered No. The copied route keeps its
// selection.
TEST(WpContainerCopy, CopyFromAppendsWithQuestionsAndRoutes) {
  TWpFile a;
  Add(a.wps, "A", 46, 14)->Selected = true;
  Add(a.wps, "B", 46.3, 14);
  TRte* r = AddRoute(a, "AB", {"", "A", "B", "A", ""});
  r->SetSelected(true);
  TWpFile b;
  Add(b.wps, "A", 46, 14);
  Add(b.wps, "Near B", NorthDeg(46.3, 300), 14);
  TScriptedPrompt prompt({mrNo});
  TPromptScope scope(&prompt);
  std::vector<int> progress;
  b.wps.OnProgress = [&](TWpContainer*, int percent, const QString&) { progress.push_back(percent); };
  b.wps.CopyFrom(a.wps, true);
  EXPECT_EQ(prompt.Questions.size(), 1u);
  ASSERT_EQ(b.rtes.Count(), 1);
  EXPECT_TRUE(b.rtes.GetRte(0)->Selected());
  // Routes travel by their points' names: "B" was refused as a waypoint, so
  // the copied route brings its own point at B's place.
  EXPECT_EQ(b.wps.Count(), 3);
  // Slot 2 of {"", A, B, A, ""} is B. Because B was refused, the route gets a point of its own at
  // B's position, named after the slot. That gives three waypoints: A, Near B and _Point_2.
  const TWp* own = b.rtes.GetRte(0)->GetPts(2);
  EXPECT_EQ(S(own->Name), "_Point_2");
  EXPECT_NEAR(own->Lat, 46.3 * Deg, 1e-9);
  EXPECT_EQ(b.rtes.GetRte(0)->GetPts(1), b.wps.FindByName("A"));
  // The last progress report is 0.
  EXPECT_EQ(progress.back(), 0);

  TWpFile c;
  Add(c.wps, "Gone", 10, 10);
  // With false, CopyFrom replaces the contents. "Gone" is removed, and the route keeps all five
  // slots.
  c.wps.CopyFrom(a.wps, false);
  EXPECT_EQ(c.wps.Count(), 2);
  EXPECT_EQ(c.wps.FindByName("Gone"), nullptr);
  EXPECT_EQ(c.rtes.GetRte(0)->Count(), 5);
}

// When the waypoint container is destroyed, it empties the route container linked to it and
// unlinks it, so no route keeps pointers to freed waypoints.
TEST(WpContainerLife, RoutesNeverKeepFreedWaypoints) {
  // The route container outlives the waypoints: its routes are emptied first.
  auto rtes = std::make_unique<TRteContainer>();
  {
    TWpContainer wps;
    rtes->SetWpContainer(&wps);
    EXPECT_EQ(wps.RteContainer(), rtes.get());
    Add(wps, "A", 46, 14);
    // A route with 3 slots; only slot 1 is filled with A.
    auto r = std::make_unique<TRte>(rtes.get(), 3);
    r->PutPts(1, wps.GetWp(0));
    rtes->Add(std::move(r));
  }
  EXPECT_EQ(rtes->Count(), 0);
  EXPECT_EQ(rtes->WpContainer(), nullptr);
  // A deleted waypoint leaves an empty slot behind.
  TWpFile f;
  Add(f.wps, "A", 46, 14);
  Add(f.wps, "B", 46.1, 14);
  TRte* r = AddRoute(f, "T", {"A", "A", "B", "A"});
  r->SetSelected(true);
  // Deleting A turns every slot that pointed at A into nullptr. B's slot is unaffected.
  f.wps.Delete(0);
  EXPECT_EQ(r->GetPts(0), nullptr);
  EXPECT_EQ(r->GetPts(2)->Name, "B");
  // Clear removes the routes too and resets AddedCount to 0.
  f.wps.Clear();
  EXPECT_EQ(f.rtes.Count(), 0);
  EXPECT_EQ(f.wps.AddedCount(), 0);
}

}  // namespace
