// Route editing of the base map window: a copy of the caller's task edited
// with the mouse, drawn over the map and stored back when editing ends.
#include <QCoreApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QStackedWidget>
#include <algorithm>
#include <cmath>

#include "core/distance.h"
#include "core/units.h"
#include "mapviews/fai_area.h"
#include "mapviews/map_form.h"
#include "mapviews/map_grid.h"
#include "mapviews/map_hover.h"
#include "mapviews/task_drawing.h"
#include "planning/task.h"
#include "planning/waypoint.h"
#include "planning/wp_container.h"
#include "widgets/paint_win.h"

namespace {

bool IsNewPoint(double lat, double lon) noexcept { return lat == -1 && lon == -1; }

// Removes a point; the role of the point before it is decided anew, and a
// task left with one point loses that one too.
void RemoveTaskPoint(TTask& task, int index) {
  task.DeletePoint(index);
  if (TTaskPoint* before = task.Point(index - 1)) before->Role = 3;
  task.Recalc(TTaskContext::Current());
  if (task.Count() == 1) {
    task.DeletePoint(0);
    task.Recalc(TTaskContext::Current());
  }
}

}  // namespace

void TMapForm::StartRouteEdit(TTask* task, bool freePointsAllowed, bool endWhenIdle) {
  if (!task) return;
  const bool empty = task->Count() == 0;
  if (FRouteEdit && !empty) {
    // The view of the first start comes back before this one is saved.
    FCenter = FSavedCenter;
    FBoundsLow = FSavedLow;
    FBoundsHigh = FSavedHigh;
    SetZoomText(FSavedZoomText);
    FViewCode = FSavedView;
  }
  FEditTask = std::make_unique<TTask>();
  FEditTask->Assign(task, TTaskContext::Current());
  FOrigTask = task;
  FEndWhenIdle = endWhenIdle;
  FFreePointsAllowed = freePointsAllowed;
  FRouteEdit = true;
  FInsertMode = FDeleteMode = false;
  FDragPoint = -1;
  FDragging = false;
  FPlanStale = false;
  FFaiAreaRotation = FSettings.FaiAreaRot;

  FSavedLow = FBoundsLow;
  FSavedHigh = FBoundsHigh;
  FSavedCenter = FCenter;
  FSavedZoomText = FZoomText;
  FSavedView = FViewCode;
  FSavedPage = PageControl->currentIndex();

  if (FViewCode != kMapView) PostToMain(UM_UPDATEZOOMBOX);
  FViewCode = kMapView;
  PageControl->setCurrentWidget(PageRoute);

  if (!empty) {
    FCenter.la = FSettings.ZoomFixLat;
    FCenter.lo = FSettings.ZoomFixLon;
  }
  if (const TTaskPoint* first = FEditTask->Point(0)) {
    if (!empty) {
      FCenter.la = first->Lat;
      FCenter.lo = first->Lon;
    }
  } else if (TWpContainer* wps = FActiveWpContainer ? FActiveWpContainer() : nullptr; wps && wps->Home()) {
    FCenter.la = wps->Home()->Lat;
    FCenter.lo = wps->Home()->Lon;
  }
  EditBoundsFromTask();
  if (empty) {
    RequestMapRefresh();
  } else {
    SetZoomText(FSettings.ZoomText);
    if (FEditTask->Count() > 1) SetZoomText(tr("Fit Task"));
  }
  if (FOnRouteEditStart) FOnRouteEditStart(this);
  PostToMain(UM_UPDATEACTIONS);
  RtePB->update();
}

void TMapForm::EndRouteEdit() {
  if (!FRouteEdit) return;
  DropPlacement();
  FlushPlan();
  FRouteEdit = false;
  RtePB->UpdateCursor();
  if (FSavedView != 0) {
    FViewCode = FSavedView;
    if (FSavedPage >= 0 && FSavedPage < PageControl->count()) PageControl->setCurrentIndex(FSavedPage);
    if (FSavedView != kMapView) PostToMain(UM_UPDATEZOOMBOX);
  }
  std::unique_ptr<TTask> copy = std::move(FEditTask);
  TTask* original = std::exchange(FOrigTask, nullptr);
  if (original && !copy->IsEqual(original, true, true)) {
    original->Assign(copy.get(), TTaskContext::Current());
    if (FOnTaskStored) FOnTaskStored(this);
  }
  copy.reset();
  FBoundsLow = FSavedLow;
  FBoundsHigh = FSavedHigh;
  FCenter = FSavedCenter;
  SetZoom(FSavedZoomText, false);
  if (FSavedView == kMapView) Q_EMIT ZoomTextChanged(GetZoomText());
  FSavedView = 0;
  FHoverPoint = FDragPoint = -1;
  FDragging = false;
  PostToMain(UM_UPDATEACTIONS);
  RtePB->update();
}

