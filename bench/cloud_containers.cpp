// String list splitting as the file readers use it, and the cost of a string
// copy. Heap calls are counted by wrapping malloc (glibc builds without
// sanitizers), so "no allocation per field" is measured, not assumed.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/containers.h"

#include "malloc_count.h"

namespace {


constexpr int kLines = 100000;
constexpr int kFields = 12;

// 12 fields like a waypoint line: two quoted (one with a separator inside),
// ten plain.
const std::vector<std::string>& Lines(bool quoted) {
  static const auto make = [](bool withQuotes) {
    std::vector<std::string> lines;
    lines.reserve(kLines);
    for (int i = 0; i < kLines; ++i) {
      std::string line;
      line += withQuotes ? "\"Airfield " : "Airfield ";
      line += std::to_string(i);
      line += withQuotes ? "\"," : ",";
      line += "WP" + std::to_string(i % 9973) + ",DE,4712.345N,01123.456E,512.0m,2,090,1200.0m,122.500,";
      line += withQuotes ? "\"Runway 09/27, grass\"," : "Runway 09/27 grass,";
      line += "Comment " + std::to_string(i * 7) + "\r\n";
      lines.push_back(std::move(line));
    }
    return lines;
  };
  static const std::vector<std::string> withQuotes = make(true);
  static const std::vector<std::string> plain = make(false);
  return quoted ? withQuotes : plain;
}

// range(0): 1 = two quoted fields per line; range(1): the reserve passed.
void BM_SplitLines(benchmark::State& state) {
  const auto& lines = Lines(state.range(0) != 0);
  const auto reserve = static_cast<int32_t>(state.range(1));
  cloud::CStringList list;
  int64_t mallocs = 0;
  for (auto _ : state) {
    const int64_t before = Mallocs();
    for (const std::string& line : lines) {
      if (list.Split(line.c_str(), reserve) != kFields) {
        state.SkipWithError("wrong field count");
        return;
      }
    }
    mallocs += Mallocs() - before;
    benchmark::DoNotOptimize(list.GetAt(kFields - 1).c_str());
  }
  state.SetItemsProcessed(state.iterations() * kLines * kFields);
  state.counters["mallocs/line"] = static_cast<double>(mallocs) / static_cast<double>(state.iterations() * kLines);
}
BENCHMARK(BM_SplitLines)
    ->ArgNames({"quoted", "reserve"})
    ->Args({0, 20})
    ->Args({1, 20})
    ->Args({1, 0})
    ->Unit(benchmark::kMillisecond);

// A copy shares the buffer: one counter increment, no heap call.
void BM_CStringCopy(benchmark::State& state) {
  const cloud::CString source("Airfield North, runway 09/27, grass strip, 512 m above sea level");
  const int64_t before = Mallocs();
  for (auto _ : state) {
    cloud::CString copy(source);
    benchmark::DoNotOptimize(copy.c_str());
    if (!copy.SharesBufferWith(source)) {
      state.SkipWithError("copy did not share the buffer");
      return;
    }
  }
  state.counters["mallocs/copy"] =
      static_cast<double>(Mallocs() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_CStringCopy);

}  // namespace

BENCHMARK_MAIN();
