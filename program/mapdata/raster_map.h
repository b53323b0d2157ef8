// Raster maps: calibrated pictures (single BMP or JPEG files, QMP and CMR
// tiled files) drawn under the vector layers, their catalogue file and the
// memory budget of decoded tiles. Main thread only.
#pragma once

#include <QImage>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <vector>

#include "core/geo_rect.h"

class QPainter;
class QSettings;
class TLayer;
class TMapItem;

// A bound of -16384 marks an uncalibrated map.
inline constexpr float kRasterNoBound = -16384.0f;

// Map kinds.
enum TRasterKind : uint8_t { rkNone = 0, rkJpeg = 1, rkBmp = 2, rkQmp = 3, rkCmr = 4 };
// Tile picture formats; any other value is never decoded.
enum TTileFormat : uint8_t { tfJpeg = 1, tfBmp = 2, tfNever = 3 };

// One picture tile of a layer; decoded only when first drawn.
class TMapTile {
 public:
  explicit TMapTile(TLayer* layer) noexcept : Layer(layer) {}
  ~TMapTile();
  TMapTile(const TMapTile&) = delete;
  TMapTile& operator=(const TMapTile&) = delete;

  // Reads and decodes the picture; errors go to the tile error log and leave
  // the tile unloaded, so the next paint tries again.
  void Load();
  // Drops the picture and leaves the memory list.
  void Unload();
  // Draws the part inside the view's area (radians) with the view's transform.
  void Paint(QPainter& canvas, const TLoLaRect& view, double kx, double nx, double ky, double ny);

  TLayer* Layer;
  uint8_t State = 1;  // 1 not loaded, 2 loaded
  QImage Bitmap;
  uint32_t Offset = 0;       // bytes into the layer file
  uint32_t Size = 0;         // bytes; 0 up to the end of the file
  uint32_t MemoryBytes = 0;  // width * height * 3 while loaded
  TLoLaRect Bounds{kRasterNoBound, kRasterNoBound, kRasterNoBound, kRasterNoBound};
  uint8_t Format = 0;
};

// One resolution level of a map.
class TLayer {
 public:
  double Scale = 0;  // picture pixels per radian of latitude; 0 for single pictures
  QString FileName;  // the file holding this layer's tile data
  std::vector<std::unique_ptr<TMapTile>> Tiles;

  TMapTile& AddTile() { return *Tiles.emplace_back(std::make_unique<TMapTile>(this)); }
};

// The decoded tiles, newest first, kept within a byte budget. Never owns them.
class TMapMemList {
 public:
  // Registers a newly loaded tile; drops the oldest ones over the budget but
  // never the newest before this call. -1 for no tile.
  int Add(TMapTile* tile);
  // A tile leaves the list (unloaded or destroyed).
  void Remove(TMapTile* tile) noexcept;
  int Count() const noexcept { return static_cast<int>(FTiles.size()); }
  bool Contains(const TMapTile* tile) const noexcept;

  int64_t TotalBytes = 0;
  int64_t Budget = 512ll * 1048576;  // bytes (the setting RasterMapMem)

 private:
  std::list<TMapTile*> FTiles;  // newest first
};
// The program's one list.
TMapMemList& RasterMemList() noexcept;

// Where tile load errors go (the application's exception log); none: dropped.
void SetRasterTileErrorLog(std::function<void(const QString&)> log);

// The raster group visibility set (groups 0..7), not stored; {2, 3, 4, 5} at start.
uint8_t& RasterGroupsVisible() noexcept;
bool RasterGroupVisible(int group) noexcept;

// "Other maps", "Satellite images", ... ; "Unknown" for other numbers.
QString GetRasterGroupName(int group);
// The pick list: names with their group numbers, in the order offered.
std::vector<std::pair<QString, int>> FillRasterGroupList();

// One raster map.
class TMapItem {
 public:
  bool NeedsConversion = false;
  uint8_t Kind = rkNone;
  bool Active = true;
  uint8_t Priority = 1;
  TLoLaRect Bounds{kRasterNoBound, kRasterNoBound, kRasterNoBound, kRasterNoBound};
  QString Caption;
  uint8_t Group = 1;
  QString FileName;
  QString ReservedText;
  std::vector<std::unique_ptr<TLayer>> Layers;  // ascending Scale

  // Rebuilds the layers from the file without decoding any picture.
  void Load();
  bool IsCalibrated() const noexcept;
  int GuessGroup(int def) const;
  int LayerCount() const noexcept { return static_cast<int>(Layers.size()); }
  TLayer* GetLayer(int index) const noexcept { return Layers[static_cast<size_t>(index)].get(); }
  TLayer& AddLayer() { return *Layers.emplace_back(std::make_unique<TLayer>()); }
  void DeleteLayer(int index);
  void Clear() noexcept { Layers.clear(); }
  void SortLayers();
  void Paint(QPainter& canvas, const TLoLaRect& view, double kx, double nx, double ky, double ny);
};

// The catalogue of every raster map.
class TMapContainer {
 public:
  TMapContainer() = default;
  // Saves the catalogue (unless it could not be read) and frees the maps.
  ~TMapContainer();
  TMapContainer(const TMapContainer&) = delete;
  TMapContainer& operator=(const TMapContainer&) = delete;

  // The catalogue file (Volantis.mds) and the settings holding the legacy
  // keys; set before Load. Without a store no legacy maps are read.
  QString CatalogueFile;
  QSettings* Store = nullptr;
  QSettings* OldStore = nullptr;  // the older program's settings
  // Percent and text; an empty text ends the display.
  std::function<void(int percent, const QString& text)> OnProgress;
  // Runs the conversion dialog on this container (set by the views).
  std::function<void(TMapContainer&)> OnConvert;

  // Rebuilds the catalogue from its file and the legacy keys.
  void Load();
  // Writes the catalogue and deletes the legacy keys; false when not written.
  bool Save();
  // Adds the maps of a catalogue (".mds") or one map file. Throws EAppError
  // for a catalogue line whose coordinates are not numbers (user catalogues).
  void AddMaps(const QString& fileName, bool internal);
  // Writes every map as one line; false (old file untouched) when it fails.
  bool SaveToFile(const QString& fileName) const;
  void LoadFromRegistry(QSettings& store);
  void Paint(QPainter& canvas, const QRect& rect, double kx, double nx, double ky, double ny);
  void Sort();

  void Clear() noexcept;
  void Delete(int index);
  void Add(std::unique_ptr<TMapItem> item) { FItems.push_back(std::move(item)); }
  TMapItem* GetMapItem(int index) const noexcept { return FItems[static_cast<size_t>(index)].get(); }
  int Count() const noexcept { return static_cast<int>(FItems.size()); }
  int CountNeedingConversion() const noexcept;
  void ClearConversionFlags() noexcept;
  // Pictures whose CMR replaces them: deleted when the catalogue naming the
  // CMR has been saved, so a Cancel never leaves a catalogue naming a deleted file.
  QStringList PendingDeletes;
  // The catalogue file exists but could not be read: it is not overwritten.
  bool CatalogueUnreadable() const noexcept { return FUnreadable; }

 private:
  std::vector<std::unique_ptr<TMapItem>> FItems;
  QStringList FKeptLines;  // lines of the program's catalogue that did not parse
  bool FUnreadable = false;
};
