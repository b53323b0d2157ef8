// Stand-ins of the cloud library's weather container, the weather manager and
// a weather task plan, written from their contracts: midnight offsets by the
// area's parent group, areas 0 to 13 as boxes, a colour scheme with its range
// and colours, and plan points as given.
#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/setting.h"
#include "mapviews/wx_services.h"
#include "planning/wx_plan_details.h"
#include "planning/wx_task_plan.h"

namespace fake_weather {

// Areas are boxes in radians; an area without a box lies nowhere.
struct TBox {
  double North = 0, East = 0, South = 0, West = 0;
  bool Set = false;
};

class TFakeWxContainer final : public IWxContainer {
 public:
  int HourSpan = 72;
  double NowDays = 46000.25;  // 06:00
  double SchemeMin = 0, SchemeMax = 300;
  bool SchemeKnown = true;
  // Per provider and area.
  std::array<std::array<TBox, 14>, 2> Boxes{};
  int Day = 0;

  // The area's group: 0 and 1 their own, Australia/NZ/Japan 3, the Americas 2.
  static int ParentArea(int area) {
    switch (area) {
      case 3: case 5: case 9: case 10: return 3;
      case 2: case 4: case 6: case 7: case 8: return 2;
      default: return area;
    }
  }
  int GetHourSpan() const override { return HourSpan; }
  double Now() const override { return NowDays; }
  int GetMidnightOffset(int utcHour, int area) const override {
    const int parent = ParentArea(area);
    const int k = parent == 2 ? 6 : parent == 3 ? -9 : 0;
    return 1 + (k - utcHour + 119) % 24;
  }
  bool IsOnArea(int provider, int area, double north, double east, double south, double west) const override {
    if (provider < 0 || provider > 1 || area < 0 || area > 13) return false;
    const TBox& b = Boxes[static_cast<size_t>(provider)][static_cast<size_t>(area)];
    return b.Set && west < b.East && east > b.West && south < b.North && north > b.South;
  }
  int GetDay(const TCWxConfig&) const override { return Day; }
  bool GetSchemeDetails(const TCWxConfig&, double& minimum, double& maximum) const override {
    minimum = SchemeMin;
    maximum = SchemeMax;
    return SchemeKnown;
  }
  // Pure red (0x0000FF, red lowest) for values above the middle, pure blue below.
  uint32_t GetPfdColor(const TCWxConfig&, double value) const override {
    return value > (SchemeMin + SchemeMax) / 2 ? 0x0000FFu : 0xFF0000u;
  }
  uint32_t GetWaveColor(const TCWxConfig& c, double value) const override { return GetPfdColor(c, value); }
  int FrameCount = 1;  // of the wind animation
  int GetFrameCount() const override { return FrameCount; }
};

class TFakeWxManager final : public IWxManager {
 public:
  std::array<bool, 14> Enabled{};
  bool NeedsAll = true;
  std::vector<std::string> Started;  // "wind p a type d", "pfd p a class d", "plan p a d"
  QString Overlay;

  QString FormatForecastTime(int hour, bool longForm) const override {
    return QStringLiteral("hour %1%2").arg(hour).arg(longForm ? QStringLiteral(" long") : QString());
  }
  bool IsAreaEnabled(int area) const override { return area >= 0 && area < 14 && Enabled[static_cast<size_t>(area)]; }
  bool NeedsWindDownload(int, int, int, int) override { return NeedsAll; }
  void StartDownloadWind(int p, int a, int t, int d) override { Started.push_back(Text("wind", {p, a, t, d})); }
  bool NeedsPfdDownload(int, int, int, int) override { return NeedsAll; }
  void StartDownloadPfd(int p, int a, int c, int d) override { Started.push_back(Text("pfd", {p, a, c, d})); }
  bool NeedsPlanDataDownload(int, int, int) override { return NeedsAll; }
  void StartDownloadPlanData(int p, int a, int d) override { Started.push_back(Text("plan", {p, a, d})); }
  QString ForecastOverlayText() const override { return Overlay; }

 private:
  static std::string Text(const char* kind, std::initializer_list<int> values) {
    std::string s = kind;
    for (int v : values) s += ' ' + std::to_string(v);
    return s;
  }
};

// Installs the fakes for the scope's life.
class TWxScope {
 public:
  TWxScope(IWxContainer* container, IWxManager* manager) : FSaved(WxServices()) {
    WxServices().Container = container;
    WxServices().Manager = manager;
  }
  ~TWxScope() { WxServices() = FSaved; }
  TWxScope(const TWxScope&) = delete;
  TWxScope& operator=(const TWxScope&) = delete;

 private:
  TWxServices FSaved;
};

class TFakeWxPlan final : public IWxTaskPlan, public IWxPlanDetails {
 public:
  TFakeWxPlan(std::vector<TWxPlanPoint> points, bool possible, double distanceM)
      : Points(std::move(points)), Possible(possible), DistanceM(distanceM), Details(Points.size()) {}
  std::unique_ptr<IWxTaskPlan> Clone() const override { return std::make_unique<TFakeWxPlan>(*this); }
  bool GetPossible() const override { return Possible; }
  double GetDistance() const override { return DistanceM; }
  int GetPlanPointCount() const override { return static_cast<int>(Points.size()); }
  TWxPlanPoint GetPlanPoint(int i) const override { return Points[static_cast<size_t>(i)]; }
  int GetSelStart() const override { return SelStart; }
  int GetSelEnd() const override { return SelEnd; }
  void SetSelStart(int i) override { SelStart = i; }
  void SetSelEnd(int i) override { SelEnd = i; }
  TWxPointDetails GetPointDetails(int i) const override { return Details[static_cast<size_t>(i)]; }

  std::vector<TWxPlanPoint> Points;
  bool Possible;
  double DistanceM;
  std::vector<TWxPointDetails> Details;  // one per point
  int SelStart = -1, SelEnd = -1;
};

}  // namespace fake_weather
