/*
 * TMapCommands builds the View menu's map commands and the status-bar layer buttons, and owns the
 * map data: vector maps with their terrain and world overview, SRTM cell downloads, the tile
 * container with its layers and labels, and raster maps. Each data part is handed to the shell as
 * a TShellModule of callbacks to create, load, stop workers, save and free it; the tiles' set-up
 * hooks up vector map painters only if the vector maps already exist. The layer, zoom and
 * mouse-mode commands write FSettings flags and post refresh messages, and UpdateViewActions reads
 * the same flags back into the checks and buttons. The download thread and the tile workers reach
 * the window only by posted messages or queued calls.
 */
#include "shell/map_commands.h"

#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMetaObject>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <cmath>

#include "core/app_paths.h"
#include "core/geo_rect.h"
#include "core/main_messages.h"
#include "core/projection.h"
#include "core/setting.h"
#include "core/url_container.h"
#include "flights/flight.h"
#include "flights/flight_container.h"
#include "flights/flight_hooks.h"
#include "flightviews/flight_win.h"
#include "mapdata/raster_map.h"
#include "mapdata/srtm_data.h"
#include "mapdata/srtm_download.h"
#include "mapdata/tile_container.h"
#include "mapdata/vm2_container.h"
#include "mapdata/vm2_download.h"
#include "mapdata/vm2_terrain.h"
#include "mapdata/vm2_world.h"
#include "mapviews/map_form.h"
#include "mapviews/map_layers.h"
#include "mapviews/raster_map_layer.h"
#include "mapviews/shades_form.h"
#include "mapviews/tile_layers.h"
#include "mapviews/vector_map_dialog.h"
#include "mapviews/vector_map_layer.h"
#include "mapviews/world_overview_layer.h"
#include "mapviews/wp_task_win.h"
#include "planning/declared_task.h"
#include "planning/task.h"
#include "planning/task_context.h"
#include "planning/waypoint.h"
#include "planning/wp_container.h"
#include "shell/command_modules.h"
#include "shell/main_command_rules.h"
#include "shell/main_form.h"
#include "shell/small_dialogs.h"
#include "shell/tile_labels_shell.h"
#include "widgets/crash_capture.h"

namespace {

// The map-layer commands, in the order of their status-bar buttons' table.
struct TLayerCommandDef {
  const char* Name;
  const char* Caption;
  QKeyCombination Key;
  // Tile sources whose cached tiles are dropped whenever the command toggles, so they are drawn
  // again with the layer's new state.
  std::initializer_list<TTileSource> Cleared;
  int RouteByte;  // DrawRouteV3 (map page)
  int GraphFlag;  // 0 none, 1 GraphAirspace, 2 GraphTerrain (graph page)
  int Byte3D;     // Draw3dV3 (3D page), -1: DrawRouteV3 byte 60
  // Passed as the last argument of UM_REFRESHFLIGHTS when the layer is toggled in a 3D view.
  intptr_t Flag3D;
  // Third argument of the usage event, sent only when the layer is turned on.
  const char* Usage;
  const char* Noun;  // of the hint "Hide <noun>" / "Show <noun>"
  // Text of the layer's status-bar button and the suffix of its object name, e.g. "LayerButtonW".
  const char* Button;
};
// A row's index is also its menu action's and status-bar button's index. The last row, the weather
// layer, is special-cased: it focuses the paint window after a toggle and is enabled only for
// planning windows. An empty QKeyCombination, as in the satellite row, means no shortcut.
const TLayerCommandDef kLayers[] = {
    {"ActionViewWaypoints", "Waypoints", QKeyCombination(Qt::CTRL, Qt::Key_1), {tsLabels}, 2, 0, 2, rfWaypoints,
     "layer_waypoints", "Waypoints", "W"},
    {"ActionViewAirspace", "Airspace", QKeyCombination(Qt::CTRL, Qt::Key_2), {}, 3, 1, 3, rfAirspace, "layer_airspace",
     "Airspace", "A"},
    {"ActionViewVectorMaps", "Vector maps", QKeyCombination(Qt::CTRL, Qt::Key_3), {tsVectorMap, tsSatellite, tsLabels},
     0, 2, 0, rfVectorMaps, "layer_vector_maps", "Vector Maps", "V"},
    {"ActionViewRasterMaps", "Raster maps", QKeyCombination(Qt::CTRL, Qt::Key_4), {}, 1, 0, 1, rfRasterAndWeather,
     "layer_raster_maps", "Raster Maps", "R"},
    {"ActionViewTiles", "Satellite maps", QKeyCombination(), {tsVectorMap, tsSatellite}, 59, 0, 59, rfRasterAndWeather,
     "layer_satellite_pictures", "Tile Maps", "S"},
    {"ActionViewForecast", "Weather forecast", QKeyCombination(Qt::CTRL, Qt::Key_7), {}, 60, 0, -1,
     rfRasterAndWeather, "layer_meteo", "Weather", "M"},
};

// DrawRouteV3 bytes of the layers whose labels the tiles carry.
constexpr int kVectorMapByte = 0, kWaypointByte = 2, kTilesByte = 59;

// The refresh requests after the terrain queue ran empty: every map and the terrain of the 3D views.
constexpr intptr_t kTerrainRefresh = 0x8001;

}  // namespace

