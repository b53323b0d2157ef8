/*
 * Checks the option text of a task. GetText writes only the items that differ from the defaults it
 * is given, unless WriteAll is set, while GetFullText always writes the distance and altitude
 * items whatever their values. LoadFromText reads the items back one by one, and LoadFromTextEx
 * also keeps unknown items in Extra, which only GetTextEx writes out again. The task kind, its
 * type name and the XML element follow from the same fields.
 */
#include "planning/task_setting.h"

#include <gtest/gtest.h>

#include "core/app_error.h"
#include "core/xml_writer.h"

namespace {

const TTaskOptionDefaults Defaults;
const TUnitSettings Units;

QString Text(const TTaskSetting& s) { return s.GetText(Defaults, Units); }

}  // namespace

TEST(TaskSettingText, DefaultsAndFullText) {
  TTaskSetting s(Defaults);
  EXPECT_EQ(Text(s), "");
  // Distances print in km with one decimal and NearAlt in metres, so a NearDis of 500 m gives
  // 0.5km.
  EXPECT_EQ(s.GetFullText(Defaults, Units), "WpDis=True,MinDis=True,NearDis=0.5km,NearAlt=200.0m,MinFinAlt=0.0km");
  // The write flag makes GetText write them too.
  s.WriteAll = true;
  EXPECT_EQ(Text(s), s.GetFullText(Defaults, Units));
}

TEST(TaskSettingText, EveryItemInOrder) {
  TTaskSetting s(Defaults);
  s.NoStart = 37800;
  s.GateInterval = 10;
  s.GateCount = 3;
  s.TaskTime = 2 * 3600 + 30 * 60;
  s.WpDis = false;
  s.MinFinAlt = 300;
  s.MultiStart = s.StartOnEntry = s.Short = true;
  s.RandomOrder = true;
  s.MaxPts = 8;
  s.AfterPts = 2;
  s.Bonus = 0.15f;
  // The items come out in this order whatever order they were set in: 37800 s gives 10:30:00, 9000
  // s gives 02:30:00, 300 m gives 0.3km and a Bonus of 0.15 gives 15.
  EXPECT_EQ(Text(s),
            "NoStart=10:30:00,GateInterval=10,GateCount=3,TaskTime=02:30:00,WpDis=False,MinFinAlt=0.3km,"
            "MultiStart=True,StartOnEntry=True,Short=True,RandomOrder=True,MaxPts=8,AfterPts=2,Bonus=15");
  // Read back: the same options.
  TTaskSetting back(Defaults);
  back.LoadFromText(Text(s), true, Defaults);
  EXPECT_TRUE(back.IsEqual(s));
}

TEST(TaskSettingText, ReadTable) {
  struct TCase {
    const char* text;
    bool extended;
    std::function<bool(const TTaskSetting&)> check;
  };
  // GateTime is read as NoStart. Unreadable values for NoStart, Bonus, NearDis and BeforePts leave
  // 0, 0.1, 500 and 1, and 500 ft reads as 152.4 m. '1' and any case of 'true' set a flag, but
  // 'yes' does not. A lower-case key is read only by LoadFromTextEx, and an item without '=' is
  // not kept in Extra.
  const TCase cases[] = {
      {"GateTime=10:30", false, [](const TTaskSetting& s) { return s.NoStart == 37800; }},
      {"NoStart=1:00:00", false, [](const TTaskSetting& s) { return s.NoStart == 3600; }},
      {"NoStart=90min,TaskTime=2h", false, [](const TTaskSetting& s) { return s.NoStart == 5400 && s.TaskTime == 7200; }},
      {"NoStart=soon", false, [](const TTaskSetting& s) { return s.NoStart == 0; }},
      {"Bonus=15", false, [](const TTaskSetting& s) { return s.Bonus == 0.15f; }},
      {"Bonus=x", false, [](const TTaskSetting& s) { return s.Bonus == 0.1f; }},
      {"NearDis=1km,NearAlt=500ft,MinFinAlt=0.3km", false,
       [](const TTaskSetting& s) { return s.NearDis == 1000 && std::fabs(s.NearAlt - 152.4f) < 1e-3f && s.MinFinAlt == 300; }},
      {"NearDis=far", false, [](const TTaskSetting& s) { return s.NearDis == 500; }},
      {"MaxPts=7,BeforePts=x,AfterPts=3", false,
       [](const TTaskSetting& s) { return s.MaxPts == 7 && s.BeforePts == 1 && s.AfterPts == 3; }},
      {"Short=1,MultiStart=true,StartOnEntry=yes,RandomOrder=TRUE", false,
       [](const TTaskSetting& s) { return s.Short && s.MultiStart && !s.StartOnEntry && s.RandomOrder; }},
      {"wpdis=false", false, [](const TTaskSetting& s) { return s.WpDis; }},
      {"wpdis=false", true, [](const TTaskSetting& s) { return !s.WpDis && s.Extra.empty(); }},
      {"Foo=Bar", false, [](const TTaskSetting& s) { return s.Extra.empty(); }},
      {"Foo=Bar,noequals", true, [](const TTaskSetting& s) { return s.Extra.size() == 1; }},
  };
  for (const TCase& c : cases) {
    TTaskSetting s(Defaults);
    if (c.extended) s.LoadFromTextEx(QString::fromUtf8(c.text), true, Defaults);
    else s.LoadFromText(QString::fromUtf8(c.text), true, Defaults);
    EXPECT_TRUE(c.check(s)) << c.text << (c.extended ? " (ex)" : "");
  }
}

