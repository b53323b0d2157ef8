// Bringing the data packages (validation modules, 3D models, polars, the
// airports file, ...) up to date from the lists published beside them. The
// engine of the start-up downloader: it fetches through a caller-supplied
// function, so the thread and the HTTP request stay with the caller.
#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <vector>

enum TAutomaticDownload : int {
  adVali, adModels, adCon, adPts, adPlr, adGdx, adContest, adLabels0, ad3rdParty,
};

enum TAutomaticDownloadStyle : int { adsSingle, adsSingleZipped, adsList, adsHashlist, adsSingleHash };

struct TAutomaticDownloadInfo {
  TAutomaticDownload DownloadType = adVali;
  TAutomaticDownloadStyle DownloadStyle = adsSingle;
  QString URL;      // base link ending with "/"
  QString Hash;     // MD5 (hex) of the local file, for adsSingleHash
  QString RefFile;  // the list, or the single file
  QString Folder;   // target folder
};

// A name from a published list that may be fetched: not one of the lists,
// not a ".bat" script, longer than 3 characters and a plain file name (no
// folder part, "." or "..").
bool IsPackageFileName(const QString& name);
// The translated display name of a package ("polars").
QString PackageDisplayName(TAutomaticDownload package);
// "%s have been updated" with the names of the packages in package order;
// empty when nothing was updated.
QString UpdateNoticeText(const std::set<TAutomaticDownload>& updated);
// MD5 (lower-case hex) of a file; empty when it cannot be read.
QString FileMd5(const QString& path);

// Fetches a link into memory; nullopt when it failed.
using TPackageFetch = std::function<std::optional<QByteArray>(const QString& url)>;

class TPackageUpdater {
 public:
  explicit TPackageUpdater(TPackageFetch fetch) : FFetch(std::move(fetch)) {}

  // The state byte to keep (see AutomaticDownloadState); none by default.
  void SetStateByte(std::atomic<uint8_t>* state) noexcept { FState = state; }

  // Handles the packages in order and returns those updated. A file is only
  // replaced once its new content arrived completely; nothing fetched is run.
  // The entries of a zipped package land in its folder; entries with a
  // folder part are refused. An exception ends the run with what was
  // updated so far.
  std::set<TAutomaticDownload> Run(const std::vector<TAutomaticDownloadInfo>& plan);

 private:
  bool FetchInto(const QString& url, const QString& path);
  void RunOne(const TAutomaticDownloadInfo& info, std::set<TAutomaticDownload>& updated);
  void RunList(const TAutomaticDownloadInfo& info, const QByteArray& list, std::set<TAutomaticDownload>& updated);

  TPackageFetch FFetch;
  std::atomic<uint8_t>* FState = nullptr;
};
