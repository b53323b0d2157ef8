// Drawing of the vector map's own pictures.
#include <QPainter>
#include <QPolygonF>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "core/http_utils.h"
#include "core/projection.h"
#include "core/rounding.h"
#include "mapdata/shade_params.h"
#include "mapdata/tile_container.h"
#include "mapdata/vm2_container.h"
#include "mapdata/vm2_download.h"
#include "mapdata/vm2_options.h"
#include "mapdata/vm2_render.h"
#include "mapdata/vm2_world.h"

namespace {

QColor FromWinColor(uint32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

}  // namespace

void TVM2Container::PaintBackground(QPainter& canvas, const QRect& rect, double nx, double kx, double ny,
                                    double ky) const {
  const TVecMapSettings s = Settings();
  canvas.fillRect(rect, FromWinColor(static_cast<uint32_t>(s.BgColor)));
  if (ny + ky * (std::numbers::pi / 3) < 0) return;
  constexpr double kDeg = std::numbers::pi / 180;
  canvas.save();
  canvas.setPen(Qt::NoPen);
  canvas.setBrush(FromWinColor(GetAltitudeColor(25)));
  for (const std::vector<TLoLaPoint>& polygon : FNorthPolygons) {
    QPolygonF points;
    points.reserve(static_cast<qsizetype>(polygon.size()));
    for (const TLoLaPoint& p : polygon) points.append(QPointF(nx + kx * p.lo * kDeg, ny + ky * p.la * kDeg));
    canvas.drawPolygon(points, Qt::OddEvenFill);
  }
  canvas.restore();
}

// --- Tiles

namespace {

constexpr QRgb kWater = 0xFF3783B5u;  // the water colour 0x3783B5 as drawn into RGB32

bool Intersects(const TLoLaRect& r, double l, double t, double rr, double b) {
  return r.l < rr && l < r.r && r.b < t && b < r.t;
}

// How a feature ends: 0 not yet, 1 class A, 2 class B, 3 a wide airfield line.
int FeatureEnd(uint8_t flags, bool airfields) {
  if (flags < 0xA0) return 0;
  if (airfields && flags >= 0xE0) return 3;
  return flags >= 0xC0 ? 2 : 1;
}

QColor Win32(int c, int alpha = 255) {
  const uint32_t v = static_cast<uint32_t>(c);
  return QColor(static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF), static_cast<int>((v >> 16) & 0xFF), alpha);
}

}  // namespace

void TVM2Container::FreeFrame(void* frame) { delete static_cast<TVM2PaintFrame*>(frame); }

bool TVM2Container::GenerateVectorTile(QImage& bitmap, const ITransform& proj, bool download, void*& frame) {
  // Without any map there is nothing to wait for: the tile is asked again later.
  if (!FContainersValid && ContainerFiles().isEmpty() && CacheFiles().isEmpty()) return false;
  if (!WaitForData(10000)) return false;
  auto* own = static_cast<TVM2PaintFrame*>(frame);
  QImage tile(bitmap.isNull() ? QSize(kShadeTileSize, kShadeTileSize) : bitmap.size(), QImage::Format_RGB32);
  PaintVectorTile(tile, proj, own, download);
  frame = own;
  bitmap = std::move(tile);
  return true;
}

