#include "core/progress_bridge.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

using namespace cloud;

namespace {

// A program progress object as the program builds it: a plain struct whose
// first member points to its own function table.
struct FakeProgress {
  // Must stay the first member, because FakeProgressFn casts the HostProgress pointer it receives
  // back to the enclosing FakeProgress.
  HostProgress base;
  // Answer i goes to call i, and any call past the end gets the last answer. For {1, 0, 1}, calls
  // 0, 1 and 2 get 1, 0 and 1, and call 5 gets 1.
  std::vector<int32_t> answers;  // in turn; the last one repeats
  // Every call is recorded before its answer is chosen, so the size tells the tests how many
  // reports got through.
  std::vector<std::pair<int64_t, int64_t>> calls;
};

int32_t FakeProgressFn(HostProgress* self, int64_t done, int64_t total) {
  auto* p = reinterpret_cast<FakeProgress*>(self);
  // The index is taken before emplace_back, so the first call reads answer 0.
  const size_t i = p->calls.size();
  p->calls.emplace_back(done, total);
  // An empty script always answers 1. Otherwise the index is clamped to the last element so that
  // the last answer repeats.
  return p->answers.empty() ? 1 : p->answers[std::min(i, p->answers.size() - 1)];
}

// A table holding only the progress function, shared by every fake. A static table outlives each
// fake that points at it.
const HostProgressFns kFakeFns = {&FakeProgressFn};

// Aggregate order: base points at kFakeFns, the answers are moved in, and calls starts empty.
FakeProgress MakeProgress(std::vector<int32_t> answers) { return FakeProgress{{&kFakeFns}, std::move(answers), {}}; }

// An operation in the manner of an HTTP transfer: it reports until asked to
// stop and then fails; it owns the delegate it was given.
bool Transfer(CDelegate* progress, int64_t total, int64_t step) {
  // Stays true unless a report comes back cancelled.
  bool ok = true;
  // Both ends are included, so total 100 with step 25 reports 0, 25, 50, 75 and 100, which is five
  // calls.
  for (int64_t done = 0; done <= total; done += step) {
    CProgressEventArgs args(done, total);
    // The args travel as the second intptr_t argument, and the bridge sets FCancel on them in
    // place.
    progress->Invoke(0, reinterpret_cast<intptr_t>(&args));
    if (args.FCancel) {
      ok = false;
      break;
    }
  }
  // The delegate is released on both paths, after a cancel or after the last report. This is what
  // the test's ownership rule relies on.
  progress->Release();
  return ok;
}

// An operation in the manner of the weather container: it reports between
// its steps and ignores the answers.
int WeatherDownload(CDelegate* progress, int products) {
  // Integer division: with 4 products the reports are 0, 25, 50 and 75, each with the download
  // step.
  for (int i = 0; i < products; ++i) ReportWeatherStep(progress, 100 * i / products, HOST_STEP_DOWNLOAD);
  ReportWeatherStep(progress, 100, HOST_STEP_COMPUTE);
  // A null delegate is allowed. ReportWeatherStep is given null as well, and the release is
  // skipped.
  if (progress) progress->Release();
  return products;
}

}  // namespace

// Only the low 16 bits of the answer decide. 0x10000 and 0x7FFF0000 have zero low bits and cancel,
// while 0x10001 and -1 (low bits 0xFFFF) go on.
TEST(CallbackProgress, CancelOnZeroInTheLow16Bits) {
  struct Case {
    int32_t answer;
    int16_t cancel;
  };
  const Case kCases[] = {{1, 0}, {-1, 0}, {0, 1}, {0x10000, 1}, {0x10001, 0}, {0x7FFF0000, 1}};
  for (const Case& c : kCases) {
    FakeProgress p = MakeProgress({c.answer});
    // Heap-made, like the bridge CallWithProgress would make, and ended with Release rather than
    // delete.
    auto* bridge = new CCallbackProgress(&p.base);
    CProgressEventArgs args(5, 10);
    bridge->OnProgress(0, reinterpret_cast<intptr_t>(&args));
    EXPECT_EQ(args.FCancel, c.cancel) << std::hex << c.answer;
    ASSERT_EQ(p.calls.size(), 1u);
    // The bridge passes done and total through unchanged.
    EXPECT_EQ(p.calls[0], std::make_pair(int64_t{5}, int64_t{10}));
    bridge->Release();
  }
}

TEST(CallbackProgress, LaterGoOnDoesNotUndoACancel) {
  // The first call answers 0 (cancel) and the second answers 1.
  FakeProgress p = MakeProgress({0, 1});
  CCallbackProgress bridge(&p.base);
  CProgressEventArgs args(1, 2);
  bridge.OnProgress(0, reinterpret_cast<intptr_t>(&args));
  bridge.OnProgress(0, reinterpret_cast<intptr_t>(&args));
  EXPECT_EQ(p.calls.size(), 2u);
  // FCancel is only ever set, never cleared: the second go-on leaves the earlier cancel in place.
  EXPECT_EQ(args.FCancel, 1);
}

TEST(CallbackProgress, NoProgressObjectDoesNothing) {
  CCallbackProgress bridge(nullptr);
  CProgressEventArgs args(1, 2);
  bridge.OnProgress(0, reinterpret_cast<intptr_t>(&args));
  EXPECT_EQ(args.FCancel, 0);
  // A progress object whose function table is null is treated like no object at all.
  HostProgress noTable{nullptr};
  CCallbackProgress bridge2(&noTable);
  bridge2.OnProgress(0, reinterpret_cast<intptr_t>(&args));
  EXPECT_EQ(args.FCancel, 0);
}

