// The program's one tile layer: web tiles of several sources, cached in the
// SQLite file tiles.db, held in memory in sorted lists, fetched by eight
// worker threads, and painted with stretched substitutes while missing. The
// unwanted-tile list says which ranges a source does not serve.
//
// Threads: everything here runs on the main thread except the worker
// handlers (HandleTile*, BuildTileUrl), which touch only the locked worker
// lists, the database (its connection is serialised) and the hand-over of a
// downloaded unwanted-tile list. Workers read URL templates, settings and
// callbacks from an immutable snapshot.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "mapdata/tile_types.h"

class ITransform;
class QIODevice;
class QPainter;
class TCSQLiteDatabase;
class TCSQLiteStatement;
class TTileWorker;

// What the workers read, replaced as a whole when anything changes.
struct TTileWorkerSnapshot {
  std::array<QStringList, kTileSourceCount> Urls;  // templates by source slot
  QString CustomTileUrl;     // the user's template
  QString SatelliteHost;     // "https://{s}.host": {s} becomes a sub-domain "a" to "d"
  QString SatelliteToken;    // the satellite service's access token (never logged)
  QString UnwantedListUrl;   // where the unwanted-tile list is published
  // Renders a vector-map tile into the 256 x 256 bitmap; frame is the
  // worker's own renderer state, kept between tiles. True on success.
  std::function<bool(QImage& bitmap, const ITransform& proj, bool download, void*& frame)> Generate;
  std::function<void(void* frame)> FreeFrame;
  // Weather data of a tile (null: none).
  std::function<void*(int64_t x, int64_t y, int64_t z)> Vectorise;
  // A tile arrived (worker thread): the handler only posts a message.
  std::function<void(bool finished)> Refresh;
};

class TTileContainer {
 public:
  // Day count of the local time (days since 30 December 1899, with fraction).
  using TClock = std::function<double()>;

  // Builds everything empty and starts the workers (eight in the program).
  explicit TTileContainer(int workerCount = 8);
  ~TTileContainer();
  TTileContainer(const TTileContainer&) = delete;
  TTileContainer& operator=(const TTileContainer&) = delete;

  // --- Cache database
  // Opens tiles.db: limits the satellite table, creates the missing tables,
  // prepares the reads, empties the custom table and queues the download of
  // the unwanted-tile list. False when it cannot be opened: the container
  // then works without a database.
  bool LoadFromFile(const QString& path);
  // Stores a downloaded file with the current time (any thread).
  bool StoreTile(const TRawTile& tile);
  // A new tile read from the database, or null (nothing there, or a source
  // that is not cached). An empty blob or a broken picture gives a tile
  // with a null bitmap.
  std::unique_ptr<TBitmapTile> LoadTileFromDatabase(TTileSource src, double& date, bool& ok, bool& found, int64_t x,
                                                    int64_t y, int64_t z);
  // Prunes the satellite table to at most limitMB - 5 MiB: oldest tiles of
  // the deepest zoom first, in batches of up to 199.
  void LimitDigiGlobeCache(int limitMB);
  bool HasDatabase() const noexcept { return FDatabaseOpen; }
  // For tests: the open connection.
  TCSQLiteDatabase* Database() const noexcept { return FCDB.get(); }

  // --- Cache maintenance (main thread)
  void ClearCache(TTileSource src);
  void ClearDownloaded(TTileSource src);
  void ClearParentCache();
  void ClearDatabase();
  // Painting waits up to this many seconds for missing tiles.
  void BlockUntil(double seconds);
  void Unblock();
  // Workers apply the proxy settings again before their next tile.
  void ResetProxySettings();
  void Devel_ToggleShades();

  // --- Workers' inputs
  std::shared_ptr<const TTileWorkerSnapshot> Snapshot() const;
  // Changes a copy of the snapshot and publishes it.
  void UpdateSnapshot(const std::function<void(TTileWorkerSnapshot&)>& change);
  int ProxyGeneration() const noexcept { return FProxyGeneration.load(); }
  // The URL of a tile: a template of the source's list picked at random, the
  // satellite service, or the custom template; empty without one.
  QString BuildTileUrl(int64_t x, int64_t y, int64_t z, TTileSource src) const;
  // Worker handlers.
  void HandleTileDownloaded(int64_t x, int64_t y, int64_t z, TTileSource src, const QByteArray& data);
  void HandleTileGenerated(int64_t x, int64_t y, int64_t z, TTileSource src, QImage* bitmap);
  void HandleTileVectorised(int64_t x, int64_t y, int64_t z, TTileSource src, void* data);
  // The worker queue: takes the tile a worker serves next (null when empty).
  std::unique_ptr<TTile> TakeQueuedTile();
  size_t QueuedCount() const;
  // The index a worker takes from a queue of n: one of the newest quarter.
  static size_t PickQueueIndex(size_t n, uint32_t random) noexcept;
  void StopWorkers();

