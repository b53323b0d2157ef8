// The cloud flight search: its query as the service sees it, the readers of
// the reply, and the condensed facets of the filter bar.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cloud_test_util.h"
#include "core/json_model.h"
#include "core/streams.h"
#include "services/cloud_search.h"

using namespace cloud;
using namespace service_test;

namespace {

struct FacetRow {
  const char* name;
  int32_t type;
  const char* from;  // null: unset
  const char* to;
  int64_t count;
};

CJsonFacetArray* Facets(const std::vector<FacetRow>& rows) {
  auto* array = new CJsonFacetArray();
  for (const FacetRow& r : rows) {
    auto* f = new CJsonFacet(CString(r.name), r.type);
    if (r.from) f->From = r.from;
    if (r.to) f->To = r.to;
    f->Count = r.count;
    array->Add(f);
  }
  return array;
}

// "name=from[..to]:count|friendly" of every facet, one a line.
std::string Show(const CJsonFacetArray& array) {
  std::string out;
  for (int32_t i = 0; i < array.GetSize(); ++i) {
    const CJsonFacet* f = array.GetAt(i);
    out += std::string(f->Name.c_str()) + "=" + (f->From.IsNull() ? "-" : f->From.c_str());
    if (!f->To.IsNull()) out += std::string("..") + f->To.c_str();
    out += ":" + std::to_string(f->Count);
    if (!f->FriendlyName.IsNull()) out += std::string("|") + f->FriendlyName.c_str();
    out += "\n";
  }
  return out;
}

std::string FlightJson(const std::string& id, const std::string& name) {
  std::string json = R"({"id":")" + id + R"(","created_at":"2026-12-12T06:00:00Z","flight_date":"2026-12-11")";
  if (!name.empty()) json += R"(,"_embedded":{"rel:upload":{"filename":")" + name + R"("}})";
  return json + R"(,"_links":{"curies":[{"name":"flight","href":"https://files.example/)" + id + R"(/{type}"}]}})";
}

struct SearchFixture : CloudFixture {
  int32_t code = 0;
  CString errors;
  CJAccount* account = new CJAccount();
  std::vector<std::string> targets;  // of the search requests, as sent
  std::vector<HttpResponse> replies;  // answered in turn; the last one repeats

  void SetUp() override {
    CloudFixture::SetUp();
    tls.Server().SetHandler([this](const HttpRequest& r) {
      if (r.path.size() >= 18 && r.path.compare(r.path.size() - 18, 18, "/acct/oauth2/token") == 0) {
        ++tokenCount;
        return Json(200, R"({"access_token":"tok","expires_in":3600})");
      }
      std::lock_guard<std::mutex> lock(routesMutex);
      targets.push_back(r.path);
      const size_t n = targets.size() - 1;
      return replies.empty() ? HttpResponse::Status(404) : replies[std::min(n, replies.size() - 1)];
    });
    ASSERT_TRUE(SignIn());
  }
  void TearDown() override {
    account->Release();
    CloudFixture::TearDown();
  }
  CJsonSearchResult* Search(int32_t page, const char* filter, CJsonFacetArray* picked = nullptr) {
    return cloud->GetFlights(account, page, CString(filter), picked, code, errors);
  }
};

}  // namespace

TEST(SearchQuery, EveryOperatorOfTheSearchTextIsEscaped) {
  const struct {
    const char* in;
    const char* out;
  } kCases[] = {{"\\", "\\\\"}, {"+", "\\+"},   {"-", "\\-"},   {"&&", "\\&&"}, {"||", "\\||"},
                {"(", "\\("},   {")", "\\)"},   {"[", "\\["},   {"]", "\\]"},   {"{", "\\{"},
                {"}", "\\}"},   {"~", "\\~"},   {"\"", "\\\""}, {"^", "\\^"},   {"*", "\\*"},
                {"?", "\\?"},   {":", "\\:"},   {"!", "\\!"},   {"/", "\\/"},
                // The backslash goes first: the ones added later stay single.
                {"a-b\\c", "a\\-b\\\\c"}, {"&|<>", "&|<>"}};
  for (const auto& c : kCases) EXPECT_EQ(EscapeSearchText(CString(c.in)), c.out) << c.in;
}

