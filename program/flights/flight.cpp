/*
 * Holds fix-level helpers and a large part of TFlight. The helpers fold minima and maxima with
 * -16384 as "no value", read and set a value by kind, and clamp values. The TFlight part covers
 * construction, the bounds and thinning of fix ranges, the cursor set by index or by interpolated
 * time, statistics of the phase around the cursor, the soaring window and marker selection, and
 * altitude and time offsets. Both cursor setters call UpdatePhaseAt, which keeps its walk in
 * FPhaseWalk keyed on Revision(), take-off, landing, phase kind and the no-soaring flag. Changes
 * are reported through FOnChange with a UM_ code, and progress through FOnProgress.
 */
#include "flights/flight.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "core/angles.h"
#include "core/atmosphere.h"
#include "core/units.h"

namespace {

constexpr float NoVal = -16384.0f;
constexpr double MinSpanRad = 1.7453292519943296e-05;  // 0.001°
constexpr double HalfZoomRad = 0.004363323129985824;   // 0.25°

// Running minimum (maximum) where -16384 is "no value" on either side.
template <bool Max, class T>
inline void Take(T& running, T value) noexcept {
  // A running "none" takes any value, and a "none" value never replaces a real one. For a minimum:
  // running -16384 with 5 gives 5, running 5 with -16384 stays 5, and running 5 with 3 gives 3.
  const T none = T(NoValue);
  if (running == none || (value != none && (Max ? value > running : value < running))) running = value;
}

template <bool Max>
inline void FoldInto(TFix& r, const TFix& fix) noexcept {
  // Status flags are not folded; the result's flags are reset.
  r.status = TFixStatus();
  auto take = [](auto& run, auto value) { Take<Max>(run, value); };
  take(r.tsec, fix.tsec);
  take(r.aa, fix.aa);
  take(r.enl, fix.enl);
  take(r.fxa, fix.fxa);
  take(r.w, fix.w);
  take(r.tas, fix.tas);
  take(r.gnd, fix.gnd);
  take(r.dot, fix.dot);
  take(r.sot, fix.sot);
  take(r.wx, fix.wx);
  take(r.wy, fix.wy);
  take(r.net, fix.net);
  take(r.mop, fix.mop);
  take(r.acz, fix.acz);
  take(r.oat, fix.oat);
  take(r.tea, fix.tea);
  // Position, GPS altitude and ground speed of fixes marked bad stay out of the bounds, while
  // their sensor values and times are still folded.
  if (!fix.status.Contains(fsBad)) {
    take(r.la, fix.la);
    take(r.lo, fix.lo);
    take(r.ga, fix.ga);
    take(r.gsp, fix.gsp);
  }
}

template <bool Max>
TFix FoldFix(const TFix& fix, const TFix& running) noexcept {
  TFix r = running;
  FoldInto<Max>(r, fix);
  return r;
}

QString WithBlank(const QString& text) { return text + QLatin1Char(' '); }

}  // namespace

// --- Free fix functions --------------------------------------------------------

void WidenToMinimumExtent(double& lo, double& hi, double fallbackRad) noexcept {
  // Spans of 0.001° or more are left alone. A narrower span is centred on lo rather than on the
  // midpoint and widened to ±0.25°, so lo = hi = 0.8 becomes 0.795637 to 0.804363. A lower bound
  // of exactly 0 is first replaced by fallbackRad.
  if (hi - lo >= MinSpanRad) return;
  if (lo == 0) lo = fallbackRad;
  const double centre = lo;
  lo = centre - HalfZoomRad;
  hi = centre + HalfZoomRad;
}

// Every value field holds its no-value mark except acz and oat, which are 0; index -1 matches no
// fix.
TFix EmptyFix() noexcept {
  TFix f;
  f.la = f.lo = NoValue;
  f.tsec = NoValue;
  f.aa = f.ga = NoVal;
  f.enl = f.fxa = f.mop = NoValue;
  f.w = f.gsp = f.tas = f.hdg = f.trk = f.d = f.gnd = f.dot = f.sot = f.wx = f.wy = f.net = f.tea = NoVal;
  f.index = -1;
  f.acz = f.oat = 0;
  f.status = TFixStatus{fsNone};
  return f;
}

