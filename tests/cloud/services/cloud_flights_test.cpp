#include <gtest/gtest.h>

#include "cloud_test_util.h"
#include "core/applog.h"
#include "core/progress_bridge.h"
#include "core/streams.h"
#include "log_folder.h"
#include "services/cloud_records.h"

using namespace cloud;
using namespace service_test;

namespace {

std::string UploadRecord(const std::string& status, const std::string& poll, const std::string& flightId = "") {
  std::string json = R"({"id":"u1","created_at":"2026-12-12T06:00:00Z","status":")" + status + "\"";
  if (!flightId.empty()) json += R"(,"flight_id":")" + flightId + "\"";
  if (!poll.empty()) json += R"(,"_links":{"self":{"href":")" + poll + R"("}})";
  return json + "}";
}

// A host progress object that answers a fixed value and counts its calls.
struct CountingProgress {
  HostProgress base;
  int32_t answer;
  int calls = 0;
  int64_t lastDone = 0, lastTotal = 0;
  static int32_t Call(HostProgress* self, int64_t done, int64_t total) {
    auto* p = reinterpret_cast<CountingProgress*>(self);
    ++p->calls;
    p->lastDone = done;
    p->lastTotal = total;
    return p->answer;
  }
  explicit CountingProgress(int32_t a) : answer(a) {
    static const HostProgressFns fns = {&Call};
    base.fns = &fns;
  }
};

struct FlightFixture : CloudFixture {
  int32_t code = 0;
  CString errors;
  CJFlight* flight = new CJFlight();
  CStreamMemory* file = MemoryWith("HPLTPILOT:A\r\nB1200004700000N00800000EA0010000100\r\n");
  CStreamMemory* record = MemoryWith(R"({"uid":5,"fid":"7","hash":"h","metadata":"m","optimizations":"o"})");
  void SetUp() override {
    CloudFixture::SetUp();
    ASSERT_TRUE(SignIn());
  }
  void TearDown() override {
    flight->Release();
    file->Release();
    record->Release();
    CloudFixture::TearDown();
  }
  bool Upload(const char* name = "flight.igc") {
    return cloud->UploadFlight(flight, CString(name), file, record, code, errors);
  }
  std::string PollUrl() const { return tls.Url("/fl/v1/uploads/u1"); }
};

}  // namespace

TEST_F(FlightFixture, UploadPostsTheFileAndItsDescription) {
  TrafficLogFile traffic;
  Route("POST /fl/v1/flights/upload", [](const HttpRequest&) { return Hal(201, UploadRecord("done", "", "F-9")); });
  ASSERT_TRUE(Upload("a \"quoted\" name.igc"));
  EXPECT_EQ(flight->Id, "F-9");
  EXPECT_EQ(env.sleeps.load(), 0);  // the id came at once: no poll
  const HttpRequest post = tls.Server().Requests().back();
  EXPECT_EQ(post.Header("Authorization"), "Bearer tok-1");
  EXPECT_NE(traffic.Content().find("> Upload-Length:" + std::to_string(file->Size()) + "\n"), std::string::npos);
  const std::string body = post.body;
  const size_t filePart = body.find("name=\"file\"; filename=\"a %22quoted%22 name.igc\"");
  const size_t dataPart = body.find("name=\"data\"");
  ASSERT_NE(filePart, std::string::npos) << body;
  ASSERT_NE(dataPart, std::string::npos);
  EXPECT_LT(filePart, dataPart);
  EXPECT_NE(body.find(StreamText(file)), std::string::npos);
  CString hash;
  ASSERT_TRUE(CCloud::GetStreamHash(file, hash));
  const std::string description = "{\n  \"size\": " + std::to_string(file->Size()) + ",\n  \"hash\": \"" +
                                  hash.c_str() +
                                  "\",\n  \"filename\": \"a \\\"quoted\\\" name.igc\",\n  \"webhook\": \"" +
                                  tls.Url("/hook") +
                                  "\",\n  \"webhook_at\": [\n    \"done\",\n    \"error\",\n    \"recalculate\",\n    "
                                  "\"start\"\n  ]\n}";
  EXPECT_NE(body.find("\r\n\r\n" + description + "\r\n"), std::string::npos) << body;
  EXPECT_EQ(StreamText(record), R"({"uid":5,"fid":7,"hash":"h","metadata":"m","optimizations":"o"})");
}

