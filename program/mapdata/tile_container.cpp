#include "mapdata/tile_container.h"

#include <QAbstractEventDispatcher>
#include <QBuffer>
#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QPainter>
#include <QPointer>
#include <QSaveFile>
#include <QThread>
#include <QUrl>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <random>

#include "binding/sqlite_database.h"
#include "binding/sqlite_statement.h"
#include "binding/streams.h"
#include "core/ansi_text.h"
#include "core/projection.h"
#include "core/save_file.h"
#include "core/scrambler.h"
#include "mapdata/tile_worker.h"

namespace {

constexpr int kMaxZoom = 19;
constexpr size_t kCacheLimit = 450, kCacheTrim = 150, kParentCacheLimit = 50;
constexpr int kPruneBatch = 200;
constexpr double kNoTime = -16384;
constexpr double kDegree = 3.14159265358979323846 / 180;
const QString kIdent = QStringLiteral("IGNLSTQZW");
const QString kIdentComment = QStringLiteral("#this is a comment and the upper line is the ident");

std::atomic<bool> GShadeOnTheFly{false};

// Boxes where the shading server has zoom 12 and 13, and where shading is lighter.
const TLoLaRect kShadeBoxA = LoLaRect(-180 * kDegree, 60 * kDegree, -15 * kDegree, 15 * kDegree);
const TLoLaRect kShadeBoxB = LoLaRect(5 * kDegree, 48 * kDegree, 16 * kDegree, 43 * kDegree);

// "%.17g" with ".": a day count with its fraction of a second kept.
QString DateText(double days) { return QString::number(days, 'g', 17); }

QString Sql(const char* pattern, const QString& table) { return QString::fromLatin1(pattern).arg(table); }

// Defers paint work of every window while the paint wait runs, and hands it
// back afterwards, so a window being painted is never painted inside itself.
class TPaintDeferral : public QObject {
 public:
  TPaintDeferral() { QCoreApplication::instance()->installEventFilter(this); }
  ~TPaintDeferral() override {
    QCoreApplication::instance()->removeEventFilter(this);
    for (const QPointer<QObject>& target : FDeferred) {
      if (!target) continue;
      if (auto* window = qobject_cast<QWindow*>(target.data())) window->requestUpdate();
      else QCoreApplication::postEvent(target.data(), new QEvent(QEvent::UpdateRequest));
    }
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::UpdateRequest:
      case QEvent::Expose:
        if (std::find(FDeferred.begin(), FDeferred.end(), watched) == FDeferred.end()) FDeferred.push_back(watched);
        return true;
      default: return false;
    }
  }

 private:
  std::vector<QPointer<QObject>> FDeferred;
};

}  // namespace

// --- Construction

TTileContainer::TTileContainer(int workerCount)
    : FCDB(std::make_unique<TCSQLiteDatabase>(0)), FSnapshot(std::make_shared<TTileWorkerSnapshot>()) {
  for (int i = 0; i < workerCount; ++i) FWorkers.push_back(std::make_unique<TTileWorker>(*this));
}

TTileContainer::~TTileContainer() {
  if (FDatabaseOpen) LimitDigiGlobeCache(100);
  StopWorkers();
  for (auto& s : FSelects) s.reset();
  FCache.clear();
  FParentCache.clear();
  for (auto& t : FWorkerCache)
    if (auto* v = dynamic_cast<TVectorTile*>(t.get())) v->Free = OnTileVecFreeWeather;
  FWorkerCache.clear();
  FWorkerQueue.clear();
  FCDB.reset();
}

void TTileContainer::StopWorkers() {
  for (auto& w : FWorkers) w->Stop();
  FWorkers.clear();  // each joins its thread
}

double TTileContainer::SystemNow() {
  static const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0));
  const QDateTime now = QDateTime::currentDateTime();
  return epoch.msecsTo(QDateTime(now.date(), now.time())) / 86400000.0;
}

bool TTileContainer::ShadeOnTheFly() noexcept { return GShadeOnTheFly.load(); }
void TTileContainer::SetShadeOnTheFly(bool on) noexcept { GShadeOnTheFly.store(on); }

// --- Sorted lists

size_t TTileContainer::LowerBound(const TTileList& list, const TTile& probe) {
  return static_cast<size_t>(std::lower_bound(list.begin(), list.end(), probe,
                                              [](const std::unique_ptr<TTile>& a, const TTile& b) {
                                                return a->Compare(b) < 0;
                                              }) -
                             list.begin());
}

TTile* TTileContainer::Find(const TTileList& list, const TTile& probe) {
  const size_t i = LowerBound(list, probe);
  return i < list.size() && list[i]->SameAddress(probe) ? list[i].get() : nullptr;
}

void TTileContainer::InsertSorted(TTileList& list, std::unique_ptr<TTile> tile) {
  const size_t i = LowerBound(list, *tile);
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(i), std::move(tile));
}

bool TTileContainer::ContainsAddress(const std::vector<TTile>& list, const TTile& probe) {
  const auto it = std::lower_bound(list.begin(), list.end(), probe,
                                   [](const TTile& a, const TTile& b) { return a.Compare(b) < 0; });
  return it != list.end() && it->SameAddress(probe);
}

bool TTileContainer::InsertAddress(std::vector<TTile>& list, const TTile& tile) {
  const auto it = std::lower_bound(list.begin(), list.end(), tile,
                                   [](const TTile& a, const TTile& b) { return a.Compare(b) < 0; });
  if (it != list.end() && it->SameAddress(tile)) return false;
  TTile address(tile.Src, tile.X, tile.Y, tile.Z);
  list.insert(it, address);
  return true;
}

bool TTileContainer::InNotFound(const TTile& tile) const {
  std::lock_guard lock(FNotFoundLock);
  return ContainsAddress(FNotFoundList, tile);
}

bool TTileContainer::InDownloaded(const TTile& tile) const { return ContainsAddress(FDownloadedList, tile); }

// --- Database