TEST(SearchQuery, AnAddressWithAQueryJoinsWithAnAmpersand) {
  EXPECT_EQ(JoinUrlQuery(CString("https://h/v1/flights"), CString("?facets=1&mine=1")),
            "https://h/v1/flights?facets=1&mine=1");
  EXPECT_EQ(JoinUrlQuery(CString("https://h/fl?tenant=7/v1/flights"), CString("?page=2&facets=1&mine=1")),
            "https://h/fl?tenant=7/v1/flights&page=2&facets=1&mine=1");
}

TEST(SearchQuery, PickedFacetsFormTheExpression) {
  CJsonFacetArray* picked = Facets({{"duration", kFacetRange, nullptr, "3600", 0},
                                    {"distance", kFacetRange, "1000", nullptr, 0},
                                    {"fai_triangle", kFacetRange, "100", "200", 0},
                                    {"takeoff", kFacetRange, nullptr, nullptr, 0},
                                    {"", kFacetTerms, "x", nullptr, 0},
                                    {"takeoff_country", kFacetTerms, "DE/BY", nullptr, 0},
                                    {"year", kFacetHistogram, "2025", nullptr, 0}});
  EXPECT_EQ(SearchExpression(CString("LS8"), picked),
            "text:LS8,duration:<3600,distance:>1000,fai_triangle:100..200,takeoff_country:DE\\/BY,year:2025");
  EXPECT_EQ(SearchExpression(CString(), nullptr), "");
  picked->Release();
}

TEST_F(SearchFixture, TheServiceSeesTheQueryOfPageFilterAndFacets) {
  replies = {Hal(200, R"({"total":0,"pages":0})")};
  CJsonSearchResult* first = Search(1, "");
  ASSERT_NE(first, nullptr);
  first->Release();

  CJsonFacetArray* picked = Facets({{"duration", kFacetRange, nullptr, "3600", 0}});
  CJsonSearchResult* third = Search(3, "a-b:c", picked);
  ASSERT_NE(third, nullptr);
  third->Release();
  picked->Release();

  ASSERT_EQ(targets.size(), 2u);
  EXPECT_EQ(targets[0], "/fl/v1/flights?facets=1&mine=1");
  // "text:a\-b\:c,duration:<3600", URL-encoded as a whole.
  EXPECT_EQ(targets[1], "/fl/v1/flights?page=3&q=text%3Aa%5C-b%5C%3Ac%2Cduration%3A%3C3600&facets=1&mine=1");
  EXPECT_EQ(tls.Server().Requests().back().Header("Authorization"), "Bearer tok");
}

TEST_F(SearchFixture, AFlightsAddressHoldingAQueryJoinsWithAnAmpersand) {
  ServiceConfigFile tenant(tls.Url("/t?tenant=7"));
  auto* client = new CCloud(true, CString("tests"), secrets);
  client->SetEnv(&env);
  int64_t serial = 0;
  ASSERT_TRUE(client->Login(CString("pilot@example.org"), CString("pw"), serial, code, errors));
  replies = {Hal(200, "[]")};
  CJsonSearchResult* result = client->GetFlights(account, 2, CString(), nullptr, code, errors);
  ASSERT_NE(result, nullptr);
  result->Release();
  client->Release();
  ASSERT_EQ(targets.size(), 1u);
  EXPECT_EQ(targets[0], "/t?tenant=7/fl/v1/flights&page=2&facets=1&mine=1");
}

