// The home screen's forecast tiles: the longest possible task per day, the
// "no task" tile, and the weather configuration's hours around them.
#include "shell/forecast_tiles.h"

#include <gtest/gtest.h>

#include <QWidget>

#include "../planning/wp_fixtures.h"
#include "core/cthread.h"
#include "planning/task.h"
#include "planning/wx_forecast.h"
#include "shell/home_screen.h"

using namespace wp_test;

namespace {

// Two-point plans over the task, the last point at a task point.
class TPlan final : public IWxTaskPlan {
 public:
  TPlan(double distM, bool possible, int points = 3) : Dist(distM), Possible(possible), Points(points) {}
  std::unique_ptr<IWxTaskPlan> Clone() const override { return std::make_unique<TPlan>(Dist, Possible, Points); }
  bool GetPossible() const override { return Possible; }
  double GetDistance() const override { return Dist; }
  double GetStart() const override { return 11; }
  int GetPlanPointCount() const override { return Points; }
  TWxPlanPoint GetPlanPoint(int i) const override {
    TWxPlanPoint p;
    p.Desc = QStringLiteral("P%1").arg(i);
    p.IsAtTaskPoint = i == Points - 1;
    return p;
  }
  double Dist;
  bool Possible;
  int Points;
};

class TProcessor final : public IWxTaskProcessor {
 public:
  TProcessor(const QList<std::pair<double, bool>>& plans, int& call) : FPlans(plans), FCall(call) {}
  void AddPointByLocation(const QByteArray&, double, double) override {}
  void Clear() override {}
  std::unique_ptr<IWxTaskPlan> GetPlan(int, bool, QString&, double) override {
    const auto [dist, possible] = FPlans.value(FCall++ % FPlans.size());
    return std::make_unique<TPlan>(dist, possible);
  }

 private:
  QList<std::pair<double, bool>> FPlans;
  int& FCall;
};

// One provider plans; the other has nothing.
class TForecaster final : public IWxForecaster {
 public:
  std::unique_ptr<IWxTaskProcessor> ProcessTasks(const QByteArray&, int provider) override {
    return provider == 0 ? std::make_unique<TProcessor>(Plans, Call) : nullptr;
  }
  int PlanHour() const override { return Hour; }
  int Provider() const override { return 0; }
  void WriteLog(const QString&) override {}
  QList<std::pair<double, bool>> Plans;
  int Call = 0;
  int Hour = 5, Pfd = 7;
};

class ForecastTiles : public ::testing::Test {
 protected:
  ForecastTiles() {
    for (int i = 0; i < 3; ++i) Add(f.wps, QStringLiteral("W%1").arg(i), 46 + i * 0.2, 14);
    for (const char* name : {"North", "", "South"}) AddRoute(f, QString::fromLatin1(name), {"W0", "W1", "W2"});
    wx.Forecaster = &forecaster;
    wx.PlanHour = [this] { return forecaster.Hour; };
    wx.SetPlanHour = [this](int h) {
      forecaster.Hour = h;
      hours << h;
    };
    wx.PfdHour = [this] { return forecaster.Pfd; };
    wx.SetPfdHour = [this](int h) { forecaster.Pfd = h; };
    wx.LocalToday = [] { return QDate(2026, 12, 14); };  // a Monday
    wx.NoFlyingSuggestions = [] { return QStringList{"Read", "Swim", "Read"}; };
    host.resize(800, 600);
  }
  std::vector<THomeScreenItem*> Tiles() const {
    std::vector<THomeScreenItem*> tiles;
    for (THomeScreenItem* t : home.Items())
      if (t->Kind == kForecastTileKind) tiles.push_back(t);
    return tiles;
  }
  QStringList Lines(size_t i) const { return Tiles().at(i)->property("lines").toStringList(); }

  TWpFile f;
  TForecaster forecaster;
  TForecastWeather wx;
  QList<int> hours;
  QWidget host;
  THomeScreen home{&host, {}};
  QList<TForecastTileClick> clicks;
  TForecastClick click = [this](const TForecastTileClick& c) { clicks << c; };
};

TEST_F(ForecastTiles, TheFirstOfTheLongestPossibleTasksAndTheHoursRestored) {
  // The nameless task ties with "South" and comes first.
  forecaster.Plans = {{100000, true}, {250000, true}, {250000, true}};
  AddForecastTiles(home, &f.wps, &f.rtes, wx, 1, click);
  ASSERT_EQ(Tiles().size(), 1u);
  TTask task;
  f.rtes.GetTask(1, &task, false);
  EXPECT_EQ(Tiles()[0]->Title, "Tomorrow: " + task.GetDistanceText());
  EXPECT_EQ(Lines(0), (QStringList{task.TypeText, "P0", "P2"}));
  EXPECT_EQ(hours, (QList<int>{-1, 5}));
  EXPECT_EQ(forecaster.Pfd, 7);
  Tiles()[0]->Click();
  ASSERT_EQ(clicks.size(), 1);
  EXPECT_EQ(clicks[0].TaskId, f.rtes.GetRte(1)->Id);
  EXPECT_EQ(clicks[0].Start, 11);

  // Nothing possible (or only of no distance): the "no task" tile.
  forecaster.Plans = {{300000, false}, {0, true}};
  AddForecastTiles(home, &f.wps, &f.rtes, wx, 0, click);
  ASSERT_EQ(Tiles().size(), 2u);
  EXPECT_EQ(Tiles()[1]->Title, "Today: no task");
  EXPECT_EQ(Lines(1), (QStringList{"Read", "Swim"}));

  // While the program closes nothing is added.
  SetApplicationClosing(true);
  AddForecastTiles(home, &f.wps, &f.rtes, wx, 0, click);
  SetApplicationClosing(false);
  EXPECT_EQ(Tiles().size(), 2u);
}

TEST_F(ForecastTiles, AServerPlanNamesItsTaskByIndex) {
  const TPlan plan(120000, true);
  AddServerForecastTiles(home, &f.wps, &f.rtes, wx, 0, &plan, 2, click);
  AddServerForecastTiles(home, &f.wps, &f.rtes, wx, 1, &plan, 3, click);  // beyond the list
  AddServerForecastTiles(home, &f.wps, &f.rtes, wx, 2, &plan, -1, click);
  const TPlan impossible(120000, false);
  AddServerForecastTiles(home, &f.wps, &f.rtes, wx, 2, &impossible, 0, click);
  ASSERT_EQ(Tiles().size(), 4u);
  EXPECT_EQ(Lines(0).value(0), "South");
  EXPECT_TRUE(Tiles()[1]->Title.endsWith(": no task"));
  EXPECT_TRUE(Tiles()[2]->Title.endsWith(": no task"));
  EXPECT_FALSE(Tiles()[2]->Title.startsWith("Today") || Tiles()[2]->Title.startsWith("Tomorrow"));
  // The plan hour stays at the last day's value.
  EXPECT_EQ(forecaster.Hour, -2);
  // A plan without points adds no tile.
  const TPlan empty(120000, true, 0);
  AddServerForecastTiles(home, &f.wps, &f.rtes, wx, 0, &empty, 0, click);
  EXPECT_EQ(Tiles().size(), 4u);
}

}  // namespace
