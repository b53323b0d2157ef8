// A day scored by its script: what the script gets of the day and its
// entries, what comes back (by each element's erentid, whatever order the
// script leaves), the error dialog's loop, ShowMessage, and the limits that
// end a runaway script.
#include <gtest/gtest.h>

#include <QCryptographicHash>

#include "competition/comp_cache.h"
#include "flights/flight.h"
#include "pascalscript/interpreter.h"
#include "planning/task.h"
#include "scoring_fixture.h"

namespace {

// Sets each pilot's Points to its sDis in metres over 1000, rounded: 100400 gives 100, 250600
// gives 251 and 250400 gives 250, the points the tests below expect.
const QString RoundScript = QStringLiteral("for i := 0 to GetArrayLength(Pilots)-1 do Pilots[i].Points := Round(Pilots[i].sDis/1000);");

QStringList Program(const QStringList& body, const QString& decls = QStringLiteral("var i: Integer;")) {
  return QStringList{QStringLiteral("Program Test;"), decls, QStringLiteral("begin")} + body +
         QStringList{QStringLiteral("end.")};
}

// A class with a day of three entries flown 100.4, 250.6 and 250.4 km.
struct TThreeEntries : TScoredCompetition {
  TThreeEntries() {
    // Each contestant's id is the first two letters of the name ("Al", "Bi", "Ce"), which is why
    // the script sees CompID "Bi" for the second entry.
    for (const char* last : {"Alder", "Birch", "Cedar"}) AddContestant(QString::fromLatin1(last), QString::fromLatin1(last).left(2));
    day = contest->NewDay();
    const double km[] = {100.4, 250.6, 250.4};
    // Distances are stored in metres; the script reads them as sDis, and the second one comes back
    // as a scored_distance of 250600.
    for (int i = 0; i < 3; ++i) Entry(i).calculated_distance = km[i] * 1000;
  }
  // The entry of the i-th contestant (entries may be reordered by ranking).
  TcdEntry& Entry(int i) const { return *day->FindEntry(contest->Contestants().GetContestant(i)); }
  // Each call stores the lines as a new script through AddScript and makes it the day's script.
  // The day's status, date, take-off altitude and QNH are passed back unchanged, so only the
  // script index changes before the run.
  void Score(const QStringList& lines) {
    day->AssignStored(day->GetStatus(), day->GetDate(), day->GetTakeoffAlt(), day->GetQnh(), AddScript(lines));
    day->RunScript();
  }
  // Reads entries by contestant order, not by the day's entry order, so the results do not depend
  // on how ranking reorders the entries.
  std::vector<double> Points() const { return {Entry(0).points, Entry(1).points, Entry(2).points}; }
  std::vector<int> Ranks() const { return {Entry(0).rank, Entry(1).rank, Entry(2).rank}; }