void TMapForm::SetInsertPointMode(bool on) {
  FInsertMode = on;
  if (on) FDeleteMode = false;
}

void TMapForm::SetDeletePointMode(bool on) {
  FDeleteMode = on;
  if (on) FInsertMode = false;
}

void TMapForm::EditBoundsFromTask() {
  if (!FEditTask || FEditTask->Count() < 2) return;
  double south = 0, north = 0, east = 0, west = 0;
  FEditTask->GetBounds(south, north, east, west);
  FBoundsLow.la = south;
  FBoundsLow.lo = west;
  FBoundsHigh.la = north;
  FBoundsHigh.lo = east;
}

bool TMapForm::EditAtPoint(Qt::KeyboardModifiers shift, Qt::MouseButtons buttons, bool doubleClick, double lat,
                           double lon) {
  if (!FEditTask) return false;
  const TTaskContext ctx = TTaskContext::Current();
  const bool placing = FDragPoint >= 0;
  if ((doubleClick || FInsertMode) && !placing) {
    const int leg = FEditTask->NearestLeg(FPickTolerance, lat, lon, ctx);
    if (leg < 0) return false;
    FDragPoint = leg;
    InsertEditPoint(lat, lon);
    FInsertMode = false;
    EditBoundsFromTask();
    FDragging = true;
    return true;
  }
  if (doubleClick && placing && FDragPoint == FEditTask->Count() - 1) {
    FinishPointEdit();
    return true;
  }
  if (buttons != Qt::LeftButton) return false;
  if (!placing && FEditTask->Count() > 0) {
    FDragPoint = FEditTask->NearestPoint(FPickTolerance, lat, lon, ctx);
    if (FDragPoint < 0) return false;
    const TTaskPoint* p = FEditTask->Point(FDragPoint);
    FPickedLat = p->Lat;
    FPickedLon = p->Lon;
    if (FDeleteMode) {
      DeleteEditPoint();
      FDragPoint = -1;
      FDeleteMode = false;
      EditBoundsFromTask();
    }
    FDragging = FDragPoint >= 0;
    return true;
  }

  // Place the point being placed, or start an empty task.
  const bool shiftHeld = shift & Qt::ShiftModifier;
  const bool freePoint = shiftHeld && FFreePointsAllowed;
  TWpContainer* wps = FActiveWpContainer ? FActiveWpContainer() : nullptr;
  const TWp* wp = nullptr;
  if (!freePoint && wps) wp = wps->GetWp(NearestWaypoint(*wps, lon, lat, FPickTolerance));
  QString name;
  if (wp) {
    lat = wp->Lat;
    lon = wp->Lon;
    name = wp->Name;
  } else {
    name = placing ? tr("Point") + QLatin1Char('_') + QString::number(FDragPoint) : tr("Point");
  }
  const bool competition = FCompetitionOpen && FCompetitionOpen();
  if (!wp && !(freePoint && !competition)) {
    EditBoundsFromTask();
    return false;
  }
  if (!wps || wps->Count() == 0) return false;
  if (FEditTask->Count() == 0) {
    FEditTask->InsertPoint(0, std::make_unique<TTaskPoint>());
    FDragPoint = 0;
    MovePoint(&name, lat, lon);
    FEditTask->InsertPoint(1, std::make_unique<TTaskPoint>());
    FDragPoint = 1;
    MovePoint(&name, lat, lon);
    FPickedLat = FPickedLon = -1;
    FDragging = true;
  } else {
    MovePoint(&name, lat, lon);
    if (FDragPoint == FEditTask->Count() - 1) {
      // The next point starts where this one was dropped, under its name.
      FEditTask->InsertPoint(FDragPoint + 1, std::make_unique<TTaskPoint>());
      ++FDragPoint;
      MovePoint(&name, lat, lon);
      FPickedLat = FPickedLon = -1;
      FDragging = true;
    } else {
      FDragPoint = -1;
      FDragging = false;
    }
  }
  EditBoundsFromTask();
  return true;
}

void TMapForm::MovePoint(const QString* name, double lat, double lon) {
  if (!FEditTask) return;
  TTaskPoint* p = FEditTask->Point(FDragPoint);
  if (!p) return;
  p->Lat = lat;
  p->Lon = lon;
  if (name) p->Name = *name;
  FEditTask->Recalc(TTaskContext::Current());
  RecalcPlan();
  RtePB->update();
}

