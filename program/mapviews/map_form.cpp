#include "mapviews/map_form.h"
#include "mapviews/tile_layers.h"

#include <QCoreApplication>
#include <QAction>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QContextMenuEvent>
#include <QMenu>
#include <QStackedWidget>
#include <QStatusBar>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>

#include "core/app_error.h"
#include "core/coordinates.h"
#include "core/cthread.h"
#include "core/devel_switches.h"
#include "core/display_numbers.h"
#include "core/distance.h"
#include "core/main_messages.h"
#include "core/projection.h"
#include "core/prompt.h"
#include "core/units.h"
#include "mapviews/bmp_save_dialog.h"
#include "mapviews/map_cursors.h"
#include "mapviews/map_grid.h"
#include "mapviews/map_hover.h"
#include "mapviews/map_picture.h"
#include "mapviews/picture_hints.h"
#include "mapviews/map_status.h"
#include "mapviews/task_options_dialog.h"
#include "mapviews/wheel_zoom.h"
#include "mapviews/wx_services.h"
#include "planning/airspace_container.h"
#include "planning/pics_dir.h"
#include "planning/task.h"
#include "core/url_container.h"
#include "planning/wp_container.h"
#include "widgets/paint_win.h"
#include "widgets/main_window.h"

namespace {

constexpr double kPi = std::numbers::pi;
// Pixels per inch times earth radius over metres per inch: n = this x ppi / |Ky|.
constexpr double kScaleFactor = EarthRadiusM / 0.0254;
// Bytes of the layer switches.
constexpr size_t kLayerBaseMap = 0, kLayerRaster = 1, kLayerWaypoints = 2, kLayerAirspace = 3,
                 kLayerSatellite = 59, kLayerWeather = 60;
// Rubber bands up to this size (pixels) in either direction do not zoom.
constexpr int kMinBandPx = 10;
// Ends of the measuring line farther out than this get no circle.
constexpr int kMaxCirclePx = 8192;
// ms the last frame of a smooth wheel step stays before the map is drawn:
// a wheel turned on meanwhile animates on from the frame.
constexpr int kWheelWaitMs = 150;

bool On(const TRouteDrawRecord& layers, size_t byte) noexcept { return layers[byte] != 0; }

// A factor written with the user's decimal separator; "." is accepted too.
double ReadFactor(const QString& text) {
  bool ok = false;
  double f = QLocale().toDouble(text.trimmed(), &ok);
  if (!ok) f = QLocale::c().toDouble(text.trimmed(), &ok);
  if (!ok || !(f > 0) || !std::isfinite(f)) throw EConvertError(QStringLiteral("'%1' is not a valid zoom factor").arg(text));
  return f;
}

// The scale denominator after ":"; a zero or negative scale is no scale.
double ReadScale(const QString& text) {
  bool ok = false;
  const qlonglong n = text.left(255).trimmed().toLongLong(&ok);
  if (!ok || n <= 0) throw EConvertError(QStringLiteral("'%1' is not a valid map scale").arg(text));
  return static_cast<double>(n);
}

// Restores a flag when the scope ends, also when a painter throws.
class TFlagRestore {
 public:
  TFlagRestore(bool& flag, bool value) noexcept : FFlag(flag), FSaved(flag) { flag = value; }
  ~TFlagRestore() { FFlag = FSaved; }
  TFlagRestore(const TFlagRestore&) = delete;
  TFlagRestore& operator=(const TFlagRestore&) = delete;

 private:
  bool& FFlag;
  bool FSaved;
};

}  // namespace

TMapForm::TMapForm(TSettingValues& settings, QWidget* parent) : QWidget(parent), FSettings(settings) {
  setObjectName(QStringLiteral("TMapForm"));
  setWindowTitle(tr("Map"));
  setFocusPolicy(Qt::StrongFocus);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  PageControl = new QStackedWidget(this);
  layout->addWidget(PageControl);
  PageRoute = new QWidget(PageControl);
  auto* pageLayout = new QVBoxLayout(PageRoute);
  pageLayout->setContentsMargins(0, 0, 0, 0);
  RtePB = new TPaintWin(PageRoute);
  RtePB->setMouseTracking(true);
  RtePB->installEventFilter(this);
  pageLayout->addWidget(RtePB);
  PageControl->addWidget(PageRoute);
  FPixelsPerInch = RtePB->logicalDpiX() > 0 ? RtePB->logicalDpiX() : 96;

  RtePB->OnPaint = [this](TPaintWin*) { RtePbPaint(); };
  RtePB->OnPaintAfter = [this](TPaintWin*) { RtePbPaintAfter(); };
  RtePB->OnScroll = [this](TPaintWin*, int& dx, int& dy) { RtePBScroll(dx, dy); };
  RtePB->OnMouseDown = [this](TPaintWin*, QMouseEvent* e) { RtePbMouseDown(e); };
  RtePB->OnMouseMove = [this](TPaintWin*, QMouseEvent* e) { RtePbMouseMove(e); };
  RtePB->OnMouseUp = [this](TPaintWin*, QMouseEvent* e) { RtePbMouseUp(e); };
  RtePB->OnCursorChange = [this](TPaintWin*, TCursorState state, QCursor& cursor) {
    RtePBCursorChange(state, cursor);
  };
  FWheelTimer = new QTimer(this);
  FWheelTimer->setSingleShot(true);
  FWheelTimer->setInterval(kWheelWaitMs);
  connect(FWheelTimer, &QTimer::timeout, this, &TMapForm::FinishWheelZoom);
  FChildOpen = FSettings.ChildOpen;

  // A new window shows 100 km around the stored centre.
  FCenter.la = FSettings.ZoomFixLat;
  FCenter.lo = FSettings.ZoomFixLon;
  FZoomText = FSettings.ZoomText;
  SetZoom(QStringLiteral("100km"), false);

  RtePB->EdgeWidth = FSettings.EdgeWidth;
  RtePB->EdgeTimeout = static_cast<unsigned>(std::max(FSettings.EdgeTimeout, 0));
  RtePB->EdgeRepeat = static_cast<unsigned>(std::max(FSettings.EdgeRepeat, 1));
  RtePB->EdgeIncrement = FSettings.EdgeIncrement;
  ApplyMouseMode();

  ChildPopup = new QMenu(this);
  ChildPopup->setObjectName(QStringLiteral("ChildPopup"));
  AsHereItem = ChildPopup->addAction(tr("Check Airspace Here"));
  AsHereItem->setObjectName(QStringLiteral("AsHereItem"));
  connect(AsHereItem, &QAction::triggered, this, &TMapForm::AsHereItemClick);
  AddTaskZoneItems();

  FAsHint = std::make_unique<TOverlayHint>(false);
  FWpHint = std::make_unique<TOverlayHint>(false);
  // A changed hint repaints over the buffered map; the map layers stay.
  for (TOverlayHint* hint : {FAsHint.get(), FWpHint.get()}) {
    hint->OnChange = [this](TOverlayHint*) { RtePB->update(); };
    hint->OnTimer = [this](TOverlayHint*) { HintTimer(); };
  }
  FWpHint->OnMapThumbnail = [](int widthPx, double latRad, double lonRad) {
    const auto& thumbnail = MapPainters().Thumbnail;
    return thumbnail ? thumbnail(widthPx, latRad, lonRad) : QImage();
  };
  FWpHint->PictureFolder = PicsDir();
  FOnHintPage = [](bool next) { return PictureHints().Page && PictureHints().Page(next); };
}

