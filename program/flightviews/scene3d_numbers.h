// The numbers of the 3D flight view, free of any graphics library: how
// geography maps to scene units, terrain heights, the texture grid, which
// refresh flags rebuild what, glider attitudes, the camera, mouse speeds,
// track opacity and the choice of glider model.
#pragma once

#include <QString>
#include <cstdint>
#include <span>
#include <vector>

#include "core/fix.h"

inline constexpr double kEarthRadius3dM = 6370775.0198391363;
// Above this vertical scale a small flat area would stand on end.
inline constexpr double kMaxKz = 11.1 / 128.0;
// Added on both axes around the flights' box (rad, 0.2°).
inline constexpr double kSceneMarginRad = 0.0034906585;
// A straight segment's turn radius (scene units).
inline constexpr double kStraightRadius = 2147483647.0;

// Parts of the scene named by the refresh flags (the same bits as the
// window message that asks flight windows to refresh).
enum T3dRefreshFlag : uint32_t {
  rf3dVectorMaps = 0x1,
  rf3dRasterMaps = 0x2,
  rf3dWaypoints = 0x4,
  rf3dAirspace = 0x8,
  rf3dColorTask = 0x10,
  rf3dTextureOn = 0x20,
  rf3dGliderSymbol = 0x40,
  rf3dSky = 0x80,
  rf3dHeightFactor = 0x100,
  rf3dGliderSize = 0x200,
  rf3dTextureSize = 0x400,
  rf3dShadowSize = 0x800,
  rf3dShadowColor = 0x1000,
  rf3dRouteWidth = 0x2000,
  rf3dTask = 0x4000,
  rf3dTerrain = 0x8000,
  rf3dCamera = 0x10000,
  rf3dShadowOn = 0x20000,
  rf3dWindSock = 0x40000,
  rf3dAll = 0xFFFFFFFF,
};
// Which refresh steps a flag starts (tracks and per-item state run always).
inline constexpr uint32_t kRefreshTexturesMask = 0xC427;
inline constexpr uint32_t kRefreshTerrainMask = 0x8520;
inline constexpr uint32_t kRefreshSkyMask = 0x80;
inline constexpr uint32_t kRefreshModelsMask = 0x240;
inline constexpr uint32_t kRefreshAirspaceMask = 0x8;
inline constexpr uint32_t kRefreshCameraMask = 0x10000;
inline constexpr uint32_t kRefreshWindSockMask = 0x40000;

// Geography to scene units: x = Kx * lon + Nx, y = Ky * lat + Ny (rad),
// z = Kz * altitude (m); the terrain square spans 0..Size on x and y.
struct T3dMapping {
  double Kx = 0, Nx = 0, Ky = 0, Ny = 0, Kz = 0, Nz = 0;
  double Size = 1024;         // scene units of the terrain square's side
  double CosLat = 1;          // cosine of the middle latitude
  double MetresPerUnit = 1;   // m per scene unit

  // From the flights' box (rad): the wider side plus the margin spans Size,
  // the box centre sits at (Size / 2, Size / 2). hgtFactor exaggerates heights.
  static T3dMapping Make(double lat1, double lon1, double lat2, double lon2, double size, double hgtFactor) noexcept;
  bool Valid() const noexcept { return Kx != 0 && Ky != 0; }
  double X(double lonRad) const noexcept { return Kx * lonRad + Nx; }
  double Y(double latRad) const noexcept { return Ky * latRad + Ny; }
  double Z(double altM) const noexcept { return Kz * altM + Nz; }
  double Lon(double x) const noexcept { return (x - Nx) / Kx; }
  double Lat(double y) const noexcept { return (y - Ny) / Ky; }
  double Alt(double z) const noexcept { return Kz != 0 ? (z - Nz) / Kz : 0; }
  // Terrain square edges (rad).
  double LatS() const noexcept { return Lat(0); }
  double LatN() const noexcept { return Lat(Size); }
  double LonW() const noexcept { return Lon(0); }
  double LonE() const noexcept { return Lon(Size); }
  // Scene units for a length in thousandths of a metre given as a negative
  // size (the true-to-scale sizes of the settings).
  double UnitsPerMm() const noexcept { return Ky / kEarthRadius3dM / 1000.0; }
};

// Textures per side of the ground: textureSize div terrainSize, at least 1.
int TexturesPerSide(int textureSize, int terrainSize) noexcept;
// A terrain sample in scene units; "no value" (-16384) gives the ground at 0.
// Kept as a float: peaks far above 3000 m keep their height.
float TerrainHeight(float elevationM, const T3dMapping& map) noexcept;
// The name of the ground texture of column i and row j, unambiguous for
// any grid ("Tex1_11" and "Tex11_1").
QString TextureName(int column, int row);

