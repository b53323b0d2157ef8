// The library's geodata on their hot paths: a 10,000-item .qzb file read and
// written as OpenAir text (the competition container's conversion; target
// < 1 s), the geodesic inverse of the task planner (>= 1 M calls/s) and the
// declination once the model is loaded (>= 100,000/s).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/streams.h"
#include "weather/airspace_container.h"
#include "weather/geodesy.h"
#include "weather/mag_var.h"

namespace {

using namespace cloud;

constexpr double kDeg = 3.14159265358979323846 / 180.0;
constexpr float kUnit = 5.3264847e-7f;

void Put32(std::string& b, size_t at, int32_t v) { std::memcpy(&b[at], &v, 4); }
void PutF(std::string& b, size_t at, float v) { std::memcpy(&b[at], &v, 4); }

// items outlines of pointsPerItem points each, little-endian, with names.
std::string MakeQzb(int items, int pointsPerItem) {
  std::string records(static_cast<size_t>(items) * 43, '\0');
  std::string points;
  for (int i = 0; i < items; ++i) {
    const float lon = static_cast<float>((5.0 + (i % 100) * 0.1) * kDeg);
    const float lat = static_cast<float>((44.0 + (i / 100) * 0.05) * kDeg);
    const size_t r = static_cast<size_t>(i) * 43;
    PutF(records, r, lon);
    PutF(records, r + 12, lat);
    records[r + 16] = static_cast<char>(1 + i % 12);
    records[r + 17] = 0x31;
    const int16_t upper = 1500;
    std::memcpy(&records[r + 20], &upper, 2);
    Put32(records, r + 22, static_cast<int32_t>(points.size()));
    for (int p = 0; p < pointsPerItem; ++p) {
      const double a = 2 * 3.14159265358979323846 * p / pointsPerItem;
      const int16_t dx = static_cast<int16_t>(3000 + 2500 * std::cos(a));
      const int16_t dy = static_cast<int16_t>(3000 + 2500 * std::sin(a));
      points += '\x01';
      points.append(reinterpret_cast<const char*>(&dx), 2);
      points.append(reinterpret_cast<const char*>(&dy), 2);
    }
    const std::string name = "Area " + std::to_string(i);
    points += static_cast<char>(0x40 + name.size());
    points.append(4, '\0');
    points += name;
  }
  std::string header(210, '\0');
  std::memcpy(&header[0], "\xC2QZB", 4);
  header[132] = 1;
  Put32(header, 154, 43);
  Put32(header, 158, 5);
  Put32(header, 162, items);
  PutF(header, 194, kUnit);
  Put32(header, 198, 210);
  Put32(header, 202, static_cast<int32_t>(210 + records.size()));
  return header + records + points;
}

void BM_QzbToOpenAir(benchmark::State& state) {
  const std::string qzb = MakeQzb(10000, static_cast<int>(state.range(0)));
  int64_t textBytes = 0;
  for (auto _ : state) {
    CHeldRef<CStreamMemory> in(new CStreamMemory());
    in->Write(qzb.data(), static_cast<int32_t>(qzb.size()), nullptr);
    in->Seek(0, 0, nullptr);
    CHeldRef<CAirspaceContainer> container(new CAirspaceContainer());
    int32_t error = 0;
    if (!container->ReadQzb(in.Get(), &error) || container->GetSize() != 10000) state.SkipWithError("read failed");
    CHeldRef<CStreamMemory> out(new CStreamMemory());
    container->WriteOpenAir(out.Get());
    textBytes = out->Size();
  }
  state.counters["qzb_bytes"] = static_cast<double>(qzb.size());
  state.counters["openair_bytes"] = static_cast<double>(textBytes);
}
BENCHMARK(BM_QzbToOpenAir)->Arg(20)->Arg(100)->Unit(benchmark::kMillisecond);

struct Pair {
  double lon1, lat1, lon2, lat2;
};

std::vector<Pair> Pairs() {
  std::mt19937_64 gen(7);
  std::uniform_real_distribution<double> lat(-1.2, 1.2), lon(-3.1, 3.1), near(-0.05, 0.05);
  std::vector<Pair> pairs(4096);
  // Task legs: mostly tens to hundreds of kilometres, some across continents.
  for (size_t i = 0; i < pairs.size(); ++i) {
    const double la = lat(gen), lo = lon(gen);
    pairs[i] = i % 8 == 0 ? Pair{lo, la, lon(gen), lat(gen)} : Pair{lo, la, lo + near(gen), la + near(gen)};
  }
  return pairs;
}

void BM_GeoDistanceCourse(benchmark::State& state) {
  const std::vector<Pair> pairs = Pairs();
  size_t i = 0;
  for (auto _ : state) {
    const Pair& p = pairs[i++ & 4095];
    double d, c;
    benchmark::DoNotOptimize(GeoDistanceCourse(p.lon1, p.lat1, p.lon2, p.lat2, d, c));
    benchmark::DoNotOptimize(d);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GeoDistanceCourse);

void BM_GeoDestination(benchmark::State& state) {
  const std::vector<Pair> pairs = Pairs();
  size_t i = 0;
  for (auto _ : state) {
    const Pair& p = pairs[i++ & 4095];
    double lo, la;
    benchmark::DoNotOptimize(GeoDestination(p.lon1, p.lat1, 150e3, p.lat2 + 1.5, lo, la));
    benchmark::DoNotOptimize(la);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GeoDestination);

void BM_Declination(benchmark::State& state) {
  const std::vector<Pair> pairs = Pairs();
  CMagVar::Declination(0.8, 0.1, 0, 42500);  // the model is loaded before timing
  size_t i = 0;
  for (auto _ : state) {
    const Pair& p = pairs[i++ & 4095];
    benchmark::DoNotOptimize(CMagVar::Declination(p.lat1, p.lon1, 0.5, 42500 + (i & 1023)));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Declination)->ThreadRange(1, 8);

}  // namespace

BENCHMARK_MAIN();
