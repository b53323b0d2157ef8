// Recalculation of a flight: cleaning the raw fixes, speeds, vario, phases,
// take-off and landing, engine runs, altitude correction, wind, offsets,
// netto, energy altitude, bounds, sun times and adaptive ranges.
#include <QCoreApplication>
#include <algorithm>
#include <cmath>

#include "core/angles.h"
#include "core/app_error.h"
#include "core/atmosphere.h"
#include "core/date_utils.h"
#include "core/distance.h"
#include "core/number_utils.h"
#include "core/units.h"
#include "flights/flight.h"

namespace {

constexpr float NoVal = -16384.0f;
constexpr uint32_t Bit(TFixMode m) { return 1u << m; }
constexpr uint32_t PhaseMask = Bit(fsCircling) | Bit(fsStraight);
constexpr uint32_t DirectionMask = Bit(fsLeft) | Bit(fsRight);

bool Has(float v) noexcept { return v != NoVal; }
// A missing value counts as 0 where a threshold is tested.
float Or0(float v) noexcept { return v == NoVal ? 0.0f : v; }

int PosMod(int64_t x, int m) noexcept {
  const int64_t r = x % m;
  return static_cast<int>(r < 0 ? r + m : r);
}

void SetPhaseBits(TFixStatus& status, uint32_t clear, uint32_t set) noexcept {
  status = TFixStatus::FromBits((status.Bits() & ~clear) | set);
}

}  // namespace

// Reports a step's progress only when the percentage changes.
struct TFlight::TProgress {
  TFlight& flight;
  QString text;
  int last = -1;

  void Step(int base, int span, int i, int count) {
    if (count <= 0) return;
    const int p = base + static_cast<int>((static_cast<int64_t>(i) * span + span) / count);
    if (p == last) return;
    last = p;
    flight.Progress(p, text);
  }
};

void TFlight::Recalculate(TFlightFlags flags) {
  TProgress progress{*this, QCoreApplication::translate("TFlight", "Calculating: %1 ...").arg(FFileName)};
  FGainBegin = FGainEnd = -2;  // altitudes may move
  PrepareFixes();
  if (Count() == 0) {
    EndProgress();
    throw EAppError(NoFlightDataMessage());
  }
  FPhotos->UpdateTimes(*this);
  // A window computed before follows the new phases; the user's own stays.
  if (FSoaringBegin == FSoaringBeginComputed && FSoaringEnd == FSoaringEndComputed) {
    FSoaringBegin = FSoaringEnd = -1;
    FSoaringBeginComputed = FSoaringEndComputed = -1;
  }
  if (FSettings.WindMode == 0) CalcSpeeds(progress);
  CalcVario(progress);
  CalcPhases(progress);
  CalcTakeOffLanding(progress);
  CalcEngine(progress);
  if (flags.testFlag(ffAltCorrection)) CalcAltitudeCorrection();
  if (flags.testFlag(ffBoundsWind)) {
    CalcBounds(progress);
    CalcWinds(progress);
  }
  ApplyOffsets();
  if (flags.testFlag(ffNetto)) CalcNetto();
  CalcEnergyAltitude();
  if (flags.testFlag(ffBoundsWind)) CalcBounds(progress);
  if (flags.testFlag(ffSun)) CalcSun();
  SmoothValues((1u << fvAltitude) | (1u << fvGpsAltitude) | (1u << fvGroundSpeed) | (1u << fvAirSpeed) |
               (1u << fvFixAccuracy) | (1u << fvEnl) | (1u << fvMop));
  EndProgress();
}

