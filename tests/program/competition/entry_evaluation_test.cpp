// Evaluation of an entry's flight on small synthetic IGC files: a start line,
// one turn point and a finish 20 and 40 km east, flown at 30 m/s; each step
// of the evaluation against the day's thresholds, the file keeping of the
// class and the zip and temporary-file handling.
#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>

#include "../planning/task_eval_fixtures.h"
#include "core/app_paths.h"
#include "core/image_utils.h"
#include "flights/flight.h"
#include "planning/airspace_container.h"
#include "planning/airspace_item.h"
#include "binding/sqlite_database.h"
#include "scoring_fixture.h"

namespace {

using eval_test::Base;
using eval_test::TSynth;
using planning_test::Offset;
using planning_test::TPos;

const TPos A = Base;                       // start line
const TPos B = Offset(Base, 20000, 90);    // turn point
const TPos C = Offset(Base, 40000, 90);    // finish

double Serial(int y, int m, int d) { return static_cast<double>(QDate(1899, 12, 30).daysTo(QDate(y, m, d))); }

// How the synthetic flight flies.
struct TFlightPlan {
  int Step = 2;              // s between fixes
  int StartAlt = 800;        // m at the start line
  int HoldAlt = 0;           // m of ten minutes circling before the start (0: none)
  double MissB = 0;          // m north of the turn point the flight turns
  int Enl = -1;              // engine noise of every fix (-1: the log has none)
  int EnlPeak = -1;          // engine noise of three fixes on the way to the turn point, when set
  bool Event = false;        // a pilot event ("E" record) on the way to the turn point
};

QStringList FlightLines(const TFlightPlan& p) {
  TSynth s(Offset(A, 3000, 270), 36000, 300, p.Step);
  // A tow to 90 m below the start altitude, three turns of a thermal (free
  // flight begins), then on to the start.
  s.Ground(120).Leg(2000, 90, 25, p.StartAlt - 90).Circle(3, 150, 30, 1);
  if (p.HoldAlt > 0) s.Leg(200, 90, 25, p.HoldAlt).Circle(10, 300, 60, 0).Leg(10, 90, 10, p.StartAlt);
  s.To(Offset(A, 1000, 90), 30, p.StartAlt);
  const int eventAt = static_cast<int>(s.Samples().size());
  s.To(Offset(B, p.MissB, 0), 30, 900).To(C, 30, 500).Leg(1500, 90, 20, 300).Ground(120);
  QStringList lines{QStringLiteral("AXXXSYN"), QStringLiteral("HFDTE051216")};
  if (p.Enl >= 0) lines << QStringLiteral("I013638ENL");
  const std::vector<eval_test::TSample>& samples = s.Samples();
  for (int i = 0; i < static_cast<int>(samples.size()); ++i) {
    const eval_test::TSample& f = samples[static_cast<size_t>(i)];
    QString b = eval_test::BRecord(f.tsec, f.pos, static_cast<int>(std::lround(f.altM)));
    if (p.Enl >= 0) {
      const bool peak = i >= eventAt + 40 && i < eventAt + 43;
      b += QString::asprintf("%03d", peak && p.EnlPeak >= 0 ? p.EnlPeak : p.Enl);
    }
    if (p.Event && i == eventAt + 20) lines << QStringLiteral("E%1PEV").arg(b.mid(1, 6));
    lines << b;
  }
  return lines;
}

// A class with one contestant (pure glider "AB") and a day on 2016-12-05
// whose task is the start line, the turn point and the finish.
struct TEvalDay : TScoredCompetition {
  TEvalDay() {
    contest->AvtoSaveFlight = false;
    contest->UtcOffsetSec = 0;
    pilot = AddContestant(QStringLiteral("Alder"), QStringLiteral("AB"));
    pilot->Glider->PureGlider = true;
    day = contest->NewDay();
    day->AssignStored(TContestDay::dsPreliminary, Serial(2016, 12, 5), -16384, -16384, -1);
    TTask task;
    task.AddNewPoint(QStringLiteral("A"), A.lat, A.lon);
    task.AddNewPoint(QStringLiteral("B"), B.lat, B.lon);
    task.AddNewPoint(QStringLiteral("C"), C.lat, C.lon);
    eval_test::Line(task.Point(0)->Zone, 1500);
    eval_test::Cylinder(task.Point(1)->Zone, 500);
    eval_test::Cylinder(task.Point(2)->Zone, 1000);
    task.Recalc(TTaskContext::Current());
    day->SetTask(task, true);
  }
  QString Write(const QString& name, const TFlightPlan& plan = {}) const {
    QFile f(Path(name));
    if (!f.open(QIODevice::WriteOnly)) return {};
    f.write(FlightLines(plan).join(QStringLiteral("\r\n")).toLatin1() + "\r\n");
    return Path(name);
  }
  TcdEntry& Entry() const { return *day->FindEntry(pilot); }
  TcdEntry& Evaluate(const TFlightPlan& plan = {}) {
    day->EvaluateEntry(Entry(), Write(QStringLiteral("flight.igc"), plan));
    return Entry();
  }