TFix MinFixValues(const TFix& fix, const TFix& running) noexcept { return FoldFix<false>(fix, running); }
TFix MaxFixValues(const TFix& fix, const TFix& running) noexcept { return FoldFix<true>(fix, running); }
// lo and hi carry running bounds in, so they are seeded with EmptyFix or a real fix. With skipBad,
// bad fixes are skipped whole; otherwise only their position fields are left out.
void FoldFixBounds(std::span<const TFix> fixes, TFix& lo, TFix& hi, bool skipBad) noexcept {
  // Local copies: the fold then stays in registers, not aliased with the fixes.
  TFix l = lo, h = hi;
  for (const TFix& f : fixes) {
    if (skipBad && f.status.Contains(fsBad)) continue;
    FoldInto<false>(l, f);
    FoldInto<true>(h, f);
  }
  lo = l;
  hi = h;
}

// Integer fields are returned as float; kinds without a case give NoVal.
float GetFixValue(const TFix& fix, TFixValueKind kind) noexcept {
  switch (kind) {
    case fvAltitude:
      return fix.aa;
    case fvGpsAltitude:
      return fix.ga;
    case fvVario:
      return fix.w;
    case fvGroundSpeed:
      return fix.gsp;
    case fvAirSpeed:
      return fix.tas;
    case fvNetto:
      return fix.net;
    case fvTaskSpeed:
      return fix.sot;
    case fvFixAccuracy:
      return static_cast<float>(fix.fxa);
    case fvEnl:
      return static_cast<float>(fix.enl);
    case fvMop:
      return static_cast<float>(fix.mop);
    default:
      return NoVal;
  }
}

// Integer fields receive the value rounded by RoundSingle; kinds without a case leave the fix
// unchanged.
void SetFixValue(TFix& fix, TFixValueKind kind, float value) noexcept {
  switch (kind) {
    case fvAltitude:
      fix.aa = value;
      break;
    case fvGpsAltitude:
      fix.ga = value;
      break;
    case fvVario:
      fix.w = value;
      break;
    case fvGroundSpeed:
      fix.gsp = value;
      break;
    case fvAirSpeed:
      fix.tas = value;
      break;
    case fvNetto:
      fix.net = value;
      break;
    case fvTaskSpeed:
      fix.sot = value;
      break;
    case fvFixAccuracy:
      fix.fxa = RoundSingle(value);
      break;
    case fvEnl:
      fix.enl = RoundSingle(value);
      break;
    case fvMop:
      fix.mop = RoundSingle(value);
      break;
    default:
      break;
  }
}

// a gives the lower and b the upper bound. The min is applied first, so a wins when its value
// exceeds b's: a = 100, b = 50 and value 70 give 100.
float ClampValue(TFixValueKind kind, const TFix& a, const TFix& b, float value) noexcept {
  return std::max(std::min(value, GetFixValue(b, kind)), GetFixValue(a, kind));
}

float GetFixValueClamped(const TFix& fix, TFixValueKind kind, const TFix& a, const TFix& b) noexcept {
  return ClampValue(kind, a, b, GetFixValue(fix, kind));
}

bool IsSmoothableValue(int kind) noexcept {
  return kind == fvAltitude || kind == fvGpsAltitude || kind == fvGroundSpeed || kind == fvAirSpeed ||
         kind == fvTaskSpeed;
}

// The descriptive texts become "Unknown", while competition id, maker code and A-record text
// become empty.
void TFlightHeader::Reset() {
  const QString unknown = QStringLiteral("Unknown");
  RecorderType = MakerName = HardwareVersion = FirmwareVersion = GpsReceiver = Datum = Pilot = GliderType = GliderId =
      CompetitionClass = unknown;
  CompetitionId.clear();
  MakerCode.clear();
  ARecordText.clear();
  Serial = 0;
  FxaDefault = 100;
}

// --- Life cycle -------------------------------------------------------------------

