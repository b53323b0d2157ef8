// Web routing in the competition window: the shown day's task is routed
// when the map paints, never while the day task pictures are made.
#include <gtest/gtest.h>

#include <QDir>
#include <QPointer>
#include <QTemporaryDir>
#include <mutex>

#include "../competition/competition_fixture.h"
#include "competitionviews/contest_win.h"
#include "core/app_paths.h"
#include "core/prompt.h"
#include "core/setting.h"
#include "mapviews/opt_route.h"
#include "pump_until.h"
#include "small_competition.h"

namespace {

struct ContestWinRouting : ::testing::Test {
  TModelScope Model;
  TScriptedPrompt Prompt{{}, mrOk};
  TPromptScope PromptScope{&Prompt};
  TSettingValues Settings;
  QTemporaryDir Root;
  // The routing fetch in place before the test, put back in TearDown.
  TOptRoute::TFetch Saved = TOptRoute::Fetch();
  // Shared with the fetch lambda, which may run on routing job threads; the mutex guards the list
  // of asked URLs.
  std::shared_ptr<std::pair<std::mutex, QStringList>> Urls = std::make_shared<std::pair<std::mutex, QStringList>>();

  void SetUp() override {
    SetDataRootOverride(Root.path());
    QDir().mkpath(GetLogsDir());
    // Every URL is recorded and answered with the same two-point path.
    TOptRoute::Fetch() = [urls = Urls](const QString& url) -> std::optional<QByteArray> {
      std::lock_guard<std::mutex> lock(urls->first);
      urls->second << url;
      return QByteArray(R"({"status":"success","data":{"path":[{"point":{"lat":49.9,"lon":11.6},"hits":10},)"
                        R"({"point":{"lat":50,"lon":11.7},"hits":150}]}})");
    };
  }
  void TearDown() override {
    // Running routing jobs must end before the fetch and the data root are reset under them.
    EXPECT_TRUE(PumpUntil([] { return TOptRoute::RunningJobs() == 0; }));
    TOptRoute::Fetch() = Saved;
    SetDataRootOverride(QString());
  }
  int Asked() {
    std::lock_guard<std::mutex> lock(Urls->first);
    return int(Urls->second.size());
  }
};

}  // namespace

TEST_F(ContestWinRouting, TheShownDaysTaskIsRoutedWhenTheMapPaints) {
  const QString path = Root.filePath(QStringLiteral("open.qzcx"));
  ASSERT_TRUE(WriteSmallCompetition(path));
  // Routing is asked for only when optimisation is on and a server is set.
  Settings.OptEnabled = true;
  Settings.OptServer = QStringLiteral("http://routing.test");
  auto* w = new TContestWin(Settings);
  QPointer<TContestWin> guard(w);
  w->resize(900, 600);
  w->LoadFromFile(path, 5);
  ASSERT_GE(w->CurrentDay(), 0);
  // The day task pictures are drawn off screen: they ask for nothing.
  w->SaveDayTaskImage();
  // Making the task pictures sends no request and leaves the window without a route.
  EXPECT_EQ(Asked(), 0);
  EXPECT_FALSE(w->OptRoute());

  w->SetContestView(kContestMapView);
  // grab() paints the map page, and that paint starts routing the shown day's task.
  w->grab();
  ASSERT_TRUE(w->OptRoute());
  ASSERT_TRUE(PumpUntil([&] { return !w->OptRoute()->Busy(); }));
  EXPECT_GT(Asked(), 0);
  bool routed = false;
  // The fake's answer has two points, so at least one leg made of exactly two points shows the
  // answer arrived.
  for (const auto& leg : w->OptRoute()->Paths()) routed = routed || leg.size() == 2;
  EXPECT_TRUE(routed);
  delete guard.data();
}
