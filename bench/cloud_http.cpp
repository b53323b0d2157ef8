// HTTP client throughput over loopback: a 100 MB download into a memory
// stream (target at least 200 MB/s) and 1000 sequential GETs on one request
// object, which must reuse a single connection.
#include <benchmark/benchmark.h>

#include "../tests/support/loopback_http_server.h"
#include "core/streams.h"
#include "core/web_request.h"

using namespace cloud;

namespace {

constexpr size_t kDownloadBytes = 100u << 20;

void BM_Download100MB(benchmark::State& state) {
  loopback::LoopbackHttpServer server;
  server.SetRecording(false);
  server.SetHandler([](const loopback::HttpRequest&) {
    loopback::HttpResponse r;
    r.generatedBytes = kDownloadBytes;
    r.headers.emplace_back("Content-Type", "application/octet-stream");
    return r;
  });
  CWebRequest request;
  auto* out = new CStreamMemory();
  const CString url(server.Url("/big.bin"));
  for (auto _ : state) {
    int32_t status = 0;
    CString type;
    if (request.Get(url, CString(), out, nullptr, status, type, nullptr, 1) != kWebOk ||
        out->GetSize() != static_cast<int32_t>(kDownloadBytes)) {
      state.SkipWithError("download failed");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kDownloadBytes));
  state.counters["connections"] = server.Connections();
  out->Release();
}
BENCHMARK(BM_Download100MB)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// The same into a new stream each time: includes growing the buffer and the
// first touch of its pages.
void BM_Download100MBFreshStream(benchmark::State& state) {
  loopback::LoopbackHttpServer server;
  server.SetRecording(false);
  server.SetHandler([](const loopback::HttpRequest&) {
    loopback::HttpResponse r;
    r.generatedBytes = kDownloadBytes;
    return r;
  });
  CWebRequest request;
  const CString url(server.Url("/big.bin"));
  for (auto _ : state) {
    auto* out = new CStreamMemory();
    int32_t status = 0;
    CString type;
    const bool ok = request.Get(url, CString(), out, nullptr, status, type, nullptr, 1) == kWebOk &&
                    out->GetSize() == static_cast<int32_t>(kDownloadBytes);
    out->Release();
    if (!ok) {
      state.SkipWithError("download failed");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kDownloadBytes));
}
BENCHMARK(BM_Download100MBFreshStream)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_SequentialGets1000(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    loopback::LoopbackHttpServer server;
    server.SetRecording(false);
    server.SetHandler([](const loopback::HttpRequest&) { return loopback::HttpResponse::Status(200, "{\"ok\":true}"); });
    CWebRequest request;
    auto* out = new CStreamMemory();
    const CString url(server.Url("/api/ping"));
    state.ResumeTiming();
    for (int i = 0; i < 1000; ++i) {
      int32_t status = 0;
      CString type;
      if (request.Get(url, CString("Accept: application/json"), out, nullptr, status, type) != kWebOk) {
        state.SkipWithError("request failed");
        break;
      }
    }
    state.PauseTiming();
    state.counters["connections"] = server.Connections();
    if (server.Connections() != 1) state.SkipWithError("the connection was not reused");
    out->Release();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 1000);
}
BENCHMARK(BM_SequentialGets1000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
