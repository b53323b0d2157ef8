// The value lists of the exchange forms, the pieces the uploads share, and
// the two plain exchanges: XC Globe (over http here, as its setting allows)
// and DHV-XC.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "core/streams.h"
#include "exchange_test_util.h"
#include "services/exchange.h"
#include "services/exchange_controls.h"

using namespace cloud;
using namespace service_test;

namespace {

struct XcGlobeFixture : ExchangeFixture {
  XcGlobeFixture() : ExchangeFixture("xcglobe", true) {}
};

struct DhvFixture : ExchangeFixture {
  DhvFixture() : ExchangeFixture("dhvxc", false) {}
};

}  // namespace

TEST(ExchangeValueLists, CodesMapBackToLabels) {
  auto* list = new CEHLConsts();
  CString label("before");
  list->Init(kConstDhvCertification);
  EXPECT_EQ(list->GetKeyFromValue(CString("16"), label), 4);
  EXPECT_EQ(label, "LFT 3");
  EXPECT_EQ(list->GetKeyFromValue(CString("512"), label), -1);  // the list has no 512
  EXPECT_EQ(label, "LFT 3");

  list->Init(kConstOlcGliderType);
  label = "kept";
  EXPECT_EQ(list->GetKeyFromValue(CString("g"), label), -1);
  EXPECT_EQ(label, "kept");
  EXPECT_EQ(list->GetKeyFromValue(CString("G"), label), 0);
  EXPECT_EQ(label, "Glider");
  EXPECT_EQ(list->GetKeyFromValue(CString("H"), label), 1);
  EXPECT_EQ(label, "Hangglider");
  list->Init(kConstOlcGliderType);
  EXPECT_EQ(list->GetSize(), 2);  // not doubled

  list->Init(kConstDhvStart);
  EXPECT_EQ(list->GetKey(0), "Foot(Fu\xC3\x9F)");
  EXPECT_EQ(list->GetValueAt(3), "8");

  for (int32_t kind : {7, -1}) {
    list->Init(kind);
    EXPECT_EQ(list->GetSize(), 0) << kind;
  }
  list->Release();
}

TEST(ExchangeValueLists, EveryListInOrder) {
  const struct {
    int32_t kind;
    int32_t size;
    const char* first;
    const char* firstCode;
    const char* last;
    const char* lastCode;
  } kLists[] = {{kConstDhvClass, 7, "PG_open", "3", "HG_fun_cup", "7"},
                {kConstDhvCertification, 10, "LTF 1", "1", "Proto", "1024"},
                {kConstDhvStart, 4, "Foot(Fu\xC3\x9F)", "1", "E_Motor", "8"},
                {kConstDhvBrand, 67, "Advance", "1", "Little Cloud", "80"},
                {kConstXcGlobeGliderType, 6, "Paraglider", "1", "PPG wheel", "6"},
                {kConstOlcGliderType, 2, "Glider", "G", "Hangglider", "H"},
                {kConstXContestFaiClass, 6, "FAI-3 (PG)", "3", "RPL (Landplane/Trike)", "12"}};
  auto* list = new CEHLConsts();
  for (const auto& l : kLists) {
    list->Init(l.kind);
    ASSERT_EQ(list->GetSize(), l.size) << l.kind;
    EXPECT_EQ(list->GetKey(0), l.first);
    EXPECT_EQ(list->GetValueAt(0), l.firstCode);
    EXPECT_EQ(list->GetKey(l.size - 1), l.last);
    EXPECT_EQ(list->GetValueAt(l.size - 1), l.lastCode);
  }
  list->Init(kConstDhvBrand);
  for (int32_t i = 0; i < 66; ++i) EXPECT_EQ(list->GetValueAt(i), CString::Formatted("%d", i + 1)) << i;
  EXPECT_EQ(list->GetKey(65), "Skyman");
  list->Release();
}

