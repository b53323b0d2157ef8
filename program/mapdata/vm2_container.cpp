#include "mapdata/vm2_container.h"

#include "mapdata/vm2_download.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QThread>
#include <cmath>
#include <numbers>

#include "core/app_paths.h"
#include "core/binary_record.h"
#include "core/log_writer.h"
#include "core/zip_io.h"
#include "mapdata/srtm_data.h"
#include "mapdata/vm2_labels.h"
#include "mapdata/vm2_world.h"

namespace {

constexpr double kRadToDeg = 180 / std::numbers::pi;
const QString kLog = QStringLiteral("cit.log");

void Log(const QString& text) { WriteLog(kLog, text); }

// A real index as an int; false for what no grid slot can be.
bool ToIndex(double v, int& out) noexcept {
  if (!std::isfinite(v) || std::abs(v) > 1e6) return false;
  out = static_cast<int>(v);
  return true;
}

QString WithSlash(QString dir) {
  if (!dir.isEmpty() && !dir.endsWith(u'/')) dir += u'/';
  return dir;
}

}  // namespace

TVM2Container::TVM2Container(const TVM2ContainerPlaces& places)
    : FGrid(static_cast<size_t>(kRows) * kCols), FPlaces(places),
      FAltColors(std::make_shared<const TAltColorTable>(TVecMapSettings().AltColors)) {
  if (FPlaces.DataDir.isEmpty()) FPlaces.DataDir = GetDataDir();
  FPlaces.DataDir = WithSlash(FPlaces.DataDir);
  if (FPlaces.CacheDir.isEmpty()) FPlaces.CacheDir = GetCitCacheDir();
  FPlaces.CacheDir = WithSlash(FPlaces.CacheDir);
  QFile::remove(GetLogsDir() + u'/' + kLog);
  InitVm2Options(FSettings);
  InitVm2Scheme(FSettings);
  FSrtm = std::make_unique<TSRTMData>(FPlaces.DataDir + DataItemName(TDataItem::HgtDir));
  FLabels = std::make_unique<TVM2Labels>();
  FWorld = std::make_unique<TVM2World>(this, FPlaces.DataDir, FPlaces.CimUrl, FPlaces.WorldRefreshDue,
                                       !FPlaces.NoWorldDownload);
}

TVM2Container::~TVM2Container() {
  FDownloadsPtr.store(nullptr);
  FDownloads.reset();
  std::unique_lock lock(FLock);
  ClearCellsLocked();
}

void TVM2Container::SetSettings(const TVecMapSettings& settings) {
  std::lock_guard lock(FSettingsLock);
  FSettings = settings;
  FAltColors = std::make_shared<const TAltColorTable>(settings.AltColors);
  FPaletteDirty = true;
}

TVecMapSettings TVM2Container::Settings() const {
  std::lock_guard lock(FSettingsLock);
  return FSettings;
}

std::shared_ptr<const TAltColorTable> TVM2Container::AltColors() const {
  std::lock_guard lock(FSettingsLock);
  return FAltColors;
}

void TVM2Container::SetAltColors(const TAltColorTable& colors) {
  std::lock_guard lock(FSettingsLock);
  FAltColors = std::make_shared<const TAltColorTable>(colors);
  FPaletteDirty = true;
}

uint32_t TVM2Container::GetAltitudeColor(double altM) const { return ::GetAltitudeColor(*AltColors(), altM); }

void TVM2Container::GetAltitudeColorRGB(double altM, uint8_t rgb[3]) const {
  const uint32_t c = GetAltitudeColor(altM);
  rgb[0] = static_cast<uint8_t>(c);
  rgb[1] = static_cast<uint8_t>(c >> 8);
  rgb[2] = static_cast<uint8_t>(c >> 16);
}

uint32_t TVM2Container::GetAltitudeColor32(double altM) const { return ::GetAltitudeColor32(*AltColors(), altM); }

QList<unsigned int> TVM2Container::Palette() {
  std::lock_guard lock(FSettingsLock);
  if (FPaletteDirty.exchange(false) || FPalette.isEmpty())
    FPalette = BuildPalette(*FAltColors, static_cast<uint32_t>(FSettings.BgColor));
  return FPalette;
}

// --- Files

QStringList TVM2Container::Folders() const {
  std::shared_lock lock(FLock);
  return FFolders;
}

void TVM2Container::SetFolders(const QStringList& folders) {
  std::unique_lock lock(FLock);
  FFolders.clear();
  for (const QString& f : folders)
    if (!FFolders.contains(f)) FFolders.append(f);
}

