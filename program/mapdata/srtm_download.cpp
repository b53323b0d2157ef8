#include "mapdata/srtm_download.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "binding/ftp_client.h"
#include "binding/host_progress.h"
#include "binding/host_thrd.h"
#include "binding/streams.h"
#include "binding/web_request.h"
#include "core/ansi_text.h"
#include "core/app_paths.h"
#include "core/http_utils.h"
#include "core/map_data_failures.h"
#include "core/save_file.h"
#include "mapdata/srtm_data.h"

namespace {

constexpr int kTimeoutSec = 30;
QString TerrainKind() { return QCoreApplication::translate("MapData", "terrain"); }
constexpr int kLonCells = 360;  // -180..179
constexpr int kLatCells = 181;  // -90..90
constexpr int kMaxLat = 60;     // the SRTM cover

QString WithSlash(const QString& dir) {
  if (dir.isEmpty() || dir.endsWith(QLatin1Char('/'))) return dir;
  return dir + QLatin1Char('/');
}

// Degrees of a bound in radians, snapped to a whole degree within float
// noise: a flight that ends exactly on 46° does not reach into the next cell.
double BoundDeg(float rad) {
  const double deg = static_cast<double>(rad) * 180.0 / std::numbers::pi;
  const double whole = std::round(deg);
  return std::abs(deg - whole) < 1e-5 ? whole : deg;
}

// A transfer of the thread stops as soon as the thread is told to.
class TStopProgress final : public THostProgress {
 public:
  explicit TStopProgress(const TSRTMDownload& owner) : FOwner(owner) {}
  bool Progress(int64_t, int64_t) override { return !FOwner.Stopping(); }

 private:
  const TSRTMDownload& FOwner;
};

QByteArray StreamBytes(const TCStreamBase& stream) {
  int32_t size = 0;
  const void* bytes = stream.GetContentPtr(size);
  return bytes && size > 0 ? QByteArray(static_cast<const char*>(bytes), size) : QByteArray();
}

}  // namespace

// --- THostList

void THostList::Delete(int index) {
  if (index < 0 || index >= Count()) return;
  FItems.erase(FItems.begin() + index);
}

void THostList::LoadFromStrings(const QStringList& data) {
  FItems.clear();
  for (const QString& line : data) {
    const QStringList f = SplitDelimited(line, QLatin1Char(','), true);
    if (f.size() < 3) continue;
    THostItem host;
    host.Protocol = f[0].toLower().contains(QLatin1String("http")) ? THostProtocol::hpHttp : THostProtocol::hpFtp;
    host.Name = f[1];
    host.Folder = f[2];
    host.UserName = f.value(3);
    host.Password = f.value(4);
    host.Hint = f.value(5);
    FItems.push_back(std::move(host));
  }
}

bool THostList::LoadFromFile(const QString& fileName) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) {
    FItems.clear();
    return false;
  }
  LoadFromStrings(SplitTextLines(DecodeWindows1252(file.readAll())));
  return true;
}

// --- TSRTMDownload

TSRTMDownload::TSRTMDownload(const QString& dlDir, const QString& tmpDir)
    : FDlDir(WithSlash(dlDir)), FTmpDir(WithSlash(tmpDir)),
      FDownloaded(static_cast<size_t>(kLonCells) * kLatCells, 0) {
  QDir().mkpath(FDlDir);
  QDir().mkpath(FTmpDir);
}

TSRTMDownload::~TSRTMDownload() {
  Stop();
  Join();
}

std::unique_ptr<TSRTMDownload> TSRTMDownload::CreateWithParam(const QString& dlDir, const QString& tmpDir,
                                                              const QString& listUrl, TOnProgressEvent onProgress,
                                                              TOnTileEndEvent onTileEnd) {
  auto download = std::make_unique<TSRTMDownload>(dlDir, tmpDir);
  download->ListUrl = listUrl;
  download->OnProgress = std::move(onProgress);
  download->OnTileEnd = std::move(onTileEnd);
  download->start();
  return download;
}

QString TSRTMDownload::TileFileName(int lonDeg, int latDeg) {
  // The reader's own name: a cell that arrives is found under it.
  return TSRTMData::CellFileName(lonDeg, latDeg, false);
}

bool TSRTMDownload::IsWholeZip(const QByteArray& bytes) {
  if (bytes.size() < 22 || !bytes.startsWith(QByteArrayLiteral("PK\x03\x04"))) return false;
  const qsizetype from = std::max<qsizetype>(0, bytes.size() - (65535 + 22));
  const qsizetype end = bytes.lastIndexOf(QByteArrayLiteral("PK\x05\x06"));
  // The end record is 22 bytes plus its comment, and ends the archive.
  if (end < from || end + 22 > bytes.size()) return false;
  const auto commentLength = static_cast<qsizetype>(static_cast<uint8_t>(bytes[end + 20]) |
                                                    (static_cast<uint8_t>(bytes[end + 21]) << 8));
  return end + 22 + commentLength == bytes.size();
}