  // The tests read the dialogs recorded here (Errors, Prompt), queue their answers and set the
  // run's limits through Scoring.Limits.
  TScoringScope scope;
  TContestDay* day = nullptr;
};

TEST(DayScript, PointsComeBackToTheirEntriesAndRank) {
  TThreeEntries c;
  c.Score(Program({RoundScript}));
  // Ranks follow points from the top: 251 ranks 1, 250 ranks 2 and 100 ranks 3.
  EXPECT_EQ(c.Points(), (std::vector<double>{100, 251, 250}));
  EXPECT_EQ(c.Ranks(), (std::vector<int>{3, 1, 2}));
  EXPECT_DOUBLE_EQ(c.Entry(1).scored_distance, 250600);
  EXPECT_TRUE(c.scope.Errors.Shown.empty());
}

// Values come back by erentid, never by position: a script that reverses
// Pilots first (or sorts them) scores alike.
TEST(DayScript, AReorderedPilotsArrayScoresAlike) {
  TThreeEntries c;
  // The loop runs once (0 to 0) and swaps Pilots[0] with Pilots[2] before scoring, so positions no
  // longer match the entries.
  c.Score(Program({QStringLiteral("for i := 0 to 0 do begin t := Pilots[0]; Pilots[0] := Pilots[2]; Pilots[2] := t; end;"),
                   RoundScript},
                  QStringLiteral("var i: Integer; t: TPilot;")));
  EXPECT_EQ(c.Points(), (std::vector<double>{100, 251, 250}));
  EXPECT_EQ(c.Ranks(), (std::vector<int>{3, 1, 2}));
  // An element the script made itself names no entry and is skipped.
  TThreeEntries d;
  // The fourth element carries erentid 77, which matches no entry, so its 999 points go nowhere
  // and the three real entries keep 100, 251 and 250.
  d.Score(Program({QStringLiteral("SetLength(Pilots, 4); Pilots[3].Points := 999; Pilots[3].erentid := 77;"),
                   RoundScript}));
  EXPECT_EQ(d.Points(), (std::vector<double>{100, 251, 250}));
}

TEST(DayScript, FixedPointsStayWhateverTheScriptSays) {
  TThreeEntries c;
  // A fixed-points entry keeps its 900 whatever the script writes, so it ranks first ahead of 251
  // and 250.
  c.Entry(0).status = TcdEntry::stFixedPoints;
  c.Entry(0).points = 900;
  c.Score(Program({RoundScript}));
  EXPECT_EQ(c.Points(), (std::vector<double>{900, 251, 250}));
  EXPECT_EQ(c.Ranks(), (std::vector<int>{1, 2, 3}));
}

TEST(DayScript, WithoutAScriptTheDayStillTotalsAndRanks) {
  TThreeEntries c;
  c.contest->SetActiveDay(0);
  // Points of 30, 20 and 10 are set by hand and no script runs, so only the day's ranking and
  // totals change them.
  for (int i = 0; i < 3; ++i) c.Entry(i).points = 10.0 * (3 - i);
  // The script index of -1 is what this test passes for its script.
  c.day->AssignStored(c.day->GetStatus(), c.day->GetDate(), -16384, -16384, -1);
  c.day->RunScript();
  EXPECT_EQ(c.Ranks(), (std::vector<int>{1, 2, 3}));
  // With one day, contestant 0's total equals its day points of 30, and the lowest, 10, puts
  // contestant 2 last of three.
  EXPECT_DOUBLE_EQ(c.contest->Contestants().GetContestant(0)->points_total, 30);
  EXPECT_EQ(c.contest->Contestants().GetContestant(2)->rank_total, 3);
}

TEST(DayScript, ScriptNamesDropTheProgramWordAndUnderscores) {
  TThreeEntries c;
  // AddScript returns the new script's index; its name is the program name with underscores turned
  // into spaces.
  const int i = c.AddScript({QStringLiteral("Program Club_2020;"), QStringLiteral("begin end.")});
  EXPECT_EQ(c.contest->Scripts.GetName(i), QStringLiteral("Club 2020"));
}

// info4 holds the hash of the script's text (lines ended by CR LF) before the
// run; a script's own info5 adds a line.
TEST(DayScript, InfoLinesAndTheScriptsHash) {
  TThreeEntries c;
  // A bare program without the Program helper: its three lines are hashed and the hash alone fills
  // info[3].
  c.Score({QStringLiteral("Program Test;"), QStringLiteral("begin"), QStringLiteral("end.")});
  ASSERT_EQ(c.day->info.size(), 4);
  // The expected hash holds only for exactly these three lines joined by CR LF; any change to
  // their text changes it.
  EXPECT_EQ(c.day->info[3], QStringLiteral("VY6FY4yGgmfL8qjGxs6W/3m61NlZ7Dl2AGbKR/qIXZk"));

  // EncodeTime(10, 5, 0, 0) formatted as 'hh:nn' gives "10:05" in info1. The script also
  // overwrites info4 with the hash plus "!".
  c.Score(Program({QStringLiteral("info1 := FormatDateTime('hh:nn', EncodeTime(10, 5, 0, 0));"),
                   QStringLiteral("info5 := 'fifth'; info4 := NominalParams.ScriptSHA256 + '!';")},
                  QStringLiteral("var info5: string;")));
  // The script declares its own info5, which adds a fifth line.
  ASSERT_EQ(c.day->info.size(), 5);
  EXPECT_EQ(c.day->info[0], QStringLiteral("10:05"));
  EXPECT_TRUE(c.day->info[3].endsWith(QLatin1Char('!')));
  EXPECT_EQ(c.day->info[4], QStringLiteral("fifth"));
  // A later run starts again from four lines.
  c.day->RunScript();
  EXPECT_EQ(c.day->info.size(), 5);
}

TEST(DayScript, CancelInTheErrorDialogKeepsTheScoredValues) {
  TThreeEntries c;
  // A first, successful run gives the points a later failing run must not disturb.
  c.Score(Program({RoundScript, QStringLiteral("info1 := 'scored';")}));
  ASSERT_EQ(c.day->info[0], QStringLiteral("scored"));
  const int failing = c.AddScript(Program({RoundScript, QStringLiteral("Pilots[0].Points := 1 div (i - i);")}));
  c.day->AssignStored(c.day->GetStatus(), c.day->GetDate(), -16384, -16384, failing);
  c.day->RunScript();
  ASSERT_EQ(c.scope.Errors.Shown.size(), 1u);
  const TScriptErrorInfo& error = c.scope.Errors.Shown[0];
  EXPECT_TRUE(error.Runtime);
  EXPECT_EQ(error.Module, QStringLiteral("Test"));
  EXPECT_EQ(error.Line, 5);
  EXPECT_TRUE(error.Text().startsWith(QStringLiteral("Error in Test (")));
  // After the error the points of the earlier run stay, while all four info lines are left empty.
  EXPECT_EQ(c.Points(), (std::vector<double>{100, 251, 250}));
  EXPECT_EQ(c.day->info, (QStringList{QString(), QString(), QString(), QString()}));
}

// "Run again" runs the corrected text, which replaces the stored script.
TEST(DayScript, RunAgainTakesTheCorrectedScript) {
  TThreeEntries c;
  const QStringList broken = Program({QStringLiteral("for i := 0 to GetArrayLength(Pilots)-1 do Pilots[i].Points := ;")});
  const QStringList fixed = Program({RoundScript});
  // The queued answer is the text the dialog hands back for "Run again"; it is taken on the first
  // error.
  c.scope.Errors.Answers = {fixed};
  c.Score(broken);
  ASSERT_EQ(c.scope.Errors.Shown.size(), 1u);
  EXPECT_FALSE(c.scope.Errors.Shown[0].Runtime);
  // Errors.Scripts records the text shown with the error, which is the broken one, not the
  // correction.
  EXPECT_EQ(c.scope.Errors.Scripts[0], broken);
  EXPECT_EQ(c.Points(), (std::vector<double>{100, 251, 250}));
  // The corrected lines replace the stored script under the day's script index.
  EXPECT_EQ(c.contest->Scripts.GetScript(c.day->GetScriptIndex())->Lines, fixed);
}

TEST(DayScript, CancelOnTheFirstMessageSilencesTheRest) {
  TThreeEntries c;
  // The first message is answered with Cancel, so "two" is never asked. The script still runs on
  // and sets info1.
  c.scope.Prompt.Push(mrCancel);
  c.Score(Program({QStringLiteral("ShowMessage('one'); ShowMessage('two'); info1 := 'ran';")}));
  EXPECT_EQ(c.scope.Prompt.Questions, std::vector<QString>{QStringLiteral("one")});
  // Each message offers OK and Cancel, which is how the user can silence the rest.
  EXPECT_EQ(c.scope.Prompt.Buttons, std::vector<TPromptButtons>{pbOk | pbCancel});
  EXPECT_EQ(c.day->info[0], QStringLiteral("ran"));
}

// A runaway script ends in the error dialog at once and leaves the entries
// as they were scored before.
TEST(DayScript, LoopsAndHugeArraysEndInTheErrorDialog) {
  // The class's run may grow its data by no more than 256 MiB; this test
  // shows the limit with a smaller one.
  EXPECT_LE(TScriptLimits{}.HeapBytes, int64_t(256) << 20);
  // Each case: a script body, the start of the error message it must give, and the heap limit for
  // its run.
  const struct {
    const char* body;
    const char* message;
    int64_t heap;
  } cases[] = {
      {"while true do ;", "Step limit exceeded", TScriptLimits{}.HeapBytes},
      {"SetLength(a, 2000000000);", "Out of memory", TScriptLimits{}.HeapBytes},
      {"SetLength(a, 1000000);", "Out of memory", int64_t(8) << 20},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.body);
    TThreeEntries c;
    // Set before the first scoring, so the limit holds for both runs of this case.
    c.scope.Scoring.Limits.HeapBytes = k.heap;
    c.Score(Program({RoundScript}));
    const int runaway =
        c.AddScript(Program({QString::fromLatin1(k.body), QStringLiteral("Pilots[0].Points := 5;")},
                            QStringLiteral("var a: array of Double;")));
    c.day->AssignStored(c.day->GetStatus(), c.day->GetDate(), -16384, -16384, runaway);
    c.day->RunScript();
    ASSERT_EQ(c.scope.Errors.Shown.size(), 1u);
    EXPECT_TRUE(c.scope.Errors.Shown[0].Message.startsWith(QLatin1String(k.message)))
        << c.scope.Errors.Shown[0].Message.toStdString();
    EXPECT_EQ(c.scope.Errors.Shown[0].Line, 4);
    // The stored 5 points never arrive: the entries keep the earlier run's points.
    EXPECT_EQ(c.Points(), (std::vector<double>{100, 251, 250}));
  }
}

