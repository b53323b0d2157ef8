// The flight window's 3D page: the viewer is made when the page is shown
// and freed when it is hidden; the window feeds it flights, colours, the
// cursor and the refresh flags of the main window, and draws its ground
// textures with its own map drawing.
#include <QLabel>
#include <QPainter>
#include <QStackedWidget>
#include <cmath>

#include "core/app_paths.h"
#include "core/prompt.h"
#include "core/setting.h"
#include "flights/flight.h"
#include "flights/flight_hooks.h"
#include "flightviews/flight_win.h"
#include "flightviews/model3d.h"
#include "flightviews/tile_wait_dlg.h"
#include "flightviews/viewer3d.h"
#include "planning/airspace_container.h"

// Each hook is a function-local static: one instance is shared by every window, and it stays empty
// until the main window assigns it. For that reason the callers below test it before calling it.
std::function<bool()>& TFlightWin::Replay3dHook() {
  static std::function<bool()> hook;
  return hook;
}

std::function<std::pair<int, int>(const TLoLaRect&, double)>& TFlightWin::TileCountHook() {
  static std::function<std::pair<int, int>(const TLoLaRect&, double)> hook;
  return hook;
}

std::function<void()>& TFlightWin::PauseReplayHook() {
  static std::function<void()> hook;
  return hook;
}

std::function<void(TFlightWin&, TFlight&)>& TFlightWin::ReplayClockHook() {
  static std::function<void(TFlightWin&, TFlight&)> hook;
  return hook;
}

// A second call while a viewer exists does nothing. The scene's context holds pointers to this
// window's settings, colour scale and view state, and lambdas that capture this window. The scene
// therefore reads the window's current values rather than a snapshot.
void TFlightWin::Open3D() {
  if (FViewer3D) return;
  auto* viewer = new TViewer3d(PageControl);
  TScene3D& scene = viewer->Scene();
  scene.Context.Settings = &FSettings;
  scene.Context.Terrain = ProgramFlightServices().Terrain;
  scene.Context.Scale = &FScale;
  scene.Context.State = &FState;
  scene.Context.RenderTexture = [this](const T3dTextureRequest& r) { return Render3dTexture(r); };
  scene.Context.Airspace = [] { return ActiveAirspaceContainer(); };
  scene.Context.ModelsDir = GetModelsDir();
  scene.Context.LoadModel = [this](const TFlight& flight, double& modelScale) {
    return LoadGliderModel(FSettings.V3D_GliderStyle, FSettings.V3d_GliderFileNew, GetModelsDir(),
                           flight.Header().GliderType, flight.MeanStraightSpeed(), modelScale);
  };
  scene.Context.LoadWindSock = [] { return LoadModelFile(ModelPath(GetModelsDir(), QStringLiteral("windsock.3DS"))); };
  // Without a tile-count hook this returns true at once. Otherwise it works out a pixel size in
  // radians. Example: V3D_TextureSize 2048 and n 4 give px = 512. A box 0.02 rad wide at CosLat
  // 0.6 and 0.01 rad tall gives max(0.003, 0.0025) / 512, about 5.9e-6 rad per pixel. It returns
  // false only when the wait dialog is cancelled.
  scene.Context.WaitForTiles = [this](const T3dMapping& map, int n) {
    const auto& count = TileCountHook();
    if (!count) return true;
    const TLoLaRect box = LoLaRect(float(map.LonW()), float(map.LatN()), float(map.LonE()), float(map.LatS()));
    // The floor of 1 keeps px from reaching zero when the texture size is smaller than n, since px
    // divides below.
    const double px = std::max(1, FSettings.V3D_TextureSize / n);
    const double radPerPixel =
        std::max((map.LonE() - map.LonW()) / n * map.CosLat, (map.LatN() - map.LatS()) / n) / px;
    TTileWaitDlg dialog([&] { return count(box, radPerPixel); }, this);
    return dialog.Wait() != TTileWaitDlg::trCancel;
  };
  viewer->OnFrameRendered = [this] { FFrameDrawn = true; };
  viewer->OnPauseAnimation = [] {
    if (PauseReplayHook()) PauseReplayHook()();
  };
  // The replay clock is told only when the scene's selected index lies inside the scene and the
  // hook is installed. A scene item with no flight is skipped.
  viewer->OnTimeChanged = [this, viewer] {
    const int selected = viewer->Scene().Selected();
    if (selected < 0 || selected >= viewer->Scene().Count() || !ReplayClockHook()) return;
    if (TFlight* flight = viewer->Scene().Item(selected).Flight) ReplayClockHook()(*this, *flight);
  };
  PageControl->addWidget(viewer);
  FViewer3D = viewer;
  // This must come after FViewer3D is set, because Rebuild3D returns at once while it is null.
  Rebuild3D();
}