TEST(TaskSettingText, BadGateCountStopsAfterEarlierItems) {
  TTaskSetting s(Defaults);
  // Items apply from left to right, so the throw at GateCount keeps NoStart and never reaches
  // TaskTime.
  EXPECT_THROW(s.LoadFromText("NoStart=12:00:00,GateCount=two,TaskTime=1:00:00", true, Defaults), EConvertError);
  EXPECT_EQ(s.NoStart, 43200);  // applied before the bad item
  EXPECT_EQ(s.GateCount, 0);
  EXPECT_EQ(s.TaskTime, 0);     // never reached
  // A fractional GateInterval throws too, and the failed read leaves NoStart as it was.
  EXPECT_THROW(s.LoadFromText("GateInterval=1.5", false, Defaults), EConvertError);
  EXPECT_EQ(s.NoStart, 43200);
}

TEST(TaskSettingText, ExtraItemsSurviveOnlyTheExtendedWriter) {
  TTaskSetting s(Defaults);
  s.LoadFromTextEx("Short=True,Foo=Bar,zeta=1", true, Defaults);
  EXPECT_EQ(Text(s), "Short=True");
  // GetTextEx appends the extra items after the known ones, in the order they were read.
  EXPECT_EQ(s.GetTextEx(Defaults, Units), "Short=True,Foo=Bar,zeta=1");
  // Assign copies options only.
  TTaskSetting copy(Defaults);
  copy.Assign(s);
  EXPECT_TRUE(copy.Extra.empty());
  EXPECT_TRUE(copy.IsEqual(s));
  // The same unknown key given twice throws EAppError rather than EConvertError.
  EXPECT_THROW(s.LoadFromTextEx("Foo=Bar,Foo=Baz", true, Defaults), EAppError);
}

TEST(TaskSettingText, ResetAndDefaults) {
  TTaskOptionDefaults d;
  d.WpDis = false;
  d.NearDis = 1000;
  TTaskSetting s(d);
  EXPECT_FALSE(s.WpDis);
  EXPECT_EQ(s.NearDis, 1000);
  // Equal to the defaults it is given: nothing written.
  EXPECT_EQ(s.GetText(d, Units), "");
  // Against the shared defaults the two changed items appear, with NearDis written as 1.0km.
  EXPECT_EQ(s.GetText(Defaults, Units), "WpDis=False,NearDis=1.0km");
  // Reset with true turns Short on and sets GateCount to 1.
  s.Reset(true, d);
  EXPECT_TRUE(s.Short);
  EXPECT_EQ(s.GateCount, 1);
}

TEST(TaskSetting, KindsAndTypeNames) {
  struct TCase {
    bool randomOrder, wpDis, minDis;
    int kind;
    const char* name;
  };
  // The kind follows from RandomOrder, WpDis and MinDis; the two mixes listed last give -1 and the
  // name unknown.
  const TCase cases[] = {
      {false, true, true, 0, "racing_task"},     {false, false, true, 1, "assigned_areas_task"},
      {true, true, false, 2, "pilot_selected_task"}, {false, true, false, 3, "distance_task"},
      {true, true, true, -1, "unknown"},         {false, false, false, -1, "unknown"},
  };
  for (const TCase& c : cases) {
    TTaskSetting s(Defaults);
    s.RandomOrder = c.randomOrder;
    s.WpDis = c.wpDis;
    s.MinDis = c.minDis;
    EXPECT_EQ(s.GetTaskKind(), c.kind);
    EXPECT_EQ(s.GetTaskTypeName(), c.name);
  }
}

TEST(TaskSetting, XmlElement) {
  TTaskSetting s(Defaults);
  s.NoStart = 37800;
  s.GateCount = 4;  // gates are not part of the element
  s.Short = true;
  s.RandomOrder = true;
  TXMLStream x;
  s.SaveToXMLStream(x);
  // Every option here is written, changed or not, in a fixed order, and Bonus appears as the
  // fraction 0.1 rather than as a percentage.
  EXPECT_EQ(x.Strings.join('\n'),
            "<options>\n  <nostart>10:30:00</nostart>\n  <wpdis>1</wpdis>\n  <mindis>1</mindis>\n"
            "  <neardis>500</neardis>\n  <nearalt>200</nearalt>\n  <minfinalt>0</minfinalt>\n  <short>1</short>\n"
            "  <randomorder>1</randomorder>\n  <maxpts>10</maxpts>\n  <beforepts>1</beforepts>\n"
            "  <afterpts>1</afterpts>\n  <bonus>0.1</bonus>\n</options>");
}
