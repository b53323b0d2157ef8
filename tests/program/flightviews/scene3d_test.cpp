/*
 * Drives TScene3D through Refresh and its pose, colour and camera calls, using two straight
 * flights from the fixtures, flat ground with one peak, and a texture renderer that only counts
 * requests. The fixture points every Context pointer at its own members, then adds and selects the
 * flights. RefreshAll rebuilds from the state's bounding box with a flag mask, and Steps counts
 * which build steps ran. The last tests swap in rolling hills and check that terrain tiles of
 * different detail meet without gaps.
 */
#include "flightviews/scene3d.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/color_symbols.h"
#include "core/setting.h"
#include "flights/flight_hooks.h"
#include "flightviews/color_scale.h"
#include "flightviews_fixtures.h"

using namespace flightviews_test;

namespace {

// Ground at 600 m, except a 4800 m peak east of 15.0005°.
class TFakeTerrain : public IElevationSource {
 public:
  float GetElevation(bool, double lonRad, double) const override {
    // Degrees are converted to radians here; the bool and the latitude are ignored.
    return lonRad > 15.0005 * 3.14159265358979323846 / 180 ? 4800.0f : 600.0f;
  }
};

class Scene3dTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The first flight's 60 fixes match the 60 track nodes checked below.
    flights.push_back(LineFlight(60, 36000, 1, 800));
    flights.push_back(LineFlight(40, 36010, 1, 900));
    for (auto& f : flights) raw.push_back(f.get());
    state = StateOf(raw);
    scene.Context.Settings = &settings;
    scene.Context.Terrain = &terrain;
    scene.Context.Scale = &scale;
    scene.Context.State = &state;
    // Counts each texture request and answers with a plain green square of the requested size, so
    // tests can tell how many textures a refresh built.
    scene.Context.RenderTexture = [this](const T3dTextureRequest& r) {
      ++textures;
      QImage image(r.SizePx, r.SizePx, QImage::Format_RGB32);
      image.fill(Qt::green);
      return image;
    };
    for (TFlight* f : raw) scene.AddFlight(f);
    scene.Select(0);
  }
  bool RefreshAll(uint32_t flags = rf3dAll) { return scene.Refresh(state.Bounds.Low, state.Bounds.High, flags); }

  std::vector<std::unique_ptr<TFlight>> flights;
  std::vector<TFlight*> raw;
  TFlightViewState state;
  TColorScale scale;
  TSettingValues settings;
  TFakeTerrain terrain;
  TScene3D scene;
  int textures = 0;
};

TEST_F(Scene3dTest, EachFlagRunsTheStepsOfItsMask) {
  settings.V3D_TextureSize = 256;  // small textures keep the test quick
  ASSERT_TRUE(RefreshAll());
  // Bit 5, for example, is in 0xC427 and in 0x8520, so it rebuilds both textures and terrain,
  // while bit 18 (0x40000) rebuilds only the windsock; tracks and items run on every refresh.
  for (int bit = 0; bit < 19; ++bit) {
    const uint32_t flag = 1u << bit;
    // Copied, because after refers to the live Steps.
    const TScene3D::TStepCounts before = scene.Steps;
    ASSERT_TRUE(RefreshAll(flag));
    const TScene3D::TStepCounts& after = scene.Steps;
    const auto ran = [](int a, int b) { return b - a; };
    EXPECT_EQ(ran(before.Textures, after.Textures), (flag & 0xC427) ? 1 : 0) << bit;
    EXPECT_EQ(ran(before.Terrain, after.Terrain), (flag & 0x8520) ? 1 : 0) << bit;
    EXPECT_EQ(ran(before.Sky, after.Sky), (flag & 0x80) ? 1 : 0) << bit;
    EXPECT_EQ(ran(before.Models, after.Models), (flag & 0x240) ? 1 : 0) << bit;
    EXPECT_EQ(ran(before.Airspace, after.Airspace), (flag & 0x8) ? 1 : 0) << bit;
    EXPECT_EQ(ran(before.Camera, after.Camera), (flag & 0x10000) ? 1 : 0) << bit;
    EXPECT_EQ(ran(before.WindSock, after.WindSock), (flag & 0x40000) ? 1 : 0) << bit;
    EXPECT_EQ(ran(before.Tracks, after.Tracks), 1) << bit;
    EXPECT_EQ(ran(before.Items, after.Items), 1) << bit;
  }
}