  // --- Painting (main thread)
  // The tiles covering rect (radians) at the view's zoom, borrowed from the
  // caches; count receives how many tiles cover it.
  std::vector<TTile*> GetPaintList(const TLoLaRect& rect, const ITransform& proj, TTileSource src, bool shade,
                                   bool download, bool quick, bool parents, bool ceil, int& count);
  // Paints one source over a pixel rectangle.
  void Paint(QPainter& canvas, const QRect& rect, const ITransform& proj, TTileSource src, bool shade, bool download,
             bool quick, bool ceil);
  // A square satellite picture around a position (radians), null while tiles are missing.
  QImage GetThumbBmp(double lon, double lat, double lonWidth, int pixWidth, int ppi);
  // Shading coverage and the other availability rules.
  static bool IsTileAvailable(TTileSource src, int64_t x, int64_t y, int64_t z) noexcept;
  // The weight (percent) of shading at a zoom, in or out of the two boxes.
  static int ShadeWeight(int64_t zoom, bool inBox) noexcept;
  static bool InShadeBox(const TLoLaRect& bounds) noexcept;
  // Blends the shading picture into the tile.
  static void ShadeTile(TBitmapTile& tile, const QImage& shade);
  // The square of an ancestor K levels up stretched onto a whole tile.
  static QImage StretchSquare(const QImage& ancestor, int k, int64_t x, int64_t y, bool smooth);
  static constexpr QRgb kNeutralShade = 0xFF949494;  // RGB(148, 148, 148)
  static constexpr QRgb kBackground = 0xFFBFBFBF;    // RGB(191, 191, 191)
  static constexpr QRgb kWaterColor = 0x3783B5;

  // --- Unwanted-tile list (main thread)
  // True when the tile may be fetched; range gets the deciding range or null.
  bool IsWanted(const TTile& tile, const TTileRange** range) const;
  void DownloadUnwantedList();
  bool LoadUnwantedListFromStream(QIODevice& stream, int& errorLine);
  bool LoadUnwantedListFromBytes(const QByteArray& bytes, int& errorLine);
  QByteArray SaveUnwantedListToBytes();
  void SaveUnwantedListToStream(QIODevice& stream);
  // Written atomically; false (and the old file kept) when it fails.
  bool SaveUnwantedListToFile(const QString& path);
  TTileSource ParseSourceHeader(const QString& text);
  const std::vector<TTileRange>& UnwantedList() const noexcept { return FUnwantedList; }
  QStringList TileUrls(TTileSource src) const;

  // --- Developer operations (positions in radians)
  void Devel_AddSingle(double lon, double lat);
  void Devel_SetRangeStart(double lon, double lat);
  void Devel_SetRangeEnd(double lon, double lat);
  bool Devel_HasRange() const noexcept { return FHasRangeStart && FHasRangeEnd; }
  void Devel_AddRange(int recursiveLevels);

  // --- State
  bool VerboseMode = false;
  // Vector-map tiles come shaded from the renderer (held in memory only).
  static bool ShadeOnTheFly() noexcept;
  static void SetShadeOnTheFly(bool on) noexcept;
  int LastZoom() const noexcept { return FLastZoom; }
  TTileSource LastSrc() const noexcept { return FLastSrc; }
  size_t CacheCount() const noexcept { return FCache.size(); }
  size_t ParentCacheCount() const noexcept { return FParentCache.size(); }
  bool InNotFound(const TTile& tile) const;
  bool InDownloaded(const TTile& tile) const;
  // The clock of the paint wait; tests inject their own.
  TClock Now = &TTileContainer::SystemNow;
  static double SystemNow();

  // Weather tiles: painting and releasing their data.
  std::function<void(QPainter& canvas, void* data, const QRect& bounds)> OnTileVecPaintWeather;
  std::function<void(void*& data)> OnTileVecFreeWeather;
  // Night overlay events, offered for the weather manager; nothing paints tsNight.
  std::function<bool(int64_t x, int64_t y, int64_t z, QImage& texture)> OnNightTileNeeded;
  std::function<int(double lon, double lat)> OnNightCoordAlpha;

  // --- Label tiles (main thread)
  // Whether a new label in its cell replaces the one there (remove) and is placed (add).
  using TTileLabelCompRequested =
      std::function<void(const TLabelObject& addee, const TLabelObject& comparee, int64_t z, bool& add, bool& remove)>;
  // The providers put their labels into the table and the list; false: no list.
  using TTileLabelFillRequested = std::function<bool(TLabelTile& tile, TLabelTable& table,
                                                     std::vector<TLabelObject>& list,
                                                     const TTileLabelCompRequested& compare)>;
  // A label's text, anchor (rad), size (points), fill and outline colours and kind.
  using TTileLabelInfoRequested =
      std::function<void(const TLabelObject& label, const ITransform& proj, QString& name, double& lon, double& lat,
                          int& size, QColor& clrIn, QColor& clrOut, TLabelType& type)>;
  TTileLabelFillRequested OnTileLabelFillRequested;
  TTileLabelCompRequested OnTileLabelCompRequested;
  TTileLabelInfoRequested OnTileLabelInfoRequested;
  // The base map or satellite layer is shown: labels draw as halo pictures.
  bool LabelsOverPictures = false;

