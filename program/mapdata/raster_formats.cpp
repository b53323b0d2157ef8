#include "mapdata/raster_formats.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QSaveFile>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/ansi_text.h"
#include "core/app_error.h"
#include "core/binary_record.h"
#include "core/save_file.h"
#include "mapdata/raster_map.h"

namespace {

QString Tr(const char* text) { return QCoreApplication::translate("RasterMaps", text); }

constexpr double kArcSecRad = 3.14159265358979323846 / (180.0 * 3600.0);
// Records longer than this are not a layout we know.
constexpr int kMaxRecordSize = 4096;

// Reads exactly n bytes at pos; empty when the file is shorter.
QByteArray ReadAt(QFile& file, qint64 pos, qint64 n) {
  if (pos < 0 || n < 0 || pos + n > file.size() || !file.seek(pos)) return {};
  QByteArray data = file.read(n);
  return data.size() == n ? data : QByteArray();
}

QString Caption(const QByteArray& raw) {
  const qsizetype zero = raw.indexOf('\0');
  return DecodeWindows1252(zero < 0 ? raw : raw.left(zero)).trimmed();
}

bool Finite(const TLoLaRect& r) noexcept {
  return std::isfinite(r.l) && std::isfinite(r.t) && std::isfinite(r.r) && std::isfinite(r.b);
}

TLoLaRect RectAt(const TRecordReader& r, qsizetype at) noexcept {
  return {r.Get<float>(at), r.Get<float>(at + 4), r.Get<float>(at + 8), r.Get<float>(at + 12)};
}

void PutRect(TRecordWriter& w, qsizetype at, const TLoLaRect& r) noexcept {
  w.Put<float>(at, r.l);
  w.Put<float>(at + 4, r.t);
  w.Put<float>(at + 8, r.r);
  w.Put<float>(at + 12, r.b);
}

bool ReadCmrLayers(TMapItem& map, QFile& file, const QByteArray& header) {
  const qint64 size = file.size();
  const bool split = header.startsWith("QZMAS");
  const TRecordReader h(header);
  const qint32 first = h.Get<qint32>(153);
  const qint32 layerSize = h.Get<qint32>(157);
  const qint32 tileSize = h.Get<qint32>(161);
  const qint32 layers = h.Get<qint32>(165);
  if (first < kCmrHeaderSize || layerSize < kCmrLayerRecordSize || tileSize < kCmrTileRecordSize ||
      layerSize > kMaxRecordSize || tileSize > kMaxRecordSize || layers < 0 ||
      static_cast<qint64>(layers) * layerSize > size - first)
    return false;
  qint64 pos = first;
  const QFileInfo info(map.FileName);
  for (qint32 i = 0; i < layers; ++i) {
    const QByteArray rec = ReadAt(file, pos, layerSize);
    if (rec.isEmpty()) return false;
    pos += layerSize;
    const double scale = TRecordReader(rec).Get<double>(0);
    const qint32 tiles = TRecordReader(rec).Get<qint32>(8);
    if (!std::isfinite(scale) || tiles < 0 || static_cast<qint64>(tiles) * tileSize > size - pos) return false;
    TLayer& layer = map.AddLayer();
    layer.Scale = scale;
    layer.FileName = split && i + 1 < layers
                         ? info.path() + u'/' + info.completeBaseName() + QStringLiteral(".l%1").arg(i, 2, 10, QLatin1Char('0'))
                         : map.FileName;
    const qint64 dataSize = layer.FileName == map.FileName ? size : QFileInfo(layer.FileName).size();
    const QByteArray table = ReadAt(file, pos, static_cast<qint64>(tiles) * tileSize);
    if (tiles > 0 && table.isEmpty()) return false;
    pos += static_cast<qint64>(tiles) * tileSize;
    layer.Tiles.reserve(static_cast<size_t>(tiles));
    for (qint32 k = 0; k < tiles; ++k) {
      const TRecordReader t = TRecordReader(table).Record(static_cast<qint64>(k) * tileSize, tileSize);
      TMapTile& tile = layer.AddTile();
      tile.Bounds = RectAt(t, 0);
      const qint32 offset = t.Get<qint32>(16), length = t.Get<qint32>(20);
      if (!Finite(tile.Bounds) || offset < 0 || length <= 0 || static_cast<qint64>(offset) + length > dataSize)
        return false;
      tile.Offset = static_cast<uint32_t>(offset);
      tile.Size = static_cast<uint32_t>(length);
      const uint8_t code = t.U8(24);
      tile.Format = code == 0 ? tfBmp : code == 1 ? tfJpeg : code == 2 ? tfNever : 0;
    }
  }
  return true;
}

struct TQmpLayout {
  TLoLaRect Bounds;
  double LatSpan = 0, LonSpan = 0, FullScale = 0;
  uint8_t Format = 0;
};

bool ReadQmpLayer(TMapItem& map, QFile& file, qint64& pos, const TQmpLayout& q) {
  const QByteArray head = ReadAt(file, pos, 140);
  if (head.isEmpty()) return false;
  const TRecordReader h(head);
  const qint32 divisor = h.Get<qint32>(16), tiles = h.Get<qint32>(20);
  const qint32 lw = h.Get<qint32>(24), lh = h.Get<qint32>(28), tw = h.Get<qint32>(32), th = h.Get<qint32>(36);
  pos += 140;
  if (divisor <= 0 || tiles < 0 || lw <= 0 || lh <= 0 || tw <= 0 || th <= 0 ||
      static_cast<qint64>(tiles) * 36 > file.size() - pos)
    return false;
  const QByteArray table = ReadAt(file, pos, static_cast<qint64>(tiles) * 36);
  if (tiles > 0 && table.isEmpty()) return false;
  pos += static_cast<qint64>(tiles) * 36;
  auto layer = std::make_unique<TLayer>();
  layer->Scale = q.FullScale / divisor;
  layer->FileName = map.FileName;
  const double top = q.Bounds.t, left = q.Bounds.l;
  for (qint32 k = 0; k < tiles; ++k) {
    const TRecordReader t = TRecordReader(table).Record(static_cast<qint64>(k) * 36, 36);
    const qint32 row = t.Get<qint32>(4), col = t.Get<qint32>(8), filePos = t.Get<qint32>(12),
                 length = t.Get<qint32>(16);
    if (filePos < 1 || length <= 0 || static_cast<qint64>(filePos) - 1 + length > file.size()) return false;
    TMapTile& tile = layer->AddTile();
    tile.Bounds.t = static_cast<float>(top - (row - 1.0) * q.LatSpan * th / lh);
    tile.Bounds.b = static_cast<float>(top - double(row) * q.LatSpan * th / lh);
    tile.Bounds.l = static_cast<float>(left + (col - 1.0) * q.LonSpan * tw / lw);
    tile.Bounds.r = static_cast<float>(left + double(col) * q.LonSpan * tw / lw);
    tile.Offset = static_cast<uint32_t>(filePos - 1);
    tile.Size = static_cast<uint32_t>(length);
    tile.Format = q.Format;
  }
  map.Layers.push_back(std::move(layer));
  return true;
}

// Shift and bit count of a colour mask.
struct TMask {
  int shift = 0, bits = 0;
  explicit TMask(uint32_t m) noexcept : shift(m ? std::countr_zero(m) : 0), bits(std::popcount(m)) {}
  int Of(uint32_t pixel, uint32_t mask) const noexcept {
    if (bits == 0) return 0;
    const uint32_t v = (pixel & mask) >> shift;
    const uint32_t max = bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
    return static_cast<int>((static_cast<uint64_t>(v) * 255 + max / 2) / max);
  }
};

// The next layer: each pixel the mean of a factor x factor block. Our own,
// single-threaded: it runs wherever the conversion runs.
QImage Reduce(const QImage& src, int factor, int w, int h) {
  QImage dst(w, h, QImage::Format_RGB32);
  const int n = factor * factor;
  for (int y = 0; y < h; ++y) {
    auto* out = reinterpret_cast<QRgb*>(dst.scanLine(y));
    for (int x = 0; x < w; ++x) {
      int r = 0, g = 0, b = 0;
      for (int dy = 0; dy < factor; ++dy) {
        const auto* in = reinterpret_cast<const QRgb*>(src.constScanLine(y * factor + dy)) + x * factor;
        for (int dx = 0; dx < factor; ++dx) r += qRed(in[dx]), g += qGreen(in[dx]), b += qBlue(in[dx]);
      }
      out[x] = qRgb((r + n / 2) / n, (g + n / 2) / n, (b + n / 2) / n);
    }
  }
  return dst;
}

QByteArray EncodeJpeg(const QImage& tile, int quality) {
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  return tile.save(&buffer, "JPG", quality) ? out : QByteArray();
}

}  // namespace

