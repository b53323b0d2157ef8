/*
 * Keeps the catalogue of raster maps, loads each map's layers and tiles, and paints them.
 * TMapContainer::Load reads the catalogue file, then the Maps group of both settings stores, and
 * sorts by priority and name. Each TMapItem builds its layers from its file's extension. Painting
 * picks one layer per map by scale and paints its tiles that overlap the view. Tiles decode their
 * picture on first paint and join one shared memory list, which drops the oldest-loaded pictures
 * when the list is over its byte budget.
 */
#include "mapdata/raster_map.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QPainter>
#include <QSaveFile>
#include <QSettings>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/ansi_text.h"
#include "core/app_error.h"
#include "core/file_types.h"
#include "core/prompt.h"
#include "core/save_file.h"
#include "mapdata/raster_formats.h"

namespace {

QString Tr(const char* text) { return QCoreApplication::translate("RasterMaps", text); }

// Holds the tile error reporter; SetRasterTileErrorLog replaces it, and while it is empty tile
// failures are silent.
std::function<void(const QString&)>& TileErrorLog() {
  static std::function<void(const QString&)> log;
  return log;
}

constexpr double kDegPerRad = 57.29577951308232;

// A catalogue field: quoted when it holds a comma or a double quote.
QString CatalogueField(const QString& text) {
  // Quotes a field and doubles its inner quotes, so a,b is written as "a,b" and say "x" as "say
  // ""x""".
  if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"'))) return text;
  QString q = text;
  q.replace(QLatin1String("\""), QLatin1String("\"\""));
  return QLatin1Char('"') + q + QLatin1Char('"');
}

QString DegreesText(float rad) {
  // No bound is written as an empty column, and AddMaps leaves the bound unset on reading an empty
  // column.
  if (rad == kRasterNoBound) return {};
  // The shortest text that reads back as the same single-precision angle.
  const double deg = static_cast<double>(rad) * kDegPerRad;
  // For 45 degrees held as a float, one digit gives "5e+01", which reads back differently, and two
  // digits give "45", which reads back as the same float.
  for (int digits = 1; digits < 15; ++digits) {
    const QString text = QString::number(deg, 'g', digits);
    if (static_cast<float>(QLocale::c().toDouble(text) / kDegPerRad) == rad) return text;
  }
  return QString::number(deg, 'g', 15);
}

int CaseInsensitiveCompare(const QString& a, const QString& b) {
  // Lower-casing both sides first makes names that differ only in case compare equal.
  return QString::localeAwareCompare(a.toLower(), b.toLower());
}

}  // namespace

// --- Tiles and their memory

TMapMemList& RasterMemList() noexcept {
  static TMapMemList list;
  return list;
}

void SetRasterTileErrorLog(std::function<void(const QString&)> log) { TileErrorLog() = std::move(log); }

// Newest tiles go to the front and eviction takes from the back, so the order is that of loading;
// painting an already loaded tile does not move it. The tile's bytes are counted before eviction,
// and the loop keeps at least one of the tiles already listed. An evicted tile is set back to
// state 1, so its next paint reloads it.
int TMapMemList::Add(TMapTile* tile) {
  if (tile == nullptr) return -1;
  TotalBytes += tile->MemoryBytes;
  while (TotalBytes > Budget && FTiles.size() > 1) {
    TMapTile* old = FTiles.back();
    FTiles.pop_back();
    TotalBytes -= old->MemoryBytes;
    old->MemoryBytes = 0;
    old->State = 1;
    old->Bitmap = QImage();
  }
  FTiles.push_front(tile);
  return 0;
}

void TMapMemList::Remove(TMapTile* tile) noexcept {
  const auto it = std::find(FTiles.begin(), FTiles.end(), tile);
  if (it == FTiles.end()) return;
  // MemoryBytes must still hold the counted value here; Unload clears it only after this call.
  TotalBytes -= tile->MemoryBytes;
  FTiles.erase(it);
}

bool TMapMemList::Contains(const TMapTile* tile) const noexcept {
  return std::find(FTiles.begin(), FTiles.end(), tile) != FTiles.end();
}

TMapTile::~TMapTile() {
  if (State == 2) RasterMemList().Remove(this);
}

void TMapTile::Unload() {
  if (State == 2) RasterMemList().Remove(this);
  MemoryBytes = 0;
  State = 1;
  Bitmap = QImage();
}

