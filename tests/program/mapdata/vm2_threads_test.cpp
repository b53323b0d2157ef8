#include <atomic>
#include <thread>

#include "mapdata/vm2_world.h"
#include "mapdata_fixture.h"

using citwriter::Rad;

class Vm2Threads : public MapDataFolder {};

// Readers on eight threads keep what they took while the main thread
// reloads the cells, refreshes an SRTM cell and drops world grids.
TEST_F(Vm2Threads, ReadersRunWhileTheMainThreadReloads) {
  citwriter::File f;
  f.AddCell(14, 92).Alt = {0, 3000, 6000, 0, 3000, 6000, 0, 3000, 6000};
  f.AddCell(15, 92).Alt = std::vector<int16_t>(9, 10);
  ASSERT_TRUE(f.Write(Maps() + QStringLiteral("/a.cit")));
  ASSERT_TRUE(WriteSrtm(15, 46, [](int r, int) { return static_cast<int16_t>(100 + r % 7); }));
  ASSERT_TRUE(WriteBytes(Data() + QStringLiteral("EuroAfrica.cim"),
                         citwriter::Bmp8(1739, 2375, [](int x, int) { return static_cast<uint8_t>(x); })));
  auto c = NewContainer();
  c->Load(true);

  std::atomic<bool> stop{false};
  std::atomic<int64_t> answers{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 8; ++t)
    readers.emplace_back([&, t] {
      int64_t n = 0;
      while (!stop.load()) {
        const double k = (t * 37 + n % 101) / 101.0;
        const double lon = Rad(14.2 + 1.6 * k), lat = Rad(45.9 + 0.4 * k);
        const double e = c->GetElevation(t % 2 == 0, false, lon, lat);
        const int8_t s = c->GetSlopeShade(std::sin(k), std::cos(k), lon, lat);
        const double w = c->World().GetAltAt(t % 3 == 0, Rad(10.0 + k), Rad(45.0));
        n += (e >= -16384) + (s != 127) + (w >= -16384);
      }
      answers += n;
    });
  for (int i = 0; i < 15; ++i) {
    c->Load(i % 2 == 0);
    c->Srtm().RefreshTile(QStringLiteral("N46E015.hgt.zip"));
    c->World().MemoryBound(5, 1000000);
    c->World().GetSegment(0)->FreeData();
  }
  stop = true;
  for (std::thread& r : readers) r.join();
  EXPECT_GT(answers.load(), 0);
  EXPECT_EQ(c->CellCount(), 2);
}