TMapCommands::TMapCommands(TMainForm& main) : TCommandModule(main) {
  // FLayerButtons and the loops over kLayerCount assume one row per layer.
  static_assert(std::size(kLayers) == kLayerCount);
  OnMessage(UM_UPDATEZOOMBOX, [this](const TMainEvent&) { UpdateZoomBox(); });
  OnMessage(UM_VM2RELOAD, [this](const TMainEvent&) { UMVm2Reload(); });
}

TMapCommands::~TMapCommands() = default;

// --- Building

void TMapCommands::AddViewCommands(QMenu* view) {
  // Made here but put on the toolbar only by AddZoomTools, which also looks up the zoom actions
  // made below, so this method runs first.
  FZoomBox = new QComboBox(Toolbar(tbStandard));
  FZoomBox->setObjectName(QStringLiteral("StdZoomBox"));
  FZoomBox->setEditable(true);
  // Typed text is applied to the map but never added to the list.
  FZoomBox->setInsertPolicy(QComboBox::NoInsert);
  FZoomBox->setMinimumWidth(110);
  FZoomBox->setToolTip(tr("Zoom"));
  // Stays disabled until UpdateZoomBox finds a map or graph view.
  FZoomBox->setEnabled(false);
  // Picking an item and pressing Enter in the edit field both go through ApplyZoomText.
  connect(FZoomBox, &QComboBox::activated, this, [this](int index) { ApplyZoomText(FZoomBox->itemText(index)); });
  connect(FZoomBox->lineEdit(), &QLineEdit::returnPressed, this, [this] { ApplyZoomText(FZoomBox->currentText()); });
  // A toolbar docked on a side is vertical: the box gives way to its dialog item.
  for (TBarItem item : {tbStandard, tbFlight, tbWaypoint, tbPreview, tbTaskEdit})
    connect(Toolbar(item), &QToolBar::orientationChanged, this, [this] { ToolbarDockChanged(); });

  QMenu* show = view->addMenu(tr("Sho&w"));
  show->setObjectName(QStringLiteral("ShowMenu"));
  QStatusBar* status = Main.StatusBar();
  for (int i = 0; i < kLayerCount; ++i) {
    const TLayerCommandDef& def = kLayers[i];
    QAction* a = NewAction(show, QString::fromLatin1(def.Name), tr(def.Caption),
                           def.Key == QKeyCombination() ? QKeySequence() : QKeySequence(def.Key));
    a->setCheckable(true);
    // The index is captured by value, so each action toggles its own row.
    connect(a, &QAction::triggered, this, [this, i] { LayerCommand(i); });
    // The status bar's button of the layer mirrors the command.
    auto* button = new QToolButton(status);
    button->setObjectName(QStringLiteral("LayerButton") + QString::fromLatin1(def.Button));
    button->setText(QString::fromLatin1(def.Button));
    button->setCheckable(true);
    button->setAutoRaise(true);
    // A click triggers the action, which flips its check and runs LayerCommand; UpdateViewActions
    // then sets the button's check from the action's.
    connect(button, &QToolButton::clicked, a, &QAction::trigger);
    status->addPermanentWidget(button);
    FLayerButtons[i] = button;
  }

  view->addSeparator();
  FZoomDialog = NewAction(view, QStringLiteral("ActionStdZoom"), tr("&Zoom ..."));
  // Shown only while the standard toolbar is vertical, in place of the zoom box.
  FZoomDialog->setVisible(false);
  connect(FZoomDialog, &QAction::triggered, this, [this] {
    QStringList items;
    // The dialog offers the same choices as the zoom box.
    for (int i = 0; i < FZoomBox->count(); ++i) items << FZoomBox->itemText(i);
    TMapForm* map = ActiveMapWindow();
    TZoomDialog dialog(items, FZoomBox->currentText(), map, Window());
    if (dialog.exec() == QDialog::Accepted && map && !dialog.ZoomText().isEmpty()) {
      // Also an earlier view of the same zoom moves the map to its centre.
      map->SetZoomText(dialog.ZoomText());
      // Keeps the box's signals quiet while it takes the text the map now reports.
      const QSignalBlocker block(FZoomBox);
      FZoomBox->setEditText(map->GetZoomText());
    }
    Usage(QStringLiteral("view"), QStringLiteral("other_view_item"));
  });
  connect(NewAction(view, QStringLiteral("ActionStdZoomIn"), tr("Zoom In"), QKeySequence(Qt::CTRL | Qt::Key_Up)),
          &QAction::triggered, this, [this] { ZoomStep(true); });
  connect(NewAction(view, QStringLiteral("ActionStdZoomOut"), tr("Zoom Out"), QKeySequence(Qt::CTRL | Qt::Key_Down)),
          &QAction::triggered, this, [this] { ZoomStep(false); });
  connect(NewAction(view, QStringLiteral("ActionStdZoomBack"), tr("P&revious Zoom"), QKeySequence(Qt::CTRL | Qt::Key_B)),
          &QAction::triggered, this, &TMapCommands::ZoomBackCommand);
  connect(NewAction(view, QStringLiteral("ActionStdGoto"), tr("&Go to Location"), QKeySequence(Qt::CTRL | Qt::Key_G)),
          &QAction::triggered, this, &TMapCommands::GotoCommand);
}

