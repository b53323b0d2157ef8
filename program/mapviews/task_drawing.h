// A task on a map canvas: zones, legs with direction arrows clipped to the
// view, rotated leg labels, the closing side of a closed triangle and the
// weather plan as stacked pennant labels.
#pragma once

#include <QPoint>
#include <QRect>
#include <QString>
#include <functional>
#include <vector>

#include "core/setting_defaults.h"
#include "mapviews/map_layers.h"

class QFontMetrics;
class QPainter;
class IWxTaskPlan;
class TTask;

// Zooms (pixels per radian of longitude) from which plan labels show: the
// task points, then the full hours, then every plan point.
inline constexpr double kPlanLabelsKx = 2500, kPlanMoreLabelsKx = 4000, kPlanManyLabelsKx = 5500;
// The grey of the closing side of a closed triangle.
inline constexpr QRgb kClosingSideColor = 0xFF787878;  // 120, 120, 120

// Draws the task (nothing for nullptr). drawFai, when given, draws the FAI
// areas first. labels writes each leg's distance and course along it.
void DrawTask(QPainter& canvas, const TTask* task, const QRect& clip, const TMapTransformNumbers& view,
              const TRouteDrawRecord& layers, bool labels, const std::function<void()>& drawFai = {});

// One label of a weather plan: the plan point, its screen position and the
// box its pennant fills.
struct TPlanLabel {
  int Point = -1;
  QPoint At;
  QRect Box;
  QString Text;
  int TextWidth = 0;
};

// The labels of the plan for the label flags, each box moved up until it
// meets none placed before it. q and u are the pennant's units (pixels).
std::vector<TPlanLabel> LayoutPlanLabels(const IWxTaskPlan& plan, bool manyLabels, bool moreLabels,
                                         const TMapTransformNumbers& view, const QFontMetrics& metrics, int& q,
                                         int& u);

// Draws the plan's labels and its selected section (nothing for nullptr).
void DrawPlan(QPainter& canvas, const IWxTaskPlan* plan, bool manyLabels, bool moreLabels,
              const TMapTransformNumbers& view, const TRouteDrawRecord& layers);