TEST(ExchangePieces, HashesNamesAndControlTypes) {
  EXPECT_EQ(Sha1Hex(CString("abc")), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(Sha1Hex(CString()), "da39a3ee5e6b4b0d3255bfef95601890afd80709");

  const struct {
    const char* path;
    const char* name;
    const char* base;
  } kPaths[] = {{"/home/ada/flights/2026-07-12.igc", "2026-07-12.igc", "2026-07-12"},
                {"C:\\Flights\\a.b.IGC", "a.b.IGC", "a.b"},
                {"D:flight.igc", "flight.igc", "flight"},
                {"noext", "noext", "noext"},
                {"dir.d/file", "file", "file"}};
  for (const auto& p : kPaths) {
    EXPECT_EQ(ExchangeFileName(CString(p.path)), p.name) << p.path;
    EXPECT_EQ(MakeIgcBaseName(CString(p.path)), p.base) << p.path;
  }
  for (const char* empty : {"", "/tmp/", "C:\\x\\.igc"})
    EXPECT_TRUE(std::regex_match(MakeIgcBaseName(CString(empty)).c_str(),
                                 std::regex(R"(\d{4}-\d\d-\d\dT\d\d-\d\d-\d\dZ)")))
        << empty;

  const struct {
    const char* name;
    int32_t type;
  } kTypes[] = {{"TYPE_TEXT", 0},        {"type_logical", 1}, {"TYPE_CHOOSE_ONE", 2}, {"Type_Choose_More", 3},
                {"TYPE_TEXT_CHOOSE_ONE", 4}, {"TYPE_FILE", 5},    {"TYPE_FILES", 6},      {"", 6}};
  for (const auto& t : kTypes) EXPECT_EQ(CExControl::TypeFromName(CString(t.name)), t.type) << t.name;
  auto* control = new CExControl();
  EXPECT_EQ(control->Type, 6);
  control->Release();
}

TEST(ExchangePieces, PlatformStatusOfAShareConfiguration) {
  auto* config = new CJShareConfig();
  config->Version = 5;
  config->VersionApi = 3;
  EXPECT_EQ(CExchange::CheckPlatformStatus(config, 5), 2);
  EXPECT_EQ(CExchange::CheckPlatformStatus(config, 6), 2);
  EXPECT_EQ(CExchange::CheckPlatformStatus(config, 4), 1);
  config->Version = 2;
  for (int32_t version : {0, 2, 9}) EXPECT_EQ(CExchange::CheckPlatformStatus(config, version), 0);
  EXPECT_EQ(CExchange::CheckPlatformStatus(nullptr, 1), 0);
  config->Release();
}

TEST_F(XcGlobeFixture, RepliesAndTheirOutcomes) {
  const struct {
    std::string reply;
    bool ok;
    int32_t code;
    std::string message;
  } kCases[] = {{"OK", true, 0, ""},
                {"ok", true, 0, ""},
                {"OK\r\n", false, 7, "OK\r\n"},
                {"ERROR 1", false, 1, "Invalid username or password"},
                {"error 2: glider", false, 2, "Missing value Glider"},
                {"ERROR 3", false, 3, "Missing value Glider Type"},
                {"ERROR 4", false, 4, "Missing igc file"},
                {"ERROR 5 the flight is there already", false, 5, "The flight already exist on XC Globe"},
                {"ERROR 6", false, 6, "Invalid flight"},
                {"ERROR 9", false, 7, "ERROR 9"},
                {"<html>maintenance</html>", false, 7, "<html>maintenance</html>"}};
  Field("user", "ada");
  Field("glider", "LS8");
  for (const auto& c : kCases) {
    Server().SetHandler([&](const HttpRequest&) { return HttpResponse::Status(200, c.reply); });
    result->RemoveAll();
    flight->Seek(0, 0, nullptr);
    EXPECT_EQ(CExchange::UploadToXCGlobe(fields, flight, result), c.ok) << c.reply;
    ASSERT_EQ(result->GetSize(), 1);
    EXPECT_EQ(Control(0)->Code, c.code) << c.reply;
    EXPECT_EQ(Control(0)->Errors, c.message.c_str()) << c.reply;
  }
  const HttpRequest post = Server().Requests().back();
  EXPECT_EQ(post.path, Path("/olc/index.php/user/post_flight"));
  const std::vector<FormPart> parts = FormParts(post);
  EXPECT_EQ(PartNames(parts), "user;glider;igc;");
  EXPECT_EQ(parts.back().content, StreamText(flight));
  EXPECT_EQ(parts.back().fileName, "");  // the flight goes as text
}

TEST_F(XcGlobeFixture, TransportFailuresAndMissingFlights) {
  Server().SetHandler([](const HttpRequest&) { return HttpResponse::Status(503, "busy"); });
  EXPECT_FALSE(CExchange::UploadToXCGlobe(fields, flight, result));
  EXPECT_EQ(Control(0)->Code, -1);
  EXPECT_EQ(Control(0)->Errors, "Webrequest error\nhttp code: 503");

  // Nothing listens on port 1 of this host.
  ServiceConfigFile refused("https://127.0.0.1:1", "<xcglobe>http://127.0.0.1:1</xcglobe>");
  result->RemoveAll();
  EXPECT_FALSE(CExchange::UploadToXCGlobe(fields, flight, result));
  EXPECT_EQ(Control(0)->Code, -1);
  EXPECT_EQ(Control(0)->Errors, "Webrequest error\nhttp code: 0");

  const size_t sent = Server().RequestCount();
  auto* closed = new CStreamFile();  // never opened
  for (CStreamBase* stream : {static_cast<CStreamBase*>(nullptr), static_cast<CStreamBase*>(closed)}) {
    result->RemoveAll();
    EXPECT_FALSE(CExchange::UploadToXCGlobe(fields, stream, result));
    ASSERT_EQ(result->GetSize(), 1);
    EXPECT_EQ(Control(0)->Errors, "Stream error");
    EXPECT_EQ(Control(0)->Code, -3);
  }
  closed->Release();
  EXPECT_EQ(Server().RequestCount(), sent);
  EXPECT_FALSE(CExchange::UploadToXCGlobe(nullptr, flight, result));
  EXPECT_FALSE(CExchange::UploadToXCGlobe(fields, flight, nullptr));
  EXPECT_EQ(Server().RequestCount(), sent);
}

TEST_F(DhvFixture, TheFlightGoesWithItsBareNameAndWithoutExpect) {
  // Large enough for the transfer library to ask "Expect: 100-continue"
  // unless told not to.
  std::string big(3 << 20, 'B');
  auto* large = MemoryWith(big);
  Server().SetHandler([](const HttpRequest&) { return HttpResponse::Status(200, "<p>Flight saved</p>"); });
  Field("user", "ada");
  Field("File_Path", "/home/ada/flights/2026-07-12 Kirchberg.igc");
  Field("comment", "thermals: strong");
  EXPECT_TRUE(CExchange::UploadToDHVXC(fields, large, result));
  ASSERT_EQ(result->GetSize(), 1);
  EXPECT_EQ(Control(0)->Errors, "<p>Flight saved</p>");
  EXPECT_EQ(Control(0)->Code, 200);
  const HttpRequest post = Server().Requests().back();
  EXPECT_EQ(post.path, Path("/leonardo/flight_submit.php"));
  EXPECT_FALSE(post.HasHeader("Expect"));
  const std::vector<FormPart> parts = FormParts(post);
  EXPECT_EQ(PartNames(parts), "user;igcfn;comment;IGCigcIGC;");
  EXPECT_EQ(FindPart(parts, "igcfn")->content, "2026-07-12 Kirchberg");
  EXPECT_EQ(FindPart(parts, "IGCigcIGC")->content.size(), big.size());
  large->Release();
  EXPECT_EQ(Fields(), "user;File_Path;comment;");  // the caller's list is not changed
}

TEST_F(DhvFixture, AnEmptyPathGivesTheTimeAndAnyReplyIsTheHostsToJudge) {
  Server().SetHandler([](const HttpRequest&) { return HttpResponse::Status(200, "Error: unknown pilot"); });
  Field("file_path", "");
  EXPECT_TRUE(CExchange::UploadToDHVXC(fields, flight, result));
  EXPECT_EQ(Control(0)->Errors, "Error: unknown pilot");
  const std::vector<FormPart> parts = FormParts(Server().Requests().back());
  EXPECT_TRUE(std::regex_match(FindPart(parts, "igcfn")->content, std::regex(R"(\d{4}-\d\d-\d\dT\d\d-\d\d-\d\dZ)")));

  // Without "file_path" the fields go as they are.
  fields->RemoveAll();
  Field("a", "1");
  result->RemoveAll();
  Server().SetHandler([](const HttpRequest&) { return HttpResponse::Status(500, "down"); });
  EXPECT_FALSE(CExchange::UploadToDHVXC(fields, flight, result));
  EXPECT_EQ(Control(0)->Errors, "down");
  EXPECT_EQ(Control(0)->Code, 500);
  EXPECT_EQ(PartNames(FormParts(Server().Requests().back())), "a;IGCigcIGC;");

  result->RemoveAll();
  const size_t sent = Server().RequestCount();
  EXPECT_FALSE(CExchange::UploadToDHVXC(fields, nullptr, result));
  EXPECT_EQ(Control(0)->Errors, "Stream error");
  EXPECT_EQ(Control(0)->Code, -3);
  EXPECT_EQ(Server().RequestCount(), sent);
}

TEST(ExchangeSettings, AddressesKeepTheirSchemeAndKeysComeFromTheSettings) {
  {
    ServiceConfigFile config("http://plain.example",
                             "<xcglobe>http://xcg.example/</xcglobe><dhvxc>ftp://dhv.example</dhvxc>"
                             "<xcontest> https://xc.example:8443// </xcontest><olc>olc.example</olc>"
                             "<xcontest_key>KEY-1</xcontest_key><xcontest_secret> </xcontest_secret>"
                             "<olc_key>Olc-2</olc_key>");
    const CServiceConfig c = CServiceConfig::Load();
    const CServiceConfig d = CServiceConfig::Defaults();
    EXPECT_EQ(c.account, "https://plain.example/acct");  // the cloud's own addresses stay https
    EXPECT_EQ(c.xcGlobe, "http://xcg.example");          // an exchange may need http
    EXPECT_EQ(c.dhvXc, d.dhvXc);                          // no http(s) address: the built-in one
    EXPECT_EQ(c.xContest, "https://xc.example:8443");
    EXPECT_EQ(c.olc, d.olc);
    EXPECT_EQ(c.xContestKey, "KEY-1");
    EXPECT_EQ(c.xContestSecret, d.xContestSecret);  // blank: the built-in value
    EXPECT_EQ(c.olcKey, "Olc-2");
  }
  const CServiceConfig d = CServiceConfig::Defaults();
  for (const CString* address : {&d.xcGlobe, &d.dhvXc, &d.xContest, &d.olc})
    EXPECT_EQ(address->view().rfind("https://", 0), 0u) << address->c_str();
  EXPECT_TRUE(std::regex_match(d.xContestKey.c_str(), std::regex("[0-9A-F]{16}-[0-9A-F]{16}-[0-9A-F]{16}")));
  EXPECT_TRUE(std::regex_match(d.xContestSecret.c_str(), std::regex("[0-9a-f]{32}")));
  EXPECT_EQ(d.olcKey.Size(), 8);
}
