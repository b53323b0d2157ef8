// The display settings record, its check and comparison, the shown day and
// the two colour scales.
#include "weather/wx_config.h"

#include <gtest/gtest.h>

#include "weather/wx_container.h"
#include "wx_test_util.h"

using namespace cloud;
using namespace wx_test;

namespace {

// One colour split into channels so a failure prints readable numbers.
struct Argb {
  uint32_t a, r, g, b;
  bool operator==(const Argb&) const = default;
};
// Colours are packed as 0xAARRGGBB, with alpha in the top byte.
Argb Split(uint32_t c) { return {c >> 24, (c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF}; }
std::ostream& operator<<(std::ostream& os, const Argb& c) {
  return os << "(a " << c.a << ", " << c.r << ", " << c.g << ", " << c.b << ")";
}

// Turns PFD drawing on with the given type and transparency, leaving other fields at their
// defaults.
CWxConfig Pfd(int32_t type, int32_t transparency) {
  CWxConfig c;
  c.DrawPfd = 1;
  c.PfdType = type;
  c.Transparency = transparency;
  return c;
}
CWxConfig Waves(int32_t windType, int32_t transparency) {
  CWxConfig c;
  c.DrawWaves = 1;
  c.WindType = windType;
  c.Transparency = transparency;
  return c;
}

}  // namespace

TEST(WxConfig, SettingsAndColoursAsOneTable) {
  // Where an entry is drawn at full strength, alpha is 255 × Transparency / 100: 60 gives 153 and
  // 100 gives 255. Values below 0 and the no-value mark get alpha 0.
  struct Case {
    const char* name;
    bool wave;
    CWxConfig config;
    double value;
    Argb want;
  } cases[] = {
      {"halfway between entries 5 and 6", false, Pfd(18, 60), 550, {153, 43, 202, 0}},
      {"the first two tenths fade in", false, Pfd(18, 60), 40, {0, 254, 232, 254}},
      {"fading: t = 1.25 of 2", false, Pfd(18, 100), 125, {127, 253, 173, 253}},
      {"above the maximum", false, Pfd(18, 60), 5000, {153, 174, 23, 0}},
      {"the no-value mark: entry 0, alpha 0", false, Pfd(18, 60), -16384, {0, 255, 255, 255}},
      {"just below 0", false, Pfd(13, 100), -0.001, {0, 255, 255, 255}},
      {"wave below the minimum", true, Waves(3, 60), -1.0, {0, 4, 69, 252}},
      {"wave no-value mark", true, Waves(2, 60), -16384, {0, 4, 69, 252}},
      {"wave above the maximum", true, Waves(3, 100), 99.0, {255, 119, 0, 119}},
  };
  for (const Case& k : cases) {
    // The wave flag picks which of the two scales is asked.
    const uint32_t c =
        k.wave ? CWxContainer::GetWaveColor(k.value, k.config) : CWxContainer::GetPfdColor(k.value, k.config);
    EXPECT_EQ(Split(c), k.want) << k.name;
  }
}

TEST(WxConfig, SchemeRanges) {
  double lo = 7, hi = 7;
  CWxConfig c = Pfd(17, 50);
  c.DrawWaves = 1;
  EXPECT_FALSE(CWxContainer::GetSchemeDetails(&c, lo, hi)) << "PFD on with type 17 ignores the waves";
  // A false answer leaves lo and hi untouched.
  EXPECT_EQ(lo, 7);
  EXPECT_FALSE(CWxContainer::GetSchemeDetails(nullptr, lo, hi));
  // The wave limits are single-precision constants widened to double, so the expected values are
  // built the same way to compare exactly.
  struct Range {
    CWxConfig config;
    double lo, hi;
  } ranges[] = {{Pfd(13, 0), 0, 130},
                {Pfd(14, 0), 0, 120},
                {Pfd(15, 0), 0, 60},
                {Pfd(16, 0), 0, 40},
                {Pfd(18, 0), 0, 1000},
                {Pfd(19, 0), 0, 1000},
                {Pfd(20, 0), 0, 350},
                {Pfd(21, 0), 0, 200},
                {Waves(2, 0), double(-0.1016f), double(0.6096f)},
                {Waves(5, 0), double(-0.254f), double(1.524f)}};
  for (const Range& r : ranges) {
    ASSERT_TRUE(CWxContainer::GetSchemeDetails(&r.config, lo, hi));
    EXPECT_EQ(lo, r.lo);
    EXPECT_EQ(hi, r.hi);
  }
  EXPECT_NE(double(-0.1016f), -0.1016) << "single precision, widened";
  CWxConfig none;
  // A default config draws neither scale and gets false.
  EXPECT_FALSE(CWxContainer::GetSchemeDetails(&none, lo, hi));
}

TEST(WxConfig, CheckCompareAndDay) {
  CWxConfig zero;
  // CheckArgs replaces zero types with 6, 18 and 17 and keeps valid ones.
  CheckArgs(zero);
  EXPECT_EQ(zero.WindType, 6);
  EXPECT_EQ(zero.PfdType, 18);
  EXPECT_EQ(zero.HeightType, 17);
  CWxConfig kept;
  kept.WindType = 2, kept.PfdType = 17, kept.HeightType = 12;
  CheckArgs(kept);
  EXPECT_EQ(kept.WindType, 2);
  EXPECT_EQ(kept.PfdType, 17);
  EXPECT_EQ(kept.HeightType, 12);

  CWxConfig a = Pfd(18, 60), b = a;
  // DiffersFrom ignores a change of 1e-9 in PilotFactor but not one of about 1e-7.
  b.PilotFactor += 1e-9;
  EXPECT_FALSE(a.DiffersFrom(b));
  b.PilotFactor += 1e-7;
  EXPECT_TRUE(a.DiffersFrom(b));
  // Assign copies every compared field, so the pair matches again.
  b.Assign(a);
  EXPECT_FALSE(a.DiffersFrom(b));
  b.HeightInFeet = 1;
  EXPECT_TRUE(a.DiffersFrom(b));

  CWxContainer wx;
  // The shown day is counted from this clock: 20:10 UTC, 22:10 local.
  wx.SetNow(At(2024, 5, 1, 20, 10), At(2024, 5, 1, 22, 10));
  CWxConfig shown;
  shown.Hour = 30;
  EXPECT_EQ(wx.GetDay(shown), 3);
  shown.Hour = 3;
  EXPECT_EQ(wx.GetDay(shown), 1);
}
