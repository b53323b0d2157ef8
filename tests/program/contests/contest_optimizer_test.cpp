// The real optimiser behind the flight container: flights opened together
// are optimised one after the other, each gets its own result object, and
// closing a flight in the middle of its run frees nothing the run still reads.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>

#include "../core/data_root.h"
#include "contests/contest_flight_results.h"
#include "contests/contest_optimizer.h"
#include "core/prompt.h"
#include "../flights/igc_test_support.h"
#include "pump_until.h"

using namespace flight_test;

namespace {

class ContestOptimizer : public testing::Test {
 protected:
  QString Igc(const QString& name, int startSec) {
    const QString path = Work + u'/' + name;
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write((QStringList{"AXXX"} + GliderFlight({}, startSec)).join("\r\n").toLatin1());
    return path;
  }
  TTestDataRoot Root;
  QString Work = Root.Sibling(QStringLiteral("work"));
  TScriptedPrompt Prompt;
  TPromptScope Scope{&Prompt};
  TContestOptimizer Opt{TContestSettings{}, 0};  // outlives the container
  TFlightContainer Container;
};

}  // namespace

TEST_F(ContestOptimizer, OpenedFlightsAreOptimisedOneAfterTheOther) {
  std::vector<std::pair<TFlight*, int>> progress;
  Opt.OnProgress = [&](TFlight& f, int v) { progress.emplace_back(&f, v); };
  Container.SetOptimizer(&Opt);
  Container.SetOptions({true, false});
  TFlight* a = Container.Open(Igc("a.igc", 36000), 0);
  TFlight* b = Container.Open(Igc("b.igc", 40000), 0);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(Opt.RunningFlight(), a);
  ASSERT_TRUE(PumpUntil([&] { return Opt.IsOptimized(*a) && Opt.IsOptimized(*b); }));
  EXPECT_EQ(Opt.RunningFlight(), nullptr);
  EXPECT_NE(dynamic_cast<TContestResults*>(&a->Results()), dynamic_cast<TContestResults*>(&b->Results()));
  // Each run reports its own end (-2) after its own progress.
  ASSERT_FALSE(progress.empty());
  const auto lastOfA = std::find(progress.begin(), progress.end(), std::make_pair(a, -2));
  const auto firstOfB = std::find_if(progress.begin(), progress.end(), [&](auto& p) { return p.first == b; });
  EXPECT_NE(lastOfA, progress.end());
  EXPECT_LT(lastOfA - progress.begin(), firstOfB - progress.begin());
  EXPECT_EQ(progress.back(), std::make_pair(b, -2));
  // The status-bar summary names the group of the first found result.
  const QString summary = BestContestResultText(*a, 100);
  const auto& list = dynamic_cast<TContestResults&>(a->Results()).List();
  EXPECT_TRUE(summary.startsWith(list.GetItem(0)->Name() + u": ")) << summary.toStdString();
}

TEST_F(ContestOptimizer, AFlightWithoutResultsHasNoSummary) {
  auto flight = MakeFlight(GliderFlight());
  EXPECT_EQ(BestContestResultText(*flight, 100), "no contest result");
}

TEST_F(ContestOptimizer, ClosingTheFlightDuringItsRunIsSafe) {
  Container.SetOptimizer(&Opt);
  Container.SetOptions({true, false});
  QObject owner;
  TFlight* a = Container.Open(Igc("a.igc", 36000), 0);
  ASSERT_TRUE(a);
  Container.AddOwner(&owner, a);
  ASSERT_EQ(Opt.RunningFlight(), a);
  Container.RemoveOwner(&owner, a);  // the last owner: the flight is freed
  EXPECT_EQ(Opt.RunningFlight(), nullptr);
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_EQ(Container.Count(), 0);
}
