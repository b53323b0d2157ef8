/*
 * Holds the coarse world elevation grid as five continent bitmaps. TVM2WorldSegment::Data loads
 * each bitmap on first use, and MemoryBound drops them again after painting. TVM2World publishes
 * its segment list as a shared, immutable vector under FSegLock, so readers on other threads
 * iterate a snapshot while LoadSegments or ClearSegments replace it. When a segment file is
 * missing, the constructor calls GetWorld, which downloads the archive asynchronously, saves it
 * and calls Extract; Extract unpacks the archive and reloads the segments. Look-ups, statistics
 * and both paint paths map radians to grid cells through Gx and Gy. GetTerrainAltitudeAt answers
 * through whichever world SetTerrainWorld registered.
 */
#include "mapdata/vm2_world.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QSaveFile>
#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <numbers>

#include "core/app_error.h"
#include "core/app_paths.h"
#include "core/binary_record.h"
#include "core/http_utils.h"
#include "core/log_writer.h"
#include "core/map_data_failures.h"
#include "core/projection.h"
#include "core/save_file.h"
#include "core/zip_io.h"
#include "mapdata/vm2_container.h"
#include "mapdata/vm2_format.h"
#include "mapdata/vm2_options.h"

namespace {

// One continent file and its cell rectangle in the 8000 x 4000 grid; right and bottom are
// inclusive, so EuroAfrica spans 5327 - 3589 + 1 = 1739 columns.
struct TSegmentDef {
  const char* name;
  int left, top, right, bottom;
};
// List order decides where segments overlap.
constexpr TSegmentDef kSegments[] = {
    {"EuroAfrica.cim", 3589, 407, 5327, 2781},  {"SouthAmerica.cim", 2054, 1719, 3247, 3245},
    {"NorthAmerica.cim", 1, 408, 3586, 1720},   {"Asia.cim", 5328, 407, 7999, 1867},
    {"Oceania.cim", 6086, 1868, 7999, 3053},
};

// Radians to degrees; Gx and Gy work in degrees.
constexpr double kToDeg = 180 / std::numbers::pi;
// The tile background the northern polygons leave; tiles are RGB32, so only
// the colour is compared.
constexpr uint32_t kNorthSea = 0x003783B5;

// The world GetTerrainAltitudeAt reads; atomic because look-ups may run on other threads while
// SetTerrainWorld or the destructor change it.
std::atomic<const TVM2World*> GTerrainWorld{nullptr};

// A finite real as an index, floored; false for what no grid holds.
bool FloorIndex(double v, int& out) noexcept {
  // Rejecting values beyond 1e6 in either direction keeps the floor inside int range before the
  // cast; NaN and infinities from a zero factor or a wild transform end here too.
  if (!std::isfinite(v) || v < -1e6 || v > 1e6) return false;
  out = static_cast<int>(std::floor(v));
  return true;
}

}  // namespace

bool ReadBmp8(const QByteArray& bytes, int& width, int& height, std::vector<uint8_t>& pixels) {
  const int64_t size = bytes.size();
  // 54 bytes are the 14-byte file header plus the 40-byte info header, the least a bitmap can
  // hold.
  if (size < 54 || !bytes.startsWith("BM")) return false;
  const TRecordReader p(bytes);
  const uint32_t dataOffset = p.Get<uint32_t>(10), infoSize = p.Get<uint32_t>(14);
  // Info header sizes outside 40 to 1024 bytes are treated as damage.
  if (infoSize < 40 || infoSize > 1024) return false;
  const int32_t w = p.Get<int32_t>(18), hRaw = p.Get<int32_t>(22);
  const uint16_t bits = p.Get<uint16_t>(28);
  const uint32_t compression = p.Get<uint32_t>(30);
  // INT32_MIN is refused because its absolute value does not fit int32; a zero width or height
  // holds no pixels.
  if (bits != 8 || compression != 0 || w <= 0 || hRaw == 0 || hRaw == INT32_MIN) return false;
  // A negative height marks rows stored top to bottom; a positive one stores the bottom row first.
  const bool topDown = hRaw < 0;
  const int64_t h = std::abs(static_cast<int64_t>(hRaw));
  // Rows are padded to a multiple of four bytes: a width of 1739 gives a stride of 1740.
  const int64_t stride = (int64_t{w} + 3) / 4 * 4;
  // The whole pixel area must lie inside the buffer before any row is sliced; with both sides
  // capped at 100000 the 64-bit product cannot overflow.
  if (w > 100000 || h > 100000 || dataOffset > size || stride * h > size - dataOffset) return false;
  pixels.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
  for (int64_t row = 0; row < h; ++row) {
    // Bottom-up files are flipped so the pixels always come out with row 0 at the top.
    const int64_t fileRow = topDown ? row : h - 1 - row;
    const QByteArrayView line = p.Slice(dataOffset + fileRow * stride, w);
    std::memcpy(pixels.data() + row * w, line.data(), static_cast<size_t>(line.size()));
  }
  width = w;
  height = static_cast<int>(h);
  return true;
}

