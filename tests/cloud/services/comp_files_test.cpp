#include <gtest/gtest.h>

#include <string>

#include "comp_test_util.h"
#include "core/containers.h"
#include "core/json_model.h"
#include "core/json_tree.h"
#include "core/streams.h"
#include "services/comp_client.h"

using namespace cloud;
using comp_test::Hal;
using comp_test::HttpRequest;
using comp_test::HttpResponse;
using comp_test::Json;
using service_test::MemoryWith;
using service_test::StreamText;

namespace {

using CompFiles = comp_test::ScoringFixture;

std::string Diffs(const CJsonArray& diffs) {
  std::string out;
  for (int32_t i = 0; i < diffs.GetSize(); ++i) {
    const auto* d = dynamic_cast<const CJCompFileDiff*>(diffs.GetAt(i));
    out.append(1, '(').append(std::to_string(d->ID)).append(1, ',').append(std::to_string(d->Type)).append(1, ')');
  }
  return out;
}

}  // namespace

TEST(CompFileKinds, EveryKindRoundTripsThroughTheTable) {
  const struct {
    int32_t type;
    const char *text, *ext, *sub, *provider;
  } kinds[] = {
      {2, "airspace/qzb", ".qzb", "airspace", nullptr},
      {3, "airspace/txt_openair", ".txt", "airspace", "openair"},
      {4, "waypoint/qzp", ".qzp", "waypoint", nullptr},
      {5, "waypoint/da4_lxnav", ".da4", "waypoint", "lxnav"},
      {6, "waypoint/wpz_zander", ".wpz", "waypoint", "zander"},
      {7, "waypoint/dat_cambridge", ".dat", "waypoint", "cambridge"},
      {8, "waypoint/dbt_volkslogger", ".dbt", "waypoint", "volkslogger"},
      {9, "waypoint/ndb_ilec", ".ndb", "waypoint", "ilec"},
      {10, "waypoint/dat_winpilot", ".dat", "waypoint", "winpilot"},
      {11, "waypoint/gpx_garmin", ".gpx", "waypoint", "garmin"},
  };
  for (const auto& k : kinds) {
    CString text("old"), ext, sub, provider("unchanged");
    ASSERT_TRUE(CCompRPost::ComposeMimeType(k.type, text));
    EXPECT_EQ(text, k.text);
    int32_t type = -1;
    EXPECT_TRUE(CCompRPost::ParseMimeType(text, type));
    EXPECT_EQ(type, k.type);
    EXPECT_TRUE(CCompRPost::ComposeExtension(k.type, ext));
    EXPECT_EQ(ext, k.ext);
    EXPECT_TRUE(CCompRPost::ComposeSubfolder(k.type, sub));
    EXPECT_EQ(sub, k.sub);
    EXPECT_EQ(CCompRPost::ComposeProvider(k.type, provider), k.provider != nullptr) << k.type;
    EXPECT_EQ(provider, k.provider ? k.provider : "unchanged");
  }
  int32_t type = -1;
  EXPECT_TRUE(CCompRPost::ParseMimeType(CString("AIRSPACE/QZB"), type));
  EXPECT_EQ(type, 2);
  for (const char* unknown : {"waypoint/cup", "airspace", "", "airspace/qzb "}) {
    type = -1;
    EXPECT_FALSE(CCompRPost::ParseMimeType(CString(unknown), type)) << unknown;
    EXPECT_EQ(type, -1);
  }
  for (int32_t notAKind : {0, 1, 12, -1}) {
    CString text("kept");
    EXPECT_FALSE(CCompRPost::ComposeMimeType(notAKind, text));
    EXPECT_FALSE(CCompRPost::ComposeExtension(notAKind, text));
    EXPECT_FALSE(CCompRPost::ComposeSubfolder(notAKind, text));
    EXPECT_FALSE(CCompRPost::ComposeProvider(notAKind, text));
    EXPECT_EQ(text, "kept");
  }
}

