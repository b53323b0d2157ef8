#include "core/drawing_replay.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "core/ansi_text.h"
#include "core/binary_record.h"
#include "core/paint_builder.h"

namespace {

// a + b as 32-bit words wrap, without overflow.
int AddWrap(int32_t a, int b) noexcept { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }

// Platform colour 0x00BBGGRR with the given alpha.
QColor PlatformColor(uint32_t bgr, int alpha) {
  return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
                static_cast<int>((bgr >> 16) & 0xFF), alpha);
}

int AlphaOf(uint32_t color) noexcept { return static_cast<int>(color >> 24); }

// The operation's bytes; none when its slots do not lie in the point buffer.
std::optional<TRecordReader> Payload(const TVirtualCanvasRecording& rec, const TCanvasOperation& op) noexcept {
  if (op.count < 0 || op.points > rec.PointBytes) return std::nullopt;
  const uint64_t want = uint64_t(uint32_t(op.count)) * uint64_t(rec.PointSize);
  if (want > rec.PointBytes - op.points) return std::nullopt;
  return TRecordReader(rec.Points + op.points, static_cast<qsizetype>(want));
}

// Decodes the operation's points into pts, each moved by the offsets.
void ReadPoints(const TRecordReader& data, int count, int pointSize, int dx, int dy, std::vector<QPoint>& pts) {
  pts.resize(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    int x, y;
    if (pointSize == 8) {
      x = data.Get<int32_t>(8 * i);
      y = data.Get<int32_t>(8 * i + 4);
    } else {
      x = data.Get<int16_t>(4 * i);
      y = data.Get<int16_t>(4 * i + 2);
    }
    pts[i] = QPoint(AddWrap(x, dx), AddWrap(y, dy));
  }
}

bool ValidRecording(const TVirtualCanvasRecording& rec) noexcept {
  return rec.Ops != nullptr && rec.OpCount > 0 && (rec.PointSize == 4 || rec.PointSize == 8) &&
         (rec.Points != nullptr || rec.PointBytes == 0);
}

void ReplayBitmap(QPainter& canvas, const TRecordReader& data, int dx, int dy) {
  if (!data.Has(0, CanvasBitmapHeaderBytes + CanvasBitmapPixelBytes)) return;
  const int x1 = AddWrap(data.Get<int32_t>(0), dx), y1 = AddWrap(data.Get<int32_t>(4), dy);
  const int x2 = AddWrap(data.Get<int32_t>(8), dx), y2 = AddWrap(data.Get<int32_t>(12), dy);
  const int64_t w = int64_t{x2} - x1, h = int64_t{y2} - y1;
  if (w <= 0 || h <= 0) return;
  // Copied: the payload need not be aligned for QImage.
  QImage img(CanvasBitmapSide, CanvasBitmapSide, QImage::Format_ARGB32);
  const char* pixels = data.Slice(CanvasBitmapHeaderBytes, CanvasBitmapPixelBytes).data();
  for (int y = 0; y < CanvasBitmapSide; ++y)
    std::memcpy(img.scanLine(y), pixels + size_t(y) * 4 * CanvasBitmapSide, 4 * CanvasBitmapSide);
  canvas.setRenderHint(QPainter::SmoothPixmapTransform, true);
  canvas.drawImage(QRectF(x1, y1, double(w), double(h)), img);
  canvas.setRenderHint(QPainter::SmoothPixmapTransform, false);
}

