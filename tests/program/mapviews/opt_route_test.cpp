// Web routing of task legs against a stand-in fetch: which legs are asked
// for, how points are written, what a reply gives, and how paths are drawn.
#include "mapviews/opt_route.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <mutex>

#include "pump_until.h"

namespace {

constexpr double kRad = 0.017453292519943295769;

QByteArray PathReply(double lat, double lon, int points, double hits) {
  QByteArray body = R"({"status":"success","data":{"path":[)";
  for (int i = 0; i < points; ++i) {
    if (i) body += ',';
    body += QStringLiteral(R"({"point":{"lat":%1,"lon":%2},"hits":%3,"cum_cost":%4})")
                .arg(lat + i * 0.01)
                .arg(lon)
                .arg(hits)
                .arg(i)
                .toUtf8();
  }
  return body + "]}}";
}

class OptRouteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FSaved = TOptRoute::Fetch();
    TOptRoute::Fetch() = [this](const QString& url) -> std::optional<QByteArray> {
      std::lock_guard<std::mutex> lock(FMutex);
      Urls.push_back(url);
      if (Fail && url.contains(*Fail)) return QByteArray(R"({"status":"error"})");
      return PathReply(45, 15, 3, 100);
    };
  }
  void TearDown() override { TOptRoute::Fetch() = FSaved; }
  void Wait() {
    EXPECT_TRUE(PumpUntil([] { return TOptRoute::RunningJobs() == 0; }));
    PumpEventsOnce();
  }
  std::vector<QString> TakeUrls() {
    std::lock_guard<std::mutex> lock(FMutex);
    return std::exchange(Urls, {});
  }

  std::vector<QString> Urls;
  std::optional<QString> Fail;

 private:
  std::mutex FMutex;
  TOptRoute::TFetch FSaved;
};

std::vector<TOptTurnPoint> Task(std::initializer_list<std::pair<double, double>> latLonDeg) {
  std::vector<TOptTurnPoint> points;
  for (const auto& [lat, lon] : latLonDeg) points.push_back({lon * kRad, lat * kRad});
  return points;
}

}  // namespace

TEST(OptRoutePieces, PointsAddressesRepliesAndColours) {
  EXPECT_EQ(TOptRoute::PointText(45.5, 15), "45.5N15E");
  EXPECT_EQ(TOptRoute::PointText(-45.5, -3.25), "-45.5S-3.25W");
  EXPECT_EQ(TOptRoute::LegUrl(QStringLiteral("http://r.example"), {15 * kRad, 45.5 * kRad}, {16 * kRad, 46 * kRad}),
            "http://r.example/api/v1/path/?from=45.5N15E&to=46N16E");
  EXPECT_EQ(TOptRoute::LegUrl(QStringLiteral("http://r.example/"), {0, 0}, {0, 0}),
            "http://r.example/api/v1/path/?from=0N0E&to=0N0E");

  const std::vector<TOptPoint> path = TOptRoute::ParsePath(PathReply(45, 15, 2, 7));
  ASSERT_EQ(path.size(), 2u);
  EXPECT_NEAR(path[1].Lat, 45.01 * kRad, 1e-6);
  EXPECT_FLOAT_EQ(path[1].Hits, 7);
  EXPECT_FLOAT_EQ(path[1].CumCost, 1);
  for (const char* bad : {"", "[]", R"({"status":"error","data":{"path":[{"point":{"lat":1,"lon":2}}]}})",
                          R"({"status":"success","data":{"path":[{"x":1}]}})", R"({"status":"success"})"})
    EXPECT_TRUE(TOptRoute::ParsePath(bad).empty()) << bad;

  EXPECT_EQ(TOptRoute::HitsColor(0), QColor(255, 0, 0));
  EXPECT_EQ(TOptRoute::HitsColor(100), QColor(255, 254, 0));
  EXPECT_EQ(TOptRoute::HitsColor(200), QColor(1, 255, 0));
  EXPECT_EQ(TOptRoute::HitsColor(5000), QColor(1, 255, 0));
}

TEST_F(OptRouteTest, OnlyTheLegsAtAMovedPointAreAskedFor) {
  TOptRoute route(QStringLiteral("http://r.example"));
  route.Calc(Task({{45, 15}}));
  EXPECT_FALSE(route.Busy()) << "one point: no leg";
  route.Clear();

  int routed = 0;
  route.OnRouted = [&routed] { ++routed; };
  auto task = Task({{45, 15}, {46, 15}, {46, 16}, {45, 16}});
  route.Calc(task);
  Wait();
  EXPECT_EQ(TakeUrls().size(), 3u);
  EXPECT_EQ(routed, 1);
  ASSERT_EQ(route.Paths().size(), 3u);
  EXPECT_EQ(route.Paths()[0].size(), 3u);

  route.Calc(task);  // a repaint
  Wait();
  EXPECT_TRUE(TakeUrls().empty());

  task[2] = {16.5 * kRad, 46.5 * kRad};
  route.Calc(task);
  Wait();
  const std::vector<QString> urls = TakeUrls();
  ASSERT_EQ(urls.size(), 2u);
  EXPECT_TRUE(urls[0].endsWith(QStringLiteral("from=46N15E&to=46.5N16.5E"))) << urls[0].toStdString();
  EXPECT_TRUE(urls[1].endsWith(QStringLiteral("from=46.5N16.5E&to=45N16E"))) << urls[1].toStdString();
}

