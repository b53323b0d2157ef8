// One container used at once by download workers, eight tile workers and
// the main thread, as the program uses it (run under ThreadSanitizer by
// scripts/tsan, and under AddressSanitizer in every sanitizer build).
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "../services/service_test_util.h"
#include "core/streams.h"
#include "weather/thrd_itf_array.h"
#include "weather/virtual_canvas.h"
#include "weather/wx_container.h"
#include "weather/wx_grid.h"
#include "weather/wx_product_set.h"
#include "weather/wx_sampling.h"
#include "weather/wx_tile.h"
#include "wx_test_util.h"
#include "wx_tile_util.h"

using namespace cloud;
using namespace wx_test;
using service_test::HttpRequest;
using service_test::HttpResponse;

TEST(WxThreads, DownloadsTilesAndTheMainThreadAtOnce) {
  service_test::TlsServer tls;
  tls.Server().SetRecording(false);
  tls.Server().SetHandler([](const HttpRequest& r) {
    if (r.path == "/tm/v2/updates.json")
      return HttpResponse::Status(200, R"({"eu":"2024050106","na":"2024050100","usa":"2024050112"})");
    return HttpResponse::Status(200, "archive " + r.path);
  });
  TempFolder dir;
  CWxContainer wx;
  wx.SetNow(At(2024, 5, 1, 12), At(2024, 5, 1, 14));
  ASSERT_TRUE(wx.LoadFromFile(CString(dir.File("WX.db").c_str())));
  CWxProductSet set;
  for (int32_t f : {12, 0, 1}) set.Add(f);
  wx.SetMinimumProductSet(set);
  CHeldRef<CJTopMeteoQuery> query(NewQuery(tls.Url("/tm/")));
  query->Passwords.Add("eurp-tod", "20240501abcdefgh");
  wx.SetTopMeteoQuery(query.Get());

  for (int32_t field : {2, 3}) {
    CWxGRID g = MakeGrid(0, field, 0, wx.Now());
    ASSERT_TRUE(wx.SaveGrid(&g, 1));
  }

  std::atomic<bool> stop{false};
  std::atomic<int> downloads{0}, loads{0}, netcdf{0};
  std::vector<std::thread> threads;
  // Two download workers: archives, then grids into the cache.
  for (int worker = 0; worker < 2; ++worker)
    threads.emplace_back([&, worker] {
      CHeldRef<CStringList> products(new CStringList());
      for (int i = 0; i < 4; ++i) {
        CString password, errors;
        int32_t code = 0;
        if (wx.DownloadWind(0, products.Get(), 0, 1, 2 + (i + worker) % 5, password, code, errors, nullptr))
          downloads.fetch_add(1);
        CWxGRID g = MakeGrid(0, 2 + worker, 0, wx.Now() + i / 24.0);
        wx.SaveGrid(&g, 1);
        wx.SetDownloadTime(0, 0, 1, 7 + worker, wx.Now());
      }
      CWxContainer::ReleaseStreams(products.Get());
    });
  // Eight tile workers: grids, statuses, boxes and the clock.
  for (int worker = 0; worker < 8; ++worker)
    threads.emplace_back([&, worker] {
      for (int i = 0; i < 40 && !stop.load(); ++i) {
        if (std::unique_ptr<CWxGRID> g = wx.LoadGrid(0, 2 + worker % 2, 0, i % 4)) loads.fetch_add(1);
        wx.LoadGridForDt(0, 2, 0, wx.Now());
        wx.GetStatus(WxStatusKind::Wind, 0, 0, 1, 2 + worker % 5);
        wx.IsOnArea(1, worker, -1, -1, 1, 1);
        wx.GetAreaUtcOffset(worker, wx.Now());
        wx.LocalNow();
        wx.GetGroupStatus(1, worker, 2, 7);
      }
    });
  // SkySight grids read on two threads: the netCDF library never sees both.
  const std::string nc = Fixture("skysight_grid_nc4.nc");
  for (int worker = 0; worker < 2; ++worker)
    threads.emplace_back([&] {
      for (int i = 0; i < 10; ++i) {
        CHeldRef<CStreamMemory> s(new CStreamMemory());
        s->Write(nc.data(), static_cast<int32_t>(nc.size()), nullptr);
        CWxGRID g(kWxSkySight, 12, 0);
        if (g.LoadFromNetCdf(s.Get())) netcdf.fetch_add(1);
      }
    });
  // The main thread: the hourly clock, status refreshes and marks, records.
  for (int i = 0; i < 30; ++i) {
    wx.SetNow(At(2024, 5, 1, 12, i), At(2024, 5, 1, 14, i));
    wx.RefreshStatus();
    wx.SetStatus(WxStatusKind::Wind, 0, 0, 1, 3, 8);
    wx.SetServerUpdateTime(0, 0, 1, At(2024, 5, 1, 10));
    wx.AddRegion(0, 0, 50, 10, 40, 20);
    if (i % 10 == 0) {
      CString errors;
      int32_t code = 0;
      wx.DownloadUpdates(0, code, errors);
      wx.SetTopMeteoQuery(query.Get());  // the same record again, while downloads read it
    }
  }
  stop.store(true);
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(downloads.load(), 8);
  EXPECT_EQ(netcdf.load(), 20);
  EXPECT_GT(loads.load(), 0);
  EXPECT_TRUE(wx.RefreshStatus());
}

