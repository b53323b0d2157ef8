#include "mapdata/vm2_item.h"

#include <zlib.h>

#include <QFile>
#include <algorithm>
#include <cmath>

#include "core/binary_record.h"
#include "mapdata/vm2_container.h"
#include "mapdata/vm2_labels.h"

namespace {

constexpr double kEarthRadiusM = 6370775.0198391363;

// Reads bytes at an offset; false when they do not all lie inside the file.
bool ReadAt(QFile& file, int64_t offset, int64_t bytes, void* target) {
  if (offset < 0 || bytes < 0 || offset > file.size() || bytes > file.size() - offset) return false;
  if (bytes == 0) return true;
  return file.seek(offset) && file.read(static_cast<char*>(target), bytes) == bytes;
}

// Inflates a zlib stream into exactly out.size() bytes; anything else fails.
bool InflateExactly(const QByteArray& in, char* out, size_t outSize) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = reinterpret_cast<Bytef*>(out);
  z.avail_out = static_cast<uInt>(outSize);
  int rc = inflate(&z, Z_FINISH);
  bool ok = rc == Z_STREAM_END && z.total_out == outSize;
  if (rc == Z_BUF_ERROR && z.avail_out == 0) ok = false;  // longer than the grid
  inflateEnd(&z);
  return ok;
}

bool Near(double a, double b) noexcept { return std::abs(a - b) < 1e-4; }

}  // namespace

TVM2Item::TVM2Item(TVM2Container* owner) noexcept : FOwner(owner) {
  for (auto& s : LayerState) s.store(kLayerNotLoaded, std::memory_order_relaxed);
}

void TVM2Item::TakeHeader(const TVM2Header& h) noexcept {
  PointSize = h.PointSize;
  Step = h.Step;
  AltDx = h.AltDx;
  AltDy = h.AltDy;
  AltWidth = h.AltWidth;
  AltSize = h.AltSize;
  AltCompressed = h.AltCompressed;
}

void TVM2Item::ReadIndexRecord(const TRecordReader& record, int entries, int versions) noexcept {
  OriginLon = record.Get<double>(0);
  OriginLat = record.Get<double>(8);
  qsizetype at = 16;
  for (int i = 0; i < entries && i < kVm2LayerCount; ++i, at += 8)
    Entries[static_cast<size_t>(i)] = {record.Get<int32_t>(at), record.Get<int32_t>(at + 4)};
  for (int i = 0; i < versions && i < kVm2LayerCount; ++i, at += 2)
    Versions[static_cast<size_t>(i)] = record.Get<int16_t>(at);
}

void TVM2Item::MakeOffsetsAbsolute(const TVM2Header& header) noexcept {
  for (int i = 0; i < kVm2LayerCount; ++i) {
    TLayerEntry& e = Entries[static_cast<size_t>(i)];
    // Wrapping arithmetic: a damaged base gives a bad offset, which the
    // loaders refuse, never undefined behaviour.
    e.Offset = static_cast<int32_t>(static_cast<uint32_t>(e.Offset) + static_cast<uint32_t>(LayerBase(header, i)));
  }
}

void TVM2Item::EnsureLayer(int layer) {
  if (layer < 0 || layer >= kVm2LayerCount || layer == kVm2NamesLayer) return;
  if (LayerState[static_cast<size_t>(layer)].load(std::memory_order_acquire) != kLayerNotLoaded) return;
  std::unique_lock lock(FOwner->Lock());
  if (layer == 1 || layer == 2) {
    for (int l = 0; l <= layer; ++l)
      if (LayerState[static_cast<size_t>(l)].load() == kLayerNotLoaded) LoadLayerLocked(l);
  } else if (LayerState[static_cast<size_t>(layer)].load() == kLayerNotLoaded) {
    LoadLayerLocked(layer);
  }
}

std::shared_ptr<const TIsoArray> TVM2Item::Layer(int layer) const {
  if (layer < 0 || layer >= kVm2LayerCount) return {};
  std::shared_lock lock(FOwner->Lock());
  return FLayers[static_cast<size_t>(layer)];
}

std::shared_ptr<const TAltArray> TVM2Item::Alt() const {
  std::shared_lock lock(FOwner->Lock());
  return FAlt;
}

void TVM2Item::LoadLayerLocked(int layer) {
  if (layer == kVm2AltLayer)
    LoadAltLayer();
  else
    LoadPointLayer(layer);
}

