// CMR raster maps: the reader, then every tile it found decoded, as
// painting a map would.
#include <QDir>
#include <QFile>

#include "fuzz_support.h"
#include "mapdata/raster_map.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::StartQt();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > fuzz::MaxInput) return -1;
  static const QString file =
      QDir::tempPath() + QStringLiteral("/volantis-cmr-fuzz-%1.cmr").arg(QCoreApplication::applicationPid());
  {
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly)) return 0;
    f.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
  }
  TMapItem map;
  map.FileName = file;
  map.Load();
  for (const auto& layer : map.Layers)
    for (const auto& tile : layer->Tiles) tile->Load();
  return 0;
}
