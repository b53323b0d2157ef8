// Realistic scoring scripts run through the day and total interfaces; the
// expected points are worked out by hand in the comments.
#include <gtest/gtest.h>

#include <map>

#include "scoring_interfaces.h"

namespace pascalscript {
namespace {

using PilotFields = std::map<std::string, double>;

class DayScript : public ::testing::Test {
 protected:
  DayScript() {
    ip_.setUnitHandler([](Registrar& r) { testing::registerDayInterface(r); });
  }

  // Compiles, binds the pilots (erentid = index) and runs.
  void run(const std::string& script, const std::vector<PilotFields>& pilots) {
    ASSERT_TRUE(ip_.compile(script)) << ip_.error().dialogText() << " line " << ip_.error().line;
    ValueRef p = ip_.variable("Pilots");
    p.setLength(pilots.size());
    for (size_t k = 0; k < pilots.size(); ++k) {
      ValueRef e = p.at(k);
      e.field("erentid").setInt(int64_t(k));
      e.field("Finish").setDouble(-1);
      e.field("Start").setDouble(-1);
      for (const auto& [name, v] : pilots[k]) e.field(name).setDouble(v);
    }
    ValueRef np = ip_.variable("NominalParams");
    np.field("NominalLaunch").setDouble(0.96);
    np.field("NominalDistance").setDouble(70000);
    np.field("MinimumDistance").setDouble(7000);
    np.field("NominalTime").setInt(5400);
    ASSERT_TRUE(ip_.run()) << ip_.error().dialogText() << " line " << ip_.error().line;
  }

  // Points and point text by erentid, as the host reads them back.
  std::map<int64_t, std::pair<double, std::string>> results() {
    std::map<int64_t, std::pair<double, std::string>> r;
    ValueRef p = ip_.variable("Pilots");
    for (size_t k = 0; k < p.length(); ++k)
      r[p.at(k).field("erentid").asInt()] = {p.at(k).field("Points").asDouble(),
                                             p.at(k).field("PointString").asString()};
    return r;
  }

  Interpreter ip_;
};

// Handicapped distance and speed, half the points each, penalties subtracted.
//   handicapped distance: A 300 km, B 300*100/125 = 240 km, C 150 km (best 300)
//   handicapped speed:    A 30 m/s, B 25*100/125 = 20 m/s (best 30)
//   A = 500 + 500 = 1000; B = 400 + 333.33 - 33 = 700.33 -> 700; C = 250
TEST_F(DayScript, HandicappedDistanceAndSpeed) {
  const char* script = R"(Program Club_Handicap;
var i: Integer;
    hd, hv, bestD, bestV, pts: Double;

function HDis(const p: TPilot): Double;
begin
  Result := p.Dis * 100 / p.Hcap;
end;

begin
  bestD := 0; bestV := 0;
  for i := 0 to Length(Pilots) - 1 do
  begin
    hd := HDis(Pilots[i]);
    if hd > bestD then bestD := hd;
    if Pilots[i].Finish > 0 then
    begin
      hv := Pilots[i].Speed * 100 / Pilots[i].Hcap;
      if hv > bestV then bestV := hv;
    end;
  end;
  for i := 0 to High(Pilots) do
    with Pilots[i] do
    begin
      sDis := Dis;
      sSpeed := Speed;
      pts := 500 * HDis(Pilots[i]) / bestD;
      if (Finish > 0) and (bestV > 0) then
        pts := pts + 500 * (Speed * 100 / Hcap) / bestV;
      Points := Round(pts - Penalty);
      PointString := FormatFloat('0', Points);
    end;
  info1 := 'Best handicapped speed ' + FormatFloat('0.0', bestV * 3.6) + ' km/h';
end.
)";
  run(script, {{{"Dis", 300000}, {"Speed", 30}, {"Finish", 50000}, {"Hcap", 100}},
               {{"Dis", 300000}, {"Speed", 25}, {"Finish", 52000}, {"Hcap", 125}, {"Penalty", 33}},
               {{"Dis", 150000}, {"Hcap", 100}}});
  auto r = results();
  EXPECT_EQ(r[0], std::make_pair(1000.0, std::string("1000")));
  EXPECT_EQ(r[1], std::make_pair(700.0, std::string("700")));
  EXPECT_EQ(r[2], std::make_pair(250.0, std::string("250")));
  EXPECT_EQ(ip_.variable("info1").asString(), "Best handicapped speed 108.0 km/h");
}

// Day factor: f = min(1, pilots beyond 100 km / (half the pilots)).
//   4 pilots, one beyond 100 km: f = 1 / 2; points = 1000 * dis / best * f
//   A 500, B 250, C 125, D 0 (did not launch: 0 km)
TEST_F(DayScript, DayFactor) {
  const char* script = R"(program DayFactor;
var i, n, good: Integer;
    best, f: Double;
begin
  n := GetArrayLength(Pilots);
  best := 0; good := 0;
  for i := 0 to n - 1 do
  begin
    if Pilots[i].Dis > best then best := Pilots[i].Dis;
    if Pilots[i].Dis > 100000 then Inc(good);
  end;
  f := good / (n / 2);
  if f > 1 then f := 1;
  for i := 0 to n - 1 do
  begin
    if best > 0 then Pilots[i].Points := Round(1000 * Pilots[i].Dis / best * f)
    else Pilots[i].Points := 0;
    Pilots[i].PointString := FormatFloat('0', Pilots[i].Points);
  end;
  info2 := 'Day factor ' + FormatFloat('0.000', f);
end.
)";
  run(script, {{{"Dis", 200000}}, {{"Dis", 100000}}, {{"Dis", 50000}}, {{"Dis", 0}}});
  auto r = results();
  EXPECT_DOUBLE_EQ(r[0].first, 500);
  EXPECT_DOUBLE_EQ(r[1].first, 250);
  EXPECT_DOUBLE_EQ(r[2].first, 125);
  EXPECT_DOUBLE_EQ(r[3].first, 0);
  EXPECT_EQ(ip_.variable("info2").asString(), "Day factor 0.500");
}