void TVM2Item::LoadPointLayer(int layer) {
  const size_t l = static_cast<size_t>(layer);
  auto records = std::make_shared<TIsoArray>();
  try {
    const TLayerEntry e = Entries[l];
    if (e.Offset >= 0 && e.Count > 0 && PointSize >= 5) {
      const QString path = FOwner->LayerFilePath(Versions[l] >= 1, Versions[l] >= 1 ? CacheIndex : ContainerIndex);
      QFile file(path);
      const int64_t bytes = int64_t{e.Count} * PointSize;
      if (!path.isEmpty() && file.open(QIODevice::ReadOnly) && bytes <= file.size()) {
        std::vector<uint8_t> raw(static_cast<size_t>(bytes));
        if (ReadAt(file, e.Offset, bytes, raw.data())) {
          const TRecordReader points(raw.data(), static_cast<qsizetype>(raw.size()));
          records->resize(static_cast<size_t>(e.Count));
          for (size_t i = 0; i < records->size(); ++i) {
            const qsizetype at = static_cast<qsizetype>(i) * PointSize;
            (*records)[i] = {points.U8(at), points.Get<uint16_t>(at + 1), points.Get<uint16_t>(at + 3)};
          }
        }
      }
    }
    if (layer == 0 && !records->empty()) ApplyCorrections(*records);
    if (layer == kVm2TownLayer) LoadTownNames();
  } catch (...) {
    records->clear();
  }
  const bool has = !records->empty();
  FLayers[l] = has ? std::shared_ptr<const TIsoArray>(std::move(records)) : nullptr;
  LayerState[l].store(has ? kLayerLoaded : kLayerEmpty, std::memory_order_release);
}

void TVM2Item::LoadTownNames() {
  // The names block lies in the town layer's file: records of flags, x and
  // y (5 bytes), a length byte and that many bytes of UTF-8 text.
  const TLayerEntry e = Entries[kVm2NamesLayer];
  if (e.Offset < 0 || e.Count <= 0) return;
  const int16_t version = Versions[kVm2TownLayer];
  const QString path = FOwner->LayerFilePath(version >= 1, version >= 1 ? CacheIndex : ContainerIndex);
  QFile file(path);
  // A count past the file's end is a damaged entry, refused before it is allocated.
  if (path.isEmpty() || !file.open(QIODevice::ReadOnly) || e.Count > file.size() - e.Offset) return;
  QByteArray block(e.Count, Qt::Uninitialized);
  if (!ReadAt(file, e.Offset, e.Count, block.data())) return;
  const TRecordReader r(block);
  const uint8_t cellVersion = static_cast<uint8_t>(version & 0xFF);
  // A layer read again (after an update) replaces its names.
  FOwner->Labels().RemoveCellLabels(this);
  for (qsizetype at = 0; r.Has(at, 6);) {
    const uint8_t flags = r.U8(at);
    const uint16_t x = r.Get<uint16_t>(at + 1), y = r.Get<uint16_t>(at + 3);
    const int n = r.U8(at + 5);
    at += 6;
    if (!r.Has(at, n)) break;  // a cut record ends the block
    const QString name = QString::fromUtf8(r.Slice(at, n));
    at += n;
    FOwner->Labels().Add(name, flags, 0, -1, cellVersion, static_cast<float>(OriginLat + Step * y),
                         static_cast<float>(OriginLon + Step * x), this);
  }
}

void TVM2Item::ApplyCorrections(TIsoArray& r) const {
  // Two known drawing faults of one cell's base layer, mended where their
  // signature points are found.
  if (!Near(OriginLon, 2.19918757956502)) return;
  if (Near(OriginLat, 0.636972454925764)) {
    if (r.size() > 19 && r[18].X == 48767 && r[18].Y == 9073)
      for (size_t i = 13; i <= 18; ++i) r[i] = r[19];
  } else if (Near(OriginLat, 0.628245808665792)) {
    if (r.size() > 1534 && r[1533].X == 41211 && r[1533].Y == 13326) {
      for (size_t i = 1528; i <= 1533; ++i) r[i] = r[1534];
      static constexpr double kMoved[5][2] = {{2.20918941497803, 0.628402054309845},
                                              {2.21039628982544, 0.628343820571899},
                                              {2.21063470840454, 0.628377318382263},
                                              {2.2106237411499, 0.629107058048248},
                                              {2.20991110801697, 0.629722416400909}};
      for (size_t k = 0; k < 5; ++k) SetIsoPoint(r, 965 + k, kMoved[k][0], kMoved[k][1]);
    }
  }
}