TEST_F(Scene3dTest, CancelledTileWaitLeavesTheSceneAsItWas) {
  ASSERT_TRUE(RefreshAll());
  const T3dMapping map = scene.Mapping();
  const std::vector<T3dPoint> track = scene.Item(0).Track;
  const TScene3D::TStepCounts before = scene.Steps;
  settings.Draw3dV3[59] = 1;  // satellite tiles in the texture
  int asked = 0;
  // Returning false cancels the refresh while it waits for tiles, and this must be asked exactly
  // once.
  scene.Context.WaitForTiles = [&](const T3dMapping&, int) {
    ++asked;
    return false;
  };
  TFix low = state.Bounds.Low, high = state.Bounds.High;
  low.la -= 0.01, high.lo += 0.01;  // another box: a finished refresh would move everything
  EXPECT_FALSE(scene.Refresh(low, high, rf3dAll));
  EXPECT_EQ(asked, 1);
  // Nothing has moved: the mapping, the step counts and the track nodes are the same as before the
  // cancelled refresh.
  EXPECT_EQ(scene.Mapping().Ky, map.Ky);
  EXPECT_EQ(scene.Mapping().Nx, map.Nx);
  EXPECT_EQ(scene.Steps.Textures, before.Textures);
  EXPECT_EQ(scene.Steps.Tracks, before.Tracks);
  ASSERT_EQ(scene.Item(0).Track.size(), track.size());
  EXPECT_EQ(scene.Item(0).Track[5].x, track[5].x);
  // Skip (or all tiles there) goes on.
  scene.Context.WaitForTiles = [](const T3dMapping&, int) { return true; };
  EXPECT_TRUE(scene.Refresh(low, high, rf3dAll));
  EXPECT_NE(scene.Mapping().Ky, map.Ky);
}

TEST_F(Scene3dTest, TexturesTerrainAndTracks) {
  settings.V3D_TextureSize = 2048;
  settings.V3D_TerrainSize = 1024;
  ASSERT_TRUE(RefreshAll());
  // A 2048 texture over 1024 terrain gives 2 a side, so 4 textures, each 2048 / 2 = 1024 wide.
  EXPECT_EQ(scene.TexturesPerSideN(), 2);
  EXPECT_EQ(textures, 4);
  ASSERT_EQ(scene.Textures().size(), 4u);
  EXPECT_EQ(scene.Textures()[0].width(), 1024);
  const T3dMapping& m = scene.Mapping();
  // The 4800 m peak keeps its height.
  bool peak = false;
  for (float h : scene.Heights()) peak = peak || std::abs(m.Alt(h) - 4800) < 0.5;
  EXPECT_TRUE(peak);
  // Tracks never run below the ground (plus 5 m); shadows lie on it.
  const T3dItem& item = scene.Item(0);
  ASSERT_EQ(item.Track.size(), 60u);
  for (size_t k = 0; k < item.Track.size(); ++k) {
    EXPECT_GE(item.Track[k].z, item.Shadow[k].z);
    const double groundM = m.Alt(item.Shadow[k].z);
    // So each shadow sits at 605 or 4805 m.
    EXPECT_TRUE(std::abs(groundM - 605) < 0.01 || std::abs(groundM - 4805) < 0.01) << groundM;
  }
  EXPECT_EQ(item.Attitudes.size(), item.Track.size());
  // The glider stands on its fix.
  EXPECT_TRUE(item.Posed);
  EXPECT_GE(item.Position.z, item.Marker.z + 5 * m.Kz - 1e-4);

  // Without relief: one texture over the whole plate, tracks 1 m above it.
  settings.View3dRelief = false;
  textures = 0;
  ASSERT_TRUE(RefreshAll());
  EXPECT_EQ(textures, 1);
  EXPECT_EQ(scene.Textures()[0].width(), 2048);
  EXPECT_TRUE(scene.Heights().empty());
}