TEST_F(SearchFixture, AReplyBecomesFlightsFacetsAndGroupedFacets) {
  replies = {Hal(200, R"({"total":41,"pages":3,"_embedded":{"rel:flights":[)" + FlightJson("f1", "a.igc") + "," +
                          FlightJson("f2", "") + "," + FlightJson("f3", "c.igc") +
                          R"(],"rel:facets":{)"
                          R"("year":{"_type":"histogram","values":[{"Name":2024,"Count":3},{"Name":2025,"Count":4}]},)"
                          R"("duration":{"_type":"range","values":[{"From":7200,"To":10800,"Count":2},)"
                          R"({"From":0,"To":3600,"Count":5},{"To":1,"Count":1},{"From":1,"To":2,"Count":9}]},)"
                          R"("glider":{"_type":"terms","values":[{"Name":"LS8","Count":6},{"Name":"ASG29","Count":0}]},)"
                          R"("odd":{"_type":"geo","values":[{"Name":"x","Count":1}]}}}})")};
  CJsonSearchResult* result = Search(1, "");
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->Items()->TotalCount, 41);
  EXPECT_EQ(result->Items()->Pages, 3);
  ASSERT_EQ(result->Items()->GetSize(), 2);  // the flight without a file name is left out
  EXPECT_EQ(static_cast<CJFlight*>(result->Items()->GetAt(1))->Name, "c.igc");
  // A value without "From" ends its group; a group of one value goes.
  const std::string read = "year=2025:4\nyear=2024:3\nduration=7200..10800:2|2h - 3h\nduration=0..3600:5|0h - 1h\n";
  EXPECT_EQ(Show(*result->Facets()), read);
  EXPECT_EQ(Show(*result->GroupedFacets()), read);
  EXPECT_EQ(errors, "");
  result->Release();
}

TEST_F(SearchFixture, ASignInRefusalIsAnsweredOnceAndOtherFailuresGiveNothing) {
  replies = {Json(401, R"({"errors":["expired"]})"), Hal(200, R"([])")};
  CJsonSearchResult* result = Search(1, "");
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(tokenCount, 2);  // the sign-in of the fixture, and one after the refusal
  EXPECT_EQ(targets.size(), 2u);
  result->Release();

  replies = {HttpResponse::Status(404, "none")};
  targets.clear();
  EXPECT_EQ(Search(1, ""), nullptr);
  EXPECT_EQ(code, 404);
  EXPECT_EQ(errors, "Requested item does not exist");
  EXPECT_EQ(cloud->GetFlights(nullptr, 1, CString(), nullptr, code, errors), nullptr);
  EXPECT_EQ(errors, "Unable to search for assets");
  EXPECT_EQ(targets.size(), 1u);
}

TEST(GroupFacets, TermsKeepTheThreeLargestTiesByName) {
  CJsonFacetArray* facets = Facets({{"takeoff_country", kFacetTerms, "FR", nullptr, 7},
                                    {"takeoff_country", kFacetTerms, "IT", nullptr, 9},
                                    {"takeoff_country", kFacetTerms, "AT", nullptr, 3},
                                    {"takeoff_country", kFacetTerms, "DE", nullptr, 9},
                                    {"takeoff_country", kFacetTerms, "CH", nullptr, 7},
                                    {"takeoff_country", kFacetTerms, "PL", nullptr, 1},
                                    {"takeoff_country", kFacetTerms, "SI", nullptr, 2},
                                    {"takeoff_country", kFacetTerms, "CZ", nullptr, 9}});
  auto* grouped = new CJsonFacetArray();
  GroupFacets(*facets, *grouped);
  EXPECT_EQ(Show(*grouped), "takeoff_country=CZ:9\ntakeoff_country=DE:9\ntakeoff_country=IT:9\n");
  EXPECT_EQ(facets->GetSize(), 8);  // the read facets keep their order
  EXPECT_EQ(facets->GetAt(0)->From, "FR");
  facets->Release();
  grouped->Release();
}