TEST(CallWithProgress, TransferStopsAtTheFirstZero) {
  FakeProgress goOn = MakeProgress({1});
  // A callback that always answers 1 lets all five reports through, and the transfer succeeds.
  EXPECT_TRUE(CallWithProgress(&goOn.base, [](CDelegate* d) { return Transfer(d, 100, 25); }));
  ASSERT_EQ(goOn.calls.size(), 5u);
  EXPECT_EQ(goOn.calls.back(), std::make_pair(int64_t{100}, int64_t{100}));

  // Answers 1 then 0: the second report cancels, so the transfer fails after two calls.
  FakeProgress stop = MakeProgress({1, 0, 1});
  EXPECT_FALSE(CallWithProgress(&stop.base, [](CDelegate* d) { return Transfer(d, 100, 25); }));
  EXPECT_EQ(stop.calls.size(), 2u);  // nothing after the cancel
  // The bridge and the delegate are gone with the call: the sanitizer build
  // reports a leak otherwise.
}

TEST(CallWithProgress, WeatherStepsRunToTheEndWhateverTheAnswer) {
  FakeProgress alwaysStop = MakeProgress({0});
  // Even an object that always answers 0 sees every step, and the return value is passed through
  // CallWithProgress.
  EXPECT_EQ(CallWithProgress(&alwaysStop.base, [](CDelegate* d) { return WeatherDownload(d, 4); }), 4);
  const std::vector<std::pair<int64_t, int64_t>> expected = {{0, HOST_STEP_DOWNLOAD},
                                                             {25, HOST_STEP_DOWNLOAD},
                                                             {50, HOST_STEP_DOWNLOAD},
                                                             {75, HOST_STEP_DOWNLOAD},
                                                             {100, HOST_STEP_COMPUTE}};
  EXPECT_EQ(alwaysStop.calls, expected);
  // Called directly with no delegate: nothing is reported and the count still comes back.
  EXPECT_EQ(WeatherDownload(nullptr, 2), 2);  // no delegate: no report
}

namespace {

// Every zone name the fake UTC callback is asked about, in call order.
std::vector<std::string> g_zones;
// The value the fake UTC callback returns next. Each case sets it before calling.
double g_answer = 0.0;

double FakeUtcOffset(const char* zone, double) {
  g_zones.emplace_back(zone);
  return g_answer;
}
// Encodes both arguments in the result, so (0.5, 0.25) gives 500.25 and shows which callback
// answered.
double FakeAltitude(double lonRad, double latRad) { return lonRad * 1000.0 + latRad; }
double OtherAltitude(double, double) { return 1.0; }

}  // namespace

TEST(WeatherCallbacks, NullKeepsThePreviousCallback) {
  CWxCallbacks callbacks;
  // With no altitude callback installed, AltitudeM returns -16384.0.
  EXPECT_EQ(callbacks.AltitudeM(0.1, 0.2), -16384.0);
  callbacks.SetGetAltAt(&FakeAltitude);
  // Passing null keeps FakeAltitude in place, as the next check shows.
  callbacks.SetGetAltAt(nullptr);
  EXPECT_DOUBLE_EQ(callbacks.AltitudeM(0.5, 0.25), 500.25);
  callbacks.SetGetAltAt(&OtherAltitude);
  EXPECT_EQ(callbacks.AltitudeM(0.5, 0.25), 1.0);
  callbacks.SetGetUTCOffset(nullptr);
  // Null on a fresh object leaves the UTC callback unset.
  EXPECT_EQ(callbacks.GetUTCOffset(), nullptr);
}

TEST(WeatherCallbacks, UtcOffsetOfTheAreas) {
  CWxCallbacks callbacks;
  // Without a callback: the weather tables' whole-hour offsets.
  EXPECT_EQ(callbacks.UtcOffsetHours(0, 45000.0), 2);
  // The fallback whole-hour offsets differ by area: area 2 gives -4, area 7 gives -1 and area 11
  // gives 0.
  EXPECT_EQ(callbacks.UtcOffsetHours(2, 45000.0), -4);
  EXPECT_EQ(callbacks.UtcOffsetHours(7, 45000.0), -1);
  EXPECT_EQ(callbacks.UtcOffsetHours(11, 45000.0), 0);

  callbacks.SetGetUTCOffset(&FakeUtcOffset);
  g_zones.clear();
  struct Case {
    double answer;
    int32_t hours;
  };
  // Finite answers are truncated toward zero: 5.75 gives 5, -3.5 gives -3 and -0.5 gives 0. NaN
  // and 1e30 are rejected, and area 0's fallback of +2 is used.
  const Case kCases[] = {{5.75, 5}, {-3.5, -3}, {2.0, 2}, {-0.5, 0}, {NAN, 2}, {1e30, 2}};
  for (const Case& c : kCases) {
    g_answer = c.answer;
    EXPECT_EQ(callbacks.UtcOffsetHours(0, 45000.0), c.hours) << c.answer;  // area 0 falls back to +2
  }
  g_zones.clear();
  g_answer = 0.0;
  // Runs one area below the range and up to kAreaCount inclusive. Areas outside 0..10 make no
  // callback call, so they add nothing to g_zones.
  for (int32_t area = -1; area <= CWxCallbacks::kAreaCount; ++area) callbacks.UtcOffsetHours(area, 45000.0);
  const std::vector<std::string> zones = {"Europe/Warsaw",        "Africa/Johannesburg", "America/New_York",
                                          "Australia/Sydney",     "America/Los_Angeles", "Australia/Perth",
                                          "America/Buenos_Aires", "America/Sao_Paulo",   "America/Edmonton",
                                          "Pacific/Auckland",     "Asia/Tokyo"};
  // Each area from 0 to 10 asks about its own zone exactly once, in area order.
  EXPECT_EQ(g_zones, zones);  // only areas 0..10 ask, in area order
}
