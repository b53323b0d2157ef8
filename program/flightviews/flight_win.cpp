#include "flightviews/flight_win.h"
#include "widgets/col_set_dialog.h"
#include "flightviews/flight_dialogs.h"
#include "flightviews/flight_stat_view.h"
#include "flightviews/viewer3d.h"
#include "flightviews/param_list.h"
#include "flightviews/phase_list.h"
#include "flightviews/prop_dialog.h"

#include <QApplication>
#include <QDialog>
#include <QHeaderView>
#include <QMenu>
#include <QSplitter>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "core/coordinates.h"
#include "core/date_utils.h"
#include "core/display_numbers.h"
#include "core/distance.h"
#include "core/file_opener.h"
#include "core/file_types.h"
#include "core/main_messages.h"
#include "core/prompt.h"
#include "core/setting.h"
#include "core/units.h"
#include "flights/flight.h"
#include "flights/flight_container.h"
#include "flights/flight_pics.h"
#include "mapviews/list_frames.h"
#include "mapviews/picture_hints.h"
#include "mapviews/wp_task_win.h"
#include "planning/declared_task.h"
#include "planning/route.h"
#include "planning/stat_list.h"
#include "flightviews/flight_graph_view.h"
#include "flightviews/legend_view.h"
#include "widgets/paint_win.h"
#include "widgets/drag_formats.h"
#include "widgets/main_window.h"

namespace {

constexpr int kMaxKeyStep = 20;
constexpr double kFitMargin = 1.1;   // a fitted box gets 10 % around it
// Recalculation after a new UTC offset: everything but the altitude correction.
constexpr TFlightFlags kRecalcUtc =
    ffNetto | ffBoundsWind | ffSun | ffTerrain | ffMaxGain | ffTask | ffValidate;
// Scroll-to-fix margins of the map (pixels).
constexpr int kEdgeLeftTop = 30, kEdgeRight = 45, kEdgeBottom = 90, kAboveMiddle = 60;

const QList<QEvent::Type>& FlightEventTypes() {
  static const QList<QEvent::Type> types = {
      TFlightChangeEvent::TypeOf(UM_FIXCHANGED), TFlightChangeEvent::TypeOf(UM_ALTITUDECHANGED),
      TFlightChangeEvent::TypeOf(UM_TIMEZONECHANGED), TFlightChangeEvent::TypeOf(UM_MARKERSCHANGED),
      TFlightChangeEvent::TypeOf(UM_FLIGHTSETTINGSCHANGED), TFlightChangeEvent::TypeOf(UM_STATISTICSCHANGED)};
  return types;
}

// A question with the check box that suppresses it; once suppressed (show
// false) the answer is No.
int AskSuppressible(const QString& text, bool& show) {
  if (!show) return mrNo;
  return PromptAskDontShow(TPromptKind::Confirmation, text, pbYes | pbNo, mrNo, show);
}

// The fix of the last reached task point before fix i (next: the first
// after it); i itself when there is none.
int StepTaskPoint(TFlight& flight, int i, bool next) {
  const auto* declared = dynamic_cast<const TDeclaredTask*>(&flight.DeclaredTask());
  const TStatList* result = declared ? declared->Task().Result.get() : nullptr;
  if (!result) return i;
  const int t = i >= 0 && i < flight.Count() ? flight.Fix(i).tsec : 0;
  int time = -1;
  for (int k = 0; k < result->Count(); ++k) {
    const int pointTime = result->Row(k)->Time;
    if (pointTime < 0) continue;  // not reached
    if (next && pointTime > t) {
      time = pointTime;
      break;
    }
    if (!next && pointTime < t) time = pointTime;
  }
  if (time < 0) return i;
  const int found = flight.FindFixByTime(time);
  return found >= 0 ? found : i;
}

}  // namespace

