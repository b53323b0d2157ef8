// The online-service clients' hot paths: signing a request with the service
// clock synchronised (target at least 50,000 headers/s on one core), taking
// and giving back a pooled request without contention (target below 2 us),
// and a 20 MB flight upload over https on loopback, counting the large
// allocations of the uploading thread (target: at most one extra copy of
// the file; the server's own copy is made on its threads and not counted).
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <string>

#include "../tests/cloud/services/service_test_util.h"
#include "core/streams.h"
#include "services/cloud_client.h"
#include "services/rpost.h"

using namespace cloud;

// Large allocations of the thread that sets the flag (glibc, no sanitizer).
namespace {
thread_local bool t_counting = false;
std::atomic<int64_t> g_largeBytes{0};
constexpr size_t kLarge = 256 * 1024;
}  // namespace

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
extern "C" void* __libc_malloc(size_t size);
extern "C" void* __libc_realloc(void* p, size_t size);
extern "C" void* malloc(size_t size) {
  if (t_counting && size >= kLarge) g_largeBytes.fetch_add(static_cast<int64_t>(size));
  return __libc_malloc(size);
}
extern "C" void* realloc(void* p, size_t size) {
  if (t_counting && size >= kLarge) g_largeBytes.fetch_add(static_cast<int64_t>(size));
  return __libc_realloc(p, size);
}
#endif

namespace {

using service_test::HttpRequest;
using service_test::HttpResponse;

struct Service {
  service_test::TlsServer tls;
  service_test::ServiceConfigFile config{tls.Url()};
  service_test::FakeSecrets* secrets = new service_test::FakeSecrets();
  Service() {
    tls.Server().SetRecording(false);
    tls.Server().SetHandler([](const HttpRequest& r) {
      if (r.path == "/rp/v1/time") {
        HttpResponse resp = HttpResponse::Status(200, "{}");
        char text[64];
        const time_t now = time(nullptr);
        strftime(text, sizeof text, "%a, %d-%b-%Y %H:%M:%S GMT", gmtime(&now));
        resp.headers.push_back({"x-server-time", text});
        return resp;
      }
      if (r.path == "/acct/oauth2/token") {
        HttpResponse resp = HttpResponse::Status(200, R"({"access_token":"t","expires_in":3600})");
        resp.headers.push_back({"Content-Type", "application/json"});
        return resp;
      }
      HttpResponse resp = HttpResponse::Status(
          201, R"({"id":"u","created_at":"2026-12-12T06:00:00Z","status":"done","flight_id":"F"})");
      resp.headers.push_back({"Content-Type", "application/hal+json"});
      return resp;
    });
  }
  ~Service() { secrets->Release(); }
};

void BM_SignWithSynchronisedClock(benchmark::State& state) {
  Service service;
  CRPost::ResetServiceClock();
  auto* client = new CRPost(service.secrets);
  CString header, errors;
  int32_t code = 0;
  if (!client->GetCompAuthHdr(CString("acct42"), header, code, errors)) state.SkipWithError("no service time");
  for (auto _ : state) {
    client->GetCompAuthHdr(CString("acct42"), header, code, errors);
    benchmark::DoNotOptimize(header);
  }
  state.SetItemsProcessed(state.iterations());
  client->Release();
  CRPost::ResetServiceClock();
}
BENCHMARK(BM_SignWithSynchronisedClock);

void BM_PoolTakeAndGiveBack(benchmark::State& state) {
  CCS lock;
  CRequestPool pool(lock, "rp2.log", true);
  for (auto _ : state) {
    CRPostRequest* req = nullptr;
    pool.GetReq(req);
    CRequestPool::ReleaseReq(req);
  }
}
BENCHMARK(BM_PoolTakeAndGiveBack);

void BM_Upload20MB(benchmark::State& state) {
  Service service;
  auto* cloud = new CCloud(true, CString("bench"), service.secrets);
  int64_t serial = 0;
  int32_t code = 0;
  CString errors;
  if (!cloud->Login(CString("pilot@example.org"), CString("pw"), serial, code, errors)) state.SkipWithError("sign-in");
  constexpr int32_t kSize = 20 << 20;
  auto* file = new CStreamMemory();
  file->SetSize(kSize);
  auto* flight = new CJFlight();
  int64_t worst = 0;
  for (auto _ : state) {
    g_largeBytes = 0;
    t_counting = true;
    const bool ok = cloud->UploadFlight(flight, CString("big.igc"), file, nullptr, code, errors);
    t_counting = false;
    if (!ok) {
      state.SkipWithError("upload failed");
      break;
    }
    worst = std::max<int64_t>(worst, g_largeBytes.load());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kSize));
  state.counters["extra_copies"] = static_cast<double>(worst) / kSize;
  flight->Release();
  file->Release();
  cloud->Release();
}
BENCHMARK(BM_Upload20MB)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
