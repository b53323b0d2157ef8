// The flight window: one or more open flights on the map (view 4) with
// their tracks, the graph of one value over time (view 5), the statistics
// page (view 6) and the 3D page (view 7), the colour legend at the right.
// The flights belong to the flight container; the window registers as an
// owner of each one and follows their changes through posted events.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <utility>
#include <cstdint>
#include <vector>

#include "flightviews/color_scale.h"
#include "flightviews/flight_desktop.h"
#include "flightviews/flight_map_view.h"
#include "flightviews/flight_view_state.h"
#include "mapviews/map_form.h"
#include "mapviews/overlay_hint.h"
#include "core/geo_rect.h"

class QMimeData;
class QDialog;
class QHeaderView;
class QLabel;
class QMenu;
class QSplitter;
class TFlight;
class TFlightStatView;
class TParamListView;
class TRteContainer;
class TFlightContainer;
class TFlightGraphView;
class TLegendView;
class TViewer3d;
struct T3dTextureRequest;

// View codes of the flight window besides the map (kMapView).
inline constexpr uint8_t kGraphView = 5, kStatView = 6, kView3D = 7;

class TFlightWin : public TMapForm, public IFlightChild {
  Q_OBJECT
 public:
  // container: where the flights live (not owned; may be null in tests, the
  // window then keeps the flights it is given without registering);
  // settings: the program's option values (not owned).
  TFlightWin(TFlightContainer* container, TSettingValues& settings, QWidget* parent = nullptr);
  ~TFlightWin() override;

  // --- Flights
  // Adds an open flight (asking about a differing UTC offset or task and
  // evaluating the flight again after a copy); false when
  // the window shows it already. Run UpdateFlights after a batch.
  bool AddFlight(TFlight* flight);
  // Removes the flight at an index; never the last one.
  void RemoveFlight(int index);
  // Brings every view up to date after the list changed.
  void UpdateFlights();
  // Makes the flight at an index the active one (negative counts as 0).
  void SetActiveFlight(int index);
  int FlightCount() const noexcept { return FState.Count(); }
  TFlight* GetFlight(int index) const noexcept {
    return index >= 0 && index < FState.Count() ? FState.Flights[static_cast<size_t>(index)] : nullptr;
  }
  TFlight* ActiveFlight() const noexcept { return FState.Active(); }
  int ActiveIndex() const noexcept { return FState.ActiveIndex; }
  // A task dropped from a task list: the route at index becomes the active
  // flight's task, or every flight's when the user says so; false when
  // there is no such route or no flight.
  bool AssignDroppedTask(TRteContainer& routes, int index);
  // Sets every flight's time shift by a synchronisation mode (0 real time ..
  // 5 selected time).
  void Synchronize(uint8_t mode);
  // The drawing options of map and graph again from the settings (no
  // repaint: SetColorMode or ApplyDisplaySettings follow).
  void ApplyDrawSettings();
  // On while the main window replays this window: the caption says so and,
  // with AniSel, the map draws only each track's tail around its cursor.
  void SetAnimated(bool on);
  bool Animated() const noexcept { return FAnimated; }

  // --- Views
  void SetColorMode(int mode);
  int ColorMode() const noexcept { return FColorMode; }
  void UpdateLegend(bool visible);
  void SetGraphType(int type);
  const TFlightViewState& State() const noexcept { return FState; }
  TFlightMapView& MapView() noexcept { return FMapView; }
  TFlightGraphView* GraphView() const noexcept { return FGraphView; }
  TLegendView* Legend() const noexcept { return FLegend; }
  // The legend panel is on; printing draws it into its own rectangle.
  bool LegendShown() const;
  void DrawLegendInto(QPainter& canvas, const QRect& rect);
  bool Follow() const noexcept { return FFollow; }
  bool FrameDrawn() const noexcept { return FFrameDrawn; }
  int KeyStep() const noexcept { return FKeyStep; }
  bool Selecting() const noexcept { return FSelecting; }
  // The position hint of the fix under the pointer (filled after HintDelay).
  const TOverlayHint& PosHint() const noexcept { return *FPosHint; }
  // Brings the cursor fix of the flight at a position into view (map and graph).
  void ScrollToFix(int position);

