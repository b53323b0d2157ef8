#include "services/anon_handler.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "comp_test_util.h"
#include "core/streams.h"
#include "core/web_state.h"
#include "loopback_proxies.h"
#include "services/cloud_client.h"
#include "write_faults.h"

using namespace cloud;
using comp_test::HttpRequest;
using comp_test::HttpResponse;
using service_test::MemoryWith;
using service_test::StreamText;

namespace {

// A flight with every kind of record, some lower-case or padded.
const char* const kFlightLines[] = {
    "AXYZ123 recorder 42",
    "HFDTE150726",
    "HFPLTPILOTINCHARGE:Jane Doe",
    "  i033638FXA3940SIU4141TDS  ",
    "B1200004730000N01130000EA0050000600000",
    "b1200054730010N01130010EA0050100610000 ",
    "LXYZ pilot's note",
    "J010812HDT",
    "K120005090",
    "GABCDEF0123",
};
const char* const kKept =
    "AANON\r\nHFDTE150726\r\nI033638FXA3940SIU4141TDS\r\nB1200004730000N01130000EA0050000600000\r\n"
    "B1200054730010N01130010EA0050100610000\r\nJ010812HDT\r\nK120005090\r\n";

std::string Flight(const char* eol) {
  std::string text;
  for (const char* line : kFlightLines) text += std::string(line) + eol;
  return text;
}

// The service's hash of a text, computed here with OpenSSL.
std::string HashOf(const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(text.data(), text.size(), digest, &n, EVP_sha256(), nullptr);
  std::string b64 = comp_test::Base64(digest, n);
  while (!b64.empty() && b64.back() == '=') b64.pop_back();
  return b64;
}

std::string TempDir() {
  const auto dir = std::filesystem::temp_directory_path() / ("volantis-anon-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  return dir.string();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

struct AnonUpload : ::testing::Test {
  service_test::TlsServer tls;
  service_test::ServiceConfigFile config{tls.Url()};
  service_test::FakeEnv env;
  service_test::FakeSecrets* secrets = new service_test::FakeSecrets();
  CAnonHandler* handler = nullptr;
  int queryStatus = 200;

  void SetUp() override {
    CRPost::ResetServiceClock();
    // The URL table names the service in plain http: the upload stays on https.
    CWebState::AddURL(CString("ANON"), CString(("http://127.0.0.1:" + std::to_string(tls.Server().Port()) + "/stats/").c_str()));
    handler = new CAnonHandler(secrets);
    handler->SetEnv(&env);
    tls.Server().SetHandler([this](const HttpRequest& r) {
      if (r.path == "/rp/v1/time") {
        HttpResponse resp = HttpResponse::Status(200, "{}");
        resp.headers.push_back({"X-Server-Time", service_test::HeaderTime(env.now.load())});
        return resp;
      }
      comp_test::Signed s;
      if (!comp_test::ParseSigned(r.Header("Authorization"), s) || s.hasAccount || s.clientId != "stats-client" ||
          !comp_test::SignatureHolds(s, "stats-client", "Stats-Key-3Lp8"))
        return HttpResponse::Status(401, "unsigned");
      if (r.method == "GET" && r.path.rfind("/stats/v1/?q=", 0) == 0) return HttpResponse::Status(queryStatus);
      if (r.method == "POST" && r.path == "/stats/v1/stats_upload") return HttpResponse::Status(201, "{}");
      return HttpResponse::Status(404, "none");
    });
  }
  void TearDown() override {
    handler->Release();
    secrets->Release();
    CWebState::ClearURLs();
    CRPost::ResetServiceClock();
  }
  size_t Posts() {
    size_t n = 0;
    for (const auto& r : tls.Server().Requests()) n += r.method == "POST";
    return n;
  }
};

}  // namespace

TEST(AnonFlight, OnlyTheDateAndTheFixRecordsRemainUnderAnAnonymousRecorder) {
  for (const char* eol : {"\r\n", "\n"}) {
    auto* in = MemoryWith(Flight(eol));
    auto* out = MemoryWith("left over from before");
    CString hash("old");
    ASSERT_TRUE(CAnonHandler::CheckFlightStream(in, out, hash));
    EXPECT_EQ(StreamText(out), kKept);
    EXPECT_EQ(std::string(hash.c_str()), HashOf(kKept)) << "one hash whatever the line ends";
    CString withoutOutput;
    ASSERT_TRUE(CAnonHandler::CheckFlightStream(in, nullptr, withoutOutput));
    EXPECT_EQ(withoutOutput, hash);
    out->Release();
    in->Release();
  }
}

TEST(AnonFlight, AFlightWithoutAKeptLineGivesNoHash) {
  for (const char* text : {"AXYZ\r\nHFPLTPILOT:Jane\r\nLXYZ note\r\nGABC\r\n", "", "\r\n\r\n", "HFDT\r\nH\r\n"}) {
    auto* in = MemoryWith(text);
    CString hash("old");
    EXPECT_FALSE(CAnonHandler::CheckFlightStream(in, nullptr, hash)) << text;
    EXPECT_EQ(hash, "");
    in->Release();
  }
  CString hash("old");
  EXPECT_FALSE(CAnonHandler::CheckFlightStream(nullptr, nullptr, hash));
  EXPECT_EQ(hash, "");
}

TEST(AnonFlight, TheFileVariantReplacesItsOutputFile) {
  const std::string dir = TempDir();
  const std::string in = dir + "/flight.igc", out = dir + "/anon.dat";
  WriteFile(in, Flight("\r\n"));
  WriteFile(out, "an older, longer anonymised flight that must not show through");
  ::chmod(out.c_str(), 0444);  // a read-only leftover is replaced too
  CString hash;
  ASSERT_TRUE(CAnonHandler::CheckFlightFile(CString(in.c_str()), CString(out.c_str()), hash));
  EXPECT_EQ(std::string(hash.c_str()), HashOf(kKept));
  EXPECT_EQ(service_test::Slurp(out), kKept);
  CString noOutput;
  EXPECT_TRUE(CAnonHandler::CheckFlightFile(CString(in.c_str()), CString(), noOutput));
  EXPECT_EQ(noOutput, hash);
  for (const std::string& missing : {dir + "/none.igc", dir}) {
    CString h("old");
    EXPECT_FALSE(CAnonHandler::CheckFlightFile(CString(missing.c_str()), CString(out.c_str()), h)) << missing;
    EXPECT_EQ(h, "");
  }
  EXPECT_FALSE(CAnonHandler::UploadAnonFlightFile(CString(out.c_str()), hash));
  std::filesystem::remove_all(dir);
}

TEST(AnonFlight, AFullDiskFailsWithoutAHash) {
  const std::string dir = TempDir();
  const std::string in = dir + "/flight.igc", out = dir + "/anon.dat";
  WriteFile(in, Flight("\r\n"));
  CString hash("old");
  {
    write_faults::TScope full(write_faults::TFault::DiskFull, dir);
    EXPECT_FALSE(CAnonHandler::CheckFlightFile(CString(in.c_str()), CString(out.c_str()), hash));
  }
  EXPECT_EQ(hash, "");
  EXPECT_EQ(service_test::Slurp(in), Flight("\r\n")) << "the flight itself is untouched";
  std::filesystem::remove_all(dir);
}

TEST(AnonFlight, SharedFlightsLoseTheirPilotAndRecorder) {
  const char* env = std::getenv("VOLANTIS_SHARED_DATA");
  const std::filesystem::path root = std::filesystem::path(env ? env : VOLANTIS_SHARED_DATA) / "igc";
  if (!std::filesystem::is_directory(root)) GTEST_SKIP() << "no shared flights at " << root;
  int checked = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    std::string ext = entry.path().extension().string();
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (!entry.is_regular_file() || ext != ".igc") continue;
    auto* in = new CStreamFileR(entry.path().c_str());
    auto* out = new CStreamMemory();
    CString hash;
    const bool ok = CAnonHandler::CheckFlightStream(in, out, hash);
    const std::string text = StreamText(out);
    in->Release();
    out->Release();
    if (!ok) continue;  // a log without fixes has nothing to give
    ++checked;
    EXPECT_EQ(text.rfind("AANON\r\n", 0), 0u) << entry.path();
    for (size_t at = text.find("\r\n"); at != std::string::npos && at + 2 < text.size(); at = text.find("\r\n", at + 2)) {
      const char kind = text[at + 2];
      EXPECT_TRUE(kind == 'B' || kind == 'I' || kind == 'J' || kind == 'K' || text.compare(at + 2, 1, "H") == 0)
          << entry.path() << ": " << text.substr(at + 2, 20);
      if (kind == 'H') {
        EXPECT_EQ(text.compare(at + 4, 3, "DTE"), 0) << entry.path();
      }
      EXPECT_NE(text.compare(at + 2, 5, "HFPLT"), 0);
    }
    EXPECT_EQ(hash.Size(), 43);
  }
  EXPECT_GT(checked, 0);
}

TEST_F(AnonUpload, TheServiceDecidesWhetherTheFlightIsSent) {
  auto* anon = MemoryWith(kKept);
  const CString hash(HashOf(kKept).c_str());
  const struct {
    int query;
    bool ok;
    size_t posts;
  } cases[] = {{204, true, 0}, {200, true, 1}, {404, false, 0}};
  for (const auto& c : cases) {
    queryStatus = c.query;
    const size_t before = Posts();
    EXPECT_EQ(handler->UploadAnonFlightStream(anon, hash), c.ok) << c.query;
    EXPECT_EQ(Posts() - before, c.posts) << c.query;
  }
  const auto requests = tls.Server().Requests();
  for (const auto& r : requests) {
    if (r.path == "/rp/v1/time") continue;
    EXPECT_EQ(r.Header("Authorization").find("AccountID"), std::string::npos);
    EXPECT_EQ(r.Header("Authorization").rfind("http://127.0.0.1:" + std::to_string(tls.Server().Port()) +
                                                  "/stats/v1/hmac/v1 ClientID=\"stats-client\"",
                                              0),
              0u)
        << r.Header("Authorization");
  }
  for (const auto& r : requests) {
    if (r.method != "POST") continue;
    EXPECT_NE(r.body.find("name=\"file\"; filename=\"stats.dat\""), std::string::npos);
    EXPECT_NE(r.body.find("Content-Type: application/vnd.pelmora.stats"), std::string::npos);
    EXPECT_EQ(comp_test::ScoringFixture::FormPart(r.body, "file"), kKept);
  }
  EXPECT_FALSE(handler->UploadAnonFlightStream(nullptr, hash));
  anon->Release();
}

TEST_F(AnonUpload, TheHashIsAskedForEscaped) {
  int32_t code = 0;
  CString errors;
  queryStatus = 204;
  EXPECT_FALSE(handler->QueryHash(CString("a+b/c"), code, errors));
  EXPECT_EQ(code, 204);
  EXPECT_EQ(errors, "Unable to get contests");
  EXPECT_EQ(tls.Server().Requests().back().path, "/stats/v1/?q=a%2Bb%2Fc");
}

TEST_F(AnonUpload, AnAddressOtherThanTheConfiguredOneGetsNoSignature) {
  CWebState::AddURL(CString("ANON"), CString(tls.OtherHostUrl("/stats").c_str()));
  int32_t code = 0;
  CString errors;
  EXPECT_FALSE(handler->QueryHash(CString("h"), code, errors));
  EXPECT_EQ(code, 401);
  const auto last = tls.Server().Requests().back();
  EXPECT_EQ(last.Header("Host").rfind("localhost", 0), 0u);
  EXPECT_FALSE(last.HasHeader("Authorization"));
}

TEST_F(AnonUpload, TheClockRequestOfASignatureTakesTheHandlersProxy) {
  loopback::LoopbackSocks5Proxy proxy;
  handler->SetProxyData(CString("SOCKS5"), CString("127.0.0.1"), proxy.Port(), CString(), CString());
  int32_t code = 0;
  CString errors;
  EXPECT_TRUE(handler->QueryHash(CString("h"), code, errors));
  size_t times = 0;
  for (const auto& r : tls.Server().Requests()) times += r.path == "/rp/v1/time";
  EXPECT_EQ(times, 1u);
  EXPECT_EQ(proxy.Targets().size(), static_cast<size_t>(tls.Server().Connections()))
      << "every connection, the clock's included, went through the proxy";
}

TEST(AnonReferences, TheHandlerAndTheCloudClientGiveUpOnlyTheirOwnReference) {
  auto* secrets = new service_test::FakeSecrets();
  auto* handler = new CAnonHandler(secrets);
  auto* cloudClient = new CCloud(true, CString("tests"), secrets);
  EXPECT_EQ(secrets->RefCount(), 3);
  handler->Release();
  cloudClient->Release();
  EXPECT_EQ(secrets->RefCount(), 1) << "the creator's reference remains";
  secrets->Release();
  (new CAnonHandler(nullptr))->Release();  // without secrets: nothing added, nothing released
}