void ReplayText(QPainter& canvas, const TRecordReader& data, int dx, int dy, bool halo) {
  if (!data.Has(0, CanvasTextHeaderBytes)) return;
  const int x = AddWrap(data.Get<int32_t>(0), dx), y = AddWrap(data.Get<int32_t>(4), dy);
  const QColor color = PlatformColor(data.Get<uint32_t>(8), 255);
  const QByteArrayView all = data.Slice(0, data.Size());
  const QString text = CanvasOpText(reinterpret_cast<const uint8_t*>(all.data()), static_cast<size_t>(all.size()));
  const QFontMetrics fm(canvas.font());
  // Far-off labels are pulled in rather than overflowing.
  const int left = static_cast<int>(std::clamp<int64_t>(int64_t{x} - fm.horizontalAdvance(text) / 2, -1 << 24, 1 << 24));
  const int top = static_cast<int>(std::clamp<int64_t>(int64_t{y} - fm.height() / 2, -1 << 24, 1 << 24));
  const int baseline = top + fm.ascent();
  canvas.setBackgroundMode(Qt::TransparentMode);
  if (halo) {
    canvas.setPen(color);
    for (const QPoint d : {QPoint(-1, -1), QPoint(1, -1), QPoint(-1, 1), QPoint(1, 1)})
      canvas.drawText(left + d.x(), baseline + d.y(), text);
    canvas.setPen(Qt::white);
  } else {
    canvas.setPen(color);
  }
  canvas.drawText(left, baseline, text);
}

// Aliased one-pixel polylines straight into a 32-bit picture. QPainter's
// stroker spends most of a tile replay on the short segments of wind barbs;
// this raster draws the same kind of line several times faster. It is used only
// where the painter would do nothing else: a 32-bit picture, no clipping, no
// transformation beyond whole-pixel moves, plain source-over drawing.
class TLineRaster {
 public:
  static std::optional<TLineRaster> For(QPainter& canvas) {
    QPaintDevice* dev = canvas.device();
    if (dev == nullptr || dev->devType() != QInternal::Image) return std::nullopt;
    auto* img = static_cast<QImage*>(dev);
    const bool premultiplied = img->format() == QImage::Format_ARGB32_Premultiplied;
    if (!premultiplied && img->format() != QImage::Format_RGB32) return std::nullopt;
    // Writing into a shared picture would change its other owners too.
    if (!img->isDetached() || img->devicePixelRatio() != 1.0 || img->isNull()) return std::nullopt;
    if (canvas.hasClipping() || canvas.compositionMode() != QPainter::CompositionMode_SourceOver ||
        canvas.opacity() != 1.0 || canvas.testRenderHint(QPainter::Antialiasing))
      return std::nullopt;
    const QTransform t = canvas.deviceTransform();
    if (t.type() > QTransform::TxTranslate || t.dx() != std::trunc(t.dx()) || t.dy() != std::trunc(t.dy()) ||
        std::fabs(t.dx()) > 1e9 || std::fabs(t.dy()) > 1e9)
      return std::nullopt;
    TLineRaster r;
    r.FBits = reinterpret_cast<uint32_t*>(img->bits());
    r.FStride = img->bytesPerLine() / 4;
    r.FW = img->width();
    r.FH = img->height();
    r.FDx = static_cast<int64_t>(t.dx());
    r.FDy = static_cast<int64_t>(t.dy());
    r.FOpaqueOnly = !premultiplied;
    return r;
  }

  // The segments of the polyline; joints are drawn once, the last point too.
  void Polyline(const QPoint* pts, int n, QColor color) {
    SetColor(color);
    if (FAlpha == 0) return;
    for (int i = 0; i + 1 < n; ++i)
      Segment(pts[i].x() + FDx, pts[i].y() + FDy, pts[i + 1].x() + FDx, pts[i + 1].y() + FDy, i + 2 == n);
  }

 private:
  TLineRaster() = default;

  static int64_t FloorDiv(__int128 a, int64_t b) noexcept {
    __int128 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return static_cast<int64_t>(std::clamp<__int128>(q, INT64_MIN / 4, INT64_MAX / 4));
  }
  static int64_t CeilDiv(__int128 a, int64_t b) noexcept { return -FloorDiv(-a, b); }

