#include "mapdata/srtm_data.h"

#include <QFile>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/app_paths.h"
#include "core/zip_io.h"

namespace {

constexpr double kNoValue = -16384;
constexpr int kLats = 181;

size_t Index(int x, int y) noexcept { return static_cast<size_t>(x + 180) * kLats + static_cast<size_t>(y + 90); }

// Unpacks the one entry of an archive into exactly `bytes` bytes at target; throws the reason.
void ReadSingleEntry(const QByteArray& archive, char* target, qint64 bytes) {
  TZipReader zip(archive);
  if (!zip) throw QStringLiteral("Cannot open archive");
  unz_global_info64 info{};
  if (unzGetGlobalInfo64(zip.Handle(), &info) != UNZ_OK || info.number_entry != 1)
    throw QStringLiteral("Wrong SRTM data");
  if (unzGoToFirstFile(zip.Handle()) != UNZ_OK || unzOpenCurrentFile(zip.Handle()) != UNZ_OK)
    throw QStringLiteral("Wrong SRTM data");
  qint64 done = 0;
  while (done < bytes) {
    const int n = unzReadCurrentFile(zip.Handle(), target + done,
                                     static_cast<unsigned>(std::min<qint64>(bytes - done, 1 << 20)));
    if (n <= 0) break;
    done += n;
  }
  unzCloseCurrentFile(zip.Handle());
  if (done != bytes) throw QStringLiteral("Short SRTM data");
}

}  // namespace

TSRTMData::TSRTMData(const QString& hgtDir)
    : FDir(hgtDir.isEmpty() ? GetHgtDir() : hgtDir), FCells(static_cast<size_t>(360) * kLats) {}

TSRTMData::~TSRTMData() = default;

QString TSRTMData::CellFileName(int lonDeg, int latDeg, bool oneArc) {
  return QString(latDeg < 0 ? QLatin1Char('S') : QLatin1Char('N')) +
         QStringLiteral("%1").arg(std::abs(latDeg) % 90, 2, 10, QLatin1Char('0')) +
         QString(lonDeg < 0 ? QLatin1Char('W') : QLatin1Char('E')) +
         QStringLiteral("%1").arg(std::abs(lonDeg) % 180, 3, 10, QLatin1Char('0')) +
         (oneArc ? QStringLiteral(".zip") : QStringLiteral(".hgt.zip"));
}

uint8_t TSRTMData::Status(int lonDeg, int latDeg, bool oneArc) const {
  if (lonDeg < -180 || lonDeg > 179 || latDeg < -90 || latDeg > 90) return kFailed;
  const TCell& c = FCells[Index(lonDeg, latDeg)];
  return oneArc ? c.Status1.load() : c.Status.load();
}

QString TSRTMData::LastError() const {
  std::lock_guard lock(FSync);
  return FLastError;
}

TSRTMData::TCell* TSRTMData::CellOf(double lonRad, double latRad, int maxLat, int& x, int& y, double& lonDeg,
                                    double& latDeg) {
  lonDeg = lonRad * 180 / std::numbers::pi;
  latDeg = latRad * 180 / std::numbers::pi;
  if (!std::isfinite(lonDeg) || !std::isfinite(latDeg) || std::abs(latDeg) > 1000 || std::abs(lonDeg) > 1000)
    return nullptr;
  x = static_cast<int>(lonDeg) - (lonRad < 0 ? 1 : 0);
  y = static_cast<int>(latDeg) - (latRad < 0 ? 1 : 0);
  if (std::abs(y) > maxLat || x < -180 || x > 179 || y < -90 || y > 90) return nullptr;
  return &FCells[Index(x, y)];
}

const int16_t* TSRTMData::Samples(TCell& cell, int x, int y, bool oneArc) {
  std::atomic<uint8_t>& status = oneArc ? cell.Status1 : cell.Status;
  if (status.load(std::memory_order_acquire) == kNotRead) {
    std::lock_guard lock(FSync);
    if (status.load(std::memory_order_acquire) == kNotRead) Load(cell, x, y, oneArc);
  }
  if (status.load(std::memory_order_acquire) != kRead) return nullptr;
  return (oneArc ? cell.Fld1 : cell.Fld).load(std::memory_order_acquire);
}

