// The night layer's daylight question, asked per tile corner by every tile
// worker: NightCoordAlpha must stay below 2 µs a call.
#include <benchmark/benchmark.h>

#include "qt_bench_main.h"

#include <QDateTime>

#include "services/top_meteo.h"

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

}  // namespace

int main(int argc, char** argv) { return RunQtBenchmarks(argc, argv); }
