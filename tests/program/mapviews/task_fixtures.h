// Tasks, weather plans and views for the task drawing and editing tests.
#pragma once

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "core/setting_defaults.h"
#include "mapviews/map_layers.h"
#include "planning/task.h"
#include "planning/wx_task_plan.h"

namespace task_test {

constexpr double kDeg = std::numbers::pi / 180;

// A plan of the given points, copied with the task.
class TFakePlan final : public IWxTaskPlan {
 public:
  explicit TFakePlan(std::vector<TWxPlanPoint> points, bool possible = true)
      : Points(std::move(points)), Possible(possible) {}
  std::unique_ptr<IWxTaskPlan> Clone() const override { return std::make_unique<TFakePlan>(*this); }
  bool GetPossible() const override { return Possible; }
  int GetPlanPointCount() const override { return static_cast<int>(Points.size()); }
  TWxPlanPoint GetPlanPoint(int i) const override { return Points[static_cast<size_t>(i)]; }
  int GetSelStart() const override { return SelStart; }
  int GetSelEnd() const override { return SelEnd; }
  void SetSelStart(int i) override { SelStart = i; }
  void SetSelEnd(int i) override { SelEnd = i; }

  std::vector<TWxPlanPoint> Points;
  bool Possible = true;
  int SelStart = -1, SelEnd = -1;
};

// n plan points evenly along a line (degrees), every third at a task point,
// every second on a full hour.
inline std::unique_ptr<TFakePlan> LinePlan(int n, double lat0, double lon0, double lat1, double lon1) {
  std::vector<TWxPlanPoint> points;
  for (int i = 0; i < n; ++i) {
    TWxPlanPoint p;
    const double t = n > 1 ? static_cast<double>(i) / (n - 1) : 0;
    p.SnapLatitude = (lat0 + t * (lat1 - lat0)) * kDeg;
    p.SnapLongitude = (lon0 + t * (lon1 - lon0)) * kDeg;
    p.Desc = QStringLiteral("%1:%2").arg(10 + i / 4).arg((i % 4) * 15, 2, 10, QLatin1Char('0'));
    p.IsAtTaskPoint = i % 3 == 0;
    p.IsAtHour = i % 2 == 0;
    points.push_back(p);
  }
  return std::make_unique<TFakePlan>(points);
}

// A task through the points (degrees), recalculated.
inline std::unique_ptr<TTask> TaskThrough(const std::vector<std::pair<double, double>>& latLonDeg) {
  auto task = std::make_unique<TTask>();
  int i = 0;
  for (const auto& [lat, lon] : latLonDeg) task->AddNewPoint(QStringLiteral("P%1").arg(i++), lat * kDeg, lon * kDeg);
  task->Recalc(TTaskContext::Current());
  return task;
}

// A view of 1000 x 700 pixels centred on the point (degrees) with kx pixels per radian of longitude.
inline TMapTransformNumbers ViewAt(double latDeg, double lonDeg, double kx) {
  TMapTransformNumbers v;
  v.Kx = kx;
  v.Ky = -kx / std::cos(latDeg * kDeg);
  v.Nx = 500 - v.Kx * lonDeg * kDeg;
  v.Ny = 350 - v.Ky * latDeg * kDeg;
  return v;
}

// The map layers with the weather layer switched as asked.
inline TRouteDrawRecord Layers(bool weather) {
  TRouteDrawRecord r = DefaultDrawRoute();
  r[60] = weather ? 1 : 0;
  return r;
}

}  // namespace task_test
