// The base of every window that shows a map (waypoints and tasks, flights,
// competitions): an MDI child that owns the geographic view (a linear
// longitude/latitude-to-pixel transform with a zoom text and a zoom
// history), draws the map layers in a fixed order and the grid, hints and
// temporary figures over them, and handles zoom, scrolling and the mouse.
#pragma once

#include <QEvent>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

#include "core/fix.h"
#include "core/main_messages.h"
#include "core/setting.h"
#include "mapviews/map_layers.h"
#include "mapviews/opt_route.h"
#include "mapviews/overlay_hint.h"
#include "mapviews/zoom_history.h"
#include "widgets/child_windows.h"
#include "widgets/paint_win.h"

class QAction;
class QMdiArea;
class QMenu;
class QStackedWidget;
class QTimer;
class TPaintWin;
class TQZTransform;
class TTask;
class TWpContainer;

// Posted by a map window to itself on resize (collapsed to one).
inline constexpr QEvent::Type MapResizedEvent = static_cast<QEvent::Type>(QEvent::User + UM_MAPRESIZED);

// The view code of the map page.
inline constexpr uint8_t kMapView = 4;

class TMapForm : public QWidget, public IMapChild {
  Q_OBJECT
 public:
  // settings: the program's option values as start-up loaded them (not
  // owned; they outlive the window). A derived window that overrides SetZoom
  // applies its own start zoom.
  explicit TMapForm(TSettingValues& settings, QWidget* parent = nullptr);
  ~TMapForm() override;

  // --- The nine virtual operations, in slot order
  // The whole picture: DrawMap then DrawGrid. flag is ignored by the base.
  virtual void DoDraw(QPainter& canvas, const QRect& rect, uint8_t flag, int scale, const TRouteDrawRecord& layers,
                      const TMapTransformNumbers& view);
  // The map layers in their fixed order.
  virtual void DrawMap(QPainter& canvas, const QRect& rect, int scale, const TRouteDrawRecord& layers,
                       const TMapTransformNumbers& view);
  virtual void UpdateCaption() {}
  virtual void SaveAs() { UpdateCaption(); }
  virtual void SetView(uint8_t view);
  virtual QString GetZoomText() const;
  // Applies a zoom text chosen by the user (map view only).
  virtual void SetZoomText(const QString& text);
  // Reads a zoom text ("1:500000", "2x", "100km", "mouse" or a name for
  // OnNamedZoom) and rebuilds the transform. An empty text is "1:500000".
  virtual void SetZoom(const QString& text, bool forceRepaint);
  // Renders the box (rad) into a picture of size (one side may be 0) with
  // border pixels; cosine 0 takes that of the mean latitude. False, with a
  // message, when the box has no width or height.
  virtual bool RenderToBitmap(QImage& bitmap, QSize size, int border, uint8_t flag, double cosine, double lat1,
                              double lon1, double lat2, double lon2);
  // DoDraw with the window's transform replaced by the view's for the
  // duration (printing and pictures draw through their own).
  void DrawThrough(QPainter& canvas, const QRect& rect, uint8_t flag, int scale, const TRouteDrawRecord& layers,
                   const TMapTransformNumbers& view);

  // --- Grid
  void DrawGrid(QPainter& canvas, const QRect& rect, const TRouteDrawRecord& layers, const TMapTransformNumbers& view);
  // Where the window draws over the grid of rect, so no grid label goes
  // there (pixels); none in the base.
  virtual QRect GridKeepClear(const QRect& rect) const { return {}; }

  // --- IMapChild
  void RedrawMap() override;
  bool MapButtonHeld() const override { return FMouseDown; }

  // --- Callbacks of derived windows
  std::function<void(QObject* sender, int percent, const QString& text)> FOnProgress;
  std::function<void(double lonRad, double latRad, double elevationM)> FOnMapDblClick;
  // (lower-case text, express-as-distance flag): may set FCenter, the scales, and clear the flag.
  std::function<void(const QString& text, bool& asDistance)> FOnNamedZoom;
  // The waypoint container the map's mouse acts on; none by default.
  std::function<TWpContainer*()> FActiveWpContainer;

  // --- View
  TMapTransformNumbers Numbers() const noexcept { return FView; }
  // Replaces the transform numbers (derived windows' named zooms, tests).
  void SetNumbers(const TMapTransformNumbers& view);
  const ITransform* Transform() const noexcept;
  int PixelsPerInch() const noexcept { return FPixelsPerInch; }
  void SetPixelsPerInch(int ppi) noexcept { FPixelsPerInch = ppi; }
  // Map scale denominator n of 1:n.
  int ScaleDenominator() const noexcept;
  double MetersPerPixel() const noexcept { return FMetersPerPixel; }
  double PickTolerance() const noexcept { return FPickTolerance; }
  const TZoomHistoryList& ZoomHistory() const noexcept { return FZoomHistory; }
  TZoomHistoryList& ZoomHistory() noexcept { return FZoomHistory; }
  uint8_t View() const noexcept { return FViewCode; }
  TPaintWin* PaintWindow() const noexcept { return RtePB; }
  TSettingValues& Settings() const noexcept { return FSettings; }
  QSize ClientSize() const;
  bool HasContentBounds() const noexcept;
  // The previous zoom: the entry before the last becomes the view.
  bool ZoomBack();