void TFlight::PrepareFixes() {
  std::vector<TFix>& fx = MutableFixes();
  constexpr uint32_t cleared = Bit(fsNoSoaring) | Bit(fsEngineOn) | Bit(fsFlying) | Bit(fsLeft) | Bit(fsRight) |
                               Bit(fsStraight) | Bit(fsCircling);
  // Undo the time zone and offset of the previous recalculation.
  for (TFix& f : fx) {
    if (f.tsec != NoValue) f.tsec = PosMod(static_cast<int64_t>(f.tsec) - FAppliedTimeZone + 86400, 86400);
    f.aa -= FAppliedAltOffset;
    SetPhaseBits(f.status, cleared, 0);
  }
  // Position gaps take the last known position.
  double lastLa = 0, lastLo = 0;
  for (TFix& f : fx) {
    if (f.la == 0 && f.lo == 0) {
      f.la = lastLa;
      f.lo = lastLo;
    } else {
      lastLa = f.la;
      lastLo = f.lo;
    }
  }
  // Bad times and positions go; times after midnight run on past 86400.
  std::vector<char> keep(fx.size(), 1);
  int dayOffset = 0;
  int prev = -1;
  for (size_t i = 0; i < fx.size(); ++i) {
    TFix& f = fx[i];
    if (f.tsec > 86400 || f.tsec < 0 || (f.la == 0 && f.lo == 0)) {
      keep[i] = 0;
      continue;
    }
    if (prev >= 0 && PosMod(fx[static_cast<size_t>(prev)].tsec, 86400) > 85500 && f.tsec < 900) dayOffset += 86400;
    f.tsec += dayOffset;
    prev = static_cast<int>(i);
  }
  KeepFixes(keep);
  // Strictly growing times: of two fixes out of order the later goes when the
  // earlier is valid, else the earlier, looking further back.
  std::vector<size_t> kept;
  kept.reserve(fx.size());
  for (size_t i = 0; i < fx.size(); ++i) {
    bool drop = false;
    while (!kept.empty() && fx[i].tsec <= fx[kept.back()].tsec) {
      if (fx[kept.back()].status.Contains(fsOk)) {
        drop = true;
        break;
      }
      kept.pop_back();
    }
    if (!drop) kept.push_back(i);
  }
  if (kept.size() != fx.size()) {
    std::vector<char> keepOrder(fx.size(), 0);
    for (size_t i : kept) keepOrder[i] = 1;
    KeepFixes(keepOrder);
  }
  if (!fx.empty()) {
    FMinFix = FMaxFix = fx.front();
    FoldFixBounds(fx, FMinFix, FMaxFix, true);
    // Without pressure altitude the GNSS altitude stands in, on every recalculation.
    if (FAltFromGps || (FMinFix.aa == 0 && FMaxFix.aa == 0)) {
      FAltFromGps = true;
      for (TFix& f : fx) f.aa = f.ga;
      FMinFix.aa = FMinFix.ga;
      FMaxFix.aa = FMaxFix.ga;
    }
  }
  // Markers: undo the time zone, drop impossible times, apply the midnight rule.
  std::vector<TMarker>& markers = Markers();
  for (TMarker& m : markers) m.time = PosMod(static_cast<int64_t>(m.time) - FAppliedTimeZone + 86400, 86400);
  int markerOffset = 0;
  int prevMarker = -1;
  std::vector<TMarker> keptMarkers;
  for (TMarker& m : markers) {
    if (m.time > 86400 || m.time < 0) continue;
    if (prevMarker >= 0 && PosMod(prevMarker, 86400) > 85500 && m.time < 900) markerOffset += 86400;
    m.time += markerOffset;
    prevMarker = m.time;
    keptMarkers.push_back(std::move(m));
  }
  markers = std::move(keptMarkers);
}

void TFlight::CalcSpeeds(TProgress& progress) {
  std::vector<TFix>& fx = MutableFixes();
  const int n = Count();
  bool seenOk = false;
  for (int i = 0; i < n; ++i) {
    TFix& cur = fx[static_cast<size_t>(i)];
    TFix& prev = fx[static_cast<size_t>(i > 0 ? i - 1 : i)];
    TFix& next = fx[static_cast<size_t>(i < n - 1 ? i + 1 : i)];
    const int dp = cur.tsec - prev.tsec;
    const int dn = next.tsec - cur.tsec;
    float s = 0, c = 0;
    GetDistanceBearing(cur.la, cur.lo, next.la, next.lo, s, c, FSettings.DistCalcFormula);
    if (cur.status.Contains(fsOk)) seenOk = true;
    const bool jump = (s > 200.0f * dn && !next.status.Contains(fsOk)) || (cur.la == 0 && cur.lo == 0) ||
                      (s > 3000.0f * dn && s > 100000.0f);
    if (jump) {
      s = 0;
      if (seenOk && &next != &cur) {
        next.la = cur.la;
        next.lo = cur.lo;
      }
    }
    if (s < 1) c = prev.trk;
    if (!Has(cur.trk)) cur.trk = c;
    cur.d = s;
    if (dp > 0 && dn > 0 && !Has(cur.gsp) && Has(prev.d))
      cur.gsp =
          static_cast<float>((static_cast<double>(dp) * s / dn + static_cast<double>(dn) * prev.d / dp) / (dp + dn));
    if (cur.status.Contains(fsBad) || prev.status.Contains(fsBad) || next.status.Contains(fsBad) || cur.gsp > 150)
      cur.gsp = prev.gsp;
    progress.Step(0, 30, i, n);
  }
}

