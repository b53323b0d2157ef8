/*
 * Connects the raster map catalogue to the running program. The module builds a container, gives
 * it the catalogue file and the settings stores, routes its conversion request to a modal
 * conversion dialog and loads it. It then registers a layer painter that hands each map paint to
 * the container. Teardown runs in reverse: the painter is unregistered, the layer is freed, and
 * the catalogue is saved before the container goes.
 */
#include "mapviews/raster_map_layer.h"

#include <QFileInfo>
#include <QSettings>

#include "core/app_error.h"
#include "core/prompt.h"
#include "core/setting.h"
#include "mapdata/raster_map.h"
#include "mapviews/raster_map_dialog.h"

void TRasterMapLayer::Paint(const TMapPaintContext& c) {
  // Nothing is drawn without a canvas and valid transform numbers, so the container only ever gets
  // a usable scale and offset for each axis.
  if (!c.Canvas || !c.Numbers.Valid()) return;
  const TMapTransformNumbers& n = c.Numbers;
  FContainer.Paint(*c.Canvas, c.Rect, n.Kx, n.Nx, n.Ky, n.Ny);
}

TRasterMapModule::TRasterMapModule(const QString& catalogueFile, TSettingValues& settings, QSettings& store,
                                   QWidget* window)
    : FSettings(settings), FStore(store), FWindow(window), FContainer(std::make_unique<TMapContainer>()) {
  RasterMemList().Budget = FSettings.RasterMapMem;
  FContainer->CatalogueFile = catalogueFile;
  FContainer->Store = &FStore;
  // The older program's maps, when its settings are there at all.
  auto old = std::make_unique<QSettings>(QStringLiteral("Brenholt"), QStringLiteral("Volantis20"));
  // The second store is kept only when its file exists; otherwise the container's OldStore stays
  // unset.
  if (QFileInfo::exists(old->fileName())) {
    FOldStore = std::move(old);
    FContainer->OldStore = FOldStore.get();
  }
  // The container asks for conversion through this callback, and the dialog works on the container
  // it is handed, modally over the main window.
  FContainer->OnConvert = [this](TMapContainer& container) {
    TMapConvertDlg dialog(FStore, FWindow);
    dialog.SetContainer(&container);
    dialog.exec();
  };
  FContainer->Load();
  FLayer = std::make_unique<TRasterMapLayer>(*FContainer);
  FScope = std::make_unique<TMapPainterScope>(mlRasterMaps, FLayer.get());
}

TRasterMapModule::~TRasterMapModule() {
  // The scope goes first so no paint call can reach the layer or container while they are being
  // freed.
  FScope.reset();
  FLayer.reset();
  FContainer->Save();
  FContainer->CatalogueFile.clear();
  FContainer.reset();
}

bool TRasterMapModule::AddFile(const QString& path) {
  try {
    FContainer->AddMaps(path, false);
  } catch (const EAppError& e) {
    PromptTell(TPromptKind::Error, e.Message());
    return false;
  }
  return true;
}

void TRasterMapModule::ShowDialog() {
  TRasterMapDialog dialog(*FContainer, FSettings, FStore, FWindow);
  dialog.exec();
}
