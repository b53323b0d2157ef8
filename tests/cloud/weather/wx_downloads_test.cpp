// Weather downloads against an https server on loopback that speaks the
// weather services' paths: server time, updates.json, regions.json and the
// product archives, with their failures, progress, pool and logs.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "../services/service_test_util.h"
#include "core/progress_bridge.h"
#include "log_folder.h"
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

constexpr const char* kPassword = "20240501Pw-7q!Zx";  // date folder 20240501

// The services on one https server: TopMeteo under /tm/, SkySight under /sky/.
class WxDownloads : public ::testing::Test {
 protected:
  void SetUp() override {
    tls.SetFallback([](const HttpRequest& r) {
      if (r.path.size() > 3 && r.path.substr(r.path.size() - 3) == ".7z")
        return HttpResponse::Status(200, "archive of " + r.path);
      return HttpResponse::Status(404, "no");
    });
    wx.SetNow(At(2024, 5, 1, 12), At(2024, 5, 1, 14));
    topMeteo.reset(NewQuery(tls.Url("/tm/")));
    skySight.reset(NewQuery(tls.Url("/sky/")));
    topMeteo->Passwords.Add("eurp-tod", kPassword);
    skySight->Passwords.Add("eurp-tod", kPassword);
    wx.SetTopMeteoQuery(topMeteo.get());
    wx.SetSkySightQuery(skySight.get());
  }
  void Route(const std::string& path, HttpResponse response) { tls.Route(path, std::move(response)); }
  std::vector<std::string> Paths() { return tls.Paths(); }
  static std::string Body(CStringList& list, int32_t i) {
    return service_test::StreamText(static_cast<CStreamBase*>(list.GetObjAt(i)));
  }
  struct QueryRelease {
    void operator()(CJTopMeteoQuery* q) const { q->Release(); }
  };

  service_test::RoutedTlsServer tls;
  CWxContainer wx;
  std::unique_ptr<CJTopMeteoQuery, QueryRelease> topMeteo, skySight;
  int32_t code = 0;
  CString errors, password;
};

struct ListOwner {
  CStringList* list = new CStringList();
  ~ListOwner() {
    CWxContainer::ReleaseStreams(list);
    list->Release();
  }
};

}  // namespace

TEST_F(WxDownloads, TopMeteoUpdatesForEveryDayOfTheirArea) {
  Route("/tm/v2/updates.json", HttpResponse::Status(200, R"({"eu":"2024050106","na":2024050100,"usa":"2024050112"})"));
  ASSERT_TRUE(wx.DownloadUpdates(0, code, errors));
  EXPECT_EQ(code, 200);
  const double may1 = Day(2024, 5, 1);
  for (int32_t day = 0; day < 4; ++day) {
    EXPECT_DOUBLE_EQ(wx.GetServerUpdateTime(0, 0, day), may1 + 0.25);
    EXPECT_DOUBLE_EQ(wx.GetServerUpdateTime(0, 1, day), may1);
    EXPECT_DOUBLE_EQ(wx.GetServerUpdateTime(0, 2, day), may1 + 0.5);
  }
  // Without "usa" nothing changes; neither with a real number for it.
  for (const char* body : {R"({"eu":"2024060106","na":"2024060100"})",
                           R"({"eu":"2024060106","na":"2024060100","usa":2024060112.5})", "[]", "not json"}) {
    Route("/tm/v2/updates.json", HttpResponse::Status(200, body));
    EXPECT_FALSE(wx.DownloadUpdates(0, code, errors)) << body;
    EXPECT_DOUBLE_EQ(wx.GetServerUpdateTime(0, 0, 1), may1 + 0.25) << body;
  }
  // A usable body counts whatever the status.
  Route("/tm/v2/updates.json", HttpResponse::Status(500, R"({"eu":"2024060106","na":"2024060100","usa":"2024060112"})"));
  EXPECT_TRUE(wx.DownloadUpdates(0, code, errors));
  EXPECT_EQ(code, 500);
}

