// Web routing in the waypoints-and-tasks window: with routing on, the shown
// task's legs are asked for and drawn; with it off nothing is sent.
#include <gtest/gtest.h>

#include <mutex>

#include "mapviews/opt_route.h"
#include "pump_until.h"
#include "wp_task_win_fixture.h"

using namespace wptask_test;

namespace {

class WpTaskRouting : public WpTaskWinFixture {
 protected:
  void SetUp() override {
    WpTaskWinFixture::SetUp();
    // Fetch is a shared hook; the real one is kept here and restored after the test.
    FSaved = TOptRoute::Fetch();
    TOptRoute::Fetch() = [this](const QString& url) -> std::optional<QByteArray> {
      // The lock guards FUrls because routing jobs may call Fetch from other threads than the
      // test's.
      std::lock_guard<std::mutex> lock(FMutex);
      FUrls << url;
      // The canned reply has two points, so a leg routed from it comes back as a two-point path.
      return QByteArray(R"({"status":"success","data":{"path":[{"point":{"lat":46,"lon":14},"hits":10},)"
                        R"({"point":{"lat":46.2,"lon":14.2},"hits":150}]}})");
    };
  }
  void TearDown() override {
    // All jobs must finish before teardown, so none calls this fixture's lambda after its mutex
    // and list are gone.
    EXPECT_TRUE(PumpUntil([] { return TOptRoute::RunningJobs() == 0; }));
    WpTaskWinFixture::TearDown();
    TOptRoute::Fetch() = FSaved;
  }
  QStringList Urls() {
    std::lock_guard<std::mutex> lock(FMutex);
    return FUrls;
  }

 private:
  std::mutex FMutex;
  QStringList FUrls;
  TOptRoute::TFetch FSaved;
};

// START and FINISH lie 0.01 degrees apart; BRAVO lies away from both.
const std::vector<TWpDef> kThree = {{"START", 46.00, 14.00}, {"BRAVO", 46.50, 14.50}, {"FINISH", 46.00, 14.01}};

}  // namespace

TEST_F(WpTaskRouting, TheShownTaskIsRoutedOnlyWhenOn) {
  TWpTaskWin* off = Open(kThree, {{0, 0, 1, 2, 2}}, kMapView);
  // With routing off no router object exists and no URL is requested.
  EXPECT_FALSE(off->OptRoute());
  EXPECT_TRUE(Urls().isEmpty());

  settings.OptEnabled = true;
  settings.OptServer = QStringLiteral("http://routing.test");
  // The same task opened after the settings change gets a router.
  TWpTaskWin* on = Open(kThree, {{0, 0, 1, 2, 2}}, kMapView);
  ASSERT_TRUE(on->OptRoute());
  // Busy ends with the job's result delivered on this thread.
  ASSERT_TRUE(PumpUntil([&] { return !on->OptRoute()->Busy(); }));
  const QStringList urls = Urls();
  ASSERT_FALSE(urls.isEmpty());
  // The from part is built from START at 46 N 14 E.
  EXPECT_TRUE(urls.front().startsWith(QStringLiteral("http://routing.test/api/v1/path/?from=46N14E")))
      << urls.front().toStdString();
  bool routed = false;
  // Any two-point path shows that a canned reply was turned into a drawn leg.
  for (const auto& path : on->OptRoute()->Paths()) routed = routed || path.size() == 2;
  EXPECT_TRUE(routed);
}