void TMapCommands::AddZoomTools(QToolBar* standard) {
  // Kept so ToolbarDockChanged can hide the box on a vertical toolbar.
  FZoomBoxAction = standard->addWidget(FZoomBox);
  for (const char* name : {"ActionStdZoom", "ActionStdZoomIn", "ActionStdZoomOut", "ActionStdZoomBack"})
    standard->addAction(Action(QString::fromLatin1(name)));
}

void TMapCommands::AddMouseModeCommands(QMenu* view) {
  QMenu* mode = view->addMenu(tr("&Mouse Mode"));
  mode->setObjectName(QStringLiteral("MouseModeMenu"));
  auto* group = new QActionGroup(this);
  // The index of a caption is the FSettings.MapMouseMode value it selects.
  const char* captions[] = {"&Zoom", "&Pan", "&Measure"};
  for (int m = 0; m < 3; ++m) {
    QAction* a = NewAction(mode, QStringLiteral("MapMode%1").arg(m), tr(captions[m]));
    a->setCheckable(true);
    group->addAction(a);
    connect(a, &QAction::triggered, this, [this, m] { MapModeCommand(m); });
  }
  QAction* next = NewAction(nullptr, QStringLiteral("ActionStdMapMode"), tr("Mouse Mode"), QKeySequence(Qt::Key_F4));
  // Negative tags step the mode: -2 to the next one, -1 to the previous one.
  connect(next, &QAction::triggered, this, [this] { MapModeCommand(-2); });
  QAction* back = NewAction(nullptr, QStringLiteral("ActionStdMapModeBack"), tr("Previous Mouse Mode"),
                            QKeySequence(Qt::SHIFT | Qt::Key_F4));
  connect(back, &QAction::triggered, this, [this] { MapModeCommand(-1); });
  Toolbar(tbStandard)->addAction(next);
  // Checks the item of the mode already stored in the settings.
  UpdateMapModeActions();
}

void TMapCommands::AddVectorMapCommands(QMenu* tools) {
  QAction* vectorMaps = NewAction(tools, QStringLiteral("VectorMaps"), tr("&Vector Maps"));
  connect(vectorMaps, &QAction::triggered, this, [this] {
    ShowVectorMapDialog();
    Usage(QStringLiteral("tools"), QStringLiteral("other_tools_item"));
  });
  // The hidden "Shading" command (Shift+Alt+N) of the developer commands
  // opens this dialog.
  if (!Modules().Tools->Periphery.ShadesDialog)
    Modules().Tools->Periphery.ShadesDialog = [this](QWidget* parent) {
      // Modal over the parent the caller passes; it is installed only when no other handler is
      // set.
      TShadesForm form(&Main, parent);
      form.exec();
    };
}

void TMapCommands::UpdateActions() {
  ToolbarDockChanged();
  UpdateViewActions();
}

// --- Vector maps

TShellModule TMapCommands::VectorMapsModule() {
  // Vector maps have create, load and free steps, but no stop-workers or save step.
  return {QStringLiteral("Vector maps"), QStringLiteral("Container creation"), QStringLiteral("VM2 load"),
          [this] { SetUpVectorMaps(); },
          [this] {
            // Loading does nothing when creation threw and left the container empty.
            if (!FVectorMaps) return;
            FVectorMaps->Load(true);
            // The download manager is made by the first load.
            if (TVM2DownloadManager* downloads = FVectorMaps->Downloads())
              downloads->OnRefreshMaps = [this] { Post(UM_REFRESHMAPS); };
          },
          {}, {}, [this] { FreeVectorMaps(); }};
}

