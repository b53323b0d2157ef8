#include "mapdata/vm2_download.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>

#include "binding/streams.h"
#include "binding/web_request.h"
#include "core/app_error.h"
#include "core/binary_record.h"
#include "core/http_utils.h"
#include "core/image_utils.h"
#include "core/log_writer.h"
#include "core/map_data_failures.h"
#include "core/save_file.h"
#include "mapdata/vm2_container.h"

namespace {

const QString kLog = QStringLiteral("cit.log");
void Log(const QString& text) { WriteLog(kLog, text); }
QString MapDataKind() { return QCoreApplication::translate("MapData", "vector map"); }

constexpr int kDumpColumns = 360;
constexpr int kGridRows = TVM2Container::kRowLast - TVM2Container::kRowFirst + 1;
constexpr int kGridCols = TVM2Container::kColLast - TVM2Container::kColFirst + 1;
constexpr int kUpdateTimeoutSec = 10;
constexpr int kUpdateTries = 3;

size_t ComparedSlot(int row, int col) {
  return static_cast<size_t>(row - TVM2Container::kRowFirst) * kGridCols +
         static_cast<size_t>(col - TVM2Container::kColFirst);
}

// The cell's own version of a layer (the caller holds the container's lock):
// data from a container file without a version of its own counts as 2.
int16_t LocalVersionOf(const TVM2Item& cell, int layer) {
  const int16_t v = cell.Versions[static_cast<size_t>(layer)];
  return v == 0 && cell.Entries[static_cast<size_t>(layer)].Count >= 1 ? 2 : v;
}
constexpr int kDumpCellBytes = 30;

// Digests as byte values joined with ".".
QString DigestText(const QByteArray& bytes) {
  QStringList parts;
  for (char c : bytes) parts << QString::number(static_cast<uint8_t>(c));
  return parts.join(QLatin1Char('.'));
}

// A name from an archive that may be joined to the cache folder: a plain
// file name, never a path.
bool IsPlainName(const QString& name) {
  return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
         name != u"." && name != u".." && !name.contains(QLatin1Char(':'));
}

bool WriteWhole(const QString& path, const QByteArray& data) {
  QSaveFile f(path);
  if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size()) return false;
  return CommitWhole(f);
}

}  // namespace

TVM2DownloadManager::TVM2DownloadManager(TVM2Container& container, const QString& baseUrl, const QString& folder,
                                         const QString& zippedUrl)
    : FContainer(container),
      FBaseUrl(baseUrl),
      FFolder(folder),
      FZippedUrl(zippedUrl),
      FComparedLayers(static_cast<size_t>(kGridRows) * kGridCols, 0) {}

TVM2DownloadManager::~TVM2DownloadManager() = default;

void TVM2DownloadManager::Request(const QString& path, std::function<void(const QByteArray&)> done) {
  std::weak_ptr<int> alive = FAlive;
  ExecuteAsyncHttpRequest(FBaseUrl + path, [alive, path, done = std::move(done)](bool success, QBuffer& stream) {
    if (!success) {
      ReportMapDataFailure(MapDataKind(), LastHttpFailure());
      Log(QStringLiteral("%1 failed: %2").arg(path, LastHttpFailure()));
    }
    if (!success || alive.expired()) return;
    done(stream.data());
  });
}

void TVM2DownloadManager::Initialize() {
  const QString dump = FFolder + QStringLiteral("verdump.vcit");
  {
    QFile f(dump);
    if (f.open(QIODevice::ReadOnly)) {
      const std::lock_guard lock(FDumpLock);
      FVersionDump = f.readAll();
      FDumpOpen = true;
    }
  }
  // Update files left by a run that ended while applying them.
  for (const QString& name : QDir(FFolder).entryList({QStringLiteral("*.ccit")}, QDir::Files))
    QFile::remove(FFolder + name);
  QDir().mkpath(FFolder);
  GetVerDumpValidation();
}