// A tile with Size 0 reads from Offset to the end of the file, which suits a whole BMP or JPEG
// picture at offset 0. Every failure goes to the tile error log and leaves the tile unloaded, so
// the next paint tries again.
void TMapTile::Load() {
  if (State == 2 || Layer == nullptr) return;
  if (Format != tfJpeg && Format != tfBmp) return;
  const auto fail = [this](const QString& why) {
    if (TileErrorLog()) TileErrorLog()(QStringLiteral("Raster tile of %1: %2").arg(Layer->FileName, why));
  };
  QFile file(Layer->FileName);
  if (!file.open(QIODevice::ReadOnly)) return fail(file.errorString());
  const qint64 length = file.size();
  if (Size == 0) Size = static_cast<uint32_t>(std::min<qint64>(length, UINT32_MAX));
  if (static_cast<qint64>(Offset) + Size > length) return fail(QStringLiteral("the file is shorter than its tile"));
  if (!file.seek(Offset)) return fail(file.errorString());
  const QByteArray data = file.read(Size);
  if (data.size() != static_cast<qsizetype>(Size)) return fail(QStringLiteral("short read"));
  QImage picture;
  if (Format == tfBmp) {
    picture = DecodeBmp(data);
    // A tile that the BMP reader cannot decode is kept as JPEG from then on, so later loads skip
    // the BMP attempt.
    if (picture.isNull()) Format = tfJpeg;
  }
  if (Format == tfJpeg) picture = QImage::fromData(data, "JPG");
  if (picture.isNull()) return fail(QStringLiteral("the picture cannot be decoded"));
  Bitmap = picture.format() == QImage::Format_RGB32 ? picture : picture.convertToFormat(QImage::Format_RGB32);
  State = 2;
  // Counts 3 bytes per pixel whatever the stored format: a 512 by 512 tile counts 786432 bytes.
  MemoryBytes = static_cast<uint32_t>(std::min<int64_t>(int64_t{Bitmap.width()} * Bitmap.height() * 3, UINT32_MAX));
  RasterMemList().Add(this);
}

void TMapTile::Paint(QPainter& canvas, const TLoLaRect& view, double kx, double nx, double ky, double ny) {
  if (State == 1) Load();
  if (State != 2) return;
  const double h = Bitmap.height(), w = Bitmap.width();
  const double t = Bounds.t, b = Bounds.b, l = Bounds.l, r = Bounds.r;
  if (b == t || r == l || h <= 0 || w <= 0) return;
  // The visible part, one pixel wider on each side, clipped to the picture.
  const double top = std::nearbyint(std::max(0.0, h * (view.t - t) / (b - t) - 1));
  const double bottom = std::nearbyint(std::min(h, h * (view.b - t) / (b - t) + 1));
  const double left = std::nearbyint(std::max(0.0, w * (view.l - l) / (r - l) - 1));
  const double right = std::nearbyint(std::min(w, w * (view.r - l) / (r - l) + 1));
  if (bottom <= top || right <= left) return;
  // Screen edges are taken from geographic positions rebuilt from each pixel edge. When
  // neighbouring tiles share a bound value, the shared edge rounds to the same screen pixel.
  const auto x = [&](double edge) { return std::nearbyint(kx * (l + edge / w * (r - l)) + nx); };
  const auto y = [&](double edge) { return std::nearbyint(ky * (t + edge / h * (b - t)) + ny); };
  const QRectF target(QPointF(x(left), y(top)), QPointF(x(right), y(bottom)));
  const QRectF source(QPointF(left, top), QPointF(right, bottom));
  canvas.drawImage(target, Bitmap, source);
}

// --- Groups

uint8_t& RasterGroupsVisible() noexcept {
  // By default groups 2 to 5 are shown, which are the four named groups; a group outside 0 to 7 is
  // never visible.
  static uint8_t groups = (1u << 2) | (1u << 3) | (1u << 4) | (1u << 5);
  return groups;
}

bool RasterGroupVisible(int group) noexcept {
  return group >= 0 && group <= 7 && (RasterGroupsVisible() & (1u << group)) != 0;
}

QString GetRasterGroupName(int group) {
  switch (group) {
    case 2: return Tr("Other maps");
    case 3: return Tr("Satellite images");
    case 4: return Tr("Sectional maps");
    case 5: return Tr("ICAO maps");
    default: return Tr("Unknown");
  }
}

std::vector<std::pair<QString, int>> FillRasterGroupList() {
  std::vector<std::pair<QString, int>> list;
  // Lists the named groups in menu order, not in number order.
  for (int g : {3, 5, 4, 2}) list.emplace_back(GetRasterGroupName(g), g);
  return list;
}