void TMapCommands::SetUpVectorMaps() {
  const TShellEnvironment& env = Main.Environment();
  TVM2ContainerPlaces places;
  // Without map data downloads the CIM URL stays empty.
  if (env.MapDataDownloads) places.CimUrl = TUrlContainer().GetValue(QStringLiteral("CIM"));
  // Passed by address, so the container works on the settings' own field.
  places.WorldRefreshDue = &FSettings.WorldRefreshDue;
  // The cache is checked against the content service in the program's real run only.
  if (env.FullLifeCycle) {
    places.CitCacheUrl = TUrlContainer().GetValue(QStringLiteral("CITCACHE"));
    places.ZippedCitCacheUrl = TUrlContainer().GetValue(QStringLiteral("ZIPPED_CITCACHE"));
  }
  // A throw ends set-up before terrain, elevation and the world layer are hooked up; if the
  // constructor threw, FVectorMaps stays empty and the later steps that check it return early.
  try {
    FVectorMaps = std::make_unique<TVM2Container>(places);
    FVectorMaps->SetSettings(FSettings.VecMap);
    FVectorMaps->AdaptAltColors = FSettings.AltColorsAdapt;
    // Empty text clears the status bar; a negative percent shows as 0, e.g. (-1, "Loading") gives
    // "Loading 0%".
    FVectorMaps->OnProgress = [this](int percent, const QString& text) {
      if (text.isEmpty())
        Main.StatusBar()->clearMessage();
      else
        Main.ShowStatus(QStringLiteral("%1 %2%").arg(text).arg(std::max(percent, 0)));
    };
  } catch (const std::exception& e) {
    qWarning("Vector maps: %s", e.what());
    return;
  }
  FTerrain = std::make_unique<TVM2Terrain>(*FVectorMaps);
  ProgramFlightServices().Terrain = FTerrain.get();
  TVM2Container* maps = FVectorMaps.get();
  // Holds a raw pointer to the container, so FreeVectorMaps clears it before the container is
  // destroyed.
  MapPainters().Elevation = [maps](double lonRad, double latRad, bool prefer1Arc) {
    return maps->GetElevation(true, prefer1Arc, lonRad, latRad);
  };
  FWorldLayer = std::make_unique<TWorldOverviewLayer>(*FVectorMaps);
  FWorldLayerScope = std::make_unique<TMapPainterScope>(mlWorldOverview, FWorldLayer.get());
  SetTerrainWorld(&FVectorMaps->World());
}

// Undoes SetUpVectorMaps in reverse order: every hook holding a raw pointer to the terrain or the
// container is cleared before they are destroyed.
void TMapCommands::FreeVectorMaps() {
  if (!FVectorMaps) return;
  SetTerrainWorld(nullptr);
  FWorldLayerScope.reset();
  FWorldLayer.reset();
  // Clears the program-wide terrain only if it is still this module's.
  if (ProgramFlightServices().Terrain == FTerrain.get()) ProgramFlightServices().Terrain = nullptr;
  MapPainters().Elevation = nullptr;
  FTerrain.reset();
  FVectorMaps.reset();
}

TOpenResult TMapCommands::AddVectorMap(const QString& path) {
  // Reports Opened whenever the container exists; the file is added and the maps reloaded.
  if (!FVectorMaps) return TOpenResult::Failed;
  FVectorMaps->AddContainerFile(path);
  FVectorMaps->Load(false);
  Post(UM_REFRESHMAPS);
  return TOpenResult::Opened;
}

void TMapCommands::ShowVectorMapDialog() {
  TVectorMapDialog dialog(FSettings.VecMap, Store(), FVectorMaps.get(), &Main, Window());
  // The dialog can save settings only when the environment has a setting object.
  if (TSetting* setting = Main.Environment().Setting) dialog.OnSaveSettings = [setting] { setting->Save(); };
  dialog.exec();
  // Flights opened from now on follow the dialog's automatic download switch.
  TFlightContainerOptions options = FFlightContainer->Options();
  options.TerrainAutoDownload = FSettings.VecMap.AutoDownload;
  FFlightContainer->SetOptions(options);
}

void TMapCommands::UMVm2Reload() {
  if (!FVectorMaps) return;
  FVectorMaps->Load(true);
  // Vector map tiles are dropped so they are made again from the reloaded data.
  if (FTiles) FTiles->ClearCache(tsVectorMap);
  Post(UM_REFRESHMAPS);
}

void TMapCommands::ApplyDisplaySettings() {
  // No-op while the vector maps are not set up.
  if (!FVectorMaps) return;
  FVectorMaps->SetSettings(FSettings.VecMap);
  FVectorMaps->AdaptAltColors = FSettings.AltColorsAdapt;
}

// --- Terrain cells