TEST_F(CompFiles, TheTemplateHeaderCarriesTheAccountOfHelloNotTheCallersUser) {
  ASSERT_TRUE(Greet());
  const CString escaped = client->ComposeTempTasksMeta(CString("T1\\r\\nT2"), 5, CString("someone"),
                                                       CString("2026-12-01"), true);
  EXPECT_EQ(escaped, "version=5\\r\\nuser=acct42\\r\\nmodified=2026-12-01\\r\\nqzp\\r\\nT1\\r\\nT2");
  EXPECT_EQ(escaped.Find('\r'), -1);
  EXPECT_EQ(escaped.Find('\n'), -1);
  const CString plain = client->ComposeTempTasksMeta(CString("T1\r\nT2"), 5, CString("someone"), CString("d"), false);
  EXPECT_EQ(plain, "version=5\r\nuser=acct42\r\nmodified=d\r\nqzp\r\nT1\r\nT2");
}

TEST_F(CompFiles, TemplatesAreTakenOnlyWithTheirQzpLineEndedByCrLf) {
  CString tasks, user, date;
  int64_t version = 0;
  EXPECT_FALSE(client->GetTasks(tasks, version, user, date)) << "none read yet";

  version = 0;
  EXPECT_TRUE(client->ParseTempTasksMeta(CString("Version=4\r\nuser=acct42  \r\n\r\nmodified=2026-12-01\r\nqzp\r\n"
                                                 "name,code\r\nTask A"),
                                         version, user, date));
  EXPECT_EQ(version, 4);
  EXPECT_EQ(user, "acct42");
  EXPECT_EQ(date, "2026-12-01");

  // LF only: the header is read, the client keeps its templates.
  CString lfUser, lfDate;
  int64_t lfVersion = 0;
  EXPECT_FALSE(client->ParseTempTasksMeta(CString("version=9\nuser=other\nmodified=2027-01-01\nqzp\nTask B"), lfVersion,
                                          lfUser, lfDate));
  EXPECT_EQ(lfVersion, 9);
  EXPECT_EQ(lfUser, "other");
  EXPECT_EQ(lfDate, "2027-01-01");
  ASSERT_TRUE(client->GetTasks(tasks, version, user, date));
  EXPECT_EQ(tasks, "name,code\r\nTask A");
  EXPECT_EQ(version, 4);
  EXPECT_EQ(user, "acct42");
  EXPECT_EQ(date, "2026-12-01");

  // An account id ending in "qzp" is no "qzp" line.
  EXPECT_TRUE(client->ParseTempTasksMeta(CString("version=2\r\nuser=xAqzp\r\nmodified=d\r\nqzp\r\nTask C"), version,
                                         user, date));
  ASSERT_TRUE(client->GetTasks(tasks, version, user, date));
  EXPECT_EQ(tasks, "Task C");
  EXPECT_EQ(user, "xAqzp");
}

TEST_F(CompFiles, HelloTakesTheTemplatesOfItsReply) {
  ASSERT_TRUE(Greet(HelloJson("/rp/v1/contests/77", true,
                              R"(version=6\r\nuser=acct42\r\nmodified=2026-11-30 10:00\r\nqzp\r\nT)")));
  CString tasks, user, date;
  int64_t version = 0;
  ASSERT_TRUE(client->GetTasks(tasks, version, user, date));
  EXPECT_EQ(version, 6);
  EXPECT_EQ(tasks, "T");
  EXPECT_EQ(date, "2026-11-30 10:00");
}

