#include "services/comp_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "comp_test_util.h"
#include "core/json_model.h"
#include "core/streams.h"

using namespace cloud;
using comp_test::Hal;
using comp_test::HttpRequest;
using comp_test::HttpResponse;
using comp_test::Json;

namespace {

struct CompClient : comp_test::ScoringFixture {
  std::string Contest(const std::string& name, const std::string& country) const {
    std::string c = R"({"name":")" + name +
                    R"(","start_date":"2026-07-01T00:00:00Z","end_date":"2026-07-12T00:00:00Z","featured":true,)"
                    R"("time_zone":"Europe/Berlin","category":"glider","id":")" + name + R"(99")";
    if (!country.empty()) c += R"(,"country":")" + country + "\"";
    return c + "}";
  }
  std::string ContestList(const std::vector<std::string>& items) const {
    std::string j = "{\"_embedded\":{\"" + Rel("contests") + "\":[";
    for (size_t i = 0; i < items.size(); ++i) j += (i ? "," : "") + items[i];
    return j + "]}}";
  }
};

}  // namespace

TEST_F(CompClient, TheContestListKeepsTheCompetitionsBeforeTheFirstIncompleteOne) {
  Answer("GET /rp/v1/contests", Hal(ContestList({Contest("1", "DE"), Contest("2", "FR"), Contest("3", ""),
                                                 Contest("4", "AT")})));
  auto* contests = new CJsonArray();
  int32_t code = 0;
  CString errors;
  EXPECT_FALSE(client->GetContests(CString("acct42"), contests, code, errors));
  EXPECT_EQ(code, 200);
  EXPECT_EQ(errors, "No country");
  ASSERT_EQ(contests->GetSize(), 2);
  auto* second = dynamic_cast<CJCompInfo*>(contests->GetAt(1));
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->Name, "2");
  EXPECT_EQ(second->Id, 299);
  EXPECT_EQ(second->Country, "FR");
  EXPECT_EQ(second->Featured, 1);
  EXPECT_EQ(second->Archived, 0);
  EXPECT_DOUBLE_EQ(second->StartDate, 46204.0);  // 2026-07-01
  contests->Release();
  EXPECT_EQ(refused.load(), 0) << "every request signed for the account";
  EXPECT_EQ(tls.Server().Requests().back().Header("Authorization").find("AccountID=\"acct42\"") != std::string::npos,
            true);
}

TEST_F(CompClient, TheContestListNeedsHalJson) {
  // The same list as plain JSON, and an HTML error page.
  const struct {
    HttpResponse reply;
    int32_t code;
    const char* errors;
  } cases[] = {{Json(200, ContestList({Contest("1", "DE")}), "application/json"), 200, ""},
               {Json(500, "<html>down</html>", "text/html"), 500, "Invalid server response, code = 500"}};
  for (const auto& c : cases) {
    Answer("GET /rp/v1/contests", c.reply);
    auto* contests = new CJsonArray();
    int32_t code = 0;
    CString errors;
    EXPECT_FALSE(client->GetContests(CString("acct42"), contests, code, errors));
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(errors, c.errors);
    EXPECT_EQ(contests->GetSize(), 0);
    contests->Release();
  }
}

TEST_F(CompClient, HelloReadsClassesLocksVersionAndLinks) {
  ASSERT_TRUE(Greet());
  EXPECT_EQ(client->GetVolantisVersion(), "8.1.4");
  EXPECT_TRUE(client->IsArchived());
  EXPECT_EQ(client->GetUploadVersion(12), 3);
  EXPECT_EQ(client->GetUploadVersion(13), 0);
  EXPECT_EQ(client->GetUploadVersion(14), -1);

  CJCompClassInfo* held = client->FindClass(12);
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(held->Name, "Club");
  EXPECT_EQ(held->LockId, 501);
  EXPECT_EQ(held->LockFirstName, "Ada");
  EXPECT_EQ(held->LockLastName, "Glide");
  EXPECT_EQ(std::string(held->Lock.c_str()), tls.Url("/rp/v1/contests/77/classes/12/lock"));
  held->Release();
  CJCompClassInfo* free = client->FindClass(13);
  ASSERT_NE(free, nullptr);
  EXPECT_EQ(free->Name, "Standard") << "the type stands in for a missing name";
  EXPECT_EQ(free->LockId, -16384);
  EXPECT_EQ(free->LockFirstName, "");
  EXPECT_EQ(free->LockLastName, "");
  free->Release();
  EXPECT_EQ(client->FindClass(14), nullptr);
  EXPECT_EQ(std::string(client->GetLastResponse().c_str()), HelloJson());
  EXPECT_NE(std::string(client->GetLastRequest().c_str()).find("Signature=\"\"***\"\""), std::string::npos)
      << client->GetLastRequest().c_str();
}