  // Bytes of x times a / 255, two channels at a time, rounded as Qt rounds.
  static uint32_t ByteMul(uint32_t x, uint32_t a) noexcept {
    uint32_t t = (x & 0xff00ff) * a;
    t = ((t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8) & 0xff00ff;
    x = ((x >> 8) & 0xff00ff) * a;
    x = (x + ((x >> 8) & 0xff00ff) + 0x800080) & 0xff00ff00;
    return x | t;
  }

  void SetColor(QColor c) {
    FAlpha = static_cast<uint32_t>(c.alpha());
    FSource = ByteMul(c.rgb() | 0xFF000000u, FAlpha);  // premultiplied
  }

  void Put(int64_t x, int64_t y) noexcept {
    uint32_t& d = FBits[y * FStride + x];
    if (FAlpha == 255)
      d = FSource;
    else
      d = FSource + ByteMul(d, 255 - FAlpha);
    if (FOpaqueOnly) d |= 0xFF000000u;
  }

  // Pixels i = 0..n along the major axis, the minor one rounded from the
  // exact line; the part inside the picture is found without walking the rest.
  void Segment(int64_t x0, int64_t y0, int64_t x1, int64_t y1, bool includeEnd) noexcept {
    const int64_t adx = std::abs(x1 - x0), ady = std::abs(y1 - y0);
    const bool xMajor = adx >= ady;
    const int64_t n = std::max(adx, ady);
    const int64_t last = includeEnd ? n : n - 1;
    if (last < 0) return;
    if (n == 0) {
      if (x0 >= 0 && x0 < FW && y0 >= 0 && y0 < FH) Put(x0, y0);
      return;
    }
    const int64_t ma0 = xMajor ? x0 : y0, mi0 = xMajor ? y0 : x0;
    const int64_t sma = ((xMajor ? x1 - x0 : y1 - y0) > 0) ? 1 : -1;
    const int64_t dmi = xMajor ? y1 - y0 : x1 - x0;
    const int64_t smi = (dmi > 0) - (dmi < 0);
    const int64_t ami = xMajor ? ady : adx;
    const int64_t maMax = (xMajor ? FW : FH) - 1, miMax = (xMajor ? FH : FW) - 1;

    int64_t iLo = 0, iHi = last;
    // Major coordinate inside the picture.
    iLo = std::max(iLo, sma > 0 ? -ma0 : ma0 - maMax);
    iHi = std::min(iHi, sma > 0 ? maMax - ma0 : ma0);
    // Minor coordinate k(i) = floor((2 i ami + n) / 2n) inside the picture.
    if (smi == 0) {
      if (mi0 < 0 || mi0 > miMax) return;
    } else {
      const int64_t kLo = smi > 0 ? -mi0 : mi0 - miMax;
      const int64_t kHi = smi > 0 ? miMax - mi0 : mi0;
      if (kLo > kHi) return;
      iLo = std::max(iLo, CeilDiv(__int128(2) * n * kLo - n, 2 * ami));
      iHi = std::min(iHi, CeilDiv(__int128(2) * n * (kHi + 1) - n, 2 * ami) - 1);
    }
    if (iLo > iHi) return;
    const __int128 num = __int128(2) * iLo * ami + n;
    int64_t k = static_cast<int64_t>(num / (2 * n));
    int64_t err = static_cast<int64_t>(num % (2 * n));
    int64_t ma = ma0 + sma * iLo;
    for (int64_t i = iLo; i <= iHi; ++i, ma += sma) {
      const int64_t mi = mi0 + smi * k;
      if (xMajor)
        Put(ma, mi);
      else
        Put(mi, ma);
      err += 2 * ami;
      if (err >= 2 * n) {
        ++k;
        err -= 2 * n;
      }
    }
  }

  uint32_t* FBits = nullptr;
  qsizetype FStride = 0;  // pixels per row
  int64_t FW = 0, FH = 0;
  int64_t FDx = 0, FDy = 0;  // pixels, the painter's translation
  bool FOpaqueOnly = false;  // RGB32: alpha stays 255
  uint32_t FAlpha = 0;
  uint32_t FSource = 0;
};

}  // namespace

QString CanvasOpText(const uint8_t* payload, size_t payloadBytes) {
  if (payload == nullptr || payloadBytes <= CanvasTextHeaderBytes) return {};
  const uint8_t* s = payload + CanvasTextHeaderBytes;
  const size_t room = payloadBytes - CanvasTextHeaderBytes;
  const auto* nul = static_cast<const uint8_t*>(std::memchr(s, 0, room));
  const size_t len = nul ? static_cast<size_t>(nul - s) : room;  // no terminator: up to the data end
  return DecodeWindows1252(QByteArrayView(s, static_cast<qsizetype>(len)));
}