// What scores must repeat without is refused where it stands.
TEST(DayScript, ExcludedConstructsAreCompileErrorsAtTheirPosition) {
  const struct {
    QStringList lines;
    const char* message;
    int line, column;
  } cases[] = {
      {{"Program T;", "procedure A;", "  procedure B; begin end;", "begin end;", "begin end."},
       "Nested routines are not supported", 3, 3},
      {{"Program T;", "type P = ^Integer;", "begin end."}, "Pointer types are not supported", 2, 10},
      {{"Program T;", "type F = function: Integer;", "begin end."}, "Procedural types are not supported", 2, 10},
      {{"Program T;", "type R = record case k: Integer of 0: (a: Integer); end;", "begin end."},
       "Variant records are not supported", 2, 17},
      {{"Program T;", "begin", "  goto 1;", "end."}, "GOTO is not supported", 3, 3},
      {{"Program T;", "begin", "  try except on E: Exception do ; end;", "end."},
       "'on' exception handlers are not supported", 3, 14},
      {{"Program T;", "procedure A(x: array of const); begin end;", "begin end."}, "'array of const' is not supported",
       2, 25},
      {{"Program T;", "var x: Double;", "begin", "  x := Random(10);", "end."}, "Unknown identifier 'Random'", 4, 8},
      {{"Program T;", "begin", "  Randomize;", "end."}, "Unknown identifier 'Randomize'", 3, 3},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.message);
    TThreeEntries c;
    c.Score(k.lines);
    ASSERT_EQ(c.scope.Errors.Shown.size(), 1u);
    const TScriptErrorInfo& e = c.scope.Errors.Shown[0];
    EXPECT_FALSE(e.Runtime);
    EXPECT_EQ(e.Message, QString::fromLatin1(k.message));
    EXPECT_EQ(e.Line, k.line);
    // The position counts characters of the lines joined by CR LF.
    int expected = 0;
    // Each line before the error line counts its length plus 2 for CR LF. For the pointer case,
    // "Program T;" gives 10 + 2 = 12, and column 10 makes the position 12 + 9 = 21.
    for (int l = 0; l + 1 < k.line; ++l) expected += static_cast<int>(k.lines[l].size()) + 2;
    EXPECT_EQ(e.Position, expected + k.column - 1);
  }
}