// Sorting by points (descending) moves whole records; ranks go into PointString.
//   points 300, 900, 600, 900 -> order 1 (900), 3 (900), 2 (600), 0 (300);
//   equal points share a rank: 1., 1., 3., 4.
TEST_F(DayScript, SortsPilotsByPoints) {
  const char* script = R"(program SortByPoints;
var i, j, rank: Integer;
    t: TPilot;
begin
  for i := 1 to High(Pilots) do
  begin
    t := Pilots[i];
    j := i - 1;
    while (j >= 0) and (Pilots[j].Points < t.Points) do
    begin
      Pilots[j + 1] := Pilots[j];
      j := j - 1;
    end;
    Pilots[j + 1] := t;
  end;
  rank := 1;
  for i := 0 to High(Pilots) do
  begin
    if (i > 0) and (Pilots[i].Points < Pilots[i - 1].Points) then rank := i + 1;
    Pilots[i].PointString := IntToStr(rank) + '.';
  end;
end.
)";
  run(script, {{{"Points", 300}}, {{"Points", 900}}, {{"Points", 600}}, {{"Points", 900}}});
  ValueRef p = ip_.variable("Pilots");
  std::vector<int64_t> order;
  std::vector<std::string> ranks;
  for (size_t k = 0; k < p.length(); ++k) {
    order.push_back(p.at(k).field("erentid").asInt());
    ranks.push_back(p.at(k).field("PointString").asString());
  }
  EXPECT_EQ(order, (std::vector<int64_t>{1, 3, 2, 0}));
  EXPECT_EQ(ranks, (std::vector<std::string>{"1.", "1.", "3.", "4."}));
  auto r = results();
  EXPECT_DOUBLE_EQ(r[3].first, 900);  // each entry keeps its own values
  EXPECT_DOUBLE_EQ(r[0].first, 300);
}