// --- Maps

bool TMapItem::IsCalibrated() const noexcept {
  return Bounds.l != kRasterNoBound && Bounds.t != kRasterNoBound && Bounds.r != kRasterNoBound &&
         Bounds.b != kRasterNoBound;
}

int TMapItem::GuessGroup(int def) const {
  // A caption such as N45E013, with N or S first and E or W fourth, counts as a satellite image. A
  // caption holding both names is taken as ICAO, because that test comes first.
  if (Caption.isEmpty()) return 1;
  const QString c = Caption.toUpper();
  if (c.contains(QLatin1String("ICAO"))) return 5;
  if (c.contains(QLatin1String("SECTIONAL"))) return 4;
  if (c.size() >= 4 && (c[0] == u'N' || c[0] == u'S') && (c[3] == u'E' || c[3] == u'W')) return 3;
  return def;
}

void TMapItem::DeleteLayer(int index) { Layers.erase(Layers.begin() + index); }

void TMapItem::SortLayers() {
  std::stable_sort(Layers.begin(), Layers.end(), [](const auto& a, const auto& b) { return a->Scale < b->Scale; });
}

void TMapItem::Load() {
  // A plain BMP or JPEG becomes one layer with one tile that covers the map's bounds. Any other
  // extension leaves the map without layers, and Paint then draws nothing.
  Clear();
  const QString ext = QFileInfo(FileName).suffix().toUpper();
  if (ext == u"BMP" || ext == u"JPG" || ext == u"JPEG") {
    Kind = ext == u"BMP" ? rkBmp : rkJpeg;
    TLayer& layer = AddLayer();
    layer.FileName = FileName;
    TMapTile& tile = layer.AddTile();
    tile.Bounds = Bounds;
    tile.Format = ext == u"BMP" ? tfBmp : tfJpeg;
  } else if (ext == u"QMP") {
    Kind = rkQmp;
    ReadQmpFile(*this);
  } else if (ext == u"CMR") {
    Kind = rkCmr;
    ReadCmrFile(*this);
  }
  SortLayers();
}

void TMapItem::Paint(QPainter& canvas, const TLoLaRect& view, double kx, double nx, double ky, double ny) {
  if (Layers.empty()) return;
  // Layers are sorted by ascending Scale, so this takes the first layer whose Scale exceeds -ky,
  // else the last. With scales 100, 400 and 1600 and ky of -300, layer 400 is painted.
  TLayer* chosen = Layers.back().get();
  for (const auto& layer : Layers)
    if (layer->Scale > -ky) {
      chosen = layer.get();
      break;
    }
  for (const auto& tile : chosen->Tiles)
    if (LoLaRectsOverlap(tile->Bounds, view)) tile->Paint(canvas, view, kx, nx, ky, ny);
}

// --- The catalogue

TMapContainer::~TMapContainer() {
  // Saving on destruction keeps edits made since the last save.
  if (!CatalogueFile.isEmpty()) Save();
}

void TMapContainer::Clear() noexcept { FItems.clear(); }

void TMapContainer::Delete(int index) { FItems.erase(FItems.begin() + index); }

int TMapContainer::CountNeedingConversion() const noexcept {
  return static_cast<int>(std::count_if(FItems.begin(), FItems.end(), [](const auto& m) { return m->NeedsConversion; }));
}

void TMapContainer::ClearConversionFlags() noexcept {
  for (auto& m : FItems) m->NeedsConversion = false;
}

void TMapContainer::Sort() {
  std::stable_sort(FItems.begin(), FItems.end(), [](const auto& a, const auto& b) {
    // The sort is stable and ordered by priority first, so maps with equal priority and names that
    // differ only in case keep their loading order.
    if (a->Priority != b->Priority) return a->Priority < b->Priority;
    return CaseInsensitiveCompare(a->FileName, b->FileName) < 0;
  });
}

void TMapContainer::Load() {
  Clear();
  FKeptLines.clear();
  FUnreadable = false;
  PendingDeletes.clear();
  // The catalogue comes first, then the settings stores, which Save empties once the catalogue
  // holds their maps.
  if (!CatalogueFile.isEmpty()) AddMaps(CatalogueFile, true);
  if (Store) LoadFromRegistry(*Store);
  if (OldStore) LoadFromRegistry(*OldStore);
  Sort();
}

