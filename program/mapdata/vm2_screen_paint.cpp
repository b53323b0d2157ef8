// The vector map on a map window: terrain by height, shading, areas, lines
// and place names. Each paint computes its own rendering state.
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/rounding.h"
#include "mapdata/vm2_container.h"
#include "mapdata/vm2_labels.h"
#include "mapdata/vm2_options.h"
#include "mapdata/vm2_render.h"
#include "mapdata/vm2_world.h"

namespace {

constexpr QRgb kBgDrawn = 0x003783B5u;  // the default background as drawn, without alpha

QColor WinColor(uint32_t c, int alpha = 255) {
  return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF), alpha);
}

int Round(double v) { return static_cast<int>(RoundToInt64(v)); }

// The pixel rectangle of a cell, without its far edges: a fill of it must
// not cover the first row or column of the next cell.
QRect CellRect(const TVM2Item& cell, double nx, double kx, double ny, double ky) {
  const int x0 = Round(nx + kx * cell.OriginLon), x1 = Round(nx + kx * (cell.OriginLon + 65535 * cell.Step));
  const int y0 = Round(ny + ky * cell.OriginLat), y1 = Round(ny + ky * (cell.OriginLat + 32767 * cell.Step));
  return QRect(QPoint(std::min(x0, x1), std::min(y0, y1)), QSize(std::abs(x1 - x0), std::abs(y1 - y0)));
}

// Walks one iso layer level by level; the finer layer below it is drawn up
// to each level this one switches to.
class TIsoWalker {
 public:
  TIsoWalker(const TIsoArray* records, QPainter& canvas, const TVM2Item& cell, double nx, double kx, double ny,
             double ky, const TVM2RenderState& state, uint8_t isoStyle, bool seaLevelOnly, const TAltColorTable& colors,
             TIsoWalker* finer)
      : FRecords(records), FCanvas(canvas), FCell(cell), FNx(nx + kx * cell.OriginLon), FKx(kx * cell.Step),
        FNy(ny + ky * cell.OriginLat), FKy(ky * cell.Step), FRect(CellRect(cell, nx, kx, ny, ky)), FState(state),
        FIsoStyle(isoStyle), FSeaLevelOnly(seaLevelOnly), FColors(colors), FFiner(finer) {}

  // Draws records until a level record of a level at or above limit (all when none).
  void DrawUpTo(int limit, bool all) {
    if (!FRecords) return;
    const size_t n = FRecords->size();
    while (FPos < n) {
      const TIsoData& r = (*FRecords)[FPos];
      if (r.Flags & 0x80) {
        Flush();
        if (r.Flags & 1) {
          const int level = static_cast<int16_t>(r.Y);
          if (FSeaLevelOnly && level != 0) {
            FPos = n;
            break;
          }
          if (!all && level >= limit) {
            // The finest layer catches up too, so every level below the limit is drawn before it.
            if (FFiner) FFiner->DrawUpTo(limit, false);
            return;
          }
          if (FFiner) FFiner->DrawUpTo(level, false);
          FLevel = level;
          FLevelEnd = FPos + std::max<size_t>(r.X, 1);
          FColor = WinColor(GetAltitudeColor(FColors, level));
          if ((r.Flags & 4) && FIsoStyle != 1) FCanvas.fillRect(FRect, FColor);
        } else if (r.Flags & 2) {
          const uint32_t area = static_cast<uint32_t>(r.X) | static_cast<uint32_t>(r.Y) << 16;
          if (FState.AreaThreshold != -2 && area < static_cast<uint32_t>(FState.AreaThreshold)) {
            FPos = std::max(FPos + 1, FLevelEnd);
            continue;
          }
        }
        ++FPos;
        continue;
      }
      if (TVM2RenderState::Passes(r.Flags, FState.AreaMask)) {
        if (r.Flags & 0x60) FRunStarts.push_back(FPoints.size());
        FPoints.emplace_back(Round(FNx + FKx * r.X), Round(FNy + FKy * r.Y));
      }
      ++FPos;
    }
    Flush();
    if (FFiner && !all) FFiner->DrawUpTo(limit, false);
  }