void ReadCmrFile(TMapItem& map) {
  map.Kind = rkCmr;
  QFile file(map.FileName);
  if (!file.open(QIODevice::ReadOnly)) return;
  const QByteArray header = ReadAt(file, 0, kCmrHeaderSize);
  if (header.isEmpty() || !(header.startsWith("QZMAP") || header.startsWith("QZMAS"))) return;
  const TLoLaRect bounds = RectAt(TRecordReader(header), 137);
  if (!Finite(bounds)) return;
  map.Caption = Caption(header.mid(9, 96));
  const uint8_t group = static_cast<uint8_t>(header[105]);
  map.Group = group >= 2 && group <= 5 ? group : static_cast<uint8_t>(map.GuessGroup(group));
  map.Bounds = bounds;
  if (!ReadCmrLayers(map, file, header)) map.Clear();
}

void ReadQmpFile(TMapItem& map) {
  map.Kind = rkQmp;
  QFile file(map.FileName);
  if (!file.open(QIODevice::ReadOnly)) return;
  const QByteArray header = ReadAt(file, 0, 2501);
  if (header.isEmpty() || !header.startsWith("QTMAP")) return;
  const TRecordReader h(header);
  if (h.Get<qint16>(443) != 0 || h.Get<qint16>(445) != 0) return;
  const qint32 kind = h.Get<qint32>(5), index = h.Get<qint32>(9);
  const double topSec = h.Get<double>(253), leftSec = h.Get<double>(261);
  const qint32 width = h.Get<qint32>(269), height = h.Get<qint32>(273);
  const double pixW = h.Get<double>(277), pixH = h.Get<double>(285);
  TQmpLayout q;
  q.LatSpan = height * pixH * kArcSecRad;
  q.LonSpan = width * pixW * kArcSecRad;
  q.Bounds.t = static_cast<float>(topSec * kArcSecRad);
  q.Bounds.l = static_cast<float>(leftSec * kArcSecRad);
  q.Bounds.b = static_cast<float>(topSec * kArcSecRad - q.LatSpan);
  q.Bounds.r = static_cast<float>(leftSec * kArcSecRad + q.LonSpan);
  if (!Finite(q.Bounds) || !(pixH > 0) || !std::isfinite(pixH)) return;
  q.FullScale = 1.0 / (pixH * kArcSecRad);
  q.Format = kind == 1 ? tfBmp : kind == 2 ? tfJpeg : 0;
  map.Bounds = q.Bounds;
  map.Caption = Caption(header.mid(113, 100));
  map.Group = static_cast<uint8_t>(map.GuessGroup(map.Group));
  const QByteArray block = ReadAt(file, static_cast<qint64>(index) - 1, 1076);
  if (block.isEmpty()) return;
  const qint64 layers = static_cast<qint64>(TRecordReader(block).Get<qint32>(12)) + 1;
  qint64 pos = static_cast<qint64>(index) - 1 + 1076;
  for (qint64 i = 0; i < layers; ++i)
    if (!ReadQmpLayer(map, file, pos, q)) break;  // the layers read so far stay
}