void TFlight::CalcVario(TProgress& progress) {
  std::vector<TFix>& fx = MutableFixes();
  const int n = Count();
  double sum = 0, sumAbs = 0, sumSq = 0;
  for (int i = 0; i < n; ++i) {
    TFix& cur = fx[static_cast<size_t>(i)];
    const TFix& prev = fx[static_cast<size_t>(i > 0 ? i - 1 : i)];
    const TFix& next = fx[static_cast<size_t>(i < n - 1 ? i + 1 : i)];
    const double dp = cur.tsec - prev.tsec;
    const double dn = next.tsec - cur.tsec;
    if (dp > 0 && dn > 0 && prev.aa != 0 && cur.aa != 0 && next.aa != 0) {
      auto energy = [](const TFix& a, const TFix& b) {
        return Has(a.tas) && Has(b.tas)
                   ? (static_cast<double>(b.tas) * b.tas - static_cast<double>(a.tas) * a.tas) / 19.62
                   : 0.0;
      };
      const double en = energy(cur, next);
      const double ep = energy(prev, cur);
      const double v = (dp / dn * (static_cast<double>(next.aa) - cur.aa + en) +
                        dn / dp * (static_cast<double>(cur.aa) - prev.aa + ep)) /
                       (dp + dn);
      sum += v;
      sumAbs += std::fabs(v);
      sumSq += v * v;
      if (!Has(cur.w)) cur.w = static_cast<float>(v);
    }
    progress.Step(80, 10, i, n);
  }
  FMeanVario = sum / n;
  FMeanAbsVario = sumAbs / n;
  FMeanSqVario = sumSq / n;
  double sumAbsW = 0;
  for (const TFix& f : fx)
    if (Has(f.w)) sumAbsW += std::fabs(f.w);
  const double meanAbsW = sumAbsW / n;
  // A recorder vario in the wrong decimal unit is brought to m/s.
  if (meanAbsW > 0 && FMeanAbsVario > 0) {
    const double p = std::pow(10.0, std::round(std::log10(FMeanAbsVario / meanAbsW)));
    if (p != 1)
      for (TFix& f : fx)
        if (Has(f.w)) f.w = static_cast<float>(f.w * p);
  }
}

void TFlight::CalcPhases(TProgress& progress) {
  std::vector<TFix>& fx = MutableFixes();
  const int n = Count();
  constexpr double fastTurn = 0.10471975511965977;   // 6°/s
  constexpr double slowTurn = 0.052359877559829887;  // 3°/s
  constexpr double keepTurn = 0.034906585039886591;  // 2°/s
  constexpr double slowSpeed = 22.222222216;         // 80 km/h

  // Pass 1: turn rate; short straight stretches join the circling around them.
  double r = 0;
  uint32_t segState = Bit(fsNone);
  int32_t segStart = 0;
  double segDist = 0;
  for (int i = 0; i < n; ++i) {
    TFix& cur = fx[static_cast<size_t>(i)];
    const TFix& prev = fx[static_cast<size_t>(i > 0 ? i - 1 : i)];
    const double dt = cur.tsec - prev.tsec;
    if (dt > 0) {
      const double a = AngleDiff(prev.trk, cur.trk);
      r = (dt / 6 * (a / dt) + r) / (dt / 6 + 1);
    }
    const TFixStatus p = prev.status;
    bool circling;
    TFixMode dir;
    if (dt >= 10) {
      circling = std::fabs(r) > slowTurn || (cur.gsp < slowSpeed && p.Contains(fsCircling) && cur.w > 0);
      if (p.Contains(fsStraight))
        dir = r >= 0 ? fsLeft : fsRight;
      else
        dir = p.Contains(fsRight) ? fsRight : fsLeft;
    } else {
      circling = std::fabs(r) > fastTurn || (std::fabs(r) > keepTurn && p.Contains(fsCircling) && cur.w > 0);
      dir = r >= 0 ? fsLeft : fsRight;
    }
    const uint32_t newState = circling ? Bit(fsCircling) | Bit(dir) : Bit(fsStraight);
    SetPhaseBits(cur.status, 0, newState);
    const uint32_t newPhase = newState & PhaseMask;
    if (segState & ~newPhase) {
      if (segState == Bit(fsStraight) && segDist < FSettings.StatMinDist) {
        for (int j = i - 1; j >= 1 && fx[static_cast<size_t>(j)].tsec >= segStart; --j)
          SetPhaseBits(fx[static_cast<size_t>(j)].status, PhaseMask | DirectionMask, newState);
      } else {
        segStart = cur.tsec;
        segDist = 0;
      }
      segState = newPhase;
    }
    if (Has(cur.d)) segDist += cur.d;
    progress.Step(30, 10, i, n);
  }

  // Pass 2: short circling becomes straight flight.
  segState = Bit(fsNone);
  segStart = 0;
  for (int i = 0; i < n; ++i) {
    const TFix& cur = fx[static_cast<size_t>(i)];
    const uint32_t curState = cur.status.Bits() & (PhaseMask | DirectionMask);
    const uint32_t newPhase = curState & PhaseMask;
    if (segState & ~newPhase) {
      if (segState == Bit(fsCircling) && cur.tsec - segStart < FSettings.StatMinCirc) {
        for (int j = i - 1; j >= 1 && fx[static_cast<size_t>(j)].tsec >= segStart; --j)
          SetPhaseBits(fx[static_cast<size_t>(j)].status, PhaseMask | DirectionMask, curState);
      } else {
        segStart = cur.tsec;
      }
      segState = newPhase;
    }
    progress.Step(40, 10, i, n);
  }
}

