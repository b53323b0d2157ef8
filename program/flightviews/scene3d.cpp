#include "flightviews/scene3d.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/binary_record.h"
#include "core/color_symbols.h"
#include "core/coordinates.h"
#include "core/geo_rect.h"
#include "core/setting.h"
#include "core/units.h"
#include "flights/flight.h"
#include "flights/flight_hooks.h"
#include "flightviews/color_scale.h"
#include "flightviews/flight_view_state.h"
#include "mapdata/vm2_options.h"
#include "planning/airspace_container.h"

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr float kNoValue = -16384.0f;

int32_t RecordInt(const TRouteDrawRecord& r, size_t at) noexcept {
  return TRecordReader(r).Get<int32_t>(static_cast<qsizetype>(at));
}

}  // namespace

void TScene3D::AddFlight(TFlight* flight) {
  if (!flight) return;
  T3dItem item;
  item.Flight = flight;
  FItems.push_back(std::move(item));
}

void TScene3D::RemoveFlight(const TFlight* flight) {
  const int index = IndexOf(flight);
  if (index < 0) return;
  FItems.erase(FItems.begin() + index);
  if (FSelected == index)
    FSelected = -1;
  else if (FSelected > index)
    --FSelected;
  ++TrackGeneration;
  ++ModelGeneration;
}

void TScene3D::Clear() {
  FItems.clear();
  FSelected = -1;
  ++TrackGeneration;
  ++ModelGeneration;
}

int TScene3D::IndexOf(const TFlight* flight) const noexcept {
  int found = -1;
  for (int i = 0; i < Count(); ++i)
    if (FItems[size_t(i)].Flight == flight) found = i;
  return found;
}

float TScene3D::Elevation(double lonRad, double latRad) const {
  if (!Context.Terrain) return kNoValue;
  return Context.Terrain->GetElevation(FMap.MetresPerUnit < 500, lonRad, latRad);
}

bool TScene3D::Refresh(const TFix& low, const TFix& high, uint32_t flags) {
  if (!Context.Settings) return false;
  const TSettingValues& s = *Context.Settings;
  const T3dMapping map =
      T3dMapping::Make(low.la, low.lo, high.la, high.lo, s.V3D_TerrainSize, s.V3D_HgtFactor);
  ++Steps.Mapping;
  const int n = TexturesPerSide(s.V3D_TextureSize, s.V3D_TerrainSize);
  // Nothing changes before the wait: a cancel leaves the scene as it was.
  if (s.Draw3dV3[59] != 0 && Context.WaitForTiles && !Context.WaitForTiles(map, n)) return false;
  FMap = map;
  FLow = low;
  FHigh = high;
  FRelief = s.View3dRelief;

  if (flags & kRefreshTexturesMask) {
    ++Steps.Textures;
    BuildTextures(map, n);
  }
  if (flags & kRefreshTerrainMask) {
    ++Steps.Terrain;
    BuildTerrain();
  }
  if (flags & kRefreshSkyMask) {
    ++Steps.Sky;
    FSky = s.V3D_SkyEnable;
  }
  const double lowAlt = std::round(low.aa);
  FBackground = GetAltitudeColor(s.VecMap.AltColors, lowAlt < 1 ? 0 : lowAlt);
  Blending = true;
  if (flags & kRefreshModelsMask) {
    ++Steps.Models;
    BuildModels();
  }
  ++Steps.Tracks;
  BuildTracks();
  if (flags & kRefreshAirspaceMask) {
    ++Steps.Airspace;
    BuildAirspace();
  }
  if (flags & kRefreshCameraMask) {
    ++Steps.Camera;
    Camera = CameraFromSettings({s.View3dDis, s.View3dDir, s.View3dAlt}, FMap);
    FocalLength = s.View3dFocal;
  }
  ++Steps.Items;
  FShowLabels = s.View3dShowHeading;
  FShowShadow = s.View3dShowShadow;
  for (int i = 0; i < Count(); ++i) {
    T3dItem& item = FItems[size_t(i)];
    item.MarkerRadius = MarkerRadius(s.V3D_ShadowSize, FMap);
    item.Marker.z = static_cast<float>(FMap.Z(item.Flight->GetCorrectedAltitude(FLow)));
    item.HeadingDeg = item.PitchDeg = item.BankDeg = 0;
    UpdatePose(i, false);
  }
  if (flags & kRefreshWindSockMask) {
    ++Steps.WindSock;
    FWindSockWanted = s.View3dWindSock;
    FWindSock = FWindSockWanted && Context.LoadWindSock ? Context.LoadWindSock() : nullptr;
    if (!FWindSock) FWindSockShown = false;
    ++ModelGeneration;
  }
  return true;
}

