// A flight-search reply of about 10 MB parsed into CJFlight records: the
// JSON tree, the record readers and the array that keeps the records.
// Target: under 300 ms, with the heap growing by less than 4x the document
// while the tree and the records both live.
//
// The heap is measured by wrapping the allocator (glibc builds without
// sanitizers): live bytes are the usable sizes of all blocks in use, and
// the peak above the level before the read (the document itself already in
// memory) is reported as heap_peak_ratio.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/json_model.h"
#include "core/json_tree.h"
#include "core/streams.h"
#include "services/cloud_records.h"
#include "malloc_count.h"

using namespace cloud;

namespace {

// One flight of a search reply in the service's HAL form.
std::string FlightJson(int i) {
  const std::string id = "64b7f1c2e4a9d30012" + std::to_string(100000 + i);
  const std::string day = "2023-0" + std::to_string(4 + i % 5) + "-1" + std::to_string(i % 10);
  return "{\"id\":\"" + id + "\",\"created_at\":\"" + day + "T18:22:41+00:00\",\"updated_at\":\"" + day +
         "T18:25:02+00:00\",\"flight_date\":\"" + day + "\",\"pilot\":\"Pilot Number " + std::to_string(i % 300) +
         "\",\"copilot\":\"\",\"glider\":\"ASG 29-18m\",\"glider_registration\":\"D-K" +
         std::to_string(1000 + i % 9000) + "\",\"competition_number\":\"" + std::to_string(i % 99) +
         "X\",\"takeoff_location\":\"Airfield " + std::to_string(i % 700) + "\",\"landing_location\":\"Airfield " +
         std::to_string((i * 7) % 700) + "\",\"takeoff_date\":\"" + day + "T09:41:12Z\",\"landing_time\":\"" + day +
         "T16:02:55Z\",\"timezone\":2,\"duration\":" + std::to_string(18000 + i % 9000) +
         ",\"distance\":" + std::to_string(250000 + (i * 37) % 500000) + ",\"meta_description\":\"FAI triangle, " +
         std::to_string(250 + i % 500) +
         " km, average speed 104.6 km/h, best thermal 3.8 m/s\",\"_embedded\":{\"rel:upload\":{\"filename\":\"" + day +
         "-FLA-" + std::to_string(i % 9999) + "-01.igc\",\"size\":" + std::to_string(400000 + i % 300000) +
         "}},\"_links\":{\"self\":{\"href\":\"https://flights.example.test/v1/flights/" + id +
         "\"},\"curies\":[{\"name\":\"flight\",\"href\":\"https://flights.example.test/v1/flights/" + id +
         "/file/{type}\",\"templated\":true}]}}";
}

const std::string& SearchReply() {
  static const std::string reply = [] {
    std::string items;
    items.reserve(11u << 20);
    int n = 0;
    while (items.size() < (10u << 20)) {
      if (n) items += ',';
      items += FlightJson(n);
      ++n;
    }
    return "{\"total\":" + std::to_string(n) + ",\"pages\":1,\"_embedded\":{\"rel:flights\":[" + items +
           "]},\"_links\":{\"self\":{\"href\":\"https://flights.example.test/v1/flights?facets=1&mine=1\"}}}";
  }();
  return reply;
}

// The reply's flights into records with the cloud client's reader.
int64_t ReadFlightPage(CStreamBase* reply, CJsonArray& items) {
  items.RemoveAll();
  JsonTreePtr tree = ParseJsonStream(reply);
  if (!tree) return -1;
  yajl_val root = tree->Root();
  JsonTreeGetInt64(JsonTreeFind(root, "total"), items.TotalCount);
  JsonTreeGetInt64(JsonTreeFind(root, "pages"), items.Pages);
  yajl_val flights = JsonTreeFind(JsonTreeFind(root, "_embedded"), "rel:flights");
  for (size_t i = 0; i < JsonTreeArraySize(flights); ++i) {
    auto* flight = new CJFlight();
    if (ReadFlight(JsonTreeArrayAt(flights, i), *flight)) {
      items.Add(flight);
    } else {
      flight->Release();
    }
  }
  return items.GetSize();
}

void BM_SearchReplyToFlights(benchmark::State& state) {
  const std::string& json = SearchReply();
  auto* reply = new CStreamMemory();
  reply->Write(json.data(), static_cast<int32_t>(json.size()), nullptr);
  int64_t flights = 0;
  double peakRatio = 0.0;
  for (auto _ : state) {
    reply->Seek(0, 0, nullptr);
    auto* items = new CJsonArray();
    const int64_t before = ResetHeapPeak();
    flights = ReadFlightPage(reply, *items);
    peakRatio = static_cast<double>(HeapPeak() - before) / static_cast<double>(json.size());
    benchmark::DoNotOptimize(items);
    items->Release();
  }
  reply->Release();
  if (flights <= 0) state.SkipWithError("no flights read");
  state.counters["doc_MB"] = static_cast<double>(json.size()) / (1 << 20);
  state.counters["flights"] = static_cast<double>(flights);
  state.counters["heap_peak_ratio"] = peakRatio;
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(json.size()));
}
BENCHMARK(BM_SearchReplyToFlights)->Unit(benchmark::kMillisecond);

// The tree alone, for comparison.
void BM_ParseTree(benchmark::State& state) {
  const std::string& json = SearchReply();
  size_t arena = 0;
  for (auto _ : state) {
    JsonTreePtr tree = ParseJsonText(json);
    arena = tree ? tree->ArenaBytes() : 0;
    benchmark::DoNotOptimize(tree);
  }
  state.counters["arena_ratio"] = static_cast<double>(arena) / static_cast<double>(json.size());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(json.size()));
}
BENCHMARK(BM_ParseTree)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
