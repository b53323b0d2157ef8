// The tile container's map layers: the painters every map window draws
// (base map tiles, satellite, custom, weather and label tiles, the hint's
// thumbnail) and the map's developer items for the unwanted-tile list.
#pragma once

#include <QString>
#include <array>
#include <functional>
#include <memory>

#include "mapdata/tile_container.h"
#include "mapviews/map_layers.h"

class QMenu;
class QWidget;
class TMemoDialog;

// Paints one tile source as a map layer.
class TTileLayerPainter final : public IMapLayerPainter {
 public:
  TTileLayerPainter(TTileContainer& container, TTileSource src, bool shade) noexcept
      : FContainer(container), FSrc(src), FShade(shade) {}
  void Paint(const TMapPaintContext& context) override;

 private:
  TTileContainer& FContainer;
  TTileSource FSrc;
  bool FShade;
};

// Registers the tile painters and the thumbnail for its life.
class TTileLayers {
 public:
  explicit TTileLayers(TTileContainer& container);
  ~TTileLayers();
  TTileLayers(const TTileLayers&) = delete;
  TTileLayers& operator=(const TTileLayers&) = delete;

 private:
  std::array<std::unique_ptr<TTileLayerPainter>, 5> FPainters;
  std::array<std::unique_ptr<TMapPainterScope>, 5> FScopes;
  std::function<QImage(int, double, double)> FPreviousThumbnail;
};

// What the developer items need from their window; the questions are
// injectable for tests.
struct TTileDeveloperContext {
  TTileContainer* Container = nullptr;
  double Lon = 0, Lat = 0;  // rad, the pointer's position
  QWidget* Parent = nullptr;
  std::function<void()> RefreshMaps;  // posts UM_REFRESHMAPS
  // The number text typed for the levels question, or nothing on Cancel.
  std::function<bool(const QString& caption, const QString& prompt, QString& value)> AskText;
  // Runs the memo dialog; QMessageBox::Yes saves its lines.
  std::function<int(TMemoDialog& dialog)> RunMemo;
  std::function<void(const QString& message)> ShowError;
};

// The five developer items, shown only while verbose is on; "Add Range of
// Tiles to List" only with a marked range. The context is read when an item
// is chosen.
void AddTileDeveloperItems(QMenu& menu, bool verbose, std::shared_ptr<TTileDeveloperContext> context);
// "Manage List": edits the unwanted-tile list in a memo dialog.
void ManageTileList(TTileDeveloperContext& context);

// The program's tile container (null before start-up created it).
TTileContainer* ProgramTiles() noexcept;
void SetProgramTiles(TTileContainer* container) noexcept;
