// Shared pieces of the weather container's tests: a private folder, day
// serials, small grids, rows written straight into a cache file, the
// account record of a weather service, the test data files, grid
// documents and entry lists; product archives come from weather_archives.h.
#pragma once

#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/conversions.h"
#include "cloud/progress.h"
#include "core/json_model.h"
#include "core/streams.h"
#include "weather/wx_container.h"
#include "weather/wx_grid.h"
#include "weather_archives.h"

namespace wx_test {

class TempFolder {
 public:
  TempFolder() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "volantis-wx-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) std::abort();
    FPath = tmpl;
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(FPath, ec);
  }
  std::string File(const std::string& name) const { return FPath + "/" + name; }
  const std::string& Path() const { return FPath; }

 private:
  std::string FPath;
};

inline double Day(int y, int m, int d) {
  double serial = 0;
  cloud::EncodeDate(y, m, d, serial);
  return serial;
}
inline double At(int y, int m, int d, int h, int min = 0) { return Day(y, m, d) + (h * 60 + min) / 1440.0; }

// A width x height grid of one provider, field and area valid at a time,
// values 0, 1, 2, ... (scaled 0.5).
inline cloud::CWxGRID MakeGrid(int32_t provider, int32_t field, int32_t area, double valid, int32_t width = 3,
                               int32_t height = 2) {
  cloud::CWxGRID g(provider, field, area);
  g.valid = valid;
  g.init = valid - 0.5;
  g.geometry.west = 0.1;
  g.geometry.east = 0.3;
  g.geometry.north = 0.9;
  g.geometry.south = 0.8;
  g.geometry.width = width;
  g.geometry.height = height;
  g.geometry.scale = 0.5;
  g.geometry.offset = 1.0;
  g.values.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (size_t i = 0; i < g.values.size(); ++i) g.values[i] = static_cast<int16_t>(i);
  return g;
}

// Runs SQL on a cache file through a connection of its own.
inline bool Sql(const std::string& file, const std::string& sql) {
  sqlite3* db = nullptr;
  if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) {
    sqlite3_close(db);
    return false;
  }
  const bool ok = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(db);
  return ok;
}

// The first column of the first row of a query, as text ("" for none).
inline std::string SqlText(const std::string& file, const std::string& sql) {
  sqlite3* db = nullptr;
  std::string out;
  if (sqlite3_open(file.c_str(), &db) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) {
      const unsigned char* t = sqlite3_column_text(st, 0);
      if (t) out = reinterpret_cast<const char*>(t);
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return out;
}

// An account record as the program fills it (one reference, the caller's).
inline cloud::CJTopMeteoQuery* NewQuery(const std::string& rootUri) {
  auto* q = new cloud::CJTopMeteoQuery();
  q->RootUri = cloud::CString(rootUri.c_str());
  return q;
}

// A program progress object that records every report and asks to stop
// (the weather operations go on regardless).
struct RecordingProgress {
  HostProgress base;
  std::vector<std::pair<int64_t, int64_t>> reports;
  static int32_t Call(HostProgress* self, int64_t done, int64_t total) {
    reinterpret_cast<RecordingProgress*>(self)->reports.emplace_back(done, total);
    return 0;
  }
  RecordingProgress() {
    static const HostProgressFns fns = {&Call};
    base.fns = &fns;
  }
  // The per-cent values of the reports with one step marker.
  std::vector<int64_t> Percents(int64_t marker) const {
    std::vector<int64_t> out;
    for (const auto& [done, total] : reports)
      if (total == marker) out.push_back(done);
    return out;
  }
};

// A file of tests/cloud/weather/data.
inline std::string Fixture(const char* name) {
  std::ifstream in(std::string(VOLANTIS_SOURCE_DIR "/tests/cloud/weather/data/") + name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

using weather_archives::TopMeteoDocument;

// Appends an entry line with a new memory stream of the bytes (the list
// holds the one reference; release it with CWxContainer::ReleaseStreams).
inline void AddEntry(cloud::CStringList& list, const std::string& name, const std::string& bytes) {
  auto* s = new cloud::CStreamMemory();
  if (!bytes.empty()) s->Write(bytes.data(), static_cast<int32_t>(bytes.size()), nullptr);
  s->Seek(0, 0, nullptr);
  list.Add(cloud::CString(name.c_str()), static_cast<cloud::CStreamBase*>(s));
}

using weather_archives::ArchiveFiles;
using weather_archives::MakeArchive;

}  // namespace wx_test