  // Fills a label tile's labels through the providers; a provider that
  // gives no list leaves them as they were.
  void LabeliseTile(TLabelTile& tile, const ITransform& proj);
  // None without an info callback.
  std::optional<TLabelTile::TTileLabel> CreateTileLabel(const TLabelObject& label, const ITransform& proj);
  // The label drawn with a three-step halo of the outline colour, 6 pixels
  // of margin on every side; "PELMORA_LABEL_DOT" (any case) is a dot of
  // the size's diameter.
  static QImage CreateTileLabelBitmap(const QString& name, int size, const QColor& clrIn, const QColor& clrOut);
  // The dot under place labels (null until the first label tile).
  const QImage& Dot() const noexcept { return FDot; }

 private:
  using TTileList = std::vector<std::unique_ptr<TTile>>;
  static size_t LowerBound(const TTileList& list, const TTile& probe);
  static TTile* Find(const TTileList& list, const TTile& probe);
  static void InsertSorted(TTileList& list, std::unique_ptr<TTile> tile);
  static bool ContainsAddress(const std::vector<TTile>& list, const TTile& probe);
  static bool InsertAddress(std::vector<TTile>& list, const TTile& tile);

  bool CreateTableIfNotExists(const QString& table);
  bool ExecuteSql(const QString& sql);
  // The first column of the first row as a real; false when no row or failure.
  bool QueryReal(const QString& sql, double& value);
  bool QueueTile(TTileSource src, TTileList& queue, int64_t x, int64_t y, int64_t z);
  void TrimCache(int64_t x1, int64_t y1, int64_t x2, int64_t y2, TTileSource src);
  void TrimParentCache(int64_t x1, int64_t y1, int64_t x2, int64_t y2, TTileSource src);
  std::unique_ptr<TBitmapTile> GetShadeTile(TTileList& queue, int64_t x, int64_t y, int64_t z);
  std::unique_ptr<TBitmapTile> GetSubstituteTile(TTileSource src, int levels, bool& queued, TTileList& queue,
                                                 bool download, bool cacheOnly, bool takeChildren, int64_t x,
                                                 int64_t y, int64_t z);
  std::unique_ptr<TBitmapTile> StretchFromAncestor(TTileSource src, int levels, bool& queued, TTileList& queue,
                                                   bool download, bool cacheOnly, int64_t x, int64_t y, int64_t z);
  std::unique_ptr<TBitmapTile> ComposeFromChildren(TTileSource src, bool& queued, TTileList& queue, bool download,
                                                   int64_t x, int64_t y, int64_t z);
  bool IsWanted(TTileSource src, int64_t x, int64_t y, int64_t z, const TTileRange** range) const;
  void PaintTile(QPainter& canvas, const TTile& tile, const ITransform& proj);
  // The paint wait: a local event loop that delivers no paint to any window.
  void WaitForTiles(QPainter& canvas, const QRect& rect, const ITransform& proj, TTileSource src, bool shade,
                    bool ceil, std::vector<TTile*>& list, int& count);
  void TakeUnwantedStream();
  bool IsRangeMark(const TTile& tile) const;

  std::unique_ptr<TCSQLiteDatabase> FCDB;
  std::atomic<bool> FDatabaseOpen{false};
  std::array<std::unique_ptr<TCSQLiteStatement>, kTileSourceCount> FSelects;
  int FLastZoom = -1;
  TTileSource FLastSrc = tsVectorMap;

  mutable std::mutex FSnapshotLock;
  std::shared_ptr<const TTileWorkerSnapshot> FSnapshot;
  std::atomic<int> FProxyGeneration{0};

  mutable std::mutex FQueueLock;
  TTileList FWorkerQueue;
  std::mutex FWorkerCacheLock;
  TTileList FWorkerCache;
  mutable std::mutex FNotFoundLock;
  std::vector<TTile> FNotFoundList;
  std::mutex FUnwantedStreamLock;
  std::unique_ptr<QByteArray> FUnwantedStream;

  std::vector<TTileRange> FUnwantedList;
  std::vector<TTile> FDownloadedList;
  TTileList FCache;
  TTileList FParentCache;
  double FBlockUntil = -16384;
  TTile FDevelRangeStart, FDevelRangeEnd;
  bool FHasRangeStart = false, FHasRangeEnd = false;
  bool FPainting = false;
  QImage FDot;

  std::vector<std::unique_ptr<TTileWorker>> FWorkers;
};
