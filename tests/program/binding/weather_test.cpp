// The weather wrappers against the real library: the display settings and
// their check, the container's status cells, clock, areas and regions, a
// download from a loopback weather service, and the calls the library
// refuses.
#include "binding/weather.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>
#include <string>

#include "binding/json_records.h"
#include "binding/string_list.h"
#include "binding/virtual_canvas.h"
#include "binding/web_state.h"
#include "cloud/canvas.h"
#include "host_log_folder.h"
#include "loopback_http_server.h"
#include "test_pki.h"

namespace {

// Degrees to radians. IsOnArea takes radians, while AddRegion takes degrees.
constexpr double kDegToRad = 3.14159265358979323846 / 180.0;

}  // namespace

TEST(WeatherWrappers, TheSettingsCheckRepairsOnlyTheThreeProductChoices) {
  TCWxConfig config;
  EXPECT_TRUE(config.OwnCObjPtr());
  EXPECT_EQ(config.GetWindType(), 0) << "zero-filled when made";
  EXPECT_FALSE(config.GetDrawPfd());
  const struct {
    int wind, pfd, height;
    int wantWind, wantPfd, wantHeight;
  } kCases[] = {
      {0, 22, 13, 6, 18, 17}, {7, 12, 0, 6, 18, 17},  {1, 13, 12, 1, 13, 12},
      {6, 21, 17, 6, 21, 17}, {2, 17, 12, 2, 17, 12},
  };
  for (const auto &c : kCases) {
    config.SetWindType(c.wind);
    config.SetPfdType(c.pfd);
    config.SetHeightType(c.height);
    // Transparency and hour are set on every pass so that each CheckArgs call can be shown to
    // leave them unchanged.
    config.SetTransparency(250);
    config.SetHour(-3);
    config.CheckArgs();
    EXPECT_EQ(config.GetWindType(), c.wantWind) << c.wind;
    EXPECT_EQ(config.GetPfdType(), c.wantPfd) << c.pfd;
    EXPECT_EQ(config.GetHeightType(), c.wantHeight) << c.height;
    EXPECT_EQ(config.GetTransparency(), 250) << "the other fields stay";
    EXPECT_EQ(config.GetHour(), -3);
  }
  // These setters round-trip unchanged. Animate wind, never set, keeps its zero-filled false.
  config.SetPilotFactor(1.25);
  config.SetMinConvHgt(800.5);
  config.SetDrawWaves(true);
  config.SetHeightInFeet(true);
  EXPECT_EQ(config.GetPilotFactor(), 1.25);
  EXPECT_EQ(config.GetMinConvHgt(), 800.5);
  EXPECT_TRUE(config.GetDrawWaves());
  EXPECT_TRUE(config.GetHeightInFeet());
  EXPECT_FALSE(config.GetAnimateWind());
}