void TMapForm::InsertEditPoint(double lat, double lon) {
  auto point = std::make_unique<TTaskPoint>();
  point->Lat = lat;
  point->Lon = lon;
  FEditTask->InsertPoint(FDragPoint, std::move(point));
  FEditTask->Recalc(TTaskContext::Current());
  RecalcPlan();
  RtePB->update();
  FPickedLat = FPickedLon = -1;
  if (FOnTaskEdited) FOnTaskEdited();
}

void TMapForm::DeleteEditPoint() {
  if (!FEditTask || !FEditTask->Point(FDragPoint)) return;
  RemoveTaskPoint(*FEditTask, FDragPoint);
  RecalcPlan();
  RtePB->update();
  if (FOnTaskEdited) FOnTaskEdited();
}

void TMapForm::FinishPointEdit() {
  if (FEditTask && FDragPoint >= 0) {
    if (!IsNewPoint(FPickedLat, FPickedLon))
      MovePoint(nullptr, FPickedLat, FPickedLon);
    else
      DeleteEditPoint();
  } else if (FEndWhenIdle) {
    FDragPoint = -1;
    FDragging = false;
    EndRouteEdit();
    return;
  }
  FDragPoint = -1;
  FDragging = false;
}

void TMapForm::DropPlacement() {
  if (FEditTask && FDragPoint >= 0) FinishPointEdit();
}

std::unique_ptr<TTask> TMapForm::SettledEditTask() const {
  if (!FEditTask) return nullptr;
  auto task = std::make_unique<TTask>();
  task->Assign(FEditTask.get(), TTaskContext::Current());
  if (TTaskPoint* p = task->Point(FDragPoint)) {
    if (!IsNewPoint(FPickedLat, FPickedLon)) {
      p->Lat = FPickedLat;
      p->Lon = FPickedLon;
      task->Recalc(TTaskContext::Current());
    } else {
      RemoveTaskPoint(*task, FDragPoint);
    }
  }
  return task;
}

void TMapForm::ReassignEditTask(const TTask& task) {
  if (!FEditTask) return;
  const TTaskPoint* placing = FEditTask->Point(FDragPoint);
  if (!placing) {
    FEditTask->Assign(&task, TTaskContext::Current());
    FDragPoint = -1;
    FDragging = false;
    return;
  }
  const bool isNew = IsNewPoint(FPickedLat, FPickedLon);
  const int count = FEditTask->Count();
  // The first click's pair stands for no stored task yet.
  if (isNew && count == 2 && task.Count() == 0) return;
  const double lat = placing->Lat, lon = placing->Lon;
  const QString name = placing->Name;
  FEditTask->Assign(&task, TTaskContext::Current());
  if (isNew && task.Count() == count - 1 && FDragPoint <= task.Count()) {
    auto point = std::make_unique<TTaskPoint>();
    point->Lat = lat;
    point->Lon = lon;
    point->Name = name;
    FEditTask->InsertPoint(FDragPoint, std::move(point));
  } else if (!isNew && FDragPoint < task.Count()) {
    TTaskPoint* p = FEditTask->Point(FDragPoint);
    p->Lat = lat;
    p->Lon = lon;
  } else {
    FDragPoint = -1;
    FDragging = false;
    return;
  }
  FEditTask->Recalc(TTaskContext::Current());
}

// Rebuilding the plan may call the weather library: while a point is
// dragged it runs once per painted frame, not once per mouse move.
void TMapForm::RecalcPlan() {
  FPlanStale = true;
  RtePB->update();
}

void TMapForm::FlushPlan() {
  if (!FPlanStale) return;
  FPlanStale = false;
  if (FEditTask && FOnPlanTask) FOnPlanTask(*FEditTask);
}

void TMapForm::DrawRouteEditOverlay(QPainter& canvas, const QRect& client) {
  if (!FRouteEdit || !FEditTask) return;
  FlushPlan();
  const QRect clip(-1, -1, client.width() + 1, client.height() + 1);
  DrawTask(canvas, FEditTask.get(), clip, FView, FSettings.DrawRouteV3, true,
           [&] { DrawFaiArea(canvas, client, FView); });
}

