// Shared pieces of the weather container's tests: a private folder, day
// serials, small grids, rows written straight into a cache file, and the
// account record of a weather service.
#pragma once

#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/conversions.h"
#include "core/json_model.h"
#include "weather/wx_container.h"
#include "weather/wx_grid.h"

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

}  // namespace wx_test