bool TVM2DownloadManager::HasVersionDump() const {
  const std::lock_guard lock(FDumpLock);
  return FDumpOpen;
}

// --- Version dump

void TVM2DownloadManager::GetVerDumpValidation() {
  if (!HasVersionDump()) return GetVerDump();
  Log(QStringLiteral("Downloading version dump hash"));
  Request(QStringLiteral("eCC/verdump.md5"), [this](const QByteArray& r) { CheckVersionDumpHash(r); });
}

void TVM2DownloadManager::CheckVersionDumpHash(const QByteArray& response) {
  Log(QStringLiteral("Version dump hash downloaded (size %1)").arg(response.size()));
  const QByteArray online = response.left(16);
  QByteArray offline;
  {
    const std::lock_guard lock(FDumpLock);
    offline = QCryptographicHash::hash(FVersionDump, QCryptographicHash::Md5);
  }
  Log(QStringLiteral("Online verdump hash: %1").arg(DigestText(online)));
  Log(QStringLiteral("Offline verdump hash: %1").arg(DigestText(offline)));
  if (online != offline) {
    Log(QStringLiteral("Version dump hashes mismatch and proceding to new verdump download"));
    {
      const std::lock_guard lock(FDumpLock);
      FVersionDump.clear();
      FDumpOpen = false;
    }
    QFile::remove(FFolder + QStringLiteral("verdump.vcit"));
    return GetVerDump();
  }
  Log(QStringLiteral("Hashes match"));
  if (OnRefreshMaps) OnRefreshMaps();
}

void TVM2DownloadManager::GetVerDump() {
  Log(QStringLiteral("Downloading version dump"));
  Request(QStringLiteral("eCC/verdump.zip"), [this](const QByteArray& r) {
    Log(QStringLiteral("Downloaded version dump (size %1)").arg(r.size()));
    TZipEntryList entries;
    try {
      entries = UnzipStreamToList(r);
    } catch (const std::exception& e) {
      Log(QStringLiteral("Version dump archive unreadable: %1").arg(QString::fromUtf8(e.what())));
      return;
    }
    if (entries.empty()) return;
    Log(QStringLiteral("Archive of verdump opened (size %1)").arg(entries.front().Data.size()));
    const QString dump = FFolder + QStringLiteral("verdump.vcit");
    if (!WriteWhole(dump, entries.front().Data)) {
      Log(QStringLiteral("Cannot write %1").arg(dump));
      return;
    }
    const std::lock_guard lock(FDumpLock);
    FVersionDump = entries.front().Data;
    FDumpOpen = true;
  });
}

int16_t TVM2DownloadManager::GetOnlineVersion(int row, int col, int layer) const {
  // Column 180 has no place in a row of 360 columns: no online version.
  if (row < -180 || row > 179 || col < -180 || col > 179 || layer < 0 || layer >= 16) return 0;
  const int f = layer < 7 ? layer : layer == 7 ? 0 : layer - 1;
  const qint64 pos = (static_cast<qint64>(row + 180) * kDumpColumns + (col + 180)) * kDumpCellBytes + 2 * f;
  const std::lock_guard lock(FDumpLock);
  if (!FDumpOpen) return 0;
  return TRecordReader(FVersionDump).Get<int16_t>(pos);
}

int16_t TVM2DownloadManager::GetLocalVersion(int row, int col, int layer) const {
  const std::shared_ptr<TVM2Item> cell = FContainer.Cell(row, col);
  if (!cell || layer < 0 || layer >= 16) return 0;
  std::shared_lock lock(FContainer.Lock());
  return LocalVersionOf(*cell, layer);
}

bool TVM2DownloadManager::IsRectUpToDate(const TLoLaRect& rect, uint32_t mask) const {
  int row1, col1, row2, col2;
  FContainer.GetCellRange(rect, row1, col1, row2, col2);
  for (int row = row1; row <= row2; ++row)
    for (int col = col1; col <= col2; ++col)
      for (int layer = 0; layer < 16; ++layer) {
        if (layer == 7 || !(mask & (1u << layer))) continue;
        const int16_t local = GetLocalVersion(row, col, layer);
        if (layer <= 2 && local != 0) continue;
        if (local < GetOnlineVersion(row, col, layer)) return false;
      }
  return true;
}