void TFlight::CalcTakeOffLanding(TProgress& progress) {
  std::vector<TFix>& fx = MutableFixes();
  const int n = Count();
  // Reference speed: mean ground speed of straight flight, weighted by time.
  double speedSum = 0, weight = 0;
  for (int i = 1; i < n; ++i) {
    const TFix& f = fx[static_cast<size_t>(i)];
    if (!Has(f.gsp) || !f.status.Contains(fsStraight) || f.status.Contains(fsBad)) continue;
    const double dt = std::fabs(static_cast<double>(f.tsec) - fx[static_cast<size_t>(i - 1)].tsec);
    speedSum += f.gsp * dt;
    weight += dt;
  }
  FMeanStraightSpeed = weight < 1 ? 30.0 : speedSum / weight;
  const double threshold = 0.3 * FMeanStraightSpeed;

  int takeOff = 0, landing = 0;
  bool haveBest = false;
  double bestHeight = 0;
  double smooth = Or0(fx[0].gsp);
  int segStart = -1;
  for (int i = 0; i < n; ++i) {
    const TFix& f = fx[static_cast<size_t>(i)];
    const double gsp = Or0(f.gsp);
    if (i > 0) {
      const double dt = static_cast<double>(f.tsec) - fx[static_cast<size_t>(i - 1)].tsec;
      smooth = (gsp * dt + smooth * 60) / (dt + 60);
    }
    if (segStart < 0 && (gsp > threshold || std::fabs(Or0(f.w)) > 1)) segStart = i > 0 ? i - 1 : 0;
    if (segStart >= 0 && ((smooth < 0.5 && std::fabs(Or0(f.w)) < 0.3 && f.aa < 2000) || i == n - 1)) {
      int segEnd = i;
      while (segEnd > segStart && Or0(fx[static_cast<size_t>(segEnd)].gsp) < threshold) --segEnd;
      for (int j = segStart; j <= segEnd; ++j) fx[static_cast<size_t>(j)].status.Include(fsFlying);
      const int curTime = SecDiff24h(fx[static_cast<size_t>(takeOff)].tsec, fx[static_cast<size_t>(landing)].tsec);
      const int segTime = SecDiff24h(fx[static_cast<size_t>(segStart)].tsec, fx[static_cast<size_t>(segEnd)].tsec);
      if (curTime < segTime || segEnd - segStart + 1 > 5 * (landing - takeOff + 1)) {
        double height = 0;
        if (segEnd > segStart) {
          for (int j = segStart; j <= segEnd; ++j) {
            const TFix& s = fx[static_cast<size_t>(j)];
            height += s.aa - Or0(s.gnd);
          }
          height /= segEnd - segStart + 1;
        }
        if (!haveBest || height > bestHeight) {
          haveBest = true;
          bestHeight = height;
          takeOff = segStart;
          landing = segEnd;
        }
      }
      segStart = -1;
    }
    progress.Step(50, 10, i, n);
  }

  // Take-off and landing altitude: mean over the ground fixes around them.
  double altSum = fx[static_cast<size_t>(takeOff)].aa;
  int altCount = 1;
  for (int j = takeOff - 1; j >= 0; --j) {
    const TFix& f = fx[static_cast<size_t>(j)];
    if (f.status.Contains(fsFlying) || f.aa == 0) break;
    altSum += f.aa;
    ++altCount;
  }
  const double takeOffAlt = altSum / altCount;
  altSum = fx[static_cast<size_t>(landing)].aa;
  altCount = 1;
  for (int j = landing + 1; j < n; ++j) {
    const TFix& f = fx[static_cast<size_t>(j)];
    if (f.status.Contains(fsFlying)) break;
    altSum += f.aa;
    ++altCount;
  }
  const double landingAlt = altSum / altCount;
  FTakeOff = fx[static_cast<size_t>(takeOff)];
  FTakeOff.aa = static_cast<float>(takeOffAlt);
  FLanding = fx[static_cast<size_t>(landing)];
  FLanding.aa = static_cast<float>(landingAlt);

  // Launch: the release is the highest straight fix before free flight
  // shows, more than 20 m above the take-off: circling more than 30 s after
  // take-off, or sink that lasts. One sinking sample is no release (a turn or
  // a gust on tow gives one): the altitude must have fallen by more than
  // 0.9 m/s on average over the last 10 s and at least two logging
  // intervals, so the rule reads the same at 1 s and at 10 s logging. The top
  // of the pull-up after a release is followed by circling or by the dive that
  // regains speed, so the release lands on that top. The walk ends at the
  // landing.
  FRelease = takeOff;
  if (!FBeginEqualTakeOff) {
    constexpr int sinkWindowSec = 10;
    constexpr int sinkWindowFixes = 2;
    constexpr double releaseSinkMps = 0.9;
    int release = takeOff;
    float best = fx[static_cast<size_t>(takeOff)].aa;
    const int32_t t0 = fx[static_cast<size_t>(takeOff)].tsec;
    int from = takeOff;  // the latest fix at least a window before j
    for (int j = takeOff + 1; j <= landing; ++j) {
      const TFix& f = fx[static_cast<size_t>(j)];
      const bool high = f.aa > takeOffAlt + 20;
      if (high && f.status.Contains(fsCircling) && f.tsec - t0 > 30) break;
      if (f.status.Contains(fsStraight) && f.aa > best) {
        best = f.aa;
        release = j;
      }
      while (from + 1 <= j - sinkWindowFixes && f.tsec - fx[static_cast<size_t>(from + 1)].tsec >= sinkWindowSec)
        ++from;
      const TFix& start = fx[static_cast<size_t>(from)];
      const int dt = f.tsec - start.tsec;
      if (high && j - from >= sinkWindowFixes && dt >= sinkWindowSec && start.aa - f.aa > releaseSinkMps * dt) break;
    }
    for (int j = takeOff; j < release; ++j) fx[static_cast<size_t>(j)].status.Include(fsNoSoaring);
    FRelease = release;
  }
}