TMapForm::~TMapForm() {
  if (ApplicationClosing()) return;
  // The area is found through the parents: when the area itself is being
  // destroyed it is no QMdiArea any more and there is nobody to tell.
  QMdiArea* area = nullptr;
  for (QWidget* w = parentWidget(); w && !area; w = w->parentWidget()) area = qobject_cast<QMdiArea*>(w);
  if (!area) return;
  // Our own frame may be half destroyed already (we go with it): only its address is used.
  const QWidget* ownFrame = parentWidget();
  for (QMdiSubWindow* w : area->subWindowList())
    if (static_cast<QWidget*>(w) != ownFrame && w->widget() && w->widget() != this) return;
  // The last map child: the main window's actions and zoom box follow.
  PostToMain(UM_UPDATEACTIONS);
  PostToMain(UM_CHILDACTIVATED);
  PostToMain(UM_UPDATEZOOMBOX);
}

// --- View and zoom

QSize TMapForm::ClientSize() const { return RtePB->size(); }

bool TMapForm::HasContentBounds() const noexcept {
  return FBoundsLow.la != FBoundsHigh.la && FBoundsLow.lo != FBoundsHigh.lo;
}

const ITransform* TMapForm::Transform() const noexcept { return FTransform.get(); }

int TMapForm::ScaleDenominator() const noexcept {
  if (FView.Ky == 0) return 0;
  return static_cast<int>(std::lround(FPixelsPerInch * kScaleFactor / std::abs(FView.Ky)));
}

void TMapForm::RebuildTransform() {
  FTransform = std::make_unique<TQZTransform>(FView.Kx, FView.Ky, FView.Nx, FView.Ny, FPixelsPerInch);
  if (FView.Ky != 0) {
    FMetersPerPixel = std::abs(EarthRadiusM / FView.Ky);
    FPickTolerance = 6 * FMetersPerPixel;
  }
}

void TMapForm::SetNumbers(const TMapTransformNumbers& view) {
  FView = view;
  RebuildTransform();
}

void TMapForm::SetView(uint8_t view) {
  if (view == FViewCode) return;
  PostToMain(UM_UPDATEZOOMBOX);
  // Leaving the map ends route editing (storing a changed task).
  if (view != kMapView && FRouteEdit) {
    EndRouteEdit();
    if (view == FViewCode) return;
  }
  FViewCode = view;
}

QString TMapForm::GetZoomText() const { return FViewCode == kMapView ? FZoomText : QString(); }

void TMapForm::SetZoomText(const QString& text) {
  try {
    if (FViewCode == kMapView) SetZoom(text, false);
  } catch (...) {
    Q_EMIT ZoomTextChanged(GetZoomText());
    throw;
  }
  Q_EMIT ZoomTextChanged(GetZoomText());
}

void TMapForm::SetZoom(const QString& zoomText, bool forceRepaint) {
  QString text = zoomText.isEmpty() ? QStringLiteral("1:500000") : zoomText;
  const TMapTransformNumbers old = FView;
  bool asDistance = true;
  const double c = std::cos(FCenter.la);
  const QString lower = text.toLower();
  const QSize client = ClientSize();
  const double cw = client.width(), ch = client.height();
  // A map page without a size yet (a window opened on its lists) keeps the
  // text; the resize that gives it one applies it.
  if (cw < 1 || ch < 1) {
    FZoomText = text;
    return;
  }
  const auto named = [&] {
    if (FOnNamedZoom) FOnNamedZoom(lower, asDistance);
  };
  try {
    if (lower.contains(QLatin1String("mouse"))) {
      double w = (FBandEast - FBandWest) * c;
      const double h = FBandNorth - FBandSouth;
      const double hAsWidth = cw * h / ch;
      if (hAsWidth > w) w = hAsWidth;
      if (w > 0) {
        FView.Ky = -cw / w;
        FView.Kx = -FView.Ky * c;
      }
    } else if (lower.contains(QLatin1Char('x'))) {
      const double factor = ReadFactor(lower.left(lower.indexOf(QLatin1Char('x'))));
      FView.Kx *= factor;
      FView.Ky *= factor;
    } else if (lower.contains(QLatin1Char(':'))) {
      const double n = ReadScale(lower.mid(lower.indexOf(QLatin1Char(':')) + 1));
      FView.Ky = -(FPixelsPerInch * kScaleFactor) / n;
      FView.Kx = -FView.Ky * c;
    } else {
      const double d = StrToDistance(FromDisplayNumber(text), UnitSettings().UnitVal.d);  // m
      if (d == NoValue) {
        named();
      } else if (d > 0) {
        FView.Kx = cw * EarthRadiusM * c / d;
        FView.Ky = -FView.Kx / c;
      } else {
        return;  // no distance: nothing changes, not even the history
      }
    }
  } catch (const EAppError&) {
    named();
  }
  // The world is never narrower or lower than the window.
  if (2 * kPi * FView.Kx < cw) {
    FView.Kx = cw / (2 * kPi);
    FView.Ky = -FView.Kx / c;
    FCenter.lo = 0;
    asDistance = true;
  }
  if (-kPi * FView.Ky < ch) {
    FView.Ky = -ch / kPi;
    FView.Kx = -FView.Ky * c;
    FCenter.la = 0;
    asDistance = true;
  }
  FView.Ny = ch / 2 - FView.Ky * FCenter.la;
  FView.Nx = cw / 2 - FView.Kx * FCenter.lo;
  RebuildTransform();
  if (asDistance && FView.Kx != 0) {
    const double d = cw * EarthRadiusM * c / FView.Kx;
    text = FormatDistance(d >= 10000 ? QStringLiteral("%.0f") : QStringLiteral("%.1f"), true, static_cast<float>(d));
  }
  if (forceRepaint || !(FView == old)) RtePB->PostRedraw();
  FZoomText = text;
  FZoomHistory.AddEntry(text, FCenter.la, FCenter.lo);
  if (!HasContentBounds()) {
    if (asDistance) FSettings.ZoomText = text;
    FSettings.ZoomFixLat = FCenter.la;
    FSettings.ZoomFixLon = FCenter.lo;
  }
}

