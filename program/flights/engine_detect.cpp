// Engine runs from the engine noise level (ENL) or the means-of-propulsion
// sensor (MOP): a histogram of the smoothed level separates the quiet level
// of gliding from the engine's, then stretches above that threshold are
// judged by how the glider climbed and how fast it went.
#include <algorithm>
#include <array>
#include <cmath>

#include "core/rounding.h"
#include "core/units.h"
#include "flights/flight.h"

namespace {

constexpr float NoVal = -16384.0f;
constexpr int SustainedLevel = 850;  // this level for 10 s is an engine run whatever else
constexpr double TimeConstant = 30;  // s, of the smoothed level
constexpr float SlowMop = 45;        // m/s: MOP runs are marked only below this ground speed

}  // namespace

void TFlight::DetectEngineEnl() { DetectEngine(false); }

void TFlight::DetectEngineMop() { DetectEngine(true); }

void TFlight::DetectEngine(bool mop) {
  const int n = Count();
  if (n == 0 || FHeader.PureGlider) return;
  const int minLevel = mop ? FMinFix.mop : FMinFix.enl;
  const int maxLevel = mop ? FMaxFix.mop : FMaxFix.enl;
  if (minLevel == maxLevel || maxLevel == NoValue) return;
  int to = TakeOffIndex();
  int ld = LandingIndex();
  if (to < 0 || to >= n) to = 0;
  if (ld < to || ld >= n) ld = n - 1;

  std::vector<TFix>& fx = MutableFixes();
  auto level = [&](int i) {
    const int32_t v = mop ? fx[static_cast<size_t>(i)].mop : fx[static_cast<size_t>(i)].enl;
    return v == NoValue ? 0 : v;
  };
  auto time = [&](int i) { return static_cast<double>(fx[static_cast<size_t>(i)].tsec); };
  auto slowEnough = [&](int i) { return !mop || fx[static_cast<size_t>(i)].gsp < SlowMop; };

  // Histogram of the smoothed level and the time integral of the level.
  const int binWidth = std::max(7, static_cast<int>(RoundToInt64(maxLevel / 100.0)));
  std::array<int, 100> hist{};
  double m = 0, integral = 0;
  for (int i = to; i <= ld; ++i) {
    const double dt = i > to ? time(i) - time(i - 1) : 0;
    const double l = level(i);
    m = (l * dt / TimeConstant + m) / (dt / TimeConstant + 1);
    int64_t bin = RoundToInt64(m / binWidth);
    if (bin > 99) bin = 99;
    if (bin >= 0) ++hist[static_cast<size_t>(bin)];
    const double dtPrev = i > 0 ? time(i) - time(i - 1) : 0;
    const double dtNext = i < n - 1 ? time(i + 1) - time(i) : 0;
    integral += (dtPrev + dtNext) * l / 2;
  }
  FEngineTime = 0;
  const double span = time(n - 1) - time(0);
  const double meanLevel = span > 0 ? integral / span : 0;

  // The quiet level is the fullest bin; the valley above it separates the engine's.
  int peak = 0;
  for (int b = 0; b < 100; ++b) {
    if (hist[static_cast<size_t>(b)] > hist[static_cast<size_t>(peak)])
      peak = b;
    else if (b > 50 && hist[static_cast<size_t>(peak)] > 0)
      break;
  }
  int valley = peak;
  for (int b = peak; b < 100; ++b) {
    const int c = hist[static_cast<size_t>(b)];
    if (c <= hist[static_cast<size_t>(valley)])
      valley = b;
    else if (c > std::max(4 * hist[static_cast<size_t>(valley)], 4))
      break;
  }
  const int threshold = std::clamp(valley * binWidth, 100, 600);
  const double middle = (threshold + peak * binWidth) / 2.0;

  auto mark = [&](int first, int last) {
    for (int j = first; j <= last; ++j) {
      fx[static_cast<size_t>(j)].status.Include(fsNoSoaring);
      fx[static_cast<size_t>(j)].status.Include(fsEngineOn);
    }
  };
  auto altitude = [&](int i) { return mop ? fx[static_cast<size_t>(i)].tea : fx[static_cast<size_t>(i)].aa; };

  auto judge = [&](int first, int last) {
    double dist = 0, levelSum = 0;
    float highest = NoVal;
    for (int j = first; j <= last; ++j) {
      if (j < last && fx[static_cast<size_t>(j)].d != NoVal) dist += fx[static_cast<size_t>(j)].d;
      levelSum += level(j);
      const float a = altitude(j);
      if (a != NoVal && (highest == NoVal || a > highest)) highest = a;
    }
    const double duration = time(last) - time(first);
    const double speed = dist / duration;
    const double runLevel = levelSum / (last - first + 1);
    const float a0 = altitude(first);
    const float a1 = altitude(last);
    const bool haveAlt = a0 != NoVal && a1 != NoVal;
    const double gain = haveAlt && highest != NoVal ? highest - a0 : 0;
    const double climb = haveAlt && dist != 0 ? (a0 - a1) / dist : 0;
    if (mop) return climb < -0.01 || (runLevel > middle && speed < 40 && climb < 0.05) || gain > 150;
    return climb < -0.01 || (runLevel > middle && speed < 40 && climb < 0.01) || runLevel > 0.9 * maxLevel ||
           gain > 150;
  };

  if (meanLevel > 0) {
    double s = level(to);
    int stretchStart = -1, lastMarked = -1;
    int runStart = -1;
    for (int i = to; i <= ld; ++i) {
      const double dt = i > to ? time(i) - time(i - 1) : 0;
      const int l = level(i);
      s = (l * dt / TimeConstant + s) / (dt / TimeConstant + 1);
      // A sustained high level.
      if (l >= SustainedLevel) {
        if (stretchStart < 0) stretchStart = i;
        if (time(i) - time(stretchStart) >= 10 && slowEnough(i)) {
          mark(std::max(stretchStart, lastMarked + 1), i);
          lastMarked = i;
        }
      } else {
        stretchStart = -1;
      }
      // Runs above the threshold, closed when the smoothed level falls.
      if (runStart < 0) {
        if (l > threshold && slowEnough(i)) runStart = i;
      } else if ((s < middle || i == ld) && slowEnough(i)) {
        int last = i;
        while (last > runStart && !(level(last) > threshold)) --last;
        int first = runStart;
        while (first > to && level(first - 1) >= threshold) --first;
        if (time(last) - time(first) > 30 && judge(first, last)) mark(first, last);
        runStart = -1;
      }
    }
  }

  for (int i = to + 1; i <= ld; ++i)
    if (fx[static_cast<size_t>(i)].status.Contains(fsEngineOn) ||
        fx[static_cast<size_t>(i - 1)].status.Contains(fsEngineOn))
      FEngineTime += fx[static_cast<size_t>(i)].tsec - fx[static_cast<size_t>(i - 1)].tsec;
}