TEST(GroupFacets, EmptyValuesAndSingleChoicesGoFromBothArrays) {
  CJsonFacetArray* facets = Facets({{"glider_class", kFacetTerms, "Club", nullptr, 5},
                                    {"glider_class", kFacetTerms, "Open", nullptr, 0},
                                    {"pilot", kFacetTerms, "Ada", nullptr, 0},
                                    {"pilot", kFacetTerms, "Bo", nullptr, 2},
                                    {"pilot", kFacetTerms, "Cy", nullptr, 1}});
  auto* grouped = new CJsonFacetArray();
  GroupFacets(*facets, *grouped);
  EXPECT_EQ(Show(*facets), "pilot=Bo:2\npilot=Cy:1\n");
  EXPECT_EQ(Show(*grouped), "pilot=Bo:2\npilot=Cy:1\n");
  facets->Release();
  grouped->Release();
}

TEST(GroupFacets, YearsNewestFirstAndOnlyThree) {
  CJsonFacetArray* facets = Facets({{"year", kFacetHistogram, "2019", nullptr, 1},
                                    {"year", kFacetHistogram, "2023", nullptr, 4},
                                    {"year", kFacetHistogram, "2021", nullptr, 2},
                                    {"year", kFacetHistogram, "2024", nullptr, 3},
                                    {"year", kFacetHistogram, "2020", nullptr, 5},
                                    {"year", kFacetHistogram, "2022", nullptr, 6}});
  auto* grouped = new CJsonFacetArray();
  GroupFacets(*facets, *grouped);
  EXPECT_EQ(Show(*grouped), "year=2024:3\nyear=2023:4\nyear=2022:6\n");
  EXPECT_EQ(facets->GetAt(5)->From, "2019");
  facets->Release();
  grouped->Release();
}

TEST(GroupFacets, DisplayNamesOfRangesAndValues) {
  CJsonFacetArray* facets = Facets({{"duration", kFacetRange, "7200", "10800", 1},
                                    {"duration", kFacetRange, nullptr, "3600", 1},
                                    {"duration", kFacetRange, nullptr, nullptr, 1},
                                    {"duration", kFacetRange, "3600", nullptr, 1},
                                    {"distance", kFacetHistogram, "150000", nullptr, 1},
                                    {"altitude", kFacetHistogram, "1500", nullptr, 1}});
  FormatFacetNames(*facets, "duration", "h", 3600);
  FormatFacetNames(*facets, "distance", "km", 1000);
  EXPECT_EQ(Show(*facets),
            "duration=7200..10800:1|2h - 3h\nduration=-..3600:1|< 1h\nduration=-:1|Unknown\nduration=3600:1|> 1h\n"
            "distance=150000:1|150km\naltitude=1500:1\n");
  facets->Release();
}

TEST(GroupFacets, RangesSplitIntoThirdsOfTheirCounts) {
  std::vector<FacetRow> rows;
  static const char* const kBounds[] = {"0",      "50000",  "100000", "150000", "200000",
                                        "250000", "300000", "350000", "400000", "450000"};
  for (int i = 0; i < 9; ++i) rows.push_back({"distance", kFacetRange, kBounds[i], kBounds[i + 1], 10});
  CJsonFacetArray* facets = Facets(rows);
  auto* grouped = new CJsonFacetArray();
  GroupFacets(*facets, *grouped);
  EXPECT_EQ(Show(*grouped),
            "distance=-..150000:30|< 150km\ndistance=150000..300000:30|150km - 300km\ndistance=300000:30|> 300km\n");
  facets->Release();
  grouped->Release();

  // The split points, and the fixed thirds when the counts cannot give them.
  const struct {
    std::vector<int64_t> counts;
    int32_t p1, p2;
  } kCases[] = {{{10, 10, 10, 10, 10, 10, 10, 10, 10}, 3, 6},
                {{100, 1, 1, 1, 1, 1, 1}, 1, 2},
                {{1, 1, 1, 1, 1, 100}, 1, 3},
                {{0, 0, 0, 0, 0, 0, 0}, 1, 2},
                // Counts whose sum overflowed (a reply may hold any number).
                {{INT64_MAX, 2, 1, 1, 1, 1}, 1, 2}};
  for (const auto& c : kCases) {
    std::vector<FacetRow> run;
    for (int64_t n : c.counts) run.push_back({"d", kFacetRange, "1", "2", n});
    CJsonFacetArray* array = Facets(run);
    int32_t p1 = -1, p2 = -1;
    SplitFacetThirds(*array, 0, array->GetSize() - 1, p1, p2);
    EXPECT_EQ(p1, c.p1) << c.counts.size();
    EXPECT_EQ(p2, c.p2) << c.counts.size();
    array->Release();
  }
}

