#include "mapdata/vm2_labels.h"

#include <QFile>
#include <QFontMetrics>
#include <QPainter>
#include <QTextStream>
#include <cmath>
#include <mutex>
#include <numbers>

#include "core/paint_builder.h"
#include "core/rounding.h"

namespace {

constexpr double kDeg = std::numbers::pi / 180;
constexpr double kMetresPerRad = 111191;  // about, on the latitude circle

int RoundDiff(double d) { return static_cast<int>(std::clamp<int64_t>(RoundToInt64(d * kMetresPerRad), INT32_MIN, INT32_MAX)); }

bool AcceptedName(const QString& name) {
  return !name.isEmpty() && !name.contains(u';') && name.compare(QLatin1String("FIXME"), Qt::CaseInsensitive) != 0;
}

}  // namespace

TVM2Labels::TVM2Labels() : FScratch(500, 100, QImage::Format_RGB32) {}
TVM2Labels::~TVM2Labels() = default;

int TVM2Labels::Compare(const TVM2Label& a, const TVM2Label& b) {
  if (a.Lat != b.Lat) return RoundDiff(static_cast<double>(a.Lat) - b.Lat);
  if (a.Importance != b.Importance) return b.Importance > a.Importance ? 1 : -1;
  if (a.Flags != b.Flags) return static_cast<int>(b.Flags) - a.Flags;
  if (a.Lon != b.Lon) return RoundDiff(static_cast<double>(a.Lon) - b.Lon);
  return a.Name.compare(b.Name, Qt::CaseInsensitive);
}

void TVM2Labels::InsertLocked(std::unique_ptr<TVM2Label> label) {
  size_t lo = 0, hi = FList.size();
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    if (Compare(*FList[mid], *label) < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  if (label->CellVersion != 0) FHasCellLabels = true;
  FList.insert(FList.begin() + static_cast<std::ptrdiff_t>(lo), std::move(label));
}

int TVM2Labels::Add(const QString& name, uint8_t flags, uint8_t sizeClass, int32_t importance, uint8_t cellVersion,
                    double latRad, double lonRad, const void* cell) {
  if (!AcceptedName(name)) return -1;
  auto label = std::make_unique<TVM2Label>();
  label->Name = name;
  label->Flags = flags;
  label->SizeClass = sizeClass;
  label->Importance = importance;
  label->CellVersion = cellVersion;
  label->Lat = static_cast<float>(latRad);
  label->Lon = static_cast<float>(lonRad);
  label->Cell = cell;
  std::unique_lock lock(FLock);
  InsertLocked(std::move(label));
  return 0;
}

void TVM2Labels::RemoveCellLabels(const void* cell) {
  if (!cell) return;
  std::unique_lock lock(FLock);
  std::erase_if(FList, [cell](const std::unique_ptr<TVM2Label>& l) { return l->Cell == cell; });
}

void TVM2Labels::LoadFromStream(QIODevice& stream) {
  QTextStream in(&stream);
  in.setEncoding(QStringConverter::Utf8);
  std::vector<std::unique_ptr<TVM2Label>> read;
  QString line;
  while (in.readLineInto(&line)) {
    const QStringList f = line.split(u'\t');
    if (f.size() < 5) continue;
    bool ok = false;
    double lon = f[0].toDouble(&ok);
    if (!ok || !std::isfinite(lon)) lon = -16384;
    double lat = f[1].toDouble(&ok);
    if (!ok || !std::isfinite(lat)) lat = -16384;
    int type = f[3].toInt(&ok);
    if (!ok) type = -16384;
    int importance = f[4].toInt(&ok);
    if (!ok) importance = -16384;
    const int kind = type & 0xFF;
    uint8_t flags;
    if (kind == 1)
      flags = 4;
    else if (kind == 2)
      flags = 1;
    else if (kind != 0)
      flags = 0;
    else
      flags = type != 0 || importance != -1 ? 16 : 4;
    if (!AcceptedName(f[2])) continue;
    auto label = std::make_unique<TVM2Label>();
    label->Name = f[2];
    label->Flags = flags;
    label->SizeClass = static_cast<uint8_t>(type >> 8);
    label->Importance = importance;
    label->Lat = static_cast<float>(lat * kDeg);
    label->Lon = static_cast<float>(lon * kDeg);
    label->FromFile = true;
    read.push_back(std::move(label));
  }
  std::unique_lock lock(FLock);
  for (auto& label : read) InsertLocked(std::move(label));
}

bool TVM2Labels::LoadFromFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  LoadFromStream(file);
  return true;
}

void TVM2Labels::ReloadFileLabels(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return;
  {
    std::unique_lock lock(FLock);
    std::erase_if(FList, [](const std::unique_ptr<TVM2Label>& l) { return l->FromFile; });
  }
  LoadFromStream(file);
}

void TVM2Labels::Clear() {
  std::unique_lock lock(FLock);
  FList.clear();
  FHasCellLabels = false;
}

int TVM2Labels::Count() const {
  std::shared_lock lock(FLock);
  return static_cast<int>(FList.size());
}

bool TVM2Labels::HasCellLabels() const {
  std::shared_lock lock(FLock);
  return FHasCellLabels;
}

TVM2Label TVM2Labels::At(int i) const {
  std::shared_lock lock(FLock);
  return i >= 0 && i < static_cast<int>(FList.size()) ? *FList[static_cast<size_t>(i)] : TVM2Label{};
}