bool TMapForm::ZoomBack() {
  const int n = FZoomHistory.Count();
  if (n < 2) return false;
  const TZHLItem item = *FZoomHistory.GetItem(n - 2);
  FCenter.la = item.CenterLat;
  FCenter.lo = item.CenterLon;
  FZoomHistory.Delete(n - 1);
  SetZoomText(item.ZoomText);
  return true;
}

void TMapForm::UpdateCenter() {
  if (!FView.Valid()) return;
  const QSize client = ClientSize();
  FCenter.la = FView.Lat(client.height() / 2.0);
  FCenter.lo = FView.Lon(client.width() / 2.0);
}

void TMapForm::RtePBScroll(int& dx, int& dy) {
  if (!FView.Valid()) return;
  bool reprojected = false;
  if (FCenter.la != FLastScrollLat) {
    // Keep the map true to scale at the new centre latitude.
    const double kx = -std::cos(FCenter.la) * FView.Ky;
    if (std::abs(kx - FView.Kx) > -FSettings.CosDiff * FView.Ky) {
      FView.Nx = (FView.Kx - kx) * FCenter.lo + FView.Nx;
      FView.Kx = kx;
      RtePB->FullRedrawOnScroll = true;
      reprojected = true;
    }
    FLastScrollLat = FCenter.la;
  }
  FView.Nx += dx;
  FView.Ny += dy;
  const QSize client = ClientSize();
  const double w = FView.Kx * kPi;
  if (FView.Nx > w) {
    dx -= static_cast<int>(std::lround(FView.Nx - w));
    FView.Nx = w;
  } else if (w + FView.Nx < client.width()) {
    dx -= static_cast<int>(std::lround(w + FView.Nx - client.width()));
    FView.Nx = client.width() - w;
  }
  const double h = -FView.Ky * kPi / 2;
  if (FView.Ny > h) {
    dy -= static_cast<int>(std::lround(FView.Ny - h));
    FView.Ny = h;
  } else if (FView.Ny + h < client.height()) {
    dy -= static_cast<int>(std::lround(FView.Ny + h - client.height()));
    FView.Ny = client.height() - h;
  }
  if (reprojected || !FTransform)
    RebuildTransform();
  else
    FTransform->Move(dx, dy);
}

// --- Painting

void TMapForm::RedrawMap() {
  RtePB->BufferValid = false;
  RtePB->update();
}

void TMapForm::RtePbPaint() {
  // The map is drawn anew: a wheel frame on screen is out of date.
  DropWheelFrame();
  if (!FView.Valid() || !RtePB->Canvas()) return;
  DrawMap(*RtePB->Canvas(), RtePB->ClipPos(), ScaleDenominator(), FSettings.DrawRouteV3, FView);
}

void TMapForm::DoDraw(QPainter& canvas, const QRect& rect, uint8_t, int scale, const TRouteDrawRecord& layers,
                      const TMapTransformNumbers& view) {
  DrawMap(canvas, rect, scale, layers, view);
  DrawGrid(canvas, rect, layers, view);
}

void TMapForm::DrawMap(QPainter& canvas, const QRect& rect, int scale, const TRouteDrawRecord& layers,
                       const TMapTransformNumbers& view) {
  if (!view.Valid()) return;
  TMapPaintContext ctx;
  ctx.Canvas = &canvas;
  ctx.Rect = rect;
  ctx.Box = LoLaRect(static_cast<float>(view.Lon(rect.left())), static_cast<float>(view.Lat(rect.top())),
                     static_cast<float>(view.Lon(rect.left() + rect.width())),
                     static_cast<float>(view.Lat(rect.top() + rect.height())));
  ctx.Scale = scale;
  ctx.Layers = &layers;
  ctx.Numbers = view;
  // A drawing with other numbers than the window's (a 3D ground texture)
  // gets a transform of its own.
  std::unique_ptr<TQZTransform> own;
  if (!(view == FView)) own = std::make_unique<TQZTransform>(view.Kx, view.Ky, view.Nx, view.Ny, FPixelsPerInch);
  ctx.Transform = own ? own.get() : FTransform.get();
  ctx.Fast = FMouseDown;
  ctx.DirectVectorMap = FDirectVectorMap;
  ctx.WindowSize = size();
  ctx.TownLabels = FTownLabels;
  canvas.fillRect(rect, Qt::white);
  const TMapPainters& painters = MapPainters();
  const auto paint = [&](TMapLayer layer) {
    if (IMapLayerPainter* painter = painters.Of(layer)) painter->Paint(ctx);
  };
  const auto progress = [&](const QString& text) {
    if (FOnProgress) FOnProgress(this, 0, text);
  };
  if (On(layers, kLayerBaseMap) && !On(layers, kLayerSatellite)) {
    progress(tr("Drawing vector maps ..."));
    if (FDirectVectorMap)
      paint(mlDirectVectorMap);
    else if (scale <= kBaseTileScaleLimit)
      paint(mlBaseTiles);
    else
      paint(mlWorldOverview);
  }
  if (On(layers, kLayerRaster)) {
    progress(tr("Drawing raster maps ..."));
    paint(mlRasterMaps);
  }
  if (On(layers, kLayerSatellite)) paint(mlSatelliteTiles);
  if (DevelSwitches().CustomTilesOn) paint(mlCustomTiles);
  if (On(layers, kLayerWeather) && FWeatherLayers && !FDirectVectorMap) paint(mlWeatherTiles);
  if (On(layers, kLayerAirspace)) paint(mlAirspace);
  if (On(layers, kLayerWaypoints)) {
    // Waypoints over a base map are drawn smoothly; the setting comes back
    // whatever the painter does.
    const TFlagRestore aa(FSettings.VecMap.UseAA,
                          FSettings.VecMap.UseAA && (On(layers, kLayerSatellite) || On(layers, kLayerBaseMap)));
    paint(mlWaypoints);
  }
  progress(QString());
}

void TMapForm::DrawGrid(QPainter& canvas, const QRect& rect, const TRouteDrawRecord& layers,
                        const TMapTransformNumbers& view) {
  DrawMapGrid(canvas, rect, layers, view, FSettings.GridInc, UnitSettings(), GridKeepClear(rect));
}

void TMapForm::RtePbPaintAfter() {
  if (!RtePB->Canvas()) return;
  if (FWheelFrameShown) {
    RtePB->Canvas()->drawImage(0, 0, FWheelFrame);
    return;
  }
  PaintOverlays(*RtePB->Canvas(), RtePB->rect());
}