bool TTileContainer::ExecuteSql(const QString& sql) {
  QString errors;
  return FDatabaseOpen && FCDB->Execute(sql, errors);
}

bool TTileContainer::QueryReal(const QString& sql, double& value) {
  if (!FDatabaseOpen) return false;
  QString errors;
  std::unique_ptr<TCSQLiteStatement> st = FCDB->Query(sql, errors);
  if (!st) return false;
  st->SetOwnCObjPtr(true);
  if (!st->Execute() || !st->HasData()) return false;
  value = st->ColumnAsReal(0);
  return value != -16384;
}

bool TTileContainer::CreateTableIfNotExists(const QString& table) {
  QString errors;
  std::unique_ptr<TCSQLiteStatement> st =
      FCDB->Query(Sql("SELECT name FROM sqlite_master WHERE type='table' AND name='%1'", table), errors);
  if (st) {
    st->SetOwnCObjPtr(true);
    if (st->Execute() && st->HasData()) return true;
  }
  return ExecuteSql(Sql("CREATE TABLE %1 (x INTEGER, y INTEGER, z INTEGER, tile BLOB, date REAL, "
                        "PRIMARY KEY(x, y, z));",
                        table));
}

bool TTileContainer::LoadFromFile(const QString& path) {
  if (!FCDB->LoadFromFile(path)) return false;
  FDatabaseOpen = true;
  // Nine threads share the connection (serialised); a writer waits for another.
  ExecuteSql(QStringLiteral("PRAGMA busy_timeout = 5000"));
  LimitDigiGlobeCache(100);
  for (int slot = 0; slot < kTileSourceCount; ++slot) {
    const TTileSource src = SourceOfSlot(slot);
    if (!IsLoadable(src)) continue;
    const QString table = GetTableName(src);
    CreateTableIfNotExists(table);
    QString errors;
    FSelects[slot] = FCDB->Query(Sql("SELECT tile,date FROM %1 WHERE x=?1 AND y=?2 AND z=?3;", table), errors);
    if (FSelects[slot]) FSelects[slot]->SetOwnCObjPtr(true);
  }
  ExecuteSql(QStringLiteral("PRAGMA cache_size = %1").arg(10000));
  ExecuteSql(QStringLiteral("PRAGMA synchronous = %1").arg(QStringLiteral("OFF")));
  ExecuteSql(Sql("DELETE FROM %1", GetTableName(tsCustom)));
  DownloadUnwantedList();
  return true;
}

bool TTileContainer::StoreTile(const TRawTile& tile) {
  if (!FDatabaseOpen || !IsLoadable(tile.Src)) return false;
  QString errors;
  std::unique_ptr<TCSQLiteStatement> st =
      FCDB->Query(Sql("INSERT OR REPLACE INTO %1 VALUES(?1,?2,?3,?4,?5);", GetTableName(tile.Src)), errors);
  if (!st) return false;
  st->SetOwnCObjPtr(true);
  TCStreamMemory blob;
  if (!tile.Data.isEmpty() && blob.SetContentPtr(tile.Data.constData(), static_cast<int32_t>(tile.Data.size())) != 0)
    return false;
  return st->SetParamInt(1, static_cast<int32_t>(tile.X)) && st->SetParamInt(2, static_cast<int32_t>(tile.Y)) &&
         st->SetParamInt(3, static_cast<int32_t>(tile.Z)) && st->SetParamBlob(4, &blob) &&
         st->SetParamReal(5, SystemNow()) && st->Execute();
}

std::unique_ptr<TBitmapTile> TTileContainer::LoadTileFromDatabase(TTileSource src, double& date, bool& ok,
                                                                  bool& found, int64_t x, int64_t y, int64_t z) {
  found = false;
  ok = true;
  if (!IsLoadable(src) || !FDatabaseOpen) return nullptr;
  TCSQLiteStatement* st = FSelects[SourceSlot(src)].get();
  if (!st) return nullptr;
  st->SetParamInt(1, static_cast<int32_t>(x));
  st->SetParamInt(2, static_cast<int32_t>(y));
  st->SetParamInt(3, static_cast<int32_t>(z));
  ok = st->Execute();
  if (!ok || !st->HasData()) return nullptr;
  found = true;
  TCStreamMemory blob;
  QByteArray data;
  if (st->ColumnAsBlob(0, &blob) > 0) {
    int32_t size = 0;
    if (const void* p = blob.GetContentPtr(size); p && size > 0) data = QByteArray(static_cast<const char*>(p), size);
  }
  date = st->ColumnAsReal(1);
  auto tile = std::make_unique<TBitmapTile>(src, x, y, z);
  tile->Bitmap = DecodeTileGraphic(data);
  return tile;
}

void TTileContainer::LimitDigiGlobeCache(int limitMB) {
  if (!FDatabaseOpen) return;
  const QString table = GetTableName(tsSatellite);
  const double limit = (limitMB - 5) * 1048576.0;
  double size = -1;
  if (!QueryReal(Sql("SELECT SUM(LENGTH(tile)) FROM %1;", table), size)) return;
  while (size > limit) {
    double maxZ = 0;
    if (!QueryReal(Sql("SELECT MAX(Z) FROM %1;", table), maxZ)) return;
    const int z = static_cast<int>(maxZ);
    double date = 0;
    if (!QueryReal(QStringLiteral("SELECT date FROM %1 WHERE Z=%2 ORDER BY date ASC LIMIT 1 OFFSET %3;")
                       .arg(table)
                       .arg(z)
                       .arg(kPruneBatch - 1),
                   date))
      date = (Now ? Now : SystemNow)();
    double older = 0;
    if (!QueryReal(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE Z=%2 AND date<%3;").arg(table).arg(z).arg(DateText(date)),
                   older) ||
        older < 1)
      return;  // nothing deleted: all equal dates would loop for ever
    if (!ExecuteSql(QStringLiteral("DELETE FROM %1 WHERE Z=%2 AND date<%3;").arg(table).arg(z).arg(DateText(date))))
      return;
    if (!QueryReal(Sql("SELECT SUM(LENGTH(tile)) FROM %1;", table), size)) return;
  }
}

