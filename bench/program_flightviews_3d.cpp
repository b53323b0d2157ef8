// The 3D page: the attitude table of a ten-hour flight (36,000 fixes), a
// texture refresh at texture size 2048 with two textures a side and a stub
// map drawing, and one frame of five such flights at 1280 x 720. The frame
// needs OpenGL: run it under a virtual display with QT_QPA_PLATFORM=xcb
// (it reports an error on the offscreen platform).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QWindow>
#include <memory>
#include <vector>

#include "core/setting.h"
#include "flightviews/color_scale.h"
#include "flightviews/flight_view_state.h"
#include "flightviews/scene3d.h"
#include "flightviews/viewer3d.h"
#include "long_flight.h"

namespace {

// Each fixture owns its n flights in Owned, while State.Flights holds plain pointers into them, so
// the fixture must outlive every scene or viewer that is given its State. The bounds and the
// colour scale are built once, after all flights are in.
struct TFlights {
  std::vector<std::unique_ptr<TFlight>> Owned;
  TFlightViewState State;
  TColorScale Scale;
  explicit TFlights(int n) {
    for (int i = 0; i < n; ++i) Owned.push_back(LongBenchFlight(i));
    for (auto& f : Owned) State.Flights.push_back(f.get());
    State.ActiveIndex = 0;
    // Runs after every flight is added; the benchmarks below read State.Bounds for the mapping box
    // and for each Refresh.
    State.UpdateBounds();
    // The altitude scale is given the filled State, so it follows UpdateBounds.
    Scale.SetColorScale(cmAltitude, State);
  }
};

void BM_AttitudeTable(benchmark::State& state) {
  TFlights flights(1);
  const TFlight& f = *flights.Owned[0];
  // The box of the flight's bounds is mapped with 1024 and 1.5. The same 1.5 and the mapping's Ky
  // are passed to BuildAttitudeTable below.
  const T3dMapping map = T3dMapping::Make(flights.State.Bounds.Low.la, flights.State.Bounds.Low.lo,
                                          flights.State.Bounds.High.la, flights.State.Bounds.High.lo, 1024, 1.5);
  // Nodes are built once outside the timed loop, one per fix in fix order: x from longitude, y
  // from latitude and z from aa. Only the table build is timed.
  std::vector<T3dPoint> nodes;
  for (const TFix& fix : f.Fixes())
    nodes.push_back({float(map.X(fix.lo)), float(map.Y(fix.la)), float(map.Z(fix.aa))});
  for (auto _ : state) benchmark::DoNotOptimize(BuildAttitudeTable(nodes, f.Fixes(), 1.5, map.Ky));
  state.counters["fixes"] = double(nodes.size());
}
BENCHMARK(BM_AttitudeTable)->Unit(benchmark::kMillisecond);

void BM_TextureRefresh(benchmark::State& state) {
  TFlights flights(1);
  TSettingValues settings;
  settings.V3D_TextureSize = 2048;
  settings.V3D_TerrainSize = 1024;
  TScene3D scene;
  // The context keeps pointers to settings, scale and state. The scene is declared after them, so
  // it is destroyed before them.
  scene.Context.Settings = &settings;
  scene.Context.Scale = &flights.Scale;
  scene.Context.State = &flights.State;
  // A stub of the map drawing: a fill and a few lines per texture.
  scene.Context.RenderTexture = [](const T3dTextureRequest& r) {
    // A square image of the requested size, so texture size 2048 gives 2048 x 2048 images.
    QImage image(r.SizePx, r.SizePx, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    for (int k = 0; k < 50; ++k) p.drawLine(0, k * 20, r.SizePx, r.SizePx - k * 20);
    return image;
  };
  scene.AddFlight(flights.Owned[0].get());
  for (auto _ : state)
    scene.Refresh(flights.State.Bounds.Low, flights.State.Bounds.High, rf3dTextureSize | rf3dTerrain);
  state.counters["textures"] = double(scene.Textures().size());
}
BENCHMARK(BM_TextureRefresh)->Unit(benchmark::kMillisecond);

void BM_Frame(benchmark::State& state) {
  TFlights flights(5);
  TSettingValues settings;
  // Textures are off and no RenderTexture hook is set in this benchmark.
  settings.V3D_TextureEnable = false;
  TViewer3d viewer;
  TScene3D& scene = viewer.Scene();
  scene.Context.Settings = &settings;
  scene.Context.Scale = &flights.Scale;
  scene.Context.State = &flights.State;
  for (auto& f : flights.Owned) scene.AddFlight(f.get());
  // Selects flight 0, the same index as State.ActiveIndex.
  scene.Select(0);
  viewer.Refresh(flights.State.Bounds.Low, flights.State.Bounds.High, rf3dAll);
  viewer.resize(1280, 720);
  viewer.show();
  QElapsedTimer t;
  t.start();
  // Waits at most 3 s for the window to be exposed. windowHandle() is checked first, and the loop
  // also ends on the timeout.
  while (t.elapsed() < 3000 && !(viewer.windowHandle() && viewer.windowHandle()->isExposed()))
    QApplication::processEvents();
  // One more pass handles events posted once the window became exposed.
  QApplication::processEvents();
  // On any of these three failures the benchmark is skipped before its loop is entered.
  if (viewer.ShowsFailure() || !viewer.GlWidget() || !viewer.GlWidget()->isValid()) {
    state.SkipWithError("no OpenGL on this platform");
    return;
  }
  // Follow is turned off before the target and camera are set. The fixed view then stays the same
  // across iterations.
  scene.Follow = false;
  scene.Target = {512, 512, 0};
  scene.Camera = {0, -400, 600};
  // One frame per iteration, grabbed from the GL widget's framebuffer.
  for (auto _ : state) benchmark::DoNotOptimize(viewer.GlWidget()->grabFramebuffer());
  // Assumes all five flights have as many fixes as the first.
  state.counters["nodes"] = 5.0 * double(flights.Owned[0]->Count());
}
BENCHMARK(BM_Frame)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The platform must be chosen before QApplication is built. An explicit setting is kept, and
  // offscreen is the default, under which BM_Frame is skipped.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // QApplication is built first and may take its own arguments from argc/argv. The benchmark
  // library then parses what is left, and any argument it does not know ends the run with exit
  // code 1.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