  TScoringScope scope;
  TContestant* pilot = nullptr;
  TContestDay* day = nullptr;
};

// The security check answers as asked.
class TFixedValidator final : public IFlightValidator {
 public:
  explicit TFixedValidator(uint8_t answer) : FAnswer(answer) {}
  uint8_t Validate(const QString&, const QString&, bool, const TProgress&) override { return FAnswer; }

 private:
  uint8_t FAnswer;
};

// The ground speed of a start: towards the next recorded fix; none after
// the last fix (the evaluation then notes -1 or -2 and warns).
TEST(EntryEvaluation, GroundSpeedAfterAStart) {
  const std::unique_ptr<TFlight> flight = TSynth(A, 36000, 500, 2).Leg(600, 90, 30).Build();
  EXPECT_NEAR(TContestDay::GroundSpeedAfter(*flight, 36003, dfWgs84), 30, 0.5);
  EXPECT_NEAR(TContestDay::GroundSpeedAfter(*flight, 36000, dfWgs84), 30, 0.5);
  EXPECT_EQ(TContestDay::GroundSpeedAfter(*flight, flight->GetLastFix().tsec, dfWgs84), -1);
  EXPECT_EQ(TContestDay::GroundSpeedAfter(TFlight(), 36000, dfWgs84), -1);
}

TEST(EntryEvaluation, AFlightAroundTheTask) {
  TEvalDay d;
  const TcdEntry& e = d.Evaluate();
  EXPECT_EQ(e.status, TcdEntry::stEvaluated);
  EXPECT_GT(e.takeoff, 36000);
  EXPECT_GT(e.landing, e.takeoff);
  EXPECT_GT(e.calculated_start, e.takeoff);
  EXPECT_GT(e.calculated_finish, e.calculated_start);
  EXPECT_NEAR(e.calculated_distance, d.day->GetTask().TotDis, 1);
  EXPECT_NEAR(e.calculated_speed, 30, 2);
  EXPECT_EQ(e.timeout_start, -1) << "no task time: no timed run";
  EXPECT_EQ(e.w_gps_fix_rate, 0);
  EXPECT_EQ(e.w_start_altitude, 0) << "defaults never warn of the start altitude";
  EXPECT_EQ(e.w_altitude_timeout, 0);
  EXPECT_EQ(e.w_no_enl, 0) << "a pure glider";
  EXPECT_EQ(e.w_high_enl, 0);
  EXPECT_TRUE(e.w_waypoint.isEmpty());
  EXPECT_EQ(QFileInfo(e.GetFlightFile()).fileName(), QStringLiteral("flight.igc"));
  EXPECT_FALSE(e.igc_hash.isEmpty());
  EXPECT_GT(e.Header.Modified, 45474.0) << "updated now";
}

// Evaluation sets bits 1, 2 and 4 anew; the user's fixed points, high
// engine noise and manual marks stay.
TEST(EntryEvaluation, TheUsersStatusBitsStay) {
  TEvalDay d;
  d.Entry().status = TcdEntry::stFixedPoints | TcdEntry::stHighEnl | TcdEntry::stManual | TcdEntry::stTurnpointMissed;
  d.Entry().points = 777;
  const TcdEntry& e = d.Evaluate();
  EXPECT_EQ(e.status, TcdEntry::stEvaluated | TcdEntry::stFixedPoints | TcdEntry::stHighEnl | TcdEntry::stManual);
  EXPECT_DOUBLE_EQ(e.points, 777);
}

TEST(EntryEvaluation, RecordingIntervalAgainstFixRate) {
  for (const int step : {10, 15}) {
    TEvalDay d;
    EXPECT_EQ(d.Evaluate({.Step = step}).w_gps_fix_rate, step > 10 ? 1 : 0) << step;
  }
}

TEST(EntryEvaluation, AFinalDayChangesNothing) {
  TEvalDay d;
  d.Entry().SetFlightFile(QStringLiteral("kept.igc"));
  d.day->AssignStored(TContestDay::dsFinal, d.day->GetDate(), -16384, -16384, -1);
  d.day->EvaluateEntry(d.Entry(), d.Write(QStringLiteral("flight.igc")));
  EXPECT_EQ(d.Entry().GetFlightFile(), QStringLiteral("kept.igc"));
  EXPECT_EQ(d.Entry().status, 0);
  EXPECT_EQ(d.Entry().calculated_start, -1);
}

TEST(EntryEvaluation, AZipBecomesItsIgcBesideIt) {
  TEvalDay d;
  const QString igc = d.Write(QStringLiteral("inner.igc"));
  QFile in(igc);
  ASSERT_TRUE(in.open(QIODevice::ReadOnly));
  const QByteArray zip = ZipListToStream({TZipEntry{QStringLiteral("readme.txt"), "x"},
                                          TZipEntry{QStringLiteral("Y.IGC"), in.readAll()}});
  QFile out(d.Path(QStringLiteral("X.ZIP")));
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write(zip);
  out.close();
  // A relative name is taken from the competition folder.
  d.day->EvaluateEntry(d.Entry(), QStringLiteral("X.ZIP"));
  EXPECT_EQ(d.Entry().GetFlightFile(), QStringLiteral("X.igc"));
  EXPECT_TRUE(QFileInfo::exists(d.Path(QStringLiteral("X.igc"))));
  EXPECT_GT(d.Entry().calculated_distance, 0);
}

// The class keeps the flight as received and refers to it under its
// evaluated name; a second entry with the same competition id gets the next
// free name. A file that cannot be loaded leaves the entry alone.
TEST(EntryEvaluation, KeptFlightsAndTheirNames) {
  TEvalDay d;
  d.contest->AvtoSaveFlight = true;
  TContestant* second = d.AddContestant(QStringLiteral("Birch"), QStringLiteral("AB"));
  d.day->AddEntry(std::make_unique<TcdEntry>(second));
  d.day->EvaluateEntry(d.Entry(), d.Write(QStringLiteral("0001.igc")));
  EXPECT_EQ(d.Entry().GetFlightFile(), QStringLiteral("6C5/6C5_AB.igc"));
  EXPECT_TRUE(QFileInfo::exists(d.Path(QStringLiteral("Original IGC Files/6C5/0001.igc"))));
  EXPECT_TRUE(QFileInfo::exists(d.Path(QStringLiteral("6C5/6C5_AB.igc"))));
  TcdEntry& other = *d.day->FindEntry(second);
  d.day->EvaluateEntry(other, d.Write(QStringLiteral("0002.igc")));
  EXPECT_EQ(other.GetFlightFile(), QStringLiteral("6C5/6C5_AB_2.igc"));
  EXPECT_TRUE(QFileInfo::exists(d.Path(QStringLiteral("6C5/6C5_AB_2.igc"))));
  // Evaluated again from its kept name, the entry keeps it.
  d.day->EvaluateEntry(other, other.GetFlightFile());
  EXPECT_EQ(other.GetFlightFile(), QStringLiteral("6C5/6C5_AB_2.igc"));
  const double start = other.calculated_start;
  d.day->EvaluateEntry(other, d.Path(QStringLiteral("missing.igc")));
  EXPECT_EQ(other.GetFlightFile(), QStringLiteral("6C5/6C5_AB_2.igc"));
  EXPECT_EQ(other.calculated_start, start);
}

// With task time the task is evaluated twice: the timeout values come from
// the timed run, the calculated ones from the run without time.
TEST(EntryEvaluation, ATaskWithTimeIsDescribedTwice) {
  TEvalDay d;
  d.day->StoredTask().Setting.TaskTime = 900;
  const TcdEntry& e = d.Evaluate();
  EXPECT_EQ(e.timeout_start, e.calculated_start);
  EXPECT_EQ(e.timeout_finish, e.timeout_start + 900) << "the flight took longer than the task time";
  EXPECT_GT(e.timeout_distance, 20000);
  EXPECT_LT(e.timeout_distance, e.calculated_distance);
  EXPECT_NEAR(e.timeout_speed, e.timeout_distance / 900, 1e-6);
  EXPECT_GT(e.calculated_finish, e.timeout_finish);
  EXPECT_NEAR(e.calculated_speed, e.calculated_distance / (e.calculated_finish - e.calculated_start), 1e-6);
  EXPECT_EQ(d.day->GetTask().Setting.TaskTime, 900) << "the day's task keeps its time";
}

// The entry's flight with the day task, for a flight window: in the private
// temporary folder, one file per entry even when the names are the same.
TEST(EntryEvaluation, EntryFlightsForAWindowDoNotCollide) {
  TEvalDay d;
  TContestant* second = d.AddContestant(QStringLiteral("Birch"), QStringLiteral("CD"));
  d.day->AddEntry(std::make_unique<TcdEntry>(second));
  ASSERT_TRUE(QDir().mkpath(d.Path(QStringLiteral("x"))));
  d.Entry().SetFlightFile(d.Write(QStringLiteral("same.igc")));
  d.day->FindEntry(second)->SetFlightFile(d.Write(QStringLiteral("x/same.igc")));
  const QString one = d.day->WriteEntryFlight(d.Entry());
  const QString two = d.day->WriteEntryFlight(*d.day->FindEntry(second));
  ASSERT_FALSE(one.isEmpty());
  ASSERT_FALSE(two.isEmpty());
  EXPECT_NE(one, two);
  EXPECT_TRUE(one.startsWith(GetPrivateTempDir() + QLatin1Char('/')));
  EXPECT_TRUE(QFileInfo::exists(one) && QFileInfo::exists(two));
  TcdEntry none;
  EXPECT_TRUE(d.day->WriteEntryFlight(none).isEmpty());
  QFile::remove(one);
  QFile::remove(two);
}

// The steps of the evaluation, one case each: what is set up, what the
// entry shows.
struct TStepCase {
  const char* step;
  std::function<void(TEvalDay&, TFlightPlan&)> setup;
  std::function<void(const TcdEntry&, const TEvalDay&)> check;
};

TEST(EntryEvaluation, EachStep) {
  static TFixedValidator bad(TcdEntry::inBad), unapproved(TcdEntry::inNotApproved);
  const TStepCase cases[] = {
      {"12 validation failed",
       [](TEvalDay&, TFlightPlan&) { ProgramFlightServices().Validator = &bad; },
       [](const TcdEntry& e, const TEvalDay&) {
         EXPECT_EQ(e.integrity, TcdEntry::inBad);
         EXPECT_EQ(e.w_failed_validation, 1);
       }},
      {"12 not approved",
       [](TEvalDay&, TFlightPlan&) { ProgramFlightServices().Validator = &unapproved; },
       [](const TcdEntry& e, const TEvalDay&) {
         EXPECT_EQ(e.integrity, TcdEntry::inNotApproved);
         EXPECT_EQ(e.w_failed_validation, 1);
       }},
      {"12 no validator",
       [](TEvalDay&, TFlightPlan&) {},
       [](const TcdEntry& e, const TEvalDay&) {
         EXPECT_EQ(e.integrity, TcdEntry::inUnknown);
         EXPECT_EQ(e.w_failed_validation, 0);
       }},
      {"13 QNH correction",
       [](TEvalDay& d, TFlightPlan&) {
         d.day->AssignStored(d.day->GetStatus(), d.day->GetDate(), 800, 1030, -1);
       },
       [](const TcdEntry& e, const TEvalDay&) {
         EXPECT_GT(e.w_altitude_correction, 50);
         EXPECT_EQ(e.w_takeoff_altitude, 0);
       }},
      {"13 take-off altitude offset",
       [](TEvalDay& d, TFlightPlan&) {
         d.day->AssignStored(d.day->GetStatus(), d.day->GetDate(), 800, -16384, -1);
       },
       [](const TcdEntry& e, const TEvalDay&) {
         EXPECT_EQ(e.w_altitude_correction, -16384);
         EXPECT_EQ(e.w_takeoff_altitude, 1);
       }},
      {"13 within the limits",
       [](TEvalDay& d, TFlightPlan&) {
         d.day->AssignStored(d.day->GetStatus(), d.day->GetDate(), 320, 1013.25, -1);
       },
       [](const TcdEntry& e, const TEvalDay&) {
         EXPECT_EQ(e.w_altitude_correction, -16384);
         EXPECT_EQ(e.w_takeoff_altitude, 0);
       }},
      {"14 no engine noise of a motor glider",
       [](TEvalDay& d, TFlightPlan&) { d.pilot->Glider->PureGlider = false; },
       [](const TcdEntry& e, const TEvalDay&) {
         EXPECT_EQ(e.w_no_enl, 1);
         EXPECT_EQ(e.w_high_enl, 0);
       }},
      {"14 engine run between start and finish",
       [](TEvalDay& d, TFlightPlan& p) {
         d.pilot->Glider->PureGlider = false;
         p.Enl = 20;
         p.EnlPeak = 700;
       },
       [](const TcdEntry& e, const TEvalDay&) {
         EXPECT_EQ(e.w_no_enl, 0);
         EXPECT_EQ(e.w_high_enl, 1);
       }},
      {"14 a pure glider with engine noise",
       [](TEvalDay&, TFlightPlan& p) {
         p.Enl = 20;
         p.EnlPeak = 700;
       },
       [](const TcdEntry& e, const TEvalDay&) { EXPECT_EQ(e.w_high_enl, 0); }},
      {"17 ground speed at the start",
       [](TEvalDay& d, TFlightPlan&) { d.day->StoredWarnings().StartGsp = 25; },
       [](const TcdEntry& e, const TEvalDay&) {
         EXPECT_EQ(e.w_max_ground_speed, 1);
         EXPECT_NEAR(e.w_max_ground_speed_value, 30, 1);
       }},
      {"17 ground speed below the limit",
       [](TEvalDay& d, TFlightPlan&) { d.day->StoredWarnings().StartGsp = 40; },
       [](const TcdEntry& e, const TEvalDay&) {
         EXPECT_EQ(e.w_max_ground_speed, 0);
         EXPECT_NEAR(e.w_max_ground_speed_value, 30, 1);
       }},
      {"17 timed start measured first, then the start",
       [](TEvalDay& d, TFlightPlan&) {
         d.day->StoredWarnings().StartGsp = 40;
         d.day->StoredTask().Setting.TaskTime = 900;
       },
       [](const TcdEntry& e, const TEvalDay&) {
         EXPECT_GE(e.timeout_start, 0);
         EXPECT_EQ(e.w_max_ground_speed, 0);
         EXPECT_NEAR(e.w_max_ground_speed_value, 30, 1);
       }},
      {"18 above the start altitude before the start",
       [](TEvalDay& d, TFlightPlan& p) {
         d.day->StoredWarnings().MaxStartAlt = 1000;
         d.day->StoredWarnings().AltTimeout = 900;
         p.HoldAlt = 1200;
       },
       [](const TcdEntry& e, const TEvalDay&) {
         EXPECT_EQ(e.w_altitude_timeout, 1);
         EXPECT_EQ(e.w_start_altitude, 0);
         EXPECT_NEAR(e.w_start_altitude_value, 1200, 1);
       }},
      {"18 without the time limit",
       [](TEvalDay& d, TFlightPlan& p) {
         d.day->StoredWarnings().MaxStartAlt = 1000;
         p.HoldAlt = 1200;
       },
       [](const TcdEntry& e, const TEvalDay&) {
         EXPECT_EQ(e.w_altitude_timeout, 0);
         EXPECT_NEAR(e.w_start_altitude_value, 800, 5);
       }},
      {"19 a turn point missed by 200 m",
       [](TEvalDay&, TFlightPlan& p) { p.MissB = 700; },
       [](const TcdEntry& e, const TEvalDay&) {
         EXPECT_TRUE(e.status & TcdEntry::stTurnpointMissed);
         EXPECT_EQ(e.w_waypoint, QStringLiteral("Points B not rounded ok."));
       }},
      {"21 markers and potential starts",
       [](TEvalDay&, TFlightPlan& p) { p.Event = true; },
       [](const TcdEntry& e, const TEvalDay&) {
         ASSERT_EQ(e.markers.size(), 1u);
         EXPECT_GT(e.markers[0].time, e.calculated_start);
         ASSERT_FALSE(e.potential_starts.empty());
         EXPECT_TRUE(std::any_of(e.potential_starts.begin(), e.potential_starts.end(),
                                 [&e](int32_t t) { return std::fabs(t - e.calculated_start) <= 2; }));
       }},
  };
  for (const TStepCase& c : cases) {
    SCOPED_TRACE(c.step);
    const TFlightServices saved = ProgramFlightServices();
    TEvalDay d;
    TFlightPlan plan;
    c.setup(d, plan);
    const TcdEntry& e = d.Evaluate(plan);
    ProgramFlightServices() = saved;
    ASSERT_TRUE(e.status & TcdEntry::stEvaluated);
    c.check(e, d);
  }
}

// Step 20: the airspaces the day excludes raise nothing; the container's
// own exclusions come back afterwards.
TEST(EntryEvaluation, AirspaceOfTheDayEvaluated) {
  TAirspaceContainer airspace(nullptr);
  auto box = std::make_unique<TAirspaceItem>();
  box->Name = QStringLiteral("TMZ Test");
  box->AsType = atRestricted;
  box->SetDefaultClass();
  box->LowerKind = box->UpperKind = lkMsl;
  box->Lower = 0;
  box->Upper = 5000;
  const TPos w = Offset(Base, 25000, 90), e = Offset(Base, 30000, 90);
  const float s = static_cast<float>(Offset(Base, 3000, 180).lat), n = static_cast<float>(Offset(Base, 3000, 0).lat);
  box->Points = {{static_cast<float>(w.lon), s}, {static_cast<float>(e.lon), s}, {static_cast<float>(e.lon), n},
                 {static_cast<float>(w.lon), n}, {static_cast<float>(w.lon), s}};
  airspace.AddItem(std::move(box));
  SetActiveAirspaceSource([&airspace] { return &airspace; });
  for (const bool excluded : {false, true}) {
    SCOPED_TRACE(excluded);
    TEvalDay d;
    if (excluded) d.day->excluded_airspaces = QStringList{QStringLiteral("TMZ Test")};
    const TcdEntry& entry = d.Evaluate();
    EXPECT_EQ((entry.status & TcdEntry::stAirspaceViolation) != 0, !excluded);
    EXPECT_EQ(entry.w_airspace.contains(QStringLiteral("TMZ Test")), !excluded) << entry.w_airspace.toStdString();
    EXPECT_TRUE(airspace.Excluded.empty());
  }
  SetActiveAirspaceSource(nullptr);
}

// Step 9 for a hang-gliding class: the timed run ends at the deadline
// (no-start-before time + task time - score-back time).
TEST(EntryEvaluation, HangGlidingTimedRun) {
  for (const int taskTime : {1200, 7200}) {
    SCOPED_TRACE(taskTime);
    TEvalDay d;
    d.db.FCategory = 2;
    d.contest->ScoreBackTime = 300;
    TTaskSetting& s = d.day->StoredTask().Setting;
    s.TaskTime = taskTime;
    s.NoStart = 36000;
    const TcdEntry& e = d.Evaluate();
    EXPECT_NE(e.tlc, -16384);
    EXPECT_NE(e.StopAlt, -16384);
    EXPECT_EQ(e.tPhototime, -1);
    const int deadline = 36000 + taskTime - 300;
    if (taskTime == 1200) {
      // The finish comes after the deadline: no timed finish, no speed.
      EXPECT_LT(deadline, e.calculated_finish);
      EXPECT_EQ(e.timeout_finish, -1);
      EXPECT_EQ(e.timeout_speed, 0);
      EXPECT_EQ(e.tSpeedFinish, -1);
    } else {
      // Finished in time: the timed run ends with the soaring window. The
      // task's speed section is the whole task, which has no times of its own.
      EXPECT_EQ(e.timeout_finish, e.soaring_end);
      EXPECT_EQ(e.tSpeedStart, -1);
    }
  }
}

// The database keeps no speed section, leading coefficient or stop
// altitude: a paragliding day read back evaluates its flights again before
// it is scored, and its script gives the points it gave before the save.
TEST(EntryEvaluation, AParaglidingDayReadBackScoresAsBefore) {
  TEvalDay d;
  d.db.FCategory = 3;
  d.db.FHeader.Id = 7;
  d.db.FStartDate = d.db.FEndDate = d.day->GetDate();
  d.contest->Header.Id = 5;
  auto aircraft = std::make_unique<TRPAircraft>();
  aircraft->Header.Id = 1;
  d.contest->AircraftType = aircraft.get();
  d.db.FAircraftTypes.emplace(1, std::move(aircraft));
  d.day->StoredTask().Setting.TaskTime = 7200;
  d.day->StoredTask().Setting.NoStart = 36000;
  d.day->StoredTask().Setting.Short = true;  // as every day of such a class
  d.day->AssignStored(TContestDay::dsPreliminary, d.day->GetDate(), -16384, -16384,
                      d.AddScript({QStringLiteral("Program Para;"), QStringLiteral("var i: Integer;"),
                                   QStringLiteral("begin for i := 0 to GetArrayLength(Pilots)-1 do"),
                                   QStringLiteral("  Pilots[i].Points := Round(Pilots[i].lc * 1000 + "
                                                  "Pilots[i].SpeedStart / 10 + Pilots[i].StopAlt); end.")}));
  const TcdEntry& e = d.Evaluate();
  ASSERT_NE(e.StopAlt, -16384);
  ASSERT_NE(e.lc, 0);
  const double points = e.points;
  const double modified = e.Header.Modified;
  ASSERT_NE(points, 0);

  TCSQLiteDatabase saved(15);
  ASSERT_TRUE(saved.LoadFromFile(QStringLiteral(":memory:")));
  QString errors;
  ASSERT_TRUE(d.db.SaveToDB(saved, errors)) << errors.toStdString();
  TRPDB loaded;
  loaded.FFileName = d.db.FFileName;
  ASSERT_TRUE(loaded.LoadFromDB(saved, errors)) << errors.toStdString();
  TContestDay& day = *loaded.GetClass(0)->GetDay(0);
  EXPECT_TRUE(day.ReevaluateBeforeScoring);
  TcdEntry& back = *day.GetEntry(0);
  EXPECT_EQ(back.StopAlt, -16384) << "not stored";
  day.RunScript();
  EXPECT_FALSE(day.ReevaluateBeforeScoring);
  EXPECT_EQ(back.points, points);
  EXPECT_DOUBLE_EQ(back.SpeedStart, e.SpeedStart);
  EXPECT_DOUBLE_EQ(back.Header.Modified, modified) << "a re-evaluation is no change of the user's";
}

}  // namespace