void TMapForm::PaintOverlays(QPainter& canvas, const QRect& client) {
  if (!FView.Valid()) return;
  const TRouteDrawRecord& layers = FSettings.DrawRouteV3;
  TMapPaintContext ctx;
  ctx.Canvas = &canvas;
  ctx.Rect = client;
  ctx.Scale = ScaleDenominator();
  ctx.Layers = &layers;
  ctx.Numbers = FView;
  ctx.Transform = FTransform.get();
  ctx.WindowSize = size();
  DrawRouteEditOverlay(canvas, client);
  const TMapPainters& painters = MapPainters();
  if (IMapLayerPainter* labels = painters.Of(mlLabelTiles);
      labels && (On(layers, kLayerBaseMap) || On(layers, kLayerSatellite) || On(layers, kLayerWaypoints)))
    labels->Paint(ctx);
  DrawGrid(canvas, client, layers, FView);
  if (IMapLayerPainter* wind = painters.Of(mlWindFrame);
      wind && On(layers, kLayerWeather) && FWeatherLayers && FSettings.WxConfig.GetAnimateWind()) {
    ctx.WeatherFrame = FWindFrame;
    wind->Paint(ctx);
    // Paints come faster than the frames are meant to change.
    const int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count();
    if (now - FWindFrameTick >= FWindFrameInterval) {
      const IWxContainer* weather = WxServices().Container;
      FWindFrame = (FWindFrame + 1) % std::max(1, weather ? weather->GetFrameCount() : 1);
      FWindFrameTick = now;
    }
  }
  // The corner texts belong to the planning window, the one with weather layers.
  if (IMapLayerPainter* texts = painters.Of(mlOverlays); texts && FWeatherLayers) texts->Paint(ctx);
  if (On(layers, kLayerAirspace) && FSettings.AsHint) FAsHint->Paint(canvas, client, FView);
  if (On(layers, kLayerWaypoints) && FSettings.WpHint) FWpHint->Paint(canvas, client, FView);
  if (FExtraHint) FExtraHint->Paint(canvas, client, FView);
  DrawFigures(canvas);
  UpdateCenter();
  if (!HasContentBounds()) {
    FSettings.ZoomFixLat = FCenter.la;
    FSettings.ZoomFixLon = FCenter.lo;
  }
}

// The measuring line and the rubber band, grey as the inverted map would show them.
void TMapForm::DrawFigures(QPainter& canvas) {
  if (!FMeasuring && !FRubberBand) return;
  canvas.save();
  canvas.setBrush(Qt::NoBrush);
  QPen pen(QColor(128, 128, 128));
  pen.setWidth(1);
  if (FMeasuring) {
    canvas.setPen(pen);
    const QPointF a(FView.X(FMeasureLon1), FView.Y(FMeasureLat1));
    const QPointF b(FView.X(FMeasureLon2), FView.Y(FMeasureLat2));
    canvas.drawLine(a, b);
    for (const QPointF& end : {a, b})
      if (std::abs(end.x()) <= kMaxCirclePx && std::abs(end.y()) <= kMaxCirclePx) canvas.drawEllipse(end, 5, 5);
  }
  if (FRubberBand) {
    pen.setStyle(Qt::DotLine);
    canvas.setPen(pen);
    canvas.drawRect(QRectF(QPointF(FView.X(FBandWest), FView.Y(FBandNorth)),
                           QPointF(FView.X(FBandEast), FView.Y(FBandSouth))));
  }
  canvas.restore();
}

// --- Mouse

void TMapForm::ApplyMouseMode() {
  switch (FSettings.MapMouseMode) {
    case 0: RtePB->SetPan(false); FMeasureMode = false; break;
    case 1: RtePB->SetPan(true); FMeasureMode = false; break;
    case 2: RtePB->SetPan(false); FMeasureMode = true; break;
    default: break;
  }
}

int TMapForm::GetMouseMode() const noexcept {
  if (FMeasureMode) return 2;
  return RtePB->Pan() ? 1 : 0;
}

bool TMapForm::AnyHintShown() const {
  return FAsHint->Shown() || FWpHint->Shown() || (FExtraHint && FExtraHint->Shown());
}

int TMapForm::WaypointAt(double lonRad, double latRad) {
  TWpContainer* wps = FActiveWpContainer ? FActiveWpContainer() : nullptr;
  return wps ? NearestWaypoint(*wps, lonRad, latRad, FPickTolerance) : -1;
}

void TMapForm::TakePointer(QPoint p) {
  FMouseLat = FView.Lat(p.y());
  FMouseLon = FView.Lon(p.x());
  const auto& elevation = MapPainters().Elevation;
  FPointerElevation = elevation ? elevation(FMouseLon, FMouseLat, FMetersPerPixel < 500) : NoValue;
}

void TMapForm::RtePbMouseDown(QMouseEvent* e) {
  if (!FView.Valid()) return;
  FMouseDown = true;
  TakePointer(e->position().toPoint());
  if (!RtePB->hasFocus()) RtePB->setFocus();
  const Qt::KeyboardModifiers mods = e->modifiers();
  const bool leftOnly = e->buttons() == Qt::LeftButton;
  const bool doubleClick = e->type() == QEvent::MouseButtonDblClick;
  FDoubleClicked = doubleClick;
  if (!FMeasuring && leftOnly && (mods == Qt::AltModifier || (mods == Qt::NoModifier && FMeasureMode))) {
    FMeasuring = true;
    FMeasureLon1 = FMeasureLon2 = FMouseLon;
    FMeasureLat1 = FMeasureLat2 = FMouseLat;
    RtePB->update();
  }
  if (FRouteEdit) {
    if (doubleClick && FDragPoint < 0 && FHoverPoint >= 0 && FOnTaskOptions) {
      if (FOnTaskOptions(*FEditTask, FHoverPoint)) {
        RtePB->update();
        if (FOnTaskEdited) FOnTaskEdited();
      }
      FTaskEdited = true;
      return;
    }
    if (EditAtPoint(mods, e->buttons(), doubleClick, FMouseLat, FMouseLon)) {
      if (FOnTaskEdited) FOnTaskEdited();
      RecalcPlan();
      FTaskEdited = true;
      return;
    }
  }
  if (doubleClick) {
    TWpContainer* wps = FActiveWpContainer ? FActiveWpContainer() : nullptr;
    const int wp = wps ? WaypointAt(FMouseLon, FMouseLat) : -1;
    if (wp >= 0) {
      // A waypoint under the pointer opens in the editor.
      FWpHint->Hide(true);
      wps->EditWp(wp);
    } else if (wps && FOnMapDblClick && !(FCompetitionOpen && FCompetitionOpen())) {
      FOnMapDblClick(FMouseLon, FMouseLat, FPointerElevation);
    }
    return;
  }
  if (leftOnly && mods == Qt::NoModifier && !FRubberBand) {
    FRubberBand = true;
    FBandStartLon = FBandWest = FBandEast = FMouseLon;
    FBandStartLat = FBandNorth = FBandSouth = FMouseLat;
  }
}

