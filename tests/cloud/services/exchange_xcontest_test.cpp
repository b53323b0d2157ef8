// XContest: the gate's ticket, sign-in and claim as the service sees them,
// and the claim form's controls handed back to the host.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/applog.h"
#include "exchange_test_util.h"
#include "log_folder.h"
#include "services/exchange.h"

using namespace cloud;
using namespace service_test;

namespace {

struct XContestFixture : ExchangeFixture {
  XContestFixture() : ExchangeFixture("xcontest", false) {}

  std::string ticketReply = R"({"ticket":"T-77"})";
  std::string loginReply = R"({"success":true,"authTicket":"Auth-5"})";
  std::string claimReply = R"({"success":true})";
  int claimStatus = 200;

  void SetUp() override {
    Server().SetHandler([this](const HttpRequest& r) {
      HttpResponse reply = HttpResponse::Status(200);
      if (r.path.rfind(Path("/api/gate/ticket/"), 0) == 0) {
        reply.body = ticketReply;
      } else if (FindPart(FormParts(r), "login[username]")) {
        reply.body = loginReply;
      } else {
        reply.status = claimStatus;
        reply.body = claimReply;
      }
      return reply;
    });
    Field("login[username]", "ada");
    Field("login[password]", "Pilot-Pass-9Wq");
    Field("flight[glider]", "LS8");
  }
  bool Upload() { return CExchange::UploadToXContest(fields, flight, result); }
  // Hashes with the test key and secret.
  static std::string TicketHash() { return Sha1Hex(CString(kTestXContestKey) + kTestXContestSecret).c_str(); }
  static std::string RequestHash(const std::string& ticket) {
    return Sha1Hex(CString(ticket) + kTestXContestKey + kTestXContestSecret).c_str();
  }
  std::string RequestTarget(const std::string& ticket, const std::string& auth) const {
    return Path("/api/gate/request/?flight&key=" + std::string(kTestXContestKey) + "&ticket=" + ticket +
                "&hash=" + RequestHash(ticket) + "&authticket=" + auth + "&lng=en&autocomplete=Y");
  }
};

}  // namespace

TEST_F(XContestFixture, TicketSignInAndClaim) {
  auto* big = MemoryWith(std::string(70000, 'B'));
  Field("FLIGHT[TRACKLOG]", "2026-07-12.igc");
  Field("flight[comment]", "strong");
  EXPECT_TRUE(CExchange::UploadToXContest(fields, big, result));
  EXPECT_EQ(result->GetSize(), 0);  // a claimed flight appends nothing

  const auto requests = Server().Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].path, Path("/api/gate/ticket/?key=" + std::string(kTestXContestKey) + "&hash=" + TicketHash()));
  EXPECT_EQ(requests[1].path, RequestTarget("T-77", ""));
  EXPECT_EQ(PartNames(FormParts(requests[1])), "login[username];login[password];");
  EXPECT_EQ(FindPart(FormParts(requests[1]), "login[password]")->content, "Pilot-Pass-9Wq");
  EXPECT_EQ(requests[2].path, RequestTarget("T-77", "Auth-5"));
  const std::vector<FormPart> claim = FormParts(requests[2]);
  EXPECT_EQ(PartNames(claim), "flight[glider];FLIGHT[TRACKLOG];flight[comment];");
  const FormPart* track = FindPart(claim, "FLIGHT[TRACKLOG]");
  EXPECT_EQ(track->fileName, "2026-07-12.igc");
  EXPECT_EQ(track->contentType, "TYPE_FILE");
  EXPECT_EQ(track->content, StreamText(big));
  EXPECT_EQ(Fields(), "flight[glider];FLIGHT[TRACKLOG];flight[comment];");
  big->Release();
}

TEST_F(XContestFixture, EveryGateValueIsEscaped) {
  // A ticket that tries to add a parameter of its own stays one value.
  ticketReply = R"({"ticket":"T&hash=0&lng=de"})";
  loginReply = R"({"success":true,"authTicket":"A b/c"})";
  ASSERT_TRUE(Upload());
  const auto requests = Server().Requests();
  ASSERT_EQ(requests.size(), 3u);
  const std::string escapedTicket = "T%26hash%3D0%26lng%3Dde";
  EXPECT_EQ(requests[2].path, Path("/api/gate/request/?flight&key=" + std::string(kTestXContestKey) + "&ticket=" +
                                   escapedTicket + "&hash=" + RequestHash("T&hash=0&lng=de") +
                                   "&authticket=A%20b%2Fc&lng=en&autocomplete=Y"));
}