TEST_F(CompFiles, TheDownloadQueryJoinsTheLinksOwnQuery) {
  const struct {
    bool waypoints, airspace;
    const char* target;
  } cases[] = {{true, true, "/rp/v1/contests/77/download?fmt=qzcx&waypoints=ours&airspace=ours"},
               {false, true, "/rp/v1/contests/77/download?fmt=qzcx&airspace=ours"},
               {false, false, "/rp/v1/contests/77/download?fmt=qzcx"}};
  auto* strm = new CStreamMemory();
  int32_t code = 0;
  CString errors;
  EXPECT_FALSE(client->GetContest(strm, true, true, code, errors));
  EXPECT_EQ(errors, "No download link");
  EXPECT_EQ(tls.Server().RequestCount(), 0u);
  ASSERT_TRUE(Greet());
  for (const auto& c : cases) {
    Answer(std::string("GET ") + c.target, Json(200, "PK-container", "application/octet-stream"));
    EXPECT_TRUE(client->GetContest(strm, c.waypoints, c.airspace, code, errors)) << c.target;
    EXPECT_EQ(code, 200);
    EXPECT_EQ(StreamText(strm), "PK-container");
    EXPECT_EQ(errors, "Invalid server response, code = 200") << "kept as detail; the result decides";
    EXPECT_EQ(tls.Server().Requests().back().path, c.target);
  }
  EXPECT_EQ(client->GetLastResponse(), "PK-container");
  strm->Release();
  // A link without a query of its own gets "?".
  ASSERT_TRUE(Greet(std::string(HelloJson()).replace(HelloJson().find("download?fmt=qzcx"), 17, "download")));
  auto* again = new CStreamMemory();
  Answer("GET /rp/v1/contests/77/download?waypoints=ours", Json(200, "x", "application/octet-stream"));
  EXPECT_TRUE(client->GetContest(again, true, false, code, errors));
  again->Release();
}

TEST_F(CompFiles, PutContestPostsTheContainerAndReadsWhatTheServiceLacks) {
  ASSERT_TRUE(Greet());
  Answer("POST /rp/v1/contests/77/upload",
         Hal(R"({"id":"77","diff":{"images":[4],"flights":[5,9],)"
             R"("contest_files":{"12":["waypoint/qzp","airspace/txt_openair","waypoint/new_kind"]}}})"));
  auto* file = MemoryWith(std::string("QZCX\0\x01", 6));
  file->Seek(3, 0, nullptr);  // sent from its start all the same
  auto* diffs = new CJsonArray();
  int32_t code = 0;
  CString errors("before");
  EXPECT_TRUE(client->PutContest(file, 12, diffs, code, errors));
  EXPECT_EQ(code, 200);
  EXPECT_EQ(errors, "before") << "uploads leave the text to the signer, Hello and the class check";
  EXPECT_EQ(Diffs(*diffs), "(4,0)(5,1)(9,1)(12,4)(12,3)");
  const auto posts = Requests("POST", "/rp/v1/contests/77/upload");
  ASSERT_EQ(posts.size(), 1u);
  const std::string& body = posts[0].body;
  EXPECT_NE(body.find("name=\"file\"; filename=\"Contest.qzcx\""), std::string::npos) << body;
  EXPECT_NE(body.find("Content-Type: application/vnd.pelmora.contest+qzcx"), std::string::npos);
  EXPECT_EQ(FormPart(body, "file"), std::string("QZCX\0\x01", 6));
  EXPECT_EQ(FormPart(body, "data"), "{\"update\": {\"class\": [12]}}");
  EXPECT_FALSE(posts[0].HasHeader("Expect"));
  const std::string last = client->GetLastRequest().c_str();
  EXPECT_NE(last.find("Signature=\"\"***\"\""), std::string::npos);
  EXPECT_NE(last.find("file,dataContest.qzcx,\"{\"\"update\"\": {\"\"class\"\": [12]}}\""), std::string::npos) << last;
  diffs->Release();
  file->Release();
}