void TScene3D::BuildTextures(const T3dMapping& map, int n) {
  FTextures.clear();
  FTexN = n;
  ++GroundGeneration;
  const TSettingValues& s = *Context.Settings;
  if (!s.V3D_TextureEnable || !Context.RenderTexture) return;
  try {
    if (s.View3dRelief) {
      const int px = std::max(1, s.V3D_TextureSize / n);
      const double dLat = (map.LatN() - map.LatS()) / n, dLon = (map.LonE() - map.LonW()) / n;
      FTextures.reserve(size_t(n) * size_t(n));
      for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
          FTextures.push_back(Context.RenderTexture({px, map.LatS() + j * dLat, map.LatS() + (j + 1) * dLat,
                                                     map.LonW() + i * dLon, map.LonW() + (i + 1) * dLon,
                                                     map.CosLat}));
    } else {
      FTexN = 1;
      FTextures.push_back(Context.RenderTexture(
          {s.V3D_TextureSize, map.LatS(), map.LatN(), map.LonW(), map.LonE(), map.CosLat}));
    }
  } catch (...) {
    // The ground stays plain.
    FTextures.clear();
  }
}

void TScene3D::BuildTerrain() {
  ++GroundGeneration;
  const TSettingValues& s = *Context.Settings;
  FPlateZ = static_cast<float>(FMap.Z(FLow.aa));
  FHeights.clear();
  if (!FRelief) return;
  FGrid = TerrainGridCells(s.V3D_CLODPrecision);
  const int g = FGrid;
  FHeights.resize(size_t(g + 1) * size_t(g + 1));
  const double step = FMap.Size / g;
  for (int r = 0; r <= g; ++r)
    for (int c = 0; c <= g; ++c)
      FHeights[size_t(r) * size_t(g + 1) + size_t(c)] =
          TerrainHeight(Elevation(FMap.Lon(c * step), FMap.Lat(r * step)), FMap);
}

float TScene3D::GroundAt(double x, double y) const noexcept {
  if (!FRelief || FHeights.empty()) return FPlateZ;
  const int g = FGrid;
  const double fx = std::clamp(x / FMap.Size * g, 0.0, double(g)), fy = std::clamp(y / FMap.Size * g, 0.0, double(g));
  const int c = std::min(int(fx), g - 1), r = std::min(int(fy), g - 1);
  const double wx = fx - c, wy = fy - r;
  const auto h = [&](int rr, int cc) { return double(FHeights[size_t(rr) * size_t(g + 1) + size_t(cc)]); };
  return static_cast<float>((h(r, c) * (1 - wx) + h(r, c + 1) * wx) * (1 - wy) +
                            (h(r + 1, c) * (1 - wx) + h(r + 1, c + 1) * wx) * wy);
}

namespace {
// Tiles of each texture a side: about 16 full-detail cells each.
int TilesPerTexture(int gridCells, int texturesPerSide) noexcept {
  return std::max(1, gridCells / std::max(1, texturesPerSide) / 16);
}
}  // namespace

int TScene3D::TerrainTilesPerSide() const noexcept {
  const int n = std::max(1, FTexN);
  return n * TilesPerTexture(FGrid, n);
}

int TScene3D::TerrainFullCells() const noexcept {
  const int want = std::max(2, FGrid / TerrainTilesPerSide());
  int cells = 2;
  while (cells * 2 <= want) cells *= 2;
  return cells;
}

int TScene3D::TextureOfTile(int column, int row) const noexcept {
  const int n = std::max(1, FTexN), k = TilesPerTexture(FGrid, n);
  return (column / k) * n + row / k;
}

std::vector<int> TScene3D::TerrainDetail(const T3dPoint& eye) const {
  const int t = TerrainTilesPerSide(), full = TerrainFullCells();
  const double side = FMap.Size / t;
  const TSettingValues* s = Context.Settings;
  const double quality = s ? s->V3D_QualityDistance : 3.0;
  std::vector<int> detail(size_t(t) * size_t(t));
  for (int c = 0; c < t; ++c)
    for (int r = 0; r < t; ++r) {
      const double x0 = c * side, y0 = r * side;
      const double dx = std::max({0.0, x0 - eye.x, eye.x - (x0 + side)});
      const double dy = std::max({0.0, y0 - eye.y, eye.y - (y0 + side)});
      const double dz = eye.z - GroundAt(x0 + side / 2, y0 + side / 2);
      detail[size_t(c) * size_t(t) + size_t(r)] = TerrainTileCells(full, std::sqrt(dx * dx + dy * dy + dz * dz), side, quality);
    }
  return detail;
}

