#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "comp_test_util.h"
#include "core/json_model.h"
#include "core/streams.h"
#include "core/web_request.h"
#include "services/comp_client.h"

using namespace cloud;
using comp_test::Hal;
using comp_test::HttpRequest;
using comp_test::HttpResponse;
using comp_test::Json;
using service_test::MemoryWith;
using service_test::StreamText;

namespace {

struct CompFlights : comp_test::ScoringFixture {
  void SetUp() override {
    ScoringFixture::SetUp();
    ASSERT_TRUE(Greet());
  }
  // One element of the uploaded-flights list; url "" leaves "_links" out.
  std::string Flight(const std::string& name, const std::string& updated, const std::string& url) const {
    std::string f = R"({"name":")" + name + R"(","size":"2048","updated_at":")" + updated + "\"";
    if (!url.empty()) f += R"(,"_links":{"self":{"href":")" + url + R"("}})";
    return f + "}";
  }
  std::string FlightList(const std::vector<std::string>& items) const {
    std::string j = "{\"_embedded\":{\"" + Rel("uploaded_flights") + "\":[";
    for (size_t i = 0; i < items.size(); ++i) j += (i ? "," : "") + items[i];
    return j + "]}}";
  }
  void ListReply(const std::vector<std::string>& items) {
    Answer("GET /rp/v1/contests/77/flights", Hal(FlightList(items)));
  }
  static CJFlightInfo* At(CJsonArray* flights, int32_t i) { return dynamic_cast<CJFlightInfo*>(flights->GetAt(i)); }
};

}  // namespace

TEST_F(CompFlights, ScoredFlightsAskForAllOrForTheNamedOnes) {
  const std::string base = "/rp/v1/contests/77/download?fmt=qzcx&contest_data=0&flight=";
  Answer("GET " + base + "all", Json(200, "all flights", "application/zip"));
  Answer("GET " + base + "5,9", Json(200, "two flights", "application/zip"));
  auto* strm = new CStreamMemory();
  auto* diffs = new CJsonArray();
  int32_t code = 0;
  CString errors;
  for (CJsonArray* none : {static_cast<CJsonArray*>(nullptr), diffs}) {
    ASSERT_TRUE(client->GetScoredFlights(strm, none, code, errors));
    EXPECT_EQ(StreamText(strm), "all flights");
    EXPECT_EQ(errors, "Invalid server response, code = 200");
  }
  for (int64_t id : {5, 9}) {
    auto* diff = new CJCompFileDiff();
    diff->ID = id;
    diff->Type = 1;
    diffs->Add(diff);
    if (id == 5) diffs->Add(new CJCompClassInfo());  // not a file difference: skipped
  }
  strm->SetSize(0);
  ASSERT_TRUE(client->GetScoredFlights(strm, diffs, code, errors));
  EXPECT_EQ(StreamText(strm), "two flights");
  EXPECT_EQ(tls.Server().Requests().back().path, base + "5,9");
  diffs->Release();
  strm->Release();
}

TEST_F(CompFlights, ListingTwiceFetchesOnlyWhatChanged) {
  const std::string a = tls.Url("/rp/v1/contests/77/flights/A.igc");
  const std::string b = tls.Url("/rp/v1/contests/77/flights/My Flight.igc");
  Answer("GET /rp/v1/contests/77/flights/A.igc", Json(200, "A1", "application/octet-stream"));
  Answer("GET /rp/v1/contests/77/flights/My%20Flight.igc", Json(200, "B1", "application/octet-stream"));
  ListReply({Flight("A.igc", "2026-07-02T10:00:00Z", a), Flight("My Flight.igc", "2026-07-02T10:00:00Z", b)});
  auto* flights = new CJsonArray();
  int32_t code = 0;
  CString errors;
  ASSERT_TRUE(client->GetFlightList(flights, true, code, errors)) << errors.c_str();
  ASSERT_EQ(flights->GetSize(), 2);
  EXPECT_EQ(StreamText(At(flights, 0)->Stream()), "A1");
  EXPECT_EQ(StreamText(At(flights, 1)->Stream()), "B1");
  EXPECT_EQ(At(flights, 1)->Name, "My Flight.igc") << "names are handed on as the service gives them";
  EXPECT_EQ(At(flights, 1)->Size, 2048);
  EXPECT_EQ(At(flights, 0)->Download, 0);

  // The second list: A unchanged (named in other letter case), B newer.
  Answer("GET /rp/v1/contests/77/flights/My%20Flight.igc", Json(200, "B2", "application/octet-stream"));
  ListReply({Flight("a.IGC", "2026-07-02T10:00:00Z", a), Flight("My Flight.igc", "2026-07-02T11:00:00Z", b)});
  ASSERT_TRUE(client->GetFlightList(flights, true, code, errors));
  ASSERT_EQ(flights->GetSize(), 2);
  EXPECT_EQ(At(flights, 0)->Stream(), nullptr);
  EXPECT_EQ(At(flights, 0)->Download, 0);
  EXPECT_EQ(StreamText(At(flights, 1)->Stream()), "B2");
  EXPECT_EQ(Requests("GET", "/rp/v1/contests/77/flights/A.igc").size(), 1u);
  EXPECT_EQ(Requests("GET", "/rp/v1/contests/77/flights/My%20Flight.igc").size(), 2u);
  EXPECT_EQ(refused.load(), 0);
  flights->Release();
}