// --- Segments

TVM2WorldSegment::TVM2WorldSegment(const QString& fileName, int left, int top, int right, int bottom)
    : FileName(fileName), Left(left), Top(top), Right(right), Bottom(bottom) {
  // Checking existence up front makes LoadSegments throw, and so start a download, when any
  // continent file is absent.
  if (!QFileInfo::exists(fileName)) throw EAppError(fileName + QStringLiteral(" not found!"));
}

std::shared_ptr<const TWorldGrid> TVM2WorldSegment::Data() {
  // Loading happens under the segment's own lock, so two threads asking at once read the file only
  // once; a failure leaves FData empty and the next call tries again.
  std::lock_guard lock(FLock);
  if (FData) return FData;
  QFile file(FileName);
  if (!file.open(QIODevice::ReadOnly)) return {};  // the file has gone
  auto grid = std::make_shared<TWorldGrid>();
  int w = 0, h = 0;
  // Only a bitmap of the segment's own size is used: the look-ups index it by the segment's rectangle.
  if (!ReadBmp8(file.readAll(), w, h, *grid) || w != W() || h != H()) return {};
  // Only a complete grid is published; callers hold their own shared_ptr, so FreeData never pulls
  // memory from under a running loop.
  FData = std::move(grid);
  return FData;
}

bool TVM2WorldSegment::HasData() const {
  std::lock_guard lock(FLock);
  return FData != nullptr;
}

void TVM2WorldSegment::FreeData() {
  std::lock_guard lock(FLock);
  // Drops only this object's reference; a grid a reader still holds lives until that reader lets
  // go.
  FData.reset();
}

// --- The world

TVM2World::TVM2World(TVM2Container* owner, const QString& dataDir, const QString& cimUrl, bool* refreshDue,
                     bool download)
    : FOwner(owner), FDataDir(dataDir), FCimUrl(cimUrl), FRefreshDue(refreshDue), FDownload(download),
      FSegments(std::make_shared<TSegments>()) {
  // The trailing slash lets the segment file names and world.zip be appended directly.
  if (!FDataDir.endsWith(u'/')) FDataDir += u'/';
  // The folder is created up front so the downloaded archive can be saved into it.
  QDir().mkpath(FDataDir);
  FArchivePath = FDataDir + QStringLiteral("world.zip");
  try {
    // A missing file makes LoadSegments throw; the error is logged and the download started
    // instead of letting the constructor fail.
    LoadSegments();
  } catch (const EAppError& e) {
    WriteLog(QStringLiteral("cit.log"), e.Message());
    // Only the missing files count as due, not an older refresh request.
    if (FRefreshDue) *FRefreshDue = false;
    GetWorld();
  }
  // With every file present, a pending refresh request still fetches a new archive; after the
  // catch the flag is already cleared, so no second request starts here.
  if (FRefreshDue && *FRefreshDue) GetWorld();
}

TVM2World::~TVM2World() {
  const TVM2World* self = this;
  // Unregisters the terrain look-up only if it still points at this world, leaving a newer
  // registration in place.
  GTerrainWorld.compare_exchange_strong(self, nullptr);
}

std::shared_ptr<const TVM2World::TSegments> TVM2World::Segments() const {
  // Returns a snapshot that callers keep iterating even if LoadSegments swaps in a new list
  // meanwhile.
  std::lock_guard lock(FSegLock);
  return FSegments;
}

// Builds the list privately and publishes it once; when a file is missing, the segments found so
// far are still published before the exception goes on, so those keep working while FLoaded stays
// false.
void TVM2World::LoadSegments() {
  ClearSegments();
  auto list = std::make_shared<TSegments>();
  auto publish = [&] {
    std::lock_guard lock(FSegLock);
    FSegments = list;
  };
  for (const TSegmentDef& d : kSegments) {
    try {
      list->push_back(std::make_shared<TVM2WorldSegment>(FDataDir + QLatin1String(d.name), d.left, d.top, d.right,
                                                         d.bottom));
    } catch (...) {
      publish();
      throw;
    }
  }
  publish();
  FLoaded = true;
}