TEST_F(OptRouteTest, AFailedLegIsEmptyAndTheRoutedOneShown) {
  TOptRoute route(QStringLiteral("http://r.example"));
  Fail = QStringLiteral("to=46N16E");
  route.Calc(Task({{45, 15}, {46, 15}, {46, 16}}));
  Wait();
  ASSERT_EQ(route.Paths().size(), 2u);
  EXPECT_EQ(route.Paths()[0].size(), 3u);
  EXPECT_TRUE(route.Paths()[1].empty());

  // Nothing routed: the same legs are asked for on the next paint.
  TOptRoute none(QStringLiteral("http://r.example"));
  Fail = QStringLiteral("api");
  const auto task = Task({{45, 15}, {46, 15}});
  none.Calc(task);
  Wait();
  TakeUrls();
  none.Calc(task);
  Wait();
  EXPECT_EQ(TakeUrls().size(), 1u);
}

TEST_F(OptRouteTest, AJobOutlivingItsRouteIsDropped) {
  {
    TOptRoute route(QStringLiteral("http://r.example"));
    route.Calc(Task({{45, 15}, {46, 15}}));
  }
  Wait();
  SUCCEED();
}

TEST_F(OptRouteTest, UncolouredPathsAreFourPixelsOfGreen) {
  TOptRoute route(QStringLiteral("http://r.example"));
  route.Calc(Task({{45, 15}, {46, 15}}));
  Wait();
  QImage image(200, 200, QImage::Format_ARGB32);
  image.fill(Qt::white);
  {
    QPainter p(&image);
    // lon 15 deg -> x 100; lat 45..45.02 deg -> y 20..180.
    route.Draw(p, true, false, 100 - 15 * kRad * 1000, 1000, 20 - 45 * 8000, 8000 / kRad);
  }
  EXPECT_EQ(image.pixelColor(100, 100), QColor(90, 255, 0));
  EXPECT_EQ(image.pixelColor(99, 100), QColor(90, 255, 0));
  EXPECT_EQ(image.pixelColor(106, 100), QColor(Qt::white));
}

TEST_F(OptRouteTest, ColouredLegsKeepTheirColoursAndALaterLegCrossesOnTop) {
  // Leg 1 runs down x = 100 in red (no hits), leg 2 across y = 100 in green
  // (many hits); points 2 px apart, 1000 px a degree, (15E, 45N) at (100, 100).
  TOptRoute::Fetch() = [](const QString& url) -> std::optional<QByteArray> {
    const bool first = url.contains(QStringLiteral("from=45N15E"));
    QByteArray body = R"({"status":"success","data":{"path":[)";
    for (int i = 0; i <= 100; ++i) {
      if (i) body += ',';
      const double lat = first ? 45.1 - i * 0.002 : 45, lon = first ? 15 : 14.9 + i * 0.002;
      body += QStringLiteral(R"({"point":{"lat":%1,"lon":%2},"hits":%3})")
                  .arg(lat)
                  .arg(lon)
                  .arg(first ? 0 : 200)
                  .toUtf8();
    }
    return body + "]}}";
  };
  TOptRoute route(QStringLiteral("http://r.example"));
  route.Calc(Task({{45, 15}, {46, 15}, {47, 15}}));
  Wait();
  QImage image(200, 220, QImage::Format_ARGB32);
  image.fill(Qt::white);
  {
    QPainter p(&image);
    route.Draw(p, true, true, 100 - 15 * 1000, 1000 / kRad, 100 + 45 * 1000, -1000 / kRad);
  }
  // Colours may be rounded by a few units; white stays white.
  const auto at = [&image](int x, int y) {
    const QColor c = image.pixelColor(x, y);
    const auto step = [](int v) { return (v + 8) / 16 * 16; };
    return QColor(std::min(255, step(c.red())), std::min(255, step(c.green())), std::min(255, step(c.blue())));
  };
  const QColor red(255, 0, 0), green(0, 255, 0), white(Qt::white);
  EXPECT_EQ(at(100, 100), green) << "the later leg is drawn over the earlier";
  EXPECT_EQ(at(98, 40), red);
  EXPECT_EQ(at(101, 40), red);
  EXPECT_EQ(at(103, 40), white);
  EXPECT_EQ(at(40, 98), green);
  EXPECT_EQ(at(40, 101), green);
  EXPECT_EQ(at(40, 103), white);
}