void TScene3D::TerrainTileMesh(int column, int row, const std::vector<int>& detail, std::vector<float>& xyz,
                               std::vector<float>& uv) const {
  const int t = TerrainTilesPerSide();
  if (detail.size() != size_t(t) * size_t(t)) return;
  const auto cellsOf = [&](int c, int r) {
    return c < 0 || r < 0 || c >= t || r >= t ? 0 : detail[size_t(c) * size_t(t) + size_t(r)];
  };
  const int cells = cellsOf(column, row);
  if (cells <= 0) return;
  const double side = FMap.Size / t;
  // Positions as (tile + fraction) * side: both tiles of an edge compute
  // the same numbers, and with powers of 2 a coarse sample is a fine one.
  const auto at = [side](int tile, int i, int n) { return (tile + double(i) / n) * side; };
  // A sample on an edge towards a coarser tile of e cells: on the straight
  // line between that tile's two samples.
  const auto onEdge = [&](bool alongX, double fixed, int tile, int i, int e) {
    const int ratio = cells / e, a = i / ratio, rem = i % ratio;
    const auto ground = [&](double along) { return alongX ? GroundAt(along, fixed) : GroundAt(fixed, along); };
    const double h0 = ground(at(tile, a, e));
    if (rem == 0) return h0;
    const double w = double(rem) / ratio;
    return h0 * (1 - w) + ground(at(tile, a + 1, e)) * w;
  };
  const int west = cellsOf(column - 1, row), east = cellsOf(column + 1, row), south = cellsOf(column, row - 1),
            north = cellsOf(column, row + 1);
  std::vector<float> z(size_t(cells + 1) * size_t(cells + 1));
  for (int r = 0; r <= cells; ++r)
    for (int c = 0; c <= cells; ++c) {
      const double x = at(column, c, cells), y = at(row, r, cells);
      double h;
      if (c == 0 && west > 0 && west < cells)
        h = onEdge(false, x, row, r, west);
      else if (c == cells && east > 0 && east < cells)
        h = onEdge(false, x, row, r, east);
      else if (r == 0 && south > 0 && south < cells)
        h = onEdge(true, y, column, c, south);
      else if (r == cells && north > 0 && north < cells)
        h = onEdge(true, y, column, c, north);
      else
        h = GroundAt(x, y);
      z[size_t(r) * size_t(cells + 1) + size_t(c)] = static_cast<float>(h);
    }
  const int n = std::max(1, FTexN), k = TilesPerTexture(FGrid, n);
  const double texSide = FMap.Size / n;
  const double u0 = (column / k) * texSide, v0 = (row / k) * texSide;
  const auto corner = [&](int c, int r) {
    const double x = at(column, c, cells), y = at(row, r, cells);
    xyz.insert(xyz.end(), {float(x), float(y), z[size_t(r) * size_t(cells + 1) + size_t(c)]});
    uv.insert(uv.end(), {float((x - u0) / texSide), float(1.0 - (y - v0) / texSide)});
  };
  for (int r = 0; r < cells; ++r)
    for (int c = 0; c < cells; ++c) {
      corner(c, r), corner(c + 1, r), corner(c + 1, r + 1);
      corner(c, r), corner(c + 1, r + 1), corner(c, r + 1);
    }
}

void TScene3D::BuildModels() {
  ++ModelGeneration;
  const TSettingValues& s = *Context.Settings;
  for (int i = 0; i < Count(); ++i) {
    T3dItem& item = FItems[size_t(i)];
    double f = 1.0;
    item.Model = Context.LoadModel ? Context.LoadModel(*item.Flight, f) : nullptr;
    item.ModelColor = Count() == 1 ? 0 : HueToColor(double(i) / Count());
    const double length = item.Model ? item.Model->LengthX() : 1.0;
    item.ModelScale = ModelScaleFactor(f, s.V3D_GliderSize, length, FMap);
  }
}