TEST_F(WxDownloads, SkySightUpdatesByRegion) {
  Route("/sky/v1/updates.json",
        HttpResponse::Status(200, R"({"EUROPE":{"a":"2024050106","b":2024050206},)"
                                  R"("SA":{"x":"2024050100","y":"2024050200","z":"2024050300","w":"ignored"},)"
                                  R"("NZ":[],"JAPAN":{}})"));
  ASSERT_TRUE(wx.DownloadUpdates(1, code, errors));
  const double may1 = Day(2024, 5, 1);
  EXPECT_EQ(wx.GetServerUpdateTime(1, 0, 0), -16384.0);
  EXPECT_DOUBLE_EQ(wx.GetServerUpdateTime(1, 0, 1), may1 + 0.25);
  EXPECT_DOUBLE_EQ(wx.GetServerUpdateTime(1, 0, 2), may1 + 1.25);
  EXPECT_EQ(wx.GetServerUpdateTime(1, 0, 3), 0.0);
  EXPECT_DOUBLE_EQ(wx.GetServerUpdateTime(1, 1, 3), may1 + 2);
  EXPECT_EQ(wx.GetServerUpdateTime(1, 9, 1), 0.0);  // NZ skipped: an absent value

  Route("/sky/v1/updates.json", HttpResponse::Status(200, R"({"EUROPE":{"a":"2024060106","b":true}})"));
  EXPECT_FALSE(wx.DownloadUpdates(1, code, errors));
  EXPECT_DOUBLE_EQ(wx.GetServerUpdateTime(1, 0, 1), may1 + 0.25);
}

TEST_F(WxDownloads, TopMeteoRegionsAndSkySightsOwn) {
  Route("/tm/v2/regions.json",
        HttpResponse::Status(200, R"([{"region":"eu","name":"Central \"E\"","bounding_box":[-10.5,35,30,60.25]},)"
                                  R"({"region":"na","name":"Namibia","bounding_box":[1,2,3]},)"
                                  R"({"region":"xx","bounding_box":[1,2,3,4]},)"
                                  R"({"region":"us","name":"USA","bounding_box":[-1e2,2,3,"4"]},)"
                                  R"({"region":"usa","name":"East","bounding_box":[-97,22.9,-66,51]}, 7])"));
  ASSERT_TRUE(wx.DownloadRegions(0, code, errors));
  CStringList* regions = wx.GetRegions();
  ASSERT_EQ(regions->GetSize(), 2);
  EXPECT_EQ(regions->GetAt(0), "eu,\"Central \"\"E\"\"\",-10.5,35,30,60.25");
  EXPECT_EQ(regions->GetAt(1), "usa,\"East\",-97,22.9,-66,51");

  Route("/tm/v2/regions.json", HttpResponse::Status(200, R"({"region":"eu"})"));
  EXPECT_FALSE(wx.DownloadRegions(0, code, errors));
  EXPECT_EQ(wx.GetRegions()->GetSize(), 2);  // kept
  Route("/tm/v2/regions.json", HttpResponse::Status(404, "[]"));
  EXPECT_FALSE(wx.DownloadRegions(0, code, errors));
  EXPECT_EQ(code, 404);

  // SkySight asks no server: defaults, or what the cache holds.
  TempFolder dir;
  ASSERT_TRUE(wx.LoadFromFile(CString(dir.File("WX.db").c_str()), false));
  CWxGRID g = MakeGrid(1, 12, 5, wx.Now());
  ASSERT_TRUE(wx.SaveGrid(&g, 1));
  const size_t before = tls.Server().RequestCount();
  wx.SetSkySightQuery(nullptr);
  EXPECT_TRUE(wx.DownloadRegions(1, code, errors));
  EXPECT_EQ(tls.Server().RequestCount(), before);
  EXPECT_DOUBLE_EQ(wx.GetAreaRect(1, 0).west, -24.1 * kWxDegToRad);
  EXPECT_DOUBLE_EQ(wx.GetAreaRect(1, 9).east, 180.59 * kWxDegToRad);
  EXPECT_DOUBLE_EQ(wx.GetAreaRect(1, 5).west, 0.1);
}