TEST_F(CompFiles, PutContestGreetsOnceAfterARefusalAndTriesOnce) {
  ASSERT_TRUE(Greet());
  const struct {
    std::vector<int> statuses;
    bool ok;
    size_t posts, hellos;
  } cases[] = {{{401, 200}, true, 2, 1}, {{401, 401}, false, 2, 1}, {{200, 200}, false, 2, 0}, {{500}, false, 1, 0}};
  for (const auto& c : cases) {
    auto next = std::make_shared<size_t>(0);
    const auto statuses = c.statuses;
    Route("POST /rp/v1/contests/77/upload", [next, statuses](const HttpRequest&) {
      const int s = statuses[(*next)++ % statuses.size()];
      // Only a 200 of the second round is HAL; the (200, 200) case is plain.
      return s == 200 && statuses[0] == 401 ? Hal(R"({"id":"77","diff":{}})") : Json(s, "{}", "application/json");
    });
    const size_t postsBefore = Requests("POST", "/rp/v1/contests/77/upload").size();
    const size_t hellosBefore = Requests("GET", "/rp/v1/contests/77").size();
    auto* file = MemoryWith("c");
    int32_t code = 0;
    CString errors;
    EXPECT_EQ(client->PutContest(file, 12, nullptr, code, errors), c.ok);
    file->Release();
    EXPECT_EQ(Requests("POST", "/rp/v1/contests/77/upload").size() - postsBefore, c.posts);
    EXPECT_EQ(Requests("GET", "/rp/v1/contests/77").size() - hellosBefore, c.hellos);
  }
}

TEST_F(CompFiles, AnUnlistedClassIsUploadedAllTheSame) {
  ASSERT_TRUE(Greet());
  Answer("POST /rp/v1/contests/77/upload", Hal(R"({"id":"77","diff":{"images":[],"flights":[]}})"));
  auto* file = MemoryWith("c");
  int32_t code = 0;
  CString errors;
  EXPECT_TRUE(client->PutContest(file, 99, nullptr, code, errors));
  EXPECT_EQ(errors, "No class info");
  EXPECT_FALSE(client->PutContest(nullptr, 12, nullptr, code, errors));
  EXPECT_EQ(errors, "No stream");
  file->Release();
}

TEST_F(CompFiles, FileDifferenceTexts) {
  ASSERT_TRUE(Greet());
  const struct {
    const char* reply;
    const char* errors;
    const char* diffs;
  } cases[] = {
      {"[1]", "Response is not valid json object", ""},
      {R"({"id":77,"diff":{}})", "Comp ID is not a string", ""},
      {R"({"id":"78","diff":{"images":[1],"flights":[]}})", "Cannot convert Comp ID", ""},
      {R"({"id":"77","diff":[]})", "No diff object found", ""},
      {R"({"id":"77","diff":{"flights":[3]}})", "No images array found", "(3,1)"},
      {R"({"id":"77","diff":{"images":["4",5],"flights":[6.5,7]}})", "ID not a number", "(5,0)(7,1)"},
      {R"({"id":"77","diff":{"images":[],"flights":[],"contest_files":{"12":"waypoint/qzp","x1":["airspace/qzb"],"13":["AIRSPACE/QZB"]}}})",
       "ID not a number", "(13,2)"},
  };
  for (const auto& c : cases) {
    auto* reply = MemoryWith(c.reply);
    auto* diffs = new CJsonArray();
    CString errors("old");
    EXPECT_EQ(client->ParseFileDiffs(reply, diffs, errors), *c.errors == 0);
    EXPECT_EQ(errors, c.errors) << c.reply;
    EXPECT_EQ(Diffs(*diffs), c.diffs) << c.reply;
    EXPECT_EQ(client->GetLastResponse(), c.reply);
    diffs->Release();
    reply->Release();
  }
  CString errors;
  auto* reply = MemoryWith("{}");
  EXPECT_FALSE(client->ParseFileDiffs(reply, nullptr, errors));
  EXPECT_EQ(errors, "No init object");
  reply->Release();
}

