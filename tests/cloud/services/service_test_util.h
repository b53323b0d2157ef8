// Shared pieces of the service-client tests: a fake clock and random source,
// fake credentials, an https loopback server trusted through the test CA,
// the library configuration pointed at it, and the traffic log in a file.
#pragma once

#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>

#include "core/cloud_secrets.h"
#include "core/conversions.h"
#include "core/streams.h"
#include "core/web_state.h"
#include "loopback_http_server.h"
#include "loopback_tls_server.h"
#include "services/service_env.h"
#include "test_pki.h"

namespace service_test {

using loopback::HttpRequest;
using loopback::HttpResponse;

// Time stands still unless a sleep moves it; nonces come from fixed bytes.
class FakeEnv : public cloud::CServiceEnv {
 public:
  uint32_t TickMs() noexcept override { return tick.load(); }
  void SleepMs(uint32_t ms) noexcept override {
    sleeps.fetch_add(1);
    tick.fetch_add(ms);
    now = now.load() + ms / 86400000.0;
  }
  double NowUtc() noexcept override { return now.load(); }
  int32_t RandomInt() noexcept override { return randomInt.load(); }
  bool RandomBytes(uint8_t* out, int32_t n) noexcept override {
    for (int32_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(nonceSeed + i);
    return randomOk;
  }

  std::atomic<uint32_t> tick{1000};
  std::atomic<int32_t> sleeps{0};
  std::atomic<double> now{46368.25};  // 2026-12-12 06:00:00 UTC
  std::atomic<int32_t> randomInt{0};
  uint8_t nonceSeed = 1;
  bool randomOk = true;
};

// Credentials of the tests, slot by slot.
class FakeSecrets : public cloud::CNBase, public cloud::ICloudSecrets {
 public:
  cloud::CString GetCredential(int32_t index) const override {
    switch (index) {
      case 1: return "test-client-id";
      case 3: return "Client-Secret-7Qw2";
      case 8: return "score-client";
      case 9: return "Signing-Key-5Rt9";
      case 10: return "stats-client";
      case 11: return "Stats-Key-3Lp8";
      default: return "";
    }
  }
};

// "Wdy, DD-Mon-YYYY HH:MM:SS GMT" of a date serial.
inline std::string HeaderTime(double serial) {
  int32_t y, mo, d, dow, h, mi, s, ms;
  cloud::DecodeDateFully(serial, y, mo, d, dow);
  cloud::DecodeTimeToSecond(serial, h, mi, s, ms);
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char text[64];
  std::snprintf(text, sizeof text, "%s, %02d-%s-%04d %02d:%02d:%02d GMT", kDays[dow], d, kMonths[mo - 1], y, h, mi, s);
  return text;
}

inline std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline std::string StreamText(cloud::CStreamBase* s) {
  void* p = nullptr;
  int32_t n = 0;
  cloud::CStreamBase* holder = cloud::GetStreamBuffer(s, &p, &n);
  std::string out(static_cast<const char*>(p), static_cast<size_t>(n));
  if (holder) holder->Release();
  return out;
}

inline cloud::CStreamMemory* MemoryWith(const std::string& bytes) {
  auto* s = new cloud::CStreamMemory();
  if (!bytes.empty()) s->Write(bytes.data(), static_cast<int32_t>(bytes.size()), nullptr);
  s->Seek(0, 0, nullptr);
  return s;
}

// A loopback https server of the tests' CA, which the library trusts for
// the object's life.
template <class Server>
class Trusted : public Server {
 public:
  Trusted() { cloud::CWebState::AddTrustedCertificates(cloud::CString(Server::CaPem())); }
  ~Trusted() { cloud::CWebState::ClearTrustedCertificates(); }
};
using TlsServer = Trusted<loopback::TlsServer>;
using RoutedTlsServer = Trusted<loopback::RoutedTlsServer>;

// The library's configuration file pointed at base for every address.
class ServiceConfigFile {
 public:
  explicit ServiceConfigFile(const std::string& base, const std::string& extra = "") {
    FPath = (std::filesystem::temp_directory_path() / ("volantis-services-" + std::to_string(::getpid()) + ".xml")).string();
    std::ofstream out(FPath, std::ios::trunc);
    out << "<?xml version=\"1.0\"?><cloud><services>"
        << "<api>" << base << "/rp</api><api_test>" << base << "/rpt</api_test>"
        << "<statistics>" << base << "/stats</statistics>"
        << "<account>" << base << "/acct</account><account_dev>" << base << "/acctdev</account_dev>"
        << "<flights>" << base << "/fl</flights><flights_dev>" << base << "/fldev</flights_dev>"
        << "<webhook>" << base << "/hook</webhook>" << extra << "</services></cloud>";
    out.close();
    const char* old = std::getenv("VOLANTIS_CLOUD_CONFIG");
    FHadOld = old != nullptr;
    if (old) FOld = old;
    ::setenv("VOLANTIS_CLOUD_CONFIG", FPath.c_str(), 1);
  }
  ~ServiceConfigFile() {
    if (FHadOld)
      ::setenv("VOLANTIS_CLOUD_CONFIG", FOld.c_str(), 1);
    else
      ::unsetenv("VOLANTIS_CLOUD_CONFIG");
    std::filesystem::remove(FPath);
  }

 private:
  std::string FPath, FOld;
  bool FHadOld = false;
};

// The HTTP traffic log in a file for the object's life.
class TrafficLogFile {
 public:
  TrafficLogFile() {
    FPath = (std::filesystem::temp_directory_path() / ("volantis-services-traffic-" + std::to_string(::getpid()) + ".log")).string();
    cloud::CWebState::SetLogFile(cloud::CString(FPath));
  }
  ~TrafficLogFile() {
    cloud::CWebState::SetLogFile(cloud::CString());
    std::filesystem::remove(FPath);
  }
  std::string Content() const {
    cloud::CWebState::FlushLog();
    return Slurp(FPath);
  }

 private:
  std::string FPath;
};

// Lets n threads pass only together (bounded: gives up after 10 s).
class Gate {
 public:
  explicit Gate(int n) : FWaiting(n) {}
  bool Arrive() {
    std::unique_lock<std::mutex> lock(FMutex);
    if (--FWaiting <= 0) {
      FCv.notify_all();
      return true;
    }
    return FCv.wait_for(lock, std::chrono::seconds(10), [&] { return FWaiting <= 0; });
  }

 private:
  std::mutex FMutex;
  std::condition_variable FCv;
  int FWaiting;
};

}  // namespace service_test