TEST_F(WxDownloads, WindArchivesFromTheDateFolder) {
  ListOwner products;
  ASSERT_TRUE(wx.DownloadWind(0, products.list, 0, 1, 2, password, code, errors, nullptr));
  EXPECT_EQ(password, kPassword);
  EXPECT_EQ(wx.GetStatus(WxStatusKind::Wind, 0, 0, 1, 2), 7);
  ASSERT_EQ(products.list->GetSize(), 2);
  EXPECT_EQ(Body(*products.list, 0), "archive of /tm/v2/eu/20240501/9647.7z");
  EXPECT_EQ(Body(*products.list, 1), "archive of /tm/v2/eu/20240501/9677.7z");

  ASSERT_TRUE(wx.DownloadWind(1, products.list, 0, 1, 2, password, code, errors, nullptr));
  ASSERT_EQ(products.list->GetSize(), 3);  // the earlier streams were released first
  EXPECT_EQ(products.list->GetAt(2), "wblmaxmin");
  EXPECT_EQ(Body(*products.list, 0), "archive of /sky/v1/EUROPE/20240501/wind500mU.7z");
  EXPECT_EQ(Body(*products.list, 1), "archive of /sky/v1/EUROPE/20240501/wind500mV.7z");
  EXPECT_EQ(Body(*products.list, 2), "archive of /sky/v1/EUROPE/20240501/wblmaxmin.7z");
  EXPECT_EQ(wx.GetStatus(WxStatusKind::Wind, 1, 0, 1, 2), 7);

  // A level without products: nothing asked, true with a password.
  const size_t before = tls.Server().RequestCount();
  EXPECT_TRUE(wx.DownloadWind(1, products.list, 0, 1, 1, password, code, errors, nullptr));
  EXPECT_EQ(products.list->GetSize(), 0);
  EXPECT_EQ(tls.Server().RequestCount(), before);
}

TEST_F(WxDownloads, PfdAreaAndPlanningProducts) {
  ListOwner products;
  ASSERT_TRUE(wx.DownloadPfd(1, products.list, 0, 1, 1, password, code, errors, nullptr));
  ASSERT_EQ(products.list->GetSize(), 1);
  EXPECT_EQ(products.list->GetAt(0), "potfd");
  EXPECT_EQ(wx.GetStatus(WxStatusKind::Pfd, 1, 0, 1, 1), 7);
  const size_t before = tls.Server().RequestCount();
  EXPECT_TRUE(wx.DownloadPfd(1, products.list, 0, 1, 3, password, code, errors, nullptr));
  EXPECT_EQ(products.list->GetSize(), 0);
  EXPECT_EQ(tls.Server().RequestCount(), before);

  CWxProductSet set;
  for (int32_t f : {12, 17, 13, 0}) set.Add(f);  // 17 has no product
  wx.SetMinimumProductSet(set);
  ASSERT_TRUE(wx.DownloadArea(0, products.list, 0, 1, password, code, errors, nullptr));
  ASSERT_EQ(products.list->GetSize(), 3);
  EXPECT_EQ(products.list->GetAt(0), "9007");
  EXPECT_EQ(products.list->GetAt(1), "9040");
  EXPECT_EQ(products.list->GetAt(2), "6710");
  EXPECT_EQ(wx.GetStatus(WxStatusKind::Area, 0, 0, 1), 7);

  tls.Server().SetRecording(true);
  const size_t start = tls.Server().RequestCount();
  ASSERT_TRUE(wx.DownloadPlanData(0, products.list, 0, 1, password, code, errors, nullptr));
  const std::vector<std::string> paths = Paths();
  EXPECT_EQ(std::vector<std::string>(paths.begin() + static_cast<long>(start), paths.end()),
            (std::vector<std::string>{"/tm/v2/eu/20240501/9007.7z", "/tm/v2/eu/20240501/6710.7z",
                                      "/tm/v2/eu/20240501/6711.7z"}));
  EXPECT_EQ(wx.GetStatus(WxStatusKind::PlanData, 0, 0, 1), 7);
}

TEST_F(WxDownloads, AFailedArchiveStopsTheList) {
  Route("/tm/v2/eu/20240501/6710.7z", HttpResponse::Status(500, "down"));
  ListOwner products;
  RecordingProgress progress;
  const bool ok = CallWithProgress(&progress.base, [&](CDelegate* d) {
    CHeldRef<CDelegate> held(d);
    return wx.DownloadPlanData(0, products.list, 0, 1, password, code, errors, d);
  });
  EXPECT_FALSE(ok);
  EXPECT_EQ(code, 500);
  EXPECT_EQ(std::string(errors.view()), "Download of " + tls.Url("/tm/v2/eu/********/6710.7z") + " failed with code 500");
  ASSERT_EQ(products.list->GetSize(), 3);
  EXPECT_NE(products.list->GetObjAt(0), nullptr);  // the first is kept
  EXPECT_EQ(products.list->GetObjAt(1), nullptr);
  EXPECT_EQ(products.list->GetObjAt(2), nullptr);
  for (const std::string& path : Paths()) EXPECT_EQ(path.find("6711"), std::string::npos);  // the third not asked
  EXPECT_EQ(progress.reports, (std::vector<std::pair<int64_t, int64_t>>{{0, -4}}));
}

