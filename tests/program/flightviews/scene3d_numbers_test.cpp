/*
 * Checks the plain numbers behind the 3D flight view, with no scene or window involved.
 * T3dMapping::Make turns a latitude/longitude box in radians into a square of scene units, with a
 * margin and a vertical exaggeration, and most tests feed one to the size, height and camera
 * helpers. Circle and a straight line build matching node and fix vectors for BuildAttitudeTable,
 * whose records GetAttitude reads at fractional positions. The rest covers replay opacity, drag
 * speed, picking and loading glider models, and how terrain detail settings become grid and tile
 * cell counts.
 */
#include "flightviews/scene3d_numbers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>

#include "flightviews/model3d.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
// The mapping takes radians, so degrees are scaled by this.
constexpr double kDeg = kPi / 180;

TEST(Scene3dMappingTest, BoxCentreAndWiderSideSpanTheSquare) {
  const double lat1 = 46.0 * kDeg, lat2 = 46.5 * kDeg, lon1 = 14.0 * kDeg, lon2 = 15.5 * kDeg;
  // 1024 is the side of the scene square and 1.5 the vertical exaggeration, as the Kz checks below
  // show.
  const T3dMapping m = T3dMapping::Make(lat1, lon1, lat2, lon2, 1024, 1.5);
  EXPECT_NEAR(m.X((lon1 + lon2) / 2), 512, 1e-9);
  EXPECT_NEAR(m.Y((lat1 + lat2) / 2), 512, 1e-9);
  // Longitude is the wider side here: its extent plus the margin spans S.
  const double c = std::cos((lat1 + lat2) / 2);
  // 1.5° of longitude times cos(46.25°) ≈ 0.69 is about 1.04°, against 0.5° of latitude, so
  // longitude sets the scale, and half the margin on each side makes its span exactly 1024.
  const double westOfMargin = m.X(lon1 - kSceneMarginRad / 2), eastOfMargin = m.X(lon2 + kSceneMarginRad / 2);
  EXPECT_NEAR(eastOfMargin - westOfMargin, 1024, 1e-6);
  // A radian of longitude shrinks with the cosine of the middle latitude, so Kx carries that
  // factor and a scene unit is as long east as north.
  EXPECT_NEAR(m.Kx, m.Ky * c, 1e-9);
  EXPECT_NEAR(m.MetresPerUnit, kEarthRadius3dM / m.Ky, 1e-9);
  EXPECT_NEAR(m.Lat(m.Y(lat1)), lat1, 1e-12);
  EXPECT_NEAR(m.Lon(m.X(lon2)), lon2, 1e-12);
}

TEST(Scene3dMappingTest, SingleFixSpansTheMarginAndSmallAreasClampKz) {
  const double lat = 46 * kDeg, lon = 15 * kDeg;
  const T3dMapping m = T3dMapping::Make(lat, lon, lat, lon, 1024, 1.5);
  EXPECT_NEAR(m.LatN() - m.LatS(), 0.2 * kDeg, 1e-10);  // the margin of 0.2°
  EXPECT_NEAR(m.Y(lat), 512, 1e-9);
  EXPECT_NEAR(m.Kz, m.Ky / kEarthRadius3dM * 1.5, 1e-15);
  // Exaggerated twice as much, so small an area would pass 11.1 / 128.
  EXPECT_DOUBLE_EQ(T3dMapping::Make(lat, lon, lat, lon, 1024, 3.0).Kz, 0.08671875);
  EXPECT_DOUBLE_EQ(T3dMapping::Make(lat, lon, lat, lon, 2048, 1.5).Kz, 0.08671875);
  // An 8° by 10° box gives a small Ky, so its Kz stays under the cap and follows the plain
  // formula.
  const T3dMapping wide = T3dMapping::Make(40 * kDeg, 10 * kDeg, 48 * kDeg, 20 * kDeg, 1024, 1.5);
  EXPECT_LT(wide.Kz, 0.08671875);
  EXPECT_NEAR(wide.Kz, wide.Ky / kEarthRadius3dM * 1.5, 1e-15);
}