void TVM2Container::PaintTerrain32(TVM2Item& cell, QImage& bitmap, const ITransform& proj, uint32_t color,
                                   TVM2PaintFrame& frame) const {
  cell.EnsureLayer(0);
  cell.EnsureLayer(kVm2AltLayer);
  const std::shared_ptr<const TIsoArray> base = cell.Layer(0);
  if (!base || base->empty() || !cell.Alt() || cell.Alt()->empty()) return;
  const uint8_t isoStyle = Settings().IsoStyle;
  QPainter p(&bitmap);
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor::fromRgba(color));
  std::vector<QPoint>& pts = frame.Points;
  pts.clear();
  const auto flush = [&] {
    if (pts.size() >= 3) p.drawPolygon(pts.data(), static_cast<int>(pts.size()), Qt::OddEvenFill);
    pts.clear();
  };
  for (const TIsoData& r : *base) {
    if (r.Flags & 0x80) {
      flush();
      if (r.Flags & 1) {
        const int16_t level = static_cast<int16_t>(r.Y);
        if (level != 0) break;  // the sea-level part ends here
        if ((r.Flags & 4) && isoStyle != 1) {
          // Without the far edges, which belong to the next cells.
          const int x0 = proj.LoToScreen(cell.OriginLon), x1 = proj.LoToScreen(cell.OriginLon + 65535 * cell.Step);
          const int y0 = proj.LaToScreen(cell.OriginLat + 32767 * cell.Step), y1 = proj.LaToScreen(cell.OriginLat);
          const QRect cellRect(QPoint(std::min(x0, x1), std::min(y0, y1)), QSize(std::abs(x1 - x0), std::abs(y1 - y0)));
          p.fillRect(cellRect.intersected(bitmap.rect()), QColor::fromRgba(color));
        }
      }
      continue;
    }
    pts.emplace_back(proj.LoToScreen(cell.OriginLon + cell.Step * r.X), proj.LaToScreen(cell.OriginLat + cell.Step * r.Y));
  }
  flush();
}