TFlightWin::TFlightWin(TFlightContainer* container, TSettingValues& settings, QWidget* parent)
    : TMapForm(settings, parent), FContainer(container), FMapView(FState, FScale) {
  setObjectName(QStringLiteral("TFlightWin"));
  FState.Settings = TFlightViewSettings::FromSettings(FSettings);
  FMapView.Options = TFlightMapOptions::From(FSettings, FSettings.DrawRouteV3);

  FGraphView = new TFlightGraphView(FState, FScale, PageControl);
  FGraphView->OnCursorMove = [this](TFlight& flight, int index) { MoveCursor(flight, index); };
  FGraphView->OnStatusText = [this](const QString& text) { ShowStatus(text); };
  FGraphView->OnFrameDrawn = [this] { FFrameDrawn = true; };
  PageControl->addWidget(FGraphView);
  FStatView = new TFlightStatView([this] { return ActiveFlight(); }, PageControl);
  FStatView->OnSelectionDialog = [this] {
    TSelectionDlg dialog(*this, this);
    dialog.exec();
  };
  PageStat = FStatView;
  PageControl->addWidget(PageStat);
  PageView3D = new QLabel(tr("No 3D graphics available"), PageControl);
  PageView3D->setAlignment(Qt::AlignCenter);
  PageControl->addWidget(PageView3D);

  // The legend stands at the right of the pages, the parameter list below
  // them under a splitter.
  FLegend = new TLegendView(FState, FScale, this);
  FParam = new TParamListView(FState, this);
  FSplitter = new QSplitter(Qt::Vertical, this);
  FSplitter->setObjectName(QStringLiteral("Splitter"));
  FSplitter->setHandleWidth(3);
  FSplitter->setChildrenCollapsible(false);
  if (auto* column = qobject_cast<QVBoxLayout*>(layout())) {
    column->removeWidget(PageControl);
    auto* top = new QWidget(FSplitter);
    auto* row = new QHBoxLayout(top);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(PageControl, 1);
    row->addWidget(FLegend);
    FSplitter->addWidget(top);
    FSplitter->addWidget(FParam);
    FSplitter->setStretchFactor(0, 1);
    FSplitter->setStretchFactor(1, 0);
    column->addWidget(FSplitter);
  }
  FParam->setMinimumHeight(1);
  FParam->Model().SelectingFlag = &FSelecting;
  FParam->OnActivate = [this](int row) { SetActiveFlight(row); };
  FParam->OnRowsDropped = [this](TParamListView* source, int row) { DropParamRows(source, row); };
  // A double click on a flight's row edits that flight's properties.
  FParam->OnProperties = [this](int row) {
    if (row < 0 || row >= FState.Count()) return;
    SetActiveFlight(row);
    TPropDialog dialog(*FState.Flights[static_cast<size_t>(row)], FSettings, this, TPropDialog::pgFlight, window());
    dialog.exec();
  };
  const auto headerMenu = [this](QWidget* list, int tag, const QPoint& at) {
    const QList<QAction*> actions = ColumnMenuActions(list, tag);
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("ListPopup"));
    for (QAction* a : actions) menu.addAction(a);
    menu.exec(at);
    qDeleteAll(actions);
  };
  FParam->OnHeaderMenu = headerMenu;
  FStatView->PhaseList()->OnHeaderMenu = headerMenu;
  connect(FSplitter, &QSplitter::splitterMoved, this, [this] {
    FParam->Model().RedrawAll();
    FParamVisible = FParam->height() > 1;
    FSettings.FltParamVisible = FParamVisible;
  });
  InitParamColumns();
  ApplyPhaseColumns();

  FOnNamedZoom = [this](const QString& text, bool& asDistance) { FitZoom(text, asDistance); };
  FColorMode = std::clamp(FSettings.StartupFltColor, 0, static_cast<int>(cmTask));
  FLegendWanted = FSettings.LegendVisible;
  FZoomText = tr("Fit Flight");
  FGraphView->Graph().ZoomText = QStringLiteral("100%");
  FGraphView->Graph().GraphType = FSettings.OpenGraphType;
  int page = std::clamp(FSettings.OpenPage, 0, 3);
  if (page == 3 && FSettings.View3dNoOpen) page = 0;
  SetView(static_cast<uint8_t>(kMapView + page));
  setAcceptDrops(true);

  FParamVisible = FSettings.FltParamVisible;
  // Collapsed until the first flight arrives; then it fits its rows.
  FSplitter->setSizes({1000, 1});

  FPosHint = std::make_unique<TOverlayHint>(false);
  FPosHint->OnChange = [this](TOverlayHint*) { PaintWindow()->update(); };
  FPosHint->OnTimer = [this](TOverlayHint*) { FillPosHint(); };
  FExtraHint = FPosHint.get();
}

TFlightWin::~TFlightWin() {
  FExtraHint = nullptr;
  try {
    SaveColumnLayouts();
  } catch (...) {
    // a destructor must not throw; the layouts of the last save stay
  }
  if (FContainer)
    for (TFlight* f : FState.Flights) FContainer->RemoveOwner(this, f);
}

// --- Flights

bool TFlightWin::AskCopyUtc(TFlight& active, TFlight& flight) {
  if (active.TimeZone() == flight.TimeZone()) return false;
  const QString a = QFileInfo(active.FileName()).fileName(), b = QFileInfo(flight.FileName()).fileName();
  const QString text = tr("UTC offset for %1 differs from %2.\nAssign UTC offset from %3 to %4?").arg(a, b, a, b);
  if (AskSuppressible(text, FSettings.CopyUtc) != mrYes) return false;
  flight.SetTimeZone(active.TimeZone());
  flight.Recalculate(kRecalcUtc);
  return true;
}

bool TFlightWin::AskCopyTask(TFlight& active, TFlight& flight) {
  auto* from = dynamic_cast<TDeclaredTask*>(&active.DeclaredTask());
  auto* to = dynamic_cast<TDeclaredTask*>(&flight.DeclaredTask());
  if (!from || !to || from->Task().IsEqual(&to->Task(), false, true)) return false;
  const QString a = QFileInfo(active.FileName()).fileName(), b = QFileInfo(flight.FileName()).fileName();
  const QString text = tr("Task from %1 and %2 differs.\nCopy task from %3 to %4?").arg(a, b, a, b);
  if (AskSuppressible(text, FSettings.CopyTask) != mrYes) return false;
  to->Task().Assign(&from->Task(), to->Context().Task);
  to->Task().DeclDate = NowSerial();
  return true;
}

bool TFlightWin::AddFlight(TFlight* flight) {
  if (!flight) return false;
  if (FContainer ? !FContainer->AddOwner(this, flight)
                 : std::find(FState.Flights.begin(), FState.Flights.end(), flight) != FState.Flights.end())
    return false;
  if (TFlight* active = FState.Active()) {
    bool reevaluate = AskCopyUtc(*active, *flight);
    reevaluate = AskCopyTask(*active, *flight) || reevaluate;
    if (auto* declared = dynamic_cast<TDeclaredTask*>(&flight->DeclaredTask()); declared && reevaluate)
      declared->Task().EvaluateFlight(flight, true, declared->Context());
  }
  FState.Flights.push_back(flight);
  // The first flight is the active one at once, so that the next flight of
  // the same batch is compared with it.
  if (FState.ActiveIndex < 0) FState.ActiveIndex = 0;
  FDataFlags = 0;
  for (const TFlight* f : FState.Flights) FDataFlags |= static_cast<uint16_t>(f->PresenceSet());
  if (Settings().FlightAnonData && AnonUploadHook()) AnonUploadHook()(*flight);
  return true;
}

