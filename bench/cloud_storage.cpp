// Storage paths of the cloud library: inserts through the SQLite wrapper,
// reading text lines, in-memory 7z extraction.
// Targets: 10,000 inserts in one transaction < 1 s (flags 0); an 8-bit 10 MB
// file read line by line < 0.5 s; 7z extraction >= 50 MB/s.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/sevenzip_mem.h"
#include "core/sqlite_db.h"
#include "core/streams.h"
#include "core/text_lines.h"

using namespace cloud;

namespace {

// mkdtemp fills in the trailing XXXXXX in place, so the template has to be a mutable std::string
// passed through data(). If no folder can be made, the process aborts, because every benchmark
// below needs one it can write to.
std::string MakeTempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "volantis-bench-XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) std::abort();
  return tmpl;
}

// Owns one fresh temporary folder for the length of a benchmark and removes it, with everything in
// it, on destruction. The error_code overload of remove_all keeps a failed removal from throwing
// out of the destructor.
struct TempDir {
  std::string path = MakeTempDir();
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

// 10,000 rows of five typed columns through Insert, in one transaction.
void BM_SqliteInsert10k(benchmark::State& state) {
  // The registration below runs this benchmark twice, with 0 and with 15. The value goes straight
  // to the database constructor, so both settings are timed.
  const int32_t flags = static_cast<int32_t>(state.range(0));
  TempDir dir;
  int run = 0;
  for (auto _ : state) {
    CSQLiteDatabase db(flags);
    // Each iteration opens a new file (b0.db, b1.db, ...), so CREATE TABLE never meets a table
    // left behind by an earlier iteration.
    const std::string file = dir.path + "/b" + std::to_string(run++) + ".db";
    db.LoadFromFile(file.c_str());
    CString errors;
    db.Execute("CREATE TABLE f(id INTEGER, pilot VARCHAR(40), score DOUBLE PRECISION, day DATE, ok BOOLEAN)", errors);
    // In SQLite's autocommit mode, each Insert would commit on its own. The explicit BEGIN/COMMIT
    // pair puts all 10,000 rows in one transaction, which is what the target assumes.
    db.Execute("BEGIN", errors);
    for (int i = 0; i < 10000; ++i) {
      CSQLiteKeyValuePairList row;
      row.AddInt32("id", i);
      row.AddString("pilot", "Pilot name");
      row.AddDouble("score", i * 0.5);
      row.AddDate("day", "2024-06-01");
      row.AddBool("ok", 1);
      // A failed insert marks the benchmark as errored with the wrapper's message, but the loop
      // still runs to the end.
      if (!db.Insert("f", row, errors)) state.SkipWithError(errors.c_str());
    }
    db.Execute("COMMIT", errors);
  }
  // One item is one row, so items_per_second reads directly as inserts per second.
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_SqliteInsert10k)->Arg(0)->Arg(15)->Unit(benchmark::kMillisecond);

// An 8-bit file of 10 MB in CR LF lines of about 60 bytes.
void BM_ReadLines10MB(benchmark::State& state) {
  TempDir dir;
  const std::string path = dir.path + "/lines.txt";
  {
    std::ofstream out(path, std::ios::binary);
    const std::string line = "B1234565012345N00712345EA0123401234 caf\xE9 line of a flight\r\n";
    // Whole lines are appended until at least 10 MiB are written, so the file ends on a line
    // boundary a little past 10,485,760 bytes. The throughput figure uses the file's real size,
    // measured afterwards.
    for (size_t n = 0; n < 10u * 1024 * 1024; n += line.size()) out << line;
  }
  const auto bytes = static_cast<int64_t>(std::filesystem::file_size(path));
  for (auto _ : state) {
    auto* file = new CStreamFile();
    file->Open(path.c_str(), kOpenRead);
    CTextStream reader(file);
    file->Release();
    CString line;
    int64_t lines = 0;
    while (reader.ReadLine(line)) ++lines;
    // Keeping the line count alive stops the compiler from dropping the reading loop.
    benchmark::DoNotOptimize(lines);
  }
  state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_ReadLines10MB)->Unit(benchmark::kMillisecond);

// A password-protected archive (encrypted headers) of 32 MB in four files.
void BM_SevenZipExtract(benchmark::State& state) {
  // The benchmark is skipped, not failed, when the plugin library is unreadable or no 7z command
  // is on the PATH. The external tool is needed to build the archive.
  if (::access(CSevenZipMem::kDefaultLibPath, R_OK) != 0 || std::system("command -v 7z >/dev/null 2>&1") != 0) {
    state.SkipWithError("7-Zip plugin or 7z tool missing");
    return;
  }
  TempDir dir;
  int64_t total = 0;
  uint32_t seed = 7;
  for (int f = 0; f < 4; ++f) {
    std::string bytes(8u * 1024 * 1024, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) {
      // A linear congruential step runs once every 64 bytes, and the shift by i % 16 takes
      // different bits within each block. The % 21 then picks one of the 21 characters of the
      // alphabet string. With the fixed seed of 7, every run produces the same data.
      if (i % 64 == 0) seed = seed * 1103515245u + 12345u;
      bytes[i] = static_cast<char>("0123456789ABCDEF,.;\r\n"[(seed >> (i % 16)) % 21]);
    }
    std::ofstream(dir.path + "/f" + std::to_string(f) + ".grd", std::ios::binary) << bytes;
    total += static_cast<int64_t>(bytes.size());
  }
  const std::string archive = dir.path + "/a.7z";
  // -mhe=on encrypts the headers, -pbench sets the password that Extract receives below, and -bd
  // turns off the progress indicator.
  const std::string cmd = "cd '" + dir.path + "' && 7z a -bd -mhe=on -pbench a.7z f0.grd f1.grd f2.grd f3.grd >/dev/null";
  if (std::system(cmd.c_str()) != 0) {
    state.SkipWithError("7z failed");
    return;
  }
  std::ifstream in(archive, std::ios::binary);
  const std::string packed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto* source = new CStreamMemory();
  // The archive is loaded into memory once, outside the timed loop, so disk reads are not part of
  // the extraction time.
  source->Write(packed.data(), static_cast<int32_t>(packed.size()), nullptr);
  auto* zip = new CSevenZipMem();
  for (auto _ : state) {
    // Every iteration extracts from the same source stream. The password must match the -p
    // argument given to 7z.
    if (!zip->Extract(source, "bench", nullptr)) state.SkipWithError(zip->GetLastError().c_str());
  }
  // Bytes are counted as unpacked data (32 MiB per iteration), so the reported rate is comparable
  // with the 50 MB/s target.
  state.SetBytesProcessed(state.iterations() * total);
  state.counters["packed_MB"] = static_cast<double>(packed.size()) / 1e6;
  zip->Release();
  source->Release();
}
BENCHMARK(BM_SevenZipExtract)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