void TVM2Container::PaintTile(TVM2Item& cell, QImage& bitmap, const ITransform& proj, TVM2PaintFrame& frame,
                              uint32_t mask, int scale, const TVecMapSettings& s) const {
  const double spanLat = std::fabs(proj.ScreenToLa(0) - proj.ScreenToLa(bitmap.height()));
  const TVM2RenderState state =
      ComputeRenderState(spanLat > 0 ? -bitmap.height() / spanLat : -1, scale, s);
  QPainter p(&bitmap);
  p.setRenderHint(QPainter::Antialiasing, false);
  std::vector<QPoint>& pts = frame.Points;
  // Each layer: its scheme colour, whether classes A and B are filled, and when each class shows.
  struct TRule {
    int layer;
    int color;
    bool fillA, fillB;
    bool showA, showB;
    int width;  // pixels of lines
  };
  const TRule rules[] = {
      {14, s.GlacierColor, true, true, false, scale < s.ScaleGlacier, 1},
      {9, s.ForestColor, true, true, false, scale < s.ScaleForest, 1},
      {10, s.FieldColor, true, true, scale < s.ScaleGrass, scale < s.ScaleFarm, 1},
      {6, s.TownColor, true, true, scale < s.ScaleLabel, scale < s.ScaleTown, 1},
      {3, s.WaterColor, false, true, scale < s.ScaleWater, true, state.WidthWater},
      {11, s.WaterColor, false, true, scale < s.ScaleMinorWater, scale < s.ScaleMinorLake, state.WidthMinorWater},
      {4, s.RoadColor, false, false, scale < s.ScaleRoad, scale < s.ScaleHighway, state.WidthRoad},
      {12, s.MinorRoadColor, false, false, scale < s.ScaleMinorRoad,
       static_cast<int64_t>(scale) < int64_t{6} * s.ScaleStreet, state.WidthMinorRoad},
      {15, s.AeroColor, false, false, scale < s.ScaleAero, scale < s.ScaleRace, state.WidthAero},
      {5, s.RailColor, false, false, scale < s.ScaleRail, false, state.WidthRail},
      {13, s.PowerColor, false, false, scale < s.ScalePower, false, state.WidthPower},
  };
  for (const TRule& rule : rules) {
    if (!((mask >> rule.layer) & 1u) || (!rule.showA && !rule.showB && rule.layer != 15)) continue;
    cell.EnsureLayer(rule.layer);
    const std::shared_ptr<const TIsoArray> layer = cell.Layer(rule.layer);
    if (!layer || layer->empty()) continue;
    const uint8_t lodMask = rule.layer == 6 || rule.layer == 5 ? state.AreaMask : state.LineMask;
    const QColor fill = Win32(rule.color), line = Win32(rule.color, 0x7F);
    pts.clear();
    for (const TIsoData& r : *layer) {
      const int end = FeatureEnd(r.Flags, rule.layer == 15);
      if (end || TVM2RenderState::Passes(r.Flags, lodMask))
        pts.emplace_back(proj.LoToScreen(cell.OriginLon + cell.Step * r.X),
                         proj.LaToScreen(cell.OriginLat + cell.Step * r.Y));
      if (!end) continue;
      const bool show = end == 3 ? true : end == 1 ? rule.showA : rule.showB;
      const bool filled = end == 1 ? rule.fillA : end == 2 ? rule.fillB : false;
      const int n = static_cast<int>(pts.size());
      if (show && filled && n > 2) {
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawPolygon(pts.data(), n, Qt::OddEvenFill);
      } else if (show && !filled && n > 1) {
        p.setPen(QPen(line, end == 3 ? 3 : rule.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(pts.data(), n);
      }
      pts.clear();
    }
  }
}

void TVM2Container::PaintVectorTile(QImage& bitmap, const ITransform& proj, TVM2PaintFrame*& frame, bool download) {
  if (!frame) frame = new TVM2PaintFrame;
  if (bitmap.format() != QImage::Format_RGB32 || bitmap.isNull())
    bitmap = QImage(bitmap.isNull() ? QSize(kShadeTileSize, kShadeTileSize) : bitmap.size(), QImage::Format_RGB32);
  const int w = bitmap.width(), h = bitmap.height();
  const TVecMapSettings s = Settings();
  const std::shared_ptr<const TAltColorTable> colors = AltColors();
  const TLoLaRect rect = LoLaRect(static_cast<float>(proj.ScreenToLo(0)), static_cast<float>(proj.ScreenToLa(0)),
                                  static_cast<float>(proj.ScreenToLo(w)), static_cast<float>(proj.ScreenToLa(h)));
  const int z = static_cast<int>(RoundToInt64(proj.GetZoomLevel(w)));
  const int scale = proj.GetScale();
  constexpr double kDeg = std::numbers::pi / 180;
  bool useSrtm = z >= 10 && z <= 19;
  const bool worldOnly = z < 6;
  const int d = Intersects(rect, -180 * kDeg, 60 * kDeg, -15 * kDeg, 15 * kDeg) ? 2 : 0;
  const bool slopeShade = z >= 6 && z <= 10 + d;
  const bool srtmShade = TTileContainer::ShadeOnTheFly() && z >= 8 && z <= 17;
  useSrtm = useSrtm || srtmShade;
  uint32_t mask = GetLayerMask(scale, s) & ~6u;
  if (worldOnly)
    mask &= ~(1u | 256u);
  else
    mask |= 8u;

  if (TVM2DownloadManager* downloads = Downloads(); download && downloads) {
    if (!frame->Web) {
      frame->Web = std::make_unique<TCWebRequest>();
      SetRequestProxy(*frame->Web);
    }
    downloads->DownloadRect(rect, mask, *frame->Web);
  }

  int row1 = 0, col1 = 0, row2 = -1, col2 = -1;
  GetCellRange(rect, row1, col1, row2, col2);
  std::vector<std::shared_ptr<TVM2Item>> cells;
  for (int row = row1; row <= row2; ++row)
    for (int col = col1; col <= col2; ++col)
      if (auto cell = Cell(row, col)) cells.push_back(std::move(cell));
  // Layers being updated are not read.
  for (const auto& cell : cells)
    for (int layer = 0; layer < kVm2LayerCount; ++layer) {
      if (!((mask >> layer) & 1u)) continue;
      for (int tries = 0; tries < 600; ++tries) {
        bool busy;
        {
          std::unique_lock lock(FLock);
          busy = cell->Downloading[static_cast<size_t>(layer)].load();
        }
        if (!busy) break;
        QThread::yieldCurrentThread();
        QThread::msleep(100);
      }
    }

  bitmap.fill(kWater);
  std::vector<double> lons(static_cast<size_t>(w)), lats(static_cast<size_t>(h));
  for (int x = 0; x < w; ++x) lons[static_cast<size_t>(x)] = proj.ScreenToLo(x);
  for (int y = 0; y < h; ++y) lats[static_cast<size_t>(y)] = proj.ScreenToLa(y);
  std::vector<uint16_t>& heights = frame->Heights;
  heights.assign(static_cast<size_t>(kShadeTileSize * kShadeTileSize), 0);
  if (worldOnly) {
    QPainter p(&bitmap);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(::GetAltitudeColor32(*colors, 25)));
    for (const std::vector<TLoLaPoint>& polygon : FNorthPolygons) {
      std::vector<QPoint>& pts = frame->Points;
      pts.clear();
      for (const TLoLaPoint& q : polygon) pts.emplace_back(proj.LoToScreen(q.lo * kDeg), proj.LaToScreen(q.la * kDeg));
      if (pts.size() >= 3) p.drawPolygon(pts.data(), static_cast<int>(pts.size()), Qt::OddEvenFill);
    }
    p.end();
    FWorld->PaintTile(bitmap, bitmap.rect(), proj);
  } else {
    const uint32_t land = ::GetAltitudeColor32(*colors, 0);
    for (const auto& cell : cells) PaintTerrain32(*cell, bitmap, proj, land, *frame);
    const bool prefer1Arc = z > 11;
    for (int y = 0; y < h; ++y) {
      auto* line = reinterpret_cast<QRgb*>(bitmap.scanLine(y));
      for (int x = 0; x < w; ++x) {
        double e = 0;
        if (line[x] != kWater) {
          e = GetElevation(useSrtm, prefer1Arc, lons[static_cast<size_t>(x)], lats[static_cast<size_t>(y)]);
          line[x] = ::GetAltitudeColor32(*colors, e);
        }
        if (x < kShadeTileSize && y < kShadeTileSize) {
          const double divisor = z <= 9 ? 80 : z == 10 ? 40 : e < 800 ? 40 : z == 11 ? 10 : 1;
          heights[static_cast<size_t>(y * kShadeTileSize + x)] =
              static_cast<uint16_t>(std::clamp<int64_t>(RoundToInt64(std::max(e, 0.0) / divisor), 0, 65535));
        }
      }
    }
  }

  if (slopeShade || srtmShade) {
    if (srtmShade) {
      const TShadeParams& sp = ShadeParams();
      ComputeGradients(heights, frame->Gradients, sp.Depth.load());
      ComputeHillShade(frame->Gradients, frame->Shade, sp.Highlight.load(), sp.Shadow.load(),
                       s.TerrainShadowDir + std::numbers::pi, sp.Altitude.load());
    }
    const double sa = std::sin(s.TerrainShadowDir), ca = std::cos(s.TerrainShadowDir);
    const int percent = z <= d + 6 ? 100 : z == d + 7 ? 95 : z == d + 8 ? 80 : z == d + 9 ? 60 : 35;
    for (int y = 0; y < h; ++y) {
      auto* line = reinterpret_cast<QRgb*>(bitmap.scanLine(y));
      for (int x = 0; x < w; ++x) {
        int shade = 0;
        if (slopeShade) {
          shade = std::min<int>(GetSlopeShade(sa, ca, lons[static_cast<size_t>(x)], lats[static_cast<size_t>(y)]), 10);
          shade = shade * percent / 100;
        }
        int r = std::clamp(qRed(line[x]) + shade, 0, 255), g = std::clamp(qGreen(line[x]) + shade, 0, 255),
            b = std::clamp(qBlue(line[x]) + shade, 0, 255);
        if (srtmShade && x < kShadeTileSize && y < kShadeTileSize) {
          const uint32_t sh = frame->Shade[static_cast<size_t>(y * kShadeTileSize + x)];
          const int a = static_cast<int>(sh >> 24);
          r = ((255 - a) * r) / 255 + (a * static_cast<int>((sh >> 16) & 0xFF)) / 255;
          g = ((255 - a) * g) / 255 + (a * static_cast<int>((sh >> 8) & 0xFF)) / 255;
          b = ((255 - a) * b) / 255 + (a * static_cast<int>(sh & 0xFF)) / 255;
        }
        line[x] = qRgb(r, g, b);
      }
    }
  }
  if (!worldOnly)
    for (const auto& cell : cells) PaintTile(*cell, bitmap, proj, *frame, mask, scale, s);
}