TEST_F(Scene3dTest, TrackColoursAndReplayBlending) {
  // The two flights get hues 0.1 and 0.4, that is Offset, then Offset plus Factor.
  scale.Mode = cmMultiple;
  scale.Factor = 0.3;
  scale.Offset = 0.1;
  ASSERT_TRUE(RefreshAll());
  EXPECT_EQ(scene.Item(0).Colors[3], HueToColor(0.1));
  EXPECT_EQ(scene.Item(1).Colors[3], HueToColor(0.4));
  scale.Mode = cmFixed;
  // RecolourTracks repaints without a refresh; in fixed mode item 1 takes the low 24 bits of the
  // four bytes at DrawRouteV3[8].
  scene.RecolourTracks();
  int32_t route = 0;
  std::memcpy(&route, &settings.DrawRouteV3[8], 4);
  EXPECT_EQ(scene.Item(1).Colors[0], uint32_t(route) & 0xFFFFFF);

  // While replaying with AniSel only the nodes around the cursor stay opaque.
  settings.AniBefore = 10;
  settings.AniAfter = 5;
  settings.V3D_BlendSel = 1;
  settings.V3D_BlendUnSel = 0.1;
  TFlight& f = *raw[0];
  // Fix 30 is the cursor, and true runs the replay case.
  f.SetCurrentFix(30);
  scene.UpdatePose(0, true);
  const T3dItem& item = scene.Item(0);
  for (int k = 0; k < 60; ++k) {
    const int dt = item.Times[size_t(k)] - f.CurrentFix().tsec;
    // AniBefore 10 and AniAfter 5 give the open window -10 < dt < 5; outside it, BlendUnSel 0.1
    // applies.
    EXPECT_FLOAT_EQ(item.Alpha[size_t(k)], dt > -10 && dt < 5 ? 1.0f : 0.1f) << k;
  }
  EXPECT_TRUE(scene.Blending);
  // Stopped: every node opaque again.
  scene.UpdatePose(0, false);
  for (float a : item.Alpha) EXPECT_FLOAT_EQ(a, 1.0f);
  EXPECT_FALSE(scene.Blending);
}

TEST_F(Scene3dTest, CameraFollowsTheSelectedGliderAndSyncsSettings) {
  settings.View3dDis = 3000;
  settings.View3dDir = 1.0;
  ASSERT_TRUE(RefreshAll());
  const T3dMapping& m = scene.Mapping();
  // The camera's horizontal offset, converted back to metres, equals View3dDis.
  EXPECT_NEAR(std::hypot(scene.Camera.x, scene.Camera.y) * m.MetresPerUnit, 3000, 1e-6);
  raw[0]->SetCurrentFix(20);
  scene.UpdatePose(0, false);
  // The target follows the attitude table at the fix's fractional position d.
  const TD3D a = GetAttitude(scene.Item(0).Attitudes, raw[0]->CurrentFix().d);
  EXPECT_FLOAT_EQ(scene.Target.x, a.TargetX);
  scene.Camera = {-10, 0, 5};
  // A camera 10 units along negative x reads back as direction π/2, as in the numbers test, and a
  // distance of 10 × MetresPerUnit metres.
  scene.SyncCamera();
  EXPECT_NEAR(settings.View3dDir, 3.14159265358979323846 / 2, 1e-9);
  EXPECT_NEAR(settings.View3dDis, 10 * m.MetresPerUnit, 1e-6);
  scene.RemoveFlight(raw[0]);
  EXPECT_EQ(scene.Count(), 1);
  EXPECT_EQ(scene.Selected(), -1);
}

}  // namespace