TEST(Scene3dMappingTest, TerrainHeightsAndTextureGrid) {
  const T3dMapping m = T3dMapping::Make(46 * kDeg, 14 * kDeg, 47 * kDeg, 16 * kDeg, 1024, 1.5);
  EXPECT_FLOAT_EQ(TerrainHeight(-16384, m), 0);
  EXPECT_NEAR(m.Alt(TerrainHeight(4800, m)), 4800, 0.01);  // no wrap at 16 bits
  EXPECT_NEAR(m.Alt(TerrainHeight(8848, m)), 8848, 0.01);
  struct TCase {
    int texture, terrain, n;
  };
  // 2048 over 1024 gives 2; 256 over 1024 still gives 1; 3000 over 1024 (2.93) drops to 2; a
  // terrain size of 0 falls back to 1.
  for (const TCase& c : {TCase{2048, 1024, 2}, TCase{256, 1024, 1}, TCase{8192, 512, 16}, TCase{3000, 1024, 2},
                         TCase{2048, 0, 1}})
    EXPECT_EQ(TexturesPerSide(c.texture, c.terrain), c.n) << c.texture << " / " << c.terrain;
  // Run together, column 1 and row 11 would read the same as 11 and 1.
  EXPECT_NE(TextureName(1, 11), TextureName(11, 1));
}

TEST(Scene3dMappingTest, SizesFromSettings) {
  const T3dMapping m = T3dMapping::Make(46 * kDeg, 14 * kDeg, 47 * kDeg, 16 * kDeg, 1024, 1.5);
  // -300000 thousandths of a metre: the model is 300 m long in scene units.
  EXPECT_NEAR(ModelScaleFactor(1, -300000, 15, m) * 15, 300 / m.MetresPerUnit, 1e-9);
  EXPECT_DOUBLE_EQ(ModelScaleFactor(2, 4, 8, m), 1.0);
  // Positive widths pass unchanged; negative ones are thousandths of a metre (-10000 is 10 m,
  // divided by MetresPerUnit); 0 becomes the floor 0.001.
  EXPECT_DOUBLE_EQ(TrackLineWidth(3, m), 3);
  EXPECT_NEAR(TrackLineWidth(-10000, m), 10 / m.MetresPerUnit, 1e-12);
  EXPECT_DOUBLE_EQ(TrackLineWidth(0, m), 0.001);
  // The marker setting acts as a diameter: 8 gives radius 4, and -10000 (10 m) gives 5 m in scene
  // units.
  EXPECT_DOUBLE_EQ(MarkerRadius(8, m), 4);
  EXPECT_NEAR(MarkerRadius(-10000, m), 5 / m.MetresPerUnit, 1e-12);
}

// A track of n fixes, one a second, on a circle (radius in metres, speed
// m/s, sign of direction) or a straight line, with ky scene units per radian.
struct TTrack {
  std::vector<T3dPoint> nodes;
  std::vector<TFix> fixes;
};
constexpr double kKy = 1000;
TTrack Circle(int n, double radiusM, double speed, int direction, bool circling = false) {
  TTrack t;
  // The radius becomes scene units (150 m / kEarthRadius3dM × 1000) and omega the turn rate, 25 /
  // 150 ≈ 0.167 rad/s below; a positive one runs anticlockwise, a left turn.
  const double r = radiusM / kEarthRadius3dM * kKy, omega = speed / radiusM * direction;
  for (int i = 0; i < n; ++i) {
    t.nodes.push_back({float(r * std::cos(omega * i)), float(r * std::sin(omega * i)), 1.0f});
    TFix f;
    f.tsec = 36000 + i;
    f.gsp = float(speed);
    f.status = circling ? TFixStatus{fsOk, fsCircling} : TFixStatus{fsOk};
    t.fixes.push_back(f);
  }
  return t;
}

TEST(Scene3dAttitudeTest, SteadyCircleBanksStraightFlightDoesNot) {
  const TTrack left = Circle(120, 150, 25, 1), right = Circle(120, 150, 25, -1);
  const auto a = BuildAttitudeTable(left.nodes, left.fixes, 1.5, kKy);
  const auto b = BuildAttitudeTable(right.nodes, right.fixes, 1.5, kKy);
  ASSERT_EQ(a.size(), 120u);
  EXPECT_NEAR(std::abs(a[100].Bank), 32.5, 0.5);
  EXPECT_LT(a[100].Bank, 0);  // a left turn
  EXPECT_NEAR(b[100].Bank, -a[100].Bank, 1e-3);
  EXPECT_FLOAT_EQ(a.front().Bank, a[1].Bank);
  EXPECT_FLOAT_EQ(a.back().Bank, 0);
  EXPECT_FLOAT_EQ(a.back().Pitch, 0);

  TTrack straight;
  for (int i = 0; i < 50; ++i) {
    straight.nodes.push_back({float(i), 0, 1});
    TFix f;
    f.tsec = i;
    f.gsp = 30;
    f.status = {fsOk};
    straight.fixes.push_back(f);
  }
  const auto s = BuildAttitudeTable(straight.nodes, straight.fixes, 1.5, kKy);
  EXPECT_NEAR(s[25].Bank, 0, 1e-6);
  EXPECT_NEAR(s[25].Pitch, 0, 1e-6);  // level flight
  // The camera target is the mean of the nodes within 20 s either side.
  EXPECT_NEAR(s[25].TargetX, 25, 1e-4);
  EXPECT_NEAR(s[5].TargetX, 12.5, 1e-4);  // fixes 1 to 24: fix 0 never takes part
}

