/*
 * Free functions with no shared state that turn geography, settings and fixes into the 3D view's
 * numbers. T3dMapping::Make builds the linear mapping that TerrainHeight, the size functions and
 * the camera conversions all read. BuildAttitudeTable turns a track's nodes and fixes into
 * per-node records, and GetAttitude interpolates between them. CameraFromSettings and
 * SettingsFromCamera convert in opposite directions, and SyncCamera chooses between them. The rest
 * picks the terrain detail, replay speed, track opacity and model files.
 */
#include "flightviews/scene3d_numbers.h"

#include <QDir>
#include <QFileInfo>
#include <QList>
#include <algorithm>
#include <cmath>

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = 180.0 / kPi;

// std::fmod keeps the sign of its first argument, so a negative remainder gets 2π added: -π/2
// becomes 3π/2.
double Normalised2Pi(double a) noexcept {
  a = std::fmod(a, 2 * kPi);
  if (a < 0) a += 2 * kPi;
  return a;
}
}  // namespace

// Longitude span is multiplied by CosLat so both axes are compared as ground lengths. Example: a
// lat span of 0.01 and a lon span of 0.02 at CosLat 0.6 give extents 0.0135 and 0.0141, so Ky =
// 1024 / 0.0141 ≈ 72650.
T3dMapping T3dMapping::Make(double lat1, double lon1, double lat2, double lon2, double size,
                            double hgtFactor) noexcept {
  T3dMapping m;
  // A non-positive size falls back to 1024.
  m.Size = size > 0 ? size : 1024;
  m.CosLat = std::cos((lat1 + lat2) / 2);
  const double extent = std::max((std::abs(lon2 - lon1) + kSceneMarginRad) * m.CosLat,
                                 std::abs(lat2 - lat1) + kSceneMarginRad);
  m.Ky = m.Size / extent;
  m.Kx = m.Ky * m.CosLat;
  // Ky / radius is scene units per metre of ground; heights use that scale times hgtFactor, capped
  // at kMaxKz.
  m.Kz = std::min(m.Ky / kEarthRadius3dM * hgtFactor, kMaxKz);
  // Chosen so that X((lon1 + lon2) / 2) = Size / 2; Ny does the same for latitude.
  m.Nx = m.Size / 2 - (lon1 + lon2) * m.Kx / 2;
  m.Ny = m.Size / 2 - (lat1 + lat2) * m.Ky / 2;
  m.Nz = 0;
  m.MetresPerUnit = std::abs(kEarthRadius3dM / m.Ky);
  return m;
}

// Integer division: 2048 / 512 gives 4, and 300 / 512 gives 0, raised to 1.
int TexturesPerSide(int textureSize, int terrainSize) noexcept {
  if (terrainSize <= 0) return 1;
  return std::max(1, textureSize / terrainSize);
}

// Rounds 2560 / precision up to a power of 2 between 32 and 512: 50 gives 51, then 64. A precision
// of 0 or below counts as 1 and gives 512.
int TerrainGridCells(int precision) noexcept {
  const int cells = 2560 / std::max(1, precision);
  int pow2 = 32;
  while (pow2 < cells && pow2 < 512) pow2 *= 2;
  return pow2;
}

// Example: full 64, tile side 100, quality 1 gives near = 200. A distance of 500 halves the cells
// at reach 200 and 400, giving 16. The negated test makes a NaN distance get full detail.
int TerrainTileCells(int fullCells, double distUnits, double tileSideUnits, double qualityDistance) noexcept {
  const int full = std::max(2, fullCells);
  const double nearUnits = std::max(tileSideUnits, 1e-9) * (1 + std::max(0.0, qualityDistance));
  if (!(distUnits > nearUnits)) return full;
  int cells = full;
  for (double reach = nearUnits; distUnits > reach && cells > 2; reach *= 2) cells /= 2;
  return cells;
}

// -16384 is the "no value" sample; it and any non-finite value sit at Nz.
float TerrainHeight(float elevationM, const T3dMapping& map) noexcept {
  if (elevationM == -16384.0f || !std::isfinite(elevationM)) return static_cast<float>(map.Nz);
  return static_cast<float>(elevationM * map.Kz + map.Nz);
}

QString TextureName(int column, int row) { return QStringLiteral("Tex%1_%2").arg(column).arg(row); }