void TScene3D::BuildTracks() {
  ++TrackGeneration;
  const TSettingValues& s = *Context.Settings;
  FLineWidth = TrackLineWidth(s.V3D_RouteWidth, FMap);
  FShadowColor = static_cast<uint32_t>(RecordInt(s.Draw3dV3, 8)) & 0xFFFFFF;
  for (int i = 0; i < Count(); ++i) {
    T3dItem& item = FItems[size_t(i)];
    const TFlight& f = *item.Flight;
    const int count = f.Count();
    item.Track.assign(size_t(count), {});
    item.Shadow.assign(size_t(count), {});
    item.Times.assign(size_t(count), 0);
    item.Alpha.assign(size_t(count), 1.0f);
    const double plateM = f.GetCorrectedAltitude(FLow) + 1;
    for (int k = 0; k < count; ++k) {
      const TFix& fix = f.Fix(k);
      const float x = static_cast<float>(FMap.X(fix.lo)), y = static_cast<float>(FMap.Y(fix.la));
      double groundM = plateM;
      if (FRelief) {
        const float e = Elevation(fix.lo, fix.la);
        groundM = (e == kNoValue ? 0.0 : double(e)) + 5;
      }
      const double altM = std::max(groundM, f.GetCorrectedAltitude(fix));
      item.Shadow[size_t(k)] = {x, y, static_cast<float>(FMap.Z(groundM))};
      item.Track[size_t(k)] = {x, y, static_cast<float>(FMap.Z(altM))};
      item.Times[size_t(k)] = fix.tsec;
    }
    RecolourTrack(i);
    item.Attitudes = BuildAttitudeTable(item.Track, f.Fixes(), s.V3D_HgtFactor, FMap.Ky);
    item.Label = CompIdOrRegistration(f);
  }
}

void TScene3D::RecolourTracks() {
  for (int i = 0; i < Count(); ++i) RecolourTrack(i);
  ++TrackGeneration;
}

void TScene3D::RecolourTrack(int index) {
  T3dItem& item = FItems[size_t(index)];
  const int count = static_cast<int>(item.Track.size());
  item.Colors.assign(size_t(count), 0);
  const uint32_t fixed = static_cast<uint32_t>(RecordInt(Context.Settings->DrawRouteV3, 8)) & 0xFFFFFF;
  if (!Context.Scale || !Context.State) {
    std::fill(item.Colors.begin(), item.Colors.end(), fixed);
    return;
  }
  const TTrackColorer colorer(*Context.Scale, *Context.State, *item.Flight, index, fixed);
  for (int k = 0; k < count && k < item.Flight->Count(); ++k) item.Colors[size_t(k)] = colorer.FixColor(k);
}

void TScene3D::BlendTrack(int index, bool all) {
  if (index < 0 || index >= Count()) return;
  T3dItem& item = FItems[size_t(index)];
  const TSettingValues& s = *Context.Settings;
  const double now = item.Flight->Count() > 0 ? item.Flight->CurrentFix().tsec : 0;
  for (size_t k = 0; k < item.Alpha.size(); ++k)
    item.Alpha[k] = static_cast<float>(
        NodeOpacity(item.Times[k], now, s.AniBefore, s.AniAfter, all, s.V3D_BlendSel, s.V3D_BlendUnSel));
  ++TrackGeneration;
}

void TScene3D::UpdatePose(int index, bool animating) {
  if (index < 0 || index >= Count()) return;
  T3dItem& item = FItems[size_t(index)];
  const TFlight& f = *item.Flight;
  if (f.Count() == 0) return;
  const TFix& cur = f.CurrentFix();
  if (cur.index < 0 || cur.index >= static_cast<int>(item.Track.size())) return;
  const double position = std::isfinite(cur.d) && cur.d >= 0 ? cur.d : cur.index;
  const TD3D a = GetAttitude(item.Attitudes, position);
  item.HeadingDeg = static_cast<float>(GetFixDirection(cur) * 180 / kPi);
  item.PitchDeg = a.Pitch;
  item.BankDeg = a.Bank;

  if (FWindSockWanted && FWindSock && (index == FSelected || FSelected < 0)) {
    FWindSockShown = cur.wx != kNoValue && cur.wy != kNoValue;
    if (FWindSockShown) FWindSockDeg = static_cast<float>(std::atan2(cur.wx, cur.wy) * 180 / kPi);
  }

  if (animating) {
    BlendTrack(index, false);
    Blending = true;
  } else if (Blending) {
    for (int i = 0; i < Count(); ++i) BlendTrack(i, true);
    Blending = false;
  }

  double x = FMap.X(cur.lo), y = FMap.Y(cur.la), z = FMap.Z(f.GetCorrectedAltitude(cur));
  item.Marker.x = static_cast<float>(x);
  item.Marker.y = static_cast<float>(y);
  if (FRelief) item.Marker.z = GroundAt(x, y);
  // At least 5 m above the ground.
  z = std::max(z, item.Marker.z + 5 * FMap.Kz);
  item.Position = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
  item.Posed = true;
  if (index == FSelected && Follow) {
    if (Context.Settings->View3dGliderDir)
      Target = item.Position;
    else
      Target = {a.TargetX, a.TargetY, a.TargetZ};
  }
}

