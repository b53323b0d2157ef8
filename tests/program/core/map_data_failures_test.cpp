// Failed map-data downloads: the log gets each distinct reason once, the
// sink (the main window's status bar) only the run's first failure.
#include "core/map_data_failures.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <thread>
#include <vector>

#include "data_root.h"

namespace {

TEST(MapDataFailures, TheFirstFailureIsShownOnceAndEveryReasonLoggedOnce) {
  TTestDataRoot root;
  QStringList shown;
  SetMapDataFailureSink([&](const QString& text) { shown << text; });
  // From several download threads at once.
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([] {
      for (int i = 0; i < 50; ++i) {
        ReportMapDataFailure("map tiles", "no answer from tiles.example:80");
        ReportMapDataFailure("terrain", "the server answered HTTP 503");
      }
    });
  for (std::thread& t : threads) t.join();
  ASSERT_EQ(shown.size(), 1);
  EXPECT_TRUE(shown[0].startsWith("Map data could not be downloaded: ")) << shown[0].toStdString();
  const QByteArray log = TTestDataRoot::ReadLog("cit.log");
  EXPECT_EQ(log.count("Map data could not be downloaded: no answer from tiles.example:80 (map tiles)"), 1);
  EXPECT_EQ(log.count("Map data could not be downloaded: the server answered HTTP 503 (terrain)"), 1);

  // A new sink (a new main window) is told again.
  SetMapDataFailureSink([&](const QString& text) { shown << text; });
  ReportMapDataFailure("world overview", "no answer from maps.example");
  ASSERT_EQ(shown.size(), 2);
  EXPECT_EQ(shown[1], "Map data could not be downloaded: no answer from maps.example (world overview)");
  SetMapDataFailureSink({});
  ReportMapDataFailure("vector map", "no answer from maps.example");
  EXPECT_EQ(shown.size(), 2);
}

}  // namespace
