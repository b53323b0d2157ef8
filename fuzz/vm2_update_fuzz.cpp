// Downloaded vector-map cell updates: the bytes as a single layer's update
// file for every layer and as a cell's update archive, written into a cache
// file of one cell, whose layers are then read back.
#include <QDir>
#include <QFile>
#include <memory>
#include <mutex>

#include "../tests/support/cit_writer.h"
#include "fuzz_support.h"
#include "mapdata/vm2_container.h"
#include "mapdata/vm2_item.h"

namespace {

QString Folder() {
  static const QString dir =
      QDir::tempPath() + QStringLiteral("/volantis-update-fuzz-%1").arg(QCoreApplication::applicationPid());
  return dir;
}

// A fresh container of one cell (10, 93) backed by a cache file.
std::unique_ptr<TVM2Container> Fresh() {
  static const QByteArray base = [] {
    citwriter::File f;
    f.AddCell(10, 93).Alt = std::vector<int16_t>(9, 100);
    return f.Build();
  }();
  static const QByteArray cache = [] {
    citwriter::File f;
    f.Cache = true;
    citwriter::Cell& c = f.AddCell(10, 93);
    c.Layers[3] = std::vector<TIsoData>(8, TIsoData{1, 2, 3});
    c.Versions[3] = 2;
    c.Layers[6] = std::vector<TIsoData>(2, TIsoData{1, 5, 6});
    c.Versions[6] = 2;
    return f.Build();
  }();
  for (const auto& [name, bytes] : {std::pair{QStringLiteral("/maps/x.cit"), base},
                                    std::pair{QStringLiteral("/cache/x.ccc"), cache}}) {
    QFile f(Folder() + name);
    if (f.open(QIODevice::WriteOnly)) f.write(bytes);
  }
  TVM2ContainerPlaces places;
  places.DataDir = Folder() + QStringLiteral("/data/");
  places.CacheDir = Folder() + QStringLiteral("/cache/");
  places.NoWorldDownload = true;
  auto c = std::make_unique<TVM2Container>(places);
  c->FoldersFromStore = false;
  c->SetFolders({Folder() + QStringLiteral("/maps")});
  c->Load(true);
  return c;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::StartQt();
  QDir().mkpath(Folder() + QStringLiteral("/maps"));
  QDir().mkpath(Folder() + QStringLiteral("/cache"));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > fuzz::MaxInput) return -1;
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  std::unique_ptr<TVM2Container> c = Fresh();
  {
    std::unique_lock lock(c->Lock());
    for (int layer = 0; layer < kVm2LayerCount; ++layer) c->ApplyLayerUpdate(10, 93, bytes, layer);
    c->ApplyCombinedUpdate(10, 93, bytes);
  }
  if (const std::shared_ptr<TVM2Item> item = c->Cell(10, 93))
    for (int layer = 0; layer < kVm2LayerCount; ++layer) item->EnsureLayer(layer);
  return 0;
}