TShellModule TMapCommands::SrtmModule() {
  TShellModule module;
  module.Name = QStringLiteral("SRTM");
  module.CreateStep = QStringLiteral("SRTM");
  module.Create = [this] {
    // The cell list URL is empty when map data downloads are off.
    const QString listUrl =
        Main.Environment().MapDataDownloads ? TUrlContainer().GetValue(QStringLiteral("SRTM_LIST")) : QString();
    // Both events run on the download thread.
    FSrtmDownload = TSRTMDownload::CreateWithParam(
        GetHgtDir(), GetTempDir(), listUrl,
        [this](TSRTMDownload&, uint8_t percent, const QString& msg) { Main.SrtmProgress(percent, msg); },
        [this](TSRTMDownload&, const QString& path) {
          // An empty path means the download queue ran empty: every map and the 3D terrain are
          // refreshed.
          if (path.isEmpty()) {
            Post(UM_REFRESHMAPS, 0, kTerrainRefresh);
            Post(UM_REFRESHFLIGHTS, 0, kTerrainRefresh);
            return;
          }
          // The cell is read again on its next use; the container is the main
          // thread's (the window's queue: the module goes with the window).
          const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
          QMetaObject::invokeMethod(
              &Main,
              [this, name] {
                // Checked again because the vector maps may be freed before the queued call runs.
                if (FVectorMaps) FVectorMaps->Srtm().RefreshTile(name);
              },
              Qt::QueuedConnection);
        });
    // Flights follow the automatic download switch from the start.
    TFlightContainerOptions options = FFlightContainer->Options();
    options.TerrainAutoDownload = FSettings.VecMap.AutoDownload;
    FFlightContainer->SetOptions(options);
    // Terrain areas the flights ask for join the download queue; requests after Free are dropped.
    FFlightContainer->SetTerrainRequest([this](const TLoLaRect& rect) {
      if (FSrtmDownload) FSrtmDownload->AddRect(rect);
    });
  };
  // The flights' request hook is removed first so no new areas arrive, then the thread is stopped
  // and joined before Free destroys the object.
  module.StopWorkers = [this] {
    FFlightContainer->SetTerrainRequest({});
    if (!FSrtmDownload) return;
    FSrtmDownload->Stop();
    FSrtmDownload->Join();
  };
  module.Free = [this] { FSrtmDownload.reset(); };
  return module;
}

void TMapCommands::ProxySettingsChanged() {
  if (FSrtmDownload) FSrtmDownload->ResetProxySettings();
}

// --- Tiles

TShellModule TMapCommands::TilesModule() {
  return {QStringLiteral("Tiles"), QStringLiteral("Container creation"), QStringLiteral("Tiles load"),
          [this] { SetUpTiles(); },
          [this] {
            // The data folder is made by start-up; without it (a window
            // made by a tool or a test) the tiles live in memory only.
            if (QFileInfo(GetDataDir()).isDir()) FTiles->LoadFromFile(GetTilesDbPath());
          },
          [this] {
            // Tiles have create, load, stop-workers, save and free steps.
            if (FTiles) FTiles->StopWorkers();
          },
          [this] {
            // The unwanted list is written only when the tiles have a database.
            if (FTiles && FTiles->HasDatabase()) FTiles->SaveUnwantedListToFile(GetTileListPath());
          },
          [this] { FreeTiles(); }};
}

void TMapCommands::SetUpTiles() {
  FTiles = std::make_unique<TTileContainer>();
  const QString listUrl = TUrlContainer().GetValue(QStringLiteral("TILES"));
  FTiles->UpdateSnapshot([&](TTileWorkerSnapshot& s) {
    s.CustomTileUrl = FSettings.CustomTileUrl;
    s.SatelliteHost = FSettings.SatelliteTileHost;
    s.SatelliteToken = FSettings.SatelliteTileToken;
    s.UnwantedListUrl = listUrl;
    // Runs on a worker: only posts the message, which coalesces.
    s.Refresh = [this](bool) { Post(UM_REFRESHMAPS); };
  });
  FTiles->VerboseMode = FSettings.TileVerboseMode;
  // The program-wide pointer is cleared in FreeTiles before the container goes.
  SetProgramTiles(FTiles.get());
  FTileLayers = std::make_unique<TTileLayers>(*FTiles);
  // Adds nothing when the vector maps were not set up before the tiles.
  AddVectorMapPainters();
  InstallTileLabels();
}

void TMapCommands::AddVectorMapPainters() {
  TVM2Container* maps = FVectorMaps.get();
  if (!maps || !FTiles) return;
  // The workers stop before the vector maps are freed.
  FTiles->UpdateSnapshot([maps](TTileWorkerSnapshot& s) {
    // Tile workers draw vector map tiles through the container's raw pointer.
    s.Generate = [maps](QImage& bitmap, const ITransform& proj, bool download, void*& frame) {
      return maps->GenerateVectorTile(bitmap, proj, download, frame);
    };
    // Releases the per-worker frame that GenerateVectorTile fills in.
    s.FreeFrame = &TVM2Container::FreeFrame;
  });
  FVectorMapLayer = std::make_unique<TVectorMapLayer>(*maps);
  FVectorMapLayerScope = std::make_unique<TMapPainterScope>(mlDirectVectorMap, FVectorMapLayer.get());
  MapPainters().AdaptAltColors = [maps](bool adapt) { maps->AdaptAltColors = adapt; };
}

// Hooks and layers that point into the tile container go first, then the program-wide pointer,
// then the workers stop before the container is destroyed.
void TMapCommands::FreeTiles() {
  if (!FTiles) return;
  MapPainters().AdaptAltColors = nullptr;
  FVectorMapLayerScope.reset();
  FVectorMapLayer.reset();
  FTileLayers.reset();
  SetProgramTiles(nullptr);
  FTiles->StopWorkers();
  FTiles.reset();
}