void TPaintBuilder::PaintVirtualCanvas(QPainter& canvas, const TVirtualCanvasRecording& rec, int offsetX,
                                       int offsetY, const TDrawSettings& settings) {
  if (!ValidRecording(rec)) return;
  canvas.save();
  canvas.setRenderHint(QPainter::Antialiasing, false);  // the fast, aliased mode of the replay
  canvas.setRenderHint(QPainter::SmoothPixmapTransform, false);
  std::vector<QPoint> pts;
  std::optional<TLineRaster> lines = TLineRaster::For(canvas);
  for (int i = 0; i < rec.OpCount; ++i) {
    const TCanvasOperation& op = rec.Ops[i];
    const std::optional<TRecordReader> payload = Payload(rec, op);
    if (!payload && op.kind != uint32_t(TCanvasOpKind::Fill)) continue;
    const TRecordReader data = payload.value_or(TRecordReader());
    switch (static_cast<TCanvasOpKind>(op.kind)) {
      case TCanvasOpKind::Polyline:
        if (op.count < 2) break;
        ReadPoints(data, op.count, rec.PointSize, offsetX, offsetY, pts);
        if (lines) {
          lines->Polyline(pts.data(), op.count, PlatformColor(op.color, AlphaOf(op.color)));
          break;
        }
        canvas.setPen(QPen(PlatformColor(op.color, AlphaOf(op.color)), 1));
        canvas.drawPolyline(pts.data(), op.count);
        break;
      case TCanvasOpKind::Polygon:
        if (op.count < 3) break;
        ReadPoints(data, op.count, rec.PointSize, offsetX, offsetY, pts);
        canvas.setPen(Qt::NoPen);
        canvas.setBrush(PlatformColor(op.color, 255));
        canvas.drawPolygon(pts.data(), op.count, Qt::OddEvenFill);
        canvas.setBrush(Qt::NoBrush);
        break;
      case TCanvasOpKind::Fill:  // the whole target, never offset
        canvas.fillRect(QRect(0, 0, CanvasFillSide, CanvasFillSide), PlatformColor(op.color, 255));
        break;
      case TCanvasOpKind::Dot: {
        if (op.count < 1) break;
        ReadPoints(data, 1, rec.PointSize, offsetX, offsetY, pts);
        const QColor c = PlatformColor(op.color, 255);
        const QPoint p = pts[0];
        canvas.setPen(Qt::NoPen);
        canvas.setBrush(c);
        canvas.drawEllipse(QRectF(p.x() - 2, p.y() - 2, 4, 4));
        canvas.setBrush(Qt::NoBrush);
        canvas.setPen(QPen(c, 1));
        canvas.drawEllipse(QRectF(p.x() - 4, p.y() - 4, 8, 8));
        break;
      }
      case TCanvasOpKind::Bitmap:
        ReplayBitmap(canvas, data, offsetX, offsetY);
        break;
      case TCanvasOpKind::Text:
        ReplayText(canvas, data, offsetX, offsetY, settings.TextHalo());
        break;
      default:  // unknown kinds are skipped
        break;
    }
  }
  canvas.restore();
}

void TPaintBuilder::PaintVirtualCanvasLines(QPainter& canvas, const TVirtualCanvasRecording& rec, int offsetX,
                                            int offsetY) {
  if (!ValidRecording(rec)) return;
  canvas.save();
  canvas.setRenderHint(QPainter::Antialiasing, true);
  std::vector<QPoint> pts;
  for (int i = 0; i < rec.OpCount; ++i) {
    const TCanvasOperation& op = rec.Ops[i];
    if (op.kind != uint32_t(TCanvasOpKind::Polyline) || op.count < 2) continue;
    const std::optional<TRecordReader> data = Payload(rec, op);
    if (!data) continue;
    ReadPoints(*data, op.count, rec.PointSize, offsetX, offsetY, pts);
    canvas.setPen(QPen(PlatformColor(op.color, AlphaOf(op.color)), 2));
    canvas.drawPolyline(pts.data(), op.count);
  }
  canvas.restore();
}