void TFlightWin::RemoveFlight(int index) {
  if (FState.Count() < 2 || index < 0 || index >= FState.Count()) return;
  TFlight* flight = FState.Flights[static_cast<size_t>(index)];
  const bool wasActive = index == FState.ActiveIndex;
  FState.Flights.erase(FState.Flights.begin() + index);
  if (FContainer) FContainer->RemoveOwner(this, flight);
  if (wasActive) {
    FState.ActiveIndex = -1;
    SetActiveFlight(0);
  } else if (index < FState.ActiveIndex) {
    --FState.ActiveIndex;
  }
  FDataFlags = 0;
  for (const TFlight* f : FState.Flights) FDataFlags |= static_cast<uint16_t>(f->PresenceSet());
  UpdateBounds();
  UpdateCaption();
  RedrawMap();
  FGraphView->Renew();
  FState.Sync.erase(flight);
  FParam->Model().Reset();
  PostToMain(UM_UPDATEZOOMBOX);
  if (FViewer3D) Rebuild3D();
}

void TFlightWin::UpdateFlights() {
  if (FState.Flights.empty()) return;
  SetActiveFlight(std::clamp(FState.ActiveIndex, 0, FState.Count() - 1));
  UpdateBounds();
  UpdateCaption();
  if (FState.Count() > 1) {
    FColorMode = cmMultiple;
    FZoomText = tr("Fit Flights");
    Q_EMIT ZoomTextChanged(FZoomText);
  }
  SetColorMode(FColorMode);
  if (TFlight* active = FState.Active(); active && active->Count() > 0) FCenter = active->Fix(0);
  SetZoom(FZoomText, true);
  FGraphView->SetGraphZoom(FGraphView->Graph().ZoomText, true);
  FMixedDates = false;
  for (const TFlight* f : FState.Flights)
    FMixedDates = FMixedDates || f->Header().FlightDate != FState.Flights.front()->Header().FlightDate;
  FParam->Model().MixedDates = FMixedDates;
  FParam->Model().Reset();
  if (FParamVisible && FParam->height() < 2) ShowParamList(true);
  RedrawMap();
  if (FViewer3D) Rebuild3D();
}

void TFlightWin::SetActiveFlight(int index) {
  if (FState.Flights.empty()) return;
  index = std::clamp(index, 0, FState.Count() - 1);
  TFlight* old = FState.Active();
  TFlight* now = FState.Flights[static_cast<size_t>(index)];
  // Another flight may bring another task: bounds, colours and zoom follow.
  if (old && old != now)
    QCoreApplication::postEvent(this, new TFlightChangeEvent(UM_FLIGHTSETTINGSCHANGED, now));
  FState.ActiveIndex = index;
  PostToMain(UM_OPTIMIZEPANEL);
  PostToMain(UM_PHOTOSCHANGED);
  FGraphView->Renew();
  FLegend->Renew();
  RtePB->update();
  FStatView->Renew();
  // Another flight may bring other extension columns.
  if (old != now)
    FParam->Model().Reset();
  else
    FParam->Model().RedrawAll();
  UpdatePhaseList();
  DrawInstruments();
}

void TFlightWin::UpdateBounds() {
  FState.UpdateBounds();
  FBoundsLow = FState.Bounds.Low;
  FBoundsHigh = FState.Bounds.High;
}

void TFlightWin::SetAnimated(bool on) {
  if (FAnimated == on) return;
  FAnimated = on;
  UpdateCaption();
  RedrawMap();
}

void TFlightWin::UpdateCaption() {
  QString caption =
      FState.Count() < 2 ? (FState.Flights.empty() ? QString() : QFileInfo(FState.Flights.front()->FileName()).fileName())
                         : tr("Multiple flights");
  if (FAnimated) caption += QStringLiteral(" ") + tr("(Animate)");
  setWindowTitle(caption);
  if (parentWidget()) parentWidget()->setWindowTitle(caption);
}

// --- Views

void TFlightWin::SetColorMode(int mode) {
  FColorMode = mode;
  FScale.SetColorScale(mode, FState);
  UpdateLegend(FLegendWanted);
  FGraphView->Renew();
  RedrawMap();
  if (FViewer3D) Recolour3D();
}

void TFlightWin::UpdateLegend(bool visible) {
  FLegendWanted = visible;
  FLegend->UpdateLegend(View(), visible);
  FLegend->Renew();
  // The legend's width changes the room of map and graph.
  FRezoom = true;
  FGraphView->SetRezoom();
}

bool TFlightWin::LegendShown() const { return FLegend && !FLegend->isHidden(); }

void TFlightWin::DrawLegendInto(QPainter& canvas, const QRect& rect) { FScale.DrawLegend(canvas, rect, FState); }

void TFlightWin::SetGraphType(int type) {
  FGraphView->SetGraphType(type);
  FSettings.OpenGraphType = static_cast<uint8_t>(type);
}

void TFlightWin::RefreshGraphs() { ApplyDisplaySettings(); }

void TFlightWin::ApplyDisplaySettings() {
  ApplyDrawSettings();
  // The colour scale depends on the settings too (adaptive colours); this
  // also renews legend, graph and map.
  SetColorMode(FColorMode);
}

void TFlightWin::LanguageChanged() {
  // Statistics texts are made in the language of the moment.
  for (TFlight* flight : FState.Flights) {
    flight->StatsStale = true;
    flight->SelectionStatsStale = true;
  }
  RedrawMap();
  FGraphView->Renew();
  if (View() == kStatView) FStatView->Renew();
}

void TFlightWin::SetView(uint8_t view) {
  if (view < kMapView || view > kView3D) return;
  if (view != View()) {
    TMapForm::SetView(view);
    if (view == kView3D)
      Open3D();
    else
      Close3D();
    QWidget* pages[] = {PageRoute, FGraphView, PageStat,
                        FViewer3D ? static_cast<QWidget*>(FViewer3D) : static_cast<QWidget*>(PageView3D)};
    PageControl->setCurrentWidget(pages[view - kMapView]);
    FSettings.OpenPage = view - kMapView;
  }
  if (FLegend && view != kView3D) UpdateLegend(FLegendWanted);
}

QString TFlightWin::GetZoomText() const {
  if (View() == kMapView) return FZoomText;
  if (View() == kGraphView) return FGraphView->Graph().ZoomText;
  return QString();
}

