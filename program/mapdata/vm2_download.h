// Keeps the shipped vector-map cache files current with the content service:
// validates the cache files against the service's header hashes (replacing
// the whole set when they differ) and keeps the version dump, the table of
// every cell layer's newest version. Whole-file requests run asynchronously
// and complete on the main thread; every step goes to cit.log.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "core/geo_rect.h"

class TVM2Container;

class TVM2DownloadManager {
 public:
  // baseUrl: the "CITCACHE" address ending with "/"; folder: the cache
  // folder with a trailing "/".
  TVM2DownloadManager(TVM2Container& container, const QString& baseUrl, const QString& folder);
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

  TVM2Container& FContainer;
  QString FBaseUrl;
  QString FFolder;
  bool FHashLoaded = false;
  QByteArray FOnlineHashes;
  int FContainerDownloads = 0;  // whole-set downloads this run
  mutable std::mutex FDumpLock;
  QByteArray FVersionDump;  // under FDumpLock; empty: none
  bool FDumpOpen = false;   // under FDumpLock
  // Completions that arrive after the manager went do nothing.
  std::shared_ptr<int> FAlive = std::make_shared<int>(0);
};
