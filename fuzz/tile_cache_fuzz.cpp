// Rows of the tile cache (tiles.db, a file of the data folder that an older
// program, a crash or a user may have left in any state): a row of x, y, z,
// tile and date whose values take any SQLite type, read back as a tile of its
// source, then the satellite table's size limit over it. The input gives the
// source, then per column a type byte and its value.
#include <QDir>
#include <QTemporaryDir>
#include <iterator>

#include "binding/sqlite_database.h"
#include "fuzz_support.h"
#include "mapdata/tile_container.h"
#include "sql_values.h"

namespace {

TTileContainer& Tiles() {
  static QTemporaryDir folder;
  // No workers: nothing queued is fetched.
  static TTileContainer* tiles = [] {
    auto* t = new TTileContainer(0);
    t->LoadFromFile(QDir(folder.path()).filePath(QStringLiteral("tiles.db")));
    return t;
  }();
  return *tiles;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::StartQt();
  (void)Tiles();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 18)) return -1;
  fuzz::TSqlInput in{data, size};
  static constexpr TTileSource kSources[] = {tsVectorMap, tsMapbox, tsElevation, tsElevationDownscale,
                                             tsSatellite, tsNight, tsLabels, tsCustom};
  const TTileSource src = kSources[in.Byte() % std::size(kSources)];
  const QString table = GetTableName(src);
  if (table.isEmpty()) return 0;
  int64_t xyz[3] = {0, 0, 0}, unused = 0;
  QStringList values;
  for (int64_t& v : xyz) values << in.Literal(v);
  values << in.Literal(unused) << in.Literal(unused);
  TCSQLiteDatabase& db = *Tiles().Database();
  QString errors;
  db.Execute(QStringLiteral("DELETE FROM %1;").arg(table), errors);
  db.Execute(QStringLiteral("INSERT INTO %1 VALUES(%2);").arg(table, values.join(u',')), errors);
  double date = 0;
  bool ok = false, found = false;
  (void)Tiles().LoadTileFromDatabase(src, date, ok, found, xyz[0], xyz[1], xyz[2]);
  Tiles().LimitDigiGlobeCache(6);
  return 0;
}