void TMapForm::RtePbMouseMove(QMouseEvent* e) {
  if (!FView.Valid()) return;
  const QPoint p = e->position().toPoint();
  TakePointer(p);
  FMouseWp = -1;
  FHoverPoint = -1;
  if (FEditTask) {
    const TTaskContext ctx = TTaskContext::Current();
    for (int i = FEditTask->Count() - 1; i >= 0 && FHoverPoint < 0; --i)
      if (FEditTask->IsInZone(*FEditTask->Point(i), FMouseLat, FMouseLon, ctx)) FHoverPoint = i;
    // The point being placed follows the pointer.
    if (FDragPoint >= 0) MovePoint(nullptr, FMouseLat, FMouseLon);
  }
  if (FMeasuring) {
    FMeasureLon2 = FMouseLon;
    FMeasureLat2 = FMouseLat;
    float distM = 0, courseRad = 0;
    GetDistanceBearing(FMeasureLat1, FMeasureLon1, FMeasureLat2, FMeasureLon2, distM, courseRad);
    ShowStatus(MeasureStatusText(distM, courseRad));
    RtePB->update();
    return;
  }
  if (FRubberBand) {
    if (GetMouseMode() == 0) {
      FBandWest = std::min(FBandStartLon, FMouseLon);
      FBandEast = std::max(FBandStartLon, FMouseLon);
      FBandNorth = std::max(FBandStartLat, FMouseLat);
      FBandSouth = std::min(FBandStartLat, FMouseLat);
      RtePB->update();
    }
  } else {
    FMouseWp = WaypointAt(FMouseLon, FMouseLat);
    UpdatePictureHint(e->globalPosition().toPoint());
    if (!(e->modifiers() & Qt::ShiftModifier)) {
      const int airspace = FMouseWp < 0 ? AirspaceAt(FMouseLon, FMouseLat) : -1;
      if (FMouseWp >= 0 && FSettings.WpHint)
        FWpHint->StartShowTimer(2 * FSettings.HintDelay);
      else if (FMouseWp < 0 && airspace >= 0 && FSettings.AsHint)
        FAsHint->StartShowTimer(2 * FSettings.HintDelay);
    }
    FAsHover = FAsHint->MouseMove(p);
    if (!FAsHover.OverBox) FAsHint->ClearHighlight();
    HighlightAirspace(FAsHover.OverBox ? FAsHover.Object : nullptr);
    FWpHover = FWpHint->MouseMove(p);
    if (!FWpHover.OverBox) FWpHint->ClearHighlight();
    FWpHoverFiles = false;
    for (int i = 0; FWpHover.OverItem && i < FWpHint->Count(); ++i) {
      const TOverlayHintItem& item = FWpHint->Item(i);
      if (item.Rect.contains(p) && item.Thumbs && item.Thumbs->HasFileNames()) FWpHoverFiles = true;
    }
    // The paint window chose its cursor before the hints saw the pointer.
    RtePB->UpdateCursor();
  }
  ShowStatus(PositionStatusText(FMouseLat, FMouseLon, FPointerElevation));
}

void TMapForm::RtePbMouseUp(QMouseEvent* e) {
  if (!FView.Valid()) return;
  const QPoint p = e->position().toPoint();
  const Qt::KeyboardModifiers mods = e->modifiers();
  const bool consumed = AnyHintShown() || RtePB->PostPanning() || (mods & (Qt::ShiftModifier | Qt::AltModifier)) ||
                        FDoubleClicked || FMeasureMode || FMeasuring || FDragPoint >= 0 || FTaskEdited;
  FDoubleClicked = false;
  bool filled = false;
  if (consumed) {
    FAsHint->Hide(true);
    const bool inside = FWpHint->BoxRect().contains(p) && FWpHint->Count() > 0;
    FWpHint->MouseUp(p);
    if (!inside) FWpHint->Hide(true);
    if (TAirspaceContainer* airspace = ActiveAirspaceContainer(); airspace && airspace->SetSelection({}))
      RequestMapRefresh();
  } else if (const int wp = WaypointAt(FMouseLon, FMouseLat); wp >= 0) {
    if (FSettings.WpHint) {
      ShowWaypointHint(wp);
      filled = true;
    }
  } else {
    AsHereItemClick();
  }
  FMouseDown = false;
  FTaskEdited = false;
  if (!consumed && !filled) FWpHint->MouseUp(p);
  if (FMeasuring) {
    FMeasuring = false;
    RtePB->update();
  }
  if (FRubberBand) {
    FRubberBand = false;
    const long widthPx = std::lround((FBandEast - FBandWest) * FView.Kx);
    const long heightPx = std::lround((FBandNorth - FBandSouth) * -FView.Ky);
    if (widthPx > kMinBandPx && heightPx > kMinBandPx) {
      FCenter.lo = (FBandWest + FBandEast) / 2;
      FCenter.la = (FBandNorth + FBandSouth) / 2;
      SetZoomText(QStringLiteral("mouse"));
    }
    RtePB->update();
  }
  const TRouteDrawRecord& layers = FSettings.DrawRouteV3;
  if (FSettings.AltColorsAdapt || On(layers, kLayerSatellite) || On(layers, kLayerBaseMap) ||
      On(layers, kLayerWeather) || On(layers, kLayerAirspace))
    RequestMapRefresh();
}

void TMapForm::ShowWaypointHint(int index) {
  TWpContainer* wps = FActiveWpContainer ? FActiveWpContainer() : nullptr;
  const TWp* wp = wps ? wps->GetWp(index) : nullptr;
  if (!wp) return;
  FMouseLat = wp->Lat;
  FMouseLon = wp->Lon;
  FWpHint->Clear();
  FWpHint->AddText(wp->Name, Qt::black, wp, true);
  FWpHint->AddText(ToDisplayNumber(LatToStr(wp->Lat) + QLatin1Char(' ') + LonToStr(wp->Lon)), Qt::black, wp, false);
  FWpHint->AddText(tr("Elevation") + FormatAltitude(QStringLiteral(": %.0f"), true, false, static_cast<float>(wp->Elev)),
                   Qt::black, wp, false);
  if (!wp->Description.isEmpty()) FWpHint->AddText(wp->Description, Qt::black, wp, false);
  if (wp->Pics.isEmpty() || FWpHint->AddPictures(wp->Pics) < 0) FWpHint->AddMap(wp->Lat, wp->Lon);
  FWpHint->SetAnchor(wp->Lat, wp->Lon);
  FWpHint->StartShowTimer(FSettings.HintDelay);
  RtePB->update();
}