// A negative gliderSize is a length in thousandths of a metre; the minus sign makes the scale
// positive. A model length of 0 or below counts as 1.
double ModelScaleFactor(double modelScale, int gliderSize, double modelLength, const T3dMapping& map) noexcept {
  const double length = modelLength > 0 ? modelLength : 1;
  if (gliderSize >= 1) return modelScale * gliderSize / length;
  return -modelScale * map.UnitsPerMm() * gliderSize / length;
}

// A routeWidth of 0 gives w = 0, which becomes 0.001.
double TrackLineWidth(int routeWidth, const T3dMapping& map) noexcept {
  const double w = routeWidth >= 1 ? routeWidth : -map.UnitsPerMm() * routeWidth;
  return w > 0 ? w : 0.001;
}

double MarkerRadius(int shadowSize, const T3dMapping& map) noexcept {
  if (shadowSize >= 1) return shadowSize / 2.0;
  // Equals UnitsPerMm() / 2 times |shadowSize|: the size is taken as a diameter.
  return -map.Ky / kEarthRadius3dM / 2000.0 * shadowSize;
}

// Only the first min(nodes, fixes) records are computed. The first and last stay 0 until the end
// copy, and extra nodes keep empty records.
std::vector<TD3D> BuildAttitudeTable(std::span<const T3dPoint> nodes, std::span<const TFix> fixes, double hgtFactor,
                                     double ky) {
  const size_t count = std::min(nodes.size(), fixes.size());
  std::vector<TD3D> table(nodes.size());
  const auto ok = [&](size_t i) { return fixes[i].status.Contains(fsOk); };
  for (size_t i = 1; i + 1 < count; ++i) {
    TD3D& r = table[i];
    const TD3D& prev = table[i - 1];
    // A fix that is not ok, or a neighbour that is not ok, carries the previous pitch and bank
    // forward.
    if (!(ok(i - 1) && ok(i) && ok(i + 1))) {
      r.Pitch = prev.Pitch;
      r.Bank = prev.Bank;
      continue;
    }
    const double dt1 = fixes[i + 1].tsec - fixes[i].tsec, dt0 = fixes[i].tsec - fixes[i - 1].tsec;
    if (dt1 <= 0 || dt0 <= 0) {  // a repeated time says nothing about the turn
      r.Pitch = prev.Pitch;
      r.Bank = prev.Bank;
      continue;
    }
    const T3dPoint &p0 = nodes[i - 1], &p1 = nodes[i], &p2 = nodes[i + 1];
    // v is the velocity over the next interval and u over the previous one; their difference over
    // the mean interval is the horizontal acceleration.
    const double vx = (p2.x - p1.x) / dt1, vy = (p2.y - p1.y) / dt1, vz = (p2.z - p1.z) / dt1;
    const double ux = (p1.x - p0.x) / dt0, uy = (p1.y - p0.y) / dt0;
    const double ax = (vx - ux) * 2 / (dt1 + dt0), ay = (vy - uy) * 2 / (dt1 + dt0);
    // c is the cross product of v and a. |v|³ / c is the signed turn radius, and its sign sets the
    // bank side.
    const double c = vx * ay - vy * ax;
    const double r2 = vx * vx + vy * vy;
    const double radius = c != 0 ? std::pow(r2, 1.5) / c : kStraightRadius;
    const double g = fixes[i].gsp > 0 && fixes[i].gsp != -16384.0f ? fixes[i].gsp : 0;
    const double radiusM = radius / ky * kEarthRadius3dM;
    // Coordinated-turn bank, tan(bank) = v² / (r·9.81). Example: 20 m/s at r = 100 m with
    // hgtFactor 1 gives atan(0.408) ≈ 22°.
    double bankDeg = radiusM != 0 ? -std::atan(g * g * hgtFactor / radiusM / 9.81) * kDeg : 0;
    if (!std::isfinite(bankDeg)) bankDeg = 0;
    // The flight path's climb angle; a circling glider is drawn level.
    double pitchDeg = fixes[i].status.Contains(fsCircling) ? 0 : std::atan2(vz, std::sqrt(r2)) * kDeg;
    if (!std::isfinite(pitchDeg)) pitchDeg = 0;
    // Smooths toward the new value with weight dt0 against 5 for the previous one: at dt0 = 1 the
    // new value counts 1/6.
    r.Pitch = static_cast<float>((pitchDeg * dt0 + 5 * prev.Pitch) / (5 + dt0));
    r.Bank = static_cast<float>((bankDeg * dt0 + 5 * prev.Bank) / (5 + dt0));
  }
  // The first record copies the second, and the last is set level.
  if (table.size() > 1) {
    table[0].Pitch = table[1].Pitch;
    table[0].Bank = table[1].Bank;
    table.back().Pitch = 0;
    table.back().Bank = 0;
  }

  // Camera target: the mean node over about 20 s before and after, kept as
  // a sliding window (fixes 1 .. count - 2 take part besides the fix itself).
  if (count == 0) return table;
  // Prefix sums: the sum of nodes from..to is s[to + 1] - s[from], so each window mean costs
  // constant time.
  std::vector<double> sx(count + 1), sy(count + 1), sz(count + 1);
  for (size_t i = 0; i < count; ++i) {
    sx[i + 1] = sx[i] + nodes[i].x;
    sy[i + 1] = sy[i] + nodes[i].y;
    sz[i + 1] = sz[i] + nodes[i].z;
  }
  const size_t lastInner = count >= 2 ? count - 2 : 0;
  // Both bounds only move forward across the pass.
  size_t lo = 1, hi = 0;  // window [lo, i) before and (i, hi] after
  for (size_t i = 0; i < count; ++i) {
    const int32_t t = fixes[i].tsec;
    lo = std::max<size_t>(lo, 1);
    while (lo < i && t - fixes[lo].tsec >= 20) ++lo;
    const size_t before = lo < i ? i - lo : 0;
    if (hi < i) hi = i;
    while (hi + 1 <= lastInner && hi + 1 < count && fixes[hi + 1].tsec - t < 20) ++hi;
    // Example: times 0, 10, 20, 30, 40 and i = 2. lo stays 1 and hi reaches 3, the last inner
    // index, so the target is the mean of nodes 1 to 3.
    const size_t after = hi > i && i + 1 <= lastInner ? std::min(hi, lastInner) - i : 0;
    const size_t from = i - before, to = i + after;  // inclusive
    const double n = static_cast<double>(to - from + 1);
    table[i].TargetX = static_cast<float>((sx[to + 1] - sx[from]) / n);
    table[i].TargetY = static_cast<float>((sy[to + 1] - sy[from]) / n);
    table[i].TargetZ = static_cast<float>((sz[to + 1] - sz[from]) / n);
  }
  return table;
}