TEST_F(XContestFixture, ATicketReplyWithoutTicketEndsTheUpload) {
  ticketReply = R"({"error":"bad key"})";
  EXPECT_FALSE(Upload());
  ASSERT_EQ(result->GetSize(), 1);
  EXPECT_EQ(Control(0)->Errors, R"(Error starting session with xcontest: {"error":"bad key"})");
  EXPECT_EQ(Control(0)->Code, -1);
  EXPECT_EQ(Server().RequestCount(), 1u);

  const struct {
    std::string reply;
    int status;
    const char* message;
  } kCases[] = {{"<html/>", 200, "Error parsing json from xcontest start session, code: 200"},
                {R"({"ticket":""})", 200, R"(Error starting session with xcontest: {"ticket":""})"},
                {"{}", 403, "Webrequest error\nhttp code: 403"}};
  for (const auto& c : kCases) {
    Server().SetHandler([&](const HttpRequest&) { return HttpResponse::Status(c.status, c.reply); });
    result->RemoveAll();
    EXPECT_FALSE(Upload());
    EXPECT_EQ(Control(0)->Errors, c.message);
    EXPECT_EQ(Control(0)->Code, -1);
  }
}

TEST_F(XContestFixture, SignInOutcomes) {
  // Refused: the service's message, and the sign-in fields stay for the next try.
  loginReply = R"({"success":false,"error":{"message":"Wrong password"}})";
  EXPECT_FALSE(Upload());
  EXPECT_EQ(Control(0)->Errors, "Wrong password");
  EXPECT_EQ(Control(0)->Code, -2);
  EXPECT_EQ(Fields(), "login[username];login[password];flight[glider];");

  loginReply = R"({"success":"yes"})";
  result->RemoveAll();
  EXPECT_FALSE(Upload());
  EXPECT_EQ(Control(0)->Errors, "Error loging in to xcontest");

  loginReply = "no json";
  result->RemoveAll();
  EXPECT_FALSE(Upload());
  EXPECT_EQ(Control(0)->Errors, "Error parsing json from xcontest login, code: 200");
  EXPECT_EQ(Server().RequestCount(), 6u);

  // Accepted without an authentication ticket: the claim carries an empty one.
  loginReply = R"({"success":true})";
  result->RemoveAll();
  EXPECT_TRUE(Upload());
  EXPECT_EQ(Server().Requests().back().path, RequestTarget("T-77", ""));
  EXPECT_EQ(Fields(), "flight[glider];");
}