void TVM2World::ClearSegments() {
  // FLoaded drops first so GetWorld treats the world as missing while the list is empty.
  FLoaded = false;
  std::lock_guard lock(FSegLock);
  FSegments = std::make_shared<TSegments>();
}

int TVM2World::SegmentCount() const { return static_cast<int>(Segments()->size()); }

std::shared_ptr<TVM2WorldSegment> TVM2World::GetSegment(int index) const {
  const auto list = Segments();
  // An out-of-range index gives null rather than throwing.
  return index >= 0 && index < static_cast<int>(list->size()) ? (*list)[static_cast<size_t>(index)] : nullptr;
}

void TVM2World::GetWorld() {
  // Nothing is fetched without an owner, with downloads off or without an address.
  if (!FOwner || !FDownload || FCimUrl.isEmpty()) return;
  // A loaded world is fetched again only while the refresh flag is set.
  if (FLoaded && !(FRefreshDue && *FRefreshDue)) return;
  const QString archive = FArchivePath;
  // The path is copied into the callback, and the weak pointer to FAlive tells the callback
  // whether this world still exists when the response arrives.
  ExecuteAsyncHttpRequest(FCimUrl, [this, archive, alive = std::weak_ptr<int>(FAlive)](bool success, QBuffer& stream) {
    // Failures are reported before the liveness check, so they show even after the world has gone.
    if (!success) ReportMapDataFailure(QCoreApplication::translate("MapData", "world overview"), LastHttpFailure());
    if (!success || alive.expired()) return;
    // QSaveFile keeps the old archive until the new one is committed; a short write or failed
    // commit abandons the save and Extract is not called.
    QSaveFile file(archive);
    if (!file.open(QIODevice::WriteOnly) || file.write(stream.data()) != stream.data().size() || !CommitWhole(file))
      return;
    try {
      // Extract's errors are logged here because nothing above the callback would catch them.
      Extract();
    } catch (const EAppError& e) {
      WriteLog(QStringLiteral("cit.log"), e.Message());
    }
  });
}

void TVM2World::Extract() {
  // The refresh request counts as served as soon as an extraction is attempted, even if the
  // archive proves unreadable.
  if (FRefreshDue) *FRefreshDue = false;
  bool unpacked = false;
  {
    QFile file(FArchivePath);
    if (file.open(QIODevice::ReadOnly)) {
      // The archive is read into memory and the file closed before unpacking, so it can be removed
      // afterwards.
      const TZipReader zip(file.readAll());
      file.close();
      if (zip) {
        // unpacked only means the archive opened as a zip; single entries that fail are logged and
        // skipped.
        unpacked = true;
        for (int rc = unzGoToFirstFile(zip.Handle()); rc == UNZ_OK; rc = unzGoToNextFile(zip.Handle())) {
          // One byte is kept back so the name is always terminated.
          char name[512] = {};
          unz_file_info64 info{};
          if (unzGetCurrentFileInfo64(zip.Handle(), &info, name, sizeof name - 1, nullptr, 0, nullptr, 0) != UNZ_OK)
            continue;
          // Only plain names: an entry can never leave the data folder.
          const QString target = JoinPlainFileName(QFileInfo(FArchivePath).absolutePath(), QString::fromUtf8(name));
          // An empty target means the name is not a plain file name; an entry that cannot be
          // opened is refused the same way.
          if (target.isEmpty() || unzOpenCurrentFile(zip.Handle()) != UNZ_OK) {
            WriteLog(QStringLiteral("cit.log"), QStringLiteral("Refused archive entry %1").arg(QString::fromUtf8(name)));
            continue;
          }
          QByteArray data;
          char buffer[1 << 16];
          // Reads in 64 KiB chunks until the reader returns zero or a negative value.
          for (int n; (n = unzReadCurrentFile(zip.Handle(), buffer, sizeof buffer)) > 0;) data.append(buffer, n);
          unzCloseCurrentFile(zip.Handle());
          // Each entry replaces its file through QSaveFile, so a segment file is never left half
          // written.
          QSaveFile out(target);
          if (!out.open(QIODevice::WriteOnly) || out.write(data) != data.size() || !CommitWhole(out))
            WriteLog(QStringLiteral("cit.log"), QStringLiteral("Cannot write %1").arg(target));
        }
      }
    }
  }
  // The archive is deleted only when it opened as a zip; an unreadable one stays on disk.
  if (unpacked) QFile::remove(FArchivePath);
  // Segments are reloaded either way, so files unpacked earlier take effect; a file that is still
  // missing throws from here before the open error below.
  LoadSegments();
  if (!unpacked) throw EAppError(QStringLiteral("Cannot open %1").arg(FArchivePath));
}