TEST(Scene3dAttitudeTest, CirclingIsLevelAndBadFixesRepeatTheRecordBefore) {
  TTrack t = Circle(60, 150, 25, 1, true);
  // Though the glider climbs 0.01 units a fix, the circling status keeps every inner pitch at 0.
  for (size_t i = 0; i < t.nodes.size(); ++i) t.nodes[i].z = float(i) * 0.01f;  // climbing while circling
  t.fixes[30].status = TFixStatus{fsBad};
  const auto table = BuildAttitudeTable(t.nodes, t.fixes, 1.5, kKy);
  for (size_t i = 1; i + 1 < table.size(); ++i) EXPECT_FLOAT_EQ(table[i].Pitch, 0) << i;
  EXPECT_NE(table[28].Bank, 0);
  // Fixes 29, 30 and 31 each have fix 30 among their neighbours.
  EXPECT_FLOAT_EQ(table[29].Bank, table[28].Bank);
  EXPECT_FLOAT_EQ(table[30].Bank, table[28].Bank);
  EXPECT_FLOAT_EQ(table[31].Bank, table[28].Bank);
}

TEST(Scene3dAttitudeTest, FractionalPositions) {
  std::vector<TD3D> table{{0, 10, 0, 0, 0}, {2, 20, 4, 0, 0}, {0, 0, 8, 8, 8}};
  // 0.5 lies halfway between records 0 and 1, so banks 10 and 20 give 15; at 0.25 the field going
  // 0 to 4 gives 1.
  EXPECT_FLOAT_EQ(GetAttitude(table, 0.5).Bank, 15);
  EXPECT_FLOAT_EQ(GetAttitude(table, 0.25).TargetX, 1);
  EXPECT_FLOAT_EQ(GetAttitude(table, 2).Bank, 0);
  EXPECT_FLOAT_EQ(GetAttitude(table, 7.5).Bank, 0);  // beyond the end: the last record
  EXPECT_FLOAT_EQ(GetAttitude(table, 7.5).TargetZ, 8);
  EXPECT_FLOAT_EQ(GetAttitude({}, 1).Bank, 0);
}

TEST(Scene3dCameraTest, SettingsRoundTripAndHeading) {
  const T3dMapping m = T3dMapping::Make(46 * kDeg, 14 * kDeg, 47 * kDeg, 16 * kDeg, 1024, 1.5);
  // A direction near a full turn (5.9 rad) and a negative altitude must also survive the trip to a
  // camera vector and back.
  for (const T3dCameraSettings s : {T3dCameraSettings{2000, 0, 500}, T3dCameraSettings{3456.5, 1.234, 720},
                                    T3dCameraSettings{150, 5.9, -20}}) {
    T3dCameraSettings back{1, 1, 1};
    ASSERT_TRUE(SettingsFromCamera(CameraFromSettings(s, m), m, back));
    EXPECT_NEAR(back.DisM, s.DisM, 1e-9);
    EXPECT_NEAR(back.DirRad, s.DirRad, 1e-9);
    EXPECT_NEAR(back.AltM, s.AltM, 1e-9);
  }
  // The heading is that of the view from the camera to the origin: from -50 on x the view runs
  // along +x, 090°; from -50 on y, 000°; from +50 on x, 270°; with no horizontal offset there is
  // none.
  EXPECT_EQ(HeadingText({-50, 0, 3}), QStringLiteral("[090°]"));
  EXPECT_EQ(HeadingText({0, -50, 3}), QStringLiteral("[000°]"));
  EXPECT_EQ(HeadingText({50, 0.0001, 3}), QStringLiteral("[270°]"));
  EXPECT_EQ(HeadingText({0, 0, 3}), QStringLiteral("[---]"));
  // A camera on its target is put back from the settings.
  T3dVector onTarget{0, 0, 7};
  T3dCameraSettings s{2000, kPi / 2, 500};
  SyncCamera(onTarget, s, m);
  // Direction π/2 puts the camera 2000 m along negative x, matching the 090° view above; 500 m of
  // altitude scales by Kz.
  EXPECT_NEAR(onTarget.x, -2000 / m.MetresPerUnit, 1e-9);
  EXPECT_NEAR(onTarget.y, 0, 1e-9);
  EXPECT_NEAR(onTarget.z, 500 * m.Kz, 1e-12);
  T3dVector broken{std::nan(""), 1, 1};
  EXPECT_FALSE(SettingsFromCamera(broken, m, s));
  // Orbiting keeps the distance.
  const T3dVector turned = OrbitCamera({10, 0, 0}, 0, 90);
  EXPECT_NEAR(turned.x, 0, 1e-9);
  EXPECT_NEAR(turned.y, 10, 1e-9);
}

