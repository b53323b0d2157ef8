// The flight container: one object per file and index, the chooser of
// multi-flight files, owners notified by posted events in registration
// order, flights freed with their last owner, and the optimisation chain.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <set>

#include "../core/data_root.h"
#include "core/prompt.h"
#include "flights/flight_container.h"
#include "igc_test_support.h"
#include "memory_dump_fixture.h"

using namespace flight_test;

namespace {

// An owner window that writes every change event it gets into a shared journal.
class TOwner final : public QObject {
 public:
  // The journal is shared by reference, so several owners append to one vector and the test can
  // check the order across owners.
  TOwner(const char* name, std::vector<std::pair<std::string, int>>& journal) : FName(name), FJournal(journal) {}
  bool event(QEvent* e) override {
    // Only flight change events are journalled and consumed; any other event goes on to QObject.
    if (auto* change = dynamic_cast<TFlightChangeEvent*>(e)) {
      FJournal.emplace_back(FName, change->Code());
      LastFlight = change->Flight();
      return true;
    }
    return QObject::event(e);
  }
  TFlight* LastFlight = nullptr;

 private:
  std::string FName;
  std::vector<std::pair<std::string, int>>& FJournal;
};

// The fake optimiser records the flights it was started on. Runs end only when the test calls
// Finish, which imitates a run that ends by itself.
class TFakeOptimizer final : public IFlightOptimizer {
 public:
  void Start(TFlight& flight, std::function<void()> terminated) override {
    Running = &flight;
    // The container's terminated callback is kept so that Finish can hand control back and the
    // container can start the next flight.
    Terminated = std::move(terminated);
    Started.push_back(&flight);
  }
  void Stop() override {
    Running = nullptr;
    // Dropping the callback means a stopped run never chains on to another flight.
    Terminated = nullptr;
    ++Stops;
  }
  TFlight* RunningFlight() const override { return Running; }
  bool IsOptimized(const TFlight& flight) const override { return Done.count(&flight) > 0; }
  // The run ends by itself with its results.
  void Finish() {
    Done.insert(Running);
    Running = nullptr;
    // The callback is moved out before it is called. If it starts the next flight, Start stores a
    // new Terminated, and that new callback is not wiped by this one.
    auto t = std::move(Terminated);
    if (t) t();
  }

  TFlight* Running = nullptr;
  std::function<void()> Terminated;
  std::vector<TFlight*> Started;
  std::set<const TFlight*> Done;
  int Stops = 0;
};

class FlightContainer : public testing::Test {
 protected:
  // The log is an A line followed by GliderFlight from startSec, joined with CR LF. Giving two
  // files different start times makes their contents differ.
  QString Igc(const QString& name, int startSec = 36000) {
    const QString path = Work + u'/' + name;
    WriteFileBytes(path, (QStringList{"AXXX"} + GliderFlight({}, startSec)).join("\r\n").toLatin1());
    return path;
  }
  // The dump layout matches the find-cache test: flight f starts at record 10*f at 10, 11 or 12
  // o'clock. With 0 flights the dump holds no flight at all.
  QString Lo4(const QString& name, int flights) {
    using namespace dump_test;
    std::vector<TRec> recs;
    static const char* const times[][3] = {{"100000", "100010", "100020"}, {"110000", "110010", "110020"},
                                           {"120000", "120010", "120020"}};
    for (int f = 0; f < flights; ++f) {
      const int at = 10 * f;
      recs.push_back({at, 0x81, 46.5f, 15.25f + f, 1000, times[f][0]});
      recs.push_back({at + 1, 0x83, 46.5f, 15.26f + f, 1100, times[f][1]});
      recs.push_back({at + 2, 0x83, 46.5f, 15.27f + f, 1200, times[f][2]});
      for (int i = 3; i < 10; ++i) recs.push_back({at + i, 60});  // records of no use here
    }
    const QString path = Work + u'/' + name;
    WriteFileBytes(path, Dump(TDumpKind::Lo4, Lo4DumpSize, recs));
    return path;
  }

  TTestDataRoot Root;
  QString Work = Root.Sibling(QStringLiteral("work"));
  TScriptedPrompt Prompt;
  // The scope puts the scripted prompt in place for the whole test, so the container's messages
  // land in Prompt.Messages instead of a dialog.
  TPromptScope Scope{&Prompt};
  // Members are destroyed in reverse order, so Container, declared after Opt, is gone before the
  // optimiser it uses.
  TFakeOptimizer Opt;  // outlives the container
  TFlightContainer Container;
  std::vector<std::pair<std::string, int>> Journal;
};

}  // namespace

