// The weather tables: areas and their groups, product names, region codes,
// area-day keys, wind levels, PFD types, provider texts and UTC offsets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/conversions.h"
#include "weather/wx_areas.h"
#include "weather/wx_container.h"

using namespace cloud;

namespace {

// The result must not contain this 99, which shows the vector is emptied before it is filled.
std::vector<int32_t> Children(int32_t provider, int32_t parent) {
  std::vector<int32_t> areas = {99};  // cleared first
  CWxContainer::GetChildAreas(provider, parent, areas);
  return areas;
}

// Converts through the view so gtest can compare and print the text.
std::string S(const CString& s) { return std::string(s.view()); }

// The stub's answer and the zone it was last asked about live in globals, because the stub is
// handed over as a plain function pointer.
double g_answer = 0.0;
std::string g_zone;
double AnswerOffset(const char* zone, double) {
  g_zone = zone;
  return g_answer;
}

}  // namespace

TEST(WxAreas, TheTablesAnswerAsOneTable) {
  // A parent's list starts with the parent itself. Area 5 appears in area 3's list and has no list
  // of its own.
  EXPECT_EQ(Children(0, 2), std::vector<int32_t>({2}));
  EXPECT_EQ(Children(1, 2), std::vector<int32_t>({2, 4, 6, 7, 8}));
  EXPECT_EQ(Children(1, 3), std::vector<int32_t>({3, 5, 9, 10}));
  EXPECT_EQ(Children(1, 1), std::vector<int32_t>({1}));
  EXPECT_EQ(Children(1, 5), std::vector<int32_t>());

  struct Parent {
    int32_t child, parent;
  };
  // Children map to their parent. Top-level areas and unknown values, negative ones included, map
  // to themselves.
  for (const Parent& p : {Parent{11, 11}, {7, 2}, {9, 3}, {0, 0}, {1, 1}, {10, 3}, {-3, -3}})
    EXPECT_EQ(CWxContainer::GetParentArea(p.child), p.parent) << p.child;

  struct Name {
    int32_t provider, field;
    const char* name;
  };
  // An unknown provider, a negative field or a field without a product each give an empty name.
  for (const Name& n : {Name{1, 15, ""}, {0, 22, ""}, {1, 13, "potfd"}, {1, 14, "potfd"}, {0, 12, "9007"},
                        {1, 4, "U_4000"}, {1, 26, "W_14000"}, {0, 17, ""}, {2, 12, ""}, {0, 27, ""}, {0, -1, ""}})
    EXPECT_EQ(S(CWxContainer::GetProductName(n.provider, n.field)), n.name) << n.provider << "/" << n.field;

  struct Region {
    int32_t provider, area;
    const char* code;
  };
  for (const Region& r : {Region{0, 3, ""}, {0, 1, "na"}, {1, 1, "SA"}, {0, 2, "usa"}, {1, 10, "JAPAN"}, {1, 11, ""}})
    EXPECT_EQ(S(CWxContainer::GetRegionCode(r.provider, r.area)), r.code);

  EXPECT_EQ(S(WxAreaDayKey(8, 3)), "cusa-dat");
  EXPECT_EQ(S(WxAreaDayKey(0, 1)), "eurp-tod");
  // An area past the table or a day index of 4 gives an empty key.
  EXPECT_EQ(S(WxAreaDayKey(11, 1)), "");
  EXPECT_EQ(S(WxAreaDayKey(0, 4)), "");

  int32_t u = -1, v = -1, w = -1;
  // Wind level 6 selects the u, v and w product fields 10, 11 and 26.
  EXPECT_TRUE(CWxContainer::GetProductFieldsForWind(6, u, v, w));
  EXPECT_EQ(u, 10);
  EXPECT_EQ(v, 11);
  EXPECT_EQ(w, 26);
  u = v = w = -1;
  EXPECT_FALSE(CWxContainer::GetProductFieldsForWind(1, u, v, w));
  EXPECT_EQ(u, -1);  // untouched
  int32_t group = -1;
  EXPECT_TRUE(CWxContainer::GetStatusGroupForWind(2, group));
  EXPECT_EQ(group, 7);
  EXPECT_FALSE(CWxContainer::GetStatusGroupForWind(7, group));

  int32_t pfd = -1;
  EXPECT_TRUE(CWxContainer::GetPfdFromProductField(20, pfd));
  EXPECT_EQ(pfd, 2);
  pfd = -1;
  // Field 17 has no PFD type, so pfd keeps its value.
  EXPECT_FALSE(CWxContainer::GetPfdFromProductField(17, pfd));
  EXPECT_EQ(pfd, -1);
  int32_t single = -1, daily = -1;
  EXPECT_TRUE(CWxContainer::GetProductFieldsForPfd(3, single, daily));
  EXPECT_EQ(single, 16);
  EXPECT_EQ(daily, 21);
  // Type 4 is out of range, and the outputs keep the previous call's values.
  EXPECT_FALSE(CWxContainer::GetProductFieldsForPfd(4, single, daily));
  EXPECT_EQ(single, 16);

  EXPECT_EQ(S(CWxContainer::GetGridTableName(1)), "SkySightGrid");
  EXPECT_EQ(S(CWxContainer::GetStatusTableName(0)), "Status");
  EXPECT_EQ(S(CWxContainer::GetApiVersion(0)), "v2");
  EXPECT_EQ(S(CWxContainer::GetEntryExtension(1)), ".nc");
  EXPECT_EQ(S(CWxContainer::GetApiVersion(2)), "");
}