TEST(Scene3dMouseTest, BothButtonsDragSetsReplaySpeed) {
  // A drag of 4 gives 0, 20 either way gives ±16, and 50 gives 100; the sign follows the drag.
  EXPECT_EQ(MoveSpeedOfDrag(100, 120), 16);
  EXPECT_EQ(MoveSpeedOfDrag(100, 80), -16);
  EXPECT_EQ(MoveSpeedOfDrag(100, 104), 0);
  EXPECT_EQ(MoveSpeedOfDrag(100, 150), 100);
}

TEST(Scene3dBlendTest, OpaqueAroundTheCurrentTime) {
  EXPECT_EQ(NodeOpacity(1000, 1000, 1800, 0, false, 1, 0), 0);  // after = 0: the open end excludes now
  EXPECT_EQ(NodeOpacity(999, 1000, 1800, 0, false, 1, 0), 1);
  // 1000 - 1800 = -800 is the lower end and is excluded too, so the window is open at both ends.
  EXPECT_EQ(NodeOpacity(-800, 1000, 1800, 0, false, 1, 0), 0);
  EXPECT_EQ(NodeOpacity(1050, 1000, 1800, 60, false, 1, 0.2), 1);
  EXPECT_EQ(NodeOpacity(5000, 1000, 1800, 60, true, 0.9, 0), 0.9);
}

TEST(Scene3dModelTest, ModelChoiceAndSafeDescriptions) {
  // Kind 0 picks by the last argument: 5 gives pglider.qzg, 15 hglider.qzg and 20 glider.qzg. A
  // file in the third argument wins, kind 3 ignores the number, and kind 5 gives none.
  EXPECT_EQ(ModelFileOfKind(0, {}, {}, 5), QStringLiteral("pglider.qzg"));
  EXPECT_EQ(ModelFileOfKind(0, {}, {}, 15), QStringLiteral("hglider.qzg"));
  EXPECT_EQ(ModelFileOfKind(0, {}, {}, 20), QStringLiteral("glider.qzg"));
  EXPECT_EQ(ModelFileOfKind(0, {}, QStringLiteral("ls8.ddd"), 5), QStringLiteral("ls8.ddd"));
  EXPECT_EQ(ModelFileOfKind(3, {}, {}, 40), QStringLiteral("pglider.qzg"));
  EXPECT_TRUE(ModelFileOfKind(5, {}, {}, 40).isEmpty());
  // Spaces around = and CRLF endings are accepted, and the name is joined to the folder.
  EXPECT_EQ(QzgModelFile("Name=x\r\nFile = a.ddd\r\n", QStringLiteral("/m")), QStringLiteral("/m/a.ddd"));
  // Rejected: parent folders, absolute, drive-letter and subfolder paths, an .obj name, and a
  // missing or empty File key.
  for (const char* bad : {"File=../x.ddd", "File=/etc/x.ddd", "File=sub/x.ddd", "File=x.obj", "Name=x", "File=",
                          "File=c:x.3ds", "File=..\\x.ddd"})
    EXPECT_TRUE(QzgModelFile(bad, QStringLiteral("/m")).isEmpty()) << bad;
}