TEST_F(FlightContainer, SameFileAndIndexGiveTheSameFlight) {
  // The first option turns automatic optimisation on and the second turns terrain requests on, as
  // the later tests show; both are off here.
  Container.SetOptions({false, false});
  const QString a = Igc("a.igc"), b = Igc("b.igc");
  // An index of -1 on a single-flight file resolves to index 0, so it returns the same object as
  // an Open with 0.
  TFlight* fa = Container.Open(a, -1);  // a plain IGC file asks nothing
  ASSERT_NE(fa, nullptr);
  EXPECT_EQ(fa->FlightIndex(), 0);
  EXPECT_EQ(Container.Open(a, 0), fa);
  EXPECT_EQ(Container.Open(a, -1), fa);
  // Index 1 of the same file is a separate entry, and GetFlights(1) shows the container holds
  // flights in their opening order.
  TFlight* fa1 = Container.Open(a, 1);
  EXPECT_NE(fa1, fa);
  EXPECT_NE(Container.Open(b, 0), fa);
  EXPECT_EQ(Container.Count(), 3);
  EXPECT_EQ(Container.GetFlights(1), fa1);

  // A file that does not load adds nothing; the reader's message is told.
  EXPECT_EQ(Container.Open(Work + "/none.txt", 0), nullptr);
  EXPECT_EQ(Container.Count(), 3);
  EXPECT_EQ(Prompt.Messages, std::vector<QString>{"File none.txt is not a valid flight file."});
}

TEST_F(FlightContainer, ChooserForFilesWithSeveralFlights) {
  Container.SetOptions({false, false});
  // The chooser answers row 1 on its first showing and -1, meaning Cancel, on its second.
  TScriptedFlightChooser chooser({1, -1});
  Container.SetChooser(&chooser);

  // No flight: the information, nothing opened, no chooser.
  EXPECT_EQ(Container.Open(Lo4("none.lo4", 0), -1), nullptr);
  EXPECT_EQ(Prompt.Messages, std::vector<QString>{"File none.lo4 contains no flight data."});
  // One flight: opened without asking.
  TFlight* one = Container.Open(Lo4("one.lo4", 1), -1);
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->Count(), 3);
  EXPECT_TRUE(chooser.Shown.empty());
  // Several: the chosen row's flight (start record 10); then Cancel.
  const QString three = Lo4("three.lo4", 3);
  // Row 1 is the second flight. Its FlightIndex is its start record 10, and its first fix is at
  // 11:00:00, which is 39600 s. The row text gives pilot, start, end and duration.
  TFlight* chosen = Container.Open(three, -1);
  ASSERT_NE(chosen, nullptr);
  ASSERT_EQ(chooser.Shown.size(), 1u);
  ASSERT_EQ(chooser.Shown[0].size(), 3u);
  EXPECT_EQ(chooser.Shown[0][1].Text, "Unknown,11:00:00,11:00:20,00:00:20");
  EXPECT_EQ(chosen->FlightIndex(), 10);
  EXPECT_EQ(chosen->Fix(0).tsec, 39600);
  // The second showing cancels, so nothing opens. The count of 2 is one.lo4 plus the chosen
  // flight.
  EXPECT_EQ(Container.Open(three, -1), nullptr);
  EXPECT_EQ(Container.Count(), 2);
  // Without a user interface nothing is chosen.
  Container.SetChooser(nullptr);
  EXPECT_EQ(Container.Open(three, -1), nullptr);
}

