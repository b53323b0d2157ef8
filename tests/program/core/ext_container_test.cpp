#include "core/ext_container.h"

#include <gtest/gtest.h>

#include "core/fix.h"

namespace {

constexpr float NoVal = -16384.0f;

TFix FixAt(int index) {
  TFix f;
  f.index = index;
  return f;
}

}  // namespace

TEST(ExtContainer, OnlyCodesWithoutAFixFieldAreKept) {
  TExtContainer c;
  EXPECT_FALSE(c.Add("ENL", fdENL));
  EXPECT_FALSE(c.Add("eon", fdENL));
  EXPECT_FALSE(c.Add("Vat", fdVAR));
  EXPECT_TRUE(c.Add("RPM", fdUnknown));
  EXPECT_FALSE(c.Add("RPM", fdUnknown));
  EXPECT_TRUE(c.Add("EGT", fdTEN));
  EXPECT_EQ(c.Count(), 2);
  EXPECT_EQ(c.GetCode(0), "RPM");
  EXPECT_EQ(c.GetCode(1), "EGT");
  EXPECT_EQ(c.GetCode(2), "");
  EXPECT_EQ(c.GetCode(-1), "");
  EXPECT_EQ(c.GetCode(fdTEN), "EGT");
  EXPECT_EQ(c.GetCode(fdOAT), "");
  c.Clear();
  EXPECT_EQ(c.Count(), 0);
  EXPECT_TRUE(c.Add("RPM", fdUnknown));
}

TEST(ExtContainer, CodesAndNames) {
  const struct {
    const char* code;
    TFixData kind;
  } cases[] = {{"ENL", fdENL}, {"eon", fdENL}, {"mop", fdMOP}, {"VAR", fdVAR}, {"vat", fdVAR},
               {"WSP", fdWSP}, {"OAT", fdOAT}, {"RPM", fdUnknown}, {"", fdUnknown}, {"ENLX", fdUnknown}};
  for (const auto& c : cases) EXPECT_EQ(FixDataFromCode(c.code), c.kind) << c.code;
  EXPECT_EQ(TExtContainer::Name("RPM"), "Revolutions per minute");
  EXPECT_EQ(TExtContainer::Name("egt"), "Exhaust gas temperature");
  EXPECT_EQ(TExtContainer::Name("fle"), "Fuel level");
  EXPECT_EQ(TExtContainer::Name("ENL"), "");
}

TEST(ExtContainer, ValuesArePaddedAndDeleted) {
  TExtContainer c;
  ASSERT_TRUE(c.Add("RPM", fdUnknown));
  ASSERT_TRUE(c.Add("FFL", fdUnknown));
  EXPECT_TRUE(c.AddVal("RPM", 2500, 5));
  EXPECT_FALSE(c.AddVal("", 1, 0));
  EXPECT_FALSE(c.AddVal("RPM", 1, -1));
  EXPECT_FALSE(c.AddVal("XXX", 1, 0));
  EXPECT_EQ(c.Find("RPM")->Values, (std::vector<float>{NoVal, NoVal, NoVal, NoVal, NoVal, 2500}));
  EXPECT_TRUE(c.AddVal("RPM", 2400, 2));
  EXPECT_EQ(c.Find("RPM")->Values.size(), 6u);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(c.AddVal("FFL", static_cast<float>(i), i));
  c.Delete(3);
  EXPECT_EQ(c.Find("RPM")->Values, (std::vector<float>{NoVal, NoVal, 2400, NoVal, 2500}));
  EXPECT_EQ(c.Find("FFL")->Values, (std::vector<float>{0, 1, 2}));  // too short: untouched
  c.Delete(-1);
  c.Delete(100);
  EXPECT_EQ(c.Find("RPM")->Values.size(), 5u);
}