TEST_F(WxDownloads, ArchivesAreBoundedAsTheirExtraction) {
  HttpResponse huge = HttpResponse::Status(200, "");
  huge.generatedBytes = (512u << 20) + 1;
  Route("/tm/v2/eu/20240501/9647.7z", huge);
  ListOwner products;
  EXPECT_FALSE(wx.DownloadWind(0, products.list, 0, 1, 2, password, code, errors, nullptr));
  // The transfer stops at the announced length: no status is kept.
  EXPECT_EQ(std::string(errors.view()).rfind("Download of " + tls.Url("/tm/v2/eu/********/9647.7z") + " failed with code ", 0), 0u);
  EXPECT_EQ(products.list->GetObjAt(0), nullptr);
}

TEST_F(WxDownloads, MissingRecordsPasswordsAndAddresses) {
  ListOwner products;
  EXPECT_FALSE(wx.DownloadWind(0, products.list, 1, 1, 2, password, code, errors, nullptr));  // afri-tod: none
  EXPECT_EQ(code, -2);
  EXPECT_EQ(errors, "Day not in passes");
  EXPECT_EQ(password, "");

  topMeteo->Passwords.Add("afri-tom", "2024O502xx");  // not eight digits
  EXPECT_FALSE(wx.DownloadWind(0, products.list, 1, 2, 2, password, code, errors, nullptr));
  EXPECT_EQ(code, -2);
  EXPECT_EQ(errors, "The archive password of afri-tom does not start with a date");

  CWxContainer bare;
  EXPECT_FALSE(bare.DownloadUpdates(0, code, errors));
  EXPECT_EQ(code, -1);
  EXPECT_EQ(errors, "No query");
  EXPECT_FALSE(bare.DownloadRegions(0, code, errors));
  EXPECT_EQ(errors, "No query");
  EXPECT_FALSE(bare.DownloadUpdates(2, code, errors));
  EXPECT_EQ(code, -1);
  EXPECT_FALSE(bare.DownloadArea(0, products.list, 0, 1, password, code, errors, nullptr));
  EXPECT_EQ(code, -1);
  EXPECT_EQ(errors, "No download links");
  EXPECT_TRUE(bare.DownloadRegions(1, code, errors));  // SkySight needs no record

  // Passwords travel in paths: a plain-http root is refused before any request.
  CHeldRef<CJTopMeteoQuery> plain(NewQuery("http://127.0.0.1:1/tm/"));
  plain->Passwords.Add("eurp-tod", kPassword);
  bare.SetTopMeteoQuery(plain.Get());
  EXPECT_FALSE(bare.DownloadWind(0, products.list, 0, 1, 2, password, code, errors, nullptr));
  EXPECT_EQ(code, -1);
  EXPECT_EQ(errors, "The weather service address is not an https address");
  EXPECT_FALSE(bare.DownloadUpdates(0, code, errors));
  EXPECT_EQ(errors, "The weather service address is not an https address");
}