TEST(WxAreas, UtcOffsetFromTheTableOrTheProgram) {
  CWxContainer wx;
  // Without a callback the offset comes from the table: area 9 gives 13, area 7 gives -1 and area
  // 12 gives 0.
  EXPECT_EQ(wx.GetAreaUtcOffset(9, 45000.0), 13);
  EXPECT_EQ(wx.GetAreaUtcOffset(7, 45000.0), -1);
  EXPECT_EQ(wx.GetAreaUtcOffset(12, 45000.0), 0);
  wx.Callbacks().SetGetUTCOffset(&AnswerOffset);
  g_answer = 5.75;
  // The callback's fractional answer is cut: 5.75 gives 5.
  EXPECT_EQ(wx.GetAreaUtcOffset(10, 45000.0), 5);
  EXPECT_EQ(g_zone, "Asia/Tokyo");
  g_answer = -3.5;
  // -3.5 gives -3, not -4, so the cut is toward zero rather than down.
  EXPECT_EQ(wx.GetAreaUtcOffset(6, 45000.0), -3);
  g_zone.clear();
  EXPECT_EQ(wx.GetAreaUtcOffset(12, 45000.0), 0);
  EXPECT_EQ(g_zone, "");  // not asked above area 10
}

TEST(WxAreas, MidnightOffsetsAndTimeStamps) {
  EXPECT_EQ(CWxContainer::GetMidnightOffset(0, 2), 6);
  EXPECT_EQ(CWxContainer::GetMidnightOffset(0, 3), 15);
  EXPECT_EQ(CWxContainer::GetMidnightOffset(0, 0), 24);
  EXPECT_EQ(CWxContainer::GetMidnightOffset(23, 0), 1);

  double may1 = 0;
  ASSERT_TRUE(EncodeDate(2024, 5, 1, may1));
  // Ten digits yyyymmddhh: hour 06 adds 6/24 = 0.25 of a day, and anything after the ten digits is
  // ignored.
  EXPECT_DOUBLE_EQ(ParseWxDateTime("2024050106"), may1 + 0.25);
  EXPECT_DOUBLE_EQ(ParseWxDateTime("2024050112xyz"), may1 + 0.5);
  // Nine digits are too short and give 0.
  EXPECT_EQ(ParseWxDateTime("202405010"), 0.0);
  EXPECT_DOUBLE_EQ(ParseWxDateTime("2024130106"), 0.25);  // no 13th month: the hour alone
}