// --- Cache maintenance

void TTileContainer::ClearCache(TTileSource src) {
  std::erase_if(FCache, [src](const std::unique_ptr<TTile>& t) { return t->Src == src; });
  ClearDownloaded(src);
}

void TTileContainer::ClearDownloaded(TTileSource src) {
  std::erase_if(FDownloadedList, [src](const TTile& t) { return t.Src == src; });
}

void TTileContainer::ClearParentCache() { FParentCache.clear(); }

void TTileContainer::ClearDatabase() {
  for (int slot = 0; slot < kTileSourceCount; ++slot) {
    const QString table = GetTableName(SourceOfSlot(slot));
    if (!table.isEmpty()) ExecuteSql(Sql("DELETE FROM %1", table));
  }
  FCache.clear();
  FParentCache.clear();
}

void TTileContainer::BlockUntil(double seconds) { FBlockUntil = (Now ? Now : SystemNow)() + seconds / 86400; }

void TTileContainer::Unblock() { FBlockUntil = kNoTime; }

void TTileContainer::ResetProxySettings() {
  FProxyGeneration.fetch_add(1);
  bool waiting = false;
  {
    std::lock_guard lock(FUnwantedStreamLock);
    waiting = FUnwantedStream != nullptr;
  }
  if (!waiting) {
    const TTile list(tsVectorMap, 0, 0, kUnwantedListZoom);
    std::erase_if(FDownloadedList, [&](const TTile& t) { return t.SameAddress(list); });
    DownloadUnwantedList();
  }
}

void TTileContainer::Devel_ToggleShades() {
  SetShadeOnTheFly(!ShadeOnTheFly());
  ClearCache(tsVectorMap);
  ClearCache(tsShades);
  ClearParentCache();
  ClearDatabase();
}

// --- Worker side

std::shared_ptr<const TTileWorkerSnapshot> TTileContainer::Snapshot() const {
  std::lock_guard lock(FSnapshotLock);
  return FSnapshot;
}

void TTileContainer::UpdateSnapshot(const std::function<void(TTileWorkerSnapshot&)>& change) {
  std::lock_guard lock(FSnapshotLock);
  auto copy = std::make_shared<TTileWorkerSnapshot>(*FSnapshot);
  change(*copy);
  FSnapshot = std::move(copy);
}

QStringList TTileContainer::TileUrls(TTileSource src) const { return Snapshot()->Urls[SourceSlot(src)]; }

QString TTileContainer::BuildTileUrl(int64_t x, int64_t y, int64_t z, TTileSource src) const {
  thread_local std::mt19937 random(std::random_device{}());
  const std::shared_ptr<const TTileWorkerSnapshot> s = Snapshot();
  switch (src) {
    case tsShades:
    case tsVectorMap: {
      const QStringList& urls = s->Urls[SourceSlot(src)];
      if (urls.isEmpty()) return {};
      return FormatTileUrl(urls[static_cast<qsizetype>(random() % static_cast<uint32_t>(urls.size()))], z, x, y);
    }
    case tsSatellite: {
      if (s->SatelliteHost.isEmpty()) return {};
      QString host = s->SatelliteHost;
      host.replace(QLatin1String("{s}"), QString(QLatin1Char(static_cast<char>('a' + random() % 4))));
      return host + QStringLiteral("/v4/mapbox.satellite/%1/%2/%3.jpeg70?access_token=").arg(z).arg(x).arg(y) +
             QString::fromLatin1(QUrl::toPercentEncoding(s->SatelliteToken));
    }
    case tsCustom: return FormatTileUrl(s->CustomTileUrl, z, x, y);
    default: return {};
  }
}

size_t TTileContainer::PickQueueIndex(size_t n, uint32_t random) noexcept {
  const size_t quarter = n / 4;
  const size_t r = quarter > 0 ? random % quarter : 0;
  return n - 1 - r;
}

std::unique_ptr<TTile> TTileContainer::TakeQueuedTile() {
  thread_local std::mt19937 random(std::random_device{}());
  std::lock_guard lock(FQueueLock);
  if (FWorkerQueue.empty()) return nullptr;
  const size_t i = PickQueueIndex(FWorkerQueue.size(), static_cast<uint32_t>(random()));
  std::unique_ptr<TTile> tile = std::move(FWorkerQueue[i]);
  FWorkerQueue.erase(FWorkerQueue.begin() + static_cast<std::ptrdiff_t>(i));
  return tile;
}

size_t TTileContainer::QueuedCount() const {
  std::lock_guard lock(FQueueLock);
  return FWorkerQueue.size();
}

void TTileContainer::HandleTileDownloaded(int64_t x, int64_t y, int64_t z, TTileSource src, const QByteArray& data) {
  if (z < kUnwantedListZoom) {
    TRawTile raw(src, x, y, z);
    raw.Data = data;
    StoreTile(raw);
    if (const auto s = Snapshot(); s->Refresh) s->Refresh(false);
    return;
  }
  std::lock_guard lock(FUnwantedStreamLock);
  FUnwantedStream = std::make_unique<QByteArray>(data);
}

void TTileContainer::HandleTileGenerated(int64_t x, int64_t y, int64_t z, TTileSource src, QImage* bitmap) {
  if (bitmap && !bitmap->isNull()) {
    auto tile = std::make_unique<TBitmapTile>(src, x, y, z);
    tile->Bitmap = std::move(*bitmap);
    // A renderer that shades by itself must not be shaded again.
    tile->Shaded = ShadeOnTheFly();
    std::lock_guard lock(FWorkerCacheLock);
    FWorkerCache.push_back(std::move(tile));
  } else {
    std::lock_guard lock(FNotFoundLock);
    InsertAddress(FNotFoundList, TTile(src, x, y, z));
  }
  if (const auto s = Snapshot(); s->Refresh) s->Refresh(false);
}