 private:
  void Flush() {
    if (FPoints.size() > 2) {
      FCanvas.setPen(Qt::NoPen);
      if (FIsoStyle != 1) {
        FCanvas.setBrush(FColor);
        FCanvas.drawPolygon(FPoints.data(), static_cast<int>(FPoints.size()), Qt::OddEvenFill);
      }
      if (FIsoStyle != 2 && FIsoStyle != 4 && FState.ContourInterval > 0 && FLevel % FState.ContourInterval == 0) {
        FCanvas.setPen(QPen(FIsoStyle == 1 ? FColor : QColor(Qt::gray), 1));
        FCanvas.setBrush(Qt::NoBrush);
        if (FRunStarts.empty() || FRunStarts.front() != 0) FRunStarts.insert(FRunStarts.begin(), 0);
        FRunStarts.push_back(FPoints.size());
        for (size_t i = 0; i + 1 < FRunStarts.size(); ++i) {
          const size_t a = FRunStarts[i], b = FRunStarts[i + 1];
          if (b > a + 1) FCanvas.drawPolyline(FPoints.data() + a, static_cast<int>(b - a));
        }
      }
    }
    FPoints.clear();
    FRunStarts.clear();
  }

  const TIsoArray* FRecords;
  QPainter& FCanvas;
  const TVM2Item& FCell;
  double FNx, FKx, FNy, FKy;
  QRect FRect;
  const TVM2RenderState& FState;
  uint8_t FIsoStyle;
  bool FSeaLevelOnly;
  const TAltColorTable& FColors;
  TIsoWalker* FFiner;
  size_t FPos = 0, FLevelEnd = 0;
  int FLevel = 0;
  QColor FColor{Qt::white};
  std::vector<QPoint> FPoints;
  std::vector<size_t> FRunStarts;
};

}  // namespace

void TVM2Container::PaintItem(TVM2Item& cell, QPainter& canvas, uint32_t mask, bool drawLines, bool drawTerrain,
                              int scale, double nx, double kx, double ny, double ky, const TVM2RenderState& state,
                              const TVecMapSettings& s, const TAltColorTable* colors) const {
  const std::shared_ptr<const TAltColorTable> own = AltColors();
  const TAltColorTable& table = colors ? *colors : *own;
  canvas.save();
  // Pens and brushes as plain pixels; the anti-aliased drawing is PaintItemAA's.
  canvas.setRenderHint(QPainter::Antialiasing, false);
  if (drawTerrain && s.IsoStyle != 0) {
    cell.EnsureLayer(0);
    const bool fine100 = (mask >> 1) & 1u, fine50 = (mask >> 2) & 1u;
    if (fine50) cell.EnsureLayer(2);
    if (fine100) cell.EnsureLayer(1);
    const auto base = cell.Layer(0), l100 = fine100 ? cell.Layer(1) : nullptr, l50 = fine50 ? cell.Layer(2) : nullptr;
    const bool seaOnly = !(mask & 1u);
    TIsoWalker w50(l50.get(), canvas, cell, nx, kx, ny, ky, state, s.IsoStyle, seaOnly, table, nullptr);
    TIsoWalker w100(l100.get(), canvas, cell, nx, kx, ny, ky, state, s.IsoStyle, seaOnly, table, l50 ? &w50 : nullptr);
    TIsoWalker wBase(base.get(), canvas, cell, nx, kx, ny, ky, state, s.IsoStyle, seaOnly, table,
                     l100 ? &w100 : l50 ? &w50 : nullptr);
    wBase.DrawUpTo(0, true);
    if (l100) w100.DrawUpTo(0, true);
    if (l50) w50.DrawUpTo(0, true);
  }
  if (drawLines) PaintLines(cell, canvas, mask, scale, nx, kx, ny, ky, state, s, false);
  canvas.restore();
}

void TVM2Container::PaintItemAA(TVM2Item& cell, QPainter& canvas, uint32_t mask, int scale, double nx, double kx,
                                double ny, double ky, const TVM2RenderState& state, const TVecMapSettings& s) const {
  canvas.save();
  canvas.setRenderHint(QPainter::Antialiasing, true);
  PaintLines(cell, canvas, mask, scale, nx, kx, ny, ky, state, s, true);
  canvas.restore();
}

