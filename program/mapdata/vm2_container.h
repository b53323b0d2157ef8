// The vector map: the grid of one-degree cells read from the container files
// (*.cit) of the user's vector-map folders and the cache files (*.ccc) of the
// cache folder, the terrain elevation and slope answers built on it, the
// SRTM cells and the world overview. One instance lives as long as the main
// window; every activity is logged to cit.log.
#pragma once

#include <QImage>
#include <QString>
#include <QStringList>
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "core/geo_rect.h"
#include "core/setting.h"
#include "mapdata/vm2_item.h"
#include "mapdata/vm2_options.h"

class ITransform;
class QFileDevice;
class QPainter;
class QRect;
struct TVM2PaintFrame;
struct TVM2RenderState;
class TSRTMData;
class TVM2Labels;
class TVM2World;
class TVM2DownloadManager;

// Where the container finds its files; empty fields take the program's own folders.
struct TVM2ContainerPlaces {
  QString DataDir;   // with a trailing "/": labels, the world overview, the hgt folder
  QString CacheDir;  // with a trailing "/": the *.ccc files
  QString CimUrl;    // the world overview archive
  bool* WorldRefreshDue = nullptr;  // the settings' flag; null: never due
  bool NoWorldDownload = false;     // tests without an owner of downloads
  QString CitCacheUrl;  // the content service ("CITCACHE"); empty: the cache is never validated
  QString ZippedCitCacheUrl;  // its combined cell updates ("ZIPPED_CITCACHE")
};

class TVM2Container {
 public:
  static constexpr int kRowFirst = -180, kRowLast = 179;  // longitude bands
  static constexpr int kColFirst = -180, kColLast = 180;  // latitude half-degree bands

  explicit TVM2Container(const TVM2ContainerPlaces& places = {});
  ~TVM2Container();
  TVM2Container(const TVM2Container&) = delete;
  TVM2Container& operator=(const TVM2Container&) = delete;

  // Options, colour scheme and altitude colours from the settings (main thread).
  void SetSettings(const TVecMapSettings& settings);
  TVecMapSettings Settings() const;
  bool AdaptAltColors = false;

  // (Re)builds the grid from the container and cache files (main thread).
  void Load(bool reset);
  // Frees all cells and forgets the cache files; deletes them when asked.
  void Unload(bool deleteCache);
  void ClearCells();
  // Puts a freshly read cell into the grid: a container file's cell replaces
  // the slot's, a cache file's overlays its layers of positive version.
  void InsertItem(std::shared_ptr<TVM2Item> item);

  // Slots of the grid for a position (rad).
  void GetCellIndex(double lonRad, double latRad, int& row, int& col) const;
  void GetCellIndexFloor(double lonRad, double latRad, int& row, int& col) const;
  void GetCellRange(const TLoLaRect& rect, int& row1, int& col1, int& row2, int& col2) const;
  // The cell of a slot; null outside the grid or when empty.
  std::shared_ptr<TVM2Item> Cell(int row, int col) const;
  // The same while the caller holds Lock().
  std::shared_ptr<TVM2Item> CellLocked(int row, int col) const;
  int CellCount() const;

  bool TakeDataLoadedFlag() noexcept { return FDataChanged.exchange(false); }
  bool WaitForData(int timeoutMs);

  // Terrain elevation (m) at a position (rad), -16384 when unknown: SRTM
  // when asked for and above 15 m, otherwise the cell's altitude grid.
  double GetElevation(bool useSrtm, bool prefer1Arc, double lonRad, double latRad) const;
  // The slope shade of the cell holding the position; 0 without cell.
  int8_t GetSlopeShade(double sinAz, double cosAz, double lonRad, double latRad) const;

  // Altitude colours over the container's table (Windows colour values).
  uint32_t GetAltitudeColor(double altM) const;
  void GetAltitudeColorRGB(double altM, uint8_t rgb[3]) const;
  uint32_t GetAltitudeColor32(double altM) const;  // 0xAARRGGBB, alpha 255
  std::shared_ptr<const TAltColorTable> AltColors() const;
  void SetAltColors(const TAltColorTable& colors);
  // The 8-bit palette of the world overview, rebuilt when dirty.
  QList<unsigned int> Palette();
  void SetPaletteDirty() noexcept { FPaletteDirty = true; }
  bool PaletteDirty() const noexcept { return FPaletteDirty; }

  // The multi-read / exclusive-write lock of the grid, the lazy loading and the files.
  std::shared_mutex& Lock() const noexcept { return FLock; }
  // The file a cell's layer lies in (under the lock); empty when none.
  QString LayerFilePath(bool cache, int index) const;