  // The paint window's scroll handler: moves the view by dx, dy pixels,
  // shortening them so that the antimeridian and the poles stay outside.
  void RtePBScroll(int& dx, int& dy);
  // FCenter from the transform at the middle of the client area.
  void UpdateCenter();

  // --- Mouse
  void ApplyMouseMode();
  int GetMouseMode() const noexcept;
  bool Measuring() const noexcept { return FMeasuring; }
  bool RubberBand() const noexcept { return FRubberBand; }
  int MouseWp() const noexcept { return FMouseWp; }
  double PointerElevation() const noexcept { return FPointerElevation; }
  // The last text written to the status bar.
  const QString& StatusText() const noexcept { return FStatusText; }
  // Over the waypoint hint, the airspace hint or the extra hint.
  bool AnyHintShown() const;
  TOverlayHint& WpHint() noexcept { return *FWpHint; }
  TOverlayHint& AsHint() noexcept { return *FAsHint; }
  // The hover look-up: the waypoint nearest to the point within the pick tolerance, -1 none.
  int WaypointAt(double lonRad, double latRad);
  // The first shown airspace of the active container at the point, -1 none.
  int AirspaceAt(double lonRad, double latRad);
  // "Check Airspace Here" for the last pointer position: lists every shown
  // airspace there in the airspace hint and selects them.
  void AsHereItemClick();
  // Decides at each opening which items of the context menu show.
  virtual void ChildPopupPopup();
  // Puts the tile developer items at the end of the context menu.
  void AddTileItems();
  // The waypoint items of the context menu, shown by the pointer's place:
  // "Waypoint Here" on empty map, edit and remove over a waypoint.
  void AddWaypointItems();
  QAction* WpHereItem = nullptr;
  QAction* WpEditItem = nullptr;
  QAction* WpRemoveItem = nullptr;
  int FPopupWp = -1;  // the waypoint under the pointer at the last opening, -1 none

  // The map's context menu and its items (owned by the window).
  QMenu* ChildPopup = nullptr;
  QAction* AsHereItem = nullptr;
  // The tile developer items, made again at each opening for the pointer's tile.
  QList<QAction*> FTileItems;

  // Draws the grid, hints and temporary figures over the picture (the
  // after-paint pass, which never redraws map layers).
  void PaintOverlays(QPainter& canvas, const QRect& client);

  // --- Pictures
  // Saves the view as a picture of the settings' size, through the dialog.
  void SaveBitmap(const QString& fileName);
  void SaveJpegDialog(const QString& fileName);
  // Without a dialog; the name's extension becomes ".jpg".
  void SaveJpeg(const QString& fileName);
  // The shown box rendered at the settings' picture size; false when refused.
  bool RenderShownMap(QImage& bitmap);

  // --- Wheel zoom
  // The main window's hint with several pages: turns to the next (true) or
  // previous page and returns true; false when no such hint is showing. By
  // default the program's picture hint (picture_hints.h).
  std::function<bool(bool next)> FOnHintPage;
  // Each frame of a smooth wheel step (percent of the old picture, the frame).
  std::function<void(int percent, const QImage& frame)> FOnWheelFrame;
  // The last frame of a smooth wheel step is on screen, waiting for the map at the new scale.
  bool WheelZoomPending() const noexcept { return FWheelFrameShown; }
  // The wait after a smooth wheel step is over: the map is drawn at the new scale.
  void FinishWheelZoom();
  int FMinFrameTime = 0;  // ms, the shortest time a frame is shown (0: as fast as drawn)

