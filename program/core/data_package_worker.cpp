/*
 * Decides which data packages to fetch and fetches them on a worker thread. BuildDownloadPlan
 * walks the fixed Packages table in order and keeps each row that Wanted accepts, after any local
 * copying Wanted does. Each kept row becomes an entry with its URL, reference file, folder and,
 * for single-hash packages, the local file's MD5. TAutomaticDownloader builds this plan when it is
 * constructed. Execute then runs TPackageUpdater over the plan, records the updated packages,
 * calls their registered callbacks and posts a notice to the main thread. GState is the updater's
 * state byte, readable from any thread.
 */
#include "core/data_package_worker.h"
#include "core/call_queue.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <optional>

#include "binding/web_request.h"
#include "core/app_paths.h"
#include "core/http_utils.h"
#include "core/url_container.h"

namespace {

// Set by the updater through SetStateByte and cleared by ResetAutomaticDownloadState.
std::atomic<uint8_t> GState{0};

// Packages may be many megabytes (3D models); the connection itself must
// come quickly.
constexpr int32_t TransferTimeoutSec = 600;
// Both are seconds.
constexpr int32_t ConnectTimeoutSec = 10;

// The conversion programs and libraries; the package counts as present
// when all of them are.
constexpr const char* ConversionFiles[] = {
    "conv-cam.exe", "conv-zan.exe", "CAITrans.exe", "CAItrans.dll", "cai.dll",     "cai302.dll",
    "lxnav.dll",    "vl.dll",       "lxlo4.dll",    "garmin.dll",   "mlr.dll",     "flarm.dll",
    "ewb.dll",      "ewd.dll",      "ewm.dll",      "zangp.dll",    "ntlog.dll",   "bracom.dll",
    "airxct.dll",   "imifr.dll",    "fly6015.dll",  "lxv.dll",
};

// RefFile and Folder are called when the plan is built, so paths are read then, not at start-up.
struct TPackageRow {
  TAutomaticDownload Package;
  TAutomaticDownloadStyle Style;
  const char* Path;  // on the site
  QString (*RefFile)();
  QString (*Folder)();
};

QString ListFile() { return QStringLiteral("list.txt"); }
QString HashListFile() { return QStringLiteral("hashlist.txt"); }
QString FileNameOf(const QString& path) { return QFileInfo(path).fileName(); }
QString FolderOf(const QString& path) { return QFileInfo(path).absolutePath(); }
QString DataFolder() { return GetCommonDataDir(); }

// The row order is the plan's order.
const TPackageRow Packages[] = {
    {adVali, adsHashlist, "/vali/", HashListFile, GetValiDir},
    {adModels, adsList, "/models/", ListFile, GetModelsDir},
    {adCon, adsList, "/condll/", ListFile, GetConDllDir},
    {adPts, adsSingleHash, "/airports/", [] { return FileNameOf(GetAirportsFilePath()); },
     [] { return FolderOf(GetAirportsFilePath()); }},
    {adPlr, adsSingle, "/polars/", [] { return FileNameOf(GetPolarFilePath()); }, DataFolder},
    {adGdx, adsSingle, "/gindex/", [] { return FileNameOf(GetGliderIndexPath()); }, DataFolder},
    {adContest, adsList, "/contest/", ListFile, GetContestDir},
    {adLabels0, adsSingle, "/tiles/", [] { return FileNameOf(GetLabelsFilePath()); }, DataFolder},
    {ad3rdParty, adsList, "/3rdParty/", ListFile, Get3rdPartyDir},
};

// Copies the plain files of source that target lacks; target is created.
void CopyMissingFiles(const QString& source, const QString& target) {
  const QDir from(source);
  // Existing target files are never overwritten; copy results are not checked.
  if (!from.exists()) return;
  QDir().mkpath(target);
  for (const QString& name : from.entryList(QDir::Files | QDir::NoDotAndDotDot)) {
    const QString to = QDir(target).filePath(name);
    if (!QFile::exists(to)) QFile::copy(from.filePath(name), to);
  }
}

bool ConversionPackagePresent() {
  const QDir dir(GetConDllDir());
  // Creates the folder even when only checking for the files.
  QDir().mkpath(dir.path());
  for (const char* name : ConversionFiles)
    if (!dir.exists(QString::fromLatin1(name))) return false;
  return true;
}

// Whether the package is to be fetched, after the local preparations.
bool Wanted(TAutomaticDownload p, const TAutomaticDownloads& items) {
  // Whether the package was requested; adPts ignores it below.
  const bool asked = items.count(p) > 0;
  switch (p) {
    case adModels:
      if (asked) CopyMissingFiles(GetProgramDir() + QStringLiteral("Models"), GetModelsDir());
      return asked;
    case adCon:
      return asked && !ConversionPackagePresent();
    case adPts:
      return true;  // the airports file is checked whatever was asked
    case adGdx: {
      // With no local index but a copy shipped beside the program, the copy is installed and
      // nothing is fetched.
      if (!asked || QFile::exists(GetGliderIndexPath())) return false;
      const QString shipped = GetProgramDir() + FileNameOf(GetGliderIndexPath());
      if (!QFile::exists(shipped)) return true;
      QDir().mkpath(FolderOf(GetGliderIndexPath()));
      QFile::copy(shipped, GetGliderIndexPath());
      return false;
    }
    case adContest:
      if (asked) CopyMissingFiles(GetProgramDir() + QStringLiteral("Contest"), GetContestDir());
      return asked;
    case adLabels0:
      return asked && !QFile::exists(GetLabelsFilePath());
    default:
      return asked;
  }
}

}  // namespace