void TSRTMDownload::AddRect(const TLoLaRect& rect) {
  if (!std::isfinite(rect.l) || !std::isfinite(rect.r) || !std::isfinite(rect.t) || !std::isfinite(rect.b)) return;
  const double west = BoundDeg(rect.l), east = BoundDeg(rect.r);
  const double lat1 = BoundDeg(rect.t), lat2 = BoundDeg(rect.b);
  // Whichever latitude is smaller is the south; a cell is named after its
  // south-west corner, so every bound is floored.
  const int south = std::max(static_cast<int>(std::floor(std::min(lat1, lat2))), -kMaxLat - 1);
  const int north = std::min(static_cast<int>(std::floor(std::max(lat1, lat2))), kMaxLat + 1);
  const int lonFrom = std::max(static_cast<int>(std::floor(std::min(west, east))), -180);
  const int lonTo = std::min(static_cast<int>(std::floor(std::max(west, east))), 179);
  std::lock_guard<std::mutex> lock(FCs);
  for (int lat = south; lat <= north; ++lat)
    for (int lon = lonFrom; lon <= lonTo; ++lon) AddTile(lon, lat);
}

void TSRTMDownload::AddTile(int lonDeg, int latDeg) {
  if (std::abs(latDeg) > kMaxLat) return;
  const QString name = TileFileName(lonDeg, latDeg);
  for (TQueued& queued : FDlList)
    if (queued.Name == name) {
      queued.Failures = 0;
      return;
    }
  uint8_t& seen = FDownloaded[static_cast<size_t>(lonDeg + 180) * kLatCells + static_cast<size_t>(latDeg + 90)];
  if (seen || QFileInfo::exists(FDlDir + name)) return;
  FDlList.push_back({name, 0});
  seen = 1;
}

void TSRTMDownload::Stop() {
  {
    std::lock_guard<std::mutex> lock(FWaitLock);
    FStop.store(true);
  }
  FWake.notify_all();
}

QStringList TSRTMDownload::Queue() const {
  std::lock_guard<std::mutex> lock(FCs);
  QStringList names;
  for (const TQueued& queued : FDlList) names << queued.Name;
  return names;
}

QString TSRTMDownload::TileName() const {
  std::lock_guard<std::mutex> lock(FCs);
  return FTileName;
}

void TSRTMDownload::ThreadSleep(int ms) {
  std::unique_lock<std::mutex> lock(FWaitLock);
  FWake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return FStop.load(); });
}

void TSRTMDownload::Progress(uint8_t percent, const QString& msg) {
  if (OnProgress) OnProgress(*this, percent, msg);
}

void TSRTMDownload::TileEnd(const QString& path) {
  if (OnTileEnd) OnTileEnd(*this, path);
}

void TSRTMDownload::ApplyProxy(TCWebRequest& request, TCFtpClient& ftp) {
  SetRequestProxy(request);
  SetFtpProxy(ftp);
}

void TSRTMDownload::RefreshHostList(TCWebRequest& request, THostProgress& cancel) {
  const QString listPath = ListPath.isEmpty() ? GetSrtmListPath() : ListPath;
  const QFileInfo info(listPath);
  const bool stale =
      !info.exists() || info.lastModified().daysTo(QDateTime::currentDateTime()) > kListMaxAgeDays;
  if (!stale || ListUrl.isEmpty()) return;
  const QString server = QUrl(ListUrl).host();
  Progress(0, QStringLiteral("Downloading the SRTM mirror list from %1...").arg(server));
  TCStreamMemory body;
  int32_t code = -1;
  QString contentType;
  const int32_t result = request.GetProgress(ListUrl, QString(), &body, nullptr, code, contentType, &cancel);
  const QByteArray bytes = StreamBytes(body);
  // A failed fetch leaves the stored list as it was.
  if (result == TCWebRequest::kOk && code >= 200 && code <= 299 && !bytes.isEmpty()) {
    QDir().mkpath(info.absolutePath());
    QSaveFile file(listPath);
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size()) CommitWhole(file);
  } else if (!Stopping()) {
    ReportMapDataFailure(TerrainKind(), HttpFailureText(ListUrl, result, code));
  }
  Progress(0, QString());
}

bool TSRTMDownload::StoreTile(const QByteArray& bytes, const QString& target) {
  if (!IsWholeZip(bytes)) return false;
  QSaveFile file(target);
  if (!file.open(QIODevice::WriteOnly)) return false;
  if (file.write(bytes) != bytes.size()) {
    file.cancelWriting();
    return false;
  }
  return CommitWhole(file);
}

