// The 3D page of a flight window: the scene of TScene3D drawn with OpenGL,
// the camera under the mouse, the move timer of the replay, the heading
// read-out and labels. When no usable graphics context or shader can be
// had it shows "No 3D graphics available" instead.
#pragma once

#include <QLabel>
#include <QMatrix4x4>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <QPoint>
#include <QTimer>
#include <functional>
#include <memory>

#include "flightviews/scene3d.h"

class QOpenGLShaderProgram;
class QOpenGLTexture;
class QStackedLayout;
class TViewer3d;

// The drawing surface; everything it shows comes from its viewer's scene.
class T3dGlWidget : public QOpenGLWidget, protected QOpenGLFunctions {
  Q_OBJECT
 public:
  explicit T3dGlWidget(TViewer3d& viewer, QWidget* parent = nullptr);
  ~T3dGlWidget() override;
  bool Failed() const noexcept { return FFailed; }
  // Tests: the next context fails as a broken driver would.
  static bool& ForceFailure();

 Q_SIGNALS:
  void GraphicsFailed();
  void FrameRendered();

 protected:
  void initializeGL() override;
  void resizeGL(int w, int h) override;
  void paintGL() override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void showEvent(QShowEvent* e) override;

 private:
  struct TGpu;
  void Fail();
  void Upload(const QVector3D& eye);
  void ReleaseGpu();
  void DrawScene(const QMatrix4x4& viewProj, const QVector3D& eye);
  void DrawHud();

  TViewer3d& FViewer;
  bool FFailed = false;
  std::unique_ptr<TGpu> FGpu;
  QPoint FLast, FPress;
  QMatrix4x4 FLastViewProj;
  QMetaObject::Connection FContextGone;
};

class TViewer3d : public QWidget {
  Q_OBJECT
 public:
  explicit TViewer3d(QWidget* parent = nullptr);
  ~TViewer3d() override;

  TScene3D& Scene() noexcept { return FScene; }
  const TScene3D& Scene() const noexcept { return FScene; }
  // The drawing surface; null on a platform without OpenGL.
  T3dGlWidget* GlWidget() const noexcept { return FGl; }
  // An OpenGL context can be had here (and no failure is forced).
  static bool GraphicsAvailable();
  // True once the graphics failed and the message is shown.
  bool ShowsFailure() const noexcept;
  QLabel* FailureLabel() const noexcept { return FFailure; }

  // The flights' box changed or the flags name parts to rebuild.
  bool Refresh(const TFix& low, const TFix& high, uint32_t flags);
  void UpdatePose(int index, bool animating);
  void SelectFlight(int index);

  // Replay speed of a both-buttons drag (s per timer tick) and the timer.
  int MoveSpeed = 0;
  QTimer MoveTimer;
  // The selected flight's time moved by the move timer.
  std::function<void()> OnTimeChanged;
  // Each frame drawn (the replay's one step per frame while playing).
  std::function<void()> OnFrameRendered;
  // Both mouse buttons down: the replay pauses.
  std::function<void()> OnPauseAnimation;
  // The heading read-out and labels (kept for tests and the HUD).
  QString HeadingReadOut() const;

  // The mouse rules, callable without a real mouse.
  void MouseDown(QPoint at, Qt::MouseButtons buttons);
  void MouseMove(QPoint at, Qt::MouseButtons buttons);
  void MouseUp();
  void Wheel(int notches);

 private:
  void MoveTimerTimer();

  TScene3D FScene;
  QStackedLayout* FStack = nullptr;
  T3dGlWidget* FGl = nullptr;
  QLabel* FFailure = nullptr;
  QPoint FLastMouse, FPressMouse;
};