// Longitudes from -180 to 180 degrees map to columns 0 to 8000: 0 rad gives column 4000, and 10
// degrees east gives 190 * 8000 / 360, about 4222.2.
double TVM2World::Gx(double lonRad) noexcept { return (lonRad * kToDeg + 180) * Width / 360; }
// Latitude 90 is row 0 and -90 is row 4000: 45 degrees north gives (90 - 45) * 4000 / 180 = 1000.
double TVM2World::Gy(double latRad) noexcept { return (90 - latRad * kToDeg) * Height / 180; }

double TVM2World::GetAltAt(bool interpolate, double lonRad, double latRad) const {
  const double gx = Gx(lonRad), gy = Gy(latRad);
  if (!std::isfinite(gx) || !std::isfinite(gy)) return kVm2NoValue;
  // The first segment in list order whose half-open rectangle holds the cell answers; if its grid
  // cannot load, the search ends with no value instead of trying another segment.
  for (const auto& s : *Segments()) {
    if (!(s->Left <= gx && gx < s->Right && s->Top <= gy && gy < s->Bottom)) continue;
    const std::shared_ptr<const TWorldGrid> data = s->Data();
    if (!data) return kVm2NoValue;
    const int w = s->W();
    // Truncation equals floor here because gx and gy are not negative inside any rectangle.
    const int c = static_cast<int>(gx) - s->Left, r = static_cast<int>(gy) - s->Top;
    auto v = [&](int cc, int rr) { return static_cast<double>((*data)[static_cast<size_t>(rr) * w + cc]); };
    // A byte of 255 gives 6500 m, and 128 gives about 3262.7 m.
    if (!interpolate) return v(c, r) * 6500 / 255;
    // fx and fy weight the cell's own corner: at gx = Left + c + 0.25, fx is 0.75, so the left
    // column gets three quarters.
    const double fx = 1 - (gx - s->Left - c), fy = 1 - (gy - s->Top - r);
    return (v(c, r) * fx * fy + v(c + 1, r) * (1 - fx) * fy + v(c, r + 1) * fx * (1 - fy) +
            v(c + 1, r + 1) * (1 - fx) * (1 - fy)) *
           6500 / 255;
  }
  return kVm2NoValue;
}

// Maps each clip pixel back to radians as (x - nx) / kx and (y - ny) / ky, then to a grid cell
// without interpolation; every segment overlapping rect adds the cells it holds.
bool TVM2World::GetStatistics(const TLoLaRect& rect, const QRect& clip, double kx, double nx, double ky, double ny,
                              double& minimum, double& maximum, double& average) const {
  minimum = maximum = average = kVm2NoValue;
  // A zero factor would divide by zero in the inverse mapping.
  if (kx == 0 || ky == 0) return false;
  double sum = 0, lo = DBL_MAX, hi = DBL_MIN;
  int64_t count = 0;
  const double west = Gx(rect.l), east = Gx(rect.r), north = Gy(rect.t), south = Gy(rect.b);
  try {
    for (const auto& s : *Segments()) {
      // Segments whose rectangle misses rect are skipped before any grid is loaded.
      if (!(s->Right >= west && s->Bottom >= north && s->Left <= east && s->Top <= south)) continue;
      const std::shared_ptr<const TWorldGrid> data = s->Data();
      // An unloadable segment is skipped, so the figures may come from the other segments alone.
      if (!data) continue;
      const int w = s->W(), h = s->H();
      for (int y = clip.top(); y <= clip.bottom(); ++y) {
        int r;
        if (!FloorIndex(Gy((y - ny) / ky) - s->Top, r) || r < 0 || r > h - 1) continue;
        for (int x = clip.left(); x <= clip.right(); ++x) {
          int c;
          if (!FloorIndex(Gx((x - nx) / kx) - s->Left, c) || c < 0 || c > w - 1) continue;
          // Integer arithmetic truncates: a byte of 100 gives 650000 / 255 = 2549 m.
          const int e = (*data)[static_cast<size_t>(r) * w + c] * 6500 / 255;
          sum += e;
          ++count;
          lo = std::min<double>(lo, e);
          hi = std::max<double>(hi, e);
        }
      }
    }
  } catch (...) {
    // Any exception while loading or reading makes the whole result unavailable.
    return false;
  }
  // With no sampled cell the outputs stay at kVm2NoValue.
  if (count == 0) return false;
  average = sum / static_cast<double>(count);
  minimum = lo;
  maximum = hi;
  return true;
}