// The idle search clears ShowScriptErrors: a failing script then opens
// nothing and changes nothing.
TEST(DayScript, HiddenErrorsOpenNoDialog) {
  TThreeEntries c;
  c.Score(Program({RoundScript}));
  // With errors hidden, the looping script ends with no dialog and leaves the earlier points.
  c.contest->ShowScriptErrors = false;
  c.Score(Program({QStringLiteral("while true do ;")}));
  EXPECT_TRUE(c.scope.Errors.Shown.empty());
  EXPECT_EQ(c.Points(), (std::vector<double>{100, 251, 250}));
}

// Every field of the day script's records as the interpreter registered it.
TEST(DayScriptApi, EveryRegisteredTypeHasItsFields) {
  pascalscript::Interpreter ip;
  // The unit handler registers the day-script records and globals before compiling, so these types
  // resolve without declarations in the script.
  ip.setUnitHandler(&TScriptScoring::RegisterDayScriptApi);
  ASSERT_TRUE(ip.compile("var tp: TTaskPoint; t: TTask; l: TLeg; m: TMarker; f: TFix; p: TPilot; ps: TPilots;"
                         " n: TNominalParams;\r\nbegin end.\r\n"))
      << ip.error().dialogText();
  const struct {
    const char* var;
    const char* fields;
  } types[] = {
      {"tp", "lon lat d crs td1 td2 td3"},
      {"t", "TotalDis TaskTime NoStartBeforeTime Point AbsentPilots TaskDeadline DistLaunchToESS StoppedTime "
            "AvailableTaskPoints ClassID ClassName TaskType"},
      {"l", "Start Finish d crs disToTp td1 td2"},
      {"m", "Tsec Msg"},
      {"f", "Tsec AltQnh AltQne Gsp DoT Cur Vol Enl Mop EngineOn"},
      {"p", "sStart sFinish sDis sSpeed Points Hcap Penalty Start Finish Dis Speed tStart tFinish tDis tSpeed Takeoff "
            "Landing Phototime erentid isHc Tag PointString Leg LegT DisToGoal FinishAlt Warning CompID PilotTag "
            "user_str1 user_str2 user_str3 td1 td2 td3 lc SpeedStart SpeedFinish SpeedDis tSpeedStart tSpeedFinish "
            "tSpeedDis sSpeedStart sSpeedFinish sSpeedDis LeadPoints LeadPointsString StopAlt tlc tPhototime Markers "
            "PotStarts Fixes SoaringBegin SoaringEnd HasCur HasVol HasEnl HasMop"},
      {"n", "NominalLaunch NominalDistance MinimumDistance NominalGoal NominalTime ScoreBackTime FTV_Factor "
            "ScriptSHA256"},
  };
  for (const auto& t : types) {
    const pascalscript::ValueRef v = ip.variable(t.var);
    QStringList names;
    for (int k = 0; k < v.fieldCount(); ++k) names << QString::fromStdString(v.fieldName(k));
    // Field names are joined in registration order, so a reordered or added field fails this test
    // as well as a missing one.
    EXPECT_EQ(names.join(QLatin1Char(' ')), QString::fromLatin1(t.fields)) << t.var;
  }
  EXPECT_EQ(ip.variable("ps").typeName(), "TPilots");
  for (const char* v : {"info1", "info2", "info3", "info4", "DayTag", "Pilots", "Task", "NominalParams",
                        "DoShowMessage"})
    EXPECT_FALSE(ip.declaredByScript(v)) << v;
  // The functions served and the standard mathematics.
  ASSERT_TRUE(ip.compile(
      "var x: Double; s: string;\r\nbegin x := Power(2, 10) + Ln(1) + Sqrt(16) + sin(0) + cos(0) + tan(0) + SQRT(4) "
      "+ Round(2.5) + Trunc(1.9) + PI * 0; s := FormatFloat('0.0', x); ShowMessage(s); end.\r\n"))
      << ip.error().dialogText();
  ASSERT_TRUE(ip.run());
  EXPECT_EQ(ip.variable("s").asString(), "1034.0");
}