std::pair<int, int> TMapCommands::Count3dTiles(const TLoLaRect& box, double radPerPixel) {
  // No tiles, an empty or inverted box, or a scale that is not positive (NaN too, since the test
  // is negated) give {0, 0}.
  if (!FTiles || !(radPerPixel > 0) || !(box.r > box.l) || !(box.t > box.b)) return {0, 0};
  // ky is negative so y grows downward from the box's top, and kx shrinks with the cosine of the
  // mid latitude: at 1e-5 rad per pixel, ky is -1e5, kx is 1e5 at the equator and 5e4 at 60
  // degrees.
  const double ky = -1.0 / radPerPixel, kx = -ky * std::cos((double(box.t) + box.b) / 2);
  const TQZTransform proj(kx, ky, -kx * box.l, -ky * box.t, 96);
  int needed = 0;
  // Returns the satellite tiles already there and, through needed, the number still required.
  const std::vector<TTile*> there =
      FTiles->GetPaintList(box, proj, tsSatellite, false, true, false, false, false, needed);
  return {static_cast<int>(there.size()), needed};
}

// --- Tile labels

void TMapCommands::InstallTileLabels() {
  if (!FTiles) return;
  // Without vector maps the label source gets no vector map labels.
  FLabelSource = std::make_shared<TTileLabelSource>(FVectorMaps ? &FVectorMaps->Labels() : nullptr);
  TTileLabelSource::Install(FLabelSource, *FTiles);
  PublishTileLabels();
  // Labels are published again whenever another window becomes active or the maps are refreshed.
  connect(FMdiArea, &QMdiArea::subWindowActivated, this, [this] { PublishTileLabels(); });
  connect(&Main, &TMainForm::MapsRefreshed, this, [this] { PublishTileLabels(); });
}

void TMapCommands::PublishTileLabels() {
  if (!FLabelSource) return;
  TTileLabelSnapshot s;
  const auto& flags = FSettings.DrawRouteV3;
  // Place names are wanted if either the vector map layer or the tile layer is on.
  s.PlaceLabels = flags[kVectorMapByte] || flags[kTilesByte];
  s.WpLabels = flags[kWaypointByte];
  s.WpShowName = FSettings.WpShowName;
  // Copies: the workers never meet a container the user is changing.
  if (s.WpLabels) {
    // Waypoints are copied only when their labels are on and the container is not empty.
    if (TWpContainer* wps = Modules().WpTask->CommandWps(); wps && wps->Count() > 0) {
      auto copy = std::make_shared<TWpContainer>();
      // Every waypoint is added to the copy as it is.
      TDuplicateMode mode = dmAddAll;
      bool added = false;
      for (int i = 0; i < wps->Count(); ++i) copy->AddCopy(*wps->GetWp(i), mode, added);
      s.Wps = std::move(copy);
    }
  }
  if (TMapForm* map = ActiveMapWindow()) {
    const TTask* task = map->EditTask();
    // A window with no task being edited may still be a waypoint window with its own task.
    if (!task)
      if (auto* w = qobject_cast<TWpTaskWin*>(map)) task = &w->Task();
    // Empty tasks are not copied, so the snapshot then carries no task.
    if (task && task->Count() > 0) {
      auto copy = std::make_shared<TTask>();
      copy->Assign(task, TTaskContext::Current());
      s.Task = std::move(copy);
    }
  }
  FLabelSource->Publish(std::move(s));
}

// --- Raster maps

TShellModule TMapCommands::RasterMapsModule() {
  // Raster maps only have create and free steps.
  return {QStringLiteral("Raster maps"), QStringLiteral("Container creation"), QString(),
          [this] { SetUpRasterMaps(); }, {}, {}, {}, [this] { FRasterMaps.reset(); }};
}

void TMapCommands::SetUpRasterMaps() {
  // Raster tile errors go to the main window's exception log.
  SetRasterTileErrorLog([this](const QString& text) { LogException(&Main, text); });
  // Without the data folder (a window made by a tool or a test) the catalogue lives in memory only.
  const QString catalogue = QFileInfo(GetDataDir()).isDir() ? GetMdsFilePath() : QString();
  FRasterMaps = std::make_unique<TRasterMapModule>(catalogue, FSettings, Store(), Window());
  // The menu item is added only when the Tools menu exists at set-up time.
  if (QMenu* tools = Menu(QStringLiteral("ToolsMenu"))) {
    QAction* raster = NewAction(tools, QStringLiteral("RasterMaps"), tr("&Raster Maps"));
    connect(raster, &QAction::triggered, this, [this] { ShowRasterMapDialog(); });
  }
}

TOpenResult TMapCommands::AddRasterMap(const QString& path) {
  if (!FRasterMaps) return TOpenResult::Failed;
  // Failed when the module is missing or refuses the file; a refresh is posted only on success.
  if (!FRasterMaps->AddFile(path)) return TOpenResult::Failed;
  Post(UM_REFRESHMAPS);
  return TOpenResult::Opened;
}

