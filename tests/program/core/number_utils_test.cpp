#include "core/number_utils.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

#include "core/date_utils.h"

namespace {

TEST(NumberUtils, FloatEqualAndMin) {
  EXPECT_TRUE(FloatEqual(1.0, 1.0 + 4e-11));
  EXPECT_FALSE(FloatEqual(1.0, 1.0 + 6e-11));
  EXPECT_EQ(MinOf3(3, -1, 2), -1);
  EXPECT_EQ(MinOf3(0, 0, 0), 0);
}

TEST(NumberUtils, VectorToPolar) {
  double angle = 0, length = 0;
  VectorToPolar(angle, length, 3, 4);
  EXPECT_DOUBLE_EQ(angle, std::atan2(3.0, 4.0));
  EXPECT_DOUBLE_EQ(length, 5);
  VectorToPolar(angle, length, -16384, 4);
  EXPECT_EQ(angle, -16384);
  EXPECT_EQ(length, -16384);
}

// A wind is shown from 0.5 km/h on; a recorder's "none found" (its last
// direction with 0.01 km/h) and an unset component are not.
TEST(NumberUtils, WindToShow) {
  const struct {
    const char* name;
    double wx, wy;
    bool shown;
  } cases[] = {{"12 m/s from the south-west", -8.5, -8.5, true},
               {"0.5 km/h from the north", 0, 0.5 / 3.6, true},
               {"0.01 km/h logged with 53 degrees", 0.0022, 0.0017, false},
               {"calm", 0, 0, false},
               {"east component unset", -16384, 3, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    double dir = 0, speed = 0;
    WindToShow(dir, speed, c.wx, c.wy);
    EXPECT_EQ(dir != -16384, c.shown);
    EXPECT_EQ(speed != -16384, c.shown);
    if (c.shown) EXPECT_DOUBLE_EQ(speed, std::hypot(c.wx, c.wy));
  }
  EXPECT_FALSE(IsWindShown(1, -16384));
  EXPECT_FALSE(IsWindShown(-16384, 5));
}

TEST(NumberUtils, FloatKinds) {
  const struct {
    double value;
    TFloatKind kind;
  } cases[] = {{1.5, TFloatKind::Normal},
               {0.0, TFloatKind::Zero},
               {-0.0, TFloatKind::Zero},
               {std::numeric_limits<double>::quiet_NaN(), TFloatKind::NaN},
               {-std::numeric_limits<double>::infinity(), TFloatKind::Infinite},
               {std::numeric_limits<double>::denorm_min(), TFloatKind::Denormal}};
  for (const auto& c : cases) {
    EXPECT_EQ(DoubleKind(c.value), c.kind) << c.value;
    EXPECT_EQ(FloatKind(static_cast<long double>(c.value)), c.value == std::numeric_limits<double>::denorm_min()
                                                                 ? TFloatKind::Normal  // normal as an extended
                                                                 : c.kind);
  }
  EXPECT_EQ(FloatKind(std::numeric_limits<long double>::denorm_min()), TFloatKind::Denormal);
}

TEST(NumberUtils, GridSteps) {
  // 1/scale = 0.1 value units; extent 10 px per unit; text 12 px: the step
  // must span 24 px, so 0.1 -> 0.2 -> 0.5 -> 1 -> 2 -> 5 (50 px).
  EXPECT_NEAR(CalcGridStep(12, 10, 10), 5, 1e-12);
  EXPECT_NEAR(CalcGridStep(12, 1, 100), 1, 1e-12);   // already wide enough
  EXPECT_NEAR(CalcGridStep(12, 0, 100), 1, 1e-12);   // scale 0 counts as 1
  EXPECT_NEAR(CalcGridStep(12, 4, 0), 0.25, 1e-12);  // no extent: 1/scale
  EXPECT_NEAR(CalcGridStep(12, 1, -1), 50, 1e-9);    // magnitude of the extent

  for (double pps = 0.001; pps < 10; pps *= 1.3) {
    const int step = CalcTimeGridStep(50, pps);
    EXPECT_NE(step, 240);
    EXPECT_GE(step * pps, 100);
  }
  EXPECT_EQ(CalcTimeGridStep(50, 100), 30);
  EXPECT_EQ(CalcTimeGridStep(50, 1), 120);
  EXPECT_EQ(CalcTimeGridStep(50, 0.5), 300);
  EXPECT_EQ(CalcTimeGridStep(50, 0), 30);
  EXPECT_EQ(CalcTimeGridStep(50, -1), 30);
}

TEST(NumberUtils, RecordHeaders) {
  EXPECT_EQ(MakeCompositeId(3, 5), (int64_t(3) << 20) + 5);
  TRecordHeader h;
  const double before = NowSerial();
  AssignRecordId(h, 2, 7);
  EXPECT_EQ(h.Id, (int64_t(2) << 20) + 7);
  EXPECT_EQ(h.Revision, 1);
  EXPECT_GE(h.Created, before - 1e-6);
  EXPECT_EQ(h.Created, h.Modified);

  InitRecordHeader(h, 9, 4, 100.5, 200.25);
  AssignRecordId(h, 1, 1);  // keeps dates that are set
  EXPECT_EQ(h.Created, 100.5);
  EXPECT_EQ(h.Modified, 200.25);

  TouchRecordHeader(h);
  EXPECT_EQ(h.Revision, 2);
  EXPECT_GT(h.Modified, 40000);
}

}  // namespace