TFlight::TFlight(const TFlightSettings& settings, const TFlightServices& services)
    : FSettings(settings),
      FServices(services.Completed()),
      FDeclaredTask(std::make_unique<IDeclaredTask>()),
      FPhotos(std::make_unique<IFlightPhotos>()),
      FResults(std::make_unique<IFlightResults>()) {
  // The bad-fix filter is set from the settings before any fix is appended, so AddFix applies it
  // to every fix.
  SetShowBadFixes(FSettings.ShowBadFixes);
  FNmeaPort = FSettings.NmeaPort;
  FBeginEqualTakeOff = FSettings.BeginEqualTakeOff;
  FTimeZone = FSettings.TimeOffset;
  // Every fix snapshot starts as EmptyFix, so no-value fields mark it as not computed.
  FCurrentFix = EmptyFix();
  FPrevCurrentFix = EmptyFix();
  FTakeOff = EmptyFix();
  FLanding = EmptyFix();
  FMinFix = FMaxFix = FMaxStep = FAdaptiveLower = FAdaptiveUpper = EmptyFix();
  ClearPhaseInfo();
  FHeader.Reset();
}

TFlight::~TFlight() {
  FOnChange = nullptr;
  FOnProgress = nullptr;
}

void TFlight::SetSettings(const TFlightSettings& settings) {
  FSettings = settings;
  SetShowBadFixes(settings.ShowBadFixes);
}

void TFlight::SetFilePath(const QString& path) {
  FFilePath = path;
  FFileName = path;
}

// A null argument installs a default object, so these three members are never null.
void TFlight::SetDeclaredTask(std::unique_ptr<IDeclaredTask> task) {
  FDeclaredTask = task ? std::move(task) : std::make_unique<IDeclaredTask>();
}

void TFlight::SetPhotos(std::unique_ptr<IFlightPhotos> photos) {
  FPhotos = photos ? std::move(photos) : std::make_unique<IFlightPhotos>();
}

void TFlight::SetResults(std::unique_ptr<IFlightResults> results) {
  FResults = results ? std::move(results) : std::make_unique<IFlightResults>();
}

// Without a callback, progress is dropped; EndProgress sends 0 with empty text.
void TFlight::Progress(int percent, const QString& text) {
  if (FOnProgress) FOnProgress(*this, percent, text);
}

void TFlight::EndProgress() { Progress(0, QString()); }

void TFlight::Changed(int code) {
  if (FOnChange) FOnChange(*this, code);
}

void TFlight::DiscardOptimisation() { FResults->DiscardOptimisation(); }

QString TFlight::NoFlightDataMessage() const {
  return QCoreApplication::translate("TFlight", "File %1 contains no flight data.").arg(FFileName);
}

// The validator's progress is forwarded to this flight's progress callback.
uint8_t TFlight::Validate(bool allowDosProgram) {
  FValidationResult =
      FServices.Validator->Validate(FFilePath, FHeader.MakerCode, allowDosProgram,
                                    [this](int percent, const QString& text) { Progress(percent, text); });
  return FValidationResult;
}

// --- Fix access and geometry ----------------------------------------------------

TFix TFlight::GetFirstFix() const noexcept { return Count() > 0 ? Fix(0) : EmptyFix(); }
TFix TFlight::GetLastFix() const noexcept { return Count() > 0 ? Fix(Count() - 1) : EmptyFix(); }

// Modes above 15 are ignored and the range is clipped to the fixes. Fix(i) writes in place without
// changing Revision(), so the cached phase walk is reset here.
void TFlight::SetStatusBit(int first, int last, TFixMode mode) noexcept {
  if (mode > 15) return;
  FPhaseWalk = TPhaseWalk();  // flags of the measured phase may change
  first = std::max(first, 0);
  last = std::min(last, Count() - 1);
  for (int i = first; i <= last; ++i) Fix(i).status.Include(mode);
}

