#include "mapdata/tile_types.h"

#include <QBuffer>
#include <QImageReader>
#include <QStringList>
#include <cctype>
#include <csetjmp>
#include <cstdio>
#include <cmath>
#include <memory>
#include <numbers>

#include <jpeglib.h>

#include "core/projection.h"

namespace {

struct TSourceInfo {
  const char* table;
  const char* nice;
  bool loadable;
};

// By slot (source + 3).
constexpr TSourceInfo kSources[kTileSourceCount] = {
    {"", "Weather", false},                             // tsWeather
    {"shades", "MapBox Shaded Terrain", true},          // tsShades
    {"", "", false},                                    // -1
    {"qz", "Volantis Cloud", false},                    // tsVectorMap
    {"mapbox", "", false},                              // tsMapbox
    {"ele", "", false},                                 // tsElevation
    {"", "", false},                                    // tsElevationDownscale
    {"digitalglobevivid", "Digital Globe Vivid", true}, // tsSatellite
    {"night", "Night", true},                           // tsNight
    {"", "", false},                                    // tsLabels
    {"custom", "Custom", true},                         // tsCustom
};

const TSourceInfo* Info(TTileSource src) noexcept {
  const int slot = SourceSlot(src);
  return slot >= 0 && slot < kTileSourceCount ? &kSources[slot] : nullptr;
}

double LatOfRow(double yFraction) noexcept { return std::atan(std::sinh((1 - 2 * yFraction) * std::numbers::pi)); }

// A field of a range line: "a" or "a-b"; what is no number reads as 0.
void ReadPair(const QString& field, int64_t& first, int64_t& last) {
  const QStringList parts = field.split(QLatin1Char('-'));
  first = parts.value(0).trimmed().toLongLong();
  last = parts.size() > 1 ? parts[1].trimmed().toLongLong() : first;
}

QString PairText(int64_t a, int64_t b) {
  return a == b ? QString::number(a) : QString::number(a) + QLatin1Char('-') + QString::number(b);
}

}  // namespace

bool IsLoadable(TTileSource src) noexcept {
  const TSourceInfo* i = Info(src);
  return i && i->loadable;
}

bool IsVectorian(TTileSource src) noexcept { return src == tsWeather; }

QString GetTableName(TTileSource src) {
  const TSourceInfo* i = Info(src);
  return i ? QString::fromLatin1(i->table) : QString();
}

QString GetNiceName(TTileSource src) {
  const TSourceInfo* i = Info(src);
  return i ? QString::fromLatin1(i->nice) : QString();
}

TLoLaRect TileBounds(int64_t x, int64_t y, int64_t z) noexcept {
  const double n = std::ldexp(1.0, static_cast<int>(z));
  const double pi = std::numbers::pi;
  return LoLaRect(static_cast<float>(x / n * 2 * pi - pi), static_cast<float>(LatOfRow(y / n)),
                  static_cast<float>((x + 1) / n * 2 * pi - pi), static_cast<float>(LatOfRow((y + 1) / n)));
}

int64_t TileXAt(double lonRad, int64_t z) noexcept {
  return static_cast<int64_t>(std::floor(TMercTransform::LoToTileZero(lonRad) * std::ldexp(1.0, static_cast<int>(z))));
}

int64_t TileYAt(double latRad, int64_t z) noexcept {
  return static_cast<int64_t>(std::floor(TMercTransform::LaToTileZero(latRad) * std::ldexp(1.0, static_cast<int>(z))));
}

bool IsValidTileAddress(int64_t x, int64_t y, int64_t z) noexcept {
  if (z < 0 || z >= 25) return false;
  const int64_t n = int64_t{1} << z;
  return x >= 0 && y >= 0 && x < n && y < n;
}

void TTile::Assign(TTileSource src, int64_t x, int64_t y, int64_t z) noexcept {
  Src = src;
  X = x;
  Y = y;
  Z = z;
  CalculateBounds();
}

int64_t TTile::Compare(const TTile& other) const noexcept {
  if (Src != other.Src) return static_cast<int64_t>(Src) - static_cast<int64_t>(other.Src);
  if (Z != other.Z) return Z - other.Z;
  if (Y != other.Y) return Y - other.Y;
  return X - other.X;
}