void TFlight::CalcEngine(TProgress& progress) {
  FEngineTime = 0;
  // The MOP judgement uses the energy altitude; computing it here from the
  // present altitudes makes it independent of a previous recalculation.
  if (FSettings.EngineCalc != 0) CalcEnergyAltitude();
  switch (FSettings.EngineCalc) {
    case 0:
      DetectEngineEnl();
      break;
    case 1:
      DetectEngineMop();
      break;
    case 2:
      DetectEngineEnl();
      DetectEngineMop();
      break;
    default:
      break;
  }
  progress.Step(60, 10, 0, 1);
}

float TFlight::TerrainAt(const TFix& fix) const { return FServices.Terrain->GetElevation(true, fix.lo, fix.la); }

void TFlight::CalcAltitudeCorrection() {
  const TFix& ref = ElevationReference();
  const float terrain = TerrainAt(ref);
  const bool hasField = FHeader.FieldElevation != NoValue;
  if (terrain != NoVal) FElevationCorrection = terrain - ref.aa;
  if (hasField) FElevationCorrection = static_cast<float>(FHeader.FieldElevation - ref.aa);
  if (FSettings.FlightAutoAlt == 1)
    FAltOffset = FElevationCorrection;
  else if (FSettings.FlightAutoAlt == 2)
    FAltOffset = -ref.aa;
  const double elevation = hasField ? FHeader.FieldElevation : static_cast<double>(terrain);
  // A QNH says nothing about GNSS altitudes standing in for pressure altitude.
  const double qnh = FAltFromGps ? -1.0 : FHeader.Qnh;
  ApplyQnh(elevation, qnh);
  if (qnh > 0 && elevation >= 0) {
    FQnhApplied = qnh;
    FQnhAppliedOffset = FAltOffset;
  }
  FHeader.Qnh = -1;
}