  TSRTMData& Srtm() noexcept { return *FSrtm; }
  // The place names: the labels file's, read again by every load, and the cells' town names.
  TVM2Labels& Labels() noexcept { return *FLabels; }
  // The labels package was updated (main thread): its places are read again, the cells' names stay.
  void Labels0Callback();
  TVM2World& World() noexcept { return *FWorld; }
  const std::vector<std::vector<TLoLaPoint>>& NorthPolygons() const noexcept { return FNorthPolygons; }
  // Reads the northern polygons from a zip archive whose first entry holds
  // ">" lines between polygons and "lon<TAB>lat" lines in degrees.
  void LoadNorthPolygons(const QByteArray& zip);

  // --- Painting (vm2_paint.cpp)
  // The background of very small scales: the rectangle in BgColor and, when
  // 60 degrees north lies on or below the top edge, the northern polygons in
  // the colour of 25 m. Screen x = nx + kx * lon, y = ny + ky * lat (rad).
  void PaintBackground(QPainter& canvas, const QRect& rect, double nx, double kx, double ny, double ky) const;

  // The vector map drawn into the clip rectangle of a map window's canvas:
  // terrain, shading, areas, lines and, below the label scale, place names.
  // Screen x = nx + kx * lon, y = ny + ky * lat (rad); scale is the map's 1:n.
  void Paint(QPainter& canvas, const QRect& clip, bool fastPaint, int scale, double nx, double kx, double ny,
             double ky);
  // One cell's layers on a canvas: terrain (iso areas) and/or the area and
  // line layers of the mask. colors: the altitude colours to use, null for
  // the container's.
  void PaintItem(TVM2Item& cell, QPainter& canvas, uint32_t mask, bool drawLines, bool drawTerrain, int scale,
                 double nx, double kx, double ny, double ky, const TVM2RenderState& state,
                 const TVecMapSettings& s, const TAltColorTable* colors = nullptr) const;

  // One cell's area and line layers anti-aliased, with the pens and colours
  // of the anti-aliased screen (half-strength roads and railways).
  void PaintItemAA(TVM2Item& cell, QPainter& canvas, uint32_t mask, int scale, double nx, double kx, double ny,
                   double ky, const TVM2RenderState& state, const TVecMapSettings& s) const;

  // The terrain shading of a screen paint's work picture: per pixel from
  // the slopes (fine) or from a 3 x 3 kernel over heights (coarse).
  void ShadeFine(QImage& work, const QRect& clip, double nx, double kx, double ny, double ky,
                 const TVecMapSettings& s) const;
  void ShadeCoarse(QImage& work, const QRect& clip, const std::vector<std::shared_ptr<TVM2Item>>& cells,
                   bool srtmTerrain, int scale, double nx, double kx, double ny, double ky,
                   const TVM2RenderState& state, const TVecMapSettings& s) const;

  // One 256 x 256 tile (bitmap is made RGB32) from the loaded cells:
  // terrain coloured by height, slope and hill shading, areas and lines.
  // The frame is the calling worker's own scratch memory, made when null.
  void PaintVectorTile(QImage& bitmap, const ITransform& proj, TVM2PaintFrame*& frame, bool download);
  // The tile generator of the tile workers: false when no data is ready.
  bool GenerateVectorTile(QImage& bitmap, const ITransform& proj, bool download, void*& frame);
  static void FreeFrame(void* frame);
  // One cell's sea-level land areas filled into a tile in colour (0xAARRGGBB).
  void PaintTerrain32(TVM2Item& cell, QImage& bitmap, const ITransform& proj, uint32_t color,
                      TVM2PaintFrame& frame) const;
  // One cell's area and line layers (mask: bit n = layer n) into a tile at the map scale.
  void PaintTile(TVM2Item& cell, QImage& bitmap, const ITransform& proj, TVM2PaintFrame& frame, uint32_t mask,
                 int scale, const TVecMapSettings& s) const;

  // --- Cell updates (vm2_update.cpp); the caller holds Lock() exclusively.
  // Writes an update file (an 18-byte header whose first int16 is the new
  // version, then the layer's data) into the cache file of the cell at (row,
  // col): over the layer's old slot when it fits, else at the file's end;
  // then the cache record and the cell point at it. False when the cell has
  // no cache file or nothing was written.
  bool ApplyLayerUpdate(int row, int col, const QByteArray& update, int layer);
  // Applies the entries of a cell's update archive ("WT1_N093E010.ccit")
  // that belong to that cell; the number applied.
  int ApplyCombinedUpdate(int row, int col, const QByteArray& zip);