void TTileContainer::HandleTileVectorised(int64_t x, int64_t y, int64_t z, TTileSource src, void* data) {
  if (data) {
    auto tile = std::make_unique<TVectorTile>(src, x, y, z);
    tile->Data = data;  // its release is set when the main thread takes it
    std::lock_guard lock(FWorkerCacheLock);
    FWorkerCache.push_back(std::move(tile));
  } else {
    std::lock_guard lock(FNotFoundLock);
    InsertAddress(FNotFoundList, TTile(src, x, y, z));
  }
  if (const auto s = Snapshot(); s->Refresh) s->Refresh(false);
}

// --- Availability and shading

bool TTileContainer::IsTileAvailable(TTileSource src, int64_t x, int64_t y, int64_t z) noexcept {
  if (z >= kUnwantedListZoom) return true;
  if (x < 0 || y < 0 || z < 0 || z > 62) return false;
  const int64_t n = int64_t{1} << z;
  if (x >= n || y >= n) return false;
  switch (src) {
    case tsVectorMap:
    case tsSatellite:
    case tsNight:
    case tsCustom: return z < 20;
    case tsShades:
      if (z <= 11) return true;
      if (z > 13) return false;
      return InShadeBox(TileBounds(x, y, z));
    default: return true;
  }
}

bool TTileContainer::InShadeBox(const TLoLaRect& bounds) noexcept {
  return LoLaRectsOverlap(bounds, kShadeBoxA) || LoLaRectsOverlap(bounds, kShadeBoxB);
}

int TTileContainer::ShadeWeight(int64_t zoom, bool inBox) noexcept {
  const int o = inBox ? 2 : 0;
  switch (zoom) {
    case 8: return 40;
    case 9: return 60;
    case 10: return 70;
    case 11: return 80;
    default: break;
  }
  if (zoom == 13 + o) return 80;
  if (zoom == 14 + o) return 65;
  if (zoom == 15 + o) return 20;
  if (zoom >= 16 + o) return 5;
  return 90;
}

void TTileContainer::ShadeTile(TBitmapTile& tile, const QImage& shadeIn) {
  const QImage shade = shadeIn.convertToFormat(QImage::Format_ARGB32);
  if (shade.size() != tile.Bitmap.size()) return;
  if (tile.Z >= 8) {
    if (tile.Bitmap.format() != QImage::Format_ARGB32) tile.Bitmap = tile.Bitmap.convertToFormat(QImage::Format_ARGB32);
    const int weight = ShadeWeight(tile.Z, InShadeBox(tile.lolaBounds));
    for (int row = 0; row < tile.Bitmap.height(); ++row) {
      auto* line = reinterpret_cast<QRgb*>(tile.Bitmap.scanLine(row));
      const auto* shadeLine = reinterpret_cast<const QRgb*>(shade.constScanLine(row));
      for (int col = 0; col < tile.Bitmap.width(); ++col) {
        // Water keeps its colour.
        if ((line[col] & 0xFFFFFF) == kWaterColor) continue;
        const int l = (qBlue(shadeLine[col]) - 146) * weight / 100;
        const auto add = [l](int c) { return std::clamp(c + l, 0, 255); };
        line[col] = qRgb(add(qRed(line[col])), add(qGreen(line[col])), add(qBlue(line[col])));
      }
    }
  }
  tile.Shaded = true;
}

QImage TTileContainer::StretchSquare(const QImage& ancestorIn, int k, int64_t x, int64_t y, bool smooth) {
  const QImage ancestor = ancestorIn.convertToFormat(QImage::Format_ARGB32);
  const int parts = 1 << k;
  const int side = kTilePixels / parts;
  const int ox = static_cast<int>(x % parts) * kTilePixels / parts;
  const int oy = static_cast<int>(y % parts) * kTilePixels / parts;
  if (ancestor.width() < ox + side || ancestor.height() < oy + side || side <= 0) return {};
  if (smooth)
    return ancestor.copy(ox, oy, side, side)
        .scaled(kTilePixels, kTilePixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_ARGB32);
  QImage out(kTilePixels, kTilePixels, QImage::Format_ARGB32);
  for (int row = 0; row < kTilePixels; ++row) {
    const auto* src = reinterpret_cast<const QRgb*>(ancestor.constScanLine(oy + row * side / kTilePixels));
    auto* dst = reinterpret_cast<QRgb*>(out.scanLine(row));
    for (int col = 0; col < kTilePixels; ++col) dst[col] = src[ox + col * side / kTilePixels];
  }
  return out;
}

// --- Unwanted tiles

bool TTileContainer::IsWanted(const TTile& tile, const TTileRange** range) const {
  if (range) *range = nullptr;
  for (const TTileRange& r : FUnwantedList) {
    if (r.Src != tile.Src || tile.Z < r.SZ || tile.Z > r.EZ) continue;
    const TLoLaRect& b = tile.lolaBounds;
    const TLoLaRect& rb = r.lolaBounds;
    if (rb.l <= b.l && rb.r >= b.r && rb.b <= b.b && rb.t >= b.t) {
      if (range) *range = &r;
      return r.Status == trsRefresh;
    }
  }
  return true;
}

bool TTileContainer::IsWanted(TTileSource src, int64_t x, int64_t y, int64_t z, const TTileRange** range) const {
  if (FUnwantedList.empty()) {
    if (range) *range = nullptr;
    return true;
  }
  return IsWanted(TTile(src, x, y, z), range);
}

void TTileContainer::DownloadUnwantedList() {
  TTileList queue;
  QueueTile(tsVectorMap, queue, 0, 0, kUnwantedListZoom);
  std::lock_guard lock(FQueueLock);
  for (auto& t : queue) FWorkerQueue.push_back(std::move(t));
}

void TTileContainer::TakeUnwantedStream() {
  std::unique_ptr<QByteArray> bytes;
  {
    std::lock_guard lock(FUnwantedStreamLock);
    bytes = std::move(FUnwantedStream);
  }
  if (!bytes) return;
  int errorLine = 0;
  LoadUnwantedListFromBytes(*bytes, errorLine);
}