QImage DecodeBmp(const QByteArray& data) {
  const qsizetype n = data.size();
  if (n < 54 || !data.startsWith("BM")) return {};
  const TRecordReader d(data);
  const uint32_t offBits = d.Get<uint32_t>(10), infoSize = d.Get<uint32_t>(14);
  if (infoSize < 40) return QImage::fromData(data, "BMP");
  const int32_t w = d.Get<int32_t>(18), hRaw = d.Get<int32_t>(22);
  const uint16_t bpp = d.Get<uint16_t>(28);
  const uint32_t compression = d.Get<uint32_t>(30);
  const bool ours = (bpp == 32 && (compression == 0 || compression == 3)) || (bpp == 24 && compression == 0);
  if (!ours) return QImage::fromData(data, "BMP");
  if (w <= 0 || hRaw == 0 || hRaw == INT32_MIN) return {};
  const int64_t h = hRaw < 0 ? -int64_t{hRaw} : hRaw;
  if (int64_t{w} * h > (int64_t{1} << 28)) return {};
  const int64_t stride = (int64_t{w} * bpp + 31) / 32 * 4;
  if (offBits > n || stride * h > n - static_cast<int64_t>(offBits)) return {};
  uint32_t masks[3] = {0x00FF0000u, 0x0000FF00u, 0x000000FFu};
  if (compression == 3) {
    if (14 + 40 + 12 > n) return {};
    for (int i = 0; i < 3; ++i) masks[i] = d.Get<uint32_t>(54 + 4 * i);
  }
  const TMask r(masks[0]), g(masks[1]), b(masks[2]);
  QImage image(w, static_cast<int>(h), QImage::Format_RGB32);
  if (image.isNull()) return {};
  for (int64_t y = 0; y < h; ++y) {
    const TRecordReader src = d.Record(offBits + stride * (hRaw > 0 ? h - 1 - y : y), stride);
    auto* dst = reinterpret_cast<QRgb*>(image.scanLine(static_cast<int>(y)));
    for (int32_t x = 0; x < w; ++x) {
      if (bpp == 24) {
        dst[x] = qRgb(src.U8(3 * x + 2), src.U8(3 * x + 1), src.U8(3 * x));
      } else {
        const uint32_t px = src.Get<uint32_t>(4 * x);
        dst[x] = qRgb(r.Of(px, masks[0]), g.Of(px, masks[1]), b.Of(px, masks[2]));
      }
    }
  }
  return image;
}