void TFlight::CalcWinds(TProgress& progress) {
  FServices.WindStore->LoadFlightWinds(*this);
  if (FSettings.WindMode == 0)
    CalcWindFromStore();
  else
    FillWindFromRecords();
  progress.Step(70, 10, 0, 1);
}

void TFlight::CalcWindFromStore() {
  std::vector<TFix>& fx = MutableFixes();
  const bool keepTas = HasData(fdTAS);
  const bool keepHdg = HasData(fdHDM) || HasData(fdHDT);
  bool haveLast = false, haveSmooth = false;
  float lastX = 0, lastY = 0;
  double wx = 0, wy = 0;
  int32_t prevTime = 0;
  for (TFix& f : fx) {
    if (!Has(f.wx) || !Has(f.wy)) {
      float x = NoVal, y = NoVal;
      if (!FServices.WindStore->WindAt(static_cast<float>(RoundSingle(f.aa)), FHeader.FlightDate + f.tsec / 86400.0,
                                       f.la, f.lo, x, y))
        x = y = NoVal;
      f.wx = x;
      f.wy = y;
    }
    if (Has(f.wx) && Has(f.wy)) {
      if (!haveLast || f.wx != lastX || f.wy != lastY) {
        f.status.Include(fsWind);
        lastX = f.wx;
        lastY = f.wy;
        haveLast = true;
      } else {
        f.status.Exclude(fsWind);
      }
      if (!haveSmooth) {
        wx = f.wx;
        wy = f.wy;
        haveSmooth = true;
      } else {
        const double dt = static_cast<double>(f.tsec) - prevTime;
        wx = (wx * 30 + dt * f.wx) / (dt + 30);
        wy = (wy * 30 + dt * f.wy) / (dt + 30);
      }
      if (Has(f.gsp) && Has(f.trk)) {
        const double ax = std::sin(f.trk) * f.gsp + wx;
        const double ay = std::cos(f.trk) * f.gsp + wy;
        if (!keepTas) f.tas = static_cast<float>(std::hypot(ax, ay));
        if (!keepHdg) f.hdg = static_cast<float>(NormalizeAngle(std::atan2(ax, ay)));
      }
    } else {
      f.status.Exclude(fsWind);
    }
    prevTime = f.tsec;
  }
}

void TFlight::FillWindFromRecords() {
  bool haveWind = false;
  float lastX = 0, lastY = 0;
  float gsp = NoVal, trk = NoVal, tas = NoVal;
  for (TFix& f : MutableFixes()) {
    if (Has(f.wx) && Has(f.wy)) {
      if (!haveWind || f.wx != lastX || f.wy != lastY) {
        f.status.Include(fsWind);
        lastX = f.wx;
        lastY = f.wy;
        haveWind = true;
      } else {
        f.status.Exclude(fsWind);
      }
    } else if (haveWind) {
      f.wx = lastX;
      f.wy = lastY;
      f.status.Exclude(fsWind);
    }
    if (Has(f.gsp))
      gsp = f.gsp;
    else
      f.gsp = gsp;
    if (Has(f.trk))
      trk = f.trk;
    else
      f.trk = trk;
    if (Has(f.tas))
      tas = f.tas;
    else
      f.tas = tas;
  }
}

void TFlight::ApplyOffsets() {
  FTakeOff.tsec += FTimeZone;
  FLanding.tsec += FTimeZone;
  FTakeOff.aa += FAltOffset;
  FLanding.aa += FAltOffset;
  const bool shiftAltitude = !FAltFromGps || FSettings.FlightAutoAlt == 2;
  for (TFix& f : MutableFixes()) {
    f.tsec += FTimeZone;
    if (shiftAltitude) f.aa += FAltOffset;
  }
  for (TMarker& m : Markers()) m.time += FTimeZone;
  FAppliedTimeZone = FTimeZone;
  FAppliedAltOffset = FAltOffset;
}