void TMapForm::UpdatePictureHint(const QPoint& globalPos) {
  if (FMouseWp == FPictureHintWp) return;
  const TPictureHintHooks& hints = PictureHints();
  // Leaving the waypoint ends its text hint; a picture view stays to be paged.
  if (FPictureHintWp >= 0 && hints.CancelText) hints.CancelText();
  FPictureHintWp = -1;
  TWpContainer* wps = FActiveWpContainer ? FActiveWpContainer() : nullptr;
  const TWp* wp = wps && FMouseWp >= 0 && FSettings.WpHint ? wps->GetWp(FMouseWp) : nullptr;
  const QStringList pages = wp ? PictureHintPages(wp->Pics) : QStringList();
  if (pages.isEmpty() || !hints.Show) return;
  hints.Show(globalPos, wp->Name, pages);
  FPictureHintWp = FMouseWp;
}

void TMapForm::HintTimer() {
  if (!FSettings.WpHint && !FSettings.AsHint) return;
  if (AnyHintShown()) return;
  // A click shows details: the help cursor says so.
  if (WaypointAt(FMouseLon, FMouseLat) >= 0 || AirspaceAt(FMouseLon, FMouseLat) >= 0)
    RtePB->setCursor(Qt::WhatsThisCursor);
}

int TMapForm::AirspaceAt(double lonRad, double latRad) {
  TAirspaceContainer* airspace = ActiveAirspaceContainer();
  if (!airspace) return -1;
  airspace->DisplayOn = On(FSettings.DrawRouteV3, kLayerAirspace);
  return airspace->FindAtPoint(0, static_cast<float>(lonRad), static_cast<float>(latRad));
}

void TMapForm::HighlightAirspace(const void* object) {
  TAirspaceContainer* airspace = ActiveAirspaceContainer();
  if (!airspace) return;
  TAirspaceItem* item = nullptr;
  for (TAirspaceItem* selected : airspace->Selected)
    if (selected == object) item = selected;
  if (airspace->SetHighlighted(item)) RequestMapRefresh();
}

void TMapForm::AsHereItemClick() {
  FAsHint->Clear();
  TAirspaceContainer* airspace = ActiveAirspaceContainer();
  if (!airspace) return;
  std::vector<TAirspaceItem*> found;
  if (FSettings.AsHint) {
    airspace->DisplayOn = On(FSettings.DrawRouteV3, kLayerAirspace);
    const float lon = static_cast<float>(FMouseLon), lat = static_cast<float>(FMouseLat);
    for (int i = airspace->FindAtPoint(0, lon, lat); i >= 0; i = airspace->FindAtPoint(i + 1, lon, lat)) {
      TAirspaceItem* item = airspace->Item(i);
      found.push_back(item);
      const uint32_t bgr = airspace->Styles.Entry(AirspaceStyleIndex(item->AsType, item->AsClass)).Color;
      const QColor colour(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
                          static_cast<int>((bgr >> 16) & 0xFF));
      const int header = FAsHint->AddItem(item->Name, colour, -1, item, true, true, colour);
      const auto detail = [&](const QString& text) { FAsHint->AddItem(text, colour, header, item, false, false, colour); };
      if (item->Frequency != 0 && !item->StationName.isEmpty())
        detail(QString::asprintf("%.3f ", item->Frequency / 1000.0) + item->StationName);
      detail(item->GetClassTextShort());
      detail(item->GetLimitsRange());
    }
  }
  FAsHint->SetAnchor(FMouseLat, FMouseLon);
  if (!found.empty()) FAsHint->StartShowTimer(FSettings.HintDelay);
  const bool selection = airspace->SetSelection(found);
  const bool highlight = airspace->SetHighlighted(nullptr);
  if (selection || highlight) RequestMapRefresh();
  RtePB->update();
}

void TMapForm::ChildPopupPopup() {
  AsHereItem->setVisible(FViewCode == kMapView);
  AddWaypointItems();
  UpdateTaskZoneItems();
  AddTileItems();
}


void TMapForm::RtePBCursorChange(TCursorState state, QCursor& cursor) {
  if (FAsHover.OverItem) {
    cursor = QCursor(Qt::PointingHandCursor);
  } else if (FWpHover.OverPrevious) {
    cursor = MapCursor(ARROW_L);
  } else if (FWpHover.OverNext) {
    cursor = MapCursor(ARROW_R);
  } else if (FWpHover.OverItem && FWpHoverFiles) {
    cursor = QCursor(Qt::PointingHandCursor);
  } else if (const int edit = RouteEditCursor(state); edit != 0) {
    cursor = MapCursor(edit);
  } else {
    const int code = MapCursorForState(state);
    cursor = code ? MapCursor(code) : QCursor(Qt::ArrowCursor);
  }
}

int TMapForm::RouteEditCursor(TCursorState state) const {
  // The automatic scroll edges keep their arrows.
  if (!FEditTask || (state != TCursorState::csNormal && state != TCursorState::csNormalPan)) return 0;
  if (FInsertMode) return CURSORINS;
  if (FDeleteMode) return CURSORDEL;
  if (FDragPoint >= 0) return 0;
  const TTaskContext ctx = TTaskContext::Current();
  if (FEditTask->NearestPoint(FPickTolerance, FMouseLat, FMouseLon, ctx) >= 0) return CURSORWPT;
  if (FEditTask->NearestLeg(FPickTolerance, FMouseLat, FMouseLon, ctx) >= 0) return CURSORLEG;
  return 0;
}

void TMapForm::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape) {
    if (FRouteEdit) FinishPointEdit();
    FAsHint->Hide(true);
    RequestMapRefresh();
    return;
  }
  QWidget::keyPressEvent(e);
}

void TMapForm::keyReleaseEvent(QKeyEvent* e) {
  if (FMeasuring && !(e->modifiers() & Qt::AltModifier)) {
    FMeasuring = false;
    RtePB->update();
  }
  QWidget::keyReleaseEvent(e);
}

void TMapForm::contextMenuEvent(QContextMenuEvent* e) {
  // Items acting on the map take the pointer's position.
  if (RtePB->geometry().contains(e->pos()) && FView.Valid()) TakePointer(RtePB->mapFrom(this, e->pos()));
  ChildPopupPopup();
  const QList<QAction*> items = ChildPopup->actions();
  if (std::none_of(items.begin(), items.end(), [](const QAction* a) { return a->isVisible(); })) {
    QWidget::contextMenuEvent(e);
    return;
  }
  e->accept();
  ChildPopup->popup(e->globalPos());
}