void TFlightWin::SetZoomText(const QString& text) {
  try {
    if (View() == kMapView) SetZoom(text, false);
    if (View() == kGraphView) FGraphView->SetGraphZoom(text, false);
  } catch (...) {
    Q_EMIT ZoomTextChanged(GetZoomText());
    throw;
  }
  Q_EMIT ZoomTextChanged(GetZoomText());
}

void TFlightWin::SetZoom(const QString& text, bool forceRepaint) {
  FFollow = true;  // a named fit clears it again
  TMapForm::SetZoom(text, forceRepaint);
}

void TFlightWin::FitZoom(const QString& lowerText, bool& asDistance) {
  double south = 0, north = 0, west = 0, east = 0;
  bool fit = false;
  TFlight* active = FState.Active();
  if (lowerText == tr("Fit Flight").toLower() && active) {
    south = active->MinFix().la;
    north = active->MaxFix().la;
    west = active->MinFix().lo;
    east = active->MaxFix().lo;
    fit = true;
  } else if (lowerText == tr("Fit Flights").toLower() && !FState.Flights.empty()) {
    south = FBoundsLow.la;
    north = FBoundsHigh.la;
    west = FBoundsLow.lo;
    east = FBoundsHigh.lo;
    fit = true;
  } else if (lowerText == tr("Fit Task").toLower() && active) {
    auto* declared = dynamic_cast<TDeclaredTask*>(&active->DeclaredTask());
    if (declared && declared->Task().Count() > 1) {
      declared->Task().GetBounds(south, north, east, west);
      fit = true;
    }
  }
  if (!fit || south == north || west == east) return;
  const QSize client = ClientSize();
  const double w = std::max(client.width(), 1), h = std::max(client.height(), 1);
  FCenter.la = (south + north) / 2;
  FCenter.lo = (west + east) / 2;
  const double c = std::cos(FCenter.la);
  const double span = std::max(std::abs(north - south) * kFitMargin * w / h, std::abs(east - west) * c * kFitMargin);
  FView.Ky = -w / span;
  FView.Kx = -c * FView.Ky;
  FFollow = false;
  asDistance = false;
}

// --- Map

void TFlightWin::DrawMap(QPainter& canvas, const QRect& rect, int scale, const TRouteDrawRecord& layers,
                         const TMapTransformNumbers& view) {
  TMapForm::DrawMap(canvas, rect, scale, layers, view);
  if (FState.Flights.empty()) return;
  if (FOnProgress) FOnProgress(this, 0, tr("Drawing route ..."));
  FMapView.Options = TFlightMapOptions::From(FSettings, layers);
  if (FMapView.Options.DrawTask) {
    FMapView.DrawTask(canvas, view);
    // Web routing follows the declared task of the active flight.
    TFlight* active = FState.Active();
    const auto* declared = active ? dynamic_cast<const TDeclaredTask*>(&active->DeclaredTask()) : nullptr;
    const TTask* task = declared ? &declared->Task() : nullptr;
    RouteTask(task);
    DrawRouting(canvas, view);
  }
  const TGeoBox box = FMapView.VisibleBox(rect, view);
  if (FMapView.Options.TrackWidth > 0 && FMapView.Options.Photos) FMapView.DrawPhotoIcons(canvas, box, false, view);
  FMapView.DrawTracks(canvas, box, FAnimated && FSettings.AniSel, view);
  if (FOnProgress) FOnProgress(this, 0, QString());
}

void TFlightWin::RtePbPaint() {
  if (FRezoom) {
    FRezoom = false;
    SetZoom(FZoomText, false);
  }
  TMapForm::RtePbPaint();
}

void TFlightWin::RtePbPaintAfter() {
  TMapForm::RtePbPaintAfter();
  QPainter* canvas = RtePB->Canvas();
  if (!canvas || !FView.Valid()) return;
  if (TFlight* active = FState.Active(); active && PhotoPanelHook())
    PhotoPanelHook()(active, active->CurrentFix().index);
  if (FMapView.Options.Photos && FMapView.Options.TrackWidth > 0) {
    // The highlighted icons lie under the track lines.
    FMapView.DrawPhotoHighlights(*canvas, TFlightMapView::World(), FView);
    FMapView.DrawTracks(*canvas, TFlightMapView::World(), false, FView);
  }
  FMapView.DrawMarkerCircles(*canvas, FView, FMark1, FMark2);
  FMapView.DrawWindArrowBox(*canvas, RtePB->size());
  for (int i = 0; i < FState.Count(); ++i) FMapView.DrawPositionMarker(*canvas, i, FView);
  FFrameDrawn = true;
}

int TFlightWin::NearestFix(double lonRad, double latRad, double maxDistRad, bool circlingOnly) const {
  const TFlight* f = FState.Active();
  if (!f) return -1;
  const double c = std::cos(latRad);
  double best = maxDistRad * maxDistRad;
  int found = -1;
  for (int i = 0; i < f->Count(); ++i) {
    const TFix& x = f->Fix(i);
    if (circlingOnly && !x.status.Contains(fsCircling)) continue;
    const double dx = (x.lo - lonRad) * c, dy = x.la - latRad;
    const double d = dx * dx + dy * dy;
    if (d <= best) {
      best = d;
      found = i;
    }
  }
  return found;
}

void TFlightWin::MoveCursor(TFlight& flight, int index) {
  if (index < 0 || index >= flight.Count()) return;
  flight.SetCurrentFix(index);
}