// Every value the script gets of an entry and of the day, and every value
// it gives back.
TEST(DayScriptApi, ValuesInAndOut) {
  TThreeEntries c;
  c.contest->ClassName = QStringLiteral("Club");
  c.contest->NominalTime = 4000;
  c.day->AssignTag(QStringLiteral("D1"));
  c.day->AvailableTaskPoints = 800;
  c.day->TaskDeadline = 70000;
  TcdEntry& e = c.Entry(1);
  // With scored_start -1, the script's sStart shows calculated_start (43210). Likewise a
  // scored_speed of 0 shows 30.5, and an sSpeedDis of 0 shows SpeedDis 777.
  e.scored_start = -1;
  e.calculated_start = 43210;
  e.scored_finish = 50000;
  e.calculated_finish = 49999;
  e.scored_speed = 0;
  e.calculated_speed = 30.5;
  e.penalty = 12;
  e.timeout_distance = 1234;
  e.tag = QStringLiteral("late");
  e.legs = {TcdLeg{{}, 1000, 0.5f, 43210, 44000, 300}};
  e.markers = {TMarker{44444, QStringLiteral("PEV")}};
  e.potential_starts = {43000, 43210};
  e.w_user = QStringLiteral("warned");
  e.contestant->Glider->Handicap = 1.08;
  // A contestant who is not competing shows isHc True to the script and ends with rank -1.
  e.contestant->not_competing = true;
  e.contestant->tag = QStringLiteral("junior");
  e.sSpeedDis = 0;
  e.SpeedDis = 777;
  const QStringList script = Program(
      {QStringLiteral("for i := 0 to High(Pilots) do if Pilots[i].Tag = 'late' then begin"),
       QStringLiteral("  p := Pilots[i];"),
       QStringLiteral("  info1 := FloatToStr(p.sStart) + ' ' + FloatToStr(p.sFinish) + ' ' + FloatToStr(p.sSpeed) + ' ' +"
                      " FloatToStr(p.Penalty) + ' ' + FloatToStr(p.tDis) + ' ' + FloatToStr(p.Hcap) + ' ' +"
                      " BoolToStr(p.isHc, True) + ' ' + p.CompID + ' ' + p.PilotTag + ' ' + p.Warning + ' ' +"
                      " FloatToStr(p.sSpeedDis);"),
       QStringLiteral("  info2 := IntToStr(Length(p.Leg)) + ' ' + FloatToStr(p.Leg[0].d) + ' ' + FloatToStr(p.Leg[0].disToTp) + ' ' +"
                      " p.Markers[0].Msg + ' ' + IntToStr(p.Markers[0].Tsec) + ' ' + IntToStr(p.PotStarts[1]) + ' ' +"
                      " IntToStr(Length(p.Fixes));"),
       QStringLiteral("  Pilots[i].sDis := 5000; Pilots[i].Points := 321; Pilots[i].PointString := '321*';"
                      " Pilots[i].Warning := 'checked'; Pilots[i].user_str2 := 'u2'; Pilots[i].Penalty := 3;"
                      " Pilots[i].LeadPoints := 4; Pilots[i].LeadPointsString := 'L4'; Pilots[i].sSpeedStart := 43300;"),
       QStringLiteral("end;"),
       QStringLiteral("info3 := DayTag + ' ' + Task.ClassName + ' ' + Task.TaskType + ' ' + IntToStr(Task.TaskDeadline) + ' ' +"
                      " FloatToStr(Task.AvailableTaskPoints) + ' ' + IntToStr(NominalParams.NominalTime);"),
       QStringLiteral("Task.AvailableTaskPoints := 1000;")},
      QStringLiteral("var i: Integer; p: TPilot;"));
  c.Score(script);
  ASSERT_TRUE(c.scope.Errors.Shown.empty()) << c.scope.Errors.Shown[0].Message.toStdString();
  EXPECT_EQ(c.day->info[0], QStringLiteral("43210 50000 30.5 12 1234 1.08 True Bi junior warned 777"));
  // One leg with d 1000 and disToTp 300, the marker at 44444, the second potential start and no
  // fixes, since the cache is off.
  EXPECT_EQ(c.day->info[1], QStringLiteral("1 1000 300 PEV 44444 43210 0"));
  EXPECT_EQ(c.day->info[2], QStringLiteral("D1 Club racing_task 70000 800 4000"));
  EXPECT_DOUBLE_EQ(c.day->AvailableTaskPoints, 1000);
  EXPECT_DOUBLE_EQ(e.scored_distance, 5000);
  // The script never set sStart: the value it was given, 43210, is written back as scored_start.
  EXPECT_DOUBLE_EQ(e.scored_start, 43210);
  EXPECT_DOUBLE_EQ(e.points, 321);
  EXPECT_EQ(e.PointString, QStringLiteral("321*"));
  EXPECT_EQ(e.w_user, QStringLiteral("checked"));
  EXPECT_EQ(e.user_str2, QStringLiteral("u2"));
  EXPECT_DOUBLE_EQ(e.penalty, 3);
  EXPECT_DOUBLE_EQ(e.LeadPoints, 4);
  EXPECT_EQ(e.LeadPointsString, QStringLiteral("L4"));
  EXPECT_DOUBLE_EQ(e.sSpeedStart, 43300);
  EXPECT_EQ(e.rank, -1);  // hors concours
}