  // --- Route editing: one task edited with the mouse on a copy, stored
  // back into the caller's task when editing ends and the copy differs.
  // task: the caller's task (not owned; it must outlive the editing).
  void StartRouteEdit(TTask* task, bool freePointsAllowed, bool endWhenIdle);
  // Leaves editing, storing a changed copy. Nothing when not editing.
  void EndRouteEdit();
  bool RouteEditing() const noexcept { return FRouteEdit; }
  // The edited copy; nullptr when not editing.
  TTask* EditTask() const noexcept { return FEditTask.get(); }
  // The task point following the pointer, -1 none.
  int DragPoint() const noexcept { return FDragPoint; }
  int HoverPoint() const noexcept { return FHoverPoint; }
  void SetInsertPointMode(bool on);
  void SetDeletePointMode(bool on);
  bool InsertPointMode() const noexcept { return FInsertMode; }
  bool DeletePointMode() const noexcept { return FDeleteMode; }
  // A press at the position (rad): true when it changed the task or picked a point.
  bool EditAtPoint(Qt::KeyboardModifiers shift, Qt::MouseButtons buttons, bool doubleClick, double latRad,
                   double lonRad);
  // Escape: a picked point goes back, a new one goes away; with nothing
  // pending, editing ends when the starter asked for it.
  void FinishPointEdit();
  // A point still being placed is never stored: it goes as Escape would
  // take it (editing goes on). Nothing when no point is being placed.
  void DropPlacement();
  // The edited copy as it would be stored: without the point being placed
  // (a picked one back where it was); nullptr when not editing.
  std::unique_ptr<TTask> SettledEditTask() const;
  // The edited copy becomes the task (as stored), with the point being
  // placed put back where it follows the pointer; when the task no longer
  // fits that point, the placement ends.
  void ReassignEditTask(const TTask& task);
  // The weather plan of the copy is rebuilt now when an edit left it stale.
  void FlushPlan();
  // The FAI areas of the copy over the chosen side (FFaiAreaRotation).
  void DrawFaiArea(QPainter& canvas, const QRect& clip, const TMapTransformNumbers& view);
  int FFaiAreaRotation = 0;
  // Called when editing started, after every edit of the copy, and when the
  // copy was stored into the caller's task.
  std::function<void(TMapForm*)> FOnRouteEditStart;
  std::function<void()> FOnTaskEdited;
  std::function<void(TMapForm*)> FOnTaskStored;
  // Rebuilds the weather plan of a task (none: the plan stays as it is).
  std::function<void(TTask& task)> FOnPlanTask;
  // The task properties of a point's zone (a double click inside it): true when confirmed.
  std::function<bool(TTask& task, int point)> FOnTaskOptions;
  // "Modify &Zone": shown in the map view while editing with the pointer in
  // a point's zone; opens the task properties on that zone for the edited copy.
  QAction* PopupModifyOz = nullptr;
  void PopupModifyOzClick();
  // The point whose zone the pointer was in when the context menu opened, -1 none.
  int ZonePoint() const noexcept { return FZonePoint; }
  // A competition window is open: no free points (none: no competition).
  std::function<bool()> FCompetitionOpen;

  // Posts UM_REFRESHMAPS to the main window.
  void RequestMapRefresh();

  // Web routing: the window's route, made on first use while OptEnabled is
  // on (null otherwise).
  TOptRoute* OptRoute() const noexcept { return FOptRoute.get(); }

  // Receiver of the main-window messages (the main window when null).
  void SetMessageTarget(QObject* target) { FMessageTarget = target; }

  // Whether the window draws weather layers and the wind animation.
  bool FWeatherLayers = false;
  // Wind animation: the frame shown next, the least time between two frames
  // (ms; 0: every paint shows the next one) and when the frame last changed
  // (ms of a steady clock).
  int FWindFrame = 0;
  int FWindFrameInterval = 0;
  int64_t FWindFrameTick = 0;
  // Draw the vector map directly instead of base map tiles.
  bool FDirectVectorMap = false;
  // Content bounds (the flight window's flights, an edited task); zero: none.
  TFix FBoundsLow, FBoundsHigh;
  TFix FCenter;  // the geographic point at the centre of the map
  // The third hint slot of derived windows (not owned).
  TOverlayHint* FExtraHint = nullptr;

 Q_SIGNALS:
  // The zoom text of the view changed (for the main window's zoom box).
  void ZoomTextChanged(const QString& text);

