// One container used at once by download workers, eight tile workers and
// the main thread, as the program uses it (run under ThreadSanitizer by
// scripts/tsan, and under AddressSanitizer in every sanitizer build).
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../services/service_test_util.h"
#include "core/streams.h"
#include "weather/thrd_itf_array.h"
#include "weather/wx_container.h"
#include "weather/wx_grid.h"
#include "weather/wx_product_set.h"
#include "wx_test_util.h"

using namespace cloud;
using namespace wx_test;
using service_test::HttpRequest;
using service_test::HttpResponse;

namespace {

std::string Fixture(const char* name) {
  std::ifstream in(std::string(VOLANTIS_SOURCE_DIR "/tests/cloud/weather/data/") + name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace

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