TEST_F(CompFlights, AFlightWithoutLinksIsListedAndTheListReportsIt) {
  ListReply({Flight("A.igc", "2026-07-02T10:00:00Z", ""), Flight("B.igc", "2026-07-02T10:00:00Z", "x")});
  auto* flights = new CJsonArray();
  int32_t code = 0;
  CString errors;
  EXPECT_FALSE(client->GetFlightList(flights, false, code, errors));
  EXPECT_EQ(errors, "No url");
  EXPECT_EQ(flights->GetSize(), 2);
  flights->Release();
}

TEST_F(CompFlights, FlightListTexts) {
  const std::string rel = Rel("uploaded_flights");
  const struct {
    std::string reply;
    const char* errors;
    int32_t records;
  } cases[] = {
      {"[]", "Response is not valid json object", 0},
      {"{}", "No flights array", 0},
      {R"({"_embedded":{}})", "No flights rel", 0},
      {"{\"_embedded\":{\"" + rel + "\":[1," + Flight("A", "2026-07-02T10:00:00Z", "u") + "]}}", "No flight object", 1},
      {"{\"_embedded\":{\"" + rel + R"(":[{"name":"A","size":"12a","updated_at":"2026-07-02T10:00:00Z","_links":{"self":{"href":"u"}}}]}})",
       "No flight size", 1},
      {"{\"_embedded\":{\"" + rel + R"(":[{"size":1,"_links":{"self":{"href":"u"}}}]}})",
       "No flight timestamp", 1},
  };
  for (const auto& c : cases) {
    auto* reply = MemoryWith(c.reply);
    auto* flights = new CJsonArray();
    flights->Add(new CJFlightInfo());  // replaced by what the reply holds
    CString errors;
    EXPECT_FALSE(client->ParseFlightList(reply, flights, errors));
    EXPECT_EQ(errors, c.errors) << c.reply;
    EXPECT_EQ(flights->GetSize(), c.records) << c.reply;
    flights->Release();
    reply->Release();
  }
  CString errors;
  EXPECT_FALSE(client->ParseFlightList(nullptr, nullptr, errors));
  EXPECT_EQ(errors, "No init object");
}

TEST_F(CompFlights, AFailedListKeepsTheCallersRecords) {
  Answer("GET /rp/v1/contests/77/flights", Json(503, "<html>busy</html>", "text/html"));
  auto* flights = new CJsonArray();
  flights->Add(new CJFlightInfo());
  int32_t code = 0;
  CString errors;
  EXPECT_FALSE(client->GetFlightList(flights, true, code, errors));
  EXPECT_EQ(code, 503);
  EXPECT_EQ(flights->GetSize(), 1);
  flights->Release();
}