// Example: position 2.25 mixes 75% of record 2 with 25% of record 3. A negative or NaN position
// gives the first record.
TD3D GetAttitude(const std::vector<TD3D>& table, double position) noexcept {
  if (table.empty()) return {};
  if (!(position >= 0)) return table.front();
  const double k = std::trunc(position);
  if (k >= static_cast<double>(table.size() - 1)) return table.back();
  const size_t i = static_cast<size_t>(k);
  const float w = static_cast<float>(position - k);
  const TD3D &a = table[i], &b = table[i + 1];
  const auto mix = [w](float x, float y) { return x + (y - x) * w; };
  return {mix(a.Pitch, b.Pitch), mix(a.Bank, b.Bank), mix(a.TargetX, b.TargetX), mix(a.TargetY, b.TargetY),
          mix(a.TargetZ, b.TargetZ)};
}

T3dVector CameraFromSettings(const T3dCameraSettings& s, const T3dMapping& map) noexcept {
  const double units = s.DisM / map.MetresPerUnit;
  // DirRad 0 places the camera at (0, -units), due south of its target.
  return {std::sin(s.DirRad) * -units, std::cos(s.DirRad) * -units, s.AltM * map.Kz};
}

bool SettingsFromCamera(const T3dVector& camera, const T3dMapping& map, T3dCameraSettings& s) noexcept {
  // Subnormal, infinite and NaN x are refused; y and z need only be finite.
  const int kind = std::fpclassify(camera.x);
  if (kind != FP_NORMAL && kind != FP_ZERO) return false;
  if (!std::isfinite(camera.y) || !std::isfinite(camera.z)) return false;
  if (camera.x == 0 && camera.y == 0) return false;
  s.DisM = std::hypot(camera.x, camera.y) * map.MetresPerUnit;
  // atan2(-x, -y) undoes CameraFromSettings. A Kz of 0 keeps the old height.
  s.DirRad = Normalised2Pi(std::atan2(-camera.x, -camera.y));
  s.AltM = map.Kz != 0 ? camera.z / map.Kz : s.AltM;
  return true;
}