namespace {

// Rolling hills: every sample differs, so a gap between tiles would show.
class THillTerrain : public IElevationSource {
 public:
  float GetElevation(bool, double lonRad, double latRad) const override {
    return static_cast<float>(900 + 300 * std::sin(lonRad * 3000) * std::cos(latRad * 2300));
  }
};

// Heights along one tile edge: the points of a mesh on x = at (or y = at),
// sorted along the edge.
std::vector<std::pair<double, double>> EdgePoints(const std::vector<float>& xyz, bool vertical, double at) {
  std::vector<std::pair<double, double>> points;
  for (size_t k = 0; k + 2 < xyz.size(); k += 3) {
    // xyz holds flat x, y, z triples; vertical means an edge at x = at, whose points run along y.
    const double across = vertical ? xyz[k] : xyz[k + 1], along = vertical ? xyz[k + 1] : xyz[k];
    if (std::abs(across - at) < 1e-6) points.emplace_back(along, xyz[k + 2]);
  }
  std::sort(points.begin(), points.end());
  points.erase(std::unique(points.begin(), points.end()), points.end());
  return points;
}

// Every point of one edge lies on the other's polyline.
void ExpectOnLine(const std::vector<std::pair<double, double>>& points,
                  const std::vector<std::pair<double, double>>& line, const char* what) {
  ASSERT_GE(line.size(), 2u) << what;
  for (const auto& [along, z] : points) {
    // Finds the first line point not before along, with 1e-6 slack. An exact match compares
    // heights; otherwise the point must lie between two line points and match their linear
    // interpolation within 1e-4.
    auto hi = std::lower_bound(line.begin(), line.end(), std::pair<double, double>{along - 1e-6, -1e30});
    ASSERT_NE(hi, line.end()) << what;
    if (std::abs(hi->first - along) < 1e-6) {
      EXPECT_NEAR(hi->second, z, 1e-4) << what << " at " << along;
      continue;
    }
    ASSERT_NE(hi, line.begin()) << what;
    const auto lo = hi - 1;
    const double w = (along - lo->first) / (hi->first - lo->first);
    EXPECT_NEAR(lo->second * (1 - w) + hi->second * w, z, 1e-4) << what << " at " << along;
  }
}

TEST_F(Scene3dTest, GroundDetailFallsWithDistanceWithoutGaps) {
  THillTerrain hills;
  scene.Context.Terrain = &hills;
  settings.V3D_TextureSize = 2048;
  settings.V3D_TerrainSize = 1024;
  settings.V3D_CLODPrecision = 5;  // "Very high": 512 cells a side
  settings.V3D_QualityDistance = 0;
  ASSERT_TRUE(RefreshAll());
  // Tiles per side times full cells per tile give the whole grid, and tiles per side is a multiple
  // of textures per side, so each tile's uv stays within one texture, as checked below.
  const int t = scene.TerrainTilesPerSide(), full = scene.TerrainFullCells();
  ASSERT_EQ(t % scene.TexturesPerSideN(), 0);
  EXPECT_EQ(t * full, scene.GridCells());
  // From low over the south-west corner: fine there, coarse far away.
  const T3dPoint eye{5, 5, scene.GroundAt(5, 5) + 2.0f};
  const std::vector<int> detail = scene.TerrainDetail(eye);
  ASSERT_EQ(detail.size(), size_t(t) * size_t(t));
  // The tile under the eye keeps full detail, and the far corner drops to the floor of 2.
  EXPECT_EQ(detail.front(), full);
  EXPECT_EQ(detail.back(), 2);
  std::vector<std::vector<float>> meshes(detail.size());
  size_t triangles = 0;
  for (int c = 0; c < t; ++c)
    for (int r = 0; r < t; ++r) {
      std::vector<float> uv;
      auto& xyz = meshes[size_t(c) * size_t(t) + size_t(r)];
      scene.TerrainTileMesh(c, r, detail, xyz, uv);
      ASSERT_EQ(xyz.size() / 3, uv.size() / 2);
      for (float u : uv) ASSERT_TRUE(u >= -1e-4f && u <= 1.0001f);
      triangles += xyz.size() / 9;
    }
  // A full grid would have 2 × cells² triangles; falling detail keeps this under a tenth of that.
  EXPECT_LT(triangles, size_t(scene.GridCells()) * size_t(scene.GridCells()) * 2 / 10);
  // Neighbours of different detail meet along one line.
  const double side = scene.Mapping().Size / t;
  int mixed = 0;
  for (int c = 0; c < t; ++c)
    for (int r = 0; r < t; ++r) {
      const auto& a = meshes[size_t(c) * size_t(t) + size_t(r)];
      if (c + 1 < t) {
        const auto& b = meshes[size_t(c + 1) * size_t(t) + size_t(r)];
        const auto ea = EdgePoints(a, true, (c + 1) * side), eb = EdgePoints(b, true, (c + 1) * side);
        // Edges with different point counts join tiles of different detail; at least one must
        // exist for the seam check to mean anything.
        mixed += ea.size() != eb.size();
        ExpectOnLine(ea, eb, "east edge");
        // Checking both ways leaves no vertex of either side off the other's line, so no crack
        // opens.
        ExpectOnLine(eb, ea, "west edge");
      }
      if (r + 1 < t) {
        const auto& b = meshes[size_t(c) * size_t(t) + size_t(r + 1)];
        const auto ea = EdgePoints(a, false, (r + 1) * side), eb = EdgePoints(b, false, (r + 1) * side);
        mixed += ea.size() != eb.size();
        ExpectOnLine(ea, eb, "north edge");
        ExpectOnLine(eb, ea, "south edge");
      }
      // An ASSERT inside ExpectOnLine only leaves that helper, so the loop stops here.
      if (HasFatalFailure()) return;
    }
  EXPECT_GT(mixed, 0);
  // A greater quality distance draws more of the ground in full.
  settings.V3D_QualityDistance = 3.0;
  // TerrainDetail reads the setting afresh, with no refresh needed.
  const std::vector<int> finer = scene.TerrainDetail(eye);
  EXPECT_GT(std::count(finer.begin(), finer.end(), full), std::count(detail.begin(), detail.end(), full));
}

}  // namespace