// Eight tile workers and planners sampling through GetGrid while the main
// thread moves the clock back and forth, which drops the in-memory list
// each time: a grid still held is never freed under its sampler, and each
// sample is the value of the grid it came from.
TEST(WxThreads, SamplersWhileTheClockMoves) {
  TempFolder dir;
  CWxContainer wx;
  wx.SetNow(At(2024, 5, 1, 10), At(2024, 5, 1, 12));
  ASSERT_TRUE(wx.LoadFromFile(CString(dir.File("WX.db").c_str()), false));
  // Grids of 10:00 to 14:00 over two areas; every cell holds the grid's UTC hour.
  for (int32_t area : {0, 4})
    for (int h = 10; h <= 14; ++h) {
      CWxGRID g = MakeGrid(1, 12, area, At(2024, 5, 1, h), 60, 40);
      g.geometry.scale = g.geometry.offset = kWxNoValue;
      for (int16_t& v : g.values) v = g.EncodeValue(h);
      ASSERT_TRUE(wx.SaveGrid(&g, 1));
    }
  std::atomic<bool> stop{false};
  std::atomic<int> samples{0}, wrong{0};
  const CWxAreaList areas = {0, 4};
  auto hourOf = [](const CWxGRID& g) {
    int32_t h = 0, m = 0, s = 0, ms = 0;
    DecodeTime(g.valid, h, m, s, ms);
    return h;
  };
  std::vector<std::thread> threads;
  for (int worker = 0; worker < 8; ++worker)
    threads.emplace_back([&, worker] {
      CWxGridList held;  // a planner's grids, kept across clock changes
      for (int i = 0; !stop.load() || i < 50; ++i) {
        CWxGridList grids;
        wx.GridsForAreas(1, 12, areas, (i + worker) % 3, grids);
        int32_t index = -1;
        bool found = false;
        const double v = ValueFromGrids(grids, false, index, found, 0.15, 0.85, 300.0);
        if (found) {
          samples.fetch_add(1);
          if (std::fabs(v - hourOf(*grids[static_cast<size_t>(index)])) > 1e-9) wrong.fetch_add(1);
        }
        for (const CWxGridRef& g : held) {
          bool ok = false;
          const double sample = g->Interpolate(false, ok, 0.15, 0.85, 300.0);
          if (!ok || std::fabs(sample - hourOf(*g)) > 1e-9) wrong.fetch_add(1);
        }
        if (i % 10 == 0) held = grids;
        if (i > 100000) break;  // a bound in case the clock thread never ends
      }
    });
  for (int i = 0; i < 300; ++i) {
    wx.SetNow(At(2024, 5, 1, 10 + i % 2, i % 60), At(2024, 5, 1, 12 + i % 2, i % 60));
    std::this_thread::yield();
  }
  stop.store(true);
  for (std::thread& t : threads) t.join();
  EXPECT_GT(samples.load(), 0);
  EXPECT_EQ(wrong.load(), 0);
}

// Eight tile workers filling and painting their own tiles while the main
// thread moves the clock, dropping the in-memory grid list each time: the
// grids a tile holds stay alive under it, and every raster is coloured from
// whole grids.
TEST(WxThreads, TileWorkersWhileTheClockMoves) {
  TileCache cache;
  ASSERT_TRUE(cache.ok);
  for (int32_t h : {0, 1, 2}) ASSERT_TRUE(cache.StoreWeather(h, 5.0, -5.0, 550.0, 0.3, 1800.0));
  CWxContainer& wx = cache.wx;
  const CWxConfig base = AllLayers();
  const uint32_t colour = CWxContainer::GetPfdColor(550.0, base);
  std::atomic<int> done{0}, wrong{0}, painted{0};
  std::vector<std::thread> threads;
  for (int worker = 0; worker < 8; ++worker)
    threads.emplace_back([&, worker] {
      SeedParticleSlots(uint32_t(worker));
      CVirtualCanvas canvas(kCanvasPoints32, 80000, 1500);
      WxTileData* tile = nullptr;
      for (int i = 0; i < 12; ++i) {
        CWxConfig c = base;
        c.Hour = i % 2;  // wind cells, particles and heights again
        wx.FillVectorTile(132 + worker % 4, 90 + worker / 4, 8, c, tile);
        c.Transparency = i % 2 ? 60 : 59;  // the raster again, inside the paint
        canvas.Flush();
        wx.PaintVectorTile(canvas, *tile, c, 0x00102030u, 0, 0, 256, 256);
        wx.PaintVectorTileFrame(canvas, *tile, c, i % 40, 0x00102030u, 1000, 0, -1000, 0);
        painted.fetch_add(canvas.OperationsUsed() > 0);
        if (c.Transparency == 60 && tile->raster[1000] != colour) wrong.fetch_add(1);
      }
      CWxContainer::FreeVectorTile(tile);
      done.fetch_add(1);
    });
  for (int i = 0; done.load() < 8 && i < 1000000; ++i) {
    wx.SetNow(At(2024, 5, 1, 10 + i % 2, i % 60), At(2024, 5, 1, 12 + i % 2, i % 60));
    std::this_thread::yield();
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(painted.load(), 8 * 12);
}
