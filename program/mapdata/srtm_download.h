// Fetches missing SRTM terrain cells in the background: a flight that is
// opened queues the one-degree cells under it; a thread takes them one at a
// time from a list of FTP and HTTP mirrors into the hgt folder, reports each
// file that arrived and, when the queue runs empty, asks for a repaint. The
// mirror list (srtmList.txt) is downloaded again when older than 30 days.
// A file reaches the hgt folder only whole: a complete zip archive, written
// under a temporary name and renamed.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "core/cthread.h"
#include "core/geo_rect.h"

class TCFtpClient;
class TCWebRequest;
class THostProgress;

enum class THostProtocol { hpFtp, hpHttp };

// One mirror.
struct THostItem {
  THostProtocol Protocol = THostProtocol::hpFtp;
  QString Name;    // host; for HTTP the URL start, scheme included
  QString Folder;  // FTP: changed into; HTTP: appended to Name
  QString UserName, Password;  // FTP login (empty: anonymous)
  QString Hint;    // shown while this mirror is tried
};

// The mirrors in the order they are tried.
class THostList {
 public:
  void Add(const THostItem& host) { FItems.push_back(host); }
  // An index outside the list is ignored.
  void Delete(int index);
  void Clear() noexcept { FItems.clear(); }
  int Count() const noexcept { return static_cast<int>(FItems.size()); }
  const THostItem& GetHost(int index) const { return FItems.at(static_cast<size_t>(index)); }
  // One mirror per line: protocol ("http" anywhere in it, any case, is HTTP;
  // anything else FTP), host, folder, user, password, hint, separated by
  // commas; lines with fewer than three fields are skipped. Replaces the list.
  void LoadFromStrings(const QStringList& data);
  // The same from a Windows-1252 file; false (list emptied) when unreadable.
  bool LoadFromFile(const QString& fileName);

 private:
  std::vector<THostItem> FItems;
};

class TSRTMDownload final : public TCThread {
 public:
  // (sender, percent done 0..100, text; empty text: nothing to show).
  using TOnProgressEvent = std::function<void(TSRTMDownload& sender, uint8_t percentDone, const QString& msg)>;
  // (sender, the path of the file that arrived; empty: the queue ran empty).
  using TOnTileEndEvent = std::function<void(TSRTMDownload& sender, const QString& tileName)>;

  // Rounds in which every mirror failed before a cell is dropped.
  static constexpr int kMaxRounds = 3;
  // Age (days) after which the mirror list is fetched again.
  static constexpr int kListMaxAgeDays = 30;

  // dlDir: the hgt folder; tmpDir: the temporary folder. Both are made when
  // missing (failures ignored). Partial downloads stay in memory: no half
  // file is left in either. The thread is not started.
  TSRTMDownload(const QString& dlDir, const QString& tmpDir);
  // Stops the thread and waits for it.
  ~TSRTMDownload() override;

  // Makes, wires and starts a downloader: listUrl is the mirror list's
  // address ("SRTM_LIST"; empty: only the stored list is used).
  static std::unique_ptr<TSRTMDownload> CreateWithParam(const QString& dlDir, const QString& tmpDir,
                                                        const QString& listUrl, TOnProgressEvent onProgress,
                                                        TOnTileEndEvent onTileEnd);

  // Set before the thread starts; events run on the download thread.
  TOnProgressEvent OnProgress;
  TOnTileEndEvent OnTileEnd;
  QString ListUrl;
  QString ListPath;  // the stored mirror list; empty: GetSrtmListPath()
  int FailPauseMs = 1000;  // pause after a round in which every mirror failed

  // Queues the cells of a rectangle (radians; l/r west and east, t/b the
  // two latitudes in either order). Cells beyond 60° of latitude and cells
  // whose file exists are left out; a cell is queued once per run, and
  // meeting a queued one again restarts its count of failed rounds. Any thread.
  void AddRect(const TLoLaRect& rect);
  // The proxy is applied again before the next file is fetched: a cell
  // queued after this call goes through the new proxy. Any thread.
  void ResetProxySettings() noexcept { FResetProxySettings.store(true); }
  // Asks the thread to end: waits and transfers stop early. Any thread.
  void Stop();
  bool Stopping() const noexcept { return FStop.load(); }

  // The queued file names in queue order. Any thread.
  QStringList Queue() const;
  // The file being fetched; empty when none.
  QString TileName() const;
  QString DlDir() const { return FDlDir; }

  // "N46E014.hgt.zip" for the cell whose south-west corner is (lonDeg, latDeg).
  static QString TileFileName(int lonDeg, int latDeg);
  // A complete zip archive: the local-file signature first and the end record
  // of the central directory within its last 64 KiB + 22 bytes.
  static bool IsWholeZip(const QByteArray& bytes);

 protected:
  void Execute() override;

 private:
  struct TQueued {
    QString Name;
    int Failures = 0;
  };
  void AddTile(int lonDeg, int latDeg);  // under FCs
  // Waits ms milliseconds unless told to stop.
  void ThreadSleep(int ms);
  void Progress(uint8_t percent, const QString& msg);
  void TileEnd(const QString& path);
  void ApplyProxy(TCWebRequest& request, TCFtpClient& ftp);
  void RefreshHostList(TCWebRequest& request, THostProgress& cancel);
  bool FetchHttp(const THostItem& host, const QString& tile, const QString& target, TCWebRequest& request,
                 THostProgress& cancel);
  bool FetchFtp(const THostItem& host, const QString& tile, const QString& target, TCFtpClient& ftp,
                QString& ftpHost, THostProgress& cancel);
  // The archive written over target through a temporary name; false when
  // it is not a whole zip or the write failed.
  static bool StoreTile(const QByteArray& bytes, const QString& target);

  QString FWhy;  // the download thread's last failure, for the report

  QString FDlDir;   // with a trailing "/"
  QString FTmpDir;  // with a trailing "/"
  mutable std::mutex FCs;           // guards the fields below it
  std::vector<TQueued> FDlList;     // queue order
  std::vector<uint8_t> FDownloaded;  // [lon -180..179][lat -90..90]: 1 once queued this run
  QString FTileName;
  std::atomic<bool> FResetProxySettings{false};
  std::atomic<bool> FStop{false};
  std::mutex FWaitLock;
  std::condition_variable FWake;
};
