/*
 * Wraps the library's weather task processor and its plans behind IWxTaskProcessor and
 * IWxTaskPlan. Each wrapper holds its library object in a unique_ptr and marks it with
 * SetOwnCObjPtr(true) when built. A processor's GetPlan takes an owned plan from GetWxPlanOwned
 * and wraps it through WxTaskPlanOver, so plans reach the caller already as interface objects.
 * Both factory functions return nullptr for a null library object instead of building a wrapper.
 */
#include "planning/wx_plan_binding.h"

#include <QByteArray>
#include <QString>

#include "binding/wx_tasks.h"
#include "core/owned_results.h"

namespace {

// Library values pass as they stand: hours after the clock, metres, the
// altitudes in the library's hundreds of metres, wind directions in degrees.
class TLibraryWxTaskPlan final : public IWxTaskPlan {
 public:
  // The plan must not be null; WxTaskPlanOver checks this before constructing.
  explicit TLibraryWxTaskPlan(std::unique_ptr<TCWxTaskPlan> plan) : FPlan(std::move(plan)) {
    FPlan->SetOwnCObjPtr(true);
  }

  // The copy goes through WxTaskPlanOver, so a null copy from the library becomes nullptr rather
  // than a wrapper.
  std::unique_ptr<IWxTaskPlan> Clone() const override { return WxTaskPlanOver(FPlan->Copy()); }
  bool GetPossible() const override { return FPlan->GetPossible(); }
  double GetStart() const override { return FPlan->GetStart(); }
  double GetFinish() const override { return FPlan->GetFinish(); }
  int GetProvider() const override { return FPlan->GetProvider(); }
  double GetDistance() const override { return FPlan->GetDistance(); }
  double GetMinAlt() const override { return FPlan->GetMinAlt(); }
  double GetMaxAlt() const override { return FPlan->GetMaxAlt(); }
  double GetSunset() const override { return FPlan->GetSunset(); }
  // A plan with no points container counts as having zero points.
  int GetPlanPointCount() const override {
    const auto points = FPlan->GetPlanPoints();
    return points ? points->GetSize() : 0;
  }
  // For a missing container or point (for instance an index past the end) the result is a default
  // TWxPlanPoint with zero values, an empty Desc and both flags false, so callers can read any
  // index without checking first.
  TWxPlanPoint GetPlanPoint(int index) const override {
    const auto points = FPlan->GetPlanPoints();
    const auto point = points ? points->GetPlanPoint(index) : nullptr;
    if (!point) return {};
    TWxPlanPoint p;
    p.Desc = point->GetDesc();
    p.Hour = point->GetHour();
    p.SnapLatitude = point->GetSnapLatitude();
    p.SnapLongitude = point->GetSnapLongitude();
    p.DistanceMade = point->GetDistanceMade();
    p.SpeedLastHour = point->GetSpeedLastHour();
    p.ConvWindSpeed = point->GetConvWindSpeed();
    p.ConvWindDir = point->GetConvWindDir();
    p.Sunset = point->GetSunset();
    p.NextTaskPointIndex = point->GetNextTaskPointIndex();
    p.IsAtTaskPoint = point->GetIsAtTaskPoint();
    p.IsAtHour = point->GetIsAtHour();
    return p;
  }
  int GetSelStart() const override { return FPlan->GetSelStart(); }
  int GetSelEnd() const override { return FPlan->GetSelEnd(); }
  void SetSelStart(int index) override { FPlan->SetSelStart(index); }
  void SetSelEnd(int index) override { FPlan->SetSelEnd(index); }

 private:
  std::unique_ptr<TCWxTaskPlan> FPlan;
};

class TLibraryWxTaskProcessor final : public IWxTaskProcessor {
 public:
  explicit TLibraryWxTaskProcessor(std::unique_ptr<TCWxTaskProcessor> processor) : FProcessor(std::move(processor)) {
    FProcessor->SetOwnCObjPtr(true);
  }

  void AddPointByLocation(const QByteArray& nameUtf8, double latRad, double lonRad) override {
    // The library takes longitude before latitude, and the name as a QString, so the order is
    // swapped and the UTF-8 bytes are decoded here.
    FProcessor->AddPointByLocation(lonRad, latRad, QString::fromUtf8(nameUtf8));
  }
  void Clear() override { FProcessor->Clear(); }
  std::unique_ptr<IWxTaskPlan> GetPlan(int planHour, bool useEllipsoid, QString& error,
                                       double declaredDistM) override {
    // The error text is filled in by GetWxPlanOwned, and a null result comes back as nullptr.
    return WxTaskPlanOver(GetWxPlanOwned(FProcessor.get(), planHour, useEllipsoid, error, declaredDistM));
  }

 private:
  std::unique_ptr<TCWxTaskProcessor> FProcessor;
};

}  // namespace

std::unique_ptr<IWxTaskPlan> WxTaskPlanOver(std::unique_ptr<TCWxTaskPlan> plan) {
  if (!plan) return nullptr;
  return std::make_unique<TLibraryWxTaskPlan>(std::move(plan));
}

std::unique_ptr<IWxTaskProcessor> WxTaskProcessorOver(std::unique_ptr<TCWxTaskProcessor> processor) {
  if (!processor) return nullptr;
  return std::make_unique<TLibraryWxTaskProcessor>(std::move(processor));
}