// Bounds are seeded with the first fix of the whole flight that is not bad, even when it lies
// outside first..last, so the rectangle always contains it. FMaxStep records the largest latitude
// and longitude step between neighbouring good fixes in the range.
TLoLaRect TFlight::GetRangeBounds(int first, int last) {
  TFix start = EmptyFix();
  for (const TFix& f : Fixes())
    if (!f.status.Contains(fsBad)) {
      start = f;
      break;
    }
  TFix lo = start, hi = start;
  first = std::max(first, 0);
  last = std::min(last, Count() - 1);
  FMaxStep.la = 0;
  FMaxStep.lo = 0;
  for (int i = first; i <= last; ++i) {
    const TFix& f = Fix(i);
    lo = MinFixValues(f, lo);
    hi = MaxFixValues(f, hi);
    if (i > first && !f.status.Contains(fsBad) && !Fix(i - 1).status.Contains(fsBad)) {
      FMaxStep.la = std::max(FMaxStep.la, std::fabs(f.la - Fix(i - 1).la));
      FMaxStep.lo = std::max(FMaxStep.lo, std::fabs(f.lo - Fix(i - 1).lo));
    }
  }
  WidenToMinimumExtent(lo.la, hi.la, FSettings.ZoomFixLat);
  WidenToMinimumExtent(lo.lo, hi.lo, FSettings.ZoomFixLon);
  return LoLaRect(static_cast<float>(lo.lo), static_cast<float>(hi.la), static_cast<float>(hi.lo),
                  static_cast<float>(lo.la));
}

// A negative last or one past the end means up to the last fix. The rectangle covers the whole
// range, including fixes that onlyValid leaves out.
TFixArray TFlight::GetFixes(int first, int last, bool onlyValid, TLoLaRect& rect) {
  first = std::max(first, 0);
  if (last < 0 || last >= Count()) last = Count() - 1;
  rect = GetRangeBounds(first, last);
  TFixArray result;
  if (last >= first) result.reserve(static_cast<size_t>(last - first + 1));
  for (int i = first; i <= last; ++i)
    if (!onlyValid || Fix(i).status.Contains(fsOk)) result.push_back(Fix(i));
  return result;
}

// diag is the squared diagonal. The tolerance starts at diag / 10^7, and each halving of k doubles
// the tolerance passed to Simplify, until the result fits or k falls to 10 or below, which happens
// after 20 halvings (≈9.5). KeepOddFixes then repeats while the result exceeds 1.5 × wanted.
TFixArray TFlight::SimplifyFixes(const TFixArray& fixes, int wanted, bool radialPrePass, const TLoLaRect& rect) {
  if (wanted <= 0) return {};
  const double w = static_cast<double>(rect.r) - rect.l;
  const double h = static_cast<double>(rect.t) - rect.b;
  const double diag = w * w + h * h;
  double k = 10000000;
  TFixArray result = Simplify(fixes, radialPrePass, static_cast<float>(diag / k));
  while (result.size() > static_cast<size_t>(wanted) && k > 10) {
    k /= 2;
    result = Simplify(fixes, radialPrePass, static_cast<float>(diag / k));
  }
  while (static_cast<double>(result.size()) > 1.5 * wanted) result = KeepOddFixes(result);
  return result;
}

// --- Cursor and phases ----------------------------------------------------------

void TFlight::SetCurrentFix(int index) {
  // The same index or one out of range changes nothing and sends no notification. d carries the
  // fix index. The phase is measured again only when the fix lacks the current phase's flag or
  // lies more than 60 s from its time.
  if (index == FCurrentFix.index || index < 0 || index >= Count()) return;
  FCurrentFix = Fix(index);
  FCurrentFix.d = static_cast<float>(index);
  const bool inPhase = FPhase.kind != 0 && FCurrentFix.status.Contains(static_cast<TFixMode>(FPhase.kind));
  if (!inPhase || std::abs(FCurrentFix.tsec - FPhase.time) > 60) UpdatePhaseAt(index);
  Changed(UM_FIXCHANGED);
}