bool TMapContainer::Save() {
  // An unreadable catalogue is never overwritten, so maps it holds cannot be lost by saving a
  // partial list.
  if (FUnreadable || CatalogueFile.isEmpty()) return false;
  if (!SaveToFile(CatalogueFile)) return false;
  for (QSettings* s : {Store, OldStore})
    if (s) s->remove(QStringLiteral("Maps"));
  // The saved catalogue names the converted maps: their pictures may go.
  for (const QString& f : PendingDeletes) QFile::remove(f);
  PendingDeletes.clear();
  return true;
}

void TMapContainer::AddMaps(const QString& fileName, bool internal) {
  // Clearing the flags first means CountNeedingConversion covers only the maps added by this call.
  ClearConversionFlags();
  if (QFileInfo(fileName).suffix().toUpper() != u"MDS") {
    auto map = std::make_unique<TMapItem>();
    map->FileName = fileName;
    map->Load();
    Add(std::move(map));
    return;
  }
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) {
    // The program's catalogue is kept as it is until it can be read again.
    if (internal && file.exists()) FUnreadable = true;
    // A missing program catalogue is not an error: the program then starts with an empty list.
    if (!internal) throw EAppError(Tr("Cannot open file %1.").arg(QFileInfo(fileName).fileName()));
    return;
  }
  const QByteArray bytes = file.readAll();
  QString text = QString::fromUtf8(bytes);
  // Older catalogues were written in the ANSI code page.
  if (text.contains(QChar::ReplacementCharacter)) text = DecodeWindows1252(bytes);
  const QStringList lines = SplitTextLines(text);
  const QString folder = QFileInfo(fileName).absolutePath();
  const QLocale c = QLocale::c();
  const auto progress = [this](int percent, const QString& what) {
    if (OnProgress) OnProgress(percent, what);
  };
  QString error;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    progress(static_cast<int>(i * 100 / lines.size()), Tr("Loading raster maps"));
    const QString& line = lines[i];
    if (line.trimmed().isEmpty()) continue;
    const QStringList cols = SplitDelimited(line, QLatin1Char(','), true);
    // Columns are counted from 1, and missing columns read as empty text.
    const auto col = [&cols](int n) { return n <= cols.size() ? cols[n - 1] : QString(); };
    auto map = std::make_unique<TMapItem>();
    QString name = col(1);
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Relative names in an imported catalogue are taken from the catalogue's own folder; names in
    // the program's catalogue are kept as written.
    map->FileName = internal || QDir::isAbsolutePath(name) ? name : folder + QLatin1Char('/') + name;
    bool bad = false;
    float* bounds[] = {&map->Bounds.l, &map->Bounds.t, &map->Bounds.r, &map->Bounds.b};
    for (int k = 0; k < 4; ++k) {
      const QString v = col(2 + k).trimmed();
      if (v.isEmpty()) continue;
      bool ok = false;
      const double deg = c.toDouble(v, &ok);
      if (!ok || !std::isfinite(deg)) {
        bad = true;
        error = Tr("'%1' is not a valid floating point value").arg(v);
        break;
      }
      *bounds[k] = static_cast<float>(deg / kDegPerRad);
    }
    if (bad) {
      // On import, a bad number stops the reading. Maps already added stay, and the message is
      // thrown after the loop.
      if (!internal) break;
      // No map of the program's catalogue may be lost: the line goes back as it was.
      FKeptLines << line;
      continue;
    }
    bool ok = false;
    const int priority = col(6).trimmed().toInt(&ok);
    // A priority that is missing, not a number or outside 0 to 255 becomes 1. A line with fewer
    // than 7 columns is active.
    map->Priority = ok && priority >= 0 && priority <= 255 ? static_cast<uint8_t>(priority) : 1;
    map->Active = cols.size() < 7 || TextToBool(col(7).trimmed());
    map->ReservedText = col(8);
    map->Caption = col(9);
    const int group = col(10).trimmed().toInt(&ok);
    const int groupColumn = ok && group >= 0 && group <= 255 ? group : 1;
    // Imported lines whose picture file does not exist are skipped quietly.
    if (!internal && !QFileInfo::exists(map->FileName)) continue;
    if (map->Caption.isEmpty()) map->Caption = QFileInfo(map->FileName).completeBaseName();
    map->Group = 1;
    map->Load();
    // The stored group, when other than 1, is set after Load, so it is the value the map keeps.
    if (groupColumn != 1) map->Group = static_cast<uint8_t>(groupColumn);
    // Only plain BMP and JPEG pictures are marked for conversion to CMR.
    map->NeedsConversion = map->Kind == rkJpeg || map->Kind == rkBmp;
    Add(std::move(map));
  }
  progress(0, QString());
  if (!error.isEmpty() && !internal) throw EAppError(error);
  // Conversion is offered only on import, and runs only on Yes with OnConvert set.
  if (!internal && CountNeedingConversion() > 0 &&
      PromptAsk(TPromptKind::Confirmation,
                Tr("Some of raster maps you are importing are not\roptimized for viewing. This may reduce map "
                   "performance.\rDo you want to convert these maps to Volantis native map format?")
                    .replace(QLatin1Char('\r'), QLatin1Char('\n')),
                pbYes | pbNo) == mrYes &&
      OnConvert)
    OnConvert(*this);
}