void TFlight::CalcNetto() {
  for (TFix& f : MutableFixes()) {
    if (!Has(f.tas) || !Has(f.w) || !Has(f.aa)) {
      f.net = NoVal;
      continue;
    }
    const double ias = TasToIas(f.aa, f.tas);
    const double w = TasToIas(f.aa, f.w);
    f.net = static_cast<float>(IasToTas(f.aa, FPolar.GetSink(1, ias) + w));
  }
}

void TFlight::CalcEnergyAltitude() {
  const double r = FPolar.ReferenceSpeed();
  for (TFix& f : MutableFixes()) {
    if (!Has(f.aa)) {
      f.tea = NoVal;
      continue;
    }
    const double v = Has(f.tas) ? TasToIas(f.aa, f.tas) : static_cast<double>(NoValue);
    f.tea = v > r ? static_cast<float>(f.aa + (v - r) * (v + r) * 0.05096839959225280326) : f.aa;
  }
}

void TFlight::CalcBounds(TProgress& progress) {
  const std::span<const TFix> fx = Fixes();
  const int n = Count();
  TFix start = EmptyFix();
  for (const TFix& f : fx)
    if (!f.status.Contains(fsBad)) {
      start = f;
      break;
    }
  TFix lo = start, hi = start;
  TFix step = EmptyFix();
  step.la = step.lo = 0;
  step.aa = 0;
  step.tsec = 0;
  double wSum = 0, wSqSum = 0;
  int wCount = 0;
  FoldFixBounds(fx, lo, hi, false);
  for (int i = 0; i < n; ++i) {
    const TFix& f = fx[static_cast<size_t>(i)];
    if (i > 0) {
      const TFix& p = fx[static_cast<size_t>(i - 1)];
      step.aa = std::max(step.aa, std::fabs(f.aa - p.aa));
      step.tsec = std::max(step.tsec, std::abs(f.tsec - p.tsec));
      if (!f.status.Contains(fsBad) && !p.status.Contains(fsBad)) {
        step.la = std::max(step.la, std::fabs(f.la - p.la));
        step.lo = std::max(step.lo, std::fabs(f.lo - p.lo));
      }
    }
    if (Has(f.w)) {
      wSum += f.w;
      wSqSum += static_cast<double>(f.w) * f.w;
      ++wCount;
    }
    progress.Step(90, 10, i, n);
  }
  WidenToMinimumExtent(lo.la, hi.la, FSettings.ZoomFixLat);
  WidenToMinimumExtent(lo.lo, hi.lo, FSettings.ZoomFixLon);

  uint16_t vary = FValuesVary & 16;
  const struct {
    uint16_t bit;
    bool differs;
  } varies[] = {
      {1, lo.aa != hi.aa},     {2, lo.ga != hi.ga},      {4, lo.w != hi.w},        {8, lo.net != hi.net},
      {32, lo.gsp != hi.gsp},  {64, lo.tas != hi.tas},   {128, lo.fxa != hi.fxa},  {256, lo.enl != hi.enl},
      {512, lo.mop != hi.mop}, {1024, lo.acz != hi.acz}, {2048, lo.oat != hi.oat},
  };
  for (const auto& v : varies)
    if (v.differs) vary |= v.bit;
  FValuesVary = vary;

  // Display ranges.
  lo.enl = lo.mop = lo.fxa = 0;
  hi.enl = std::max(hi.enl, 100);
  hi.mop = std::max(hi.mop, 100);
  hi.fxa = std::max(hi.fxa, 100);
  lo.gsp = lo.tas = 0;
  hi.gsp = std::max(hi.gsp, 1.0f);
  hi.tas = std::max(hi.tas, 1.0f);
  hi.aa = std::max(hi.aa, 100.0f);
  hi.ga = std::max(hi.ga, 100.0f);
  hi.sot = std::max(hi.sot, 2.7777777f);
  double sd = 0;
  if (wCount > 0) {
    const double mean = wSum / wCount;
    sd = std::sqrt(std::max(0.0, wSqSum / wCount - mean * mean));
  }
  const float wRange = sd > 0 ? static_cast<float>(3 * sd) : 5.0f;
  lo.w = lo.net = -wRange;
  hi.w = hi.net = wRange;
  const TFix& fixedMin = FSettings.MinVal;
  const TFix& fixedMax = FSettings.MaxVal;
  const struct {
    TFixValueKind kind;
    bool autoRange;
  } fixedRanges[] = {
      {fvVario, FSettings.VarAutoRange},       {fvNetto, FSettings.NetAutoRange},
      {fvAltitude, FSettings.AltAutoRange},    {fvGpsAltitude, FSettings.GpsAltAutoRange},
      {fvGroundSpeed, FSettings.GspAutoRange}, {fvAirSpeed, FSettings.TasAutoRange},
      {fvEnl, FSettings.EnlAutoRange},         {fvFixAccuracy, FSettings.FxaAutoRange},
      {fvMop, FSettings.MopAutoRange},
  };
  for (const auto& r : fixedRanges) {
    const float a = GetFixValue(fixedMin, r.kind);
    const float b = GetFixValue(fixedMax, r.kind);
    if (!r.autoRange && b > a) {
      SetFixValue(lo, r.kind, a);
      SetFixValue(hi, r.kind, b);
    }
  }
  int idxMin = 0, idxMax = 0, idxDif = 0;
  ExtValues().CalcMinMax(idxMin, idxMax, idxDif);
  FMinFix = lo;
  FMaxFix = hi;
  FMaxStep = step;
}