TEST(Scene3dModelTest, EveryFailureEndsInTheSphere) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const auto write = [&](const QString& name, const QByteArray& bytes) {
    QFile f(dir.filePath(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  };
  write(QStringLiteral("nofile.qzg"), "Name=Nothing\n");
  write(QStringLiteral("up.qzg"), "File=../x.ddd\n");
  write(QStringLiteral("broken.qzg"), "File=broken.ddd\n");
  write(QStringLiteral("broken.ddd"), "name\n1\n0\nx\ny\n0 0\n3\n0 0 0\n");
  write(QStringLiteral("good.qzg"), "File=good.ddd\n");
  write(QStringLiteral("good.ddd"), "good\n1\n0\nx\ny\n0 0\n3\n0 0 0\n0 2 0\n1 0 0\n1\n3 0 1 2 0 1 1 9 9 9 0\n0\n0\n");
  write(QStringLiteral("x.ddd"), "");
  double scale = 0;
  const auto load = [&](int kind, const QString& file) {
    return LoadGliderModel(kind, file.isEmpty() ? QString() : dir.filePath(file), dir.path(), {}, 30, scale);
  };
  // Each failing source, from a missing file to a truncated .ddd, gives null rather than a partial
  // model.
  EXPECT_EQ(load(4, QStringLiteral("missing.ddd")), nullptr);
  EXPECT_EQ(load(4, QStringLiteral("nofile.qzg")), nullptr);
  EXPECT_EQ(load(4, QStringLiteral("up.qzg")), nullptr);
  EXPECT_EQ(load(4, QStringLiteral("broken.qzg")), nullptr);
  EXPECT_EQ(load(4, QStringLiteral("broken.ddd")), nullptr);
  EXPECT_EQ(load(5, {}), nullptr);
  const auto good = load(4, QStringLiteral("good.qzg"));
  ASSERT_NE(good, nullptr);
  EXPECT_NEAR(good->LengthX(), 2, 1e-6);  // the file's second column is x
  EXPECT_DOUBLE_EQ(scale, 1.0);
  // The built-in artwork stands in for an empty models folder.
  for (int kind : {1, 2, 3}) {
    const auto model = LoadGliderModel(kind, {}, dir.path() + QStringLiteral("/none"), {}, 30, scale);
    ASSERT_NE(model, nullptr) << kind;
    EXPECT_GT(model->LengthX(), 3) << kind;
  }
  const QString sock = ModelPath(QString(), QStringLiteral("windsock.3DS"));
  ASSERT_FALSE(sock.isEmpty());
  const auto windsock = LoadModelFile(sock);
  ASSERT_NE(windsock, nullptr);
  EXPECT_EQ(windsock->Groups.size(), 3u);
  EXPECT_EQ(Load3dsBytes("not a 3ds file"), nullptr);
}

}  // namespace

namespace {

// The five terrain presets (precision, quality distance) and what they give:
// the full grid, and how far full detail reaches before it thins out.
TEST(Scene3dTerrainDetailTest, PresetsGridAndDistanceThresholds) {
  struct TCase {
    int precision;
    double quality;
    int grid;
  };
  const TCase presets[] = {{20, 0, 128}, {50, 0, 64}, {20, 3.0, 128}, {10, 0, 256}, {5, 3.0, 512}};
  for (const TCase& c : presets) {
    EXPECT_EQ(TerrainGridCells(c.precision), c.grid) << c.precision;
    // near is where full detail ends, 32 for quality 0 and 128 for 3.0; beyond it the cells halve
    // each time the distance doubles, from 16 to 8, 4 and 2.
    const double side = 32, near = side * (1 + c.quality);
    EXPECT_EQ(TerrainTileCells(16, 0, side, c.quality), 16);
    EXPECT_EQ(TerrainTileCells(16, near, side, c.quality), 16);
    EXPECT_EQ(TerrainTileCells(16, near * 1.01, side, c.quality), 8);
    EXPECT_EQ(TerrainTileCells(16, near * 2.01, side, c.quality), 4);
    EXPECT_EQ(TerrainTileCells(16, near * 4.01, side, c.quality), 2);
    EXPECT_EQ(TerrainTileCells(16, near * 1000, side, c.quality), 2);  // never below 2
  }
  // A greater quality distance keeps full detail farther out.
  EXPECT_LT(TerrainTileCells(16, 100, 32, 0), TerrainTileCells(16, 100, 32, 3.0));
  // Out-of-range settings still give a usable grid.
  EXPECT_EQ(TerrainGridCells(0), 512);
  EXPECT_EQ(TerrainGridCells(1000), 32);
}

}  // namespace