TTileSource TTileContainer::ParseSourceHeader(const QString& textIn) {
  const QString text = textIn.left(255);
  const qsizetype colon = text.indexOf(QLatin1Char(':'));
  const QString name = colon >= 0 ? text.left(colon) : text;
  TTileSource result = tsVectorMap;
  bool matched = false;
  // Display names first (as the list is written), then table-name prefixes.
  for (int slot = 0; slot < kTileSourceCount && !matched; ++slot) {
    const QString nice = GetNiceName(SourceOfSlot(slot));
    if (!nice.isEmpty() && name.trimmed().compare(nice, Qt::CaseInsensitive) == 0) {
      result = SourceOfSlot(slot);
      matched = true;
    }
  }
  for (int slot = 0; slot < kTileSourceCount && !matched; ++slot) {
    const QString table = GetTableName(SourceOfSlot(slot));
    if (!table.isEmpty() && text.startsWith(table, Qt::CaseInsensitive)) {
      result = SourceOfSlot(slot);
      matched = true;
    }
  }
  if (colon >= 0 && colon + 1 < text.size()) {
    const QByteArray plain = DecryptStr(text.mid(colon + 1).toLatin1(), TScramblerKeyUse::TileSourceUrl);
    const QString templ = DecodeWindows1252(plain);
    if (templ.startsWith(QLatin1String("HTTP"), Qt::CaseInsensitive))
      UpdateSnapshot([&](TTileWorkerSnapshot& s) { s.Urls[SourceSlot(result)].append(templ); });
  }
  return result;
}

bool TTileContainer::LoadUnwantedListFromBytes(const QByteArray& bytes, int& errorLine) {
  QByteArray copy = bytes;
  QBuffer buffer(&copy);
  buffer.open(QIODevice::ReadOnly);
  return LoadUnwantedListFromStream(buffer, errorLine);
}

bool TTileContainer::LoadUnwantedListFromStream(QIODevice& stream, int& errorLine) {
  errorLine = 0;
  UpdateSnapshot([](TTileWorkerSnapshot& s) {
    for (QStringList& urls : s.Urls) urls.clear();
  });
  QByteArray all = stream.readAll();
  if (all.startsWith("\xEF\xBB\xBF")) all.remove(0, 3);
  QStringList lines = QString::fromUtf8(all).split(QLatin1Char('\n'));
  for (QString& line : lines)
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  if (lines.isEmpty() || lines.first().trimmed().compare(kIdent, Qt::CaseInsensitive) != 0) return false;
  std::vector<TTileRange> ranges;
  TTileSource current = tsVectorMap;
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const QString& line = lines[i];
    if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
    if (line.startsWith(QLatin1String("ts="))) {
      current = ParseSourceHeader(line.mid(3, 255));
      continue;
    }
    TTileRange range;
    if (!range.LoadFromString(line, current)) {
      errorLine = static_cast<int>(i + 1);
      return false;
    }
    ranges.push_back(range);
  }
  FUnwantedList = std::move(ranges);
  return true;
}

void TTileContainer::SaveUnwantedListToStream(QIODevice& stream) {
  std::stable_sort(FUnwantedList.begin(), FUnwantedList.end(),
                   [](const TTileRange& a, const TTileRange& b) { return a.Src < b.Src; });
  const std::shared_ptr<const TTileWorkerSnapshot> s = Snapshot();
  QStringList lines{kIdent, kIdentComment};
  for (size_t i = 0; i < FUnwantedList.size(); ++i) {
    TTileRange& r = FUnwantedList[i];
    if (i == 0 || r.Src != FUnwantedList[i - 1].Src)
      for (const QString& templ : s->Urls[SourceSlot(r.Src)])
        lines << r.SaveHeaderToString() + QLatin1Char(':') +
                     QString::fromLatin1(EncryptStr(EncodeWindows1252(templ), TScramblerKeyUse::TileSourceUrl));
    lines << r.SaveToString();
  }
  QByteArray out("\xEF\xBB\xBF");
  for (const QString& line : lines) out += line.toUtf8() + "\r\n";
  stream.write(out);
}

QByteArray TTileContainer::SaveUnwantedListToBytes() {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  SaveUnwantedListToStream(buffer);
  return bytes;
}

bool TTileContainer::SaveUnwantedListToFile(const QString& path) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  const QByteArray bytes = SaveUnwantedListToBytes();
  if (file.write(bytes) != bytes.size()) {
    file.cancelWriting();
    return false;
  }
  return CommitWhole(file);
}

// --- Developer operations

void TTileContainer::Devel_AddSingle(double lon, double lat) {
  if (FLastZoom < 0) return;
  const int64_t x = TileXAt(lon, FLastZoom), y = TileYAt(lat, FLastZoom);
  FUnwantedList.push_back(TTileRange::CreateWithParams(FLastZoom, FLastSrc, FLastZoom, y, y, x, x));
}

void TTileContainer::Devel_SetRangeStart(double lon, double lat) {
  if (FLastZoom < 0) return;
  FDevelRangeStart.Assign(FLastSrc, TileXAt(lon, FLastZoom), TileYAt(lat, FLastZoom), FLastZoom);
  FHasRangeStart = true;
}

void TTileContainer::Devel_SetRangeEnd(double lon, double lat) {
  if (FLastZoom < 0) return;
  FDevelRangeEnd.Assign(FLastSrc, TileXAt(lon, FLastZoom), TileYAt(lat, FLastZoom), FLastZoom);
  FHasRangeEnd = true;
}