// FirstFixAfter never returns 0, so a = Fix(i − 1) exists. With a at 100 s, b at 104 s and tsec
// 101, f = 0.25, c.tsec = 101 and c.d = i − 1 + 0.25. Equal times give f = 0, which yields a's
// values. Fields not mixed, such as ga, fxa and status, come from a. Past the last fix, the cursor
// stays on it and the result is false.
bool TFlight::SetCurrentTime(double tsec) {
  if (Count() == 0) return false;
  const int i = FirstFixAfter(tsec);
  bool result;
  if (i < Count()) {
    const TFix& a = std::as_const(*this).Fix(i - 1);
    const TFix& b = std::as_const(*this).Fix(i);
    const double span = static_cast<double>(b.tsec) - a.tsec;
    const double f = span > 0 ? std::clamp((tsec - a.tsec) / span, 0.0, 1.0) : 0.0;
    UpdatePhaseAt(i - 1);
    FPrevCurrentFix = FCurrentFix;
    TFix c = a;
    auto mixF = [f](float x, float y) { return static_cast<float>((1 - f) * x + f * y); };
    c.tsec = static_cast<int32_t>(RoundToInt64((1 - f) * a.tsec + f * b.tsec));
    c.la = (1 - f) * a.la + f * b.la;
    c.lo = (1 - f) * a.lo + f * b.lo;
    c.aa = mixF(a.aa, b.aa);
    c.w = mixF(a.w, b.w);
    c.gsp = mixF(a.gsp, b.gsp);
    c.tas = mixF(a.tas, b.tas);
    c.dot = mixF(a.dot, b.dot);
    c.sot = mixF(a.sot, b.sot);
    c.net = mixF(a.net, b.net);
    c.tea = mixF(a.tea, b.tea);
    c.enl = static_cast<int32_t>(RoundToInt64((1 - f) * a.enl + f * b.enl));
    c.mop = static_cast<int32_t>(RoundToInt64((1 - f) * a.mop + f * b.mop));
    // Track and heading are mixed through AngleDiff instead of a plain difference of angles.
    c.trk = static_cast<float>(a.trk + f * AngleDiff(b.trk, a.trk));
    c.hdg = static_cast<float>(a.hdg + f * AngleDiff(b.hdg, a.hdg));
    c.d = static_cast<float>(i - 1 + f);
    FCurrentFix = c;
    result = true;
  } else {
    FPrevCurrentFix = FCurrentFix;
    FCurrentFix = Fix(Count() - 1);
    FCurrentFix.d = static_cast<float>(Count() - 1);
    result = false;
  }
  Changed(UM_FIXCHANGED);
  return result;
}

void TFlight::ClearPhaseInfo() {
  FPhase = TPhaseInfo();
  FPhaseWalk = TPhaseWalk();
}