TEST(ExtContainer, Ranges) {
  const struct {
    const char* what;
    std::vector<float> values;
    float min, max, dif;
    bool has;
  } cases[] = {
      {"no valid value", {NoVal, NoVal}, 0, 1, 1, false},
      {"empty", {}, 0, 1, 1, false},
      {"single value", {7}, 7, 8, 1, true},
      {"all negative", {-5, NoVal, -3, -10}, -10, -3, 7, true},
      {"steps skip gaps", {1, NoVal, 4, 3.5f}, 1, 4, 3, true},
      {"constant", {2, 2, 2}, 2, 3, 1, true},
  };
  TExtContainer c;
  for (const auto& k : cases) {
    c.Clear();
    ASSERT_TRUE(c.Add("OXY", fdUnknown));
    for (size_t i = 0; i < k.values.size(); ++i) c.AddVal("OXY", k.values[i], static_cast<int>(i));
    int idxMin = 0, idxMax = 0, idxDif = 0;
    c.CalcMinMax(idxMin, idxMax, idxDif);
    EXPECT_EQ(idxMin, -1);
    EXPECT_EQ(idxMax, -2);
    EXPECT_EQ(idxDif, -2);
    const TExtValues& e = *c.Find("OXY");
    EXPECT_EQ(e.MinVal, k.min) << k.what;
    EXPECT_EQ(e.MaxVal, k.max) << k.what;
    EXPECT_EQ(e.MaxDif, k.dif) << k.what;
    EXPECT_EQ(e.HasMinMax, k.has) << k.what;
    EXPECT_EQ(c.ExtBound(0, false), k.has ? k.min : 0) << k.what;
    EXPECT_EQ(c.ExtBound(0, true), k.has ? k.max : 1) << k.what;
  }
  EXPECT_EQ(c.ExtBound(5, true), 1);
}

TEST(ExtContainer, ValuesAtFixes) {
  TExtContainer c;
  ASSERT_TRUE(c.Add("OAT2", fdUnknown));
  c.AddVal("OAT2", -4, 0);
  c.AddVal("OAT2", -2, 2);
  float v = 0;
  // Before the range is computed the pseudo-fixes give 0 and 1.
  EXPECT_TRUE(c.Val("OAT2", FixAt(-1), v));
  EXPECT_EQ(v, 0);
  EXPECT_TRUE(c.Val("OAT2", FixAt(-2), v));
  EXPECT_EQ(v, 1);
  int a, b, d;
  c.CalcMinMax(a, b, d);
  const struct {
    int index;
    bool found;
    float value;
  } cases[] = {{-1, true, -4}, {-2, true, -2}, {0, true, -4}, {2, true, -2}, {1, false, NoVal}};
  for (const auto& k : cases) {
    v = 99;
    EXPECT_EQ(c.Val("OAT2", FixAt(k.index), v), k.found) << k.index;
    EXPECT_EQ(v, k.value) << k.index;
    v = 99;
    EXPECT_EQ(c.Val(0, FixAt(k.index), v), k.found) << k.index;
    EXPECT_EQ(v, k.value) << k.index;
  }
  EXPECT_FALSE(c.Val("OAT2", FixAt(3), v));
  EXPECT_FALSE(c.Val("OAT2", FixAt(-3), v));
  EXPECT_FALSE(c.Val("NOPE", FixAt(0), v));
  EXPECT_FALSE(c.Val(1, FixAt(0), v));
  // A new value makes the range stale.
  c.AddVal("OAT2", 5, 1);
  EXPECT_FALSE(c.Find("OAT2")->HasMinMax);
}

TEST(Fix, StatusColours) {
  const struct {
    TFixStatus status;
    uint32_t airspace, track;
  } cases[] = {
      {{}, 0x00FF00, 0x00FF00},
      {{fsBad, fsCircling}, 0x00FF00, 0x0000FF},
      {{fsCircling}, 0x00FF00, 0xFFC0FF},
      {{fsLeft, fsRight}, 0x00FF00, 0x00FFFF},
      {{fsRight, fsNoSoaring}, 0x00FF00, 0xFF00FF},
      {{fsAir3, fsAir2}, 0xFFFF00, 0x00FF00},
      {{fsAir1, fsAir3, fsRight}, 0x0000FF, 0x0080FF},
      {{fsAir3}, 0xFF0000, 0x00FF00},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FixAirspaceColor(c.status), c.airspace) << c.status.Bits();
    EXPECT_EQ(FixStatusColor(c.status), c.track) << c.status.Bits();
  }
}

TEST(Fix, StatusBitsAreTheFlagOrdinals) {
  TFixStatus s{fsBad, fsWind};
  EXPECT_EQ(s.Bits(), (1u << 1) | (1u << 14));
  s.Exclude(fsBad);
  s.Include(fsFlying);
  EXPECT_TRUE(s.Contains(fsFlying));
  EXPECT_FALSE(s.Contains(fsBad));
  EXPECT_EQ(TFixStatus::FromBits(s.Bits()), s);
  EXPECT_TRUE(TFixStatus{}.Empty());
}
