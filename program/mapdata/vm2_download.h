// Keeps the shipped vector-map cache files current with the content service:
// validates the cache files against the service's header hashes (replacing
// the whole set when they differ) and keeps the version dump, the table of
// every cell layer's newest version. Whole-file requests run asynchronously
// and complete on the main thread; every step goes to cit.log. Cell updates
// (the layers older than the dump's) are fetched on the caller's thread with
// the caller's own request and written into the cache files.
#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "core/geo_rect.h"

class TCWebRequest;
class TVM2Container;
class TVM2Item;

// One cell update waiting to be fetched and applied.
struct TUpdateItem {
  int32_t Row = 0;
  int32_t Col = 0;
  uint8_t Layer = 0;  // single updates; combined ones carry all their layers
  QByteArray Response;
  bool Ok = false;
  bool Combined = false;
};

class TVM2DownloadManager {
 public:
  // baseUrl: the "CITCACHE" address ending with "/"; folder: the cache
  // folder with a trailing "/"; zippedUrl: the "ZIPPED_CITCACHE" address of
  // the combined cell updates.
  TVM2DownloadManager(TVM2Container& container, const QString& baseUrl, const QString& folder,
                      const QString& zippedUrl = QString());
  ~TVM2DownloadManager();
  TVM2DownloadManager(const TVM2DownloadManager&) = delete;
  TVM2DownloadManager& operator=(const TVM2DownloadManager&) = delete;

  // Opens the version dump, removes leftover update files and starts the
  // version-dump check.
  void Initialize();
  void GetContainersValidation();
  void GetVerDumpValidation();

  // The layer's version in the dump; 0 without dump or outside it.
  int16_t GetOnlineVersion(int row, int col, int layer) const;
  // The cell's own version; a layer with data at version 0 counts as 2.
  int16_t GetLocalVersion(int row, int col, int layer) const;
  bool IsRectUpToDate(const TLoLaRect& rect, uint32_t mask) const;
  int32_t CountOutdatedLayers(const TLoLaRect& rect, uint32_t mask) const;

  // "N%3.3dE%3.3d" with S and W for negative values (column, row).
  static QString CellName(int row, int col);
  // The cell name of the cell holding the position (rad).
  QString GetTileName(double lonRad, double latRad) const;
  // "<CODE>_<cell>.ccit" in the cache folder.
  QString GetLayerFileName(int row, int col, int layer) const;
  QString GetUpdateUrl(const TUpdateItem& item) const;

  // Layer sets: fetched together as one archive per cell, or one file per layer.
  static constexpr uint32_t kCombinedSet = (1u << 0) | (1u << 3) | (1u << 4) | (1u << 5) | (1u << 8) | (1u << 15);
  static constexpr uint32_t kSingleSet = (1u << 1) | (1u << 2) | (1u << 9) | (1u << 10) | (1u << 11) | (1u << 12);
  // Fetches the outdated layers of mask in the rectangle's cells and writes
  // them into the cache files. Each cell layer is compared once until Reset;
  // tiles wait for a layer while its Downloading flag is set. Any thread;
  // takes the container's lock exclusively, never while fetching.
  void DownloadRect(const TLoLaRect& rect, uint32_t mask, TCWebRequest& request);
  // Forgets which cell layers were compared.
  void ResetState();
  void Reset() { ResetState(); }
  std::atomic<int32_t> Queued{0};
  std::atomic<int32_t> Done{0};
  std::atomic<int32_t> TotalCells{0};
  static QString GetLayerCode(int layer);
  static QString GetLayerFolder(int layer);
  bool HasVersionDump() const;
  // Later files go to this folder (with a trailing "/"; main thread).
  void SetFolder(const QString& folder) { FFolder = folder; }

  // After the version dump was found current (UM_REFRESHMAPS).
  std::function<void()> OnRefreshMaps;

 private:
  void CheckContainerHashes(const QByteArray* response);
  void CheckVersionDumpHash(const QByteArray& response);
  void GetVerDump();
  void GetContainers();
  void Request(const QString& path, std::function<void(const QByteArray&)> done);
  // Under the container's exclusive lock: marks the set's layers of mask as
  // compared and adds the outdated ones (all, or stops at the first) to layers.
  bool NeedsUpdateLocked(const TVM2Item& cell, int row, int col, uint32_t mask, uint32_t set, bool all,
                         std::vector<int>& layers);

  TVM2Container& FContainer;
  QString FBaseUrl;
  QString FFolder;
  QString FZippedUrl;
  std::vector<uint32_t> FComparedLayers;  // per grid slot, under the container's lock
  bool FHashLoaded = false;
  QByteArray FOnlineHashes;
  int FContainerDownloads = 0;  // whole-set downloads this run
  mutable std::mutex FDumpLock;
  QByteArray FVersionDump;  // under FDumpLock; empty: none
  bool FDumpOpen = false;   // under FDumpLock
  // Completions that arrive after the manager went do nothing.
  std::shared_ptr<int> FAlive = std::make_shared<int>(0);
};