void TMapCommands::ShowRasterMapDialog() {
  if (FRasterMaps) FRasterMaps->ShowDialog();
}

// --- Layers

void TMapCommands::LayerCommand(int layer) {
  const TLayerCommandDef& def = kLayers[layer];
  QAction* a = Action(QString::fromLatin1(def.Name));
  // Triggering already flipped the check, so this is the layer's new state.
  const bool on = a->isChecked();  // the trigger toggled it
  // Caches are dropped even when no map window is active.
  if (TTileContainer* tiles = FTiles.get())
    for (TTileSource src : def.Cleared) tiles->ClearCache(src);
  if (TMapForm* map = ActiveMapWindow()) {
    // Only the active window's kind of view is changed, e.g. Airspace in a graph view sets
    // GraphAirspace and posts UM_REFRESHGRAPHS, while Waypoints there has no graph flag and stores
    // nothing.
    switch (map->View()) {
      case kMapView:
        FSettings.DrawRouteV3[static_cast<size_t>(def.RouteByte)] = on;
        Post(UM_REFRESHMAPS);
        break;
      case kGraphView:
        if (def.GraphFlag == 0) break;
        (def.GraphFlag == 1 ? FSettings.GraphAirspace : FSettings.GraphTerrain) = on;
        Post(UM_REFRESHGRAPHS);
        break;
      case kView3D:
        // In 3D the weather layer writes the same DrawRouteV3 byte 60 as the map view.
        if (def.Byte3D < 0)
          FSettings.DrawRouteV3[60] = on;
        else
          FSettings.Draw3dV3[static_cast<size_t>(def.Byte3D)] = on;
        Post(UM_REFRESHFLIGHTS, 0, def.Flag3D);
        break;
      default: break;
    }
    // Only after the weather layer's toggle does focus return to the paint window.
    if (layer == kLayerCount - 1 && map->PaintWindow()) map->PaintWindow()->setFocus();
  }
  // The usage event is sent only for turning a layer on.
  if (on && Main.OnUsageEvent)
    Main.OnUsageEvent(QStringLiteral("overall"), QStringLiteral("map_open"), QString::fromLatin1(def.Usage));
  UpdateViewActions();
}

void TMapCommands::UpdateViewActions() {
  QAction* actions[kLayerCount] = {};
  for (int i = 0; i < kLayerCount; ++i) actions[i] = Action(QString::fromLatin1(kLayers[i].Name));
  // Returns when the layer actions do not exist yet.
  if (!actions[0]) return;
  // Without an active map window the checks keep their last state.
  if (TMapForm* map = ActiveMapWindow()) {
    const uint8_t view = map->View();
    for (int i = 0; i < kLayerCount; ++i) {
      const TLayerCommandDef& def = kLayers[i];
      // Rows with no setting for the view, such as Waypoints in a graph view, keep their check.
      if (view == kMapView)
        actions[i]->setChecked(FSettings.DrawRouteV3[static_cast<size_t>(def.RouteByte)] != 0);
      else if (view == kGraphView && def.GraphFlag != 0)
        actions[i]->setChecked(def.GraphFlag == 1 ? FSettings.GraphAirspace : FSettings.GraphTerrain);
      else if (view == kView3D && def.Byte3D >= 0)
        actions[i]->setChecked(FSettings.Draw3dV3[static_cast<size_t>(def.Byte3D)] != 0);
    }
  }
  // The weather layer belongs to the planning views.
  const TChildKind kind = ActiveChildKind();
  // The weather layer is enabled only with no child window or a waypoint-and-task window active.
  actions[kLayerCount - 1]->setEnabled(kind == TChildKind::None || kind == TChildKind::WpTask);
  for (int i = 0; i < kLayerCount; ++i) {
    const QString noun = tr(kLayers[i].Noun);
    // The hint names the action the next click takes, e.g. "Hide Airspace" while the layer is on.
    const QString hint = actions[i]->isChecked() ? tr("Hide %1").arg(noun) : tr("Show %1").arg(noun);
    actions[i]->setToolTip(hint);
    actions[i]->setStatusTip(hint);
    // The status-bar button copies the action's check, enabled state and hint.
    if (QToolButton* b = FLayerButtons[i]) {
      b->setChecked(actions[i]->isChecked());
      b->setEnabled(actions[i]->isEnabled());
      b->setToolTip(hint);
    }
  }
}

// --- Zoom

void TMapCommands::ToolbarDockChanged() {
  const bool vertical = Toolbar(tbStandard)->orientation() == Qt::Vertical;
  // Both are checked because this can run before the zoom box or dialog action exist.
  if (FZoomBoxAction) FZoomBoxAction->setVisible(!vertical);
  if (FZoomDialog) FZoomDialog->setVisible(vertical);
}

