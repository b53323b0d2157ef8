// Badge legs and diplomas from the measured values.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QStringList>
#include <cmath>
#include <memory>

#include "../../support/test_font.h"
#include "contests/badge_eval.h"
#include "core/coordinates.h"
#include "core/distance.h"
#include "core/units.h"
#include "core/display_numbers.h"
#include "flights/flight.h"
#include "flights/flight_hooks.h"
#include "../flights/igc_test_support.h"
#include "../flights/paint_recorder.h"
#include "planning/stat_list.h"
#include "planning/task.h"
#include "planning/task_point.h"

namespace {

TBadgeRecords GoalsOf(std::initializer_list<std::pair<TBadgeGoal, double>> values) {
  TBadges b(nullptr);
  b.Eval(0, nullptr);  // every value 0
  for (const auto& [goal, value] : values) b.Goals()[goal] = value;
  TBadgeRecords r;
  b.GetGoals(r);
  return r;
}

}  // namespace

TEST(Badges, GoalsReachTheirHighestScope) {
  struct TCase {
    const char* name;
    std::initializer_list<std::pair<TBadgeGoal, double>> values;
    std::vector<std::pair<TBadgeGoal, TBadgeGoalScope>> expected;
  } const cases[] = {
      {"nothing measured", {}, {}},
      {"5 h, 1000 m, 49.9 km",
       {{bgReleaseToLanding, 5}, {bgAltGain, 1000}, {bgDisFromRelease, 49.9}},
       {{bgReleaseToLanding, bsGold}, {bgAltGain, bsSilver}}},
      {"4.99 h, 50 km", {{bgReleaseToLanding, 4.99}, {bgDisFromRelease, 50}}, {{bgDisFromRelease, bsSilver}}},
      {"gain 3000 m", {{bgAltGain, 3000}}, {{bgAltGain, bsGold}}},
      {"gain 5000 m: diamond once", {{bgAltGain, 5000}}, {{bgAltGain, bsDiamond}}},
      {"declared out and return 300 km", {{bgDeclOutReturn, 300}}, {{bgDeclOutReturn, bsDiamond}}},
      {"declared triangle 300 km", {{bgDecl3Turn, 300}}, {{bgDecl3Turn, bsGold}}},
      {"declared triangle 500 km", {{bgDecl3Turn, 500}}, {{bgDecl3Turn, bsDiamond}}},
      {"declared triangle 760 km", {{bgDecl3Turn, 760}}, {{bgDecl3Turn, bsDiploma}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TBadgeRecords r = GoalsOf(c.values);
    ASSERT_EQ(r.size(), c.expected.size());
    for (const auto& [goal, scope] : c.expected) {
      ASSERT_TRUE(r.count(goal));
      EXPECT_EQ(r.at(goal).GoodFor, scope);
    }
  }
}

TEST(Badges, GoodForTexts) {
  struct TCase {
    TBadgeGoalScope scope;
    double value;
    const char* text;
  } const cases[] = {
      {bsSilver, 1000, "Good for: Silver badge"},       {bsGold, 5, "Good for: Gold badge"},
      {bsDiamond, 5000, "Good for: Diamond on a badge"}, {bsDiploma, 760, "Good for: Diploma (750)"},
      {bsDiploma, 1000, "Good for: Diploma (1000)"},     {bsDiploma, -16384, "Good for: Diploma"},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(TBadges::GoodForText(TBadgeRecord{bgDecl3Turn, c.scope, c.value}).toStdString(), c.text);
}

TEST(Badges, NoFlightMeasuresNothing) {
  TBadges b(nullptr);
  b.Eval(2500, nullptr);
  EXPECT_EQ(b.Goals().at(bgReleaseToLanding), 0);
  EXPECT_EQ(b.Goals().at(bgDisFromRelease), 0);
  EXPECT_EQ(b.Goals().at(bgDecl3Turn), 0);
  EXPECT_TRUE(b.SummaryLines().isEmpty());
}

namespace {

constexpr double kLat0 = 0.8, kLon0 = 0.2;  // rad

TFix At(int tsec, double dLat, float altM) {
  TFix f = EmptyFix();
  f.la = kLat0 + dLat;
  f.lo = kLon0;
  f.tsec = tsec;
  f.aa = altM;
  return f;
}

// Release 10:00:00 at 500 m, the gain's high point 11:00:00 at 1700 m, the
// landing 15:00:00 at 300 m flying north at 25 m/s into a 10 m/s north wind.
std::unique_ptr<TFlight> BadgeFlight() {
  auto f = std::make_unique<TFlight>(TFlightSettings{}, TFlightServices::None());
  f->SetCapacity(3);
  f->AddFix(At(36000, 0, 500));
  f->AddFix(At(39600, 0.004, 1700));
  TFix landing = At(54000, 0.0094, 300);
  landing.gsp = 25;
  landing.trk = 0;
  landing.wx = 0;  // wind vector towards north: the formatter's direction 0
  landing.wy = 10;
  f->AddFix(landing);
  f->SetSoaringWindow(0, 2);
  return f;
}

// A declared task of three points evaluated against the flight; the second
// point lies 30 km north.
struct TDeclared {
  TTask task;
  TDeclared() {
    task.TypeText = QStringLiteral("Out and return");
    const double lats[] = {kLat0, kLat0 + 0.0047, kLat0};
    const char* names[] = {"Home", "North", "Home"};
    const int times[] = {36600, 38400, 40200};
    const float alts[] = {900, 1100, 800};
    task.Result = std::make_unique<TStatList>();
    for (int i = 0; i < 3; ++i) {
      TTaskPoint* tp = task.AddNewPoint(QString::fromLatin1(names[i]), lats[i], kLon0);
      TStatPoint* sp = task.Result->Add();
      sp->TaskPoint = tp;
      sp->Time = times[i];
      sp->Alt = alts[i];
      sp->Dis = i == 0 ? 0 : 30000;
      sp->Speed = i == 0 ? -1 : 30000.f / 1800;
    }
    // Wind along the first leg's course, known at the first two points.
    for (int i = 0; i < 2; ++i) {
      task.Result->Row(i)->WindDir = 0;
      task.Result->Row(i)->WindSpeed = 5;
    }
  }
};

QStringList Flat(const TBadgeLines& lines) {
  QStringList out;
  for (const TBadgeLine& l : lines) out << l.Cells;
  return out;
}

QString Pos(double dLat) { return LatToStr(kLat0 + dLat) + u"  " + LonToStr(kLon0); }

const QStringList kHeader{"Points:", "Latitude/Longitude", "Dis.", "Alt.", "Time", "Duration", "Speed", "Wind", "WindComp"};

}  // namespace

TEST(BadgeDrawing, DetailLinesPerGoal) {
  auto flight = BadgeFlight();
  TDeclared declared;
  TBadges b(flight.get());
  b.Eval(1200, nullptr);
  b.Goals()[bgReleaseToLanding] = 5;
  b.Goals()[bgDisFromRelease] = 60;
  b.Goals()[bgDeclOutReturn] = 300;
  const TBadgeDetail detail{&declared.task, 0, 1};
  const TBadgeLines lines = b.Lines(detail);

  struct TExpected {
    TBadgeLine::TKind kind;
    QStringList cells;
  };
  const std::vector<TExpected> expected = {
      {TBadgeLine::blHeading, {"Duration"}},
      {TBadgeLine::blText, {"Soaring begin:  10:00:00 at 500m"}},
      {TBadgeLine::blText, {"Soaring end:  15:00:00 at 300m"}},
      {TBadgeLine::blEmpty, {}},
      {TBadgeLine::blText, {"Duration: 05:00:00"}},
      {TBadgeLine::blText, {"Good for: Gold badge"}},
      {TBadgeLine::blHeading, {"Gain of height"}},
      {TBadgeLine::blText, {"Low point: 500m at 10:00:00"}},
      {TBadgeLine::blText, {"High point: 1700m at 11:00:00 "}},
      {TBadgeLine::blEmpty, {}},
      {TBadgeLine::blText, {"Gain of height: 1200m"}},
      {TBadgeLine::blText, {"Good for: Silver badge"}},
      {TBadgeLine::blHeading, {"Distance"}},
      {TBadgeLine::blRow, kHeader},
      {TBadgeLine::blRow, {"Release", Pos(0), "---", "500", "10:00:00", "---", "---", "---", "---"}},
      // Flying north with the wind vector pointing north: a tail wind, negative component.
      {TBadgeLine::blRow, {"Goal", Pos(0.0094), "60.0km", "300", "15:00:00", "05:00:00", "90.00", "0°/36", "-36"}},
      {TBadgeLine::blText, {"Good for: Silver badge"}},
      {TBadgeLine::blHeading, {"Declared task"}},
      {TBadgeLine::blText, {"Type: Out and return"}},
      {TBadgeLine::blEmpty, {}},
      {TBadgeLine::blRow, kHeader},
      {TBadgeLine::blRow, {"1) Home", Pos(0), "---", "900", "10:10:00", "---", "---", "0°/18", "-18"}},
      {TBadgeLine::blRow, {"2) North", Pos(0.0047), "30.0km", "1100", "10:40:00", "00:30:00", "60.00", "0°/18", "-18"}},
      {TBadgeLine::blRow, {"3) Home", Pos(0), "30.0km", "800", "11:10:00", "00:30:00", "60.00", "", ""}},
      {TBadgeLine::blText, {"Good for: Diamond on a badge"}},
  };
  ASSERT_EQ(lines.size(), expected.size()) << Flat(lines).join(u'|').toStdString();
  for (size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(lines[i].Kind, expected[i].kind);
    EXPECT_EQ(lines[i].Cells.join(u'|').toStdString(), expected[i].cells.join(u'|').toStdString());
  }
}

TEST(BadgeDrawing, DrawsEveryLineOnceHeadingsBoldAndAdvancesY) {
  auto flight = BadgeFlight();
  TBadges b(flight.get());
  b.Eval(1200, nullptr);
  b.Goals()[bgDisFromRelease] = 60;
  const TBadgeDetail detail{nullptr, 0, 1, 0x00FFFF};

  paint_test::TRecordingDevice device;
  int y = 10;
  QFont font(TestFontFamily(), 10);
  const int h = QFontMetrics(font).height();
  {
    QPainter p(&device);
    p.setFont(font);
    b.ShowStat(p, 0, 800, y, detail);
  }
  const TBadgeLines lines = b.Lines(detail);
  QStringList drawn, bold;
  for (const auto& t : device.Engine.Texts) {
    drawn << t.text;
    if (t.bold) bold << t.text;
  }
  // Row cells after the name are drawn with the user's decimal separator.
  QStringList shown;
  for (const TBadgeLine& l : lines)
    for (qsizetype c = 0; c < l.Cells.size(); ++c)
      shown << (l.Kind == TBadgeLine::blRow && c > 0 ? ToDisplayNumber(l.Cells[c]) : l.Cells[c]);
  EXPECT_EQ(drawn, shown);
  EXPECT_EQ(bold, QStringList({"Gain of height", "Distance"}));
  int advance = 0;
  for (const TBadgeLine& l : lines) advance += l.Kind == TBadgeLine::blEmpty ? 2 * h : h;
  EXPECT_EQ(y, 10 + advance);

  // Table cells of one column start at one x; the columns do not overlap.
  const auto xOf = [&](const QString& text) {
    for (const auto& t : device.Engine.Texts)
      if (t.text == text) return t.at.x();
    return -1.0;
  };
  EXPECT_EQ(xOf("Points:"), xOf("Release"));
  EXPECT_EQ(xOf("Dis."), xOf(ToDisplayNumber(QStringLiteral("60.0km"))));
  EXPECT_GT(xOf("Dis."), xOf(Pos(0)) + QFontMetrics(font).horizontalAdvance(Pos(0)));

  // No goal met: nothing drawn, y unchanged.
  TBadges none(flight.get());
  none.Eval(0, nullptr);
  QImage image(100, 100, QImage::Format_ARGB32);
  QPainter p(&image);
  int y2 = 5;
  none.ShowStat(p, 0, 100, y2, detail);
  EXPECT_EQ(y2, 5);
}

// Out 60 km and home again: the goal row is the turning point where the
// distance was measured, not the landing beside the release.
TEST(BadgeDrawing, DistanceGoalIsWhereTheDistanceWasMeasured) {
  flight_test::TTrackWriter w(36000, 46.5, 15.0, 500);
  w.Fly(120, 0, 0, 0);       // on the ground
  w.Fly(300, 30, 0, 2);      // tow
  w.Fly(2000, 30, 0, 0);     // 60 km north
  w.Fly(2000, 30, 180, -0.5);  // home
  w.Fly(120, 0, 180, 0);
  auto f = flight_test::MakeFlight(w.Lines);
  f->ParseIgc(flight_test::AllSteps);
  TBadges b(f.get());
  b.Eval(400, nullptr);
  const double km = b.Goals().at(bgDisFromRelease);
  EXPECT_GT(km, 55);
  // The fix farthest from the release, found here on its own.
  const TFix& release = f->Fix(f->GetSoaringBegin());
  int farthest = -1;
  float best = 0;
  for (int i = f->GetSoaringBegin(); i <= f->LandingIndex(); ++i) {
    float d = 0, c = 0;
    GetDistanceBearing(release.la, release.lo, f->Fix(i).la, f->Fix(i).lo, d, c);
    if (d > best) {
      best = d;
      farthest = i;
    }
  }
  ASSERT_GT(farthest, 0);
  const TFix& turn = f->Fix(farthest);
  QStringList goal;
  for (const TBadgeLine& l : b.Lines({}))
    if (l.Kind == TBadgeLine::blRow && l.Cells.value(0) == "Goal") goal = l.Cells;
  ASSERT_EQ(goal.size(), 9);
  EXPECT_EQ(goal[1], LatToStr(turn.la) + u"  " + LonToStr(turn.lo));
  EXPECT_EQ(goal[2], FormatDistance(QStringLiteral("%.1f"), true, best));
  EXPECT_EQ(goal[4], SecToTimeStr(turn.tsec, QStringLiteral("hh:nn:ss")));
}