void SyncCamera(T3dVector& camera, T3dCameraSettings& s, const T3dMapping& map) noexcept {
  if (!SettingsFromCamera(camera, map, s)) camera = CameraFromSettings(s, map);
}

QString HeadingText(const T3dVector& camera) {
  if (camera.x == 0 && camera.y == 0) return QStringLiteral("[---]");
  // lround can give 360, which % 360 turns into 0. A camera at (0, -10) shows "[000]".
  int deg = static_cast<int>(std::lround(Normalised2Pi(std::atan2(-camera.x, -camera.y)) * kDeg)) % 360;
  return QStringLiteral("[%1°]").arg(deg, 3, 10, QLatin1Char('0'));
}

T3dVector OrbitCamera(const T3dVector& camera, double pitchDeg, double yawDeg) noexcept {
  const double r = std::sqrt(camera.x * camera.x + camera.y * camera.y + camera.z * camera.z);
  if (r == 0) return camera;
  double azimuth = std::atan2(camera.y, camera.x) + yawDeg / kDeg;
  double elevation = std::asin(std::clamp(camera.z / r, -1.0, 1.0)) + pitchDeg / kDeg;
  // Keeping 1° short of vertical leaves the azimuth defined at the next turn; r stays the same.
  elevation = std::clamp(elevation, -89.0 / kDeg, 89.0 / kDeg);
  const double h = r * std::cos(elevation);
  return {h * std::cos(azimuth), h * std::sin(azimuth), r * std::sin(elevation)};
}

int MoveSpeedOfDrag(int pressY, int y) noexcept {
  // Integer division truncates toward zero: 4 px gives 0, and 12 px gives 2 * 2 = 4, while -12
  // gives -4.
  const int s = (y - pressY) / 5;
  return s * std::abs(s);
}

double NodeOpacity(int32_t nodeTime, double currentTime, int beforeS, int afterS, bool all, double sel,
                   double unSel) noexcept {
  if (all) return sel;
  // Both ends are open: a node exactly beforeS early gets unSel.
  return currentTime - beforeS < nodeTime && nodeTime < currentTime + afterS ? sel : unSel;
}

QString ModelFileOfKind(int kind, const QString& customFile, const QString& indexFile, double meanStraightSpeedMps) {
  // Kind 0 uses the index file first. Otherwise below 10 m/s it gives the kind 3 file, from 20 m/s
  // the kind 1 file, and in between the kind 2 file.
  switch (kind) {
    case 0:
      if (!indexFile.isEmpty()) return indexFile;
      if (meanStraightSpeedMps < 10) return QStringLiteral("pglider.qzg");
      if (meanStraightSpeedMps >= 20) return QStringLiteral("glider.qzg");
      return QStringLiteral("hglider.qzg");
    case 1: return QStringLiteral("glider.qzg");
    case 2: return QStringLiteral("hglider.qzg");
    case 3: return QStringLiteral("pglider.qzg");
    case 4: return customFile;
    default: return QString();
  }
}

bool IsLoadableModel(const QString& path) {
  // The suffix is lowercased, so "3DS" also counts.
  const QString suffix = QFileInfo(path).suffix().toLower();
  return suffix == QLatin1String("ddd") || suffix == QLatin1String("3ds");
}

QString QzgModelFile(const QByteArray& qzgText, const QString& folder) {
  const QList<QByteArray> lines = qzgText.split('\n');
  for (QByteArray line : lines) {
    line = line.trimmed();
    const qsizetype eq = line.indexOf('=');
    // Lines without '=', or starting with it, are skipped. The key is matched case-insensitively.
    if (eq <= 0 || line.left(eq).trimmed().toLower() != "file") continue;
    const QString name = QString::fromUtf8(line.mid(eq + 1).trimmed());
    // Only a plain file name in the ".qzg"'s own folder.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name.contains(QLatin1Char(':')) ||
        !IsLoadableModel(name))
      return QString();
    // Joins with exactly one slash whether or not the folder ends in one.
    return folder.endsWith(QLatin1Char('/')) ? QString(folder + name) : QString(folder + QLatin1Char('/') + name);
  }
  return QString();
}