// Positions before take-off, after landing or without those indices clear the phase. A fix that is
// neither circling nor straight clears it too but keeps its time.
void TFlight::UpdatePhaseAt(int p) {
  const int to = TakeOffIndex();
  const int ld = LandingIndex();
  if (p < 0 || p >= Count() || to < 0 || ld < 0 || p < to || p > ld) {
    ClearPhaseInfo();
    return;
  }
  const TFix& fp = std::as_const(*this).Fix(p);
  FPhase.time = fp.tsec;
  TFixMode bit;
  if (fp.status.Contains(fsCircling)) {
    FPhase.kind = fsCircling;
    bit = fsCircling;
  } else if (fp.status.Contains(fsStraight)) {
    FPhase.kind = fsStraight;
    bit = fsStraight;
  } else {
    const int32_t time = FPhase.time;
    ClearPhaseInfo();
    FPhase.time = time;
    return;
  }
  const bool noSoaring = fp.status.Contains(fsNoSoaring);
  // Every fix strictly inside the last walk's stops walks to the same stops:
  // a replay crossing a long glide measures it once.
  TPhaseWalk& w = FPhaseWalk;
  // Reuse requires the same revision, take-off, landing, kind and no-soaring flag, with p strictly
  // between the stored stops and before landing.
  const bool same = w.Revision == Revision() && w.TakeOff == to && w.Landing == ld && w.Kind == FPhase.kind &&
                    w.NoSoaring == noSoaring && p > w.Back && p < w.Forward && p < ld;
  if (!same) {
    const auto at = [this](int j) -> const TFix& { return std::as_const(*this).Fix(j); };
    int j = p;
    bool stoppedByNoSoaring = false;
    // The back walk stops at a fix whose no-soaring flag differs, which is then left out (First =
    // j + 1). It also stops at a fix lacking the phase bit, or at take-off, and that fix is kept
    // as First. With circling fixes 10..20 and fix 9 straight, p = 15 gives Back 9 and First 9.
    while (true) {
      const TFix& f = at(j);
      if (f.status.Contains(fsNoSoaring) != noSoaring) {
        stoppedByNoSoaring = true;
        break;
      }
      if (!f.status.Contains(bit) || j <= to) break;
      --j;
    }
    w.Back = j;
    w.First = stoppedByNoSoaring ? j + 1 : j;
    // The forward walk, capped at landing, stops at the first fix lacking the bit or with a
    // different no-soaring flag, and that fix becomes the phase's last. In the example above, with
    // fix 21 straight, Forward is 21.
    j = std::min(p + 1, ld);
    while (j < ld) {
      const TFix& f = at(j);
      if (!f.status.Contains(bit) || f.status.Contains(fsNoSoaring) != noSoaring) break;
      ++j;
    }
    w.Forward = j;
    // The walks passed the fixes after the back stop up to p and from p + 1
    // to the forward stop; summed in index order.
    w.Dist = 0;
    w.IasSum = 0;
    w.IasCount = 0;
    // Distance d and indicated airspeed are summed over Back + 1 to Forward − 1, or up to p at
    // landing; in the example that is fixes 10..20.
    const int lastAdded = p < ld ? w.Forward - 1 : p;
    for (int k = w.Back + 1; k <= lastAdded; ++k) {
      const TFix& f = at(k);
      if (f.d != NoVal) w.Dist += f.d;
      if (f.tas != NoVal && f.aa != NoVal) {
        w.IasSum += TasToIas(f.aa, f.tas);
        ++w.IasCount;
      }
    }
    w.Revision = Revision();
    w.TakeOff = to;
    w.Landing = ld;
    w.Kind = FPhase.kind;
    w.NoSoaring = noSoaring;
    // Reused only from inside a walk that went past p on both sides.
    if (p >= ld) w.Forward = w.Back;
  }
  const double dist = w.Dist, iasSum = w.IasSum;
  const int iasCount = w.IasCount;
  const int first = w.First;
  const int last = p < ld ? w.Forward : ld;
  FPhase.first = first;
  FPhase.last = last;

  const TFix& a = std::as_const(*this).Fix(first);
  const TFix& b = std::as_const(*this).Fix(last);
  const int duration = b.tsec - a.tsec;
  const float altDiff = b.aa - a.aa;
  FPhase.duration = SecToTimeStr(duration, QStringLiteral("hh:nn:ss"));
  FPhase.altitudeDiff = WithBlank(FormatAltitude(QStringLiteral("%5.0f"), false, false, altDiff));
  // The texts stay empty when no fix had both airspeed and altitude.
  double meanIas = NoValue;
  FPhase.airSpeed.clear();
  if (iasCount > 0) {
    meanIas = iasSum / iasCount;
    FPhase.airSpeed = WithBlank(FormatSpeed(QStringLiteral("%3.0f"), false, static_cast<float>(meanIas)));
  }
  double vario = NoValue;
  FPhase.vario.clear();
  FPhase.netto.clear();
  // Vario needs at least 1 s to avoid dividing by zero. Netto adds the polar's GetSink(1, meanIas)
  // to the vario.
  if (duration >= 1) {
    vario = altDiff / duration;
    FPhase.vario = WithBlank(FormatVario(QStringLiteral("%4.1f"), false, static_cast<float>(vario)));
    if (iasCount > 0)
      FPhase.netto = WithBlank(
          FormatVario(QStringLiteral("%4.1f"), false, static_cast<float>(FPolar.GetSink(1, meanIas) + vario)));
  }
  FPhase.distance.clear();
  FPhase.glideRatio.clear();
  FPhase.speed.clear();
  // Distance, glide ratio and speed are given only for straight phases.
  if (FPhase.kind == fsStraight) {
    FPhase.distance = WithBlank(FormatDistance(QStringLiteral("%6.1f"), false, static_cast<float>(dist)));
    FPhase.glideRatio = FormatGlideRatio(dist, altDiff);
    if (duration > 0)
      FPhase.speed = WithBlank(FormatSpeed(QStringLiteral("%3.0f"), false, static_cast<float>(dist / duration)));
  }
}

// From i, the search steps back over fixes with fsNone or circling, then over straight fixes, then
// over circling fixes, and returns the fix after where it stopped, unless that stop is the last
// fix. An i below 1 or an empty flight gives 0.
int TFlight::FindPreviousThermal(int i) const noexcept {
  const int n = Count();
  if (i < 1 || n == 0) return 0;
  int j = std::min(i, n - 1);
  const auto has = [this, &j](TFixMode m) { return Fix(j).status.Contains(m); };
  // Back over the current climb, the glide before it, then that thermal.
  while (j > 0 && (has(fsNone) || has(fsCircling))) --j;
  while (j > 0 && has(fsStraight)) --j;
  while (j > 0 && has(fsCircling)) --j;
  return j < n - 1 ? j + 1 : j;
}