bool TMapContainer::SaveToFile(const QString& fileName) const {
  QString text;
  for (const auto& m : FItems) {
    // The columns follow the order that AddMaps reads: file, four bounds in degrees, priority,
    // active, reserved text, caption and group.
    const QStringList cols{CatalogueField(m->FileName),
                           DegreesText(m->Bounds.l),
                           DegreesText(m->Bounds.t),
                           DegreesText(m->Bounds.r),
                           DegreesText(m->Bounds.b),
                           QString::number(m->Priority),
                           m->Active ? QStringLiteral("True") : QStringLiteral("False"),
                           CatalogueField(m->ReservedText),
                           CatalogueField(m->Caption),
                           QString::number(m->Group)};
    text += cols.join(QLatin1Char(',')) + QStringLiteral("\r\n");
  }
  // Lines kept back from an unreadable row are written again after the maps, unchanged.
  for (const QString& line : FKeptLines) text += line + QStringLiteral("\r\n");
  // The text goes through QSaveFile, so the old catalogue stays in place unless the new one is
  // committed.
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly)) return false;
  file.write(text.toUtf8());
  return CommitWhole(file);
}

void TMapContainer::LoadFromRegistry(QSettings& store) {
  store.beginGroup(QStringLiteral("Maps"));
  const QStringList keys = store.allKeys();
  for (const QString& key : keys) {
    const QByteArray v = store.value(key).toByteArray();
    auto map = std::make_unique<TMapItem>();
    // Setting keys lose the leading "/" of a full path.
    map->FileName = key.size() > 1 && key[1] == u':' ? key : QLatin1Char('/') + key;
    // A value has four floats in its first 16 bytes, then the active byte and then the priority
    // byte. A shorter value leaves the bounds unset, and missing bytes mean active with priority
    // 1.
    if (v.size() >= 16) {
      float f[4];
      std::memcpy(f, v.constData(), sizeof f);
      map->Bounds = {f[0], f[1], f[2], f[3]};
    }
    map->Active = v.size() > 16 ? v[16] != 0 : true;
    map->Priority = v.size() > 17 ? static_cast<uint8_t>(v[17]) : 1;
    map->Caption = QFileInfo(map->FileName).completeBaseName();
    map->Load();
    Add(std::move(map));
  }
  store.endGroup();
}

void TMapContainer::Paint(QPainter& canvas, const QRect& rect, double kx, double nx, double ky, double ny) {
  // A zero scale would make the view inversion below divide by zero.
  if (kx == 0 || ky == 0) return;
  const QPainter::CompositionMode mode = canvas.compositionMode();
  const bool smooth = canvas.testRenderHint(QPainter::SmoothPixmapTransform);
  // Tiles are copied without blending or smoothing; the painter's mode and hint are restored
  // afterwards.
  canvas.setCompositionMode(QPainter::CompositionMode_Source);
  canvas.setRenderHint(QPainter::SmoothPixmapTransform, false);
  TLoLaRect view;
  // Inverts x = kx * lon + nx for the screen rectangle: with left 0, nx 100 and kx 50, the view's
  // left bound is -2.
  view.l = static_cast<float>((rect.left() - nx) / kx);
  view.r = static_cast<float>((rect.left() + rect.width() - nx) / kx);
  view.t = static_cast<float>((rect.top() - ny) / ky);
  view.b = static_cast<float>((rect.top() + rect.height() - ny) / ky);
  for (const auto& m : FItems) {
    if (!m->Active || !m->IsCalibrated() || !RasterGroupVisible(m->Group)) continue;
    if (!LoLaRectsOverlap(m->Bounds, view)) continue;
    m->Paint(canvas, view, kx, nx, ky, ny);
  }
  canvas.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
  canvas.setCompositionMode(mode);
}