  // --- Statistics page and parameter list
  TFlightStatView* StatView() const noexcept { return FStatView; }
  TParamListView* ParamList() const noexcept { return FParam; }
  QSplitter* ParamSplitter() const noexcept { return FSplitter; }
  // Refills the phase list from the active flight.
  void UpdatePhaseList();
  // The properties of a flight of this window were applied: its bounds,
  // colours, map, graph, statistics and parameter row are renewed.
  void FlightPropertiesApplied(TFlight* flight);
  // Shows the parameter list at a height that fits its rows, or collapses it
  // to one pixel; map and graph fit the new room.
  void ShowParamList(bool visible);
  bool ParamVisible() const noexcept { return FParamVisible; }
  // Designed widths of the phase list and default widths of the parameter
  // list, by column tag.
  const std::vector<int>& PhaseWidths() const noexcept { return FPhaseWidths; }
  const std::vector<int>& ParamWidths() const noexcept { return FParamWidths; }
  // The column menu of a list header: sort items only for the phase list.
  // Returns the menu's actions for tests (shown when popup is set).
  QList<QAction*> ColumnMenuActions(QWidget* list, int tag);
  // Rows of a parameter list dropped on this window: from its own list onto
  // a row (-1 none) the selected flight moves there; from another window's
  // list its selected flights are added.
  void DropParamRows(TParamListView* source, int targetRow);
  // Stores the column layouts of both lists in the settings.
  void SaveColumnLayouts();
  // Called when the active flight's cursor fix should reach the replay
  // instruments (the main window's cockpit), with the fix.
  static std::function<void(const TFix& fix)>& InstrumentsHook();
  // Called after the map's after-paint with the active flight and its
  // cursor fix: the photo panel follows (the main window installs it).
  static std::function<void(TFlight* flight, int fixIndex)>& PhotoPanelHook();
  // The active flight's photos whose names the last pointer move found
  // within 12 pixels ("" none), joined by ";".
  const QString& HoveredPhotos() const noexcept { return FHoveredPhotos; }
  // Pictures dropped or attached to the active flight: placed on the track,
  // the photo panel and the map follow. False without an active flight.
  bool AttachPictures(const QStringList& paths);

  // --- 3D page (view 7): made when shown, freed when hidden; null otherwise.
  TViewer3d* Viewer3D() const noexcept { return FViewer3D; }
  // Whether the main window's replay runs with the track faded around the
  // cursor (none installed: never).
  static std::function<bool()>& Replay3dHook();
  // The satellite tiles of a box (rad) at a pixel size (rad): how many are
  // there and how many are needed (none installed: nothing to wait for).
  static std::function<std::pair<int, int>(const TLoLaRect& box, double radPerPixel)>& TileCountHook();
  // Both mouse buttons pressed on the 3D page: the main window's replay
  // pauses (none installed: nothing happens).
  static std::function<void()>& PauseReplayHook();
  // The 3D page's drag replay moved a flight's time: the main window's
  // replay clock follows (none installed: nothing happens).
  static std::function<void(TFlightWin& window, TFlight& flight)>& ReplayClockHook();

  // --- Uploads in the context menu (flight_win_upload.cpp)
  // The main window's upload commands: "Upload to Cloud" and the four
  // online-contest uploads, shown in the context menu (null: left out).
  struct TUploadActions {
    QAction* Cloud = nullptr;
    std::vector<QAction*> Contests;
  };
  static std::function<TUploadActions()>& UploadActionsHook();
  QMenu* UploadMenu() const noexcept { return FUploadMenu; }
  // Each flight added while FlightAnonData is on goes to the anonymous
  // upload the main window installs here (none: nothing is sent).
  static std::function<void(TFlight& flight)>& AnonUploadHook();

  // --- Keys (also handed over by the main window while this window is active)
  // True when the key was used.
  bool FormKeyDown(int key, Qt::KeyboardModifiers mods);
  void FormKeyUp(int key, Qt::KeyboardModifiers mods);

  // The main window's part of dropped files: an opened flight's path for
  // the recent files, files of other kinds to open by their kind.
  // Shows the column dialog modally (null: exec); tests answer it.
  std::function<int(QDialog& dialog)> ExecColumnDialog;
  std::function<void(const QString& path)> OnRecentFile;
  std::function<void(const QStringList& paths)> OnOtherFiles;
  // Files dropped on the window: logs are added as flights (and reach
  // OnRecentFile when addToRecent), the rest goes to OnOtherFiles.
  void OpenDroppedFiles(const QStringList& paths, bool addToRecent = true);
  // Rows of a list elsewhere that stand for files not yet fetched (the
  // cloud panel's): true when the drag carries such rows; on drop the hook
  // fetches them and adds them to the window (none installed: no such rows).
  static std::function<bool(TFlightWin& window, const QObject* source, const QMimeData* data, bool drop)>&
  ForeignRowsHook();
  // Rows of another window's list dropped here (a competition's day rows):
  // their flights join this window and their temporary copies go. False
  // when the drop is no such rows.
  bool DropRowFlights(const QObject* source, const QMimeData* data);

  // --- TMapForm
  void DrawMap(QPainter& canvas, const QRect& rect, int scale, const TRouteDrawRecord& layers,
               const TMapTransformNumbers& view) override;
  void UpdateCaption() override;
  QRect GridKeepClear(const QRect& rect) const override;
  void SetView(uint8_t view) override;
  QString GetZoomText() const override;
  void SetZoomText(const QString& text) override;
  void SetZoom(const QString& text, bool forceRepaint) override;
  void ChildPopupPopup() override;