// Writes the grid's raw bytes as palette indices into the reusable FBitmap, from the origin up to
// clip's bottom-right; each segment overlapping rect writes the pixels it holds, and later
// segments overwrite earlier ones.
void TVM2World::Paint(QPainter& canvas, const TLoLaRect& rect, const QRect& clip, double kx, double nx, double ky,
                      double ny, int scale, bool opaque) {
  if (kx == 0 || ky == 0 || clip.isEmpty()) return;
  const QList<unsigned int> palette = FOwner ? FOwner->Palette() : BuildPalette(TVecMapSettings().AltColors, 0xB58337);
  // The bitmap only grows, so repeated paints of smaller areas reuse the same memory.
  const int needW = std::max(FBitmap.width(), clip.right() + 1), needH = std::max(FBitmap.height(), clip.bottom() + 1);
  if (FBitmap.isNull() || needW > FBitmap.width() || needH > FBitmap.height())
    FBitmap = QImage(needW, needH, QImage::Format_Indexed8);
  // The colour table is set on every paint, so a changed palette takes effect even on a reused
  // bitmap.
  FBitmap.setColorTable(palette);
  FBitmap.fill(0);  // palette entry 0 is the background colour
  const double west = Gx(rect.l), east = Gx(rect.r), north = Gy(rect.t), south = Gy(rect.b);
  int drawn = 0;
  for (const auto& s : *Segments()) {
    if (!(s->Right >= west && s->Bottom >= north && s->Left <= east && s->Top <= south)) continue;
    try {
      const std::shared_ptr<const TWorldGrid> data = s->Data();
      if (!data) continue;
      ++drawn;
      const int w = s->W(), h = s->H();
      for (int y = clip.top(); y <= clip.bottom(); ++y) {
        const double gy = Gy((y - ny) / ky) - s->Top;
        int r;
        if (!FloorIndex(gy, r) || r < 0 || r > h - 1) continue;
        const double fy = 1 - (gy - r);
        uchar* line = FBitmap.scanLine(y);
        for (int x = clip.left(); x <= clip.right(); ++x) {
          const double gx = Gx((x - nx) / kx) - s->Left;
          int c;
          if (!FloorIndex(gx, c) || c < 0 || c > w - 1) continue;
          const double fx = 1 - (gx - c);
          auto v = [&](int cc, int rr) { return static_cast<double>((*data)[static_cast<size_t>(rr) * w + cc]); };
          // At scales of 20000000 and above, and in a segment's last row or column where no right
          // or lower neighbour exists, the nearest cell is used; elsewhere four cells are blended.
          if (scale >= 20000000 || c + 1 > w - 1 || r + 1 > h - 1)
            line[x] = static_cast<uchar>(v(c, r));
          else
            line[x] = static_cast<uchar>(std::clamp(
                std::nearbyint(fx * fy * v(c, r) + fx * (1 - fy) * v(c, r + 1) + fy * (1 - fx) * v(c + 1, r) +
                               (1 - fx) * (1 - fy) * v(c + 1, r + 1)),
                0.0, 255.0));
        }
      }
    } catch (...) {
      // A segment that cannot be read is left out.
    }
  }
  if (opaque) {
    // The image is offset so clip's top-left lands at the canvas origin.
    canvas.drawImage(-clip.left(), -clip.top(), FBitmap);
  } else {
    // The background colour is transparent, so what was drawn before shows through.
    QImage image = FBitmap.convertToFormat(QImage::Format_ARGB32);
    // Every pixel whose colour equals palette entry 0 becomes fully transparent, whatever byte
    // produced it.
    const QRgb bg = palette[0];
    for (int y = 0; y < image.height(); ++y) {
      auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
      for (int x = 0; x < image.width(); ++x)
        if (line[x] == bg) line[x] = 0;
    }
    canvas.drawImage(0, 0, image);
  }
  // Grids beyond what this scale needs are released afterwards.
  MemoryBound(drawn, scale);
}