void TFlightWin::RtePbMouseDown(QMouseEvent* e) {
  TMapForm::RtePbMouseDown(e);
  TFlight* active = FState.Active();
  if (!active || !FView.Valid()) return;
  const double lon = FView.Lon(e->position().x()), lat = FView.Lat(e->position().y());
  const bool ctrl = e->modifiers() & Qt::ControlModifier;
  if (e->type() == QEvent::MouseButtonDblClick) {
    const int i = NearestFix(lon, lat, PickTolerance() / EarthRadiusM, ctrl);
    if (i >= 0) MoveCursor(*active, i);
  } else if (e->button() == Qt::LeftButton && (e->modifiers() & Qt::ShiftModifier)) {
    const int i = NearestFix(lon, lat, 1e9, ctrl);
    if (i >= 0) {
      FSelecting = true;
      FGraphView->Graph().BeginSelection(i);
    }
  }
}

void TFlightWin::RtePbMouseMove(QMouseEvent* e) {
  TFlight* active = FState.Active();
  if (FSelecting && active && FView.Valid()) {
    const double lon = FView.Lon(e->position().x()), lat = FView.Lat(e->position().y());
    const int i = NearestFix(lon, lat, 1e9, e->modifiers() & Qt::ControlModifier);
    if (i >= 0) ShowStatus(FGraphView->Graph().MoveSelectionEnd(i));
    return;
  }
  const QPoint p = e->position().toPoint();
  const Qt::KeyboardModifiers mods = e->modifiers();
  const bool lookUp = active && FView.Valid() && !RubberBand() && !(mods & Qt::ShiftModifier) &&
                      e->buttons() == Qt::NoButton;
  const int near = lookUp ? NearestFix(FView.Lon(p.x()), FView.Lat(p.y()), PickTolerance() / EarthRadiusM, false) : -1;
  FOverFix = near >= 0;
  if (active && FView.Valid()) {
    // Photos within 12 pixels of the pointer (the list keeps the hovered one).
    if (auto* pics = dynamic_cast<TFlightPics*>(&active->Photos())) {
      const int before = pics->LastHit();
      FHoveredPhotos = pics->GetPicturesAt(FView.Lat(p.y()), FView.Lon(p.x()), 12.0 / std::abs(FView.Kx));
      if (pics->LastHit() != before && !FPosHint->Shown()) RtePB->update();
    }
    UpdatePhotoHint(e->globalPosition().toPoint());
  }
  if (near < 0) {
    TMapForm::RtePbMouseMove(e);
    if (active && active->Count() > 0 && !(mods & Qt::AltModifier) && PointerElevation() != NoValue) {
      // Distance and glide ratio from the cursor fix to the pointer.
      const TFix& fix = active->CurrentFix();
      float distM = 0, courseRad = 0;
      GetDistanceBearing(fix.la, fix.lo, FMouseLat, FMouseLon, distM, courseRad);
      const QString readOut = QStringLiteral(", D=") + FormatDistance(QStringLiteral("%.1f"), true, distM) +
                              QStringLiteral(" E=") + FormatGlideRatio(distM, PointerElevation() - fix.aa);
      ShowStatus(StatusText() + ToDisplayNumber(readOut));
    }
  } else if (FSettings.PosHint && !AnyHintShown()) {
    StartPosHint(near);
  }
  const THintMouseState over = FPosHint->MouseMove(p);
  if (!over.OverBox && near < 0) {
    FPosHintFix = -1;
    FPosHint->Hide(true);
  }
  PaintWindow()->UpdateCursor();
}

QRect TFlightWin::GridKeepClear(const QRect& rect) const {
  // The wind arrow of the map page; pictures saved elsewhere have none.
  if (rect.size() != RtePB->size()) return {};
  return FMapView.WindArrowArea(QFontMetrics(RtePB->font()), rect.size()).translated(rect.topLeft());
}

void TFlightWin::UpdatePhotoHint(const QPoint& globalPos) {
  if (FHoveredPhotos == FPhotoHintList) return;
  const TPictureHintHooks& hints = PictureHints();
  // Leaving the photos ends their text hint; a picture view stays to be paged.
  if (!FPhotoHintList.isEmpty() && hints.CancelText) hints.CancelText();
  FPhotoHintList.clear();
  const QStringList pages = PictureHintPages(FHoveredPhotos);
  if (pages.isEmpty() || !hints.Show) return;
  const QString text = pages.size() == 1 ? QFileInfo(pages.front()).fileName() : tr("%1 photos").arg(pages.size());
  hints.Show(globalPos, text, pages);
  FPhotoHintList = FHoveredPhotos;
}

void TFlightWin::RtePBCursorChange(TCursorState state, QCursor& cursor) {
  if (FOverFix) {
    cursor = QCursor(Qt::PointingHandCursor);
    return;
  }
  TMapForm::RtePBCursorChange(state, cursor);
}

void TFlightWin::StartPosHint(int index) {
  if (index == FPosHintFix && FPosHint->TimerActive()) return;  // small moves do not restart the delay
  FPosHintFix = index;
  FPosHint->StartShowTimer(std::max(FSettings.HintDelay, 0));
}

void TFlightWin::FillPosHint() {
  const TFlight* f = FState.Active();
  if (!f || FPosHintFix < 0 || FPosHintFix >= f->Count()) return;
  const TFix& fix = f->Fix(FPosHintFix);
  FPosHint->Clear();
  const QColor ink(Qt::black);
  FPosHint->AddText(tr("Time") + QStringLiteral(": ") + SecToTimeStr(fix.tsec, QStringLiteral("hh:nn:ss")), ink,
                    nullptr, false);
  FPosHint->AddText(tr("Alt.") + FormatAltitude(QStringLiteral(": %.0f"), true, false, fix.aa), ink, nullptr, false);
  FPosHint->AddText(tr("Var.") + ToDisplayNumber(FormatVario(QStringLiteral(": %4.1f"), true, fix.w)), ink, nullptr,
                    false);
  FPosHint->AddText(tr("Gsp.") + FormatSpeed(QStringLiteral(": %3.0f"), true, fix.gsp), ink, nullptr, false);
  if (!FHoveredPhotos.isEmpty()) FPosHint->AddPictures(FHoveredPhotos);
  FPosHint->SetAnchor(fix.la, fix.lo);
  PaintWindow()->update();
}