TEST_F(CompClient, ReleasingTheArrayGetClassesFilledLeavesTheClientsRecords) {
  auto* none = new CJsonArray();
  EXPECT_FALSE(client->GetClasses(none)) << "no Hello yet";
  EXPECT_FALSE(client->GetClasses(nullptr));
  none->Release();
  ASSERT_TRUE(Greet());
  auto* classes = new CJsonArray();
  ASSERT_TRUE(client->GetClasses(classes));
  ASSERT_EQ(classes->GetSize(), 2);
  CJCompClassInfo* mine = client->FindClass(12);
  EXPECT_EQ(classes->GetAt(0), mine) << "the same record, shared";
  mine->Release();
  classes->Release();
  CJCompClassInfo* after = client->FindClass(12);
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(after->Name, "Club");
  after->Release();
}

TEST_F(CompClient, AHelloReplyWithoutLinksKeepsTheOldOnes) {
  ASSERT_TRUE(Greet());
  ASSERT_TRUE(Greet(HelloJson("/rp/v1/contests/other", false)));
  Answer("PUT /rp/v1/contests/77/lock", HttpResponse::Status(204));
  int32_t code = 0;
  CString errors;
  EXPECT_TRUE(client->LockContest(code, errors));
  EXPECT_EQ(Requests("PUT", "/rp/v1/contests/77/lock").size(), 1u);
}

TEST_F(CompClient, HelloFailsOnAReplyThatIsNoJsonObjectAndKeepsTheIdsItHad) {
  ASSERT_TRUE(Greet());
  for (const char* body : {"[1,2]", "not json", "\"text\""}) {
    Answer("GET /rp/v1/contests/78", Hal(body));
    int32_t code = 0;
    CString errors;
    EXPECT_FALSE(client->Hello(CString("78"), CString("other"), code, errors)) << body;
    EXPECT_EQ(errors, "Response is not valid json object");
    EXPECT_EQ(code, 200);
  }
  // An upload refused once greets again with the ids of the last good Hello.
  Answer("POST /rp/v1/contests/77/upload", Json(401, "{}", "application/json"));
  int32_t code = 0;
  CString errors;
  auto* file = service_test::MemoryWith("qzcx");
  EXPECT_FALSE(client->PutContest(file, 12, nullptr, code, errors));
  file->Release();
  EXPECT_EQ(Requests("GET", "/rp/v1/contests/77").size(), 2u);
  EXPECT_EQ(Requests("GET", "/rp/v1/contests/78").size(), 3u);
}

TEST_F(CompClient, HelloTextsOfIncompleteReplies) {
  const std::string full = HelloJson();
  const struct {
    std::string reply;
    const char* errors;
    int classes;
  } cases[] = {
      {std::string(full).replace(full.find("\"volantis_version\":\"8.1.4\","), 27, ""), "No Volantis version", 0},
      {std::string(full).replace(full.find("upload_version\":3"), 17, "upload_versio\":3"), "No upload version", 0},
      // An error of the second class keeps the first.
      {std::string(full).replace(full.find("\"type\":\"Standard\""), 17, "\"kind\":\"Standard\""),
       "No class name or type", 1},
  };
  for (const auto& c : cases) {
    Answer("GET /rp/v1/contests/77", Hal(c.reply));
    int32_t code = 0;
    CString errors;
    EXPECT_FALSE(client->Hello(CString("77"), CString("acct42"), code, errors));
    EXPECT_EQ(errors, c.errors);
    auto* classes = new CJsonArray();
    client->GetClasses(classes);
    EXPECT_EQ(classes->GetSize(), c.classes) << c.errors;
    classes->Release();
  }
}

