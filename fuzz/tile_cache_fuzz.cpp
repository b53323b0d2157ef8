// Rows of the tile cache (tiles.db, a file of the data folder that an older
// program, a crash or a user may have left in any state): a row of x, y, z,
// tile and date whose values take any SQLite type, read back as a tile of its
// source, then the satellite table's size limit over it. The input gives the
// source, then per column a type byte and its value.
#include <QDir>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "binding/sqlite_database.h"
#include "fuzz_support.h"
#include "mapdata/tile_container.h"

namespace {

// Reads the input front to back; past its end every value is empty.
struct TInput {
  const uint8_t* Data;
  size_t Size;
  uint8_t Byte() { return Size > 0 ? (--Size, *Data++) : 0; }
  QByteArray Take(size_t n) {
    n = std::min(n, Size);
    QByteArray b(reinterpret_cast<const char*>(Data), static_cast<qsizetype>(n));
    Data += n;
    Size -= n;
    return b;
  }
};

// An SQL literal of any type from the input; number receives its value as
// an integer where it has one.
QString Literal(TInput& in, int64_t& number) {
  number = 0;
  switch (in.Byte() % 5) {
    case 0: return QStringLiteral("NULL");
    case 1: {
      const QByteArray b = in.Take(8).leftJustified(8, '\0');
      std::memcpy(&number, b.constData(), 8);
      if (in.Byte() % 2) number %= 1 << 20;  // near the coordinates the program asks for
      return QString::number(number);
    }
    case 2: {
      const QByteArray b = in.Take(8).leftJustified(8, '\0');
      double v = 0;
      std::memcpy(&v, b.constData(), 8);
      if (std::isnan(v)) return QStringLiteral("NULL");
      if (std::isinf(v)) return v > 0 ? QStringLiteral("9e999") : QStringLiteral("-9e999");
      number = std::isfinite(v) && std::fabs(v) < 1e9 ? static_cast<int64_t>(v) : 0;
      return QString::number(v, 'g', 17);
    }
    case 3: return QStringLiteral("CAST(X'%1' AS TEXT)").arg(QString::fromLatin1(in.Take(in.Byte()).toHex()));
    default: {
      const size_t n = in.Byte() % 2 ? in.Size : in.Byte();  // a tile takes the rest
      return QStringLiteral("X'%1'").arg(QString::fromLatin1(in.Take(n).toHex()));
    }
  }
}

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
  TInput in{data, size};
  static constexpr TTileSource kSources[] = {tsVectorMap, tsMapbox, tsElevation, tsElevationDownscale,
                                             tsSatellite, tsNight, tsLabels, tsCustom};
  const TTileSource src = kSources[in.Byte() % std::size(kSources)];
  const QString table = GetTableName(src);
  if (table.isEmpty()) return 0;
  int64_t xyz[3] = {0, 0, 0}, unused = 0;
  QStringList values;
  for (int64_t& v : xyz) values << Literal(in, v);
  values << Literal(in, unused) << Literal(in, unused);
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