TEST_F(FlightFixture, StillProcessingAfterTenPollsIsASuccessWithoutId) {
  int polls = 0;
  Route("POST /fl/v1/flights/upload", [this](const HttpRequest&) { return Hal(202, UploadRecord("processing", PollUrl())); });
  Route("GET /fl/v1/uploads/u1", [&, this](const HttpRequest& r) {
    ++polls;
    EXPECT_EQ(r.Header("Authorization"), "Bearer tok-1");
    return Hal(200, UploadRecord("processing", PollUrl()));
  });
  flight->Id = "old";
  EXPECT_TRUE(Upload());
  EXPECT_EQ(polls, 10);
  EXPECT_EQ(env.sleeps.load(), 10);
  EXPECT_EQ(flight->Id, "old");
  EXPECT_EQ(Count("POST /fl/v1/flights/upload"), 1u);
}

TEST_F(FlightFixture, PollOutcomes) {
  const struct {
    std::string pollStatus;  // "" = the reply has no poll link
    bool ok;
    const char* id;
    size_t posts;
  } cases[] = {
      {"done", true, "F-1", 1},
      {"error", false, "", 1},  // the service gave up: nothing is sent again
      {"", true, "", 1},
  };
  for (const auto& c : cases) {
    const size_t before = Count("POST /fl/v1/flights/upload");
    Route("POST /fl/v1/flights/upload", [&, this](const HttpRequest&) {
      return Hal(202, UploadRecord("processing", c.pollStatus.empty() ? "" : PollUrl()));
    });
    Route("GET /fl/v1/uploads/u1", [&, this](const HttpRequest&) {
      return Hal(200, UploadRecord(c.pollStatus, PollUrl(), c.pollStatus == "done" ? "F-1" : ""));
    });
    flight->Id = "";
    record->SetSize(0);
    record->Write("{\"uid\":1}", 9, nullptr);
    EXPECT_EQ(Upload(), c.ok) << c.pollStatus;
    EXPECT_EQ(flight->Id, c.id);
    EXPECT_EQ(Count("POST /fl/v1/flights/upload") - before, c.posts);
    if (!c.ok) {
      EXPECT_EQ(errors, "Unable to upload file");
      EXPECT_EQ(record->Size(), 0);
    } else {
      EXPECT_EQ(StreamText(record), R"({"uid":1,"fid":-1})");
    }
  }
}

TEST_F(FlightFixture, ANonHalReplyIsSentTwiceThenRefused) {
  Route("POST /fl/v1/flights/upload", [](const HttpRequest&) { return Json(200, UploadRecord("done", "", "F-2")); });
  EXPECT_FALSE(Upload());
  EXPECT_EQ(Count("POST /fl/v1/flights/upload"), 2u);
  EXPECT_EQ(record->Size(), 0);
  // A refused token: one new sign-in, then the upload goes through.
  int posts = 0;
  Route("POST /fl/v1/flights/upload", [&](const HttpRequest& r) {
    ++posts;
    return r.Header("Authorization") == "Bearer tok-2" ? Hal(201, UploadRecord("done", "", "F-3")) : Json(401, "{}");
  });
  EXPECT_TRUE(Upload());
  EXPECT_EQ(posts, 2);
  EXPECT_EQ(flight->Id, "F-3");
  // Missing arguments: nothing sent, the cloud record emptied.
  EXPECT_FALSE(cloud->UploadFlight(flight, CString("x"), nullptr, record, code, errors));
  EXPECT_EQ(errors, "Unable to upload file");
  EXPECT_EQ(record->Size(), 0);
}