// The walk stops at n − 2 at most; an i at or past the last fix returns n − 1.
int TFlight::FindNextThermal(int i) const noexcept {
  const int n = Count();
  if (n == 0) return 0;
  if (i >= n - 1) return n - 1;
  int j = std::max(i, 0);
  const auto has = [this, &j](TFixMode m) { return Fix(j).status.Contains(m); };
  while (j < n - 2 && (has(fsNone) || has(fsCircling))) ++j;
  while (j < n - 2 && has(fsStraight)) ++j;
  return j;
}

// Every bit of flags must be set in the fix. With moduloDay, the difference is taken modulo 86400,
// so tsec 100 against a fix at 86500 gives 0. Ties keep the earlier fix.
int TFlight::FindFixByTime(int tsec, TFixStatus flags, bool moduloDay) const noexcept {
  constexpr int64_t kDaySec = 86400;
  int found = -1;
  int64_t best = 0;
  for (int i = 0; i < Count(); ++i) {
    const TFix& f = Fix(i);
    if ((f.status.Bits() & flags.Bits()) != flags.Bits()) continue;
    int64_t diff = std::llabs(static_cast<int64_t>(tsec) - f.tsec);
    if (moduloDay) diff %= kDaySec;
    if (found < 0 || diff < best) {
      found = i;
      best = diff;
    }
  }
  return found;
}

// A result below 1 wraps forward a day: tsec 3600 with zone 7200 gives −3600 and then 82800, while
// exactly 0 becomes 86400. LocalToUtc below wraps the same way.
int TFlight::FixUtcTime(int index) const noexcept {
  if (index < 0 || index >= Count()) return NoValue;
  int t = Fix(index).tsec - FTimeZone;
  if (t < 1) t += 86400;
  return t;
}

int TFlight::LocalToUtc(int tsec) const noexcept {
  int t = tsec - FTimeZone;
  if (t <= 0) t += 86400;
  return t;
}

// --- Soaring window, selection, markers -------------------------------------------

int TFlight::GetSoaringBegin() {
  // The window is cached while the begin is set and the end is valid. Otherwise it is the longest
  // run, by time, between take-off and landing that starts at a fix without no-soaring. A run is
  // closed at the next no-soaring fix, which it includes as its end, or at landing. With
  // no-soaring at fixes 0..9 and 50..55 and landing 100, the runs are 10..50 and 56..100. Equal
  // durations keep the earlier run, and with no run both ends sit at take-off.
  const bool cached = FSoaringBegin != -1 && FSoaringEnd >= FSoaringBegin && FSoaringEnd < Count();
  if (cached) return FSoaringBegin;
  int to = TakeOffIndex();
  int ld = LandingIndex();
  if (Count() == 0) return -1;
  if (to < 0 || to >= Count()) to = 0;
  if (ld < to || ld >= Count()) ld = Count() - 1;
  int bestBegin = -1, bestEnd = -1, bestDur = -1;
  int runStart = -1;
  for (int i = to; i <= ld; ++i) {
    const bool ns = Fix(i).status.Contains(fsNoSoaring);
    if (runStart < 0 && !ns) runStart = i;
    if (runStart >= 0 && (ns || i == ld)) {
      const int dur = Fix(i).tsec - Fix(runStart).tsec;
      if (dur > bestDur) {
        bestDur = dur;
        bestBegin = runStart;
        bestEnd = i;
      }
      runStart = -1;
    }
  }
  if (bestBegin < 0) bestBegin = bestEnd = to;
  // The computed window is kept apart in the *Computed fields, since SetSoaringWindow may
  // overwrite FSoaringBegin and FSoaringEnd.
  FSoaringBegin = FSoaringBeginComputed = bestBegin;
  FSoaringEnd = FSoaringEndComputed = bestEnd;
  return FSoaringBegin;
}

int TFlight::GetSoaringEnd() {
  GetSoaringBegin();
  return FSoaringEnd;
}

