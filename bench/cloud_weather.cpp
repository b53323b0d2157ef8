// The weather cache and grid reader on their hot paths: loading a 600 x 400
// grid from WX.db (target < 5 ms), parsing a TopMeteo XML grid of a million
// values (< 1 s), the expiry of 50,000 rows when the cache is opened
// (< 1 s), the derived grids of one day (14 hours x 5 builders over
// 600 x 400 grids, < 15 s on one core), sampling over overlapping areas
// (>= 5 M samples/s: a 65,536-pixel tile raster < 15 ms) and extracting
// product archives (>= 50 MB/s).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/conversions.h"
#include "core/sevenzip_mem.h"
#include "core/streams.h"
#include "weather/wx_container.h"
#include "weather/wx_grid.h"
#include "weather/wx_sampling.h"
#include "weather_archives.h"
#include "malloc_count.h"

namespace {

using namespace cloud;

class TempFolder {
 public:
  TempFolder() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "volantis-bench-wx-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) std::abort();
    FPath = tmpl;
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(FPath, ec);
  }
  std::string File(const char* name) const { return FPath + "/" + name; }

 private:
  std::string FPath;
};

double Noon() {
  double d = 0;
  EncodeDate(2024, 5, 1, d);
  return d + 0.5;
}

CWxGRID Grid(int32_t field, double valid, int32_t width, int32_t height) {
  CWxGRID g(0, field, 0);
  g.valid = valid;
  g.init = valid - 0.5;
  g.geometry.west = 0.1;
  g.geometry.east = 0.5;
  g.geometry.north = 0.9;
  g.geometry.south = 0.7;
  g.geometry.width = width;
  g.geometry.height = height;
  g.geometry.scale = 0.01;
  g.geometry.offset = 0.0;
  g.values.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (size_t i = 0; i < g.values.size(); ++i) g.values[i] = static_cast<int16_t>(i * 7);
  return g;
}

void BM_LoadGrid600x400(benchmark::State& state) {
  TempFolder dir;
  CWxContainer wx;
  wx.SetNow(Noon(), Noon());
  wx.LoadFromFile(CString(dir.File("WX.db").c_str()), false);
  for (int h = 0; h < 24; ++h) {
    CWxGRID g = Grid(12, Noon() + h / 24.0, 600, 400);
    wx.SaveGrid(&g, 1);
  }
  int h = 0;
  for (auto _ : state) {
    std::unique_ptr<CWxGRID> g = wx.LoadGrid(0, 12, 0, h);
    benchmark::DoNotOptimize(g);
    if (!g) state.SkipWithError("grid missing");
    h = (h + 1) % 24;
  }
}
BENCHMARK(BM_LoadGrid600x400)->Unit(benchmark::kMillisecond);

void BM_XmlGridOfAMillionValues(benchmark::State& state) {
  std::string doc =
      "<?xml version=\"1.0\"?><WxGRID><BottomLeftLatitude>45</BottomLeftLatitude>"
      "<BottomLeftLongitude>5</BottomLeftLongitude><TopRightLatitude>55</TopRightLatitude>"
      "<TopRightLongitude>15</TopRightLongitude><FieldWidth>1000</FieldWidth><FieldHeight>1000</FieldHeight>"
      "<DateTimeValid>2024050112</DateTimeValid><data><product>9007</product><unit>m</unit>";
  for (int i = 0; i < 1000000; ++i) {
    doc += std::to_string((i * 37) % 4000);
    doc += i % 3 ? ".5" : "";
    doc += ' ';
  }
  doc.pop_back();
  doc += "</data></WxGRID>";
  CStreamMemory* stream = new CStreamMemory();
  stream->Write(doc.data(), static_cast<int32_t>(doc.size()), nullptr);
  for (auto _ : state) {
    stream->Seek(0, 0, nullptr);
    CWxGRID g(0, 12, 0);
    if (!g.LoadFromXml(stream)) state.SkipWithError("not read");
    benchmark::DoNotOptimize(g.values.data());
  }
  stream->Release();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(doc.size()));
}
BENCHMARK(BM_XmlGridOfAMillionValues)->Unit(benchmark::kMillisecond);

// 50,000 expired rows (grids of one cell and download times) in a file,
// deleted by opening it.
void BM_ExpiryOf50000Rows(benchmark::State& state) {
  TempFolder dir;
  const std::string file = dir.File("WX.db");
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove(file);
    {
      CWxContainer writer;
      writer.SetNow(Noon(), Noon());
      writer.LoadFromFile(CString(file.c_str()), false);
    }
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* grid = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO Grid VALUES(?1, 0, ?2, 0, zeroblob(72), zeroblob(2))", -1, &grid, nullptr);
    const long long hour = static_cast<long long>(Noon() * 24);
    for (int i = 0; i < 45000; ++i) {
      sqlite3_bind_int(grid, 1, i % 27);
      sqlite3_bind_int64(grid, 2, hour - 1 - i / 27);
      sqlite3_step(grid);
      sqlite3_reset(grid);
    }
    sqlite3_finalize(grid);
    sqlite3_stmt* status = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO SkySightStatus VALUES(?1, ?2, ?3, 0)", -1, &status, nullptr);
    for (int i = 0; i < 5000; ++i) {
      sqlite3_bind_int(status, 1, i % 13);
      sqlite3_bind_int(status, 2, (i / 13) % 11);
      sqlite3_bind_int(status, 3, 45000 - i / 143);
      sqlite3_step(status);
      sqlite3_reset(status);
    }
    sqlite3_finalize(status);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    CWxContainer wx;
    wx.SetNow(Noon(), Noon());
    state.ResumeTiming();
    if (!wx.LoadFromFile(CString(file.c_str()))) state.SkipWithError("load failed");
  }
}
BENCHMARK(BM_ExpiryOf50000Rows)->Unit(benchmark::kMillisecond)->Iterations(3);