  // --- Export (vm2_export.cpp; main thread)
  // Export flags: bit n of byte 0 writes layer n (0-6; layer 6 with its
  // names), 0x100 the altitude grids, 0x10000 stores them deflated.
  // Keeps the flags, marks the cells of the rectangle (rad) widened by one
  // cell to the west and south, and returns the file's estimated size in
  // bytes (241 when no cell lies there); 0 for flags 0.
  int64_t SelectExportArea(const TLoLaRect& rect, int32_t flags);
  // Writes the marked cells as a container file with 88-byte index records:
  // an empty file when the flags are 0 or no map is loaded. Reports through
  // OnProgress ("Saving vector maps"). Throws EAppError when a file cannot be
  // written; the target is then left as it was.
  void ExportToFile(const QString& path);
  int32_t ExportFlags() const noexcept { return FExportFlags; }

  QStringList Folders() const;
  void SetFolders(const QStringList& folders);
  // The folder of the cache files (with a trailing "/"); a new one takes
  // effect at the next Load, the download manager's files go there too (main thread).
  QString CacheDir() const { return FPlaces.CacheDir; }
  void SetCacheDir(const QString& dir);
  // Adds a container file the user opened; false when it is listed already.
  bool AddContainerFile(const QString& path);
  QStringList ContainerFiles() const;
  QStringList CacheFiles() const;
  bool ContainersValid() const noexcept { return FContainersValid; }
  // Set by the download manager when the cache files match the service's list.
  void SetContainersValid(bool valid) noexcept { FContainersValid = valid; }
  // The cache's download manager; null without a content service address
  // (any thread: it is made once by the first Load and lives as long as the container).
  TVM2DownloadManager* Downloads() noexcept { return FDownloadsPtr.load(std::memory_order_acquire); }
  // Checks the cache files against the service's list; set with the download
  // manager, empty (nothing happens) without one.
  std::function<void()> OnStartValidation;
  std::function<void(int percent, const QString& text)> OnProgress;
  // Whether Load reloads the folders from the settings store (tests set their own).
  bool FoldersFromStore = true;

  double CellWidth() const noexcept { return FCellWidth; }
  double CellHeight() const noexcept { return FCellHeight; }
  size_t PointsLength() const;
  size_t RunsLength() const;

 private:
  static constexpr int kRows = kRowLast - kRowFirst + 1;
  static constexpr int kCols = kColLast - kColFirst + 1;
  static size_t SlotOf(int row, int col) noexcept {
    return static_cast<size_t>(row - kRowFirst) * kCols + static_cast<size_t>(col - kColFirst);
  }
  static bool InGrid(int row, int col) noexcept {
    return row >= kRowFirst && row <= kRowLast && col >= kColFirst && col <= kColLast;
  }
  void LoadBasicData();
  void FindFiles(QStringList& list, const QString& folder, const QString& pattern);
  void ReadHeaders(const QStringList& list, bool cache);
  void ClearCellsLocked();
  void InsertItemLocked(std::shared_ptr<TVM2Item> item, int row, int col);
  void GetCellIndexLocked(double lonRad, double latRad, int& row, int& col) const;
  void GetCellIndexFloorLocked(double lonRad, double latRad, int& row, int& col) const;
  void WriteExport(QFileDevice& out);
  // The area and line layers of a cell, with the plain or the anti-aliased column's rules.
  void PaintLines(TVM2Item& cell, QPainter& canvas, uint32_t mask, int scale, double nx, double kx, double ny,
                  double ky, const TVM2RenderState& state, const TVecMapSettings& s, bool aa) const;

  mutable std::shared_mutex FLock;
  std::vector<std::shared_ptr<TVM2Item>> FGrid;  // under FLock
  double FHalfDx = 0, FHalfDy = 0;              // under FLock, rad
  QStringList FFolders, FContainerFiles, FCacheFiles;  // written under FLock
  std::vector<TVM2Header> FCacheHeaders;
  size_t FPoints = 0, FRuns = 0;  // lengths of the shared drawing buffers, under FLock
  double FCellWidth = 0, FCellHeight = 0;
  std::atomic<bool> FContainersValid{false};
  std::atomic<bool> FDataChanged{false};
  std::atomic<bool> FPaletteDirty{true};
  std::atomic<bool> FFirstWait{true};
  TVM2ContainerPlaces FPlaces;

  mutable std::mutex FSettingsLock;
  TVecMapSettings FSettings;                       // under FSettingsLock
  std::shared_ptr<const TAltColorTable> FAltColors;  // under FSettingsLock
  QList<unsigned int> FPalette;

  std::vector<std::vector<TLoLaPoint>> FNorthPolygons;
  std::unique_ptr<TSRTMData> FSrtm;
  std::unique_ptr<TVM2Labels> FLabels;
  std::unique_ptr<TVM2World> FWorld;
  std::unique_ptr<TVM2DownloadManager> FDownloads;
  std::atomic<TVM2DownloadManager*> FDownloadsPtr{nullptr};
  bool FDownloadsStarted = false;
  int32_t FExportFlags = 0;
};