TEST_F(FlightFixture, AProgressAnswerOfZeroCancelsTheTransferForGood) {
  file->SetSize(0);
  const std::string big(2 << 20, 'B');
  file->Write(big.data(), static_cast<int32_t>(big.size()), nullptr);
  Route("POST /fl/v1/flights/upload", [](const HttpRequest&) { return Hal(201, UploadRecord("done", "", "F")); });
  CountingProgress stop(0);
  EXPECT_FALSE(CallWithProgress(&stop.base, [&](CDelegate* progress) {
    return cloud->UploadFlight(flight, CString("f.igc"), file, record, code, errors, progress);
  }));
  EXPECT_GE(stop.calls, 1);
  EXPECT_LE(Count("POST /fl/v1/flights/upload"), 1u);  // stopped, and not sent again
  CountingProgress go(1);
  EXPECT_TRUE(CallWithProgress(&go.base, [&](CDelegate* progress) {
    return cloud->UploadFlight(flight, CString("f.igc"), file, record, code, errors, progress);
  }));
  EXPECT_GE(go.lastDone, static_cast<int64_t>(big.size()));
}

TEST(StreamHash, Base64OfTheSha256WithoutPadding) {
  for (const auto& [content, hash] : {std::pair<std::string, std::string>{"", "47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU"},
                                      {"abc", "ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0"}}) {
    CStreamMemory* s = MemoryWith(content);
    CString out("junk");
    EXPECT_TRUE(CCloud::GetStreamHash(s, out));
    EXPECT_EQ(out, hash.c_str());
    s->Release();
  }
  CString out("junk");
  EXPECT_FALSE(CCloud::GetStreamHash(nullptr, out));
  EXPECT_EQ(out, "");
}

TEST_F(FlightFixture, ReadDeleteAndDownloadAFlight) {
  const std::string files = tls.Url("/fl/v1/files/9/{type}");
  Route("GET /fl/v1/flights/F%2F9", [&](const HttpRequest&) {
    return Hal(200, R"({"id":"F/9","created_at":"2026-12-12T06:00:00Z","updated_at":"2026-12-13T07:00:00Z",)"
                    R"("flight_date":"2026-12-11","pilot":"Ada Glide","glider":"LS8","glider_registration":"D-1234",)"
                    R"("takeoff_date":"2026-12-11T09:30:00Z","duration":"3600","distance":301000,)"
                    R"("_embedded":{"rel:upload":{"filename":"ada.igc","size":4321}},)"
                    R"("_links":{"self":{"href":"x"},"curies":[{"name":"doc","href":"d"},{"name":"flight","href":")" +
                        files + R"("}]}})");
  });
  flight->Id = "F/9";  // an id is a path segment, never a path
  ASSERT_TRUE(cloud->GetFlight(flight, code, errors));
  EXPECT_EQ(flight->Name, "ada.igc");
  EXPECT_EQ(std::string(flight->FileUrl.c_str()), tls.Url("/fl/v1/files/9/flight.igc"));
  EXPECT_EQ(flight->MetaFlight.FileSize, 4321);
  EXPECT_EQ(flight->MetaFlight.Pilot, "Ada Glide");
  EXPECT_EQ(flight->MetaFlight.Registration, "D-1234");
  EXPECT_EQ(flight->MetaFlight.Duration, 3600);
  EXPECT_EQ(flight->MetaFlight.Distance, 301000);
  EXPECT_EQ(flight->MetaFlight.TimeZone, -16384);
  EXPECT_NEAR(flight->MetaFlight.TakeoffTime - flight->MetaFlight.FlightDate, 9.5 / 24, 1e-9);

  // Download: the file, with progress; an answer of 0 stops it.
  Route("GET /fl/v1/files/9/flight.igc", [](const HttpRequest& r) {
    HttpResponse resp = HttpResponse::Status(200, "");
    resp.generatedBytes = 300000;
    resp.headers.push_back({"X-Auth", r.Header("Authorization")});
    return resp;
  });
  auto* out = new CStreamMemory();
  ASSERT_TRUE(cloud->DownloadFlight(flight, out, code, errors));
  EXPECT_EQ(out->Size(), 300000);
  EXPECT_EQ(errors, "");
  CountingProgress stop(0);
  EXPECT_FALSE(CallWithProgress(&stop.base, [&](CDelegate* p) { return cloud->DownloadFlight(flight, out, code, errors, p); }));
  EXPECT_GE(stop.calls, 1);
  EXPECT_EQ(errors, "Unable to download file");
  EXPECT_EQ(out->Size(), 0);
  EXPECT_LE(Count("GET /fl/v1/files/9/flight.igc"), 2u);  // a cancel is not tried again

  // Delete: 400 gives the service's texts, 403 and 500 the fixed one.
  for (const auto& [status, text] : {std::pair<int, const char*>{200, ""},
                                     {400, "Flight is locked\r\nAsk the owner"},
                                     {403, "Unable to delete flight"},
                                     {500, "Unable to delete flight"}}) {
    Route("DELETE /fl/v1/flights/F%2F9", [status = status](const HttpRequest&) {
      return Json(status, R"({"errors":["Flight is locked"],"children":{"f":{"errors":["Ask the owner"]}}})");
    });
    EXPECT_EQ(cloud->DeleteFlight(flight, code, errors), status == 200);
    EXPECT_EQ(errors, text);
  }
  out->Release();
}

