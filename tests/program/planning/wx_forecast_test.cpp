// The weather forecast of a file's tasks: which plan a route keeps, what the
// processors are given, and the weather log.
#include "planning/wx_forecast.h"

#include <gtest/gtest.h>

#include "planning/task.h"
#include "wp_fixtures.h"

using namespace wp_test;

namespace {

// Returns the values it was built with, and Clone copies all four of them.
class FakePlan final : public IWxTaskPlan {
 public:
  FakePlan(bool possible, double start, double finish, int provider)
      : FPossible(possible), FStart(start), FFinish(finish), FProvider(provider) {}
  std::unique_ptr<IWxTaskPlan> Clone() const override {
    return std::make_unique<FakePlan>(FPossible, FStart, FFinish, FProvider);
  }
  bool GetPossible() const override { return FPossible; }
  double GetStart() const override { return FStart; }
  double GetFinish() const override { return FFinish; }
  int GetProvider() const override { return FProvider; }

 private:
  bool FPossible;
  double FStart, FFinish;
  int FProvider;
};

struct TPlanSpec {
  bool exists;
  bool possible;
  // With exists false, GetPlan returns null, and possible and hours are then unused.
  double hours;  // finish - start
};

// What a processor was given; kept by the forecaster, as the processors
// themselves end with the forecast.
struct TRecord {
  // This is set in the processor's constructor, so it shows whether the forecaster built a
  // processor for that provider at all.
  bool made = false;
  QStringList points, seen;
  int hour = -1;
  bool ellipsoid = false;
  double distM = 0;
};

// Writes everything it receives into a TRecord owned by FakeForecaster. It hands out FPlans in
// call order, one per GetPlan, and .at throws once the specs run out.
class FakeProcessor final : public IWxTaskProcessor {
 public:
  FakeProcessor(int provider, std::vector<TPlanSpec> plans, TRecord& record)
      : FProvider(provider), FPlans(std::move(plans)), FRecord(record) {
    FRecord.made = true;
  }
  void AddPointByLocation(const QByteArray& name, double, double) override { FRecord.points << QString::fromUtf8(name); }
  void Clear() override { FRecord.points.clear(); }
  std::unique_ptr<IWxTaskPlan> GetPlan(int hour, bool ellipsoid, QString& error, double distM) override {
    // Records the route as the points joined at the time of the call, before the code clears them.
    FRecord.seen << FRecord.points.join('-');
    FRecord.hour = hour;
    FRecord.ellipsoid = ellipsoid;
    FRecord.distM = distM;
    const TPlanSpec s = FPlans.at(FCalls++);
    error = QStringLiteral("too weak");
    // The start is fixed at 10, so a spec's hours become the plan's length. The error text is set
    // on every call, even when a plan is returned.
    return s.exists ? std::make_unique<FakePlan>(s.possible, 10, 10 + s.hours, FProvider) : nullptr;
  }

 private:
  int FProvider;
  std::vector<TPlanSpec> FPlans;
  TRecord& FRecord;
  size_t FCalls = 0;
};

class FakeForecaster final : public IWxForecaster {
 public:
  std::unique_ptr<IWxTaskProcessor> ProcessTasks(const QByteArray& text, int provider) override {
    Texts << text;
    // The provider number indexes both the plan specs and the record, so only providers 0 and 1
    // are valid here.
    return std::make_unique<FakeProcessor>(provider, PlansOf[provider], Records[provider]);
  }
  int PlanHour() const override { return 11; }
  int Provider() const override { return 1; }
  void WriteLog(const QString& line) override { Log << line; }

  std::vector<TPlanSpec> PlansOf[2];
  TRecord Records[2];
  QList<QByteArray> Texts;
  QStringList Log;
};

TEST(WxForecast, KeepsTheBestPlanOfBothProviders) {
  TWpFile f;
  for (int i = 0; i < 4; ++i) Add(f.wps, QString::fromUtf8("Ž%1").arg(i), 46 + i * 0.2, 14);
  for (int r = 0; r < 4; ++r) AddRoute(f, QStringLiteral("R%1").arg(r), {"", "Ž0", "Ž1", "Ž2", ""});
  FakeForecaster wx;
  // Per route: provider 0's plan, provider 1's plan.
  wx.PlansOf[0] = {{true, false, 5}, {true, true, 6}, {false, false, 0}, {true, true, 3}};
  wx.PlansOf[1] = {{true, true, 7}, {true, true, 4}, {false, false, 0}, {true, false, 1}};
  TTaskContext ctx;
  ctx.DistFormula = dfWgs84;
  f.wps.ForecastTasks(&wx, true, true, true, ctx);
  ASSERT_EQ(wx.Texts.size(), 2);
  EXPECT_TRUE(wx.Texts[0].startsWith("name,code"));
  EXPECT_TRUE(wx.Texts[0].contains("\xC5\xBD" "0"));  // UTF-8
  const auto kept = [&f](int r) { return static_cast<const FakePlan*>(f.rtes.GetRte(r)->Plan.get()); };
  EXPECT_EQ(kept(0)->GetProvider(), 1);  // the possible one
  EXPECT_EQ(kept(1)->GetProvider(), 1);  // both possible: the shorter flight
  EXPECT_EQ(kept(2), nullptr);
  EXPECT_EQ(kept(3)->GetProvider(), 0);
  const TRecord& p = wx.Records[0];
  EXPECT_EQ(S(p.seen.join('|')), "Ž0-Ž1-Ž2|Ž0-Ž1-Ž2|Ž0-Ž1-Ž2|Ž0-Ž1-Ž2");
  EXPECT_EQ(p.hour, 11);
  EXPECT_TRUE(p.ellipsoid);
  // The route runs from 46° to 46.4° latitude on one meridian, about 44 km, so more than 40000 m.
  EXPECT_GT(p.distM, 40000);
  EXPECT_TRUE(p.points.isEmpty());  // cleared after every route
  // Routes with no plan are logged as "plan nil".
  EXPECT_EQ(S(wx.Log.join('|')),
            "Forecasting 4 tasks at takeoff hour offset 11 and dis formula 1|"
            "Forecasting: plan Ž0, Ž1, Ž2 is possible|Forecasting: plan Ž0, Ž1, Ž2 is possible|"
            "Forecasting: plan nil|Forecasting: plan Ž0, Ž1, Ž2 is possible");

  // One provider, no file text, no log; a route with no plan loses its old one.
  FakeForecaster one;
  // With the flags off, only provider 1 gets a processor, and it receives empty text. Route 0
  // keeps an impossible plan, and routes 1 to 3 get none, so they drop what they held.
  one.PlansOf[1] = {{true, false, 1}, {false, false, 0}, {false, false, 0}, {false, false, 0}};
  f.wps.ForecastTasks(&one, false, false, false, ctx);
  ASSERT_EQ(one.Texts.size(), 1);
  EXPECT_TRUE(one.Texts[0].isEmpty());
  EXPECT_FALSE(one.Records[0].made);
  EXPECT_FALSE(kept(0)->GetPossible());
  EXPECT_EQ(kept(1), nullptr);
  EXPECT_TRUE(one.Log.isEmpty());
  f.wps.ForecastTasks(nullptr, true, true, true, ctx);  // no weather container: nothing
}

}  // namespace
