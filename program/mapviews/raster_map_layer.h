// The raster maps in the running program: the catalogue container, its map
// layer and the "Raster Maps" dialog, created by the main window at start-up
// and freed (so saved) when it goes.
#pragma once

#include <QString>
#include <memory>

#include "mapviews/map_layers.h"

class QSettings;
class QWidget;
class TMapContainer;
struct TSettingValues;

class TRasterMapLayer : public IMapLayerPainter {
 public:
  explicit TRasterMapLayer(TMapContainer& container) noexcept : FContainer(container) {}
  void Paint(const TMapPaintContext& context) override;

 private:
  TMapContainer& FContainer;
};

class TRasterMapModule {
 public:
  // Creates the container for the catalogue file, loads it and registers
  // the layer painter; the legacy keys are read from store.
  TRasterMapModule(const QString& catalogueFile, TSettingValues& settings, QSettings& store, QWidget* window);
  ~TRasterMapModule();
  TRasterMapModule(const TRasterMapModule&) = delete;
  TRasterMapModule& operator=(const TRasterMapModule&) = delete;

  TMapContainer& Container() noexcept { return *FContainer; }
  // A raster map file opened by the user: added to the catalogue; false
  // (the user told why) when it could not be.
  bool AddFile(const QString& path);
  // The "Raster Maps" dialog, modal.
  void ShowDialog();

 private:
  TSettingValues& FSettings;
  QSettings& FStore;
  QWidget* FWindow;
  std::unique_ptr<QSettings> FOldStore;
  std::unique_ptr<TMapContainer> FContainer;
  std::unique_ptr<TRasterMapLayer> FLayer;
  std::unique_ptr<TMapPainterScope> FScope;
};