void TVM2Item::SetIsoPoint(TIsoArray& layer0, size_t index, double lonRad, double latRad) const noexcept {
  if (index >= layer0.size() || Step == 0) return;
  const double x = std::nearbyint((lonRad - OriginLon) / Step), y = std::nearbyint((latRad - OriginLat) / Step);
  layer0[index].X = static_cast<uint16_t>(std::clamp(x, 0.0, 65535.0));
  layer0[index].Y = static_cast<uint16_t>(std::clamp(y, 0.0, 65535.0));
}

void TVM2Item::LoadAltLayer() {
  constexpr size_t l = kVm2AltLayer;
  auto alt = std::make_shared<TAltArray>();
  try {
    const TLayerEntry e = Entries[l];
    if (e.Offset >= 0 && e.Count > 0 && AltSize > 0 && AltSize <= kVm2MaxAltSamples && AltWidth > 0) {
      const QString path = FOwner->LayerFilePath(Versions[l] >= 1, Versions[l] >= 1 ? CacheIndex : ContainerIndex);
      QFile file(path);
      if (!path.isEmpty() && file.open(QIODevice::ReadOnly) && e.Count <= file.size()) {
        const size_t bytes = static_cast<size_t>(AltSize) * 2;
        if (AltCompressed) {
          QByteArray packed(e.Count, Qt::Uninitialized);
          // A grid larger than the file could ever inflate to is refused
          // before it is allocated (zlib expands at most about 1032:1).
          if (ReadAt(file, e.Offset, e.Count, packed.data()) && bytes <= static_cast<size_t>(e.Count) * 1100 + 64) {
            alt->resize(static_cast<size_t>(AltSize));
            if (!InflateExactly(packed, reinterpret_cast<char*>(alt->data()), bytes)) alt->clear();
          }
        } else if (static_cast<size_t>(e.Count) <= bytes) {
          // A short block leaves the rest of the grid at 0, as a direct read would.
          alt->assign(static_cast<size_t>(AltSize), 0);
          if (!ReadAt(file, e.Offset, e.Count, alt->data())) alt->clear();
        }
      }
    }
  } catch (...) {
    alt->clear();
  }
  const bool has = !alt->empty();
  FAlt = has ? std::shared_ptr<const TAltArray>(std::move(alt)) : nullptr;
  LayerState[l].store(has ? kLayerLoaded : kLayerEmpty, std::memory_order_release);
}

bool TVM2Item::GridPos(double lonRad, double latRad, int& i, int& j, int& i1, int& j1, double& tx,
                       double& ty) const {
  if (AltWidth <= 0 || AltSize < AltWidth) return false;
  const int w = AltWidth, h = AltSize / AltWidth;
  double fx = (lonRad - OriginLon) / AltDx, fy = (latRad - OriginLat) / AltDy;
  if (!std::isfinite(fx) || !std::isfinite(fy)) return false;
  fx = std::clamp(fx, 0.0, static_cast<double>(w - 1));
  fy = std::clamp(fy, 0.0, static_cast<double>(h - 1));
  i = static_cast<int>(fx);
  j = static_cast<int>(fy);
  tx = fx - i;
  ty = fy - j;
  i1 = std::min(i + 1, w - 1);
  j1 = std::min(j + 1, h - 1);
  return true;
}

double TVM2Item::GetElevation(double lonRad, double latRad) {
  EnsureLayer(kVm2AltLayer);
  if (LayerState[kVm2AltLayer].load(std::memory_order_acquire) != kLayerLoaded) return kVm2NoValue;
  const std::shared_ptr<const TAltArray> alt = Alt();
  int i, j, i1, j1;
  double tx, ty;
  if (!alt || !GridPos(lonRad, latRad, i, j, i1, j1, tx, ty)) return kVm2NoValue;
  const size_t w = static_cast<size_t>(AltWidth);
  auto a = [&](int c, int r) { return static_cast<double>((*alt)[static_cast<size_t>(r) * w + static_cast<size_t>(c)]); };
  return ((1 - tx) * a(i, j) + tx * a(i1, j)) * (1 - ty) + ty * ((1 - tx) * a(i, j1) + tx * a(i1, j1));
}