uint8_t AutomaticDownloadState() noexcept { return GState.load(); }
void ResetAutomaticDownloadState() noexcept { GState.store(0); }

QString DataPackageSite(const TUrlContainer& urls) {
  // Keeps only the scheme, host and port of the airspace address; the package paths are appended
  // to that.
  const QUrl airspace(urls.GetValue(QStringLiteral("AIRSPACE")));
  return airspace.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment).toString();
}

std::vector<TAutomaticDownloadInfo> BuildDownloadPlan(const TAutomaticDownloads& items, const QString& siteBase) {
  QString base = siteBase;
  while (base.endsWith(u'/')) base.chop(1);
  std::vector<TAutomaticDownloadInfo> plan;
  for (const TPackageRow& row : Packages) {
    if (!Wanted(row.Package, items)) continue;
    TAutomaticDownloadInfo info;
    info.DownloadType = row.Package;
    info.DownloadStyle = row.Style;
    info.URL = base + QLatin1String(row.Path);
    info.RefFile = row.RefFile();
    info.Folder = row.Folder();
    // The hash of the file already present lets the updater tell whether the server copy differs.
    if (row.Style == adsSingleHash) info.Hash = FileMd5(QDir(info.Folder).filePath(info.RefFile));
    plan.push_back(info);
  }
  return plan;
}

// The plan, and with it the local copying done by Wanted, happens on the constructing thread.
TAutomaticDownloader::TAutomaticDownloader(const TAutomaticDownloads& items, const QString& siteBase,
                                           TUpdateNoticeSink notice)
    : FList(BuildDownloadPlan(items, siteBase)), FNoticeSink(std::move(notice)) {}

void TAutomaticDownloader::RegisterCalback(TAutomaticDownload package, TCallback callback) {
  std::lock_guard lock(FLock);
  // A second registration for the same package replaces the first.
  FCallbacks[package] = std::move(callback);
}

void TAutomaticDownloader::Start() {
  // The object deletes itself once the thread finishes.
  QObject::connect(this, &QThread::finished, this, &QObject::deleteLater);
  start();
}

TAutomaticDownloads TAutomaticDownloader::Updated() const {
  std::lock_guard lock(FLock);
  return FUpdated;
}

QString TAutomaticDownloader::NoticeHeader() {
  return QCoreApplication::translate("DataPackages", "Automatic updates");
}

void TAutomaticDownloader::Execute() {
  TCWebRequest request;
  request.SetTimeout(TransferTimeoutSec);
  request.SetConTimeout(ConnectTimeoutSec);
  SetRequestProxy(request);
  // Gives nullopt when the request fails, or the body bytes otherwise.
  TPackageUpdater updater([&request](const QString& url) -> std::optional<QByteArray> {
    QByteArray bytes;
    QBuffer target(&bytes);
    target.open(QIODevice::WriteOnly);
    if (!HttpGetToStream(url, target, &request)) return std::nullopt;
    return bytes;
  });
  updater.SetStateByte(&GState);
  const TAutomaticDownloads updated = updater.Run(FList);

  // Callbacks are copied under the lock and run after it is released, on the worker thread.
  std::vector<TCallback> due;
  {
    std::lock_guard lock(FLock);
    FUpdated = updated;
    for (TAutomaticDownload p : updated)
      if (auto it = FCallbacks.find(p); it != FCallbacks.end() && it->second) due.push_back(it->second);
    FCallbacks.clear();  // later registrations come too late
  }
  for (const TCallback& callback : due) callback(this);

  const QString text = UpdateNoticeText(updated);
  // A notice is posted only when some package produced text and a sink was given.
  if (!FNotify || text.isEmpty() || !FNoticeSink) return;
  if (TCallQueue* main = MainThreadCalls())
    main->Post([sink = FNoticeSink, text] {
      if (!ApplicationClosing()) sink(NoticeHeader(), text, NoticeDelayMs);
    });
}