void TVM2Labels::FillLabelTile(const TLabelTile& tile, TLabelTable& table,
                               const TTileContainer::TTileLabelCompRequested& compare,
                               std::vector<TLabelObject>& list) const {
  double kx, ky, nx, ny;
  int columns, rows;
  tile.DeclutterParams(table, kx, ky, nx, ny, columns, rows);
  const TLoLaRect& b = tile.lolaBounds;
  std::shared_lock lock(FLock);
  TVM2Label probe;
  probe.Lat = b.b;
  probe.Lon = b.l;
  size_t lo = 0, hi = FList.size();
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    if (Compare(*FList[mid], probe) < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  for (size_t i = lo; i < FList.size(); ++i) {
    const TVM2Label& l = *FList[i];
    if (l.Lat <= b.b) continue;
    if (l.Lat > b.t) break;
    if (!(b.l < l.Lon && l.Lon < b.r)) continue;
    const int64_t column = FloorToInt64(l.Lon * kx + nx), row = FloorToInt64(l.Lat * ky + ny);
    if (column < 0 || row < 0 || column >= columns || row >= rows || !compare) continue;
    TLabelObject& cell = table[static_cast<size_t>(column)][static_cast<size_t>(row)];
    bool add = false, remove = false;
    compare(&l, cell, tile.Z, add, remove);
    if (remove && !std::holds_alternative<std::monostate>(cell)) std::erase(list, cell);
    if (add) {
      list.emplace_back(&l);
      cell = &l;
    }
  }
}

void TVM2Labels::Paint(QPainter& canvas, const TLoLaRect& area, bool big, bool medium, double nx, double kx,
                       double ny, double ky, bool useAA) {
  if (kx == 0 || ky == 0) return;
  canvas.save();
  QFont font = canvas.font();
  const double baseSize = font.pointSizeF() > 0 ? std::round(0.9 * font.pointSizeF()) : 8;
  font.setPointSizeF(std::max(1.0, baseSize));
  canvas.setFont(font);
  canvas.setBrush(Qt::NoBrush);
  const QFontMetrics base(font);
  const double top = area.t + base.height() / std::fabs(ky);
  const double left = area.l - 100.0 * base.horizontalAdvance(u'M') / std::fabs(kx);
  int current = -1;
  const auto setSize = [&](int points) {
    if (points == current) return;
    current = points;
    QFont f = canvas.font();
    f.setPointSize(points);
    canvas.setFont(f);
  };
  std::shared_lock lock(FLock);
  // Bisection to the first label above the bottom.
  size_t lo = 0, hi = FList.size();
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    if (FList[mid]->Lat <= area.b)
      lo = mid + 1;
    else
      hi = mid;
  }
  for (size_t i = lo; i < FList.size(); ++i) {
    const TVM2Label& l = *FList[i];
    if (l.Lat <= area.b) continue;
    if (l.Lat > top) break;
    if (!(left < l.Lon && l.Lon < area.r)) continue;
    int size;
    if (l.Flags == 0)
      size = static_cast<int>(std::max(1.0, baseSize));
    else if (l.Flags & 16)
      size = big ? 18 : medium ? 11 : 7;
    else if (l.Flags & 4) {
      if (!medium) continue;
      size = big ? 11 : 7;
    } else if (l.Flags & 1) {
      if (!big) continue;
      size = 7;
    } else {
      continue;
    }
    setSize(size);
    const int x = static_cast<int>(RoundToInt64(nx + kx * l.Lon)), y = static_cast<int>(RoundToInt64(ny + ky * l.Lat));
    if (useAA)
      DrawHaloText(canvas, x, y, l.Name);
    else
      canvas.drawText(x, y + QFontMetrics(canvas.font()).ascent(), l.Name);
  }
  canvas.restore();
}

void TVM2Labels::DrawHaloText(QPainter& canvas, int x, int y, const QString& text) {
  const QFontMetrics fm(canvas.font());
  const int left = x - 5, top = y - 2;
  const int right = left + fm.horizontalAdvance(text) + 5, bottom = top + fm.height() + 2;
  const int w = std::min(right - left + 1, FScratch.width()), h = std::min(bottom - top + 1, FScratch.height());
  if (w <= 0 || h <= 0) return;
  QPaintDevice* device = canvas.device();
  QImage* target = device && device->devType() == QInternal::Image ? static_cast<QImage*>(device) : nullptr;
  QPainter scratch(&FScratch);
  scratch.setFont(canvas.font());
  scratch.setCompositionMode(QPainter::CompositionMode_Source);
  if (target)
    scratch.drawImage(0, 0, *target, left, top, w, h);
  else
    scratch.fillRect(0, 0, w, h, Qt::white);
  scratch.setCompositionMode(QPainter::CompositionMode_SourceOver);
  const int cx = (right - left - fm.horizontalAdvance(text)) / 2, cy = (bottom - top - fm.height()) / 2 + fm.ascent();
  scratch.setPen(QColor(0x3F, 0x3F, 0x3F));
  for (const QPoint d : {QPoint(0, 0), QPoint(2, 0), QPoint(2, 2), QPoint(0, 2)})
    scratch.drawText(cx + d.x(), cy + d.y(), text);
  scratch.end();
  if (x >= 0 && y >= 0) {
    TPaintBuilder::BlurRect(FScratch, QRect(QPoint(0, 0), QPoint(right - left - 1, bottom - top - 1)));
    // The blur leaves a 24-bit picture, which the painter does not draw the white text on.
    FScratch.convertTo(QImage::Format_RGB32);
  }
  scratch.begin(&FScratch);
  scratch.setFont(canvas.font());
  scratch.setPen(Qt::white);
  scratch.drawText(cx + 1, cy + 1, text);
  scratch.end();
  canvas.drawImage(left, top, FScratch, 0, 0, w, h);
}