// A hang-gliding style day: day quality from the nominal distance, half the
// points for distance, half for time with the speed fraction
//   SF = 1 - ((t - tmin) / 3600 / Sqrt(tmin / 3600)) ^ (5/6).
//   best distance 80 km >= nominal 70 km: quality 1, 1000 points available
//   A: 80 km in 1 h (tmin): 500 + 500 = 1000
//   B: 80 km in 1.5 h: SF = 1 - 0.5^(5/6) = 0.438769; 500 + 219.38 = 719.4
//   C: 40 km, no goal: 250;  D: 20 km: 125
TEST_F(DayScript, DistanceAndTimePointsWithNominalParameters) {
  const char* script = R"(Program HG_Day;
const DistWeight = 0.5;
var i: Integer;
    bestDis, tmin, t, quality, avail, sf: Double;
begin
  bestDis := 0; tmin := 1e9;
  for i := 0 to High(Pilots) do
  begin
    if Pilots[i].Dis > bestDis then bestDis := Pilots[i].Dis;
    if Pilots[i].Finish >= 0 then
    begin
      t := Pilots[i].Finish - Pilots[i].Start;
      if t < tmin then tmin := t;
    end;
  end;
  quality := bestDis / NominalParams.NominalDistance;
  if quality > 1 then quality := 1;
  avail := 1000 * quality;
  Task.AvailableTaskPoints := avail;
  for i := 0 to High(Pilots) do
    with Pilots[i] do
    begin
      Points := avail * DistWeight * Dis / bestDis;
      if Finish >= 0 then
      begin
        t := Finish - Start;
        sf := 1 - Power((t - tmin) / 3600 / Sqrt(tmin / 3600), 5 / 6);
        if sf < 0 then sf := 0;
        Points := Points + avail * (1 - DistWeight) * sf;
      end;
      PointString := FormatFloat('0.0', Points);
    end;
end.
)";
  run(script, {{{"Dis", 80000}, {"Start", 43200}, {"Finish", 46800}},
               {{"Dis", 80000}, {"Start", 43200}, {"Finish", 48600}},
               {{"Dis", 40000}},
               {{"Dis", 20000}}});
  auto r = results();
  EXPECT_EQ(r[0].second, "1000.0");
  EXPECT_EQ(r[1].second, "719.4");
  EXPECT_NEAR(r[1].first, 719.3844879, 1e-6);
  EXPECT_EQ(r[2].second, "250.0");
  EXPECT_EQ(r[3].second, "125.0");
  EXPECT_DOUBLE_EQ(ip_.variable("Task").field("AvailableTaskPoints").asDouble(), 1000.0);
}

// A total script that discards each pilot's worst day.
//   A: 800, 300, 900 -> total 1700, discarded 300;  B: 500, 600, 0 -> 1100
TEST(TotalScript, DiscardsTheWorstDay) {
  const char* script = R"(program Totals;
var i, d, worst: Integer;
begin
  for i := 0 to High(Pilots) do
  begin
    worst := 0;
    for d := 1 to High(Pilots[i].DayPts) do
      if Pilots[i].DayPts[d] < Pilots[i].DayPts[worst] then worst := d;
    SetLength(Pilots[i].DayPtsDiscarded, Length(Pilots[i].DayPts));
    SetLength(Pilots[i].DayPtsDiscardedStr, Length(Pilots[i].DayPts));
    Pilots[i].Total := 0;
    for d := 0 to High(Pilots[i].DayPts) do
      if d <> worst then
      begin
        Pilots[i].Total := Pilots[i].Total + Pilots[i].DayPts[d];
        Pilots[i].DayPtsDiscarded[d] := Pilots[i].DayPts[d];
        Pilots[i].DayPtsDiscardedStr[d] := FormatFloat('0', Pilots[i].DayPts[d]);
      end
      else
        Pilots[i].DayPtsDiscardedStr[d] := '(' + FormatFloat('0', Pilots[i].DayPts[d]) + ')';
    Pilots[i].TotalString := FormatFloat('#,##0', Pilots[i].Total);
  end;
end.
)";
  Interpreter ip;
  ip.setUnitHandler([](Registrar& r) { testing::registerTotalInterface(r); });
  ASSERT_TRUE(ip.compile(script)) << ip.error().dialogText();
  ValueRef p = ip.variable("Pilots");
  p.setLength(2);
  const double pts[2][3] = {{800, 300, 900}, {500, 600, 0}};
  for (size_t k = 0; k < 2; ++k) {
    ValueRef d = p.at(k).field("DayPts");
    d.setLength(3);
    for (size_t j = 0; j < 3; ++j) d.at(j).setDouble(pts[k][j]);
  }
  ASSERT_TRUE(ip.run()) << ip.error().dialogText();
  EXPECT_EQ(p.at(0).field("TotalString").asString(), "1,700");
  EXPECT_EQ(p.at(1).field("TotalString").asString(), "1,100");
  EXPECT_EQ(p.at(0).field("DayPtsDiscardedStr").at(1).asString(), "(300)");
  EXPECT_EQ(p.at(1).field("DayPtsDiscardedStr").at(2).asString(), "(0)");
  EXPECT_DOUBLE_EQ(p.at(1).field("DayPtsDiscarded").at(1).asDouble(), 600);
}

}  // namespace
}  // namespace pascalscript
