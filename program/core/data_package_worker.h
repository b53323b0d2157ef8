// The start-up downloader of the data packages: a worker thread that plans
// the packages from the requested set and the files on disk, brings them up
// to date from the package site through the program's HTTP request, calls
// the callbacks of updated packages on its own thread and hands one notice
// naming what was updated to the main thread.
#pragma once

#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "core/cthread.h"
#include "core/data_packages.h"

class TUrlContainer;

using TAutomaticDownloads = std::set<TAutomaticDownload>;

// 0 until the downloader has handled its first package, 2 once a package's
// first file has been fetched, otherwise 1. Any thread.
uint8_t AutomaticDownloadState() noexcept;
// Back to 0 (tests, a second run in one process).
void ResetAutomaticDownloadState() noexcept;

// The package site ("http://host", no trailing "/"): the site of the URL
// table's airspace packages, which the other packages share.
QString DataPackageSite(const TUrlContainer& urls);

// The packages to fetch, in package order, with links on siteBase and
// folders in the data folder. The airports file is always checked. Models
// and contest schemes shipped in the program folder, and its handicap list,
// are first copied where the data folder lacks them; the conversion
// programs are left out when all of them are present.
std::vector<TAutomaticDownloadInfo> BuildDownloadPlan(const TAutomaticDownloads& items, const QString& siteBase);

// Shows the notice (header, text) after delayMs; runs on the main thread.
using TUpdateNoticeSink = std::function<void(const QString& header, const QString& text, int delayMs)>;

class TAutomaticDownloader final : public TCThread {
 public:
  using TCallback = std::function<void(TAutomaticDownloader* sender)>;

  // Plans at once (main thread); the thread starts with Start.
  TAutomaticDownloader(const TAutomaticDownloads& items, const QString& siteBase, TUpdateNoticeSink notice);

  // The procedure to call, on the worker thread, when that package was
  // updated. Registrations after the run has ended have no effect.
  void RegisterCalback(TAutomaticDownload package, TCallback callback);
  // Whether the notice is shown at the end (default true).
  void SetNotify(bool notify) noexcept { FNotify = notify; }
  // Starts the run; the object frees itself when done (needs the
  // application object). The caller does not touch it afterwards, except
  // from its callbacks.
  void Start();

  const std::vector<TAutomaticDownloadInfo>& Plan() const noexcept { return FList; }
  // The packages updated in this run; complete when the callbacks run.
  TAutomaticDownloads Updated() const;

  // Header of the notice.
  static QString NoticeHeader();
  static constexpr int NoticeDelayMs = 30000;

 protected:
  // Not registered with the library: the run needs no library thread slot.
  void Execute() override;

 private:
  std::vector<TAutomaticDownloadInfo> FList;
  std::atomic<bool> FNotify{true};
  TAutomaticDownloads FUpdated;
  std::map<TAutomaticDownload, TCallback> FCallbacks;
  TUpdateNoticeSink FNoticeSink;
  mutable std::mutex FLock;  // FUpdated, FCallbacks
};