QByteArray EncodeBmp32(const QImage& picture) {
  const QImage img = picture.convertToFormat(QImage::Format_RGB32);
  const int w = img.width(), h = img.height();
  const qint64 pixels = qint64{w} * h * 4;
  QByteArray out(54 + pixels, '\0');
  TRecordWriter d(out);
  d.PutBytes(0, "BM");
  d.Put<uint32_t>(2, static_cast<uint32_t>(out.size()));
  d.Put<uint32_t>(10, 54);
  d.Put<uint32_t>(14, 40);
  d.Put<int32_t>(18, w);
  d.Put<int32_t>(22, h);
  d.Put<uint16_t>(26, 1);
  d.Put<uint16_t>(28, 32);
  d.Put<uint32_t>(34, static_cast<uint32_t>(pixels));
  for (int y = 0; y < h; ++y) {
    const auto* src = reinterpret_cast<const QRgb*>(img.constScanLine(h - 1 - y));
    const qint64 row = 54 + qint64{y} * w * 4;
    for (int x = 0; x < w; ++x) d.Put<uint32_t>(row + 4 * x, src[x] & 0x00FFFFFFu);
  }
  return out;
}

TMapConvOptions InitMapConvOptions() noexcept { return {}; }

QByteArray TMapConvOptions::ToRecord() const {
  QByteArray r(28, '\0');
  TRecordWriter d(r);
  d.Put<int32_t>(0, MaxTileWidth);
  d.Put<int32_t>(4, MaxTileHeight);
  d.Put<int32_t>(8, MaxLayers);
  d.Put<uint8_t>(12, Format);
  d.Put<int32_t>(16, Quality);
  d.Put<uint8_t>(20, DeleteSource ? 1 : 0);
  d.Put<int32_t>(24, Factor);
  return r;
}