// --- Ranges

TTileRange TTileRange::CreateWithParams(int sz, TTileSource src, int ez, int64_t ey, int64_t sy, int64_t ex,
                                        int64_t sx) noexcept {
  TTileRange r;
  r.SZ = sz;
  r.EZ = ez;
  r.SY = sy;
  r.EY = ey;
  r.SX = sx;
  r.EX = ex;
  r.Src = src;
  r.CalculateBounds();
  return r;
}

void TTileRange::CalculateBounds() noexcept {
  const TLoLaRect first = TileBounds(SX, SY, SZ);
  const TLoLaRect last = TileBounds(EX, EY, SZ);
  lolaBounds = LoLaRect(first.l, first.t, last.r, last.b);
}

bool TTileRange::LoadFromString(const QString& text, TTileSource src) {
  const QStringList fields = text.split(QLatin1Char(','));
  if (fields.size() < 3) return false;
  QString zoom = fields[2];
  Status = trsTakeParent;
  ValidDays = 0;
  if (zoom.contains(QLatin1Char('+'))) {
    zoom.remove(QLatin1Char('+'));
    Status = trsTakeChildren;
  } else if (const qsizetype star = zoom.indexOf(QLatin1Char('*')); star >= 0) {
    ValidDays = zoom.mid(star + 1).trimmed().toInt();
    zoom = zoom.left(star);
    Status = trsRefresh;
  }
  int64_t sz = 0, ez = 0;
  ReadPair(fields[0], SX, EX);
  ReadPair(fields[1], SY, EY);
  ReadPair(zoom, sz, ez);
  // Zoom levels beyond the tile scheme's would only overflow the bounds.
  SZ = static_cast<int>(std::clamp<int64_t>(sz, -1, 64));
  EZ = static_cast<int>(std::clamp<int64_t>(ez, -1, 64));
  // Children are composed only for ranges of one or two levels.
  if (Status == trsTakeChildren && EZ - SZ >= 2) Status = trsTakeParent;
  Src = src;
  CalculateBounds();
  return true;
}

QString TTileRange::SaveToString() {
  if (SX > EX) std::swap(SX, EX);
  if (SY > EY) std::swap(SY, EY);
  if (SZ > EZ) std::swap(SZ, EZ);
  QString s = PairText(SX, EX) + QLatin1Char(',') + PairText(SY, EY) + QLatin1Char(',') + PairText(SZ, EZ);
  if (Status == trsTakeChildren) s += QLatin1Char('+');
  else if (Status == trsRefresh) s += QLatin1Char('*') + QString::number(ValidDays);
  return s;
}

QString TTileRange::SaveHeaderToString() const { return QStringLiteral("ts=") + GetNiceName(Src); }

// --- URLs

QString FormatTileUrl(const QString& templ, int64_t a, int64_t b, int64_t c) {
  const int64_t values[3] = {a, b, c};
  int used = 0;
  QString out;
  out.reserve(templ.size() + 24);
  for (qsizetype i = 0; i < templ.size(); ++i) {
    const QChar ch = templ[i];
    if (ch != QLatin1Char('%')) {
      out += ch;
      continue;
    }
    ++i;
    if (i < templ.size() && templ[i] == QLatin1Char('%')) {
      out += QLatin1Char('%');
      continue;
    }
    bool left = false, zero = false, plus = false, space = false;
    for (; i < templ.size(); ++i) {
      const QChar f = templ[i];
      if (f == QLatin1Char('-')) left = true;
      else if (f == QLatin1Char('0')) zero = true;
      else if (f == QLatin1Char('+')) plus = true;
      else if (f == QLatin1Char(' ')) space = true;
      else if (f == QLatin1Char('#')) continue;
      else break;
    }
    int width = 0;
    for (; i < templ.size() && templ[i].isDigit(); ++i) {
      width = width * 10 + templ[i].digitValue();
      if (width > 64) return {};
    }
    // Length modifiers of 64-bit integers.
    if (templ.mid(i, 3) == QLatin1String("I64")) i += 3;
    else if (templ.mid(i, 2) == QLatin1String("ll")) i += 2;
    else if (i < templ.size() && templ[i] == QLatin1Char('l')) i += 1;
    if (i >= templ.size() || templ[i] != QLatin1Char('d') || used == 3) return {};
    const int64_t v = values[used++];
    QString digits = QString::number(v < 0 ? -static_cast<uint64_t>(v) : static_cast<uint64_t>(v));
    const QString sign = v < 0 ? QStringLiteral("-") : plus ? QStringLiteral("+") : space ? QStringLiteral(" ") : QString();
    const qsizetype pad = width - (digits.size() + sign.size());
    if (pad > 0 && left) out += sign + digits + QString(pad, QLatin1Char(' '));
    else if (pad > 0 && zero) out += sign + QString(pad, QLatin1Char('0')) + digits;
    else if (pad > 0) out += QString(pad, QLatin1Char(' ')) + sign + digits;
    else out += sign + digits;
  }
  return used == 3 ? out : QString();
}