TEST_F(CompFlights, AFlightOnAnotherHostGoesUnsignedAndItsRefusalFailsThatFlight) {
  const std::string own = tls.Url("/rp/v1/contests/77/flights/A.igc");
  const std::string foreign = tls.OtherHostUrl("/store/B.igc");
  Answer("GET /rp/v1/contests/77/flights/A.igc", Json(200, "A1", "application/octet-stream"));
  Answer("GET /store/B.igc", Json(403, "<html>signed links only</html>", "text/html"));
  ListReply({Flight("A.igc", "2026-07-02T10:00:00Z", own), Flight("B.igc", "2026-07-02T10:00:00Z", foreign),
             Flight("C.igc", "2026-07-02T10:00:00Z", own)});
  auto* flights = new CJsonArray();
  int32_t code = 0;
  CString errors;
  EXPECT_FALSE(client->GetFlightList(flights, true, code, errors));
  EXPECT_EQ(code, 403);
  ASSERT_EQ(flights->GetSize(), 3);
  EXPECT_EQ(StreamText(At(flights, 0)->Stream()), "A1") << "a flight fetched before the failure keeps its file";
  EXPECT_EQ(At(flights, 1)->Stream(), nullptr);
  EXPECT_EQ(At(flights, 1)->Download, 1);
  EXPECT_EQ(At(flights, 2)->Download, 1) << "the list stops at the failure";
  const auto asked = Requests("GET", "/store/B.igc");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_FALSE(asked[0].HasHeader("Authorization"));
  flights->Release();
}

TEST_F(CompFlights, AFlightOverItsCapIsNotHandedOn) {
  HttpResponse huge = Json(200, "", "application/octet-stream");
  huge.generatedBytes = (64u << 20) + 1;
  Answer("GET /rp/v1/contests/77/flights/big.igc", huge);
  ListReply({Flight("big.igc", "2026-07-02T10:00:00Z", tls.Url("/rp/v1/contests/77/flights/big.igc"))});
  auto* flights = new CJsonArray();
  int32_t code = 0;
  CString errors;
  EXPECT_FALSE(client->GetFlightList(flights, true, code, errors));
  ASSERT_EQ(flights->GetSize(), 1);
  EXPECT_EQ(At(flights, 0)->Stream(), nullptr);
  flights->Release();
}

TEST_F(CompFlights, LocksGoToOneLinkWithAnEmptyJsonBody) {
  Answer("PUT /rp/v1/contests/77/lock", HttpResponse::Status(204));
  Answer("DELETE /rp/v1/contests/77/lock", HttpResponse::Status(204));
  int32_t code = 0;
  CString errors;
  EXPECT_TRUE(client->LockContest(code, errors));
  EXPECT_EQ(code, 204);
  EXPECT_EQ(errors, "");
  EXPECT_TRUE(client->UnlockContest(code, errors));
  const auto all = tls.Server().Requests();
  ASSERT_GE(all.size(), 2u);
  for (size_t i = all.size() - 2; i < all.size(); ++i) {
    EXPECT_EQ(all[i].method, i + 2 == all.size() ? "PUT" : "DELETE");
    EXPECT_EQ(all[i].path, "/rp/v1/contests/77/lock");
    EXPECT_EQ(all[i].Header("Content-type"), "application/json");
    EXPECT_EQ(all[i].body, "");
  }
  Answer("PUT /rp/v1/contests/77/classes/12/lock", Json(409, R"({"error":"held"})", "application/json"));
  EXPECT_FALSE(client->LockClass(12, code, errors));
  EXPECT_EQ(code, 409);
  EXPECT_EQ(errors, "Unknown error");
  Answer("DELETE /rp/v1/contests/77/classes/13/lock", HttpResponse::Status(200, "{}"));
  EXPECT_TRUE(client->UnlockClass(13, code, errors));
}

TEST_F(CompFlights, AnUnlistedClassIsNotLocked) {
  const size_t before = tls.Server().RequestCount();
  int32_t code = 55;
  CString errors;
  EXPECT_FALSE(client->LockClass(14, code, errors));
  EXPECT_EQ(errors, "No class found");
  EXPECT_EQ(code, 55);
  EXPECT_FALSE(client->UnlockClass(14, code, errors));
  EXPECT_EQ(tls.Server().RequestCount(), before);
}

TEST(CompLocksWithoutHello, AnEmptyLockLinkFailsAsACommunicationError) {
  service_test::TlsServer tls;
  service_test::ServiceConfigFile config{tls.Url()};
  auto* client = new CCompRPost(false, nullptr);
  int32_t code = 9;
  CString errors;
  EXPECT_FALSE(client->LockContest(code, errors));
  EXPECT_EQ(code, 0);
  EXPECT_EQ(errors, "Communication error");
  EXPECT_FALSE(client->GetFlightList(nullptr, false, code, errors));
  EXPECT_EQ(errors, "No flights link");
  EXPECT_EQ(tls.Server().RequestCount(), 0u);
  client->Release();
}