void TTileContainer::Devel_AddRange(int recursiveLevels) {
  if (!Devel_HasRange()) return;
  TTileRange r = TTileRange::CreateWithParams(FLastZoom, FLastSrc, FLastZoom + std::max(0, recursiveLevels),
                                              FDevelRangeEnd.Y, FDevelRangeStart.Y, FDevelRangeEnd.X,
                                              FDevelRangeStart.X);
  // Marks set in any corner order give the same range.
  if (r.SX > r.EX) std::swap(r.SX, r.EX);
  if (r.SY > r.EY) std::swap(r.SY, r.EY);
  r.CalculateBounds();
  FUnwantedList.push_back(r);
  FHasRangeStart = FHasRangeEnd = false;
}

bool TTileContainer::IsRangeMark(const TTile& tile) const {
  return (FHasRangeStart && FDevelRangeStart.SameAddress(tile)) || (FHasRangeEnd && FDevelRangeEnd.SameAddress(tile));
}

// --- Paint list

bool TTileContainer::QueueTile(TTileSource src, TTileList& queue, int64_t x, int64_t y, int64_t z) {
  if (!IsTileAvailable(src, x, y, z)) return false;
  const TTile address(src, x, y, z);
  if (!InsertAddress(FDownloadedList, address)) return false;
  queue.push_back(std::make_unique<TTile>(address));
  return true;
}

void TTileContainer::TrimCache(int64_t x1, int64_t y1, int64_t x2, int64_t y2, TTileSource src) {
  size_t removed = 0;
  const auto drop = [&](size_t i) {
    std::erase_if(FDownloadedList, [&](const TTile& t) { return t.SameAddress(*FCache[i]); });
    FCache.erase(FCache.begin() + static_cast<std::ptrdiff_t>(i));
    ++removed;
  };
  for (size_t i = FCache.size(); i-- > 0 && removed < kCacheTrim;) {
    const TTile& t = *FCache[i];
    if (t.Src == src || t.Z < FLastZoom - 2 || t.Z > FLastZoom) drop(i);
  }
  for (size_t i = FCache.size(); i-- > 0 && removed < kCacheTrim;) {
    const TTile& t = *FCache[i];
    const int shift = static_cast<int>(FLastZoom - t.Z);
    const int64_t sx = shift >= 0 ? t.X << shift : t.X >> -shift;
    const int64_t sy = shift >= 0 ? t.Y << shift : t.Y >> -shift;
    if (sx < x1 || sx > x2 || sy < y1 || sy > y2) drop(i);
  }
}

