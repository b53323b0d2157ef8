// The weather manager's hot paths: the night layer's daylight question,
// asked per tile corner by every tile worker (NightCoordAlpha must stay below
// 2 µs a call), and the extraction of a 50 MB product archive (at least
// 50 MB/s with at most three copies of the data alive at its peak).
#include <benchmark/benchmark.h>

#include "qt_bench_main.h"

#include <QDateTime>
#include <algorithm>
#include <string>

#include "binding/seven_zip_mem.h"
#include "binding/streams.h"
#include "malloc_count.h"
#include "services/top_meteo.h"
#include "weather_archives.h"

namespace {

// A container clock only: the night question reads nothing else.
class TClockBackend final : public IWxBackend {
 public:
  double Utc = DateTimeToSerial(QDateTime(QDate(2024, 6, 21), QTime(18, 30), Qt::UTC));
  bool CreateBlankDatabase(QString&) override { return false; }
  bool LoadFromFile(QString&) override { return false; }
  bool GetMinMaxDate(QString&, double&, double&) override { return false; }
  void DisableUpdate() override {}
  bool RefreshStatus() override { return false; }
  void SetNow(double, double) override {}
  double Now() const override { return Utc; }
  double LocalNow() const override { return Utc; }
  double LastGenerated() const override { return Utc; }
  int Status(int, int, int) const override { return 9; }
  int ProductStatus(TWxProduct, int, int, int, int) const override { return 9; }
  void Error(int, int, int) override {}
  void ProductError(TWxProduct, int, int, int, int) override {}
  void LockProduct(TWxProduct, int, int, int, int) override {}
  void SetProxyData(const QString&, int, const QString&, const QString&) override {}
  void SetItemsPerTile(int, int, int) override {}
  void SetMinimumProductSet(const std::vector<int>&) override {}
  void SetQuery(int, const TTopMeteoQuery&) override {}
  bool SingleHourPfdField(int, int&) const override { return false; }
  void ClearRegions() override {}
  void AddRegion(int, int, double, double, double, double) override {}
  QString RegionsText() const override { return {}; }
  bool GetClosestArea(int&) const override { return false; }
  bool DownloadServerUTCTime(double&, TWxCallError&) override { return false; }
  bool DownloadRegions(int, TWxCallError&) override { return false; }
  bool DownloadUpdates(int, TWxCallError&) override { return false; }
  bool DownloadArea(int, int, int, TWxBlobs&, QString&, TWxCallError&, THostProgress*) override { return false; }
  bool DownloadProduct(TWxProduct, int, int, int, int, TWxBlobs&, QString&, TWxCallError&, THostProgress*) override {
    return false;
  }
  bool SaveArea(const TWxBlobs&, int, int, int, QString&, THostProgress*) override { return false; }
  bool SaveProduct(TWxProduct, const TWxBlobs&, int, int, int, int, QString&, THostProgress*) override { return false; }
  bool ComputeDailyArea(int, int, int, QString&, THostProgress*) override { return false; }
  bool ComputeProduct(TWxProduct, int, int, int, int, QString&, THostProgress*) override { return false; }
};

void NightCoordAlpha(benchmark::State& state) {
  TTopMeteoEnv env;
  env.Backend = std::make_unique<TClockBackend>();
  TTopMeteo wx(std::move(env));
  double lon = -0.5, lat = 0.6;
  for (auto _ : state) {
    benchmark::DoNotOptimize(wx.NightCoordAlpha(lon, lat));
    lon += 1e-4;
    if (lon > 0.5) lon = -0.5;
  }
}
BENCHMARK(NightCoordAlpha);

// Runs one extraction per iteration and reports speed and "copies": the
// bytes alive at the extraction's peak in multiples of the data, the archive
// plus the most heap the call adds (the items and the 7-Zip plugin's own
// buffers, which bench_cloud_weather's BM_ExtractIntoNothing shows alone).
template <class Extract>
void MeasureExtraction(benchmark::State& state, Extract extract) {
  std::string missing;
  const weather_archives::BulkArchive& bulk = weather_archives::SharedBulkArchive("textgrid.7z", missing);
  if (!missing.empty()) {
    state.SkipWithError(missing.c_str());
    return;
  }
  const QByteArray archive = QByteArray::fromStdString(bulk.packed);
  int64_t most = 0;
  for (auto _ : state) {
    const int64_t before = ResetHeapPeak();
    TWxBlobs items;
    if (!extract(archive, items)) {
      state.SkipWithError("extraction failed");
      return;
    }
    most = std::max(most, HeapPeak() - before);
    benchmark::DoNotOptimize(items.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bulk.dataBytes);
  state.counters["copies"] =
      (static_cast<double>(archive.size()) + static_cast<double>(most)) / static_cast<double>(bulk.dataBytes);
  state.counters["added_MB"] = static_cast<double>(most) / 1e6;
  state.counters["packed_MB"] = static_cast<double>(archive.size()) / 1e6;
}

// The weather manager's extraction: each item straight into its own block.
void ExtractArchive50MB(benchmark::State& state) {
  TTopMeteoEnv env;
  env.Extractor = MakeLibraryExtractor();
  TTopMeteo wx(std::move(env));
  MeasureExtraction(state, [&wx](const QByteArray& archive, TWxBlobs& items) {
    return wx.ExtractProducts({{QStringLiteral("grid.7z"), archive}}, QStringLiteral("text"), items);
  });
}
BENCHMARK(ExtractArchive50MB)->Unit(benchmark::kMillisecond);

// For comparison: the archive copied into a library stream, the items into
// the extraction object's streams and from there into blocks of their own.
void ExtractArchive50MBThroughStreams(benchmark::State& state) {
  MakeLibraryExtractor();  // points the library at the program's 7-Zip plugin
  MeasureExtraction(state, [](const QByteArray& archive, TWxBlobs& items) {
    TCStreamMemory source;
    source.SetContentPtr(archive.constData(), static_cast<int32_t>(archive.size()));
    TCSevenZipMem zip;
    if (!zip.Extract(&source, QStringLiteral("textgrid.7z"))) return false;
    for (int32_t i = 0; i < zip.GetCount(); ++i) items.emplace_back(zip.GetPath(i), zip.GetStream(i));
    return true;
  });
}
BENCHMARK(ExtractArchive50MBThroughStreams)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return RunQtBenchmarks(argc, argv); }