// Overwrites pixels of an RGB32 tile with altitude colours where the grid byte is not 0, so it
// layers over what was already drawn there.
void TVM2World::PaintTile(QImage& bitmap, const QRect& rect, const ITransform& transform) {
  if (FOwner) FOwner->Palette();
  const std::shared_ptr<const TAltColorTable> colors =
      FOwner ? FOwner->AltColors() : std::make_shared<const TAltColorTable>(TVecMapSettings().AltColors);
  const double west = Gx(transform.ScreenToLo(rect.left())), east = Gx(transform.ScreenToLo(rect.right()));
  const double north = Gy(transform.ScreenToLa(rect.top())), south = Gy(transform.ScreenToLa(rect.bottom()));
  const int scale = transform.GetScale();
  // Only the part of rect inside the bitmap is drawn, so scan lines are never read out of range.
  const QRect area = rect.intersected(bitmap.rect());
  int drawn = 0;
  for (const auto& s : *Segments()) {
    if (!(s->Right >= west && s->Bottom >= north && s->Left <= east && s->Top <= south)) continue;
    try {
      std::shared_ptr<const TWorldGrid> data;
      if (FOwner) {
        // With an owner, the grid is loaded while holding the owner's lock in shared mode.
        std::shared_lock lock(FOwner->Lock());
        data = s->Data();
      } else {
        data = s->Data();
      }
      if (!data) continue;
      ++drawn;
      const int w = s->W(), h = s->H();
      for (int y = area.top(); y <= area.bottom(); ++y) {
        const double latRad = transform.ScreenToLa(y);
        const double gy = Gy(latRad) - s->Top;
        int r;
        if (!FloorIndex(gy, r) || r < 0 || r > h - 1) continue;
        const double fy = 1 - (gy - r);
        auto* line = reinterpret_cast<uint32_t*>(bitmap.scanLine(y));
        for (int x = area.left(); x <= area.right(); ++x) {
          const double gx = Gx(transform.ScreenToLo(x)) - s->Left;
          int c;
          if (!FloorIndex(gx, c) || c < 0 || c > w - 1) continue;
          const double fx = 1 - (gx - c);
          auto v = [&](int cc, int rr) { return static_cast<double>((*data)[static_cast<size_t>(rr) * w + cc]); };
          int value;
          if (scale >= 20000000 || c + 1 > w - 1 || r + 1 > h - 1)
            value = static_cast<int>(v(c, r));
          else
            value = static_cast<int>(std::clamp(
                std::nearbyint(fx * fy * v(c, r) + fx * (1 - fy) * v(c, r + 1) + fy * (1 - fx) * v(c + 1, r) +
                               (1 - fx) * (1 - fy) * v(c + 1, r + 1)),
                0.0, 255.0));
          // A byte of 0 leaves the existing pixel.
          if (value == 0) continue;
          // North of 59 degrees only land the northern polygons drew takes the grid's colours.
          if (latRad * kToDeg >= 59 && (line[x] & 0xFFFFFFu) == kNorthSea) continue;
          // The colour is looked up by metres, so a byte of 255 asks for 6500.
          line[x] = GetAltitudeColor32(*colors, value * 6500 / 255);
        }
      }
    } catch (...) {
      // an unreadable grid leaves the polygons' colours; the overview still draws
    }
  }
  MemoryBound(drawn, scale);
}

// Keeps every grid above scale 24999999, two above 1199999 and one otherwise, freeing loaded grids
// in list order until drawn fits: with drawn = 3 at scale 2000000, keep is 2, so only the first
// loaded segment is freed.
void TVM2World::MemoryBound(int drawn, int scale) {
  const auto list = Segments();
  const int keep = scale > 24999999 ? static_cast<int>(list->size()) : scale > 1199999 ? 2 : 1;
  for (const auto& s : *list) {
    if (drawn <= keep) break;
    if (s->HasData()) {
      s->FreeData();
      --drawn;
    }
  }
}

double GetTerrainAltitudeAt(double lonRad, double latRad) {
  const TVM2World* world = GTerrainWorld.load();
  // Without a registered world, or outside every segment, the answer is kVm2NoValue.
  return world ? world->GetAltAt(false, lonRad, latRad) : kVm2NoValue;
}

void SetTerrainWorld(const TVM2World* world) { GTerrainWorld.store(world); }
