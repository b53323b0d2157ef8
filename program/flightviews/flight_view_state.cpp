#include "flightviews/flight_view_state.h"

#include <cstring>

#include "core/binary_record.h"
#include "core/setting.h"
#include "core/units.h"
#include "flights/flight.h"
#include "planning/declared_task.h"
#include "planning/stat_list.h"
#include "planning/task_point.h"

namespace {

// 10 km on the earth sphere, radians: the margin when no step is known.
constexpr double kDefaultStepRad = 0.0015696677356929335;

uint32_t RecordColor(const TRouteDrawRecord& r, size_t offset) noexcept {
  return TRecordReader(r).Get<uint32_t>(static_cast<qsizetype>(offset));
}

}  // namespace

TFlightViewSettings::TFlightViewSettings() : UnitVal(DefaultUnitVal()), GridInc(DefaultGridInc()) {}

TFlightViewSettings TFlightViewSettings::FromSettings(const TSettingValues& s) {
  TFlightViewSettings v;
  v.UnitVal = s.UnitVal;
  v.GridInc = s.GridInc;
  v.UnitStrAlt = s.UnitStrAlt;
  v.UnitStrVar = s.UnitStrVar;
  v.UnitStrGsp = s.UnitStrGsp;
  v.DrawGraph = s.DrawGraph;
  v.MapFixedColor = RecordColor(s.DrawRouteV3, 8);
  v.TaskLineColor = RecordColor(s.DrawRouteV3, 12);
  v.OutsideTaskColor = RecordColor(s.DrawRouteV3, 24);
  v.SelFixColor = static_cast<uint32_t>(s.SelFixColor);
  v.GraphTerrain = s.GraphTerrain;
  v.GraphTerrainColor = s.GraphTerrainColor;
  v.GraphTerrainPen = s.GraphTerrainPen;
  v.ColorizeBadFixes = s.ColorizeBadFixes;
  v.ColorizeOnlyTask = s.ColorizeOnlyTask;
  v.GraphAdaptiveColor = s.GraphAdaptiveColor;
  v.TimeInc = s.TimeInc;
  v.GraphAirspace = s.GraphAirspace;
  v.AsStyles = s.AsOptionsExt2;
  return v;
}

TFlightBounds TFlightBounds::Of(const std::vector<TFlight*>& flights) {
  TFlightBounds b;
  b.Low = b.High = b.MaxStep = b.AdaptiveLow = b.AdaptiveHigh = EmptyFix();
  bool first = true;
  for (const TFlight* f : flights) {
    if (!f) continue;
    if (first) {
      b.Low = f->MinFix();
      b.High = f->MaxFix();
      b.MaxStep = f->MaxStep();
      b.AdaptiveLow = f->AdaptiveLower();
      b.AdaptiveHigh = f->AdaptiveUpper();
      first = false;
      continue;
    }
    b.Low = MinFixValues(f->MinFix(), b.Low);
    b.High = MaxFixValues(f->MaxFix(), b.High);
    b.MaxStep = MaxFixValues(f->MaxStep(), b.MaxStep);
    b.AdaptiveLow = MaxFixValues(f->AdaptiveLower(), b.AdaptiveLow);
    b.AdaptiveHigh = MaxFixValues(f->AdaptiveUpper(), b.AdaptiveHigh);
  }
  if (b.MaxStep.la == 0 || b.MaxStep.la == NoValue) b.MaxStep.la = kDefaultStepRad;
  if (b.MaxStep.lo == 0 || b.MaxStep.lo == NoValue) b.MaxStep.lo = kDefaultStepRad;
  return b;
}

std::vector<TReachedPoint> ReachedTaskPoints(TFlight& flight) {
  std::vector<TReachedPoint> points;
  auto* declared = dynamic_cast<TDeclaredTask*>(&flight.DeclaredTask());
  if (!declared || !declared->Task().Result) return points;
  for (const auto& row : declared->Task().Result->Rows) {
    if (!row || row->Time < 0) continue;
    points.push_back({row->Time, row->TaskPoint ? row->TaskPoint->Name : QString()});
  }
  return points;
}

void TFlightViewState::Synchronize(uint8_t mode) {
  SyncMode = mode;
  if (mode > 5) return;
  for (TFlight* f : Flights) {
    if (!f) continue;
    TSync& s = Sync[f];
    const int takeOff = f->TakeOffIndex() >= 0 ? f->TakeOff().tsec : 0;
    const int landing = f->LandingIndex() >= 0 ? f->Landing().tsec : 0;
    const auto* declared = dynamic_cast<const TDeclaredTask*>(&f->DeclaredTask());
    const TStatList* result = declared ? declared->Task().Result.get() : nullptr;
    const TStatPoint* first = result ? result->Row(0) : nullptr;
    const TStatPoint* last = result ? result->Row(result->Count() - 1) : nullptr;
    switch (mode) {
      case 0: s.Shift = 0; break;
      case 1: s.Shift = takeOff; break;
      case 2: s.Shift = first ? first->Time : takeOff; break;
      case 3: s.Shift = last && last->TaskPoint && last->TaskPoint->Role == 2 ? last->Time : landing; break;
      case 4: s.Shift = landing; break;
      case 5: s.Shift = s.SyncTime > 0 ? s.SyncTime : 0; break;
      default: break;
    }
  }
}