TEST(WeatherWrappers, StatusCellsClockAndAreas) {
  TCWxContainer wx;
  // An untouched cell reads 9. Error on the same cell still reads 9 afterwards.
  EXPECT_EQ(wx.Status(0, 3, 0), 9);
  wx.Error(0, 3, 0);
  EXPECT_EQ(wx.Status(0, 3, 0), 9) << "no table: nothing written";
  // Locking a cell for download marks it 7 and an error marks it 8. The same holds for the wind,
  // PFD and plan-data cells.
  wx.LockDownloadWind(0, 1, 2, 4);
  EXPECT_EQ(wx.StatusWind(0, 1, 2, 4), 7);
  wx.ErrorWind(0, 1, 2, 4);
  EXPECT_EQ(wx.StatusWind(0, 1, 2, 4), 8);
  wx.LockDownloadPfd(1, 10, 3, 3);
  EXPECT_EQ(wx.StatusPfd(1, 10, 3, 3), 7);
  wx.ErrorPlanData(1, 4, 0);
  EXPECT_EQ(wx.StatusPlanData(1, 4, 0), 8);
  // Day 4 and wind level 7 read 9, like an untouched cell.
  EXPECT_EQ(wx.Status(0, 0, 4), 9) << "day 4";
  EXPECT_EQ(wx.StatusWind(0, 0, 0, 7), 9) << "wind level 7";

  // The second argument is the local time. (2.5 − 0.5) / 24 makes LocalNow run exactly two hours,
  // 2/24 of a day, ahead of Now.
  wx.SetNow(45000.5 + 0.5 / 24, 45000.5 + 2.5 / 24);
  EXPECT_NEAR(wx.LocalNow(), wx.Now() + 2 / 24.0, 1e-12);
  EXPECT_EQ(wx.GetHourSpan(), 57);

  EXPECT_EQ(wx.GetMidnightOffset(0, 2), 6);
  EXPECT_EQ(wx.GetMidnightOffset(0, 3), 15);
  EXPECT_EQ(wx.GetMidnightOffset(0, 0), 24);
  // Pairs of area and expected parent. Areas 3, 5, 9 and 10 fall under 3, areas 2, 4 and 6 to 8
  // under 2, and 0, 1 and 11 are their own parents.
  const int kParents[][2] = {{0, 0}, {1, 1}, {3, 3}, {5, 3}, {9, 3}, {10, 3},
                             {2, 2}, {4, 2}, {6, 2}, {7, 2}, {8, 2}, {11, 11}};
  for (const auto &p : kParents) EXPECT_EQ(wx.GetParentArea(p[0]), p[1]) << p[0];

  int32_t area = 77;
  // Without a position to compare against, the lookup fails and leaves the area at 77.
  EXPECT_FALSE(wx.GetClosestArea(area));
  EXPECT_EQ(area, 77);

  wx.ClearRegions();
  const double lon = 20 * kDegToRad, lat = 0;
  EXPECT_FALSE(wx.IsOnArea(0, 1, lon - 0.01, lat - 0.01, lon + 0.01, lat + 0.01));
  wx.AddRegion(0, 1, 10.0, 10.0, -10.0, 30.0);  // degrees
  EXPECT_TRUE(wx.IsOnArea(0, 1, lon - 0.01, lat - 0.01, lon + 0.01, lat + 0.01));
  EXPECT_FALSE(wx.IsOnArea(0, 1, 31 * kDegToRad, lat, 32 * kDegToRad, lat + 0.01)) << "radians, not degrees";
  // Only area 1 of the first group got a region, so area 3 matches nothing.
  EXPECT_FALSE(wx.IsOnArea(0, 3, lon, lat, lon, lat));

  // The list is borrowed from the container, not owned, and holds no entries.
  std::unique_ptr<TCStringList> regions = wx.GetRegions();
  ASSERT_TRUE(regions);
  EXPECT_FALSE(regions->OwnCObjPtr());
  EXPECT_EQ(regions->GetSize(), 0);

  int32_t single = 0, daily = 0, pfd = -1;
  // Converting PFD 2 to its product fields and the daily field back again yields PFD 2.
  EXPECT_TRUE(wx.GetProductFieldsForPfd(2, single, daily));
  EXPECT_TRUE(wx.GetPfdFromProductField(daily, pfd));
  EXPECT_EQ(pfd, 2);
}

// A container the library never made: the clock is refused with one line,
// and a download without a progress object leaves both texts as they came.
TEST(WeatherWrappers, RefusedCallsLeaveEverythingAsItWas) {
  THostLogFolder logs;
  TCWxContainer none(nullptr, false);
  // The null container is refused with one orphan.log line naming the call and its first argument.
  none.SetNow(45000.5, 45000.5);
  EXPECT_TRUE(logs.Read("orphan.log").contains("Host_CWxContainer_SetNow: arg1 rejected (NULL or low addr)"));

  TCWxContainer wx;
  TCStringList products;
  QString password = QStringLiteral("20240501abcdefgh");
  QString errors = QStringLiteral("earlier message");
  int32_t code = 5;
  // With a null progress object the download returns false before writing the password, the error
  // text, the code or the product list.
  EXPECT_FALSE(wx.DownloadAreaProgress(0, &products, 0, 1, password, code, errors, nullptr));
  EXPECT_EQ(password, "20240501abcdefgh");
  EXPECT_EQ(errors, "earlier message");
  EXPECT_EQ(code, 5);
  EXPECT_EQ(products.GetSize(), 0);

  TCWxProductSet set;
  set.Add(12);
  // Adding the same field twice stores it once, so a single Remove clears it.
  set.Add(12);
  EXPECT_TRUE(Host_CWxProductSet_Contains(set.GetCObjPtr(), 12));
  Host_CWxProductSet_Remove(set.GetCObjPtr(), 12);
  EXPECT_FALSE(Host_CWxProductSet_Contains(set.GetCObjPtr(), 12)) << "the repeated field was not added twice";
}