bool TMapConvOptions::FromRecord(const QByteArray& record) {
  if (record.size() != 28) return false;
  const TRecordReader d(record);
  MaxTileWidth = d.Get<int32_t>(0);
  MaxTileHeight = d.Get<int32_t>(4);
  MaxLayers = d.Get<int32_t>(8);
  Format = d.U8(12);
  Quality = d.Get<int32_t>(16);
  DeleteSource = d.U8(20) != 0;
  Factor = d.Get<int32_t>(24);
  return true;
}

void ConvertToCmr(TMapItem& map, const QString& target, const TMapConvOptions& options,
                  const std::function<void(int)>& onProgress, QStringList* deleteLater) {
  if (map.Kind != rkJpeg && map.Kind != rkBmp) throw EAppError(Tr("Not supported file."));
  if (map.Layers.empty()) throw EAppError(Tr("No data found in file."));
  if (map.Layers[0]->Tiles.empty()) throw EAppError(Tr("No picture found in file."));
  const TMapTile& source = *map.Layers[0]->Tiles[0];
  const TLoLaRect bounds = source.Bounds;
  if (bounds.l == kRasterNoBound || bounds.t == kRasterNoBound || bounds.r == kRasterNoBound ||
      bounds.b == kRasterNoBound)
    throw EAppError(Tr("Picture not calibrated."));
  if (QFileInfo::exists(target)) throw EAppError(Tr("File %1 already exists.").arg(QFileInfo(target).fileName()));
  const auto progress = [&onProgress](int p) {
    if (onProgress) onProgress(p);
  };
  progress(0);
  // Sane limits keep a broken stored option from looping or dividing by zero.
  const int tileW = std::clamp(options.MaxTileWidth, 1, 2048), tileH = std::clamp(options.MaxTileHeight, 1, 2048);
  const int maxLayers = std::clamp(options.MaxLayers, 1, 100), factor = std::clamp(options.Factor, 2, 64);
  uint8_t code = options.Format == 0 ? (source.Format == tfBmp ? 0 : 1) : options.Format == 1 ? 1 : 0;
  int quality = std::clamp(options.Quality, 0, 100);

  const QString sourceFile = map.Layers[0]->FileName;
  QImage layerPic;
  if (source.Format == tfBmp) {
    QFile f(sourceFile);
    if (f.open(QIODevice::ReadOnly)) layerPic = DecodeBmp(f.readAll());
  }
  if (layerPic.isNull()) {
    // The format is known: no probing through every image plugin.
    QImageReader reader(sourceFile, source.Format == tfBmp ? "BMP" : "JPG");
    reader.setAllocationLimit(2048);  // MB: large scans are the point of converting
    layerPic = reader.read();
  }
  if (layerPic.isNull()) throw EAppError(Tr("Cannot read picture %1.").arg(QFileInfo(sourceFile).fileName()));
  if (layerPic.format() != QImage::Format_RGB32) layerPic = layerPic.convertToFormat(QImage::Format_RGB32);

  QSaveFile file(target);
  if (!file.open(QIODevice::WriteOnly)) throw EAppError(Tr("Cannot create file %1.").arg(target));
  progress(10);

  int w = layerPic.width(), h = layerPic.height(), n = 1;
  for (int lw = w, lh = h; lw > tileW && lh > tileH && n < maxLayers; ++n) lw /= factor, lh /= factor;
  const auto tilesOf = [&](int lw, int lh) { return ((lw + tileW - 1) / tileW) * ((lh + tileH - 1) / tileH); };
  int total = 0;
  qint64 tableSize = 0;
  for (int k = 0, lw = w, lh = h; k < n; ++k, lw /= factor, lh /= factor) {
    total += tilesOf(lw, lh);
    tableSize += kCmrLayerRecordSize + qint64{tilesOf(lw, lh)} * kCmrTileRecordSize;
  }
  QByteArray head(kCmrHeaderSize, '\0');
  TRecordWriter hd(head);
  hd.PutBytes(0, "QZMAP");
  hd.PutBytes(9, EncodeWindows1252(map.Caption).left(96));
  hd.Put<int32_t>(105, map.Group);
  PutRect(hd, 137, bounds);
  hd.Put<int32_t>(153, kCmrHeaderSize);
  hd.Put<int32_t>(157, kCmrLayerRecordSize);
  hd.Put<int32_t>(161, kCmrTileRecordSize);
  hd.Put<int32_t>(165, n);
  // The tables are filled in memory and written once the data are.
  QByteArray table(tableSize, '\0');
  TRecordWriter tw(table);
  const auto fail = [&file] { throw EAppError(Tr("Cannot write file %1: %2").arg(file.fileName(), file.errorString())); };
  if (file.write(head) != head.size() || file.write(table) != table.size()) fail();
  qint64 dataPos = kCmrHeaderSize + tableSize;
  qint64 rec = 0;
  int written = 0;
  const double lonStep = double(bounds.r) - bounds.l, latStep = double(bounds.t) - bounds.b;
  for (int k = 0; k < n; ++k) {
    tw.Put<double>(rec, h / latStep);
    tw.Put<int32_t>(rec + 8, tilesOf(w, h));
    rec += kCmrLayerRecordSize;
    const int cols = (w + tileW - 1) / tileW, rows = (h + tileH - 1) / tileH;
    for (int c = 0; c < cols; ++c)
      for (int r = 0; r < rows; ++r) {
        const int left = c * tileW, right = std::min(left + tileW, w);
        const int top = r * tileH, bottom = std::min(top + tileH, h);
        const QImage tile = layerPic.copy(left, top, right - left, bottom - top);
        QByteArray bytes;
        uint8_t tileCode = code;
        if (code == 1) {
          for (int q = quality; q >= 0 && bytes.isEmpty(); q -= 5) bytes = EncodeJpeg(tile, q);
          if (bytes.isEmpty()) tileCode = 0;
        }
        if (tileCode == 0) bytes = EncodeBmp32(tile);
        if (file.write(bytes) != bytes.size()) fail();
        PutRect(tw, rec,
                {static_cast<float>(bounds.l + lonStep / w * left), static_cast<float>(bounds.t - latStep / h * top),
                 static_cast<float>(bounds.l + lonStep / w * right),
                 static_cast<float>(bounds.t - latStep / h * bottom)});
        tw.Put<int32_t>(rec + 16, static_cast<int32_t>(dataPos));
        tw.Put<int32_t>(rec + 20, static_cast<int32_t>(bytes.size()));
        tw.Put<uint8_t>(rec + 24, tileCode);
        rec += kCmrTileRecordSize;
        dataPos += bytes.size();
        if (dataPos > INT32_MAX) throw EAppError(Tr("The map is too large for one file."));
        progress(10 + 90 * ++written / std::max(total, 1));
      }
    if (k + 1 < n) {
      w /= factor;
      h /= factor;
      layerPic = Reduce(layerPic, factor, w, h);
    }
    if (k == 0) {
      if (options.Format == 3) code = 1;
      quality = quality * 2 / 3;
    }
  }
  layerPic = QImage();
  if (!file.seek(kCmrHeaderSize) || file.write(table) != table.size()) fail();
  if (!CommitWhole(file)) fail();
  progress(100);
  map.FileName = target;
  map.Load();
  if (options.DeleteSource) {
    if (deleteLater)
      deleteLater->append(sourceFile);
    else
      QFile::remove(sourceFile);
  }
}