void TMapCommands::UpdateZoomBox() {
  if (!FZoomBox) return;
  TMapForm* map = ActiveMapWindow();
  const uint8_t view = map ? map->View() : 0;
  // Only map and graph views can be zoomed.
  const bool zoomable = map && (view == kMapView || view == kGraphView);
  // UniqueConnection keeps repeated calls from connecting the same map more than once.
  if (map) connect(map, &TMapForm::ZoomTextChanged, this, &TMapCommands::UpdateZoomBox, Qt::UniqueConnection);
  if (zoomable) {
    auto* flight = qobject_cast<TFlightWin*>(map);
    // The list depends on the view, whether the window shows flights, whether one is active, how
    // many there are and the distance unit.
    const QStringList items = ZoomBoxItems(view, flight != nullptr, flight && flight->ActiveFlight(),
                                           flight ? flight->FlightCount() : 0, FSettings.UnitStrDis);
    // The box's signals stay quiet while it is refilled.
    const QSignalBlocker block(FZoomBox);
    FZoomBox->clear();
    FZoomBox->addItems(items);
    FZoomBox->setEditText(map->GetZoomText());
  } else {
    const QSignalBlocker block(FZoomBox);
    FZoomBox->setEditText(QString());
  }
  FZoomBox->setEnabled(zoomable);
  // Previous Zoom is left out: its command checks the map's history itself.
  for (const char* name : {"ActionStdZoom", "ActionStdZoomIn", "ActionStdZoomOut"})
    if (QAction* a = Action(QString::fromLatin1(name))) a->setEnabled(zoomable);
  // Go to Location works only in a map view.
  if (QAction* a = Action(QStringLiteral("ActionStdGoto"))) a->setEnabled(map && view == kMapView);
  UpdateViewActions();
}

void TMapCommands::ApplyZoomText(const QString& text) {
  TMapForm* map = ActiveMapWindow();
  // Empty text or the map's current zoom text does nothing.
  if (!map || text.isEmpty() || text == map->GetZoomText()) return;
  map->SetZoomText(text);
  const QSignalBlocker block(FZoomBox);
  FZoomBox->setEditText(map->GetZoomText());
  // Focus goes back to the paint window so keys reach the map.
  if (map->PaintWindow()) map->PaintWindow()->setFocus();
}

void TMapCommands::ZoomStep(bool in) {
  if (TMapForm* map = ActiveMapWindow()) map->SetZoomText(in ? QStringLiteral("125e-2x") : QStringLiteral("8e-1x"));
}

void TMapCommands::GotoCommand() {
  TMapForm* map = ActiveMapWindow();
  // Runs only in a map view.
  if (!map || map->View() != kMapView) return;
  const TTask* task = nullptr;
  const TWpContainer* waypoints = Main.Waypoints();
  // A waypoint window offers its own task and, if it has one, its own waypoint container instead
  // of the main window's waypoints.
  if (auto* wp = qobject_cast<TWpTaskWin*>(map)) {
    task = &wp->Task();
    if (wp->WpContainer()) waypoints = wp->WpContainer();
  } else if (auto* flight = qobject_cast<TFlightWin*>(map)) {
    // A flight window offers its active flight's declared task only when that is a TDeclaredTask.
    if (TFlight* current = flight->ActiveFlight())
      if (auto* declared = dynamic_cast<TDeclaredTask*>(&current->DeclaredTask())) task = &declared->Task();
  }
  TGotoDialog dialog(map, task, waypoints, FSettings, map);
  dialog.exec();
  Usage(QStringLiteral("edit"), QStringLiteral("go_to_location"));
}

void TMapCommands::ZoomBackCommand() {
  TMapForm* map = ActiveMapWindow();
  // Needs a map view and more than one zoom history entry.
  if (!map || map->View() != kMapView || map->ZoomHistory().Count() <= 1) return;
  map->ZoomBack();
}

// --- Mouse mode

void TMapCommands::MapModeCommand(int tag) {
  // Menu items carry the mode; the toolbar's two actions step back or on.
  if (tag >= 0)
    FSettings.MapMouseMode = static_cast<uint8_t>(tag % 3);
  else if (tag == -1)
    FSettings.MapMouseMode = static_cast<uint8_t>((FSettings.MapMouseMode + 2) % 3);
  else
    FSettings.MapMouseMode = static_cast<uint8_t>((FSettings.MapMouseMode + 1) % 3);
  // Every map window takes the new mode, not only the active one.
  for (QMdiSubWindow* w : FMdiArea->subWindowList())
    if (auto* map = qobject_cast<TMapForm*>(w->widget())) map->ApplyMouseMode();
  UpdateMapModeActions();
}

void TMapCommands::UpdateMapModeActions() {
  // Checks the menu item whose name ends in the mode number, MapMode0 to MapMode2.
  for (int mode = 0; mode < 3; ++mode)
    if (QAction* a = Action(QStringLiteral("MapMode%1").arg(mode))) a->setChecked(FSettings.MapMouseMode == mode);
}