void TMapForm::wheelEvent(QWheelEvent* e) {
  const QPoint p = RtePB->mapFrom(this, e->position().toPoint());
  if (FViewCode != kMapView || !RtePB->rect().contains(p) || !FView.Valid()) {
    QWidget::wheelEvent(e);
    return;
  }
  e->accept();
  const bool out = e->angleDelta().y() < 1;
  // A hint with several pages turns its pages instead.
  if (FOnHintPage && FOnHintPage(out)) return;
  const QSize client = ClientSize();
  FCenter.lo = FView.Lon(p.x());
  FCenter.la = FView.Lat(p.y());
  const int ex = static_cast<int>(std::lround(p.x() - client.width() / 2.0));
  const int ey = static_cast<int>(std::lround(p.y() - client.height() / 2.0));
  const TMapTransformNumbers before = FView;
  SetZoomText(QLocale().toString((out ? kWheelOutPercent : kWheelInPercent) / 100.0) + QLatin1Char('x'));
  // The pointed place stays under the pointer.
  FView.Nx += ex;
  FView.Ny += ey;
  RebuildTransform();
  // The centre is the view's centre again, not the pointed place: a later
  // re-zoom (a resize, the legend, changed settings) or scroll keeps the
  // view where the user left it.
  UpdateCenter();
  // A step the world clamp cut short re-centres the view: the old picture does not scale into it.
  const double factor = (out ? kWheelOutPercent : kWheelInPercent) / 100.0;
  const auto scaled = [factor](double now, double was) { return std::abs(now - was * factor) <= 1e-9 * std::abs(was); };
  const bool clamped = !scaled(FView.Kx, before.Kx) || !scaled(FView.Ky, before.Ky);
  if (FSettings.ZoomStyle == 1 && !clamped && AnimateWheelStep(p, out)) return;
  DropWheelFrame();
  RtePB->PostRedraw();
}

bool TMapForm::AnimateWheelStep(QPoint pivot, bool out) {
  const QSize client = ClientSize();
  // The picture on screen: the last frame of a step still waiting, else the
  // back buffer when it holds the old view.
  QImage old;
  if (FWheelFrameShown && FWheelFrame.size() == client)
    old = std::exchange(FWheelFrame, QImage());
  else if (RtePB->BufferValid && !RtePB->ScrollPending && RtePB->Image().size() == client)
    old = RtePB->Image();
  else
    return false;
  const int target = out ? kWheelOutPercent : kWheelInPercent;
  try {
    FWheelStrips = QImage();
    if (out && FSettings.ZoomQuality == 0) {
      // What the shrinking picture uncovers, drawn at the new scale beforehand.
      FWheelStrips = QImage(client, QImage::Format_RGB32);
      FWheelStrips.fill(Qt::white);
      QPainter painter(&FWheelStrips);
      const TFlagRestore towns(FTownLabels, false);
      for (const QRect& strip : WheelZoomStrips(client, pivot, target)) {
        painter.setClipRect(strip);
        DrawMap(painter, strip, ScaleDenominator(), FSettings.DrawRouteV3, FView);
      }
    }
    const std::vector<int> frames = WheelZoomFrames(target);
    QElapsedTimer clock;
    for (size_t i = 0; i < frames.size(); ++i) {
      clock.start();
      const bool last = i + 1 == frames.size();
      ComposeWheelZoomFrame(FWheelFrame, old, pivot, frames[i], target,
                            FWheelStrips.isNull() ? nullptr : &FWheelStrips, last);
      FWheelFrameShown = true;
      if (FOnWheelFrame) FOnWheelFrame(frames[i], FWheelFrame);
      RtePB->repaint();
      if (const qint64 rest = FMinFrameTime - clock.elapsed(); FMinFrameTime > 0 && rest > 0)
        QThread::msleep(static_cast<unsigned long>(rest));
    }
  } catch (...) {
    // Whatever failed, the next paint draws the whole map again.
    DropWheelFrame();
    RtePB->BufferValid = false;
    RtePB->update();
    return true;
  }
  FWheelStrips = QImage();
  // The frame stays on screen until the wait is over (or the next step starts from it).
  QCoreApplication::removePostedEvents(RtePB, PaintWinRedrawEvent);
  FWheelTimer->start();
  return true;
}

void TMapForm::DropWheelFrame() {
  FWheelTimer->stop();
  FWheelFrameShown = false;
  FWheelFrame = QImage();
}

void TMapForm::FinishWheelZoom() {
  if (!FWheelFrameShown) return;
  DropWheelFrame();
  QCoreApplication::removePostedEvents(RtePB, PaintWinRedrawEvent);
  // The colours follow the new view in the one redraw that ends the step.
  if (MapPainters().AdaptAltColors) MapPainters().AdaptAltColors(FSettings.AltColorsAdapt);
  RedrawMap();
}

// --- Window events and messages

bool TMapForm::event(QEvent* e) {
  if (e->type() == MapResizedEvent) {
    QCoreApplication::removePostedEvents(this, MapResizedEvent);
    SetZoom(FZoomText, false);
    const QWidget* frame = parentWidget() ? parentWidget() : this;
    FSettings.ChildOpen = frame->isMaximized() ? 2 : frame->isMinimized() ? 1 : 0;
    return true;
  }
  return QWidget::event(e);
}

void TMapForm::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  QCoreApplication::postEvent(this, new QEvent(MapResizedEvent));
}

bool TMapForm::eventFilter(QObject* watched, QEvent* e) {
  if (watched == RtePB && e->type() == QEvent::Resize) QCoreApplication::postEvent(this, new QEvent(MapResizedEvent));
  return QWidget::eventFilter(watched, e);
}

void TMapForm::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  if (!FWindowStateApplied) {
    FWindowStateApplied = true;
    // A new MDI child opens in the state the last one was left in.
    if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget())) {
      if (FChildOpen == 2)
        frame->showMaximized();
      else if (FChildOpen == 1)
        frame->showMinimized();
    }
  }
  if (FMdiArea) return;
  for (QWidget* w = parentWidget(); w; w = w->parentWidget())
    if (auto* area = qobject_cast<QMdiArea*>(w)) {
      FMdiArea = area;
      connect(area, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* sub) {
        if (sub && sub->widget() == this) FormActivate();
      });
      break;
    }
}

void TMapForm::FormActivate() {
  PostToMain(UM_UPDATEACTIONS);
  PostToMain(UM_CHILDACTIVATED);
}

void TMapForm::RequestMapRefresh() { PostToMain(UM_REFRESHMAPS); }