TEST(GroupFacets, UnknownStatesGoUnlessTheFlightsShareOneCountry) {
  const std::vector<FacetRow> states = {{"takeoff_state", kFacetTerms, "EU/DE/ZZ", nullptr, 4},
                                        {"takeoff_state", kFacetTerms, "EU/DE/BY", nullptr, 3},
                                        {"takeoff_state", kFacetTerms, "EU/AT/ZZ/x", nullptr, 2},
                                        {"takeoff_state", kFacetTerms, "EU/ZZ", nullptr, 1}};
  std::vector<FacetRow> two = {{"takeoff_country", kFacetTerms, "DE", nullptr, 7},
                               {"takeoff_country", kFacetTerms, "AT", nullptr, 3}};
  two.insert(two.end(), states.begin(), states.end());
  CJsonFacetArray* facets = Facets(two);
  auto* grouped = new CJsonFacetArray();
  GroupFacets(*facets, *grouped);
  EXPECT_EQ(Show(*facets), "takeoff_country=DE:7\ntakeoff_country=AT:3\ntakeoff_state=EU/DE/BY:3\ntakeoff_state=EU/ZZ:1\n");

  std::vector<FacetRow> one = {{"takeoff_country", kFacetTerms, "DE", nullptr, 10}};
  one.insert(one.end(), states.begin(), states.end());
  CJsonFacetArray* single = Facets(one);
  GroupFacets(*single, *grouped);
  EXPECT_EQ(Show(*single),
            "takeoff_state=EU/DE/ZZ:4\ntakeoff_state=EU/DE/BY:3\ntakeoff_state=EU/AT/ZZ/x:2\ntakeoff_state=EU/ZZ:1\n");
  facets->Release();
  single->Release();
  grouped->Release();
}

TEST(SearchReaders, RepliesOfOtherShapes) {
  auto read = [](const std::string& json, CJsonArray& items, CJsonFacetArray& facets) {
    CStreamMemory* reply = MemoryWith(json);
    const bool a = ReadFlightPage(reply, items);
    const bool b = ReadFacets(reply, facets);
    reply->Release();
    return a && b;
  };
  auto* items = new CJsonArray();
  auto* facets = new CJsonFacetArray();
  // A bare flight, and facet groups at the top level.
  ASSERT_TRUE(read(FlightJson("f9", "z.igc"), *items, *facets));
  EXPECT_EQ(items->GetSize(), 1);
  EXPECT_EQ(items->TotalCount, -16384);
  ASSERT_TRUE(read(R"({"country":{"_type":"terms","values":[{"Name":"DE","Count":"3"},{"Name":"AT","Count":2}]},)"
                   R"("h":{"_type":"histogram","values":[{"Name":"x","Count":1}]}})",
                   *items, *facets));
  EXPECT_EQ(items->GetSize(), 0);
  EXPECT_EQ(facets->GetSize(), 0);  // a count in quotes and a histogram name that is no number end their groups
  EXPECT_FALSE(read("not json", *items, *facets));
  items->Release();
  facets->Release();
}