TEST_F(WxDownloads, NeitherPasswordNorDateFolderReachAnyLog) {
  TestLogFolder logs;
  CAppLog::SetLevel(4);
  service_test::TrafficLogFile traffic;
  constexpr const char* kSecret = "20240430Zq-9!Lk";  // a date folder no stamp shares
  topMeteo->Passwords.Add("eurp-tom", kSecret);
  Route("/tm/v2/updates.json", HttpResponse::Status(200, R"({"eu":"2024050106","na":"2024050100","usa":"2024050112"})"));
  Route("/tm/v2/regions.json", HttpResponse::Status(200, R"([{"region":"eu","name":"E","bounding_box":[1,2,3,4]}])"));
  Route("/tm/v2/eu/20240430/9677.7z", HttpResponse::Status(503, "busy"));
  ASSERT_TRUE(wx.DownloadUpdates(0, code, errors));
  ASSERT_TRUE(wx.DownloadRegions(0, code, errors));
  ListOwner products;
  CWxProductSet set;
  for (int32_t f : {12, 0, 1, 13, 14}) set.Add(f);
  wx.SetMinimumProductSet(set);
  ASSERT_TRUE(wx.DownloadArea(0, products.list, 0, 2, password, code, errors, nullptr));
  EXPECT_FALSE(wx.DownloadWind(0, products.list, 0, 2, 2, password, code, errors, nullptr));
  EXPECT_NE(std::string(errors.view()).find("********"), std::string::npos);

  const std::string trafficText = traffic.Content();
  EXPECT_NE(trafficText.find("9007.7z"), std::string::npos);  // the traffic was logged
  std::string all = trafficText;
  for (const auto& entry : std::filesystem::directory_iterator(logs.Path()))
    all += logs.Read(entry.path().filename().string());
  EXPECT_NE(all.find("datePrefix=********"), std::string::npos);
  EXPECT_NE(all.find("DownloadArea END: ok=1"), std::string::npos);
  EXPECT_EQ(all.find(kSecret), std::string::npos);
  EXPECT_EQ(all.find("20240430"), std::string::npos);
  EXPECT_EQ(all.find(kPassword), std::string::npos);
}

TEST_F(WxDownloads, ServerTimeThroughAClientOfItsOwn) {
  service_test::ServiceConfigFile config(tls.Url());
  Route("/rp/v1/time", [] {
    HttpResponse r = HttpResponse::Status(200, "{}");
    r.headers.push_back({"x-server-time", "Wed, 01-May-2024 12:34:56 GMT"});
    return r;
  }());
  double now = 0;
  ASSERT_TRUE(CWxContainer::DownloadServerUTCTime(now, code, errors));
  EXPECT_EQ(code, 200);
  EXPECT_NEAR(now, At(2024, 5, 1, 12, 34) + 56 / 86400.0, 1e-9);
  EXPECT_EQ(tls.Server().Requests().back().HasHeader("Authorization"), false);  // unsigned

  Route("/rp/v1/time", HttpResponse::Status(404, "gone"));
  EXPECT_FALSE(CWxContainer::DownloadServerUTCTime(now, code, errors));
  EXPECT_EQ(code, 404);
}

TEST_F(WxDownloads, ThePoolWaitsThirtySecondsOnItsClock) {
  TestLogFolder logs;
  CAppLog::SetLevel(4);
  service_test::FakeEnv env;
  wx.SetServiceEnv(&env);
  CWxRequest* held[16] = {};
  for (CWxRequest*& r : held) ASSERT_TRUE(wx.GetReq(r));
  CWxRequest* extra = nullptr;
  EXPECT_FALSE(wx.GetReq(extra));
  EXPECT_EQ(extra, nullptr);
  EXPECT_EQ(env.sleeps.load(), 30);
  for (CWxRequest*& r : held) CWxContainer::ReleaseReq(r);
  extra = nullptr;
  ASSERT_TRUE(wx.GetReq(extra));
  CWxContainer::ReleaseReq(extra);
  wx.SetServiceEnv(nullptr);

  const std::string log = logs.Read("wx.log");
  auto count = [&](const std::string& text) {
    size_t n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("GetReq: waiting for free pool slot"), 18u);
  EXPECT_EQ(count("GetReq: lock released, no free slot, sleeping 1s"), 30u);
  EXPECT_EQ(count("GetReq: TIMEOUT no free slot after 30s"), 1u);
  // The wait itself is real time, so a loaded machine may log a few ms.
  EXPECT_EQ(count("GetReq: slot 15 acquired after "), 1u);
  EXPECT_EQ(count("GetReq: slot 0 acquired after "), 2u);
  EXPECT_EQ(count("RPost::"), 0u);

  CAppLog::SetLevel(2);  // the slot line alone
  extra = nullptr;  // a holder serves one take and give-back
  ASSERT_TRUE(wx.GetReq(extra));
  CWxContainer::ReleaseReq(extra);
  const std::string tail = logs.Read("wx.log").substr(log.size());
  EXPECT_NE(tail.find("GetReq: slot 0 acquired after "), std::string::npos);
  EXPECT_EQ(tail.find("acquiring lock"), std::string::npos);
}