TEST_F(XContestFixture, ARefusedClaimHandsBackItsForm) {
  claimReply = R"({"success":false,"form":{"controls":{)"
               R"("flight[glider]":{"label":"Glider","name":"glider","type":"type_choose_one",)"
               R"("options":[{"text":"LS8","value":"11","selected":true},{"text":"LS4","value":"12","selected":false},)"
               R"({"text":"ASG","value":"13"}]},)"
               R"("flight[date]":{"label":"Date","name":"date","type":"TYPE_TEXT",)"
               R"("messages":[{"label":"Date missing"},{"code":7},{"label":"Date in the future"}]},)"
               R"("flight[note]":{"label":"Note","type":"TYPE_TEXT"}}}})";
  EXPECT_FALSE(Upload());
  EXPECT_EQ(Fields(), "flight[glider];");  // signed in: the sign-in fields are gone
  ASSERT_EQ(result->GetSize(), 2);
  const CExControl* glider = Control(0);
  EXPECT_EQ(glider->Name, "flight[glider]");
  EXPECT_EQ(glider->Label, "Glider");
  EXPECT_EQ(glider->NameId, "glider");
  EXPECT_EQ(glider->Type, 2);
  EXPECT_EQ(glider->Code, 1);
  EXPECT_EQ(glider->Errors, "");
  ASSERT_EQ(glider->Options.GetSize(), 3);
  EXPECT_EQ(glider->Options.GetKey(1), "LS4");
  EXPECT_EQ(glider->Options.GetValueAt(1), "12");
  EXPECT_EQ(glider->Options.GetNextSelectedIndex(), 0);
  EXPECT_EQ(glider->Options.GetNextSelectedIndex(0), -1);
  const CExControl* date = Control(1);
  EXPECT_EQ(date->Errors, "Date missing\n\nDate in the future");
  EXPECT_EQ(date->Type, 0);
  EXPECT_EQ(date->Options.GetSize(), 0);

  const struct {
    std::string reply;
    int status;
    const char* message;
    int32_t code;
  } kCases[] = {
      {R"({"success":false,"form":{"controls":{"isValid":true,"x":{"label":"X"}}}})", 200, "Unknown error", -10},
      {R"({"success":false,"form":{"controls":{"isValid":false}}})", 200, "Flight not valid", -9},
      {R"({"success":false})", 200, "Flight not valid", -9},
      {"oops", 200, "Error parsing json from xcontest claim flight, code: 200", -8},
      {R"({"success":true})", 500, "Webrequest error\nhttp code: 500", -8},
  };
  for (const auto& c : kCases) {
    claimReply = c.reply;
    claimStatus = c.status;
    Field("login[username]", "ada");
    Field("login[password]", "Pilot-Pass-9Wq");
    result->RemoveAll();
    EXPECT_FALSE(Upload()) << c.reply;
    ASSERT_EQ(result->GetSize(), 1) << c.reply;
    EXPECT_EQ(Control(0)->Errors, c.message) << c.reply;
    EXPECT_EQ(Control(0)->Code, c.code) << c.reply;
  }
}

TEST_F(XContestFixture, NoFlightNoRequest) {
  auto* closed = new CStreamMemory();
  closed->Close();
  EXPECT_FALSE(CExchange::UploadToXContest(fields, closed, result));
  EXPECT_EQ(Control(0)->Errors, "Stream error");
  EXPECT_EQ(Control(0)->Code, -3);
  EXPECT_FALSE(CExchange::UploadToXContest(fields, nullptr, result));
  EXPECT_FALSE(CExchange::UploadToXContest(fields, flight, nullptr));
  EXPECT_EQ(Server().RequestCount(), 0u);
  closed->Release();
}

TEST_F(XContestFixture, NoKeySecretTicketOrPasswordInTheLogs) {
  TestLogFolder log;
  CAppLog::SetLevel(4);
  TrafficLogFile traffic;
  Field("flight[tracklog]", "a.igc");
  ASSERT_TRUE(Upload());
  const std::string logs = traffic.Content() + log.Read("rp2.log");
  EXPECT_NE(logs.find("CExchange::UploadToXContest END ret=1"), std::string::npos);
  EXPECT_NE(logs.find("/api/gate/request/"), std::string::npos);  // the traffic log is there
  for (const std::string& secret : {std::string(kTestXContestKey), std::string(kTestXContestSecret),
                                    std::string("Pilot-Pass-9Wq"), std::string("T-77"), std::string("Auth-5"),
                                    TicketHash(), RequestHash("T-77")})
    EXPECT_EQ(logs.find(secret), std::string::npos) << secret;
}

TEST_F(XContestFixture, UploadsRunSideBySide) {
  Field("flight[tracklog]", "a.igc");
  constexpr int kThreads = 4;
  std::vector<std::thread> threads;
  std::atomic<int> claimed{0};
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&] {
      auto* own = new CHashList();
      for (int32_t i = 0; i < fields->GetSize(); ++i) own->Add(fields->GetKey(i), fields->GetValueAt(i));
      auto* controls = new CExControls();
      auto* stream = MemoryWith("B1200004700000N00800000EA0010000100\r\n");
      if (CExchange::UploadToXContest(own, stream, controls)) claimed.fetch_add(1);
      stream->Release();
      controls->Release();
      own->Release();
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(claimed.load(), kThreads);
  EXPECT_EQ(Server().RequestCount(), 3u * kThreads);
}