  // --- IFlightChild
  void Refresh3D(intptr_t flags) override;
  void RefreshGraphs() override;
  void ApplyDisplaySettings() override;
  // --- IMapChild
  void LanguageChanged() override;

  // --- Saving and the desktop record (flight_save_as.cpp, flight_desktop.cpp)
  // Save As: the active flight, the window's flight list or a picture of
  // the view in one of the eight formats of the save dialog.
  void SaveAs() override;
  // Writes the flight in a format (TFlightSaveFormat) under the chosen name;
  // raises EAppError when the file cannot be written.
  void WriteFlightAs(TFlight& flight, int format, const QString& name);
  static void InitDesktopRecord(TFlightDesktopRecord& record);
  void SaveDesktop(TFlightDesktopRecord& record) const;
  void LoadDesktop(const TFlightDesktopRecord& record);
  // The record as the main window stores it (584 bytes) and applies it.
  QByteArray SaveDesktop() const override;
  bool LoadDesktop(const QByteArray& record) override;

 Q_SIGNALS:
  // A flight message was handled (UM_FIXCHANGED ... codes of flight.h).
  void FlightMessageHandled(int code);

 protected:
  bool event(QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void keyReleaseEvent(QKeyEvent* e) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dropEvent(QDropEvent* e) override;
  void RtePbPaint() override;
  void RtePbPaintAfter() override;
  void RtePbMouseDown(QMouseEvent* e) override;
  void RtePbMouseMove(QMouseEvent* e) override;
  void RtePbMouseUp(QMouseEvent* e) override;
  void RtePBCursorChange(TCursorState state, QCursor& cursor) override;

 private:
  QMenu* FUploadMenu = nullptr;
  QAction* FUploadSeparator = nullptr;
  void HandleFlightMessage(int code, TFlight* flight);
  void DrawInstruments();
  void InitParamColumns();
  void ApplyPhaseColumns();
  void OpenColumnDialog(QWidget* list);
  void FixChanged(TFlight* flight);
  void UpdateBounds();
  void FitZoom(const QString& lowerText, bool& asDistance);
  void MoveCursor(TFlight& flight, int index);
  // The active flight's fix nearest to a point (rad) within maxDistRad; -1 none.
  int NearestFix(double lonRad, double latRad, double maxDistRad, bool circlingOnly) const;
  // The questions of AddFlight; true when the flight took the active
  // flight's value and must be evaluated again.
  bool AskCopyUtc(TFlight& active, TFlight& flight);
  bool AskCopyTask(TFlight& active, TFlight& flight);
  // Starts the position hint's delay for a fix of the active flight; the
  // lines are made when it elapses.
  void StartPosHint(int index);
  // The main window's picture hint follows the photos under the pointer.
  void UpdatePhotoHint(const QPoint& globalPos);
  void FillPosHint();

  void Open3D();
  void Close3D();
  // The scene again from the window's flights; the page shows "No 3D
  // graphics available" when that fails.
  void Rebuild3D();
  void Pose3D(TFlight* flight);
  void Recolour3D();
  // The 3D page's own keys (camera, follow, position text); true when used.
  bool Key3D(int key, Qt::KeyboardModifiers mods);
  // A ground texture of the 3D page drawn by this window's map drawing.
  QImage Render3dTexture(const T3dTextureRequest& request);

  TFlightContainer* FContainer;
  TFlightViewState FState;
  TColorScale FScale;
  TFlightMapView FMapView;
  TFlightGraphView* FGraphView = nullptr;
  TFlightStatView* FStatView = nullptr;
  QWidget* PageStat = nullptr;
  TParamListView* FParam = nullptr;
  QSplitter* FSplitter = nullptr;
  bool FParamVisible = true;
  std::vector<int> FPhaseWidths, FParamWidths;
  QLabel* PageView3D = nullptr;
  TViewer3d* FViewer3D = nullptr;
  TLegendView* FLegend = nullptr;

  int FKeyStep = 0;
  bool FFollow = true;
  int FColorMode = cmFixed;
  bool FLegendWanted = false;
  bool FRezoom = false;
  bool FFrameDrawn = true;
  bool FSelecting = false;
  bool FMixedDates = false;
  int FMark1 = 0, FMark2 = 0;
  uint16_t FDataFlags = 0;
  std::unique_ptr<TOverlayHint> FPosHint;
  int FPosHintFix = -1;     // the fix the pending or shown position hint is for
  QString FHoveredPhotos;
  QString FPhotoHintList;  // the photos the main window's picture hint holds
  bool FOverFix = false;    // the pointer is near a fix (hand cursor)
  bool FAnimated = false;   // replayed by the main window
};