void TVM2Container::SetCacheDir(const QString& dir) {
  if (dir.isEmpty()) return;
  FPlaces.CacheDir = WithSlash(dir);
  if (FDownloads) FDownloads->SetFolder(FPlaces.CacheDir);
}

bool TVM2Container::AddContainerFile(const QString& path) {
  std::unique_lock lock(FLock);
  if (FContainerFiles.contains(path)) return false;
  FContainerFiles.append(path);
  return true;
}

QStringList TVM2Container::ContainerFiles() const {
  std::shared_lock lock(FLock);
  return FContainerFiles;
}

QStringList TVM2Container::CacheFiles() const {
  std::shared_lock lock(FLock);
  return FCacheFiles;
}

QString TVM2Container::LayerFilePath(bool cache, int index) const {
  const QStringList& list = cache ? FCacheFiles : FContainerFiles;
  return index >= 0 && index < list.size() ? list[index] : QString();
}

size_t TVM2Container::PointsLength() const {
  std::shared_lock lock(FLock);
  return FPoints;
}

size_t TVM2Container::RunsLength() const {
  std::shared_lock lock(FLock);
  return FRuns;
}

void TVM2Container::FindFiles(QStringList& list, const QString& folder, const QString& pattern) {
  Log(QStringLiteral("Searching %1 (%2)").arg(folder, pattern));
  QDirIterator it(folder, {pattern}, QDir::Files | QDir::Hidden | QDir::System);
  QStringList found;
  while (it.hasNext()) found.append(it.next());
  found.sort();  // the platform lists in no fixed order; a later file wins, so the order is fixed here
  for (const QString& path : found) {
    const QString full = QFileInfo(path).absoluteFilePath();
    if (list.contains(full)) continue;
    list.append(full);
    Log(QStringLiteral("Adding %1 to loading list").arg(full));
  }
}

// --- Loading

