// Vector-map container and cache files: the header, the cell index and
// every layer of every cell, as loading and the look-ups reach them, then
// the export of every cell (layers, names, altitude grids) that reads them
// again.
#include <QDir>
#include <QFile>
#include <cmath>
#include <memory>

#include "core/app_error.h"
#include "fuzz_support.h"
#include "mapdata/vm2_container.h"

namespace {

QString Folder() {
  static const QString dir = QDir::tempPath() + QStringLiteral("/volantis-cit-fuzz-%1").arg(QCoreApplication::applicationPid());
  return dir;
}

TVM2Container& Container() {
  static TVM2Container* c = [] {
    QDir().mkpath(Folder() + QStringLiteral("/maps"));
    QDir().mkpath(Folder() + QStringLiteral("/cache"));
    TVM2ContainerPlaces places;
    places.DataDir = Folder() + QStringLiteral("/data/");
    places.CacheDir = Folder() + QStringLiteral("/cache/");
    places.NoWorldDownload = true;
    auto* container = new TVM2Container(places);
    container->FoldersFromStore = false;
    container->SetFolders({Folder() + QStringLiteral("/maps")});
    return container;
  }();
  return *c;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::StartQt();
  Container();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > fuzz::MaxInput) return -1;
  // The same bytes as a container file and as a cache file.
  for (const QString& name : {QStringLiteral("/maps/x.cit"), QStringLiteral("/cache/x.ccc")}) {
    QFile f(Folder() + name);
    if (!f.open(QIODevice::WriteOnly)) return 0;
    f.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
  }
  TVM2Container& c = Container();
  c.Unload(false);
  c.Load(true);
  for (int row = TVM2Container::kRowFirst; row <= TVM2Container::kRowLast; ++row)
    for (int col = TVM2Container::kColFirst; col <= TVM2Container::kColLast; ++col) {
      const std::shared_ptr<TVM2Item> item = c.Cell(row, col);
      if (!item) continue;
      for (int layer = 0; layer < kVm2LayerCount; ++layer) item->EnsureLayer(layer);
      item->CountLongestRun(0);
      const double lon = (row + 0.5) * M_PI / 180, lat = (col + 0.5) * M_PI / 360;
      c.GetElevation(false, false, lon, lat);
      c.GetSlopeShade(0.6, 0.8, lon, lat);
      item->GetElevation(item->OriginLon, item->OriginLat);
    }
  // Every layer with its names and the altitude grids, deflated or not.
  const int32_t flags = 0x7F | 0x100 | (size > 0 && data[0] % 2 ? 0x10000 : 0);
  if (c.SelectExportArea(LoLaRect(-M_PI, M_PI / 2, M_PI, -M_PI / 2), flags) > 0) {
    try {
      c.ExportToFile(Folder() + QStringLiteral("/export.cit"));
    } catch (const EAppError&) {
      return 0;  // a file that cannot be written
    }
  }
  return 0;
}