void TFlightWin::RtePbMouseUp(QMouseEvent* e) {
  TMapForm::RtePbMouseUp(e);
  FPosHint->MouseUp(e->position().toPoint());
  FSelecting = false;
}

void TFlightWin::ScrollToFix(int position) {
  if (position < 0 || position >= FState.Count()) return;
  const TFlight& f = *FState.Flights[static_cast<size_t>(position)];
  if (f.Count() == 0) return;
  const TFix& fix = f.CurrentFix();
  if (View() == kGraphView) FGraphView->ScrollToTime(fix.tsec);
  if (!FView.Valid()) return;
  const QSize client = ClientSize();
  const double x = FView.X(fix.lo), y = FView.Y(fix.la);
  if (x < kEdgeLeftTop || y < kEdgeLeftTop || x > client.width() - kEdgeRight || y > client.height() - kEdgeBottom) {
    FCenter.la = fix.la;
    FCenter.lo = fix.lo;
    FView.Nx += client.width() / 2.0 - x;
    FView.Ny += client.height() / 2.0 - kAboveMiddle - y;
    RebuildTransform();
    RedrawMap();
  }
}

// --- Messages

bool TFlightWin::event(QEvent* e) {
  if (FlightEventTypes().contains(e->type()))
    if (auto* change = dynamic_cast<TFlightChangeEvent*>(e)) {
    // A burst of notifications is handled once; every cursor move counts.
    if (change->Code() != UM_FIXCHANGED) QCoreApplication::removePostedEvents(this, e->type());
      HandleFlightMessage(change->Code(), change->Flight());
      return true;
    }
  return TMapForm::event(e);
}

void TFlightWin::FixChanged(TFlight* flight) {
  for (int pos = 0; pos < FState.Count(); ++pos) {
    if (FState.Flights[static_cast<size_t>(pos)] != flight) continue;
    if (pos == FState.ActiveIndex && flight->Count() > 0) {
      const TFix& fix = flight->CurrentFix();
      ShowStatus(ToDisplayNumber(LatToStr(fix.la) + QStringLiteral("  ") + LonToStr(fix.lo)));
      if (FSettings.FollowSelFix && (FFollow || View() == kGraphView)) ScrollToFix(pos);
    }
    if (View() == kMapView || View() == kGraphView || View() == kView3D) FFrameDrawn = false;
    if (FParamVisible) FParam->Model().RedrawRow(pos);
    Pose3D(flight);
  }
  DrawInstruments();
  // A replayed track's tail moves with its cursor: the map is drawn again.
  if (FAnimated && FSettings.AniSel) RedrawMap();
  // Only the after-paint layer: the buffered map picture stays.
  RtePB->update();
  FGraphView->Renew();
  FLegend->Renew();
}

void TFlightWin::FlightPropertiesApplied(TFlight* flight) {
  if (std::find(FState.Flights.begin(), FState.Flights.end(), flight) == FState.Flights.end()) return;
  flight->StatsStale = true;
  flight->SelectionStatsStale = true;
  // What a changed setting of a flight renews, and the parameter list's rows.
  HandleFlightMessage(UM_FLIGHTSETTINGSCHANGED, flight);
  FParam->Model().Reset();
}

void TFlightWin::HandleFlightMessage(int code, TFlight* flight) {
  const bool ours = std::find(FState.Flights.begin(), FState.Flights.end(), flight) != FState.Flights.end();
  switch (code) {
    case UM_FIXCHANGED:
      if (ours) FixChanged(flight);
      break;
    case UM_ALTITUDECHANGED:
    case UM_FLIGHTSETTINGSCHANGED:
    case UM_TIMEZONECHANGED:
      UpdateBounds();
      if (code != UM_TIMEZONECHANGED) SetColorMode(FColorMode);
      SetZoom(FZoomText, code != UM_TIMEZONECHANGED);
      FGraphView->SetGraphZoom(FGraphView->Graph().ZoomText, code == UM_ALTITUDECHANGED);
      if (TFlight* active = FState.Active()) {
        active->StatsStale = true;
        active->SelectionStatsStale = true;
      }
      RedrawMap();
      FGraphView->Renew();
      FStatView->Renew();
      if (code == UM_FLIGHTSETTINGSCHANGED)
        FParam->Model().RedrawAll();
      else
        UpdatePhaseList();
      break;
    case UM_MARKERSCHANGED:
      RedrawMap();
      FGraphView->Renew();
      FParam->Model().RedrawAll();
      if (View() == kStatView) FStatView->Renew();
      break;
    case UM_STATISTICSCHANGED:
      FStatView->Renew();
      break;
    default:
      break;
  }
  Q_EMIT FlightMessageHandled(code);
}

// --- Keys

bool TFlightWin::FormKeyDown(int key, Qt::KeyboardModifiers mods) {
  FKeyStep = std::min(FKeyStep + 1, kMaxKeyStep);
  if (View() == kStatView) return false;
  if (View() == kView3D && FViewer3D && Key3D(key, mods)) return true;
  TFlight* active = FState.Active();
  if (!active || active->Count() == 0) return false;
  const int n = active->Count();
  const int start = FSelecting ? active->GetMarker2() : active->CurrentFix().index;
  int index = start;
  const bool ctrl = mods & Qt::ControlModifier, alt = mods & Qt::AltModifier;
  if (ctrl || alt) {
    // Thermal (Ctrl) and task-point (Alt) jumps; nothing else with these keys.
    if (ctrl == alt || (key != Qt::Key_Left && key != Qt::Key_Right)) return false;
    const bool next = key == Qt::Key_Right;
    index = ctrl ? (next ? active->FindNextThermal(start) : active->FindPreviousThermal(start))
                 : StepTaskPoint(*active, start, next);
  } else {
    switch (key) {
      case Qt::Key_Home: index = 0; break;
      case Qt::Key_End: index = n - 1; break;
      case Qt::Key_Left:
        if (start > 0) index = start - FKeyStep;
        break;
      case Qt::Key_Right:
        if (start < n - 1) index = start + FKeyStep;
        break;
      default: return false;
    }
  }
  index = std::clamp(index, 0, n - 1);
  if (mods & Qt::ShiftModifier) {
    if (!FSelecting) FGraphView->Graph().BeginSelection(active->CurrentFix().index);
    ShowStatus(FGraphView->Graph().MoveSelectionEnd(index));
    FSelecting = true;
  } else {
    MoveCursor(*active, index);
  }
  return true;
}