void TVM2Container::LoadNorthPolygons(const QByteArray& zipBytes) {
  FNorthPolygons.clear();
  const TZipReader zip(zipBytes);
  if (!zip || unzGoToFirstFile(zip.Handle()) != UNZ_OK || unzOpenCurrentFile(zip.Handle()) != UNZ_OK) return;
  QByteArray text;
  char buffer[1 << 15];
  for (int n; (n = unzReadCurrentFile(zip.Handle(), buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  unzCloseCurrentFile(zip.Handle());
  std::vector<TLoLaPoint> polygon;
  const QList<QByteArray> lines = text.split('\n');
  for (QByteArray line : lines) {
    line = line.trimmed();
    if (line.isEmpty()) continue;
    if (line == ">") {
      if (!polygon.empty()) FNorthPolygons.push_back(std::move(polygon));
      polygon.clear();
      continue;
    }
    const QList<QByteArray> parts = line.split('\t');
    if (parts.size() < 2) continue;
    bool okLon = false, okLat = false;
    const float lon = parts[0].toFloat(&okLon), lat = parts[1].toFloat(&okLat);
    if (okLon && okLat) polygon.push_back({lon, lat});  // degrees
  }
  if (!polygon.empty()) FNorthPolygons.push_back(std::move(polygon));
}

static void InitMapDataResources() { Q_INIT_RESOURCE(mapdata_resources); }

void TVM2Container::LoadBasicData() {
  static const bool registered = (InitMapDataResources(), true);
  (void)registered;
  QFile resource(QStringLiteral(":/mapdata/northiso.zip"));
  if (resource.open(QIODevice::ReadOnly))
    LoadNorthPolygons(resource.readAll());
  else
    FNorthPolygons.clear();
}

void TVM2Container::Labels0Callback() {
  FLabels->ReloadFileLabels(FPlaces.DataDir + DataItemName(TDataItem::LabelsFile));
}

void TVM2Container::Load(bool reset) {
  if (!FPlaces.CitCacheUrl.isEmpty() && !FDownloadsStarted) {
    // The first load opens the version dump and has the cache validated.
    FDownloadsStarted = true;
    FDownloads = std::make_unique<TVM2DownloadManager>(*this, FPlaces.CitCacheUrl, FPlaces.CacheDir,
                                                       FPlaces.ZippedCitCacheUrl);
    FDownloadsPtr.store(FDownloads.get(), std::memory_order_release);
    OnStartValidation = [this] { FDownloads->GetContainersValidation(); };
    FDownloads->Initialize();
  }
  Log(QStringLiteral("Loading basic vector data"));
  LoadBasicData();
  Log(QStringLiteral("Initializing"));
  ClearCells();
  Log(QStringLiteral("Loading labels from %1").arg(FPlaces.DataDir + DataItemName(TDataItem::LabelsFile)));
  FLabels->Clear();
  FLabels->LoadFromFile(FPlaces.DataDir + DataItemName(TDataItem::LabelsFile));
  Log(QStringLiteral("Loading paths"));
  if (FoldersFromStore) {
    QSettings store;
    QStringList folders;
    LoadCitFolders(store, folders);
    SetFolders(folders);
  }
  QStringList containers = ContainerFiles(), caches = CacheFiles();
  try {
    if (reset) {
      Log(QStringLiteral("Initializing files"));
      containers.clear();
    }
    for (const QString& folder : Folders()) FindFiles(containers, folder, QStringLiteral("*.cit"));
    if (!FContainersValid) {
      Log(QStringLiteral("Containers not valid yet"));
      FindFiles(caches, FPlaces.CacheDir, QStringLiteral("*.ccc"));
    }
  } catch (const std::exception& e) {
    Log(QStringLiteral("Exception (1): %1").arg(QString::fromLocal8Bit(e.what())));
    Log(QStringLiteral("Exception stack trace: %1").arg(QString()));
  }
  {
    std::unique_lock lock(FLock);
    FContainerFiles = containers;
    FCacheFiles = caches;
    FCacheHeaders.assign(static_cast<size_t>(caches.size()), TVM2Header{});
  }
  if (!FContainersValid && OnStartValidation) OnStartValidation();
  try {
    Log(QStringLiteral("Loading files (%1)").arg(containers.size()));
    ReadHeaders(containers, false);
    Log(QStringLiteral("Initializing cache (%1)").arg(caches.size()));
    ReadHeaders(caches, true);
  } catch (const std::exception& e) {
    Log(QStringLiteral("Exception (2): %1").arg(QString::fromLocal8Bit(e.what())));
    ClearCells();
  }
  FDataChanged = true;
  Log(QStringLiteral("Finished loading"));
  if (OnProgress) OnProgress(0, QString());
}

void TVM2Container::ReadHeaders(const QStringList& list, bool cache) {
  const int n = static_cast<int>(list.size());
  for (int i = 0; i < n; ++i) {
    const QString& path = list[i];
    WriteLogLevel(3, kLog, QStringLiteral("Reading %1").arg(path));
    QFile file(path);
    if (!file.exists()) continue;
    if (OnProgress) OnProgress(i * 100 / n - 1, QStringLiteral("Loading vector maps"));
    if (!file.open(QIODevice::ReadOnly)) continue;
    TVM2Header h;
    const bool complete = file.read(reinterpret_cast<char*>(h.Raw.data()), kVm2HeaderSize) == kVm2HeaderSize;
    h.Parse();
    if (!complete || !h.MagicValid()) {
      Log(QStringLiteral("Header missmatch, exiting"));
      continue;
    }
    if (IsLogLevel(3)) {
      Log(QStringLiteral("MaxPts=%1").arg(h.MaxPts));
      Log(QStringLiteral("AltSize=%1").arg(h.AltSize));
      Log(QStringLiteral("FileSize=%1").arg(file.size()));
    }
    const int q = cache ? std::min((h.IndexSize - 16) / 10, kVm2LayerCount) : 0;
    const int64_t recordLen = cache ? 16 + int64_t{q} * 10 : h.IndexSize;
    if (h.IndexSize < 16 || h.IndexSize > kVm2MaxIndexSize || h.CellCount < 0 ||
        int64_t{h.CellCount} * recordLen > file.size() - kVm2HeaderSize) {
      Log(QStringLiteral("Index of %1 does not fit the file, skipped").arg(path));
      continue;
    }
    const QByteArray index = file.read(int64_t{h.CellCount} * recordLen);
    if (index.size() != int64_t{h.CellCount} * recordLen) continue;
    const TVecMapSettings settings = Settings();
    const double shiftLon = settings.XOffSet / 3600 * std::numbers::pi / 180;
    const double shiftLat = settings.YOffSet / 3600 * std::numbers::pi / 180;
    std::vector<std::shared_ptr<TVM2Item>> items;
    items.reserve(static_cast<size_t>(h.CellCount));
    for (int k = 0; k < h.CellCount; ++k) {
      auto item = std::make_shared<TVM2Item>(this);
      const TRecordReader record = TRecordReader(index).Record(k * recordLen, recordLen);
      item->IndexPos = static_cast<int32_t>(kVm2HeaderSize + k * recordLen);
      item->TakeHeader(h);
      if (cache) {
        item->CacheIndex = i;
        item->ReadIndexRecord(record, q, 0);
        // Cache records hold their q versions after all q entries.
        for (int l = 0; l < q; ++l) item->Versions[static_cast<size_t>(l)] = record.Get<int16_t>(16 + q * 8 + 2 * l);
      } else {
        item->ContainerIndex = i;
        const int entries = std::min((h.IndexSize - 16) / 8, kVm2LayerCount);
        const int versions = std::min((h.IndexSize - 16 - entries * 8) / 2, kVm2LayerCount);
        item->ReadIndexRecord(record, entries, versions);
      }
      item->OriginLon += shiftLon;
      item->OriginLat += shiftLat;
      item->MakeOffsetsAbsolute(h);
      items.push_back(std::move(item));
    }
    std::unique_lock lock(FLock);
    if (cache && i < static_cast<int>(FCacheHeaders.size())) FCacheHeaders[static_cast<size_t>(i)] = h;
    FPoints = std::max(FPoints, static_cast<size_t>(std::max(h.MaxPts, 0)) * 4);
    FRuns = std::max(FRuns, static_cast<size_t>(std::max(h.RunsSize, 0)) * 2);
    if (std::isfinite(h.CellWidth)) FCellWidth = std::max(FCellWidth, h.CellWidth);
    if (std::isfinite(h.CellHeight)) FCellHeight = std::max(FCellHeight, h.CellHeight);
    FHalfDx = std::isfinite(h.AltDx) ? h.AltDx / 2 : 0;
    FHalfDy = std::isfinite(h.AltDy) ? h.AltDy / 2 : 0;
    for (auto& item : items) {
      int row, col;
      GetCellIndexLocked(item->OriginLon, item->OriginLat, row, col);
      InsertItemLocked(std::move(item), row, col);
    }
  }
}

void TVM2Container::InsertItem(std::shared_ptr<TVM2Item> item) {
  std::unique_lock lock(FLock);
  int row, col;
  GetCellIndexLocked(item->OriginLon, item->OriginLat, row, col);
  InsertItemLocked(std::move(item), row, col);
}

void TVM2Container::InsertItemLocked(std::shared_ptr<TVM2Item> item, int row, int col) {
  if (!InGrid(row, col)) return;
  std::shared_ptr<TVM2Item>& slot = FGrid[SlotOf(row, col)];
  if (!slot || item->CacheIndex < 0) {
    slot = std::move(item);  // a later container file wins
    return;
  }
  // A cache file overlays the layers it holds a newer version of. Readers
  // see the change as a new cell whose layers load again from their files.
  auto merged = std::make_shared<TVM2Item>(this);
  const TVM2Item& old = *slot;
  merged->ContainerIndex = old.ContainerIndex;
  merged->OriginLon = old.OriginLon;
  merged->OriginLat = old.OriginLat;
  merged->Entries = old.Entries;
  merged->Versions = old.Versions;
  merged->PointSize = old.PointSize;
  merged->Step = old.Step;
  merged->AltDx = old.AltDx;
  merged->AltDy = old.AltDy;
  merged->AltWidth = old.AltWidth;
  merged->AltSize = old.AltSize;
  merged->AltCompressed = old.AltCompressed;
  merged->CacheIndex = item->CacheIndex;
  merged->IndexPos = item->IndexPos;
  for (size_t l = 0; l < kVm2LayerCount; ++l)
    if (item->Versions[l] > 0) {
      merged->Entries[l] = item->Entries[l];
      merged->Versions[l] = item->Versions[l];
    }
  slot = std::move(merged);
}

void TVM2Container::ClearCells() {
  std::unique_lock lock(FLock);
  ClearCellsLocked();
}

void TVM2Container::ClearCellsLocked() {
  for (auto& slot : FGrid) slot.reset();
  FPoints = FRuns = 0;
  FFirstWait = true;
}

void TVM2Container::Unload(bool deleteCache) {
  FContainersValid = false;
  // The cells come back with the next load: their layers are compared again.
  if (FDownloads) FDownloads->ResetState();
  std::unique_lock lock(FLock);
  ClearCellsLocked();
  if (deleteCache)
    for (const QString& path : FCacheFiles)
      if (QFileInfo::exists(path)) QFile::remove(path);
  FCacheFiles.clear();
  FCacheHeaders.clear();
}

int TVM2Container::CellCount() const {
  std::shared_lock lock(FLock);
  int n = 0;
  for (const auto& slot : FGrid) n += slot != nullptr;
  return n;
}

bool TVM2Container::WaitForData(int timeoutMs) {
  bool hasPoints = false;
  if (FFirstWait) {
    for (int waited = 0; waited < timeoutMs; waited += 10) {
      QThread::msleep(10);
      {
        std::unique_lock lock(FLock);
        hasPoints = FPoints > 0;
      }
      if (FContainersValid && hasPoints) break;
    }
  } else {
    std::shared_lock lock(FLock);
    hasPoints = FPoints > 0;
  }
  FFirstWait = false;
  return hasPoints || FContainersValid;
}

// --- Indices

void TVM2Container::GetCellIndex(double lonRad, double latRad, int& row, int& col) const {
  std::shared_lock lock(FLock);
  GetCellIndexLocked(lonRad, latRad, row, col);
}

void TVM2Container::GetCellIndexLocked(double lonRad, double latRad, int& row, int& col) const {
  row = col = INT32_MIN;
  const double r = std::nearbyint((lonRad - FHalfDx) * kRadToDeg), c = std::nearbyint((latRad + FHalfDy) * 2 * kRadToDeg);
  if (!ToIndex(r, row) || !ToIndex(c, col)) row = col = INT32_MIN;
}

void TVM2Container::GetCellIndexFloor(double lonRad, double latRad, int& row, int& col) const {
  std::shared_lock lock(FLock);
  GetCellIndexFloorLocked(lonRad, latRad, row, col);
}

void TVM2Container::GetCellIndexFloorLocked(double lonRad, double latRad, int& row, int& col) const {
  const double x = lonRad - FHalfDx, y = latRad + FHalfDy;
  if (!ToIndex(x * kRadToDeg, row) || !ToIndex(y * 2 * kRadToDeg, col)) {
    row = col = INT32_MIN;
    return;
  }
  if (x < 0) --row;
  if (y < 0) --col;
}

void TVM2Container::GetCellRange(const TLoLaRect& rect, int& row1, int& col1, int& row2, int& col2) const {
  std::shared_lock lock(FLock);
  GetCellIndexFloorLocked(rect.l, rect.b, row1, col1);
  GetCellIndexFloorLocked(rect.r, rect.t, row2, col2);
  row1 = std::max(row1, kRowFirst);
  col1 = std::max(col1, kColFirst);
  row2 = std::min(row2, kRowLast);
  col2 = std::min(col2, kColLast);
}

std::shared_ptr<TVM2Item> TVM2Container::CellLocked(int row, int col) const {
  return InGrid(row, col) ? FGrid[SlotOf(row, col)] : nullptr;
}

std::shared_ptr<TVM2Item> TVM2Container::Cell(int row, int col) const {
  if (!InGrid(row, col)) return {};
  std::shared_lock lock(FLock);
  return FGrid[SlotOf(row, col)];
}

// --- Elevation

double TVM2Container::GetElevation(bool useSrtm, bool prefer1Arc, double lonRad, double latRad) const {
  double srtm = kVm2NoValue;
  if (useSrtm) {
    if (prefer1Arc) srtm = FSrtm->GetAltAt1Arc(lonRad, latRad);
    if (srtm == kVm2NoValue) srtm = FSrtm->GetAltAt(lonRad, latRad);
  }
  if (useSrtm && srtm > 15) return srtm;
  std::shared_ptr<TVM2Item> item;
  {
    std::shared_lock lock(FLock);
    int row, col;
    GetCellIndexFloorLocked(lonRad, latRad, row, col);
    if (InGrid(row, col)) item = FGrid[SlotOf(row, col)];
  }
  return item ? item->GetElevation(lonRad, latRad) : kVm2NoValue;
}

int8_t TVM2Container::GetSlopeShade(double sinAz, double cosAz, double lonRad, double latRad) const {
  std::shared_ptr<TVM2Item> item;
  {
    std::shared_lock lock(FLock);
    int row, col;
    GetCellIndexFloorLocked(lonRad, latRad, row, col);
    if (InGrid(row, col)) item = FGrid[SlotOf(row, col)];
  }
  return item ? item->GetSlopeShade(sinAz, cosAz, lonRad, latRad) : 0;
}