TEST_F(CompClient, AReplyOverTheJsonCapIsRefused) {
  HttpResponse huge = Hal("");
  huge.generatedBytes = (16u << 20) + 1;
  Answer("GET /rp/v1/contests/77", huge);
  int32_t code = 0;
  CString errors;
  EXPECT_FALSE(client->Hello(CString("77"), CString("acct42"), code, errors));
  EXPECT_EQ(client->GetVolantisVersion(), "");
}

TEST_F(CompClient, SetTestMovesTheNextUrlToTheTestAddress) {
  EXPECT_FALSE(client->GetTest());
  client->SetTest(true);
  EXPECT_TRUE(client->GetTest());
  Answer("GET /rpt/v1/contests/77", Hal(HelloJson("/rpt/v1/contests/77")));
  int32_t code = 0;
  CString errors;
  EXPECT_TRUE(client->Hello(CString("77"), CString("acct42"), code, errors)) << errors.c_str();
  EXPECT_EQ(Requests("GET", "/rpt/v1/contests/77").size(), 1u);
  client->SetTest(false);
  EXPECT_TRUE(Greet());
  EXPECT_EQ(Requests("GET", "/rp/v1/contests/77").size(), 1u);
}

TEST_F(CompClient, ARefusedSignatureIsReportedAndNothingElseIsSent) {
  // A service clock that cannot be read: nothing is signed, nothing sent.
  Route("GET /rp/v1/contests/77", [](const HttpRequest&) { return Hal("{}"); });
  tls.Server().SetHandler([](const HttpRequest&) { return HttpResponse::Status(503, "down"); });
  int32_t code = 0;
  CString errors;
  EXPECT_FALSE(client->Hello(CString("77"), CString("acct42"), code, errors));
  EXPECT_EQ(code, 407);
  EXPECT_EQ(errors, "Cant get server time");
  for (const auto& r : tls.Server().Requests()) EXPECT_EQ(r.path, "/rp/v1/time");
}

TEST_F(CompClient, OneHelloWhileOtherThreadsReadWhatItWrites) {
  ASSERT_TRUE(Greet());
  std::atomic<bool> stop{false};
  std::atomic<int> reads{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 3; ++t)
    readers.emplace_back([&] {
      while (!stop.load()) {
        auto* classes = new CJsonArray();
        client->GetClasses(classes);
        for (int32_t i = 0; i < classes->GetSize(); ++i) {
          auto* info = dynamic_cast<CJCompClassInfo*>(classes->GetAt(i));
          EXPECT_TRUE(info && !info->Name.IsEmpty());
        }
        classes->Release();
        EXPECT_EQ(client->GetVolantisVersion(), "8.1.4");
        EXPECT_GE(client->GetUploadVersion(12), 3);
        client->GetLastResponse();
        reads.fetch_add(1);
      }
    });
  for (int i = 0; i < 20; ++i) EXPECT_TRUE(Greet());
  while (reads.load() < 3) std::this_thread::yield();
  stop = true;
  for (auto& t : readers) t.join();
}

namespace {

// Secrets whose end the test can see.
struct CountedSecrets : service_test::FakeSecrets {
  explicit CountedSecrets(int& ends) : FEnds(ends) {}
  ~CountedSecrets() override { ++FEnds; }
  int& FEnds;
};

}  // namespace

TEST(CompClientReferences, TheCompetitionClientGivesUpTheReferenceItWasHanded) {
  int ends = 0;
  auto* secrets = new CountedSecrets(ends);  // the creator's reference, handed over
  auto* client = new CCompRPost(true, secrets);
  EXPECT_EQ(secrets->RefCount(), 2);
  client->Release();
  EXPECT_EQ(ends, 1);
}

TEST(CompClientReferences, AClientWithoutSecretsServesTheTablesAndGoesCleanly) {
  auto* client = new CCompRPost(false, nullptr);
  CString text;
  EXPECT_TRUE(CCompRPost::ComposeMimeType(4, text));
  int32_t code = 0;
  CString errors;
  EXPECT_FALSE(client->LockContest(code, errors));
  client->Release();
}
