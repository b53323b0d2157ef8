// The maps and their data: the vector maps with their terrain and world
// overview, the terrain-cell downloader, the tile container with its layers
// and label tiles, the raster map catalogue; and the commands over the map
// windows: the layers of the View > Show menu and the status bar's layer
// buttons, the zoom box and zoom commands, Go to Location, the mouse mode,
// Tools > Vector Maps and Raster Maps.
#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <utility>

#include "core/file_opener.h"
#include "shell/command_module.h"
#include "shell/shell_environment.h"

class QComboBox;
class QToolButton;
class TMapPainterScope;
class TRasterMapModule;
class TSRTMDownload;
class TTileContainer;
class TTileLabelSource;
class TTileLayers;
class TVM2Container;
class TVM2Terrain;
class TVectorMapLayer;
class TWorldOverviewLayer;
struct TLoLaRect;

class TMapCommands final : public TCommandModule {
  Q_OBJECT
 public:
  explicit TMapCommands(TMainForm& main);
  ~TMapCommands() override;

  // --- Building the menus (in the order of the menu bar)
  // View: the Show menu of the layers with the status bar's buttons, the
  // zoom commands and Go to Location; the zoom box.
  void AddViewCommands(QMenu* view);
  // The zoom box and the zoom commands on the Standard toolbar.
  void AddZoomTools(QToolBar* standard);
  // View > Mouse Mode and its two toolbar steps.
  void AddMouseModeCommands(QMenu* view);
  // Tools: Vector Maps; the hidden "Shading" command's dialog.
  void AddVectorMapCommands(QMenu* tools);
  void UpdateActions() override;

  // --- The containers as modules of the main window's registry
  // Made and given the settings, then installed as the program's terrain and
  // world-overview painter; loaded by "VM2 load".
  TShellModule VectorMapsModule();
  // Made and wired at start-up; its database is read by "Tiles load".
  TShellModule TilesModule();
  // The catalogue, its layer and the Tools menu's "Raster Maps"; the
  // catalogue is written when the module goes.
  TShellModule RasterMapsModule();
  // The terrain-cell downloader of step "SRTM": every opened flight queues
  // its cells while automatic download is on; arrived cells are read again
  // and the maps and 3D views repainted.
  TShellModule SrtmModule();

  // --- Opened map files
  TOpenResult AddVectorMap(const QString& path);
  TOpenResult AddRasterMap(const QString& path);
  void ShowRasterMapDialog();
  // Tools > Vector Maps, also after a vector map file was opened.
  void ShowVectorMapDialog();
  // The vector maps read again (their "Clear Cache").
  void UMVm2Reload();
  // The settings the options left: the vector maps follow.
  void ApplyDisplaySettings();
  void ProxySettingsChanged();

  // The vector map with its terrain and world overview; null before start-up made it.
  TVM2Container* VectorMaps() const noexcept { return FVectorMaps.get(); }
  TSRTMDownload* SrtmDownload() const noexcept { return FSrtmDownload.get(); }
  TTileContainer* Tiles() const noexcept { return FTiles.get(); }
  // The satellite tiles of a 3D page's ground (box in rad, pixel size in
  // rad): how many are there and how many are needed; asking queues the
  // missing ones.
  std::pair<int, int> Count3dTiles(const TLoLaRect& box, double radPerPixel);

  // --- Layers and zoom of the active map window
  // The layer commands show the active view's state and the next step.
  void UpdateViewActions();
  // The zoom box follows the active map window.
  void UpdateZoomBox();
  // A zoom text typed or chosen in the zoom box.
  void ApplyZoomText(const QString& text);
  QComboBox* ZoomBox() const noexcept { return FZoomBox; }
  void ZoomStep(bool in);
  void ZoomBackCommand();
  // Go to Location on the active map window's map page.
  void GotoCommand();
  // The map windows' mouse mode: tag 0..2 sets it, -1 steps back, -2 on.
  void MapModeCommand(int tag);

 private:
  void LayerCommand(int layer);
  void UpdateMapModeActions();
  // Docked on a side, the Standard toolbar's zoom box gives way to "&Zoom ...".
  void ToolbarDockChanged();
  void SetUpVectorMaps();
  void FreeVectorMaps();
  void SetUpTiles();
  void FreeTiles();
  // The vector map renders the base map tiles, paints map windows that draw
  // it directly and adapts its colours after a wheel step.
  void AddVectorMapPainters();
  void SetUpRasterMaps();
  // The label callbacks of the tile container read what this publishes.
  void InstallTileLabels();
  void PublishTileLabels();

  std::unique_ptr<TVM2Container> FVectorMaps;
  std::unique_ptr<TVM2Terrain> FTerrain;
  std::unique_ptr<TWorldOverviewLayer> FWorldLayer;
  std::unique_ptr<TMapPainterScope> FWorldLayerScope;
  std::unique_ptr<TVectorMapLayer> FVectorMapLayer;  // with the tiles: freed before the vector maps
  std::unique_ptr<TMapPainterScope> FVectorMapLayerScope;
  std::unique_ptr<TSRTMDownload> FSrtmDownload;
  std::unique_ptr<TTileContainer> FTiles;
  std::unique_ptr<TTileLayers> FTileLayers;
  std::unique_ptr<TRasterMapModule> FRasterMaps;
  std::shared_ptr<TTileLabelSource> FLabelSource;
  QComboBox* FZoomBox = nullptr;
  QAction* FZoomBoxAction = nullptr;  // the box's place on the Standard toolbar
  QAction* FZoomDialog = nullptr;
  static constexpr int kLayerCount = 6;
  QToolButton* FLayerButtons[kLayerCount] = {};
};