// --- Terrain detail
// Full-detail cells a side of the whole ground from the terrain precision
// setting (smaller is finer): the presets' 50, 20, 10 and 5 give 64, 128,
// 256 and 512.
int TerrainGridCells(int precision) noexcept;
// Cells a side of one ground tile seen from distUnits away (scene units):
// all fullCells (a power of 2) up to (1 + qualityDistance) tile sides, then
// half as many with each doubling of the distance, never below 2. Powers
// of 2 keep the samples of a coarser tile on the finer tile's grid.
int TerrainTileCells(int fullCells, double distUnits, double tileSideUnits, double qualityDistance) noexcept;

// --- Sizes from the settings
// The model's scale on all axes: model scale F, glider size G (>= 1 plain
// factor, < 1 length in thousandths of a metre), model length L (scene units).
double ModelScaleFactor(double modelScale, int gliderSize, double modelLength, const T3dMapping& map) noexcept;
// Track line width: pixels for routeWidth >= 1, else scene units; never
// below 0.001.
double TrackLineWidth(int routeWidth, const T3dMapping& map) noexcept;
// Ground-marker radius: shadowSize / 2 for >= 1, else true to scale.
double MarkerRadius(int shadowSize, const T3dMapping& map) noexcept;

// --- Attitudes
// One record per track node: pitch and bank (degrees; pitch is the climb
// angle of the flight path, 0 level and while circling; bank negative to
// the right) and the camera target (scene units).
struct TD3D {
  float Pitch = 0, Bank = 0;
  float TargetX = 0, TargetY = 0, TargetZ = 0;
};
struct T3dPoint {
  float x = 0, y = 0, z = 0;
};
// The attitude table of a track: nodes (scene units) and their fixes (time,
// status, ground speed) in step; hgtFactor exaggerates the bank as the
// heights are exaggerated.
std::vector<TD3D> BuildAttitudeTable(std::span<const T3dPoint> nodes, std::span<const TFix> fixes, double hgtFactor,
                                     double ky);
// The record at a fractional node position; the last record at or beyond
// the end, an empty record for an empty table.
TD3D GetAttitude(const std::vector<TD3D>& table, double position) noexcept;

// --- Camera
// The camera's place relative to its target (scene units).
struct T3dVector {
  double x = 0, y = 0, z = 0;
};
// Camera distance (m), direction (rad, the camera's bearing seen from the
// target, reversed) and height (m) as the settings keep them.
struct T3dCameraSettings {
  double DisM = 2000, DirRad = 0, AltM = 500;
};
T3dVector CameraFromSettings(const T3dCameraSettings& s, const T3dMapping& map) noexcept;
// False (settings untouched) when the camera sits on its target or its x
// is not a usable number.
bool SettingsFromCamera(const T3dVector& camera, const T3dMapping& map, T3dCameraSettings& s) noexcept;
// Reads a usable camera into the settings, else places it from them.
void SyncCamera(T3dVector& camera, T3dCameraSettings& s, const T3dMapping& map) noexcept;
// "[090°]": the bearing from camera to target; "[---]" on the target.
QString HeadingText(const T3dVector& camera);
// Turns the camera around its target: yawDeg about the vertical, pitchDeg
// up or down (kept short of the vertical).
T3dVector OrbitCamera(const T3dVector& camera, double pitchDeg, double yawDeg) noexcept;

// Replay speed of a drag with both buttons: s * |s| seconds per tick with
// s = (y - pressY) div 5.
int MoveSpeedOfDrag(int pressY, int y) noexcept;

// Node opacity while replaying: sel within (t - before, t + after), unSel
// outside; sel for every node when all is set.
double NodeOpacity(int32_t nodeTime, double currentTime, int beforeS, int afterS, bool all, double sel,
                   double unSel) noexcept;

// --- Models
// The model file of a kind (0 by the glider type or speed, 1 glider, 2 hang
// glider, 3 paraglider, 4 custom, 5 none); empty for none. indexFile and
// indexScale: what the glider index gave for kind 0 (empty when nothing).
QString ModelFileOfKind(int kind, const QString& customFile, const QString& indexFile, double meanStraightSpeedMps);
// The file a ".qzg" names in its "File" value, joined to the ".qzg"'s
// folder. Empty when there is none or it is not a plain ".ddd" or ".3ds"
// file name (no folder, no "..").
QString QzgModelFile(const QByteArray& qzgText, const QString& folder);
// Model files the view loads.
bool IsLoadableModel(const QString& path);
