// Costs of the binding: one wrapper call is one export call, and an in/out
// text crosses with the two heap copies its protocol needs (the program's
// copy in, the library's copy back). Heap calls are counted by wrapping
// malloc (glibc builds without sanitizers).
#include <benchmark/benchmark.h>

#include <QString>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "binding/host_text.h"
#include "binding/seven_zip_mem.h"
#include "binding/string_list.h"
#include "binding/weather.h"

#include "malloc_count.h"

namespace {


constexpr int kCalls = 1000000;

// 1,000,000 GetSize calls per iteration (target: under 50 ms).
void BM_StringListGetSize1M(benchmark::State& state) {
  TCStringList list;
  list.Add(QStringLiteral("a"));
  for (auto _ : state) {
    int64_t sum = 0;
    for (int i = 0; i < kCalls; ++i) sum += list.GetSize();
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(BM_StringListGetSize1M)->Unit(benchmark::kMillisecond);

// What an export does with an in/out text: frees the copy it was given and
// hands back a new one.
extern "C" void ReplaceLikeTheLibrary(char** slot) {
  const size_t n = std::strlen(*slot);
  char* copy = static_cast<char*>(std::malloc(n + 1));
  std::memcpy(copy, *slot, n + 1);
  std::free(*slot);
  *slot = copy;
}

// The program's side of one in/out round trip: its heap copies per trip.
void BM_InOutTextProtocol(benchmark::State& state) {
  QString text = QStringLiteral("Error: near \"SELEC\": syntax error (code 1, statement: SELEC 1)");
  int64_t mallocs = 0, trips = 0;
  for (auto _ : state) {
    const int64_t before = Mallocs();
    binding::TInOutText io(text);
    ReplaceLikeTheLibrary(io.Slot());
    io.CopyBack();
    mallocs += Mallocs() - before;
    ++trips;
  }
  state.counters["heap_copies_per_trip"] = trips ? static_cast<double>(mallocs) / trips : 0;
}
BENCHMARK(BM_InOutTextProtocol);

// The same through a real export (the library's 7-Zip path, which the
// library also copies into its own state).
void BM_InOutTextThroughTheLibrary(benchmark::State& state) {
  QString path = QStringLiteral("/usr/lib/p7zip/7z.so");
  int64_t mallocs = 0, trips = 0;
  for (auto _ : state) {
    const int64_t before = Mallocs();
    TCSevenZipMem::SetLibPath(path);
    mallocs += Mallocs() - before;
    ++trips;
  }
  state.counters["heap_allocs_per_trip"] = trips ? static_cast<double>(mallocs) / trips : 0;
}
BENCHMARK(BM_InOutTextThroughTheLibrary);

}  // namespace

// One status cell of the weather container through its wrapper, the
// cheapest kind of export call (target: under 50 ns a call).
void BM_WxContainerStatus(benchmark::State& state) {
  TCWxContainer wx;
  int32_t day = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(wx.Status(1, 4, day));
    day = (day + 1) & 3;
  }
}
BENCHMARK(BM_WxContainerStatus);

BENCHMARK_MAIN();