void TFlightWin::FormKeyUp(int, Qt::KeyboardModifiers mods) {
  FKeyStep = 0;
  if (!(mods & Qt::ShiftModifier)) FSelecting = false;
}

void TFlightWin::keyPressEvent(QKeyEvent* e) {
  if (FormKeyDown(e->key(), e->modifiers())) return;
  TMapForm::keyPressEvent(e);
}

void TFlightWin::keyReleaseEvent(QKeyEvent* e) {
  // Auto-repeat sends a release with every repeated press: the step keeps growing.
  if (!e->isAutoRepeat()) FormKeyUp(e->key(), e->modifiers());
  TMapForm::keyReleaseEvent(e);
}

// --- Dropped files

namespace {

// The task list of a waypoints-and-tasks window of this program with a
// selected route; the drag's own source object is the proof that the drag
// began here.
TWpTaskWin* TaskDragSource(const QDropEvent* e) {
  bool tasks = false;
  TWpTaskWin* from = TWpTaskWin::DragSourceWindow(e->source(), tasks);
  if (!from || !tasks || !e->mimeData()->hasFormat(QLatin1String(kTaskDragFormat))) return nullptr;
  return from->SelectedTaskIndex() >= 0 ? from : nullptr;
}

}  // namespace

std::function<bool(TFlightWin&, const QObject*, const QMimeData*, bool)>& TFlightWin::ForeignRowsHook() {
  static std::function<bool(TFlightWin&, const QObject*, const QMimeData*, bool)> hook;
  return hook;
}

void TFlightWin::dragEnterEvent(QDragEnterEvent* e) {
  if (ForeignRowsHook() && ForeignRowsHook()(*this, e->source(), e->mimeData(), false)) {
    e->setDropAction(Qt::CopyAction);
    e->accept();
    return;
  }
  if (e->mimeData()->hasUrls() || TaskDragSource(e) || qobject_cast<TParamListView*>(e->source()) ||
      (e->source() && e->mimeData()->hasFormat(QString::fromLatin1(kDayRowsFormat))))
    e->acceptProposedAction();
}

bool TFlightWin::AssignDroppedTask(TRteContainer& routes, int index) {
  if (index < 0 || index >= routes.Count() || FlightCount() == 0) return false;
  const auto assign = [&](TFlight* flight) {
    auto* declared = flight ? dynamic_cast<TDeclaredTask*>(&flight->DeclaredTask()) : nullptr;
    if (!declared) return;
    routes.GetTask(index, &declared->Task(), false, declared->Context().Task);
    declared->Task().DeclDate = NowSerial();
    declared->Task().EvaluateFlight(flight, true, declared->Context());
  };
  if (FlightCount() > 1 && AskSuppressible(tr("Assign selected task to all flights?"), FSettings.CopyTaskToAll) == mrYes)
    for (TFlight* flight : FState.Flights) assign(flight);
  else
    assign(ActiveFlight());
  UpdateFlights();
  return true;
}

void TFlightWin::dropEvent(QDropEvent* e) {
  if (ForeignRowsHook() && ForeignRowsHook()(*this, e->source(), e->mimeData(), true)) {
    e->setDropAction(Qt::CopyAction);
    e->accept();
    return;
  }
  if (TWpTaskWin* from = TaskDragSource(e)) {
    e->acceptProposedAction();
    AssignDroppedTask(*from->RteContainer(), from->SelectedTaskIndex());
    return;
  }
  if (auto* rows = qobject_cast<TParamListView*>(e->source())) {
    // Outside the list no row lies under the point: only another window's rows count.
    e->setDropAction(Qt::CopyAction);
    e->accept();
    if (rows != FParam) DropParamRows(rows, -1);
    return;
  }
  if (DropRowFlights(e->source(), e->mimeData())) {
    e->acceptProposedAction();
    return;
  }
  QStringList paths;
  for (const QUrl& url : e->mimeData()->urls())
    if (url.isLocalFile()) paths << url.toLocalFile();
  if (paths.isEmpty()) return;
  e->acceptProposedAction();
  OpenDroppedFiles(paths);
}

bool TFlightWin::AttachPictures(const QStringList& paths) {
  TFlight* active = FState.Active();
  auto* pics = active ? dynamic_cast<TFlightPics*>(&active->Photos()) : nullptr;
  if (!pics || paths.isEmpty()) return false;
  pics->StopThumbnails();
  for (int i = 0; i < paths.size(); ++i) {
    if (FOnProgress)
      FOnProgress(this, i * 100 / int(paths.size()),
                  tr("Loading Pictures (%1) ...").arg(QFileInfo(paths[i]).fileName()));
    AddFlightPicture(*active, paths[i], false, TFlightPicData::Unset, TFlightPicData::Unset);
  }
  if (FOnProgress) FOnProgress(this, 0, QString());
  pics->SortByFix();
  pics->PlacePictures();
  pics->StartThumbnails();
  PostToMain(UM_PHOTOSCHANGED);
  RedrawMap();
  return true;
}

bool TFlightWin::DropRowFlights(const QObject* source, const QMimeData* data) {
  const QStringList rows = MainWindow().DroppedRowFlights(source, data);
  if (rows.isEmpty()) return false;
  OpenDroppedFiles(rows, false);  // temporary copies are no recent files
  for (const QString& f : rows) QFile::remove(f);
  return true;
}