void TFlight::SetSoaringWindow(int begin, int end) noexcept {
  FSoaringBegin = begin;
  FSoaringEnd = end;
}

int TFlight::GetSelectionStart() {
  // The markers define the selection only when both are set and differ; otherwise the soaring
  // window does.
  if (FMarker1 >= 0 && FMarker2 >= 0 && FMarker1 != FMarker2) return std::min(FMarker1, FMarker2);
  return GetSoaringBegin();
}

int TFlight::GetSelectionEnd() {
  if (FMarker1 >= 0 && FMarker2 >= 0 && FMarker1 != FMarker2) return std::max(FMarker1, FMarker2);
  return GetSoaringEnd();
}

int TFlight::GetSelectionLength() { return GetSelectionEnd() - GetSelectionStart() + 1; }

// When the other marker is unset, it is taken from the soaring window, so both markers are then
// set.
void TFlight::SetMarker1(int index) {
  if (index == FMarker1) return;
  FMarker1 = index;
  if (FMarker2 < 0) FMarker2 = GetSoaringEnd();
  SelectionStatsStale = true;
  DiscardOptimisation();
  Changed(UM_MARKERSCHANGED);
}

void TFlight::SetMarker2(int index) {
  if (index == FMarker2) return;
  FMarker2 = index;
  if (FMarker1 < 0) FMarker1 = GetSoaringBegin();
  SelectionStatsStale = true;
  DiscardOptimisation();
  Changed(UM_MARKERSCHANGED);
}

void TFlight::ClearMarkers() {
  FMarker1 = FMarker2 = -1;
  SelectionStatsStale = true;
  DiscardOptimisation();
  Changed(UM_MARKERSCHANGED);
}

// --- Offsets ------------------------------------------------------------------------

void TFlight::SetTimeZone(int tsec) {
  if (tsec == FTimeZone) return;
  FTimeZone = tsec;
  Changed(UM_TIMEZONECHANGED);
}

// FAppliedAltOffset is already included in every aa, so it is removed before the new offset is
// added. With raw take-off 300, applied 20 (aa 320) and wanted 350, the offset becomes 50 and each
// fix gains 30. MutableFixes bumps the revision, so cached phase walks are measured again.
void TFlight::SetAltitudeOffset(float wanted) {
  if (wanted == FTakeOff.aa) return;
  const float raw = FTakeOff.aa - FAppliedAltOffset;
  const float offset = wanted - raw;
  FTakeOff.aa = wanted;
  FLanding.aa = FLanding.aa - FAppliedAltOffset + offset;
  for (TFix& f : MutableFixes()) f.aa = f.aa - FAppliedAltOffset + offset;
  FAltOffset = FAppliedAltOffset = offset;
  Changed(UM_ALTITUDECHANGED);
}

const TFix& TFlight::ElevationReference() const noexcept {
  // Landing is used when take-off lies more than 100 m above it; otherwise take-off is used.
  return FTakeOff.aa - FLanding.aa > 100 ? FLanding : FTakeOff;
}

void TFlight::SetElevationCorrection(float m) {
  if (m == FElevationCorrection) return;
  FElevationCorrection = m;
  Changed(UM_ALTITUDECHANGED);
}

// A negative or NaN elevation is ignored entirely. A QNH that is not positive only records the
// elevation. g moves the reference fix's raw altitude onto the field's pressure altitude under
// that QNH; every fix and both take-off and landing are shifted by g, and FAltOffset and
// FElevationCorrection are lowered by it.
void TFlight::ApplyQnh(double elevationM, double qnhHpa) {
  if (!(elevationM >= 0)) return;
  FHeader.FieldElevation = elevationM;
  if (!(qnhHpa > 0)) return;
  FHeader.Qnh = qnhHpa;
  const double fieldPressureAlt = PressureToAltitude(AltitudeToPressure(elevationM) + qnhHpa - 1013.25);
  // The elevation belongs to the same fix the altitude correction refers to.
  const float g = static_cast<float>(fieldPressureAlt - (ElevationReference().aa - FAppliedAltOffset));
  FQnhCorrection = g;
  FTakeOff.aa += g;
  FLanding.aa += g;
  for (TFix& f : MutableFixes()) f.aa += g;
  FAltOffset -= g;
  FElevationCorrection -= g;
}