// The pointer is cleared before the delete. From then on Refresh3D, Recolour3D, Pose3D and
// Rebuild3D do nothing until Open3D runs again.
void TFlightWin::Close3D() {
  if (!FViewer3D) return;
  TViewer3d* viewer = FViewer3D;
  FViewer3D = nullptr;
  PageControl->removeWidget(viewer);
  delete viewer;
}

void TFlightWin::Rebuild3D() {
  if (!FViewer3D) return;
  TScene3D& scene = FViewer3D->Scene();
  try {
    scene.Clear();
    for (TFlight* f : FState.Flights) scene.AddFlight(f);
    scene.Select(FState.ActiveIndex);
    FViewer3D->Refresh(FState.Bounds.Low, FState.Bounds.High, rf3dAll);
  } catch (...) {
    // On any failure the viewer is discarded. The label page replaces it only if the 3D view was
    // the current one, so a rebuild from another view does not switch pages.
    const bool shown = View() == kView3D;
    Close3D();
    if (shown) PageControl->setCurrentWidget(PageView3D);
  }
}

// The flags are narrowed to 32 bits. A throwing refresh is swallowed, so a failure here does not
// close the page the way Rebuild3D does.
void TFlightWin::Refresh3D(intptr_t flags) {
  if (!FViewer3D) return;
  try {
    FViewer3D->Refresh(FState.Bounds.Low, FState.Bounds.High, static_cast<uint32_t>(flags));
  } catch (...) {
    // The scene keeps what it had.
  }
}

void TFlightWin::Recolour3D() {
  if (!FViewer3D) return;
  FViewer3D->Scene().RecolourTracks();
  if (FViewer3D->GlWidget()) FViewer3D->GlWidget()->update();
}

// A flight the scene does not hold is ignored. The active flight is made the scene's selection
// before its pose is updated.
void TFlightWin::Pose3D(TFlight* flight) {
  if (!FViewer3D) return;
  TScene3D& scene = FViewer3D->Scene();
  const int index = scene.IndexOf(flight);
  if (index < 0) return;
  if (flight == FState.Active() && scene.Selected() != index) scene.Select(index);
  // Replay posing needs all three: AniSel set, a hook installed, and the hook answering true.
  const bool replaying = FSettings.AniSel && Replay3dHook() && Replay3dHook()();
  FViewer3D->UpdatePose(index, replaying);
}