int32_t TVM2DownloadManager::CountOutdatedLayers(const TLoLaRect& rect, uint32_t mask) const {
  int row1, col1, row2, col2;
  FContainer.GetCellRange(rect, row1, col1, row2, col2);
  int32_t n = 0;
  for (int row = row1; row <= row2; ++row)
    for (int col = col1; col <= col2; ++col)
      for (int layer = 0; layer < 16; ++layer)
        if (layer != 7 && (mask & (1u << layer)) && GetLocalVersion(row, col, layer) < GetOnlineVersion(row, col, layer))
          ++n;
  return n;
}

QString TVM2DownloadManager::CellName(int row, int col) {
  return QStringLiteral("%1%2%3%4")
      .arg(QChar(col < 0 ? u'S' : u'N'))
      .arg(std::abs(col), 3, 10, QLatin1Char('0'))
      .arg(QChar(row < 0 ? u'W' : u'E'))
      .arg(std::abs(row), 3, 10, QLatin1Char('0'));
}

QString TVM2DownloadManager::GetTileName(double lonRad, double latRad) const {
  int row = 0, col = 0;
  FContainer.GetCellIndexFloor(lonRad, latRad, row, col);
  return CellName(row, col);
}

QString TVM2DownloadManager::GetLayerFileName(int row, int col, int layer) const {
  return FFolder + GetLayerCode(layer) + u'_' + CellName(row, col) + QStringLiteral(".ccit");
}

QString TVM2DownloadManager::GetUpdateUrl(const TUpdateItem& item) const {
  if (item.Combined) {
    QString name = QFileInfo(GetLayerFileName(item.Row, item.Col, 13)).fileName();
    name.remove(QStringLiteral("PWR_"));
    name.replace(QStringLiteral("ccit"), QStringLiteral("zip"));
    return FZippedUrl + name;
  }
  return FBaseUrl + GetLayerFolder(item.Layer) + u'/' + QFileInfo(GetLayerFileName(item.Row, item.Col, item.Layer)).fileName();
}

QString TVM2DownloadManager::GetLayerCode(int layer) {
  static const char* const codes[] = {"IL0", "IL2", "IL1", "WT1", "RD1", "RRD", "TWN", nullptr,
                                      "ALT", "FRT", "FLT", "WT2", "RD2", "PWR", "GLR", "TRK"};
  if (layer < 0 || layer >= 16 || !codes[layer]) return {};
  return QString::fromLatin1(codes[layer]);
}

QString TVM2DownloadManager::GetLayerFolder(int layer) {
  if (layer == 3) return QStringLiteral("NewWT1");
  if (layer == 8) return QStringLiteral("UALT");
  return GetLayerCode(layer);
}

// --- Container validation

void TVM2DownloadManager::GetContainersValidation() {
  if (FHashLoaded) {
    Log(QStringLiteral("Hash loaded and proceeding to validation"));
    // Not inside the container's Load that asked: the check may load it again.
    std::weak_ptr<int> alive = FAlive;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [this, alive] {
          if (!alive.expired()) CheckContainerHashes(nullptr);
        },
        Qt::QueuedConnection);
    return;
  }
  Log(QStringLiteral("Downloading Hash"));
  Request(QStringLiteral("eCC/contvald.md5"), [this](const QByteArray& r) { CheckContainerHashes(&r); });
}