void TVM2Item::BuildGradients() {
  const std::shared_ptr<const TAltArray> alt = Alt();
  auto grad = std::make_shared<TGradArray>();
  try {
    if (alt && AltWidth > 0) {
      const int64_t n = static_cast<int64_t>(alt->size()), w = AltWidth;
      grad->resize(alt->size());
      auto outside = [&](int64_t i, int64_t j) {
        return FOwner->GetElevation(false, false, OriginLon + static_cast<double>(i) * AltDx,
                                    OriginLat + static_cast<double>(j) * AltDy);
      };
      for (int64_t k = 0; k < n; ++k) {
        const int64_t i = k % w, j = k / w;
        const double left = i == 0 ? outside(i - 1, j) : (*alt)[static_cast<size_t>(k - 1)];
        const double right = (i == w - 1 || k + 1 >= n) ? outside(i + 1, j) : (*alt)[static_cast<size_t>(k + 1)];
        const double below = j == 0 ? outside(i, j - 1) : (*alt)[static_cast<size_t>(k - w)];
        const double above = k + w >= n ? outside(i, j + 1) : (*alt)[static_cast<size_t>(k + w)];
        double dx = left - right, dy = below - above;
        if (std::abs(dx) > 10000) dx = 0;  // a missing neighbour
        if (std::abs(dy) > 10000) dy = 0;
        const double gx = dx * 128 / (AltDx * kEarthRadiusM), gy = dy * 128 / (AltDy * kEarthRadiusM);
        auto clampRound = [](double v) {
          return static_cast<int8_t>(std::isfinite(v) ? std::nearbyint(std::clamp(v, -128.0, 127.0)) : 0);
        };
        (*grad)[static_cast<size_t>(k)] = {clampRound(gx), clampRound(gy)};
      }
    }
  } catch (...) {
    grad->clear();
  }
  const bool has = !grad->empty();
  FGrad = has ? std::shared_ptr<const TGradArray>(std::move(grad)) : nullptr;
  LayerState[kGradState].store(has ? kLayerLoaded : kLayerEmpty, std::memory_order_release);
}

int8_t TVM2Item::GetSlopeShade(double sinAz, double cosAz, double lonRad, double latRad) {
  std::lock_guard guard(GradLock);
  if (LayerState[kGradState].load(std::memory_order_acquire) == kLayerNotLoaded) {
    EnsureLayer(kVm2AltLayer);
    if (LayerState[kVm2AltLayer].load(std::memory_order_acquire) == kLayerLoaded) BuildGradients();
  }
  if (LayerState[kGradState].load(std::memory_order_acquire) != kLayerLoaded || !FGrad) return 0;
  int i, j, i1, j1;
  double tx, ty;
  if (!GridPos(lonRad, latRad, i, j, i1, j1, tx, ty)) return 0;
  const TGradArray& g = *FGrad;
  const size_t w = static_cast<size_t>(AltWidth);
  auto v = [&](int c, int r) {
    const size_t k = static_cast<size_t>(r) * w + static_cast<size_t>(c);
    return k < g.size() ? g[k].X * sinAz + g[k].Y * cosAz : 0.0;
  };
  const double s = ((1 - tx) * v(i, j) + tx * v(i1, j)) * (1 - ty) + ty * ((1 - tx) * v(i, j1) + tx * v(i1, j1));
  return static_cast<int8_t>(std::clamp(std::nearbyint(s), -128.0, 127.0));
}

int32_t TVM2Item::CountLongestRun(int32_t current) {
  int32_t longest = current;
  for (int layer : {3, 4}) {
    if (Entries[static_cast<size_t>(layer)].Count <= longest) continue;
    EnsureLayer(layer);
    const std::shared_ptr<const TIsoArray> records = Layer(layer);
    if (!records) continue;
    int32_t run = 0;
    for (const TIsoData& p : *records) {
      ++run;
      if (p.Flags >= 0xA0 && (p.Flags >= 0xC0 || (p.Flags & 0xA0) == 0xA0)) {
        longest = std::max(longest, run);
        run = 0;
      }
    }
    longest = std::max(longest, run);
  }
  return longest;
}