// --- Pictures

bool IsPngData(const QByteArray& data) noexcept {
  const auto upper = [&](qsizetype i) { return static_cast<char>(std::toupper(static_cast<unsigned char>(data[i]))); };
  const qsizetype positions = std::min<qsizetype>(11, data.size() - 3);
  for (qsizetype i = 0; i < positions; ++i)
    if (upper(i) == 'P' && upper(i + 1) == 'N' && upper(i + 2) == 'G') return true;
  return false;
}

namespace {

// libjpeg reports errors through a jump out of the decoder.
struct TJpegError {
  jpeg_error_mgr Manager;
  std::jmp_buf Jump;
};

[[noreturn]] void JpegFail(j_common_ptr info) { std::longjmp(reinterpret_cast<TJpegError*>(info->err)->Jump, 1); }
void JpegQuiet(j_common_ptr, int) {}
void JpegNoMessage(j_common_ptr) {}

// Decodes into ARGB32 rows directly (B, G, R, A in memory on this
// little-endian platform): one picture, no conversion pass. Null on any error.
QImage DecodeJpeg(const QByteArray& data) {
  jpeg_decompress_struct info{};
  TJpegError error{};
  info.err = jpeg_std_error(&error.Manager);
  error.Manager.error_exit = &JpegFail;
  error.Manager.emit_message = &JpegQuiet;
  error.Manager.output_message = &JpegNoMessage;
  // Kept outside the jump's reach: a longjmp leaves locals it wrote undefined.
  auto image = std::make_unique<QImage>();
  if (setjmp(error.Jump) != 0) {
    jpeg_destroy_decompress(&info);
    return {};
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(data.constData()), static_cast<unsigned long>(data.size()));
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK || info.image_width == 0 || info.image_height == 0 ||
      info.image_width > 8192 || info.image_height > 8192) {
    jpeg_destroy_decompress(&info);
    return {};
  }
  info.out_color_space = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK ? JCS_CMYK : JCS_EXT_BGRA;
  jpeg_start_decompress(&info);
  *image = QImage(static_cast<int>(info.output_width), static_cast<int>(info.output_height), QImage::Format_ARGB32);
  if (image->isNull()) {
    jpeg_destroy_decompress(&info);
    return {};
  }
  const bool cmyk = info.out_color_space == JCS_CMYK;
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = image->scanLine(static_cast<int>(info.output_scanline));
    jpeg_read_scanlines(&info, &row, 1);
    if (cmyk) {
      // Adobe's inverted CMYK, as JPEG files store it; four bytes a pixel, in place.
      auto* px = reinterpret_cast<QRgb*>(row);
      for (uint32_t x = 0; x < info.output_width; ++x) {
        const uint8_t* c = row + 4 * x;
        const int k = c[3];
        px[x] = qRgb(c[0] * k / 255, c[1] * k / 255, c[2] * k / 255);
      }
    }
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return std::move(*image);
}

}  // namespace

QImage DecodeTileGraphic(const QByteArray& data) {
  if (data.isEmpty()) return {};
  if (!IsPngData(data)) return DecodeJpeg(data);
  QImage image;
  if (!image.loadFromData(data, "PNG")) return {};
  image.convertTo(QImage::Format_ARGB32);
  return image;
}