TEST_F(FlightContainer, OwnersGetPostedChangesInRegistrationOrder) {
  Container.SetOptions({false, false});
  TFlight* f = Container.Open(Igc("a.igc"), 0);
  ASSERT_NE(f, nullptr);
  // "second" registers first, so the expected journal puts it first for each change.
  TOwner second("second", Journal), first("first", Journal);
  EXPECT_TRUE(Container.AddOwner(&second, f));
  EXPECT_TRUE(Container.AddOwner(&first, f));
  // AddOwner returns false for an owner that is already registered and for a null flight.
  EXPECT_FALSE(Container.AddOwner(&first, f));  // already an owner
  EXPECT_FALSE(Container.AddOwner(&first, nullptr));

  // A change raised by the flight itself and one sent through the container both reach its owners.
  // The stranger flight is not held by the container, so nothing is sent for it.
  f->RaiseChange(UM_MARKERSCHANGED);
  Container.NotifyOwners(f, UM_FLIGHTSETTINGSCHANGED);
  TFlight stranger(TFlightSettings{}, TFlightServices::None());
  Container.NotifyOwners(&stranger, UM_FIXCHANGED);  // not held: ignored
  EXPECT_TRUE(Journal.empty());                      // posted, never sent
  // Delivery happens only here; within each change the owners follow registration order.
  QCoreApplication::sendPostedEvents();
  const std::vector<std::pair<std::string, int>> expected = {
      {"second", UM_MARKERSCHANGED}, {"first", UM_MARKERSCHANGED},
      {"second", UM_FLIGHTSETTINGSCHANGED}, {"first", UM_FLIGHTSETTINGSCHANGED}};
  EXPECT_EQ(Journal, expected);
  EXPECT_EQ(first.LastFlight, f);

  // An owner that went away without unregistering is skipped.
  {
    // This owner is destroyed without RemoveOwner. The next change still reaches only the two live
    // owners, giving two journal entries.
    TOwner gone("gone", Journal);
    Container.AddOwner(&gone, f);
  }
  Journal.clear();
  f->RaiseChange(UM_FIXCHANGED);
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(Journal.size(), 2u);

  // The last owner leaving frees the flight.
  Container.RemoveOwner(&second, f);
  EXPECT_EQ(Container.Count(), 1);
  Container.RemoveOwner(&first, f);
  EXPECT_EQ(Container.Count(), 0);
}

TEST_F(FlightContainer, ReloadOfAGrownFileTellsTheOwners) {
  Container.SetOptions({false, false});
  const QString path = Igc("live.igc");
  TFlight* f = Container.Open(path, 0);
  ASSERT_NE(f, nullptr);
  TOwner owner("owner", Journal);
  Container.AddOwner(&owner, f);
  // An unchanged file is not reloaded. After the file grows with a second flight from 40000 s, the
  // reload succeeds and the owner gets exactly one UM_ALTITUDECHANGED.
  EXPECT_FALSE(Container.ReloadFlight(f));
  WriteFileBytes(path, (QStringList{"AXXX"} + GliderFlight() + GliderFlight({}, 40000)).join("\r\n").toLatin1());
  EXPECT_TRUE(Container.ReloadFlight(f));
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(Journal, (std::vector<std::pair<std::string, int>>{{"owner", UM_ALTITUDECHANGED}}));
  Container.RemoveOwner(&owner, f);
}

TEST_F(FlightContainer, NewFlightsAreSetUpBeforeLoadingAndTakeNewSettings) {
  Container.SetOptions({false, false});
  std::vector<int> countsAtSetUp;
  // The set-up hook sees a count of 0, so it runs once, before the fixes are loaded.
  Container.SetFlightSetUp([&](TFlight& flight) { countsAtSetUp.push_back(flight.Count()); });
  TFlight* f = Container.Open(Igc("a.igc"), 0);
  ASSERT_NE(f, nullptr);
  // Run once, on the empty flight.
  EXPECT_EQ(countsAtSetUp, std::vector<int>{0});
  EXPECT_GT(f->Count(), 0);

  TOwner owner("owner", Journal);
  Container.AddOwner(&owner, f);
  TFlightSettings changed = f->Settings();
  changed.StatMinCirc = f->Settings().StatMinCirc + 7;
  // New settings are applied to each held flight, and every owner gets one posted
  // UM_FLIGHTSETTINGSCHANGED.
  Container.ApplySettings(changed);
  EXPECT_EQ(f->Settings().StatMinCirc, changed.StatMinCirc);
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(Journal, (std::vector<std::pair<std::string, int>>{{"owner", UM_FLIGHTSETTINGSCHANGED}}));
  Container.RemoveOwner(&owner, f);
}

TEST_F(FlightContainer, TerrainTilesAreAskedForTheTrack) {
  std::vector<TLoLaRect> rects;
  Container.SetOptions({false, true});
  // Opening one flight asks for one rectangle. Left and right are the track's least and greatest
  // longitude; top and bottom are its greatest and least latitude.
  Container.SetTerrainRequest([&](const TLoLaRect& r) { rects.push_back(r); });
  TFlight* f = Container.Open(Igc("a.igc"), 0);
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(rects.size(), 1u);
  EXPECT_FLOAT_EQ(rects[0].l, static_cast<float>(f->MinFix().lo));
  EXPECT_FLOAT_EQ(rects[0].t, static_cast<float>(f->MaxFix().la));
  EXPECT_FLOAT_EQ(rects[0].r, static_cast<float>(f->MaxFix().lo));
  EXPECT_FLOAT_EQ(rects[0].b, static_cast<float>(f->MinFix().la));
  EXPECT_LT(rects[0].l, rects[0].r);
  EXPECT_GT(rects[0].t, rects[0].b);
}