void TMapForm::AddTileItems() {
  for (QAction* a : FTileItems) {
    ChildPopup->removeAction(a);
    a->deleteLater();
  }
  const qsizetype before = ChildPopup->actions().size();
  auto tiles = std::make_shared<TTileDeveloperContext>();
  tiles->Container = ProgramTiles();
  tiles->Lon = FMouseLon;
  tiles->Lat = FMouseLat;
  tiles->Parent = this;
  tiles->RefreshMaps = [self = QPointer<TMapForm>(this)] {
    if (self) self->RequestMapRefresh();
  };
  AddTileDeveloperItems(*ChildPopup, FSettings.TileVerboseMode, tiles);
  FTileItems = ChildPopup->actions().mid(before);
}

void TMapForm::PostToMain(int message) {
  if (FMessageTarget)
    PostMainMessage(FMessageTarget, static_cast<TMainMessage>(message));
  else
    MainWindow().Post(static_cast<TMainMessage>(message));
}

void TMapForm::ShowStatus(const QString& text) {
  FStatusText = text;
  MainWindow().ShowStatus(text);
}

// --- Pictures

bool TMapForm::RenderToBitmap(QImage& bitmap, QSize size, int border, uint8_t flag, double cosine, double lat1,
                              double lon1, double lat2, double lon2) {
  const std::optional<TRenderBox> box = ComputeRenderBox(size, border, cosine, lat1, lon1, lat2, lon2, FPixelsPerInch);
  if (!box) {
    PromptTell(TPromptKind::Error, tr("The map area to save has no width or no height."));
    return false;
  }
  bitmap = QImage(box->Size, QImage::Format_RGB32);
  bitmap.fill(Qt::white);
  QPainter painter(&bitmap);
  DrawThrough(painter, QRect(QPoint(0, 0), box->Size), flag, box->Scale, FSettings.DrawRouteV3, box->Numbers);
  return true;
}

void TMapForm::DrawThrough(QPainter& canvas, const QRect& rect, uint8_t flag, int scale,
                           const TRouteDrawRecord& layers, const TMapTransformNumbers& view) {
  // Tile painters read the window's transform: it shows the view while drawing.
  std::unique_ptr<TQZTransform> saved = std::move(FTransform);
  FTransform = std::make_unique<TQZTransform>(view.Kx, view.Ky, view.Nx, view.Ny, FPixelsPerInch);
  struct TRestore {
    std::unique_ptr<TQZTransform>& target;
    std::unique_ptr<TQZTransform>& saved;
    ~TRestore() { target = std::move(saved); }
  } restore{FTransform, saved};
  DoDraw(canvas, rect, flag, scale, layers, view);
}

namespace {
// The area the window shows: north, east, south, west (rad).
struct TShownBox {
  double north, east, south, west;
};
}  // namespace

bool TMapForm::RenderShownMap(QImage& bitmap) {
  const QSize client = ClientSize();
  const TShownBox b{-FView.Ny / FView.Ky, (client.width() - FView.Nx) / FView.Kx,
                    (client.height() - FView.Ny) / FView.Ky, -FView.Nx / FView.Kx};
  return RenderToBitmap(bitmap, QSize(FSettings.SaveBmpWidth, FSettings.SaveBmpHeight), 0, 1, 0, b.north, b.east,
                        b.south, b.west);
}

void TMapForm::SaveJpeg(const QString& fileName) {
  QImage bitmap;
  if (!RenderShownMap(bitmap)) return;
  SaveMapPicture(bitmap, JpegFileName(fileName), "JPG", FSettings.SaveBmpCompression);
}

void TMapForm::SaveJpegDialog(const QString& fileName) {
  TBmpSaveDlg dialog(this, true, FSettings);
  if (dialog.exec() == QDialog::Accepted) SaveJpeg(fileName);
}

void TMapForm::SaveBitmap(const QString& fileName) {
  TBmpSaveDlg dialog(this, false, FSettings);
  if (dialog.exec() != QDialog::Accepted) return;
  QImage bitmap;
  if (!RenderShownMap(bitmap)) return;
  SaveMapPicture(bitmap, fileName, "BMP");
}

// --- Task properties of the edited task's zones

void TMapForm::AddTaskZoneItems() {
  PopupModifyOz = ChildPopup->addAction(tr("Modify &Zone"));
  PopupModifyOz->setObjectName(QStringLiteral("PopupModifyOz"));
  PopupModifyOz->setVisible(false);
  connect(PopupModifyOz, &QAction::triggered, this, &TMapForm::PopupModifyOzClick);
  FOnTaskOptions = [this](TTask& task, int point) {
    return TTaskOptions::Execute(FSettings, QCursor::pos(), point, task,
                                 FActiveWpContainer ? FActiveWpContainer() : nullptr, this);
  };
}

void TMapForm::UpdateTaskZoneItems() {
  FZonePoint = -1;
  if (FViewCode == kMapView && FRouteEdit && FEditTask) {
    const TTaskContext ctx = TTaskContext::Current();
    for (int i = FEditTask->Count() - 1; i >= 0 && FZonePoint < 0; --i)
      if (FEditTask->IsInZone(*FEditTask->Point(i), FMouseLat, FMouseLon, ctx)) FZonePoint = i;
  }
  PopupModifyOz->setVisible(FZonePoint >= 0);
}

void TMapForm::PopupModifyOzClick() {
  if (!FEditTask || FZonePoint < 0 || FZonePoint >= FEditTask->Count() || !FOnTaskOptions) return;
  if (!FOnTaskOptions(*FEditTask, FZonePoint)) return;
  RtePB->update();
  if (FOnTaskEdited) FOnTaskEdited();
}

// --- Web routing

void TMapForm::RouteTurnPoints(const std::vector<TOptTurnPoint>& points, bool anotherTask) {
  if (!FOptRoute) {
    if (!FSettings.OptEnabled) return;
    const QString server =
        FSettings.OptServer.isEmpty() ? TUrlContainer().GetValue(QStringLiteral("OPTSERVER")) : FSettings.OptServer;
    FOptRoute = std::make_unique<TOptRoute>(server);
    FOptRoute->OnRouted = [this] { RequestMapRefresh(); };
  }
  if (anotherTask) FOptRoute->Clear();
  FOptRoute->Calc(points);
}

void TMapForm::RouteTask(const TTask* task, bool anotherTask) {
  if (!task || (!FOptRoute && !FSettings.OptEnabled)) return;
  anotherTask = anotherTask || task != FRoutedTask;
  FRoutedTask = task;
  std::vector<TOptTurnPoint> points;
  for (int i = 0; i < task->Count(); ++i)
    if (const TTaskPoint* p = task->Point(i)) points.push_back({p->Lon, p->Lat});
  RouteTurnPoints(points, anotherTask);
}

void TMapForm::DrawRouting(QPainter& canvas, const TMapTransformNumbers& view) const {
  if (FOptRoute) FOptRoute->Draw(canvas, FSettings.OptAverage, true, view.Nx, view.Kx, view.Ny, view.Ky);
}