// The first provider's update list from a loopback service named by the
// account record the container holds.
TEST(WeatherWrappers, UpdatesComeFromTheAccountsService) {
  const loopback::Identity self = loopback::MakeIdentity("127.0.0.1", "IP:127.0.0.1", nullptr, false);
  const auto acceptor = self.Acceptor();
  loopback::LoopbackHttpServer server(acceptor.get());
  std::string body = R"({"eu":"2024050106","na":"2024050100","usa":"2024050112"})";
  server.SetHandler([&body](const loopback::HttpRequest &r) {
    if (r.path != "/tm/v2/updates.json") return loopback::HttpResponse::Status(404, "no");
    return loopback::HttpResponse::Status(200, body);
  });
  TCWebState::CheckSSL(false);  // a self-signed test certificate

  TCWxContainer wx;
  int32_t code = 0;
  QString errors;
  EXPECT_FALSE(wx.DownloadUpdates(0, code, errors)) << "no account record";
  EXPECT_EQ(code, -1);

  TCJTopMeteoQuery account;
  // The root URI ends in "/tm/", so the container's request for the updates path matches the
  // handler's "/tm/v2/updates.json".
  account.SetRootUri(QString::fromStdString(server.Url("/tm/")));
  wx.SetTopMeteoQuery(&account);
  EXPECT_TRUE(wx.DownloadUpdates(0, code, errors)) << errors.toStdString();
  EXPECT_EQ(code, 200);
  EXPECT_EQ(server.RequestCount(), 1u);

  body = "not json";
  // The request succeeds with HTTP 200, but a body that is not JSON makes the call fail.
  EXPECT_FALSE(wx.DownloadUpdates(0, code, errors));
  EXPECT_EQ(code, 200);
  EXPECT_EQ(server.RequestCount(), 2u);
  TCWebState::CheckSSL(true);
}

// A tile filled, painted into a canvas of 32-bit points and freed through
// the wrappers; the handle comes back cleared and a second free does nothing.
TEST(WeatherWrappers, ATileIsPaintedIntoTheCanvasAndFreedOnce) {
  TCWxContainer wx;
  TCWxConfig config;
  // CheckArgs first replaces the zero-filled product choices, which the settings test shows are
  // out of range.
  config.CheckArgs();
  config.SetDrawPfd(true);
  config.SetTransparency(60);
  double lo = 5, hi = 5;
  ASSERT_TRUE(wx.GetSchemeDetails(&config, lo, hi));
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 1000);
  EXPECT_EQ(static_cast<uint32_t>(wx.GetPfdColor(550.0, &config)), 0x992BCA00u);
  EXPECT_FALSE(wx.GetSchemeDetails(nullptr, lo, hi));
  EXPECT_EQ(wx.GetFrameCount(), 40);

  TCVirtualCanvas canvas(1, 80000, 1500);
  HostObj tile = nullptr;
  // The tile comes back through the handle argument. The same handle is painted, then freed.
  wx.FillVectorTile(33, 22, 6, &config, tile);
  ASSERT_NE(tile, nullptr);
  wx.PaintVectorTile(&canvas, tile, &config, 0x00423419, 0, 0, 256, 256);
  int32_t count = -1, pointSize = 0;
  const auto* ops = static_cast<const CanvasOperation*>(canvas.GetOperations(count, pointSize));
  ASSERT_NE(ops, nullptr);
  // Each point is two 32-bit coordinates, which is 8 bytes.
  EXPECT_EQ(pointSize, 8);
  ASSERT_GE(count, 1);
  int64_t bytes = 0;
  EXPECT_NE(canvas.GetPoints(bytes), nullptr);
  EXPECT_GT(bytes, 0);
  // Flush empties the operation list, so a second read reports zero operations.
  canvas.Flush();
  canvas.GetOperations(count, pointSize);
  EXPECT_EQ(count, 0);

  // Freeing clears the caller's handle, so the second free gets null and changes nothing.
  wx.FreeVectorTile(tile);
  EXPECT_EQ(tile, nullptr);
  wx.FreeVectorTile(tile);
  EXPECT_EQ(tile, nullptr);
}

// The store and compute steps without a progress object fail at once and
// leave the error text alone.
TEST(WeatherWrappers, StoringWithoutProgressLeavesTheTextsAlone) {
  TCWxContainer wx;
  TCStringList streams;
  QString errors = QStringLiteral("earlier");
  // All four steps get a null progress object, fail at once and keep "earlier".
  EXPECT_FALSE(wx.SaveStreamsProgress(&streams, 0, 0, 1, errors, nullptr));
  EXPECT_FALSE(wx.SavePfdStreamsProgress(&streams, 1, 0, 1, 2, errors, nullptr));
  EXPECT_FALSE(wx.ComputeDailyAreaProgress(0, 0, 1, errors, nullptr));
  EXPECT_FALSE(wx.ComputePfdProgress(1, 0, 1, 2, errors, nullptr));
  EXPECT_EQ(errors, "earlier");
  // Releasing an empty stream list succeeds.
  EXPECT_TRUE(wx.ReleaseStreams(&streams));
}