void TFlight::CalcSun() {
  const double date = FHeader.FlightDate;
  // Without a flight date there is no day to compute them for.
  if (date <= 0) {
    FSunrise = FSunset = -1;
    return;
  }
  // The day of the take-off in the flight's own time (fix times carry the
  // time zone and run past 86400 after midnight). Seen from there the sun may
  // rise on the UTC day before (far east) or set on the one after (far
  // west): the times are taken as times of that local day.
  const double localDate = std::floor(date) + std::floor(FTakeOff.tsec / 86400.0);
  const auto local = [this](int utcSec) {
    if (utcSec == -1) return -1;  // the sun neither rises nor sets that day
    return ((utcSec + FTimeZone) % 86400 + 86400) % 86400;
  };
  FSunset = local(SunsetSec(localDate, FLanding.lo, FLanding.la));
  FSunrise = local(SunriseSec(localDate, FTakeOff.lo, FTakeOff.la));
}

void TFlight::SmoothValues(uint32_t kinds) {
  const int n = FSettings.GraphAdaptiveColorLen;
  const int count = Count();
  if (n < 0 || n >= count) return;
  const size_t width = static_cast<size_t>(2 * n + 1);
  // Moving mean over 2n+1 values; the first and last n keep their own value.
  auto average = [&](const std::vector<float>& in) {
    std::vector<float> out = in;
    if (in.size() < width) return out;
    double sum = 0;
    int cnt = 0;
    for (size_t j = 0; j < width; ++j)
      if (Has(in[j])) {
        sum += in[j];
        ++cnt;
      }
    const size_t first = static_cast<size_t>(n);
    const size_t last = in.size() - first - 1;
    out[first] = cnt > 0 ? static_cast<float>(sum / cnt) : NoVal;
    for (size_t p = first + 1; p <= last; ++p) {
      const float leaving = in[p - first - 1];
      const float entering = in[p + first];
      if (Has(leaving)) {
        sum -= leaving;
        --cnt;
      }
      if (Has(entering)) {
        sum += entering;
        ++cnt;
      }
      out[p] = cnt > 0 ? static_cast<float>(sum / cnt) : NoVal;
    }
    return out;
  };
  std::vector<float> raw(static_cast<size_t>(count));
  for (TFixValueKind kind : {fvAltitude, fvGpsAltitude, fvGroundSpeed, fvAirSpeed, fvTaskSpeed}) {
    if (!((kinds >> kind) & 1u)) continue;
    for (int i = 0; i < count; ++i) raw[static_cast<size_t>(i)] = GetFixValue(Fix(i), kind);
    const std::vector<float> smooth = average(average(raw));
    double lo = 0, hi = 0, sum = 0;
    int cnt = 0;
    for (float v : smooth) {
      if (!Has(v)) continue;
      if (cnt == 0) lo = hi = v;
      lo = std::min(lo, static_cast<double>(v));
      hi = std::max(hi, static_cast<double>(v));
      sum += v;
      ++cnt;
    }
    if (cnt == 0) continue;
    const double mean = sum / cnt;
    const double h = std::min(std::fabs(hi - mean), std::fabs(lo - mean));
    SetFixValue(FAdaptiveLower, kind, static_cast<float>(mean - h));
    SetFixValue(FAdaptiveUpper, kind, static_cast<float>(mean + h));
  }
}