void TTileContainer::TrimParentCache(int64_t x1, int64_t y1, int64_t x2, int64_t y2, TTileSource src) {
  for (size_t i = 0; i < FParentCache.size(); ++i)
    if (FParentCache[i]->Src != src || FParentCache[i]->Z != FLastZoom) {
      FParentCache.erase(FParentCache.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
  for (size_t i = 0; i < FParentCache.size(); ++i) {
    const TTile& t = *FParentCache[i];
    if (t.X < x1 || t.X > x2 || t.Y < y1 || t.Y > y2) {
      FParentCache.erase(FParentCache.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
  }
}

std::unique_ptr<TBitmapTile> TTileContainer::GetShadeTile(TTileList& queue, int64_t x, int64_t y, int64_t z) {
  const TTile address(tsShades, x, y, z);
  if (ContainsAddress(FNotFoundList, address)) {
    auto neutral = std::make_unique<TBitmapTile>(tsShades, x, y, z);
    neutral->Bitmap = QImage(kTilePixels, kTilePixels, QImage::Format_ARGB32);
    neutral->Bitmap.fill(kNeutralShade);
    return neutral;
  }
  if (IsTileAvailable(tsShades, x, y, z)) {
    double date = 0;
    bool ok = false, found = false;
    return LoadTileFromDatabase(tsShades, date, ok, found, x, y, z);
  }
  bool queued = false;
  return StretchFromAncestor(tsShades, 64, queued, queue, true, false, x, y, z);
}

std::unique_ptr<TBitmapTile> TTileContainer::GetSubstituteTile(TTileSource src, int levels, bool& queued,
                                                               TTileList& queue, bool download, bool cacheOnly,
                                                               bool takeChildren, int64_t x, int64_t y, int64_t z) {
  std::unique_ptr<TBitmapTile> tile = takeChildren ? ComposeFromChildren(src, queued, queue, download, x, y, z)
                                                   : StretchFromAncestor(src, levels, queued, queue, download,
                                                                         cacheOnly, x, y, z);
  if (tile) tile->Stretched = true;
  return tile;
}

std::unique_ptr<TBitmapTile> TTileContainer::StretchFromAncestor(TTileSource src, int levels, bool& queued,
                                                                 TTileList& queue, bool download, bool cacheOnly,
                                                                 int64_t x, int64_t y, int64_t z) {
  queued = false;
  for (int64_t w = z - 1; w >= std::max<int64_t>(0, z - levels); --w) {
    const int k = static_cast<int>(z - w);
    const int64_t ax = x >> k, ay = y >> k;
    if (!IsWanted(src, ax, ay, w, nullptr)) continue;
    QImage picture;
    if (const auto* cached = dynamic_cast<const TBitmapTile*>(Find(FCache, TTile(src, ax, ay, w))))
      picture = cached->Bitmap;
    else if (!cacheOnly) {
      double date = 0;
      bool ok = false, found = false;
      if (auto read = LoadTileFromDatabase(src, date, ok, found, ax, ay, w)) picture = read->Bitmap;
    }
    if (!picture.isNull() && k < 8) {
      auto tile = std::make_unique<TBitmapTile>(src, x, y, z);
      tile->Bitmap = StretchSquare(picture, k, x, y, !cacheOnly);
      tile->Show = true;
      if (!tile->Bitmap.isNull()) return tile;
    }
    if (download && !queued && QueueTile(src, queue, ax, ay, w)) queued = true;
  }
  return nullptr;
}

std::unique_ptr<TBitmapTile> TTileContainer::ComposeFromChildren(TTileSource src, bool& queued, TTileList& queue,
                                                                 bool download, int64_t x, int64_t y, int64_t z) {
  queued = false;
  for (int64_t l = z + 1; l <= std::min<int64_t>(z + 2, kMaxZoom); ++l) {
    const int n = 1 << (l - z);
    bool allWanted = true;
    for (int i = 0; i < n && allWanted; ++i)
      for (int j = 0; j < n && allWanted; ++j) allWanted = IsWanted(src, x * n + i, y * n + j, l, nullptr);
    if (!allWanted) continue;
    std::vector<QImage> children;
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) {
        QImage picture;
        if (const auto* cached = dynamic_cast<const TBitmapTile*>(Find(FCache, TTile(src, x * n + i, y * n + j, l))))
          picture = cached->Bitmap;
        else {
          double date = 0;
          bool ok = false, found = false;
          if (auto read = LoadTileFromDatabase(src, date, ok, found, x * n + i, y * n + j, l)) picture = read->Bitmap;
        }
        if (picture.isNull() && download && QueueTile(src, queue, x * n + i, y * n + j, l)) queued = true;
        children.push_back(picture);
      }
    if (std::any_of(children.begin(), children.end(), [](const QImage& c) { return c.isNull(); })) continue;
    auto tile = std::make_unique<TBitmapTile>(src, x, y, z);
    tile->Bitmap = QImage(kTilePixels, kTilePixels, QImage::Format_ARGB32);
    tile->Bitmap.fill(Qt::transparent);
    const int side = kTilePixels / n;
    QPainter painter(&tile->Bitmap);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) painter.drawImage(QRect(i * side, j * side, side, side), children[j * n + i]);
    painter.end();
    tile->Show = true;
    return tile;
  }
  return nullptr;
}

std::vector<TTile*> TTileContainer::GetPaintList(const TLoLaRect& rect, const ITransform& proj, TTileSource src,
                                                 bool shade, bool download, bool quick, bool parents, bool ceil,
                                                 int& count) {
  std::vector<TTile*> result;
  const double level = proj.GetZoomLevel(kTilePixels);
  int zoom = std::isfinite(level) ? static_cast<int>(ceil ? std::ceil(level) : std::round(level)) : 0;
  zoom = std::clamp(zoom, 0, kMaxZoom);
  const bool shadeNow = shade && zoom > 4;
  if (zoom != FLastZoom) {
    FLastZoom = zoom;
    FHasRangeStart = FHasRangeEnd = false;
  }
  FLastSrc = src;

  const int64_t n = int64_t{1} << zoom;
  const double north = std::min<double>(rect.t, std::numbers::pi / 2);
  const double south = std::max<double>(rect.b, -(std::numbers::pi / 2 - 1e-10));
  const int64_t x1 = std::max<int64_t>(0, static_cast<int64_t>(std::floor(TMercTransform::LoToTileZero(rect.l) * n)));
  const int64_t x2 = std::min<int64_t>(n - 1, static_cast<int64_t>(std::floor(TMercTransform::LoToTileZero(rect.r) * n)));
  const int64_t y1 = std::max<int64_t>(0, static_cast<int64_t>(std::floor(TMercTransform::LaToTileZero(north) * n)));
  const int64_t y2 = std::min<int64_t>(n - 1, static_cast<int64_t>(std::floor(TMercTransform::LaToTileZero(south) * n)));
  count = x2 >= x1 && y2 >= y1 ? static_cast<int>((x2 - x1 + 1) * (y2 - y1 + 1)) : 0;

  {
    std::lock_guard lock(FWorkerCacheLock);
    if (FCache.size() > kCacheLimit) TrimCache(x1, y1, x2, y2, src);
    for (auto& delivered : FWorkerCache) {
      if (auto* v = dynamic_cast<TVectorTile*>(delivered.get())) v->Free = OnTileVecFreeWeather;
      if (!Find(FCache, *delivered)) InsertSorted(FCache, std::move(delivered));
    }
    FWorkerCache.clear();
  }

  std::lock_guard notFoundLock(FNotFoundLock);
  TakeUnwantedStream();
  TTileList pending;
  TTile probe;
  for (int64_t x = x1; x <= x2; ++x)
    for (int64_t y = y1; y <= y2; ++y) {
      probe.Assign(src, x, y, zoom);
      const TTileRange* range = nullptr;
      const bool wanted = IsWanted(probe, &range);
      TTile* tile = nullptr;
      bool found = false, missing = false;
      if (wanted) {
        tile = Find(FCache, probe);
        if (tile) {
          found = true;
          if (!quick) tile->Show = true;
        } else {
          std::unique_ptr<TTile> made;
          if (src == tsLabels) {
            made = std::make_unique<TLabelTile>(src, x, y, zoom);
            found = true;
          } else {
            double date = 0;
            bool ok = false;
            made = LoadTileFromDatabase(src, date, ok, found, x, y, zoom);
          }
          if (made) {
            made->Show = !quick;
            tile = made.get();
            InsertSorted(FCache, std::move(made));
          } else {
            missing = true;
          }
        }
      }
      if (tile && shadeNow && !quick && src != tsWeather) {
        if (auto* bitmap = dynamic_cast<TBitmapTile*>(tile); bitmap && !bitmap->Shaded && !bitmap->Bitmap.isNull()) {
          if (std::unique_ptr<TBitmapTile> s = GetShadeTile(pending, x, y, zoom); s && !s->Bitmap.isNull())
            ShadeTile(*bitmap, s->Bitmap);
          else if (download)
            QueueTile(tsShades, pending, x, y, zoom);
        }
      }
      if (tile && tile->Show) {
        if (auto* labels = dynamic_cast<TLabelTile*>(tile); labels && !labels->Labels && zoom > 3)
          LabeliseTile(*labels, proj);
        result.push_back(tile);
      } else if (parents && src != tsWeather) {
        TTile* substitute = Find(FParentCache, probe);
        if (!substitute) {
          bool queued = false;
          std::unique_ptr<TBitmapTile> made =
              wanted ? GetSubstituteTile(src, 2, queued, pending, false, true, false, x, y, zoom)
                     : GetSubstituteTile(src, 10, queued, pending, download, false,
                                         range && range->Status == trsTakeChildren, x, y, zoom);
          if (made && !queued) {
            substitute = made.get();
            InsertSorted(FParentCache, std::move(made));
            if (FParentCache.size() > kParentCacheLimit) {
              TrimParentCache(x1, y1, x2, y2, src);
              substitute = Find(FParentCache, probe);
            }
          }
        }
        if (substitute && substitute->Show) result.insert(result.begin(), substitute);
      }
      if (download && wanted && (!found || missing)) QueueTile(src, pending, x, y, zoom);
    }
  if (!pending.empty()) {
    std::lock_guard lock(FQueueLock);
    for (auto& t : pending) FWorkerQueue.push_back(std::move(t));
  }
  return result;
}

// --- Painting

void TTileContainer::PaintTile(QPainter& canvas, const TTile& tile, const ITransform& proj) {
  const int left = proj.LoToScreen(tile.lolaBounds.l), right = proj.LoToScreen(tile.lolaBounds.r);
  const int top = proj.LaToScreen(tile.lolaBounds.t), bottom = proj.LaToScreen(tile.lolaBounds.b);
  const QRect bounds(QPoint(left, top), QPoint(right - 1, bottom - 1));
  if (const auto* labels = dynamic_cast<const TLabelTile*>(&tile)) {
    labels->Paint(canvas, proj, LabelsOverPictures, FDot);
    return;
  }
  if (const auto* vector = dynamic_cast<const TVectorTile*>(&tile)) {
    if (vector->Data && OnTileVecPaintWeather) OnTileVecPaintWeather(canvas, vector->Data, bounds);
    return;
  }
  const auto* bitmap = dynamic_cast<const TBitmapTile*>(&tile);
  if (!bitmap || bitmap->Bitmap.isNull()) return;
  canvas.drawImage(bounds, bitmap->Bitmap);
  if (!VerboseMode) return;
  canvas.save();
  const QColor outline = IsRangeMark(tile) ? Qt::blue : !IsWanted(tile, nullptr) ? Qt::red : Qt::yellow;
  canvas.setPen(QPen(outline, 2));
  canvas.setBrush(Qt::NoBrush);
  canvas.drawRect(bounds);
  canvas.setPen(Qt::yellow);
  canvas.drawText(bounds, Qt::AlignCenter, QStringLiteral("%1 %2 %3").arg(tile.X).arg(tile.Y).arg(tile.Z));
  canvas.restore();
}

namespace {
bool HasStretchedTile(const std::vector<TTile*>& list) {
  return std::any_of(list.begin(), list.end(), [](const TTile* t) { return t->Stretched; });
}
TLoLaRect PixelBox(const QRect& rect, const ITransform& proj) {
  return LoLaRect(static_cast<float>(proj.ScreenToLo(rect.left())), static_cast<float>(proj.ScreenToLa(rect.top())),
                  static_cast<float>(proj.ScreenToLo(rect.left() + rect.width())),
                  static_cast<float>(proj.ScreenToLa(rect.top() + rect.height())));
}
}  // namespace

void TTileContainer::WaitForTiles(QPainter&, const QRect& rect, const ITransform& proj, TTileSource src, bool shade,
                                  bool ceil, std::vector<TTile*>& list, int& count) {
  if (!QCoreApplication::instance() || QThread::currentThread() != QCoreApplication::instance()->thread()) return;
  const TClock clock = Now ? Now : TClock(&SystemNow);
  TPaintDeferral deferral;
  while (clock() < FBlockUntil && (static_cast<int>(list.size()) < count || HasStretchedTile(list))) {
    list.clear();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 50);
    QThread::msleep(20);
    list = GetPaintList(PixelBox(rect, proj), proj, src, shade, true, false, false, ceil, count);
  }
}

void TTileContainer::Paint(QPainter& canvas, const QRect& rect, const ITransform& proj, TTileSource src, bool shade,
                           bool download, bool quick, bool ceil) {
  // A paint reached again from the wait's event loop draws nothing.
  if (FPainting) return;
  FPainting = true;
  const bool parents = src != tsLabels && src != tsNight;
  int count = 0;
  std::vector<TTile*> list = GetPaintList(PixelBox(rect, proj), proj, src, shade, download, quick, parents, ceil, count);
  const bool incomplete =
      static_cast<int>(list.size()) < count || proj.GetZoomLevel(kTilePixels) <= 4 || HasStretchedTile(list);
  if (incomplete) {
    WaitForTiles(canvas, rect, proj, src, shade, ceil, list, count);
    if (src != tsCustom && src != tsNight && src != tsLabels && src != tsWeather) canvas.fillRect(rect, QColor(kBackground));
  }
  canvas.save();
  canvas.setRenderHint(QPainter::SmoothPixmapTransform, !quick);
  for (const TTile* tile : list) PaintTile(canvas, *tile, proj);
  canvas.restore();
  FPainting = false;
}

QImage TTileContainer::GetThumbBmp(double lon, double lat, double lonWidth, int pixWidth, int ppi) {
  if (pixWidth <= 0 || lonWidth <= 0) return {};
  const double ky = -pixWidth / (1.1 * lonWidth);
  const double kx = -ky * std::cos(lat);
  const TQZTransform proj(kx, ky, pixWidth / 2.0 - kx * lon, pixWidth / 2.0 - lat * ky, ppi);
  const QRect square(0, 0, pixWidth, pixWidth);
  int count = 0;
  const std::vector<TTile*> list =
      GetPaintList(PixelBox(square, proj), proj, tsSatellite, false, true, false, true, true, count);
  if (static_cast<int>(list.size()) < count || HasStretchedTile(list)) return {};
  QImage picture(pixWidth, pixWidth, QImage::Format_ARGB32);
  picture.fill(kBackground);
  QPainter painter(&picture);
  Paint(painter, square, proj, tsSatellite, false, true, false, true);
  return picture;
}