void TVM2DownloadManager::CheckContainerHashes(const QByteArray* response) {
  if (!FHashLoaded && response) {
    Log(QStringLiteral("Loaded Container Hash (size %1)").arg(response->size()));
    FOnlineHashes = *response;
    Log(QStringLiteral("Online Hash: %1").arg(DigestText(FOnlineHashes)));
    FHashLoaded = true;
  }
  if (FContainer.ContainersValid()) return;
  QStringList files = FContainer.CacheFiles();
  const qsizetype n = files.size();
  if (16 * n == FOnlineHashes.size()) {
    // The hash list follows the files sorted without regard to case.
    std::sort(files.begin(), files.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    QByteArray offline;
    for (const QString& path : files) {
      QFile f(path);
      QByteArray digest(16, '\0');
      if (f.open(QIODevice::ReadOnly)) digest = QCryptographicHash::hash(f.read(241), QCryptographicHash::Md5);
      offline += digest;
    }
    Log(QStringLiteral("Offline Hash: %1").arg(DigestText(offline)));
    if (offline == FOnlineHashes) {
      Log(QStringLiteral("Hashes match and proceding to load"));
      FContainer.SetContainersValid(true);
      FContainer.Load(true);
    }
  } else {
    Log(QStringLiteral("Loaded Container Hash not correct size (should be %1 = %2 * %3)")
            .arg(16 * n)
            .arg(16)
            .arg(n));
  }
  if (FContainer.ContainersValid()) return;
  if (FContainerDownloads >= 1) {
    // The service's files do not match its own list: no endless downloading.
    Log(QStringLiteral("Downloaded containers do not match the hash list; no further download in this run"));
    return;
  }
  Log(QStringLiteral("Clearing and downloading Containers"));
  FContainer.Unload(true);
  GetContainers();
}

void TVM2DownloadManager::GetContainers() {
  ++FContainerDownloads;
  Log(QStringLiteral("Downloading containers"));
  Request(QStringLiteral("eCC/eCCCs.zip"), [this](const QByteArray& r) {
    Log(QStringLiteral("Containers downloaded"));
    TZipEntryList entries;
    try {
      entries = UnzipStreamToList(r);
    } catch (const std::exception&) {
      return;
    }
    Log(QStringLiteral("Archive opened (%1 files)").arg(entries.size()));
    for (const TZipEntry& e : entries) {
      if (!IsPlainName(e.Name)) {
        Log(QStringLiteral("Refused archive entry %1").arg(e.Name));
        continue;
      }
      const QString path = FFolder + e.Name;
      Log(QStringLiteral("Extracting %1").arg(path));
      if (!WriteWhole(path, e.Data)) Log(QStringLiteral("Cannot write %1").arg(path));
    }
    Log(QStringLiteral("Finished extracting and proceeding to load"));
    FContainer.Load(true);
  });
}

// --- Cell updates

void TVM2DownloadManager::ResetState() {
  std::unique_lock lock(FContainer.Lock());
  std::fill(FComparedLayers.begin(), FComparedLayers.end(), 0u);
}

bool TVM2DownloadManager::NeedsUpdateLocked(const TVM2Item& cell, int row, int col, uint32_t mask, uint32_t set,
                                            bool all, std::vector<int>& layers) {
  uint32_t& compared = FComparedLayers[ComparedSlot(row, col)];
  bool any = false;
  for (int layer = 0; layer < 16; ++layer) {
    const uint32_t bit = 1u << layer;
    if (!(set & mask & bit) || (compared & bit)) continue;
    compared |= bit;
    if (LocalVersionOf(cell, layer) < GetOnlineVersion(row, col, layer) &&
        !cell.Downloading[static_cast<size_t>(layer)].load()) {
      layers.push_back(layer);
      any = true;
      if (!all) {
        // One archive brings every layer of the set: the rest count as compared.
        compared |= set & mask;
        break;
      }
    }
  }
  return any;
}

void TVM2DownloadManager::DownloadRect(const TLoLaRect& rect, uint32_t mask, TCWebRequest& request) {
  int row1 = 0, col1 = 0, row2 = -1, col2 = -1;
  FContainer.GetCellRange(rect, row1, col1, row2, col2);
  TotalCells = row2 < row1 || col2 < col1 ? 0 : (row2 - row1 + 1) * (col2 - col1 + 1);
  if (TotalCells == 0 || !HasVersionDump()) return;

  std::vector<TUpdateItem> items;
  std::vector<std::shared_ptr<TVM2Item>> marked;  // whose flags each item set
  {
    std::unique_lock lock(FContainer.Lock());
    for (int row = row1; row <= row2; ++row)
      for (int col = col1; col <= col2; ++col) {
        const std::shared_ptr<TVM2Item> cell = FContainer.CellLocked(row, col);
        // Updates are written into cache files only: a cell without one gets none.
        if (!cell || cell->CacheIndex < 0) continue;
        std::vector<int> layers;
        if (NeedsUpdateLocked(*cell, row, col, mask, kCombinedSet, false, layers)) {
          for (int layer = 0; layer < 16; ++layer)
            if (kCombinedSet & (1u << layer)) cell->Downloading[static_cast<size_t>(layer)] = true;
          items.push_back({row, col, 0, {}, false, true});
          marked.push_back(cell);
          ++Queued;
        }
        layers.clear();
        NeedsUpdateLocked(*cell, row, col, mask, kSingleSet, true, layers);
        for (int layer : layers) {
          cell->Downloading[static_cast<size_t>(layer)] = true;
          items.push_back({row, col, static_cast<uint8_t>(layer), {}, false, false});
          marked.push_back(cell);
          ++Queued;
        }
      }
  }
  if (items.empty()) return;

  request.SetTimeout(kUpdateTimeoutSec);
  for (TUpdateItem& item : items) {
    const QString url = GetUpdateUrl(item);
    QString why;
    for (int attempt = 0; attempt < kUpdateTries && !item.Ok; ++attempt) {
      try {
        TCStreamMemory stream;
        int32_t code = -1;
        QString contentType;
        const int32_t rc = request.Get(url, QString(), &stream, nullptr, code, contentType);
        if (rc == TCWebRequest::kOk && code >= 200 && code <= 299) {
          int32_t size = 0;
          const void* content = stream.GetContentPtr(size);
          item.Response = content && size > 0 ? QByteArray(static_cast<const char*>(content), size) : QByteArray();
          item.Ok = true;
        } else {
          why = HttpFailureText(url, rc, code);
        }
      } catch (const std::exception& e) {
        // A failed try is a failed try; the flags below must be cleared whatever happened.
        why = QString::fromLocal8Bit(e.what());
      } catch (...) {
        why = QStringLiteral("unknown error");
      }
    }
    if (!item.Ok) {
      Log(QStringLiteral("DownloadRect: %1 failed: %2").arg(url, why));
      ReportMapDataFailure(MapDataKind(), why);
    }
    ++Done;
  }

  std::unique_lock lock(FContainer.Lock());
  for (size_t i = 0; i < items.size(); ++i) {
    TUpdateItem& item = items[i];
    if (item.Ok) {
      try {
        const bool applied = item.Combined ? FContainer.ApplyCombinedUpdate(item.Row, item.Col, item.Response) > 0
                                           : FContainer.ApplyLayerUpdate(item.Row, item.Col, item.Response, item.Layer);
        if (!applied)
          Log(QStringLiteral("DownloadRect: applying tile %1,%2 failed: %3")
                  .arg(item.Row)
                  .arg(item.Col)
                  .arg(QStringLiteral("nothing written")));
      } catch (const std::exception& e) {
        Log(QStringLiteral("DownloadRect: applying tile %1,%2 failed: %3")
                .arg(item.Row)
                .arg(item.Col)
                .arg(QString::fromUtf8(e.what())));
      }
    }
    // Cleared whether the fetch succeeded or not, on the cell that was marked.
    TVM2Item& cell = *marked[i];
    if (item.Combined) {
      for (int layer = 0; layer < 16; ++layer)
        if (kCombinedSet & (1u << layer)) cell.Downloading[static_cast<size_t>(layer)] = false;
    } else {
      cell.Downloading[item.Layer] = false;
    }
    item.Response.clear();
  }
}
