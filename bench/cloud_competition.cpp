// The competition client's hot paths: reading a Hello reply of 50 classes
// with a 1 MB task template (target below 20 ms), and 500 listed flights
// downloaded one after another from loopback https (the list alone as
// well), next to the same 500 transfers made by one bare HTTP client
// (target: no more than the transfers; signing stays local while the
// service clock is fresh, so the counter "clock_requests" stays at 1).
#include <benchmark/benchmark.h>

#include <atomic>
#include <string>

#include "../tests/cloud/services/service_test_util.h"
#include "core/json_model.h"
#include "core/streams.h"
#include "core/web_request.h"
#include "services/comp_client.h"
#include "services/rpost.h"
#include "services/service_env.h"

using namespace cloud;

namespace {

using service_test::HttpRequest;
using service_test::HttpResponse;

constexpr int kFlights = 500;
constexpr size_t kFlightBytes = 20000;

HttpResponse Hal(const std::string& body) {
  HttpResponse r = HttpResponse::Status(200, body);
  r.headers.push_back({"Content-Type", "application/hal+json"});
  return r;
}

std::string HelloReply(const std::string& rel, const std::string& base, int classes, size_t templateBytes) {
  std::string j = R"({"volantis_version":"8.1.4","archived":false,"_links":{)";
  const char* const links[] = {"lock", "download", "upload", "uploaded_flights"};
  for (int i = 0; i < 4; ++i)
    j += std::string(i ? "," : "") + "\"" + rel + links[i] + "\":{\"href\":\"" + base + "/rp/v1/contests/77/" + links[i] +
         "\"}";
  j += "},\"_embedded\":{\"" + rel + "classes\":[";
  for (int c = 0; c < classes; ++c) {
    const std::string id = std::to_string(100 + c);
    j += std::string(c ? "," : "") + R"({"id":)" + id + R"(,"name":"Class )" + id + R"(","upload_version":)" +
         std::to_string(c) + ",\"_links\":{\"" + rel + "lock\":{\"href\":\"" + base + "/rp/v1/contests/77/classes/" +
         id + "/lock\"}},\"_embedded\":{\"" + rel + R"(lock":{"id":501,"first_name":"Ada","last_name":"Glide"}}})";
  }
  j += R"(]},"task_templates":"version=6\r\nuser=acct42\r\nmodified=2026-11-30\r\nqzp\r\n)";
  std::string tasks;
  while (tasks.size() < templateBytes) tasks += R"(\"Task\",\"Start\",\"TP 1\",\"TP 2\",\"Finish\"\r\n)";
  return j + tasks + "\"}";
}

struct Service {
  service_test::TlsServer tls;
  service_test::ServiceConfigFile config{tls.Url()};
  service_test::FakeSecrets* secrets = new service_test::FakeSecrets();
  std::atomic<int> clockRequests{0};
  std::string rel, hello, list;

  Service() {
    rel = "http://" + tls.Url().substr(8) + "/rel/";
    hello = HelloReply(rel, tls.Url(), 2, 0);
    list = "{\"_embedded\":{\"" + rel + "uploaded_flights\":[";
    for (int i = 0; i < kFlights; ++i)
      list += std::string(i ? "," : "") + R"({"name":"F)" + std::to_string(i) +
              R"(.igc","size":20000,"updated_at":"2026-07-02T10:00:00Z","_links":{"self":{"href":")" +
              tls.Url("/rp/v1/contests/77/flights/F" + std::to_string(i) + ".igc") + "\"}}}";
    list += "]}}";
    tls.Server().SetRecording(false);
    tls.Server().SetHandler([this](const HttpRequest& r) {
      if (r.path == "/rp/v1/time") {
        clockRequests.fetch_add(1);
        HttpResponse resp = HttpResponse::Status(200, "{}");
        resp.headers.push_back({"x-server-time", service_test::HeaderTime(CServiceEnv::System().NowUtc())});
        return resp;
      }
      if (r.path == "/rp/v1/contests/77") return Hal(hello);
      if (r.path == "/rp/v1/contests/77/uploaded_flights") return Hal(list);
      HttpResponse flight = HttpResponse::Status(200);
      flight.generatedBytes = kFlightBytes;
      flight.headers.push_back({"Content-Type", "application/octet-stream"});
      return flight;
    });
  }
  ~Service() { secrets->Release(); }
};

void BM_ParseHello50Classes1MBTemplate(benchmark::State& state) {
  auto* client = new CCompRPost(false, nullptr);
  const std::string reply = HelloReply(client->RelationPrefix().c_str(), "https://api.example", 50, 1 << 20);
  auto* stream = new CStreamMemory();
  stream->Write(reply.data(), static_cast<int32_t>(reply.size()), nullptr);
  CString errors;
  for (auto _ : state) {
    if (!client->ParseHello(stream, errors)) state.SkipWithError(errors.c_str());
  }
  auto* classes = new CJsonArray();
  client->GetClasses(classes);
  state.counters["classes"] = classes->GetSize();
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(reply.size()));
  classes->Release();
  stream->Release();
  client->Release();
}
BENCHMARK(BM_ParseHello50Classes1MBTemplate)->Unit(benchmark::kMillisecond);

// download: the list alone (0) or with its flights (1).
void BM_500ListedFlights(benchmark::State& state) {
  const bool download = state.range(0) != 0;
  Service service;
  CRPost::ResetServiceClock();
  service.secrets->AddRef();  // handed over
  auto* client = new CCompRPost(false, service.secrets);
  int32_t code = 0;
  CString errors;
  if (!client->Hello(CString("77"), CString("acct42"), code, errors)) state.SkipWithError("Hello failed");
  for (auto _ : state) {
    auto* flights = new CJsonArray();
    if (!client->GetFlightList(flights, download, code, errors) || flights->GetSize() != kFlights)
      state.SkipWithError("download failed");
    flights->Release();
  }
  state.counters["clock_requests"] = service.clockRequests.load();
  state.SetItemsProcessed(state.iterations() * kFlights);
  if (download) state.SetBytesProcessed(state.iterations() * kFlights * static_cast<int64_t>(kFlightBytes));
  client->Release();
  CRPost::ResetServiceClock();
}
BENCHMARK(BM_500ListedFlights)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The transfers alone: the same 500 files through one bare request.
void BM_500PlainTransfers(benchmark::State& state) {
  Service service;
  CWebRequest web;
  for (auto _ : state) {
    for (int i = 0; i < kFlights; ++i) {
      auto* out = new CStreamMemory();
      int32_t status = 0;
      CString type;
      if (web.Get(CString(service.tls.Url("/rp/v1/contests/77/flights/F" + std::to_string(i) + ".igc").c_str()),
                  CString(), out, nullptr, status, type, nullptr, 3) != kWebOk)
        state.SkipWithError("transfer failed");
      out->Release();
    }
  }
  state.SetItemsProcessed(state.iterations() * kFlights);
  state.SetBytesProcessed(state.iterations() * kFlights * static_cast<int64_t>(kFlightBytes));
}
BENCHMARK(BM_500PlainTransfers)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
