// The cloud panel's facet grouping and the OLC package: GroupFacets over
// 10,000 read facets (target below 10 ms), and the pre-upload package of a
// 5 MB flight, its description written and both zipped (target below
// 200 ms).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "core/json_model.h"
#include "services/cloud_search.h"
#include "services/exchange.h"

using namespace cloud;

namespace {

// A reply's worth of facets: a few large groups of each kind, as a busy
// account's search returns them.
CJsonFacetArray* ManyFacets(int32_t n) {
  auto* facets = new CJsonFacetArray();
  std::mt19937 random(7);
  const struct {
    const char* name;
    int32_t type;
  } kGroups[] = {{"takeoff_country", kFacetTerms}, {"takeoff_state", kFacetTerms}, {"glider", kFacetTerms},
                 {"year", kFacetHistogram},        {"duration", kFacetRange},      {"distance", kFacetRange},
                 {"fai_triangle", kFacetRange},    {"pilot", kFacetTerms}};
  const int32_t perGroup = n / static_cast<int32_t>(std::size(kGroups));
  for (const auto& g : kGroups) {
    for (int32_t i = 0; i < perGroup; ++i) {
      auto* f = new CJsonFacet(CString(g.name), g.type);
      f->From = g.type == kFacetTerms ? CString::Formatted("EU/X%05d/%s", i, i % 5 == 0 ? "ZZ" : "BY")
                                      : CString::Formatted("%d", i * 1000);
      if (g.type == kFacetRange) f->To = CString::Formatted("%d", (i + 1) * 1000);
      f->Count = static_cast<int64_t>(random() % 50);
      facets->Add(f);
    }
  }
  return facets;
}

void BM_GroupFacets(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    CJsonFacetArray* facets = ManyFacets(n);
    auto* grouped = new CJsonFacetArray();
    state.ResumeTiming();
    GroupFacets(*facets, *grouped);
    benchmark::DoNotOptimize(grouped->GetSize());
    state.PauseTiming();
    facets->Release();
    grouped->Release();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_GroupFacets)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_OlcPackage(benchmark::State& state) {
  const auto dir = std::filesystem::temp_directory_path() / ("volantis-olc-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string igc = (dir / "flight.igc").string();
  {
    // B records of a 1 s logger: 5 MB of text that compresses as a real log does.
    std::ofstream out(igc, std::ios::binary);
    out << "AXXX001\r\nHFDTE120726\r\n";
    std::mt19937 random(3);
    int32_t lat = 4700000, lon = 800000, alt = 1000;
    for (int64_t written = 0; written < (5 << 20);) {
      lat += static_cast<int32_t>(random() % 21) - 10;
      lon += static_cast<int32_t>(random() % 21) - 10;
      alt += static_cast<int32_t>(random() % 7) - 3;
      char line[64];
      const int n = std::snprintf(line, sizeof line, "B%06d%07dN%08dEA%05d%05d\r\n", static_cast<int>(written % 235959),
                                  lat, lon, alt, alt + 20);
      out.write(line, n);
      written += n;
    }
  }
  const CString xml((dir / "pre.xml").string()), zip((dir / "package.zip").string());
  CString message;
  for (auto _ : state) {
    const bool ok = WriteOlcPreUploadXml(xml, CString("flight.igc"), CString("ada"), CString("G"), CString("7.44"),
                                         CString("2026-07-12T18:04:05Z"), CString("https://olc.example")) &&
                    WriteOlcPackage(zip, CString(igc), CString("flight.igc"), xml, CString("pre.xml"), message);
    if (!ok) state.SkipWithError(message.c_str());
  }
  state.counters["zip_bytes"] = static_cast<double>(std::filesystem::file_size(zip.c_str()));
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_OlcPackage)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