void TSRTMData::Load(TCell& cell, int x, int y, bool oneArc) {
  const int n = oneArc ? kSamples1 : kSamples3;
  const size_t count = static_cast<size_t>(n) * n;
  const QString path = FDir + u'/' + CellFileName(x, y, oneArc);
  std::atomic<const int16_t*>& fld = oneArc ? cell.Fld1 : cell.Fld;
  std::atomic<uint8_t>& status = oneArc ? cell.Status1 : cell.Status;
  try {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw QStringLiteral("Missing file");
    const QByteArray archive = file.readAll();
    file.close();
    if (!TZipReader(archive)) {
      // A damaged download is fetched again; a user's own 1" file stays.
      if (!oneArc) QFile::remove(path);
      throw QStringLiteral("Cannot open archive");
    }
    // Unpacked straight into the samples, then turned from big-endian in place.
    std::unique_ptr<int16_t[]> samples(new int16_t[count]);
    ReadSingleEntry(archive, reinterpret_cast<char*>(samples.get()), static_cast<qint64>(count) * 2);
    for (size_t i = 0; i < count; ++i) {
      const auto v = static_cast<uint16_t>(samples[i]);
      samples[i] = static_cast<int16_t>(static_cast<uint16_t>(v << 8 | v >> 8));
    }
    fld.store(samples.get(), std::memory_order_release);
    FArrays.push_back(std::move(samples));
    status.store(kRead, std::memory_order_release);
  } catch (const QString& error) {
    FLastError = error;
    fld.store(nullptr, std::memory_order_release);
    status.store(kFailed, std::memory_order_release);
  } catch (...) {
    FLastError = QStringLiteral("Cannot read SRTM data");
    fld.store(nullptr, std::memory_order_release);
    status.store(kFailed, std::memory_order_release);
  }
}

double TSRTMData::GetAltAt(double lonRad, double latRad) {
  int x, y;
  double lonDeg, latDeg;
  TCell* cell = CellOf(lonRad, latRad, 60, x, y, lonDeg, latDeg);
  if (!cell) return kNoValue;
  const int16_t* fld = Samples(*cell, x, y, false);
  if (!fld) return kNoValue;
  const double fx = std::clamp((lonDeg - x) * 1200, 0.0, 1200.0), fy = std::clamp((y - latDeg + 1) * 1200, 0.0, 1200.0);
  const int ix = std::min(static_cast<int>(fx), 1199), iy = std::min(static_cast<int>(fy), 1199);
  const double dx = fx - ix, dy = fy - iy;
  auto at = [&](int r, int c) { return fld[static_cast<size_t>(r) * kSamples3 + static_cast<size_t>(c)]; };
  double p00 = at(iy, ix), p01 = at(iy, ix + 1), p10 = at(iy + 1, ix), p11 = at(iy + 1, ix + 1);
  if (p00 == kVoid || p01 == kVoid || p10 == kVoid || p11 == kVoid) return kNoValue;
  const double lo = std::min({p00, p01, p10, p11}), hi = std::max({p00, p01, p10, p11});
  if (hi - lo > 500) {
    // Sea level beside a cliff: the zeros take their vertical neighbour.
    if (p00 != 0 && p01 != 0 && p10 != 0 && p11 != 0) return kNoValue;
    if (p00 == 0) p00 = p10;
    if (p10 == 0) p10 = p00;
    if (p01 == 0) p01 = p11;
    if (p11 == 0) p11 = p01;
  }
  const double h = ((1 - dx) * p00 + dx * p01) * (1 - dy) + ((1 - dx) * p10 + dx * p11) * dy;
  return std::abs(h - p00) > 500 ? kNoValue : h;
}

double TSRTMData::GetAltAt1Arc(double lonRad, double latRad) {
  int x, y;
  double lonDeg, latDeg;
  TCell* cell = CellOf(lonRad, latRad, 90, x, y, lonDeg, latDeg);
  if (!cell) return kNoValue;
  const int16_t* fld = Samples(*cell, x, y, true);
  if (!fld) return kNoValue;
  const double fx = std::clamp((lonDeg - x) * 3600, 0.0, 3600.0), fy = std::clamp((y - latDeg + 1) * 3600, 0.0, 3600.0);
  const int ix = std::min(static_cast<int>(fx), 3599), iy = std::min(static_cast<int>(fy), 3599);
  const double dx = fx - ix, dy = fy - iy;
  auto at = [&](int r, int c) { return fld[static_cast<size_t>(r) * kSamples1 + static_cast<size_t>(c)]; };
  const double p00 = at(iy, ix), p01 = at(iy, ix + 1), p10 = at(iy + 1, ix), p11 = at(iy + 1, ix + 1);
  if (p00 == kVoid || p01 == kVoid || p10 == kVoid || p11 == kVoid) return kNoValue;
  return ((1 - dx) * p00 + dx * p01) * (1 - dy) + ((1 - dx) * p10 + dx * p11) * dy;
}

void TSRTMData::RefreshTile(const QString& name) {
  if (name.size() < 7) return;
  bool lonOk = false, latOk = false;
  int lon = name.mid(4, 3).toInt(&lonOk);
  int lat = name.mid(1, 2).toInt(&latOk);
  if (!latOk) lat = 1000;
  if (!lonOk || lat > 60 || lon > 179) return;
  if (name[0].toUpper() == u'S') lat = -lat;
  if (name[3].toUpper() == u'W') lon = -lon;
  if (lon < -180 || lat < -90) return;
  FCells[Index(lon, lat)].Status.store(kNotRead, std::memory_order_release);
}