void TFlightWin::OpenDroppedFiles(const QStringList& paths, bool addToRecent) {
  QStringList others, pictures;
  for (const QString& path : paths) {
    if (IsImageFile(path) && FState.Active()) {
      pictures << path;
    } else if (FContainer && FlightFileKind(path) != 0) {
      // A log the container cannot open is skipped (it told the user why).
      if (TFlight* f = FContainer->Open(path, -1)) {
        AddFlight(f);
        if (addToRecent && OnRecentFile) OnRecentFile(path);
      }
    } else {
      others << path;
    }
  }
  if (paths.isEmpty()) return;
  AttachPictures(pictures);
  UpdateFlights();
  if (!others.isEmpty() && OnOtherFiles) OnOtherFiles(others);
}

// --- Synchronisation and settings

void TFlightWin::Synchronize(uint8_t mode) { FState.Synchronize(mode); }

void TFlightWin::ApplyDrawSettings() {
  FState.Settings = TFlightViewSettings::FromSettings(FSettings);
  FMapView.Options = TFlightMapOptions::From(FSettings, FSettings.DrawRouteV3);
}

// --- Statistics page and parameter list

std::function<void(TFlight* flight, int fixIndex)>& TFlightWin::PhotoPanelHook() {
  static std::function<void(TFlight*, int)> hook;
  return hook;
}

std::function<void(const TFix& fix)>& TFlightWin::InstrumentsHook() {
  static std::function<void(const TFix&)> hook;
  return hook;
}

void TFlightWin::DrawInstruments() {
  TFlight* active = FState.Active();
  auto& hook = InstrumentsHook();
  if (!active || active->Count() == 0 || !hook) return;
  try {
    hook(active->CurrentFix());
  } catch (...) {
    // The dials never stop the window.
  }
}

void TFlightWin::UpdatePhaseList() { FStatView->UpdatePhaseList(); }

void TFlightWin::InitParamColumns() {
  FParam->Model().Reset();
  FParamWidths = FParam->DefaultWidths();
  ApplyParamLayout(*FParam->header(), FParamWidths, FSettings.FltParamWidth1, FSettings.FltParamPos1);
}

void TFlightWin::ApplyPhaseColumns() {
  FPhaseWidths = PhaseDesignedWidths();
  QHeaderView& header = *FStatView->PhaseList()->header();
  std::vector<int> designed = FPhaseWidths;
  for (int& w : designed)
    if (w <= 0) w = header.defaultSectionSize();
  ApplyPhaseLayout(header, designed, FSettings.PhaseColWidth, FSettings.PhaseColPos);
  FStatView->PhaseList()->SortBy(1, PhaseDefaultSortDir(1));  // in the order flown
}

void TFlightWin::SaveColumnLayouts() {
  ReadLayout(*FStatView->PhaseList()->header(), FSettings.PhaseColWidth, FSettings.PhaseColPos);
  ReadLayout(*FParam->header(), FSettings.FltParamWidth1, FSettings.FltParamPos1);
}

void TFlightWin::ShowParamList(bool visible) {
  FParamVisible = visible;
  FSettings.FltParamVisible = visible;
  const int total = std::max(FSplitter->height(), height());
  if (visible && FParam->height() < 2) {
    const int h = FParam->WantedHeight(total / 2);
    FSplitter->setSizes({std::max(total - h, 1), h});
  } else if (!visible) {
    FSplitter->setSizes({std::max(total - 1, 1), 1});
  }
  SetZoom(FZoomText, true);
  FGraphView->SetGraphZoom(FGraphView->Graph().ZoomText, false);
  FParam->Model().RedrawAll();
  if (FState.Count() > 0) FParam->selectionModel()->select(FParam->Model().index(0, 0),
                                                           QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
}

QList<QAction*> TFlightWin::ColumnMenuActions(QWidget* list, int tag) {
  QList<QAction*> actions;
  auto* phases = qobject_cast<TPhaseListView*>(list);
  if (phases && tag >= 0) {
    auto* up = new QAction(tr("Sort &Ascending"));
    connect(up, &QAction::triggered, this, [phases, tag] { phases->SortBy(tag, 1); });
    auto* down = new QAction(tr("Sort &Descending"));
    connect(down, &QAction::triggered, this, [phases, tag] { phases->SortBy(tag, -1); });
    actions << up << down;
  }
  auto* columns = new QAction(tr("&Columns ..."));
  connect(columns, &QAction::triggered, this, [this, list] { OpenColumnDialog(list); });
  actions << columns;
  return actions;
}

void TFlightWin::OpenColumnDialog(QWidget* list) {
  auto* view = qobject_cast<QTreeView*>(list);
  if (!view) return;
  TColSetDialog dialog(this, list == FParam ? FParamWidths : FPhaseWidths, view->header());
  if (ExecColumnDialog)
    ExecColumnDialog(dialog);
  else
    dialog.exec();
}

void TFlightWin::DropParamRows(TParamListView* source, int targetRow) {
  if (!source) return;
  if (source == FParam) {
    const QModelIndexList selected = FParam->selectionModel()->selectedRows();
    if (targetRow < 0 || targetRow >= FState.Count() || selected.isEmpty()) return;
    const int from = selected.first().row();
    if (from < 0 || from >= FState.Count()) return;
    TFlight* moved = FState.Flights[static_cast<size_t>(from)];
    FState.Flights.erase(FState.Flights.begin() + from);
    FState.Flights.insert(FState.Flights.begin() + targetRow, moved);
    // The active index follows in SetActiveFlight; colours follow the order.
    FState.ActiveIndex = -1;
    FParam->Model().RedrawAll();
    RedrawMap();
    FGraphView->Renew();
    SetActiveFlight(targetRow);
    return;
  }
  bool added = false;
  for (TFlight* f : source->SelectedFlights()) added = AddFlight(f) || added;
  if (added) UpdateFlights();
}