TEST_F(FlightContainer, OptimisationRunsFlightAfterFlight) {
  TFakeOptimizer& opt = Opt;
  Container.SetOptimizer(&opt);
  Container.SetOptions({true, false});
  TFlight* a = Container.Open(Igc("a.igc"), 0);
  TFlight* b = Container.Open(Igc("b.igc"), 0);
  TFlight* c = Container.Open(Igc("c.igc"), 0);
  ASSERT_TRUE(a && b && c);
  // Opening three flights starts only the first. Each Finish runs the terminated callback, which
  // starts the next flight; after the third Finish nothing is left to start.
  EXPECT_EQ(opt.Started, std::vector<TFlight*>{a});  // one run at a time
  opt.Finish();
  opt.Finish();
  EXPECT_EQ(opt.Started, (std::vector<TFlight*>{a, b, c}));
  opt.Finish();
  EXPECT_EQ(opt.Started.size(), 3u);
  EXPECT_EQ(Container.LastOptimizationRequest(), nullptr);  // nothing left: only the request is cleared

  // Optimize.log lines end in CR LF. The first four lines trace the starting of the run thread.
  const QStringList log =
      QString::fromLatin1(TTestDataRoot::ReadLog("Optimize.log")).split("\r\n", Qt::SkipEmptyParts);
  EXPECT_EQ(log.mid(0, 4),
            (QStringList{"Attempting to end thread", "Thread ended", "Creating thread", "Thread created"}));
  // a is already in Done, so a new request only logs and exits.
  Container.StartOptimization(a);
  EXPECT_EQ(QString::fromLatin1(TTestDataRoot::ReadLog("Optimize.log")).split("\r\n", Qt::SkipEmptyParts).last(),
            "Flight is already optimized, exiting");
}

TEST_F(FlightContainer, ClosingTheOptimisedFlightStopsItsRun) {
  TFakeOptimizer& opt = Opt;
  Container.SetOptimizer(&opt);
  Container.SetOptions({true, false});
  TFlight* a = Container.Open(Igc("a.igc"), 0);
  TFlight* b = Container.Open(Igc("b.igc"), 0);
  ASSERT_TRUE(a && b);
  // a is still running, so asking for it again only logs.
  Container.StartOptimization(a);  // the same flight again
  EXPECT_EQ(QString::fromLatin1(TTestDataRoot::ReadLog("Optimize.log")).split("\r\n", Qt::SkipEmptyParts).last(),
            "OptThread assigned, flight is same, exiting");
  TOwner owner("owner", Journal);
  // a had no owner before, so adding and removing one frees it. Closing the flight that is being
  // optimised stops its run once and leaves only b.
  Container.AddOwner(&owner, a);
  Container.RemoveOwner(&owner, a);
  EXPECT_EQ(opt.Stops, 1);
  EXPECT_EQ(opt.Running, nullptr);
  EXPECT_EQ(Container.Count(), 1);
  EXPECT_EQ(opt.Started.size(), 1u);  // a stopped run does not chain on
  EXPECT_EQ(Container.LastOptimizationRequest(), nullptr);

  // Starting another flight stops the running one first.
  Container.StartOptimization(b);
  TFlight* c = Container.Open(Igc("c.igc"), 0);
  Container.StartOptimization(c);
  EXPECT_EQ(opt.Stops, 2);
  EXPECT_EQ(opt.Running, c);
}

TEST(AirspacesMet, LongestStayFirst) {
  TAsList list;
  // The last item, with entry and exit both -1, has a span of 0. A new item's Style is 0.
  for (auto [entry, exit] : {std::pair{100, 200}, std::pair{0, 1000}, std::pair{50, 60}, std::pair{-1, -1}}) {
    auto item = std::make_unique<TAsListItem>();
    item->EntryTime = entry;
    item->ExitTime = exit;
    list.Add(std::move(item));
  }
  EXPECT_EQ(list.GetItem(3)->Style, 0);
  // Sorting orders items by exit minus entry, longest first, giving spans of 1000, 100, 10 and 0.
  list.Sort();
  std::vector<int> spans;
  for (int i = 0; i < list.Count(); ++i) spans.push_back(list.GetItem(i)->ExitTime - list.GetItem(i)->EntryTime);
  EXPECT_EQ(spans, (std::vector<int>{1000, 100, 10, 0}));
  list.Delete(0);
  EXPECT_EQ(list.GetItem(0)->EntryTime, 100);
  // GetItem past the end returns null instead of failing.
  EXPECT_EQ(list.GetItem(5), nullptr);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
}