bool TSRTMDownload::FetchHttp(const THostItem& host, const QString& tile, const QString& target,
                              TCWebRequest& request, THostProgress& cancel) {
  Progress(0, QStringLiteral("%1...").arg(host.Hint));
  TCStreamMemory body;
  int32_t code = -1;
  QString contentType;
  const int32_t result =
      request.GetProgress(host.Name + host.Folder + tile, QString(), &body, nullptr, code, contentType, &cancel);
  if (result != TCWebRequest::kOk || code < 200 || code > 299) {
    FWhy = HttpFailureText(host.Name + host.Folder + tile, result, code);
    return false;
  }
  if (StoreTile(StreamBytes(body), target)) return true;
  FWhy = QCoreApplication::translate("MapData", "%1 from %2 is no complete archive").arg(tile, host.Name);
  return false;
}

bool TSRTMDownload::FetchFtp(const THostItem& host, const QString& tile, const QString& target, TCFtpClient& ftp,
                             QString& ftpHost, THostProgress& cancel) {
  // Another host or another login needs a session of its own.
  const QString login = host.Name + QChar(1) + host.UserName + QChar(1) + host.Password;
  if (ftp.Connected() && ftpHost != login) ftp.Quit();
  ftp.SetServer(host.Name, host.UserName, host.Password);
  Progress(0, QStringLiteral("%1...").arg(host.Hint));
  FWhy = QCoreApplication::translate("MapData", "no answer from %1").arg(host.Name);
  if (!ftp.Connected()) {
    ftpHost.clear();
    if (ftp.Connect(&cancel) != TCFtpClient::kOk) return false;
    ftpHost = login;
  }
  // The partial file stays in memory: only a whole archive reaches the folder.
  TCStreamMemory body;
  FWhy = QCoreApplication::translate("MapData", "%1 is not on %2").arg(tile, host.Name);
  if (ftp.ChangeDir(host.Folder, &cancel) != TCFtpClient::kOk) return false;
  if (ftp.Retrieve(tile, &body, &cancel) != TCFtpClient::kOk) return false;
  if (StoreTile(StreamBytes(body), target)) return true;
  FWhy = QCoreApplication::translate("MapData", "%1 from %2 is no complete archive").arg(tile, host.Name);
  return false;
}

void TSRTMDownload::Execute() {
  const TCHostThrd registration;  // the library knows the thread while it runs requests
  TCWebRequest request;
  request.SetTimeout(kTimeoutSec);
  TCFtpClient ftp;
  ftp.SetTimeout(kTimeoutSec);
  TStopProgress cancel(*this);
  ApplyProxy(request, ftp);
  RefreshHostList(request, cancel);
  THostList hosts;
  hosts.LoadFromFile(ListPath.isEmpty() ? GetSrtmListPath() : ListPath);
  QString ftpHost;  // the host and login of the FTP client's session

  while (!Stopping()) {
    ThreadSleep(20);
    if (Stopping()) break;
    QString tile;
    {
      std::lock_guard<std::mutex> lock(FCs);
      FTileName = FDlList.empty() ? QString() : FDlList.front().Name;
      tile = FTileName;
    }
    // Checked after the queue was read: a reset made before a cell was
    // queued is applied before that cell is fetched.
    if (FResetProxySettings.exchange(false)) ApplyProxy(request, ftp);
    if (tile.isEmpty()) {
      if (ftp.Connected()) ftp.Quit();
      continue;
    }
    const QString target = FDlDir + tile;
    bool done = false;
    FWhy = hosts.Count() == 0 ? QCoreApplication::translate("MapData", "no terrain server is known") : QString();
    for (int i = 0; i < hosts.Count() && !done && !Stopping(); ++i) {
      const THostItem& host = hosts.GetHost(i);
      done = host.Protocol == THostProtocol::hpFtp ? FetchFtp(host, tile, target, ftp, ftpHost, cancel)
                                                  : FetchHttp(host, tile, target, request, cancel);
    }
    if (Stopping()) break;
    size_t count = 0;
    {
      std::lock_guard<std::mutex> lock(FCs);
      FTileName.clear();
      // Only this thread takes entries off, so the first one is still this tile.
      if (done) {
        FDlList.erase(FDlList.begin());
      } else if (!FDlList.empty()) {
        TQueued first = FDlList.front();
        FDlList.erase(FDlList.begin());
        if (++first.Failures < kMaxRounds) FDlList.push_back(first);
      }
      count = FDlList.size();
    }
    if (done) TileEnd(target);
    if (!done) ReportMapDataFailure(TerrainKind(), FWhy);
    Progress(0, QString());
    if (count == 0) TileEnd(QString());
    if (!done) ThreadSleep(FailPauseMs);
  }
  if (ftp.Connected()) ftp.Quit();
}