// With the fixes cache on, an entry's cached fixes reach the script.
TEST(DayScriptApi, CachedFixesReachTheScript) {
  TThreeEntries c;
  // Fixes reach the script only through the class's fixes cache, which this turns on.
  c.contest->UseCache = true;
  TFlight flight;
  flight.SetCapacity(3);
  for (int i = 0; i < 3; ++i) {
    TFix f;
    f.tsec = 36000 + i;
    f.aa = 500.0f + i;
    // Only the third fix has engine noise (400), and only the second is flagged engine-on.
    f.enl = i == 2 ? 400 : 0;
    f.la = 0.8;
    f.lo = 0.2;
    if (i == 1) f.status.Include(fsEngineOn);
    flight.AddFix(f);
  }
  // The flight is cached under the name the entry then refers to, so entry 0 is the only one with
  // fixes and sets info1 once.
  c.contest->FixesCache().Put(QStringLiteral("a.igc"), &flight);
  c.Entry(0).SetFlightFile(QStringLiteral("a.igc"));
  c.Entry(0).soaring_begin = 36000;
  c.Score(Program({QStringLiteral("for i := 0 to High(Pilots) do if Length(Pilots[i].Fixes) > 0 then"),
                   QStringLiteral("  info1 := IntToStr(Pilots[i].Fixes[2].Tsec) + ' ' + FloatToStr(Pilots[i].Fixes[2].AltQnh) + ' ' +"
                                  " BoolToStr(Pilots[i].Fixes[1].EngineOn, True) + ' ' + BoolToStr(Pilots[i].HasEnl, True) + ' ' +"
                                  " BoolToStr(Pilots[i].HasCur, True) + ' ' + IntToStr(Pilots[i].SoaringBegin);")}));
  // Fixes[2] is at 36000 + 2 with altitude 500 + 2. HasCur is False because the fixes carry no
  // current.
  EXPECT_EQ(c.day->info[0], QStringLiteral("36002 502 True True False 36000"));
}

}  // namespace