TEST_F(FlightFixture, AFlightWithoutTheFlightCurieIsNotRead) {
  Route("GET /fl/v1/flights/F1", [](const HttpRequest&) {
    return Hal(200, R"({"id":"F1","created_at":"2026-12-12T06:00:00Z","flight_date":"2026-12-11",)"
                    R"("_embedded":{"rel:upload":{"filename":"x.igc"}},"_links":{"curies":[{"name":"Flight","href":"h"}]}})");
  });
  flight->Id = "F1";
  EXPECT_FALSE(cloud->GetFlight(flight, code, errors));
  EXPECT_EQ(errors, "Unable to read flight");
  EXPECT_EQ(flight->Name, "x.igc");
  flight->Id = "";
  const size_t before = tls.Server().RequestCount();
  EXPECT_FALSE(cloud->GetFlight(flight, code, errors));
  EXPECT_EQ(tls.Server().RequestCount(), before);
  CJMetaFlight meta;
  meta.Pilot = "kept";
  JsonTreePtr tree = ParseJsonText(R"({"pilot":"new","takeoff_date":"2026-12-11T09:30:00Z"})");
  EXPECT_FALSE(ReadMetaFlight(tree->Root(), meta));
  EXPECT_EQ(meta.Pilot, "kept");
}

TEST_F(FlightFixture, ADownloadPastItsLimitStopsThereAndFails) {
  TestLogFolder log;
  Route("GET /fl/v1/files/big", [](const HttpRequest&) {
    HttpResponse resp = HttpResponse::Status(200, "");
    resp.generatedBytes = (64u << 20) + 1;
    return resp;
  });
  flight->FileUrl = CString(tls.Url("/fl/v1/files/big"));
  auto* out = new CStreamMemory();
  EXPECT_FALSE(cloud->DownloadFlight(flight, out, code, errors));
  EXPECT_EQ(errors, "Unable to download file");
  EXPECT_EQ(out->Size(), 0);
  EXPECT_LE(out->Capacity(), 64 << 20);
  EXPECT_EQ(Count("GET /fl/v1/files/big"), 1u);  // not tried again
  EXPECT_NE(log.Read("rp2.log").find("body over 67108864 bytes"), std::string::npos);
  out->Release();
}

TEST(CloudRecord, ReadAndWriteForms) {
  const struct {
    const char* in;  // null: no stream
    const char* out;
  } cases[] = {
      {R"({"uid":5,"fid":"7","hash":"h","metadata":"m","optimizations":"o"})",
       R"({"uid":5,"fid":7,"hash":"h","metadata":"m","optimizations":"o"})"},
      {R"({"hash":"h"})", R"({"uid":-1,"fid":-1,"hash":"h"})"},
      {"not json", R"({"uid":-1,"fid":-1})"},
      {"[1,2]", R"({"uid":-1,"fid":-1})"},
      {nullptr, R"({"uid":-1,"fid":-1})"},
  };
  for (const auto& c : cases) {
    CStreamMemory* in = c.in ? MemoryWith(c.in) : nullptr;
    CCloudRecord record;
    record.Read(in);
    CStreamMemory* out = MemoryWith("old content that is longer");
    ASSERT_TRUE(record.Write(out));
    EXPECT_EQ(StreamText(out), c.out);
    out->Release();
    if (in) in->Release();
  }
}