TEST_F(CompFiles, AnArchivedCompetitionComesWithItsFileLinks) {
  ASSERT_TRUE(Greet());
  const std::string links = R"({"links":{"flights":{"a":"F1"},"waypoint":{"w1":")" + tls.Url("/files/a.cup") +
                            R"(","w2":"W2","n":7},"airspace":{"x":"A1"}}})";
  Answer("GET /rp/v1/contests/77/download?fmt=qzcx&waypoints=ours&airspace=ours", Hal(links));
  Answer("GET /rp/v1/contests/77/download?fmt=qzcx", Json(200, "container", "application/octet-stream"));
  auto* strm = new CStreamMemory();
  auto* wps = new CStringList();
  auto* as = new CStringList();
  int32_t code = 0;
  CString errors;
  ASSERT_TRUE(client->GetArchivedContest(strm, wps, as, true, true, code, errors));
  EXPECT_EQ(StreamText(strm), "container");
  ASSERT_EQ(wps->GetSize(), 2);
  EXPECT_EQ(std::string(wps->GetAt(0).c_str()), tls.Url("/files/a.cup"));
  EXPECT_EQ(wps->GetAt(1), "W2");
  ASSERT_EQ(as->GetSize(), 1);
  EXPECT_EQ(as->GetAt(0), "A1");

  // Without either flag the container alone.
  strm->SetSize(0);
  ASSERT_TRUE(client->GetArchivedContest(strm, wps, as, false, false, code, errors));
  EXPECT_EQ(StreamText(strm), "container");
  EXPECT_EQ(wps->GetSize(), 2);

  // The links are fetched unsigned, as they are.
  auto* file = new CStreamMemory();
  Answer("GET /files/a.cup", Json(200, "waypoints", "text/plain"));
  ASSERT_TRUE(client->GetUrl(wps->GetAt(0), file, code, errors));
  EXPECT_EQ(StreamText(file), "waypoints");
  EXPECT_FALSE(tls.Server().Requests().back().HasHeader("Authorization"));
  EXPECT_FALSE(client->GetUrl(CString(tls.Url("/files/missing")), file, code, errors));
  EXPECT_EQ(code, 404);

  // The archived flights: the flight links of the same kind of reply.
  Answer("GET /rp/v1/contests/77/download?fmt=qzcx&contest_data=0&flight=all",
         Hal(R"({"links":{"flights":{"1":"F1","2":"F2"}}})"));
  auto* flights = new CStringList();
  ASSERT_TRUE(client->GetArchivedFlights(flights, nullptr, code, errors));
  ASSERT_EQ(flights->GetSize(), 2);
  EXPECT_EQ(flights->GetAt(1), "F2");
  flights->Release();
  file->Release();
  as->Release();
  wps->Release();
  strm->Release();
}

TEST_F(CompFiles, PutTasksSendsOneDataPartWithTheDateEscaped) {
  int32_t code = 0;
  CString errors;
  EXPECT_FALSE(client->PutTasks(CString(), 7, CString("d"), code, errors));
  EXPECT_EQ(errors, "No tasks");
  ASSERT_TRUE(Greet());
  Answer("POST /rp/v1/contests/77/upload", Hal(R"({"id":"77"})"));
  EXPECT_TRUE(client->PutTasks(CString("name,\\\"code\\\"\\r\\nTask A"), 7, CString("2026-12-\"01\"\\"), code,
                               errors));
  const auto posts = Requests("POST", "/rp/v1/contests/77/upload");
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].body.find("name=\"file\""), std::string::npos);
  const std::string data = FormPart(posts[0].body, "data");
  JsonTreePtr tree = ParseJsonText(data);
  ASSERT_TRUE(tree) << data;
  yajl_val update = JsonTreeFind(tree->Root(), "update");
  CString templates;
  ASSERT_TRUE(JsonTreeGetString(update, "task_templates", templates));
  EXPECT_EQ(templates, "version=7\r\nuser=acct42\r\nmodified=2026-12-\"01\"\\\r\nqzp\r\nname,\"code\"\r\nTask A");
}