void TVM2Container::PaintLines(TVM2Item& cell, QPainter& canvas, uint32_t mask, int scale, double nx, double kx,
                               double ny, double ky, const TVM2RenderState& state, const TVecMapSettings& s,
                               bool aa) const {
  const double cnx = nx + kx * cell.OriginLon, ckx = kx * cell.Step, cny = ny + ky * cell.OriginLat,
               cky = ky * cell.Step;
  std::vector<QPoint> pts;
  // Per layer: colours and pens of classes A and B, filled or not, and when
  // each shows. The anti-aliased column blends roads and railways at half
  // strength, draws minor roads in one colour, airfield lines thin, and ends
  // railway lines at either class.
  struct TRule {
    int layer;
    int colorA, colorB;
    bool fillA, fillB;
    bool showA, showB;
    int widthA, widthB;
    bool onlyAEnds;  // railways: a line ends only at class A
    int alpha = 255;
  };
  const TVM2RenderState& v = state;
  const TRule rules[] = {
      {14, s.GlacierColor, s.GlacierColor, true, true, true, true, 1, 1, false},
      {9, s.ForestColor, s.ForestColor, true, true, true, true, 1, 1, false},
      {10, s.FieldColor, s.GrassColor, true, true, scale < s.ScaleFarm, scale < s.ScaleGrass, 1, 1, false},
      {6, s.TownColor, s.TownColor, false, true, scale < s.ScaleLabel, true, 1, 1, false},
      {3, s.WaterColor, s.WaterColor, false, true, scale < s.ScaleWater, scale < s.ScaleLake, v.WidthWater, 1, false},
      {11, s.WaterColor, s.WaterColor, false, true, scale < s.ScaleMinorWater, scale < s.ScaleMinorLake,
       v.WidthMinorWater, 1, false},
      aa ? TRule{4, s.RoadColor, s.RoadColor, false, false, scale < s.ScaleRoad, scale < s.ScaleHighway, v.WidthRoad,
                 v.WidthHighWay, false, 0x7F}
         : TRule{4, s.RoadColor, s.HighwayColor, false, false, scale < s.ScaleRoad, scale < s.ScaleHighway,
                 v.WidthRoad, v.WidthHighWay, false},
      {12, aa ? s.MinorRoadColor : s.StreetColor, s.MinorRoadColor, false, false, scale < s.ScaleStreet,
       scale < s.ScaleMinorRoad, v.WidthStreet, v.WidthMinorRoad, false},
      {15, s.AeroColor, s.AeroColor, false, false, scale < s.ScaleRace, scale < s.ScaleAero, aa ? 1 : v.WidthRace,
       aa ? 1 : v.WidthAero, false},
      {5, s.RailColor, s.RailColor, false, false, true, true, v.WidthRail, v.WidthRail, !aa, aa ? 0x7F : 255},
      {13, s.PowerColor, s.PowerColor, false, false, true, true, v.WidthPower, v.WidthPower, false},
  };
  for (const TRule& rule : rules) {
    if (!((mask >> rule.layer) & 1u)) continue;
    cell.EnsureLayer(rule.layer);
    const auto layer = cell.Layer(rule.layer);
    if (!layer || layer->empty()) continue;
    const uint8_t lod = rule.layer == 6 || rule.layer == 5 ? state.AreaMask : state.LineMask;
    pts.clear();
    for (const TIsoData& r : *layer) {
      int end = r.Flags < 0xA0 ? 0 : rule.layer == 15 && r.Flags >= 0xE0 ? 3 : r.Flags >= 0xC0 ? 2 : 1;
      if (end || TVM2RenderState::Passes(r.Flags, lod)) pts.emplace_back(Round(cnx + ckx * r.X), Round(cny + cky * r.Y));
      if (end == 2 && rule.onlyAEnds) end = 0;
      if (!end) continue;
      const int n = static_cast<int>(pts.size());
      if (rule.layer == 6 && end == 1) {
        // A town dot at the feature's first point.
        if (rule.showA && n > 0 && std::abs(pts[0].x()) < 8192 && std::abs(pts[0].y()) < 8192) {
          canvas.setPen(QPen(WinColor(static_cast<uint32_t>(s.TownColor)), 1));
          canvas.setBrush(WinColor(static_cast<uint32_t>(s.TownColor)));
          canvas.drawEllipse(pts[0], v.TownDotRadius, v.TownDotRadius);
        }
      } else if (end == 3) {
        if (scale < s.ScaleAero && n > 1) {
          canvas.setPen(QPen(WinColor(static_cast<uint32_t>(s.AeroColor)), 3 * v.WidthHighWay));
          canvas.drawPolyline(pts.data(), n);
        }
      } else {
        const bool a = end == 1;
        const bool show = a ? rule.showA : rule.showB, fill = a ? rule.fillA : rule.fillB;
        const QColor color = WinColor(static_cast<uint32_t>(a ? rule.colorA : rule.colorB), rule.alpha);
        if (show && fill && n > 2) {
          canvas.setPen(rule.layer == 6 ? QPen(Qt::NoPen) : QPen(color, 1));
          canvas.setBrush(color);
          canvas.drawPolygon(pts.data(), n, Qt::OddEvenFill);
        } else if (show && !fill && n > 1) {
          canvas.setPen(QPen(color, a ? rule.widthA : rule.widthB, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
          canvas.setBrush(Qt::NoBrush);
          canvas.drawPolyline(pts.data(), n);
        }
      }
      pts.clear();
    }
  }
}

void TVM2Container::Paint(QPainter& canvas, const QRect& clip, bool fastPaint, int scale, double nx, double kx,
                          double ny, double ky) {
  (void)fastPaint;
  if (kx == 0 || ky == 0 || clip.isEmpty()) return;
  const TVecMapSettings s = Settings();
  const auto lon = [&](double x) { return (x - nx) / kx; };
  const auto lat = [&](double y) { return (y - ny) / ky; };
  const TLoLaRect area = LoLaRect(static_cast<float>(lon(clip.left())), static_cast<float>(lat(clip.top())),
                                  static_cast<float>(lon(clip.left() + clip.width())),
                                  static_cast<float>(lat(clip.top() + clip.height())));
  int row1, col1, row2, col2;
  GetCellRange(area, row1, col1, row2, col2);
  std::vector<std::shared_ptr<TVM2Item>> cells;
  for (int row = row1; row <= row2; ++row)
    for (int col = col1; col <= col2; ++col)
      if (auto cell = Cell(row, col)) cells.push_back(std::move(cell));
  const uint32_t mask = GetLayerMask(scale, s);
  const bool srtmTerrain = UsesSrtmTerrain(s.IsoStyle, scale);
  bool needWorld = true;
  for (const auto& cell : cells) {
    cell->EnsureLayer(0);
    if (srtmTerrain) cell->EnsureLayer(kVm2AltLayer);
    const bool base = cell->LayerState[0] == kLayerLoaded;
    needWorld = srtmTerrain ? !(base && cell->LayerState[kVm2AltLayer] == kLayerLoaded) : !base;
    if (needWorld) break;
  }
  const bool drawTerrain = (mask & 1u) && s.IsoStyle != 0;
  needWorld = needWorld || !drawTerrain;

  const TVM2RenderState state = ComputeRenderState(ky, scale, s);
  if (AdaptAltColors) {
    double minimum = 0, maximum = 0, average = 0;
    if (FWorld->GetStatistics(area, clip, kx, nx, ky, ny, minimum, maximum, average)) {
      TAltColorTable adapted{};
      AdaptAltitudeColors(s.AltColors, adapted, average, maximum, minimum);
      SetAltColors(adapted);
    }
    AdaptAltColors = false;
  }
  const QColor bg = s.IsoStyle == 0 ? QColor(Qt::white) : WinColor(static_cast<uint32_t>(s.BgColor));

  if (s.TerrainShadows || srtmTerrain) {
    // The work picture holds the clip rectangle; its transform is shifted by the clip's corner.
    QImage work(clip.size(), QImage::Format_RGB32);
    work.fill(WinColor(static_cast<uint32_t>(s.BgColor)));
    const double wnx = nx - clip.left(), wny = ny - clip.top();
    {
      QPainter p(&work);
      if (needWorld) FWorld->Paint(p, area, work.rect(), kx, wnx, ky, wny, scale, false);
      if (srtmTerrain) {
        for (const auto& cell : cells) {
          if (!cell->Alt() || cell->Alt()->empty()) continue;
          if (!needWorld) p.fillRect(CellRect(*cell, wnx, kx, wny, ky), WinColor(static_cast<uint32_t>(s.BgColor)));
          PaintItem(*cell, p, 0, false, true, scale, wnx, kx, wny, ky, state, s);
        }
      } else {
        for (const auto& cell : cells) {
          if (needWorld && drawTerrain && cell->LayerState[0] == kLayerLoaded)
            p.fillRect(CellRect(*cell, wnx, kx, wny, ky), WinColor(static_cast<uint32_t>(s.BgColor)));
          PaintItem(*cell, p, mask, false, drawTerrain, scale, wnx, kx, wny, ky, state, s);
        }
      }
    }
    if (srtmTerrain) {
      const auto colors = AltColors();
      for (int y = 0; y < work.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(work.scanLine(y));
        const double la = lat(clip.top() + y);
        for (int x = 0; x < work.width(); ++x) {
          if ((line[x] & 0xFFFFFFu) == kBgDrawn) continue;
          const double e = GetElevation(true, false, lon(clip.left() + x), la);
          const int64_t alt = RoundToInt64(e);
          if (alt != -16384 && alt != 0) line[x] = ::GetAltitudeColor32(*colors, static_cast<double>(alt / 20 * 20));
        }
      }
    }
    if (s.TerrainShadows) {
      if (state.V > 200)
        ShadeCoarse(work, clip, cells, srtmTerrain, scale, nx, kx, ny, ky, state, s);
      else
        ShadeFine(work, clip, nx, kx, ny, ky, s);
    }
    {
      QPainter p(&work);
      p.setRenderHint(QPainter::Antialiasing, false);
      const bool aa = s.UseAA && s.TerrainShadows && kx < 1500000;
      for (const auto& cell : cells) {
        if (aa)
          PaintItemAA(*cell, p, mask, scale, wnx, kx, wny, ky, state, s);
        else
          PaintItem(*cell, p, mask, true, false, scale, wnx, kx, wny, ky, state, s);
      }
    }
    canvas.drawImage(clip.topLeft(), work);
  } else {
    canvas.fillRect(clip, bg);
    if (needWorld) FWorld->Paint(canvas, area, clip, kx, nx, ky, ny, scale, false);
    for (const auto& cell : cells) {
      if (needWorld && drawTerrain && cell->LayerState[0] == kLayerLoaded)
        canvas.fillRect(CellRect(*cell, nx, kx, ny, ky), WinColor(static_cast<uint32_t>(s.BgColor)));
      PaintItem(*cell, canvas, mask, true, drawTerrain, scale, nx, kx, ny, ky, state, s);
    }
  }
  if (scale < s.ScaleLabel) FLabels->Paint(canvas, area, scale < 40000, scale < 500000, nx, kx, ny, ky, s.UseAA);
}

void TVM2Container::ShadeFine(QImage& work, const QRect& clip, double nx, double kx, double ny, double ky,
                              const TVecMapSettings& s) const {
  const double sa = std::sin(s.TerrainShadowDir), ca = std::cos(s.TerrainShadowDir);
  for (int y = 0; y < work.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(work.scanLine(y));
    const double la = (clip.top() + y - ny) / ky;
    for (int x = 0; x < work.width(); ++x) {
      const int d = std::min<int>(GetSlopeShade(sa, ca, (clip.left() + x - nx) / kx, la), 10);
      if (d == 0) continue;
      line[x] = qRgb(std::clamp(qRed(line[x]) + d, 0, 255), std::clamp(qGreen(line[x]) + d, 0, 255),
                     std::clamp(qBlue(line[x]) + d, 0, 255));
    }
  }
}

void TVM2Container::ShadeCoarse(QImage& work, const QRect& clip, const std::vector<std::shared_ptr<TVM2Item>>& cells,
                                bool srtmTerrain, int scale, double nx, double kx, double ny, double ky,
                                const TVM2RenderState& state, const TVecMapSettings& s) const {
  const int w = work.width(), h = work.height();
  const int sw = w + 4, sh = h + 6;
  std::vector<uint8_t> src(static_cast<size_t>(sw) * static_cast<size_t>(sh), 255);
  double z;
  if (srtmTerrain) {
    for (int y = 0; y < sh; ++y) {
      const double la = (clip.top() + y - 2 - ny) / ky;
      for (int x = 0; x < sw; ++x) {
        const double e = GetElevation(true, false, (clip.left() + x - 2 - nx) / kx, la);
        const int64_t alt = RoundToInt64(e);
        // Integer division towards zero, as the grey ramp's steps.
        src[static_cast<size_t>(y) * static_cast<size_t>(sw) + static_cast<size_t>(x)] =
            static_cast<uint8_t>((-(alt / 32) - 8) & 0xFF);
      }
    }
    z = 32;
  } else {
    // The terrain drawn with a grey ramp in place of the altitude colours.
    TAltColorTable grey{};
    for (int i = 0; i < 50; ++i) {
      const int r = 0xFF - i * 0xFF / 49, g = 0xF7 - i * 0xF7 / 49, b = 0xEF - i * 0xEF / 49;
      grey[static_cast<size_t>(i)] = static_cast<uint32_t>(r | g << 8 | b << 16);
    }
    TVecMapSettings greyStyle = s;
    greyStyle.IsoStyle = 2;
    QImage canvas(sw, sh, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    {
      QPainter p(&canvas);
      const double gnx = nx - clip.left() + 2, gny = ny - clip.top() + 2;
      for (const auto& cell : cells)
        PaintItem(*cell, p, GetLayerMask(scale, s), false, true, scale, gnx, kx, gny, ky, state, greyStyle, &grey);
    }
    for (int y = 0; y < sh; ++y) {
      const auto* line = reinterpret_cast<const QRgb*>(canvas.constScanLine(y));
      for (int x = 0; x < sw; ++x)
        src[static_cast<size_t>(y) * static_cast<size_t>(sw) + static_cast<size_t>(x)] =
            static_cast<uint8_t>(qRed(line[x]));
    }
    z = 19.53125;
  }
  const double k = z / 4 / state.V * 128;
  const TShadeKernel kernel = CoarseShadeKernel(s.TerrainShadowDir, k);
  std::vector<uint8_t> shade(src.size(), 128);
  const auto at = [&](const std::vector<uint8_t>& b, int x, int y) {
    return b[static_cast<size_t>(y) * static_cast<size_t>(sw) + static_cast<size_t>(x)];
  };
  for (int y = 1; y <= h + 2 && y + 1 < sh; ++y)
    for (int x = 1; x <= w + 2 && x + 1 < sw; ++x) {
      double sum = 0;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) sum += kernel.W[dy + 1][dx + 1] * at(src, x + dx, y + dy);
      const int64_t v = std::clamp<int64_t>(RoundToInt64(sum), -128, 32);
      shade[static_cast<size_t>(y) * static_cast<size_t>(sw) + static_cast<size_t>(x)] = static_cast<uint8_t>(v + 128);
    }
  std::vector<uint8_t> smooth = shade;
  for (int y = 2; y <= h + 1; ++y)
    for (int x = 1; x <= w && x + 1 < sw; ++x) {
      int sum = at(shade, x, y);
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) sum += at(shade, x + dx, y + dy);
      smooth[static_cast<size_t>(y) * static_cast<size_t>(sw) + static_cast<size_t>(x)] = static_cast<uint8_t>(sum / 10);
    }
  for (int y = 0; y < h; ++y) {
    auto* line = reinterpret_cast<QRgb*>(work.scanLine(y));
    for (int x = 0; x < w; ++x) {
      const int d = at(smooth, x + 2, y + 2) - 128;
      line[x] = qRgb(std::clamp(qRed(line[x]) + d, 0, 255), std::clamp(qGreen(line[x]) + d, 0, 255),
                     std::clamp(qBlue(line[x]) + d, 0, 255));
    }
  }
}