 protected:
  bool event(QEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  // The map's own resizes (its page shown for the first time) re-zoom too.
  bool eventFilter(QObject* watched, QEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void keyReleaseEvent(QKeyEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;

  // Paint window events.
  virtual void RtePbPaint();
  virtual void RtePbPaintAfter();
  virtual void RtePbMouseDown(QMouseEvent* e);
  virtual void RtePbMouseMove(QMouseEvent* e);
  virtual void RtePbMouseUp(QMouseEvent* e);
  // The cursor for the paint window's state and the hint under the pointer.
  virtual void RtePBCursorChange(TCursorState state, QCursor& cursor);
  void FormActivate();
  void PostToMain(int message);
  void ShowStatus(const QString& text);
  // Rebuilds FTransform and the derived quantities from the numbers.
  void RebuildTransform();

  QStackedWidget* PageControl = nullptr;
  QWidget* PageRoute = nullptr;
  TPaintWin* RtePB = nullptr;
  TMapTransformNumbers FView;
  QString FZoomText;
  uint8_t FViewCode = 0;

 private:
  void TakePointer(QPoint p);
  void DrawFigures(QPainter& canvas);
  void ShowWaypointHint(int index);
  // The container's highlight follows the airspace line under the pointer.
  void HighlightAirspace(const void* object);
  void HintTimer();
  // The main window's picture hint follows the waypoint under the pointer
  // (FMouseWp): armed over one with pictures, its text ended on leaving it.
  void UpdatePictureHint(const QPoint& globalPos);
  // A smooth wheel step from the picture on screen; false when there is none to animate.
  bool AnimateWheelStep(QPoint pivot, bool out);
  void DropWheelFrame();
  // Route editing steps.
  void MovePoint(const QString* name, double latRad, double lonRad);
  void InsertEditPoint(double latRad, double lonRad);
  void DeleteEditPoint();
  void EditBoundsFromTask();
  void RecalcPlan();
  void DrawRouteEditOverlay(QPainter& canvas, const QRect& client);
  void AddTaskZoneItems();
  void UpdateTaskZoneItems();
  int FZonePoint = -1;
  // The cursor of route editing at the pointer, 0 for none.
  int RouteEditCursor(TCursorState state) const;

 protected:
  // State derived windows read and adjust.
  TSettingValues& FSettings;
  std::unique_ptr<TQZTransform> FTransform;
  int FPixelsPerInch = 96;
  double FMetersPerPixel = 0;
  double FPickTolerance = 0;
  TZoomHistoryList FZoomHistory;
  double FLastScrollLat = 0;  // rad, the centre latitude at the previous scroll

  // Pointer.
  double FMouseLat = 0, FMouseLon = 0;  // rad
  double FPointerElevation = -16384;    // m
  int FMouseWp = -1;
  int FPictureHintWp = -1;  // the waypoint whose pictures the main window's hint holds
  bool FMouseDown = false;
  bool FDoubleClicked = false;  // the press being released was a double click
  // Measuring line and rubber band (rad).
  bool FMeasureMode = false;
  bool FMeasuring = false;
  double FMeasureLon1 = 0, FMeasureLat1 = 0, FMeasureLon2 = 0, FMeasureLat2 = 0;
  bool FRubberBand = false;
  double FBandStartLon = 0, FBandStartLat = 0;
  double FBandWest = 0, FBandNorth = 0, FBandEast = 0, FBandSouth = 0;

  std::unique_ptr<TOverlayHint> FAsHint, FWpHint;
  // What the pointer was over in the hints at the last move.
  THintMouseState FAsHover, FWpHover;
  bool FWpHoverFiles = false;  // a picture strip made from files
  // Town labels of the vector map (off while border strips of a wheel step are drawn).
  bool FTownLabels = true;

  // Web routing of the shown task's legs: asks for the paths when the
  // points changed and draws them. Another task (or anotherTask) drops the
  // old paths first.
  void RouteTurnPoints(const std::vector<TOptTurnPoint>& points, bool anotherTask);
  void RouteTask(const TTask* task, bool anotherTask = false);
  void DrawRouting(QPainter& canvas, const TMapTransformNumbers& view) const;

 private:
  QString FStatusText;
  QPointer<QObject> FMessageTarget;
  QPointer<QMdiArea> FMdiArea;
  // The window state a new window takes in an MDI area (ChildOpen at creation).
  uint8_t FChildOpen = 0;
  bool FWindowStateApplied = false;
  // Smooth wheel zoom: the border strips at the new scale, the frame on screen.
  QImage FWheelStrips, FWheelFrame;
  bool FWheelFrameShown = false;
  QTimer* FWheelTimer = nullptr;  // owned (child); the wait after the last frame
  std::unique_ptr<TOptRoute> FOptRoute;
  const TTask* FRoutedTask = nullptr;  // compared only

 protected:
  // Route editing.
  bool FRouteEdit = false;
  TTask* FOrigTask = nullptr;          // the caller's task (not owned)
  std::unique_ptr<TTask> FEditTask;    // exists exactly while FRouteEdit
  bool FInsertMode = false, FDeleteMode = false;
  int FHoverPoint = -1, FDragPoint = -1;
  double FPickedLat = -1, FPickedLon = -1;  // rad, where the picked point was; -1, -1 for a new point
  bool FDragging = false;
  bool FTaskEdited = false;  // the last press edited the task
  bool FFreePointsAllowed = false, FEndWhenIdle = false;
  bool FPlanStale = false;   // the copy's plan waits for the next painted frame
  // The view when editing started.
  TFix FSavedLow, FSavedHigh, FSavedCenter;
  QString FSavedZoomText;
  uint8_t FSavedView = 0;
  int FSavedPage = 0;
};