namespace {

QPoint Screen(const TMapTransformNumbers& v, const TFaiPoint& p) {
  return QPoint(static_cast<int>(std::lround(v.X(p.Lon))), static_cast<int>(std::lround(v.Y(p.Lat))));
}

// Screen points clamped to the rectangle, without consecutive duplicates.
QPolygon ClampedPolygon(const std::vector<TFaiPoint>& points, const TMapTransformNumbers& v, const QRect& r) {
  QPolygon poly;
  for (const TFaiPoint& p : points) {
    QPoint s = Screen(v, p);
    s.setX(std::clamp(s.x(), r.left(), r.right()));
    s.setY(std::clamp(s.y(), r.top(), r.bottom()));
    if (poly.isEmpty() || poly.last() != s) poly << s;
  }
  return poly;
}

}  // namespace

void TMapForm::DrawFaiArea(QPainter& canvas, const QRect& clip, const TMapTransformNumbers& view) {
  if (!FEditTask || !FSettings.FaiAreaVisible) return;
  const int n = FEditTask->Count();
  const int sides = FaiSideCount(n);
  if (sides == 0) return;
  FFaiAreaRotation = ((FFaiAreaRotation % sides) + sides) % sides;
  const TFaiSide side = FaiSideOf(n, FFaiAreaRotation);
  const TTaskContext ctx = TTaskContext::Current();
  const TTaskPoint* a = FEditTask->Point(side.A);
  const TTaskPoint* b = FEditTask->Point(side.B);
  if (!a || !b) return;
  const TFaiRules rules{FSettings.FaiDistNew, FSettings.Fac28, FSettings.Fac25, FSettings.Fac45};
  const TFaiArea area({a->GetLegLat(lkAt, ctx), a->GetLegLon(lkAt, ctx)}, {b->GetLegLat(lkAt, ctx), b->GetLegLon(lkAt, ctx)},
                      rules);
  const std::vector<TFaiRegion> regions = area.Regions();
  if (regions.empty()) return;

  const double unitFactor = FSettings.FaiAreaInKm ? 0.001 : UnitSettings().UnitVal.d;
  const auto label = [&](double m) {
    return FSettings.FaiAreaInKm ? QString::number(std::lround(m / 1000)) + QStringLiteral("km")
                                 : FormatDistance(QStringLiteral("%.0f"), true, static_cast<float>(m));
  };
  double step = 0;
  if (FSettings.FaiAreaIso >= 1) {
    step = std::lround(FSettings.FaiAreaIso / unitFactor);
  } else {
    const QFontMetrics fm(canvas.font());
    step = AutoDistanceStepM(view.Ky / -EarthRadiusM, 7.0 * fm.horizontalAdvance(QLatin1Char('W')), unitFactor);
  }
  step = std::max(step, static_cast<double>(std::lround(1 / unitFactor)));

  const QColor color(FSettings.FaiAreaColor & 0xFF, (FSettings.FaiAreaColor >> 8) & 0xFF,
                     (FSettings.FaiAreaColor >> 16) & 0xFF);
  canvas.save();
  canvas.setRenderHint(QPainter::Antialiasing, true);
  const QRect labelArea = clip.adjusted(1, 1, 0, -10);
  for (const TFaiRegion& region : regions) {
    const QPolygon poly = ClampedPolygon(region.Outline, view, clip);
    if (poly.size() < 2) continue;
    if (FSettings.FaiAreaTransparent) {
      QColor fill = color;
      fill.setAlpha(64);
      canvas.setPen(Qt::NoPen);
      canvas.setBrush(fill);
      canvas.drawPolygon(poly);
    } else if (FSettings.FaiAreaFilled) {
      canvas.setPen(Qt::NoPen);
      canvas.setBrush(color);
      canvas.drawPolygon(poly);
    } else {
      canvas.setPen(QPen(color, 1));
      canvas.setBrush(Qt::NoBrush);
      canvas.drawPolygon(poly);
    }
    if (!FSettings.FaiAreaIsoKm || !region.HasIso || !(step > 0)) continue;
    canvas.setBrush(Qt::NoBrush);
    for (double d = std::ceil((region.IsoLow - 0.0001) / step) * step; d < region.IsoHigh; d += step) {
      const std::vector<TFaiPoint> arc = area.IsoArc(d);
      canvas.setPen(QPen(color, 1));
      canvas.drawPolyline(ClampedPolygon(arc, view, clip));
      if (!FSettings.FaiAreaLabels) continue;
      for (const TFaiPoint& p : arc)
        if (const QPoint s = Screen(view, p); labelArea.contains(s)) {
          canvas.drawText(s, label(d));
          break;
        }
    }
  }
  canvas.restore();
}