// One day of derived grids: today at 10:00 UTC over Europe, 14 hours, each
// hour's five builders reading up to 24 hourly grids of 600 x 400 cells.
void BM_ComputeDailyArea(benchmark::State& state) {
  TempFolder dir;
  CWxContainer wx;
  wx.SetNow(Noon() - 2 / 24.0, Noon());
  wx.LoadFromFile(CString(dir.File("WX.db").c_str()), false);
  for (int32_t field = 12; field <= 16; ++field)
    for (int h = 0; h < 37; ++h) {
      CWxGRID g = Grid(field, wx.Now() + h / 24.0, 600, 400);
      wx.SaveGrid(&g, 1);
    }
  for (auto _ : state) {
    CString errors;
    wx.ComputeDailyArea(0, 0, 1, errors, nullptr);
  }
  if (!wx.LoadGrid(0, 18, 0, 13)) state.SkipWithError("no derived grid");
}
BENCHMARK(BM_ComputeDailyArea)->Unit(benchmark::kMillisecond)->Iterations(1);

// A tile raster of 256 x 256 samples over two overlapping 600 x 400 grids.
void BM_ValueFromGridsTile(benchmark::State& state) {
  CWxGridList grids;
  for (int32_t area : {0, 4}) {
    auto g = std::make_shared<CWxGRID>(Grid(12, Noon(), 600, 400));
    g->area = area;
    grids.push_back(g);
  }
  const CWxGridGeometry& g = grids[0]->geometry;
  double sum = 0;
  for (auto _ : state) {
    for (int py = 0; py < 256; ++py)
      for (int px = 0; px < 256; ++px) {
        int32_t index = -1;
        bool found = false;
        const double lon = g.west + (g.east - g.west) * (0.2 + 0.5 * px / 256.0);
        const double lat = g.south + (g.north - g.south) * (0.2 + 0.5 * py / 256.0);
        sum += ValueFromGrids(grids, false, index, found, lon, lat, 1e9);
      }
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 65536);
}
BENCHMARK(BM_ValueFromGridsTile)->Unit(benchmark::kMillisecond);

// One product archive of 24 grid documents, 50 MB together, password-
// protected with encrypted headers, made once by the 7z tool.
const weather_archives::BulkArchive& Bulk(std::string& missing) {
  return weather_archives::SharedBulkArchive("pw9040", missing);
}

// The bulk archive in a product list of its own (the caller releases it).
CStringList* BulkProducts(const weather_archives::BulkArchive& bulk) {
  auto* products = new CStringList();
  auto* stream = new CStreamMemory();
  stream->Write(bulk.packed.data(), static_cast<int32_t>(bulk.packed.size()), nullptr);
  products->Add(CString("9040"), static_cast<CStreamBase*>(stream));
  return products;
}

// The data alive at the peak of one extraction, in multiples of the data:
// the archive plus the most heap the call adds (see malloc_count.h).
void ReportPeak(benchmark::State& state, const weather_archives::BulkArchive& bulk, int64_t most) {
  const double data = static_cast<double>(bulk.dataBytes);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bulk.dataBytes);
  state.counters["copies"] = (static_cast<double>(bulk.packed.size()) + static_cast<double>(most)) / data;
  state.counters["added_MB"] = static_cast<double>(most) / 1e6;
  state.counters["packed_MB"] = static_cast<double>(bulk.packed.size()) / 1e6;
}

// The library's extraction of a product list into named streams that share
// the extraction's item streams.
void BM_ExtractProducts(benchmark::State& state) {
  std::string missing;
  const weather_archives::BulkArchive& bulk = Bulk(missing);
  if (!missing.empty()) {
    state.SkipWithError(missing.c_str());
    return;
  }
  CStringList* products = BulkProducts(bulk);
  int64_t most = 0;
  for (auto _ : state) {
    const int64_t before = ResetHeapPeak();
    CStringList* entries = new CStringList();
    CString errors;
    if (!CWxContainer::ExtractProducts(products, CString("pw"), entries, errors, nullptr))
      state.SkipWithError(errors.c_str());
    most = std::max(most, HeapPeak() - before);
    CWxContainer::ReleaseStreams(entries);
    entries->Release();
  }
  ReportPeak(state, bulk, most);
  CWxContainer::ReleaseStreams(products);
  products->Release();
}
BENCHMARK(BM_ExtractProducts)->Unit(benchmark::kMillisecond);

// The 7-Zip plugin's own share: the same archive into a taker that keeps
// nothing (the plugin's buffers, which no caller can avoid).
void BM_ExtractIntoNothing(benchmark::State& state) {
  std::string missing;
  const weather_archives::BulkArchive& bulk = Bulk(missing);
  if (!missing.empty()) {
    state.SkipWithError(missing.c_str());
    return;
  }
  struct Discard final : CSevenZipSink {
    bool BeginItem(const CString&, int64_t) override { return true; }
    bool WriteItem(const void*, uint32_t) override { return true; }
  };
  auto* source = new CStreamMemory();
  source->Write(bulk.packed.data(), static_cast<int32_t>(bulk.packed.size()), nullptr);
  int64_t most = 0;
  for (auto _ : state) {
    const int64_t before = ResetHeapPeak();
    Discard nothing;
    auto* zip = new CSevenZipMem();
    if (!zip->Extract(source, CString("pw9040"), nullptr, &nothing)) state.SkipWithError(zip->GetLastError().c_str());
    most = std::max(most, HeapPeak() - before);
    zip->Release();
  }
  ReportPeak(state, bulk, most);
  source->Release();
}
BENCHMARK(BM_ExtractIntoNothing)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