void TScene3D::SyncCamera() {
  TSettingValues& s = *Context.Settings;
  T3dCameraSettings c{s.View3dDis, s.View3dDir, s.View3dAlt};
  ::SyncCamera(Camera, c, FMap);
  s.View3dDis = c.DisM;
  s.View3dDir = c.DirRad;
  s.View3dAlt = c.AltM;
}

T3dVector TScene3D::CameraOffset() const noexcept {
  if (!Context.Settings || !Context.Settings->View3dGliderDir || FSelected < 0 || FSelected >= Count()) return Camera;
  const double a = -FItems[size_t(FSelected)].HeadingDeg * kPi / 180;
  return {Camera.x * std::cos(a) - Camera.y * std::sin(a), Camera.x * std::sin(a) + Camera.y * std::cos(a), Camera.z};
}

QString TScene3D::GetPositionText() const {
  const auto place = [this](const QString& what, double x, double y, double z) -> QString {
    return what + QStringLiteral(" position at lon: ") + LonToStr(FMap.Lon(x)) + QStringLiteral(", lat: ") +
           LatToStr(FMap.Lat(y)) + QStringLiteral(", alt: ") +
           FormatAltitude(QStringLiteral("%.0f"), true, false, static_cast<float>(FMap.Alt(z)));
  };
  const T3dVector cam = CameraOffset();
  return place(QStringLiteral("Focus"), Target.x, Target.y, Target.z) + QLatin1Char('\r') +
         place(QStringLiteral("Camera"), Target.x + cam.x, Target.y + cam.y, Target.z + cam.z);
}

void TScene3D::BuildAirspace() {
  ++AirspaceGeneration;
  FPrisms.clear();
  const TSettingValues& s = *Context.Settings;
  if (s.Draw3dV3[3] == 0 || !Context.Airspace) return;
  TAirspaceContainer* container = Context.Airspace();
  if (!container) return;
  const std::lock_guard guard(container->Lock);
  const TLoLaRect square = LoLaRect(static_cast<float>(FMap.LonW()), static_cast<float>(FMap.LatN()),
                                    static_cast<float>(FMap.LonE()), static_cast<float>(FMap.LatS()));
  const uint32_t kinds = container->Styles.ShownKinds();
  const double limit = container->Styles.HideAbove();
  for (int i = container->Count() - 1; i >= 0; --i) {
    const TAirspaceItem& a = *container->Item(i);
    if (!a.IsInFilter(kinds) || !a.Active || a.Points.size() < 3 || !LoLaRectsOverlap(a.Box, square) ||
        !(a.Lower < limit))
      continue;
    T3dPrism prism;
    const TAirspaceStyleEntry style = container->Styles.Entry(AirspaceStyleIndex(a.AsType, a.AsClass));
    uint32_t bgr = style.Color;
    float alpha = 0.4f;
    if (container->Styles.UseFileColors() && a.FillColor != -1) {
      bgr = static_cast<uint32_t>(a.FillColor) & 0xFFFFFF;
      alpha = std::min(1.0f, ((static_cast<uint32_t>(a.FillColor) >> 24) & 0xFF) / 254.0f);
    }
    prism.Rgba[0] = (bgr & 0xFF) / 255.0f;
    prism.Rgba[1] = ((bgr >> 8) & 0xFF) / 255.0f;
    prism.Rgba[2] = ((bgr >> 16) & 0xFF) / 255.0f;
    prism.Rgba[3] = alpha;
    double floorM = std::max(a.Lower, -200.0);
    if (a.LowerKind == lkGround) {
      // Above ground: from the lowest known ground under the outline; with
      // none known the floor counts from sea level.
      float lowest = kNoValue;
      for (const TLoLaPoint& p : a.Points) {
        const float e = Elevation(p.lo, p.la);
        if (e != kNoValue && (lowest == kNoValue || e < lowest)) lowest = e;
      }
      floorM = (lowest == kNoValue ? 0.0 : double(lowest)) + std::max(a.Lower, 0.0);
    }
    const double ceilingM = std::min(a.Upper, 20000.0);
    prism.Bottom = static_cast<float>(FMap.Z(floorM));
    prism.Top = static_cast<float>(FMap.Z(std::max(ceilingM, floorM)));
    prism.Outline.reserve(a.Points.size());
    for (const TLoLaPoint& p : a.Points)
      prism.Outline.push_back({static_cast<float>(FMap.X(p.lo)), static_cast<float>(FMap.Y(p.la)), 0});
    FPrisms.push_back(std::move(prism));
  }
}