// FViewer3D is used without a null check, so this may only be called while the 3D page exists.
// Ctrl F11 and F12 scale the focal length by 0.9 and 1.1; for example 50 becomes 45, then 40.5 on
// a second F11.
bool TFlightWin::Key3D(int key, Qt::KeyboardModifiers mods) {
  TScene3D& scene = FViewer3D->Scene();
  const bool ctrl = mods & Qt::ControlModifier, shift = mods & Qt::ShiftModifier;
  T3dVector& cam = scene.Camera;
  const auto scaleCamera = [&](double factor) { cam = {cam.x * factor, cam.y * factor, cam.z * factor}; };
  if (ctrl && !shift) {
    switch (key) {
      case Qt::Key_F2:
        scene.Follow = !scene.Follow;
        if (scene.Follow) FViewer3D->UpdatePose(scene.Selected(), false);
        return true;
      case Qt::Key_F7:
        FSettings.View3dGliderDir = !FSettings.View3dGliderDir;
        FViewer3D->UpdatePose(scene.Selected(), false);
        return true;
      case Qt::Key_F8:
        PromptTell(TPromptKind::Information, scene.GetPositionText());
        return true;
      case Qt::Key_F11:
      case Qt::Key_F12:
        FSettings.View3dFocal *= key == Qt::Key_F11 ? 0.9 : 1.1;
        scene.FocalLength = FSettings.View3dFocal;
        if (FViewer3D->GlWidget()) FViewer3D->GlWidget()->update();
        return true;
      default:
        return false;
    }
  }
  // Ctrl together with Shift lands here and is never used.
  if (ctrl) return false;
  if (shift) {
    // Left and right turn the camera around its target, up and down tilt it.
    double pitch = 0, turn = 0;
    switch (key) {
      case Qt::Key_Left: turn = 3; break;
      case Qt::Key_Up: pitch = 3; break;
      case Qt::Key_Right: turn = -3; break;
      case Qt::Key_Down: pitch = -3; break;
      default: return false;
    }
    cam = OrbitCamera(cam, pitch, turn);
  } else if (key == Qt::Key_Up || key == Qt::Key_Down) {
    // Plain Up and Down scale all three camera components by 0.9 or 1.1, which moves the camera
    // along its line.
    scaleCamera(key == Qt::Key_Up ? 0.9 : 1.1);
  } else {
    return false;
  }
  // The scene is synced only after a camera change, before the repaint.
  scene.SyncCamera();
  if (FViewer3D->GlWidget()) FViewer3D->GlWidget()->update();
  return true;
}

QImage TFlightWin::Render3dTexture(const T3dTextureRequest& r) {
  QImage image(r.SizePx, r.SizePx, QImage::Format_RGB32);
  image.fill(Qt::white);
  if (r.LonE <= r.LonW || r.LatN <= r.LatS) return image;
  TMapTransformNumbers view;
  view.Kx = r.SizePx / (r.LonE - r.LonW);
  view.Ky = -r.SizePx / (r.LatN - r.LatS);
  view.Nx = -view.Kx * r.LonW;
  view.Ny = -view.Ky * r.LatN;
  // The layers chosen for 3D, without the track (the scene draws its own);
  // the window's state comes back whatever the drawing does.
  TRouteDrawRecord layers = FSettings.Draw3dV3;
  layers[40] = 0;
  // The metres per pixel along the latitude span become a scale number for a 96-dpi screen.
  // Example: 0.01 rad over 512 px is about 124.4 m per pixel, giving a scale of about 470,000.
  const double metresPerPixel = (r.LatN - r.LatS) * 6370775.0198391363 / r.SizePx;
  const int scale = static_cast<int>(std::clamp(metresPerPixel * 96 / 0.0254, 1.0, 2e9));
  // Direct vector drawing is forced on, and progress reporting is switched off, for the texture
  // only. The catch swallows exceptions, so the restore lines below always run.
  const bool direct = FDirectVectorMap;
  const auto progress = FOnProgress;
  const TFlightMapOptions options = FMapView.Options;
  FDirectVectorMap = true;
  FOnProgress = nullptr;
  try {
    QPainter canvas(&image);
    canvas.setRenderHint(QPainter::Antialiasing);
    TMapForm::DrawMap(canvas, image.rect(), scale, layers, view);
    // The task is drawn with map options built from the 3D layer choice. The window's own options
    // come back afterwards.
    if (layers[4] != 0) {
      FMapView.Options = TFlightMapOptions::From(FSettings, layers);
      FMapView.DrawTask(canvas, view);
    }
  } catch (...) {
    // the ground stays without its map; the view still shows the flight
  }
  FMapView.Options = options;
  FOnProgress = progress;
  FDirectVectorMap = direct;
  return image;
}
